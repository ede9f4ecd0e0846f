/*
 * Loads a stored message, settles its folder and kind, and hands it to the registered window for
 * that kind, modally or modeless. The service method takes the same path with fixed choices: the
 * shared connection, modal, SMS drafts in the mail editor. The result carries news only from the
 * SMS draft dialog; the other paths return false even after showing a window.
 */
#include "StoredMsgOpen.h"

#include "AppServices.h"
#include "HourglassCursor.h"
#include "IFaxViewer.h"
#include "IMsgEditor.h"
#include "ISmsDraftEditor.h"
#include "MessageRow.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"

using orv::services::appServices;

bool OpenStoredMsgByKind(TMySQLClient* conn, std::int32_t msgID, const TStoredMsgOpening& how)
{
    if (!conn)
        return false;
    TBFSMsg msg;
    std::int32_t folder = 0;
    {
        // The block ends the hourglass's lifetime before any window can open.
        const HourglassCursor hourglass;
        LeggiBFSMsg(conn, msgID, msg, folder);
    }
    if (msg.ID == 0)
        return false;   // gone meanwhile
    if (how.FolderID > 0)
        folder = how.FolderID;
    const bool modal = how.Mode == TMsgOpenMode::Modal;
    auto& services = appServices();
    // Taken by value here because msg is moved into the editor request below.
    const char kind = msg.MsgTipo.empty() ? how.Kind : msg.MsgTipo.front();
    // A 'U' message with MailEditor chosen passes this test and reaches the editor case of the
    // switch.
    if (kind == 'U' && how.SmsDraft == TSmsDraftOpen::DraftEditor)
        return services.SmsDraftEditor && services.SmsDraftEditor->EditSMSDraft(msgID, how.SmsDraftOwner);
    switch (kind) {
    case 'B':
    case 'P':
    case 'S':
    case 'U':
        // StoredMsgEditorRequest gives an SMS, sent or draft, its text as the body.
        if (!services.Editor)
            break;
        if (modal)
            (void)services.Editor->ShowModal(StoredMsgEditorRequest(std::move(msg), msgID, folder), how.EditorOwner);
        else
            services.Editor->OpenModeless(StoredMsgEditorRequest(std::move(msg), msgID, folder), how.EditorOwner);
        break;
    case 'F':
        if (!services.FaxViewer)
            break;
        if (modal)
            services.FaxViewer->ShowFaxViewerModal(msg);
        else
            services.FaxViewer->ShowFaxViewer(msg, 1.0, how.FaxPage, how.FaxOwner);
        break;
    default:
        break;
    }
    return false;
}

void TStoredMsgOpenerService::OpenStoredMsg(std::int32_t msgID, std::int32_t folderID, char msgTipo, QWidget* owner)
{
    (void)OpenStoredMsgByKind(SharedMySQLClient(), msgID,
                              {.Mode = TMsgOpenMode::Modal, .SmsDraft = TSmsDraftOpen::MailEditor,
                               .FolderID = folderID, .Kind = msgTipo, .EditorOwner = owner});
}
