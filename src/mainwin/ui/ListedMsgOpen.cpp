/*
 * Reads the full message behind a list row from the database, then picks a window by the first
 * letter of its MsgTipo.
 */
#include "ListedMsgOpen.h"

#include "AppServices.h"
#include "IFaxViewer.h"
#include "IMsgEditor.h"
#include "ISmsDraftEditor.h"
#include "HourglassCursor.h"
#include "MessageRow.h"
#include "MsgListModel.h"

using orv::services::appServices;

void OpenListedMsg(TMySQLClient* conn, const TArIDMsgEle& row, QWidget* editorOwner, QWidget* faxOwner,
                   QWidget* smsOwner)
{
    TBFSMsg msg;
    std::int32_t folder = 0;
    {
        const HourglassCursor hourglass;
        LeggiBFSMsg(conn, row.ID, msg, folder);
    }
    if (msg.ID == 0)
        return;   // gone meanwhile
    // The row's folder wins over the one read with the message when it is above 0: with 12 in the
    // row and 5 read, folder becomes 12.
    if (row.IDCartellaMsg > 0)
        folder = row.IDCartellaMsg;
    auto& services = appServices();
    // An empty MsgTipo becomes '\0' and ends in default, since front() on an empty string is
    // undefined.
    switch (msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front()) {
    case 'B':
    case 'P':
    case 'S':
        // StoredMsgEditorRequest gives an SMS its text as the body.
        if (services.Editor)
            services.Editor->OpenModeless(StoredMsgEditorRequest(std::move(msg), row.ID, folder), editorOwner);
        break;
    case 'F':
        if (services.FaxViewer)
            services.FaxViewer->ShowFaxViewer(msg, 1.0, 0, faxOwner);
        break;
    case 'U':
        if (services.SmsDraftEditor)
            (void)services.SmsDraftEditor->EditSMSDraft(row.ID, smsOwner);
        break;
    default:
        break;
    }
}
