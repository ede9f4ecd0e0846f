/*
 * Checks dates kept as a double that counts days from 30 December 1899, with the time of day as
 * the fraction. Each table row is encoded, compared with the expected number and decoded again.
 * Other tests cover impossible dates, rounding to the millisecond and replacing the clock.
 */
#include "DateTime.h"
#include "ScopedClock.h"

#include <gtest/gtest.h>

namespace {

struct DateCase { const char* name; int y, m, d, h; double expected; };
class TDateTimeConversion : public ::testing::TestWithParam<DateCase> {};

TEST_P(TDateTimeConversion, MatchesStoredValueBothWays)
{
    const DateCase& c = GetParam();
    TDateTime v = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(c.y, c.m, c.d, c.h, 0, 0, 0, v));
    EXPECT_DOUBLE_EQ(v, c.expected);
    const auto d = orv::dt::DecodeDate(v);
    EXPECT_EQ(d.year, c.y);
    EXPECT_EQ(d.month, c.m);
    EXPECT_EQ(d.day, c.d);
    EXPECT_EQ(orv::dt::DecodeTime(v).hour, c.h);
}

// Before day zero the fraction still counts forward from midnight: -1.25 is 29 December at 06:00,
// not 28 December at 18:00. 1 March 1900 is 2 + 31 + 28 = 61, as 1900 was no leap year.
INSTANTIATE_TEST_SUITE_P(Days, TDateTimeConversion, ::testing::Values(
    DateCase{"day_zero", 1899, 12, 30, 0, 0.0},
    DateCase{"before_day_zero", 1899, 12, 29, 6, -1.25},
    DateCase{"first_of_1900", 1900, 1, 1, 0, 2.0},
    DateCase{"no_29_feb_1900", 1900, 3, 1, 0, 61.0},
    DateCase{"y2k_noon", 2000, 1, 1, 12, 36526.5},
    DateCase{"leap_day", 2024, 2, 29, 18, 45351.75}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TDateTime, RejectsDatesThatDoNotExist)
{
    // A value no call would produce, to show that a refused date or time leaves the output
    // untouched.
    TDateTime v = 7;
    EXPECT_FALSE(orv::dt::TryEncodeDate(2009, 2, 31, v));
    EXPECT_FALSE(orv::dt::TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(orv::dt::TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_EQ(v, 7);
}

TEST(TDateTime, TimeRoundsToTheMillisecondAndCarriesIntoTheDay)
{
    TDateTime v = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2009, 3, 29, 23, 59, 59, 999, v));
    EXPECT_EQ(orv::dt::DecodeTime(v).msec, 999);
    // 999 ms plus 0.6 rounds to 1000, which carries through 23:59:59 into the 30th.
    const auto next = orv::dt::DecodeDate(v + 0.6 / orv::dt::MSecsPerDay);
    EXPECT_EQ(next.day, 30);
    EXPECT_EQ(orv::dt::DayOfWeek(0), 7);   // Saturday
    EXPECT_EQ(orv::dt::DayOfWeek(1), 1);   // Sunday
}

TEST(TDateTime, ClockCanBeReplacedByTests)
{
    {
        orv::test::ScopedClock clock(40000.5);
        EXPECT_EQ(orv::dt::Now(), 40000.5);
        // 43200 seconds are half a day, so the clock stands at exactly 40001.0 and that midnight
        // already belongs to the new day.
        clock.advanceSeconds(43200);
        EXPECT_EQ(orv::dt::Today(), 40001.0);
    }
    // Leaving the block must bring the real clock back; the replaced one stood at 40001.
    EXPECT_GT(orv::dt::Now(), 45000.0);
}

} // namespace
