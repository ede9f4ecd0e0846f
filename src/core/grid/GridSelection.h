#pragma once

#include "Errors.h"
#include "VLArrays.h"

#include <cstddef>

#include <vector>

namespace orv::grid {

// The rows a user picked in a list, kept in the order they were picked, apart from the current
// row. Membership is a bitmap over the records, so toggling ranges of a million rows stays linear.
class RowSelection {
public:
    // A new list of `recordCount` records: nothing selected.
    void reset(int recordCount);
    void clear();

    // Adds the row or takes it out (the others keep their order). False for a row outside the list.
    bool toggle(int row);
    // Toggles every row from `from` to `to`, both included, walking from `from` towards `to`.
    void toggleRange(int from, int to);
    // Selects rows 1..recordCount, or clears a non-empty selection.
    void toggleAll();

    [[nodiscard]] bool contains(int row) const noexcept;
    [[nodiscard]] bool empty() const noexcept { return m_rows.empty(); }
    [[nodiscard]] int count() const noexcept { return static_cast<int>(m_rows.size()); }
    [[nodiscard]] const TVLArrayInteger& rows() const noexcept { return m_rows; }

private:
    int m_recordCount = 0;
    TVLArrayInteger m_rows;
    std::vector<bool> m_member;   // index = row
};

// The row whose record an owner shows after removing `rows` (rows before the removal), -1 when
// every neighbour goes: the current row when it stays, else the row after the last removed one,
// else the row before the first.
[[nodiscard]] int RowToKeepAfterRemove(const TVLArrayInteger& rows, int currentRow, int recordCount);

// The row (1-based index into the reduced data) to make current after deleting `rows`: the
// highest deleted row when rows follow it, else the lowest, never past the records that remain.
[[nodiscard]] int RowToFocusAfterDelete(const TVLArrayInteger& rows, int recordCount);

// The question every list asks before deleting `count` selected rows (one, or several).
[[nodiscard]] AnsiString DeleteRowsQuestion(std::size_t count);

} // namespace orv::grid
