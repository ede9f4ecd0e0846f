#pragma once

#include <cstdint>
#include <string>

// The notification-area icon of the main window as one record, with the limits the desktop's
// tooltip and balloon fields have always had (texts are Windows-1252 bytes, NUL-terminated).

inline constexpr std::uint32_t NIF_MESSAGE = 0x01;
inline constexpr std::uint32_t NIF_ICON = 0x02;
inline constexpr std::uint32_t NIF_TIP = 0x04;
inline constexpr std::uint32_t NIF_INFO = 0x10;

// Balloon icon kinds 0..4.
inline constexpr std::uint32_t NIIF_NONE = 0;
inline constexpr std::uint32_t NIIF_INFO = 1;
inline constexpr std::uint32_t NIIF_WARNING = 2;
inline constexpr std::uint32_t NIIF_ERROR = 3;
inline constexpr std::uint32_t NIIF_USER = 4;   // the application's own icon

struct TNotifyIconData;

// Whoever shows the record on screen (the tray icon of the main window).
class TrayShell {
public:
    virtual ~TrayShell() = default;
    // Applies the record; false when there is no notification area or the icon is not there.
    [[nodiscard]] virtual bool modify(const TNotifyIconData& data) = 0;
};

struct TNotifyIconData {
    TrayShell* shell = nullptr;    // observed; none: every call fails
    std::uint32_t uFlags = 0;
    char szTip[128] = {};
    char szInfo[256] = {};
    std::uint32_t uTimeout = 0;    // milliseconds
    char szInfoTitle[64] = {};
    std::uint32_t dwInfoFlags = 0;
};

// The tooltip: at most 127 bytes of `Tip`, or all zeros when `Tip` is empty or not to be shown.
void SetTrayTipText(TNotifyIconData& Data, const std::string& Tip, bool ShowTip);
// Sets the tooltip and applies the record; the shell's answer.
bool ModifyTrayTip(TNotifyIconData& Data, const std::string& Tip, bool ShowTip);
// Removes a balloon that is showing (an empty balloon text) and refreshes the tooltip.
bool HideTrayBalloon(TNotifyIconData& Data, const std::string& Tip, bool ShowTip);
// Shows a balloon (title at most 63 bytes, text at most 255, icon kind 0..4, time-out in
// seconds); afterwards the record's flags no longer ask for a balloon, so later changes of the
// icon do not show it again.
bool ShowTrayBalloon(const std::string& Title, const std::string& Text, int Icon,
                     std::uint8_t TimeoutSeconds, TNotifyIconData& Data, const std::string& Tip,
                     bool ShowTip);
// The extended record is always available here.
[[nodiscard]] bool IsWindows2000OrLater() noexcept;
