#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "ScopedClock.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using orv::test::TestDatabase;

namespace {

constexpr double secondsPerDay = 86400.0;

TEST(ServerNow, AgreesWithTheServerClockNotTheLocalOne)
{
    TestDatabase db;
    const auto conn = orv::test::connectClient(db);
    ASSERT_TRUE(conn);
    // A local clock far from the server's shows which of the two was read.
    orv::test::ScopedClock clock(36892.5);  // 1 January 2001, noon
    const TDateTime fromServer = ServerNow(conn.get());
    TDateTime reference = 0;
    ASSERT_TRUE(ParseSqlDateTime(db.scalar("SELECT NOW()"), reference));
    EXPECT_LT(std::fabs(fromServer - reference) * secondsPerDay, 2.0);
}

TEST(ServerNow, WithoutConnectionRaises)
{
    EXPECT_THROW((void)ServerNow(nullptr), EMySqlError);
}

} // namespace
