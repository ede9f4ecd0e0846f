/*
 * Shows a tray record through QSystemTrayIcon, turning its fixed-size Windows-1252 fields into the
 * tooltip and, when asked for, a balloon. Add has to succeed before modify does anything, because
 * a hidden icon refuses the record; after Remove it refuses again.
 */
#include "TrayIcon.h"

#include "TextQt.h"

#include <cstring>
#include <string_view>

namespace {

// A field filled to its last character has no terminating NUL, so the length search stops at the
// array's size N.
template <std::size_t N>
QString fieldText(const char (&field)[N])
{
    return orv::text::fromWin1252(std::string_view(field, strnlen(field, N)));
}

} // namespace

TBXTrayIcon::TBXTrayIcon(const QIcon& icon, QObject* parent) : QObject(parent), m_icon(icon) {}

bool TBXTrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TBXTrayIcon::Add()
{
    if (!available())
        return false;
    m_icon.show();
    return m_icon.isVisible();
}

void TBXTrayIcon::Remove()
{
    m_icon.hide();
}

bool TBXTrayIcon::modify(const TNotifyIconData& data)
{
    if (!available() || !m_icon.isVisible())
        return false;
    m_icon.setToolTip(fieldText(data.szTip));
    // The tooltip is refreshed whatever the flags say; a balloon needs both the flag and a
    // non-empty text.
    if ((data.uFlags & NIF_INFO) && data.szInfo[0] != 0) {
        const QString title = fieldText(data.szInfoTitle);
        const QString text = fieldText(data.szInfo);
        const int timeout = static_cast<int>(data.uTimeout);
        if (data.dwInfoFlags == NIIF_USER)
            m_icon.showMessage(title, text, m_icon.icon(), timeout);
        else
            m_icon.showMessage(title, text, trayBalloonIcon(data.dwInfoFlags), timeout);
    }
    return true;
}

QSystemTrayIcon::MessageIcon trayBalloonIcon(std::uint32_t kind) noexcept
{
    switch (kind) {
    case NIIF_INFO: return QSystemTrayIcon::Information;
    case NIIF_WARNING: return QSystemTrayIcon::Warning;
    case NIIF_ERROR: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
    }
}
