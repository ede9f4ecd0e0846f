/*
 * Checks which rows a grid over a long list reads and drops, so that it holds one window of rows
 * instead of the whole list. GridRowWindow needs the number of visible rows first; reload then
 * sizes the window and returns a plan with the top row, the current row and the rows to fill.
 * After that scrollTo returns the loads that move the window to a new top, each a range to empty
 * and a range to fill. Records are numbered from 1.
 */
#include "GridPlanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using orv::grid::GridRowWindow;
using orv::grid::ReloadPlan;
using orv::grid::RowLoad;
using orv::grid::RowRange;

namespace {

// A selectRow of 0 asks for no particular row, and the current row is then 1. A row beyond the
// list gives a current row of 0.
struct ReloadCase {
    const char* name;
    int count;
    int visible;
    bool paged;
    bool forcePaging;
    // With 0 the window is worked out from the visible rows, 40 for 20 of them; a size such as 50
    // is used as given.
    int pageSize;
    int selectRow;
    int expectedPageRows;
    int expectedTop;
    int expectedCurrent;
    RowRange expectedFill;    // the one fill of the reload; empty: nothing filled
};

class GridReload : public ::testing::TestWithParam<ReloadCase> {};

// The visible rows, ForcePaging and PageSize are set before reload, which plans from them. The
// window is new, so its one load has nothing to empty.
TEST_P(GridReload, FillsTheFirstWindowOnce)
{
    const ReloadCase& c = GetParam();
    GridRowWindow w;
    w.setVisibleRows(c.visible);
    w.ForcePaging = c.forcePaging;
    w.PageSize = c.pageSize;
    const ReloadPlan plan = w.reload(c.count, c.selectRow, c.paged, 1);
    EXPECT_EQ(w.PageRows(), c.expectedPageRows);
    EXPECT_EQ(plan.topRow, c.expectedTop);
    EXPECT_EQ(plan.currentRow, c.expectedCurrent);
    if (c.expectedFill.empty()) {
        EXPECT_TRUE(plan.loads.empty());
    } else {
        ASSERT_EQ(plan.loads.size(), 1u);
        EXPECT_TRUE(plan.loads[0].toEmpty.empty());
        EXPECT_EQ(plan.loads[0].toFill, c.expectedFill);
    }
}

// A list of 75 rows is read whole and one of 76 is paged, unless paging is forced or not allowed.
// For row 700 the top is 698, which leaves two rows above it, and the window starts 19 rows before
// that top: 679 to 718. For row 1000 the top is the last screenful, 1000 - 20 + 1 = 981, and the
// window is pulled back to end at 1000.
INSTANTIATE_TEST_SUITE_P(Lists, GridReload, ::testing::Values(
    ReloadCase{"empty_list",              0, 20, true,  false, 0,  0,   0,   1,   1,   {}},
    ReloadCase{"small_list_whole",       75, 20, true,  false, 0,  0,  75,   1,   1,   {1, 75}},
    ReloadCase{"first_paged_list",       76, 20, true,  false, 0,  0,  40,   1,   1,   {1, 40}},
    ReloadCase{"paging_not_allowed",     76, 20, false, false, 0,  0,  76,   1,   1,   {1, 76}},
    ReloadCase{"page_size_kept",       1000, 10, true,  false, 50, 0,  50,   1,   1,   {1, 50}},
    ReloadCase{"forced_page_of_18",      60,  5, true,  true,  18, 0,  18,   1,   1,   {1, 18}},
    ReloadCase{"forced_page_over_count", 10,  5, true,  true,  18, 0,  10,   1,   1,   {1, 10}},
    ReloadCase{"select_visible_row",   1000, 20, true,  false, 0, 10,  40,   1,  10,   {1, 40}},
    ReloadCase{"select_far_row",       1000, 20, true,  false, 0, 700, 40, 698, 700,   {679, 718}},
    ReloadCase{"select_last_row",      1000, 20, true,  false, 0, 1000, 40, 981, 1000, {961, 1000}},
    ReloadCase{"select_missing_row",   1000, 20, true,  false, 0, 2000, 40,  1,   0,   {1, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridRowWindow, EmptyListKeepsOneBlankRow)
{
    GridRowWindow w;
    w.setVisibleRows(20);
    (void)w.reload(0, 0, true, 1);
    // RowCount is 2 with no records, so it counts one row more than the blank one.
    EXPECT_EQ(w.RowCount(), 2);
    EXPECT_TRUE(w.scrollTo(5).empty());
}

TEST(GridRowWindow, ScrollingMovesTheWindowByHalfAPageAndJumps)
{
    GridRowWindow w;
    w.setVisibleRows(20);
    (void)w.reload(1000, 0, true, 1);
    ASSERT_EQ(w.loaded(), (RowRange{1, 40}));

    // From top 21 the row below the 20 visible ones, 41, can show too and is not in 1 to 40. The
    // window moves on by 19 rows, and rows 20 to 40 are kept, not read again.
    EXPECT_EQ(w.scrollTo(21), (std::vector<RowLoad>{{{1, 19}, {41, 59}}}));
    EXPECT_EQ(w.loaded(), (RowRange{20, 59}));
    // The new top is far outside the window, so nothing can be kept: the 40 old rows are emptied
    // and the new window starts 19 rows before the top.
    EXPECT_EQ(w.scrollTo(700), (std::vector<RowLoad>{{{20, 59}, {681, 720}}}));
    EXPECT_EQ(w.loaded(), (RowRange{681, 720}));
    // Back up by a little: half a page before the window.
    EXPECT_EQ(w.scrollTo(670), (std::vector<RowLoad>{{{701, 720}, {661, 680}}}));
    // Far back: the window starts at the top row.
    EXPECT_EQ(w.scrollTo(100), (std::vector<RowLoad>{{{661, 700}, {100, 139}}}));
    // The same top again loads nothing.
    EXPECT_TRUE(w.scrollTo(100).empty());
}

TEST(GridRowWindow, WindowNeverRunsPastTheLastRecord)
{
    GridRowWindow w;
    w.setVisibleRows(20);
    (void)w.reload(85, 0, true, 1);
    EXPECT_EQ(w.scrollTo(51), (std::vector<RowLoad>{{{1, 40}, {32, 71}}}));
    // Moving on by 19 rows from 32 would give 51 to 90, past the 85 records. The window is pulled
    // back to 46 to 85, so only 72 to 85 are read.
    EXPECT_EQ(w.scrollTo(60), (std::vector<RowLoad>{{{32, 45}, {72, 85}}}));
    EXPECT_EQ(w.loaded(), (RowRange{46, 85}));
    // Going back takes 20 rows off the start: 46 becomes 26, and 66 to 85 are emptied.
    EXPECT_EQ(w.scrollTo(40), (std::vector<RowLoad>{{{66, 85}, {26, 45}}}));
}

// A window of 40 rows is exactly two screenfuls of 20, but 30 visible rows need 60. Setting the
// visible rows does not change the window by itself: both questions are asked before the next
// reload, which brings it to 60.
TEST(GridRowWindow, ResizeAsksForANewPlanUntilTheWindowIsTwoScreenfuls)
{
    GridRowWindow w;
    w.setVisibleRows(20);
    (void)w.reload(1000, 0, true, 1);
    EXPECT_FALSE(w.needsReplanOnResize());
    w.setVisibleRows(30);
    EXPECT_TRUE(w.needsReplanOnResize());
    EXPECT_TRUE(w.needsRefillAfterReload());
    (void)w.reload(1000, 1, true, 1);
    EXPECT_EQ(w.PageRows(), 60);
    EXPECT_FALSE(w.needsReplanOnResize());
    // A whole list in the window never needs one.
    (void)w.reload(50, 0, true, 1);
    w.setVisibleRows(5);
    EXPECT_FALSE(w.needsReplanOnResize());
}

// A view that got smaller still shows rows of its window: they are not read again. Nor are they
// when the least window (30 rows) still holds two of the view's screenfuls.
TEST(GridRowWindow, ResizeKeepsAWindowThatStillCoversTwoScreenfuls)
{
    GridRowWindow w;
    w.setVisibleRows(25);
    (void)w.reload(1000, 0, true, 1);
    EXPECT_EQ(w.PageRows(), 50);
    // Two screenfuls of 24 are 48 rows, which the window of 50 still holds.
    w.setVisibleRows(24);
    EXPECT_FALSE(w.needsReplanOnResize());
    w.setVisibleRows(10);
    (void)w.reload(1000, 0, true, 1);
    EXPECT_EQ(w.PageRows(), 30);
    // The window is 30 rows although two screenfuls of 10 are only 20. So 12 and 15 visible rows,
    // needing 24 and 30, ask for nothing, while 16 need 32.
    w.setVisibleRows(12);
    EXPECT_FALSE(w.needsReplanOnResize());
    w.setVisibleRows(15);
    EXPECT_FALSE(w.needsReplanOnResize());
    w.setVisibleRows(16);
    EXPECT_TRUE(w.needsReplanOnResize());
}

// From top 500 the 20 visible rows end at 519, so row 520 is the first that gives up the preferred
// top; it gets 518, two rows above itself. For row 2 that would be 0, so the top stops at 1. A row
// outside the list gives -1.
TEST(GridRowWindow, PreferredTopIsKeptWhileTheRowIsVisibleFromIt)
{
    GridRowWindow w;
    w.setVisibleRows(20);
    (void)w.reload(1000, 0, true, 1);
    EXPECT_EQ(w.topForRow(510, 500), 500);
    EXPECT_EQ(w.topForRow(519, 500), 500);
    EXPECT_EQ(w.topForRow(520, 500), 518);
    EXPECT_EQ(w.topForRow(2, 500), 1);
    EXPECT_EQ(w.topForRow(0, 1), -1);
    EXPECT_EQ(w.topForRow(1001, 1), -1);
    // A top kept from a longer list is pulled back to the last screenful.
    (void)w.reload(100, 0, true, 1);
    // The last screenful of 100 rows starts at 100 - 20 + 1 = 81, and row 95 is visible from
    // there.
    EXPECT_EQ(w.topForRow(95, 90), 81);
}

// Whatever the user does, every visible row is filled, nothing is asked twice and the filled
// rows never exceed one window.
TEST(GridRowWindow, RandomScrollingAsksOnlyForMissingRows)
{
    constexpr int records = 100'000;
    constexpr int visible = 23;
    GridRowWindow w;
    w.setVisibleRows(visible);
    // One entry more than the records, so that a row number is its own index.
    std::vector<bool> filled(records + 1, false);
    int filledCount = 0;
    // Plays the grid's part: it empties and fills in the order the loads give, because a row may
    // be asked for again only after it was emptied. The lambda returns nothing, as the ASSERT
    // macros require, and a failed one leaves only the lambda, not the test.
    const auto apply = [&](const std::vector<RowLoad>& loads) {
        for (const RowLoad& load : loads) {
            for (int r = load.toEmpty.first; r <= load.toEmpty.last; ++r) {
                // Only a row that was filled lowers the count, so emptying a blank row cannot hide
                // a window that holds too much.
                filledCount -= filled[r] ? 1 : 0;
                filled[r] = false;
            }
            for (int r = load.toFill.first; r <= load.toFill.last; ++r) {
                ASSERT_GE(r, 1);
                ASSERT_LE(r, records);
                ASSERT_FALSE(filled[r]) << "row " << r << " asked twice";
                filled[r] = true;
                ++filledCount;
            }
        }
    };
    apply(w.reload(records, 0, true, 1).loads);
    // The fixed seed repeats the same moves on each run with the same standard library, so a
    // failure can be replayed.
    std::mt19937 rng(14);
    std::uniform_int_distribution<int> anyTop(1, records + 1 - visible);
    std::uniform_int_distribution<int> smallStep(-visible, visible);
    int top = 1;
    for (int i = 0; i < 5000; ++i) {
        // Every third step jumps anywhere and the others move by at most one screenful, so both
        // the shifted and the new windows occur. The top stays between 1 and 99,978, from where
        // the last 23 rows are visible.
        top = (i % 3 == 0) ? anyTop(rng) : std::clamp(top + smallStep(rng), 1, records + 1 - visible);
        apply(w.scrollTo(top));
        ASSERT_LE(filledCount, w.PageRows());
        // The range takes in one row below the full ones, which may be partly in view, except at
        // the end of the list.
        for (int r = top; r <= std::min(top + visible, records); ++r)
            ASSERT_TRUE(filled[r]) << "row " << r << " visible but empty, top " << top;
    }
}

} // namespace
