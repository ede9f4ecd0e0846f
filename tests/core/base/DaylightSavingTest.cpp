/*
 * Checks the daylight saving routines under time zones that are installed for the length of a
 * scope. A zone comes either from rules in the Windows form or from the time-zone database, and
 * the routines must answer alike for both. The expected values are local times of the installed
 * zone, apart from the UTC input of UTCToLocalTime.
 */
#include "DaylightSaving.h"
#include "Errors.h"
#include "ScopedClock.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace orv::dt;
using orv::test::dateTimeAt;
using orv::test::ScopedTimeZone;

namespace {

// A TDateTime counts in days, so an hour is a fraction of one and offsets are compared as
// floating-point numbers.
constexpr TDateTime oneHour = 1.0 / 24.0;

using orv::test::centralEurope;

// The same rules from both sources: fixed Windows-form rules and the time-zone database.
enum class Source { WindowsRules, Rome };

// The zone stays installed while the caller holds the pointer, so the result must be kept in a
// variable.
std::unique_ptr<ScopedTimeZone> install(Source source)
{
    if (source == Source::WindowsRules)
        return std::make_unique<ScopedTimeZone>(centralEurope());
    const QTimeZone rome("Europe/Rome");
    // An ASSERT macro returns without a value and cannot be used in a function that returns one;
    // hence EXPECT.
    EXPECT_TRUE(rome.isValid()) << "tzdata is missing";
    return std::make_unique<ScopedTimeZone>(rome);
}

struct DstCase {
    const char* name;
    TDateTime when;
    bool daylight;
};

class CentralEurope2009 : public ::testing::TestWithParam<std::tuple<Source, DstCase>> {};

// The end is given on the daylight clock: on 25 October 02:59:59 still counts as daylight and
// 03:00:00 does not. The hour from 02:00 that occurs twice that night is therefore read as
// daylight time.
TEST_P(CentralEurope2009, DaylightPeriodStartIncludedEndExcluded)
{
    const auto& [source, c] = GetParam();
    const auto zone = install(source);
    EXPECT_EQ(IsDaylightSavingTime(c.when), c.daylight);
    EXPECT_DOUBLE_EQ(UTCOffset(c.when), c.daylight ? 2 * oneHour : oneHour);
}

// Combine runs the seven moments under both sources, giving fourteen tests.
INSTANTIATE_TEST_SUITE_P(Boundaries, CentralEurope2009, ::testing::Combine(
    ::testing::Values(Source::WindowsRules, Source::Rome),
    ::testing::Values(
        DstCase{"january", dateTimeAt(2009, 1, 15, 12), false},
        DstCase{"july", dateTimeAt(2009, 7, 15, 12), true},
        DstCase{"before_start", dateTimeAt(2009, 3, 29, 1, 59, 59), false},
        DstCase{"at_start", dateTimeAt(2009, 3, 29, 2, 0, 0), true},
        DstCase{"before_end", dateTimeAt(2009, 10, 25, 2, 59, 59), true},
        DstCase{"at_end", dateTimeAt(2009, 10, 25, 3, 0, 0), false},
        DstCase{"december", dateTimeAt(2009, 12, 31, 23, 59, 59), false})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Source::Rome ? "rome_" : "rules_") +
               std::get<1>(info.param).name;
    });

TEST(DaylightSaving, GetDSTInfoGivesTheSamePeriodFromBothSources)
{
    for (const Source source : {Source::WindowsRules, Source::Rome}) {
        const auto zone = install(source);
        TDateTime start = 0;
        TDateTime end = 0;
        TDateTime offset = 0;
        // The outputs start at zero, so a call that returned true without filling them would fail
        // below.
        ASSERT_TRUE(GetDSTInfo(2009, start, end, offset));
        EXPECT_DOUBLE_EQ(start, dateTimeAt(2009, 3, 29, 2));
        EXPECT_DOUBLE_EQ(end, dateTimeAt(2009, 10, 25, 3));
        EXPECT_DOUBLE_EQ(offset, oneHour);
    }
}

// `wasDST` is the state noted with the time earlier; the routine compares it with the state the
// zone has at `when`.
struct CorrectCase {
    const char* name;
    bool wasDST;
    TDateTime when;
    TDateTime expected;
};

class CorrectDST : public ::testing::TestWithParam<CorrectCase> {};

// Noon noted under daylight time but falling in January becomes 11:00. Noon noted under standard
// time but falling in July becomes 13:00. With equal states nothing moves.
TEST_P(CorrectDST, MovesOneHourOnlyWhenTheStatesDiffer)
{
    const CorrectCase& c = GetParam();
    const ScopedTimeZone zone(centralEurope());
    EXPECT_DOUBLE_EQ(CorrectDSTOffset(c.wasDST, c.when), c.expected);
}

INSTANTIATE_TEST_SUITE_P(States, CorrectDST, ::testing::Values(
    CorrectCase{"was_daylight_now_standard", true, dateTimeAt(2009, 1, 10, 12), dateTimeAt(2009, 1, 10, 11)},
    CorrectCase{"was_standard_now_daylight", false, dateTimeAt(2009, 7, 10, 12), dateTimeAt(2009, 7, 10, 13)},
    CorrectCase{"both_daylight", true, dateTimeAt(2009, 7, 10, 12), dateTimeAt(2009, 7, 10, 12)},
    CorrectCase{"both_standard", false, dateTimeAt(2009, 1, 10, 12), dateTimeAt(2009, 1, 10, 12)}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule lists month, weekday with Sunday as 0, week of the month, hour, minute and second. Week
// 5 means the last such weekday of the month.
struct TransitionCase {
    const char* name;
    int year;
    TSystemTime rule;
    TDateTime expected;
};

class Transition : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(Transition, FallsOnTheRulesDay)
{
    const TransitionCase& c = GetParam();
    EXPECT_DOUBLE_EQ(TransitionDate(c.year, c.rule), c.expected);
}

// 1 March 2009 is a Sunday, so week 1 gives the 1st itself and week 2 gives 1 + 7, the 8th. A
// count that skipped a matching first day would be a week late.
INSTANTIATE_TEST_SUITE_P(Rules, Transition, ::testing::Values(
    TransitionCase{"last_sunday_of_march", 2009, {3, 0, 5, 2, 0, 0, 0}, dateTimeAt(2009, 3, 29, 2)},
    // 31 January 2011 is a Monday: the last Monday is the month's last day itself.
    TransitionCase{"last_weekday_is_last_day", 2011, {1, 1, 5, 4, 30, 0, 0}, dateTimeAt(2011, 1, 31, 4, 30)},
    TransitionCase{"last_day_of_leap_february", 2024, {2, 4, 5, 0, 0, 0, 0}, dateTimeAt(2024, 2, 29)},
    TransitionCase{"first_weekday_is_first_day", 2009, {3, 0, 1, 2, 0, 0, 0}, dateTimeAt(2009, 3, 1, 2)},
    TransitionCase{"second_sunday_of_march", 2009, {3, 0, 2, 2, 0, 0, 0}, dateTimeAt(2009, 3, 8, 2)},
    TransitionCase{"fourth_saturday", 2009, {10, 6, 4, 23, 59, 59, 0}, dateTimeAt(2009, 10, 24, 23, 59, 59)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DaylightSaving, InvalidRulesAreRefused)
{
    // The values lie just past their ranges: month 13, weekday 7, week 6.
    EXPECT_THROW((void)TransitionDate(2009, {13, 0, 5, 2, 0, 0, 0}), EOrvanto);
    EXPECT_THROW((void)TransitionDate(2009, {3, 7, 5, 2, 0, 0, 0}), EOrvanto);
    EXPECT_THROW((void)TransitionDate(2009, {3, 0, 6, 2, 0, 0, 0}), EOrvanto);
    TTimeZoneInformation bad = centralEurope();
    bad.StandardDate.wHour = 24;
    // The bad hour is refused when the rules are built, before a date is asked for.
    EXPECT_THROW(WindowsTimeZoneRules{bad}, EOrvanto);
}

TEST(DaylightSaving, ZoneWithoutDaylightTimeKeepsItsStandardOffset)
{
    {
        // The inner scope ends Tokyo's zone before India's is installed.
        const ScopedTimeZone tokyo(QTimeZone("Asia/Tokyo"));
        EXPECT_FALSE(IsDaylightSavingTime(dateTimeAt(2009, 7, 15, 12)));
        EXPECT_DOUBLE_EQ(UTCOffset(dateTimeAt(2009, 7, 15, 12)), 9 * oneHour);
        EXPECT_DOUBLE_EQ(UTCToLocalTime(dateTimeAt(2009, 7, 15, 12)), dateTimeAt(2009, 7, 15, 21));
        EXPECT_DOUBLE_EQ(CorrectDSTOffset(false, dateTimeAt(2009, 7, 15, 12)), dateTimeAt(2009, 7, 15, 12));
    }
    TTimeZoneInformation india;
    // Bias is the number of minutes added to local time to get UTC, so zones east of Greenwich are
    // negative: -330 gives an offset of +5.5 hours.
    india.Bias = -330;
    const ScopedTimeZone zone(india);
    EXPECT_FALSE(IsDaylightSavingTime(dateTimeAt(2009, 7, 15, 12)));
    EXPECT_DOUBLE_EQ(UTCOffset(dateTimeAt(2009, 7, 15, 12)), 5.5 * oneHour);
}

TEST(DaylightSaving, UnknownZoneHasNoDaylightTimeAndNoOffset)
{
    // The database does not know this name. The routines must then report no daylight time and a
    // zero offset instead of throwing.
    const ScopedTimeZone zone(QTimeZone("Nowhere/Atlantis"));
    TDateTime start = 0;
    TDateTime end = 0;
    TDateTime offset = 0;
    EXPECT_FALSE(GetDSTInfo(2009, start, end, offset));
    EXPECT_FALSE(IsDaylightSavingTime(dateTimeAt(2009, 7, 15, 12)));
    EXPECT_DOUBLE_EQ(UTCOffset(dateTimeAt(2009, 7, 15, 12)), 0.0);
}

TEST(DaylightSaving, PeriodAcrossTheNewYearNeverCounts)
{
    // Southern hemisphere: daylight time from October to April. Kept as the routines always did.
    TTimeZoneInformation sydney;
    sydney.Bias = -600;
    // Daylight time starts in October and ends in April, so within one calendar year the start
    // lies after the end. January and November are expected to read as standard time, with 10
    // hours from the bias of -600.
    sydney.DaylightDate = {10, 0, 1, 2, 0, 0, 0};
    sydney.StandardDate = {4, 0, 1, 3, 0, 0, 0};
    const auto check = [] {
        EXPECT_FALSE(IsDaylightSavingTime(dateTimeAt(2009, 1, 15, 12)));
        EXPECT_FALSE(IsDaylightSavingTime(dateTimeAt(2009, 11, 15, 12)));
        EXPECT_DOUBLE_EQ(UTCOffset(dateTimeAt(2009, 1, 15, 12)), 10 * oneHour);
    };
    {
        const ScopedTimeZone zone(sydney);
        check();
    }
    const ScopedTimeZone zone(QTimeZone("Australia/Sydney"));
    check();
}

} // namespace
