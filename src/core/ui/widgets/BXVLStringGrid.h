#pragma once

#include "GridPlanner.h"
#include "GridSelection.h"
#include "VLArrays.h"

#include <QTableView>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QBrush;
class QPainter;
class QPixmap;
class QStyleOptionViewItem;
class TBXVLGridDelegate;
class TBXVLGridModel;

// The list control of nearly every list window: a title row, a fixed left column and data rows
// that the owner fills on demand. The owner announces how many records exist (SetRecordCount) and
// fills only the rows the grid asks for (OnGetRecord one at a time, or OnLoadPage a range at a
// time); rows far out of view are emptied again, so a list of any length costs one window of
// rows. On top of that: a multi-row selection of its own (Ctrl and Shift with mouse and keys),
// stable column identifiers behind movable columns with a saved layout text, cut long texts,
// hints with the full text of a narrow cell, and title clicks for sorting.
//
// Rows are grid rows: row 0 is the title row, record n is row n. Column 0 is the fixed column.
class TBXVLStringGrid : public QTableView {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TBXVLStringGrid* Sender)>;
    using TOnRowChange = std::function<void(TBXVLStringGrid* Sender, int Ind)>;
    using TOnGetRecord = std::function<void(TBXVLStringGrid* Sender, int Ind)>;
    using TOnLoadPage = std::function<void(TBXVLStringGrid* Sender, int IndIni, int IndFin)>;
    using TOnTitleClick = std::function<void(TBXVLStringGrid* Sender, int ACol)>;
    // Whether the text of data cell (ACol, ARow) is drawn in bold.
    using TOnCellBold = std::function<bool(TBXVLStringGrid* Sender, int ACol, int ARow)>;
    // Owner drawing of a data cell in draw mode 0, and of the fixed column's data cells, after the
    // grid drew their text.
    using TOnDrawCell = std::function<void(TBXVLStringGrid* Sender, int ACol, int ARow, QPainter& Canvas,
                                           const QRect& Rect, bool Selected)>;
    // Whether OnDrawCell would draw anything on data cell (ACol, ARow); `Selected` as for OnDrawCell.
    using TOnCellDrawn = std::function<bool(TBXVLStringGrid* Sender, int ACol, int ARow, bool Selected)>;

    explicit TBXVLStringGrid(QWidget* parent = nullptr);
    ~TBXVLStringGrid() override;

    // Events (assign before the first SetRecordCount).
    TNotifyEvent OnRowSelection;   // Enter or double click on a data row
    TOnRowChange OnRowChange;      // the current row is about to become Ind; once after each reload
    TOnGetRecord OnGetRecord;      // fill row Ind
    TOnLoadPage OnLoadPage;        // fill rows IndIni..IndFin; replaces OnGetRecord when assigned
    TOnTitleClick OnTitleClick;    // click on the title of column position ACol
    TOnDrawCell OnDrawCell;
    // Optional: when assigned, OnDrawCell is called only for the cells it says yes to (a list
    // whose owner draws on a few cells of a page spares the calls for the others). The painter
    // comes clipped to the cell, in the font and pen of its text; what OnDrawCell changes on it
    // ends with the cell.
    TOnCellDrawn OnCellDrawn;
    TOnCellBold OnCellBold;

    // Owner settings.
    bool MultipleSelection = true;
    bool ShowColumnHint = true;
    int PageSize = 0;              // the window of filled rows; 1 or less means 30
    bool ForcePaging = false;      // page small lists too
    std::vector<std::uint8_t> ColDrawMode;   // per position: 0 normal, 1 right-aligned, 2 nothing
    TVLArrayInteger ColIDs;        // per position: the stable identifier of the column there
    int HintX = 0;
    int HintY = 0;

    // Design: whole-row display (default on; when off it follows a non-empty selection), movable
    // columns (default off), sizes.
    void SetRowSelect(bool on);
    void SetColMoving(bool on);
    [[nodiscard]] bool RowSelectFollowsSelection() const noexcept { return m_followSelection; }
    [[nodiscard]] int ColCount() const noexcept { return m_colCount; }
    void SetColCount(int count);
    [[nodiscard]] int ColWidths(int col) const;
    // The width the design gives a column. It is a minimum: a column is never narrower than its
    // title, and the last column stretches over the room the others leave.
    void SetColWidths(int col, int width);
    // The grid is never narrower than its columns, so no column needs a sideways scroll bar.
    void KeepColumnsVisible();
    // A kept grid on a screen too narrow for its columns: its minimum width is at most `most` (never
    // below room for one column), and the columns past it are reached with the sideways scroll bar.
    // Returns the width given back. The window fits it to its screen (TFrmGeneric).
    int LimitKeptWidth(int most);
    [[nodiscard]] bool KeepsColumnsVisible() const noexcept { return m_keepColumnsVisible; }
    // The column of identifier ID takes the room the others leave, in place of the last one; and
    // when the grid is narrower than the design widths every column gives back room, down to its
    // title, so that a narrow window still shows them all (a kept grid is then only as wide as its
    // titles). The design widths, and the layout saved, stay the ones given. -1: the last column.
    void SetFillColumn(int ID);
    [[nodiscard]] int DefaultRowHeight() const noexcept { return m_rowHeight; }
    void SetDefaultRowHeight(int height);
    // How many kilobytes of drawn cells the grid keeps to copy in its next paints instead of
    // drawing their texts again (0: none). What is shown is the same either way.
    void SetTextCacheSize(int kilobytes);
    // Cells by position; row 0 holds the titles. Texts over 4000 characters are cut.
    [[nodiscard]] QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // A picture in the title of column position `col` (a null pixmap removes it); it moves with
    // the column.
    void SetTitleImage(int col, const QPixmap& image);
    // Windows-1252 bytes, converted straight into the cell's text.
    void SetCells(int col, int row, std::string_view text);
    void SetCells(int col, int row, const char* text) { SetCells(col, row, std::string_view(text)); }

    // The list.
    void SetRecordCount(int Count, int SelectRow, bool Paged);
    int GoToRow(int Row, int PreferredTop);
    [[nodiscard]] int RecordCount() const noexcept { return m_planner.RecordCount(); }
    [[nodiscard]] int RowCount() const noexcept { return m_planner.RowCount(); }
    [[nodiscard]] int Row() const noexcept { return m_row; }
    [[nodiscard]] int Col() const noexcept { return m_col; }
    [[nodiscard]] int TopRow() const;
    void SetTopRow(int top);
    [[nodiscard]] int VisibleRowCount() const;
    [[nodiscard]] bool Reloading() const noexcept { return m_reloading; }
    [[nodiscard]] const orv::grid::GridRowWindow& planner() const noexcept { return m_planner; }

    // Columns by identifier.
    void SetCellID(int ID, int Row, const QString& Text);
    void SetCellID(int ID, int Row, std::string_view Text);
    void SetCellID(int ID, int Row, const char* Text) { SetCellID(ID, Row, std::string_view(Text)); }
    // The position SetCellID writes column identifier ID at, -1 when the grid does not show it:
    // looked up once by a caller that fills many rows with SetCells.
    [[nodiscard]] int CellIDColumn(int ID) const;
    [[nodiscard]] QString GetCellID(int ID, int Row) const;
    [[nodiscard]] int GetColID(int ACol) const;
    void SetColsLayout(const std::string& Text);
    [[nodiscard]] std::string GetColsLayout() const;
    // Moves the column at position From (data, title, width and identifier) to position To.
    void MoveColumn(int From, int To);

    // Selection.
    [[nodiscard]] TVLArrayInteger GetSelectedRows() const;
    [[nodiscard]] int GetSelectedCount() const;
    [[nodiscard]] bool IsRowSelected(int Row) const;
    bool ToggleRowSelection(int Row);
    void ClearSelection();
    void ToggleSelectAll();
    [[nodiscard]] int RowToKeepAfterRemove(const TVLArrayInteger& Rows) const;
    [[nodiscard]] int RowToFocusAfterDelete(const TVLArrayInteger& Rows) const;

    // The hint the grid shows now (empty when hints are off).
    [[nodiscard]] QString currentHint() const { return m_hintOn ? m_hint : QString(); }

    // The cell at `index` without the grid lines around it, as the view would give it.
    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TBXVLGridDelegate;

    void reload(int count, int selectRow, bool paged, bool mayRepeat);
    // The resize events a show would deliver from the window down to the grid, delivered now.
    void deliverPendingResizes();
    void topLeftChanged();
    void loadRows(const orv::grid::RowLoad& load);
    void setCurrentRow(int row);
    void setCurrentCol(int col);
    void showRow(int row);
    void toggleRange(int from, int to);
    void selectionChanged();
    void applyCurrentIndex();
    void applyWidths();
    [[nodiscard]] int shownColWidth(int col) const;
    [[nodiscard]] int leastColWidth(int col) const;
    [[nodiscard]] int fillPosition() const;
    void columnMovedByUser(int logical, int oldVisual, int newVisual);
    void hintForCell(int col, int row, const QPoint& gridPos);
    void trackHint(const QPoint& gridPos);
    void showHint(const QPoint& gridPos);
    [[nodiscard]] int lastRow() const noexcept { return RowCount() - 1; }

    TBXVLGridModel* m_model = nullptr;
    TBXVLGridDelegate* m_delegate = nullptr;
    orv::grid::GridRowWindow m_planner;
    orv::grid::RowSelection m_selection;
    int m_colCount = 5;
    TVLArrayInteger m_colWidths;
    int m_rowHeight = 17;
    int m_row = 1;
    int m_col = 1;
    bool m_rowSelect = true;
    bool m_followSelection = false;
    bool m_reloading = false;
    bool m_noScrollLoad = false;
    bool m_applyingWidths = false;
    bool m_keepColumnsVisible = false;
    int m_keptWidthLimit = QWIDGETSIZE_MAX;
    int m_fillColumnId = -1;
    bool m_loading = false;
    bool m_revertingMove = false;
    bool m_titleClickPending = false;
    bool m_hintOn = false;
    bool m_ownGrid = true;   // the grid lines are drawn here rather than by the view
    QString m_hint;
};
