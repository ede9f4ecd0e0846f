#pragma once

// Sizes remembered on one screen fitted to the screen a window opens on: a size or a splitter
// position stored at one scale must not push a window past the screen's edge, nor squeeze a pane
// to nothing, at another.

#include <QMargins>
#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace orv::ui {

// The first pane's size for a splitter `total` long: `wanted`, within room for `minFirst` and
// `minSecond`; when both do not fit, the total is shared in their proportion.
[[nodiscard]] int fitPaneSize(int wanted, int total, int minFirst, int minSecond) noexcept;

// The client size a window takes for `wanted`: at most what the free area of the screen leaves
// once the frame around it is counted.
[[nodiscard]] QSize fitClientSize(QSize wanted, const QRect& available, const QMargins& frame) noexcept;

// The frame the window manager puts around `window`: the real one once it is shown, else the
// style's title bar and borders.
[[nodiscard]] QMargins windowFrame(const QWidget& window);

// `wanted` fitted to the free area of the screen `window` opens on (fitClientSize).
[[nodiscard]] QSize fitToScreen(const QWidget& window, QSize wanted);

// Moves a top-level window so that it lies inside the free area of its screen, as far as it fits.
void keepOnScreen(QWidget& window);

// Before a window opens beside another of its kind: one title bar below and to the right of
// `previous`, so that both titles show; back at the free area's top left corner where that would
// cross the screen's edge; whole on the screen either way.
void placeCascaded(QWidget& window, const QWidget& previous);

// The width of the window, frame included, at which its title bar shows the whole title: the title
// in bold (as window managers draw it, a little larger than the text) and room for the icon and
// three buttons beside it, each about as wide as the bar is high. 0 for a window without a title.
[[nodiscard]] int titleBarWidth(const QWidget& window);

// Before a window opens: makes it no larger than the free area of its screen, down to what its
// layout needs (grids that keep their columns visible give up width first, and scroll sideways),
// and, where the screen has room, no narrower than its title bar needs (titleBarWidth), so that a
// short dialog with a long title does not cut it. The one fitting every window of the program goes
// through. True when its size changed.
bool fitWindowToScreen(QWidget& window);

// Before a window opens: fits its size to its screen and centres it over `owner`'s window (when
// shown), inside the free area of the screen.
void placeOver(QWidget& window, const QWidget* owner);

// The part of a window above its buttons (its fields and pages), scrolling where the screen is
// too small for it, so that the window fits the screen and its buttons stay in sight; as large as
// `content` wants wherever the screen has room. Takes `content`; put the result in its place.
[[nodiscard]] QScrollArea* scrollingPart(QWidget* content);

} // namespace orv::ui
