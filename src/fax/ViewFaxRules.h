#pragma once

// The rules of the fax viewer's controls that need no widgets: the zoom box, the page field, the
// four navigation buttons and the keys of the page area.

#include "Errors.h"

#include <string_view>

namespace orv::fax {

inline constexpr int MinZoom = 25;
inline constexpr int MaxZoom = 200;

// The zoom box's entries, in percent.
inline constexpr int ZoomChoices[] = {25, 50, 75, 100, 150, 200};

// A zoom accepted from the box: its percentage and the text the box shows for it.
struct TZoomChoice {
    int Percent = 100;
    AnsiString Text;
};
// The typed text, trimmed, read as a whole number and held within MinZoom..MaxZoom; a text that is
// empty or no number keeps `oldPercent`; a number too long to read counts as the nearest bound.
// The text is padded on the left with blanks to 3 characters (" 25").
[[nodiscard]] TZoomChoice ZoomFromText(std::string_view typed, int oldPercent);

// The page (from 0) that the page field's text selects: a number from 1 to PageCount chooses
// that page; anything else (0, beyond the fax, blank, no number) leaves `currentPage`.
[[nodiscard]] int PageFromText(std::string_view typed, int pageCount, int currentPage);

enum class TPageMove { First, Previous, Next, Last };
// The page a navigation button or Ctrl key moves to, or -1 when it is the page shown or none.
[[nodiscard]] int PageMoveTarget(TPageMove move, int currentPage, int pageCount) noexcept;

// The caption of the page count: "Fax di 1 pagina", "Fax di 3 pagine".
[[nodiscard]] AnsiString NumPagesCaption(int pageCount);

// The scroll positions of a fax page area.
struct TFaxScroll {
    int VPos = 0;
    int VRange = 0;        // the largest vertical position
    int HPos = 0;
    int HRange = 0;
    int PanelHeight = 0;   // the visible height of the page panel
    int VIncrement = 1;    // one arrow-key step
    int HIncrement = 1;
};

// The positions after a key press in a fax page area (Qt::Key); `handled` false for other keys.
struct TFaxScrollMove {
    int VPos = 0;
    int HPos = 0;
    bool handled = false;
};
// Page Up moves back by 40 % of the vertical range (nothing at the top); Page Down forward by
// 40 % unless the bottom is already in view (panel height + position - 58 reaches the range);
// End and Home go to the right and left edge; the arrows move by one step. Positions stay
// within their ranges.
[[nodiscard]] TFaxScrollMove ScrollBoxFaxKeyDown(int key, const TFaxScroll& scroll) noexcept;

} // namespace orv::fax
