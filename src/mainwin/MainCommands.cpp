#include "MainCommands.h"

#include <array>

namespace orv::mainwin {

using orv::services::TService;

namespace {

constexpr std::array<TMainCommand, 10> commands{{
    {"mnvcFileLogin", false, TService::None},
    {"mnvcFileUtenti", false, TService::None},
    {"mnvcFileTerminali", false, TService::None},
    {"mnvcFileEsci", false, TService::None},
    {"mnvcToolsSearchMsg", false, TService::Search},
    {"mnvcToolsRubriche", false, TService::AddressBook},
    {"mnvcToolsCovers", false, TService::None},
    {"mnvcToolsOptions", false, TService::Options},
    {"mnvcToolsOVKill", true, TService::None},
    {"mnvcHelpAbout", false, TService::None},
}};

} // namespace

std::span<const TMainCommand> MainCommands() noexcept { return commands; }

const TMainCommand* FindMainCommand(std::string_view item) noexcept
{
    for (const TMainCommand& c : commands)
        if (item == c.Item)
            return &c;
    return nullptr;
}

bool CommandEnabled(const TMainCommand& command, bool loggedIn, bool isAdmin) noexcept
{
    return loggedIn && (!command.AdminOnly || isAdmin) && orv::services::hasService(command.Service);
}

} // namespace orv::mainwin
