/*
 * Fills the fixed-size texts of a tray record and passes the record to its shell. Showing and
 * hiding a balloon both end in ModifyTrayTip, so the tooltip is rewritten each time.
 */
#include "TrayRecord.h"

#include <algorithm>
#include <cstring>

namespace {

template <std::size_t N>
void copyField(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    // The cap of N - 1 leaves the last zeroed byte as terminator: a 200-byte tip keeps 127 bytes.
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

void SetTrayTipText(TNotifyIconData& Data, const std::string& Tip, bool ShowTip)
{
    if (!Tip.empty() && ShowTip)
        copyField(Data.szTip, Tip);
    else
        std::memset(Data.szTip, 0, sizeof Data.szTip);
}

bool ModifyTrayTip(TNotifyIconData& Data, const std::string& Tip, bool ShowTip)
{
    SetTrayTipText(Data, Tip, ShowTip);
    return Data.shell != nullptr && Data.shell->modify(Data);
}

bool HideTrayBalloon(TNotifyIconData& Data, const std::string& Tip, bool ShowTip)
{
    Data.uFlags |= NIF_INFO;
    std::memset(Data.szInfo, 0, sizeof Data.szInfo);
    return ModifyTrayTip(Data, Tip, ShowTip);
}

bool ShowTrayBalloon(const std::string& Title, const std::string& Text, int Icon,
                     std::uint8_t TimeoutSeconds, TNotifyIconData& Data, const std::string& Tip,
                     bool ShowTip)
{
    (void)HideTrayBalloon(Data, Tip, ShowTip);
    Data.uFlags |= NIF_INFO;
    copyField(Data.szInfo, Text);
    copyField(Data.szInfoTitle, Title);
    Data.uTimeout = static_cast<std::uint32_t>(TimeoutSeconds) * 1000u;
    // A kind outside 0 to 4, such as 7, gives a balloon without an icon.
    Data.dwInfoFlags = (Icon >= 0 && Icon <= 4) ? static_cast<std::uint32_t>(Icon) : NIIF_NONE;
    const bool shown = ModifyTrayTip(Data, Tip, ShowTip);
    // Assigned only after the shell has seen NIF_INFO; sooner, no balloon would be asked for.
    Data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    return shown;
}

bool IsWindows2000OrLater() noexcept
{
    return true;
}
