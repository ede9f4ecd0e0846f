#pragma once

// The keyboard and layout check every window test runs on each window it opens, as an Italian
// office user meets it: Tab visits the controls in reading order (top to bottom, left to right,
// the closing buttons last), the first field has the focus when the window shows, no label shows a
// literal "&", no two controls share an Alt letter, each page of a tab widget with several pages has
// an Alt letter of its own (a letter no other control shares, whatever the design), in the menu
// bar's menus each sub-menu among lettered items has a letter, the items of each menu have letters of their own, no label, button, check box or column title (in words or a picture) is
// narrower than its text, no grid needs a sideways scroll bar unless its screen is too narrow for
// its columns (then the bar reaches the last column whole), no name in a tree without titles or in
// a list is cut short (a sideways scroll bar may reach it), OK (or the affirmative button) is the default and Esc cancels or closes
// every window but the program's main one, the window opens inside the free area of its screen
// (one larger than that area, down to what its layout needs, at the area's top left edge) and wide
// enough for its title in the title bar (unless as wide as the screen), and the window, fitted to a
// laptop's screen at 200 %
// (960x540 logical pixels) as the program fits a window to its screen (no larger than the screen,
// down to what its layout needs), keeps each button and field on that screen (a field in a
// scrolling page counts by the page), on every page. Each page of a tab widget is checked in turn, and a
// maximized window is checked again at its own size, as the user finds it once restored. Window test programs run at scale 1 and 2, and linking this
// check gives the whole program a 12 pt font, so cut texts show where users would see them; a third
// run gives it the font a Debian desktop has by default (ORV_TEST_FONT="DejaVu Sans,10").
//
// Call it right after the window opened (the first focus is checked as it opens). A hidden window
// is shown for the check and hidden again; each other page of a tab widget is made current in turn
// (its page-change handlers run) and the page shown at first is made current again.
//
// Usage, on a window the test has created (shown or not; modal ones inside whenModal):
//
//     EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
//     EXPECT_TRUE(orv::test::passesWindowCheck(window, {.firstFocus = "btAnnulla"}));
//
// The options only record what a window's own design prescribes; the check is never loosened for
// a window that merely gets it wrong.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace orv::test {

struct WindowCheckOptions {
    // Accelerator clashes the design itself gives, as captions with their "&" (e.g. {"&Varia",
    // "&Visualizza"}); exactly these pairs may share a letter, any other clash is reported.
    std::vector<std::pair<QString, QString>> allowedClashes{};
    // Object name of the control the design focuses first, when it is not the first field.
    QString firstFocus{};
    // Object name of the default button, when the design makes another button than the
    // affirmative one the default (e.g. a search dialog's "&Trova").
    QString defaultButton{};
    // The program's main window, which Esc leaves open (it ends through its menu).
    bool programWindow = false;
};

// Every problem found, each naming the window (its title) and the control (its object name, or
// its class and text); empty when the window passes.
[[nodiscard]] QStringList windowProblems(QWidget& window, const WindowCheckOptions& options = {});

// The window and each of its shown buttons that does not lie whole inside the free area of the
// window's screen (object names, the window's with its size); empty when all are within reach.
[[nodiscard]] QStringList partsOffScreen(QWidget& window);

// Whether the sideways scroll bar of a table, moved to its end, shows the last column whole.
[[nodiscard]] bool scrollsToLastColumn(QAbstractItemView& view);

// The same as a gtest result: EXPECT_TRUE(passesWindowCheck(w)) reports the problems at the
// caller's line.
[[nodiscard]] ::testing::AssertionResult passesWindowCheck(QWidget& window, const WindowCheckOptions& options = {});

// The point size every program that links the check runs with.
inline constexpr int windowCheckFontPoints = 12;

} // namespace orv::test
