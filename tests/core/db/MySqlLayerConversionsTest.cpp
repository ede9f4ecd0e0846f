// Dates and user passwords: the conversions of the data layer that need no server.

#include "MySqlLayer.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <string>

// The 3.23 scramble of the MariaDB client library (its static archive exports it): an independent
// implementation to check ours against.
extern "C" void ma_scramble_323(char* to, const char* message, const char* password);

namespace {

using namespace std::string_literals;

// --- Dates ----------------------------------------------------------------------------------------

enum class Parser { Italian, SqlDate, SqlDateTime };

// One text for one of the three parsers; expected counts only when ok is true.
struct DateCase {
    const char* name;
    Parser parser;
    const char* text;
    bool ok;
    double expected;
};

class ParseDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDate, GivesTheValueOrFalse)
{
    const DateCase& c = GetParam();
    // A value that no case expects, so that a parser which writes to its output before it fails is
    // caught below.
    TDateTime value = -999.0;
    bool ok = false;
    switch (c.parser) {
    case Parser::Italian: ok = ParseItalianDateTime(c.text, value); break;
    case Parser::SqlDate: ok = ParseSqlDate(c.text, value); break;
    case Parser::SqlDateTime: ok = ParseSqlDateTime(c.text, value); break;
    }
    EXPECT_EQ(ok, c.ok);
    if (c.ok)
        EXPECT_NEAR(value, c.expected, 1e-9);
    else
        EXPECT_EQ(value, -999.0) << "value changed on failure";
}

// A time of day is a fraction of a day: 10:11:12 is 36672 seconds, and 36672 / 86400 is about
// 0.4244.
constexpr double t101112 = (10 * 3600 + 11 * 60 + 12) / 86400.0;

// Dates count days from 1899-12-30, so 2024-03-05 is 45356. The Italian form needs date and time
// in padded fields but takes other separators; ParseSqlDate ignores a time that follows the date,
// and ParseSqlDateTime drops the fraction of a second. A zero date fails, while 1899-12-30
// succeeds with the value 0, so callers must go by the returned bool and not by the value.
INSTANTIATE_TEST_SUITE_P(Texts, ParseDate, ::testing::Values(
    DateCase{"it_ordinary",        Parser::Italian, "05-03-2024 10:11:12", true, 45356 + t101112},
    DateCase{"it_last_second",     Parser::Italian, "31-12-2023 23:59:58", true, 45291 + 86398 / 86400.0},
    DateCase{"it_leap_day",        Parser::Italian, "29-02-2024 00:00:00", true, 45351},
    DateCase{"it_other_separators", Parser::Italian, "05/03/2024T10.11.12", true, 45356 + t101112},
    DateCase{"it_31_february",     Parser::Italian, "31-02-2024 10:00:00", false, 0},
    DateCase{"it_29_february_2023", Parser::Italian, "29-02-2023 10:00:00", false, 0},
    DateCase{"it_zero",            Parser::Italian, "00-00-0000 00:00:00", false, 0},
    DateCase{"it_empty",           Parser::Italian, "", false, 0},
    DateCase{"it_date_only",       Parser::Italian, "05-03-2024", false, 0},
    DateCase{"it_letters",         Parser::Italian, "0a-03-2024 10:11:12", false, 0},
    DateCase{"it_hour_24",         Parser::Italian, "05-03-2024 24:00:00", false, 0},
    DateCase{"it_minute_60",       Parser::Italian, "05-03-2024 10:60:00", false, 0},
    DateCase{"it_signed_field",    Parser::Italian, "+5-03-2024 10:11:12", false, 0},
    DateCase{"sql_date",           Parser::SqlDate, "2024-03-05", true, 45356},
    DateCase{"sql_date_of_datetime", Parser::SqlDate, "2024-03-05 10:11:12", true, 45356},
    DateCase{"sql_date_day_zero",  Parser::SqlDate, "1899-12-30", true, 0},
    DateCase{"sql_date_zero",      Parser::SqlDate, "0000-00-00", false, 0},
    DateCase{"sql_date_unpadded",  Parser::SqlDate, "2024-3-5", false, 0},
    DateCase{"sql_date_month_13",  Parser::SqlDate, "2024-13-01", false, 0},
    DateCase{"sql_date_empty",     Parser::SqlDate, "", false, 0},
    DateCase{"sql_datetime",       Parser::SqlDateTime, "2024-03-05 10:11:12", true, 45356 + t101112},
    DateCase{"sql_datetime_fraction", Parser::SqlDateTime, "2024-03-05 10:11:12.999", true, 45356 + t101112},
    DateCase{"sql_datetime_before_day_zero", Parser::SqlDateTime, "1899-12-29 06:00:00", true, -1.25},
    DateCase{"sql_datetime_zero",  Parser::SqlDateTime, "0000-00-00 00:00:00", false, 0},
    DateCase{"sql_datetime_date_only", Parser::SqlDateTime, "2024-03-05", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatSqlDates, WritesServerForms)
{
    EXPECT_EQ(FormatSqlDate(45356 + t101112), "2024-03-05");
    EXPECT_EQ(FormatSqlDateTime(45356 + t101112), "2024-03-05 10:11:12");
    EXPECT_EQ(FormatSqlDateTime(45356 + 15 * 3600 / 86400.0), "2024-03-05 15:00:00");   // 24-hour clock
    // Before day zero the fraction still counts forward from midnight: -1.25 is day -1,
    // 1899-12-29, plus a quarter of a day, 06:00. Plain subtraction would give 1899-12-28 18:00.
    EXPECT_EQ(FormatSqlDateTime(-1.25), "1899-12-29 06:00:00");
    // 0.4 ms before midnight rounds up, and the carry must reach the date: the result is the next
    // day at 00:00:00, not the old day with hour 24.
    EXPECT_EQ(FormatSqlDateTime(45357 - 0.4 / 86400000.0), "2024-03-06 00:00:00");   // rounds to the ms

    TDateTime back = 0;
    // The text holds whole seconds, so a value comes back unchanged only if it has no smaller
    // part; 86398 seconds is 23:59:58.
    ASSERT_TRUE(ParseSqlDateTime(FormatSqlDateTime(45291 + 86398 / 86400.0), back));
    EXPECT_NEAR(back, 45291 + 86398 / 86400.0, 1e-9);
}

// --- User passwords -------------------------------------------------------------------------------

std::string libraryScramble(const std::string& password, const char* seed)
{
    // Larger than the result and zeroed; only the first eight characters, the length of a 3.23
    // scramble, are compared.
    char out[32] = {};
    ma_scramble_323(out, seed, password.c_str());
    return std::string(out, 8);
}

struct PasswordCase {
    const char* name;
    std::string password;
};

class PasswordVector : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordVector, MatchesTheClientLibrarysScramble)
{
    // Two seeds, so that an encoding which ignored its seed argument could not match the library
    // both times.
    for (const char* seed : {DatabaseAccount::defaultPasswordSeed, "Orologio"}) {
        const AnsiString encoded = EncodeUserPassword(GetParam().password, seed);
        EXPECT_EQ(encoded, libraryScramble(GetParam().password, seed)) << seed;
        ASSERT_EQ(encoded.size(), 8u);
        // The scramble uses only the 32 characters from '@' (64) to '_' (95), so an encoded
        // password is plain ASCII whatever bytes went in.
        for (char ch : encoded)
            EXPECT_TRUE(ch >= 64 && ch <= 95) << int(ch);
    }
}

// Bytes above 127 are here because char may be signed: hashed as negative numbers they would give
// another result than the library's. A password of blanks alone is not an empty one and still
// encodes to eight characters.
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordVector, ::testing::Values(
    PasswordCase{"one_letter", "a"},
    PasswordCase{"word", "segreto"},
    PasswordCase{"accented_byte", "Perché"},
    PasswordCase{"upper_half", "\xC0\xFF\x80\x9F"},
    PasswordCase{"inner_blanks", "con spazi\tdentro"},
    PasswordCase{"only_blanks", "   "},
    PasswordCase{"long", std::string(200, 'z')}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty password is a case of its own: it is stored as an empty text, not as the scramble of
// nothing. A check must therefore refuse when just one side is empty, in both directions.
TEST(UserPassword, EmptyEncodesToEmptyAndMatchesOnlyEmpty)
{
    orv::test::TempHome home;
    EXPECT_EQ(EncodeUserPassword(""), "");
    EXPECT_TRUE(CheckUserPassword("", ""));
    EXPECT_FALSE(CheckUserPassword("x", ""));
    EXPECT_FALSE(CheckUserPassword("", EncodeUserPassword("x")));
}

TEST(UserPassword, ChecksByteForByte)
{
    // A home without machine.ini, so that encoding and checking both use the default seed and not
    // that of the machine running the test.
    orv::test::TempHome home;
    const AnsiString stored = EncodeUserPassword("Segreto");
    EXPECT_TRUE(CheckUserPassword("Segreto", stored));
    EXPECT_FALSE(CheckUserPassword("segreto", stored));
    // Blanks do not count in the 3.23 hash: stored passwords have always matched this way.
    EXPECT_TRUE(CheckUserPassword("Seg reto", stored));
}

// Stored passwords of every installation depend on the default seed word: it never changes.
TEST(UserPassword, DefaultSeedIsFixed)
{
    // The literal word below is repeated on purpose: compared with the constant alone, the test
    // would still pass after the constant changed.
    orv::test::TempHome home;
    EXPECT_STREQ(DatabaseAccount::defaultPasswordSeed, "Mercurio");
    EXPECT_EQ(EncodeUserPassword("segreto"), libraryScramble("segreto", "Mercurio"));
}

TEST(UserPassword, SeedComesFromTheMachineSettings)
{
    orv::test::TempHome home;
    orv::test::writeFile(home.etc() / "machine.ini", "[Database]\r\nPasswordSeed=Orologio\r\n");
    EXPECT_EQ(EncodeUserPassword("segreto"), libraryScramble("segreto", "Orologio"));

    // A seed that does not qualify raises instead of falling back to the default, which would
    // encode passwords that match nothing stored. The rule holds for a seed from the settings and
    // for one passed as an argument; the eight letters of "Orologio" pass, five letters do not,
    // nor do eight characters with a digit.
    orv::test::writeFile(home.etc() / "machine.ini", "[Database]\r\nPasswordSeed=corto\r\n");
    EXPECT_THROW((void)EncodeUserPassword("segreto"), EOrvanto);
    EXPECT_THROW((void)EncodeUserPassword("segreto", "Mercuri0"), EOrvanto);
}

} // namespace
