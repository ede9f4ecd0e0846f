/*
 * Shows the scan window either as one modeless instance kept in m_window or as a modal one that
 * lives on the stack for a single call. Both look up the main window from the given owner and take
 * from it the links for moving messages and reaching the server. Those links hold the main window
 * weakly, so they may outlive it.
 */
#include "ScanWindowService.h"

#include "FormMain.h"
#include "FormMainMsgCommands.h"

#include <QApplication>
#include <QPushButton>

namespace {

// The program's main window, wherever the scan is opened from.
TFrmMain* mainWindowFor(QWidget* owner)
{
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (auto* main = qobject_cast<TFrmMain*>(w))
            return main;
    // An owner that is null or outside the main window's parent chain still finds it among the
    // top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TFrmMain*>(w))
            return main;
    return nullptr;
}

} // namespace

TScanOwnerLinks ScanLinksOf(TFrmMain* main)
{
    TScanOwnerLinks links;
    if (!main)
        return links;
    const QPointer<TFrmMain> alive(main);
    links.MoveCopy = [alive](orv::routing::TMoveMode mode, QWidget* owner, std::int32_t& selectID,
                             TBXVLStringGrid& grid, const TArIDMsg& list) {
        // The rows come from many folders: each message's own folder is the source.
        return alive && alive->MsgCommands->MoveCopyMsgsDlg(mode, 0, 0, owner, selectID, grid, list);
    };
    links.Server = [alive]() -> TSrvConnection* { return alive ? &alive->ServerConnection() : nullptr; };
    links.ParentHwnd = main->StartRequest().parenthwnd;
    return links;
}

void TScanWindowService::OpenScan(const std::vector<std::int32_t>& msgIDs, std::int32_t folderID, bool allFolders,
                                  QWidget* owner)
{
    // While a window exists it is only raised, and the msgIDs, folderID and allFolders of the
    // later call are ignored.
    if (!m_window) {
        m_window = new TFrmScanEMail(msgIDs, owner, allFolders, folderID, ScanLinksOf(mainWindowFor(owner)), true);
        // A window its owner never got to free goes with the owner.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, m_window.data(), &QObject::deleteLater);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool TScanWindowService::ScanModal(const std::vector<std::int32_t>& msgIDs, QWidget* owner)
{
    TFrmScanEMail window(msgIDs, owner, false, 0, ScanLinksOf(mainWindowFor(owner)), false);
    window.btAvviaScan->setEnabled(false);
    window.exec();
    return window.MsgsChanged();
}

void TScanWindowService::CloseScan()
{
    if (!m_window)
        return;
    // Emptying m_window before Discard lets the next OpenScan build a new window.
    TFrmScanEMail* window = m_window;
    m_window = nullptr;
    window->Discard();
}
