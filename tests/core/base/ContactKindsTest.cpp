/*
 * Checks two text builders: JoinNameParts, which joins up to four name parts into a line, and
 * FormatIndirizzo, which lays out a postal address on one line or several. Both are run from
 * tables of cases.
 */
#include "CaseName.h"
#include "ContactKinds.h"

#include <gtest/gtest.h>

namespace {

using orv::test::caseName;

struct JoinCase { const char* name; const char* a; const char* b; const char* c; const char* d; const char* line; };
class NameParts : public ::testing::TestWithParam<JoinCase> {};

// An empty part is skipped together with its blank. The line break is added only if something was
// joined, so four empty parts give an empty string and not "\r\n".
TEST_P(NameParts, JoinWithBlanksAndEndTheLine)
{
    const JoinCase& c = GetParam();
    EXPECT_EQ(JoinNameParts(c.a, c.b, c.c, c.d), c.line);
}

INSTANTIATE_TEST_SUITE_P(Parts, NameParts, ::testing::Values(
    JoinCase{"all_four", "Rossi", "Mario", "Luigi", "jr.", "Rossi Mario Luigi jr.\r\n"},
    JoinCase{"gaps_leave_no_double_blank", "", "Mario", "", "jr.", "Mario jr.\r\n"},
    JoinCase{"one_part", "Dott.", "", "", "", "Dott.\r\n"},
    JoinCase{"none", "", "", "", "", ""}),
    caseName);

struct AddressCase {
    const char* name;
    const char* street; const char* postcode; const char* town; const char* province; const char* country;
    bool multiLine;
    const char* text;
};
class PostalAddress : public ::testing::TestWithParam<AddressCase> {};

// multiLine replaces the " - " after the street and before the country with a line break; postcode
// and town keep theirs in both layouts.
TEST_P(PostalAddress, ReadsAsAnItalianOfficeWritesIt)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(FormatIndirizzo(c.street, c.postcode, c.town, c.province, c.country, c.multiLine), c.text);
}

// "italia" is left out in spite of its small initial. A province alone keeps its leading blank,
// giving " (RM)".
INSTANTIATE_TEST_SUITE_P(Addresses, PostalAddress, ::testing::Values(
    AddressCase{"abroad_one_line", "Via Roma 1", "00100", "Roma", "RM", "Francia", false,
                "Via Roma 1 - 00100 - Roma (RM) - Francia"},
    AddressCase{"abroad_multi_line", "Via Roma 1", "00100", "Roma", "RM", "Francia", true,
                "Via Roma 1\r\n00100 - Roma (RM)\r\nFrancia"},
    AddressCase{"italy_in_any_case_left_out", "Via Po 2", "10100", "Torino", "TO", "italia", false,
                "Via Po 2 - 10100 - Torino (TO)"},
    AddressCase{"province_alone", "", "", "", "RM", "", false, " (RM)"},
    AddressCase{"town_without_postcode", "", "", "Roma", "", "", true, "Roma"},
    AddressCase{"street_alone", "Via Po 2", "", "", "", "", true, "Via Po 2"},
    AddressCase{"country_alone", "", "", "", "", "Svizzera", true, "Svizzera"},
    AddressCase{"nothing", "", "", "", "", "", false, ""}),
    caseName);

} // namespace
