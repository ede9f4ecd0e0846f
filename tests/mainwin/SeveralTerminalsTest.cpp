// Several terminals on one database at the same moment, each a process of its own: after they
// end, every row must still be whole.
#include "FolderEditing.h"
#include "FolderTree.h"
#include "FolderTreeRules.h"
#include "Folders.h"
#include "MessageBoxRecorder.h"
#include "MoveCopyMsgs.h"
#include "MsgDelete.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "HoldingTerminal.h"
#include "TestClient.h"
#include "Terminals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

using namespace orv::mainwin;

namespace {

// --- A copy and the deletion of its original ---------------------------------------------------------

constexpr int sharedOriginals = 60;
constexpr std::int32_t originalsFolder = 12;
constexpr std::int32_t copiesFolder = 17;

// Read-only messages whose copies share their rows: odd ones received e-mails with a text, even
// ones received faxes with a document and a cover.
void fillSharedOriginals(orv::test::TestDatabase& db)
{
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
            " (12, 'In entrata', 11, 'I', '1'), (15, 'Cestino', 11, 'T', '4'), (17, 'Archivio', 11, ' ', '9');"
            "UPDATE Sistema SET LastID_Msg = 10000, LastID_MsgBlob = 10000, LastID_Fax = 10000");
    for (int i = 1; i <= sharedOriginals; ++i) {
        const std::string id = std::to_string(i);
        if (i % 2 == 1)
            db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (" + std::to_string(1000 + i) + ", 'Testo " + id +
                    "');INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, IDMsgBlob, ReadOnly, "
                    "RecvdSent) VALUES (" + id + ", 12, 'P', 'a@b.it', 'Posta " + id + "', " +
                    std::to_string(1000 + i) + ", 'S', 'R')");
        else
            db.exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (" + std::to_string(2000 + i) + ", 'pagine'), (" +
                    std::to_string(3000 + i) + ", 'copertina');INSERT INTO Messaggi (ID, IDCartella, MsgTipo, "
                    "MsgFrom, MsgSubject, IDFax, IDFaxCover, ReadOnly, RecvdSent) VALUES (" + id +
                    ", 12, 'F', '0612345', 'Fax " + id + "', " + std::to_string(2000 + i) + ", " +
                    std::to_string(3000 + i) + ", 'S', 'R')");
    }
}

// Each original in turn is copied by one terminal while the other deletes it.
ORV_TERMINAL_ROUTINE(CopyOriginals)
{
    const auto conn = orv::test::connectTerminal(terminal);
    for (int i = 1; i <= sharedOriginals; ++i) {
        terminal.step();
        TArIDMsgEle row;
        row.ID = i;
        TMoveCopyProblems problems;
        std::int32_t selectID = 0;
        (void)MoveCopyMsgs(conn.get(), copiesFolder, TMoveMode::Copy, originalsFolder, {row}, {1}, problems, selectID,
                           {});
    }
}

ORV_TERMINAL_ROUTINE(DeleteOriginals)
{
    const auto conn = orv::test::connectTerminal(terminal);
    for (int i = 1; i <= sharedOriginals; ++i) {
        terminal.step();
        const TUserNotices notices = DeleteMsgLocally(conn.get(), i, false, {});
        if (!notices.empty())
            throw std::runtime_error("the deletion of message " + std::to_string(i) + " told: " + notices.front().Text);
    }
}

std::string countOf(orv::test::TestDatabase& db, const std::string& select)
{
    return db.scalar("SELECT COUNT(*) FROM (" + select + ") AS Found");
}

TEST(SeveralTerminals, CopyRacingTheDeletionOfItsOriginalKeepsItsText)
{
    orv::test::TestDatabase db;
    fillSharedOriginals(db);

    orv::test::expectTerminalsClean(orv::test::runTerminals(db, {"CopyOriginals", "DeleteOriginals"}));

    EXPECT_EQ(countOf(db, "SELECT ID FROM Messaggi WHERE IDCartella = 12"), "0");
    // Every copy that was filed reads its text, its pages and its cover...
    EXPECT_EQ(countOf(db, "SELECT m.ID FROM Messaggi m LEFT JOIN MsgBlob b ON b.ID = m.IDMsgBlob "
                          "WHERE m.IDMsgBlob > 0 AND b.ID IS NULL"), "0");
    EXPECT_EQ(countOf(db, "SELECT m.ID FROM Messaggi m LEFT JOIN Fax f ON f.ID = m.IDFax "
                          "WHERE m.IDFax > 0 AND f.ID IS NULL"), "0");
    EXPECT_EQ(countOf(db, "SELECT m.ID FROM Messaggi m LEFT JOIN Fax f ON f.ID = m.IDFaxCover "
                          "WHERE m.IDFaxCover > 0 AND f.ID IS NULL"), "0");
    // ...and what no message uses any more went with the last one.
    EXPECT_EQ(countOf(db, "SELECT b.ID FROM MsgBlob b WHERE NOT EXISTS "
                          "(SELECT m.ID FROM Messaggi m WHERE m.IDMsgBlob = b.ID)"), "0");
    EXPECT_EQ(countOf(db, "SELECT f.ID FROM Fax f WHERE NOT EXISTS "
                          "(SELECT m.ID FROM Messaggi m WHERE m.IDFax = f.ID OR m.IDFaxCover = f.ID)"), "0");
}

// --- Sub-folders of one folder ------------------------------------------------------------------------

constexpr int folderRounds = 20;
constexpr std::int32_t sharedParent = 17;
constexpr int folderOriginals = 10;

void fillSubFolderOffice(orv::test::TestDatabase& db)
{
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
            " (12, 'In entrata', 11, 'I', '1'), (15, 'Cestino', 11, 'T', '4'), (17, 'Archivio', 11, ' ', '9');"
            "UPDATE Sistema SET LastID_Msg = 10000, LastID_MsgBlob = 10000, LastID_Cartelle = 100");
    for (int i = 1; i <= folderOriginals; ++i)
        db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (" + std::to_string(1000 + i) + ", 'Testo');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, IDMsgBlob, ReadOnly, RecvdSent) VALUES (" +
                std::to_string(i) + ", 12, 'P', 'a@b.it', " + std::to_string(1000 + i) + ", 'S', 'R')");
}

// Files something into one of the shared folder's sub-folders: a folder of its own, a copy of a
// message, a new name. The sub-folder may be going at that moment.
void fillSubFolders(TMySQLClient* conn, int me, int round)
{
    TNewFolder folder;
    folder.Nome = "T" + std::to_string(me) + " " + std::to_string(round);
    folder.IDParent = sharedParent;
    (void)CreateFolder(conn, folder, {});
    const std::vector<std::int32_t> subs = DirectSubFolders(conn, sharedParent);
    if (subs.empty())
        return;
    const std::int32_t target = subs[static_cast<std::size_t>(round + me) % subs.size()];
    folder.Nome = "Sotto " + std::to_string(round);
    folder.IDParent = target;
    try {
        (void)CreateFolder(conn, folder, {});
    } catch (const EOrvanto& e) {
        if (std::string(e.what()) != "Cartella eliminata da un altro utente.")
            throw;
    }
    TArIDMsgEle row;
    row.ID = round % folderOriginals + 1;
    TMoveCopyProblems problems;
    std::int32_t selectID = 0;
    (void)MoveCopyMsgs(conn, target, TMoveMode::Copy, originalsFolder, {row}, {1}, problems, selectID, {});
    RenameFolder(conn, target, "Rinominata " + std::to_string(round));
}

// Deletes what the tree window lets go, and the sub-trees of some sub-folders.
void pruneSubFolders(TMySQLClient* conn, int round)
{
    for (const std::int32_t sub : DirectSubFolders(conn, sharedParent)) {
        AnsiString reason;
        if (CanDeleteFolder(conn, sub, reason))
            (void)DeleteFolderAndSubFolders(conn, sub, DirectSubFolders(conn, sub));
        else if ((sub + round) % 2 == 0)
            DeleteSubFolders(conn, sub);
    }
}

std::string joinedStatements(const std::vector<std::string>& statements)
{
    std::string out;
    for (const std::string& s : statements)
        out += s + "; ";
    return out;
}

// Two terminals take turns: at each step one fills the shared folder's sub-folders while the
// other deletes them.
ORV_TERMINAL_ROUTINE(SubFolderWork)
{
    const auto conn = orv::test::connectTerminal(terminal);
    std::vector<std::string> recent;
    conn->setStatementTrace([&](std::string_view sql) {
        recent.emplace_back(sql.substr(0, 120));
        if (recent.size() > 6)
            recent.erase(recent.begin());
    });
    // A folder gone meanwhile is told in a box: answered, never waited on.
    orv::test::MessageBoxRecorder boxes;
    const int me = terminal.index();
    for (int round = 1; round <= folderRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            terminal.step();
            const bool filling = (turn + me) % 2 == 0;
            try {
                if (filling)
                    fillSubFolders(conn.get(), me, round);
                else
                    pruneSubFolders(conn.get(), round);
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string(filling ? "filling" : "deleting") + " in round " +
                                         std::to_string(round) + " after " + joinedStatements(recent) + ": " + e.what());
            }
        }
    }
}

TEST(SeveralTerminals, SubFoldersCreatedAndDeletedAtOnceKeepTheTreeWhole)
{
    orv::test::TestDatabase db;
    fillSubFolderOffice(db);

    orv::test::expectTerminalsClean(orv::test::runTerminals(db, {"SubFolderWork", "SubFolderWork"}));

    EXPECT_EQ(countOf(db, "SELECT c.ID FROM Cartelle c LEFT JOIN Cartelle p ON p.ID = c.IDParent "
                          "WHERE c.IDParent > 0 AND p.ID IS NULL"), "0")
        << "folders whose parent is gone";
    EXPECT_EQ(countOf(db, "SELECT m.ID FROM Messaggi m LEFT JOIN Cartelle c ON c.ID = m.IDCartella WHERE c.ID IS NULL"),
              "0")
        << "messages in deleted folders";
    EXPECT_EQ(countOf(db, "SELECT m.ID FROM Messaggi m LEFT JOIN MsgBlob b ON b.ID = m.IDMsgBlob "
                          "WHERE m.IDMsgBlob > 0 AND b.ID IS NULL"), "0")
        << "messages without their text";
}

// --- A move behind a workstation that holds a message ------------------------------------------------
//
// One workstation stops inside a transaction that holds a message of the folder. A move out of
// that folder on another waits for its table no longer than its bound: it is told as a change not
// made while the holder still holds, and moves nothing. A third workstation that reads the
// folder's list while the move waits for the table is held up only as long as the move waits.

constexpr std::int32_t heldMessage = 1;
constexpr std::int32_t movedMessage = 2;

void fillHeldFolder(orv::test::TestDatabase& db)
{
    fillSubFolderOffice(db);
    db.exec(orv::test::toldTableStatement);
}

ORV_TERMINAL_ROUTINE(HoldAMessageOfTheFolder)
{
    orv::test::holdUntilTold(terminal, "SELECT ID FROM Messaggi WHERE ID = " + std::to_string(heldMessage) + " FOR UPDATE",
                             2);
}

ORV_TERMINAL_ROUTINE(MoveOutOfTheHeldFolder)
{
    // Long enough for the reader to find the move waiting, far shorter than the holder holds.
    LockWaitBounds().interactive = std::chrono::seconds(3);
    const auto conn = orv::test::connectTerminal(terminal);
    terminal.step();
    TArIDMsgEle row;
    row.ID = movedMessage;
    TMoveCopyProblems problems;
    std::int32_t selectID = 0;
    try {
        (void)MoveCopyMsgs(conn.get(), copiesFolder, TMoveMode::Move, originalsFolder, {row}, {1}, problems, selectID, {});
        throw std::runtime_error("the move went through the held folder");
    } catch (const EMySqlRefused& e) {
        if (std::string(e.what()) != ModificaNonFatta)
            throw std::runtime_error(std::string("told otherwise: ") + e.what());
    }
    if (conn->holdsLocks())
        throw std::runtime_error("the refused move kept its table locks");
    if (LookupInteger(conn.get(), "SELECT IDCartella FROM Messaggi WHERE ID = " + std::to_string(movedMessage),
                      "IDCartella") != originalsFolder)
        throw std::runtime_error("the refused move moved the message");
    orv::test::tellHolder(conn.get(), terminal);
}

ORV_TERMINAL_ROUTINE(ReadTheFolderBehindTheMove)
{
    const auto conn = orv::test::connectTerminal(terminal);
    terminal.step();
    const bool moveWaits = orv::test::waitUntil([&] {
        return CountRows(conn.get(), "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                                     "INFO LIKE 'LOCK TABLES%' AND STATE LIKE 'Waiting for table metadata lock%'") > 0;
    });
    if (!moveWaits)
        throw std::runtime_error("the move never waited for the folder's tables");
    TListSelection folder;
    folder.Folder = originalsFolder;
    if (countMsgList(conn.get(), folder) != folderOriginals)
        throw std::runtime_error("the folder's list counts other messages");
    TArIDMsg list;
    std::size_t count = 0;
    std::optional<TListKey> last;
    (void)readMsgListChunk(conn.get(), folder, last, 100, list, count);
    if (count != static_cast<std::size_t>(folderOriginals))
        throw std::runtime_error("the folder's list has " + std::to_string(count) + " messages");
    orv::test::tellHolder(conn.get(), terminal);
}

TEST(SeveralTerminals, AMoveBehindAHeldMessageIsToldWithinItsWaitAndHoldsUpNoList)
{
    orv::test::TestDatabase db;
    fillHeldFolder(db);

    orv::test::expectTerminalsClean(orv::test::runTerminals(
        db, {"HoldAMessageOfTheFolder", "MoveOutOfTheHeldFolder", "ReadTheFolderBehindTheMove"}));

    EXPECT_EQ(countOf(db, "SELECT ID FROM Messaggi WHERE IDCartella = 12"), std::to_string(folderOriginals));
    EXPECT_EQ(countOf(db, "SELECT ID FROM Messaggi WHERE IDCartella <> 12"), "0");
    EXPECT_EQ(countOf(db, "SELECT ID FROM MsgBlob"), std::to_string(folderOriginals));
}

} // namespace
