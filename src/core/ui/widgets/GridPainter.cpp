#include "GridPainter.h"

#include "BXVLStringGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

const QColor selectedCurrentColour(255, 0, 0);   // red
const QColor selectedColour(128, 0, 0);          // maroon
constexpr qsizetype maxPictureChars = 512;       // longer texts are drawn directly

bool isWhole(qreal v)
{
    return std::isfinite(v) && v == std::floor(v);
}

// A text wider than its cell ends in "…" two pixels short of the line, so that the cut shows.
void drawCellText(QPainter& painter, const QRect& rect, const QPoint& baseline, const QString& text)
{
    const int room = rect.right() - 1 - baseline.x();
    painter.drawText(baseline, painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0)));
}

} // namespace

TBXVLGridDelegate::TBXVLGridDelegate(TBXVLStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid)
{
    setTextCacheSize(16 * 1024);
}

void TBXVLGridDelegate::setTextCacheSize(int kilobytes)
{
    m_pictures.setMaxCost(std::max(kilobytes, 0));
}

const QFontMetrics& TBXVLGridDelegate::boldMetrics(const QFont& font) const
{
    if (!m_boldMetrics || !(font == m_boldOf)) {
        m_boldOf = font;
        m_boldFont = font;
        m_boldFont.setBold(true);
        m_boldMetrics.emplace(m_boldFont);
    }
    return *m_boldMetrics;
}

void TBXVLGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TBXVLStringGrid& g = *m_grid;
    if (g.m_reloading) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int col = index.column();
    const int row = index.row() + 1;
    // The view leaves out the line pixels only when it draws the lines itself.
    const QRect rect = g.m_ownGrid ? option.rect.adjusted(0, 0, -1, -1) : option.rect;
    const QString text = g.Cells(col, row);
    const QPalette& palette = option.palette;
    // A cell the owner wants in bold is drawn once, in bold, rather than drawn over.
    const bool bold = g.OnCellBold && g.OnCellBold(m_grid, col, row);
    const bool selected = g.MultipleSelection && g.m_selection.contains(row);
    const bool highlighted = selected || (option.state & QStyle::State_Selected);
    const std::uint8_t mode =
        col > 0 && col < static_cast<int>(g.ColDrawMode.size()) ? g.ColDrawMode[static_cast<std::size_t>(col)] : 0;
    const QBrush selectionBrush(row == g.m_row ? selectedCurrentColour : selectedColour);
    // What the cell is filled with (none: it shows what the view painted under it), the text's pen
    // and what lies under the text.
    std::optional<QBrush> fill;
    QColor pen;
    QBrush under;
    if (col == 0) {
        fill = palette.button();
        pen = palette.buttonText().color();
        under = *fill;
    } else {
        if (selected)
            fill = selectionBrush;
        else if (highlighted && mode != 2)
            fill = palette.highlight();
        else if (mode == 1)
            fill = palette.base();
        if (mode != 2) {
            pen = highlighted ? palette.highlightedText().color() : palette.text().color();
            // The view's own background under a plain cell: the viewport fills itself with the base.
            under = fill                                                                 ? *fill
                    : g.viewport()->autoFillBackground() && !g.alternatingRowColors() ? palette.base()
                                                                                      : QBrush();
        }
    }

    painter->save();
    painter->setClipRect(rect);
    if (fill && fill->style() != Qt::NoBrush)
        painter->fillRect(rect, *fill);
    const QFontMetrics& boldFm = boldMetrics(option.font);
    if (bold)
        painter->setFont(m_boldFont);
    painter->setPen(pen);
    if (mode == 1 && !text.isEmpty()) {
        painter->drawText(rect.adjusted(0, 2, -2, 0), Qt::AlignRight | Qt::AlignTop, text);
    } else if (mode != 2 && !text.isEmpty()) {
        // Plain text two pixels in, like the rest of the grid: the style's item drawing lays out
        // every cell as rich item text and costs several times as much per screenful.
        const QFontMetrics& fm = bold ? boldFm : option.fontMetrics;
        const QPoint baseline(rect.left() + 2, rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent());
        if (const QImage* shot = picture(*painter, painter->font(), pen, under, rect, baseline, bold, text))
            painter->drawImage(rect.topLeft(), *shot);
        else
            drawCellText(*painter, rect, baseline, text);
    }
    if (mode != 1 && mode != 2 && g.OnDrawCell && (!g.OnCellDrawn || g.OnCellDrawn(m_grid, col, row, selected)))
        g.OnDrawCell(m_grid, col, row, *painter, rect, selected);
    painter->restore();
}

const QImage* TBXVLGridDelegate::picture(const QPainter& painter, const QFont& font, const QColor& pen,
                                         const QBrush& back, const QRect& rect, const QPoint& baseline, bool bold,
                                         const QString& text) const
{
    if (m_pictures.maxCost() <= 0 || text.size() > maxPictureChars || back.style() != Qt::SolidPattern ||
        back.color().alpha() != 255 || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || scale != device.m22() || scale <= 0)
        return nullptr;
    const QPointF corner = device.map(QPointF(rect.topLeft()));
    if (!isWhole(corner.x()) || !isWhole(corner.y()) || !isWhole(rect.width() * scale) ||
        !isWhole(rect.height() * scale))
        return nullptr;
    // Point sizes become pixels by the device's resolution: the pictures get the same.
    const QSize dpi(painter.device()->logicalDpiX(), painter.device()->logicalDpiY());
    if (scale != m_scale || dpi != m_dpi) {
        m_pictures.clear();
        m_scale = scale;
        m_dpi = dpi;
    }
    // The other weight's pictures stay: one list draws both, cell after cell.
    QFont& weightFont = m_pictureFonts[bold ? 1 : 0];
    if (!(font == weightFont)) {
        m_pictures.dropKept([bold](const orv::ui::CellLook& look) { return look.bold == bold; });
        weightFont = font;
    }
    const orv::ui::CellKey key{{pen.rgba(), back.color().rgba(), rect.size(), baseline - rect.topLeft(),
                                painter.layoutDirection(), bold},
                               text};
    if (const QImage* kept = m_pictures.find(key))
        return kept;
    if (!m_pictures.seenBefore(key))
        return nullptr;
    // The cell's whole area in its colour, then its text as Qt draws it there.
    QImage made((QSizeF(rect.size()) * scale).toSize(), QImage::Format_RGB32);
    made.setDevicePixelRatio(scale);
    made.setDotsPerMeterX(qRound(dpi.width() / 0.0254));
    made.setDotsPerMeterY(qRound(dpi.height() / 0.0254));
    made.fill(back.color());
    {
        QPainter on(&made);
        on.setFont(font);
        on.setPen(pen);
        on.setLayoutDirection(painter.layoutDirection());
        drawCellText(on, QRect(QPoint(0, 0), rect.size()), key.look.baseline, text);
    }
    const qint64 cost = std::max<qint64>(1, made.sizeInBytes() / 1024);
    return m_pictures.keep(key, std::move(made), cost);
}

void drawGridLines(const QTableView& view, QPainter& painter, const QRegion& region, const QColor& colour)
{
    const QAbstractItemModel* model = view.model();
    const int rows = model ? model->rowCount() : 0;
    const int cols = model ? model->columnCount() : 0;
    if (rows <= 0 || cols <= 0)
        return;
    const int lastX = view.horizontalHeader()->length() - view.horizontalHeader()->offset() - 1;
    const int lastY = view.verticalHeader()->length() - view.verticalHeader()->offset() - 1;
    for (QRect area : region) {
        area.setRight(std::min(area.right(), lastX));
        area.setBottom(std::min(area.bottom(), lastY));
        if (area.isEmpty())
            continue;
        const int top = view.rowAt(area.top());
        const int left = view.columnAt(area.left());
        if (top < 0 || left < 0)
            continue;
        int bottom = view.rowAt(area.bottom());
        int right = view.columnAt(area.right());
        bottom = bottom < 0 ? rows - 1 : bottom;
        right = right < 0 ? cols - 1 : right;
        for (int r = top; r <= bottom; ++r)
            painter.fillRect(QRect(area.left(), view.rowViewportPosition(r) + view.rowHeight(r) - 1, area.width(), 1),
                             colour);
        for (int c = left; c <= right; ++c) {
            if (!view.isColumnHidden(c))
                painter.fillRect(
                    QRect(view.columnViewportPosition(c) + view.columnWidth(c) - 1, area.top(), 1, area.height()),
                    colour);
        }
    }
}
