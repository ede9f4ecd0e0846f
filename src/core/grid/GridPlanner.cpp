#include "GridPlanner.h"

#include <algorithm>

namespace orv::grid {

ReloadPlan GridRowWindow::reload(int count, int selectRow, bool paged, int currentTop)
{
    ReloadPlan plan;
    plan.toEmpty = clampToRecords({m_loadedFirst, m_loadedLast});
    // The old window is checked against the old count above; from here on the new one holds.
    m_recordCount = count;

    if (paged && (ForcePaging || count > smallListLimit)) {
        int rows = PageSize <= 1 ? defaultPageSize : PageSize;
        rows = std::max(rows, 2 * m_visibleRows);
        m_pageRows = std::min(rows, count);
    } else {
        m_pageRows = count;
    }
    m_loadedFirst = 1;
    m_loadedLast = m_pageRows;
    m_lastTopRow = 1;
    m_lastBottomRow = m_visibleRows + 1;

    if (count != 0 && selectRow != 0) {
        const int top = topForRow(selectRow, currentTop);
        if (top > 0) {
            plan.topRow = top;
            plan.currentRow = selectRow;
            plan.loads = scrollTo(top, true);
        }
    } else {
        plan.currentRow = 1;
    }
    // A reload that did not move the window fills it from the top.
    if (m_loadedFirst == 1 && m_loadedLast >= 1)
        plan.loads.push_back({RowRange{}, clampToRecords({1, m_loadedLast})});
    return plan;
}

int GridRowWindow::topForRow(int row, int preferredTop) const noexcept
{
    if (m_recordCount <= 0)
        return 0;
    if (row <= 0 || row > m_recordCount)
        return -1;
    if (m_visibleRows < m_recordCount && row > 2) {
        // The view cannot scroll past the last screenful.
        const int maxTop = std::max(1, RowCount() - m_visibleRows);
        if (preferredTop > 0 && row >= preferredTop && row <= preferredTop + m_visibleRows - 1)
            return std::min(preferredTop, maxTop);
        return std::max(1, std::min(m_visibleRows + row - 2, RowCount()) - m_visibleRows);
    }
    return 1;
}

std::vector<RowLoad> GridRowWindow::scrollTo(int top, bool reloading)
{
    std::vector<RowLoad> loads;
    if (top == m_lastTopRow)
        return loads;
    const int t = top;
    const int b = std::min(t + m_visibleRows, RowCount() - 1);
    m_lastTopRow = t;
    m_lastBottomRow = b;
    const int p = m_pageRows;
    if (m_recordCount <= 0 || p <= 0)
        return loads;

    int f = m_loadedFirst;
    int l = m_loadedLast;
    const auto covers = [&](int first, int last) { return first <= t && last >= b; };
    // A jump empties the whole old window; while reloading nothing is emptied and the new window
    // is filled whole.
    const auto commit = [&](int f2, int l2, RowLoad load) {
        if (reloading)
            load = {RowRange{}, {f2, l2}};
        loads.push_back({clampToRecords(load.toEmpty), clampToRecords(load.toFill)});
        f = f2;
        l = l2;
    };

    if (l < b) {
        // Down: the window moves on by half a page, or jumps to end at the last visible row.
        int f2 = (f + l) / 2;
        int l2 = f2 + p - 1;
        if (l2 > m_recordCount) {
            l2 = m_recordCount;
            f2 = m_recordCount - p + 1;
        }
        if (covers(f2, l2)) {
            commit(f2, l2, {{f, f2 - 1}, {l + 1, l2}});
        } else {
            f2 = std::max(1, b - p + 1);
            l2 = std::min(m_recordCount, f2 + p - 1);
            commit(f2, l2, {{f, l}, {f2, l2}});
        }
    }
    if (f > t) {
        // Up: the same by half a page backwards, or a jump to start at the top row.
        int l2 = (f + l) / 2;
        int f2 = l2 - p + 1;
        if (f2 < 1) {
            f2 = 1;
            l2 = p;
        }
        if (covers(f2, l2)) {
            commit(f2, l2, {{l2 + 1, l}, {f2, f - 1}});
        } else {
            l2 = std::min(m_recordCount, t + p - 1);
            f2 = std::max(1, l2 - p + 1);
            commit(f2, l2, {{f, l}, {f2, l2}});
        }
    }
    m_loadedFirst = f;
    m_loadedLast = l;
    return loads;
}

bool GridRowWindow::needsRefillAfterReload() const noexcept
{
    return m_pageRows > 0 && m_pageRows < m_recordCount && m_pageRows < 2 * m_visibleRows;
}

bool GridRowWindow::needsReplanOnResize() const noexcept
{
    return needsRefillAfterReload();
}

RowRange GridRowWindow::clampToRecords(RowRange r) const noexcept
{
    if (r.empty() || r.last < 1)
        return {};
    r.first = std::max(r.first, 1);
    r.last = std::min(r.last, m_recordCount);
    return r.empty() ? RowRange{} : r;
}

} // namespace orv::grid
