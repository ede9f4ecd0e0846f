// SQL literals: escaping and whole values, no server needed.

#include "SqlLiterals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

// --- Escaping -------------------------------------------------------------------------------------

struct EscapeCase {
    // Becomes the suffix of the test name, where googletest takes only letters, digits and
    // underscores, unique within the suite.
    const char* name;
    // A std::string and not a C string, because a case may hold a NUL byte, at which a C string
    // would end.
    std::string input;
    std::string expected;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, WritesTheBackslashForms)
{
    EXPECT_EQ(EscapeSqlText(GetParam().input), GetParam().expected);
    EXPECT_EQ(EscapeSqlStr(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, Escape, ::testing::Values(
    EscapeCase{"empty",          "", ""},
    EscapeCase{"quote",          "a'b", "a\\'b"},
    EscapeCase{"nul",            "\0"s, "\\0"},
    EscapeCase{"controls",       "\t\n\r\x1A", "\\t\\n\\r\\Z"},
    EscapeCase{"double_quote",   "\"x\"", "\\\"x\\\""},
    EscapeCase{"backslash",      "C:\\dir", "C:\\\\dir"},
    EscapeCase{"accents_kept",   "Perché è", "Perché è"},
    EscapeCase{"other_controls", "\x01\x7F\x1B", "\x01\x7F\x1B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EscapeBuffer, TerminatesAndCountsWithoutTheNul)
{
    const std::string src = "\0'\\"s;
    // Worst case: each of the 3 source bytes becomes two, plus one for the closing NUL, so 7.
    char dest[2 * 3 + 1];
    // Filled with a byte other than NUL, so the check of all 7 bytes passes only if the function
    // itself writes the terminator at index 6.
    std::fill(std::begin(dest), std::end(dest), 'x');
    EXPECT_EQ(EscapeSqlBuffer(dest, src.data(), src.size()), 6u);
    EXPECT_EQ(std::string(dest, 7), "\\0\\'\\\\"s + '\0');
}

struct LiteralCase {
    const char* name;
    // Built by the function under test while the cases are set up; the test body only compares
    // texts.
    std::string literal;
    std::string expected;
};

class Literal : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(Literal, IsOneWholeSqlValue)
{
    EXPECT_EQ(GetParam().literal, GetParam().expected);
}

// Texts, letters and flags carry their own quotes, integers stand bare. A flag that is off is a
// quoted blank, not an empty text.
INSTANTIATE_TEST_SUITE_P(Kinds, Literal, ::testing::Values(
    LiteralCase{"text",          sqlText("l'ora"), "'l\\'ora'"},
    LiteralCase{"empty_text",    sqlText(""), "''"},
    LiteralCase{"text_with_nul", sqlText("a\0b"s), "'a\\0b'"},
    LiteralCase{"negative_int",  sqlInt(-2147483648LL), "-2147483648"},
    LiteralCase{"appended_ints", [] {
        AnsiString sql = "IN (";
        // INT64_MIN has no positive counterpart, so code that negates before printing would
        // overflow. The comma after the last number is expected, as the loop adds one after each
        // value.
        for (const std::int64_t v : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, std::int64_t{42}, INT64_MAX}) {
            appendSqlInt(sql, v);
            sql += ',';
        }
        return sql;
    }(), "IN (-9223372036854775808,-1,0,42,9223372036854775807,"},
    LiteralCase{"letter",        sqlLetter('I'), "'I'"},
    LiteralCase{"quote_letter",  sqlLetter('\''), "'\\''"},
    LiteralCase{"flag_on",       sqlFlag(true), "'S'"},
    LiteralCase{"flag_off",      sqlFlag(false), "' '"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
