#pragma once

// The rules of the main window's commands and controls that need no widgets: which menu items
// are enabled for whom, and how the fax page preview scrolls by key.

#include "AppServices.h"
#include "ViewFaxRules.h"

#include <optional>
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

// The folder an import into the node of kind `kind` names to the user: a plain folder its own
// trimmed text `text`, an inbox, outbox, sent folder or trash its account folder's `parentText`,
// "\" and its own; nothing (the command ends) for any other node.
[[nodiscard]] std::optional<AnsiString> ImportFolderPathText(char kind, const AnsiString& text,
                                                             const AnsiString& parentText);

// "Importa archivi" shows only to the administrator who opens the tools menu holding Ctrl and Shift.
[[nodiscard]] bool ImportDBVisible(bool isAdmin, bool ctrlHeld, bool shiftHeld) noexcept;

// The fax page preview scrolls by key as the fax viewer's page area does.
using orv::fax::ScrollBoxFaxKeyDown;
using orv::fax::TFaxScroll;
using orv::fax::TFaxScrollMove;

} // namespace orv::mainwin
