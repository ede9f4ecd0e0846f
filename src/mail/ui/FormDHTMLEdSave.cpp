// The e-mail editor's send and save: gathering the window into the message record, storing it,
// "Salva con nome...", "Stampa", and the checks made before the window closes.
#include "FormDHTMLEd.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "EditorSave.h"
#include "EditorTempFile.h"
#include "FileHelpers.h"
#include "HourglassCursor.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditControl.h"
#include "IdMessage.h"
#include "MailPrint.h"
#include "BXPrinter.h"
#include "WebEngineHtmlEditControl.h"
#include "MySqlLayer.h"
#include "PrintQueues.h"
#include "SmsPrint.h"
#include "SmsTextFile.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QAction>
#include <QLineEdit>
#include <QPrinter>

#include <algorithm>
#include <optional>

using orv::text::fromWin1252;
using orv::text::toWin1252;

std::function<std::unique_ptr<TBXPrintDialog>(QWidget*)> TFrmDHTMLEd::MakePrintDialog;

namespace {

constexpr int DraftKind = 5;

} // namespace

void TFrmDHTMLEd::wireSendSave()
{
    connectItem(mnvcFileSend, [this] { mnvcFileSendClick(); });
    connectItem(btTBSend, [this] { mnvcFileSendClick(); });
    connectItem(mnvcFileSendLater, [this] { mnvcFileSendLaterClick(); });
    connectItem(btTBSendLater, [this] { mnvcFileSendLaterClick(); });
    connectItem(mnvcFileSave, [this] { mnvcFileSaveClick(); });
    connectItem(mnvcFileSaveAs, [this] { mnvcFileSaveAsClick(); });
    connectItem(mnvcFilePrint, [this] { mnvcFilePrintClick(); });
}

TOutgoingMailContext TFrmDHTMLEd::outgoingContext() const
{
    TOutgoingMailContext context;
    context.Conn = SharedMySQLClient();
    context.InsertedImages = DHTMLEdit1->insertedImages();
    return context;
}

// --- Gathering the message -------------------------------------------------------------------------

bool TFrmDHTMLEd::CollectMessage(TBFSMsg& msg)
{
    msg.Priority = mnvcPriorityLow->isChecked() ? "B" : mnvcPriorityHigh->isChecked() ? "A" : "";
    const AnsiString charset = CollectCharset();
    msg.CharSet = charset;
    msg.HtmlBody = htmlChecked() ? GetEditorDocumentHTML(*DHTMLEdit1, charset) : AnsiString();
    msg.TextBody = GetDHTMLBodyText(*DHTMLEdit1, charset);
    msg.MsgFrom = toWin1252(edFrom->text());
    msg.ReplyTo = toWin1252(edReplyTo->text());
    msg.Organization = toWin1252(edOrganization->text());
    msg.MsgTo = toWin1252(edTo->Text());
    msg.MsgCc = toWin1252(edCc->Text());
    msg.MsgBCc = toWin1252(edBCc->Text());
    msg.MsgSubject = GetEditTextCharset(*edSubject, charset);
    msg.SubjectUtf8 = GetEditTextCharset(*edSubject, "UTF-8");
    if (orv::chars::sameTextAscii(orv::chars::trim(charset), "UTF-8"))
        msg.MsgSubject = GetEditTextCharset(*edSubject, "");
    else if (msg.SubjectUtf8 == msg.MsgSubject)
        msg.SubjectUtf8.clear();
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
    return AppMessageBox(CharsetWarningText, MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
}

// --- Storing ---------------------------------------------------------------------------------------

void TFrmDHTMLEd::refuseSave(TMailRow state)
{
    for (QAction* a : {mnvcFileSend, btTBSend, mnvcFileSendLater, btTBSendLater, mnvcFileSave})
        if (a->isVisible())
            a->setEnabled(false);
    Saved = true;
    AppMessageBox(state == TMailRow::Vanished ? VanishedSaveText : ReadOnlySaveText, MsgBoxFlags::Error, this);
}

bool TFrmDHTMLEd::SaveEditorMessage(TBFSMsg& msg)
{
    std::optional<HourglassCursor> hourglass(std::in_place);
    if (!CollectMessage(msg))
        return false;
    if (EditKind == DraftKind)
        msg.InElaborazione = false;
    const bool aborting = ModalResult == mrAbort;
    AnsiString warning;
    try {
        TMySQLClient* conn = SharedMySQLClient();
        // Read first so that nothing is asked about a message that can no longer be saved; the
        // statements that write hold only while the row is still writable.
        if (!msg.ReadOnly && msg.ID > 0) {
            if (const TMailRow state = MailRowState(conn, msg.ID); state != TMailRow::Writable) {
                hourglass.reset();
                refuseSave(state);
                return aborting;
            }
        }
        m_outIdMsg = std::make_unique<TIdMessage>();
        const bool hard = mnvcHardNotification->isChecked();
        if (msg.ID <= 0)
            BuildOutgoingMessage(*m_outIdMsg, SourceIDMsg, SourceMailText, hard, warning, msg, outgoingContext());
        else
            BFSMsgToIdMessageStored(*m_outIdMsg, msg, msg.ID, hard, warning, outgoingContext());
        if (!warning.empty() && !aborting) {
            hourglass.reset();
            if (AppMessageBox(warning + "\r\n\r\nProseguire comunque?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
                return false;
            hourglass.emplace();
        }
        if (const TMailRow state = StoreEditorMessage(conn, IDCartella, *m_outIdMsg, msg); state != TMailRow::Writable) {
            hourglass.reset();
            refuseSave(state);
            return aborting;
        }
        saveTempFile();
        Modified = false;
        DHTMLEdit1->setDirty(false);
        Saved = true;
    } catch (const EOrvanto& e) {
        hourglass.reset();
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
        return false;
    }
    hourglass.reset();
    if (aborting && !warning.empty())
        AppMessageBox(warning, MsgBoxFlags::Warning, this);
    return true;
}

// --- Commands ----------------------------------------------------------------------------------------

void TFrmDHTMLEd::mnvcFileSendClick()
{
    EditMsg.InElaborazione = false;
    CloseWith(mrOk);
}

void TFrmDHTMLEd::mnvcFileSendLaterClick()
{
    EditMsg.InElaborazione = true;
    CloseWith(mrOk);
}

void TFrmDHTMLEd::mnvcFileSaveClick()
{
    EditMsg.InElaborazione = true;
    TBFSMsg copy = EditMsg;
    if (!SaveEditorMessage(copy))
        return;
    if (EditMsg.ID <= 0)
        EditMsg.ID = copy.ID;
    if (EditKind == DraftKind) {
        EditMsg.InElaborazione = false;
        CloseWith(mrOk);
    }
}

void TFrmDHTMLEd::mnvcFileSaveAsClick()
{
    TBXSaveDialog dialog(this);
    if (mode().Sms()) {
        dialog.DefaultExt = QStringLiteral(".txt");
        dialog.Filter = QStringLiteral("*.txt|*.txt");
        dialog.FileName = fromWin1252(SaveAsFileName(EditMsg.MsgSubject));
    } else {
        dialog.DefaultExt = QStringLiteral(".eml");
        dialog.Filter = fromWin1252(SaveAsMailFilter);
        dialog.FileName = fromWin1252(SaveAsFileName(toWin1252(edSubject->text())));
    }
    if (!dialog.Execute())
        return;
    SaveMessageAs(std::filesystem::path(dialog.FileName.toStdString()), dialog.FilterIndex);
}

void TFrmDHTMLEd::SaveMessageAs(const std::filesystem::path& file, int filterIndex)
{
    try {
        if (mode().Sms()) {
            const HourglassCursor hourglass;
            (void)SaveSMSToTextFile(EditMsg, file);
            return;
        }
        AnsiString warning;
        {
            const HourglassCursor hourglass;
            TBFSMsg copy = EditMsg;
            if (!CollectMessage(copy))
                return;
            const auto kind = static_cast<TSaveAsKind>(std::clamp(filterIndex, 1, 4));
            // Only the MIME source is built: building turns the HTML's local images into "cid:"
            // parts, which a saved HTML file could not show.
            AnsiString mime;
            if (kind == TSaveAsKind::Mime) {
                TIdMessage idMsg;
                const bool hard = mnvcHardNotification->isChecked();
                if (Opened == 0) {
                    BuildOutgoingMessage(idMsg, SourceIDMsg, SourceMailText, hard, warning, copy, outgoingContext());
                    mime = copy.Msg;
                } else if (readOnly()) {
                    mime = SourceIDMsg < 1 ? EditMsg.Msg : ReadMailText(SharedMySQLClient(), SourceIDMsg);
                } else {
                    BFSMsgToIdMessageStored(idMsg, copy, copy.ID, hard, warning, outgoingContext());
                    mime = copy.Msg;
                }
            }
            const std::string bytes =
                SaveAsContents(kind, mime, copy.HtmlBody, copy.CharSet, copy.TextBody, DHTMLEdit1->bodyText());
            if (bytes.empty())
                warning += (warning.empty() ? "" : "\r\n") + AnsiString(NothingToSaveText);
            else
                SaveStringToFile(bytes, file);
        }
        if (!warning.empty())
            AppMessageBox(warning, MsgBoxFlags::Warning, this);
    } catch (const EOrvanto& e) {
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
    }
}

void TFrmDHTMLEd::mnvcFilePrintClick()
{
    if (orv::fax::printQueues().queueNames().empty()) {
        AppMessageBox("Nessuna stampante definita per questo sistema: impossibile stampare.", MsgBoxFlags::Error, this);
        return;
    }
    if (mode().Sms()) {
        const auto dialog = MakePrintDialog ? MakePrintDialog(this) : std::make_unique<TBXPrintDialog>(this);
        if (!dialog->Execute())
            return;
        const QPrinter& chosen = dialog->Printer();
        const AnsiString outputFile = toWin1252(chosen.outputFileName().trimmed());
        if (outputFile.empty())
            orv::fax::SelectCurrentPrinter(toWin1252(chosen.printerName()));
        (void)PrintSMS(EditMsg, outputFile);
        return;
    }
    TBFSMsg copy = EditMsg;
    if (!CollectMessage(copy))
        return;
    // A message not yet sent has no dates to print.
    if (Opened == 0) {
        copy.DTCreato.clear();
        copy.DTRxTx.clear();
    }
    if (!DHTMLEditPrint) {
        DHTMLEditPrint = MakeHtmlControl ? MakeHtmlControl(this) : new orv::htmledit::WebEngineHtmlEditControl(this);
        DHTMLEditPrint->setObjectName(QStringLiteral("DHTMLEditPrint"));
        DHTMLEditPrint->setVisible(false);
    }
    if (MakePrintDialog) {
        const auto dialog = MakePrintDialog(this);
        (void)PrintEMail(SharedMySQLClient(), copy, IDCartella, *DHTMLEdit1, *DHTMLEditPrint, *dialog);
    } else {
        PrintEMail(SharedMySQLClient(), copy, IDCartella, *DHTMLEdit1, *DHTMLEditPrint);
    }
}

// --- Closing -----------------------------------------------------------------------------------------

void TFrmDHTMLEd::showRow(std::size_t row)
{
    if (mnvcViewFields[row]->isChecked() && pnRows[row]->isVisibleTo(this))
        return;
    mnvcViewFields[row]->setChecked(true);
    mnvcViewFieldClick(row);
}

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
    if (TemplateMode != 0) {
        const AnsiString charset = CollectCharset();
        if (htmlChecked()) {
            EditMsg.HtmlBody = GetEditorDocumentHTML(*DHTMLEdit1, charset);
            EditMsg.TextBody.clear();
        } else {
            EditMsg.HtmlBody.clear();
            EditMsg.TextBody = GetDHTMLBodyText(*DHTMLEdit1, charset);
        }
        return true;
    }
    if (EditKind == DraftKind)
        return CollectMessage(EditMsg);

    const bool internal = IsInternalEMailAccount(conn, EditMsg.IDAccount);
    TArAccountInterni internalAddresses;
    LeggiAccountInterni(conn, InternalAccounts::AllButRedirected, internalAddresses);
    if (!checkAddressRow(RowFrom, edFrom, edFrom->text(), "Da", internal, internalAddresses)
        || !checkAddressRow(RowReplyTo, edReplyTo, edReplyTo->text(), "Rispondi a", internal, internalAddresses))
        return false;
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
        if (edSubject->text().trimmed().isEmpty()) {
            showRow(RowSubject);
            if (AppMessageBox("Il campo \"Oggetto\" non risulta compilato: proseguire comunque?", MsgBoxFlags::YesNo,
                              this) != MsgBoxAnswer::IDYES) {
                edSubject->setFocus(Qt::OtherFocusReason);
                return false;
            }
        }
    }
    return SaveEditorMessage(EditMsg);
}
