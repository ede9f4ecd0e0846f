// Blanks and letter case of Windows-1252 bytes: the one definition every parser uses.

#include "TextChars.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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
    std::string inPlace = c.input;
    orv::chars::trimInPlace(inPlace, c.kind);
    EXPECT_EQ(inPlace, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrimBlanks, ::testing::Values(
    TrimCase{"empty",                 "", Blanks::Controls, ""},
    TrimCase{"all_blank",             " \t\r\n", Blanks::Controls, ""},
    TrimCase{"controls_and_nul",      "\0\x1F a b\x01"s, Blanks::Controls, "a b"},
    TrimCase{"del_and_nbsp_are_data", "\x7F" "a\xA0", Blanks::Controls, "\x7F" "a\xA0"},
    TrimCase{"tabs_kept_by_spaces",   "\t a \t", Blanks::Spaces, "\t a \t"},
    TrimCase{"spaces_of_a_field",     "  ROSSI   ", Blanks::Spaces, "ROSSI"},
    TrimCase{"line_end_is_data",      " \tvalore\r", Blanks::SpacesAndTabs, "valore\r"},
    TrimCase{"line_blanks_of_a_name", "\r\n\t nome \r\n", Blanks::LineBlanks, "nome"},
    TrimCase{"line_blanks_keep_controls", "\x0B" "a\f", Blanks::LineBlanks, "\x0B" "a\f"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row per rule a caller needs: what each kind takes for a blank, byte by byte.
struct BlankRule {
    const char* name;
    Blanks kind;
    std::string blanks;  // every byte of the kind; all the others are data
};

class BlankBytes : public ::testing::TestWithParam<BlankRule> {};

TEST_P(BlankBytes, EveryByteOfItsKindAndNoOther)
{
    const BlankRule& r = GetParam();
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool expected = r.blanks.find(c) != std::string::npos;
        EXPECT_EQ(orv::chars::isBlank(c, r.kind), expected) << b;
        // A Qt text's unit follows the same rule; nothing above ASCII is a blank.
        EXPECT_EQ(orv::chars::isBlank(static_cast<char16_t>(b), r.kind), expected && b < 0x80) << b;
        EXPECT_EQ(orv::chars::isBlankText(std::string(3, c), r.kind), expected) << b;
    }
    EXPECT_FALSE(orv::chars::isBlank(char16_t{0x2000}, r.kind));
}

std::string controls()
{
    std::string out;
    for (int b = 0; b <= 0x20; ++b)
        out.push_back(static_cast<char>(b));
    return out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BlankBytes, ::testing::Values(
    // Archive fields, index keys and Lumaq ids: padded with spaces, a TAB is data.
    BlankRule{"xbase_fields", Blanks::Spaces, " "},
    // Settings files, header folding, fax monitor page lines.
    BlankRule{"settings_and_headers", Blanks::SpacesAndTabs, " \t"},
    // The archive expressions' TRIM, HTML tags, charset names, desktop key files, print settings.
    BlankRule{"line_blanks", Blanks::LineBlanks, " \t\r\n"},
    // Typed and stored texts, a message's one-letter priority (NUL or blank: none), file filters.
    BlankRule{"typed_texts", Blanks::Controls, controls()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnedTrims, KeepTheirTextAfterTheSourceGoes)
{
    std::string source = " \tabc\t ";
    const std::string both = orv::chars::trim(source);
    const std::string left = orv::chars::trimLeft(source, Blanks::SpacesAndTabs);
    const std::string right = orv::chars::trimRight(source, Blanks::Spaces);
    source.assign(source.size(), 'x');
    EXPECT_EQ(both, "abc");
    EXPECT_EQ(left, "abc\t ");
    EXPECT_EQ(right, " \tabc\t");
}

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

TEST(LetterCase, PrefixesIgnoreCase)
{
    EXPECT_TRUE(orv::chars::startsWithText1252("/EML:file.eml", "/eml:"));
    EXPECT_TRUE(orv::chars::startsWithText1252("Città vecchia", "CITTÀ"));
    EXPECT_TRUE(orv::chars::startsWithText1252("abc", ""));
    EXPECT_FALSE(orv::chars::startsWithText1252("ab", "abc"));
    EXPECT_FALSE(orv::chars::startsWithText1252(" lock", "LOCK"));
}

// The upper case of stored index keys: the Windows-1252 letters except š, œ and ž, as the keys in
// archives were made; every other byte as upper1252.
TEST(LetterCase, IndexKeysKeepTheirOwnRule)
{
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool kept = b == 0x9A || b == 0x9C || b == 0x9E;
        EXPECT_EQ(orv::chars::upper1252Keys(c), kept ? c : orv::chars::upper1252(c)) << b;
    }
    EXPECT_EQ(orv::chars::upper1252Keys('\xFF'), '\x9F');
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
    for (unsigned v = 0; v < 16; ++v)
        EXPECT_EQ(orv::chars::hexDigitValue(orv::chars::hexDigitUpper(v)), static_cast<int>(v));
    EXPECT_EQ(orv::chars::hexDigitUpper(0x1Au), 'A');  // only the low four bits
}

struct DigitsCase {
    const char* name;
    std::string text;
    std::optional<int> value;   // unset: not a number
};

class DigitsText : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(DigitsText, DigitsOnlyAndWithinAnInt)
{
    const DigitsCase& c = GetParam();
    EXPECT_EQ(orv::chars::digitsValue(c.text), c.value);
    // Too large for an int is still a run of digits.
    EXPECT_EQ(orv::chars::isDigitsAscii(c.text), c.value.has_value() || c.name == std::string("too_large"));
}

INSTANTIATE_TEST_SUITE_P(Texts, DigitsText, ::testing::Values(
    DigitsCase{"one", "7", 7},
    DigitsCase{"leading_zeros", "0042", 42},
    DigitsCase{"largest", "2147483647", 2147483647},
    DigitsCase{"too_large", "2147483648", std::nullopt},
    DigitsCase{"empty", "", std::nullopt},
    DigitsCase{"sign", "+5", std::nullopt},
    DigitsCase{"minus", "-5", std::nullopt},
    DigitsCase{"blank", " 5", std::nullopt},
    DigitsCase{"trailing_blank", "5 ", std::nullopt},
    DigitsCase{"letter", "12a", std::nullopt},
    DigitsCase{"superscript_two", "\xB2", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct HexCase {
    const char* name;
    std::uint64_t value;
    int digits;
    std::string expected;
};

class HexText : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexText, UpperCaseDigitsOfTheGivenCount)
{
    std::string out = "=";
    orv::chars::appendHexUpper(out, GetParam().value, GetParam().digits);
    EXPECT_EQ(out, "=" + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, HexText, ::testing::Values(
    HexCase{"byte_escape", 0xE9, 2, "E9"},
    HexCase{"leading_zeros", 0x1F, 8, "0000001F"},
    HexCase{"high_digits_cut", 0x12345, 3, "345"},
    HexCase{"nothing", 0xAB, 0, ""},
    HexCase{"wider_than_the_value", 0xFFFFFFFFFFFFFFFFull, 18, "00FFFFFFFFFFFFFFFF"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
