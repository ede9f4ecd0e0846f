/*
 * Reads and writes column layouts as text, finds a column by its identifier and shares out the
 * pixels of a row among its columns. ParseColsLayout() and FormatColsLayout() are a pair: both
 * leave index 0, the fixed column, out of the text, so the first id and width belong to position
 * 1. A number that cannot be used falls back by itself and the rest of the layout stands. The
 * functions share no state.
 */
#include "GridColumns.h"

#include "TextChars.h"

#include <algorithm>
#include <charconv>

namespace orv::grid {

namespace {

bool toInt(std::string_view s, int& out)
{
    s = orv::chars::trimBlanks(s, orv::chars::Blanks::SpacesAndTabs);
    // from_chars accepts a minus sign but no plus sign, so a plus has to go first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole item must be a number: "12px" stops before the end and fails, as does a value too
    // big for int. `out` is then left as it was.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size())
        return false;
    out = value;
    return true;
}

} // namespace

ColsLayout ParseColsLayout(std::string_view text)
{
    std::vector<std::string_view> items;
    if (!text.empty()) {
        for (std::size_t start = 0;;) {
            const std::size_t comma = text.find(',', start);
            items.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (comma == std::string_view::npos || items.size() >= 2 * maxLayoutColumns)
                break;
            start = comma + 1;
        }
    }
    ColsLayout layout;
    // The halving drops an odd last item: "7,120,x,-5,9" gives 5 items and 2 pairs, so colCount is
    // 3, ids are {0,7,2} and widths {0,120,0}.
    const int pairs = std::min(static_cast<int>(items.size() / 2), maxLayoutColumns);
    layout.colCount = pairs + 1;
    layout.ids.assign(static_cast<std::size_t>(layout.colCount), 0);
    layout.widths.assign(static_cast<std::size_t>(layout.colCount), 0);
    for (int p = 1; p <= pairs; ++p) {
        int id = p;
        int width = 0;
        if (!toInt(items[static_cast<std::size_t>(2 * (p - 1))], id))
            id = p;
        if (!toInt(items[static_cast<std::size_t>(2 * (p - 1) + 1)], width) || width < 0)
            width = 0;
        layout.ids[static_cast<std::size_t>(p)] = id;
        layout.widths[static_cast<std::size_t>(p)] = width;
    }
    return layout;
}

std::string FormatColsLayout(const TVLArrayInteger& ids, const TVLArrayInteger& widths)
{
    std::string text;
    for (std::size_t p = 1; p < ids.size(); ++p) {
        if (!text.empty())
            text += ',';
        text += std::to_string(ids[p]);
        text += ',';
        // A position that `widths` does not reach is written with width 0, so the pairs stay
        // aligned.
        text += std::to_string(p < widths.size() ? widths[p] : 0);
    }
    return text;
}

int ColumnPositionOf(const TVLArrayInteger& ids, int id, int colCount)
{
    if (ids.empty())
        return (id >= 0 && id < colCount) ? id : -1;
    return VLIndexInt(ids, id);
}

std::vector<int> FitColumnWidths(const std::vector<int>& wanted, const std::vector<int>& least, int fill, int room)
{
    const std::size_t n = wanted.size();
    std::vector<int> widths(n);
    std::vector<long long> slack(n);
    long long total = 0;
    long long give = 0;
    for (std::size_t c = 0; c < n; ++c) {
        // A missing or negative least width counts as 0, which keeps every slack at zero or more.
        const int floor = std::max(c < least.size() ? least[c] : 0, 0);
        widths[c] = std::max(wanted[c], floor);
        slack[c] = widths[c] - floor;
        total += widths[c];
        give += slack[c];
    }
    if (fill < 0 || static_cast<std::size_t>(fill) >= n)
        return widths;
    if (total <= room) {
        widths[static_cast<std::size_t>(fill)] += static_cast<int>(room - total);
        return widths;
    }
    // Capped at what the columns can give, so a room below the least widths ends with every column
    // at its least. Since total > room here, zero means that nothing can give, and returning then
    // also avoids dividing by zero below.
    const long long excess = std::min(total - room, give);
    if (excess <= 0)
        return widths;
    // Each column gives its share, rounded down; what the rounding leaves is taken from the fill
    // column first, then from the others in turn, as far as each can give.
    long long taken = 0;
    for (std::size_t c = 0; c < n; ++c) {
        // Wanted {100,60,40}, least {40,30,40}, fill 0, room 150: excess 50, slack {60,30,0},
        // shares 33, 16 and 0. The missing pixel comes from column 0, which gives {66,44,40}.
        const long long share = excess * slack[c] / give;
        widths[c] -= static_cast<int>(share);
        slack[c] -= share;
        taken += share;
    }
    std::vector<std::size_t> order{static_cast<std::size_t>(fill)};
    for (std::size_t c = 0; c < n; ++c)
        if (c != static_cast<std::size_t>(fill))
            order.push_back(c);
    for (std::size_t c : order) {
        const long long more = std::min(excess - taken, slack[c]);
        widths[c] -= static_cast<int>(more);
        taken += more;
    }
    return widths;
}

} // namespace orv::grid
