#include "SearchWindowService.h"

#include "FormMain.h"
#include "FormMainMsgCommands.h"
#include "MsgDelete.h"
#include "SendReceive.h"

TSearchOwnerLinks SearchLinksOf(TFrmMain* main)
{
    TSearchOwnerLinks links;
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
