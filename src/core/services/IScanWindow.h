#pragma once

// The virus scan of stored messages, modeless from the main window or modal over another window.

#include "MainWindowEvents.h"

#include <QEvent>
#include <QPointer>

#include <cstdint>
#include <vector>

class QWidget;

namespace orv::services {

class IScanWindow {
public:
    virtual ~IScanWindow() = default;
    // The virus scan; modeless from the main window, which gets EvScanClosed (a TScanClosedEvent)
    // when it closes and then deletes it. At most one: a second call shows the one that is open.
    virtual void OpenScan(const std::vector<std::int32_t>& msgIDs, std::int32_t folderID, bool allFolders,
                          QWidget* owner) = 0;
    // Scans `msgIDs` in a modal window over `owner`, which posts nothing; true when messages were
    // moved, copied or deleted from it.
    virtual bool ScanModal(const std::vector<std::int32_t>& msgIDs, QWidget* owner) = 0;
    // Frees the modeless scan window when one is open (a new login, the end of the program): it
    // goes from the screen at once, a scan that runs stops, and it posts nothing.
    virtual void CloseScan() {}
};

// Posted to the owner of a modeless scan window as it closes: whether messages were moved, copied or
// deleted from it, and the window, which only the owner deletes.
class TScanClosedEvent : public QEvent {
public:
    TScanClosedEvent(bool changed, QObject* window);
    bool Changed;
    QPointer<QObject> Window;
};

} // namespace orv::services
