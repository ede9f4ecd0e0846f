// The commands of the main window on the listed messages: move, copy, route and delete, the
// processed flag, and the commands on the current message and the selection around it.

#include "FormMainMsgCommands.h"

#include "FormMain.h"
#include "MainCommandHost.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "ChosenPrinter.h"
#include "CommandAction.h"
#include "CurrentUser.h"
#include "EventWait.h"
#include "FaxJobPrint.h"
#include "Folders.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "FormDlInputBox.h"
#include "FormDlSendHardNotification.h"
#include "FormDlSpostaMsg.h"
#include "FormMsgVirtualFolders.h"
#include "HourglassCursor.h"
#include "KeptStatus.h"
#include "IBookPicker.h"
#include "IContactEditor.h"
#include "IdMessage.h"
#include "IScanWindow.h"
#include "ListViewItems.h"
#include "MainCommands.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MoveCopyMsgs.h"
#include "MsgCommands.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "ProcessedFlag.h"
#include "PromptBoxes.h"
#include "RoutingRuleGrids.h"
#include "RoutingRules.h"
#include "ServerConnection.h"
#include "TextChars.h"
#include "TextQt.h"
#include "VirtualFolders.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

using namespace orv::mainwin;
using orv::services::appServices;
using orv::services::hasService;
using orv::services::TService;
using orv::routing::TMoveMode;

namespace {

// The destination of the last move or copy that went to one folder, offered by the next one.
std::int32_t lastDestination = 0;

// The message of grid row `row` (from 1) of `list`; -1 when the row lies outside it.
std::int32_t msgIDAt(const TArIDMsg& list, int row)
{
    // Grid rows count from 1 and the list from 0, so row 3 reads list[2]. The test for row >= 1
    // stands first because a negative row cast to size_t would become a huge index. With five
    // messages, row 5 gives list[4] and row 6 gives -1.
    return row >= 1 && static_cast<std::size_t>(row) <= list.size() ? list[static_cast<std::size_t>(row - 1)].ID : -1;
}

// The handlers below compare this one letter with 'F', 'S' and 'P'. An empty type gives '\0',
// which matches none of them, so front() is not called on an empty string.
char kindOf(const TBFSMsg& msg)
{
    return msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
}

} // namespace

// The form is the QObject parent and so deletes this object together with its other children. The
// two references are held without ownership and must outlive the commands.
TMainMsgCommands::TMainMsgCommands(TFrmMain& form, IMainCommandHost& host)
    : QObject(&form), m_form(form), m_host(host)
{
    // Finds a window item by its object name and ties it to a handler. A name that is not found,
    // or an item that is not a TCommandAction, is passed over in silence, so renaming an item in
    // the window disconnects its command without an error. The handler comes as a member pointer,
    // which lets a menu item and a tool bar button share one.
    const auto command = [this](const char* name, void (TMainMsgCommands::*slot)(), std::function<bool()> available) {
        auto* a = qobject_cast<TCommandAction*>(m_form.findChild<QAction*>(QString::fromLatin1(name)));
        if (!a)
            return;
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, slot] { (this->*slot)(); }));
        // The condition is handed over as a function. The address book, routing rule and scan
        // handlers still test their services themselves before using them, so they do not rely on
        // the item being disabled.
        a->SetAvailable(std::move(available));
    };
    // A command whose window no part of this program provides stays disabled.
    const auto bookWindows = [] { return hasService(TService::BookPicker) && hasService(TService::ContactEditor); };
    const auto caseLink = [] { return hasService(TService::CaseFileLink); };
    // Both windows are required here, since the handler goes from the choice of the book straight
    // to the contact editor.
    command("mnvcMsgAddToRubrica", &TMainMsgCommands::mnvcMsgAddToRubricaClick, bookWindows);
    command("mnvcMsgAddInstrada", &TMainMsgCommands::mnvcMsgAddInstradaClick,
            [] { return orv::routing::ruleEditors() != nullptr; });
    command("mnvcMsgSetVirtualFolders", &TMainMsgCommands::mnvcMsgSetVirtualFoldersClick, {});
    command("mnvcMsgGoToRealMsg", &TMainMsgCommands::mnvcMsgGoToRealMsgClick, {});
    command("mnvcMsgSetLumaqPra", &TMainMsgCommands::mnvcMsgSetLumaqPraClick, caseLink);
    // The tool bar button runs the same handler as the menu item and has the same condition.
    command("btMsgSetLumaqPra", &TMainMsgCommands::mnvcMsgSetLumaqPraClick, caseLink);
    command("mnvcMsgSetFaxSender", &TMainMsgCommands::mnvcMsgSetFaxSenderClick, {});
    command("mnvcMsgSetSMSSender", &TMainMsgCommands::mnvcMsgSetSMSSenderClick, {});
    command("mnvcMsgSetFaxSubject", &TMainMsgCommands::mnvcMsgSetFaxSubjectClick, {});
    command("mnvcMsgStampaRappFax", &TMainMsgCommands::mnvcMsgStampaRappFaxClick, {});
    command("mnvcMsgScanVirus", &TMainMsgCommands::mnvcMsgScanVirusClick, [] { return hasService(TService::Scan); });
}

// Gives the message only when the list and the preview agree on it. The list may already stand on
// another row than the one the preview loaded, and a command must not act on the wrong data. The
// pointer leads into the preview's own message, so it is good until the preview loads another one;
// handlers copy the ID before they reload the list.
TBFSMsg* TMainMsgCommands::currentCommandMsg(int& folderID)
{
    int msgID = 0;
    if (!m_form.List->GetCurrentMsg(folderID, msgID) || msgID <= 0 || m_form.Preview->CurrentMsg().ID != msgID || m_form.Preview->CurrentMsg().MsgTipo.empty())
        return nullptr;
    return &m_form.Preview->CurrentMsg();
}

// Runs in three steps: a question when the sender's address already belongs to a contact, the
// choice of book and group, then the contact editor filled with the address. Leaving any step ends
// the command.
void TMainMsgCommands::mnvcMsgAddToRubricaClick()
{
    int folder = 0;
    TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn)
        return;
    const char kind = kindOf(*msg);
    // Type 0 means that this kind of message has no sender address a contact could hold, and the
    // command ends without a message.
    const int tipo = SenderRecapitoTipo(kind);
    if (tipo == 0)
        return;
    // The decoded message is passed for kind 'P' alone; for the other kinds the address has to
    // come from the message row.
    const AnsiString address = MsgSenderAddress(*msg, kind == 'P' ? m_form.Preview->DecodedMsg() : nullptr);
    // A known owner does not forbid a second contact, it just asks first, and any answer but Yes
    // ends the command. A sender without an address skips the lookup, and the editor then opens
    // with no address filled in.
    if (!address.empty())
        if (const auto owner = FindRecapitoOwner(conn, tipo, address))
            if (AppMessageBox(RecapitoOwnerQuestion(*owner), MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
                return;
    auto* picker = appServices().BookPicker;
    auto* editor = appServices().ContactEditor;
    if (!picker || !editor)
        return;
    const auto choice = picker->ScegliRubrica(&m_form);
    // No choice and a choice without a valid book are treated alike: the command ends before the
    // editor opens.
    if (!choice || choice->IDRubrica <= 0)
        return;
    orv::services::TContactEditRequest request;
    request.BookID = choice->IDRubrica;
    request.GroupID = choice->IDGruppo;
    request.Kind = choice->TipoContatto;
    request.ParentLabel = AddSenderParentLabel(conn, choice->IDRubrica, choice->IDGruppo);
    if (!address.empty())
        request.Recapiti.push_back({' ', tipo, false, address});
    // The editor's call needs a place for the contact's ID, but nothing here uses the ID or the
    // result afterwards.
    std::int32_t contactID = -1;
    (void)editor->EditContatto(request, contactID, &m_form);
}

// Adds a rule to the account that received the message. The account's whole rule list is read, the
// editor changes it in memory, and the same list is written back.
void TMainMsgCommands::mnvcMsgAddInstradaClick()
{
    int folder = 0;
    TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    IRoutingRuleEditors* editors = orv::routing::ruleEditors();
    if (!msg || !conn || !editors)
        return;
    const char kind = kindOf(*msg);
    // Kinds that have no routing rules yield no account kind, and the command ends here without a
    // message.
    const auto accountKind = RuleAccountKind(kind);
    if (!accountKind)
        return;
    const AnsiString sender = MsgSenderAddress(*msg, kind == 'P' ? m_form.Preview->DecodedMsg() : nullptr);
    // The account and the kind are held in locals because the save at the end needs them after a
    // dialog, while msg points to the preview's message, which can be replaced.
    const std::int32_t accountID = msg->IDAccount;
    const TRuleAccount account = ReadRuleAccount(conn, *accountKind, accountID);
    // An empty text means that the account accepts rules. Otherwise the reason is shown and the
    // rules are not even read.
    if (const AnsiString refusal = RuleAccountRefusal(account.State); !refusal.empty()) {
        AppMessageBox(refusal, MsgBoxFlags::Warning, &m_form);
        return;
    }
    // Every rule of the account is read and written back, also those this user may not see.
    TArInstradamenti rules;
    LeggiInstradamenti(conn, kind, accountID, rules, WithDetails::No, 0);
    TInstradamentoEditRequest request;
    // The source is the inbox below the account's folder. An account without a folder of its own
    // gives 0.
    request.SourceFolder = account.Folder > 0 ? GetSubFolderOfKind(conn, account.Folder, FolderKindInbox) : 0;
    request.Kind = kind;
    request.AccountID = accountID;
    request.Edit = false;
    // A fax rule offers the print settings where the other kinds offer the subject. For 'S' the
    // subject field is labelled as the content.
    request.ShowSubject = kind != 'F';
    request.ShowPrint = kind == 'F';
    request.SubjectLabel = kind == 'S' ? "Contenuto" : "Oggetto";
    request.Caption = AddRuleCaption(*accountKind, account.Name);
    request.MsgFrom = sender;
    request.SelectFolder = folder;
    int rowIndex = -1;
    // The list is saved after an accepted edit alone; a cancelled editor leaves the stored rules
    // untouched, whatever it did to the list in memory.
    if (editors->editInstradamento(&m_form, request, rules, rowIndex))
        SalvaInstradamenti(conn, kind, accountID, rules, 0);
}

void TMainMsgCommands::mnvcMsgSetVirtualFoldersClick()
{
    int folder = 0;
    TMySQLClient* conn = SharedMySQLClient();
    if (!currentCommandMsg(folder) || !conn)
        return;
    // The list is read in chunks. Reading the rest first makes sure that the selected rows are
    // turned into IDs against the complete list.
    m_form.List->completeRead();
    const TVLArrayInteger ids = RowsToMsgIDs(m_form.List->MsgList(), CommandRows(*m_form.List->grListMsg));
    if (ids.empty())
        return;
    // The window deletes itself when it closes, so its result is taken in the finished signal and
    // not after OpenModal. Do not use the pointer after that call.
    auto* window = new TFrmMsgVirtualFolders(ids, &m_form, conn);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A virtual folder lists what is assigned to it: the list follows the change.
    connect(window, &TFrmGeneric::finished, this, [this, window] {
        if (m_form.List->ListKind() == FolderKindVirtual && window->Changed())
            m_form.List->RefreshMsgList(true);
    });
    window->OpenModal();
}

void TMainMsgCommands::mnvcMsgGoToRealMsgClick()
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    // The command has a meaning where the list shows messages that live elsewhere, which is in a
    // virtual folder or under a case. In other lists it does nothing.
    if (!msg || !conn || (m_form.List->ListKind() != FolderKindVirtual && m_form.List->ListKind() != NodeKindCase))
        return;
    const std::int32_t msgID = msg->ID;
    // The folder is read from the database and not taken from the list, because the message may
    // have been moved since the list was filled.
    const std::int32_t real = orv::store::messageFolder(conn, msgID);
    // A message deleted meanwhile has nowhere to go.
    if (real <= 0)
        return;
    // The message can still name a folder whose own row is already gone. That case gets a message
    // to the user, where a missing message is passed over in silence.
    if (!readFolderRow(conn, real)) {
        AppMessageBox("Cartella eliminata da un altro utente.", MsgBoxFlags::Error, &m_form);
        return;
    }
    m_host.ShowInRefilledTree(real, msgID);
}

void TMainMsgCommands::mnvcMsgSetLumaqPraClick()
{
    int folder = 0;
    TBFSMsg* msg = currentCommandMsg(folder);
    if (!msg)
        return;
    // The ID is copied first because msg points into the preview, which the reload below may fill
    // anew. The list is reloaded whatever the link's outcome was, with the same message selected.
    const std::int32_t msgID = msg->ID;
    (void)ShowNotices(LinkMsgToLumaq(folder, &m_form, *msg, m_form.StartRequest().parenthwnd), &m_form);
    m_form.List->LoadMsgList(0, msgID);
}

// Shared by the fax and SMS commands, which differ in the kind they accept and in the prompt. A
// current message of another kind ends the command, so the fax item does nothing on an SMS.
void TMainMsgCommands::renameSender(char kind)
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn || kindOf(*msg) != kind)
        return;
    const AnsiString prompt = kind == 'F' ? "Mittente fax" : "Mittente SMS";
    const std::int32_t msgID = msg->ID;
    const auto value =
        InputBox(&m_form, "Rinomina " + orv::chars::lowerAscii(prompt), prompt, msg->MsgFrom, MsgFromMaxLength);
    // An empty text counts as a cancel here, so a sender cannot be blanked. The subject command
    // below differs: it accepts an empty text.
    if (!value || value->empty())
        return;
    orv::store::storeMessageSender(conn, msgID, *value);
    m_form.List->LoadMsgList(0, msgID);
}

void TMainMsgCommands::mnvcMsgSetFaxSenderClick()
{
    renameSender('F');
}

void TMainMsgCommands::mnvcMsgSetSMSSenderClick()
{
    renameSender('S');
}

// Works on the selected faxes and not just on the current message, which serves to find the folder
// and to restore the selection after the reload.
void TMainMsgCommands::mnvcMsgSetFaxSubjectClick()
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn)
        return;
    const std::int32_t currentID = msg->ID;
    m_form.List->completeRead();
    // The selection may mix kinds of messages. What StoredFaxes returns is all that gets changed,
    // and an empty result ends with a warning.
    const std::vector<TMsgAccount> faxes = StoredFaxes(conn, RowsToMsgIDs(m_form.List->MsgList(), CommandRows(*m_form.List->grListMsg)));
    if (faxes.empty()) {
        AppMessageBox("Nessun fax selezionato da modificare.", MsgBoxFlags::Warning, &m_form);
        return;
    }
    const bool several = faxes.size() > 1;
    AnsiString prompt = "Descrizione/oggetto";
    if (several)
        prompt += " (SELEZIONE MULTIPLA)";
    // A single fax offers its stored subject for editing. Several faxes start from an empty text,
    // since their subjects may differ.
    const AnsiString initial =
        several ? AnsiString()
                : orv::store::messageSubject(conn, faxes.front().ID);
    const auto value = InputBox(&m_form, "Imposta descrizione/oggetto fax", prompt, initial, MsgSubjectMaxLength);
    // No value at all means cancelled. An empty value goes on and stores an empty subject.
    if (!value)
        return;
    // One text is about to replace the subject of several faxes, so the user confirms it once
    // more. A single fax is stored without this question.
    if (several &&
        AppMessageBox(FaxSubjectsQuestion(faxes.size(), *value), MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    bool denied = false;
    {
        // The inner block ends the hourglass before the list is reloaded and the refusal message
        // may open.
        const HourglassCursor busy;
        for (const TMsgAccount& fax : faxes) {
            // The right is tested fax by fax because the selected ones may belong to different
            // accounts. A refused fax is left as it is and the loop goes on; one message after the
            // reload covers all refusals.
            if (!MayModifyInFolder(conn, folder, 'F', fax.IDAccount)) {
                denied = true;
                continue;
            }
            orv::store::storeMessageSubject(conn, fax.ID, *value);
        }
    }
    m_form.List->LoadMsgList(0, currentID);
    if (denied)
        AppMessageBox("Per uno o più dei messaggi selezionati non è stato possibile eseguire l'impostazione\r\nper "
                      "mancanza del permesso di modifica nella cartella in cui si trovano tali messaggi.",
                      MsgBoxFlags::Error, &m_form);
}

void TMainMsgCommands::mnvcMsgStampaRappFaxClick()
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn || kindOf(*msg) != 'F')
        return;
    // Without a job there is no report to print for this fax, and the print dialog does not open.
    std::optional<TArCodaFaxEle> job = FaxReportJob(*msg);
    if (!job)
        return;
    const auto dialog = m_host.NewPrintDialog();
    if (!dialog->Execute())
        return;
    orv::fax::TJobResult result;
    // Database errors go on to the caller. Their clause must stay ahead of the EOrvanto one, which
    // could otherwise take them for a printer failure and end the command with a message box.
    try {
        const HourglassCursor busy;
        result = orv::fax::StampaJobCodaFax(conn, *job, orv::ui::PrinterParamsOf(dialog->Printer()), {},
                                            orv::ui::OutputFileOf(dialog->Printer()));
    } catch (const EMySqlError&) {
        throw;
    } catch (const EOrvanto& e) {
        // A printer that fails or refuses the job is said; the queue stays as it was.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, &m_form);
        return;
    }
    // A fax is marked as printed for the Printed outcome alone. NotPrinted shows its reason if
    // there is one, and the last two outcomes end in silence.
    switch (result.Outcome) {
    case orv::fax::TJobOutcome::Printed:
        // The report counts every page the fax carried, its documents included.
        SetCodaFaxStampato(conn, job->IDMsg, 'R', job->Stato, job->NumPages);
        break;
    case orv::fax::TJobOutcome::NotPrinted:
        if (!result.Reason.empty())
            AppMessageBox(result.Reason, MsgBoxFlags::Error, &m_form);
        break;
    case orv::fax::TJobOutcome::Skipped:
    case orv::fax::TJobOutcome::Deleted: break;
    }
}

void TMainMsgCommands::mnvcMsgScanVirusClick()
{
    int folder = 0;
    auto* scan = appServices().Scan;
    if (!currentCommandMsg(folder) || !scan)
        return;
    m_form.List->completeRead();
    // The scan gets message IDs and not rows, so it does not depend on the list staying as it is.
    const TVLArrayInteger ids = RowsToMsgIDs(m_form.List->MsgList(), CommandRows(*m_form.List->grListMsg));
    if (ids.empty())
        return;
    scan->OpenScan(ids, folder, false, &m_form);
}

// --- Move, copy and route -------------------------------------------------------------------------

void TMainMsgCommands::mnvcMsgSpostaInClick() { moveCommand(TMoveMode::Move); }
void TMainMsgCommands::mnvcMsgCopiaInClick() { moveCommand(TMoveMode::Copy); }
void TMainMsgCommands::mnvcMsgInstradaSpostaClick() { moveCommand(TMoveMode::RouteMove); }
void TMainMsgCommands::mnvcMsgInstradaCopiaClick() { moveCommand(TMoveMode::RouteCopy); }

// selectID goes in as the current message and comes back as the one to select. The list is
// reloaded only if at least one destination was processed; a cancelled dialog leaves it alone.
void TMainMsgCommands::moveCommand(TMoveMode mode, std::int32_t initialDest)
{
    int folder = 0;
    int msg = 0;
    if (!m_form.List->GetCurrentMsg(folder, msg))
        return;
    std::int32_t selectID = msg;
    if (MoveCopyMsgsDlg(mode, folder, initialDest, &m_form, selectID, *m_form.List->grListMsg, m_form.List->MsgList()))
        m_form.List->LoadMsgList(folder, selectID);
}

// The common rule for which rows a command works on. With rows 2 and 5 selected it gives those
// two; with nothing selected and the cursor on row 4 it gives row 4. A cursor above row 1 gives an
// empty result, which the callers treat as nothing to do.
TVLArrayInteger CommandRows(const TBXVLStringGrid& grid)
{
    TVLArrayInteger rows = grid.GetSelectedRows();
    if (rows.empty() && grid.Row() >= 1)
        rows.push_back(grid.Row());
    return rows;
}

// All questions come before the first change: the dialog, the backup test and the warning on
// unprocessed messages. Until then a return of false has changed no message, though selectID may
// already hold another value, so callers use it only after true.
bool TMainMsgCommands::MoveCopyMsgsDlg(TMoveMode mode, std::int32_t source, std::int32_t initialDest, QWidget* owner,
                               std::int32_t& selectID, TBXVLStringGrid& grid, const TArIDMsg& list)
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return false;
    // The main list is the one read in chunks here. Another window's grid comes with its own list,
    // which is taken as it is.
    if (&grid == m_form.List->grListMsg)
        m_form.List->completeRead();
    const TVLArrayInteger rows = CommandRows(grid);
    const bool copying = mode == TMoveMode::Copy || mode == TMoveMode::RouteCopy;
    // A copy leaves its rows in place, so the current message stays selected. A move takes rows
    // away, so the row to keep is worked out now, while grid and list still match; when no row
    // remains selectID becomes -1.
    if (copying) {
        if (const std::int32_t current = msgIDAt(list, grid.Row()); current > 0)
            selectID = current;
    } else {
        selectID = msgIDAt(list, grid.RowToKeepAfterRemove(rows));
    }
    const TVLArrayInteger ids = RowsToMsgIDs(list, rows);
    if (ids.empty())
        return false;

    // A caller without a destination gets the last one used. That is 0 until a move or copy to a
    // single folder has run since the program started.
    if (initialDest <= 0)
        initialDest = lastDestination;
    std::vector<std::int32_t> destinations;
    {
        // The block destroys the dialog before the work starts, which is why the chosen folders
        // are copied out of it first.
        TFrmDlSpostaMsg dialog(mode, owner, initialDest, source, conn);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        destinations = dialog.ChosenFolders;
    }
    if (destinations.empty())
        return false;
    // Tested after the dialog and not before it, so that a backup started while the user was
    // choosing is noticed too.
    if (IsBackupRunning(conn)) {
        AppMessageBox("Backup in esecuzione: e' necessario attendere il completamento dell'operazione",
                      MsgBoxFlags::Error, owner);
        return false;
    }
    bool pending = false;
    {
        HourglassCursor hourglass;
        pending = HasPendingOutboxMsgs(conn, destinations, source, ids);
    }
    // A plain copy goes on without this question. Both routing modes and the move ask it, and any
    // answer but Yes gives up the whole command.
    if (pending && mode != TMoveMode::Copy &&
        AppMessageBox("Uno o più messaggi risultano ancora da elaborare: dopo lo spostamento saranno marcati come "
                      "già elaborati.\r\nProseguire comunque?",
                      MsgBoxFlags::YesNo, owner) != MsgBoxAnswer::IDYES)
        return false;

    TMoveCopyProblems problems;
    bool done = false;
    {
        // Another workstation's tables may keep the step waiting: the window says so, without the
        // dialog or the question just answered still drawn over it.
        HourglassCursor hourglass;
        const KeptStatus status(m_form);
        const orv::events::HoldingWork userStep;   // no read the user did not start runs inside the step
        m_form.SetStatusText(orv::text::fromWin1252(MoveCopyStatusText(mode)));
        orv::events::letWindowsCatchUp();
        // Remembered for one destination alone, since the dialog opens on a single folder. It is
        // stored before the work, so it is offered next time even if messages are refused.
        if (destinations.size() == 1)
            lastDestination = destinations.front();
        TMoveServerHooks hooks;
        // Moving a message out of the outbox uses the same server call as the deletion, with the
        // destination passed where the deletion passes its trash folder.
        hooks.MoveOutOfOutbox = [this, conn](std::int32_t msgID, std::int32_t dest) {
            return ShowNotices(DeleteMsgViaServer(conn, m_form.ServerConnection(), msgID, FolderKindOutbox, {}, false, dest,
                                                  m_form.StartRequest().parenthwnd, m_form.MsgDeleteTimeoutMs),
                               &m_form);
        };
        hooks.Broadcast = [this](std::int32_t msgID) { BroadcastMsg(m_form.ServerConnection(), msgID); };
        // DestinationMode picks the mode from the position, so three folders ask it with 0, 1 and
        // 2 of 3. One success is enough for a result of true. The problems of all destinations
        // gather in one object and are shown together after the loop.
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            if (MoveCopyMsgs(conn, destinations[i], DestinationMode(mode, i, destinations.size()), source, list,
                             rows, problems, selectID, hooks))
                done = true;
        }
    }
    orv::mainwin::ShowNotices(problems.Notices, owner);
    if (const std::string refused = MoveCopyProblemText(problems, mode); !refused.empty())
        AppMessageBox(refused, MsgBoxFlags::Warning, owner);
    return done;
}

// --- Delete ---------------------------------------------------------------------------------------

void TMainMsgCommands::mnvcMsgEliminaClick() { DeleteSelectedMsgs(false); }

void TMainMsgCommands::DeleteSelectedMsgs(bool definitive)
{
    using namespace orv::mainwin;
    // The guard lives until the function returns, so it spans the question, the deletion and the
    // final message.
    const TMsgOperationGuard operation;
    if (!MsgOperationStarted(operation, &m_form))
        return;
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msg = 0;
    if (!conn || !m_form.List->GetCurrentMsg(folder, msg))
        return;
    const TVLArrayInteger rows = CommandRows(*m_form.List->grListMsg);
    // Worked out before anything is deleted, while the rows still match the list. It is replaced
    // below if a message cannot be deleted.
    std::int32_t selectID = msgIDAt(m_form.List->MsgList(), m_form.List->grListMsg->RowToKeepAfterRemove(rows));
    const std::size_t count = RowsToMsgIDs(m_form.List->MsgList(), rows).size();
    if (count == 0)
        return;
    TTrashTarget trash;
    // Tells the kind of the folder and where deleted messages go. The question, the server call
    // and the branch for virtual folders all rest on it.
    if (!GetTrashFolder(conn, folder, trash))
        return;
    if (AppMessageBox(DeleteQuestionText(trash.Kind, count, definitive, trash.DeleteForGood, trash.TrashID),
                      MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;

    bool skipped = false;
    {
        HourglassCursor hourglass;
        // The list's next chunk, a push or a notice read and show only after the deletion and its
        // reload: none of them runs between the answer to the question and the deletion.
        const orv::events::HoldingWork userStep;
        orv::events::letWindowsCatchUp();   // the question is answered: not drawn on while the deletion waits
        // Server pushes arrive while the server works and may rebuild the list meanwhile.
        const TArIDMsg list = m_form.List->MsgList();
        // The archives are read when messages go for good, by request or because there is no trash
        // folder. A move to the trash passes an empty set and is spared the reading.
        const TLumaqArchives archives =
            definitive || trash.TrashID == 0 ? ReadLumaqArchives() : TLumaqArchives{};
        const std::size_t n = rows.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The row refers to the copy taken above, so it keeps meaning the same message even if
            // the window's list is rebuilt during the loop.
            const int row = rows[i];
            if (row < 1 || static_cast<std::size_t>(row) > list.size())
                continue;
            // The count runs over the chosen rows, skipped ones included: the second of five shows
            // "2 di 5".
            m_form.SetStatusText(QStringLiteral("eliminazione messaggio %1 di %2 in corso...").arg(i + 1).arg(n));
            TArIDMsgEle ele = list[static_cast<std::size_t>(row - 1)];
            LoadIDMsgPermissions(conn, ele);
            // A missing permission is no failure: the message is left, the loop goes on, and one
            // warning follows at the end.
            if (ele.DeleteDenied) {
                skipped = true;
                continue;
            }
            bool deleted = false;
            // In a virtual folder the message itself stays, and no server call is made. An error
            // is shown at once and leaves `deleted` false, which stops the loop like a failed
            // server deletion.
            if (trash.Kind == FolderKindVirtual) {
                try {
                    orv::vfolders::unassign(conn, ele.ID, folder);
                    deleted = true;
                } catch (const EOrvanto& e) {
                    AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, &m_form);
                }
            } else {
                deleted = ShowNotices(DeleteMsgViaServer(conn, m_form.ServerConnection(), ele.ID, trash.Kind, archives, definitive,
                                                         trash.TrashID, m_form.StartRequest().parenthwnd, m_form.MsgDeleteTimeoutMs),
                                      &m_form);
            }
            // The first failure ends the loop and its message becomes the selected one. If the
            // third of five fails, the first two stay deleted and the last two are not tried.
            if (!deleted) {
                selectID = ele.ID;
                break;
            }
        }
        // Runs after a stopped loop too, since some messages may already be gone. It stands inside
        // the block so that held reads wait for the reload as well.
        m_form.List->LoadMsgList(folder, selectID);
    }
    if (skipped)
        AppMessageBox("Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.",
                      MsgBoxFlags::Warning, &m_form);
}

// --- Processed flag -------------------------------------------------------------------------------

bool TMainMsgCommands::ToggleMsgProcessed(int Row)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return false;
    TProcessedFlagUi ui;
    // The toggle asks and sends through these callbacks, which keeps the window and the server
    // connection out of it.
    ui.AskReaderName = [this] { return TFrmDlSendHardNotification::AskReceiptReaderName(&m_form); };
    ui.SendHooks.Request = [this](std::int32_t accountID, int mode) { SendFetchRequest(m_form.ServerConnection(), accountID, mode); };
    ui.SendHooks.Broadcast = [this](std::int32_t msgID) { BroadcastMsg(m_form.ServerConnection(), msgID); };
    // Only the message the preview shows follows the change.
    TArIDMsg& rows = m_form.List->MsgListRows();
    // The range is tested before the index is used. The test for an ID above 0 keeps an empty
    // preview from being taken for the clicked message.
    const bool current = Row >= 1 && static_cast<std::size_t>(Row) <= rows.size() &&
                         rows[static_cast<std::size_t>(Row) - 1].ID == m_form.Preview->CurrentMsg().ID && m_form.Preview->CurrentMsg().ID > 0;
    // The toggle works on the list's own rows by reference. That is why the cell text below can be
    // read from the row's Unread value once it has flipped.
    TMsgProcessedToggle toggle(conn, rows, Row, ui, current ? &m_form.Preview->CurrentMsg() : nullptr);
    Converse(toggle, &m_form);
    if (!toggle.Flipped())
        return false;
    // One cell is rewritten and repainted in place of a reload, so the selection and the scroll
    // position stay.
    m_form.List->grListMsg->SetCellID(MsgListCol::State, Row,
                               ProcessedCellText(rows[static_cast<std::size_t>(Row) - 1].Unread));
    m_form.List->grListMsg->viewport()->update();
    return true;
}
