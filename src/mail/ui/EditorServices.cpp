#include "EditorServices.h"

#include "AppMessageBox.h"
#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "FormDHTMLEd.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditControl.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QCoreApplication>
#include <QPointer>

using orv::services::TEditorCloseReport;
using orv::services::TEditorOutcome;
using orv::services::TMsgEditorRequest;

namespace {

constexpr const char* NotAvailableText = "Funzione non disponibile in questa installazione.";

// The window on a stored message or a file's message, read-only for now (see the class comment).
TFrmDHTMLEd* openStored(const TMsgEditorRequest& request, TBFSMsg& record, QWidget* owner)
{
    record = request.Msg;
    record.ReadOnly = true;
    return new TFrmDHTMLEd(1, request.FolderID, record, request.RecordOnly, request.MsgID, &record, 0, true, owner);
}

} // namespace

TEditorCloseReport TMsgEditorService::ShowModal(const TMsgEditorRequest& request, QWidget* owner)
{
    TEditorCloseReport closedItself;
    closedItself.Outcome = TEditorOutcome::ClosedItself;
    if (!request.Opened) {
        AppMessageBox(NotAvailableText, MsgBoxFlags::Information, owner);
        return closedItself;
    }
    TBFSMsg record;
    QPointer<TFrmDHTMLEd> window = openStored(request, record, owner);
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
    if (!request.Opened) {
        AppMessageBox(NotAvailableText, MsgBoxFlags::Information, owner);
        return;
    }
    TBFSMsg record;
    TFrmDHTMLEd* window = openStored(request, record, owner);
    // The owner frees the window on its close report; without one it frees itself.
    if (!owner)
        window->setAttribute(Qt::WA_DeleteOnClose);
    if (window->Aborted) {
        window->close();
        return;
    }
    std::erase_if(m_open, [](const QPointer<TFrmDHTMLEd>& w) { return w.isNull(); });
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
        QCoreApplication::processEvents();
    }
    std::erase_if(m_open, [](const QPointer<TFrmDHTMLEd>& w) { return w.isNull() || !w->isVisible(); });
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
