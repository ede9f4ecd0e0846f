/*
 * Pins the exact texts that small shared helpers produce and accept: line lists, times of day,
 * sizes, mail addresses, comparisons that ignore case, and lists of named variables. Rules with
 * many inputs are tables of rows run through one parameterised body, and the rest are single
 * tests. Several helpers work as pairs, one reading what the other writes, so a change to one
 * should be checked against its partner's rows.
 */
#include "CaseName.h"
#include "GlobVar.h"
#include "SharedHelpers.h"

#include <gtest/gtest.h>

namespace {

using orv::test::caseName;

// With keep set, a piece containing the marker "vuoto" is returned as it stands; otherwise it
// becomes an empty entry.
struct LineSplitCase { const char* name; const char* text; bool keep; std::vector<AnsiString> expected; };
class SplitLines : public ::testing::TestWithParam<LineSplitCase> {};

TEST_P(SplitLines, TrimsDropsBlanksAndReadsMarkers)
{
    const LineSplitCase& c = GetParam();
    std::vector<AnsiString> out{"stale"};
    SplitCRLines(c.text, c.keep, out);
    EXPECT_EQ(out, c.expected);
}

// The marker is the only way to get an empty entry, because blank pieces are dropped. It is found
// in any case and inside other text, as in "(VUOTO)". A lone "\r" ends a line just as "\r\n" does.
INSTANTIATE_TEST_SUITE_P(Texts, SplitLines, ::testing::Values(
    LineSplitCase{"marker_becomes_empty", "0\r\nvuoto\r\n02", false, {"0", "", "02"}},
    LineSplitCase{"marker_kept", "0\r\nvuoto\r\n02", true, {"0", "vuoto", "02"}},
    LineSplitCase{"marker_any_case_inside", "(VUOTO)\r9", false, {"", "9"}},
    LineSplitCase{"blank_pieces_dropped", "\r  \r\n 7 \r\r", false, {"7"}},
    LineSplitCase{"single_line", " 0 ", false, {"0"}},
    LineSplitCase{"empty", "", false, {}}),
    caseName);

TEST(SharedHelpers, JoinCRLinesTrimsAndSkipsBlanks)
{
    // Entries are joined by a lone "\r" and blank ones are skipped, so an empty entry made from a
    // marker does not survive being joined again.
    EXPECT_EQ(JoinCRLines({" 0 ", "", "  ", "02\r\n"}), "0\r02");
    EXPECT_EQ(JoinCRLines({}), "");
}

struct TimeCase { const char* name; const char* text; bool ok; std::int32_t msecs; };
class ParseTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseTime, AcceptsOnlyValidTimes)
{
    const TimeCase& c = GetParam();
    // No valid time is negative, so a call that reports success without setting the value fails
    // even for midnight, which is 0.
    std::int32_t msecs = -1;
    EXPECT_EQ(ParseTimeOfDay(c.text, msecs), c.ok);
    // After a refusal the value is not looked at; the 0 in those rows is only a filler.
    if (c.ok) {
        EXPECT_EQ(msecs, c.msecs);
    }
}

// Either four digits or five characters with anything in the middle are read, so "23.59" passes.
// The hour needs both digits: "9:30" is refused. 09:30 is 32,400,000 + 1,800,000 = 34,200,000
// milliseconds after midnight.
INSTANTIATE_TEST_SUITE_P(Texts, ParseTime, ::testing::Values(
    TimeCase{"four_digits", "0930", true, 9 * 3600000 + 30 * 60000},
    TimeCase{"with_colon", "09:30", true, 9 * 3600000 + 30 * 60000},
    TimeCase{"third_character_ignored", "23.59", true, 23 * 3600000 + 59 * 60000},
    TimeCase{"midnight", "00:00", true, 0},
    TimeCase{"short_with_colon", "9:30", false, 0},
    TimeCase{"hour_24", "24:00", false, 0},
    TimeCase{"minute_60", "10:60", false, 0},
    TimeCase{"letters", "ab:cd", false, 0},
    TimeCase{"empty", "", false, 0},
    TimeCase{"too_long", "09:300", false, 0},
    TimeCase{"negative", "-1:00", false, 0}),
    caseName);

TEST(SharedHelpers, FormatTimeOfDayWritesHoursAndMinutes)
{
    // Seconds are cut off, not rounded: 59,999 milliseconds past 09:05 still reads 09:05.
    EXPECT_EQ(FormatTimeOfDay(9 * 3600000 + 5 * 60000 + 59999), "09:05");
    EXPECT_EQ(FormatTimeOfDay(0), "00:00");
    EXPECT_EQ(FormatTimeOfDay(23 * 3600000 + 59 * 60000), "23:59");
}

struct SizeCase { const char* name; std::int64_t bytes; const char* text; };
class ByteSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSize, UsesBytesKilobytesOrMegabytes)
{
    EXPECT_EQ(FormatByteSize(GetParam().bytes), GetParam().text);
}

// The unit is chosen from the byte count before rounding, so 1,048,575 bytes is still in kilobytes
// and reads 1024,00 KB. Megabytes are the largest unit, and the decimal sign is a comma. The LL
// suffix keeps the five gigabyte product from overflowing a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Sizes, ByteSize, ::testing::Values(
    SizeCase{"zero", 0, "0 bytes"},
    SizeCase{"below_kilobyte", 1023, "1023 bytes"},
    SizeCase{"one_kilobyte", 1024, "1,00 KB"},
    SizeCase{"kilobytes_rounded", 1536 + 5, "1,50 KB"},
    SizeCase{"below_megabyte", 1048575, "1024,00 KB"},
    SizeCase{"one_megabyte", 1048576, "1,00 MB"},
    SizeCase{"gigabytes", 5LL * 1073741824, "5120,00 MB"}),
    caseName);

struct RecipientCase { const char* name; const char* person; const char* address; const char* text; };
class EMailRecipient : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(EMailRecipient, QuotesTheName)
{
    EXPECT_EQ(FormatEMailRecipient(GetParam().person, GetParam().address), GetParam().text);
}

// Blanks and quotes around the name go first, then the quotes left inside become apostrophes, so
// the result has just one pair. Without a name the bare address remains; with a blank address that
// address comes back unchanged and the name is dropped.
INSTANTIATE_TEST_SUITE_P(Recipients, EMailRecipient, ::testing::Values(
    RecipientCase{"plain", "Mario Rossi", "m@x.it", "\"Mario Rossi\" <m@x.it>"},
    RecipientCase{"quotes_removed_inner_apostrophe", " \" Mario \"Bubi\" Rossi \" ", "m@x.it",
                  "\"Mario 'Bubi' Rossi\" <m@x.it>"},
    RecipientCase{"blank_name", "  ", "m@x.it", "m@x.it"},
    RecipientCase{"blank_address", "Mario", " ", " "},
    RecipientCase{"only_leading_quote", "\"Mario", "m@x.it", "\"Mario\" <m@x.it>"}),
    caseName);

// One row per reader of the text: each quoting is the one its reader parses back.
struct NameAddressCase {
    const char* name;
    const char* person;
    TNameQuoting quoting;
    const char* text;
};
class NameAddress : public ::testing::TestWithParam<NameAddressCase> {};

TEST_P(NameAddress, QuotesAsItsReaderNeeds)
{
    EXPECT_EQ(FormatNameAddress(GetParam().person, "m@x.it", GetParam().quoting), GetParam().text);
}

// Escaping and replacing are alternatives: an inner quote gets a backslash under WhenNeeded and
// Always, but becomes an apostrophe under Apostrophes. A hyphen or an accent alone does not call
// for quotes; a comma does.
INSTANTIATE_TEST_SUITE_P(Readers, NameAddress, ::testing::Values(
    // The address item's own text, as lists show it.
    NameAddressCase{"as_is", "Rossi, Mario", TNameQuoting::AsIs, "Rossi, Mario <m@x.it>"},
    NameAddressCase{"as_is_blank", " ", TNameQuoting::AsIs, "m@x.it"},
    // The remembered addresses: quoted only when a parser would otherwise split or misread them.
    NameAddressCase{"when_needed_atom", "Mario Rossi-Bianchi", TNameQuoting::WhenNeeded, "Mario Rossi-Bianchi <m@x.it>"},
    NameAddressCase{"when_needed_accented", "Niccolò", TNameQuoting::WhenNeeded, "Niccolò <m@x.it>"},
    NameAddressCase{"when_needed_comma", "Rossi, Mario", TNameQuoting::WhenNeeded, "\"Rossi, Mario\" <m@x.it>"},
    NameAddressCase{"when_needed_escapes", "Mario \"Bubi\" \\", TNameQuoting::WhenNeeded,
                    "\"Mario \\\"Bubi\\\" \\\\\" <m@x.it>"},
    // A header's plain ASCII name.
    NameAddressCase{"always", "Mario Rossi", TNameQuoting::Always, "\"Mario Rossi\" <m@x.it>"},
    NameAddressCase{"always_escapes", "a\"b", TNameQuoting::Always, "\"a\\\"b\" <m@x.it>"},
    // The sender fields: no escapes, inner quotes become apostrophes.
    NameAddressCase{"apostrophes", " \"Mario \"Bubi\"\" ", TNameQuoting::Apostrophes, "\"Mario 'Bubi'\" <m@x.it>"},
    NameAddressCase{"apostrophes_blank", "\t", TNameQuoting::Apostrophes, "m@x.it"}),
    caseName);

TEST(SharedHelpers, PadLeftAndNumberWithName)
{
    // The text is trimmed before it is padded, so "  12 " gets three blanks in front. A text
    // longer than the width is not cut.
    EXPECT_EQ(PadLeft("  12 ", 5), "   12");
    EXPECT_EQ(PadLeft("123456", 5), "123456");
    EXPECT_EQ(FormatNumberWithName("0212345", "Ufficio"), "Ufficio <0212345>");
    EXPECT_EQ(FormatNumberWithName("0212345", " "), "0212345");
}

TEST(SharedHelpers, TextComparisonsIgnoreWindows1252Case)
{
    EXPECT_TRUE(orv::chars::sameText1252("perché", "PERCHÉ"));
    EXPECT_FALSE(orv::chars::sameText1252("a", "ab"));
    // The division sign sits among the accented small letters in Windows-1252 but is no letter.
    // Shifting it as if it were one would give a multiplication sign.
    EXPECT_EQ(orv::chars::upper1252("àèìòù÷"), "ÀÈÌÒÙ÷");
    EXPECT_EQ(orv::str::findText("a</Body></BODY>", "</body"), 1u);
    // Positions count from the start of the text, not from where the search began.
    EXPECT_EQ(orv::str::findText("a</Body></BODY>", "</body", 2), 8u);
    EXPECT_EQ(orv::str::findText("Perché", "CHÉ"), 3u);
    EXPECT_EQ(orv::str::findText("abc", "abcd"), std::string_view::npos);
    // An empty search text is never found, unlike with std::string_view::find, which would give 0.
    EXPECT_EQ(orv::str::findText("abc", ""), std::string_view::npos);
    EXPECT_EQ(orv::str::findText("abc", "c", 3), std::string_view::npos);
}

TEST(GlobVars, FoundIgnoringCaseAndSetOnlyWhenPresent)
{
    TArGlobVar vars = MakeEMailGlobVars();
    // Stops the test if the list has another size, since the checks below rely on fixed positions.
    ASSERT_EQ(vars.size(), 9u);
    EXPECT_EQ(FindGlobVar(vars, "oggetto"), 8);
    EXPECT_EQ(FindGlobVar(vars, "FORNITORE"), -1);
    SetGlobVar(vars, "Ora", "10:15");
    EXPECT_EQ(vars[3].Value, "10:15");
    const TArGlobVar before = vars;
    // An unknown name must not add an entry, so the size has to stay as it was.
    SetGlobVar(vars, "NESSUNA", "x");
    EXPECT_EQ(vars.size(), before.size());

    const TArGlobVar customer = MakeCustomerGlobVars();
    EXPECT_EQ(FindGlobVar(customer, "DATAFATTURA"), 6);
    EXPECT_EQ(customer[6].Description, "fattura del");
}

} // namespace
