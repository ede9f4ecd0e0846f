/*
 * Checks that date patterns are filled in with Italian names and that short years are completed
 * from the current century. The pattern rows share one moment whose parts all differ, so a part
 * put in another's place shows.
 */
#include "ItalianDates.h"
#include "ScopedClock.h"

#include <gtest/gtest.h>

using orv::test::dateTimeAt;

namespace {

struct FormatCase { const char* name; const char* pattern; const char* text; };
class FormatItalian : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatItalian, UsesItalianNamesWhateverTheLocale)
{
    // Wednesday 1 August 2007, 09:05:03.042
    EXPECT_EQ(orv::itdate::FormatDateTime(GetParam().pattern, dateTimeAt(2007, 8, 1, 9, 5, 3, 42)), GetParam().text);
}

// "mm" is the month in "dd/mm/yy" but the minutes right after an hour, so "h:mm" gives 9:05, not
// 9:08.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatItalian, ::testing::Values(
    FormatCase{"digits", "dd-mm-yyyy hh:nn:ss", "01-08-2007 09:05:03"},
    FormatCase{"in_letters", "dd mmmm yyyy", "01 agosto 2007"},
    FormatCase{"extended", "dddd d mmmm yyyy", "mercoledì 1 agosto 2007"},
    FormatCase{"short_names", "ddd d mmm yy", "mer 1 ago 07"},
    FormatCase{"slash_kept_as_written", "dd/mm/yy - hh:nn", "01/08/07 - 09:05"},
    FormatCase{"minutes_after_hour", "h:mm", "9:05"},
    FormatCase{"milliseconds", "ss.zzz", "03.042"},
    FormatCase{"quoted_text", "'ore' hh \"e\" nn", "ore 09 e 05"},
    FormatCase{"compact", "yyyymmdd", "20070801"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItalianDates, TwoDigitYearsStayInTheCurrentCentury)
{
    // The century comes from the clock, so it is fixed: in 2024, 99 means 2099, not 1999.
    orv::test::ScopedClock clock(dateTimeAt(2024, 6, 1, 12, 0, 0));
    EXPECT_EQ(orv::itdate::ExpandTwoDigitYear(99), 2099);
    EXPECT_EQ(orv::itdate::ExpandTwoDigitYear(0), 2000);
    EXPECT_EQ(orv::itdate::ExpandTwoDigitYear(1999), 1999);
}

} // namespace
