/*
 * Checks the arithmetic that fits a stored pane size between two minimums, and a window's client
 * size inside a screen less its frame.
 */
#include "ScreenFit.h"

#include <QMargins>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include <string>

namespace {

struct PaneCase {
    const char* name;
    int wanted, total, minFirst, minSecond;
    int expected;
};

class FittedPane : public ::testing::TestWithParam<PaneCase> {};

} // namespace

TEST_P(FittedPane, LeavesEachPaneItsRoom)
{
    const PaneCase& c = GetParam();
    EXPECT_EQ(orv::ui::fitPaneSize(c.wanted, c.total, c.minFirst, c.minSecond), c.expected);
}

// The first pane may grow until the second has only its minimum: 700 of 400 gives 400 - 200 = 200.
// When both minimums exceed the total, it is shared in their proportion: 150 * 100 / 300 = 50.
INSTANTIATE_TEST_SUITE_P(Cases, FittedPane, ::testing::Values(
    PaneCase{"as_stored", 300, 800, 100, 200, 300},
    PaneCase{"stored_at_twice_the_screen", 700, 400, 100, 200, 200},
    PaneCase{"stored_too_small", 20, 800, 100, 200, 100},
    PaneCase{"exactly_the_room", 600, 800, 100, 200, 600},
    PaneCase{"both_do_not_fit_shared", 500, 150, 100, 200, 50},
    PaneCase{"nothing_to_share", 500, 0, 100, 200, 0},
    PaneCase{"no_minimums", 500, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedWindow, StaysInsideTheScreenWithItsFrame)
{
    const QRect screen(0, 0, 960, 540);   // 1920 x 1080 at twice the scale, no panel
    const QMargins frame(4, 36, 4, 4);
    EXPECT_EQ(orv::ui::fitClientSize(QSize(800, 400), screen, frame), QSize(800, 400));
    // The frame takes 4 + 4 across and 36 + 4 down, leaving 952 by 500.
    EXPECT_EQ(orv::ui::fitClientSize(QSize(1200, 540), screen, frame), QSize(952, 500));
    const QRect withPanel(0, 32, 960, 508);
    // Height is 508 - 40 = 468; the width already fits and stays 900.
    EXPECT_EQ(orv::ui::fitClientSize(QSize(900, 900), withPanel, frame), QSize(900, 468));
}
