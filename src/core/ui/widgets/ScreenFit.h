#pragma once

// Sizes remembered on one screen fitted to the screen a window opens on: a size or a splitter
// position stored at one scale must not push a window past the screen's edge, nor squeeze a pane
// to nothing, at another.

#include <QMargins>
#include <QRect>
#include <QSize>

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

} // namespace orv::ui
