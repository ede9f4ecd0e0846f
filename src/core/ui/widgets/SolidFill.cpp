#include "SolidFill.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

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
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() < 1 || t.m11() > 8 ||
        t.m11() != std::floor(t.m11()) || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return 0;
    return static_cast<int>(t.m11());
}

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
    m_clip = system.isEmpty() ? QRegion(image.rect()) : system & image.rect();
    // The engine draws on these very bits (it detached the image when it began).
    m_bits = const_cast<uchar*>(image.constBits());
    m_bytesPerLine = image.bytesPerLine();
}

bool SolidFill::direct() const
{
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
    const QRect onDevice(rect.x() * scale + static_cast<int>(t.dx()), rect.y() * scale + static_cast<int>(t.dy()),
                         rect.width() * scale, rect.height() * scale);
    // Stored as the raster engine stores an opaque colour in either format.
    const quint32 value = colour.rgba();
    for (const QRect& clip : m_clip)
        fillImageArea(m_bits, m_bytesPerLine, onDevice & clip, value);
}

void SolidFill::fill(const QRect& rect, const QBrush& brush)
{
    if (brush.style() == Qt::SolidPattern)
        fill(rect, brush.color());
    else
        m_painter.fillRect(rect, brush);
}

} // namespace orv::ui
