/*
 * Loads a stored message and opens it by kind, F in the fax viewer and P, B or S in the registered
 * editor, or returns without a window.
 */
#include "StoredMsgOpener.h"

#include "FormViewFax.h"
#include "HourglassCursor.h"
#include "MessageRow.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"


void TStoredMsgOpenerService::OpenStoredMsg(std::int32_t msgID, std::int32_t folderID, char msgTipo, QWidget* owner)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    TBFSMsg msg;
    std::int32_t folder = folderID;
    {
        // The scope ends the hourglass before a modal window opens.
        HourglassCursor hourglass;
        LeggiBFSMsg(conn, msgID, msg, folder);
    }
    // Gone meanwhile.
    if (msg.ID == 0)
        return;
    // The stored kind wins; the caller's msgTipo counts only when the message has none.
    const char kind = msg.MsgTipo.empty() ? msgTipo : msg.MsgTipo.front();
    if (kind == 'F') {
        auto* viewer = new TFrmViewFax(msg, 0, 1.0, true, nullptr);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->OpenModal();
        return;
    }
    if (kind != 'P' && kind != 'B' && kind != 'S')
        return;
    auto* editor = orv::services::appServices().Editor;
    if (!editor)
        return;
    editor->ShowModal(StoredMsgEditorRequest(std::move(msg), msgID, folder), owner);
}
