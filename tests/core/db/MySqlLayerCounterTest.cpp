/*
 * Draws ids from the counter columns of the table Sistema and checks the numbers, the stored value
 * and the state of the connection afterwards. Called on a free connection, NextCounter locks the
 * table itself and must leave nothing locked, also when it fails. Called under the caller's locks,
 * it works inside them and keeps them, provided they cover Sistema for writing; inside a
 * transaction it refuses. Checks through db or a second connection see what other workstations
 * would see, so locks on Sistema have to be gone before the stored value is read that way.
 */
#include "MySqlLayer.h"

#include "DataLayerFixture.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

using orv::test::connectClient;
using orv::test::TestDatabase;

namespace {

class NextCounterTest : public DataLayer {
protected:
    // True when a second connection can take `lock` at once, i.e. nobody else holds those tables.
    [[nodiscard]] bool othersCanLock(const std::string& lock)
    {
        auto other = connectClient(db);
        // Bounds the wait to one second, so that a table held by the connection under test gives a
        // quick failure here instead of a long wait.
        BXMySQLQuery(other.get(), "SET SESSION lock_wait_timeout = 1");
        try {
            BXMySQLQuery(other.get(), "LOCK TABLES " + lock);
        } catch (const EMySqlError&) {
            return false;
        }
        BXMySQLQuery(other.get(), "UNLOCK TABLES");
        return true;
    }
};

TEST_F(NextCounterTest, HandsOutTheNextIdAndStoresIt)
{
    db.exec("UPDATE Sistema SET LastID_Msg = 41");
    EXPECT_EQ(NextCounter(conn.get(), "LastID_Msg"), 42);
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "42");
    EXPECT_EQ(NextCounter(conn.get(), "LastID_Msg"), 43);
    EXPECT_EQ(db.scalar("SELECT LastID_Fax FROM Sistema"), "0");   // other counters untouched

    // The change is followed by a flush, which can go out only once the table is unlocked again.
    EXPECT_TRUE(sentStatement("FLUSH TABLES"));
    EXPECT_FALSE(conn->holdsLocks());
    EXPECT_TRUE(othersCanLock("Sistema WRITE"));
}

TEST_F(NextCounterTest, RangeHandsOutConsecutiveIdsAtOnce)
{
    db.exec("UPDATE Sistema SET LastID_Msg = 41");
    // The first id of the block is returned and the last one stored: from 41, a range of 100
    // covers 42 to 141, and the next single id is 142.
    EXPECT_EQ(NextCounterRange(conn.get(), "LastID_Msg", 100), 42);
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "141");
    EXPECT_EQ(NextCounter(conn.get(), "LastID_Msg"), 142);
    EXPECT_THROW((void)NextCounterRange(conn.get(), "LastID_Msg", 0), EMySqlError);
    db.exec("UPDATE Sistema SET LastID_Msg = 2147483600");
    // 2147483600 + 48 is 2147483648, one more than an int holds. The range is refused before
    // anything is stored, so the counter keeps its value.
    EXPECT_THROW((void)NextCounterRange(conn.get(), "LastID_Msg", 48), EMySqlError);
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "2147483600");
    EXPECT_FALSE(conn->holdsLocks());
}

TEST_F(NextCounterTest, EmptySistemaRaisesAndUnlocks)
{
    db.exec("DELETE FROM Sistema");
    try {
        (void)NextCounter(conn.get(), "LastID_Msg");
        FAIL() << "no exception";
    } catch (const EMySqlError& e) {
        EXPECT_STREQ(e.what(), "Nessuna record nella tabella Sistema: impossibile continuare.");
    }
    EXPECT_FALSE(conn->holdsLocks());
    EXPECT_TRUE(othersCanLock("Sistema WRITE"));
}

TEST_F(NextCounterTest, UnknownCounterRaisesAndUnlocks)
{
    EXPECT_THROW((void)NextCounter(conn.get(), "LastID_Nessuno"), EMySqlError);
    // The counter name becomes part of the statement, so a text that is more than a single column
    // name has to be refused as well.
    EXPECT_THROW((void)NextCounter(conn.get(), "LastID_Msg = 0, VersioneDBClient"), EMySqlError);
    EXPECT_FALSE(conn->holdsLocks());
    EXPECT_TRUE(othersCanLock("Sistema WRITE"));
}

TEST_F(NextCounterTest, InsideTheCallersLocksKeepsThemAndSendsNoFlush)
{
    BXMySQLQuery(conn.get(), "LOCK TABLES Cartelle READ, Messaggi WRITE, Sistema WRITE");
    // Forgets the caller's own LOCK TABLES, so that the checks below see only what NextCounter
    // sends.
    sent.clear();

    EXPECT_EQ(NextCounter(conn.get(), "LastID_Msg"), 1);
    EXPECT_EQ(NextCounter(conn.get(), "LastID_Msg"), 2);

    EXPECT_FALSE(sentStartingWith("LOCK"));
    EXPECT_FALSE(sentStartingWith("UNLOCK"));
    EXPECT_FALSE(sentStartingWith("FLUSH"));
    EXPECT_EQ(conn->lockedTables().size(), 3u);
    EXPECT_FALSE(othersCanLock("Messaggi WRITE"));   // the server still holds them for us
    // Our own locks still work: a READ lock refuses a write.
    EXPECT_THROW(BXMySQLQuery(conn.get(), "UPDATE Cartelle SET Nome = 'x'"), EMySqlError);

    // Needed before the next line: the stored value is read over another session, which would wait
    // as long as Sistema is locked for writing.
    BXMySQLQuery(conn.get(), "UNLOCK TABLES");
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "2");
}

// A session state set up by one statement, and the exact text with which NextCounter must refuse
// in it.
struct RefusalCase {
    const char* name;
    const char* before;
    const char* message;
};

// The base fixture is already a test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NextCounterRefusal : public NextCounterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NextCounterRefusal, RaisesAndChangesNothing)
{
    BXMySQLQuery(conn.get(), GetParam().before);
    try {
        (void)NextCounter(conn.get(), "LastID_Msg");
        FAIL() << "no exception";
    } catch (const EMySqlError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    // Both are sent for each case, whichever applies, so that neither an open transaction nor a
    // table lock stands in the way of reading the counter.
    BXMySQLQuery(conn.get(), "ROLLBACK");
    BXMySQLQuery(conn.get(), "UNLOCK TABLES");
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "0");
}

// Under LOCK TABLES a session can reach only the tables it locked, and a READ lock forbids the
// update. Locking Sistema anew would drop the caller's locks, and inside a transaction it would
// commit the caller's work, so NextCounter refuses instead.
INSTANTIATE_TEST_SUITE_P(Sessions, NextCounterRefusal, ::testing::Values(
    RefusalCase{"lock_without_sistema", "LOCK TABLES Messaggi WRITE",
                "Impossibile assegnare un nuovo ID: la tabella Sistema non è bloccata in scrittura."},
    RefusalCase{"sistema_read_only", "LOCK TABLES Messaggi WRITE, Sistema READ",
                "Impossibile assegnare un nuovo ID: la tabella Sistema non è bloccata in scrittura."},
    RefusalCase{"in_transaction", "START TRANSACTION",
                "Impossibile assegnare un nuovo ID all'interno di una transazione."}),
    [](const auto& info) { return std::string(info.param.name); });

// Many workstations drawing ids at once never get the same one and skip none.
TEST(NextCounterConcurrency, EightConnectionsDrawDistinctConsecutiveIds)
{
    constexpr int workers = 8;
    constexpr int callsEach = 500;
    TestDatabase db;
    // Sized before the threads start: each worker writes only to its own element here and in
    // failures, so no mutex is needed.
    std::vector<std::vector<int>> ids(workers);
    std::vector<std::string> failures(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // An exception that left the thread function would end the whole test program, so it
            // is kept as text and reported after the join.
            try {
                auto conn = connectClient(db);
                for (int i = 0; i < callsEach; ++i)
                    ids[w].push_back(NextCounter(conn.get(), "LastID_Msg"));
            } catch (const std::exception& e) {
                failures[w] = e.what();
            }
        });
    }
    for (auto& t : threads)
        t.join();

    std::vector<int> all;
    for (int w = 0; w < workers; ++w) {
        EXPECT_EQ(failures[w], "") << "worker " << w;
        all.insert(all.end(), ids[w].begin(), ids[w].end());
    }
    std::sort(all.begin(), all.end());
    // A new database starts at 0, so 8 * 500 calls must give exactly 1 to 4000. A repeated or
    // skipped id would make the sorted list differ.
    std::vector<int> expected(workers * callsEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), std::to_string(workers * callsEach));
}

} // namespace
