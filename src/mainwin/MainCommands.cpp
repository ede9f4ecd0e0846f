#include "MainCommands.h"

#include <Qt>

#include <algorithm>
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
    m.VPos = std::clamp(m.VPos, 0, std::max(0, s.VRange));
    m.HPos = std::clamp(m.HPos, 0, std::max(0, s.HRange));
    return m;
}

} // namespace orv::mainwin
