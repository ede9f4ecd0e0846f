/*
 * Builds, stores, exports and prints the message of an editor window that it reaches only through
 * IEditorStoreHost. For an e-mail, each command takes a context from the host and has
 * CollectMessage fill a record, which then goes to the message builder, the file writer or the
 * printing code. Storing fills the caller's record in place, while export and print work on
 * copies. Text messages are exported and printed straight from the edited record. The result of a
 * store goes out both as a return value and through the signals stored and refused.
 */
#include "FormDHTMLEdStore.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXPrinter.h"
#include "EditorSave.h"
#include "FileHelpers.h"
#include "HourglassCursor.h"
#include "HtmlEditControl.h"
#include "IdMessage.h"
#include "MailPrint.h"
#include "MySqlLayer.h"
#include "PrintQueues.h"
#include "SmsPrint.h"
#include "SmsTextFile.h"
#include "TextQt.h"

#include <QPrinter>

#include <algorithm>
#include <optional>

using orv::text::fromWin1252;
using orv::text::toWin1252;


namespace {

// Has to match the constant of the same name in FormDHTMLEdSave.cpp, where the window makes its
// own choices by it.
constexpr int DraftKind = 5;

} // namespace

// `window` is the QObject parent and so deletes this object. The host is held by reference and
// must outlive it.
TEditorStore::TEditorStore(IEditorStoreHost& host, QWidget* window) : QObject(window), m_host(host), m_window(window) {}

// Defined here because the header only forward-declares TIdMessage, and unique_ptr needs the full
// type to delete it.
TEditorStore::~TEditorStore() = default;

// --- Storing ---------------------------------------------------------------------------------------

TOutgoingMailContext TEditorStore::outgoingContext()
{
    // Made anew for each build, so the list of inserted images is the one the body control holds
    // at that moment.
    TOutgoingMailContext context;
    context.Conn = SharedMySQLClient();
    context.InsertedImages = m_host.bodyControl().insertedImages();
    return context;
}

void TEditorStore::refuseSave(TMailRow state)
{
    // The signal comes before the box, so the window has already disabled its send and save
    // commands while the box is open.
    emit refused();
    AppMessageBox(state == TMailRow::Vanished ? VanishedSaveText : ReadOnlySaveText, MsgBoxFlags::Error, m_window);
}

// The steps are collect, check the stored row, build, ask about warnings, store. While the main
// window is ending, a refused save returns true although nothing was written, so that the refusal
// does not hold up the end. The stored signal, not the return value, marks a real store.
bool TEditorStore::SaveEditorMessage(TBFSMsg& msg)
{
    // Held in an optional so that the cursor can be taken down before each box and put back with
    // emplace when work goes on.
    std::optional<HourglassCursor> hourglass(std::in_place);
    if (!m_host.CollectMessage(msg))
        return false;
    const TEditorStoreContext context = m_host.storeContext();
    // Overrides what the caller set: mnvcFileSaveClick passes its copy with the flag on, even for
    // this kind.
    if (context.EditKind == DraftKind)
        msg.InElaborazione = false;
    const bool aborting = context.Aborting;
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
        // The message built by an earlier save is released here, once the row is known to be
        // writable, and the new one is kept after the method returns.
        m_outIdMsg = std::make_unique<TIdMessage>();
        const bool hard = context.HardNotification;
        // An ID of 0 or less marks a message without a row. It is built from the source message,
        // while a stored one is rebuilt under its own ID.
        if (msg.ID <= 0)
            BuildOutgoingMessage(*m_outIdMsg, context.SourceIDMsg, context.SourceMailText, hard, warning, msg,
                                 outgoingContext());
        else
            BFSMsgToIdMessageStored(*m_outIdMsg, msg, msg.ID, hard, warning, outgoingContext());
        // When aborting, the question is skipped and the same warning is shown after the store
        // instead, as plain information.
        if (!warning.empty() && !aborting) {
            hourglass.reset();
            if (AppMessageBox(warning + "\r\n\r\nProseguire comunque?", MsgBoxFlags::YesNo, m_window) != MsgBoxAnswer::IDYES)
                return false;
            hourglass.emplace();
        }
        // The row can have changed since the first check, for example while the warning box was
        // waiting for an answer, so the state is tested again.
        if (const TMailRow state = StoreEditorMessage(conn, context.IDCartella, *m_outIdMsg, msg); state != TMailRow::Writable) {
            hourglass.reset();
            refuseSave(state);
            return aborting;
        }
        emit stored();
    } catch (const EOrvanto& e) {
        hourglass.reset();
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
        // Unlike a refusal, an error gives false even while aborting.
        return false;
    }
    hourglass.reset();
    if (aborting && !warning.empty())
        AppMessageBox(warning, MsgBoxFlags::Warning, m_window);
    return true;
}

// --- Salva con nome, Stampa --------------------------------------------------------------------------

void TEditorStore::mnvcFileSaveAsClick()
{
    TBXSaveDialog dialog(m_window);
    const TEditorStoreContext context = m_host.storeContext();
    // The proposed name comes from the edited record for a text message, but from the subject as
    // typed for an e-mail, whose record may be older than the window.
    if (context.Sms) {
        dialog.DefaultExt = QStringLiteral(".txt");
        dialog.Filter = QStringLiteral("*.txt|*.txt");
        dialog.FileName = fromWin1252(SaveAsFileName(m_host.editedMsg().MsgSubject));
    } else {
        dialog.DefaultExt = QStringLiteral(".eml");
        dialog.Filter = fromWin1252(SaveAsMailFilter);
        dialog.FileName = fromWin1252(SaveAsFileName(toWin1252(context.TypedSubject)));
    }
    if (!dialog.Execute())
        return;
    SaveMessageAs(std::filesystem::path(dialog.FileName.toStdString()), dialog.FilterIndex);
}

void TEditorStore::SaveMessageAs(const std::filesystem::path& file, int filterIndex)
{
    const TEditorStoreContext context = m_host.storeContext();
    const TBFSMsg& editMsg = m_host.editedMsg();
    try {
        if (context.Sms) {
            const HourglassCursor hourglass;
            (void)SaveSMSToTextFile(editMsg, file);
            return;
        }
        AnsiString warning;
        {
            // The inner block ends the hourglass before the warning box below opens.
            const HourglassCursor hourglass;
            TBFSMsg copy = editMsg;
            if (!m_host.CollectMessage(copy))
                return;
            // An index outside the four filters is pulled to the nearest one: 0 becomes 1 and 7
            // becomes 4.
            const auto kind = static_cast<TSaveAsKind>(std::clamp(filterIndex, 1, 4));
            // Only the MIME source is built: building turns the HTML's local images into "cid:"
            // parts, which a saved HTML file could not show.
            AnsiString mime;
            if (kind == TSaveAsKind::Mime) {
                TIdMessage idMsg;
                const bool hard = context.HardNotification;
                // There are three origins for the source. A new message is built from the window,
                // a read-only one gives its existing source unchanged, and an editable stored one
                // is rebuilt with the current edits.
                if (context.Opened == 0) {
                    BuildOutgoingMessage(idMsg, context.SourceIDMsg, context.SourceMailText, hard, warning, copy,
                                         outgoingContext());
                    mime = copy.Msg;
                } else if (editMsg.ReadOnly) {
                    mime = context.SourceIDMsg < 1 ? editMsg.Msg : ReadMailText(SharedMySQLClient(), context.SourceIDMsg);
                } else {
                    BFSMsgToIdMessageStored(idMsg, copy, copy.ID, hard, warning, outgoingContext());
                    mime = copy.Msg;
                }
            }
            const std::string bytes =
                SaveAsContents(kind, mime, copy.HtmlBody, copy.CharSet, copy.TextBody, m_host.bodyControl().bodyText());
            // With nothing to write no file is created. The notice is added on a new line after an
            // earlier warning, so both are shown.
            if (bytes.empty())
                warning += (warning.empty() ? "" : "\r\n") + AnsiString(NothingToSaveText);
            else
                SaveStringToFile(bytes, file);
        }
        if (!warning.empty())
            AppMessageBox(warning, MsgBoxFlags::Warning, m_window);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, m_window);
    }
}

void TEditorStore::mnvcFilePrintClick()
{
    // Tested before the print dialog is made, so a system without queues gets a clear message.
    if (orv::fax::printQueues().queueNames().empty()) {
        AppMessageBox("Nessuna stampante definita per questo sistema: impossibile stampare.", MsgBoxFlags::Error,
                      m_window);
        return;
    }
    const TEditorStoreContext context = m_host.storeContext();
    const TBFSMsg& editMsg = m_host.editedMsg();
    if (context.Sms) {
        const auto dialog = PrintDialogFor(m_window);
        if (!dialog->Execute())
            return;
        // A print to file leaves a file name in the chosen printer. Only when that name is empty
        // is the chosen queue made the current one.
        const QPrinter& chosen = dialog->Printer();
        const AnsiString outputFile = toWin1252(chosen.outputFileName().trimmed());
        if (outputFile.empty())
            orv::fax::SelectCurrentPrinter(toWin1252(chosen.printerName()));
        (void)PrintSMS(editMsg, outputFile);
        return;
    }
    // The copy protects the edited record, since collecting overwrites fields and the dates may be
    // cleared below.
    TBFSMsg copy = editMsg;
    if (!m_host.CollectMessage(copy))
        return;
    // A message not yet sent has no dates to print.
    if (context.Opened == 0) {
        copy.DTCreato.clear();
        copy.DTRxTx.clear();
    }
    // Created at the first print and reused by later ones, so its name is set just once.
    if (!DHTMLEditPrint) {
        DHTMLEditPrint = m_host.makeHiddenControl();
        DHTMLEditPrint->setObjectName(QStringLiteral("DHTMLEditPrint"));
        DHTMLEditPrint->setVisible(false);
    }
    const auto dialog = PrintDialogFor(m_window);
    (void)PrintEMail(SharedMySQLClient(), copy, context.IDCartella, m_host.bodyControl(), *DHTMLEditPrint, *dialog);
}
