/*
 * Checks how selected e-mails, faxes and SMS messages are turned into numbered files in a folder.
 * The fixture fills one folder with messages of the three kinds and makes the administrator the
 * current user. The database tests pass a list of message IDs through ExportableMessages, which
 * narrows it to one kind and to what the user may read, in the order given. ExportMessages then
 * writes that list into a directory the test has already created and returns how many messages
 * were written and how many passed over. The remaining tests check the kind filter and the Italian
 * texts without a database.
 */
#include "MessageExport.h"

#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "FaxRows.h"
#include "TempHome.h"
#include "TiffFixtures.h"
#include "FileHelpers.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace orv::mainwin;
using orv::test::makeTiff;
using orv::test::normalPage;

// Used both to fill MsgBlob and to check the exported files, so an exported e-mail must equal the
// stored text byte for byte, CRLF line ends included.
std::string mailText(int n)
{
    return "From: anna@cliente.it\r\nSubject: Messaggio " + std::to_string(n) + "\r\n\r\nTesto " + std::to_string(n) +
           "\r\n";
}

// Folder 2 holds e-mails 1-12 (texts in MsgBlob 101-112), draft 13, faxes 20 (a cover and a
// 2-page document) and 21 (a document that is no TIFF), SMS 40 and SMS draft 41.
class Export : public DataLayer {
protected:
    void SetUp() override
    {
        // The base class comes first because the inserts below use its db and conn.
        DataLayer::SetUp();
        // Text and message are paired by an offset of 100: message 3 points to blob 103. Number 13
        // gets type 'B' and is the draft; the others get 'P'.
        for (int n = 1; n <= 13; ++n) {
            db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (" + std::to_string(100 + n) + ", '" +
                    EscapeSqlText(mailText(n)) + "')");
            db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, IDAccount) VALUES (" +
                    std::to_string(n) + ", 2, '" + (n == 13 ? "B" : "P") + "', " + std::to_string(100 + n) + ", 1)");
        }
        orv::test::insertFaxRow(conn.get(), 30, makeTiff({normalPage(1), normalPage(2)}));
        orv::test::insertFaxRow(conn.get(), 31, makeTiff({normalPage(9)}));
        orv::test::insertFaxRow(conn.get(), 32, "questo non è un fax");
        // Message 20 takes row 30 as its document and row 31 as its cover. Message 21 has cover 0,
        // which matches no inserted fax row.
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDFax, IDFaxCover, IDAccount) VALUES"
                " (20, 2, 'F', 30, 31, 1), (21, 2, 'F', 32, 0, 1)");
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, Attachments, IDAccount) VALUES"
                " (40, 2, 'S', '3331234567', '3339876543', 'Arrivo alle 10', 1),"
                " (41, 2, 'U', '', '3339876543', 'Bozza di SMS', 1)");
        SetCurrentUser(conn.get(), 0, "Amministratore");
    }
    void TearDown() override
    {
        // These user variables are globals that outlive the fixture. Without the reset, the
        // restricted user of one test would still be current in the next.
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    std::vector<std::string> filesIn(const std::filesystem::path& dir) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // directory_iterator returns entries in an unspecified order. Sorting also gives numeric
        // order here, because the names are padded with zeros to the same width.
        std::sort(names.begin(), names.end());
        return names;
    }

    orv::test::TempHome home;
    // Built from home, so it must stay declared after it: members are initialised in declaration
    // order. The directory itself does not exist until a test creates it.
    std::filesystem::path target = home.root() / "esportati";
    // Mixes the three kinds, so a test that passes this list also proves that the other kinds are
    // filtered out.
    std::vector<std::int32_t> everything{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 40, 41};
};

TEST(ExportKinds, EachCommandTakesItsKindAndItsDrafts)
{
    struct Case {
        TExportKind kind;
        const char* takes;
    };
    // Each kind is tried against seven letters, and the expected answer is whether the letter
    // occurs in takes. For Fax and 'B', "F" has no 'B', so false is expected. 'X' and the blank
    // belong to no kind.
    for (const Case& c : {Case{TExportKind::EMail, "PB"}, Case{TExportKind::Fax, "F"}, Case{TExportKind::SMS, "SU"}})
        for (const char tipo : std::string("PBFSUX "))
            EXPECT_EQ(ExportTakes(c.kind, tipo), std::string(c.takes).find(tipo) != std::string::npos)
                << static_cast<int>(c.kind) << " " << tipo;
}

TEST(ExportTexts, NamesQuestionAndReport)
{
    // Six digits are a minimum width: 1 becomes 000001, while 1234567 keeps its seven digits
    // uncut.
    EXPECT_EQ(ExportFileName(TExportKind::EMail, 1), "000001.eml");
    EXPECT_EQ(ExportFileName(TExportKind::Fax, 12), "000012.tiff");
    EXPECT_EQ(ExportFileName(TExportKind::SMS, 1234567), "1234567.txt");
    EXPECT_EQ(ExportQuestion(TExportKind::Fax, 2, "Rossi\\In entrata", "/home/anna/fax/"),
              "Confermare esportazione dei fax selezionati (2) da \"Rossi\\In entrata\" nella cartella "
              "\"/home/anna/fax/\"?\r\n\r\nATTENZIONE: i nomi dei files sono generati automaticamente nella forma "
              "0000x.tiff ed eventuali files con stesso nome già presenti saranno sovrascritti.");
    EXPECT_EQ(ExportStatusText(3, 12), "Esportazione del messaggio 3 di 12 in corso...");
    // The braces give the written count, then the passed-over count. With {2, 0} the report is one
    // sentence; with {1, 1} a second line about the unreadable fax is added.
    EXPECT_EQ(ExportDoneText(TExportKind::SMS, {2, 0}, "/tmp/x/"),
              "Esportati 2 messaggi SMS nella cartella \"/tmp/x/\".");
    EXPECT_EQ(ExportDoneText(TExportKind::Fax, {1, 1}, "/tmp/x/"),
              "Esportati 1 messaggi fax nella cartella \"/tmp/x/\".\r\n1 fax non è stato esportato: le sue pagine "
              "non sono leggibili.");
    EXPECT_EQ(ExportNothingText(TExportKind::EMail), "Nessun messaggio di posta elettronica selezionato da esportare.");
}

TEST_F(Export, TwelveEMailsAndADraftBecomeNumberedFilesReplacingOldOnes)
{
    std::filesystem::create_directories(target);
    // Old content under a name the export will use. The comparison at the end fails if this file
    // is kept instead of replaced.
    SaveStringToFile("vecchio", target / "000001.eml");
    const auto ids = ExportableMessages(conn.get(), TExportKind::EMail, everything);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    std::vector<std::size_t> reported;
    const TExportResult r = ExportMessages(conn.get(), TExportKind::EMail, ids, target,
                                           [&](std::size_t i, std::size_t n) {
                                               // The callback receives the position and the total.
                                               // The total must stay 13 on each call, and one call
                                               // per message is expected.
                                               EXPECT_EQ(n, 13u);
                                               reported.push_back(i);
                                           });
    EXPECT_EQ(r.Written, 13u);
    EXPECT_EQ(r.PassedOver, 0u);
    EXPECT_EQ(reported.size(), 13u);
    const auto names = filesIn(target);
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names.front(), "000001.eml");
    EXPECT_EQ(names.back(), "000013.eml");
    // The number in a name is the position in the exported list, not the message ID. They coincide
    // here because the list is 1 to 13 in order.
    for (int n = 1; n <= 13; ++n)
        EXPECT_EQ(orv::test::readFile(target / std::string(ExportFileName(TExportKind::EMail, n))), mailText(n));
}

TEST_F(Export, AFaxWhosePagesCannotBeReadIsPassedOverAndCountedApart)
{
    const auto ids = ExportableMessages(conn.get(), TExportKind::Fax, everything);
    // Message 21 is still listed: selecting does not judge the pages. That its document is
    // unreadable shows up only while exporting.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{20, 21}));
    std::filesystem::create_directories(target);
    const TExportResult r = ExportMessages(conn.get(), TExportKind::Fax, ids, target);
    EXPECT_EQ(r.Written, 1u);
    EXPECT_EQ(r.PassedOver, 1u);
    // The fax that was passed over leaves no file behind, not even an empty one.
    EXPECT_EQ(filesIn(target), std::vector<std::string>{"000001.tiff"});
    const std::string tiff = orv::test::readFile(target / "000001.tiff");
    // The length 4 is needed because the signatures contain a zero byte; built from the bare
    // literal, the strings would end there and test less. Both TIFF byte orders are accepted.
    EXPECT_TRUE(tiff.starts_with(std::string("II*\0", 4)) || tiff.starts_with(std::string("MM\0*", 4)));
}

TEST_F(Export, SMSAndDraftsBecomeTextFiles)
{
    const auto ids = ExportableMessages(conn.get(), TExportKind::SMS, everything);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{40, 41}));
    std::filesystem::create_directories(target);
    EXPECT_EQ(ExportMessages(conn.get(), TExportKind::SMS, ids, target).Written, 2u);
    // Numbering starts at 1 for each export, so message 40 becomes 000001.txt and 41 becomes
    // 000002.txt.
    const std::string first = orv::test::readFile(target / "000001.txt");
    EXPECT_NE(first.find("A:       3339876543\r\n"), std::string::npos) << first;
    // An SMS keeps its text in the Attachments column. It closes the file with no line break added
    // after it.
    EXPECT_TRUE(first.ends_with("Arrivo alle 10")) << first;
    EXPECT_NE(orv::test::readFile(target / "000002.txt").find("Bozza di SMS"), std::string::npos);
}

// A long selection is read in parts: the order stays the list's, and messages deleted meanwhile
// (here between and after the parts' bounds) are left out.
TEST_F(Export, LongSelectionsKeepTheirOrderAndLeaveOutWhatIsGone)
{
    // Starts with 12 before 3 so that a result sorted by ID would fail.
    std::vector<std::int32_t> ids{12, 3};
    // IDs 100000 to 101499 have no rows. With the two before and the four after them the list has
    // 1506 entries.
    for (int i = 0; i < 1500; ++i)
        ids.push_back(100000 + i);
    for (const std::int32_t id : {5, 20, 1, 999999})
        ids.push_back(id);
    EXPECT_EQ(ExportableMessages(conn.get(), TExportKind::EMail, ids), (std::vector<std::int32_t>{12, 3, 5, 1}));
    EXPECT_EQ(ExportableMessages(conn.get(), TExportKind::Fax, ids), (std::vector<std::int32_t>{20}));
}

TEST_F(Export, RowsTheUserMayNotReadAreLeftOut)
{
    // She may read the folder's fax line 1 and not its mail account 1.
    db.exec("INSERT INTO Utenti (ID, Nome) VALUES (5, 'Limitato')");
    db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES (1, 5, 2, ' ')");
    // Both rows concern account number 1 and differ in type: 'F' has the read mark 'S', 'P' has a
    // blank. A check by account number alone would confuse them.
    db.exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura)"
            " VALUES (1, 'F', 1, ' ', 'S'), (1, 'P', 1, ' ', ' ')");
    SetCurrentUser(conn.get(), 5, "Limitato");
    // Having nothing readable gives an empty list, not an exception.
    EXPECT_EQ(ExportableMessages(conn.get(), TExportKind::EMail, {1, 2, 20}), std::vector<std::int32_t>{});
    EXPECT_EQ(ExportableMessages(conn.get(), TExportKind::Fax, {1, 2, 20}), std::vector<std::int32_t>{20});
}

TEST_F(Export, AnUnwritableFolderRaisesAndKeepsWhatWasWritten)
{
    std::filesystem::create_directories(target);
    // The third file's name is taken by a folder.
    std::filesystem::create_directories(target / "000003.eml");
    // Messages 1 and 2 are written before the third fails. The exception ends the export but does
    // not remove the files already there.
    EXPECT_THROW(ExportMessages(conn.get(), TExportKind::EMail, {1, 2, 3, 4}, target), EOrvanto);
    EXPECT_EQ(orv::test::readFile(target / "000002.eml"), mailText(2));
}

} // namespace
