#pragma once

#include <vector>

namespace orv::grid {

// Inclusive range of grid rows (record n is row n); empty when first > last.
struct RowRange {
    int first = 1;
    int last = 0;
    [[nodiscard]] bool empty() const noexcept { return first > last; }
    [[nodiscard]] int size() const noexcept { return empty() ? 0 : last - first + 1; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// One call of the grid's row loader: the rows to empty, then the rows to fill.
struct RowLoad {
    RowRange toEmpty;
    RowRange toFill;
    friend bool operator==(const RowLoad&, const RowLoad&) = default;
};

// What a reload asks of the view, in order: empty the old window, put the top row and the
// current row in place, then run the loads.
struct ReloadPlan {
    RowRange toEmpty;           // the window filled before the reload
    int topRow = 1;
    int currentRow = 0;         // 0: keep the current row (the row asked for does not exist)
    std::vector<RowLoad> loads;
};

// The window of rows a virtual list keeps filled: only the rows on screen and about a screenful
// around them are asked of the owner, so a list of a million records costs the same per scroll
// step as one of a hundred. Plain state, driven by the grid widget (and by tests and benchmarks
// without one). Rows are grid rows: 1 is the first record.
class GridRowWindow {
public:
    // Lists up to this size are filled completely at once.
    static constexpr int smallListLimit = 75;
    static constexpr int defaultPageSize = 30;

    int PageSize = 0;           // the owner's wish for the window; 1 or less means 30
    bool ForcePaging = false;   // page small lists too

    // Fully visible data rows of the view.
    void setVisibleRows(int rows) noexcept { m_visibleRows = rows < 0 ? 0 : rows; }
    [[nodiscard]] int visibleRows() const noexcept { return m_visibleRows; }

    // A new or changed list of `count` records. `currentTop` is the top row before the reload (kept
    // when `selectRow` is already visible from it). `selectRow` 0 selects nothing in particular.
    [[nodiscard]] ReloadPlan reload(int count, int selectRow, bool paged, int currentTop);

    // The top row that shows `row` (as the third visible row, or in the last screenful), or
    // `preferredTop` when `row` is already visible from there. 0 when the list is empty, -1 when
    // the row does not exist.
    [[nodiscard]] int topForRow(int row, int preferredTop) const noexcept;

    // The view's top row changed to `top`: the loads that keep the window around the visible rows
    // (none when the top is the one seen last time). While `reloading`, nothing is emptied and a
    // moved window is filled whole.
    [[nodiscard]] std::vector<RowLoad> scrollTo(int top, bool reloading = false);

    // The view got taller during a reload: the window is smaller than two screenfuls.
    [[nodiscard]] bool needsRefillAfterReload() const noexcept;
    // The view was resized and grew taller than half the window: the rows kept no longer reach a
    // screenful past what shows. A view that got smaller keeps its window (it covers more than
    // it needs) until the next reload, rather than reading its rows again.
    [[nodiscard]] bool needsReplanOnResize() const noexcept;

    [[nodiscard]] int RecordCount() const noexcept { return m_recordCount; }
    // Title row plus data rows; an empty list keeps one blank data row.
    [[nodiscard]] int RowCount() const noexcept { return m_recordCount <= 0 ? 2 : m_recordCount + 1; }
    [[nodiscard]] int PageRows() const noexcept { return m_pageRows; }
    [[nodiscard]] int LoadedFirst() const noexcept { return m_loadedFirst; }
    [[nodiscard]] int LoadedLast() const noexcept { return m_loadedLast; }
    [[nodiscard]] RowRange loaded() const noexcept { return {m_loadedFirst, m_loadedLast}; }
    [[nodiscard]] int LastTopRow() const noexcept { return m_lastTopRow; }
    [[nodiscard]] int LastBottomRow() const noexcept { return m_lastBottomRow; }

private:
    [[nodiscard]] RowRange clampToRecords(RowRange r) const noexcept;

    int m_visibleRows = 0;
    int m_recordCount = 0;
    int m_pageRows = 0;
    int m_loadedFirst = 0;
    int m_loadedLast = 0;
    int m_lastTopRow = 0;
    int m_lastBottomRow = 0;
};

} // namespace orv::grid
