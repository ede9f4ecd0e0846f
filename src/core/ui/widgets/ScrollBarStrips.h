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

// Has `bar` repainted on its own while its drawing covers every one of its pixels. Qt paints what
// lies below a widget before the widget itself unless the widget is marked as painting all its
// pixels (Qt::WA_OpaquePaintEvent): a list that scrolls repaints its bar at every step, and with
// it the frame of the scroll area and the window's panels behind the bar, which the bar then
// covers. The mark is kept only while the bar's paint, in the bar's present state, is seen to
// cover everything: drawn on black and on white, the two pictures are the same. Whatever may
// change the drawing (any event to the bar but its paints and timers, a new range, the slider
// pressed or let go) takes the mark away at once, and the drawing is looked at again when the
// event loop is back. Only at a whole scale (1x, 2x), where the bar starts on a device pixel of
// its own; at another scale the bar is painted over what lies below, as Qt does. Where the slider
// lies does not change what a style covers; the pixels shown are those of Qt's own repaint.
void repaintScrollBarAlone(QScrollBar& bar);

// Whether `bar` is at present repainted on its own (see repaintScrollBarAlone).
[[nodiscard]] bool repaintsScrollBarAlone(const QScrollBar& bar);

} // namespace orv::ui
