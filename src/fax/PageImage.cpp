#include "PageImage.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <memory>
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

// Block average of a bilevel page into gray, for targets no wider than the page and at most twice
// its height. Each source column feeds one target column; each target row takes its block of
// source rows (or repeats one). A source byte's eight pixels fall into at most eight neighbouring
// target columns in one of 128 patterns; for each pattern in use a table gives, per byte value, the
// ink counts of those columns packed into the lanes of a 64-bit word, so a row costs a lookup per
// byte that has ink and nothing for white.
class BilevelShrinker {
public:
    BilevelShrinker(const QImage& page, int width, int height)
        : m_page(page), m_width(width), m_height(height), m_bytes((page.width() + 7) / 8)
    {
        const int w = page.width();
        std::vector<int> column(static_cast<std::size_t>(m_bytes) * 8);
        m_columnSpan.assign(static_cast<std::size_t>(width), 0);
        for (int x = 0; x < m_bytes * 8; ++x) {
            // Padding bits past the page edge are never ink; they share the last column.
            const int tx = static_cast<int>(std::int64_t{std::min(x, w - 1)} * width / w);
            column[static_cast<std::size_t>(x)] = tx;
            if (x < w)
                ++m_columnSpan[static_cast<std::size_t>(tx)];
        }
        m_patternIndex.fill(-1);
        m_firstColumn.resize(static_cast<std::size_t>(m_bytes));
        m_lanes.resize(static_cast<std::size_t>(m_bytes));
        m_table.resize(static_cast<std::size_t>(m_bytes));
        for (int j = 0; j < m_bytes; ++j) {
            const int* c = &column[static_cast<std::size_t>(j) * 8];
            unsigned pattern = 0;
            for (int k = 1; k < 8; ++k)
                pattern |= static_cast<unsigned>(c[k] - c[k - 1]) << (k - 1);
            m_firstColumn[static_cast<std::size_t>(j)] = c[0];
            m_lanes[static_cast<std::size_t>(j)] = c[7] - c[0] + 1;
            m_table[static_cast<std::size_t>(j)] = tableFor(pattern);
        }
        // Gray level factors: 255 / (columns of the block) per target column.
        m_levelPerInk.resize(static_cast<std::size_t>(width));
        for (int tx = 0; tx < width; ++tx)
            m_levelPerInk[static_cast<std::size_t>(tx)] = 255.0f / static_cast<float>(m_columnSpan[static_cast<std::size_t>(tx)]);
    }

    QImage run()
    {
        QImage out(m_width, m_height, QImage::Format_Grayscale8);
        if (out.isNull())
            return out;
        // The index whose color is black; pages decoded here keep 1 for ink.
        const bool oneIsBlack = m_page.colorCount() < 2 || qGray(m_page.color(1)) < qGray(m_page.color(0));
        if (m_page.width() == 2 * m_width && m_page.width() % 8 == 0 && m_page.height() <= 2 * m_height)
            halfWidth(out, oneIsBlack);
        else
            anyWidth(out, oneIsBlack);
        return out;
    }

private:
    using Table = std::array<std::uint64_t, 256>;
    using Quad = std::array<uchar, 4>;

    static uchar grayLevel(std::uint32_t ink, std::uint32_t area, bool oneIsBlack)
    {
        const auto level = static_cast<uchar>((ink * 255 + area / 2) / area);
        return oneIsBlack ? static_cast<uchar>(255 - level) : level;
    }

    // The fax viewer's usual case, a page shown at half its width: every source byte becomes four
    // target pixels of its own, so one or two source rows per target row go straight through
    // lookup tables of gray quads.
    void halfWidth(QImage& out, bool oneIsBlack)
    {
        const int h = m_page.height();
        const uchar paper = oneIsBlack ? 255 : 0;
        // Ink of the four pixel pairs of a byte, as a base-5 number so two rows add up in it.
        std::array<std::uint16_t, 256> pairs{};
        std::array<Quad, 256> oneRow{};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned index = 0;
            for (int k = 3; k >= 0; --k) {
                const unsigned count = ((v >> (7 - 2 * k)) & 1u) + ((v >> (6 - 2 * k)) & 1u);
                index = index * 5 + count;
                oneRow[v][static_cast<std::size_t>(k)] = grayLevel(count, 2, oneIsBlack);
            }
            pairs[v] = static_cast<std::uint16_t>(index);
        }
        std::array<Quad, 625> twoRows{};
        for (unsigned index = 0; index < 625; ++index) {
            unsigned rest = index;
            for (int k = 0; k < 4; ++k) {
                twoRows[index][static_cast<std::size_t>(k)] = grayLevel(rest % 5, 4, oneIsBlack);
                rest /= 5;
            }
        }
        const int bytes = m_bytes;
        for (int ty = 0; ty < m_height; ++ty) {
            const int y0 = static_cast<int>(std::int64_t{ty} * h / m_height);
            const int y1 = std::max(y0 + 1, static_cast<int>(std::int64_t{ty + 1} * h / m_height));
            const uchar* a = m_page.constScanLine(y0);
            const uchar* b = y1 - y0 > 1 ? m_page.constScanLine(y0 + 1) : nullptr;
            uchar* dst = out.scanLine(ty);
            std::memset(dst, paper, static_cast<std::size_t>(m_width));
            auto put = [&](int i) {
                const uchar va = a[i];
                const uchar vb = b != nullptr ? b[i] : 0;
                if ((va | vb) == 0)
                    return;
                const Quad& quad = b != nullptr ? twoRows[pairs[va] + pairs[vb]] : oneRow[va];
                std::memcpy(dst + 4 * i, quad.data(), quad.size());
            };
            int j = 0;
            for (; j + 8 <= bytes; j += 8) {
                std::uint64_t wa;
                std::uint64_t wb = 0;
                std::memcpy(&wa, a + j, sizeof wa);
                if (b != nullptr)
                    std::memcpy(&wb, b + j, sizeof wb);
                if ((wa | wb) == 0)
                    continue;
                for (int i = j; i < j + 8; ++i)
                    put(i);
            }
            for (; j < bytes; ++j)
                put(j);
        }
    }

    void anyWidth(QImage& out, bool oneIsBlack)
    {
        const int h = m_page.height();
        const uchar paper = oneIsBlack ? 255 : 0;
        std::vector<std::uint32_t> ink(static_cast<std::size_t>(m_width), 0);
        std::vector<uchar> touched(static_cast<std::size_t>(m_bytes), 0);
        std::vector<int> touchedList;
        touchedList.reserve(static_cast<std::size_t>(m_bytes));
        std::vector<const uchar*> rows;
        for (int ty = 0; ty < m_height; ++ty) {
            const int y0 = static_cast<int>(std::int64_t{ty} * h / m_height);
            const int y1 = std::max(y0 + 1, static_cast<int>(std::int64_t{ty + 1} * h / m_height));
            // Lanes are 8 bits: at most 31 rows of 8 pixels are summed before they are spilled.
            for (int chunk = y0; chunk < y1; chunk += 31) {
                rows.clear();
                for (int y = chunk; y < std::min(y1, chunk + 31); ++y)
                    rows.push_back(m_page.constScanLine(y));
                accumulate(rows, ink, touched, touchedList);
            }
            uchar* dst = out.scanLine(ty);
            std::memset(dst, paper, static_cast<std::size_t>(m_width));
            const float perRow = 1.0f / static_cast<float>(y1 - y0);
            for (const int j : touchedList) {
                const int first = m_firstColumn[static_cast<std::size_t>(j)];
                const int last = first + m_lanes[static_cast<std::size_t>(j)];
                for (int tx = first; tx < last; ++tx) {
                    const float level = static_cast<float>(ink[static_cast<std::size_t>(tx)])
                        * m_levelPerInk[static_cast<std::size_t>(tx)] * perRow;
                    const auto value = static_cast<uchar>(std::min(255.0f, level + 0.5f));
                    dst[tx] = oneIsBlack ? static_cast<uchar>(255 - value) : value;
                }
            }
            for (const int j : touchedList) {
                const int first = m_firstColumn[static_cast<std::size_t>(j)];
                std::fill_n(ink.begin() + first, m_lanes[static_cast<std::size_t>(j)], 0u);
                touched[static_cast<std::size_t>(j)] = 0;
            }
            touchedList.clear();
        }
    }

    const Table* tableFor(unsigned pattern)
    {
        if (m_patternIndex[pattern] < 0) {
            Table table{};
            int lane[8] = {0};
            for (int k = 1; k < 8; ++k)
                lane[k] = lane[k - 1] + static_cast<int>((pattern >> (k - 1)) & 1u);
            for (unsigned v = 0; v < 256; ++v)
                for (int k = 0; k < 8; ++k)
                    if (v & (0x80u >> k))
                        table[v] += std::uint64_t{1} << (8 * lane[k]);
            m_patternIndex[pattern] = static_cast<int>(m_tables.size());
            m_tables.push_back(std::make_unique<Table>(table));
        }
        return m_tables[static_cast<std::size_t>(m_patternIndex[pattern])].get();
    }

    void accumulateByte(int j, const std::vector<const uchar*>& rows, std::vector<std::uint32_t>& ink,
                        std::vector<uchar>& touched, std::vector<int>& touchedList)
    {
        const Table& table = *m_table[static_cast<std::size_t>(j)];
        std::uint64_t packed = 0;
        for (const uchar* row : rows)
            packed += table[row[j]];
        if (packed == 0)
            return;
        std::uint32_t* lane = &ink[static_cast<std::size_t>(m_firstColumn[static_cast<std::size_t>(j)])];
        for (; packed != 0; packed >>= 8, ++lane)
            *lane += static_cast<std::uint32_t>(packed & 0xFFu);
        if (!touched[static_cast<std::size_t>(j)]) {
            touched[static_cast<std::size_t>(j)] = 1;
            touchedList.push_back(j);
        }
    }

    void accumulate(const std::vector<const uchar*>& rows, std::vector<std::uint32_t>& ink,
                    std::vector<uchar>& touched, std::vector<int>& touchedList)
    {
        int j = 0;
        for (; j + 8 <= m_bytes; j += 8) {
            std::uint64_t any = 0;
            for (const uchar* row : rows) {
                std::uint64_t word;
                std::memcpy(&word, row + j, sizeof word);
                any |= word;
            }
            if (any == 0)
                continue;
            for (int b = j; b < j + 8; ++b)
                accumulateByte(b, rows, ink, touched, touchedList);
        }
        for (; j < m_bytes; ++j)
            accumulateByte(j, rows, ink, touched, touchedList);
    }

    const QImage& m_page;
    int m_width;
    int m_height;
    int m_bytes;
    std::vector<std::uint32_t> m_columnSpan;
    std::vector<int> m_firstColumn;
    std::vector<int> m_lanes;
    std::vector<const Table*> m_table;
    std::vector<float> m_levelPerInk;
    std::array<int, 128> m_patternIndex{};
    std::vector<std::unique_ptr<Table>> m_tables;
};

QImage shrinkBilevel(const QImage& page, int width, int height)
{
    return BilevelShrinker(page, width, height).run();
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
    // Rows are repeated for up to twice the height (a normal-resolution fax shown in proportion);
    // beyond that the gray page is stretched smoothly.
    const int shrunkWidth = std::min(width, page.width());
    const int shrunkHeight = std::min(height, 2 * page.height());
    QImage gray = shrinkBilevel(page, shrunkWidth, shrunkHeight);
    if (gray.isNull() || (shrunkWidth == width && shrunkHeight == height))
        return gray;
    return gray.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace orv::fax
