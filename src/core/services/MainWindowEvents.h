#pragma once

// The messages that child windows post to the main window, as custom events numbered like the
// window messages they stand for (QEvent::User + N).

#include <QEvent>

namespace orv::services {

inline constexpr int EvProgressFinished = 100;
inline constexpr int EvProgressStop = 101;
inline constexpr int EvSearchClosed = 102;
inline constexpr int EvEditorClosed = 103;
inline constexpr int EvAddressBookClosed = 104;
inline constexpr int EvFaxViewerClosed = 105;
inline constexpr int EvScanClosed = 106;
inline constexpr int EvProgressKill = 107;
inline constexpr int EvGoToMessage = 108;
[[nodiscard]] constexpr QEvent::Type mainWindowEvent(int n) noexcept
{
    return static_cast<QEvent::Type>(QEvent::User + n);
}

} // namespace orv::services
