#include "GridColumns.h"

#include "TextChars.h"

#include <algorithm>
#include <charconv>

namespace orv::grid {

namespace {

bool toInt(std::string_view s, int& out)
{
    s = orv::chars::trimBlanks(s, orv::chars::Blanks::SpacesAndTabs);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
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

} // namespace orv::grid
