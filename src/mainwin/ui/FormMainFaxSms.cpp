// The main window's fax and SMS composing: new faxes and SMS from the "&Nuovo" items and tool
// buttons, the resend, forward and reply of the current fax or SMS, the automatic resends of the
// selected ones, and a new SMS from a draft. The send dialogs collect what goes; the submission
// hands it to the server on the main window's connection.

#include "FormMain.h"

#include "FormMainCompose.h"

#include "AccountLists.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "CommandAction.h"
#include "FaxLines.h"
#include "FaxSubmit.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "Folders.h"
#include "FormDlInviaFileFax.h"
#include "FormDlInviaSMS.h"
#include "HourglassCursor.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "PreviewRules.h"
#include "PromptBoxes.h"
#include "SistemaOptions.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QVariant>

using namespace orv::mainwin;
using orv::fax::TArFaxDest;
using orv::fax::TFaxSendWindow;
using orv::fax::TSendingGuard;
using orv::fax::TSendKind;

namespace {

TFaxSendWindow windowOf(const TBFSMsg& msg)
{
    return {msg.TipoJobTTS, msg.JobTTS1, msg.JobTTS2, msg.JobTTS3, msg.JobTTS4};
}

char kindOf(const AnsiString& text)
{
    return text.empty() ? '\0' : text.front();
}

void showErrors(const std::vector<AnsiString>& errors, QWidget* owner)
{
    for (const AnsiString& e : errors)
        AppMessageBox(e, MsgBoxFlags::Error, owner);
}

// The case link of a submission started by a command: the case values given, the link dialog when
// the case-file link is active.
orv::fax::TCaseLinkArgs commandLink(bool lumaqActive, const AnsiString& iddb, const AnsiString& idpra,
                                    const AnsiString& idlq, const AnsiString& parentHwnd, bool useCommon)
{
    orv::fax::TCaseLinkArgs link;
    link.Ask = lumaqActive;
    link.IDDB = iddb;
    link.IDPra = idpra;
    link.CommonLink = idlq;
    link.ParentHwnd = parentHwnd;
    link.UseCommon = useCommon;
    return link;
}

} // namespace

void TFrmMain::buildFaxSmsCommands()
{
    const auto connectItem = [this](QAction* a, std::function<void(int)> run) { Compose->AddAccountItem(a, std::move(run)); };
    connectItem(Compose->mnvcMsgNuovoFax, [this](int tag) { mnvcMsgNuovoFaxClick(tag); });
    connectItem(Compose->mnvcMsgNuovoSMS, [this](int tag) { mnvcMsgNuovoSMSClick(tag); });
    if (QAction* fromDraft = findChild<QAction*>(QStringLiteral("mnvcMsgNewSMSFromBozza")))
        connectItem(fromDraft, [this](int tag) { mnvcMsgNewSMSFromBozzaClick(tag); });
    connect(Compose->btMsgNuovoFax, &QAction::triggered, this, orv::ui::guarded([this] { btMsgNuovoFaxClick(); }));
    connect(Compose->btMsgNuovoSMS, &QAction::triggered, this, orv::ui::guarded([this] { btMsgNuovoSMSClick(); }));

    const std::pair<const char*, std::function<void()>> commands[] = {
        {"mnvcMsgReinviaFax", [this] { mnvcMsgReinviaFaxClick(); }},
        {"mnvcMsgInoltraFax", [this] { mnvcMsgInoltraFaxClick(); }},
        {"mnvcMsgReinviaFaxAutoNow", [this] { mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::Now); }},
        {"mnvcMsgReinviaFaxAutoByTTS", [this] { mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::BySchedule); }},
        {"mnvcMsgReinviaFaxAutoByTTS2", [this] { mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::NewSchedule); }},
        {"mnvcMsgRispondiSMS", [this] { mnvcMsgRispondiSMSClick(); }},
        {"mnvcMsgReinviaSMS", [this] { mnvcMsgReinviaSMSClick(); }},
        {"mnvcMsgInoltraSMS", [this] { mnvcMsgInoltraSMSClick(); }},
        {"mnvcMsgReinviaSMSAuto", [this] { mnvcMsgReinviaSMSAutoClick(); }},
    };
    for (const auto& [name, run] : commands)
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, orv::ui::guarded(run));
}

void TFrmMain::btMsgNuovoFaxClick()
{
    Compose->nuovoButtonClick(Compose->btMsgNuovoFax, Compose->mnvcMsgNuovoFax, [this](int tag) { mnvcMsgNuovoFaxClick(tag); });
}

void TFrmMain::btMsgNuovoSMSClick()
{
    Compose->nuovoButtonClick(Compose->btMsgNuovoSMS, Compose->mnvcMsgNuovoSMS, [this](int tag) { mnvcMsgNuovoSMSClick(tag); });
}

void TFrmMain::mnvcMsgNuovoFaxClick(int Tag)
{
    if (GetSelectedAccountFolder(treeCartelle) <= 0 || Tag <= 0) {
        Compose->WarnChooseAccountFolder('F');
        return;
    }
    (void)NewFax(Tag, {}, {}, {}, {}, {}, {});
}

void TFrmMain::mnvcMsgNuovoSMSClick(int Tag)
{
    if (GetSelectedAccountFolder(treeCartelle) <= 0 || Tag <= 0) {
        Compose->WarnChooseAccountFolder('S');
        return;
    }
    (void)NewSMS(0, -1, {}, {}, {}, {}, false, {}, {}, Tag);
}

void TFrmMain::ReloadOutboxList()
{
    if (List->ListKind() != FolderKindOutbox || List->ListFolder() <= 0)
        return;
    int folder = 0;
    int msgID = 0;
    if (!List->GetCurrentMsg(folder, msgID))
        msgID = 0;
    List->LoadMsgList(List->ListFolder(), msgID);
}

// --- New fax, resend and forward -------------------------------------------------------------------

namespace {

bool runFaxDialog(const std::function<bool(TFrmDlInviaFileFax&)>& hook, TFrmDlInviaFileFax& dialog)
{
    return hook ? hook(dialog) : dialog.exec() == QDialog::Accepted;
}

} // namespace

bool TFrmMain::NewFax(std::int32_t line, const AnsiString& document, const AnsiString& idlq, const AnsiString& idpra,
                      const AnsiString& iddb, const TArFaxDest& dests, const TArFaxAttach& attachments)
{
    TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Command, this);
    if (!sending.held())
        return false;
    TMySQLClient* conn = SharedMySQLClient();
    const auto faxLine = orv::fax::LeggiIndirizzoFax(conn, line);
    TFrmDlInviaFileFax::TArgs args;
    args.FileName = document;
    args.Destinatari = dests;
    args.LineAddress = faxLine ? faxLine->Numero : AnsiString();
    args.LineOrganization = faxLine ? faxLine->Organization : AnsiString();
    args.Attachments = attachments;
    TFrmDlInviaFileFax dialog(args, this);
    dialog.edRapportoInvioFax->setChecked(faxLine && faxLine->RapportoInvioFax);
    dialog.edStampaFaxInviato->setChecked(faxLine && faxLine->StampaFaxInviato);
    if (!runFaxDialog(RunFaxDialog, dialog)) {
        ReloadOutboxList();
        return false;
    }
    TFaxAttach main = dialog.MainDoc;
    const TArFaxAttach sentAttachments = dialog.FaxAttach;
    const TArFaxDest sentDests = dialog.Destinatari.dests();
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        HourglassCursor hourglass;
        sent = orv::fax::InviaFaxFileToServer(
            ServerConnection(), line, main, sentAttachments, -1, dialog.PrefissoCentr, sentDests, dialog.ChosenCover,
            dialog.edRapportoInvioFax->isChecked(), dialog.edStampaFaxInviato->isChecked(), dialog.Window,
            commandLink(m_lumaqActive, iddb, idpra, idlq, m_start.parenthwnd, false), this, errors, this);
    }
    if (!sent)
        showErrors(errors, this);
    ReloadOutboxList();
    return sent;
}

void TFrmMain::ResendOrForwardFax(bool forward)
{
    TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Command, this);
    if (!sending.held())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msgID = 0;
    if (!conn || !List->GetCurrentMsg(folder, msgID))
        return;
    TBFSMsg fax;
    std::int32_t faxFolder = folder;
    LeggiBFSMsg(conn, msgID, fax, faxFolder);
    if (fax.ID <= 0) {
        AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, this);
        return;
    }
    if (kindOf(fax.MsgTipo) != 'F')
        return;
    const char recvdSent = kindOf(fax.RecvdSent);
    std::int32_t line = fax.IDAccount;
    if (forward) {
        line = GetSendingAccount(conn, 'F', fax.ID, fax.IDAccount, List->ListKind(), GetSelectedAccountFolder(treeCartelle));
        if (line <= 0) {
            Compose->WarnNoAccountInFolder('F');
            return;
        }
    }
    const auto faxLine = orv::fax::LeggiIndirizzoFax(conn, line);
    if (!faxLine) {
        AppMessageBox(forward ? ForwardFaxLineInvalidText : ResendFaxLineGoneText, MsgBoxFlags::Error, this);
        return;
    }
    TFrmDlInviaFileFax::TArgs args;
    args.Inoltra = forward;
    args.Window = windowOf(fax);
    args.LineAddress = faxLine->Numero;
    args.LineOrganization = faxLine->Organization;
    args.AttachText = fax.Attachments;
    args.NumPages = fax.FaxPages;
    args.IDCover = fax.IDFaxCover;
    args.IDFax = fax.IDFax;
    TFrmDlInviaFileFax dialog(args, this);
    dialog.edRapportoInvioFax->setChecked(faxLine->RapportoInvioFax);
    dialog.edStampaFaxInviato->setChecked(faxLine->StampaFaxInviato);
    const AnsiString prefix = orv::chars::trim(orv::text::toWin1252(dialog.edFaxPrefissoCentr->currentText()));
    const AnsiString preset = ResendPresetNumber(fax.MsgTo, prefix);
    dialog.edFaxNumber->setText(orv::text::fromWin1252(preset));
    if (!runFaxDialog(RunFaxDialog, dialog)) {
        ReloadOutboxList();
        return;
    }
    TFaxAttach main = dialog.MainDoc;
    const TArFaxAttach attachments = dialog.FaxAttach;
    const TArFaxDest dests = dialog.Destinatari.dests();
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        HourglassCursor hourglass;
        sent = orv::fax::InviaFaxFileToServer(
            ServerConnection(), line, main, attachments, fax.IDFaxCover, dialog.PrefissoCentr, dests,
            dialog.ChosenCover, dialog.edRapportoInvioFax->isChecked(), dialog.edStampaFaxInviato->isChecked(),
            dialog.Window,
            commandLink(m_lumaqActive, fax.LumaqIDDB, fax.LumaqIDPra, fax.LumaqIDLQ, m_start.parenthwnd, false), this,
            errors, this);
    }
    if (!sent)
        showErrors(errors, this);
    TResendOutcomeInput outcome;
    outcome.MsgTipo = 'F';
    outcome.RecvdSent = recvdSent;
    outcome.Forward = forward;
    outcome.Submitted = sent;
    outcome.FirstDestNumber = dests.empty() ? AnsiString() : dests.front().Number;
    outcome.PresetNumber = preset;
    if (DeleteSourceAfterResend(outcome))
        ShowNotices(DeleteMsgLocally(conn, fax.ID, true, m_start.parenthwnd), this);
    ReloadOutboxList();
}

void TFrmMain::mnvcMsgReinviaFaxClick()
{
    ResendOrForwardFax(false);
}

void TFrmMain::mnvcMsgInoltraFaxClick()
{
    ResendOrForwardFax(true);
}

namespace {

// The selected rows with their kinds (the rows not read yet are read first by the caller).
std::vector<TResendRow> resendRows(const TArIDMsg& list, const TVLArrayInteger& rows)
{
    std::vector<TResendRow> out;
    for (const int row : rows)
        if (row >= 1 && static_cast<std::size_t>(row) <= list.size()) {
            const TArIDMsgEle& ele = list[static_cast<std::size_t>(row - 1)];
            out.push_back({ele.ID, ele.MsgTipo});
        }
    return out;
}

} // namespace

void TFrmMain::mnvcMsgReinviaFaxAutoClick(TFaxResendTiming timing)
{
    // Held from the check over the dialog or question and every submission.
    TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Command, this);
    if (!sending.held())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    const std::vector<std::int32_t> ids = selectedIDsOfKind('F');
    if (ids.empty()) {
        AppMessageBox(NoFaxToResendText, MsgBoxFlags::Warning, this);
        return;
    }
    AnsiString prefix;
    TFaxSendWindow chosen;
    if (timing == TFaxResendTiming::NewSchedule) {
        TFrmDlInviaFileFax::TArgs args;
        args.ReinviaStessiDest = true;
        if (ids.size() == 1) {
            TBFSMsg one;
            std::int32_t oneFolder = 0;
            LeggiBFSMsg(conn, ids.front(), one, oneFolder);
            args.Window = windowOf(one);
        }
        TFrmDlInviaFileFax dialog(args, this);
        dialog.setWindowTitle(orv::text::fromWin1252(
            NewScheduleCaption(orv::text::toWin1252(dialog.windowTitle()), ids.size())));
        if (!runFaxDialog(RunFaxDialog, dialog))
            return;
        prefix = dialog.PrefissoCentr;
        chosen = dialog.Window;
    } else {
        LeggiFaxPrefissoCentr(conn, prefix);
        if (AppMessageBox(FaxResendQuestion(ids.size()), MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
            return;
    }

    std::vector<AnsiString> errors;
    bool lineMissing = false;
    {
        HourglassCursor hourglass;
        for (const std::int32_t id : ids) {
            TBFSMsg fax;
            std::int32_t faxFolder = 0;
            LeggiBFSMsg(conn, id, fax, faxFolder);
            if (fax.ID <= 0)
                continue;  // deleted meanwhile by another workstation
            const auto faxLine = orv::fax::LeggiIndirizzoFax(conn, fax.IDAccount);
            const TResendStep step =
                PlanFaxResend(timing, windowOf(fax), chosen, kindOf(fax.RecvdSent), faxLine.has_value());
            if (step.Kind == TResendStepKind::MissingLine) {
                lineMissing = true;
                continue;
            }
            if (step.Kind == TResendStepKind::BadSchedule) {
                errors.emplace_back(BadScheduleText);
                continue;
            }
            // A row of another workstation may hold a list of numbers: its first entry goes.
            TArFaxDest dests;
            AnsiString number = fax.MsgTo;
            AnsiString label = fax.MsgBCc;
            AnsiString recipient;
            AnsiString attention;
            if (!orv::fax::AddFaxDest(true, 1, 0, number, label, recipient, attention, dests))
                continue;
            TFaxAttach main;
            ClearFaxAttach(main);
            main.IDFax = fax.IDFax;
            main.NumPages = fax.FaxPages;
            std::vector<AnsiString> faxErrors;
            const bool sent = orv::fax::InviaFaxFileToServer(
                ServerConnection(), fax.IDAccount, main, FaxAttachFromText(fax.Attachments), fax.IDFaxCover, prefix,
                dests, -1, faxLine->RapportoInvioFax, faxLine->StampaFaxInviato, step.Window,
                commandLink(m_lumaqActive, fax.LumaqIDDB, fax.LumaqIDPra, fax.LumaqIDLQ, m_start.parenthwnd, true),
                this, faxErrors, this);
            errors.insert(errors.end(), faxErrors.begin(), faxErrors.end());
            if (sent && step.DeleteIfSent)
                ShowNotices(DeleteMsgLocally(conn, fax.ID, false, m_start.parenthwnd), this);
        }
    }
    ReloadOutboxList();
    if (lineMissing)
        AppMessageBox(FaxLineMissingText, MsgBoxFlags::Warning, this);
    if (!errors.empty())
        AppMessageBox(GatherResendErrors(errors), MsgBoxFlags::Error, this);
}

// --- SMS ---------------------------------------------------------------------------------------------

bool TFrmMain::NewSMS(int mode, std::int32_t sourceMsg, const AnsiString& idlq, const AnsiString& idpra,
                      const AnsiString& iddb, const TArFaxDest& dests, bool forward, const AnsiString& description,
                      const AnsiString& number, std::int32_t line)
{
    TSendingGuard sending(TSendKind::Sms, TSendingGuard::Scope::Command, this);
    if (!sending.held())
        return false;
    TMySQLClient* conn = SharedMySQLClient();
    bool failedSource = false;
    if (sourceMsg > 0 && mode == 0) {
        TBFSMsg source;
        std::int32_t sourceFolder = 0;
        LeggiBFSMsg(conn, sourceMsg, source, sourceFolder);
        failedSource = kindOf(source.MsgTipo) == 'S' && kindOf(source.RecvdSent) == 'F';
    }
    const auto smsLine = orv::accounts::LeggiIndirizzoSMS(conn, line);
    if (!smsLine) {
        AppMessageBox(SmsLineGoneText, MsgBoxFlags::Error, this);
        return false;
    }
    TFrmDlInviaSMS dialog(false, this, dests, forward, smsLine->SMS, smsLine->Organization,
                          sourceMsg > 0 ? sourceMsg : 0, TFrmDlInviaSMS::Mode::Send);
    if (!description.empty())
        dialog.edDescrizione->setText(orv::text::fromWin1252(description));
    dialog.edSMSNumber->setText(orv::text::fromWin1252(number));
    const bool confirmed = RunSmsDialog ? RunSmsDialog(dialog, mode) : dialog.exec() == QDialog::Accepted;
    if (!confirmed) {
        ReloadOutboxList();
        return false;
    }
    const TArFaxDest sentDests = dialog.Destinations.dests();
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        HourglassCursor hourglass;
        sent = orv::fax::InviaSMSToServer(ServerConnection(), line, dialog.Description, dialog.SMSText, sentDests,
                                          dialog.Flash,
                                          commandLink(m_lumaqActive, iddb, idpra, idlq, m_start.parenthwnd, false),
                                          this, errors);
    }
    if (!sent)
        showErrors(errors, this);
    TResendOutcomeInput outcome;
    outcome.MsgTipo = failedSource ? 'S' : '\0';
    outcome.RecvdSent = failedSource ? 'F' : '\0';
    outcome.Forward = forward;
    outcome.Submitted = sent;
    outcome.FirstDestNumber = sentDests.empty() ? AnsiString() : sentDests.front().Number;
    outcome.PresetNumber = number;
    if (DeleteSourceAfterResend(outcome))
        ShowNotices(DeleteMsgLocally(conn, sourceMsg, true, m_start.parenthwnd), this);
    ReloadOutboxList();
    return sent;
}

std::optional<TBFSMsg> TFrmMain::currentMsgOfKind(std::string_view kinds)
{
    int folder = 0;
    int msgID = 0;
    if (!SharedMySQLClient() || !List->GetCurrentMsg(folder, msgID))
        return std::nullopt;
    Preview->LoadCurrentMsg(msgID);
    const char kind = kindOf(Preview->CurrentMsg().MsgTipo);
    if (kind == '\0' || kinds.find(kind) == std::string_view::npos)
        return std::nullopt;
    return Preview->CurrentMsg();
}

std::vector<std::int32_t> TFrmMain::selectedIDsOfKind(char kind)
{
    const TVLArrayInteger rows = CommandRows(*List->grListMsg);
    if (List->MsgListReading() && std::any_of(rows.begin(), rows.end(), [this](int row) { return !List->rowRead(row); }))
        List->completeRead();
    return ResendRowsOfKind(resendRows(List->MsgList(), rows), kind);
}

void TFrmMain::mnvcMsgRispondiSMSClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto current = currentMsgOfKind("S");
    if (!current)
        return;
    const TBFSMsg& sms = *current;
    const std::int32_t line =
        GetSendingAccount(conn, 'S', sms.ID, sms.IDAccount, List->ListKind(), GetSelectedAccountFolder(treeCartelle));
    if (line <= 0) {
        Compose->WarnNoAccountInFolder('S');
        return;
    }
    (void)NewSMS(0, -1, sms.LumaqIDLQ, sms.LumaqIDPra, sms.LumaqIDDB, {}, false, {}, sms.MsgFrom, line);
}

void TFrmMain::mnvcMsgReinviaSMSClick()
{
    const auto current = currentMsgOfKind("S");
    if (!current)
        return;
    const TBFSMsg& sms = *current;
    (void)NewSMS(0, sms.ID, sms.LumaqIDLQ, sms.LumaqIDPra, sms.LumaqIDDB, {}, false, {}, sms.MsgTo, sms.IDAccount);
}

void TFrmMain::mnvcMsgInoltraSMSClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto current = currentMsgOfKind("S");
    if (!current)
        return;
    const TBFSMsg& sms = *current;
    const std::int32_t line =
        GetSendingAccount(conn, 'S', sms.ID, sms.IDAccount, List->ListKind(), GetSelectedAccountFolder(treeCartelle));
    if (line <= 0) {
        Compose->WarnNoAccountInFolder('S');
        return;
    }
    (void)NewSMS(0, sms.ID, sms.LumaqIDLQ, sms.LumaqIDPra, sms.LumaqIDDB, {}, true, {}, sms.MsgTo, line);
}

void TFrmMain::mnvcMsgReinviaSMSAutoClick()
{
    // Held from the check over the dialog or question and every submission.
    TSendingGuard sending(TSendKind::Sms, TSendingGuard::Scope::Command, this);
    if (!sending.held())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    const std::vector<std::int32_t> ids = selectedIDsOfKind('S');
    if (ids.empty()) {
        AppMessageBox(NoSmsToResendText, MsgBoxFlags::Warning, this);
        return;
    }
    if (AppMessageBox(SmsResendQuestion(ids.size()), MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    std::vector<AnsiString> errors;
    bool lineMissing = false;
    {
        HourglassCursor hourglass;
        for (const std::int32_t id : ids) {
            TBFSMsg sms;
            std::int32_t smsFolder = 0;
            LeggiBFSMsg(conn, id, sms, smsFolder);
            if (sms.ID <= 0)
                continue;  // deleted meanwhile by another workstation
            const TResendStep step =
                PlanSmsResend(kindOf(sms.RecvdSent), orv::accounts::LeggiIndirizzoSMS(conn, sms.IDAccount).has_value());
            if (step.Kind == TResendStepKind::MissingLine) {
                lineMissing = true;
                continue;
            }
            const TSMSDraft stored = ReadSMSDraft(conn, sms.ID);
            TArFaxDest dests;
            dests.push_back({sms.MsgTo, sms.MsgBCc, {}, {}});
            std::vector<AnsiString> smsErrors;
            const bool sent = orv::fax::InviaSMSToServer(
                ServerConnection(), sms.IDAccount, stored.Description, stored.SMSText, dests, stored.Flash,
                commandLink(m_lumaqActive, sms.LumaqIDDB, sms.LumaqIDPra, sms.LumaqIDLQ, m_start.parenthwnd, true),
                this, smsErrors);
            errors.insert(errors.end(), smsErrors.begin(), smsErrors.end());
            if (sent && step.DeleteIfSent)
                ShowNotices(DeleteMsgLocally(conn, sms.ID, false, m_start.parenthwnd), this);
        }
    }
    ReloadOutboxList();
    if (lineMissing)
        AppMessageBox(SmsLineMissingText, MsgBoxFlags::Warning, this);
    if (!errors.empty())
        AppMessageBox(GatherResendErrors(errors), MsgBoxFlags::Error, this);
}

void TFrmMain::mnvcMsgNewSMSFromBozzaClick(int Tag)
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto current = currentMsgOfKind("SU");
    if (!current)
        return;
    const std::int32_t msgID = current->ID;
    const auto smsLine = orv::accounts::LeggiIndirizzoSMS(conn, Tag);
    if (!smsLine || GetSubFolderOfKind(conn, smsLine->IDCartella, FolderKindOutbox) <= 0)
        return;
    (void)NewSMS(2, msgID, {}, {}, {}, {}, false, {}, {}, Tag);
}
