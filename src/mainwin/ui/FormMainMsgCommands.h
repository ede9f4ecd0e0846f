#pragma once

// The commands of the main window on the listed messages: move, copy and route through the move
// dialog, deletion, the processed flag, the sender into an address book or a routing rule, virtual
// folders, the way to a message's own folder, the case-file link, the renames and descriptions of
// faxes and SMS, the fax report and the virus scan. It owns only the commands and the destination
// the move dialog offers next; the items are the window's.

#include "BFSMsg.h"
#include "MsgListModel.h"
#include "RoutingEditors.h"

#include <QObject>

#include <cstdint>

class IMainCommandHost;
class QWidget;
class TBXVLStringGrid;
class TFrmMain;

class TMainMsgCommands : public QObject {
    Q_OBJECT
public:
    // Connects the items of "&Messaggi", of the tool bar and of the list's pop-up menu.
    TMainMsgCommands(TFrmMain& form, IMainCommandHost& host);

    void mnvcMsgSpostaInClick();
    void mnvcMsgCopiaInClick();
    void mnvcMsgInstradaSpostaClick();
    void mnvcMsgInstradaCopiaClick();
    // Moves, copies or routes the list's messages; `initialDest`: the folder the move dialog opens
    // on (0: the last destination).
    void moveCommand(orv::routing::TMoveMode mode, std::int32_t initialDest = 0);
    // Moves, copies or routes the selected messages (the current one when none is selected) of
    // `grid`, whose rows are `list`: the destinations come from the move dialog, opened over
    // `owner` on `initialDest` (0: the last destination). `source` 0 looks up each message's own
    // folder. True when at least one destination was processed; `selectID` is then the message to
    // select in the reloaded list.
    bool MoveCopyMsgsDlg(orv::routing::TMoveMode mode, std::int32_t source, std::int32_t initialDest,
                         QWidget* owner, std::int32_t& selectID, TBXVLStringGrid& grid, const TArIDMsg& list);
    // Deletes the selected messages of the list (the current one when none is selected) after the
    // user confirmed: through the server into the account's trash, for good when `definitive` or
    // when there is no trash; in a virtual folder only the references go.
    void DeleteSelectedMsgs(bool definitive);
    void mnvcMsgEliminaClick();
    // A click on the first column of row `Row` flips its processed flag; true when it changed.
    bool ToggleMsgProcessed(int Row);
    void mnvcMsgAddToRubricaClick();
    void mnvcMsgAddInstradaClick();
    void mnvcMsgSetVirtualFoldersClick();
    void mnvcMsgGoToRealMsgClick();
    void mnvcMsgSetLumaqPraClick();
    void mnvcMsgSetFaxSenderClick();
    void mnvcMsgSetSMSSenderClick();
    void mnvcMsgSetFaxSubjectClick();
    void mnvcMsgStampaRappFaxClick();
    void mnvcMsgScanVirusClick();

private:
    // The current message as the preview loaded it; null when there is none.
    [[nodiscard]] TBFSMsg* currentCommandMsg(int& folderID);
    void renameSender(char kind);

    TFrmMain& m_form;
    IMainCommandHost& m_host;
};
