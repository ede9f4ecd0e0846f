// The main window's processed flag: a click in the first column of a row flips it (with the read
// receipts it drives), the current message follows and the row is repainted.

#include "FormMain.h"

#include "BXVLStringGrid.h"
#include "FormDlSendHardNotification.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "ProcessedFlag.h"
#include "PromptBoxes.h"

using namespace orv::mainwin;

bool TFrmMain::ToggleMsgProcessed(int Row)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return false;
    TProcessedFlagUi ui;
    ui.AskReaderName = [this] { return TFrmDlSendHardNotification::AskReceiptReaderName(this); };
    ui.SendHooks.Request = [this](std::int32_t accountID, int mode) { SendFetchRequest(*m_srv, accountID, mode); };
    ui.SendHooks.Broadcast = [this](std::int32_t msgID) { BroadcastMsg(*m_srv, msgID); };
    // Only the message the preview shows follows the change.
    TArIDMsg& rows = List->MsgListRows();
    const bool current = Row >= 1 && static_cast<std::size_t>(Row) <= rows.size() &&
                         rows[static_cast<std::size_t>(Row) - 1].ID == Preview->CurrentMsg().ID && Preview->CurrentMsg().ID > 0;
    TMsgProcessedToggle toggle(conn, rows, Row, ui, current ? &Preview->CurrentMsg() : nullptr);
    Converse(toggle, this);
    if (!toggle.Flipped())
        return false;
    List->grListMsg->SetCellID(MsgListCol::State, Row,
                               ProcessedCellText(rows[static_cast<std::size_t>(Row) - 1].Unread));
    List->grListMsg->viewport()->update();
    return true;
}
