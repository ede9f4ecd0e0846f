#pragma once

// The rules of the main window's commands and controls that need no widgets: which menu items
// are enabled for whom, and how the fax page preview scrolls by key.

#include "AppServices.h"
#include "ViewFaxRules.h"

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

// The fax page preview scrolls by key as the fax viewer's page area does.
using orv::fax::ScrollBoxFaxKeyDown;
using orv::fax::TFaxScroll;
using orv::fax::TFaxScrollMove;

} // namespace orv::mainwin
