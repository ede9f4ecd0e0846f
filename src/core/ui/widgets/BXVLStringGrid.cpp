#include "BXVLStringGrid.h"

#include "GridPainter.h"

#include "HourglassCursor.h"
#include "Errors.h"
#include "GridColumns.h"
#include "ScopedFlag.h"
#include "TextQt.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

using orv::grid::RowLoad;

namespace {

constexpr int defaultColWidth = 12;
constexpr int designRowHeight = 17;
constexpr int hintMoveLimit = 20;
// The least room a kept grid leaves its columns on a narrow screen: about one column.
constexpr int narrowestKeptView = 120;

QString cutCellText(const QString& text)
{
    if (text.size() <= orv::grid::maxCellChars)
        return text;
    qsizetype keep = orv::grid::maxCellChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("...");
}

} // namespace

// Holds the title row and only the filled data rows; every other row reads as empty.
class TBXVLGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_cols; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return text(index.column(), index.row() + 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DecorationRole) {
            const auto col = static_cast<std::size_t>(section);
            if (section < 0 || col >= m_titleImages.size() || m_titleImages[col].isNull())
                return {};
            return m_titleImages[col];
        }
        return role == Qt::DisplayRole ? QVariant(title(section)) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    [[nodiscard]] QString title(int col) const
    {
        return col >= 0 && col < static_cast<int>(m_titles.size()) ? m_titles[static_cast<std::size_t>(col)]
                                                                     : QString();
    }

    // The texts of grid row `row` by position, or null for a row not filled.
    [[nodiscard]] const std::vector<QString>* rowTexts(int row) const
    {
        const auto it = m_cells.find(row);
        return it == m_cells.end() ? nullptr : &it->second;
    }

    [[nodiscard]] QString text(int col, int row) const
    {
        const auto it = m_cells.find(row);
        if (it == m_cells.end() || col < 0 || col >= static_cast<int>(it->second.size()))
            return {};
        return it->second[static_cast<std::size_t>(col)];
    }

    void setTitle(int col, const QString& value)
    {
        m_titles.resize(static_cast<std::size_t>(m_cols));
        m_titles[static_cast<std::size_t>(col)] = value;
        emit headerDataChanged(Qt::Horizontal, col, col);
    }

    [[nodiscard]] bool hasTitleImage(int col) const
    {
        const auto at = static_cast<std::size_t>(col);
        return col >= 0 && at < m_titleImages.size() && !m_titleImages[at].isNull();
    }

    void setTitleImage(int col, const QPixmap& image)
    {
        m_titleImages.resize(static_cast<std::size_t>(m_cols));
        m_titleImages[static_cast<std::size_t>(col)] = image;
        emit headerDataChanged(Qt::Horizontal, col, col);
    }

    void setText(int col, int row, const QString& value, bool notify)
    {
        cell(col, row) = value;
        if (notify)
            cellChanged(col, row);
    }

    // setText for Windows-1252 bytes, converted into the cell's own storage where it can be reused
    // (a row emptied by a scroll keeps it for the row filled next).
    void setWin1252Text(int col, int row, std::string_view bytes, bool notify)
    {
        orv::text::assignFromWin1252(cell(col, row), bytes);
        if (notify)
            cellChanged(col, row);
    }

    // A new shape; rows are dropped unless only the columns change.
    void reshape(int rows, int cols, bool keepRows)
    {
        beginResetModel();
        m_rows = rows;
        m_cols = cols;
        m_written = nullptr;
        m_titles.resize(static_cast<std::size_t>(cols));
        m_titleImages.resize(static_cast<std::size_t>(cols));
        if (keepRows) {
            for (auto& [row, cells] : m_cells)
                cells.resize(static_cast<std::size_t>(cols));
        } else {
            m_cells.clear();
            m_spareRows.clear();
        }
        endResetModel();
    }

    void eraseRows(int first, int last)
    {
        m_written = nullptr;
        if (static_cast<std::size_t>(last - first + 1) > m_cells.size()) {
            for (auto it = m_cells.begin(); it != m_cells.end();) {
                const auto next = std::next(it);
                if (it->first >= first && it->first <= last)
                    keepSpare(m_cells.extract(it));
                it = next;
            }
        } else {
            for (int row = first; row <= last; ++row)
                keepSpare(m_cells.extract(row));
        }
    }

    void rowsChanged(int first, int last)
    {
        // One list of roles for every page rather than one allocated per signal.
        static const QList<int> displayRole{Qt::DisplayRole};
        emit dataChanged(index(first - 1, 0), index(last - 1, m_cols - 1), displayRole);
    }

    void moveColumn(int from, int to)
    {
        const auto move = [&](std::vector<QString>& v) {
            v.resize(static_cast<std::size_t>(m_cols));
            orv::grid::MoveColumnItem(v, from, to);
        };
        move(m_titles);
        m_titleImages.resize(static_cast<std::size_t>(m_cols));
        orv::grid::MoveColumnItem(m_titleImages, from, to);
        for (auto& [row, cells] : m_cells)
            move(cells);
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1), {Qt::DisplayRole});
    }

    [[nodiscard]] std::size_t filledRows() const noexcept { return m_cells.size(); }

private:
    using Cells = std::unordered_map<int, std::vector<QString>>;

    // The text of a cell about to be written; a row not filled yet takes a spare row or a new one.
    // A page is written row by row, so the row written last is kept at hand.
    QString& cell(int col, int row)
    {
        if (m_written && m_writtenRow == row)
            return (*m_written)[static_cast<std::size_t>(col)];
        auto it = m_cells.find(row);
        if (it == m_cells.end())
            it = m_spareRows.empty() ? m_cells.emplace(row, std::vector<QString>()).first : takeSpare(row);
        auto& cells = it->second;
        if (static_cast<int>(cells.size()) < m_cols)
            cells.resize(static_cast<std::size_t>(m_cols));
        m_written = &cells;
        m_writtenRow = row;
        return cells[static_cast<std::size_t>(col)];
    }

    void cellChanged(int col, int row)
    {
        const QModelIndex at = index(row - 1, col);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }

    // A scroll empties as many rows as it fills: their map nodes and text vectors are kept for the
    // rows filled next, which spares two allocations and frees a row. The texts stay as they are
    // until the row is taken again (takeSpare): between the two lies the page's statement, whose
    // wait for the server leaves the texts' storage out of the processor's caches, so emptying
    // them here would only fetch it from memory twice.
    void keepSpare(Cells::node_type node)
    {
        static constexpr std::size_t maxSpareRows = 256;
        if (!node.empty() && m_spareRows.size() < maxSpareRows)
            m_spareRows.push_back(std::move(node));
    }

    // The spare row emptied last, as grid row `row`, emptied: a text that nothing else holds keeps
    // its storage for the text written next in its place.
    Cells::iterator takeSpare(int row)
    {
        auto node = std::move(m_spareRows.back());
        m_spareRows.pop_back();
        node.key() = row;
        for (QString& text : node.mapped()) {
            if (text.isDetached())
                text.resize(0);
            else
                text = QString();
        }
        node.mapped().resize(static_cast<std::size_t>(m_cols));
        return m_cells.insert(std::move(node)).position;
    }

    int m_rows = 1;
    int m_cols = 5;
    std::vector<QString> m_titles = std::vector<QString>(5);
    std::vector<QPixmap> m_titleImages = std::vector<QPixmap>(5);
    Cells m_cells;                                        // grid row -> texts by position
    std::vector<Cells::node_type> m_spareRows;            // emptied rows kept for reuse
    // The texts of the row written last, m_cols of them; null once rows are erased or reshaped.
    std::vector<QString>* m_written = nullptr;
    int m_writtenRow = 0;
};

TBXVLStringGrid::TBXVLStringGrid(QWidget* parent) : QTableView(parent)
{
    m_model = new TBXVLGridModel(this);
    setModel(m_model);
    m_delegate = new TBXVLGridDelegate(this);
    setItemDelegate(m_delegate);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // Scrolling follows our own rules only (the current row never drags the view along).
    setAutoScroll(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    // The view draws its grid with a stroked pen, pixel by pixel; the same lines are drawn here
    // as one-pixel rectangles at a fraction of the cost (drawGridLines).
    m_ownGrid = layoutDirection() == Qt::LeftToRight;
    setShowGrid(!m_ownGrid);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setMouseTracking(true);
    // A disabled grid shows no current row: the style would paint its highlight as a dark bar,
    // also over the one blank row of an empty grid.
    QPalette look = palette();
    look.setColor(QPalette::Disabled, QPalette::Highlight, look.color(QPalette::Disabled, QPalette::Base));
    look.setColor(QPalette::Disabled, QPalette::HighlightedText, look.color(QPalette::Disabled, QPalette::Text));
    setPalette(look);

    // Rows of one fixed height: a list of any length costs nothing per row.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    m_rowHeight = std::max(designRowHeight, fontMetrics().height() + 2);
    rows->setDefaultSectionSize(m_rowHeight);

    QHeaderView* titles = horizontalHeader();
    titles->setMinimumSectionSize(0);
    titles->setDefaultSectionSize(defaultColWidth);
    titles->setHighlightSections(false);
    // The last column takes the room the others leave, so the grid never ends in an empty band.
    titles->setStretchLastSection(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsMovable(false);
    titles->viewport()->installEventFilter(this);
    connect(titles, &QHeaderView::sectionMoved, this, &TBXVLStringGrid::columnMovedByUser);
    connect(titles, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        m_titleClickPending = false;
        // Only the user's own resizing changes the design width; the title minimum and the
        // stretch of the last column are applied on top of it.
        if (m_applyingWidths)
            return;
        const int fill = fillPosition();
        if (fill >= 0) {
            // The user's width of a column is its new design width, and the fill column gives or
            // takes the difference; the fill column's own width follows the room.
            if (col == fill || col < 0 || col >= static_cast<int>(m_colWidths.size()))
                return;
            m_colWidths[static_cast<std::size_t>(col)] = size;
            int others = 0;
            for (int c = 0; c < m_colCount; ++c)
                others += c == fill ? 0 : horizontalHeader()->sectionSize(c);
            const orv::ScopedFlag applying(m_applyingWidths);
            horizontalHeader()->resizeSection(fill, std::max(leastColWidth(fill), viewport()->width() - others));
            return;
        }
        if (col == horizontalHeader()->logicalIndex(horizontalHeader()->count() - 1))
            return;
        if (col >= 0 && col < static_cast<int>(m_colWidths.size()))
            m_colWidths[static_cast<std::size_t>(col)] = size;
    });

    m_colWidths.assign(static_cast<std::size_t>(m_colCount), defaultColWidth);
    ColDrawMode.assign(static_cast<std::size_t>(m_colCount), 0);
    ColIDs.resize(static_cast<std::size_t>(m_colCount));
    for (int p = 0; p < m_colCount; ++p)
        ColIDs[static_cast<std::size_t>(p)] = p;
    m_selection.reset(0);
    m_model->reshape(1, m_colCount, false);
    applyWidths();
    applyCurrentIndex();
}

TBXVLStringGrid::~TBXVLStringGrid() = default;

// ---- design ----

void TBXVLStringGrid::SetRowSelect(bool on)
{
    m_rowSelect = on;
    m_followSelection = !on;
    applyCurrentIndex();
}

void TBXVLStringGrid::SetColMoving(bool on)
{
    horizontalHeader()->setSectionsMovable(on);
}

void TBXVLStringGrid::SetColCount(int count)
{
    count = std::max(count, 1);
    const int old = m_colCount;
    m_colCount = count;
    m_colWidths.resize(static_cast<std::size_t>(count), defaultColWidth);
    ColDrawMode.resize(static_cast<std::size_t>(count), 0);
    const int oldIds = static_cast<int>(ColIDs.size());
    ColIDs.resize(static_cast<std::size_t>(count));
    for (int p = oldIds; p < count; ++p)
        ColIDs[static_cast<std::size_t>(p)] = p;
    if (old != count) {
        const orv::ScopedFlag noScroll(m_noScrollLoad);
        m_model->reshape(m_model->rowCount({}), count, true);
        executeDelayedItemsLayout();
    }
    m_col = std::clamp(m_col, std::min(1, count - 1), count - 1);
    applyWidths();
    applyCurrentIndex();
}

int TBXVLStringGrid::ColWidths(int col) const
{
    return col >= 0 && col < m_colCount ? m_colWidths[static_cast<std::size_t>(col)] : 0;
}

void TBXVLStringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_colWidths[static_cast<std::size_t>(col)] = std::max(width, 0);
    applyWidths();
}

void TBXVLStringGrid::KeepColumnsVisible()
{
    m_keepColumnsVisible = true;
    applyWidths();
}

int TBXVLStringGrid::LimitKeptWidth(int most)
{
    const int before = minimumWidth();
    m_keptWidthLimit = std::max(most, 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + narrowestKeptView);
    applyWidths();
    return std::max(before - minimumWidth(), 0);
}

void TBXVLStringGrid::SetFillColumn(int ID)
{
    m_fillColumnId = ID;
    horizontalHeader()->setStretchLastSection(ID < 0);
    applyWidths();
}

int TBXVLStringGrid::fillPosition() const
{
    if (m_fillColumnId < 0)
        return -1;
    return orv::grid::ColumnPositionOf(ColIDs, m_fillColumnId, m_colCount);
}

void TBXVLStringGrid::SetTextCacheSize(int kilobytes)
{
    m_delegate->setTextCacheSize(kilobytes);
    viewport()->update();
}

void TBXVLStringGrid::SetDefaultRowHeight(int height)
{
    m_rowHeight = std::max(height, 1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
}

// ---- cells ----

QString TBXVLStringGrid::Cells(int col, int row) const
{
    return row == 0 ? m_model->title(col) : m_model->text(col, row);
}

void TBXVLStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return;
    if (row == 0) {
        m_model->setTitle(col, cutCellText(text));
        applyWidths();
    } else
        m_model->setText(col, row, cutCellText(text), !m_loading);
}

void TBXVLStringGrid::SetTitleImage(int col, const QPixmap& image)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_model->setTitleImage(col, image);
    applyWidths();
}

void TBXVLStringGrid::SetCells(int col, int row, std::string_view text)
{
    // A byte is one character: a text within the cell's limit needs no cut and goes straight into
    // the model's storage. Titles and longer texts take the general way.
    if (row == 0 || text.size() > static_cast<std::size_t>(orv::grid::maxCellChars)) {
        SetCells(col, row, orv::text::fromWin1252(text));
        return;
    }
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return;
    m_model->setWin1252Text(col, row, text, !m_loading);
}

// ---- the list ----

void TBXVLStringGrid::SetRecordCount(int Count, int SelectRow, bool Paged)
{
    reload(Count, SelectRow, Paged, true);
}

void TBXVLStringGrid::reload(int count, int selectRow, bool paged, bool mayRepeat)
{
    HourglassCursor busy;
    {
        const orv::ScopedFlag reloading(m_reloading);
        deliverPendingResizes();
        const int oldTop = TopRow();
        m_planner.PageSize = PageSize;
        m_planner.ForcePaging = ForcePaging;
        m_planner.setVisibleRows(VisibleRowCount());
        const orv::grid::ReloadPlan plan = m_planner.reload(count, selectRow, paged, oldTop);
        {
            // The old window goes with the old rows; the view's own scrolling loads nothing here.
            const orv::ScopedFlag noScroll(m_noScrollLoad);
            m_model->reshape(RowCount() - 1, m_colCount, false);
            applyWidths();
            executeDelayedItemsLayout();
            m_selection.reset(count);
            m_row = plan.currentRow > 0 ? plan.currentRow : std::clamp(m_row, 1, lastRow());
            verticalScrollBar()->setValue(plan.topRow - 1);
            applyCurrentIndex();
        }
        for (const RowLoad& load : plan.loads)
            loadRows(load);
        if (TopRow() != plan.topRow)
            topLeftChanged();   // the view could not scroll that far: fill what it shows
        ClearSelection();
        if (OnRowChange)
            OnRowChange(this, m_row);
    }
    viewport()->update();
    m_planner.setVisibleRows(VisibleRowCount());
    if (mayRepeat && m_planner.needsRefillAfterReload())
        reload(RecordCount(), m_row, true, false);
}

void TBXVLStringGrid::deliverPendingResizes()
{
    // A window not shown yet gets its sizes only as far as its own layout: the widgets inside it
    // get theirs, and lay out their children, from the resize events that the show delivers from
    // the window down. Filled before that, the grid (its viewport still without a height) planned
    // its first page for no rows and loaded it again twice as the window showed. The same events,
    // from the window down to the grid, are delivered now; the show does not repeat them.
    std::vector<QWidget*> chain;
    for (QWidget* w = this; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.push_back(w);
    for (auto w = chain.rbegin(); w != chain.rend(); ++w) {
        if (!(*w)->testAttribute(Qt::WA_PendingResizeEvent))
            continue;
        QResizeEvent pending((*w)->size(), QSize());
        QCoreApplication::sendEvent(*w, &pending);
        (*w)->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

int TBXVLStringGrid::GoToRow(int Row, int PreferredTop)
{
    m_planner.setVisibleRows(VisibleRowCount());
    const int top = m_planner.topForRow(Row, PreferredTop);
    if (top <= 0)
        return top;
    if (top == TopRow())
        topLeftChanged();
    else
        SetTopRow(top);
    setCurrentRow(Row);
    return Row;
}

int TBXVLStringGrid::TopRow() const
{
    return verticalScrollBar()->value() + 1;
}

void TBXVLStringGrid::SetTopRow(int top)
{
    verticalScrollBar()->setValue(top - 1);
}

int TBXVLStringGrid::VisibleRowCount() const
{
    return std::max(0, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

QRect TBXVLStringGrid::visualRect(const QModelIndex& index) const
{
    const QRect r = QTableView::visualRect(index);
    return m_ownGrid && r.isValid() ? r.adjusted(0, 0, -1, -1) : r;
}

// The view's own cell loop paints every cell through the delegate (GridPainter), in any style,
// with moved or hidden columns and right to left alike; the grid adds its lines after.
void TBXVLStringGrid::paintEvent(QPaintEvent* event)
{
    m_delegate->beginPaint();
    QTableView::paintEvent(event);
    if (m_ownGrid) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const auto colour = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
        QPainter painter(viewport());
        drawGridLines(*this, painter, event->region(), QColor::fromRgba(colour));
    }
}

void TBXVLStringGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        topLeftChanged();
}

void TBXVLStringGrid::topLeftChanged()
{
    if (m_noScrollLoad)
        return;
    m_planner.setVisibleRows(VisibleRowCount());
    for (const RowLoad& load : m_planner.scrollTo(TopRow(), m_reloading))
        loadRows(load);
}

void TBXVLStringGrid::loadRows(const RowLoad& load)
{
    if (!load.toEmpty.empty()) {
        m_model->eraseRows(load.toEmpty.first, load.toEmpty.last);
        m_model->rowsChanged(load.toEmpty.first, load.toEmpty.last);
    }
    if (load.toFill.empty())
        return;
    {
        const orv::ScopedFlag loading(m_loading);
        if (OnLoadPage) {
            OnLoadPage(this, load.toFill.first, load.toFill.last);
        } else if (OnGetRecord) {
            for (int row = load.toFill.first; row <= load.toFill.last; ++row)
                OnGetRecord(this, row);
        }
    }
    m_model->rowsChanged(load.toFill.first, load.toFill.last);
}

void TBXVLStringGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (fillPosition() >= 0)
        applyWidths();
    if (m_reloading)
        return;
    m_planner.setVisibleRows(VisibleRowCount());
    if (m_planner.needsReplanOnResize())
        reload(RecordCount(), m_row, true, true);
}

void TBXVLStringGrid::setCurrentRow(int row)
{
    row = std::clamp(row, 1, lastRow());
    if (!m_reloading && row != m_row && RecordCount() > 0 && OnRowChange)
        OnRowChange(this, row);
    m_row = row;
    applyCurrentIndex();
}

void TBXVLStringGrid::setCurrentCol(int col)
{
    m_col = std::clamp(col, std::min(1, m_colCount - 1), m_colCount - 1);
    applyCurrentIndex();
    scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

void TBXVLStringGrid::showRow(int row)
{
    const int top = TopRow();
    const int visible = std::max(1, VisibleRowCount());
    if (row < top)
        SetTopRow(row);
    else if (row > top + visible - 1)
        SetTopRow(row - visible + 1);
}

void TBXVLStringGrid::applyCurrentIndex()
{
    const bool wholeRow = m_rowSelect || (m_followSelection && !m_selection.empty());
    setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    if (m_model->rowCount({}) == 0)
        return;
    const QModelIndex at = m_model->index(std::clamp(m_row, 1, lastRow()) - 1, std::clamp(m_col, 0, m_colCount - 1));
    // An empty list keeps one blank row to stand on; it is current but never shown selected.
    const QItemSelectionModel::SelectionFlags flags =
        RecordCount() <= 0 ? QItemSelectionModel::Clear
                           : QItemSelectionModel::ClearAndSelect |
                                 (wholeRow ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    selectionModel()->setCurrentIndex(at, flags);
}

int TBXVLStringGrid::leastColWidth(int col) const
{
    const int design = m_colWidths[static_cast<std::size_t>(col)];
    // A title, in words or as a picture, never shows cut, whatever the font and scale.
    if (design <= 0 || (m_model->title(col).isEmpty() && !m_model->hasTitleImage(col)))
        return design;
    return horizontalHeader()->sectionSizeHint(col);
}

int TBXVLStringGrid::shownColWidth(int col) const
{
    // A design width is a minimum, but never narrower than the title.
    return std::max(m_colWidths[static_cast<std::size_t>(col)], leastColWidth(col));
}

void TBXVLStringGrid::applyWidths()
{
    const orv::ScopedFlag applying(m_applyingWidths);
    QHeaderView* titles = horizontalHeader();
    std::vector<int> wanted(static_cast<std::size_t>(m_colCount));
    std::vector<int> least(static_cast<std::size_t>(m_colCount));
    for (int c = 0; c < m_colCount; ++c) {
        wanted[static_cast<std::size_t>(c)] = shownColWidth(c);
        least[static_cast<std::size_t>(c)] = leastColWidth(c);
    }
    const int fill = fillPosition();
    // Before the grid is laid out its viewport has no width to fit: the columns keep their widths.
    const std::vector<int> widths = fill >= 0 && viewport()->width() > 0
                                        ? orv::grid::FitColumnWidths(wanted, least, fill, viewport()->width())
                                        : wanted;
    int total = 0;
    for (int c = 0; c < m_colCount; ++c) {
        const int width = widths[static_cast<std::size_t>(c)];
        total += fill >= 0 ? least[static_cast<std::size_t>(c)] : width;
        if (titles->sectionSize(c) != width)
            titles->resizeSection(c, width);
    }
    // With a fill column the grid can be as narrow as its titles; otherwise as its design widths.
    if (m_keepColumnsVisible)
        setMinimumWidth(std::min(total + 2 * frameWidth() + verticalScrollBar()->sizeHint().width(), m_keptWidthLimit));
    // Qt updates the scroll range on its next layout pass: fitted columns would show a sideways
    // scroll bar for the widths they had until then.
    if (fill >= 0)
        updateGeometries();
}

void TBXVLStringGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_delegate->clearTextCache();
        applyWidths();
    }
}

// ---- columns by identifier ----

int TBXVLStringGrid::CellIDColumn(int ID) const
{
    const int pos = orv::grid::ColumnPositionOf(ColIDs, ID, m_colCount);
    if (pos >= m_colCount)
        throw EOrvanto("Indice errato in SetCellID");
    return pos;
}

void TBXVLStringGrid::SetCellID(int ID, int Row, const QString& Text)
{
    if (const int pos = CellIDColumn(ID); pos >= 0)
        SetCells(pos, Row, Text);
}

void TBXVLStringGrid::SetCellID(int ID, int Row, std::string_view Text)
{
    if (const int pos = CellIDColumn(ID); pos >= 0)
        SetCells(pos, Row, Text);
}

QString TBXVLStringGrid::GetCellID(int ID, int Row) const
{
    const int pos = orv::grid::ColumnPositionOf(ColIDs, ID, m_colCount);
    if (pos < 0)
        return {};
    if (pos >= m_colCount)
        throw EOrvanto("Indice errato in GetCellID");
    return Cells(pos, Row);
}

int TBXVLStringGrid::GetColID(int ACol) const
{
    return ACol >= 0 && ACol < static_cast<int>(ColIDs.size()) ? ColIDs[static_cast<std::size_t>(ACol)] : ACol;
}

void TBXVLStringGrid::SetColsLayout(const std::string& Text)
{
    const orv::grid::ColsLayout layout = orv::grid::ParseColsLayout(Text);
    SetColCount(layout.colCount);
    for (int p = 1; p < layout.colCount; ++p) {
        const auto i = static_cast<std::size_t>(p);
        ColDrawMode[i] = 0;
        ColIDs[i] = layout.ids[i];
        SetColWidths(p, layout.widths[i]);
    }
}

std::string TBXVLStringGrid::GetColsLayout() const
{
    return orv::grid::FormatColsLayout(ColIDs, m_colWidths);
}

void TBXVLStringGrid::MoveColumn(int From, int To)
{
    if (From == To || From < 1 || To < 1 || From >= m_colCount || To >= m_colCount)
        return;
    m_model->moveColumn(From, To);
    orv::grid::MoveColumnItem(m_colWidths, From, To);
    if (!ColIDs.empty())
        orv::grid::MoveColumnId(ColIDs, From, To);
    applyWidths();
}

void TBXVLStringGrid::columnMovedByUser(int /*logical*/, int oldVisual, int newVisual)
{
    if (m_revertingMove)
        return;
    // The header only reports the drag: positions stay those of the model, and the data moves.
    {
        const orv::ScopedFlag reverting(m_revertingMove);
        horizontalHeader()->moveSection(newVisual, oldVisual);
    }
    if (oldVisual != 0 && newVisual != 0)
        MoveColumn(oldVisual, newVisual);
}

// ---- selection ----

TVLArrayInteger TBXVLStringGrid::GetSelectedRows() const
{
    if (RecordCount() <= 0)
        return {};
    if (m_selection.empty())
        return {m_row};
    return m_selection.rows();
}

int TBXVLStringGrid::GetSelectedCount() const
{
    if (!MultipleSelection || RecordCount() <= 0)
        return -1;
    return m_selection.count();
}

bool TBXVLStringGrid::IsRowSelected(int Row) const
{
    return MultipleSelection && m_selection.contains(Row);
}

bool TBXVLStringGrid::ToggleRowSelection(int Row)
{
    if (!MultipleSelection || RecordCount() <= 0)
        return false;
    const bool done = m_selection.toggle(Row);
    selectionChanged();
    return done;
}

void TBXVLStringGrid::toggleRange(int from, int to)
{
    if (!MultipleSelection || RecordCount() <= 0)
        return;
    m_selection.toggleRange(from, to);
    selectionChanged();
}

void TBXVLStringGrid::ClearSelection()
{
    m_selection.clear();
    selectionChanged();
}

void TBXVLStringGrid::ToggleSelectAll()
{
    if (!MultipleSelection || RecordCount() <= 0)
        return;
    m_selection.toggleAll();
    selectionChanged();
}

void TBXVLStringGrid::selectionChanged()
{
    applyCurrentIndex();
    viewport()->update();
}

int TBXVLStringGrid::RowToKeepAfterRemove(const TVLArrayInteger& Rows) const
{
    return orv::grid::RowToKeepAfterRemove(Rows, m_row, RecordCount());
}

int TBXVLStringGrid::RowToFocusAfterDelete(const TVLArrayInteger& Rows) const
{
    return orv::grid::RowToFocusAfterDelete(Rows, RecordCount());
}

// ---- mouse and keys ----

void TBXVLStringGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const QModelIndex at = indexAt(pos);
    if (!at.isValid())
        return;
    const int row = at.row() + 1;
    const int col = at.column();
    hintForCell(col, row, viewport()->mapTo(this, pos));

    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        if (!ctrl) {
            if (button == Qt::RightButton && !m_selection.empty() && !m_selection.contains(row))
                ClearSelection();
            if (button == Qt::LeftButton && shift)
                toggleRange(m_row, row);
        } else if (!shift) {
            setCurrentRow(row);
            ToggleRowSelection(row);
            showRow(row);
            return;
        } else {
            ToggleSelectAll();
        }
    }
    if (!m_rowSelect && col >= 1)
        m_col = col;
    // Also a partly visible last row: it becomes current and is scrolled into view, nothing more.
    setCurrentRow(row);
    showRow(row);
}

void TBXVLStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    trackHint(viewport()->mapTo(this, event->position().toPoint()));
}

void TBXVLStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TBXVLStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (indexAt(event->position().toPoint()).isValid() && RecordCount() > 0 && OnRowSelection)
        OnRowSelection(this);
}

void TBXVLStringGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ctrl && shift) {
            ToggleSelectAll();
        } else if (ctrl) {
            ToggleRowSelection(m_row);
            if (m_row < RecordCount()) {
                setCurrentRow(m_row + 1);
                showRow(m_row);
            }
        } else if (RecordCount() > 0 && OnRowSelection) {
            OnRowSelection(this);
        }
        return;
    }

    const int visible = std::max(1, VisibleRowCount());
    const int from = m_row;
    int target = from;
    int newTop = 0;
    switch (key) {
    case Qt::Key_Up: target = from - 1; break;
    case Qt::Key_Down: target = from + 1; break;
    case Qt::Key_PageUp:
        target = from - visible;
        newTop = std::max(1, TopRow() - visible);
        break;
    case Qt::Key_PageDown:
        target = from + visible;
        newTop = TopRow() + visible;
        break;
    case Qt::Key_Home:
        if (!m_rowSelect && !ctrl) {
            setCurrentCol(1);
            return;
        }
        target = 1;
        break;
    case Qt::Key_End:
        if (!m_rowSelect && !ctrl) {
            setCurrentCol(m_colCount - 1);
            return;
        }
        target = lastRow();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = key == Qt::Key_Left ? -1 : 1;
        if (m_rowSelect)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + step);
        else
            setCurrentCol(m_col + step);
        return;
    }
    default:
        QTableView::keyPressEvent(event);
        return;
    }
    target = std::clamp(target, 1, lastRow());

    if (shift && ctrl && key == Qt::Key_End) {
        HourglassCursor busy;
        toggleRange(from, RecordCount());
    } else if (shift && ctrl && key == Qt::Key_Home) {
        HourglassCursor busy;
        toggleRange(1, from);
    } else if (shift && target != from) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            ToggleRowSelection(from);
        else if (key == Qt::Key_PageUp)
            toggleRange(target == 1 ? 1 : target + 1, from);
        else if (key == Qt::Key_PageDown)
            toggleRange(from, target == lastRow() ? target : target - 1);
    }
    if (newTop > 0)
        SetTopRow(newTop);
    setCurrentRow(target);
    showRow(target);
}

void TBXVLStringGrid::keyboardSearch(const QString&)
{
    // Typing does not search: the rows are not there to search.
}

// ---- hints and title clicks ----

void TBXVLStringGrid::hintForCell(int col, int row, const QPoint& gridPos)
{
    if (!ShowColumnHint)
        return;
    QString hint;
    if (row == 0 && col == 0) {
        hint = QString::number(RecordCount()) + QStringLiteral(" righe");
        if (GetSelectedCount() > 0)
            hint += QStringLiteral(" (selezionate ") + QString::number(GetSelectedCount()) + QLatin1Char(')');
    } else {
        const QString text = Cells(col, row).trimmed();
        QFont measured = font();
        int margin = 8;
        if (row == 0) {
            measured.setBold(true);
            margin = 4;
        }
        if (QFontMetrics(measured).horizontalAdvance(text) > ColWidths(col) - margin)
            hint = text;
    }
    m_hintOn = !hint.isEmpty();
    m_hint = hint;
    if (m_hintOn)
        showHint(gridPos);
    else
        QToolTip::hideText();
}

void TBXVLStringGrid::trackHint(const QPoint& gridPos)
{
    if (m_hintOn) {
        if (std::abs(gridPos.x() - HintX) > hintMoveLimit || std::abs(gridPos.y() - HintY) > hintMoveLimit) {
            m_hintOn = false;
            m_hint.clear();
            QToolTip::hideText();
        }
    } else {
        HintX = gridPos.x();
        HintY = gridPos.y();
    }
}

void TBXVLStringGrid::showHint(const QPoint& gridPos)
{
    if (m_hintOn)
        QToolTip::showText(mapToGlobal(gridPos), m_hint, this);
    else
        QToolTip::hideText();
}

bool TBXVLStringGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        showHint(viewport()->mapTo(this, static_cast<QHelpEvent*>(event)->pos()));
        return true;
    }
    // The viewport narrows when the vertical scroll bar appears: the columns fit again.
    if (event->type() == QEvent::Resize && fillPosition() >= 0) {
        const bool handled = QTableView::viewportEvent(event);
        applyWidths();
        return handled;
    }
    return QTableView::viewportEvent(event);
}

bool TBXVLStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    QHeaderView* titles = horizontalHeader();
    if (watched != titles->viewport())
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_titleClickPending = true;
        const int col = titles->logicalIndexAt(pos);
        if (col >= 0)
            hintForCell(col, 0, titles->viewport()->mapTo(this, pos));
        break;
    }
    case QEvent::MouseMove:
        m_titleClickPending = false;
        trackHint(titles->viewport()->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::MouseButtonRelease: {
        const int col = titles->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool fire = m_titleClickPending && col > 0 && RecordCount() > 1 && OnTitleClick;
        m_titleClickPending = false;
        if (fire)
            OnTitleClick(this, col);
        break;
    }
    case QEvent::ToolTip:
        showHint(titles->viewport()->mapTo(this, static_cast<QHelpEvent*>(event)->pos()));
        return true;
    default:
        break;
    }
    return false;
}
