// The commands of TFrmMain on the current message and the selection around it: the sender into an
// address book or a routing rule, virtual folders, the way to a message's own folder, the case-file
// link, the renames and descriptions of faxes and SMS, the fax report and the virus scan. Kept apart
// from FormMain.cpp so that the two grow without touching each other.

#include "FormMain.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "IBookPicker.h"
#include "IContactEditor.h"
#include "IScanWindow.h"
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "CommandAction.h"
#include "FaxJobPrint.h"
#include "FaxPrintDialog.h"
#include "FolderTree.h"
#include "Folders.h"
#include "FormDlInputBox.h"
#include "FormMsgVirtualFolders.h"
#include "HourglassCursor.h"
#include "IdMessage.h"
#include "MessageRow.h"
#include "MsgCommands.h"
#include "MySqlLayer.h"
#include "PromptBoxes.h"
#include "RoutingRuleGrids.h"
#include "RoutingRules.h"
#include "TextChars.h"

#include <QAction>

using namespace orv::mainwin;
using orv::services::appServices;
using orv::services::hasService;
using orv::services::TService;

namespace {

char kindOf(const TBFSMsg& msg)
{
    return msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
}

} // namespace

void TFrmMain::buildMsgCommands()
{
    const auto command = [this](const char* name, void (TFrmMain::*slot)(), std::function<bool()> available) {
        auto* a = qobject_cast<TCommandAction*>(findChild<QAction*>(QString::fromLatin1(name)));
        if (!a)
            return;
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, slot] { (this->*slot)(); }));
        a->SetAvailable(std::move(available));
    };
    // A command whose window no part of this program provides stays disabled.
    const auto bookWindows = [] { return hasService(TService::BookPicker) && hasService(TService::ContactEditor); };
    const auto caseLink = [] { return hasService(TService::CaseFileLink); };
    command("mnvcMsgAddToRubrica", &TFrmMain::mnvcMsgAddToRubricaClick, bookWindows);
    command("mnvcMsgAddInstrada", &TFrmMain::mnvcMsgAddInstradaClick,
            [] { return orv::routing::ruleEditors() != nullptr; });
    command("mnvcMsgSetVirtualFolders", &TFrmMain::mnvcMsgSetVirtualFoldersClick, {});
    command("mnvcMsgGoToRealMsg", &TFrmMain::mnvcMsgGoToRealMsgClick, {});
    command("mnvcMsgSetLumaqPra", &TFrmMain::mnvcMsgSetLumaqPraClick, caseLink);
    command("btMsgSetLumaqPra", &TFrmMain::mnvcMsgSetLumaqPraClick, caseLink);
    command("mnvcMsgSetFaxSender", &TFrmMain::mnvcMsgSetFaxSenderClick, {});
    command("mnvcMsgSetSMSSender", &TFrmMain::mnvcMsgSetSMSSenderClick, {});
    command("mnvcMsgSetFaxSubject", &TFrmMain::mnvcMsgSetFaxSubjectClick, {});
    command("mnvcMsgStampaRappFax", &TFrmMain::mnvcMsgStampaRappFaxClick, {});
    command("mnvcMsgScanVirus", &TFrmMain::mnvcMsgScanVirusClick, [] { return hasService(TService::Scan); });
}

TBFSMsg* TFrmMain::currentCommandMsg(int& folderID)
{
    int msgID = 0;
    if (!List->GetCurrentMsg(folderID, msgID) || msgID <= 0 || Preview->CurrentMsg().ID != msgID || Preview->CurrentMsg().MsgTipo.empty())
        return nullptr;
    return &Preview->CurrentMsg();
}

void TFrmMain::mnvcMsgAddToRubricaClick()
{
    int folder = 0;
    TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn)
        return;
    const char kind = kindOf(*msg);
    const int tipo = SenderRecapitoTipo(kind);
    if (tipo == 0)
        return;
    const AnsiString address = MsgSenderAddress(*msg, kind == 'P' ? Preview->DecodedMsg() : nullptr);
    if (!address.empty())
        if (const auto owner = FindRecapitoOwner(conn, tipo, address))
            if (AppMessageBox(RecapitoOwnerQuestion(*owner), MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
                return;
    auto* picker = appServices().BookPicker;
    auto* editor = appServices().ContactEditor;
    if (!picker || !editor)
        return;
    const auto choice = picker->ScegliRubrica(this);
    if (!choice || choice->IDRubrica <= 0)
        return;
    orv::services::TContactEditRequest request;
    request.BookID = choice->IDRubrica;
    request.GroupID = choice->IDGruppo;
    request.Kind = choice->TipoContatto;
    request.ParentLabel = AddSenderParentLabel(conn, choice->IDRubrica, choice->IDGruppo);
    if (!address.empty())
        request.Recapiti.push_back({' ', tipo, false, address});
    std::int32_t contactID = -1;
    (void)editor->EditContatto(request, contactID, this);
}

void TFrmMain::mnvcMsgAddInstradaClick()
{
    int folder = 0;
    TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    IRoutingRuleEditors* editors = orv::routing::ruleEditors();
    if (!msg || !conn || !editors)
        return;
    const char kind = kindOf(*msg);
    const auto accountKind = RuleAccountKind(kind);
    if (!accountKind)
        return;
    const AnsiString sender = MsgSenderAddress(*msg, kind == 'P' ? Preview->DecodedMsg() : nullptr);
    const std::int32_t accountID = msg->IDAccount;
    const TRuleAccount account = ReadRuleAccount(conn, *accountKind, accountID);
    if (const AnsiString refusal = RuleAccountRefusal(account.State); !refusal.empty()) {
        AppMessageBox(refusal, MsgBoxFlags::Warning, this);
        return;
    }
    // Every rule of the account is read and written back, also those this user may not see.
    TArInstradamenti rules;
    LeggiInstradamenti(conn, kind, accountID, rules, WithDetails::No, 0);
    TInstradamentoEditRequest request;
    request.SourceFolder = account.Folder > 0 ? GetSubFolderOfKind(conn, account.Folder, FolderKindInbox) : 0;
    request.Kind = kind;
    request.AccountID = accountID;
    request.Edit = false;
    request.ShowSubject = kind != 'F';
    request.ShowPrint = kind == 'F';
    request.SubjectLabel = kind == 'S' ? "Contenuto" : "Oggetto";
    request.Caption = AddRuleCaption(*accountKind, account.Name);
    request.MsgFrom = sender;
    request.SelectFolder = folder;
    int rowIndex = -1;
    if (editors->editInstradamento(this, request, rules, rowIndex))
        SalvaInstradamenti(conn, kind, accountID, rules, 0);
}

void TFrmMain::mnvcMsgSetVirtualFoldersClick()
{
    int folder = 0;
    TMySQLClient* conn = SharedMySQLClient();
    if (!currentCommandMsg(folder) || !conn)
        return;
    List->completeRead();
    const TVLArrayInteger ids = RowsToMsgIDs(List->MsgList(), CommandRows(*List->grListMsg));
    if (ids.empty())
        return;
    auto* window = new TFrmMsgVirtualFolders(ids, this, conn);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A virtual folder lists what is assigned to it: the list follows the change.
    connect(window, &TFrmGeneric::finished, this, [this, window] {
        if (List->ListKind() == FolderKindVirtual && window->Changed())
            List->RefreshMsgList(true);
    });
    window->OpenModal();
}

void TFrmMain::mnvcMsgGoToRealMsgClick()
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn || (List->ListKind() != FolderKindVirtual && List->ListKind() != NodeKindCase))
        return;
    const std::int32_t msgID = msg->ID;
    const std::int32_t real = orv::store::messageFolder(conn, msgID);
    // A message deleted meanwhile has nowhere to go.
    if (real <= 0)
        return;
    if (!readFolderRow(conn, real)) {
        AppMessageBox("Cartella eliminata da un altro utente.", MsgBoxFlags::Error, this);
        return;
    }
    refillTopLevel(real, false);
    const TDataNode* node = SelectedNode();
    List->LoadMsgList(node && node->ID == real && node->Tipo != NodeKindCase ? real : 0, msgID);
    List->grListMsg->setFocus();
}

void TFrmMain::mnvcMsgSetLumaqPraClick()
{
    int folder = 0;
    TBFSMsg* msg = currentCommandMsg(folder);
    if (!msg)
        return;
    const std::int32_t msgID = msg->ID;
    (void)ShowNotices(LinkMsgToLumaq(folder, this, *msg, m_start.parenthwnd), this);
    List->LoadMsgList(0, msgID);
}

void TFrmMain::renameSender(char kind)
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn || kindOf(*msg) != kind)
        return;
    const AnsiString prompt = kind == 'F' ? "Mittente fax" : "Mittente SMS";
    const std::int32_t msgID = msg->ID;
    const auto value =
        InputBox(this, "Rinomina " + orv::chars::lowerAscii(prompt), prompt, msg->MsgFrom, MsgFromMaxLength);
    if (!value || value->empty())
        return;
    orv::store::storeMessageSender(conn, msgID, *value);
    List->LoadMsgList(0, msgID);
}

void TFrmMain::mnvcMsgSetFaxSenderClick()
{
    renameSender('F');
}

void TFrmMain::mnvcMsgSetSMSSenderClick()
{
    renameSender('S');
}

void TFrmMain::mnvcMsgSetFaxSubjectClick()
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn)
        return;
    const std::int32_t currentID = msg->ID;
    List->completeRead();
    const std::vector<TMsgAccount> faxes = StoredFaxes(conn, RowsToMsgIDs(List->MsgList(), CommandRows(*List->grListMsg)));
    if (faxes.empty()) {
        AppMessageBox("Nessun fax selezionato da modificare.", MsgBoxFlags::Warning, this);
        return;
    }
    const bool several = faxes.size() > 1;
    AnsiString prompt = "Descrizione/oggetto";
    if (several)
        prompt += " (SELEZIONE MULTIPLA)";
    const AnsiString initial =
        several ? AnsiString()
                : orv::store::messageSubject(conn, faxes.front().ID);
    const auto value = InputBox(this, "Imposta descrizione/oggetto fax", prompt, initial, MsgSubjectMaxLength);
    if (!value)
        return;
    if (several &&
        AppMessageBox(FaxSubjectsQuestion(faxes.size(), *value), MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    bool denied = false;
    {
        const HourglassCursor busy;
        for (const TMsgAccount& fax : faxes) {
            if (!MayModifyInFolder(conn, folder, 'F', fax.IDAccount)) {
                denied = true;
                continue;
            }
            orv::store::storeMessageSubject(conn, fax.ID, *value);
        }
    }
    List->LoadMsgList(0, currentID);
    if (denied)
        AppMessageBox("Per uno o più dei messaggi selezionati non è stato possibile eseguire l'impostazione\r\nper "
                      "mancanza del permesso di modifica nella cartella in cui si trovano tali messaggi.",
                      MsgBoxFlags::Error, this);
}

void TFrmMain::mnvcMsgStampaRappFaxClick()
{
    int folder = 0;
    const TBFSMsg* msg = currentCommandMsg(folder);
    TMySQLClient* conn = SharedMySQLClient();
    if (!msg || !conn || kindOf(*msg) != 'F')
        return;
    std::optional<TArCodaFaxEle> job = FaxReportJob(*msg);
    if (!job)
        return;
    const auto dialog = newPrintDialog();
    if (!dialog->Execute())
        return;
    orv::fax::TJobResult result;
    try {
        const HourglassCursor busy;
        result = orv::fax::StampaJobCodaFax(conn, *job, orv::fax::PrinterParamsOf(dialog->Printer()), {},
                                            orv::fax::OutputFileOf(dialog->Printer()));
    } catch (const EMySqlError&) {
        throw;
    } catch (const EOrvanto& e) {
        // A printer that fails or refuses the job is said; the queue stays as it was.
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
        return;
    }
    switch (result.Outcome) {
    case orv::fax::TJobOutcome::Printed:
        // The report counts every page the fax carried, its documents included.
        SetCodaFaxStampato(conn, job->IDMsg, 'R', job->Stato, job->NumPages);
        break;
    case orv::fax::TJobOutcome::NotPrinted:
        if (!result.Reason.empty())
            AppMessageBox(result.Reason, MsgBoxFlags::Error, this);
        break;
    case orv::fax::TJobOutcome::Skipped:
    case orv::fax::TJobOutcome::Deleted: break;
    }
}

void TFrmMain::mnvcMsgScanVirusClick()
{
    int folder = 0;
    auto* scan = appServices().Scan;
    if (!currentCommandMsg(folder) || !scan)
        return;
    List->completeRead();
    const TVLArrayInteger ids = RowsToMsgIDs(List->MsgList(), CommandRows(*List->grListMsg));
    if (ids.empty())
        return;
    scan->OpenScan(ids, folder, false, this);
}
