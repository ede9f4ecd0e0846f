/*
 * Keeps the set of picked rows of a list and works out which row to show once rows are removed.
 * RowSelection holds the same set twice, as a list in picking order and as a bitmap indexed by
 * row, and each change must update both. reset() sizes the bitmap, so it comes before the other
 * changes and again whenever the record count changes. The free functions work on plain row lists
 * such as the one rows() returns.
 */
#include "GridSelection.h"

#include <algorithm>
#include <unordered_set>

namespace orv::grid {

void RowSelection::reset(int recordCount)
{
    m_recordCount = std::max(recordCount, 0);
    m_rows.clear();
    // One slot more than there are records, so that a row number is its own index; slot 0 stays
    // false.
    m_member.assign(static_cast<std::size_t>(m_recordCount) + 1, false);
}

void RowSelection::clear()
{
    // Only the bits of picked rows are reset, so the cost follows the selection and not the list.
    // The bits must go first, while m_rows still names them.
    for (const int row : m_rows)
        m_member[static_cast<std::size_t>(row)] = false;
    m_rows.clear();
}

bool RowSelection::toggle(int row)
{
    if (row < 1 || row > m_recordCount)
        return false;
    const auto i = static_cast<std::size_t>(row);
    if (m_member[i]) {
        m_rows.erase(std::find(m_rows.begin(), m_rows.end(), row));
        m_member[i] = false;
    } else {
        m_rows.push_back(row);
        m_member[i] = true;
    }
    return true;
}

void RowSelection::toggleRange(int from, int to)
{
    // std::clamp needs its low bound not above its high one, hence the upper bound of at least 1
    // even for an empty list.
    from = std::clamp(from, 1, std::max(m_recordCount, 1));
    to = std::clamp(to, 1, std::max(m_recordCount, 1));
    if (m_recordCount <= 0)
        return;
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    // Rows leaving go in one pass, so the cost does not grow with range × selection.
    std::erase_if(m_rows, [&](int row) { return row >= lo && row <= hi; });
    const int step = from <= to ? 1 : -1;
    for (int row = from;; row += step) {
        const auto i = static_cast<std::size_t>(row);
        // The bitmap still tells which rows were picked before the pass above. With 2, 5, 3
        // picked, toggling from 4 to 2 first leaves {5}, then adds 4 and clears the bits of 3 and
        // 2: {5,4}.
        m_member[i] = !m_member[i];
        if (m_member[i])
            m_rows.push_back(row);
        if (row == to)
            break;
    }
}

void RowSelection::toggleAll()
{
    if (!m_rows.empty()) {
        clear();
        return;
    }
    m_rows.resize(static_cast<std::size_t>(m_recordCount));
    for (int row = 1; row <= m_recordCount; ++row)
        m_rows[static_cast<std::size_t>(row - 1)] = row;
    std::fill(m_member.begin() + 1, m_member.end(), true);
}

bool RowSelection::contains(int row) const noexcept
{
    return row >= 1 && row <= m_recordCount && m_member[static_cast<std::size_t>(row)];
}

int RowToKeepAfterRemove(const TVLArrayInteger& rows, int currentRow, int recordCount)
{
    if (std::find(rows.begin(), rows.end(), currentRow) == rows.end())
        return currentRow;
    const int high = *std::max_element(rows.begin(), rows.end());
    const int low = *std::min_element(rows.begin(), rows.end());
    if (high <= 0)
        return -1;
    // The result is numbered as before the removal: removing {3,5} of 8 with row 3 current gives
    // 6, removing {7,8} gives 6 as well.
    if (high < recordCount)
        return high + 1;
    if (low > 1)
        return low - 1;
    return -1;
}

int RowToFocusAfterDelete(const TVLArrayInteger& rows, int recordCount)
{
    if (rows.empty())
        return 1;
    const int high = *std::max_element(rows.begin(), rows.end());
    const int low = *std::min_element(rows.begin(), rows.end());
    if (high <= 0)
        return 1;
    int row = 1;
    // The result counts in the reduced data: deleting {2,4} of 5 starts at 4, but 3 rows are left,
    // so it becomes 3, the former row 5.
    if (high < recordCount)
        row = high;
    else if (low > 1)
        row = low;
    // Deleting the last rows must not point one past the end of what remains.
    std::unordered_set<int> gone;
    // The set counts a repeated row once and skips rows outside the list, so `left` is what really
    // remains.
    for (const int r : rows)
        if (r >= 1 && r <= recordCount)
            gone.insert(r);
    const int left = recordCount - static_cast<int>(gone.size());
    return std::max(1, std::min(row, left));
}

AnsiString DeleteRowsQuestion(std::size_t count)
{
    // Every count other than 1, zero included, gets the plural wording.
    if (count == 1)
        return "Confermare eliminazione della riga selezionata?";
    return "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle " + std::to_string(count) +
           " righe selezionate?";
}

} // namespace orv::grid
