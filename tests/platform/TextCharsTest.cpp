// Blanks and letter case of Windows-1252 bytes: the one definition every parser uses.

#include "TextChars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using orv::chars::Blanks;

struct TrimCase {
    const char* name;
    std::string input;
    Blanks kind;
    std::string expected;
};

class TrimBlanks : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBlanks, DropsOnlyTheBlanksOfItsKind)
{
    const TrimCase& c = GetParam();
    EXPECT_EQ(std::string(orv::chars::trimBlanks(c.input, c.kind)), c.expected);
    EXPECT_EQ(orv::chars::isBlankText(c.input, c.kind), c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrimBlanks, ::testing::Values(
    TrimCase{"empty",                 "", Blanks::Controls, ""},
    TrimCase{"all_blank",             " \t\r\n", Blanks::Controls, ""},
    TrimCase{"controls_and_nul",      "\0\x1F a b\x01"s, Blanks::Controls, "a b"},
    TrimCase{"del_and_nbsp_are_data", "\x7F" "a\xA0", Blanks::Controls, "\x7F" "a\xA0"},
    TrimCase{"tabs_kept_by_spaces",   "\t a \t", Blanks::Spaces, "\t a \t"},
    TrimCase{"spaces_of_a_field",     "  ROSSI   ", Blanks::Spaces, "ROSSI"},
    TrimCase{"line_end_is_data",      " \tvalore\r", Blanks::SpacesAndTabs, "valore\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LetterCase, AsciiTouchesOnlyAsciiLetters)
{
    EXPECT_EQ(orv::chars::upperAscii("àbz-AZ[`{"), "àBZ-AZ[`{");
    EXPECT_EQ(orv::chars::lowerAscii("ÀBZ-az@["), "Àbz-az@[");
    EXPECT_TRUE(orv::chars::sameTextAscii("Clienti.DBF", "CLIENTI.dbf"));
    EXPECT_FALSE(orv::chars::sameTextAscii("perché", "PERCHÉ"));
}

TEST(LetterCase, Windows1252PairsEveryAccentedLetter)
{
    EXPECT_EQ(orv::chars::upper1252("àèéìòù šœžÿ ß÷µ"), "ÀÈÉÌÒÙ ŠŒŽŸ ß÷µ");
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char upper = orv::chars::upper1252(c);
        if (upper != c) {
            EXPECT_EQ(orv::chars::lower1252(upper), c) << b;
        }
    }
    EXPECT_TRUE(orv::chars::sameText1252("perché", "PERCHÉ"));
    EXPECT_FALSE(orv::chars::sameText1252("×", "÷"));
}

TEST(Digits, DecimalAndHexadecimalAsciiOnly)
{
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::string digits = "0123456789abcdef";
        const auto at = digits.find(orv::chars::lowerAscii(c));
        EXPECT_EQ(orv::chars::hexDigitValue(c), at == std::string::npos ? -1 : static_cast<int>(at)) << b;
        EXPECT_EQ(orv::chars::isDigitAscii(c), b >= '0' && b <= '9') << b;
    }
}

} // namespace
