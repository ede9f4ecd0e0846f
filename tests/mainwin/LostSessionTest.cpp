// A workstation whose session the server drops inside a table-locked step (its idle time-out, a
// network reset, a restart, an administrator's KILL CONNECTION), each workstation a process of its
// own: the step is told as not made, nothing of it stays written, and the workstation goes on.
#include "MoveCopyMsgs.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "Terminals.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

using namespace orv::mainwin;

namespace {

constexpr std::int32_t lostMoveSource = 12;
constexpr std::int32_t lostMoveDestination = 17;
constexpr int lostMoveMessages = 5;

void fillLostMoveOffice(orv::test::TestDatabase& db)
{
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
            " (12, 'In entrata', 11, 'I', '1'), (17, 'Archivio', 11, ' ', '9');"
            "UPDATE Sistema SET LastID_Msg = 10000;"
            // Where the moving terminal says which session is its own (not in the schema).
            "CREATE TABLE SessioneDaChiudere (ID BIGINT NOT NULL) ENGINE=InnoDB");
    for (int i = 1; i <= lostMoveMessages; ++i)
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, RecvdSent) VALUES (" +
                std::to_string(i) + ", 12, 'P', 'a@b.it', 'Posta " + std::to_string(i) + "', 'R')");
}

// Moves every message of the folder; once the first has been moved under the step's locks, the
// other terminal kills this session before the next one goes out.
ORV_TERMINAL_ROUTINE(MoveWhoseSessionIsKilled)
{
    const auto conn = orv::test::connectTerminal(terminal);
    const int session = LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS Id", "Id");
    BXMySQLQuery(conn.get(), "INSERT INTO SessioneDaChiudere (ID) VALUES (" + std::to_string(session) + ")");
    int moves = 0;
    bool killed = false;
    conn->setStatementTrace([&](std::string_view sql) {
        if (killed || !conn->holdsLocks() || sql.rfind("UPDATE Messaggi SET IDCartella", 0) != 0 || ++moves < 2)
            return;
        killed = true;
        terminal.step();   // the first message is moved
        terminal.step();   // the session is gone
    });
    TArIDMsg rows;
    TVLArrayInteger picked;
    for (int i = 1; i <= lostMoveMessages; ++i) {
        TArIDMsgEle row;
        row.ID = i;
        rows.push_back(row);
        picked.push_back(i);
    }
    TMoveCopyProblems problems;
    std::int32_t selectID = 0;
    try {
        (void)MoveCopyMsgs(conn.get(), lostMoveDestination, TMoveMode::Move, lostMoveSource, rows, picked, problems,
                           selectID, {});
        throw std::runtime_error("the move went on through a session the server dropped");
    } catch (const EMySqlRefused& e) {
        if (ShownErrorText(e) != ConnessioneInterrottaNonFatta)
            throw std::runtime_error(std::string("told otherwise: ") + e.what());
    }
    conn->setStatementTrace({});
    if (!killed)
        throw std::runtime_error("the session was never killed inside the move");
    if (conn->holdsLocks() || conn->inTransaction())
        throw std::runtime_error("the connection still counts the locks of the dropped session as its own");
    // The next read goes out on a session of its own and finds nothing moved.
    TListSelection folder;
    folder.Folder = lostMoveSource;
    if (countMsgList(conn.get(), folder) != lostMoveMessages)
        throw std::runtime_error("the folder lost messages to a move told as not made");
    if (LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS Id", "Id") == session)
        throw std::runtime_error("the read went out on the dropped session");
}

ORV_TERMINAL_ROUTINE(KillTheMovingSession)
{
    const auto conn = orv::test::connectTerminal(terminal);
    terminal.step();   // the move holds its tables and has moved one message
    const std::string session = std::to_string(LookupInteger(conn.get(), "SELECT ID FROM SessioneDaChiudere", "ID"));
    BXMySQLQuery(conn.get(), "KILL CONNECTION " + session);
    const bool gone = orv::test::waitUntil([&] {
        return CountRows(conn.get(), "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + session) == 0;
    });
    if (!gone)
        throw std::runtime_error("the killed session stayed");
    terminal.step();
}

} // namespace

TEST(LostSession, AMoveWhoseSessionIsKilledInsideItsLocksIsToldNotMadeAndTheNextReadConnectsAgain)
{
    orv::test::TestDatabase db;
    fillLostMoveOffice(db);

    orv::test::expectTerminalsClean(orv::test::runTerminals(db, {"MoveWhoseSessionIsKilled", "KillTheMovingSession"}));

    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = 12"), std::to_string(lostMoveMessages));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = 17"), "0");
}
