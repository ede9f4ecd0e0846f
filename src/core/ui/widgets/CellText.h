#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <memory>
#include <vector>

class QColor;
class QFont;
class QPainter;
class QPoint;
class QString;

namespace orv::ui {

// Draws the one-line texts of list cells with the pixels QPainter::drawText(QPoint, QString)
// gives, for a fraction of its cost. Laying a text out through Qt's text engine (itemizing,
// shaping, font lookups) costs as much as blending its glyphs; a cell text of Latin letters,
// digits and punctuation needs none of it beyond each character's glyph and the kerning of each
// pair. Those come from tables per font, filled as characters and pairs first appear: a
// character's glyph from the font itself, a pair's advance (kerning and spacing included) from
// Qt's own layout of the two characters. A text whose every character and pair is in the
// tables is drawn as a glyph run; anything else (other scripts, right-to-left, combining marks,
// surrogates, controls and tabs, characters the font lacks, ligatures, a decorated font, a
// painter that is not a raster one) goes to drawText. Fonts are told apart by the font and the
// device's resolution; the two last used are kept (a list's plain and bold), so a new font
// empties the tables of an old one. Belongs to one thread.
//
// Blending the glyphs is the other half of drawText's cost. On a picture of a cell (a 32-bit
// image over a known solid background, at a whole scale, unclipped) each glyph is copied
// instead from a tile: the glyph as Qt blends it onto that background in that pen, at that
// subpixel phase, made once by Qt itself. A copy is Qt's blend wherever no other glyph of the
// text covers the same pixel; a glyph that would cover a pixel an earlier one covers is blended
// by Qt. A glyph's row is a few pixels: copies are inline moves of 2 or 4 pixels, not calls.
class CellText {
public:
    CellText();
    ~CellText();
    CellText(const CellText&) = delete;
    CellText& operator=(const CellText&) = delete;

    // Draws `text` in the painter's font and pen with its baseline starting at `baseline`, as
    // painter.drawText(baseline, text) would. Nothing of it shows right of `right` (the painter
    // is clipped there, or the device ends): glyphs that start too far past it are left out.
    // `back`, when given, is the solid colour the whole area under the text shows (every pixel
    // of its glyphs' boxes, as on a picture of a cell).
    void draw(QPainter& painter, const QPoint& baseline, const QString& text, int right,
              const QColor* back = nullptr);

    // Draws `text` as draw() would on a picture of a cell: `size` in device-independent pixels
    // at `scale` and `dpi`, its whole area `back`, the text in `font`, `pen` and `direction`
    // with its baseline at `baseline` from the top left, cut at the cell's right edge. The
    // picture is the top left (size * scale device pixels) of the image returned, which stays
    // valid until the next call. One image and one painter on it serve all pictures: setting
    // up a new pair for each costs more than copying the picture out.
    const QImage& drawPicture(const QFont& font, const QColor& pen, Qt::LayoutDirection direction,
                              const QSize& size, qreal scale, const QSize& dpi, const QColor& back,
                              const QPoint& baseline, const QString& text);

    // Draws `text` into the cell `rect` (the painter's coordinates) as drawPicture would draw
    // the cell's picture, straight onto the image the painter's engine draws on (an image, or a
    // widget's raster backing store): the cell's pixels are filled with `back`, then the text in
    // the painter's font, pen and direction, baseline at `baseline`, is copied from tiles, cut at
    // the cell's edges. Spares the picture's copy onto the device. Only where no pixel of the
    // cell can come out otherwise than through the painter: the cell on whole device pixels at
    // a whole scale, wholly inside the paint's system clip, the painter unclipped or
    // (`clippedToCell`) clipped to exactly the cell. A cell wholly outside the system clip shows
    // nothing and is done. False, having drawn nothing, otherwise. `filled`: every pixel of the
    // cell shows `back` already, the fill is left out.
    bool drawInCell(QPainter& painter, const QRect& rect, const QColor& back, const QPoint& baseline,
                    const QString& text, bool clippedToCell, bool filled = false);

    // Forgets every font's tables.
    void clear();

    // The glyph run draw() would draw for `text` on `painter`, positions relative to the
    // baseline's start; false when it would go to drawText.
    [[nodiscard]] bool layout(QPainter& painter, const QString& text, int width, QList<quint32>& glyphs,
                              QList<QPointF>& positions);

    struct Counters {
        std::uint64_t runs = 0;        // texts drawn as glyph runs
        std::uint64_t fallbacks = 0;   // texts left to drawText
        std::uint64_t tiled = 0;       // of the runs, texts copied from glyph tiles
    };
    [[nodiscard]] Counters counters() const { return m_counters; }
    // Fonts with tables, and the characters in them (for tests).
    [[nodiscard]] int fontCount() const { return static_cast<int>(m_faces.size()); }
    [[nodiscard]] bool hasTablesFor(const QFont& font) const;
    [[nodiscard]] int knownCharacters() const;

private:
    struct Face;
    Face* faceFor(const QPainter& painter);
    // Lays `text` out into m_glyphs/m_offsets (m_laid of them) up to `width`; false when it
    // needs drawText.
    bool lay(Face& face, const QString& text, int width);
    // The laid-out glyphs' positions, made when a glyph run needs them.
    const QPointF* positions();
    // The image copyTiles would write to for `painter` (its engine's device), or null when it
    // cannot; `clipped`: the caller keeps every write inside the painter's clip itself.
    static QImage* tileTarget(QPainter& painter, const Face& face, const QColor& back, bool clipped);
    // Copies the laid-out glyphs from tiles onto the painter's image, inside `clip` (device
    // pixels; null: the whole image, the painter unclipped); a glyph Qt blends is clipped to
    // `blendClip` (the painter's coordinates) when given. False when it cannot.
    bool copyTiles(QPainter& painter, Face& face, const QPoint& baseline, const QColor& back,
                   const QRect* clip = nullptr, const QRect* blendClip = nullptr);

    std::vector<std::unique_ptr<Face>> m_faces;   // the most recently used first
    std::vector<quint32> m_glyphs;   // only grows: the first m_laid are the text's
    std::vector<qint32> m_offsets;   // the glyphs' x in 1/64 px
    std::size_t m_laid = 0;
    std::vector<QPointF> m_positions;
    bool m_positionsMade = false;    // m_positions holds the m_laid glyphs' positions
    struct Placed {
        const void* tile;   // a Tile, private to CellText.cpp
        int left;           // the box's top left on the image
        int top;
    };
    std::vector<Placed> m_placed;    // copyTiles: the text's glyphs so far (only grows)
    QImage m_scratch;                // drawPicture's image, painted on by m_scratchPainter
    std::unique_ptr<QPainter> m_scratchPainter;
    Counters m_counters;
};

} // namespace orv::ui
