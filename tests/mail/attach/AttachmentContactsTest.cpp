/*
 * Passes stored e-mails with one winmail.dat or vCard attachment to ImportAttachmentContacts and
 * checks what comes out: message boxes, the path opened on the desktop, temporary files and
 * requests to the contact editor. The AttachmentCards fixture puts a test database, a temporary
 * home and recording services in place. A test queues its message box answers, runs the import,
 * then reads what was recorded. Two parameterised suites build on the fixture: one runs over
 * incomplete streams, the other sends the same card through the attachment way and the address
 * book's file import and expects the same contact.
 */
#include "AttachmentContacts.h"

#include "AddressBookOffice.h"
#include "AppServices.h"
#include "IBookPicker.h"
#include "IContactEditor.h"
#include "BFSMsg.h"
#include "CaseName.h"
#include "DesktopTools.h"
#include "LocalSettings.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "RubricaExchange.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TnefReader.h"
#include "TnefWriter.h"
#include "Waits.h"
#include "Win1252.h"

#include <QByteArray>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A stored e-mail whose one attachment is `data` called `name` of type `type`.
std::string mailWithAttachment(const std::string& name, const std::string& type, const std::string& data)
{
    // Base64 carries zero and high bytes through the text of the mail. The result is one unfolded
    // line, however long the data.
    const QByteArray b64 = QByteArray::fromStdString(data).toBase64();
    return orv::test::mail({"From: anna@example.it", "Subject: Biglietto", "MIME-Version: 1.0",
                            "Content-Type: multipart/mixed; boundary=\"b1\"", "", "--b1",
                            "Content-Type: text/plain; charset=\"iso-8859-1\"", "", "Testo.", "--b1",
                            "Content-Type: " + type + "; name=\"" + name + "\"",
                            "Content-Transfer-Encoding: base64",
                            "Content-Disposition: attachment; filename=\"" + name + "\"", "", b64.toStdString(),
                            "--b1--"});
}

const std::string cardRossi = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nFN:Mario Rossi\r\n"
                              "TEL;WORK;FAX:02 111\r\nORG:Alfa\r\nEND:VCARD\r\n";
const std::string cardVerdi = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Luca Verdi\r\nEMAIL;PREF:l@v.it\r\nEND:VCARD\r\n";

// Answers with book 1, which SetUp adds as "Clienti", and counts the calls so a test can tell that
// a series of cards asks for its book once.
class ChooseBook : public orv::services::IBookPicker {
public:
    std::optional<orv::services::TBookChoice> ScegliRubrica(QWidget*) override
    {
        ++asked;
        return orv::services::TBookChoice{1, 0, ' '};
    }
    int asked = 0;
};

// Keeps the requests and reports that no contact was saved, so nothing reaches the database by
// this way. The import still goes on to the next card after such an answer.
class RecordContacts : public orv::services::IContactEditor {
public:
    bool EditContatto(const orv::services::TContactEditRequest& request, std::int32_t& id, QWidget*) override
    {
        requests.push_back(request);
        id = -1;
        return false;
    }
    std::vector<orv::services::TContactEditRequest> requests;
};

// gtest builds a new fixture for each test, so the recorders start empty. The database, the home
// and the recorders are members and therefore exist before SetUp runs.
class AttachmentCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitIniFileName();
        // The code under test reaches the database through this shared slot and not through a
        // parameter, so the slot must be filled before an import runs.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        orv::test::addBook(db, 1, "Clienti");
        services.BookPicker = &picker;
        services.ContactEditor = &editor;
        // Installed last, when both service pointers are already set.
        scope = std::make_unique<orv::services::ScopedAppServices>(services);
    }
    // Runs before the members are destroyed, so the shared connection goes while its database
    // still exists and the next test does not inherit it.
    void TearDown() override { SharedMySQLClientSlot().reset(); }

    // Builds the message in memory, with the attachment at index 0, the index the tests pass to
    // the import.
    TBFSMsg stored(const std::string& name, const std::string& type, const std::string& data)
    {
        TBFSMsg m;
        m.ID = 1;
        m.MsgTipo = "P";
        m.Msg = mailWithAttachment(name, type, data);
        // The size listed is that of the decoded data, not of its longer base64 form in the mail.
        m.AttachList = {{"", name, static_cast<std::int32_t>(data.size()), 0, false}};
        return m;
    }

    std::filesystem::path openedFile(const orv::test::DesktopTools& tools)
    {
        // The opened file may appear only after the import has returned, so it is waited for.
        EXPECT_TRUE(orv::test::waitUntil([&] { return std::filesystem::exists(tools.opened()); }));
        const std::string args = orv::test::readFile(tools.opened());
        // Drops the first two characters and the last one: of a 12-character text, the 9 from
        // index 2 remain. With fewer than three characters the length would wrap round, and with
        // fewer than two substr would throw, so short texts give an empty path.
        return args.size() > 3 ? std::filesystem::path(args.substr(2, args.size() - 3)) : std::filesystem::path();
    }

    orv::test::TestDatabase db;
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    ChooseBook picker;
    RecordContacts editor;
    orv::services::AppServices services;
    // Declared last and so destroyed first, while services, picker and editor still exist.
    std::unique_ptr<orv::services::ScopedAppServices> scope;
};

// A single inner file is opened directly, under its own name and with no folder around it; the
// user sees no message box.
TEST_F(AttachmentCards, WinmailWithOnePdfOpensATemporaryFileNamedAfterIt)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    const std::string pdf = "%PDF-1.4\n%%EOF\n";
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                       orv::test::TnefWriter().file({"Offerta.pdf", pdf}).bytes());
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    const auto file = openedFile(tools);
    EXPECT_EQ(file.filename(), "Offerta.pdf");
    EXPECT_EQ(orv::test::readFile(file), pdf);
    EXPECT_TRUE(boxes.textsUtf8().empty());
}

TEST_F(AttachmentCards, WinmailWithACardOffersTheImportThenTheFile)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                       orv::test::TnefWriter().file({"Mario Rossi.vcf", cardRossi}).bytes());
    // Answers are queued before the import and used in the order in which the boxes appear, so
    // these two lines cannot be swapped.
    boxes.answer(MsgBoxAnswer::IDNO);   // no import
    boxes.answer(MsgBoxAnswer::IDYES);  // as text
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    ASSERT_EQ(boxes.count(), 2U);
    EXPECT_EQ(boxes.shown()[0].text, "In questo allegato sono presenti uno o più biglietti da visita (vcard):\r\n"
                                "Aggiungere i contatti in rubrica?");
    // The second answer opens the attachment under its own name with ".txt" added, not under the
    // name of the card inside.
    EXPECT_EQ(openedFile(tools).filename(), "winmail.dat.txt");
    EXPECT_TRUE(editor.requests.empty());
}

// A stream the reader refuses is reported; its raw bytes are not handed over as if they were the
// files inside.
TEST_F(AttachmentCards, ADamagedWinmailIsReportedNotOpened)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    std::string damaged = orv::test::TnefWriter().file({"Offerta.pdf", "%PDF-1.4\n%%EOF\n"}).bytes();
    // The stream ends with the high byte of the last checksum, written low byte first. Flipping
    // its lowest bit shifts the sum by 256 and leaves the file's data untouched.
    damaged.back() = static_cast<char>(damaged.back() ^ 1);   // its checksum
    // The first stream lacks even the signature, while the second is well formed up to its last
    // byte. Both must end in the same message.
    for (const std::string& bytes : {std::string("non è TNEF"), damaged}) {
        TBFSMsg m = stored("winmail.dat", "application/ms-tnef", bytes);
        ::testing::internal::CaptureStdout();
        // The result is true here too: it does not tell whether the attachment could be read, so
        // the boxes have to be checked.
        EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>(2, "Impossibile leggere il file \"winmail.dat\"."));
    EXPECT_FALSE(std::filesystem::exists(tools.opened()));
}

// A stream cut inside its second file: the user is told that it ended early, then the first file,
// complete before the cut, opens by its name.
TEST_F(AttachmentCards, ACutWinmailSaysSoAndOpensTheFileCompleteBeforeTheCut)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    const std::string pdf = "%PDF-1.4\n%%EOF\n";
    const std::string whole =
        orv::test::TnefWriter().file({"Offerta.pdf", pdf}).file({"Verbale.doc", std::string(500, 'v')}).bytes();
    // The last 200 bytes are the two of the checksum and 198 of the data, so the second file
    // declares 500 bytes and has 302.
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef", whole.substr(0, whole.size() - 200));
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"L'allegato \"winmail.dat\" termina prima del previsto: "
                                                          "sono disponibili solo i file completi che contiene."});
    // Stops the test before shown()[0] is read from an empty list.
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Warning);
    const auto file = openedFile(tools);
    EXPECT_EQ(file.filename(), "Offerta.pdf");
    EXPECT_EQ(orv::test::readFile(file), pdf);
}

// Three files of which the third is not whole: its attribute's level damaged, or the stream ending
// just before its bytes (with a line end after it or not). The user is told that the attachment
// ended early, and the two whole files open in a folder; the third is not given, not even empty.
struct NotWholeCase {
    // Becomes part of the test's name through caseName, so it keeps to letters, digits and
    // underscores, as gtest asks.
    const char* name;
    std::string stream;
};
// Takes its set-up from AttachmentCards and adds just the parameter, so these tests run in the
// same surroundings as the others.
class WinmailNotWhole : public AttachmentCards, public ::testing::WithParamInterface<NotWholeCase> {};

TEST_P(WinmailNotWhole, SaysSoAndGivesTheWholeFiles)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef", GetParam().stream);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"L'allegato \"winmail.dat\" termina prima del previsto: "
                                                          "sono disponibili solo i file completi che contiene."});
    // Two files are left to give, so the path opened is a folder; with one left it would be the
    // file itself, as in the test of the cut stream.
    const std::filesystem::path folder = openedFile(tools);
    // Iterating over something that is not a directory would throw, so the test stops here with
    // the path in its message.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = orv::test::readFile(entry.path());
    const std::map<std::string, std::string> expected = {{"Offerta.pdf", "%PDF-1.4\n%%EOF\n"},
                                                         {"Verbale.doc", std::string(500, 'v')}};
    // Comparing the whole map also catches an extra entry, such as an empty "Nota.txt".
    EXPECT_EQ(files, expected);
}

// Must stay above thirdUpToItsBytes, which is initialised from it: constants of one source file
// are initialised in the order they are written. The writer's methods append to the object itself,
// so the cases below work on copies.
const orv::test::TnefWriter twoWholeFiles =
    orv::test::TnefWriter().file({"Offerta.pdf", "%PDF-1.4\n%%EOF\n"}).file({"Verbale.doc", std::string(500, 'v')});
// The third file's attributes up to its bytes: the one that opens it, and its title.
const std::string thirdUpToItsBytes = orv::test::TnefWriter(twoWholeFiles)
                                          .attribute(2, 0x00069002, std::string(14, '\0'))
                                          .attribute(2, 0x00018010, std::string("Nota.txt", 9))
                                          .bytes();

INSTANTIATE_TEST_SUITE_P(Streams, WinmailNotWhole, ::testing::Values(
    NotWholeCase{"damaged_level_of_the_third", [] {
                     std::string s = orv::test::TnefWriter(twoWholeFiles).file({"Nota.txt", "nota"}).bytes();
                     // The length of the two-file stream is the offset of the next byte, which is
                     // the level of the attribute that opens the third file. The writer put 2
                     // there.
                     s[twoWholeFiles.bytes().size()] = '\x42';
                     return s;
                 }()},
    NotWholeCase{"ends_before_the_bytes_of_the_third", thirdUpToItsBytes},
    NotWholeCase{"ends_before_the_bytes_of_the_third_then_a_line_end", thirdUpToItsBytes + "\r\n"}),
    orv::test::caseName);

// Several files inside: each under its own name (made safe, a repeated one numbered) in one new
// private folder, which opens; the folder and its files are temporary files of the next start.
TEST_F(AttachmentCards, WinmailWithSeveralFilesOpensAFolderOfThemByName)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    const std::string doc = std::string("\xD0\xCF\x11\xE0", 4) + std::string(300, '\x07');
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0');
    // The five files cover the sources of a name and its clashes: a long name preferred to the
    // short title, a Unicode name preferred likewise, the same name again from a plain title, a
    // name that means the parent folder, and a file without bytes.
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                       orv::test::TnefWriter()
                           .attachment({"RELAZI~1.DOC", doc, orv::test::TnefDataAt::BinaryProperty, "Relazione.doc", {}})
                           .attachment({"SCHEMA.PNG", png, orv::test::TnefDataAt::ObjectProperty, "", u"Schema è.png"})
                           .file({"Schema è.png", "seconda"})
                           .file({"..", "punti"})
                           .file({"vuoto.txt", ""})
                           .bytes());
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_TRUE(boxes.textsUtf8().empty());
    const std::filesystem::path folder = openedFile(tools);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // The folder lies directly in the private temporary folder, and its mode is exactly 0700, so
    // other users can neither list nor enter it.
    EXPECT_EQ(folder.parent_path(), orv::paths::privateTempFolder());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::map<std::string, std::string> files;
    // Names on disk are UTF-8, while the expected names are compared as Windows-1252, so the
    // accented ones are converted first.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[orv::text::utf8ToWin1252(entry.path().filename().string())] = orv::test::readFile(entry.path());
    // The second "Schema è.png" gets its number before the extension, ".." is turned into "_" so
    // that it cannot lead out of the folder, and the empty file is still written.
    const std::map<std::string, std::string> expected = {{"Relazione.doc", doc},
                                                         {"Schema è.png", png},
                                                         {"Schema è(2).png", "seconda"},
                                                         {"_", "punti"},
                                                         {"vuoto.txt", ""}};
    EXPECT_EQ(files, expected);
    // The folder is listed by its full path with the value "T". DeleteTempFiles is then called
    // directly, in place of waiting for a next start, and must remove the folder with its
    // contents.
    EXPECT_EQ(LocalIniFile().ReadString(TLocalIniFile::SectionTempFiles, folder.string(), ""), "T");
    DeleteTempFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Counts the times a file is written in place or put in place by a rename, as settings files are
// replaced.
class WritesOfFile {
public:
    // The descriptor does not block, so count() can drain it and return at once. It is also closed
    // on exec, so programs started by the test do not inherit it.
    explicit WritesOfFile(const std::filesystem::path& file)
        : m_name(file.filename().string()), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The folder may not exist yet, and a watch on a missing path fails.
        std::filesystem::create_directories(file.parent_path());
        // The folder is watched and not the file, because a watch follows the inode and would stay
        // with the old file after a rename. Writing a temporary file and renaming it counts once:
        // the close carries the temporary name, the move the watched one.
        EXPECT_GE(::inotify_add_watch(m_fd, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~WritesOfFile() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    WritesOfFile(const WritesOfFile&) = delete;
    WritesOfFile& operator=(const WritesOfFile&) = delete;

    // The writes since the last call.
    int count()
    {
        int n = 0;
        // The kernel writes inotify_event structures into the buffer, so it needs their alignment
        // for the cast below.
        alignas(inotify_event) char buffer[64 * 1024];
        // One read may return several events but no partial one. The loop ends when nothing is
        // pending, since read then returns -1.
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // An overflow means that events were lost and the true number is unknown, so the
                // result is made large enough to fail a test that expects one write.
                if (e->mask & IN_Q_OVERFLOW)
                    n += 1000;   // far more than anyone should make
                else if (e->len > 0 && m_name == e->name)
                    ++n;
                // Events vary in length: a 16-byte header, then len bytes of name padded with
                // zeros. A name padded to 16 bytes makes a step of 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return n;
    }

private:
    std::string m_name;
    int m_fd;
};

// As many inner files as a stream may hold, most of them of one name: each comes out with its
// bytes, equal names numbered on past a numbered name given by the stream itself, and all are
// listed as temporary files with one write of the settings, not one each.
TEST_F(AttachmentCards, WinmailWithAThousandFilesListsThemWithOneWrite)
{
    orv::test::DesktopTools tools(home.root() / "bin");
    orv::test::TnefWriter w;
    // Takes the number 3 before the repeated names need it, and counts as the first of the
    // permitted files, which is why the loop starts at 1.
    w.file({"nota(3).txt", "0"});
    std::map<std::string, std::string> expected = {{"nota(3).txt", "0"}};
    int notes = 0;
    for (std::size_t i = 1; i < orv::mail::MaxTnefAttachments; ++i) {
        const std::string data = std::to_string(i);
        // Every third file is called "nota.txt"; the others have names of their own and must keep
        // them.
        if (i % 3 != 0) {
            w.file({"f" + data + ".txt", data});
            expected["f" + data + ".txt"] = data;
            continue;
        }
        w.file({"nota.txt", data});
        ++notes;
        // The third "nota.txt" would be "nota(3).txt", which is taken, so numbers from there on
        // are one higher: i = 3 gives "nota.txt", 6 gives "nota(2).txt", 9 gives "nota(4).txt".
        expected[notes == 1 ? std::string("nota.txt") : "nota(" + std::to_string(notes < 3 ? notes : notes + 1) + ").txt"] =
            data;
    }
    TBFSMsg m = stored("winmail.dat", "application/ms-tnef", w.bytes());
    // Created just before the import, so writes made during the set-up are not counted.
    WritesOfFile settingsWrites(LocalIniFile().userFileName());
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_EQ(settingsWrites.count(), 1);
    EXPECT_TRUE(boxes.textsUtf8().empty());

    const std::filesystem::path folder = openedFile(tools);
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = orv::test::readFile(entry.path());
    EXPECT_EQ(files.size(), orv::mail::MaxTnefAttachments);
    EXPECT_EQ(files, expected);
    std::vector<std::string> listed;
    for (const auto& [name, data] : expected)
        listed.push_back((folder / name).string() + "=T");
    // Read anew, so the check sees what the import left in the settings.
    std::vector<std::string> lines = LocalIniFile().read().sectionLines(TLocalIniFile::SectionTempFiles);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), folder.string() + "=T") << "the folder after its files";
    // With the folder's line taken off, the rest is sorted on both sides, because the order of the
    // files among themselves does not matter.
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(lines, listed);
    DeleteTempFiles();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// What a gateway appends after the stream's end (a line end, a text footer) changes nothing: the
// file opens, and nothing is said.
TEST_F(AttachmentCards, WinmailWithALineEndAfterItsEndOpensItsFiles)
{
    const std::string pdf = "%PDF-1.4\n%%EOF\n";
    // The second file of the name is numbered in the same temporary folder.
    const std::vector<std::pair<std::string, std::string>> trailersAndNames = {
        {"\r\n", "Offerta.pdf"}, {"\r\n-- \r\nMessaggio controllato dal server di posta.\r\n", "Offerta(2).pdf"}};
    // Both rounds share one temporary home, and the first round's file is still there, so the
    // second round's gets the number 2.
    for (const auto& [trailer, name] : trailersAndNames) {
        orv::test::DesktopTools tools(home.root() / "bin");
        TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                           orv::test::TnefWriter().file({"Offerta.pdf", pdf}).bytes() + trailer);
        EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
        const auto file = openedFile(tools);
        EXPECT_EQ(file.filename(), name);
        EXPECT_EQ(orv::test::readFile(file), pdf);
        // Removed so that the next round waits for its own opened file and does not read the path
        // left by this one.
        std::filesystem::remove(tools.opened());
    }
    EXPECT_TRUE(boxes.textsUtf8().empty());
}

// One file, wherever the stream keeps its bytes and even when it is empty, opens by its name.
TEST_F(AttachmentCards, WinmailWithOneFileInItsPropertiesOpensIt)
{
    // The first data is 1009 bytes long, so three bytes of padding follow it in the property table
    // and must not end up in the file. The second is a value of length zero.
    const std::vector<std::pair<std::string, std::string>> dataAndNames = {
        {std::string("%PDF-1.4\n") + std::string(1000, 'x'), "Offerta.pdf"}, {std::string(), "Offerta(2).pdf"}};
    for (const auto& [data, name] : dataAndNames) {
        orv::test::DesktopTools tools(home.root() / "bin");
        TBFSMsg m = stored("winmail.dat", "application/ms-tnef",
                           orv::test::TnefWriter()
                               .attachment({"OFFERTA.PDF", data, orv::test::TnefDataAt::BinaryProperty, "Offerta.pdf", {}})
                               .bytes());
        EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
        const auto file = openedFile(tools);
        EXPECT_EQ(file.filename(), name);
        EXPECT_EQ(orv::test::readFile(file), data);
        std::filesystem::remove(tools.opened());
    }
    EXPECT_TRUE(boxes.textsUtf8().empty());
}

TEST_F(AttachmentCards, EachCardGoesToTheContactEditorFilled)
{
    TBFSMsg m = stored("biglietti.vcf", "text/x-vcard", cardRossi + cardVerdi);
    // One answer is enough for two cards: the question about importing is put once for the whole
    // attachment.
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    EXPECT_EQ(picker.asked, 1);
    ASSERT_EQ(editor.requests.size(), 2U);
    const auto& r = editor.requests[0];
    EXPECT_FALSE(r.Edit);
    EXPECT_EQ(r.BookID, 1);
    EXPECT_EQ(r.ParentLabel, "Contatto della rubrica \"Clienti\"");
    ASSERT_TRUE(r.Fields);
    EXPECT_EQ(r.Fields->Nome, "Mario Rossi");
    EXPECT_EQ(r.Fields->NomeSocieta, "Alfa");
    ASSERT_EQ(r.Recapiti.size(), 1U);
    // TEL;WORK;FAX becomes side 'X', the company's, and kind 1, a fax.
    EXPECT_EQ(r.Recapiti[0].Side, 'X');
    EXPECT_EQ(r.Recapiti[0].Tipo, 1);
    // The second card has no N line, so its name comes from FN. It arrives although the editor
    // saved nothing for the first.
    EXPECT_EQ(editor.requests[1].Fields->Nome, "Luca Verdi");
}

TEST_F(AttachmentCards, ACardWhoseNameExistsAsksAndNoStopsTheSeries)
{
    orv::test::ContactRow c;
    c.id = 5;
    c.nome = "Mario Rossi";
    orv::test::addContact(db, c);
    TBFSMsg m = stored("biglietti.vcf", "text/x-vcard", cardRossi + cardVerdi);
    // Yes to importing the cards, then no to going on despite the existing name.
    boxes.answer(MsgBoxAnswer::IDYES);
    boxes.answer(MsgBoxAnswer::IDNO);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    ASSERT_EQ(boxes.count(), 2U);
    EXPECT_EQ(boxes.lastText(), "Contatto di nome \"Mario Rossi\" già presente nella rubrica \"Clienti\".\r\n"
                                "Proseguire comunque?");
    // The second card's name is free, yet it does not reach the editor either: the refusal ends
    // the series, not just the one card.
    EXPECT_TRUE(editor.requests.empty());
}

TEST_F(AttachmentCards, ACardWithoutEndEndsTheSeriesQuietly)
{
    // The complete card comes first, so the test can tell that it is still imported and that the
    // unfinished one is dropped.
    TBFSMsg m = stored("biglietti.vcf", "text/x-vcard", cardVerdi + "BEGIN:VCARD\r\nFN:Senza Fine\r\n");
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(ImportAttachmentContacts(m, 0, nullptr));
    ASSERT_EQ(editor.requests.size(), 1U);
    // The one box is the question about importing; the missing end brings up no further message.
    EXPECT_EQ(boxes.count(), 1U);
}


// --- One card, both ways in ------------------------------------------------------------------------
// A card reaches the address book from a ".vcf" file imported into a book (stored at once) or from
// an e-mail attachment (the contact editor opens filled): the same card gives the same contact.

// The contact fields that a card fills, by column name, with their values; empty ones left out.
const std::vector<std::string> cardColumns = {
    "Nome", "Titolo", "RagSoc", "PrimoNome", "SecondoNome", "Suffisso", "Alias", "Via", "Localita", "CAP",
    "Provincia", "Nazione", "ViaSoc", "LocalitaSoc", "CAPSoc", "ProvinciaSoc", "NazioneSoc", "Ufficio",
    "NomeSocieta", "Dipartimento", "Posizione", "Professione", "Note"};

// Values are matched to cardColumns by position, so callers must pass one for each column in that
// order. "Anna" in first place and the rest empty gives "Nome=Anna".
std::string describeFields(const std::vector<std::string>& values)
{
    std::string out;
    for (std::size_t i = 0; i < cardColumns.size(); ++i)
        if (!values[i].empty())
            out += (out.empty() ? "" : "; ") + cardColumns[i] + "=" + values[i];
    return out;
}

// "X0:02 1": side ('X' the company's, '-' the contact's own), kind, text; sorted, as the two ways
// order them differently.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    // Works on its own copy, so expected lists can be passed straight from the constant test
    // parameter.
    std::sort(v.begin(), v.end());
    return v;
}

// The lines go between the VERSION and END lines of a card, so each must end with its own line
// end. The expected fields follow the order of cardColumns, as describeFields writes them.
struct BothWaysCase {
    const char* name;
    std::string lines;
    std::vector<std::string> recapiti;
    std::string fields;
};

class CardBothWays : public AttachmentCards, public ::testing::WithParamInterface<BothWaysCase> {
protected:
    std::string card() const { return "BEGIN:VCARD\r\nVERSION:2.1\r\n" + GetParam().lines + "END:VCARD\r\n"; }

    // The contact editor's request made from the card of an attachment.
    std::pair<std::vector<std::string>, std::string> fromAttachment()
    {
        // Passes the values that ChooseBook would return, so the card takes the attachment's way
        // without a mail around it or a question about the book.
        EXPECT_TRUE(ImportVCardContact(1, 0, ' ', nullptr, card()));
        EXPECT_EQ(editor.requests.size(), 1U);
        // Without a request to read, the empty result makes the comparisons fail instead of
        // crashing the test.
        if (editor.requests.empty() || !editor.requests[0].Fields)
            return {};
        const auto& r = editor.requests[0];
        std::vector<std::string> recapiti;
        for (const auto& a : r.Recapiti)
            recapiti.push_back((a.Side == 'X' ? "X" : "-") + std::to_string(a.Tipo) + ":" + a.Recapito);
        const auto& f = *r.Fields;
        // Must list the same fields in the same order as cardColumns, or values would appear under
        // the wrong names.
        return {sorted(recapiti),
                describeFields({f.Nome, f.Titolo, f.RagSoc, f.PrimoNome, f.SecondoNome, f.Suffisso, f.Alias, f.Via,
                                f.Localita, f.CAP, f.Provincia, f.Nazione, f.ViaSoc, f.LocalitaSoc, f.CAPSoc,
                                f.ProvinciaSoc, f.NazioneSoc, f.Ufficio, f.NomeSocieta, f.Dipartimento, f.Posizione,
                                f.Professione, f.Note})};
    }

    // The contact stored by the address book's import of the card as a ".vcf" file.
    std::pair<std::vector<std::string>, std::string> fromBookImport()
    {
        const auto file = home.root() / "biglietto.vcf";
        orv::test::writeFile(file, card());
        TMySQLClient* conn = SharedMySQLClient();
        EXPECT_EQ(ImportVCardFiles(conn, {file}, 1).Importati, 1);
        std::vector<std::string> recapiti;
        // No filter is needed: the fixture adds a book but no contact, and the attachment way
        // stores nothing, so the rows found come from this import.
        const auto rows = BXMySQLQuery(conn, "SELECT TipoContatto, Tipo, Recapito FROM Recapiti", KeepResult::Yes);
        for (; !rows->eof(); rows->next())
            recapiti.push_back((FieldAsString(rows.get(), "TipoContatto") == "X" ? "X" : "-") +
                               std::to_string(FieldAsInteger(rows.get(), "Tipo")) + ":" +
                               FieldAsString(rows.get(), "Recapito"));
        const auto contact = BXMySQLQuery(conn, "SELECT * FROM Contatti", KeepResult::Yes);
        std::vector<std::string> values;
        // With no contact stored the values stay empty, and the comparison fails without reading a
        // missing row.
        for (const std::string& column : cardColumns)
            values.push_back(contact->eof() ? std::string() : FieldAsString(contact.get(), column));
        return {sorted(recapiti), describeFields(values)};
    }
};

TEST_P(CardBothWays, GivesTheSameContact)
{
    // The attachment goes first because it leaves the database unchanged. After the book import a
    // contact of that name would exist, and the attachment way would stop to ask about it.
    const auto attachment = fromAttachment();
    const auto book = fromBookImport();
    // Both results are held to the expected values and not just to each other, so a mistake common
    // to both ways also shows.
    EXPECT_EQ(attachment.first, sorted(GetParam().recapiti)) << "delivery addresses, attachment";
    EXPECT_EQ(book.first, sorted(GetParam().recapiti)) << "delivery addresses, book import";
    EXPECT_EQ(attachment.second, GetParam().fields) << "fields, attachment";
    EXPECT_EQ(book.second, GetParam().fields) << "fields, book import";
}

// Kinds in these cases: 0 company phone or pager, 1 fax, 2 mobile, 3 own phone or pager, 5 mail, 6
// site. WORK wins over HOME for a phone, and FAX over CELL. An address marked HOME and WORK fills
// both places; a later WORK address then changes nothing, so its "Stanza 4" is absent. An unmarked
// address takes the place still free.
INSTANTIATE_TEST_SUITE_P(Cards, CardBothWays, ::testing::Values(
    BothWaysCase{"pager", "FN:Anna\r\nTEL;PAGER:0800\r\n", {"-3:0800"}, "Nome=Anna"},
    BothWaysCase{"work_pager", "FN:Anna\r\nTEL;WORK;PAGER:0801\r\n", {"X0:0801"}, "Nome=Anna"},
    BothWaysCase{"company_phone", "FN:Anna\r\nTEL;WORK;VOICE:02 1\r\n", {"X0:02 1"}, "Nome=Anna"},
    BothWaysCase{"company_phone_marked_home", "FN:Anna\r\nTEL;WORK;HOME:02 2\r\n", {"X0:02 2"}, "Nome=Anna"},
    BothWaysCase{"plain_phone", "FN:Anna\r\nTEL:06 1\r\nTEL;VOICE:06 2\r\nTEL;HOME;VOICE:06 3\r\n",
                 {"-3:06 1", "-3:06 2", "-3:06 3"}, "Nome=Anna"},
    BothWaysCase{"faxes_and_mobiles",
                 "FN:Anna\r\nTEL;WORK;FAX:02 3\r\nTEL;HOME;FAX:06 4\r\nTEL;CELL;WORK:333 1\r\nTEL;CELL:333 2\r\n"
                 "TEL;CELL;FAX:06 5\r\n",
                 {"X1:02 3", "-1:06 4", "X2:333 1", "-2:333 2", "-1:06 5"}, "Nome=Anna"},
    BothWaysCase{"mails_and_sites",
                 "FN:Anna\r\nEMAIL;INTERNET:a@x.it\r\nEMAIL;PREF;INTERNET:b@x.it\r\nURL;WORK:www.ditta.it\r\n"
                 "URL:www.anna.it\r\n",
                 {"-5:a@x.it", "-5:b@x.it", "X6:www.ditta.it", "-6:www.anna.it"}, "Nome=Anna"},
    BothWaysCase{"marked_addresses",
                 "FN:Anna\r\nADR;HOME;WORK:;;Via Roma 1;Roma;RM;00100;Italia\r\n"
                 "ADR;WORK:;Stanza 4;Via Po 2;Milano;MI;20100;Italia\r\n",
                 {},
                 "Nome=Anna; Via=Via Roma 1; Localita=Roma; CAP=00100; Provincia=RM; Nazione=Italia; "
                 "ViaSoc=Via Roma 1; LocalitaSoc=Roma; CAPSoc=00100; ProvinciaSoc=RM; NazioneSoc=Italia"},
    BothWaysCase{"unmarked_address_takes_the_free_place",
                 "FN:Anna\r\nADR;WORK:;Stanza 4;Via Po 2;Milano;MI;20100;Italia\r\nADR:;;Via Roma 1;Roma;;;\r\n",
                 {},
                 "Nome=Anna; Via=Via Roma 1; Localita=Roma; ViaSoc=Via Po 2; LocalitaSoc=Milano; CAPSoc=20100; "
                 "ProvinciaSoc=MI; NazioneSoc=Italia; Ufficio=Stanza 4"},
    BothWaysCase{"names_company_and_note",
                 "N:Rossi;Anna;Maria;Dott.;Jr.\r\nFN:Anna Rossi\r\nNICKNAME:Annina\r\nORG:Ditta Alfa;Vendite\r\n"
                 "TITLE:Direttrice\r\nROLE:Avvocato\r\nNOTE;ENCODING=QUOTED-PRINTABLE:prima=0D=0Aseconda\r\n",
                 {},
                 "Nome=Anna Rossi; Titolo=Dott.; RagSoc=Rossi; PrimoNome=Anna; SecondoNome=Maria; Suffisso=Jr.; "
                 "Alias=Annina; NomeSocieta=Ditta Alfa; Dipartimento=Vendite; Posizione=Direttrice; "
                 "Professione=Avvocato; Note=prima\r\nseconda"}),
    orv::test::caseName);

} // namespace
