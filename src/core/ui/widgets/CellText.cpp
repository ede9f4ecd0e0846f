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
#include <limits>

namespace orv::ui {

namespace {

constexpr quint32 unknownGlyph = 0xFFFFFFFF;
constexpr quint32 noGlyph = 0xFFFFFFFE;       // drawText's business
constexpr qint32 unknownPair = std::numeric_limits<qint32>::min();
constexpr qint32 noPair = unknownPair + 1;    // the pair shapes into something else
constexpr int fontsKept = 2;                  // a list's plain and bold
constexpr qsizetype longestText = 1000;       // Qt lays longer texts out in pieces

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

void CellText::draw(QPainter& painter, const QPoint& baseline, const QString& text, int right)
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
    face.run.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(m_glyphs.size()));
    painter.drawGlyphRun(QPointF(baseline), face.run);
}

} // namespace orv::ui
