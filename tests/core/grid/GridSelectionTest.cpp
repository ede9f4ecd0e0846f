/*
 * Checks the set of rows a user has picked in a grid and the choice of the row to go to once rows
 * are removed. RowSelection is given the list's length by reset before anything is toggled, and
 * rows() returns the picks in the order they were made, not sorted. RowToKeepAfterRemove and
 * RowToFocusAfterDelete are plain functions, tested together on the same cases.
 */
#include "GridSelection.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv::grid;

namespace {

TEST(RowSelection, ShiftRangeTogglesEveryRowAndKeepsPickOrder)
{
    RowSelection s;
    s.reset(10);
    ASSERT_TRUE(s.toggle(4));
    // Each row of the range is switched by itself: 4 was picked and leaves, while 3, 5 and 6 come
    // in.
    s.toggleRange(3, 6);
    EXPECT_EQ(s.rows(), (TVLArrayInteger{3, 5, 6}));
    s.toggleRange(6, 5);    // backwards: rows leave, order of the rest kept
    EXPECT_EQ(s.rows(), (TVLArrayInteger{3}));
    EXPECT_TRUE(s.contains(3));
    EXPECT_FALSE(s.contains(6));
}

TEST(RowSelection, RemovingARowClosesItsGap)
{
    RowSelection s;
    s.reset(10);
    for (const int r : {7, 2, 9})
        s.toggle(r);
    s.toggle(2);
    EXPECT_EQ(s.rows(), (TVLArrayInteger{7, 9}));
}

TEST(RowSelection, ToggleAllSelectsEverythingOrClears)
{
    RowSelection s;
    s.reset(5);
    s.toggleAll();
    EXPECT_EQ(s.rows(), (TVLArrayInteger{1, 2, 3, 4, 5}));
    s.toggle(3);
    // With four of five rows picked the call clears the selection instead of completing it; only
    // from an empty one does it pick every row.
    s.toggleAll();
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.contains(1));
}

TEST(RowSelection, RowsOutsideTheListAreRefused)
{
    RowSelection s;
    s.reset(3);
    EXPECT_FALSE(s.toggle(0));
    EXPECT_FALSE(s.toggle(4));
    // The range is cut to the list, so of 2 to 99 only 2 and 3 are picked.
    s.toggleRange(2, 99);
    EXPECT_EQ(s.rows(), (TVLArrayInteger{2, 3}));
    RowSelection none;
    none.reset(0);
    none.toggleAll();
    none.toggleRange(1, 5);
    EXPECT_TRUE(none.empty());
}

// Closing the gap row by row would move the remaining rows 999,999 times, which takes time that
// grows with the square of the list.
TEST(RowSelection, LargeRangesStayLinear)
{
    RowSelection s;
    s.reset(1'000'000);
    s.toggleAll();
    s.toggleRange(1, 999'999);   // all but the last leave in one pass
    EXPECT_EQ(s.rows(), (TVLArrayInteger{1'000'000}));
}

// The row to keep is numbered as before the removal, and is -1 when no row is left; the row to
// focus is numbered as after it, and is at least 1.
struct RemoveCase {
    const char* name;
    TVLArrayInteger rows;
    int current;
    int records;
    int keep;     // RowToKeepAfterRemove
    int focus;    // RowToFocusAfterDelete
};

class RowsAfterRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RowsAfterRemove, PicksTheNeighbour)
{
    const RemoveCase& c = GetParam();
    EXPECT_EQ(RowToKeepAfterRemove(c.rows, c.current, c.records), c.keep);
    EXPECT_EQ(RowToFocusAfterDelete(c.rows, c.records), c.focus);
}

// For row 5 of 10 the row kept is 6, which then moves up and is focused as 5. When the removed
// rows reach the end, the one above them is taken: 9 and 10 give 8. The list 10, 10, 9 also leaves
// 8 rows, since a repeated row counts once.
INSTANTIATE_TEST_SUITE_P(Rows, RowsAfterRemove, ::testing::Values(
    RemoveCase{"current_not_removed",  {2, 3},  5, 10,  5,  3},
    RemoveCase{"rows_follow",          {2, 3},  3, 10,  4,  3},
    RemoveCase{"middle_row",           {5},     5, 10,  6,  5},
    RemoveCase{"last_row",             {10},   10, 10,  9,  9},
    RemoveCase{"last_two_rows",        {9, 10}, 9, 10,  8,  8},
    RemoveCase{"first_row_of_one",     {1},     1,  1, -1,  1},
    RemoveCase{"all_rows",             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, 10, -1, 1},
    RemoveCase{"nothing_listed",       {},      4, 10,  4,  1},
    RemoveCase{"only_row_zero",        {0},     0, 10, -1,  1},
    RemoveCase{"duplicates_count_once", {10, 10, 9}, 10, 10, 8, 8}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
