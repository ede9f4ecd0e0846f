/*
 * Turns service requests for a fax or an SMS into calls on the main window's FaxSms object. Both
 * paths first check that the owner is the main window, then convert the destinations with the same
 * helper and pass on FaxSms's own result.
 */
#include "MainMsgComposer.h"

#include "FaxDocs.h"
#include "FormMain.h"
#include "FormMainFaxSms.h"

namespace {

orv::fax::TArFaxDest faxDests(const std::vector<orv::services::TComposeDest>& given)
{
    orv::fax::TArFaxDest dests;
    for (const orv::services::TComposeDest& d : given)
        dests.push_back({d.Number, d.Label, d.Recipient, d.Attention});
    return dests;
}

} // namespace

bool TMainMsgComposer::NewFax(const orv::services::TNewFaxRequest& request, QWidget* owner)
{
    auto* main = qobject_cast<TFrmMain*>(owner);
    // The cast also gives null for a null owner, so that case returns false too.
    if (!main)
        return false;
    // The first document is the fax itself, the others go with it.
    AnsiString document;
    TArFaxAttach attachments;
    for (std::size_t i = 0; i < request.Documents.size(); ++i) {
        // With documents A, B, C, A becomes the fax and B and C the attachments; with none, both
        // stay empty.
        if (i == 0) {
            document = request.Documents[i];
            continue;
        }
        TFaxAttach a;
        ClearFaxAttach(a);
        a.FileName = request.Documents[i];
        attachments.push_back(a);
    }
    return main->FaxSms->NewFax(request.AccountID, document, {}, request.LumaqIDPra, request.LumaqIDDB,
                        faxDests(request.Destinations), attachments);
}

bool TMainMsgComposer::NewSMS(const orv::services::TNewSmsRequest& request, QWidget* owner)
{
    auto* main = qobject_cast<TFrmMain*>(owner);
    if (!main)
        return false;
    return main->FaxSms->NewSMS(0, -1, {}, request.LumaqIDPra, request.LumaqIDDB, faxDests(request.Destinations), false,
                        request.Text, {}, request.AccountID);
}
