/*
 * Keeps the fixed table of menu commands and answers questions about it. FindMainCommand turns an
 * item name into its table entry, and CommandEnabled weighs that entry against the login, the
 * administrator flag and the registered services. The import path text and the visibility of the
 * archive import are worked out from their arguments alone, without the table.
 */
#include "MainCommands.h"

#include "FolderTree.h"
#include "SharedHelpers.h"

#include <array>

namespace orv::mainwin {

using orv::services::TService;

namespace {

// The table lives as long as the program, so the span and the pointers handed out stay valid.
// Change the size together with the rows: a size too large leaves entries with a null Item, which
// FindMainCommand must not compare.
constexpr std::array<TMainCommand, 28> commands{{
    {"mnvcFileImportEMail", false, TService::Import},
    {"mnvcFileImportFax", false, TService::Import},
    {"mnvcFileLogin", false, TService::None},
    {"mnvcFileUtenti", false, TService::None},
    {"mnvcFileTerminali", false, TService::None},
    {"mnvcFileEsci", false, TService::None},
    {"mnvcViewToolBar", false, TService::None},
    {"mnvcViewStatusBar", false, TService::None},
    {"mnvcToolsSearchMsg", false, TService::Search},
    {"mnvcToolsRubriche", false, TService::AddressBook},
    {"mnvcToolsCovers", false, TService::FaxCovers},
    {"mnvcToolsCodaFax", false, TService::FaxPrintQueue},
    {"mnvcToolsSMSSrvRestart", false, TService::None},
    {"mnvcToolsCompactDB", true, TService::None},
    {"mnvcToolsBackupDB", true, TService::None},
    {"mnvcToolsRegenEMailSentAddr", false, TService::None},
    {"mnvcToolsSetMsgFromEx", false, TService::None},
    {"mnvcToolsImportDB", true, TService::Import},
    {"mnvcToolsOptions", false, TService::Options},
    {"mnvcToolsOVKill", true, TService::None},
    {"mnvcHelpAbout", false, TService::None},
    {"mnvcMsgNuovoEmail", false, TService::Editor},
    {"btMsgNuovoEmail", false, TService::Editor},
    {"mnvcMsgNewBozzaEMail", false, TService::Editor},
    {"mnvcMsgNewBozzaSMS", false, TService::SmsDraftEditor},
    {"mnvcToolsScanVirus", false, TService::Scan},
    {"mnvcToolsSearchMsgVirtualFolders", false, TService::None},
    {"mnvcToolsSetLumaqIDLQ", false, TService::CaseFileLink},
}};

} // namespace

std::span<const TMainCommand> MainCommands() noexcept { return commands; }

const TMainCommand* FindMainCommand(std::string_view item) noexcept
{
    // The loop variable has to be a reference, since the address returned must be that of the
    // table entry. The match is exact, including case.
    for (const TMainCommand& c : commands)
        if (item == c.Item)
            return &c;
    return nullptr;
}

std::optional<AnsiString> ImportFolderPathText(char kind, const AnsiString& text, const AnsiString& parentText)
{
    switch (kind) {
    case FolderKindUser:
        return orv::chars::trim(text);
    case FolderKindInbox:
    case FolderKindOutbox:
    case FolderKindSent:
    case FolderKindTrash:
        // Each part is trimmed by itself: " Studio " and "Fax " give "Studio\Fax".
        return orv::chars::trim(parentText) + "\\" + orv::chars::trim(text);
    default:
        return std::nullopt;
    }
}

bool ImportDBVisible(bool isAdmin, bool ctrlHeld, bool shiftHeld) noexcept
{
    return isAdmin && ctrlHeld && shiftHeld;
}

bool CommandEnabled(const TMainCommand& command, bool loggedIn, bool isAdmin) noexcept
{
    // The tests run from left to right, so before a login the service is not looked up.
    return loggedIn && (!command.AdminOnly || isAdmin) && orv::services::hasService(command.Service);
}

} // namespace orv::mainwin
