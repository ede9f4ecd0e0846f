#include "SearchWindowService.h"

#include "FormMain.h"
#include "MsgDelete.h"
#include "ScanWindowService.h"
#include "SendReceive.h"

#include <utility>

TSearchOwnerLinks SearchLinksOf(TFrmMain* main)
{
    TSearchOwnerLinks links;
    if (!main)
        return links;
    // The rows come from many folders, as the scan's do: the same move dialog and connection.
    TScanOwnerLinks common = ScanLinksOf(main);
    links.MoveCopy = std::move(common.MoveCopy);
    links.Server = std::move(common.Server);
    links.ParentHwnd = common.ParentHwnd;
    const QPointer<TFrmMain> alive(main);
    links.LumaqActive = main->LumaqActive();
    links.SendHooks.Request = [alive](std::int32_t accountID, int mode) {
        if (alive)
            orv::mainwin::SendFetchRequest(alive->ServerConnection(), accountID, mode);
    };
    links.SendHooks.Broadcast = [alive](std::int32_t msgID) {
        if (alive)
            orv::mainwin::BroadcastMsg(alive->ServerConnection(), msgID);
    };
    return links;
}

void TSearchWindowService::OpenSearch(std::int32_t folderID, bool everywhere, QWidget* owner)
{
    if (!m_window) {
        m_window = new TFrmSearchMsg(owner, folderID, everywhere, SearchLinksOf(qobject_cast<TFrmMain*>(owner)));
        // A window its owner never got to free goes with the owner.
        if (owner)
            QObject::connect(owner, &QObject::destroyed, m_window.data(), &QObject::deleteLater);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TSearchWindowService::CloseSearch()
{
    if (!m_window)
        return;
    // Gone from the screen now; freed once the event loop comes back, so that no code of the
    // window that is still running (a dialog it shows) is left without its window.
    TFrmSearchMsg* window = m_window;
    m_window = nullptr;
    window->hide();
    window->deleteLater();
}
