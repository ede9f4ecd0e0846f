#include "MySqlLayer.h"
#include "MySqlBoundBlobs.h"
#include "MultiRowInsert.h"

#include "DataLayerFixture.h"
#include "Waits.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using orv::test::connectClient;
using orv::test::TestDatabase;

namespace {

// --- Flush rule ------------------------------------------------------------------------------------

struct FlushCase {
    const char* name;
    const char* sql;
    bool flushes;
};

class FlushRule : public DataLayer, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushRule, FlushesOnlyAfterChangesNamedAtTheStart)
{
    db.exec("INSERT INTO Utenti (ID, Nome) VALUES (7, 'Rossi')");
    BXMySQLQuery(conn.get(), GetParam().sql);
    EXPECT_EQ(sentStatement("FLUSH TABLES"), GetParam().flushes);
    BXMySQLQuery(conn.get(), "UNLOCK TABLES");
}

INSTANTIATE_TEST_SUITE_P(Statements, FlushRule, ::testing::Values(
    FlushCase{"insert",              "INSERT INTO Utenti (ID, Nome) VALUES (8, 'Bianchi')", true},
    FlushCase{"update_lower_case",   "update Utenti set Nome = 'Verdi' where ID = 7", true},
    FlushCase{"delete",              "DELETE FROM Utenti WHERE ID = 7", true},
    FlushCase{"update_no_rows",      "UPDATE Utenti SET Nome = 'x' WHERE ID = 999", true},
    FlushCase{"leading_blank",       " UPDATE Utenti SET Nome = 'Verdi' WHERE ID = 7", false},
    FlushCase{"replace",             "REPLACE INTO Utenti (ID, Nome) VALUES (7, 'Neri')", false},
    FlushCase{"lock",                "LOCK TABLES Utenti WRITE", false},
    FlushCase{"select",              "SELECT * FROM Utenti", false},
    FlushCase{"create",              "CREATE TABLE Extra (a INT)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataLayer, FailedStatementRaisesBeforeTheFlushRule)
{
    try {
        BXMySQLQuery(conn.get(), "UPDATE NonEsiste SET a = 1");
        FAIL() << "no exception";
    } catch (const EMySqlError& e) {
        EXPECT_EQ(e.errorNumber(), 1146u);
        EXPECT_EQ(std::string(e.what()).rfind("\r\n\r\nMySQL Fatal Error\r\n===========\r\n1146 - ", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(sent, std::vector<std::string>{"UPDATE NonEsiste SET a = 1"});
}

// A table locked on a second connection is "in use": in this database it stops the flush, in
// another one it does not.
struct InUseCase {
    const char* name;
    bool sameDatabase;
};

class FlushWhileInUse : public DataLayer, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(FlushWhileInUse, SkipsOnlyForTablesOfItsOwnDatabase)
{
    TestDatabase other;
    auto second = connectClient(GetParam().sameDatabase ? db : other);
    BXMySQLQuery(second.get(), "LOCK TABLES Cartelle WRITE");

    BXMySQLQuery(conn.get(), "UPDATE Utenti SET Nome = 'Verdi' WHERE ID = 0");

    EXPECT_TRUE(sentStatement("SHOW OPEN TABLES"));
    EXPECT_EQ(sentStatement("FLUSH TABLES"), !GetParam().sameDatabase);
    BXMySQLQuery(second.get(), "UNLOCK TABLES");
}

INSTANTIATE_TEST_SUITE_P(Databases, FlushWhileInUse, ::testing::Values(
    InUseCase{"same_database", true},
    InUseCase{"other_database", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Matched rows -----------------------------------------------------------------------------------

TEST_F(DataLayer, ExecuteCountsRowsMatchedEvenWhenUnchangedAndReadsThemBeforeTheFlush)
{
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli'), (10, 'Blu')");
    // The same value: found though not changed, counted before the flush that follows.
    EXPECT_EQ(BXMySQLExecute(conn.get(), "UPDATE Utenti SET Nome = 'Gialli' WHERE ID = 9"), 1u);
    EXPECT_EQ(sent.back(), "FLUSH TABLES");
    EXPECT_EQ(BXMySQLExecute(conn.get(), "UPDATE Utenti SET Nome = 'Rossi' WHERE ID >= 9"), 2u);
    EXPECT_EQ(BXMySQLExecute(conn.get(), "UPDATE Utenti SET Nome = 'Rossi' WHERE ID = 77"), 0u);
    EXPECT_EQ(BXMySQLExecute(conn.get(), "DELETE FROM Utenti WHERE ID = 10"), 1u);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(Nome) FROM Utenti WHERE ID >= 9"), "Rossi");
}

// --- Transactions ---------------------------------------------------------------------------------

TEST_F(DataLayer, RolledBackInsertLeavesNoRowAndNoFlush)
{
    {
        TMySQLTransaction tx(conn.get());
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli')");
        EXPECT_TRUE(conn->inTransaction());
    }   // left without Commit
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 9"), "0");
    EXPECT_FALSE(sentStatement("FLUSH TABLES"));
}

TEST_F(DataLayer, CommittedInsertFlushesOnceAfterTheCommit)
{
    TMySQLTransaction tx(conn.get());
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli')");
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (10, 'Blu')");
    EXPECT_FALSE(sentStatement("FLUSH TABLES"));
    tx.Commit();

    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID IN (9, 10)"), "2");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FLUSH TABLES"), 1);
    EXPECT_EQ(sent.back(), "FLUSH TABLES");
}

TEST_F(DataLayer, TransactionRefusedWhileTablesAreLocked)
{
    BXMySQLQuery(conn.get(), "LOCK TABLES Utenti WRITE");
    EXPECT_THROW(TMySQLTransaction{conn.get()}, EMySqlError);
    BXMySQLQuery(conn.get(), "UNLOCK TABLES");
}

// A save routine opens its own guard; called inside the caller's transaction it must neither commit
// early nor let the caller report a save that was rolled back.
TEST_F(DataLayer, AnInnerGuardJoinsAndTheOutermostCommits)
{
    TMySQLTransaction outer(conn.get());
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli')");
    {
        TMySQLTransaction inner(conn.get());
        EXPECT_TRUE(inner.joined());
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (10, 'Blu')");
        inner.Commit();
    }
    EXPECT_TRUE(conn->inTransaction());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "COMMIT"), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID IN (9, 10)"), "0");   // another session
    outer.Commit();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "COMMIT"), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID IN (9, 10)"), "2");
}

TEST_F(DataLayer, AnInnerGuardLeftWithoutCommitUndoesTheWholeTransaction)
{
    TMySQLTransaction outer(conn.get());
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli')");
    {
        TMySQLTransaction inner(conn.get());
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (10, 'Blu')");
    }   // the save failed
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_THROW(outer.Commit(), EMySqlError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID IN (9, 10)"), "0");

    // The connection is usable again, and a new transaction is not mistaken for the old one.
    TMySQLTransaction next(conn.get());
    EXPECT_FALSE(next.joined());
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (11, 'Verdi')");
    next.Commit();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 11"), "1");
}

// --- Table locks ----------------------------------------------------------------------------------

TEST_F(DataLayer, TableLocksHeldForTheStepThenFlushed)
{
    {
        TMySQLTableLocks locks(conn.get(), "LOCK TABLES Utenti WRITE, Sistema READ");
        EXPECT_FALSE(locks.joined());
        EXPECT_TRUE(conn->holdsWriteLock("Utenti"));
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli')");
        EXPECT_FALSE(sentStatement("FLUSH TABLES"));
        locks.release();
    }
    EXPECT_FALSE(conn->holdsLocks());
    EXPECT_EQ(sent.back(), "FLUSH TABLES");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "UNLOCK TABLES"), 1);
}

// A routine that locks for itself runs inside its caller's locks when they cover its tables, and
// refuses rather than drop them (a second LOCK TABLES would) when they do not.
TEST_F(DataLayer, InnerTableLocksJoinOnlyLocksThatCoverThem)
{
    TMySQLTableLocks outer(conn.get(), "LOCK TABLES Utenti WRITE, Sistema READ");
    {
        TMySQLTableLocks inner(conn.get(), "LOCK TABLES utenti WRITE, Sistema READ");
        EXPECT_TRUE(inner.joined());
        inner.release();
    }
    EXPECT_TRUE(conn->holdsWriteLock("Utenti"));
    EXPECT_THROW(TMySQLTableLocks(conn.get(), "LOCK TABLES Sistema WRITE"), EMySqlError);
    EXPECT_THROW(TMySQLTableLocks(conn.get(), "LOCK TABLES Utenti WRITE, Cartelle WRITE"), EMySqlError);
    EXPECT_TRUE(conn->holdsWriteLock("Utenti"));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "UNLOCK TABLES"), 0);
    outer.release();
    EXPECT_FALSE(conn->holdsLocks());
}

TEST_F(DataLayer, TableLocksRefusedInsideATransaction)
{
    TMySQLTransaction tx(conn.get());
    EXPECT_THROW(TMySQLTableLocks(conn.get(), "LOCK TABLES Utenti WRITE"), EMySqlError);
    EXPECT_TRUE(conn->inTransaction());
}

TEST_F(DataLayer, AllOrNothingTableLocksUndoTheWritesUnlessReleased)
{
    {
        TMySQLTableLocks locks(conn.get(), "LOCK TABLES Utenti WRITE", TLockedWrites::AllOrNothing);
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (9, 'Gialli')");
    }   // the step failed
    EXPECT_FALSE(conn->holdsLocks());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 9"), "0");
    {
        TMySQLTableLocks locks(conn.get(), "LOCK TABLES Utenti WRITE", TLockedWrites::AllOrNothing);
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (10, 'Blu')");
        locks.release();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 10"), "1");
    // Each later statement stands on its own again.
    BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (11, 'Verdi')");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 11"), "1");
}

// --- Changes the server turns away ----------------------------------------------------------------

namespace {

// Shortens the repeats of turned-away changes while it lives.
class ShortRepeats {
public:
    explicit ShortRepeats(int lockWaitTries) : m_saved(RefusedChangeRepeats())
    {
        RefusedChangeRepeats() = {.deadlockTries = 3, .lockWaitTries = lockWaitTries, .pause = std::chrono::milliseconds(1)};
    }
    ~ShortRepeats() { RefusedChangeRepeats() = m_saved; }
    ShortRepeats(const ShortRepeats&) = delete;
    ShortRepeats& operator=(const ShortRepeats&) = delete;

private:
    TRefusedChangeRepeats m_saved;
};

struct RefusalCase {
    const char* name;
    TRepeatOnLockWait onLockWait;
    int lockWaitTries;
    bool insideCallersTransaction;
    int releasedAfterTry;   // the other connection lets the row go after this many tries; -1 never
    int tries;              // how often the change ran
    bool refused;           // EMySqlRefused came out
};

class RefusedChange : public DataLayer, public ::testing::WithParamInterface<RefusalCase> {};

// A change that waits for a row another connection holds, on a connection that waits one second.
TEST_P(RefusedChange, IsRepeatedWholeAndToldWhenTheTriesRunOut)
{
    const RefusalCase& c = GetParam();
    const ShortRepeats shorter(c.lockWaitTries);
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Clienti')");
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    auto other = connectClient(db);
    auto holder = std::make_unique<TMySQLTransaction>(other.get());
    ASSERT_EQ(CountRows(other.get(), "SELECT ID FROM Rubriche WHERE ID = 1 FOR UPDATE"), 1);

    int tries = 0;
    const auto change = [&] {
        if (tries++ == c.releasedAfterTry && holder)
            holder.reset();
        TMySQLTransaction tx(conn.get());
        BXMySQLQuery(conn.get(), "INSERT INTO Utenti (ID, Nome) VALUES (" + sqlInt(tries) + ", 'Prova')");
        BXMySQLQuery(conn.get(), "UPDATE Rubriche SET Nome = 'Cambiata' WHERE ID = 1");
        tx.Commit();
        return tries;
    };
    bool refused = false;
    try {
        std::optional<TMySQLTransaction> callers;
        if (c.insideCallersTransaction)
            callers.emplace(conn.get());
        EXPECT_EQ(RepeatRefusedChange(conn.get(), change, c.onLockWait), c.tries);
        if (callers)
            callers->Commit();
    } catch (const EMySqlRefused& e) {
        refused = true;
        EXPECT_STREQ(e.what(), ModificaNonFatta);
        EXPECT_EQ(e.errorNumber(), 1205u);
    }
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(tries, c.tries);
    EXPECT_FALSE(conn->inTransaction());
    holder.reset();
    // A refused change left nothing of any try; a done one left its last try alone.
    EXPECT_EQ(db.scalar("SELECT IFNULL(GROUP_CONCAT(ID), 'none') FROM Utenti WHERE Nome = 'Prova'"), c.refused ? "none" : std::to_string(c.tries));
    EXPECT_EQ(db.scalar("SELECT Nome FROM Rubriche WHERE ID = 1"), c.refused ? "Clienti" : "Cambiata");
}

INSTANTIATE_TEST_SUITE_P(Tries, RefusedChange, ::testing::Values(
    RefusalCase{"done_at_the_second_try", TRepeatOnLockWait::Yes, 2, false, 1, 2, false},
    RefusalCase{"told_when_the_tries_run_out", TRepeatOnLockWait::Yes, 2, false, -1, 2, true},
    RefusalCase{"told_at_once_when_not_repeatable", TRepeatOnLockWait::No, 2, false, -1, 1, true},
    RefusalCase{"told_at_once_inside_a_callers_transaction", TRepeatOnLockWait::Yes, 2, true, -1, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A step under table locks behind a row that another workstation's transaction holds (it uses
// the table until it ends): the lock waits no longer than the bound, is told as a change not
// made, and leaves the connection holding nothing, as it was.
enum class LockedStep { EachAtOnce, AllOrNothing, Counter };

struct HeldTableCase {
    const char* name;
    LockedStep step;
    const char* heldRow;   // what the other workstation holds
};

class HeldTable : public DataLayer, public ::testing::WithParamInterface<HeldTableCase> {};

TEST_P(HeldTable, TableLocksAreRefusedWithNothingLockedOrWritten)
{
    const HeldTableCase& c = GetParam();
    db.exec("INSERT INTO Utenti (ID, Nome) VALUES (7, 'Rossi')");
    const std::string counters = db.scalar("SELECT LastID_Utenti FROM Sistema");
    const orv::test::ShortLockWaits shortWaits;
    auto mine = connectClient(db);
    auto other = connectClient(db);
    auto holder = std::make_unique<TMySQLTransaction>(other.get());
    ASSERT_EQ(CountRows(other.get(), c.heldRow), 1);

    const auto runStep = [&] {
        switch (c.step) {
        case LockedStep::EachAtOnce:
        case LockedStep::AllOrNothing: {
            TMySQLTableLocks locks(mine.get(), "LOCK TABLES Utenti WRITE, Sistema WRITE",
                                   c.step == LockedStep::AllOrNothing ? TLockedWrites::AllOrNothing
                                                                      : TLockedWrites::EachAtOnce);
            BXMySQLQuery(mine.get(), "UPDATE Utenti SET Nome = 'Cambiato' WHERE ID = 7");
            locks.release();
            break;
        }
        case LockedStep::Counter: (void)NextCounter(mine.get(), "LastID_Utenti"); break;
        }
    };
    try {
        runStep();
        ADD_FAILURE() << "the step went through a held table";
    } catch (const EMySqlRefused& e) {
        EXPECT_STREQ(e.what(), ModificaNonFatta);
        EXPECT_EQ(e.errorNumber(), 1205u);
    }
    // Told while the other workstation still holds its row.
    EXPECT_EQ(CountRows(other.get(), "SELECT ID FROM Utenti WHERE ID = 7"), 1);
    EXPECT_TRUE(other->inTransaction());
    EXPECT_FALSE(mine->holdsLocks());
    EXPECT_FALSE(mine->inTransaction());
    EXPECT_EQ(LookupInteger(mine.get(), "SELECT @@autocommit AS a", "a"), 1);
    EXPECT_EQ(db.scalar("SELECT Nome FROM Utenti WHERE ID = 7"), "Rossi");
    EXPECT_EQ(db.scalar("SELECT LastID_Utenti FROM Sistema"), counters);

    holder.reset();
    runStep();   // the same step, once the row is free
    EXPECT_FALSE(mine->holdsLocks());
}

INSTANTIATE_TEST_SUITE_P(Steps, HeldTable, ::testing::Values(
    HeldTableCase{"locks", LockedStep::EachAtOnce, "SELECT ID FROM Utenti WHERE ID = 7 FOR UPDATE"},
    HeldTableCase{"locks_all_or_nothing", LockedStep::AllOrNothing, "SELECT ID FROM Utenti WHERE ID = 7 FOR UPDATE"},
    HeldTableCase{"counter", LockedStep::Counter, "SELECT LastID_Utenti FROM Sistema FOR UPDATE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every window shows a refusal of the server with the words of the global handler, whatever kind
// of failure carried it; anything else with its own text.
TEST(ShownErrorText, ARefusalOfTheServerIsToldAlikeAndOtherFailuresAsThemselves)
{
    const std::string raw = "\r\n\r\nMySQL Fatal Error\r\n===========\r\n";
    for (const unsigned number : {1205u, 1213u, 1467u}) {
        EXPECT_EQ(ShownErrorText(EMySqlError(raw + std::to_string(number) + " - attesa", number)), ModificaNonFatta)
            << number;
        EXPECT_TRUE(IsRefusedChange(static_cast<const std::exception&>(EMySqlError("x", number)))) << number;
    }
    EXPECT_EQ(ShownErrorText(EMySqlRefused(ModificaNonFatta, 1213)), ModificaNonFatta);
    EXPECT_EQ(ShownErrorText(EMySqlError(raw + "1146 - tabella", 1146)), raw + "1146 - tabella");
    EXPECT_EQ(ShownErrorText(EOrvanto("File non trovato")), "File non trovato");
    // A text that only looks like a refusal is no refusal: the number decides.
    EXPECT_EQ(ShownErrorText(EOrvanto("1205 - Lock wait timeout exceeded")), "1205 - Lock wait timeout exceeded");
    EXPECT_EQ(ShownErrorText(std::runtime_error("altro")), "altro");
}

// The messaging server reports a statement of its own that failed in the data layer's words: a
// refusal there is known by its number, and anything else is not one.
TEST(IsRefusedChangeText, TheServersRefusalIsKnownByItsNumber)
{
    for (const unsigned number : {1205u, 1213u, 1467u})
        EXPECT_TRUE(IsRefusedChangeText(FormatMySqlError(nullptr, std::to_string(number) + " - attesa"))) << number;
    EXPECT_FALSE(IsRefusedChangeText(FormatMySqlError(nullptr, "1146 - Table 'Orvanto.X' doesn't exist")));
    EXPECT_FALSE(IsRefusedChangeText(FormatMySqlError(nullptr, "12050 - attesa")));
    EXPECT_FALSE(IsRefusedChangeText(FormatMySqlError(nullptr, "1205")));
    EXPECT_FALSE(IsRefusedChangeText("1205 - Lock wait timeout exceeded"));
    EXPECT_FALSE(IsRefusedChangeText("Messaggio in uso: impossibile eliminare."));
    EXPECT_FALSE(IsRefusedChangeText(""));
}

TEST_F(DataLayer, OtherFailuresOfAChangePassThroughUntouchedAndUnrepeated)
{
    int tries = 0;
    try {
        RunRefusableChange(conn.get(), [&] {
            ++tries;
            BXMySQLQuery(conn.get(), "SELECT * FROM TabellaCheNonEsiste");
        });
        ADD_FAILURE() << "no failure";
    } catch (const EMySqlRefused&) {
        ADD_FAILURE() << "told as a refusal";
    } catch (const EMySqlError& e) {
        EXPECT_EQ(e.errorNumber(), 1146u);
    }
    EXPECT_EQ(tries, 1);
}

// --- Reads that wait on other workstations --------------------------------------------------------

// Records what ReadWaitNotice is told while it lives.
struct ReadWaitRecord {
    std::vector<bool> told;
    orv::test::ScopedReadWaitNotice notice{[this](bool waiting) { told.push_back(waiting); }};
};

// Whether a connection has waited `atLeast` for a table another one holds, as the server sees it.
bool someoneWaitedForATable(TMySQLClient* watcher, std::chrono::milliseconds atLeast)
{
    return CountRows(watcher, "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = "
                              "'Waiting for table metadata lock' AND TIME_MS >= " +
                                  std::to_string(atLeast.count())) > 0;
}

constexpr const char* unreadText = "Impossibile leggere gli utenti.";

// Another workstation holds the table for longer than a change waits: the read waits on, tells
// the notice that it waits and that it waits no more, and reads the rows once the table is free.
// The session's own bound, the one its changes wait, stays as it was.
TEST_F(DataLayer, AReadWaitsPastTheBoundOfAChangeAndShowsThatItWaits)
{
    db.exec("INSERT INTO Utenti (ID, Nome) VALUES (7, 'Rossi'), (8, 'Bianchi')");
    const auto users = std::stoull(db.scalar("SELECT COUNT(*) FROM Utenti"));
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1));
    auto mine = connectClient(db);
    auto other = connectClient(db);
    auto watcher = connectClient(db);
    BXMySQLQuery(other.get(), "LOCK TABLES Utenti WRITE");
    // The other workstation's step ends once this one has waited twice as long as a change would.
    bool released = false;
    std::thread step([&] {
        const auto deadline = std::chrono::steady_clock::now() + orv::test::patience();
        while (!someoneWaitedForATable(watcher.get(), std::chrono::seconds(2)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        BXMySQLQuery(other.get(), "UNLOCK TABLES");
        released = true;
    });
    ReadWaitRecord record;
    std::unique_ptr<TMySQLResult> res;
    try {
        res = BXMySQLRead(mine.get(), "SELECT ID FROM Utenti ORDER BY ID", unreadText);
    } catch (const EMySqlError& e) {
        ADD_FAILURE() << e.what();
    }
    step.join();
    EXPECT_TRUE(released);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->rowCount(), users);
    EXPECT_EQ(record.told, (std::vector<bool>{true, false}));
    EXPECT_EQ(LookupInteger(mine.get(), "SELECT @@SESSION.lock_wait_timeout AS w", "w"), 1);
    EXPECT_EQ(LookupInteger(mine.get(), "SELECT @@SESSION.innodb_lock_wait_timeout AS w", "w"), 1);

    // A read that the server answers at once shows nothing.
    record.told.clear();
    EXPECT_EQ(BXMySQLRead(mine.get(), "SELECT ID FROM Utenti", unreadText)->rowCount(), users);
    EXPECT_TRUE(record.told.empty());
}

// Held past the read's own bound: the read is refused with the text it was given, which is what
// the user is shown for it (not the text of a change), and the notice is told it waits no more.
TEST_F(DataLayer, AReadStillHeldAtItsBoundIsToldAsARead)
{
    const auto users = std::stoull(db.scalar("SELECT COUNT(*) FROM Utenti"));
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    auto mine = connectClient(db);
    auto other = connectClient(db);
    BXMySQLQuery(other.get(), "LOCK TABLES Utenti WRITE");
    ReadWaitRecord record;
    try {
        (void)BXMySQLRead(mine.get(), "SELECT ID FROM Utenti", unreadText);
        ADD_FAILURE() << "read through a held table";
    } catch (const EMySqlReadRefused& e) {
        EXPECT_STREQ(e.what(), unreadText);
        EXPECT_EQ(e.errorNumber(), 1205u);
        EXPECT_EQ(ShownErrorText(e), unreadText);
        EXPECT_TRUE(IsRefusedChange(e));   // the global handler tells it and the program goes on
    }
    EXPECT_EQ(record.told, (std::vector<bool>{true, false}));
    EXPECT_TRUE(other->holdsLocks());
    BXMySQLQuery(other.get(), "UNLOCK TABLES");
    EXPECT_EQ(BXMySQLRead(mine.get(), "SELECT ID FROM Utenti", unreadText)->rowCount(), users);
}

// Whatever runs while a read waits (a window painting, a notice) cannot send a statement on the
// same connection, whose protocol has no room for it: the statement is refused as a fault of the
// program and never sent, and the read's answer still comes whole.
TEST_F(DataLayer, NoStatementStartsWhileAnotherWaitsForItsAnswer)
{
    const auto users = std::stoull(db.scalar("SELECT COUNT(*) FROM Utenti"));
    auto other = connectClient(db);
    BXMySQLQuery(other.get(), "LOCK TABLES Utenti WRITE");
    std::vector<std::string> nested;
    std::vector<std::string> sentWhileWaiting;
    orv::test::ScopedReadWaitNotice notice{[&](bool waiting) {
        if (!waiting)
            return;
        const std::size_t before = sent.size();
        try {
            (void)LookupInteger(conn.get(), "SELECT 7 AS n", "n");
            nested.emplace_back("sent");
        } catch (const EMySqlError& e) {
            nested.emplace_back(e.what());
            EXPECT_EQ(e.errorNumber(), 0u);
        }
        sentWhileWaiting.assign(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
        BXMySQLQuery(other.get(), "UNLOCK TABLES");
    }};
    std::unique_ptr<TMySQLResult> res;
    try {
        res = BXMySQLRead(conn.get(), "SELECT ID FROM Utenti", unreadText);
    } catch (const EMySqlError& e) {
        ADD_FAILURE() << e.what();
    }
    ASSERT_TRUE(res);
    EXPECT_EQ(res->rowCount(), users);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested.front().rfind("Errore interno", 0), 0u) << nested.front();
    EXPECT_EQ(sentWhileWaiting, std::vector<std::string>{});
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT 7 AS n", "n"), 7);
}

} // namespace

// --- Row and named locks --------------------------------------------------------------------------

namespace {

// Whether another connection can lock book `id` at once, in share mode or for update.
bool lockableAtOnce(TMySQLClient* other, std::int32_t id, TRowLock lock)
{
    TMySQLTransaction tx(other);
    try {
        (void)CountRows(other, "SELECT ID FROM Rubriche WHERE ID = " + sqlInt(id) +
                                   (lock == TRowLock::Shared ? " LOCK IN SHARE MODE NOWAIT" : " FOR UPDATE NOWAIT"));
        return true;
    } catch (const EMySqlError&) {
        return false;
    }
}

} // namespace

TEST_F(DataLayer, RowLocksFindEveryIdOnceAcrossStatementsAndHoldThemInTheirMode)
{
    // More books than one statement names, so that the IDs go out in several.
    const std::int32_t last = 10000 + static_cast<std::int32_t>(sqlIdsPerList * 2 + 500);
    db.exec("SET SESSION max_recursive_iterations = 100000;"
            "INSERT INTO Rubriche (ID, Nome) WITH RECURSIVE n (i) AS (SELECT 10001 UNION ALL SELECT i + 1 FROM n"
            " WHERE i < " + std::to_string(last) + ") SELECT i, CONCAT('Rubrica ', i) FROM n");
    std::vector<std::int32_t> all;
    for (std::int32_t id = last; id > 10000; --id)
        all.push_back(id);
    all.push_back(10001);   // twice: still one row
    auto other = connectClient(db);
    {
        TMySQLTransaction tx(conn.get());
        EXPECT_TRUE(LockRowsByID(conn.get(), "Rubriche", all, TRowLock::Shared));
        EXPECT_TRUE(lockableAtOnce(other.get(), 10001, TRowLock::Shared));
        EXPECT_FALSE(lockableAtOnce(other.get(), last, TRowLock::Exclusive));
    }
    {
        TMySQLTransaction tx(conn.get());
        all.push_back(9999);   // missing: the others are held all the same
        EXPECT_FALSE(LockRowsByID(conn.get(), "Rubriche", all, TRowLock::Exclusive));
        EXPECT_FALSE(lockableAtOnce(other.get(), 10001, TRowLock::Shared));
    }
    EXPECT_TRUE(lockableAtOnce(other.get(), 10001, TRowLock::Exclusive));
    {
        TMySQLTransaction tx(conn.get());
        const std::int32_t one[] = {10001};
        EXPECT_TRUE(LockRowsByID(conn.get(), "Rubriche", one, TRowLock::Exclusive, "Nome = 'Rubrica 10001'"));
        EXPECT_FALSE(LockRowsByID(conn.get(), "Rubriche", one, TRowLock::Exclusive, "Nome = 'Altra'"));
        EXPECT_TRUE(LockRowsByID(conn.get(), "Rubriche", std::span<const std::int32_t>(), TRowLock::Exclusive));
    }
}

TEST_F(DataLayer, ANamedLockIsOneConnectionsAtATimeUntilItsGuardGoes)
{
    auto other = connectClient(db);
    const AnsiString name = ServerLockName("prova", "l'ufficio", 7);
    {
        const TMySQLNamedLock mine(conn.get(), name);
        EXPECT_TRUE(mine.taken());
        const TMySQLNamedLock theirs(other.get(), name);
        EXPECT_FALSE(theirs.taken());
    }
    const TMySQLNamedLock theirs(other.get(), name);
    EXPECT_TRUE(theirs.taken());
}

// --- Result sets and columns ----------------------------------------------------------------------

TEST_F(DataLayer, MultiRowInsertCutsStatementsBySizeAndKeepsEveryRowInOrder)
{
    // 40 rows of about 40 bytes into statements of at most 200: several statements, none larger
    // than its limit unless a single row is, and one row larger than the limit goes alone.
    {
        TMySQLTransaction t(conn.get());
        TMultiRowInsert rows(conn.get(), "INSERT INTO Utenti (ID, Nome)", 200);
        for (int id = 1; id <= 40; ++id)
            rows.add("(" + sqlInt(id) + ", " + sqlText("utente n. " + std::to_string(id) + " d'ufficio") + ")");
        rows.add("(" + sqlInt(41) + ", " + sqlText(std::string(300, 'x')) + ")");
        rows.add("(" + sqlInt(42) + ", " + sqlText("ultimo") + ")");
        EXPECT_GT(rows.pending(), 0u);
        rows.flush();
        EXPECT_EQ(rows.pending(), 0u);
        t.Commit();
    }
    std::vector<std::string> inserts;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(inserts),
                 [](const std::string& s) { return s.rfind("INSERT INTO Utenti", 0) == 0; });
    EXPECT_GT(inserts.size(), 5u);
    for (const std::string& sql : inserts)
        EXPECT_TRUE(sql.size() <= 200 || sql.find("), (") == std::string::npos) << sql;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID BETWEEN 1 AND 42"), "42");
    EXPECT_EQ(db.scalar("SELECT Nome FROM Utenti WHERE ID = 17"), "utente n. 17 d'ufficio");
    EXPECT_EQ(db.scalar("SELECT LENGTH(Nome) FROM Utenti WHERE ID = 41"),
              db.scalar("SELECT LEAST(300, CHARACTER_MAXIMUM_LENGTH) FROM information_schema.COLUMNS WHERE "
                        "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'Utenti' AND COLUMN_NAME = 'Nome'"));
}

TEST_F(DataLayer, MultiRowInsertRowsLeftUnsentAreDroppedWithTheRolledBackTransaction)
{
    {
        TMySQLTransaction t(conn.get());
        TMultiRowInsert rows(conn.get(), "INSERT INTO Utenti (ID, Nome)", 60);
        for (int id = 1; id <= 5; ++id)
            rows.add("(" + sqlInt(id) + ", 'abcdefghij')");
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID BETWEEN 1 AND 5"), "0");
}

TEST_F(DataLayer, ColumnsByNameWithAndWithoutTable)
{
    db.exec("INSERT INTO Cartelle (ID, Nome) VALUES (3, 'Archivio')");
    const auto res = BXMySQLQuery(conn.get(),
                                  "SELECT u.ID, u.Nome, c.ID, c.Nome FROM Utenti u, Cartelle c WHERE u.ID = 0",
                                  KeepResult::Yes);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->rowCount(), 1u);
    EXPECT_EQ(GetFieldIndex(res, "nome"), 1);
    EXPECT_EQ(GetFieldIndex(res, "C.NOME"), 3);
    EXPECT_EQ(FieldAsString(res, "c.Nome"), "Archivio");
    EXPECT_EQ(FieldAsInteger(res, "c.ID"), 3);
}

TEST_F(DataLayer, MissingColumnAndResultSetTexts)
{
    const auto res = BXMySQLQuery(conn.get(), "SELECT ID FROM Utenti", KeepResult::Yes);
    try {
        (void)FieldAsString(res, "Utenti.Manca");
        FAIL();
    } catch (const EMySqlError& e) {
        EXPECT_STREQ(e.what(), "Campo \"Utenti.Manca\" non trovato");
    }
    try {
        (void)FieldAsString(static_cast<const TMySQLResult*>(nullptr), "ID");
        FAIL();
    } catch (const EMySqlError& e) {
        EXPECT_STREQ(e.what(), "ResultSet non assegnato in GetFieldIndex per \"ID\"");
    }
    try {
        BXMySQLQuery(nullptr, "SELECT 1");
        FAIL();
    } catch (const EMySqlError& e) {
        EXPECT_STREQ(e.what(), "KMysql non assegnato in BXMySQLQuery: \r\nSELECT 1");
    }
}

struct ValueCase {
    const char* name;
    const char* select;   // one column "v"
    const char* asString;
    char asChar;
};

class ColumnValue : public DataLayer, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ColumnValue, ReadsAsStringAndChar)
{
    const auto res = BXMySQLQuery(conn.get(), GetParam().select, KeepResult::Yes);
    EXPECT_EQ(FieldAsString(res, "v"), GetParam().asString);
    EXPECT_EQ(FieldAsChar(res, "v"), GetParam().asChar);
}

INSTANTIATE_TEST_SUITE_P(Values, ColumnValue, ::testing::Values(
    ValueCase{"plain",            "SELECT 'abc' AS v", "abc", 'a'},
    ValueCase{"blanks_controls",  "SELECT CONCAT(' \\t', 'x y', '\\r\\n', CHAR(0)) AS v", "x y", ' '},
    ValueCase{"empty",            "SELECT '' AS v", "", ' '},
    ValueCase{"null",             "SELECT NULL AS v", "", ' '},
    ValueCase{"flag_blank",       "SELECT NoPasswdLoginMailto AS v FROM Sistema", "", ' '}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntegerCase {
    const char* name;
    const char* value;   // SQL expression
    bool valid;
    int expected;
};

class IntegerColumn : public DataLayer, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerColumn, ConvertsOrRaises)
{
    const auto res = BXMySQLQuery(conn.get(), std::string("SELECT ") + GetParam().value + " AS v", KeepResult::Yes);
    if (GetParam().valid)
        EXPECT_EQ(FieldAsInteger(res, "v"), GetParam().expected);
    else
        EXPECT_THROW((void)FieldAsInteger(res, "v"), EOrvanto);
}

INSTANTIATE_TEST_SUITE_P(Values, IntegerColumn, ::testing::Values(
    IntegerCase{"number",        "42", true, 42},
    IntegerCase{"negative",      "-7", true, -7},
    IntegerCase{"padded",        "' 12 '", true, 12},
    IntegerCase{"int_max",       "2147483647", true, 2147483647},
    IntegerCase{"empty",         "''", false, 0},
    IntegerCase{"null",          "NULL", false, 0},
    IntegerCase{"letters",       "'12a'", false, 0},
    IntegerCase{"decimal",       "1.5", false, 0},
    IntegerCase{"lone_minus",    "'-'", false, 0},
    IntegerCase{"out_of_range",  "2147483648", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataLayer, ConversionErrorNamesTheValue)
{
    const auto res = BXMySQLQuery(conn.get(), "SELECT 'abc' AS v", KeepResult::Yes);
    try {
        (void)FieldAsInteger(res, "v");
        FAIL();
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "'abc' non è un valore intero valido");
    }
}

TEST_F(DataLayer, ResultSetWalksEveryRow)
{
    const auto res = BXMySQLQuery(conn.get(), "SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3", KeepResult::Yes);
    std::vector<int> seen;
    for (; !res->eof(); res->next())
        seen.push_back(FieldAsInteger(res, "n"));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    res->seek(1);
    EXPECT_EQ(FieldAsInteger(res, "n"), 2);
    // Any order of seeks lands on its row: back to the first, on one, the same row again, back,
    // a jump, past the end and back from there.
    for (const std::uint64_t row : {0, 1, 1, 0, 2, 2, 1, 3, 2, 0, 0}) {
        res->seek(row);
        if (row == 3) {
            EXPECT_TRUE(res->eof());
            EXPECT_TRUE(res->isNull(0));
        } else {
            ASSERT_FALSE(res->eof()) << row;
            EXPECT_EQ(FieldAsInteger(res, "n"), static_cast<int>(row) + 1) << row;
        }
    }
    res->next();
    EXPECT_EQ(FieldAsInteger(res, "n"), 2);
    const auto none = BXMySQLQuery(conn.get(), "SELECT ID FROM Utenti WHERE ID = 99", KeepResult::Yes);
    EXPECT_TRUE(none->eof());
    EXPECT_TRUE(none->isNull(0));
}

// --- Single values -------------------------------------------------------------------------------

TEST_F(DataLayer, LookupsReadOnlyASingleRow)
{
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT 5 AS v UNION ALL SELECT 6", "v"), 0);
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT 5 AS v", "v"), 5);
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT ID AS v FROM Utenti WHERE ID = 99", "v"), 0);
    EXPECT_THROW((void)LookupInteger(conn.get(), "SELECT NULL AS v", "v"), EOrvanto);
    EXPECT_EQ(LookupString(conn.get(), "SELECT '  Rossi ' AS v", "v"), "Rossi");
    EXPECT_EQ(LookupString(conn.get(), "SELECT 'a' AS v UNION ALL SELECT 'b'", "v"), "");
    EXPECT_EQ(CountRows(conn.get(), "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3"), 3);
    EXPECT_EQ(CountRows(conn.get(), "SELECT ID FROM Utenti WHERE ID = 99"), 0);
}

// Every byte value survives an escaped INSERT and comes back at the length the server reports.
struct BytesCase {
    const char* name;
    const char* insert;   // "%s" stands for the escaped text
    const char* select;
    const char* column;
};

class ByteRoundTrip : public DataLayer, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(ByteRoundTrip, AllByteValuesSurvive)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += bytes;   // twice, so that a value is preceded by every other one

    std::string sql = GetParam().insert;
    sql.replace(sql.find("%s"), 2, EscapeSqlText(bytes));
    BXMySQLQuery(conn.get(), sql);

    EXPECT_EQ(LookupBytes(conn.get(), GetParam().select, GetParam().column), bytes);
}

INSTANTIATE_TEST_SUITE_P(Columns, ByteRoundTrip, ::testing::Values(
    BytesCase{"longblob",    "INSERT INTO MsgBlob (ID, Msg) VALUES (1, '%s')", "SELECT Msg FROM MsgBlob", "Msg"},
    BytesCase{"latin1_text", "UPDATE Utenti SET FirmaTesto = '%s' WHERE ID = 0",
              "SELECT FirmaTesto FROM Utenti WHERE ID = 0", "FirmaTesto"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bound blobs: every byte value stored as it is, an empty one too, and the flush rule of a change.
TEST_F(DataLayer, BoundBlobsKeepEveryByteAndFlushAsAChange)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += "'\\?";
    BXMySQLExecuteWithBlobs(conn.get(), "INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (1, ?, ?)", {bytes, {}});
    EXPECT_TRUE(sentStatement("FLUSH TABLES"));
    EXPECT_EQ(LookupBytes(conn.get(), "SELECT Msg FROM MsgBlob WHERE ID = 1", "Msg"), bytes);
    EXPECT_EQ(db.scalar("SELECT CONCAT('[', MsgRawBody, ']') FROM MsgBlob WHERE ID = 1"), "[]");

    sent.clear();
    TMySQLTransaction tx(conn.get());
    BXMySQLExecuteWithBlobs(conn.get(), "UPDATE MsgBlob SET Msg = ? WHERE ID = 1", {"nuovo"});
    EXPECT_FALSE(sentStatement("FLUSH TABLES"));   // waits for the commit
    tx.Commit();
    EXPECT_EQ(sent.back(), "FLUSH TABLES");
    EXPECT_EQ(db.scalar("SELECT Msg FROM MsgBlob WHERE ID = 1"), "nuovo");
}

TEST_F(DataLayer, BoundBlobsRefusalsRaise)
{
    db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (1, 'x')");
    try {
        BXMySQLExecuteWithBlobs(conn.get(), "INSERT INTO MsgBlob (ID, Msg) VALUES (1, ?)", {"y"});
        FAIL() << "no exception";
    } catch (const EMySqlError& e) {
        EXPECT_EQ(e.errorNumber(), 1062u);
        EXPECT_EQ(std::string(e.what()).rfind("\r\n\r\nMySQL Fatal Error\r\n===========\r\n1062 - ", 0), 0u) << e.what();
    }
    EXPECT_THROW(BXMySQLExecuteWithBlobs(conn.get(), "UPDATE MsgBlob SET Msg = ? WHERE ID = 1", {"a", "b"}), EMySqlError);
    EXPECT_FALSE(sentStatement("FLUSH TABLES"));
    EXPECT_EQ(db.scalar("SELECT Msg FROM MsgBlob WHERE ID = 1"), "x");
}

TEST_F(DataLayer, EmptyAndNullBlobsReadEmpty)
{
    db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (1, '', NULL)");
    EXPECT_EQ(LookupBytes(conn.get(), "SELECT Msg FROM MsgBlob", "Msg"), "");
    EXPECT_EQ(LookupBytes(conn.get(), "SELECT MsgRawBody FROM MsgBlob", "MsgRawBody"), "");
}

// --- Session --------------------------------------------------------------------------------------

TEST_F(DataLayer, SessionTalksLatin1WithLenientSqlMode)
{
    const std::string mode = LookupString(conn.get(), "SELECT @@SESSION.sql_mode AS m", "m");
    for (const char* banned : {"NO_BACKSLASH_ESCAPES", "STRICT", "ONLY_FULL_GROUP_BY"})
        EXPECT_EQ(mode.find(banned), std::string::npos) << mode;
    EXPECT_EQ(LookupString(conn.get(), "SELECT @@SESSION.character_set_client AS c", "c"), "latin1");
    EXPECT_EQ(LookupString(conn.get(), "SELECT @@SESSION.character_set_results AS c", "c"), "latin1");
}

// The connection is killed from a second one; what the next statement does depends on what the
// session holds.
struct ReconnectCase {
    const char* name;
    const char* before;   // statement run before the kill, or null
    bool skipCheck;
    bool survives;
    const char* told = nullptr;   // the text of the failure when it does not survive
};

class Reconnect : public DataLayer, public ::testing::WithParamInterface<ReconnectCase> {
protected:
    void TearDown() override { SkipConnectionCheck = false; }
};

TEST_P(Reconnect, OnlyWhenNothingWouldBeLost)
{
    const ReconnectCase& c = GetParam();
    if (c.before)
        BXMySQLQuery(conn.get(), c.before);
    const int id = LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS id", "id");
    auto killer = connectClient(db);
    BXMySQLQuery(killer.get(), "KILL " + sqlInt(id));
    SkipConnectionCheck = c.skipCheck;

    if (c.survives) {
        EXPECT_EQ(LookupInteger(conn.get(), "SELECT COUNT(*) AS n FROM Utenti", "n"), 1);
        const std::string mode = LookupString(conn.get(), "SELECT @@SESSION.sql_mode AS m", "m");
        EXPECT_EQ(mode.find("STRICT"), std::string::npos) << "session settings lost: " << mode;
    } else {
        // The statement that meets the dropped session fails, told as a step not made; what the
        // session held went with it on the server and goes from its record, and the next statement
        // connects again.
        try {
            BXMySQLQuery(conn.get(), "SELECT COUNT(*) FROM Utenti");
            ADD_FAILURE() << "a statement went through a dropped session";
        } catch (const EMySqlConnectionLost& e) {
            EXPECT_STREQ(e.what(), c.told);
            EXPECT_EQ(ShownErrorText(e), c.told);
        }
        EXPECT_FALSE(conn->holdsLocks());
        EXPECT_FALSE(conn->inTransaction());
        EXPECT_EQ(LookupInteger(conn.get(), "SELECT COUNT(*) AS n FROM Utenti", "n"), 1);
        EXPECT_NE(LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS id", "id"), id);
        // A temporary table of the session went too: it can be made again.
        BXMySQLQuery(conn.get(), "CREATE TEMPORARY TABLE OrdineCartelle (ID INT)");
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, Reconnect, ::testing::Values(
    ReconnectCase{"idle",            nullptr, false, true},
    ReconnectCase{"check_skipped",   nullptr, true, false, ConnessioneInterrotta},
    ReconnectCase{"holding_locks",   "LOCK TABLES Utenti READ", false, false, ConnessioneInterrotta},
    ReconnectCase{"in_transaction",  "START TRANSACTION", false, false, ConnessioneInterrottaNonFatta},
    ReconnectCase{"writes_held_back", "SET autocommit = 0", false, false, ConnessioneInterrottaNonFatta},
    ReconnectCase{"temporary_table", "CREATE TEMPORARY TABLE OrdineCartelle (ID INT)", false, false,
                  ConnessioneInterrotta}),
    [](const auto& info) { return std::string(info.param.name); });

// The server closing an idle connection by itself (its idle time-out) is met like a kill: the
// next statement finds the connection closed, reconnects and runs.
TEST_F(DataLayer, ConnectionClosedByTheServerIsReconnected)
{
    BXMySQLQuery(conn.get(), "SET SESSION wait_timeout = 1");
    const int id = LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS id", "id");
    auto watcher = connectClient(db);
    const auto gone = [&] {
        return LookupInteger(watcher.get(),
                             "SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE ID = " + sqlInt(id),
                             "n") == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!gone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server kept the idle connection";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT COUNT(*) AS n FROM Utenti", "n"), 1);
    EXPECT_NE(LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS id", "id"), id);
}

// --- Waiting for the answer --------------------------------------------------------------------

// Whatever its size or delay, an answer arrives whole.
struct AnswerCase {
    const char* name;
    const char* sql;   // column n of the last row equals the number of rows
    std::uint64_t rows;
};

class Answer : public DataLayer, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, ArrivesWhole)
{
    const AnswerCase& c = GetParam();
    const auto res = BXMySQLQuery(conn.get(), c.sql, KeepResult::Yes);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->rowCount(), c.rows);
    res->seek(c.rows - 1);
    EXPECT_EQ(FieldAsInteger(res, "n"), static_cast<int>(c.rows));
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT 7 AS n", "n"), 7);   // nothing of it left unread
}

INSTANTIATE_TEST_SUITE_P(Answers, Answer, ::testing::Values(
    AnswerCase{"one_row", "SELECT 1 AS n", 1},
    AnswerCase{"delayed_by_the_server", "SELECT SLEEP(0.2) + 1 AS n", 1},
    // About 10 MB: far more than the sockets hold, so it arrives in many parts.
    AnswerCase{"larger_than_the_socket_buffers", "SELECT seq AS n, REPEAT('x', 200) AS pad FROM seq_1_to_50000",
               50000}),
    [](const auto& info) { return std::string(info.param.name); });

// The server closing the connection while a statement waits for its answer fails that statement
// instead of waiting on; the next one reconnects.
TEST_F(DataLayer, ConnectionClosedDuringTheWaitFailsTheStatement)
{
    const int id = LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS id", "id");
    auto killer = connectClient(db);
    std::thread kill([&] {
        const std::string running = "SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE ID = " +
                                    sqlInt(id) + " AND INFO LIKE 'SELECT SLEEP%'";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        try {
            while (LookupInteger(killer.get(), running, "n") == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            BXMySQLQuery(killer.get(), "KILL " + sqlInt(id));
        } catch (const EMySqlError& e) {
            ADD_FAILURE() << e.what();
        }
    });
    EXPECT_THROW(BXMySQLQuery(conn.get(), "SELECT SLEEP(600)"), EMySqlError);
    kill.join();
    EXPECT_EQ(LookupInteger(conn.get(), "SELECT 7 AS n", "n"), 7);
    EXPECT_NE(LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS id", "id"), id);
}

TEST_F(DataLayer, LockStatementsAreRecorded)
{
    BXMySQLQuery(conn.get(), "LOCK TABLES Cartelle READ, `Messaggi` AS m WRITE, Sistema LOW_PRIORITY WRITE");
    const auto& locks = conn->lockedTables();
    ASSERT_EQ(locks.size(), 3u);
    EXPECT_EQ(locks[0].table, "Cartelle");
    EXPECT_FALSE(locks[0].write);
    EXPECT_EQ(locks[1].table, "Messaggi");
    EXPECT_EQ(locks[1].alias, "m");
    EXPECT_TRUE(locks[1].write);
    EXPECT_TRUE(conn->holdsWriteLock("SISTEMA"));
    EXPECT_FALSE(conn->holdsWriteLock("Messaggi"));   // only through its alias
    BXMySQLQuery(conn.get(), "unlock tables");
    EXPECT_FALSE(conn->holdsLocks());
}

} // namespace
