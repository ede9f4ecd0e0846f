// The e-mail editor's send and save commands: gathering the window into the message record, what
// the store path asks of the window, and the checks made before the window closes.
#include "FormDHTMLEd.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "EditorHtml.h"
#include "EditorSave.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditControl.h"
#include "WebEngineHtmlEditControl.h"
#include "MySqlLayer.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QAction>
#include <QLineEdit>

using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

// An EditKind with this value turns a plain save into save and close, and lets closeToStore skip
// the address checks. FormDHTMLEdStore.cpp defines the same constant for itself, so the two values
// have to change together.
constexpr int DraftKind = 5;

} // namespace

// Menu items and toolbar buttons share one handler each, so both routes set the same flags. Store
// has to exist by now, because its signals are connected here too.
void TFrmDHTMLEd::wireSendSave()
{
    connectItem(mnvcFileSend, [this] { mnvcFileSendClick(); });
    connectItem(btTBSend, [this] { mnvcFileSendClick(); });
    connectItem(mnvcFileSendLater, [this] { mnvcFileSendLaterClick(); });
    connectItem(btTBSendLater, [this] { mnvcFileSendLaterClick(); });
    connectItem(mnvcFileSave, [this] { mnvcFileSaveClick(); });
    connectItem(mnvcFileSaveAs, [this] { Store->mnvcFileSaveAsClick(); });
    connectItem(mnvcFilePrint, [this] { Store->mnvcFilePrintClick(); });
    // Both change flags are dropped together, because CollectMessage treats the message as changed
    // when either Modified or the body control's own dirty flag is set.
    connect(Store, &TEditorStore::stored, this, [this] {
        saveTempFile();
        Modified = false;
        DHTMLEdit1->setDirty(false);
        Saved = true;
    });
    // Hidden actions are left as they are. Saved becomes true on this path as well, so that flag
    // alone does not prove that the message was written.
    connect(Store, &TEditorStore::refused, this, [this] {
        for (QAction* a : {mnvcFileSend, btTBSend, mnvcFileSendLater, btTBSendLater, mnvcFileSave})
            if (a->isVisible())
                a->setEnabled(false);
        Saved = true;
    });
}

// The values are copied at the moment of the call. A caller that shows a box or collects the
// message in between has to ask again to see later changes.
TEditorStoreContext TFrmDHTMLEd::storeContext() const
{
    TEditorStoreContext context;
    context.Opened = Opened;
    context.IDCartella = IDCartella;
    context.SourceIDMsg = SourceIDMsg;
    context.SourceMailText = SourceMailText;
    context.EditKind = EditKind;
    context.Aborting = ModalResult == mrAbort;
    context.HardNotification = mnvcHardNotification->isChecked();
    context.Sms = mode().Sms();
    context.TypedSubject = edSubject->text();
    return context;
}

// MakeHtmlControl, when set, replaces the web engine control here, so a hidden control is of the
// kind that the factory gives.
orv::htmledit::HtmlEditControl* TFrmDHTMLEd::makeHiddenControl()
{
    return MakeHtmlControl ? MakeHtmlControl(this) : new orv::htmledit::WebEngineHtmlEditControl(this);
}

// --- Gathering the message -------------------------------------------------------------------------

bool TFrmDHTMLEd::CollectMessage(TBFSMsg& msg)
{
    // Neither item ticked gives an empty priority, and the low one wins if both are ticked.
    msg.Priority = AnsiString(mnvcPriorityLow->isChecked() ? "B" : mnvcPriorityHigh->isChecked() ? "A" : "");
    // The charset is settled first because the HTML, the plain text and the subject below are all
    // encoded with it.
    const AnsiString charset = CollectCharset();
    msg.CharSet = charset;
    msg.HtmlBody = htmlChecked() ? GetEditorDocumentHTML(*DHTMLEdit1, charset) : AnsiString();
    // The text beside the HTML is plain text like any other: the blanks the page lays out go as blanks.
    msg.TextBody = GetPlainBodyText(*DHTMLEdit1, charset);
    msg.MsgFrom = toWin1252(edFrom->text());
    msg.ReplyTo = toWin1252(edReplyTo->text());
    msg.Organization = toWin1252(edOrganization->text());
    msg.MsgTo = toWin1252(edTo->Text());
    msg.MsgCc = toWin1252(edCc->Text());
    msg.MsgBCc = toWin1252(edBCc->Text());
    // The subject is read twice so that a loss can be detected. If the charset version converted
    // back to UTF-8 equals SubjectUtf8, as "Però" should under ISO-8859-1, the second copy is
    // redundant and is cleared. If they differ, SubjectUtf8 stays and keeps the characters that
    // the charset could not carry.
    msg.MsgSubject = GetEditTextCharset(*edSubject, charset);
    msg.SubjectUtf8 = GetEditTextCharset(*edSubject, "UTF-8");
    if (orv::chars::sameTextAscii(orv::chars::trim(charset), "UTF-8"))
        msg.MsgSubject = GetEditTextCharset(*edSubject, "");
    else if (CharsetToUTF8(msg.MsgSubject, charset) == msg.SubjectUtf8)
        msg.SubjectUtf8.clear();   // the charset holds the whole subject
    // The source, raw body and attachments of an earlier build no longer match the fields just
    // collected, so they must not survive beside them.
    msg.Msg.clear();
    msg.MsgRawBody.clear();
    msg.Attachments.clear();

    TCharsetCheck check;
    check.Charset = charset;
    check.ReadOnly = msg.ReadOnly;
    check.Changed = Modified || DHTMLEdit1->isDirty();
    check.Texts = {msg.TextBody, msg.MsgFrom, msg.ReplyTo, msg.Organization, msg.MsgTo, msg.MsgCc, msg.MsgSubject};
    if (!CharsetWarningNeeded(check))
        return true;
    // Any answer but yes makes the collection fail, yet `msg` has already been overwritten by
    // then. A caller that needs its old content has to pass a copy.
    return AppMessageBox(CharsetWarningText, MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
}

// --- Commands ----------------------------------------------------------------------------------------

void TFrmDHTMLEd::mnvcFileSendClick()
{
    // The flag must be set before the close starts, since closeToStore reads it to decide whether
    // recipients and a subject are required.
    EditMsg.InElaborazione = false;
    CloseWith(mrOk);
}

void TFrmDHTMLEd::mnvcFileSendLaterClick()
{
    // With the flag on, closeToStore checks the "Da" and "Rispondi a" rows but not the recipients,
    // so a message without an addressee can be put aside.
    EditMsg.InElaborazione = true;
    CloseWith(mrOk);
}

void TFrmDHTMLEd::mnvcFileSaveClick()
{
    EditMsg.InElaborazione = true;
    // The save works on a copy, so a declined question or a failed store leaves the fields of
    // EditMsg as they were.
    TBFSMsg copy = EditMsg;
    if (!Store->SaveEditorMessage(copy))
        return;
    // The ID given to a new message is carried back. Without it the next save would again find an
    // ID of 0 or less and store a second message.
    if (EditMsg.ID <= 0)
        EditMsg.ID = copy.ID;
    // The message is already stored here. For this kind closeToStore just collects the window into
    // EditMsg and does not store again.
    if (EditKind == DraftKind) {
        EditMsg.InElaborazione = false;
        CloseWith(mrOk);
    }
}

// --- Closing -----------------------------------------------------------------------------------------

void TFrmDHTMLEd::showRow(std::size_t row)
{
    // isVisibleTo ignores whether the window itself is on screen, so a row counts as shown by its
    // own state and that of the parents below the window.
    if (mnvcViewFields[row]->isChecked() && pnRows[row]->isVisibleTo(this))
        return;
    // The tick is set before the handler runs, so that the handler finds the new state.
    mnvcViewFields[row]->setChecked(true);
    mnvcViewFieldClick(row);
}

// Checks one row and, on failure, leads the user to it. The row is shown before the focus is set,
// because a hidden widget cannot take it. A QLineEdit also loses its read-only state so that the
// address can be corrected, while a field of another type is just focused.
bool TFrmDHTMLEd::checkAddressRow(std::size_t row, QWidget* field, const QString& text, const char* caption,
                                  bool internal, const TArAccountInterni& internalAddresses)
{
    AnsiString error;
    if (CheckAddressField(toWin1252(text), internal, internalAddresses, error))
        return true;
    AppMessageBox(AnsiString("Campo \"") + caption + "\" non corretto." + error, MsgBoxFlags::Error, this);
    showRow(row);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setReadOnly(false);
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

// The checks run from general to specific: document loaded, no backup, then the branch for
// templates, for drafts, or for ordinary messages. Only the last one stores anything here.
bool TFrmDHTMLEd::closeToStore()
{
    // A load in progress holds the close back until it ends (closeEvent); a document still not
    // loaded then never will be.
    if (!DocumentLoaded) {
        AppMessageBox("Il testo del messaggio non è stato caricato in tempo: impossibile chiudere.", MsgBoxFlags::Error,
                      this);
        return false;
    }
    TMySQLClient* conn = SharedMySQLClient();
    // Without a database (a template edited before the program connects) nothing can be backing up.
    if (conn && IsBackupRunning(conn)) {
        AppMessageBox("Backup in esecuzione: e' necessario attendere il completamento dell'operazione",
                      MsgBoxFlags::Error, this);
        return false;
    }
    // This branch has to stay ahead of the account queries below, because a template may be edited
    // while `conn` is null. It fills the body in the chosen format and clears the other one, so
    // the two never disagree.
    if (TemplateMode != 0) {
        const AnsiString charset = CollectCharset();
        if (htmlChecked()) {
            EditMsg.HtmlBody = GetEditorDocumentHTML(*DHTMLEdit1, charset);
            EditMsg.TextBody.clear();
        } else {
            EditMsg.HtmlBody.clear();
            EditMsg.TextBody = GetPlainBodyText(*DHTMLEdit1, charset);
        }
        return true;
    }
    if (EditKind == DraftKind)
        return CollectMessage(EditMsg);

    const bool internal = IsInternalEMailAccount(conn, EditMsg.IDAccount);
    TArAccountInterni internalAddresses;
    LeggiAccountInterni(conn, InternalAccounts::AllButRedirected, internalAddresses);
    // The || chain stops at the first wrong row, so the user sees one box and the focus stays on
    // that row.
    if (!checkAddressRow(RowFrom, edFrom, edFrom->text(), "Da", internal, internalAddresses)
        || !checkAddressRow(RowReplyTo, edReplyTo, edReplyTo->text(), "Rispondi a", internal, internalAddresses))
        return false;
    // Recipients and subject matter only for a message that goes out now.
    if (!EditMsg.InElaborazione) {
        if (orv::chars::isBlankText(toWin1252(edTo->Text())) && orv::chars::isBlankText(toWin1252(edCc->Text()))
            && orv::chars::isBlankText(toWin1252(edBCc->Text()))) {
            AppMessageBox("Il campo \"A\" è necessario.", MsgBoxFlags::Error, this);
            showRow(RowTo);
            edTo->setFocus(Qt::OtherFocusReason);
            return false;
        }
        if (!checkAddressRow(RowTo, edTo, edTo->Text(), "A", internal, internalAddresses)
            || !checkAddressRow(RowCc, edCc, edCc->Text(), "Cc", internal, internalAddresses)
            || !checkAddressRow(RowBcc, edBCc, edBCc->Text(), "Ccn", internal, internalAddresses))
            return false;
        // A missing subject is a question, not an error. The row is shown before asking, so the
        // user sees which field is meant.
        if (edSubject->text().trimmed().isEmpty()) {
            showRow(RowSubject);
            if (AppMessageBox("Il campo \"Oggetto\" non risulta compilato: proseguire comunque?", MsgBoxFlags::YesNo,
                              this) != MsgBoxAnswer::IDYES) {
                edSubject->setFocus(Qt::OtherFocusReason);
                return false;
            }
        }
    }
    // EditMsg itself is passed, so the collected fields and a new ID end up in it.
    return Store->SaveEditorMessage(EditMsg);
}
