#pragma once

// The send and receive commands of the main window: the "In&via e ricevi", "Invi&a" and "Ri&cevi"
// items of "&Messaggi", rebuilt from the accounts each time the menu opens, the tool button that
// offers the first of them as a pop-up, and the requests to the server for the accounts chosen. It
// owns those items and the entries they were last built from.

#include "SendReceive.h"

#include <QObject>

class IMainCommandHost;
class QAction;
class QMenu;
class TFrmMain;

class TMainSendReceive : public QObject {
    Q_OBJECT
public:
    // Builds the items into the window's "&Messaggi" menu and tool bar.
    TMainSendReceive(TFrmMain& form, IMainCommandHost& host);

    // Controls (object names as given).
    QAction* mnvcMsgInviaRicevi = nullptr;
    QAction* mnvcMsgInvia = nullptr;
    QAction* mnvcMsgRicevi = nullptr;
    QAction* btMsgInviaRicevi = nullptr;
    QMenu* PopupMenuInviaRicevi = nullptr;

    // Rebuilds the send/receive entries and the three items from them.
    void rebuildSendReceive();
    // Empties the send/receive entries and the items built from them.
    void clearSendReceive();
    // A send/receive item chosen (`sender`: the item; null or another object sends and receives).
    void mnvcMsgInviaRiceviClick(QAction* sender);
    void btMsgInviaRiceviClick();
    // Serves e-mail accounts `ids` with `mode` (0 receive, 1 send, 2 both).
    void SendFetch(const orv::mainwin::TArIDIndirizzi& ids, int mode);
    // The send/receive entries of the last build.
    [[nodiscard]] const orv::mainwin::TArInviaRicevi& InviaRicevi() const noexcept { return m_inviaRicevi; }

private:
    // The three items (and the toolbar's pop-up) from the entries as they are.
    void applySendReceive();

    TFrmMain& m_form;
    IMainCommandHost& m_host;
    orv::mainwin::TArInviaRicevi m_inviaRicevi;
};
