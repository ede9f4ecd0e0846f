/*
 * Paints opaque, solid-coloured rectangles and thin lines by storing pixel values straight into
 * the image a raster QPainter is drawing on. The constructor takes the image's bits, row stride
 * and system clip from the paint engine; each fill then scales its logical rectangle to device
 * pixels, cuts it to each clip rectangle and writes the rows. Whatever a plain store cannot
 * reproduce goes to QPainter::fillRect. The bits are borrowed from the painter's device, so a
 * SolidFill is of use only while that painter is painting on it.
 */
#include "SolidFill.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::ui {
namespace {

// Sets `count` pixels from `to` on to `value`: four pixels a store where it pays (Qt's own fill
// does the same; a plain loop stores one pixel at a time).
void fillPixels(quint32* to, int count, quint32 value)
{
    int i = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(value));
        // For 23 pixels this loop stores 16, the next one 4 and the plain loop the last 3. The
        // stores are the unaligned kind because a run may begin at any pixel, not just on a
        // 16-byte boundary.
        for (; i + 16 <= count; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), four);
        }
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), four);
    }
#endif
    for (; i < count; ++i)
        to[i] = value;
}

} // namespace

int wholeDeviceScale(const QTransform& t)
{
    // Rotation, shear and uneven scales are refused, and so is a shift off whole pixels, so
    // callers may cast the scale and the offsets to int without loss. A scale of 2 shifted by 10
    // gives 2; a scale of 1.5, or a shift of 0.5, gives 0.
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() < 1 || t.m11() > 8 ||
        t.m11() != std::floor(t.m11()) || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return 0;
    return static_cast<int>(t.m11());
}

// Works on pixels of four bytes. Nothing is clipped here: the area must already lie inside the
// image, while an empty one, as left by a clip that misses the rectangle, is skipped.
void fillImageArea(uchar* bits, qsizetype bytesPerLine, const QRect& area, quint32 value)
{
    if (area.isEmpty())
        return;
    uchar* row = bits + area.top() * bytesPerLine + qsizetype(area.left()) * 4;
    const int width = area.width();
    if (width == 1) {   // a line down
        for (int y = area.top(); y <= area.bottom(); ++y, row += bytesPerLine)
            *reinterpret_cast<quint32*>(row) = value;
        return;
    }
    for (int y = area.top(); y <= area.bottom(); ++y, row += bytesPerLine)
        fillPixels(reinterpret_cast<quint32*>(row), width, value);
}

SolidFill::SolidFill(QPainter& painter) : m_painter(painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!painter.isActive() || !engine || engine->type() != QPaintEngine::Raster)
        return;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const QImage& image = *static_cast<const QImage*>(device);
    if (image.isNull() ||
        (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied))
        return;
    const QRegion system = engine->systemClip();
    // An empty system clip is taken as no clip, hence the whole image. Cutting to the image's
    // rectangle is what keeps every later store inside the buffer.
    m_clip = system.isEmpty() ? QRegion(image.rect()) : system & image.rect();
    // The engine draws on these very bits (it detached the image when it began).
    m_bits = const_cast<uchar*>(image.constBits());
    m_bytesPerLine = image.bytesPerLine();
}

bool SolidFill::direct() const
{
    // Asked anew at each fill, since the painter's state may change between two of them. The
    // painter's own clip rules out direct stores because m_clip holds the system clip alone; in
    // the two modes allowed, an opaque colour at full opacity simply replaces the pixel.
    return m_bits && !m_painter.hasClipping() && m_painter.opacity() == 1.0 &&
           (m_painter.compositionMode() == QPainter::CompositionMode_SourceOver ||
            m_painter.compositionMode() == QPainter::CompositionMode_Source) &&
           wholeDeviceScale(m_painter.deviceTransform()) > 0;
}

void SolidFill::fill(const QRect& rect, const QColor& colour)
{
    // An empty or reversed rectangle is Qt's to normalise; an antialiased fill of whole pixels
    // covers whole pixels too, but is left to Qt all the same.
    if (colour.alpha() != 255 || rect.width() <= 0 || rect.height() <= 0 || !direct() ||
        m_painter.testRenderHint(QPainter::Antialiasing)) {
        m_painter.fillRect(rect, colour);
        return;
    }
    const QTransform& t = m_painter.deviceTransform();
    const int scale = static_cast<int>(t.m11());
    // At scale 2 with a shift of (10, 0), the rectangle at (3, 2) sized 5 by 1 becomes (16, 4)
    // sized 10 by 2.
    const QRect onDevice(rect.x() * scale + static_cast<int>(t.dx()), rect.y() * scale + static_cast<int>(t.dy()),
                         rect.width() * scale, rect.height() * scale);
    // Stored as the raster engine stores an opaque colour in either format.
    const quint32 value = colour.rgba();
    for (const QRect& clip : m_clip)
        fillImageArea(m_bits, m_bytesPerLine, onDevice & clip, value);
}

// Goes down the image once per clip rectangle, storing on each row the pixels of both kinds of
// line, rather than walking the full height again for each column. Crossings may be written twice,
// which is harmless as all lines share one opaque colour.
void SolidFill::fillLines(const QRect& across, std::span<const int> rows, const QRect& down,
                          std::span<const int> columns, const QColor& colour)
{
    // Lines of no length are Qt's to make sense of.
    if (colour.alpha() != 255 || (across.isEmpty() && !rows.empty()) || (down.isEmpty() && !columns.empty()) ||
        !direct() || m_painter.testRenderHint(QPainter::Antialiasing)) {
        for (const int y : rows)
            fill(QRect(across.left(), y, across.width(), 1), colour);
        for (const int x : columns)
            fill(QRect(x, down.top(), 1, down.height()), colour);
        return;
    }
    const QTransform& t = m_painter.deviceTransform();
    const int scale = static_cast<int>(t.m11());
    const int dx = static_cast<int>(t.dx());
    const int dy = static_cast<int>(t.dy());
    const quint32 value = colour.rgba();
    // The device rows of the lines across, in order (each `scale` rows from its first).
    std::vector<int> firstRows;
    firstRows.reserve(rows.size());
    for (const int y : rows)
        firstRows.push_back(y * scale + dy);
    // The row loop moves through this list only forwards, and the first and last entries bound the
    // rows visited, so both rely on the order. The caller may pass rows unsorted or repeated.
    std::sort(firstRows.begin(), firstRows.end());
    const int acrossLeft = across.left() * scale + dx;
    const int acrossRight = (across.right() + 1) * scale + dx - 1;
    // Without columns the span is reversed, so it drops out of the minimum and maximum below and
    // the test in the row loop skips every row.
    const int downTop = columns.empty() ? std::numeric_limits<int>::max() : down.top() * scale + dy;
    const int downBottom = columns.empty() ? std::numeric_limits<int>::min() : (down.bottom() + 1) * scale + dy - 1;
    // The rows any line touches.
    const int firstY = firstRows.empty() ? downTop : std::min(downTop, firstRows.front());
    const int lastY = firstRows.empty() ? downBottom : std::max(downBottom, firstRows.back() + scale - 1);
    std::vector<int> downColumns;   // the device columns of the lines down in one piece
    downColumns.reserve(columns.size() * static_cast<std::size_t>(scale));
    for (const QRect& piece : m_clip) {
        downColumns.clear();
        for (const int x : columns)
            for (int d = x * scale + dx; d < (x + 1) * scale + dx; ++d)
                if (d >= piece.left() && d <= piece.right())
                    downColumns.push_back(d);
        const int* const firstColumn = downColumns.data();
        const int* const endColumn = firstColumn + downColumns.size();
        const int left = std::max(acrossLeft, piece.left());
        const int right = std::min(acrossRight, piece.right());
        // Starts over for each clip rectangle, as each has its own top row.
        auto next = firstRows.begin();
        const int top = std::max(piece.top(), firstY);
        const int bottom = std::min(piece.bottom(), lastY);
        uchar* line = m_bits + qsizetype(top) * m_bytesPerLine;
        for (int y = top; y <= bottom; ++y, line += m_bytesPerLine) {
            auto* pixels = reinterpret_cast<quint32*>(line);
            // Passes lines that end above this row: at scale 2 a line starting at row 6 covers 6
            // and 7, and is left behind at row 8.
            while (next != firstRows.end() && *next + scale <= y)
                ++next;
            if (next != firstRows.end() && *next <= y && left <= right)
                fillPixels(pixels + left, right - left + 1, value);
            if (y < downTop || y > downBottom)
                continue;
            for (const int* x = firstColumn; x != endColumn; ++x)
                pixels[*x] = value;
        }
    }
}

void SolidFill::fill(const QRect& rect, const QBrush& brush)
{
    if (brush.style() == Qt::SolidPattern)
        fill(rect, brush.color());
    else
        m_painter.fillRect(rect, brush);
}

} // namespace orv::ui
