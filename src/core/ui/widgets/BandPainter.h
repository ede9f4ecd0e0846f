#pragma once

#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QFont;
class QPainter;

namespace orv::ui {

// A horizontal stripe of a paint in the painter's coordinates: rows top to bottom - 1.
struct PaintBand {
    int top = 0;
    int bottom = 0;
};

// Paints one band. `band` is the band's part of the painted rectangle; the painter is clipped to
// it and starts with the state of the painter given to paintInBands (transform, font, pen, brush,
// hints, direction, clip). It must draw every item that reaches into `band` (what it draws
// outside is cut off; mind a stroked line's caps and antialiasing, which reach past its ends) and
// may narrow the clip but must not widen it past `band`. Its world transform maps to the device
// as the given painter's does but is not the same matrix (it holds where a widget lies in its
// window): change it relatively (translate, save and restore), never set it outright.
// It may run on another thread, at the same time as the other bands: it only reads data that
// does not change during the paint, draws only on the painter it is given, and uses only fonts
// of its own slot (detachedFont): a font's shared data keeps the font engines of the last thread
// that used it. `slot` tells apart the threads of one paint (0 the calling thread, below
// bandSlotCount()); the same slot is the same thread for the life of the band threads, so fonts
// kept per slot stay cheap to draw with. It must not throw.
using BandPaint = std::function<void(QPainter& painter, const QRect& band, int slot)>;

// How paintInBands painted.
enum class BandPath { Parallel, Serial };

// Paints the `bands` of `rect` (bands in order, not overlapping) with `paint`, the same pixels as
// painting them one after the other on `painter`, each clipped to its band. When the painter
// draws on a plain 32-bit image (a widget's raster backing store, or a QImage), under a
// translation and scale that put the bands' borders on whole device pixels, with at most a
// rectangular clip, the bands are painted at the same time by the band threads and the calling
// thread, each by its own painter on a view of the image's rows (no copy). Anything else is
// painted serially on `painter`; bands whose borders fall inside device pixels (a fractional
// scale) are then painted as one, so no device row is left between two bands' clips. When each
// band's paint draws what reaches into its band, the result is the paint of `rect` at once,
// except where an antialiased stroke crosses a band's border (Qt strokes a clipped line a shade
// differently). Returns when every band is painted.
BandPath paintInBands(QPainter& painter, const QRect& rect, std::span<const PaintBand> bands, const BandPaint& paint);

// Paints the `bands` of `rect` one after the other on the calling thread, each by a painter of its
// own on a view of the image `painter` draws on, whose system clip is the band: the same pixels as
// painting `rect` at once, where a band's paint draws what reaches into its band. Unlike a painter
// clip (paintInBands' serial path), which changes how some shapes it cuts are drawn (one-pixel
// lines of a style, for one), a system clip leaves every shape as it is and only keeps the pixels
// outside the band. For a paint of many rows: Qt's raster engine hands every fill of 96 rows or
// more to its thread pool and waits for it, while each band's fills stay on this thread (and a
// band's shapes are rasterized only inside it). Needs what paintInBands' parallel path needs (a
// raster image target, a translation and scale putting the borders on whole device pixels, at
// most a rectangular clip, two bands that show something); false, having painted nothing,
// otherwise.
[[nodiscard]] bool paintOneByOneOnCanvas(QPainter& painter, const QRect& rect, std::span<const PaintBand> bands,
                                         const BandPaint& paint);

// Splits rows top to bottom - 1 into at most `count` bands of whole steps of `step` rows (grid
// rows of one height), so no row is cut between two bands.
[[nodiscard]] std::vector<PaintBand> splitIntoBands(int top, int bottom, int step, int count);

// A copy of `font` with shared data of its own, for use on one thread; a painter given it with
// setFont keeps it (and does not take its device's default font, shared by all threads).
[[nodiscard]] QFont detachedFont(const QFont& font);

// How many slots a paint may use: the band threads and the calling thread.
[[nodiscard]] int bandSlotCount();

// What the band threads did since they started, for measurements.
struct BandCounters {
    std::uint64_t parallelPaints = 0;
    std::uint64_t serialPaints = 0;
    std::uint64_t wakes = 0;             // times a band thread had to be woken from sleep for a paint
    std::uint64_t waitNanoseconds = 0;   // the calling threads' wait for bands other threads paint
};
[[nodiscard]] BandCounters bandCounters();

// Ends the band threads; the next paint starts `workers` of them (-1: one fewer than the
// processors, at most 3; 0: none, every paint is serial). The application's end ends them too.
void restartBandThreads(int workers = -1);

// How long an idle band thread keeps looking for the next paint before it sleeps: waking a
// sleeping thread costs more than a quick paint on some machines.
void setBandSpinTime(std::chrono::microseconds spin);

} // namespace orv::ui
