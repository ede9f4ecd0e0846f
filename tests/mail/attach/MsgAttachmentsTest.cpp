/*
 * Drives the functions that take attachments out of a stored mail and turn them into files, either
 * as a temporary copy handed to the desktop or as files saved in a chosen folder. The fixture
 * stores one sample mail in the test database and fills a message object that refers to it by ID.
 * The tests then call the functions directly and look at what is left on disk and at the message
 * boxes recorded on the way. Answers to questions have to be queued before the call that asks
 * them, because the recorder replies in place of the user.
 */
#include "MsgAttachments.h"

#include "BFSMsg.h"
#include "DesktopTools.h"
#include "LocalSettings.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using orv::test::MessageBoxRecorder;
using orv::test::mail;
using orv::test::readFile;
using orv::test::writeFile;
using orv::test::DesktopTools;

namespace {

// Three attachments, two of them called the same, and one whose name climbs out of its folder.
const std::string threeFiles = orv::test::mailSample("note-uguali.eml");

// The database is shared by the suite, while the home, the recorder, the client and the message
// are new for each test. Members are built in the order they are declared, so home has to stay
// above folder, whose path is taken from home.root().
class MsgAttachments : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_db = std::make_unique<orv::test::TestDatabase>(); }
    // Each fixture object, with its client connection, is already gone when this runs, so no
    // client outlives the database.
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        InitIniFileName();
        conn = orv::test::connectClient(*s_db);
        // The database outlives the single test, so the rows of the one before must go first: the
        // inserts below use ID 1 again.
        s_db->exec("DELETE FROM Messaggi");
        s_db->exec("DELETE FROM MsgBlob");
        // The mail goes into a quoted SQL literal, so its own quotes have to be escaped. The
        // message row then finds this blob through IDMsgBlob = 1.
        s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (1, '" + EscapeSqlText(threeFiles) + "')");
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob) VALUES (1, 1, 'P', 1)");
        msg.ID = 1;
        msg.MsgTipo = "P";
        // The fourth value runs from 0 to 2, the same numbers by which the tests pick an
        // attachment; the name alone cannot tell the first two apart.
        msg.AttachList = {{"", "nota.txt", 10, 0, false}, {"", "nota.txt", 12, 1, false},
                          {"", "../fuori.txt", 8, 2, false}};
        // The text form is derived from the list, so the two cannot disagree.
        msg.Attachments = AttachListToText(msg.AttachList);
        fs::create_directories(folder);
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    std::unique_ptr<TMySQLClient> conn;
    TBFSMsg msg;
    fs::path folder = home.root() / "destinazione";
};

TEST_F(MsgAttachments, TempPathsAreSafeNewAndListedForDeletion)
{
    const fs::path first = TempPathForName("../../relazione.pdf");
    EXPECT_EQ(first.filename(), "relazione.pdf");
    EXPECT_TRUE(fs::exists(first));
    const fs::path second = TempPathForName("relazione.pdf");
    EXPECT_EQ(second.filename(), "relazione(2).pdf");
    EXPECT_EQ(first.parent_path(), second.parent_path());
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    // The mask leaves the permission bits alone: the owner may read and write, and other accounts
    // get nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Control characters, a name of dots, a name far too long (its extension kept), nothing.
    EXPECT_EQ(TempPathForName("a\x01" "b.txt").filename(), "a b.txt");
    EXPECT_EQ(TempPathForName("..").filename(), "_");
    // The name is 405 bytes long and has to fit in 255, so the cut must fall on the x's for .docx
    // to survive.
    const fs::path longName = TempPathForName(std::string(400, 'x') + ".docx");
    EXPECT_LE(longName.filename().string().size(), 255u);
    EXPECT_EQ(longName.extension(), ".docx");
    // Blanks alone leave no name to use, so a generated one takes its place.
    EXPECT_TRUE(TempPathForName("   ").filename().string().starts_with("OV_T"));

    // The file is read from disk, so the entries must already have been written when
    // TempPathForName returns. The full path is the key, and the value starts with T.
    const std::string ini = readFile(LocalIniFile().userFileName());
    EXPECT_NE(ini.find("[TempFiles]"), std::string::npos);
    EXPECT_NE(ini.find(first.string() + "=T"), std::string::npos);
    EXPECT_NE(ini.find(second.string() + "=T"), std::string::npos);
}

TEST_F(MsgAttachments, OpeningHandsTheTemporaryCopyToTheDesktop)
{
    DesktopTools tools(home.root() / "bin");
    // Attachment 1 is the second nota.txt, hence the text "seconda nota" further down. The
    // expected result is false even though the file is opened.
    EXPECT_FALSE(OpenStoredAttachment(conn.get(), "nota.txt", 1, msg, nullptr));
    // The desktop program may still be running when the call returns, so the test waits. The
    // xdg-open script renames its finished file into place, so once the file exists its content is
    // complete.
    ASSERT_TRUE(orv::test::waitUntil([&] { return fs::exists(tools.opened()); }));
    const std::string args = readFile(tools.opened());
    ASSERT_TRUE(args.starts_with("1\n")) << args;
    // The script writes the number of arguments and then each argument on its own line. For
    // "1\n/tmp/a\n", nine characters, this takes six from position 2: "/tmp/a".
    const fs::path file = args.substr(2, args.size() - 3);
    EXPECT_EQ(file.filename(), "nota.txt");
    EXPECT_EQ(readFile(file), "seconda nota");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MsgAttachments, AFileTypeWithoutProgramIsSaidSo)
{
    // This has to come before ORV_TEST_DEFAULT is changed, because the constructor sets the
    // variable to editor.desktop.
    DesktopTools tools(home.root() / "bin");
    ::setenv("ORV_TEST_DEFAULT", "", 1);
    const fs::path file = TempPathForName("nota.txt");
    ShellOpenFile(file, nullptr);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Il file non è associato a nessun programma per l'esecuzione dell'operazione.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_FALSE(fs::exists(tools.opened()));
}

TEST_F(MsgAttachments, SavingAllRenamesRepeatedNamesAndKeepsInsideTheFolder)
{
    // The folder starts out empty, so no question is asked. The single box is the notice about
    // changed names, caused by the second nota.txt.
    SaveMsgAttachmentsTo(conn.get(), folder, {0, 1, 2}, msg, nullptr);
    EXPECT_EQ(readFile(folder / "nota.txt"), "prima nota");
    EXPECT_EQ(readFile(folder / "nota(2).txt"), "seconda nota");
    EXPECT_EQ(readFile(folder / "fuori.txt"), "non esce");
    EXPECT_FALSE(fs::exists(home.root() / "fuori.txt"));  // only the last name counts
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(),
              "I nomi dei file di alcuni allegati sono coincidenti e quindi è stato necessario modificarli leggermente.");
}

TEST_F(MsgAttachments, AnExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    writeFile(folder / "nota.txt", "mia");
    writeFile(folder / "fuori.txt", "mia");
    // No keeps the first; Yes replaces the other; the repeated name goes beside them.
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    SaveMsgAttachmentsTo(conn.get(), folder, {0, 2}, msg, nullptr);
    EXPECT_EQ(readFile(folder / "nota.txt"), "mia");
    EXPECT_EQ(readFile(folder / "fuori.txt"), "non esce");
    // Both boxes are questions. Attachments 0 and 2 have different names, so no notice about
    // renaming follows.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNoCancel);
    EXPECT_EQ(boxes.shown()[0].text, "File \"" + orv::text::utf8ToWin1252((folder / "nota.txt").string()) +
                                         "\" già esistente.\r\n\r\nSostituire il file?");

    // Cancel stops the whole saving.
    boxes.clear();
    // The first saving replaced this file, so it is reset; otherwise the last check could not tell
    // whether it had been written again.
    writeFile(folder / "fuori.txt", "mia");
    // One answer is enough: Cancel at nota.txt ends the work before fuori.txt is asked about.
    boxes.answer(MsgBoxAnswer::IDCANCEL);
    SaveMsgAttachmentsTo(conn.get(), folder, {0, 2}, msg, nullptr);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(readFile(folder / "fuori.txt"), "mia");
}

// A name in the folder may be a link that someone else planted there, to a file of the user's
// elsewhere or to a name not yet taken: replacing replaces the link, and nothing is written where
// it points.
TEST_F(MsgAttachments, APlantedLinkIsReplacedNeverWrittenThrough)
{
    const fs::path elsewhere = home.root() / "altrove";
    writeFile(elsewhere / "importante.txt", "da non perdere");
    fs::create_symlink(elsewhere / "importante.txt", folder / "nota.txt");
    // This link points to a name that does not exist. A check that follows links would find
    // nothing here and ask nothing, yet two questions are expected; writing through it would
    // create nuovo.txt.
    fs::create_symlink(elsewhere / "nuovo.txt", folder / "fuori.txt");
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    SaveMsgAttachmentsTo(conn.get(), folder, {0, 2}, msg, nullptr);
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(readFile(elsewhere / "importante.txt"), "da non perdere");
    EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / "nuovo.txt")));
    // symlink_status looks at the entry itself. A check that follows links would report a regular
    // file even if the link were still there.
    for (const char* name : {"nota.txt", "fuori.txt"})
        EXPECT_EQ(fs::symlink_status(folder / name).type(), fs::file_type::regular) << name;
    EXPECT_EQ(readFile(folder / "nota.txt"), "prima nota");
    EXPECT_EQ(readFile(folder / "fuori.txt"), "non esce");
    // Nothing of the work stays beside them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fuori.txt", "nota.txt"}));
}

TEST_F(MsgAttachments, AFileThatCannotBeWrittenIsShownAndTheNextFollows)
{
    fs::create_directories(folder / "nota.txt");   // a folder where the file should go
    boxes.answer(MsgBoxAnswer::IDYES);
    SaveMsgAttachmentsTo(conn.get(), folder, {0, 2}, msg, nullptr);
    // Box 0 asks whether to replace, and box 1 reports the failure after the Yes. Attachment 2 is
    // saved all the same.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[1].text,
              orv::text::utf8ToWin1252("Impossibile salvare l'allegato. \"" + (folder / "nota.txt").string() + "\""));
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Error);
    EXPECT_EQ(readFile(folder / "fuori.txt"), "non esce");
}

TEST_F(MsgAttachments, AMessageThatCannotBeReadSavesNothing)
{
    // SetUp stores only message 1, so the reading fails before a file is created.
    msg.ID = 99;
    SaveMsgAttachmentsTo(conn.get(), folder, {0}, msg, nullptr);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Impossibile leggere gli allegati del messaggio selezionato."});
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
