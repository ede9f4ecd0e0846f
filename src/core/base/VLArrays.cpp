/*
 * Runs the three searches through one template that differs only in its comparison, and turns row
 * numbers into the values at those rows.
 */
#include "VLArrays.h"

#include "TextChars.h"

#include <algorithm>

namespace {

template <typename Items, typename Pred>
int firstIndex(const Items& items, Pred pred)
{
    const auto it = std::find_if(items.begin(), items.end(), pred);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

} // namespace

int VLIndexStr(const TVLArrayString& items, const std::string& text)
{
    return firstIndex(items, [&](const std::string& s) { return s == text; });
}

int VLIndexText(const TVLArrayString& items, const std::string& text)
{
    return firstIndex(items, [&](const std::string& s) { return orv::chars::sameTextAscii(s, text); });
}

int VLIndexInt(const TVLArrayInteger& items, std::int32_t value)
{
    return firstIndex(items, [&](std::int32_t v) { return v == value; });
}

void RowsToIDs(const TVLArrayInteger& Values, TVLArrayInteger& Rows)
{
    // Collected apart, so Values stays intact while it is read even if both arguments are the same
    // array. Order and duplicates are kept: rows 3, 0, 1 of 40, 50, 60 give 60, 40.
    TVLArrayInteger ids;
    ids.reserve(Rows.size());
    for (const std::int32_t row : Rows) {
        if (row >= 1 && static_cast<std::size_t>(row) <= Values.size())
            ids.push_back(Values[static_cast<std::size_t>(row - 1)]);
    }
    Rows = std::move(ids);
}
