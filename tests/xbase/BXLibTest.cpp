/*
 * Pins the exact results of the text, date, amount, file name and field-setter helpers, mostly
 * through tables of named cases. A row's struct feeds a parameterized fixture, and one test body
 * runs for every row. Expected failures are compared as message texts through failureOf, which
 * gives an empty string when nothing was thrown. The setter tests at the end also carry state: a
 * table with an append under way and the global AppendUpdateState, which they set themselves and
 * the fixture puts back to 0.
 */
#include "BXLib.h"
#include "ExprFixtures.h"
#include "KTTable.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace xbtest;

namespace {

// Fits every case struct that has a name member. GoogleTest uses the result as the test's suffix,
// so names must be unique within a suite and hold only letters, digits and underscores.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// ---- padding ----------------------------------------------------------------------------------

struct JustCase {
    const char* name;
    std::string text;
    int width;
    char mode; // 'R' RJust, 'Z' RJustChar with '0', 'L' LJust
    std::string expected;
};
class Justify : public ::testing::TestWithParam<JustCase> {};

TEST_P(Justify, PadsAsDocumented)
{
    const JustCase& c = GetParam();
    const std::string out = c.mode == 'R' ? RJust(c.text, c.width)
        : c.mode == 'Z'                   ? RJustChar(c.text, c.width, '0')
                                          : LJust(c.text, c.width);
    EXPECT_EQ(out, c.expected);
}

// RJust drops leading blanks before it pads, but counts trailing ones: "12 " is three characters,
// so width 5 puts two blanks in front. LJust is the mirror image. Neither cuts a text longer than
// the width.
INSTANTIATE_TEST_SUITE_P(Texts, Justify, ::testing::Values(
    JustCase{"rjust_leading_blanks_go", "  12", 5, 'R', "   12"},
    JustCase{"rjust_longer_unchanged", "123456", 5, 'R', "123456"},
    JustCase{"rjust_keeps_trailing_blank", "12 ", 5, 'R', "  12 "},
    JustCase{"rjust_empty", "", 3, 'R', "   "},
    JustCase{"rjustchar_zeros", " 42", 6, 'Z', "000042"},
    JustCase{"ljust_trailing_blanks_go", "AB   ", 4, 'L', "AB  "},
    JustCase{"ljust_keeps_leading_blank", " AB", 4, 'L', " AB "},
    JustCase{"ljust_longer_unchanged", "ABCDEF", 4, 'L', "ABCDEF"}),
    caseName<JustCase>);

TEST(BXLibTexts, CopyBufStrKeepsNulsAndChecksBounds)
{
    const unsigned char buf[] = {'a', 0, 'b', 'c'};
    EXPECT_EQ(CopyBufStr(buf, 0, 3), std::string("a\0b", 3));
    EXPECT_EQ(CopyBufStr(buf, 2, -1), "");
    // An offset equal to the buffer size is accepted for zero bytes; three bytes from offset 2
    // would end at 5, past the 4 there are, and are refused.
    EXPECT_EQ(CopyBufStr(buf, 4, 0), "");
    EXPECT_EQ(failureOf([&] { (void)CopyBufStr(buf, 2, 3); }), "Parametro non valido in CopyBufStr.");
}

TEST(BXLibTexts, ListsSortStablyByUpperCaseWithTheirNumbers)
{
    std::vector<AnsiString> list{"rossi", "Bianchi", "àlfa", "ROSSI", "bianchi"};
    std::vector<int> ids{1, 2, 3, 4, 5};
    SortStrings(list, &ids);
    // Upper-cased, BIANCHI and ROSSI each occur twice, and each pair keeps its input order:
    // numbers 2, 5 and then 1, 4. The accented letter's first byte lies above the ASCII letters
    // and puts its text last.
    EXPECT_EQ(list, (std::vector<AnsiString>{"Bianchi", "bianchi", "rossi", "ROSSI", "àlfa"}));
    EXPECT_EQ(ids, (std::vector<int>{2, 5, 1, 4, 3}));
    EXPECT_EQ(IndexOfStr(list, "ROSSI"), 3);
    EXPECT_EQ(IndexOfStr(list, "Rossi"), -1);
    AddStr(list, "z");
    EXPECT_EQ(list.back(), "z");
    std::vector<int> shorter{1};
    EXPECT_EQ(failureOf([&] { SortStrings(list, &shorter); }), "Parametro non valido in SortStrings.");
}

struct IntCase {
    const char* name;
    std::string text;
    int expected;
};
class IntZero : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntZero, ConvertsOrGivesZero)
{
    EXPECT_EQ(StrToIntZero(GetParam().text), GetParam().expected);
}

// Text that isn't wholly a number gives 0, not its leading digits, and so does 2147483648, one
// more than a 32-bit int holds.
INSTANTIATE_TEST_SUITE_P(Texts, IntZero, ::testing::Values(
    IntCase{"trimmed", "  42 ", 42},
    IntCase{"negative", "-7", -7},
    IntCase{"plus_sign", "+7", 7},
    IntCase{"empty", "", 0},
    IntCase{"not_a_number", "4x2", 0},
    IntCase{"beyond_32_bits", "2147483648", 0}),
    caseName<IntCase>);

struct NameCase {
    const char* name;
    std::string file;
    std::string ext;
    std::string noExt;
};
class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, SplitsTheExtension)
{
    EXPECT_EQ(FileExt(GetParam().file), GetParam().ext);
    EXPECT_EQ(FileNameNoExt(GetParam().file), GetParam().noExt);
}

// The extension keeps its dot, so noExt followed by ext gives back the file name in each row. A
// dot counts only after the last folder separator, slash or backslash.
INSTANTIATE_TEST_SUITE_P(Files, FileNames, ::testing::Values(
    NameCase{"plain", "lettera.doc", ".doc", "lettera"},
    NameCase{"last_dot", "a.tar.gz", ".gz", "a.tar"},
    NameCase{"none", "LEGGIMI", "", "LEGGIMI"},
    NameCase{"dot_in_folder_only", "arch.2024/nota", "", "arch.2024/nota"},
    NameCase{"windows_folder", "C:\\arch.1\\doc.pdf", ".pdf", "C:\\arch.1\\doc"}),
    caseName<NameCase>);

TEST(BXLibTexts, MakeDocKeyFillsTheCodeWithZeros)
{
    // The number is filled to ten digits after the prefix; the code's letter and blanks leave no
    // trace. A code without digits still gives a key, all zeros, while an empty prefix or code
    // gives an empty key.
    EXPECT_EQ(MakeDocKey("DOC", "A42"), "DOC0000000042");
    EXPECT_EQ(MakeDocKey("DOC", "A 42 "), "DOC0000000042");
    EXPECT_EQ(MakeDocKey("DOC", "A"), "DOC0000000000");
    EXPECT_EQ(MakeDocKey("", "A42"), "");
    EXPECT_EQ(MakeDocKey("DOC", ""), "");
}

// ---- dates ------------------------------------------------------------------------------------

struct DateCase {
    const char* name;
    std::string text;
    bool valid;
    std::string shown;     // DBFDateToText, or the failure text
    std::string lastDay;   // LastDayOfMonthDBF, or the failure text
};
class DbfDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(DbfDates, CheckShowAndEndTheMonth)
{
    const DateCase& c = GetParam();
    EXPECT_EQ(IsValidDBFDate(c.text), c.valid);
    std::string shown;
    const std::string failed = failureOf([&] { shown = DBFDateToText(c.text); });
    EXPECT_EQ(failed.empty() ? shown : failed, c.shown);
    std::string last;
    const std::string lastFailed = failureOf([&] { last = LastDayOfMonthDBF(c.text); });
    EXPECT_EQ(lastFailed.empty() ? last : lastFailed, c.lastDay);
}

// "2023-1-1" has the eight characters of a date, so it is refused for its content, not its length.
// Eight blanks are not a valid date, yet DBFDateToText shows them as empty text while
// LastDayOfMonthDBF refuses them.
INSTANTIATE_TEST_SUITE_P(Dates, DbfDates, ::testing::Values(
    DateCase{"leap_2000", "20000229", true, "29/02/2000", "20000229"},
    DateCase{"no_leap_1900", "19000229", false, "Data non valida.", "Data non valida."},
    DateCase{"february_2024", "20240210", true, "10/02/2024", "20240229"},
    DateCase{"thirty_days", "20230415", true, "15/04/2023", "20230430"},
    DateCase{"year_one", "00010101", true, "01/01/0001", "00010131"},
    DateCase{"year_zero", "00000101", false, "Data non valida.", "Data non valida."},
    DateCase{"month_13", "20231301", false, "Data non valida.", "Data non valida."},
    DateCase{"not_digits", "2023-1-1", false, "Data non valida.", "Data non valida."},
    DateCase{"blank", "        ", false, "", "Data non valida."}),
    caseName<DateCase>);

TEST(BXLibDates, WrongLengthIsRefused)
{
    EXPECT_EQ(failureOf([] { (void)IsValidDBFDate("2024021"); }), "Data non valida.");
    EXPECT_EQ(failureOf([] { (void)DBFDateToText("2024021"); }), "Data non valida.");
    EXPECT_EQ(DBFDateToText(""), "");
}

TEST(BXLibDates, ConvertToAndFromDateTime)
{
    EXPECT_DOUBLE_EQ(DBFDateToDateTime("18991230"), 0.0);
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2, and 31 + 28 days later comes 61.
    // Taking 1900 for a leap year would give 62.
    EXPECT_DOUBLE_EQ(DBFDateToDateTime("19000301"), 61.0);
    EXPECT_EQ(DateTimeToDBFDate(DBFDateToDateTime("20240229") + 0.75), "20240229");
    // The whole part is cut toward zero, so -1.25 is day -1; rounding down would give 18991228.
    EXPECT_EQ(DateTimeToDBFDate(-1.25), "18991229");
    EXPECT_EQ(failureOf([] { (void)DBFDateToDateTime("        "); }), "Data non valida.");
}

// ---- amounts ----------------------------------------------------------------------------------

struct RoundCase {
    const char* name;
    int decimals;
    // Amounts are whole ten-thousandths: 12345 stands for 1,2345.
    TCurrency value;
    TCurrency expected;
};
class RoundCurrency : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundCurrency, HalvesGoAwayFromZero)
{
    EXPECT_EQ(RoundCurr(GetParam().decimals, GetParam().value), GetParam().expected);
}

// Only the first dropped digit decides: 1,2349 loses its 49 and stays 1,23. 2,5 becomes 3, where
// rounding halves to even would give 2.
INSTANTIATE_TEST_SUITE_P(Amounts, RoundCurrency, ::testing::Values(
    RoundCase{"zero", 2, 0, 0},
    RoundCase{"half_up", 2, 12350, 12400},          // 1,235 -> 1,24 (exact, no binary error)
    RoundCase{"first_dropped_digit_decides", 2, 12349, 12300},
    RoundCase{"negative_half", 2, -12350, -12400},
    RoundCase{"negative_below_half", 0, -14999, -10000},
    RoundCase{"whole_half", 0, 25000, 30000},
    RoundCase{"four_decimals_unchanged", 4, 12345, 12345}),
    caseName<RoundCase>);

struct FormatCase {
    const char* name;
    int decimals;
    TCurrency value;
    std::string expected;
};
class FormatAmounts : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatAmounts, ItalianNotationWhateverTheLocale)
{
    EXPECT_EQ(FormatAmount(GetParam().decimals, GetParam().value), GetParam().expected);
}

// Rounding comes before grouping: 999,5 becomes 1000 and only then gets its dot. The minus sign
// doesn't count as a digit, so -123 gets none.
INSTANTIATE_TEST_SUITE_P(Amounts, FormatAmounts, ::testing::Values(
    FormatCase{"millions", 2, 12345678910, "1.234.567,89"},
    FormatCase{"negative_thousands", 0, -12340000, "-1.234"},
    FormatCase{"no_dot_after_minus", 0, -1230000, "-123"},
    FormatCase{"negative_six_digits", 0, -1234560000, "-123.456"},
    FormatCase{"rounds_first", 0, 9995000, "1.000"},
    FormatCase{"small_fraction", 2, 500, "0,05"},
    FormatCase{"zero", 2, 0, "0,00"},
    FormatCase{"more_than_four_decimals", 5, 12345, "1,23450"}),
    caseName<FormatCase>);

TEST(BXLibAmounts, AmountTextBytes)
{
    // The currency signs are single Windows-1252 bytes, 0xA3 and 0x80.
    EXPECT_EQ(AmountText("L", "", AmountStyle::Long, 12340000), "\xA3 1.234");
    EXPECT_EQ(AmountText("E", "", AmountStyle::Short, 12345), "\x80 1,23");
    // A zero amount is replaced by words; "S" adds a second word, and the Short style abbreviates
    // both.
    EXPECT_EQ(AmountText("E", "S", AmountStyle::Long, 0), "Indeterminabile importante");
    EXPECT_EQ(AmountText("E", "", AmountStyle::Long, 0), "Indeterminabile");
    EXPECT_EQ(AmountText("L", "S", AmountStyle::Short, 0), "Indeterm. imp.");
    EXPECT_EQ(AmountText("L", "N", AmountStyle::Short, 0), "Indeterm.");
}

// ---- files ------------------------------------------------------------------------------------

struct FileNameCase {
    const char* name;
    std::string path;
    bool valid;
};
class ValidFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ValidFileName, RejectsOnlyDeviceNames)
{
    EXPECT_EQ(IsValidFileName(GetParam().path), GetParam().valid);
}

// A device name is recognized with a folder or an extension around it, and with a blank before its
// digit. CONTO merely begins with CON and passes, as does a name shorter than three letters.
INSTANTIATE_TEST_SUITE_P(Files, ValidFileName, ::testing::Values(
    FileNameCase{"com1_with_extension", "/arch/com1.txt", false},
    FileNameCase{"con", "CON", false},
    FileNameCase{"lpt_blank", "c:\\x\\LPT 2.doc", false},
    FileNameCase{"prn_alone", "prn.pdf", false},
    FileNameCase{"conto", "CONTO.xls", true},
    FileNameCase{"short", "co", true},
    FileNameCase{"aux_not_checked", "AUX", true},
    FileNameCase{"ordinary", "lettera.doc", true}),
    caseName<FileNameCase>);

// ---- field setters ----------------------------------------------------------------------------

class FieldSetters : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableDef def;
        def.version = 3;
        def.fields = {{"NOME", 'C', 10}, {"NUM", 'N', 6}, {"QUANDO", 'B', 8}, {"CORTO", 'C', 4}};
        writeTable(dir.file("T"), def);
        table = KTOpen(&db, dir.file("T"), true);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(KTLock(table), 0);
        KTAppendStart(table);
    }
    void TearDown() override { AppendUpdateState = 0; }

    // Declared before db, so the directory object outlives the database that has a table open in
    // it.
    TempDir dir;
    TKTDatabase db;
    TKTTable* table = nullptr;
};

TEST_F(FieldSetters, RefuseOutsideAnAppendOrUpdate)
{
    AppendUpdateState = 0;
    const std::string expected = "Errato uso di Append/UpdateStart";
    EXPECT_EQ(failureOf([&] { SetFieldStr(table, "NOME", "x"); }), expected);
    EXPECT_EQ(failureOf([&] { SetFieldInt(table, "NUM", 1); }), expected);
    EXPECT_EQ(failureOf([&] { SetFieldDateTime(table, "QUANDO", 1.0); }), expected);
    EXPECT_FALSE(table->Changed);
}

TEST_F(FieldSetters, WriteTheRecordBeingAppended)
{
    AppendUpdateState = 1;
    SetFieldStr(table, "NOME", "Rossi");
    SetFieldInt(table, "NUM", 42);
    SetFieldDateTime(table, "QUANDO", 45351.5);
    // The record has to be appended and flushed before KTGo, so that the checks below read what
    // was stored.
    KTAppend(table);
    KTFlush(table);
    KTUnlock(table);

    KTGo(table, 1);
    EXPECT_EQ(KTFieldStr(table, "NOME"), "Rossi     ");
    EXPECT_EQ(KTFieldStr(table, "NUM"), "    42");
    // The double's bytes, least significant first, whatever the machine.
    const std::string stored = KTFieldStr(table, "QUANDO");
    // 45351.5 is noon on 29 February 2024, 0x40E624F000000000 as a double. The length is given
    // because the text starts with NULs.
    EXPECT_EQ(stored, std::string("\x00\x00\x00\x00\xF0\x24\xE6\x40", 8));
    // AppendUpdateState is still 1, so these calls get past that check and fail on the field
    // itself.
    EXPECT_EQ(failureOf([&] { SetFieldDateTime(table, "CORTO", 1.0); }),
              "Campo CORTO troppo corto per una data e ora.");
    EXPECT_EQ(failureOf([&] { SetFieldDateTime(table, "MANCA", 1.0); }), "Campo MANCA non trovato.");
}

} // namespace
