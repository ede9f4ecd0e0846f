#pragma once

class QScrollBar;

namespace orv::ui {

// Has `bar` drawn by the application's style in horizontal strips of at most 32 device pixel
// rows, one after the other, each by a painter of its own whose system clip is the strip
// (orv::ui::paintOneByOneOnCanvas): the same pixels, but Qt's raster engine then fills every part
// on the painting thread. A fill of 96 rows or more (the groove of a tall vertical scroll bar) it
// splits among the threads of its thread pool and waits for them, which costs a list that
// repaints its scroll bar at every scroll step more than the drawing itself (thread wake-ups and
// switches, the painting thread preempted by the pool's threads). Where strips are not possible
// (not a raster image, a fractional scale off whole pixels) the bar is drawn at once, as before.
// A vertical bar repainted with only its slider moved (a list scrolled) is copied from pictures
// of its groove and of the rows around its slider, taken from the style's own drawing and kept
// where checks show the pieces put together equal that drawing.
// Keyboard, mouse and sizes do not change: only the drawing is cut. Call again when the
// application's style changes; a style that cannot be copied by name leaves the bar drawn as
// usual.
void drawScrollBarInStrips(QScrollBar& bar);

// Whether `bar` is drawn in strips by a copy of the application's current style.
[[nodiscard]] bool drawsScrollBarInStrips(const QScrollBar& bar);

} // namespace orv::ui
