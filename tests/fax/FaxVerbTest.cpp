/*
 * Runs FaxVerbRun on documents of many kinds and checks what it leaves behind: exit code, console
 * text, message box and the job on the fax queue. The fixture works in a temporary home with fake
 * print queues, recorded boxes and a PATH that holds at most a stub soffice, so most tests need
 * neither a printer nor LibreOffice. FaxVerbCases follows a table from document to queued job, and
 * single tests take up file names, command lines and print failures. The type and route functions
 * are checked on their own. The last two tests use the installed LibreOffice and the built
 * program.
 */
#include "FaxVerb.h"

#include "FakePrintQueues.h"
#include "FileHelpers.h"
#include "MessageBoxRecorder.h"
#include "OfficePrint.h"
#include "Paths.h"
#include "RunProgram.h"
#include "SharedHelpers.h"
#include "TempHome.h"
#include "SourcePath.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <sstream>

using namespace orv::fax;
namespace fs = std::filesystem;

namespace {

// The first bytes by which each kind is known, with enough after them to look like a file.
const std::string pdfBytes = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
const std::string psBytes = "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n";
// The explicit length is needed because the bytes contain zeros; without it the string would end
// after the first eight.
const std::string pngHeader = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 29);
const std::string textBytes = "Gentile cliente,\nin allegato la fattura.\n";
// 10 + 20 bytes make up the 30 of a zip entry's fixed header. The zeros include the name length,
// so no entry name marks this archive as an office document.
const std::string zipBytes = std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + std::string(20, '\0') + "dati";

// The head of an OpenDocument text: a zip whose first entry, stored, is "mimetype".
std::string odtBytes()
{
    // 10 + 16 + 4 = 30 bytes come before the name, which puts mimetype at offset 30 and the type
    // itself at offset 38. Detection by content relies on these fixed places, so a change in the
    // padding could turn the sample into a plain zip.
    std::string bytes("PK\x03\x04\x0a\0\0\0\0\0", 10);
    bytes += std::string(16, '\0');
    bytes += std::string("\x08\0\0\0", 4); // name length 8, no extra field
    bytes += "mimetypeapplication/vnd.oasis.opendocument.text";
    return bytes + std::string(64, '\0');
}

const char* usage = "usage: FaxVerb <document_to_print_name>\n";
const char* notAssociated = "Il file non è associato a nessun programma per l'esecuzione dell'operazione.";
const char* cannotOpen = "Impossibile aprire il file selezionato";

// A stand-in for LibreOffice that writes a PDF where it is told to.
const char* officeWrites = "printf '%%PDF-1.4 convertito' > \"$7/documento.pdf\"";
// Both scripts use shell built-ins, because PATH has no system folder during these tests. The one
// above takes its output folder from the seventh argument and so depends on the order in which
// soffice gets its arguments.
const char* officeFails = "exit 1";

class FaxVerbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bin = home.root() / "bin";
        fs::create_directories(bin);
        // With bin as the whole PATH, an installed soffice is not found by name. A test that does
        // not call office() therefore runs as if LibreOffice were missing.
        home.setEnv("PATH", bin.string());
    }

    void faxQueue(const AnsiString& name) { printing.addQueue(name, a4Paper()); }

    void office(const std::string& script)
    {
        SaveStringToFile("#!/bin/sh\n" + script + "\n", bin / "soffice");
        // The stub can be run by name only once it has the execute permission, which a newly
        // written file lacks.
        fs::permissions(bin / "soffice", fs::perms::owner_all);
    }

    fs::path document(const std::string& name, const std::string& bytes)
    {
        const fs::path file = home.root() / name;
        SaveStringToFile(bytes, file);
        return file;
    }

    int run(const std::vector<std::string>& args)
    {
        // Emptied first, so a test that runs the verb several times sees the output of the latest
        // run alone.
        out.str({});
        return FaxVerbRun(args, out);
    }

    // Only the ones the jobs left: work folders and office profiles go with their run.
    bool workFilesLeft() const
    {
        for (const auto& entry : fs::directory_iterator(orv::paths::privateTempFolder()))
            if (entry.path().filename().string().rfind("faxverb-", 0) == 0)
                return true;
        return false;
    }

    // Declared first and so destroyed last, after the members that follow it.
    orv::test::TempHome home;
    orv::test::ScopedFakePrinting printing;
    orv::test::MessageBoxRecorder boxes;
    std::ostringstream out;
    fs::path bin;
};

struct VerbCase {
    const char* name;
    const char* file;   // the document written in the test's folder
    std::string bytes;
    const char* arg;    // how it is passed: "%s" stands for its path
    const char* queue;  // the fax queue there is, if any
    const char* office; // the stand-in LibreOffice, if any
    int exitCode;
    const char* box;    // the message shown, "%s" standing for the path; none when null
    const char* format; // the format of the job queued; none when null
    std::string job;    // the bytes queued
};

class FaxVerbCases : public FaxVerbTest, public ::testing::WithParamInterface<VerbCase> {};

TEST_P(FaxVerbCases, HandsTheDocumentToTheFaxQueue)
{
    const VerbCase& c = GetParam();
    const fs::path doc = document(c.file, c.bytes);
    if (c.queue)
        faxQueue(c.queue);
    if (c.office)
        office(c.office);
    const std::string arg = orv::str::replaceText(c.arg, "%s", doc.string());

    // Exit code 0 does not mean that a job was queued: an unhandled type or a failed conversion
    // shows a box and still ends with 0. In this table 1 stands for a missing file or a missing
    // queue.
    EXPECT_EQ(run({arg}), c.exitCode);
    EXPECT_EQ(out.str(), "");
    if (c.box) {
        ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_EQ(boxes.lastText(), orv::str::replaceText(c.box, "%s", doc.string()));
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
        EXPECT_EQ(boxes.shown()[0].owner, nullptr);
    } else {
        EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
    }
    if (c.format) {
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        const orv::test::PrintedJob& job = printing.state->jobs[0];
        // The job goes to the queue under its own spelling: bxfaxprinter is found despite its
        // lower case and is then addressed as it is written.
        EXPECT_EQ(job.queue, c.queue);
        // The title is the document's own name even after a conversion, so contratto.odt stays the
        // title of a PDF job.
        EXPECT_EQ(job.title, c.file);
        EXPECT_EQ(job.format, c.format);
        EXPECT_EQ(job.pdf, c.job);
    } else {
        EXPECT_TRUE(printing.state->jobs.empty());
    }
    // Checked after failures too, so a conversion that fails has to clear its work files just as
    // one that succeeds.
    EXPECT_FALSE(workFilesLeft());
}

// For spaces_are_not_trimmed the argument is a blank, the path, a blank and a tab. No such file
// exists, and the message repeats it unchanged, which is why two blanks precede the path. The
// three contratto.odt cases differ in the stub alone: one that writes a PDF gives a job, while a
// failing or absent one gives the same box and no job.
INSTANTIATE_TEST_SUITE_P(Documents, FaxVerbCases, ::testing::Values(
    VerbCase{"pdf", "fattura.pdf", pdfBytes, "%s", "BXFaxPrinter", nullptr, 0, nullptr, "application/pdf", pdfBytes},
    VerbCase{"space_ends_the_name", "fattura.pdf ", pdfBytes, "%s", "BXFaxPrinter", nullptr, 0, nullptr,
             "application/pdf", pdfBytes},
    VerbCase{"spaces_are_not_trimmed", "fattura.pdf", pdfBytes, " %s \t", "BXFaxPrinter", nullptr, 1,
             "Impossibile trovare il file  %s \t", nullptr, ""},
    VerbCase{"postscript", "lettera.ps", psBytes, "%s", "BXFaxPrinter", nullptr, 0, nullptr, "application/postscript",
             psBytes},
    VerbCase{"png", "pianta.png", pngHeader, "%s", "BXFaxPrinter", nullptr, 0, nullptr, "image/png", pngHeader},
    VerbCase{"text", "nota.txt", textBytes, "%s", "BXFaxPrinter", nullptr, 0, nullptr, "text/plain", textBytes},
    // Content before name: text named like a PDF is printed as the text it is.
    VerbCase{"text_named_pdf", "falso.pdf", textBytes, "%s", "BXFaxPrinter", nullptr, 0, nullptr, "text/plain",
             textBytes},
    VerbCase{"queue_in_lower_case", "fattura.pdf", pdfBytes, "%s", "bxfaxprinter", nullptr, 0, nullptr,
             "application/pdf", pdfBytes},
    VerbCase{"name_like_an_option", "-o lettera.pdf", pdfBytes, "%s", "BXFaxPrinter", nullptr, 0, nullptr,
             "application/pdf", pdfBytes},
    VerbCase{"office_converted", "contratto.odt", odtBytes(), "%s", "BXFaxPrinter", officeWrites, 0, nullptr,
             "application/pdf", "%PDF-1.4 convertito"},
    VerbCase{"office_fails", "contratto.odt", odtBytes(), "%s", "BXFaxPrinter", officeFails, 0, cannotOpen, nullptr,
             ""},
    VerbCase{"office_missing", "contratto.odt", odtBytes(), "%s", "BXFaxPrinter", nullptr, 0, cannotOpen, nullptr, ""},
    VerbCase{"zip", "archivio.zip", zipBytes, "%s", "BXFaxPrinter", nullptr, 0, notAssociated, nullptr, ""},
    VerbCase{"missing", "fattura.pdf", pdfBytes, "%s.bak", "BXFaxPrinter", nullptr, 1,
             "Impossibile trovare il file %s.bak", nullptr, ""},
    VerbCase{"no_queue", "fattura.pdf", pdfBytes, "%s", nullptr, nullptr, 1, "Stampante BXFaxPrinter non trovata",
             nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxVerbTest, WrongCommandLineGivesTheUsage)
{
    faxQueue("BXFaxPrinter");
    // A name with a blank that is passed without quotes arrives as two arguments, as in the second
    // list. Like an empty command line it gives the usage on the stream and exit code 1, without a
    // box.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"C:/Documenti/la", "lettera.pdf"}}) {
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(out.str(), usage);
    }
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(printing.state->jobs.empty());
}

TEST_F(FaxVerbTest, WhatIsNoRegularFileIsMissing)
{
    faxQueue("BXFaxPrinter");
    const fs::path folder = home.root() / "cartella";
    fs::create_directories(folder);
    // The folder and the device exist but are no regular files, so they are reported like a
    // missing one. The name of three blanks shows that the message does not trim either.
    for (const std::string& path : {folder.string(), std::string("/dev/null"), std::string("   ")}) {
        boxes.clear();
        EXPECT_EQ(run({path}), 1) << path;
        EXPECT_EQ(boxes.lastText(), "Impossibile trovare il file " + path);
    }
    EXPECT_TRUE(printing.state->jobs.empty());
}

// The name the file manager passes is the file faxed, never the neighbour it would become trimmed.
TEST_F(FaxVerbTest, NeighbourWithoutTheSpaceIsNotFaxed)
{
    faxQueue("BXFaxPrinter");
    // The two files differ in kind as well as in name, so the queued bytes show which of them was
    // taken.
    document("fattura.pdf", pdfBytes);
    const fs::path spaced = document("fattura.pdf ", psBytes);
    EXPECT_EQ(run({spaced.string()}), 0);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].pdf, psBytes);
    EXPECT_EQ(printing.state->jobs[0].title, "fattura.pdf ");
}

TEST_F(FaxVerbTest, NameThatIsNoUtf8StillPrints)
{
    faxQueue("BXFaxPrinter");
    // A Linux file name may hold any byte but zero and the slash, so this one is valid and the
    // file opens. The title needs cleaning: the bad byte becomes a question mark and the line
    // break a blank.
    const fs::path doc = document("lettera\xff\n.pdf", pdfBytes);
    EXPECT_EQ(run({doc.string()}), 0);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    // One line for the title, bad bytes shown as "?".
    EXPECT_EQ(printing.state->jobs[0].title, "lettera? .pdf");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(FaxVerbTest, PrintingSystemUnreachableEndsWithItsText)
{
    const fs::path doc = document("fattura.pdf", pdfBytes);
    // No queue is added here, yet the text shown is that of the failed lookup and not the one
    // about a printer not found.
    printing.state->lookupFailure = "Servizio di stampa non raggiungibile";
    EXPECT_EQ(run({doc.string()}), 1);
    EXPECT_EQ(boxes.lastText(), "Servizio di stampa non raggiungibile");
}

TEST_F(FaxVerbTest, RefusedJobCannotOpenTheFile)
{
    faxQueue("BXFaxPrinter");
    const fs::path doc = document("fattura.pdf", pdfBytes);
    // The queue is found but turns the job down. The user sees the general text about the file
    // instead of the refusal, and the exit code is 0 as for a failed conversion.
    printing.state->refusal = "La stampante non accetta lavori";
    EXPECT_EQ(run({doc.string()}), 0);
    EXPECT_EQ(boxes.lastText(), cannotOpen);
}

TEST(FaxVerbRoutes, TypesAndTheirRoutes)
{
    struct Route { const char* type; TFaxVerbRoute route; const char* format; };
    // The formats handed over unchanged keep their own type, except source code, which goes out as
    // text/plain. CSV and RTF are text types too but take the Office route and end as PDF. An
    // unhandled type has an empty format.
    for (const Route& r : {
             Route{"application/pdf", TFaxVerbRoute::AsItIs, "application/pdf"},
             Route{"image/tiff", TFaxVerbRoute::AsItIs, "image/tiff"},
             Route{"image/jpeg", TFaxVerbRoute::AsItIs, "image/jpeg"},
             Route{"image/gif", TFaxVerbRoute::AsItIs, "image/gif"},
             Route{"text/x-csrc", TFaxVerbRoute::AsItIs, "text/plain"},
             Route{"text/csv", TFaxVerbRoute::Office, "application/pdf"},
             Route{"text/rtf", TFaxVerbRoute::Office, "application/pdf"},
             Route{"application/msword", TFaxVerbRoute::Office, "application/pdf"},
             Route{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", TFaxVerbRoute::Office,
                   "application/pdf"},
             Route{"application/zip", TFaxVerbRoute::Unhandled, ""},
             Route{"application/x-executable", TFaxVerbRoute::Unhandled, ""},
             Route{"application/x-zerosize", TFaxVerbRoute::Unhandled, ""},
         }) {
        const TFaxVerbType type = FaxVerbRouteOf(r.type);
        EXPECT_EQ(type.Route, r.route) << r.type;
        EXPECT_EQ(type.Format, r.format) << r.type;
    }
}

// The name refines what the content says only where it names a kind of that content.
TEST(FaxVerbRoutes, ContentFirstThenName)
{
    orv::test::TempHome home;
    const auto typeOf = [&](const std::string& name, const std::string& bytes) {
        const fs::path file = home.root() / name;
        SaveStringToFile(bytes, file);
        return FaxVerbFileType(file.string());
    };
    // A docx is a zip inside, so the name may refine the bare zip content to that type, and .csv
    // refines plain text the same way. PDF content is no kind of zip, so calling it a.odt changes
    // nothing.
    EXPECT_EQ(typeOf("a.docx", zipBytes), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(typeOf("a.csv", "a;b\n1;2\n"), "text/csv");
    EXPECT_EQ(typeOf("a.odt", odtBytes()), "application/vnd.oasis.opendocument.text");
    EXPECT_EQ(typeOf("a.odt", pdfBytes), "application/pdf");
    EXPECT_EQ(typeOf("senza-estensione", pdfBytes), "application/pdf");
}

// LibreOffice itself, where it is installed: a text document becomes a PDF on the queue.
TEST_F(FaxVerbTest, RealOfficeDocumentBecomesPdf)
{
    if (!fs::exists("/usr/bin/soffice"))
        GTEST_SKIP() << "LibreOffice (soffice) non installato: conversione reale non provata";
    // The set-up left just the stub folder in PATH; the system folders are needed for the real
    // soffice.
    home.setEnv("PATH", "/usr/bin:/bin");
    faxQueue("BXFaxPrinter");
    const fs::path source = home.root() / "src" / "contratto.txt";
    fs::create_directories(source.parent_path());
    SaveStringToFile("Contratto di fornitura\n", source);
    // Makes the input with LibreOffice itself. The profile folder in the temporary home keeps this
    // run apart from the user's settings and from an instance that is already open.
    const auto made = orv::proc::runProgram({"soffice", "--headless", "--norestore",
                                             "-env:UserInstallation=file://" + (home.root() / "profilo").string(),
                                             "--convert-to", "odt", "--outdir", home.root().string(),
                                             source.string()},
                                            std::chrono::seconds(180));
    ASSERT_EQ(made.exitCode, 0);
    // officeTimeout() gives access to a shared setting, so it is raised for a slow first start and
    // put back afterwards. The check in between is an EXPECT, which does not leave the test, so
    // the restore is still reached when it fails.
    const auto saved = officeTimeout();
    officeTimeout() = std::chrono::seconds(180);
    EXPECT_EQ(run({(home.root() / "contratto.odt").string()}), 0);
    officeTimeout() = saved;
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].format, "application/pdf");
    EXPECT_EQ(printing.state->jobs[0].pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(printing.state->jobs[0].title, "contratto.odt");
}

// The program itself where there is no display: the usage on standard output, the texts on
// standard error.
TEST(FaxVerbProgram, WithoutDisplayWritesToTheConsole)
{
    orv::test::TempHome home;
    const fs::path doc = home.root() / "fattura.pdf";
    SaveStringToFile(pdfBytes, doc);
    struct Run { std::vector<std::string> args; int exitCode; std::string out; std::string err; };
    // The two output channels are compared apart: the usage goes to standard output and the error
    // text to standard error. The missing file is reported whether or not the machine has a fax
    // queue.
    for (const Run& r : {
             Run{{}, 1, usage, ""},
             Run{{"a", "b"}, 1, usage, ""},
             Run{{(home.root() / "manca.pdf").string()}, 1, "",
                 "Impossibile trovare il file " + (home.root() / "manca.pdf").string() + "\n"},
         }) {
        QProcess program;
        // This is a copy of the environment, so removing the display variables affects the child
        // process and not the test itself.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        program.setProcessEnvironment(env);
        QStringList args;
        for (const std::string& a : r.args)
            args << QString::fromStdString(a);
        program.start(QString::fromStdString(orv::test::buildPath(FAXVERB_PROGRAM)), args);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), r.exitCode);
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), r.out);
        EXPECT_EQ(program.readAllStandardError().toStdString(), r.err);
    }
    // A document with the printing system out of reach: its text on standard error, exit code 1.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Points CUPS at a socket that is not there, so the lookup fails even on a machine with a
    // working print service.
    env.insert(QStringLiteral("CUPS_SERVER"), QString::fromStdString((home.root() / "nessun-cups.sock").string()));
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString(orv::test::buildPath(FAXVERB_PROGRAM)), {QString::fromStdString(doc.string())});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    // Just the presence of a text is checked, as its wording comes from the failed lookup and not
    // from this test.
    EXPECT_FALSE(program.readAllStandardError().isEmpty());
}

} // namespace
