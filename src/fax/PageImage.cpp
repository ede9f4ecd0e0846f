#include "PageImage.h"

#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orv::fax {
namespace {

bool isBilevel(const QImage& image)
{
    return image.format() == QImage::Format_Mono;
}

QImage blankBilevel(int width, int height, const QImage& like)
{
    QImage out(width, height, QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable(like.colorTable());
    out.fill(0);
    out.setDotsPerMeterX(like.dotsPerMeterX());
    out.setDotsPerMeterY(like.dotsPerMeterY());
    return out;
}

// Calls visit(x, y) for every pixel with bit value 1 (ink on a fax page); white runs are skipped a
// word at a time, which is most of a page.
template <class Visit>
void forEachSetPixel(const QImage& image, int y0, int y1, Visit visit)
{
    const int width = image.width();
    const int bytes = (width + 7) / 8;
    for (int y = y0; y < y1; ++y) {
        const uchar* row = image.constScanLine(y);
        int i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + i, sizeof word);
            if (word == 0)
                continue;
            for (int j = i; j < i + 8; ++j) {
                unsigned b = row[j];
                while (b != 0) {
                    const int k = __builtin_clz(b) - 24; // bit from the left, 0..7
                    const int x = j * 8 + k;
                    if (x < width)
                        visit(x, y);
                    b &= ~(0x80u >> k);
                }
            }
        }
        for (; i < bytes; ++i) {
            unsigned b = row[i];
            while (b != 0) {
                const int k = __builtin_clz(b) - 24;
                const int x = i * 8 + k;
                if (x < width)
                    visit(x, y);
                b &= ~(0x80u >> k);
            }
        }
    }
}

inline void setBit(uchar* bits, qsizetype stride, int x, int y)
{
    bits[y * stride + (x >> 3)] |= static_cast<uchar>(0x80u >> (x & 7));
}

QImage turnBilevel(const QImage& page, int quarterTurns)
{
    const int w = page.width();
    const int h = page.height();
    QImage out = quarterTurns == 2 ? blankBilevel(w, h, page) : blankBilevel(h, w, page);
    if (out.isNull())
        return out;
    if (quarterTurns != 2) {
        out.setDotsPerMeterX(page.dotsPerMeterY());
        out.setDotsPerMeterY(page.dotsPerMeterX());
    }
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    switch (quarterTurns) {
    case 1:
        forEachSetPixel(page, 0, h, [&](int x, int y) { setBit(bits, stride, h - 1 - y, x); });
        break;
    case 2:
        forEachSetPixel(page, 0, h, [&](int x, int y) { setBit(bits, stride, w - 1 - x, h - 1 - y); });
        break;
    default:
        forEachSetPixel(page, 0, h, [&](int x, int y) { setBit(bits, stride, y, w - 1 - x); });
        break;
    }
    return out;
}

// Block average of a bilevel page into gray, for targets no larger than the page on either axis.
QImage shrinkBilevel(const QImage& page, int width, int height)
{
    const int w = page.width();
    const int h = page.height();
    QImage out(width, height, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    // Each source column feeds one target column; every target column gets at least one.
    std::vector<int> targetColumn(static_cast<std::size_t>(w));
    std::vector<std::uint32_t> columnSpan(static_cast<std::size_t>(width), 0);
    for (int x = 0; x < w; ++x) {
        const int tx = static_cast<int>(std::int64_t{x} * width / w);
        targetColumn[static_cast<std::size_t>(x)] = tx;
        ++columnSpan[static_cast<std::size_t>(tx)];
    }
    // The index whose color is black; pages decoded here keep 1 for ink.
    const bool oneIsBlack = page.colorCount() < 2 || qGray(page.color(1)) < qGray(page.color(0));
    std::vector<std::uint32_t> ink(static_cast<std::size_t>(width));
    for (int ty = 0; ty < height; ++ty) {
        const int y0 = static_cast<int>(std::int64_t{ty} * h / height);
        const int y1 = std::max(y0 + 1, static_cast<int>(std::int64_t{ty + 1} * h / height));
        std::fill(ink.begin(), ink.end(), 0);
        bool any = false;
        forEachSetPixel(page, y0, y1, [&](int x, int) {
            ++ink[static_cast<std::size_t>(targetColumn[static_cast<std::size_t>(x)])];
            any = true;
        });
        uchar* dst = out.scanLine(ty);
        const std::uint32_t rows = static_cast<std::uint32_t>(y1 - y0);
        if (!any) {
            std::memset(dst, oneIsBlack ? 255 : 0, static_cast<std::size_t>(width));
            continue;
        }
        for (int tx = 0; tx < width; ++tx) {
            const std::uint32_t area = columnSpan[static_cast<std::size_t>(tx)] * rows;
            const std::uint32_t set = ink[static_cast<std::size_t>(tx)];
            const auto level = static_cast<uchar>((set * 255 + area / 2) / area);
            dst[tx] = oneIsBlack ? static_cast<uchar>(255 - level) : level;
        }
    }
    return out;
}

} // namespace

QImage turnPage(const QImage& page, int quarterTurns)
{
    if (page.isNull() || quarterTurns < 1 || quarterTurns > 3)
        return page;
    if (isBilevel(page))
        return turnBilevel(page, quarterTurns);
    return page.transformed(QTransform().rotate(90.0 * quarterTurns));
}

QImage scalePage(const QImage& page, int width, int height)
{
    if (page.isNull() || width < 1 || height < 1)
        return {};
    if (!isBilevel(page))
        return page.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int shrunkWidth = std::min(width, page.width());
    const int shrunkHeight = std::min(height, page.height());
    QImage gray = shrinkBilevel(page, shrunkWidth, shrunkHeight);
    if (gray.isNull() || (shrunkWidth == width && shrunkHeight == height))
        return gray;
    return gray.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace orv::fax
