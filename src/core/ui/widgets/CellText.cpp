#include "CellText.h"

#include "SolidFill.h"

#include <QBrush>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace orv::ui {

namespace {

constexpr quint32 unknownGlyph = 0xFFFFFFFF;
constexpr quint32 noGlyph = 0xFFFFFFFE;       // drawText's business
constexpr qint32 unknownPair = std::numeric_limits<qint32>::min();
constexpr qint32 noPair = unknownPair + 1;    // the pair shapes into something else
constexpr int fontsKept = 2;                  // a list's plain and bold
constexpr qsizetype longestText = 1000;       // Qt lays longer texts out in pieces
constexpr int tilesKept = 4096;               // per font: a few alphabets in a few colours
constexpr int largestScale = 4;
constexpr std::size_t palettesKept = 8;       // pens and backgrounds: plain, selected, marked rows
constexpr quint32 palettedGlyphs = 8192;      // higher glyph indexes look their tiles up by key

// A glyph as Qt blends it onto a solid background: the pixels of its box, and which of them it
// covers, relative to the device pixel its origin falls in.
struct Tile {
    QPoint origin;   // the box's top left from (floor(origin x), baseline y), device pixels
    int width = 0;
    int height = 0;
    struct Span {
        qint16 first;   // the first and last covered column of a row; first > last: none
        qint16 last;
    };
    std::vector<Span> spans;     // one per row of the box
    std::vector<QRgb> pixels;    // width * height
};

struct TileKey {
    quint32 glyph = 0;
    int phase = 0;   // subpixel bucket
    int scale = 1;
    int hints = 0;
    QRgb pen = 0;
    QRgb back = 0;
    bool operator==(const TileKey& o) const
    {
        return glyph == o.glyph && phase == o.phase && scale == o.scale && hints == o.hints && pen == o.pen &&
               back == o.back;
    }
    friend size_t qHash(const TileKey& k, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, k.glyph, k.phase, k.scale, k.hints, k.pen, k.back);
    }
};

// Whether a character can stand for its own glyph in a left-to-right line: a Latin or common
// (digits, punctuation, spaces, symbols) character that is none of a mark, a control or format
// character, a surrogate, a line or paragraph separator, or a character of right-to-left or
// otherwise directed text.
bool plainCharacter(char16_t c)
{
    const QChar ch(c);
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    switch (ch.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS:
        break;
    default:
        return false;
    }
    return ch.script() == QChar::Script_Latin || ch.script() == QChar::Script_Common;
}

// Copies `n` (at least 1) pixels between rows apart in memory. A glyph's row is a few pixels: a
// call of memcpy costs more than the copy, so up to 8 pixels go in two moves of 4 (or 2) that
// overlap where `n` is not a multiple, longer rows 4 at a time.
inline void copyPixels(QRgb* to, const QRgb* from, int n)
{
    constexpr std::size_t two = 2 * sizeof(QRgb);
    constexpr std::size_t four = 4 * sizeof(QRgb);
    if (n > 8) {
        int done = 0;
        for (; done < n - 8; done += 4)
            std::memcpy(to + done, from + done, four);
        to += done;   // 5 to 8 pixels left
        from += done;
        n -= done;
    }
    if (n >= 4) {
        std::memcpy(to, from, four);
        std::memcpy(to + n - 4, from + n - 4, four);
    } else if (n >= 2) {
        std::memcpy(to, from, two);
        std::memcpy(to + n - 2, from + n - 2, two);
    } else {
        *to = *from;
    }
}

// Copies a box of `width` x `rows` pixels, its rows one after the other at `from`, to rows
// `stride` bytes apart. The width is the same in every row: the moves are chosen once.
inline void copyBox(uchar* to, qsizetype stride, const QRgb* from, int width, int rows)
{
    constexpr std::size_t two = 2 * sizeof(QRgb);
    constexpr std::size_t four = 4 * sizeof(QRgb);
    const auto rowTo = [to, stride](int r) { return reinterpret_cast<QRgb*>(to + r * stride); };
    if (width > 8) {
        for (int r = 0; r < rows; ++r, from += width)
            copyPixels(rowTo(r), from, width);
    } else if (width >= 4) {
        for (int r = 0; r < rows; ++r, from += width) {
            std::memcpy(rowTo(r), from, four);
            std::memcpy(rowTo(r) + width - 4, from + width - 4, four);
        }
    } else if (width >= 2) {
        for (int r = 0; r < rows; ++r, from += width) {
            std::memcpy(rowTo(r), from, two);
            std::memcpy(rowTo(r) + width - 2, from + width - 2, two);
        }
    } else {
        for (int r = 0; r < rows; ++r, ++from)
            *rowTo(r) = *from;
    }
}

} // namespace

// The tables of one font on devices of one resolution.
struct CellText::Face {
    QFont font;
    int dpi = 0;
    QRawFont raw;
    QGlyphRun run;
    qint32 reach = 0;   // how far (1/64 px) a glyph's ink may lie left of its origin: an em
    std::array<quint32, 256> latinGlyphs{};
    QHash<char16_t, quint32> otherGlyphs;
    quint32 topGlyph = 0;                 // the highest glyph index below palettedGlyphs in the tables
    std::vector<qint32> latinPairs;       // a * 256 + b: the advance of a before b, 1/64 px
    QHash<quint32, qint32> otherPairs;    // a << 16 | b
    QHash<TileKey, std::shared_ptr<const Tile>> tiles;   // shared: a tile stays where it is as more come
    QHash<quint64, int> phaseShifts;      // scale << 32 | hints: log2 of a subpixel bucket in 1/64 px
    quint64 lastShiftKey = ~quint64(0);   // the last one looked up: the same for text after text
    int lastShift = 0;
    // The tiles of one pen on one background at one scale, by glyph and bucket: a text looks
    // its palette up once and each glyph's tile by index, without hashing a key per glyph.
    struct Palette {
        int scale = 0;
        int hints = 0;
        QRgb pen = 0;
        QRgb back = 0;
        std::vector<const Tile*> tiles;   // glyph * buckets + bucket; null: not looked up yet
    };
    std::vector<Palette> palettes;        // the most recently used first; point into `tiles`

    Palette& palette(int scale, QPainter::RenderHints hints, QRgb pen, QRgb back)
    {
        const int h = static_cast<int>(hints.toInt());
        for (std::size_t i = 0; i < palettes.size(); ++i) {
            const Palette& p = palettes[i];
            if (p.scale == scale && p.hints == h && p.pen == pen && p.back == back) {
                if (i != 0)
                    std::rotate(palettes.begin(), palettes.begin() + static_cast<std::ptrdiff_t>(i),
                                palettes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return palettes.front();
            }
        }
        if (palettes.size() >= palettesKept)
            palettes.pop_back();
        palettes.insert(palettes.begin(), Palette{scale, h, pen, back, {}});
        return palettes.front();
    }

    void clearTiles()
    {
        palettes.clear();
        tiles.clear();
    }

    // The tile of `glyph` at the subpixel positions of `bucket` (x / 64 px >> `shift`, the
    // phaseShift) on a device of `scale`.
    const Tile& tile(quint32 glyph, int bucket, int shift, int scale, QPainter::RenderHints hints, QRgb pen,
                     QRgb back)
    {
        const TileKey key{glyph, bucket, scale, static_cast<int>(hints.toInt()), pen, back};
        const auto it = tiles.constFind(key);
        if (it != tiles.constEnd())
            return *it.value();
        auto made = std::make_shared<const Tile>(makeTile(glyph, bucket << shift, scale, hints, pen, back));
        tiles.insert(key, made);
        return *made;
    }

    quint32 glyph(char16_t c)
    {
        if (c < 256) {
            quint32& g = latinGlyphs[c];
            if (g == unknownGlyph)
                g = known(lookUp(c));
            return g;
        }
        const auto it = otherGlyphs.constFind(c);
        if (it != otherGlyphs.constEnd())
            return it.value();
        const quint32 g = known(lookUp(c));
        otherGlyphs.insert(c, g);
        return g;
    }

    qint32 pair(char16_t a, char16_t b, quint32 ga, quint32 gb)
    {
        if (a < 256 && b < 256) {
            if (latinPairs.empty())
                latinPairs.assign(256 * 256, unknownPair);
            qint32& advance = latinPairs[a * 256u + b];
            if (advance == unknownPair)
                advance = shapePair(a, b, ga, gb);
            return advance;
        }
        const quint32 key = quint32(a) << 16 | b;
        const auto it = otherPairs.constFind(key);
        if (it != otherPairs.constEnd())
            return it.value();
        const qint32 advance = shapePair(a, b, ga, gb);
        otherPairs.insert(key, advance);
        return advance;
    }

    [[nodiscard]] int size() const
    {
        int known = static_cast<int>(otherGlyphs.size());
        for (const quint32 g : latinGlyphs)
            known += g != unknownGlyph ? 1 : 0;
        return known;
    }

private:
    // One glyph drawn by Qt alone on a scratch image filled with `back`, its origin at the
    // device pixel (em, 2 em) plus `x64` / 64.
    QImage render(quint32 glyph, int x64, int scale, QPainter::RenderHints hints, QRgb pen, QRgb back)
    {
        const int em = reach / 64;
        QImage scratch(3 * em * scale, 3 * em * scale, QImage::Format_RGB32);
        scratch.setDevicePixelRatio(scale);
        scratch.fill(back);
        QPainter painter(&scratch);
        painter.setRenderHints(hints);
        painter.setPen(QColor::fromRgba(pen));
        const QPointF zero(0, 0);
        QGlyphRun one;
        one.setRawFont(raw);
        one.setRawData(&glyph, &zero, 1);
        painter.drawGlyphRun(QPointF((em * scale + x64 / 64.0) / scale, 2.0 * em), one);
        return scratch;
    }

    Tile makeTile(quint32 glyph, int x64, int scale, QPainter::RenderHints hints, QRgb pen, QRgb back)
    {
        const QImage drawn = render(glyph, x64, scale, hints, pen, back);
        // Where the glyph covers a pixel at all: white on black leaves no covered pixel black.
        const QRgb black = qRgb(0, 0, 0);
        const QImage mask = render(glyph, x64, scale, hints, qRgb(255, 255, 255), black);
        const auto isCovered = [&, maskBits = mask.constBits(), drawnBits = drawn.constBits(),
                                bpl = drawn.bytesPerLine()](int x, int y) {
            return reinterpret_cast<const QRgb*>(maskBits + y * bpl)[x] != black ||
                   reinterpret_cast<const QRgb*>(drawnBits + y * bpl)[x] != (back | 0xFF000000u);
        };
        int left = drawn.width(), right = -1, top = drawn.height(), bottom = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (isCovered(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        Tile tile;
        if (right < 0)
            return tile;   // a space
        const int em = reach / 64;
        tile.origin = QPoint(left - em * scale, top - 2 * em * scale);
        tile.width = right - left + 1;
        tile.height = bottom - top + 1;
        tile.pixels.resize(static_cast<std::size_t>(tile.width * tile.height));
        const auto none = static_cast<qint16>(tile.width);
        tile.spans.assign(static_cast<std::size_t>(tile.height), {none, -1});
        for (int y = 0; y < tile.height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(top + y));
            auto& span = tile.spans[static_cast<std::size_t>(y)];
            for (int x = 0; x < tile.width; ++x) {
                tile.pixels[static_cast<std::size_t>(y * tile.width + x)] = line[left + x];
                if (isCovered(left + x, top + y)) {
                    span.first = std::min(span.first, static_cast<qint16>(x));
                    span.last = static_cast<qint16>(x);
                }
            }
        }
        return tile;
    }

public:
    // Qt draws a glyph at a few subpixel phases only: positions in one bucket give the same
    // pixels. The buckets are found from a few glyphs drawn at every 1/64 px; where their
    // pixels change is where a bucket starts.
    int phaseShift(int scale, QPainter::RenderHints hints)
    {
        const quint64 key = quint64(scale) << 32 | static_cast<quint32>(hints.toInt());
        if (key == lastShiftKey)
            return lastShift;
        const auto it = phaseShifts.constFind(key);
        if (it != phaseShifts.constEnd()) {
            lastShiftKey = key;
            lastShift = it.value();
            return lastShift;
        }
        int step = 64;
        bool probed = false;
        for (const char16_t c : {u'o', u'l', u'W', u'a', u'1'}) {
            const quint32 g = glyph(c);
            if (g == noGlyph)
                continue;
            probed = true;
            QImage previous = render(g, 0, scale, hints, qRgb(0, 0, 0), qRgb(255, 255, 255));
            for (int x64 = 1; x64 < 64; ++x64) {
                QImage next = render(g, x64, scale, hints, qRgb(0, 0, 0), qRgb(255, 255, 255));
                if (next != previous)
                    while (x64 % step != 0)
                        step /= 2;
                previous = std::move(next);
            }
        }
        int shift = 0;   // a font without those glyphs: every 1/64 px a tile of its own
        while (probed && (1 << shift) < step)
            ++shift;
        phaseShifts.insert(key, shift);
        return shift;
    }

private:
    quint32 known(quint32 g)
    {
        if (g != noGlyph && g < palettedGlyphs)
            topGlyph = std::max(topGlyph, g);
        return g;
    }

    quint32 lookUp(char16_t c) const
    {
        if (!plainCharacter(c))
            return noGlyph;
        const QChar ch(c);
        quint32 g = 0;
        int count = 1;
        if (!raw.glyphIndexesForChars(&ch, 1, &g, &count) || count != 1 || g == 0)
            return noGlyph;   // the font lacks it: Qt takes another font
        return g;
    }

    // The advance of `a` followed by `b` as Qt's own layout gives it, so that kerning, spacing
    // and rounding are the same; noPair when the two do not come out as their own glyphs on one
    // baseline (a ligature, a substitution, a mark).
    qint32 shapePair(char16_t a, char16_t b, quint32 ga, quint32 gb) const
    {
        const QChar both[2] = {QChar(a), QChar(b)};
        QTextLayout layout(QString(both, 2), font);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1)
            return noPair;
        const QList<quint32> glyphs = runs.front().glyphIndexes();
        const QList<QPointF> positions = runs.front().positions();
        if (glyphs.size() != 2 || positions.size() != 2 || glyphs[0] != ga || glyphs[1] != gb ||
            positions[0].x() != 0 || positions[1].y() != positions[0].y())
            return noPair;
        const qreal advance = positions[1].x() * 64;
        if (advance != std::floor(advance) || advance < 0 || advance > 1 << 24)
            return noPair;
        return static_cast<qint32>(advance);
    }
};

CellText::CellText() = default;
CellText::~CellText() = default;

void CellText::clear()
{
    m_faces.clear();
}

const QImage& CellText::drawPicture(const QFont& font, const QColor& pen, Qt::LayoutDirection direction,
                                    const QSize& size, qreal scale, const QSize& dpi, const QColor& back,
                                    const QPoint& baseline, const QString& text)
{
    const QSize pixels = (QSizeF(size) * scale).toSize();
    const int dpmX = qRound(dpi.width() / 0.0254);
    const int dpmY = qRound(dpi.height() / 0.0254);
    // The image may be larger than the cell: what is drawn past the cell's edges is not part of
    // the picture, and no pixel of the cell depends on the pixels around it.
    if (!m_scratchPainter || m_scratch.width() < pixels.width() || m_scratch.height() < pixels.height() ||
        m_scratch.devicePixelRatio() != scale || m_scratch.dotsPerMeterX() != dpmX ||
        m_scratch.dotsPerMeterY() != dpmY) {
        m_scratchPainter.reset();
        const QSize grown = m_scratch.isNull() || m_scratch.devicePixelRatio() != scale
                                ? pixels
                                : pixels.expandedTo(m_scratch.size());
        m_scratch = QImage(grown.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        m_scratch.setDevicePixelRatio(scale);
        m_scratch.setDotsPerMeterX(dpmX);
        m_scratch.setDotsPerMeterY(dpmY);
        m_scratchPainter = std::make_unique<QPainter>(&m_scratch);
    }
    // The painter's own image: written in place, as copyTiles does.
    uchar* bits = const_cast<uchar*>(m_scratch.constBits());
    const qsizetype bytesPerLine = m_scratch.bytesPerLine();
    fillImageArea(bits, bytesPerLine, QRect(QPoint(0, 0), pixels), back.rgba() | 0xFF000000u);
    QPainter& painter = *m_scratchPainter;
    if (!(painter.font() == font))
        painter.setFont(font);
    if (painter.pen().color() != pen || painter.pen().style() != Qt::SolidLine || painter.pen().widthF() != 1.0)
        painter.setPen(pen);
    if (painter.layoutDirection() != direction)
        painter.setLayoutDirection(direction);
    draw(painter, baseline, text, size.width(), &back);
    return m_scratch;
}

bool CellText::hasTablesFor(const QFont& font) const
{
    for (const auto& face : m_faces)
        if (face->font == font)
            return true;
    return false;
}

int CellText::knownCharacters() const
{
    int known = 0;
    for (const auto& face : m_faces)
        known += face->size();
    return known;
}

CellText::Face* CellText::faceFor(const QPainter& painter)
{
    const QFont& font = painter.font();
    const int dpi = painter.device()->logicalDpiY();
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        Face& face = *m_faces[i];
        if (face.dpi == dpi && face.font == font) {
            if (i != 0)
                std::rotate(m_faces.begin(), m_faces.begin() + static_cast<std::ptrdiff_t>(i),
                            m_faces.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return m_faces.front().get();
        }
    }
    auto face = std::make_unique<Face>();
    face->font = font;
    face->dpi = dpi;
    face->latinGlyphs.fill(unknownGlyph);
    // Decorations and case changes are drawText's.
    if (!font.underline() && !font.overline() && !font.strikeOut() && font.capitalization() == QFont::MixedCase &&
        font.letterSpacing() == 0 && font.wordSpacing() == 0) {
        face->raw = QRawFont::fromFont(font);
        face->run.setRawFont(face->raw);
        face->reach = static_cast<qint32>(std::ceil(face->raw.pixelSize())) * 64;
    }
    if (static_cast<int>(m_faces.size()) >= fontsKept)
        m_faces.pop_back();
    m_faces.insert(m_faces.begin(), std::move(face));
    return m_faces.front().get();
}

bool CellText::lay(Face& face, const QString& text, int width)
{
    m_laid = 0;
    m_positionsMade = false;
    if (!face.raw.isValid() || text.size() > longestText)
        return false;
    const auto n = static_cast<std::size_t>(text.size());
    if (n == 0)
        return true;
    if (m_glyphs.size() < n) {
        m_glyphs.resize(n);
        m_offsets.resize(n);
    }
    if (face.latinPairs.empty())
        face.latinPairs.assign(256 * 256, unknownPair);
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    quint32* glyphs = m_glyphs.data();
    qint32* offsets = m_offsets.data();
    // Characters and pairs already in the tables are read here; the rest go through the Face.
    const auto glyphOf = [&face](char16_t c) {
        if (c < 256) {
            const quint32 g = face.latinGlyphs[c];
            if (g != unknownGlyph)
                return g;
        }
        return face.glyph(c);
    };
    // Glyphs whose origin lies this far past the right edge cannot reach into the cell.
    const qint64 stop = qint64(width) * 64 + face.reach;
    quint32 g = glyphOf(chars[0]);
    qint64 x = 0;
    std::size_t laid = 0;
    for (std::size_t i = 0;; ++i) {
        if (g == noGlyph)
            return false;
        if (x >= stop)
            break;   // the rest is checked no further: it is not drawn
        glyphs[laid] = g;
        offsets[laid] = static_cast<qint32>(x);
        ++laid;
        if (i + 1 == n)
            break;
        const char16_t a = chars[i];
        const char16_t b = chars[i + 1];
        const quint32 next = glyphOf(b);
        if (next == noGlyph)
            return false;
        qint32 advance = a < 256 && b < 256 ? face.latinPairs[a * 256u + b] : unknownPair;
        if (advance == unknownPair)
            advance = face.pair(a, b, g, next);
        if (advance == noPair)
            return false;
        x += advance;
        g = next;
    }
    m_laid = laid;
    return true;
}

const QPointF* CellText::positions()
{
    if (!m_positionsMade) {
        m_positions.resize(m_laid);
        for (std::size_t i = 0; i < m_laid; ++i)
            m_positions[i] = QPointF(static_cast<qreal>(m_offsets[i]) / 64, 0.0);
        m_positionsMade = true;
    }
    return m_positions.data();
}

bool CellText::layout(QPainter& painter, const QString& text, int width, QList<quint32>& glyphs,
                      QList<QPointF>& positions)
{
    glyphs.clear();
    positions.clear();
    if (!lay(*faceFor(painter), text, width))
        return false;
    const QPointF* laid = this->positions();
    glyphs = QList<quint32>(m_glyphs.begin(), m_glyphs.begin() + static_cast<std::ptrdiff_t>(m_laid));
    positions = QList<QPointF>(laid, laid + m_laid);
    return true;
}

QImage* CellText::tileTarget(QPainter& painter, const Face& face, const QColor& back, bool clipped)
{
    QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    if (!device || !engine)
        return nullptr;
    // Unclipped: the painter's own image. Clipped by the caller: any device whose engine draws
    // on an image (a widget's backing store), the painter's transform mapping onto it.
    QPaintDevice* target = engine->paintDevice();
    if (!target || target->devType() != QInternal::Image ||
        (clipped ? engine->type() != QPaintEngine::Raster : target != device))
        return nullptr;
    auto* image = static_cast<QImage*>(target);
    const QPen& pen = painter.pen();
    if (image->format() != QImage::Format_RGB32 || (!clipped && painter.hasClipping()) || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || back.alpha() != 255 ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 || !pen.brush().transform().isIdentity() ||
        face.reach <= 0)
        return nullptr;
    const QTransform& t = painter.deviceTransform();
    const qreal s = t.m11();
    if (t.type() > QTransform::TxScale || s != t.m22() || s != std::floor(s) || s < 1 || s > largestScale ||
        t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return nullptr;
    return image;
}

bool CellText::drawInCell(QPainter& painter, const QRect& rect, const QColor& back, const QPoint& baseline,
                          const QString& text, bool clippedToCell, bool filled)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (text.isEmpty() || !engine || engine->type() != QPaintEngine::Raster ||
        painter.layoutDirection() == Qt::RightToLeft || painter.pen().style() == Qt::NoPen ||
        (painter.hasClipping() && !clippedToCell) || painter.deviceTransform().type() > QTransform::TxScale)
        return false;
    Face& face = *faceFor(painter);
    QImage* image = tileTarget(painter, face, back, true);
    if (!image)
        return false;
    const QTransform& t = painter.deviceTransform();
    const int scale = static_cast<int>(t.m11());
    const QRect pixels(rect.x() * scale + static_cast<int>(t.dx()), rect.y() * scale + static_cast<int>(t.dy()),
                       rect.width() * scale, rect.height() * scale);
    if (pixels.isEmpty() || !image->rect().contains(pixels))
        return false;
    // The paint's own area (device pixels; none: the whole device): the cell must lie wholly
    // inside one of its rectangles, or wholly outside all of them.
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        bool inside = false;
        bool touched = false;
        for (const QRect& part : system) {
            if (part.contains(pixels)) {
                inside = true;
                break;
            }
            touched = touched || part.intersects(pixels);
        }
        if (!inside)
            return !touched;
    }
    if (!lay(face, text, rect.right() + 1 - baseline.x()))
        return false;
    ++m_counters.runs;
    if (!filled)
        fillImageArea(const_cast<uchar*>(image->constBits()), image->bytesPerLine(), pixels, back.rgba() | 0xFF000000u);
    if (m_laid == 0)
        return true;
    if (copyTiles(painter, face, baseline, back, &pixels, clippedToCell ? nullptr : &rect)) {
        ++m_counters.tiled;
        return true;
    }
    // Not expected once tileTarget agreed: Qt blends the run onto the filled cell, clipped to it.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    face.run.setRawData(m_glyphs.data(), positions(), static_cast<int>(m_laid));
    painter.drawGlyphRun(QPointF(baseline), face.run);
    painter.restore();
    return true;
}

bool CellText::copyTiles(QPainter& painter, Face& face, const QPoint& baseline, const QColor& back, const QRect* clip,
                         const QRect* blendClip)
{
    QImage* image = tileTarget(painter, face, back, clip != nullptr);
    if (!image)
        return false;
    const QTransform t = painter.deviceTransform();
    const int scale = static_cast<int>(t.m11());
    // A glyph's box lies within 3 em around its origin: its columns fit a span's 16 bits.
    const int em = face.reach / 64;
    if (3 * em * scale > std::numeric_limits<qint16>::max())
        return false;
    // Where the baseline lies on the image, whole device pixels (x in 1/64 px).
    const qint64 x0 = (qint64(baseline.x()) * scale + static_cast<qint64>(t.dx())) * 64;
    const int y0 = baseline.y() * scale + static_cast<int>(t.dy());
    const QPainter::RenderHints hints = painter.renderHints();
    const QRgb penRgb = painter.pen().color().rgba();
    const QRgb backRgb = back.rgba();
    // The device pixels a copy may write: columns limitLeft to limitRight - 1, rows limitTop to
    // limitBottom - 1.
    const QRect within = clip ? *clip & image->rect() : image->rect();
    const int limitLeft = within.left();
    const int limitTop = within.top();
    const int limitRight = within.right() + 1;
    const int limitBottom = within.bottom() + 1;
    bool blendClipped = false;
    if (face.tiles.size() >= tilesKept)
        face.clearTiles();
    const int shift = face.phaseShift(scale, hints);
    const std::size_t buckets = std::size_t(64) >> shift;
    std::vector<const Tile*>& palette = face.palette(scale, hints, penRgb, backRgb).tiles;
    // Every glyph of the text came through the tables: its index is at most topGlyph.
    const std::size_t paletted = (std::size_t(face.topGlyph) + 1) * buckets;
    if (palette.size() < paletted)
        palette.resize(paletted, nullptr);
    uchar* bits = const_cast<uchar*>(image->constBits());   // the painter's own image, not a copy
    const qsizetype bytesPerLine = image->bytesPerLine();
    const int extent = 2 * em * scale;   // a box ends less than this right of its origin's pixel
    if (m_placed.size() < m_laid)
        m_placed.resize(m_laid);
    Placed* const placedGlyphs = m_placed.data();
    std::size_t placedCount = 0;
    // Whether a glyph's box at `left`, `top` covers, in some row, a pixel at or left of the last
    // one an earlier glyph covers in that row. Origins only move right, so the walk back stops
    // at the first glyph whose box cannot reach the new one.
    const auto touches = [&](const Tile& tile, int left, int top) {
        for (std::size_t j = placedCount; j-- > 0;) {
            const Placed& placed = placedGlyphs[j];
            const Tile& earlier = *static_cast<const Tile*>(placed.tile);
            if (placed.left - earlier.origin.x() + extent <= left)
                break;   // nor can any box before it
            if (placed.left + earlier.width <= left)
                continue;
            const int firstRow = std::max(top, placed.top);
            const int endRow = std::min(top + tile.height, placed.top + earlier.height);
            for (int y = firstRow; y < endRow; ++y) {
                const Tile::Span a = tile.spans[static_cast<std::size_t>(y - top)];
                const Tile::Span b = earlier.spans[static_cast<std::size_t>(y - placed.top)];
                if (a.first <= a.last && b.first <= b.last && placed.left + b.last >= left + a.first)
                    return true;
            }
        }
        return false;
    };
    // Glyph after glyph, as Qt blends them. A box starting right of every earlier box is copied
    // whole: nothing of the text lies there yet, so the picture shows the background. A box
    // reaching back over earlier ones is copied from its first covered pixel on in each row,
    // where all that earlier glyphs cover in that row lies left of it (what lies right of it
    // shows the background). A glyph that would cover a pixel an earlier glyph covers is
    // blended there by Qt.
    int farthest = std::numeric_limits<int>::min();   // right of every box so far
    const quint32* glyphs = m_glyphs.data();
    const qint32* offsets = m_offsets.data();
    for (std::size_t i = 0; i < m_laid; ++i) {
        const quint32 g = glyphs[i];
        const qint64 x = x0 + qint64(offsets[i]) * scale;
        const int bucket = static_cast<int>(x & 63) >> shift;
        const Tile* tile = nullptr;
        if (g < palettedGlyphs) {
            const Tile*& slot = palette[std::size_t(g) * buckets + static_cast<std::size_t>(bucket)];
            if (!slot)
                slot = &face.tile(g, bucket, shift, scale, hints, penRgb, backRgb);
            tile = slot;
        } else {
            tile = &face.tile(g, bucket, shift, scale, hints, penRgb, backRgb);
        }
        const int width = tile->width;
        if (width <= 0)
            continue;   // covers nothing
        const int origin = static_cast<int>(x >> 6);
        const int left = origin + tile->origin.x();
        const int top = y0 + tile->origin.y();
        const int rows = tile->height;
        const bool whole = left > farthest;
        const bool apart = whole || !touches(*tile, left, top);
        farthest = std::max(farthest, left + width - 1);
        placedGlyphs[placedCount++] = {tile, left, top};
        if (!apart) {
            if (blendClip && !blendClipped) {
                painter.save();
                painter.setClipRect(*blendClip, Qt::IntersectClip);
                blendClipped = true;
            }
            face.run.setRawData(&glyphs[i], positions() + i, 1);
            painter.drawGlyphRun(QPointF(baseline), face.run);
            continue;
        }
        const QRgb* from = tile->pixels.data();
        const Tile::Span* spans = tile->spans.data();
        if (left >= limitLeft && top >= limitTop && left + width <= limitRight && top + rows <= limitBottom) {
            uchar* line = bits + top * bytesPerLine + left * qsizetype(sizeof(QRgb));
            if (whole) {
                copyBox(line, bytesPerLine, from, width, rows);
                continue;
            }
            for (int r = 0; r < rows; ++r, line += bytesPerLine, from += width) {
                const int first = spans[r].first;
                if (first <= spans[r].last)
                    copyPixels(reinterpret_cast<QRgb*>(line) + first, from + first, width - first);
            }
            continue;
        }
        // A box reaching past the edges: the rows and columns inside them.
        for (int r = 0; r < rows; ++r, from += width) {
            const int y = top + r;
            if (y < limitTop || y >= limitBottom || (!whole && spans[r].first > spans[r].last))
                continue;
            const int a = std::max(left + (whole ? 0 : int(spans[r].first)), limitLeft);
            const int b = std::min(left + width, limitRight);
            if (a < b)
                copyPixels(reinterpret_cast<QRgb*>(bits + y * bytesPerLine) + a, from + (a - left), b - a);
        }
    }
    if (blendClipped)
        painter.restore();
    return true;
}

void CellText::draw(QPainter& painter, const QPoint& baseline, const QString& text, int right, const QColor* back)
{
    // Only the raster engine is known to draw a glyph run as it draws laid-out text; a
    // right-to-left painter reorders neutral characters at the ends (an automatic direction
    // finds left to right in a text without right-to-left characters).
    const QPaintEngine* engine = painter.paintEngine();
    if (text.isEmpty() || !engine || engine->type() != QPaintEngine::Raster ||
        painter.layoutDirection() == Qt::RightToLeft || painter.pen().style() == Qt::NoPen ||
        painter.deviceTransform().type() > QTransform::TxScale) {
        ++m_counters.fallbacks;
        painter.drawText(baseline, text);
        return;
    }
    Face& face = *faceFor(painter);
    if (!lay(face, text, right - baseline.x())) {
        ++m_counters.fallbacks;
        painter.drawText(baseline, text);
        return;
    }
    ++m_counters.runs;
    if (m_laid == 0)
        return;
    if (back && copyTiles(painter, face, baseline, *back)) {
        ++m_counters.tiled;
        return;
    }
    face.run.setRawData(m_glyphs.data(), positions(), static_cast<int>(m_laid));
    painter.drawGlyphRun(QPointF(baseline), face.run);
}

} // namespace orv::ui
