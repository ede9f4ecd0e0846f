/*
 * Checks how two text columns of the Sistema row become settings: the fax prefixes, read as a list
 * or as the first entry alone, and the flag behind the global SaldoriaMode. The tests rewrite a
 * column through db and then call the reader on conn, so a reader has to fetch the value again at
 * each call.
 */
#include "AppInfo.h"
#include "MySqlLayer.h"
#include "SistemaOptions.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class SistemaOptions : public ::testing::Test {
protected:
    void SetUp() override { conn = orv::test::connectClient(db); }
    void TearDown() override
    {
        DisconnectDatabase(conn);
        // LeggiPartic sets this global, so without the reset one test's value would reach the
        // next.
        SaldoriaMode = false;
    }

    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(SistemaOptions, PrefixesSplitAtCrWithMarkersEmpty)
{
    db.exec("UPDATE Sistema SET FaxPrefissoCentr = '0\\r\\nVuoto\\r\\n 02 \\r\\n'");
    std::vector<AnsiString> prefixes{"stale"};
    LeggiFaxPrefissiCentr(conn.get(), prefixes);
    EXPECT_EQ(prefixes, (std::vector<AnsiString>{"0", "", "02"}));
    AnsiString first = "stale";
    LeggiFaxPrefissoCentr(conn.get(), first);
    EXPECT_EQ(first, "0");

    db.exec("UPDATE Sistema SET FaxPrefissoCentr = ''");
    LeggiFaxPrefissiCentr(conn.get(), prefixes);
    EXPECT_TRUE(prefixes.empty());
    LeggiFaxPrefissoCentr(conn.get(), first);
    EXPECT_EQ(first, "");
}

TEST_F(SistemaOptions, CustomerFlagIgnoresCase)
{
    db.exec("UPDATE Sistema SET Partic = 'saldoria'");
    LeggiPartic(conn.get());
    EXPECT_TRUE(SaldoriaMode);
    db.exec("UPDATE Sistema SET Partic = 'SALDORIA2'");
    LeggiPartic(conn.get());
    EXPECT_FALSE(SaldoriaMode);
}

} // namespace
