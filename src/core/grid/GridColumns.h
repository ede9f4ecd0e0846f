#pragma once

#include "VLArrays.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace orv::grid {

// A saved column layout: for each data column position 1..n-1 its identifier and width.
// Index 0 stands for the fixed column, which a layout never changes.
struct ColsLayout {
    int colCount = 1;
    TVLArrayInteger ids;      // size colCount; ids[0] unused
    TVLArrayInteger widths;   // size colCount; widths[0] unused
};

// Layout texts come from settings files; more columns than this are ignored.
inline constexpr int maxLayoutColumns = 200;

// "id,width,id,width,...": an identifier that is not a number becomes its position, a width that
// is not a number (or is negative) becomes 0, an odd last item is ignored.
[[nodiscard]] ColsLayout ParseColsLayout(std::string_view text);
// The inverse for positions 1..ids.size()-1; empty when `ids` is empty.
[[nodiscard]] std::string FormatColsLayout(const TVLArrayInteger& ids, const TVLArrayInteger& widths);

// The item at `from` moves to `to`; those between shift by one. Nothing for a position outside.
template <typename T>
void MoveColumnItem(std::vector<T>& items, int from, int to)
{
    const int n = static_cast<int>(items.size());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    const auto f = items.begin() + from;
    const auto t = items.begin() + to;
    if (from < to)
        std::rotate(f, f + 1, t + 1);
    else
        std::rotate(t, f, f + 1);
}

// The identifier at `from` moves to `to`; those between shift by one.
inline void MoveColumnId(TVLArrayInteger& ids, int from, int to)
{
    MoveColumnItem(ids, from, to);
}

// Where the cell of column identifier `id` lives: the position holding that identifier; with no
// identifiers the identifier is the position. -1 when there is no such column.
[[nodiscard]] int ColumnPositionOf(const TVLArrayInteger& ids, int id, int colCount);

// The widths of columns laid out side by side in `room` pixels, when one column (position `fill`)
// takes the room the others leave: each column wants its width in `wanted` and can give back room
// down to its width in `least`. A room wider than the wanted widths goes to the fill column; a
// narrower one is taken from every column in proportion to what it can give, so that all of them
// still show; a room narrower than the least widths leaves every column at its least width. A
// `fill` outside the columns leaves the wanted widths.
[[nodiscard]] std::vector<int> FitColumnWidths(const std::vector<int>& wanted, const std::vector<int>& least, int fill,
                                               int room);

// Cell texts are cut to this many characters followed by "...".
inline constexpr int maxCellChars = 4000;

} // namespace orv::grid
