/*
 * Turns what is typed or pressed in the viewer into zoom, page and scroll values. The functions
 * keep no state: the caller passes the current values and applies the result. Input out of range
 * is clamped or leaves the current value, except that PageMoveTarget answers -1 for no move.
 */
#include "ViewFaxRules.h"

#include "SharedHelpers.h"
#include "TextChars.h"

#include <Qt>

#include <algorithm>
#include <cstdint>
#include <string>

namespace orv::fax {

namespace {

// A sign and digits only: a number, however long.
bool isWholeNumber(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return orv::chars::isDigitsAscii(text);
}

} // namespace

TZoomChoice ZoomFromText(std::string_view typed, int oldPercent)
{
    const AnsiString text = orv::chars::trim(typed);
    // Stays in force for text that is no number. "12" gives 25, and twenty nines, too long for 64
    // bits, give 200.
    std::int64_t value = oldPercent;
    if (!orv::str::toInt64(text, value) && isWholeNumber(text))
        value = text.front() == '-' ? MinZoom : MaxZoom;
    TZoomChoice choice;
    choice.Percent = static_cast<int>(std::clamp<std::int64_t>(value, MinZoom, MaxZoom));
    choice.Text = PadLeft(std::to_string(choice.Percent), 3);
    return choice;
}

int PageFromText(std::string_view typed, int pageCount, int currentPage)
{
    std::int64_t value = 0;
    if (!orv::str::toInt64(orv::chars::trim(typed), value) || value < 1 || value > pageCount)
        return currentPage;
    // The field counts from 1, the result from 0: of 3 pages, "3" gives 2.
    return static_cast<int>(value - 1);
}

int PageMoveTarget(TPageMove move, int currentPage, int pageCount) noexcept
{
    int target = currentPage;
    switch (move) {
    case TPageMove::First: target = 0; break;
    case TPageMove::Previous: target = currentPage - 1; break;
    case TPageMove::Next: target = currentPage + 1; break;
    case TPageMove::Last: target = pageCount - 1; break;
    }
    // Without pages, First gives 0 and Last -1, so both end here.
    if (target == currentPage || target < 0 || target >= pageCount)
        return -1;
    return target;
}

AnsiString NumPagesCaption(int pageCount)
{
    if (pageCount == 1)
        return "Fax di 1 pagina";
    return "Fax di " + std::to_string(pageCount) + " pagine";
}

TFaxScrollMove ScrollBoxFaxKeyDown(int key, const TFaxScroll& s) noexcept
{
    TFaxScrollMove m{s.VPos, s.HPos, true};
    const int page = s.VRange * 40 / 100;
    switch (key) {
    case Qt::Key_PageUp:
        if (s.VPos > 0)
            m.VPos = s.VPos - page;
        break;
    case Qt::Key_PageDown:
        // With a panel of 600 and a range of 1000, Page Down works while the position is below
        // 458.
        if (s.PanelHeight + s.VPos - 58 < s.VRange)
            m.VPos = s.VPos + page;
        break;
    case Qt::Key_End: m.HPos = s.HRange; break;
    case Qt::Key_Home: m.HPos = 0; break;
    case Qt::Key_Up: m.VPos = s.VPos - s.VIncrement; break;
    case Qt::Key_Down: m.VPos = s.VPos + s.VIncrement; break;
    case Qt::Key_Left: m.HPos = s.HPos - s.HIncrement; break;
    case Qt::Key_Right: m.HPos = s.HPos + s.HIncrement; break;
    default: m.handled = false; break;
    }
    // The cases above may overshoot; this brings them back. The inner max keeps a negative range
    // from putting the upper bound below the lower, which std::clamp does not allow.
    m.VPos = std::clamp(m.VPos, 0, std::max(0, s.VRange));
    m.HPos = std::clamp(m.HPos, 0, std::max(0, s.HRange));
    return m;
}

} // namespace orv::fax
