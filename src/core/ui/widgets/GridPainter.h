#pragma once

#include "CellPictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

#include <optional>
#include <span>

class QRegion;
class QTableView;
class TBXVLStringGrid;

// The painter of the list grid. The grid's view walks the cells of a paint and asks this delegate
// for each data cell: its face as the grid draws it (the fixed column, the multi-selection in red
// on the current row and maroon elsewhere, the view's own highlight, the per-column draw modes),
// its text, plain or in bold where the owner says so (OnCellBold), and then the owner's drawing
// (OnDrawCell, for the cells OnCellDrawn says yes to). The grid tells it when a paint begins and
// how much its text picture cache may hold, and has it draw the grid lines the view leaves out.
class TBXVLGridDelegate : public QStyledItemDelegate {
public:
    explicit TBXVLGridDelegate(TBXVLStringGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many kilobytes of cell pictures are kept (0: none; texts are then always drawn).
    void setTextCacheSize(int kilobytes);
    // A paint of the grid begins: pictures used in it stay until the next one.
    void beginPaint() { m_pictures.beginPaint(); }
    // Forgets every picture (a new font or style).
    void clearTextCache() { m_pictures.clear(); }

private:
    // The picture of the text cell `rect` as the painter would draw `text` on its solid `back`,
    // kept or made now, or null where the text is drawn directly.
    const QImage* picture(const QPainter& painter, const QFont& font, const QColor& pen, const QBrush& back,
                          const QRect& rect, const QPoint& baseline, bool bold, const QString& text) const;
    const QFontMetrics& boldMetrics(const QFont& font) const;

    TBXVLStringGrid* m_grid;
    // Cells drawn once and copied from then on: laying a text out and blending its glyphs costs
    // many times more than copying the finished cell, and a scrolled list shows the same senders,
    // recipients and dates again and again. Only cells over one opaque colour at a scale that
    // puts the cell on whole device pixels: the picture, drawn by Qt in the same font and pen on
    // that colour, is then the same pixels as the text drawn in place.
    mutable orv::ui::CellPictures m_pictures{8192};
    mutable qreal m_scale = 0;
    mutable QSize m_dpi;
    mutable QFont m_pictureFonts[2];   // the fonts of the plain and the bold pictures
    mutable QFont m_boldOf;
    mutable QFont m_boldFont;
    mutable std::optional<QFontMetrics> m_boldMetrics;
};

// Draws the lines the view draws with its grid on, under every row and right of every column of
// `view` as far as they go, inside `region`, in `colour`: one-pixel fills rather than the view's
// stroked pen, the same pixels.
void drawGridLines(const QTableView& view, QPainter& painter, const QRegion& region, const QColor& colour);
