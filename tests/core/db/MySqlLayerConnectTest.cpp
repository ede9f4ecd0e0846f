/*
 * Connects clients to a test server and checks what the connection carries, and what the caller is
 * left with when connecting fails. ConnectDatabase is given its account, while
 * ConnectDefaultDatabase relies on the machine settings, the ones ReadDatabaseAccount takes from
 * machine.ini; tests that depend on those settings create a TempHome before they write the file or
 * connect. Both functions fill a unique_ptr and an error text and report success as a bool. The
 * shared client slot outlives a single test, so the test that fills it also empties it.
 */
#include "MySqlLayer.h"

#include "FileModes.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <string>

using orv::test::TempHome;
using orv::test::TestDatabase;

namespace {

// FormatMySqlError puts this before the text of a failure. When the server refused, its number and
// a dash come next, as in "1045 - ".
const char* const errorHeader = "\r\n\r\nMySQL Fatal Error\r\n===========\r\n";

struct TimeoutCase {
    const char* name;
    int ms;
    unsigned seconds;
};

class ConnectTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(ConnectTimeout, IsPassedInWholeSeconds)
{
    TestDatabase db(TestDatabase::Content::Empty);
    std::unique_ptr<TMySQLClient> conn;
    // Not empty at the start, so that the check below proves that a successful connection clears
    // the text of an earlier failure.
    AnsiString error = "old";
    ASSERT_TRUE(ConnectDatabase(conn, GetParam().ms, db.settings().host, orv::test::testAccount(db.settings()),
                                db.name(), error))
        << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(conn->connectTimeoutSeconds(), GetParam().seconds);
    EXPECT_TRUE(conn->isConnected());
    EXPECT_EQ(conn->databaseName(), db.name());
}

// Milliseconds are cut to whole seconds, not rounded: 8500 gives 8 and 999 gives 0. A negative
// time becomes 0; converted straight to unsigned, it would turn into a huge one.
INSTANTIATE_TEST_SUITE_P(Values, ConnectTimeout, ::testing::Values(
    TimeoutCase{"ms_999", 999, 0},
    TimeoutCase{"ms_1000", 1000, 1},
    TimeoutCase{"ms_8500", 8500, 8},
    TimeoutCase{"negative", -5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Every connection waits for other workstations as long as the program chose, not as long as the
// server would (a day for a table, 50 s for a row), also after a reconnect.
struct WaitsCase {
    const char* name;
    TLockWaits waits;
    long long tables;
    long long rows;
};

class SessionWaits : public ::testing::TestWithParam<WaitsCase> {};

TEST_P(SessionWaits, AreTheProgramsOwn)
{
    TestDatabase db(TestDatabase::Content::Empty);
    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    ASSERT_TRUE(ConnectDatabase(conn, 3000, db.settings().host, orv::test::testAccount(db.settings()), db.name(),
                                error, ServerTrust::Own, GetParam().waits))
        << error;
    // Asks the server for the values its session really uses, so a setting that the client merely
    // remembered would not pass. The same question is put again after the reconnect.
    const auto waits = [&] {
        return LookupString(conn.get(), "SELECT CONCAT(@@SESSION.lock_wait_timeout, ' ', "
                                        "@@SESSION.innodb_lock_wait_timeout) AS Attese", "Attese");
    };
    const std::string expected = std::to_string(GetParam().tables) + " " + std::to_string(GetParam().rows);
    EXPECT_EQ(waits(), expected);

    // The server drops the connection; the next statement's reconnect sets the waits again.
    auto other = orv::test::connectClient(db);
    // Read before the kill: it names the session to end, and the different number at the end of
    // the test proves that the waits were read over a new connection.
    const int id = LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS Id", "Id");
    BXMySQLQuery(other.get(), "KILL " + sqlInt(id));
    std::string after;
    ASSERT_TRUE(orv::test::waitUntil([&] {
        try {   // a statement sent before the client saw the end of the connection fails
            after = waits();
            return true;
        } catch (const EMySqlError&) {
            return false;
        }
    }));
    EXPECT_EQ(after, expected);
    EXPECT_NE(LookupInteger(conn.get(), "SELECT CONNECTION_ID() AS Id", "Id"), id);
}

// Only the row wait differs between the two kinds of program; the table wait is
// interactiveLockWait for both.
INSTANTIATE_TEST_SUITE_P(Programs, SessionWaits, ::testing::Values(
    WaitsCase{"windows", TLockWaits::Interactive, interactiveLockWait.count(), interactiveLockWait.count()},
    WaitsCase{"background", TLockWaits::Background, interactiveLockWait.count(), backgroundRowLockWait.count()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Connect, RefusalGivesTheErrorTextWithoutThePassword)
{
    TestDatabase db(TestDatabase::Content::Empty);
    auto account = orv::test::testAccount(db.settings());
    account.password = "Sbagliata-7Qx";
    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    EXPECT_FALSE(ConnectDatabase(conn, 3000, db.settings().host, account, db.name(), error));
    // A search that may start only at position 0 is a prefix test: the number must follow the
    // header directly.
    EXPECT_EQ(error.rfind(std::string(errorHeader) + "1045 - ", 0), 0u) << error;
    EXPECT_EQ(error.find("Sbagliata"), std::string::npos);
    ASSERT_TRUE(conn);   // the object stays, not connected
    EXPECT_FALSE(conn->isConnected());

    DisconnectDatabase(conn);
    EXPECT_FALSE(conn);
    DisconnectDatabase(conn);   // nothing to do
}

TEST(Connect, DefaultDatabaseUsesTheMachineAccount)
{
    TempHome home;
    TestDatabase db;
    orv::test::writeMachineAccount(home, db.settings());

    AnsiString error;
    ASSERT_TRUE(ConnectDefaultDatabase(SharedMySQLClientSlot(), 3000, db.settings().host, error, db.name())) << error;
    // The shared pointer is a view of what the slot owns, so it becomes null as soon as the slot
    // is disconnected.
    ASSERT_EQ(SharedMySQLClient(), SharedMySQLClientSlot().get());
    EXPECT_EQ(LookupInteger(SharedMySQLClient(), "SELECT COUNT(*) AS n FROM Sistema", "n"), 1);
    DisconnectDatabase(SharedMySQLClientSlot());
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST(Connect, BlankDatabaseNameMeansOrvanto)
{
    TempHome home;
    TestDatabase db(TestDatabase::Content::Empty);
    orv::test::writeMachineAccount(home, db.settings());

    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    // The server may or may not have a database of this name, so both outcomes are accepted.
    // Either way the blanks must have turned into the default name, seen in the client after a
    // success and in the error text after a refusal.
    if (ConnectDefaultDatabase(conn, 3000, db.settings().host, error, "  "))
        EXPECT_EQ(conn->databaseName(), "Orvanto");
    else
        EXPECT_NE(error.find("'Orvanto'"), std::string::npos) << error;
}

TEST(Connect, AccountDefaultsWithoutMachineSettings)
{
    TempHome home;
    const DatabaseAccount a = ReadDatabaseAccount();
    EXPECT_EQ(a.user, "OrvantoUser");
    EXPECT_EQ(a.password, "");
    EXPECT_EQ(a.port, 3306u);
    EXPECT_EQ(a.socket, "");
    EXPECT_EQ(a.passwordSeed, "Mercurio");

    // Section and key names match in lower case too. Port 70000 is above 65535, the highest there
    // is, so it alone falls back to 3306 while the user from the same file is kept.
    orv::test::writeFile(home.etc() / "machine.ini", "[database]\r\nuser=Ufficio\r\nPort=70000\r\n");
    const DatabaseAccount b = ReadDatabaseAccount();
    EXPECT_EQ(b.user, "Ufficio");
    EXPECT_EQ(b.port, 3306u);   // out of range
}

// Machine settings that are there but may not be read are no defaults: the connection fails with
// the file and the group to join, before the server is asked with a wrong account.
TEST(Connect, UnreadableMachineSettingsFailNamingFileAndGroup)
{
    TempHome home;
    orv::test::writeUnreadableFile(home.etc() / "machine.ini", "[Database]\r\nUser=Ufficio\r\n");
    const orv::test::ScopedFileModesBind modes;
    EXPECT_THROW((void)ReadDatabaseAccount(), EOrvanto);
    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    EXPECT_FALSE(ConnectDefaultDatabase(conn, 3000, "127.0.0.1", error, "Orvanto"));
    // No client is created here, unlike after a refusal by the server, which leaves an unconnected
    // object. Callers have to allow for both.
    EXPECT_EQ(conn, nullptr);
    EXPECT_NE(error.find((home.etc() / "machine.ini").string()), std::string::npos) << error;
    EXPECT_NE(error.find("deve far parte del gruppo \"orvanto\""), std::string::npos) << error;
}

TEST(Connect, ErrorTexts)
{
    // A null client is allowed: with no server error to quote, the given text follows the header
    // directly.
    EXPECT_EQ(FormatMySqlError(nullptr, "Testo"), std::string(errorHeader) + "Testo");
    try {
        RaiseMySqlError(nullptr, "Testo");
    } catch (const EMySqlError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(errorHeader) + "Testo");
    }
}

} // namespace
