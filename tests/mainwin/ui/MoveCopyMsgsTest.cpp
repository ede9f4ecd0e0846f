#include "MoveCopyMsgs.h"

#include "MySqlLayer.h"
#include "RoutingEditorsFixture.h"
#include "RoutingRules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace orv::mainwin;

namespace {

// Messages of the routing office, read-only so that copies share the stored text.
class MoveOffice : public RoutingOffice {
protected:
    void addMsg(int id, int folder, char kind = 'P', char pending = ' ', const std::string& from = "cliente@esempio.it",
                const std::string& subject = "Offerta")
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
                "IDAccount, InElaborazione) VALUES (" + std::to_string(id) + ", " + std::to_string(folder) + ", '" +
                std::string(1, kind) + "', '" + from + "', '" + subject +
                "', '2026-12-01', '2026-12-01', 'S', 1, '" + std::string(1, pending) + "')");
        list.push_back(TArIDMsgEle{.ID = id});
        rows.push_back(static_cast<std::int32_t>(list.size()));
    }
    [[nodiscard]] std::string folderOf(int id)
    {
        return db.scalar("SELECT IDCartella FROM Messaggi WHERE ID = " + std::to_string(id));
    }
    [[nodiscard]] std::string count(int folder)
    {
        return db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = " + std::to_string(folder));
    }
    bool run(int dest, TMoveMode mode, int source)
    {
        return MoveCopyMsgs(conn.get(), dest, mode, source, list, rows, problems, selectID, hooks);
    }

    TArIDMsg list;
    TVLArrayInteger rows;
    TMoveCopyProblems problems;
    std::int32_t selectID = 0;
    std::vector<std::pair<int, int>> serverMoves;
    std::vector<int> broadcasts;
    bool serverAnswer = true;
    TMoveServerHooks hooks{
        .MoveOutOfOutbox = [this](std::int32_t id, std::int32_t dest) {
            serverMoves.emplace_back(id, dest);
            return serverAnswer;
        },
        .Broadcast = [this](std::int32_t id) { broadcasts.push_back(id); },
    };
};

} // namespace

TEST(MoveDestinations, RoutingToSeveralUsersMovesToTheLastAndCopiesToTheOthers)
{
    EXPECT_EQ(DestinationMode(TMoveMode::RouteMove, 0, 3), TMoveMode::RouteCopy);
    EXPECT_EQ(DestinationMode(TMoveMode::RouteMove, 1, 3), TMoveMode::RouteCopy);
    EXPECT_EQ(DestinationMode(TMoveMode::RouteMove, 2, 3), TMoveMode::RouteMove);
    EXPECT_EQ(DestinationMode(TMoveMode::Move, 0, 2), TMoveMode::Move);
    EXPECT_EQ(DestinationMode(TMoveMode::RouteCopy, 0, 2), TMoveMode::RouteCopy);
}

TEST_F(MoveOffice, MovesAndCopiesBetweenPlainFolders)
{
    addMsg(900, 16);
    addMsg(901, 16);
    EXPECT_TRUE(run(18, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(900), "18");
    EXPECT_EQ(folderOf(901), "18");
    EXPECT_EQ(count(16), "0");

    // Copies keep the originals; copying into the folder they are in files nothing.
    EXPECT_TRUE(run(17, TMoveMode::Copy, 18));
    EXPECT_EQ(count(17), "2");
    EXPECT_EQ(count(18), "2");
    EXPECT_TRUE(run(18, TMoveMode::Copy, 18));
    EXPECT_EQ(count(18), "2");
    EXPECT_FALSE(problems.SourceRights || problems.DestinationRights);
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_FALSE(conn->holdsLocks());
}

TEST_F(MoveOffice, AVanishedDestinationOrADraftForAnOutboxStaysPut)
{
    addMsg(900, 16, 'B');
    EXPECT_FALSE(run(99, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(900), "16");
    // Drafts never enter an outbox.
    EXPECT_TRUE(run(13, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(900), "16");
    EXPECT_FALSE(conn->holdsLocks());
}

TEST_F(MoveOffice, OutOfAnOutboxTheServerMovesAfterThePendingMarkIsCleared)
{
    addMsg(900, 13, 'P', 'S');
    addMsg(901, 13, 'P', ' ');
    addMsg(902, 16, 'P', 'S');
    EXPECT_TRUE(HasPendingOutboxMsgs(conn.get(), {17}, 13, {900, 901}));
    EXPECT_FALSE(HasPendingOutboxMsgs(conn.get(), {17}, 13, {901}));
    EXPECT_FALSE(HasPendingOutboxMsgs(conn.get(), {22}, 13, {900}));   // into another outbox
    // Each message's own folder counts when no source is given.
    EXPECT_TRUE(HasPendingOutboxMsgs(conn.get(), {17}, 0, {902, 900}));
    EXPECT_FALSE(HasPendingOutboxMsgs(conn.get(), {17}, 0, {902}));

    rows = {1, 2};
    EXPECT_TRUE(run(17, TMoveMode::Move, 13));
    EXPECT_EQ(serverMoves, (std::vector<std::pair<int, int>>{{900, 17}, {901, 17}}));
    EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 900"), "");
    // The server moves them; the stand-in here does not.
    EXPECT_EQ(folderOf(900), "13");

    // A second operation while one runs moves nothing and says so.
    serverMoves.clear();
    MsgOperationRunning() = true;
    EXPECT_TRUE(run(17, TMoveMode::Move, 13));
    MsgOperationRunning() = false;
    EXPECT_TRUE(serverMoves.empty());
    EXPECT_EQ(boxes.lastText(), "Prima di proseguire è necessario completare l'operazione di spostamento, copia o "
                                "cancellazione ancora in corso.");

    // Into an outbox an e-mail is marked for the server.
    rows = {3};
    EXPECT_TRUE(run(13, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(902), "13");
    db.exec("UPDATE Messaggi SET InElaborazione = ' ' WHERE ID = 902");
    EXPECT_TRUE(run(22, TMoveMode::Move, 13));
    EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 902"), "S");
}

TEST_F(MoveOffice, MissingRightsLeaveTheMessageAndSayWhere)
{
    addMsg(900, 16);
    loginAs(1);
    ASSERT_TRUE(CurrUserHasPermRows);
    // Pratiche grants no modify: nothing moves out of it.
    EXPECT_TRUE(run(18, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(900), "16");
    EXPECT_TRUE(problems.SourceRights);
    EXPECT_EQ(selectID, 900);

    // Copying needs only reading there, and creating where it goes.
    problems = {};
    selectID = 0;
    EXPECT_TRUE(run(18, TMoveMode::Copy, 16));
    EXPECT_EQ(count(18), "1");
    EXPECT_FALSE(problems.SourceRights || problems.DestinationRights);
    EXPECT_TRUE(run(17, TMoveMode::Copy, 16));   // Archivio: no create right
    EXPECT_EQ(count(17), "0");
    EXPECT_TRUE(problems.DestinationRights);
    EXPECT_EQ(selectID, 900);
}

TEST_F(MoveOffice, RoutingFollowsTheRulesOfTheFolderItLandsIn)
{
    TArInstradamenti rules(2);
    rules[0].MsgFrom = "fornitore";
    rules[0].IDCartella = 16;
    rules[1].MsgSubject = "Preventivo";
    rules[1].IDCartella = 17;
    rules[1].Copia = true;
    SalvaInstradamenti(conn.get(), 'P', 0, rules, 18);
    addMsg(900, 12, 'P', ' ', "fornitore@esempio.it", "Preventivo");
    addMsg(901, 12, 'P', ' ', "altro@esempio.it", "Saluti");
    EXPECT_TRUE(run(18, TMoveMode::RouteMove, 12));
    EXPECT_EQ(folderOf(900), "16");
    EXPECT_EQ(folderOf(901), "18");
    EXPECT_EQ(count(17), "0");   // the first matching rule decided
    EXPECT_EQ(broadcasts, (std::vector<int>{900, 901}));

    // A copy routed: the copy goes on, the original stays.
    addMsg(902, 12, 'P', ' ', "cliente@esempio.it", "Preventivo");
    rows = {3};
    broadcasts.clear();
    EXPECT_TRUE(run(18, TMoveMode::RouteCopy, 12));
    EXPECT_EQ(folderOf(902), "12");
    EXPECT_EQ(count(18), "2");   // 901 and the copy
    EXPECT_EQ(count(17), "1");   // the copy rule's copy
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_NE(broadcasts[0], 902);

    // A message gone meanwhile is still announced.
    broadcasts.clear();
    RouteMovedMsg(conn.get(), 12345, 18, hooks);
    EXPECT_EQ(broadcasts, (std::vector<int>{12345}));
}
