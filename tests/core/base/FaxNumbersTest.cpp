/*
 * Pins how fax numbers typed or pasted by a user are split, cleaned, checked and given a country
 * prefix, and which Italian texts go with job states and errors. Where many inputs share one rule,
 * a row struct holds input and expected result, a parameterised test body compares them, and the
 * instantiation below it supplies the rows. The empty fixture class ties body and rows together. A
 * row's name becomes part of the test's name, so it must be unique in its suite. The tests share
 * no state and can run in any order.
 */
#include "CaseName.h"
#include "FaxNumbers.h"

#include <gtest/gtest.h>

namespace {

using orv::test::caseName;

struct StateCase { const char* name; char state; const char* text; };
class JobState : public ::testing::TestWithParam<StateCase> {};

TEST_P(JobState, GivesTheItalianText)
{
    EXPECT_EQ(JobStateText(GetParam().state), GetParam().text);
}

// The rows with an empty text are states that must give nothing. The lookup tells case apart: 'R'
// has a text and 'r' has none.
INSTANTIATE_TEST_SUITE_P(Letters, JobState, ::testing::Values(
    StateCase{"running", 'R', "invio in corso..."},
    StateCase{"interrupted", '+', "interrotto da utente"},
    StateCase{"undefined", '?', "stato indefinito"},
    StateCase{"blocked", 'B', "bloccato da un altro job per la stessa destinazione"},
    StateCase{"waiting_modem", 'W', "in attesa di rilascio modem"},
    StateCase{"lower_case_has_none", 'r', ""},
    StateCase{"done_has_none", 'D', ""},
    StateCase{"zero_byte", '\0', ""}),
    caseName);

struct NumberSplitCase {
    const char* name;
    const char* text;
    const char* separator;
    // Whether each piece is reduced to its normal form before it is judged empty. "abc;--" gives
    // two entries as typed, but none once normalised, because neither piece holds a digit.
    bool normalise;
    std::vector<AnsiString> expected;
};
class SplitNumbers : public ::testing::TestWithParam<NumberSplitCase> {};

TEST_P(SplitNumbers, KeepsTheNonEmptyNumbersInOrder)
{
    const NumberSplitCase& c = GetParam();
    // Starts with an entry of its own, so a call that appends to the list, or leaves it alone when
    // nothing is found, fails the comparison.
    TArFaxNumbers out{"stale"};
    // The result must be true exactly when at least one number came out.
    EXPECT_EQ(SplitFaxNumbers(c.text, c.separator, c.normalise, out), !c.expected.empty());
    EXPECT_EQ(out, c.expected);
}

// In the first row the cuts at ";" leave two blank pieces, " 012 345 ", " +39 012 3456 " and a
// last empty one. The blank ones go, inner spaces are removed and the plus becomes 00, which
// leaves 012345 and 00390123456. A separator of two characters is matched as a whole, so no stray
// ">" stays in front of a number.
INSTANTIATE_TEST_SUITE_P(Lists, SplitNumbers, ::testing::Values(
    NumberSplitCase{"blanks_and_empty_pieces", " ;; 012 345 ; +39 012 3456 ;", ";", true, {"012345", "00390123456"}},
    NumberSplitCase{"nothing_normalises", "abc;--", ";", true, {}},
    NumberSplitCase{"kept_as_typed", "abc;--", ";", false, {"abc", "--"}},
    NumberSplitCase{"long_separator_skipped_whole", "1<>2<>3", "<>", false, {"1", "2", "3"}},
    NumberSplitCase{"no_separator", " 0123 ", ";", false, {"0123"}},
    NumberSplitCase{"blank", "   ", ";", false, {}},
    NumberSplitCase{"empty", "", ";", true, {}}),
    caseName);

// A list as long as a pasted export: every number back, in order, and the blank pieces dropped.
// Splitting once cut the rest of the text out at every separator, so a list of this size never
// came back.
TEST(FaxNumbers, SplitsAFourMegabyteListInOrder)
{
    constexpr std::size_t listBytes = 4u << 20;
    AnsiString text;
    std::vector<AnsiString> typed, normal;
    // The size of the text ends the loop, not a count. Three rounds add 47 bytes, so it stops
    // after roughly 268,000 numbers and the counter part keeps its six digits throughout.
    for (int i = 0; text.size() < listBytes; ++i) {
        const AnsiString digits = std::to_string(100000 + i);
        if (i % 3 == 0) {
            // Every third number is in international form and is followed by a second separator,
            // which leaves a blank piece to drop. For i = 0 the typed form is "+39 (0100000) 12"
            // and the normal form 0039010000012.
            text += " +39 (0" + digits + ") 12 ; ;";
            typed.push_back("+39 (0" + digits + ") 12");
            normal.push_back("00390" + digits + "12");
        } else {
            // The leading tab must be trimmed like a space, while the hyphen stays in the typed
            // form and goes from the normal one.
            text += "\t0" + digits + "-34 ;";
            typed.push_back("0" + digits + "-34");
            normal.push_back("0" + digits + "34");
        }
    }
    TArFaxNumbers out;
    ASSERT_TRUE(SplitFaxNumbers(text, ";", false, out));
    // The count is compared first because the check of the whole list reports only true or false.
    EXPECT_EQ(out.size(), typed.size());
    EXPECT_TRUE(out == typed);
    // The list still holds the typed numbers here, so this call must replace them.
    ASSERT_TRUE(SplitFaxNumbers(text, ";", true, out));
    EXPECT_EQ(out.size(), normal.size());
    EXPECT_TRUE(out == normal);
}

struct ValidCase { const char* name; const char* text; bool valid; };
class ValidNumber : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidNumber, FollowsTheRules)
{
    EXPECT_EQ(IsValidFaxNumber(GetParam().text), GetParam().valid);
}

// Spaces, hyphens, slashes and brackets may stand between digits, but a letter makes the number
// wrong and at least one digit is needed. After a plus, one digit is too few and two are enough.
INSTANTIATE_TEST_SUITE_P(Numbers, ValidNumber, ::testing::Values(
    ValidCase{"plus_two_digits", "+12", true},
    ValidCase{"plus_one_digit", "+1", false},
    ValidCase{"separators", "012-34 56", true},
    ValidCase{"letter", "012 34a6", false},
    ValidCase{"no_digits", "--", false},
    ValidCase{"blank", "  ", false},
    ValidCase{"brackets_slash", "(012) 34/56", true}),
    caseName);

// A number typed by hand: every number of its list valid as typed, none with letters that its
// normal form would silently drop.
class ValidNumberList : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidNumberList, EveryNumberOfTheListIsValid)
{
    EXPECT_EQ(IsValidFaxNumberList(GetParam().text, ";"), GetParam().valid);
}

// Empty pieces are passed over, yet at least one number must remain, so ";;" is refused. One bad
// piece spoils the list: "06 123456; --" fails although its first number is good.
INSTANTIATE_TEST_SUITE_P(Lists, ValidNumberList, ::testing::Values(
    ValidCase{"one_number", " 06 123456 ", true},
    ValidCase{"international", "+39 06 123456", true},
    ValidCase{"slash", "06/123456", true},
    ValidCase{"two_numbers_and_empty_pieces", " ;; 012 345 ; +39 012 3456 ;", true},
    ValidCase{"letters_inside", "02 ABC 1234", false},
    ValidCase{"letters_in_the_second", "06 123456; 02 ABC", false},
    ValidCase{"no_digits_in_one", "06 123456; --", false},
    ValidCase{"short_international", "+1", false},
    ValidCase{"blank", "  ", false},
    ValidCase{"separators_only", ";;", false}),
    caseName);

TEST(FaxNumbers, WrongNumberTextNamesTheKind)
{
    // The first argument picks the wording, 1 for a fax and 2 for a mobile number, and the text is
    // quoted as it was typed.
    EXPECT_EQ(WrongNumberText(1, "02 ABC"), "Numero di fax non corretto: \"02 ABC\".");
    EXPECT_EQ(WrongNumberText(2, "333 ABC"), "Numero di cellulare non corretto: \"333 ABC\".");
}

struct DigitsCase { const char* name; const char* text; bool digits; };
class AllDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(AllDigits, OnlyDigitsAfterTrimming)
{
    EXPECT_EQ(IsAllDigits(GetParam().text), GetParam().digits);
}

// Only blanks at the ends are forgiven. An empty text is refused even though it holds no wrong
// character.
INSTANTIATE_TEST_SUITE_P(Texts, AllDigits, ::testing::Values(
    DigitsCase{"surrounding_blanks", " 0123456 ", true},
    DigitsCase{"inner_blank", "012 3456", false},
    DigitsCase{"empty", "", false},
    DigitsCase{"plus", "+39", false}),
    caseName);

struct PrefixCase { const char* name; const char* number; const char* expected; };
class InternationalPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(InternationalPrefix, WithItaly)
{
    EXPECT_EQ(AddInternationalPrefix(GetParam().number, "39"), GetParam().expected);
}

// A national number loses its leading zero before 0039 is put in front: 0123456 becomes
// 0039123456. A number that already has a plus keeps its own country code and the zero after it.
// With no digits the result is empty, not a bare prefix.
INSTANTIATE_TEST_SUITE_P(Numbers, InternationalPrefix, ::testing::Values(
    PrefixCase{"trunk_zero_dropped", "0123456", "0039123456"},
    PrefixCase{"no_trunk_zero", "123456", "0039123456"},
    PrefixCase{"other_country", "+44 12 3456 7890", "00441234567890"},
    PrefixCase{"already_international", "+39 012 3456", "00390123456"},
    PrefixCase{"no_digits", "fax", ""},
    PrefixCase{"empty", "", ""}),
    caseName);

TEST(FaxNumbers, NormalFormKeepsDigitsAndALeadingPlus)
{
    // Only a plus that comes first after trimming turns into 00. In "02+39" it is dropped like any
    // other separator.
    EXPECT_EQ(NormaliseFaxNumber("\t+39 (02) 12-34/56 \r\n"), "003902123456");
    EXPECT_EQ(NormaliseFaxNumber("02+39"), "0239");
    EXPECT_EQ(NormaliseFaxNumber(""), "");
}

TEST(FaxNumbers, EveryErrorCodeHasAnItalianText)
{
    for (const char* text : FaxErrorCodeTexts)
        EXPECT_NE(std::string(text), "");
    // Fixed positions are checked, so inserting or moving an entry ahead of them fails here
    // instead of pairing a code with another code's text.
    EXPECT_STREQ(FaxErrorCodeTexts[5], "Problema sconosciuto (controllare se il modem è acceso)");
    EXPECT_STREQ(FaxErrorCodeTexts[7], "Bloccato da chiamate concorrenti");
    EXPECT_STREQ(FaxErrorCodeTexts[9], "Job interrotto dall'utente");
}

} // namespace
