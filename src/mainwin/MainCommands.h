#pragma once

// The rules of the main window's commands and controls that need no widgets: which menu items
// are enabled for whom, and how the fax page preview scrolls by key.

#include "AppServices.h"

#include <span>
#include <string_view>

namespace orv::mainwin {

// One command of the main window's menus: its item's object name, whether only the administrator
// may use it, and the provider it needs (a missing one keeps the item disabled).
struct TMainCommand {
    const char* Item;
    bool AdminOnly;
    orv::services::TService Service;
};

// Every command the main window has, in menu order.
[[nodiscard]] std::span<const TMainCommand> MainCommands() noexcept;
// The command of `item`; nullptr when there is none.
[[nodiscard]] const TMainCommand* FindMainCommand(std::string_view item) noexcept;

// Every item is disabled until a login succeeds; then administrator items only for the
// administrator, and each only while its provider is registered.
[[nodiscard]] bool CommandEnabled(const TMainCommand& command, bool loggedIn, bool isAdmin) noexcept;

// The scroll positions of the fax page preview.
struct TFaxScroll {
    int VPos = 0;
    int VRange = 0;        // the largest vertical position
    int HPos = 0;
    int HRange = 0;
    int PanelHeight = 0;   // the visible height of the page panel
    int VIncrement = 1;    // one arrow-key step
    int HIncrement = 1;
};

// The positions after a key press in the preview (Qt::Key); `handled` false for other keys.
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

} // namespace orv::mainwin
