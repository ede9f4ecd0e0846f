#include "EditorServices.h"

#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "EventWait.h"
#include "FormDHTMLEd.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditControl.h"
#include "ScreenFit.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

using orv::services::TEditorCloseReport;
using orv::services::TEditorOutcome;
using orv::services::TMsgEditorRequest;

namespace {

// The records a window reads while it is created: the stored or prepared message and, when
// composing, the message answered.
struct TEditorRecords {
    TBFSMsg record;
    std::optional<TBFSMsg> source;
};

TFrmDHTMLEd* openEditor(const TMsgEditorRequest& request, TEditorRecords& records, QWidget* owner)
{
    records.record = request.Msg;
    if (request.Opened)
        return new TFrmDHTMLEd(1, request.FolderID, records.record, request.RecordOnly, request.MsgID,
                               &records.record, 0, true, owner);
    records.source = request.Source;
    return new TFrmDHTMLEd(0, request.FolderID, records.record, 0, request.MsgID,
                           records.source ? &*records.source : nullptr, request.EditKind, true, owner);
}

} // namespace

TEditorCloseReport TMsgEditorService::ShowModal(const TMsgEditorRequest& request, QWidget* owner)
{
    TEditorCloseReport closedItself;
    closedItself.Outcome = TEditorOutcome::ClosedItself;
    TEditorRecords records;
    QPointer<TFrmDHTMLEd> window = openEditor(request, records, owner);
    if (window->Aborted) {
        delete window.data();
        return closedItself;
    }
    const int result = window->ShowModal();
    if (!window) {
        TEditorCloseReport gone;
        gone.ModalResult = result;
        return gone;
    }
    TEditorCloseReport report = window->CloseReport();
    delete window.data();
    return report;
}

void TMsgEditorService::OpenModeless(const TMsgEditorRequest& request, QWidget* owner)
{
    TEditorRecords records;
    TFrmDHTMLEd* window = openEditor(request, records, owner);
    // The owner frees the window on its close report; without one it frees itself.
    if (!owner)
        window->setAttribute(Qt::WA_DeleteOnClose);
    if (window->Aborted) {
        window->close();
        return;
    }
    std::erase_if(m_open, [](const QPointer<TFrmDHTMLEd>& w) { return w.isNull(); });
    // Several editors open at once lie one below the other, each title in sight and each whole on
    // the screen.
    const auto shown = std::find_if(m_open.rbegin(), m_open.rend(),
                                    [](const QPointer<TFrmDHTMLEd>& w) { return w->isVisible() && !w->isMaximized(); });
    if (shown != m_open.rend() && !window->isMaximized() && !(window->windowState() & Qt::WindowMaximized))
        orv::ui::placeCascaded(*window, **shown);
    m_open.emplace_back(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void TMsgEditorService::CloseEditors()
{
    const auto open = m_open;
    for (const QPointer<TFrmDHTMLEd>& window : open) {
        if (!window || !window->isVisible())
            continue;
        window->CloseWith(TFrmDHTMLEd::mrAbort);
        orv::events::letEventsThrough();
    }
    std::erase_if(m_open, [](const QPointer<TFrmDHTMLEd>& w) { return w.isNull() || !w->isVisible(); });
}

bool TMsgEditorService::SettleEditorsBeforeLogin()
{
    const auto open = m_open;
    for (const QPointer<TFrmDHTMLEd>& window : open) {
        if (!window || !window->isVisible() || !window->HasUnsavedChanges())
            continue;
        // As the user's own close: the question has Annulla, which keeps the window open.
        window->CloseWith(TFrmDHTMLEd::mrCancel);
        // Its close report is handled while its writer is still the current user.
        orv::events::letEventsThrough();
        if (window && window->isVisible())
            return false;
    }
    return true;
}

std::optional<TTemplateEditorResult> TTemplateEditorService::EditTemplate(int editKind, const TBFSMsg& msg,
                                                                          const AnsiString& caption, QWidget* owner)
{
    TBFSMsg record = msg;
    QPointer<TFrmDHTMLEd> window = new TFrmDHTMLEd(1, 0, record, editKind, 0, &record, 0, false, owner);
    // Modes 7, 8 and 9 name themselves; the template windows name the others.
    if (!caption.empty() && editKind != 7 && editKind != 8 && editKind != 9)
        window->setWindowTitle(orv::text::fromWin1252(caption));
    const int result = window->ShowModal();
    std::optional<TTemplateEditorResult> answer;
    if (window && result == TFrmDHTMLEd::mrOk) {
        TTemplateEditorResult r;
        r.To = orv::chars::trim(orv::text::toWin1252(window->edTo->Text()));
        r.Cc = orv::chars::trim(orv::text::toWin1252(window->edCc->Text()));
        r.SubjectUtf8 = window->SubjectText("UTF-8");
        r.HtmlBody = window->EditMsg.HtmlBody;
        r.TextBody = window->EditMsg.TextBody;
        r.CharSet = window->EditMsg.CharSet;
        r.InsertedImages = window->DHTMLEdit1->insertedImages();
        answer = std::move(r);
    }
    delete window.data();
    return answer;
}
