#include "TnefReader.h"

#include "CaseName.h"
#include "MissingTool.h"
#include "TnefWriter.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using orv::mail::ReadTnefAttachments;
using orv::test::TnefAttachment;
using orv::test::TnefDataAt;
using orv::test::TnefFile;
using orv::test::TnefWriter;

const std::string pdfBytes = std::string("%PDF-1.4\n") + std::string("\x00\x01\x02\xFF binary", 12) + "\n%%EOF\n";

TEST(TnefReader, GivesTheInnerFileByNameAndBytes)
{
    const auto read = ReadTnefAttachments(TnefWriter().file({"Offerta 2024.pdf", pdfBytes}).bytes());
    ASSERT_TRUE(read);
    const auto& files = read->files;
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].name, "Offerta 2024.pdf");
    EXPECT_EQ(files[0].data, pdfBytes);
}

TEST(TnefReader, KeepsTheOrderOfSeveralFiles)
{
    const auto read = ReadTnefAttachments(
        TnefWriter().file({"a.txt", "uno"}).file({"b.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n"}).bytes());
    ASSERT_TRUE(read);
    const auto& files = read->files;
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0].name, "a.txt");
    EXPECT_EQ(files[1].name, "b.vcf");
    EXPECT_EQ(files[1].data, "BEGIN:VCARD\r\nEND:VCARD\r\n");
}

// What Debian's own TNEF reader extracts from the stream our writer makes: the same name and bytes,
// so the writer follows the format and not only our reader.
TEST(TnefReader, WriterAgreesWithDebiansTnef)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tnef"));
    if (tool.isEmpty())
        ORV_SKIP_WITHOUT_TOOL("tnef");
    QTemporaryDir dir;
    const std::filesystem::path in = std::filesystem::path(dir.path().toStdString()) / "winmail.dat";
    std::ofstream(in, std::ios::binary) << TnefWriter().file({"Offerta.pdf", pdfBytes}).bytes();
    const QString out = dir.path() + QStringLiteral("/out");
    std::filesystem::create_directory(out.toStdString());
    QProcess p;
    p.start(tool, {QStringLiteral("-C"), out, QStringLiteral("-f"), QString::fromStdString(in.string())});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::ifstream f(out.toStdString() + "/Offerta.pdf", std::ios::binary);
    ASSERT_TRUE(f);
    std::ostringstream got;
    got << f.rdbuf();
    EXPECT_EQ(got.str(), pdfBytes);
}

// Inner files as (name, bytes), names in Windows-1252.
using NamedFiles = std::vector<std::pair<std::string, std::string>>;

NamedFiles sortedByName(NamedFiles files)
{
    std::sort(files.begin(), files.end());
    return files;
}

NamedFiles namedFiles(const std::vector<orv::mail::TTnefAttachment>& files)
{
    NamedFiles out;
    for (const auto& f : files)
        out.emplace_back(f.name, f.data);
    return out;
}

// What Debian's tnef extracts from `stream`: nothing when it refuses it. It hands an object
// value with the object's interface id in front; `objectIid` takes those 16 bytes off again.
struct ToolRun {
    bool found = false;
    std::optional<NamedFiles> files;
    NamedFiles written;   // what it wrote before it ended, also when it then refused the stream
};
ToolRun readWithDebiansTnef(const std::string& stream, bool objectIid)
{
    ToolRun run;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tnef"));
    if (tool.isEmpty())
        return run;
    run.found = true;
    QTemporaryDir dir;
    const std::filesystem::path in = std::filesystem::path(dir.path().toStdString()) / "winmail.dat";
    std::ofstream(in, std::ios::binary) << stream;
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "out";
    std::filesystem::create_directory(out);
    QProcess p;
    p.start(tool, {QStringLiteral("-C"), QString::fromStdString(out.string()), QStringLiteral("-f"),
                   QString::fromStdString(in.string())});
    EXPECT_TRUE(p.waitForFinished(120000));
    const bool read = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    NamedFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << f.rdbuf();
        std::string data = bytes.str();
        if (objectIid)
            data.erase(0, std::min<std::size_t>(16, data.size()));
        // Names from Unicode come as UTF-8, 8-bit names as their bytes.
        const std::string name = entry.path().filename().string();
        const QByteArray asBytes = QByteArray::fromStdString(name);
        const bool utf8 = QString::fromUtf8(asBytes).toUtf8() == asBytes;
        files.emplace_back(utf8 ? orv::text::utf8ToWin1252(name) : name, std::move(data));
    }
    // Names that are no UTF-8 would stop QTemporaryDir removing the folder.
    std::filesystem::remove_all(out);
    run.written = sortedByName(std::move(files));
    if (read)
        run.files = run.written;
    return run;
}

struct TnefStreamCase {
    const char* name;
    std::string stream;
    NamedFiles expected;        // in the stream's order; names in Windows-1252
    bool objectIid = false;     // the data travels as an object value
    bool endsEarly = false;     // cut short inside a file: Debian's tnef stops on it
    bool asDebiansTnef = true;  // Debian's tnef gives the same files
    // Ended early: what Debian's tnef writes besides our files, the one being read as it stood.
    NamedFiles debianAlsoWrites = {};
};
class TnefStreams : public ::testing::TestWithParam<TnefStreamCase> {};

// Each inner file comes out with its name and bytes wherever the stream keeps them, as Debian's
// own reader of the format finds them too. A stream cut short inside a file gives every file
// completed before that point, as Debian's tnef writes them before it stops, drops the one being
// read, and says that it ended early.
TEST_P(TnefStreams, GiveEveryFileAsDebiansTnefDoes)
{
    const TnefStreamCase& c = GetParam();
    const auto read = ReadTnefAttachments(c.stream);
    ASSERT_TRUE(read) << "refused";
    EXPECT_EQ(read->endedEarly, c.endsEarly);
    const NamedFiles ours = namedFiles(read->files);
    EXPECT_EQ(ours, c.expected);
    if (!c.asDebiansTnef)
        return;

    const ToolRun tool = readWithDebiansTnef(c.stream, c.objectIid);
    if (!tool.found)
        ORV_SKIP_WITHOUT_TOOL("tnef");
    if (c.endsEarly) {
        NamedFiles written = ours;
        written.insert(written.end(), c.debianAlsoWrites.begin(), c.debianAlsoWrites.end());
        EXPECT_EQ(sortedByName(std::move(written)), tool.written);
        return;
    }
    ASSERT_TRUE(tool.files) << "Debian's tnef refuses the stream";
    EXPECT_EQ(sortedByName(ours), *tool.files);
}

const std::string docBytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x01') + "fine";
const std::string pngBytes = std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16) + std::string(33, '\0');
const std::string bootIni = "[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n";
// Larger than any one property a library with a fixed ceiling takes, and not a multiple of four.
const std::string twoMegabytes = [] {
    std::string s(std::size_t{2} * 1024 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i * 7 + i / 4096);
    return s;
}();

INSTANTIATE_TEST_SUITE_P(Streams, TnefStreams, ::testing::Values(
    TnefStreamCase{"data_in_attribute",
                   TnefWriter().attachment({"OFFERT~1.PDF", pdfBytes, TnefDataAt::Attribute, "Offerta 2024.pdf", {}}).bytes(),
                   {{"Offerta 2024.pdf", pdfBytes}}},
    TnefStreamCase{"data_in_binary_property",
                   TnefWriter().attachment({"VERBALE.DOC", docBytes, TnefDataAt::BinaryProperty, "Verbale riunione.doc", {}}).bytes(),
                   {{"Verbale riunione.doc", docBytes}}},
    TnefStreamCase{"data_in_object_property",
                   TnefWriter().attachment({"FOGLIO.XLS", docBytes, TnefDataAt::ObjectProperty, "Foglio.xls", {}}).bytes(),
                   {{"Foglio.xls", docBytes}}, true},
    TnefStreamCase{"two_megabyte_property",
                   TnefWriter().attachment({"ARCHIV~1.ZIP", twoMegabytes, TnefDataAt::BinaryProperty, "Archivio.zip", {}}).bytes(),
                   {{"Archivio.zip", twoMegabytes}}},
    TnefStreamCase{"two_megabyte_attribute",
                   TnefWriter().file({"Archivio.zip", twoMegabytes}).bytes(), {{"Archivio.zip", twoMegabytes}}},
    TnefStreamCase{"empty_files_before_a_file",
                   TnefWriter().file({"AUTOEXEC.BAT", ""}).file({"CONFIG.SYS", ""}).file({"boot.ini", bootIni}).bytes(),
                   {{"AUTOEXEC.BAT", ""}, {"CONFIG.SYS", ""}, {"boot.ini", bootIni}}},
    TnefStreamCase{"empty_file_in_property",
                   TnefWriter().attachment({"VUOTO.TXT", "", TnefDataAt::BinaryProperty, "vuoto.txt", {}}).bytes(),
                   {{"vuoto.txt", ""}}},
    TnefStreamCase{"several_files_kept_apart",
                   TnefWriter()
                       .attachment({"RELAZI~1.DOC", docBytes, TnefDataAt::BinaryProperty, "Relazione.doc", {}})
                       .attachment({"SCHEMA.PNG", pngBytes, TnefDataAt::Attribute, "Schema.png", {}})
                       .file({"note.txt", "Nota breve"})
                       .bytes(),
                   {{"Relazione.doc", docBytes}, {"Schema.png", pngBytes}, {"note.txt", "Nota breve"}}},
    TnefStreamCase{"unicode_name",
                   TnefWriter().attachment({"PREVEN~1.TXT", "uno", TnefDataAt::BinaryProperty, "", u"Preventivo città €.txt"}).bytes(),
                   {{"Preventivo citt\xE0 \x80.txt", "uno"}}},
    TnefStreamCase{"unicode_name_outside_the_code_page",
                   TnefWriter().attachment({"OMEGA.TXT", "due", TnefDataAt::Attribute, "", u"\u03A9mega \u0416.txt"}).bytes(),
                   {{"?mega ?.txt", "due"}}},
    TnefStreamCase{"eight_bit_long_name",
                   TnefWriter().attachment({"CAFFE.TXT", "tre", TnefDataAt::Attribute, "Caff\xE8.txt", {}}).bytes(),
                   {{"Caff\xE8.txt", "tre"}}},
    // A gateway that re-wraps the message may leave a line end after the last attribute, or pad
    // the stream with NULs: they end the stream.
    TnefStreamCase{"line_feed_after_the_end",
                   TnefWriter().file({"a.txt", "uno"}).file({"b.pdf", pdfBytes}).bytes() + "\n",
                   {{"a.txt", "uno"}, {"b.pdf", pdfBytes}}},
    TnefStreamCase{"line_end_after_the_end",
                   TnefWriter().attachment({"OFFERT~1.PDF", pdfBytes, TnefDataAt::BinaryProperty, "Offerta.pdf", {}}).bytes() +
                       "\r\n",
                   {{"Offerta.pdf", pdfBytes}}},
    // Debian's tnef reads a tail this long as an attribute and refuses the stream.
    TnefStreamCase{"line_ends_and_nuls_after_the_end",
                   TnefWriter().file({"a.txt", "uno"}).bytes() + std::string("\r\n\r\n\0\0\0\0\0\0\0\0\r\n", 14),
                   {{"a.txt", "uno"}}, false, false, false}),
    orv::test::caseName);

// A character beyond the basic plane is one character (written as a pair of UTF-16 units): one
// '?' in the Windows-1252 name.
TEST(TnefReader, ACharacterBeyondTheBasicPlaneIsOne)
{
    const auto read = ReadTnefAttachments(
        TnefWriter().attachment({"FOTO.JPG", "x", TnefDataAt::Attribute, "", u"Foto \U0001F600.jpg"}).bytes());
    ASSERT_TRUE(read);
    const auto& files = read->files;
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].name, "Foto ?.jpg");
}

struct TnefRefusedCase {
    const char* name;
    std::string stream;
};
class TnefRefused : public ::testing::TestWithParam<TnefRefusedCase> {};

// A stream whose bytes were changed or cut before any file in it was complete gives nothing, as
// Debian's reader refuses it too: the user is told, rather than handed files that may be damaged.
TEST_P(TnefRefused, GivesNothingAsDebiansTnef)
{
    EXPECT_FALSE(ReadTnefAttachments(GetParam().stream));
    const ToolRun tool = readWithDebiansTnef(GetParam().stream, false);
    if (!tool.found)
        ORV_SKIP_WITHOUT_TOOL("tnef");
    EXPECT_FALSE(tool.files) << "Debian's tnef reads the stream";
}

std::string withChangedByte(std::string stream, std::size_t fromEnd)
{
    stream[stream.size() - fromEnd] = static_cast<char>(stream[stream.size() - fromEnd] ^ 0x20);
    return stream;
}

INSTANTIATE_TEST_SUITE_P(Streams, TnefRefused, ::testing::Values(
    TnefRefusedCase{"damaged_checksum", withChangedByte(TnefWriter().file({"a.txt", "abc"}).bytes(), 1)},
    TnefRefusedCase{"damaged_data", withChangedByte(TnefWriter().file({"a.txt", "abcdefgh"}).bytes(), 5)},
    TnefRefusedCase{"truncated_in_data", [] {
                        const std::string s = TnefWriter().file({"a.pdf", pdfBytes}).bytes();
                        return s.substr(0, s.size() - 8);
                    }()},
    // An attribute whose head is whole but whose data runs past the end is cut, not trailing bytes;
    // the file it belongs to is not complete.
    TnefRefusedCase{"cut_attribute_after_the_files",
                    TnefWriter().file({"a.txt", "uno"}).raw(2, 0x0006800F, 0x100, "abc").bytes()},
    TnefRefusedCase{"truncated_then_line_end", [] {
                        const std::string s = TnefWriter().file({"a.pdf", pdfBytes}).bytes();
                        return s.substr(0, s.size() - 8) + "\r\n";
                    }()},
    TnefRefusedCase{"truncated_in_property_table", [] {
                        const std::string s =
                            TnefWriter().attachment({"A.DOC", docBytes, TnefDataAt::BinaryProperty, "a.doc", {}}).bytes();
                        return s.substr(0, s.size() - 40);
                    }()}),
    orv::test::caseName);

// Two files as attributes; the prefixes up to the attribute that opens the second and up to its
// title, to cut at.
const TnefFile offerta{"Offerta.pdf", pdfBytes};
const TnefFile verbale{"Verbale.doc", docBytes};
const std::string twoFiles = TnefWriter().file(offerta).file(verbale).bytes();
const std::size_t secondOpened =
    TnefWriter().file(offerta).attribute(2, 0x00069002, std::string(14, '\0')).bytes().size();
const std::size_t secondTitled = TnefWriter()
                                     .file(offerta)
                                     .attribute(2, 0x00069002, std::string(14, '\0'))
                                     .attribute(2, 0x00018010, verbale.name + std::string(1, '\0'))
                                     .bytes()
                                     .size();
// Two attachments as a mail program writes them, each closed by its property table.
const std::string twoAttachments =
    TnefWriter()
        .attachment({"OFFERT~1.PDF", pdfBytes, TnefDataAt::BinaryProperty, "Offerta 2024.pdf", {}})
        .attachment({"VERBALE.DOC", docBytes, TnefDataAt::BinaryProperty, "Verbale riunione.doc", {}})
        .bytes();

TnefStreamCase endedEarly(const char* name, std::string stream, NamedFiles expected, bool asDebiansTnef = true,
                          NamedFiles debianAlsoWrites = {})
{
    return {name, std::move(stream), std::move(expected), false, true, asDebiansTnef, std::move(debianAlsoWrites)};
}

INSTANTIATE_TEST_SUITE_P(EndedEarly, TnefStreams, ::testing::Values(
    endedEarly("cut_in_the_second_title", twoFiles.substr(0, secondTitled - 6), {{"Offerta.pdf", pdfBytes}}),
    endedEarly("cut_after_the_head_of_the_second_data", twoFiles.substr(0, secondTitled + 9),
               {{"Offerta.pdf", pdfBytes}}),
    endedEarly("cut_in_the_second_data", twoFiles.substr(0, secondTitled + 300), {{"Offerta.pdf", pdfBytes}}),
    endedEarly("cut_in_the_last_checksum", twoFiles.substr(0, twoFiles.size() - 1),
               {{"Offerta.pdf", pdfBytes}}),
    // The attribute that opens the second file completes the first even when it is cut itself;
    // Debian's tnef then gives nothing.
    endedEarly("cut_in_the_attribute_opening_the_second", twoFiles.substr(0, secondOpened - 10),
               {{"Offerta.pdf", pdfBytes}}, false),
    endedEarly("cut_in_the_second_property_table", twoAttachments.substr(0, twoAttachments.size() - 40),
               {{"Offerta 2024.pdf", pdfBytes}}),
    endedEarly("cut_in_the_second_property_data", twoAttachments.substr(0, twoAttachments.size() - 300),
               {{"Offerta 2024.pdf", pdfBytes}})),
    orv::test::caseName);

// Streams cut 1 to 8 bytes into the head (level, id, length) of the second file's own attribute
// before its bytes came: the stream ended early, and that file goes with it. Debian's tnef takes
// most such stubs as trailing bytes: it writes the file being read as it stood (an empty
// "tnef-tmp", or the title without the bytes of the property table).
const std::size_t secondTableBegins = TnefWriter()
                                          .attachment({"OFFERT~1.PDF", pdfBytes, TnefDataAt::BinaryProperty, "Offerta 2024.pdf", {}})
                                          .attribute(2, 0x00069002, std::string(14, '\0'))
                                          .attribute(2, 0x00018010, std::string("VERBALE.DOC", 12))
                                          .bytes()
                                          .size();

// The level of one attribute changed to another byte: where it stands, the stream ended early.
std::string withLevel(std::string stream, std::size_t at, char level)
{
    stream[at] = level;
    return stream;
}
const std::size_t secondBegins = TnefWriter().file(offerta).bytes().size();

// Damaged levels and streams that end before the second file's bytes came: the first file is
// given, the second is not, not even empty, and the stream ended early. Debian's tnef stops at a
// damaged level too, but gives nothing when it is the level of the attribute that opens the second
// file; it writes the second file empty where its bytes never came.
INSTANTIATE_TEST_SUITE_P(NotWhole, TnefStreams, ::testing::Values(
    endedEarly("damaged_level_opening_the_second", withLevel(twoFiles, secondBegins, '\x03'),
               {{"Offerta.pdf", pdfBytes}}, false),
    endedEarly("damaged_level_of_the_second_title", withLevel(twoFiles, secondOpened, '\0'),
               {{"Offerta.pdf", pdfBytes}}),
    endedEarly("damaged_level_of_the_second_data", withLevel(twoFiles, secondTitled, '\xFF'),
               {{"Offerta.pdf", pdfBytes}}),
    endedEarly("damaged_level_of_the_second_property_table", withLevel(twoAttachments, secondTableBegins, 'B'),
               {{"Offerta 2024.pdf", pdfBytes}}),
    endedEarly("ends_before_the_second_data", twoFiles.substr(0, secondTitled), {{"Offerta.pdf", pdfBytes}}, true,
               {{"Verbale.doc", ""}}),
    endedEarly("ends_before_the_second_data_then_a_line_end", twoFiles.substr(0, secondTitled) + "\r\n",
               {{"Offerta.pdf", pdfBytes}}, true, {{"Verbale.doc", ""}}),
    endedEarly("ends_before_the_second_property_table", twoAttachments.substr(0, secondTableBegins),
               {{"Offerta 2024.pdf", pdfBytes}}, true, {{"VERBALE.DOC", ""}})),
    orv::test::caseName);

// A case name made at run time, kept for as long as the tests run.
const char* keptName(std::string name)
{
    static std::deque<std::string> names;
    return names.emplace_back(std::move(name)).c_str();
}

std::vector<TnefStreamCase> cutsIntoAHead()
{
    std::vector<TnefStreamCase> cases;
    for (std::size_t cut = 1; cut <= 8; ++cut) {
        const std::string n = std::to_string(cut);
        // The second file had begun: its title's head is cut.
        cases.push_back(endedEarly(keptName("cut_" + n + "_bytes_into_the_head_of_the_second_title"),
                                   twoFiles.substr(0, secondOpened + cut), {{"Offerta.pdf", pdfBytes}}, true,
                                   cut < 8 ? NamedFiles{{"tnef-tmp", ""}} : NamedFiles{}));
        // The second attachment's bytes and long name are in its property table, whose head is cut.
        cases.push_back(endedEarly(keptName("cut_" + n + "_bytes_into_the_head_of_the_second_property_table"),
                                   twoAttachments.substr(0, secondTableBegins + cut),
                                   {{"Offerta 2024.pdf", pdfBytes}}, true,
                                   cut < 8 ? NamedFiles{{"VERBALE.DOC", ""}} : NamedFiles{}));
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CutIntoAHead, TnefStreams, ::testing::ValuesIn(cutsIntoAHead()), orv::test::caseName);

struct TnefTrailerCase {
    const char* name;
    std::string whole;     // a whole stream
    NamedFiles files;      // its files in their order
    std::string trailer;   // what follows it
    bool cut = false;      // the trailer begins an attribute that it cuts: the stream ended early
};
class TnefTrailers : public ::testing::TestWithParam<TnefTrailerCase> {};

// Whatever follows a whole stream, every file in it is given, as its own attributes and checksums
// show it whole. Bytes that cannot begin an attribute (what gateways and stores append) end the
// stream; an attribute cut in its head, or announcing more than any stream holds, ends it early.
// Debian's tnef gives the same files from the whole stream, and from the stream with what follows
// it writes no file that we do not give (it loses the last file to some of these trailers).
TEST_P(TnefTrailers, KeepEveryWholeFile)
{
    const TnefTrailerCase& c = GetParam();
    const std::string stream = c.whole + c.trailer;
    const auto read = ReadTnefAttachments(stream);
    ASSERT_TRUE(read) << "refused";
    EXPECT_EQ(namedFiles(read->files), c.files);
    EXPECT_EQ(read->endedEarly, c.cut);

    const ToolRun whole = readWithDebiansTnef(c.whole, false);
    if (!whole.found)
        ORV_SKIP_WITHOUT_TOOL("tnef");
    ASSERT_TRUE(whole.files) << "Debian's tnef refuses the whole stream";
    EXPECT_EQ(*whole.files, sortedByName(c.files));
    const NamedFiles ours = sortedByName(namedFiles(read->files));
    const ToolRun followed = readWithDebiansTnef(stream, false);
    if (followed.files) {
        EXPECT_EQ(*followed.files, ours);
        return;
    }
    for (const auto& file : followed.written)
        EXPECT_NE(std::find(ours.begin(), ours.end(), file), ours.end()) << "Debian's tnef also gives " << file.first;
}

// The bytes an attribute written by `w` takes after the beginning every writer puts first.
std::string attributeBytes(const TnefWriter& w)
{
    return w.bytes().substr(TnefWriter().bytes().size());
}

std::vector<TnefTrailerCase> trailersAfterWholeStreams()
{
    struct Whole {
        std::string name;
        std::string bytes;
        NamedFiles files;
    };
    const std::vector<Whole> wholes = {
        {"one_file", TnefWriter().file(offerta).bytes(), {{offerta.name, offerta.data}}},
        {"two_files", twoFiles, {{offerta.name, offerta.data}, {verbale.name, verbale.data}}},
        // The first file's bytes in its data attribute, the second's in its property table; the long
        // names in the property tables.
        {"two_attachments",
         TnefWriter()
             .attachment({"OFFERT~1.PDF", pdfBytes, TnefDataAt::Attribute, "Offerta 2024.pdf", {}})
             .attachment({"VERBALE.DOC", docBytes, TnefDataAt::BinaryProperty, "Verbale riunione.doc", {}})
             .bytes(),
         {{"Offerta 2024.pdf", pdfBytes}, {"Verbale riunione.doc", docBytes}}},
    };
    struct Trailer {
        std::string name;
        std::string bytes;
        bool cut;
    };
    std::vector<Trailer> trailers = {
        {"a_space", " ", false},
        {"ctrl_z", "\x1A", false},
        {"dashes_and_a_line_end", "--\r\n", false},
        {"a_gateway_footer", "\r\n-- \r\nQuesto messaggio \xE8 stato controllato dal server di posta.\r\n", false},
        {"eight_bytes_of_junk", std::string("x\x01\xFF--\n\x07\x00", 8), false},
        // Heads announcing more than any stream holds, whether of the attribute that opens an
        // attachment or of the data of the file before.
        {"a_huge_head_opening_an_attachment", attributeBytes(TnefWriter().raw(2, 0x00069002, 0x7FFFFFF0U, "abc")), true},
        {"a_huge_head_of_attachment_data", attributeBytes(TnefWriter().raw(2, 0x0006800F, 0xFFFFFFFFU, "abc")), true},
    };
    // The next attachment's first attribute, cut in its head (level, id, length) or before its
    // checksum.
    const std::string next = attributeBytes(TnefWriter().attribute(2, 0x00069002, std::string(14, '\0')));
    for (std::size_t cut = 1; cut <= 8; ++cut)
        trailers.push_back({"cut_" + std::to_string(cut) + "_bytes_into_the_next_attachment", next.substr(0, cut), true});
    trailers.push_back({"cut_before_the_checksum_of_the_next_attachment", next.substr(0, next.size() - 2), true});

    std::vector<TnefTrailerCase> cases;
    for (const Whole& w : wholes)
        for (const Trailer& t : trailers)
            cases.push_back({keptName(w.name + "_then_" + t.name), w.bytes, w.files, t.bytes, t.cut});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AfterTheEnd, TnefTrailers, ::testing::ValuesIn(trailersAfterWholeStreams()),
                         orv::test::caseName);

// The reader writes nothing of its own, whatever it is given.
TEST(TnefReader, PrintsNothing)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (const std::string& s : {TnefWriter().file({"AUTOEXEC.BAT", ""}).file({"boot.ini", bootIni}).bytes(),
                                 TnefWriter().attachment({"B.ZIP", twoMegabytes, TnefDataAt::BinaryProperty, "", {}}).bytes(),
                                 withChangedByte(TnefWriter().file({"a.txt", "abc"}).bytes(), 1),
                                 std::string("\x78\x9F\x3E\x22\x01\x00\x02", 7)})
        (void)ReadTnefAttachments(s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

struct TnefNameCase {
    const char* name;
    std::string inner;
    std::string expected;
};
class TnefInnerName : public ::testing::TestWithParam<TnefNameCase> {};

TEST_P(TnefInnerName, IsALastNameWithoutControls)
{
    const auto read = ReadTnefAttachments(TnefWriter().file({GetParam().inner, "x"}).bytes());
    ASSERT_TRUE(read);
    const auto& files = read->files;
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, TnefInnerName, ::testing::Values(
    TnefNameCase{"plain", "nota.txt", "nota.txt"},
    TnefNameCase{"slash_path", "../../etc/passwd", "passwd"},
    TnefNameCase{"backslash_path", "C:\\dati\\x.doc", "x.doc"},
    TnefNameCase{"control_characters", std::string("a\x01\x1F\nb.txt"), "ab.txt"},
    TnefNameCase{"dots_only", "..", ".."},   // the temporary file's name is made safe where it is made
    TnefNameCase{"nul_inside", std::string("vero.txt\0falso.exe", 18), "vero.txt"}),
    orv::test::caseName);

TEST(TnefReader, AFileWithoutNameKeepsItsBytes)
{
    const auto read = ReadTnefAttachments(TnefWriter().file({"", "dati"}).bytes());
    ASSERT_TRUE(read);
    const auto& files = read->files;
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].name, "");
    EXPECT_EQ(files[0].data, "dati");
}

TEST(TnefReader, TooManyFilesAreRefused)
{
    TnefWriter w;
    for (std::size_t i = 0; i <= orv::mail::MaxTnefAttachments; ++i)
        w.file({"f.txt", "x"});
    EXPECT_FALSE(ReadTnefAttachments(w.bytes()));
}

struct TnefDamageCase {
    const char* name;
    std::string bytes;
};
class TnefDamaged : public ::testing::TestWithParam<TnefDamageCase> {};

// Damaged streams never crash: they are refused, or give what could be read.
TEST_P(TnefDamaged, IsRefusedOrReadSafely)
{
    const auto read = ReadTnefAttachments(GetParam().bytes);
    if (!read)
        return;
    const auto& files = read->files;
    for (const auto& f : files)
        EXPECT_LE(f.data.size(), GetParam().bytes.size());
}

std::string truncatedTnef(std::size_t cut)
{
    const std::string full = TnefWriter().file({"a.pdf", pdfBytes}).bytes();
    return full.substr(0, full.size() - cut);
}

INSTANTIATE_TEST_SUITE_P(Streams, TnefDamaged, ::testing::Values(
    TnefDamageCase{"empty", ""},
    TnefDamageCase{"not_tnef", "Questo non è un file TNEF"},
    TnefDamageCase{"signature_only", std::string("\x78\x9F\x3E\x22", 4)},
    TnefDamageCase{"truncated_checksum", truncatedTnef(1)},
    TnefDamageCase{"truncated_data", truncatedTnef(8)},
    TnefDamageCase{"huge_declared_length",
                   TnefWriter().attribute(2, 0x00069002, std::string(14, '\0')).raw(2, 0x0006800F, 0x7FFFFFF0U, "abc").bytes()},
    TnefDamageCase{"wrong_checksum", [] {
                       std::string s = TnefWriter().file({"a.txt", "abc"}).bytes();
                       s.back() = '\x7F';
                       return s;
                   }()},
    TnefDamageCase{"data_before_any_attachment", TnefWriter().attribute(2, 0x0006800F, "senza allegato").bytes()}),
    orv::test::caseName);

} // namespace
