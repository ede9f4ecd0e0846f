#include "MsgListGrid.h"

#include "BXVLStringGrid.h"
#include "FileIcons.h"
#include "GridColumns.h"
#include "MsgListDecoration.h"
#include "AppExceptionHandler.h"
#include "CurrentUser.h"
#include "MySqlLayer.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

constexpr int iconSide = 16;
const QColor selectedCurrentColour(255, 0, 0);
const QColor selectedColour(128, 0, 0);
const QColor aqua(0, 255, 255);
const QColor silver(192, 192, 192);

// One picture of an image list, drawn on a transparent 16 × 16 square.
template <typename Draw>
QIcon picture(Draw draw)
{
    QPixmap pixmap(iconSide, iconSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

void envelope(QPainter& p, const QColor& paper)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(paper);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 9), QPointF(14.5, 3.5)}));
}

void faxMachine(QPainter& p)
{
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 6));          // the sheet
    p.setBrush(QColor(120, 120, 130));
    p.drawRect(QRectF(1.5, 7.5, 13, 7));         // the body
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(3, 9, 5, 2));              // the display
}

void phone(QPainter& p, const QColor& screen)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(4.5, 0.5, 7, 15), 1.5, 1.5);
    p.setBrush(screen);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(6, 2, 4, 6));
}

void flash(QPainter& p)
{
    p.setPen(QPen(QColor(150, 90, 0), 0.8));
    p.setBrush(QColor(255, 210, 0));
    p.drawPolygon(QPolygonF({QPointF(12, 0.5), QPointF(8.5, 7), QPointF(11, 7), QPointF(8, 13), QPointF(15, 5.5),
                             QPointF(12.5, 5.5), QPointF(15, 0.5)}));
}

void pencil(QPainter& p)
{
    p.setPen(QPen(QColor(160, 90, 20), 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(6, 15), QPointF(15, 6));
    p.setPen(QPen(Qt::black, 1));
    p.drawPoint(QPointF(5.5, 15));
}

void badge(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
}

void paperclip(QPainter& p, const QColor& wire)
{
    QPainterPath clip;
    clip.moveTo(10, 4);
    clip.lineTo(10, 12);
    clip.arcTo(QRectF(6, 10, 4, 4), 0, -180);
    clip.lineTo(6, 3);
    clip.arcTo(QRectF(6, 1, 6, 5), 180, -180);
    clip.lineTo(12, 12);
    p.setPen(QPen(wire, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

void drawIcon(QPainter& canvas, const QRect& rect, const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    // Centred, half of the free space on each side.
    const QSize size = pixmap.deviceIndependentSize().toSize();
    canvas.drawPixmap(rect.left() + (rect.width() - size.width()) / 2,
                      rect.top() + (rect.height() - size.height()) / 2, pixmap);
}

// Pictures of filled icon cells: the cell's rectangle filled with its colour and the icon centred
// on it, as DrawMsgListCell paints them on whole pixels, cut at the cell's edges. A list shows the
// same few icons on the same few colours in cells of the same few sizes: a cell is then one copy
// of opaque pixels, instead of a fill, a clip and the icon blended over what the fill left.
// The picture is painted the same way on an image of the device's own format, so its pixels are
// those the device would get. The grid's thread only (the owner draws there).
class IconCells {
public:
    // The picture of a cell of `size` filled with `colour` under `icon`, for `canvas`; none where
    // the canvas is not a 32-bit raster image or the colour lets what lies below show.
    const QImage* find(const QPainter& canvas, const QPixmap& icon, const QColor& colour, QSize size)
    {
        const QPaintEngine* engine = canvas.paintEngine();
        const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image || colour.alpha() != 255)
            return nullptr;
        const QImage::Format format = static_cast<const QImage*>(device)->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
            return nullptr;
        const Key key{icon.cacheKey(), colour.rgba(), size.width(), size.height(), format};
        if (const auto found = m_cells.find(key); found != m_cells.end())
            return &found->second;
        // Icons, colours and sizes seldom change; a list of new ones starts over.
        if (m_cells.size() >= kept)
            m_cells.clear();
        QImage cell(size, format);
        cell.fill(colour);
        QPainter painter(&cell);
        drawIcon(painter, QRect(QPoint(0, 0), size), icon);
        painter.end();
        return &m_cells.emplace(key, std::move(cell)).first->second;
    }

private:
    struct Key {
        qint64 icon = 0;
        QRgb colour = 0;
        int width = 0;
        int height = 0;
        QImage::Format format = QImage::Format_Invalid;

        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept
        {
            const auto mixed = static_cast<quint64>(k.icon) * 0x9E3779B97F4A7C15ull ^
                               (quint64(k.colour) << 20) ^ (quint64(k.width) << 8) ^ quint64(k.height) ^
                               (quint64(k.format) << 60);
            return static_cast<std::size_t>(mixed ^ (mixed >> 29));
        }
    };
    static constexpr std::size_t kept = 256;

    std::unordered_map<Key, QImage, KeyHash> m_cells;
};

IconCells& iconCells()
{
    static IconCells cells;
    return cells;
}

// Cells from this size on keep the decorations inside without a clip (see DrawMsgListCell).
constexpr int minCopiedSide = 8;

QColor brushColour(TMsgCellBrush brush, const TBXVLStringGrid& grid)
{
    const QPalette& palette = grid.palette();
    switch (brush) {
    case TMsgCellBrush::Fixed: return palette.color(QPalette::Button);
    case TMsgCellBrush::Base: return palette.color(QPalette::Base);
    case TMsgCellBrush::Highlight: return palette.color(QPalette::Highlight);
    case TMsgCellBrush::Red: return selectedCurrentColour;
    case TMsgCellBrush::Maroon: return selectedColour;
    case TMsgCellBrush::Unchanged: break;
    }
    return {};
}

// Whether `canvas` maps a pixel to a whole device pixel, and paints as plain source over.
bool onWholePixels(const QPainter& canvas)
{
    const QTransform& device = canvas.deviceTransform();
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
           device.dy() == std::floor(device.dy()) && canvas.opacity() == 1.0 &&
           canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Lines of the decorations, in the cell's own coordinates: right and bottom are the first pixels
// outside the cell, and a line stops one pixel short of its end point.
void decorate(QPainter& canvas, const QRect& rect, const TMsgCellLook& look, bool wholePixels)
{
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    // At one device pixel to the pixel, a one-pixel line across or down the cell covers exactly
    // the pixels from one end to the other, and filling them costs a fraction of stroking the
    // line; at other scales the stroke covers other device pixels than the rectangle, so it is
    // stroked there. A line of one point, or one running backwards (a cell too narrow for its
    // frame), is stroked everywhere.
    const auto line = [&](int x1, int y1, int x2, int y2) {
        const int x = x2 - (x2 > x1 ? 1 : 0);
        const int y = y2 - (y2 > y1 ? 1 : 0);
        if (wholePixels && x >= x1 && y >= y1 && (x != x1 || y != y1))
            canvas.fillRect(QRect(QPoint(x1, y1), QPoint(x, y)), canvas.pen().color());
        else
            canvas.drawLine(x1, y1, x, y);
    };
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setBrush(Qt::NoBrush);
    if (look.TrashLines) {
        canvas.setPen(QPen(silver, 1));
        const int mid = (top + bottom) / 2;
        line(left, mid - 1, right, mid - 1);
        line(left, mid + 2, right, mid + 2);
    }
    if (look.Cross) {
        canvas.setPen(QPen(Qt::red, 2));
        canvas.drawLine(left + 2, bottom - 2, right - 2, top + 2);
        canvas.drawLine(left + 2, top + 2, right - 2, bottom - 2);
    }
    if (look.Frame != TMsgFrameColour::None) {
        canvas.setPen(QPen(look.Frame == TMsgFrameColour::Aqua ? aqua : QColor(Qt::red), 1));
        const int from = look.FrameLeftEdge ? left + 1 : left;
        const int to = look.FrameRightEdge ? right - 1 : right;
        line(from, top + 1, to, top + 1);
        line(from, bottom - 2, to, bottom - 2);
        if (look.FrameLeftEdge)
            line(left + 1, top + 1, left + 1, bottom - 2);
        if (look.FrameRightEdge)
            line(right - 2, top + 1, right - 2, bottom - 2);
    }
}

// Data cell (col, row) of a message list, row within the list.
TMsgCellQuery dataCellQuery(const TBXVLStringGrid* grid, int col, int row, char folderKind, const TArIDMsg& list,
                            bool selected)
{
    TMsgCellQuery cell;
    cell.ColID = grid->GetColID(col);
    cell.GridCol = col;
    cell.LastGridCol = grid->ColCount() - 1;
    cell.Ele = &list[static_cast<std::size_t>(row - 1)];
    cell.FolderKind = folderKind;
    cell.Current = row == grid->Row();
    cell.Selected = selected;
    return cell;
}

// Where the text columns of a message list lie in a grid, looked up once for the rows of a page.
class TextColumns {
public:
    explicit TextColumns(const TBXVLStringGrid& grid)
    {
        for (int id = MsgListCol::DTRxTx; id < MsgListCol::Count; ++id)
            m_at[static_cast<std::size_t>(id)] = grid.CellIDColumn(id);
    }

    // The texts of one row, as TMsgListCells or as the views of TMsgListRowTexts.
    template <class RowTexts>
    void write(TBXVLStringGrid* grid, int row, const RowTexts& cells) const
    {
        for (int id = MsgListCol::DTRxTx; id < MsgListCol::Count; ++id) {
            const auto i = static_cast<std::size_t>(id);
            if (m_at[i] >= 0)
                grid->SetCells(m_at[i], row, std::string_view(cells.Text[i]));
        }
    }

private:
    std::array<int, MsgListCol::Count> m_at{};
};

void writeCells(TBXVLStringGrid* grid, int row, const TMsgListCells& cells)
{
    TextColumns(*grid).write(grid, row, cells);
}

} // namespace

void InitImageListMsgTipo(TImageList& list)
{
    list.clear();
    const QColor smsScreen(150, 210, 255);
    const QColor draftPaper(235, 235, 200);
    list.add(picture([](QPainter& p) { envelope(p, QColor(255, 250, 230)); }));        // e-mail
    list.add(picture([](QPainter& p) { faxMachine(p); }));                             // fax
    list.add(picture([&](QPainter& p) { phone(p, smsScreen); }));                      // SMS
    list.add(picture([&](QPainter& p) { phone(p, smsScreen); flash(p); }));            // flash SMS
    list.add(picture([&](QPainter& p) { envelope(p, draftPaper); pencil(p); }));       // e-mail draft
    list.add(picture([&](QPainter& p) { phone(p, draftPaper); pencil(p); }));          // SMS draft
    list.add(picture([&](QPainter& p) { phone(p, draftPaper); pencil(p); flash(p); })); // flash SMS draft
    list.add(picture([](QPainter& p) { faxMachine(p); badge(p, QColor(0, 160, 0)); }));   // sending
    list.add(picture([](QPainter& p) { faxMachine(p); badge(p, QColor(230, 140, 0)); })); // waiting
    list.add(picture([](QPainter& p) {                                                  // scheduled
        faxMachine(p);
        badge(p, QColor(30, 90, 200));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(14, 12));
    }));
}

void InitImageListgrListMsg(TImageList& list)
{
    list.clear();
    list.add(picture([](QPainter& p) { paperclip(p, QColor(40, 40, 40)); }));        // attachment
    list.add(picture([](QPainter& p) {                                                // outbox title
        p.setPen(QPen(QColor(0, 110, 0), 2));
        p.drawLine(QPointF(3, 8), QPointF(12, 8));
        p.drawLine(QPointF(9, 4.5), QPointF(12.5, 8));
        p.drawLine(QPointF(9, 11.5), QPointF(12.5, 8));
    }));
    list.add(picture([](QPainter& p) { paperclip(p, QColor(255, 255, 255)); }));     // attachment, dark
    list.add(picture([](QPainter& p) { envelope(p, QColor(255, 230, 120)); }));       // unread
    list.add(picture([](QPainter& p) {                                                // in processing
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(QColor(255, 240, 190));
        p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(12.5, 1.5), QPointF(8, 8), QPointF(12.5, 14.5),
                                 QPointF(3.5, 14.5), QPointF(8, 8)}));
    }));
    list.add(picture([](QPainter& p) {                                                // receipt awaited
        envelope(p, QColor(255, 250, 230));
        badge(p, QColor(200, 0, 0));
        p.setPen(QPen(Qt::white, 1.2));
        p.drawText(QRectF(8.5, 8.5, 7, 7), Qt::AlignCenter, QStringLiteral("?"));
    }));
}

void FillMsgListRow(TMySQLClient* conn, const TMySQLResult* Result, int Row, TArIDMsg& List, bool ComputeTrash,
                    bool ComputeRights, TBXVLStringGrid* Grid)
{
    if (Row < 1 || static_cast<std::size_t>(Row) > List.size())
        return;
    writeCells(Grid, Row, MsgListRowCells(conn, Result, Row, List, ComputeTrash, ComputeRights));
}

void LoadMsgListPage(TMySQLClient* conn, int FirstRow, int LastRow, const AnsiString& OrderText, bool ComputeTrash,
                     bool ComputeRights, TBXVLStringGrid* Grid, TArIDMsg& List)
{
    // Each row's texts go from the result's bytes straight into the grid.
    const TextColumns columns(*Grid);
    LoadMsgListPageRows(conn, FirstRow, LastRow, OrderText, ComputeTrash, ComputeRights, List,
                        [Grid, &columns](int row, const TMsgListRowTexts& texts) { columns.write(Grid, row, texts); });
}

void LoadMsgListRow(TMySQLClient* conn, int Row, TArIDMsg& List, TBXVLStringGrid* Grid, bool ComputeTrash,
                    bool ComputeRights)
{
    if (Row < 1 || static_cast<std::size_t>(Row) > List.size())
        return;
    writeCells(Grid, Row, LoadMsgListRowCells(conn, Row, List, ComputeTrash, ComputeRights));
}

bool DrawMsgListCell(TBXVLStringGrid* Grid, int ACol, int ARow, const TImageList& KindImages,
                     const TImageList& StateImages, char FolderKind, const TArIDMsg& List, QPainter& Canvas,
                     const QRect& Rect, bool Selected)
{
    // The title row's pictures are the header's (SetMsgListTitleImages). A row not loaded yet
    // stays empty: a paint never reads, its row comes with its page.
    if (ARow < 1 || static_cast<std::size_t>(ARow) > List.size() || !List[static_cast<std::size_t>(ARow - 1)].Loaded)
        return false;
    const TMsgCellLook look = DecideMsgListCell(dataCellQuery(Grid, ACol, ARow, FolderKind, List, Selected));

    // The painter may come unclipped to the cell. On whole pixels everything drawn
    // here stays inside a cell that holds an icon: the icon, the lines (filled from end to end)
    // and the cross (two pixels in, its caps one pixel out). Otherwise the cell is clipped here.
    // A filled icon cell copied from its picture is cut at the cell's edges already.
    const bool wholePixels = onWholePixels(Canvas);
    const QImage* copied = nullptr;
    QPixmap icon;
    if (look.PaintIcon) {
        const TImageList& images = look.List == TMsgImageList::Kind ? KindImages : StateImages;
        icon = images.pixmap(look.Image, iconSide);
        if (wholePixels && look.Brush != TMsgCellBrush::Unchanged &&
            Rect.width() >= minCopiedSide && Rect.height() >= minCopiedSide)
            copied = iconCells().find(Canvas, icon, brushColour(look.Brush, *Grid), Rect.size());
    }
    const bool clip = !wholePixels || (!copied && (Rect.width() < iconSide || Rect.height() < iconSide));
    if (clip) {
        Canvas.save();
        Canvas.setClipRect(Rect, Qt::IntersectClip);
    }
    if (copied) {
        Canvas.drawImage(Rect.topLeft(), *copied);
    } else if (look.PaintIcon) {
        if (look.Brush != TMsgCellBrush::Unchanged)
            Canvas.fillRect(Rect, brushColour(look.Brush, *Grid));
        drawIcon(Canvas, Rect, icon);
    }
    decorate(Canvas, Rect, look, wholePixels);
    if (clip)
        Canvas.restore();
    return look.PaintIcon;
}

bool MsgListCellDrawn(const TBXVLStringGrid* Grid, int ACol, int ARow, char FolderKind, const TArIDMsg& List,
                      bool Selected)
{
    if (ARow < 1 || static_cast<std::size_t>(ARow) > List.size() || !List[static_cast<std::size_t>(ARow - 1)].Loaded)
        return false;
    const TMsgCellLook look = DecideMsgListCell(dataCellQuery(Grid, ACol, ARow, FolderKind, List, Selected));
    return look.PaintIcon || look.TrashLines || look.Cross || look.Frame != TMsgFrameColour::None;
}

bool MsgListCellBold(const TBXVLStringGrid* Grid, int ACol, int ARow, char FolderKind, const TArIDMsg& List)
{
    if (ARow < 1 || static_cast<std::size_t>(ARow) > List.size())
        return false;
    return DecideMsgListCell(dataCellQuery(Grid, ACol, ARow, FolderKind, List, false)).Bold;
}

void SetMsgListTitleImages(TBXVLStringGrid* Grid, const TImageList& StateImages, char FolderKind)
{
    for (const int id : {MsgListCol::State, MsgListCol::Attachment}) {
        const int pos = orv::grid::ColumnPositionOf(Grid->ColIDs, id, Grid->ColCount());
        if (pos < 0)
            continue;
        TMsgCellQuery cell;
        cell.ColID = id;
        cell.GridCol = pos;
        cell.LastGridCol = Grid->ColCount() - 1;
        cell.TitleRow = true;
        cell.FolderKind = FolderKind;
        const TMsgCellLook look = DecideMsgListCell(cell);
        const QIcon icon = StateImages.icon(look.Image);
        Grid->SetTitleImage(pos, icon.isNull() ? QPixmap() : icon.pixmap(QSize(iconSide, iconSide)));
    }
}

bool SetMsgListOrder(const TBXVLStringGrid* Grid, int ACol, AnsiString& OrderText, int& SortCode)
{
    return SetMsgListOrder(Grid->GetColID(ACol), OrderText, SortCode);
}

void InitMixedMsgListGrid(TBXVLStringGrid* Grid, TArIDMsg& List, const TImageList& KindImages,
                          const TImageList& StateImages)
{
    // The design's column widths (identifiers 0 to 7), as in the main list.
    static constexpr int widths[MsgListCol::Count] = {20, 20, 20, 120, 150, 150, 200, 120};
    Grid->MultipleSelection = true;
    Grid->SetColCount(MsgListCol::Count);
    Grid->ColIDs.clear();
    for (int c = 0; c < MsgListCol::Count; ++c) {
        Grid->ColIDs.push_back(c);
        Grid->SetColWidths(c, widths[c]);
    }
    Grid->KeepColumnsVisible();
    Grid->SetCells(MsgListCol::DTRxTx, 0, QStringLiteral("Ricezione/Invio"));
    Grid->SetCells(MsgListCol::From, 0, QStringLiteral("Da"));
    Grid->SetCells(MsgListCol::To, 0, QStringLiteral("A"));
    Grid->SetCells(MsgListCol::Subject, 0, QStringLiteral("Oggetto"));
    Grid->SetCells(MsgListCol::DTCreato, 0, QStringLiteral("Creazione"));
    Grid->OnDrawCell = [&List, &KindImages, &StateImages](TBXVLStringGrid* grid, int col, int row, QPainter& canvas,
                                                           const QRect& rect, bool selected) {
        DrawMsgListCell(grid, col, row, KindImages, StateImages, ' ', List, canvas, rect, selected);
    };
    Grid->OnCellDrawn = [&List](TBXVLStringGrid* grid, int col, int row, bool selected) {
        return MsgListCellDrawn(grid, col, row, ' ', List, selected);
    };
    Grid->OnCellBold = [&List](TBXVLStringGrid* grid, int col, int row) {
        return MsgListCellBold(grid, col, row, ' ', List);
    };
}

void WireSearchListGrid(TBXVLStringGrid* Grid, TArIDMsg& List, const AnsiString& OrderText, TSearchListEvents Events)
{
    // The rows shown are read a page at a time with one statement, as in the main list: one
    // statement per row made a result of a few hundred rows wait seconds for its first page.
    Grid->OnLoadPage = [&List, &OrderText](TBXVLStringGrid* grid, int first, int last) {
        orv::ui::runGuarded([&] {
            if (TMySQLClient* conn = SharedMySQLClient())
                LoadMsgListPage(conn, first, last, OrderText, true, CurrUserHasPermRows, grid, List);
            return true;
        });
    };
    Grid->OnRowChange = [rowChange = std::move(Events.RowChange)](TBXVLStringGrid*, int row) {
        orv::ui::runGuarded([&] {
            rowChange(row);
            return true;
        });
    };
    Grid->OnRowSelection = [&List, open = std::move(Events.Open)](TBXVLStringGrid*) {
        orv::ui::runGuarded([&] {
            if (!List.empty())
                open();
            return true;
        });
    };
    Grid->OnTitleClick = [titleClick = std::move(Events.TitleClick)](TBXVLStringGrid*, int col) {
        orv::ui::runGuarded([&] {
            titleClick(col);
            return true;
        });
    };
}
