#pragma once

#include "TrayRecord.h"

#include <QObject>
#include <QSystemTrayIcon>

// The main window's notification-area icon behind the tray record: the record's tooltip and
// balloon are shown through QSystemTrayIcon. Where the desktop has no notification area every
// call fails, so the main window keeps itself on screen instead of hiding into the icon.
class TBXTrayIcon : public QObject, public TrayShell {
    Q_OBJECT
public:
    explicit TBXTrayIcon(const QIcon& icon, QObject* parent = nullptr);

    [[nodiscard]] static bool available();
    [[nodiscard]] QSystemTrayIcon& icon() { return m_icon; }

    // Puts the icon in the notification area; false when there is none.
    bool Add();
    void Remove();

    // Desktop notifications cannot be withdrawn: an empty balloon text only refreshes the tooltip.
    [[nodiscard]] bool modify(const TNotifyIconData& data) override;

private:
    QSystemTrayIcon m_icon;
};

// The desktop's icon for a balloon icon kind 0..4 (4, and unknown kinds, have none of their own:
// kind 4 shows the application's icon).
[[nodiscard]] QSystemTrayIcon::MessageIcon trayBalloonIcon(std::uint32_t kind) noexcept;
