/*
 * Checks the text form of a grid's column layout, the moving and finding of column identifiers,
 * searches in arrays, and the sharing of a grid's width among its columns. The layout text is a
 * row of "identifier,width" pairs that ParseColsLayout reads and FormatColsLayout writes. In the
 * layout arrays the columns start at position 1; position 0 is not part of the text, which is why
 * colCount is one more than the number of pairs.
 */
#include "GridColumns.h"
#include "VLArrays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::grid;

namespace {

struct LayoutCase {
    const char* name;
    const char* text;
    // Counts position 0 too: "3,120,1,80" holds two pairs and gives 3, and an empty text gives 1.
    int colCount;
    TVLArrayInteger ids;      // positions 1..
    TVLArrayInteger widths;
};

class ColsLayoutText : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ColsLayoutText, GivesColumnsIdentifiersAndWidths)
{
    const LayoutCase& c = GetParam();
    const ColsLayout layout = ParseColsLayout(c.text);
    ASSERT_EQ(layout.colCount, c.colCount);
    // Skipping the first entry needs arrays that hold position 0 even for an empty text.
    EXPECT_EQ(TVLArrayInteger(layout.ids.begin() + 1, layout.ids.end()), c.ids);
    EXPECT_EQ(TVLArrayInteger(layout.widths.begin() + 1, layout.widths.end()), c.widths);
}

// A last identifier without a width is dropped, so "5,100,7" gives one column. A width that is
// negative or no number becomes 0. An identifier that is missing, no number or too large for an
// int becomes 1 in these cases, where it stands at position 1, and its column is kept.
INSTANTIATE_TEST_SUITE_P(Texts, ColsLayoutText, ::testing::Values(
    LayoutCase{"two_columns",        "3,120,1,80",   3, {3, 1},  {120, 80}},
    LayoutCase{"odd_last_item",      "5,100,7",      2, {5},     {100}},
    LayoutCase{"empty",              "",             1, {},      {}},
    LayoutCase{"not_numbers",        "x,wide,4,y",   3, {1, 4},  {0, 0}},
    LayoutCase{"blanks_around",      " 6 , 50 ,2,9", 3, {6, 2},  {50, 9}},
    LayoutCase{"negative_width",     "1,-40",        2, {1},     {0}},
    LayoutCase{"empty_items",        ",,",           2, {1},     {0}},
    LayoutCase{"number_overflow",    "99999999999,5", 2, {1},    {5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Identifier i is written as pair i + 1, so the last column kept, at position maxLayoutColumns,
// has the identifier maxLayoutColumns - 1.
TEST(ColsLayout, ColumnCountIsCapped)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + ",10,";
    const ColsLayout layout = ParseColsLayout(text);
    EXPECT_EQ(layout.colCount, maxLayoutColumns + 1);
    EXPECT_EQ(layout.ids.back(), maxLayoutColumns - 1);
}

TEST(ColsLayout, FormatIsTheInverse)
{
    const ColsLayout layout = ParseColsLayout("5,100,7");
    EXPECT_EQ(FormatColsLayout(layout.ids, layout.widths), "5,100");
    // The 0 and 12 at position 0 are left out of the text.
    EXPECT_EQ(FormatColsLayout({0, 3, 1}, {12, 120, 80}), "3,120,1,80");
    EXPECT_EQ(FormatColsLayout({}, {}), "");
}

// The arguments are positions, not identifiers. Moving 1 to 3 takes the identifier out and shifts
// 2 and 3 one place to the left; moving 4 to 1 shifts the three between to the right. Position 0
// stays where it is.
TEST(ColsLayout, MovedIdentifierShiftsThoseBetween)
{
    TVLArrayInteger ids{0, 1, 2, 3, 4};
    MoveColumnId(ids, 1, 3);
    EXPECT_EQ(ids, (TVLArrayInteger{0, 2, 3, 1, 4}));
    MoveColumnId(ids, 4, 1);
    EXPECT_EQ(ids, (TVLArrayInteger{0, 4, 2, 3, 1}));
    MoveColumnId(ids, 2, 9);   // no such position: nothing moves
    EXPECT_EQ(ids, (TVLArrayInteger{0, 4, 2, 3, 1}));
}

TEST(ColsLayout, PositionOfAnIdentifier)
{
    EXPECT_EQ(ColumnPositionOf({0, 7, 3}, 3, 3), 2);
    EXPECT_EQ(ColumnPositionOf({0, 7, 3}, 99, 3), -1);
    // With an empty array the identifier is its own position, as long as it lies below the column
    // count: of 5 columns 2 is found, while 5 and -1 are not.
    EXPECT_EQ(ColumnPositionOf({}, 2, 5), 2);
    EXPECT_EQ(ColumnPositionOf({}, 5, 5), -1);
    EXPECT_EQ(ColumnPositionOf({}, -1, 5), -1);
}

TEST(VLIndex, FindsTheFirstMatch)
{
    const TVLArrayString texts{"Alfa", "beta", "BETA", "Città"};
    EXPECT_EQ(VLIndexStr(texts, "BETA"), 2);
    EXPECT_EQ(VLIndexStr(texts, "alfa"), -1);
    // The exact search finds "BETA" at 2, while the one that ignores case already stops at "beta".
    EXPECT_EQ(VLIndexText(texts, "BeTa"), 1);
    EXPECT_EQ(VLIndexText(texts, "CITTà"), 3);
    EXPECT_EQ(VLIndexText(texts, "CITTÀ"), -1);   // only a..z change case
    EXPECT_EQ(VLIndexText({}, "x"), -1);
    EXPECT_EQ(VLIndexInt({5, -2, 5}, 5), 0);
    EXPECT_EQ(VLIndexInt({5, -2, 5}, -2), 1);
    EXPECT_EQ(VLIndexInt({5, -2, 5}, 7), -1);
}

// Here wanted, least and widths run in parallel from index 0, fill is the index of the column that
// takes spare room, and room is the width to share.
struct FitCase {
    const char* name;
    std::vector<int> wanted;
    std::vector<int> least;
    int fill;
    int room;
    std::vector<int> widths;
};

class FittedColumns : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedColumns, ShareTheRoom)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(FitColumnWidths(c.wanted, c.least, c.fill, c.room), c.widths);
}

// In narrower_shares the wanted widths make 240 and the room is 190, so the missing 50 is taken as
// 30, 10 and 10. In rounding_fill_spent the fill column is already at its least 30, so the one
// unit missing comes from the column of 41. In least_above_wanted the 20 first rises to 35, then
// the 5 left of 50 go to the fill column, which gives 40. Without a valid fill column the room is
// not looked at.
INSTANTIATE_TEST_SUITE_P(Rooms, FittedColumns, ::testing::Values(
    // More room: all of it to the fill column, not the last one.
    FitCase{"wider_to_fill",        {10, 100, 50, 80},  {10, 40, 30, 60},  2, 340, {10, 100, 150, 80}},
    FitCase{"exact",                {10, 100, 50, 80},  {10, 40, 30, 60},  2, 240, {10, 100, 50, 80}},
    // Less room: each column gives in proportion to what it can give (60, 20, 20 of 100).
    FitCase{"narrower_shares",      {10, 100, 50, 80},  {10, 40, 30, 60},  2, 190, {10, 70, 40, 70}},
    // Rounding leftovers come from the fill column first.
    FitCase{"rounding_from_fill",   {10, 100, 50, 80},  {10, 40, 30, 60},  2, 239, {10, 100, 49, 80}},
    FitCase{"rounding_fill_spent",  {10, 41, 30, 61},   {10, 40, 30, 60},  2, 141, {10, 40, 30, 61}},
    // No room for the least widths: every column at its least, the rest scrolls.
    FitCase{"below_least",          {10, 100, 50, 80},  {10, 40, 30, 60},  2, 100, {10, 40, 30, 60}},
    // A least width above the wanted one wins.
    FitCase{"least_above_wanted",   {10, 20},           {10, 35},          1, 50,  {10, 40}},
    // No fill column: the wanted widths.
    FitCase{"no_fill",              {10, 100},          {10, 40},          -1, 500, {10, 100}},
    FitCase{"fill_outside",         {10, 100},          {10, 40},          5, 50,  {10, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
