#pragma once

#include <QRect>
#include <QRegion>

#include <cmath>
#include <span>

class QBrush;
class QColor;
class QImage;
class QPainter;
class QTransform;

namespace orv::ui {

// Whether `v` is a whole number (v == std::floor(v)) without a call into the maths library: from
// 2^52 up every double is whole (infinities too); NaN is not. Asked per cell of a paint.
[[nodiscard]] inline bool isWhole(qreal v)
{
    return (v < 4503599627370496.0 && v > -4503599627370496.0) ? v == static_cast<qreal>(static_cast<qint64>(v))
                                                                 : !std::isnan(v);
}

// The scale of a transform that maps whole logical pixels to whole device pixels (a translation
// by whole pixels and a whole scale of 1 to 8), or 0.
[[nodiscard]] int wholeDeviceScale(const QTransform& t);

// Sets every pixel of `area` (device pixels, inside the image) of the 32-bit image rows at
// `bits` to `value`.
void fillImageArea(uchar* bits, qsizetype bytesPerLine, const QRect& area, quint32 value);

// Fills rectangles with opaque colours as QPainter::fillRect does, writing the pixels straight
// into the raster image the painter draws on (a widget's backing store, a QImage) where the
// result is plainly the same: a 32-bit image, the painter mapping its rectangles to whole device
// pixels (a translation by whole pixels and a whole scale), no clip of the painter's own, full
// opacity, an opaque colour. The painter's system clip (the region a widget's paint may touch)
// is kept. Anything else goes to the painter. Qt's fill costs about forty instructions a pixel
// row besides its set-up, which a one-pixel-wide line down a list pays for every row.
// Make one per paint (or band) once the painter is begun; the painter's transform, clip, opacity
// and composition are looked at again at each fill.
class SolidFill {
public:
    explicit SolidFill(QPainter& painter);

    void fill(const QRect& rect, const QColor& colour);
    // A solid brush as its colour; any other brush goes to the painter.
    void fill(const QRect& rect, const QBrush& brush);
    // Draws one-pixel lines in `colour` as fill() would draw them one after the other: across
    // columns `across.left()` to `across.right()` at each of the rows `rows`, and down rows
    // `down.top()` to `down.bottom()` at each of the columns `columns` (a grid's lines). On the
    // image itself in one pass down its rows: a line down touches one pixel of every row, and
    // drawn a line at a time it steps down the whole image once per line.
    void fillLines(const QRect& across, std::span<const int> rows, const QRect& down, std::span<const int> columns,
                   const QColor& colour);

    // Whether fills may go straight to the image now (for tests).
    [[nodiscard]] bool direct() const;

private:
    QPainter& m_painter;
    uchar* m_bits = nullptr;       // the image's pixels; null: every fill goes to the painter
    qsizetype m_bytesPerLine = 0;
    QRegion m_clip;                // device pixels the paint may touch
};

} // namespace orv::ui
