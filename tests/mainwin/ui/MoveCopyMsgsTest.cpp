/*
 * Drives the move, copy and routing code against a test database and checks in which folder each
 * message ends up, what pending mark it carries and which rights problems are reported. A fixture
 * adds messages, selects them by row number and passes its own hooks in place of the server calls,
 * so a test can see what was asked of the server and in what order. Its list, selection, problems
 * and hooks are shared by successive runs in one test, which is why tests set or clear them in
 * between. A derived fixture adds a simulated server, to show that neither foreign tables nor the
 * server are touched while table locks are held.
 */
#include "MoveCopyMsgs.h"

#include "LocalSettings.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "OrvSrvSim.h"
#include "RoutingEditorsFixture.h"
#include "RoutingRules.h"
#include "ServerRequests.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace orv::mainwin;

namespace {

// Messages of the routing office, read-only so that copies share the stored text.
class MoveOffice : public RoutingOffice {
protected:
    // Inserts the message and also selects it, so the next run acts on every message added so far
    // unless the test assigns rows itself. The texts are pasted into the statement as they are, so
    // they must not contain an apostrophe.
    void addMsg(int id, int folder, char kind = 'P', char pending = ' ', const std::string& from = "cliente@esempio.it",
                const std::string& subject = "Offerta")
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
                "IDAccount, InElaborazione) VALUES (" + std::to_string(id) + ", " + std::to_string(folder) + ", '" +
                std::string(1, kind) + "', '" + from + "', '" + subject +
                "', '2026-12-01', '2026-12-01', 'S', 1, '" + std::string(1, pending) + "')");
        list.push_back(TArIDMsgEle{.ID = id});
        // Rows count from 1: the size after the append is the new entry's row, so the first
        // message added gets row 1.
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
    // A true result does not mean that anything moved: a draft refused by an outbox and a message
    // held back by missing rights give true as well, while a destination that does not exist gives
    // false.
    bool run(int dest, TMoveMode mode, int source)
    {
        return MoveCopyMsgs(conn.get(), dest, mode, source, list, rows, problems, selectID, hooks);
    }

    TArIDMsg list;
    TVLArrayInteger rows;
    TMoveCopyProblems problems;
    std::int32_t selectID = 0;
    // Pairs of message and destination, in the order in which the server was asked.
    std::vector<std::pair<int, int>> serverMoves;
    std::vector<int> broadcasts;
    bool serverAnswer = true;
    // The default server hook only records the request and answers. It changes nothing in the
    // database, so a test that expects the message to arrive must install a hook that updates the
    // folder.
    TMoveServerHooks hooks{
        .MoveOutOfOutbox = [this](std::int32_t id, std::int32_t dest) {
            serverMoves.emplace_back(id, dest);
            return serverAnswer;
        },
        .Broadcast = [this](std::int32_t id) { broadcasts.push_back(id); },
    };
};

} // namespace

// The second argument is the position of the destination, counted from 0, and the third is their
// number. With three destinations, positions 0 and 1 become copies and position 2 stays a move, so
// the original remains in place until the last one. Modes other than RouteMove come back
// unchanged.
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
    // Only the routing modes announce messages; plain moves and copies leave this list empty.
    EXPECT_TRUE(broadcasts.empty());
    EXPECT_FALSE(conn->holdsLocks());
}

// The two cases stay put with different results: folder 99 does not exist and fails the run, while
// a draft sent to outbox 13 is passed over and the run still succeeds.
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

TEST_F(MoveOffice, OutOfAnOutboxTheServerMovesAndThePendingMarkStaysUntilItDid)
{
    // Three starting points: 900 is marked in an outbox, 901 is in the same outbox with a blank
    // mark, and 902 is marked but lies in folder 16, which is no outbox, so its mark must not
    // count as pending.
    addMsg(900, 13, 'P', 'S');
    addMsg(901, 13, 'P', ' ');
    addMsg(902, 16, 'P', 'S');
    EXPECT_TRUE(HasPendingOutboxMsgs(conn.get(), {17}, 13, {900, 901}));
    EXPECT_FALSE(HasPendingOutboxMsgs(conn.get(), {17}, 13, {901}));
    EXPECT_FALSE(HasPendingOutboxMsgs(conn.get(), {22}, 13, {900}));   // into another outbox
    // Each message's own folder counts when no source is given.
    EXPECT_TRUE(HasPendingOutboxMsgs(conn.get(), {17}, 0, {902, 900}));
    EXPECT_FALSE(HasPendingOutboxMsgs(conn.get(), {17}, 0, {902}));

    // In an outbox a blank mark releases the message for sending: it is cleared only once the
    // server has moved the message.
    enum class Server { Moves, Refuses, TimesOut, Busy };
    // The mark expected for message 900 after the run; an empty text is how a cleared mark reads
    // back.
    struct Case {
        const char* name;
        Server server;
        const char* markAfter;
    };
    for (const Case& c : {Case{"moved", Server::Moves, ""}, Case{"refused", Server::Refuses, "S"},
                          Case{"timed_out", Server::TimesOut, "S"}, Case{"busy", Server::Busy, "S"}}) {
        SCOPED_TRACE(c.name);
        // The first case leaves 900 in folder 17 with its mark cleared, so each turn puts it back.
        // Message 901 is not put back, which is why the complete list of server requests is
        // compared in the first case alone.
        db.exec("UPDATE Messaggi SET IDCartella = 13, InElaborazione = 'S' WHERE ID = 900");
        rows = {1, 2};
        serverMoves.clear();
        std::vector<std::string> markDuringCall;
        // Stands in for the server and reads the mark from inside the call. Looking only after the
        // run could not tell a mark cleared too early from one cleared in time.
        hooks.MoveOutOfOutbox = [&](std::int32_t id, std::int32_t dest) {
            serverMoves.emplace_back(id, dest);
            markDuringCall.push_back(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 900"));
            if (c.server == Server::TimesOut)
                throw EOrvanto("Errore di timeout: il server non risponde.");
            if (c.server == Server::Refuses)
                return false;
            // The hook changes the folder itself, as the server would; the refusing and timing-out
            // cases leave before this point, so the message stays in the outbox.
            db.exec("UPDATE Messaggi SET IDCartella = " + std::to_string(dest) + " WHERE ID = " + std::to_string(id));
            return true;
        };
        // Holding a guard here makes it look as if another operation were under way. It lives
        // until the end of the turn, so the run must give up with a message box and without asking
        // the server.
        std::optional<TMsgOperationGuard> other;
        if (c.server == Server::Busy)
            other.emplace();
        if (c.server == Server::TimesOut) {
            EXPECT_THROW(run(17, TMoveMode::Move, 13), EOrvanto);
        } else {
            EXPECT_TRUE(run(17, TMoveMode::Move, 13));
        }
        // Checked after the exception too: a timeout must not leave the tables locked.
        EXPECT_FALSE(conn->holdsLocks());
        EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 900"), c.markAfter);
        if (c.server == Server::Busy) {
            EXPECT_TRUE(serverMoves.empty());
            EXPECT_EQ(boxes.lastText(), "Prima di proseguire è necessario completare l'operazione di spostamento, "
                                        "copia o cancellazione ancora in corso.");
            continue;
        }
        // The busy case has already left the loop body, since its own guard is still held here. In
        // the others the run must have released its guard, even when it threw.
        EXPECT_FALSE(TMsgOperationGuard::running());
        // Stops the test on an empty list, because front() on an empty vector is undefined.
        ASSERT_FALSE(serverMoves.empty());
        EXPECT_EQ(serverMoves.front(), (std::pair<int, int>{900, 17}));
        EXPECT_EQ(markDuringCall.front(), "S");
        if (c.server == Server::Moves) {
            EXPECT_EQ(serverMoves, (std::vector<std::pair<int, int>>{{900, 17}, {901, 17}}));
            EXPECT_EQ(folderOf(900), "17");
        }
    }

    // Into an outbox an e-mail is marked for the server.
    db.exec("UPDATE Messaggi SET IDCartella = 16 WHERE ID = 902");
    // Row 3 is message 902, the third one added.
    rows = {3};
    EXPECT_TRUE(run(13, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(902), "13");
    // Blanked first, so that the S found after the move from outbox 13 to outbox 22 can only have
    // been set by that move.
    db.exec("UPDATE Messaggi SET InElaborazione = ' ' WHERE ID = 902");
    hooks.MoveOutOfOutbox = [](std::int32_t, std::int32_t) { return true; };
    EXPECT_TRUE(run(22, TMoveMode::Move, 13));
    EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 902"), "S");
}

// A blank mark in an outbox releases the message for sending: copying it out never does that.
TEST_F(MoveOffice, ACopyOutOfAnOutboxLeavesTheOriginalPending)
{
    addMsg(900, 13, 'P', 'S');
    for (const TMoveMode mode : {TMoveMode::RouteCopy, TMoveMode::Copy}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Removes the copy made in the previous turn; otherwise folder 18 would hold two messages
        // in the second turn.
        db.exec("DELETE FROM Messaggi WHERE ID <> 900");
        EXPECT_TRUE(run(18, mode, 13));
        EXPECT_EQ(folderOf(900), "13");
        EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 900"), "S");
        EXPECT_EQ(count(18), "1");
        EXPECT_TRUE(serverMoves.empty());
        EXPECT_FALSE(conn->holdsLocks());
    }
    // The routed copy is filed as processed.
    db.exec("DELETE FROM Messaggi WHERE ID <> 900");
    EXPECT_TRUE(run(18, TMoveMode::RouteCopy, 13));
    // The original carries S, so an empty mark shows that the copy got its own value instead of
    // inheriting it.
    EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE IDCartella = 18"), "");
}

TEST_F(MoveOffice, MissingRightsLeaveTheMessageAndSayWhere)
{
    addMsg(900, 16);
    loginAs(1);
    // Without row permissions in force the refusals expected below would not occur, so the test
    // stops here.
    ASSERT_TRUE(CurrUserHasPermRows);
    // Pratiche grants no modify: nothing moves out of it.
    EXPECT_TRUE(run(18, TMoveMode::Move, 16));
    EXPECT_EQ(folderOf(900), "16");
    EXPECT_TRUE(problems.SourceRights);
    // A message held back is also handed out as the one to select.
    EXPECT_EQ(selectID, 900);

    // Copying needs only reading there, and creating where it goes.
    problems = {};
    // Cleared along with the problems, so that what is checked below comes from the copies and not
    // from the refused move.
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
    // Order matters, as the first match decides. Message 900 fits both rules and follows the first
    // into folder 16; 901 fits neither and stays in folder 18, where the run put it.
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
    // Message 901 is announced although no rule matched it.
    EXPECT_EQ(broadcasts, (std::vector<int>{900, 901}));

    // A copy routed: the copy goes on, the original stays.
    addMsg(902, 12, 'P', ' ', "cliente@esempio.it", "Preventivo");
    rows = {3};
    broadcasts.clear();
    EXPECT_TRUE(run(18, TMoveMode::RouteCopy, 12));
    EXPECT_EQ(folderOf(902), "12");
    EXPECT_EQ(count(18), "2");   // 901 and the copy
    EXPECT_EQ(count(17), "1");   // the copy rule's copy
    // One announcement for the copy, checked before indexing; its ID differs from 902 because the
    // copy is a new message.
    ASSERT_EQ(broadcasts.size(), 1u);
    EXPECT_NE(broadcasts[0], 902);

    // A message gone meanwhile is still announced.
    broadcasts.clear();
    RouteMovedMsg(conn.get(), 12345, 18, hooks);
    EXPECT_EQ(broadcasts, (std::vector<int>{12345}));
}

namespace {

// The tables a statement names after FROM, JOIN, UPDATE or INTO.
std::set<std::string> tablesNamed(const std::string& sql)
{
    // Captures the word right after the keyword, with or without a backtick, in either letter
    // case: "UPDATE Messaggi SET" gives Messaggi. The names keep their spelling, so they must
    // match the locked tables' names exactly.
    static const std::regex name(R"(\b(?:FROM|JOIN|UPDATE|INTO)\s+`?(\w+))", std::regex::icase);
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), name); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

// The moves with the stand-in server on the office's database, which takes the texts of copies.
class MoveLocks : public MoveOffice {
protected:
    // The simulator works on the same database as the fixture, so it sees the messages the tests
    // add. It has to be built before its port can be written to the settings.
    MoveLocks()
    {
        orv::sim::SimDatabase simDb;
        simDb.host = db.settings().host;
        simDb.account = orv::test::testAccount(db.settings());
        simDb.name = db.name();
        sim = std::make_unique<orv::sim::OrvSrvSim>(simDb);
        ParametriLocali.MsgServerAddr = "127.0.0.1";
        ParametriLocali.MsgServerURL.clear();
        ParametriLocali.ServerSocketPort = sim->port();
    }

    // As a member of the derived class it is destroyed before the members of MoveOffice.
    std::unique_ptr<orv::sim::OrvSrvSim> sim;
};

} // namespace

// While the move and copy locks are held no statement reaches a table outside them and nothing
// goes to the server: the server works on those tables through its own connection and would wait
// for our locks. Routing (with a fax print rule, whose queue is not locked) runs after them.
TEST_F(MoveLocks, NothingOutsideTheLocksWhileTheyAreHeld)
{
    const int patience = orv::test::patienceMs();
    orv::srv::Timeouts t;
    t.connect = t.blockMode = t.answer = t.uploadFinal = patience;
    t.settle = 0;
    // Needs a name: an unnamed object would be destroyed at the end of this statement and the
    // timeouts would not last for the test.
    const orv::srv::ScopedTimeouts waits{t};
    // Ties terminal TERM01 to the computer named in the print rule; the queue entry expected at
    // the end carries this terminal.
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('TERM01', 'PC-UFFICIO')");
    TArInstradamenti rules(1);
    rules[0].MsgFrom = "0612345";
    rules[0].IDCartella = 17;
    rules[0].Stampa = true;
    rules[0].ComputerSpooler = "PC-UFFICIO";
    SalvaInstradamenti(conn.get(), 'F', 0, rules, 18);
    addMsg(900, 16, 'F', ' ', "0612345", "");
    addMsg(901, 16, 'P');
    // An e-mail draft: its copy needs a text of its own, which the server stores.
    db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (77, 'Subject: bozza\\r\\n\\r\\ntesto', '')");
    // Written by hand because addMsg makes messages read-only, whose copies share the stored text,
    // and sets no text ID. This draft is not read-only and points to text 77.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
            "IDAccount, IDMsgBlob) VALUES (902, 16, 'B', '', 'Bozza', '2026-12-01', '2026-12-01', ' ', 1, 77)");
    list.push_back(TArIDMsgEle{.ID = 902});

    std::vector<std::string> outside;
    int lockedStatements = 0;
    std::size_t requestsAtLock = 0;
    std::size_t requestsAtUnlock = 0;
    // The trace sees LOCK TABLES while holdsLocks() is still false and UNLOCK TABLES while it is
    // still true, so each is looked for in its own branch. Comparing the server's request count at
    // these two moments shows whether anything was sent in between.
    conn->setStatementTrace([&](std::string_view sql) {
        const std::string text(sql);
        if (!conn->holdsLocks()) {
            if (text.rfind("LOCK TABLES", 0) == 0)
                requestsAtLock = sim->requests().size();
            return;
        }
        if (text.rfind("UNLOCK TABLES", 0) == 0) {
            requestsAtUnlock = sim->requests().size();
            return;
        }
        ++lockedStatements;
        for (const std::string& table : tablesNamed(text)) {
            const auto& locked = conn->lockedTables();
            if (std::none_of(locked.begin(), locked.end(), [&](const auto& l) { return l.table == table; }))
                outside.push_back(text);
        }
    });
    int hookCallsWhileLocked = 0;
    hooks.Broadcast = [&](std::int32_t id) {
        hookCallsWhileLocked += conn->holdsLocks() ? 1 : 0;
        broadcasts.push_back(id);
    };
    hooks.MoveOutOfOutbox = [&](std::int32_t, std::int32_t) {
        hookCallsWhileLocked += conn->holdsLocks() ? 1 : 0;
        return true;
    };

    struct Step {
        TMoveMode mode;
        TVLArrayInteger rows;
    };
    // Message 901 is copied before it is moved: after the move it would no longer be in folder 16,
    // the source of every step. Row 1 is the fax and row 3 the draft.
    for (const Step& step : {Step{TMoveMode::RouteMove, {1}}, Step{TMoveMode::RouteCopy, {2}},
                             Step{TMoveMode::Move, {2}}, Step{TMoveMode::Copy, {3}}}) {
        rows = step.rows;
        // Each step is judged by its own counts. Should a step lock more than once, the last lock
        // and unlock are compared.
        requestsAtLock = requestsAtUnlock = 0;
        EXPECT_TRUE(run(18, step.mode, 16));
        EXPECT_EQ(requestsAtUnlock, requestsAtLock);
    }
    // The trace refers to local variables of this test, so it is taken off before they go out of
    // scope.
    conn->setStatementTrace({});
    // Keeps the next check from passing merely because no statement was traced under the locks.
    EXPECT_GT(lockedStatements, 0);
    EXPECT_EQ(outside, std::vector<std::string>{});
    EXPECT_EQ(hookCallsWhileLocked, 0);
    EXPECT_FALSE(conn->holdsLocks());

    // What the locks held back happened after them: the fax routed and queued for printing, the
    // draft's copy with a text of its own, the server told of every routed message.
    EXPECT_EQ(folderOf(900), "17");
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDMsg, '/', CodTerminale) FROM CodaFax"), "900/TERM01");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = 18 AND MsgTipo = 'B' AND IDMsgBlob <> 77 "
                        "AND IDMsgBlob > 0"),
              "1");
    EXPECT_FALSE(sim->requests("UPLOAD_FILE").empty());
    // One for the routed fax and one for the routed copy of 901; the plain move and the plain copy
    // announce nothing.
    EXPECT_EQ(broadcasts.size(), 2u);
}

// A refused copy is told as a copy: the user did not ask to move anything.
TEST(MoveCopyProblemText, NamesWhatTheUserAskedFor)
{
    const TMoveCopyProblems source{.SourceRights = true};
    const TMoveCopyProblems destination{.DestinationRights = true};
    const TMoveCopyProblems both{.SourceRights = true, .DestinationRights = true};
    struct Case {
        TMoveCopyProblems problems;
        TMoveMode mode;
        std::string text;
    };
    // The routing modes share the wording of the plain ones: RouteMove reads as moved, RouteCopy
    // as copied. When both rights are missing only the source folder is named, and without
    // problems the text is empty.
    const std::vector<Case> cases{
        {source, TMoveMode::Move, "Uno o più messaggi non sono stati spostati per mancanza di permessi nella cartella origine."},
        {source, TMoveMode::RouteMove, "Uno o più messaggi non sono stati spostati per mancanza di permessi nella cartella origine."},
        {source, TMoveMode::Copy, "Uno o più messaggi non sono stati copiati per mancanza di permessi nella cartella origine."},
        {both, TMoveMode::RouteCopy, "Uno o più messaggi non sono stati copiati per mancanza di permessi nella cartella origine."},
        {destination, TMoveMode::Move, "Uno o più messaggi non sono stati spostati per la mancanza del permesso di lettura o "
                                       "creazione nella cartella destinazione."},
        {destination, TMoveMode::Copy, "Uno o più messaggi non sono stati copiati per la mancanza del permesso di lettura o "
                                       "creazione nella cartella destinazione."},
        {{}, TMoveMode::Copy, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveCopyProblemText(c.problems, c.mode), c.text) << static_cast<int>(c.mode);
}
