#include "CellText.h"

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
constexpr std::size_t palettesKept = 8;
constexpr quint32 palettedGlyphs = 8192;      // higher glyph indexes look their tiles up by key       // pens and backgrounds: plain, selected, marked rows

// A glyph as Qt blends it onto a solid background: the pixels of its box, and which of them it
// covers, relative to the device pixel its origin falls in.
struct Tile {
    QPoint origin;   // the box's top left from (floor(origin x), baseline y), device pixels
    int width = 0;
    int height = 0;
    std::vector<QRgb> pixels;          // width * height
    std::vector<std::pair<int, int>> rows;   // first and last covered column of each row (first > last: none)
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

// Fills `area` (device pixels, inside the image) of the image rows at `bits` with `colour`: one
// row pixel by pixel, the others copied from it, which runs many pixels at once.
void fillArea(uchar* bits, qsizetype bytesPerLine, const QRect& area, QRgb colour)
{
    if (area.isEmpty())
        return;
    uchar* first = bits + area.top() * bytesPerLine + area.left() * qsizetype(sizeof(QRgb));
    auto* row = reinterpret_cast<QRgb*>(first);
    std::fill(row, row + area.width(), colour);
    const auto rowBytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
    for (int y = 1; y < area.height(); ++y)
        std::memcpy(first + y * bytesPerLine, first, rowBytes);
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
    std::vector<qint32> latinPairs;       // a * 256 + b: the advance of a before b, 1/64 px
    QHash<quint32, qint32> otherPairs;    // a << 16 | b
    QHash<TileKey, std::shared_ptr<const Tile>> tiles;   // shared: a tile stays where it is as more come
    QHash<quint64, int> phaseShifts;      // scale << 32 | hints: log2 of a subpixel bucket in 1/64 px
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
                g = lookUp(c);
            return g;
        }
        const auto it = otherGlyphs.constFind(c);
        if (it != otherGlyphs.constEnd())
            return it.value();
        const quint32 g = lookUp(c);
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
        tile.rows.assign(static_cast<std::size_t>(tile.height), {tile.width, -1});
        for (int y = 0; y < tile.height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(top + y));
            for (int x = 0; x < tile.width; ++x) {
                const auto at = static_cast<std::size_t>(y * tile.width + x);
                tile.pixels[at] = line[left + x];
                if (isCovered(left + x, top + y)) {
                    auto& row = tile.rows[static_cast<std::size_t>(y)];
                    row.first = std::min(row.first, x);
                    row.second = std::max(row.second, x);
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
        const auto it = phaseShifts.constFind(key);
        if (it != phaseShifts.constEnd())
            return it.value();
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
    fillArea(bits, bytesPerLine, QRect(QPoint(0, 0), pixels), back.rgba() | 0xFF000000u);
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
    m_glyphs.clear();
    m_positions.clear();
    m_offsets.clear();
    if (!face.raw.isValid() || text.size() > longestText)
        return false;
    const qsizetype n = text.size();
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    // Glyphs whose origin lies this far past the right edge cannot reach into the cell.
    const qint64 stop = qint64(width) * 64 + face.reach;
    quint32 g = n > 0 ? face.glyph(chars[0]) : noGlyph;
    qint64 x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (g == noGlyph)
            return false;
        if (x >= stop)
            break;   // the rest is checked no further: it is not drawn
        m_glyphs.push_back(g);
        m_positions.emplace_back(static_cast<qreal>(x) / 64, 0.0);
        m_offsets.push_back(static_cast<qint32>(x));
        if (i + 1 == n)
            break;
        const quint32 next = face.glyph(chars[i + 1]);
        if (next == noGlyph)
            return false;
        const qint32 advance = face.pair(chars[i], chars[i + 1], g, next);
        if (advance == noPair)
            return false;
        x += advance;
        g = next;
    }
    return true;
}

bool CellText::layout(QPainter& painter, const QString& text, int width, QList<quint32>& glyphs,
                      QList<QPointF>& positions)
{
    glyphs.clear();
    positions.clear();
    if (!lay(*faceFor(painter), text, width))
        return false;
    glyphs = QList<quint32>(m_glyphs.begin(), m_glyphs.end());
    positions = QList<QPointF>(m_positions.begin(), m_positions.end());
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
        fillArea(const_cast<uchar*>(image->constBits()), image->bytesPerLine(), pixels, back.rgba() | 0xFF000000u);
    if (m_glyphs.empty())
        return true;
    if (copyTiles(painter, face, baseline, back, &pixels, clippedToCell ? nullptr : &rect)) {
        ++m_counters.tiled;
        return true;
    }
    // Not expected once tileTarget agreed: Qt blends the run onto the filled cell, clipped to it.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    face.run.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(m_glyphs.size()));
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
    // Where the baseline lies on the image, whole device pixels (x in 1/64 px).
    const qint64 x0 = (qint64(baseline.x()) * scale + static_cast<qint64>(t.dx())) * 64;
    const int y0 = baseline.y() * scale + static_cast<int>(t.dy());
    const QPainter::RenderHints hints = painter.renderHints();
    const QRgb penRgb = painter.pen().color().rgba();
    const QRgb backRgb = back.rgba();
    // Where pixels may be written: columns clipLeft..clipRight, rows clipTop..clipBottom - 1;
    // only those rows' ends are kept.
    const QRect within = clip ? *clip & image->rect() : image->rect();
    const int clipLeft = within.left();
    const int clipRight = within.right();
    const int clipTop = within.top();
    const int clipBottom = within.bottom() + 1;
    bool blendClipped = false;
    // Glyph after glyph, as Qt blends them: a glyph whose covered pixels in every row lie right
    // of all that the glyphs before it covered in that row is copied (the pixels between its
    // first and last covered one in a row show the background, as nothing else covers them);
    // one that would cover a pixel an earlier glyph covers is blended there by Qt.
    if (face.tiles.size() >= tilesKept)
        face.clearTiles();
    const int shift = face.phaseShift(scale, hints);
    const std::size_t buckets = std::size_t(64) >> shift;
    std::vector<const Tile*>& palette = face.palette(scale, hints, penRgb, backRgb).tiles;
    uchar* bits = const_cast<uchar*>(image->constBits());   // the painter's own image, not a copy
    const qsizetype bytesPerLine = image->bytesPerLine();
    // Which row ends the glyphs so far reach is worked out only once a glyph's box reaches
    // left of the farthest one: in most texts no box touches the one before.
    const auto addRows = [&](const Tile& tile, int left, int top) {
        const int firstRow = std::max(0, clipTop - top);
        const int lastRow = std::min(tile.height, clipBottom - top) - 1;
        for (int r = firstRow; r <= lastRow; ++r) {
            const auto& span = tile.rows[static_cast<std::size_t>(r)];
            if (span.first <= span.second) {
                int& end = m_rowEnds[static_cast<std::size_t>(top + r - clipTop)];
                end = std::max(end, left + span.second);
            }
        }
    };
    m_placed.clear();
    bool rowsKept = false;
    int farthest = std::numeric_limits<int>::min();   // right of every box so far
    for (std::size_t i = 0; i < m_glyphs.size(); ++i) {
        const qint64 x = x0 + qint64(m_offsets[i]) * scale;
        const int bucket = static_cast<int>(x & 63) >> shift;
        const std::size_t at = std::size_t(m_glyphs[i]) * buckets + static_cast<std::size_t>(bucket);
        const Tile* found = nullptr;
        if (m_glyphs[i] < palettedGlyphs) {
            if (at >= palette.size())
                palette.resize(at + 1, nullptr);
            if (!palette[at])
                palette[at] = &face.tile(m_glyphs[i], bucket, shift, scale, hints, penRgb, backRgb);
            found = palette[at];
        } else {
            found = &face.tile(m_glyphs[i], bucket, shift, scale, hints, penRgb, backRgb);
        }
        const Tile& tile = *found;
        const int left = static_cast<int>(x >> 6) + tile.origin.x();
        const int top = y0 + tile.origin.y();
        const int firstRow = std::max(0, clipTop - top);
        const int lastRow = std::min(tile.height, clipBottom - top) - 1;
        if (tile.width <= 0)
            continue;   // covers nothing
        // A box starting right of all earlier boxes touches none of their pixels.
        bool apart = left > farthest;
        if (!apart && !rowsKept) {
            m_rowEnds.assign(static_cast<std::size_t>(clipBottom - clipTop), std::numeric_limits<int>::min());
            for (const Placed& placed : m_placed)
                addRows(*static_cast<const Tile*>(placed.tile), placed.left, placed.top);
            rowsKept = true;
        }
        if (!apart) {
            apart = true;
            for (int r = firstRow; r <= lastRow && apart; ++r) {
                const auto& span = tile.rows[static_cast<std::size_t>(r)];
                apart = span.first > span.second || left + span.first > m_rowEnds[static_cast<std::size_t>(top + r - clipTop)];
            }
        }
        if (apart) {
            for (int r = firstRow; r <= lastRow; ++r) {
                const auto& span = tile.rows[static_cast<std::size_t>(r)];
                const int first = std::max(span.first, clipLeft - left);
                const int last = std::min(span.second, clipRight - left);
                if (first > last)
                    continue;
                auto* line = reinterpret_cast<QRgb*>(bits + (top + r) * bytesPerLine) + left;
                const QRgb* from = tile.pixels.data() + r * tile.width;
                std::copy(from + first, from + last + 1, line + first);
            }
        } else {
            if (blendClip && !blendClipped) {
                painter.save();
                painter.setClipRect(*blendClip, Qt::IntersectClip);
                blendClipped = true;
            }
            face.run.setRawData(&m_glyphs[i], &m_positions[i], 1);
            painter.drawGlyphRun(QPointF(baseline), face.run);
        }
        farthest = std::max(farthest, left + tile.width - 1);
        if (rowsKept)
            addRows(tile, left, top);
        else
            m_placed.push_back({&tile, left, top});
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
    if (m_glyphs.empty())
        return;
    if (back && copyTiles(painter, face, baseline, *back)) {
        ++m_counters.tiled;
        return;
    }
    face.run.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(m_glyphs.size()));
    painter.drawGlyphRun(QPointF(baseline), face.run);
}

} // namespace orv::ui
