// The main window's fax and SMS composing: new faxes and SMS from the "&Nuovo" items and tool
// buttons, the resend, forward and reply of the current fax or SMS, the automatic resends of the
// selected ones, and a new SMS from a draft. The send dialogs, registered by the program, collect
// what goes; the submission hands it to the server on the main window's connection.

#include "FormMainFaxSms.h"

#include "FormMain.h"
#include "FormMainTreePanel.h"
#include "FormMainCompose.h"
#include "MainCommandHost.h"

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
#include "HourglassCursor.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "PreviewRules.h"
#include "PromptBoxes.h"
#include "SendDialogs.h"
#include "SistemaOptions.h"
#include "TextChars.h"

#include <QMenu>
#include <QToolBar>
#include <QVariant>

using namespace orv::mainwin;
using orv::fax::TArFaxDest;
using orv::fax::TFaxSendWindow;
using orv::fax::TSendingGuard;
using orv::fax::TSendKind;

namespace {

// The five values are matched by position, so their order here must follow that of TFaxSendWindow.
TFaxSendWindow windowOf(const TBFSMsg& msg)
{
    return {msg.TipoJobTTS, msg.JobTTS1, msg.JobTTS2, msg.JobTTS3, msg.JobTTS4};
}

// An empty text gives '\0', which equals none of the kind letters tested here. The test is needed,
// as front() on an empty string is undefined.
char kindOf(const AnsiString& text)
{
    return text.empty() ? '\0' : text.front();
}

// Each error gets its own box, one after the other. The automatic resends, which may collect many,
// join them into one box with GatherResendErrors instead.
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
    // Mind the argument order: here it is iddb, idpra, idlq, while NewFax and NewSMS take idlq,
    // idpra, iddb. All are AnsiString, so a swap compiles without complaint. The commands for one
    // message pass useCommon as false, the automatic resends pass true.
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

// The Compose part must already be built, since its items and buttons are used here. Items that
// need an account go through AddAccountItem, which also has them rebuilt with the others; the
// remaining commands are connected directly and find their account themselves.
TMainFaxSms::TMainFaxSms(TFrmMain& form, IMainCommandHost& host) : QObject(&form), m_form(form), m_host(host)
{
    const auto connectItem = [this](QAction* a, std::function<void(int)> run) { m_form.Compose->AddAccountItem(a, std::move(run)); };
    connectItem(m_form.Compose->mnvcMsgNuovoFax, [this](int tag) { mnvcMsgNuovoFaxClick(tag); });
    connectItem(m_form.Compose->mnvcMsgNuovoSMS, [this](int tag) { mnvcMsgNuovoSMSClick(tag); });
    // This item is looked up by name and may be absent; then its command is left unconnected.
    if (QAction* fromDraft = m_form.findChild<QAction*>(QStringLiteral("mnvcMsgNewSMSFromBozza")))
        connectItem(fromDraft, [this](int tag) { mnvcMsgNewSMSFromBozzaClick(tag); });
    connect(m_form.Compose->btMsgNuovoFax, &QAction::triggered, this, orv::ui::guarded([this] { btMsgNuovoFaxClick(); }));
    connect(m_form.Compose->btMsgNuovoSMS, &QAction::triggered, this, orv::ui::guarded([this] { btMsgNuovoSMSClick(); }));

    // These commands take no account number: they act on the current message or the selected rows.
    // The three automatic fax resends share one method and differ only in the timing passed.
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
        if (QAction* a = m_form.findChild<QAction*>(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, orv::ui::guarded(run));
}

void TMainFaxSms::btMsgNuovoFaxClick()
{
    // nuovoButtonClick rebuilds the accounts first, then runs the command at once or shows one
    // entry per account under the button.
    m_form.Compose->nuovoButtonClick(m_form.Compose->btMsgNuovoFax, m_form.Compose->mnvcMsgNuovoFax, [this](int tag) { mnvcMsgNuovoFaxClick(tag); });
}

void TMainFaxSms::btMsgNuovoSMSClick()
{
    m_form.Compose->nuovoButtonClick(m_form.Compose->btMsgNuovoSMS, m_form.Compose->mnvcMsgNuovoSMS, [this](int tag) { mnvcMsgNuovoSMSClick(tag); });
}

void TMainFaxSms::mnvcMsgNuovoFaxClick(int Tag)
{
    // The tree is read again at the click. Both an account folder and a positive account are
    // needed, or the warning for faxes is shown and no dialog opens.
    if (GetSelectedAccountFolder(m_form.Tree->treeCartelle) <= 0 || Tag <= 0) {
        m_form.Compose->WarnChooseAccountFolder('F');
        return;
    }
    (void)NewFax(Tag, {}, {}, {}, {}, {}, {});
}

void TMainFaxSms::mnvcMsgNuovoSMSClick(int Tag)
{
    // The same test as for a fax, with the SMS warning. The call after it passes mode 0 and source
    // -1, so NewSMS has no earlier message to read or delete.
    if (GetSelectedAccountFolder(m_form.Tree->treeCartelle) <= 0 || Tag <= 0) {
        m_form.Compose->WarnChooseAccountFolder('S');
        return;
    }
    (void)NewSMS(0, -1, {}, {}, {}, {}, false, {}, {}, Tag);
}

// --- New fax, resend and forward -------------------------------------------------------------------

bool TMainFaxSms::NewFax(std::int32_t line, const AnsiString& document, const AnsiString& idlq, const AnsiString& idpra,
                      const AnsiString& iddb, const TArFaxDest& dests, const TArFaxAttach& attachments)
{
    // The guard lives until the method returns, so it covers the dialog as well as the submission.
    // When it is not obtained, the method ends before any dialog.
    TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Command, &m_form);
    if (!sending.held())
        return false;
    auto* dialogs = orv::fax::SendDialogs();
    if (!dialogs)
        return false;
    TMySQLClient* conn = SharedMySQLClient();
    // A line that is not found does not stop a new fax here: the address and organization stay
    // empty and the two options are off. A resend or forward, in contrast, refuses without its
    // line.
    const auto faxLine = orv::fax::LeggiIndirizzoFax(conn, line);
    orv::fax::TFaxSendRequest request;
    request.Args.FileName = document;
    request.Args.Destinatari = dests;
    request.Args.LineAddress = faxLine ? faxLine->Numero : AnsiString();
    request.Args.LineOrganization = faxLine ? faxLine->Organization : AnsiString();
    request.Args.Attachments = attachments;
    request.RapportoInvioFax = faxLine && faxLine->RapportoInvioFax;
    request.StampaFaxInviato = faxLine && faxLine->StampaFaxInviato;
    // The dialog returns everything to be sent: document, attachments, prefix, recipients, cover,
    // options and time window. From here on the request is no longer used.
    std::optional<orv::fax::TFaxSendChoice> choice = dialogs->AskFax(request, &m_form);
    if (!choice) {
        // The outbox list is reloaded after a cancelled dialog too, not just after a submission.
        m_host.ReloadOutboxList();
        return false;
    }
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        // The hourglass covers the submission alone; the block closes before an error box may
        // open.
        HourglassCursor hourglass;
        // The -1 stands where ResendOrForwardFax passes the cover of the fax it repeats; a new fax
        // has no such source.
        sent = orv::fax::InviaFaxFileToServer(
            m_form.ServerConnection(), line, choice->MainDoc, choice->Attachments, -1, choice->PrefissoCentr,
            choice->Destinations, choice->Cover, choice->RapportoInvioFax, choice->StampaFaxInviato, choice->Window,
            commandLink(m_form.LumaqActive(), iddb, idpra, idlq, m_form.StartRequest().parenthwnd, false), &m_form, errors, &m_form);
    }
    if (!sent)
        showErrors(errors, &m_form);
    m_host.ReloadOutboxList();
    return sent;
}

// Resend and forward share all steps but the line: a resend goes out on the fax's own line, a
// forward on the one GetSendingAccount picks for the list and folder in view. The record is read
// anew from the database, so the command works on its present state.
void TMainFaxSms::ResendOrForwardFax(bool forward)
{
    TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Command, &m_form);
    if (!sending.held())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    auto* dialogs = orv::fax::SendDialogs();
    int folder = 0;
    int msgID = 0;
    // No connection, no dialogs or no current message ends the command without a word.
    if (!conn || !dialogs || !m_form.List->GetCurrentMsg(folder, msgID))
        return;
    TBFSMsg fax;
    std::int32_t faxFolder = folder;
    LeggiBFSMsg(conn, msgID, fax, faxFolder);
    // An ID that is not positive after the read means that the record is gone. The kind is tested
    // after that, as it too comes from the record.
    if (fax.ID <= 0) {
        AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, &m_form);
        return;
    }
    if (kindOf(fax.MsgTipo) != 'F')
        return;
    // This is noted before the dialog and the submission, for the decision about deleting the
    // source at the end.
    const char recvdSent = kindOf(fax.RecvdSent);
    std::int32_t line = fax.IDAccount;
    if (forward) {
        // A forward may leave on another line than the one that carried the fax. A result of 0 or
        // less means that there is none to use, and the user is told.
        line = GetSendingAccount(conn, 'F', fax.ID, fax.IDAccount, m_form.List->ListKind(), GetSelectedAccountFolder(m_form.Tree->treeCartelle));
        if (line <= 0) {
            m_form.Compose->WarnNoAccountInFolder('F');
            return;
        }
    }
    const auto faxLine = orv::fax::LeggiIndirizzoFax(conn, line);
    // The line's number, organization and options are needed for the request, so a missing line
    // stops the command, with a text that differs between forward and resend.
    if (!faxLine) {
        AppMessageBox(forward ? ForwardFaxLineInvalidText : ResendFaxLineGoneText, MsgBoxFlags::Error, &m_form);
        return;
    }
    orv::fax::TFaxSendRequest request;
    request.Args.Inoltra = forward;
    request.Args.Window = windowOf(fax);
    request.Args.LineAddress = faxLine->Numero;
    request.Args.LineOrganization = faxLine->Organization;
    // The dialog receives the stored fax by its IDFax, with pages, cover and attachments, where
    // NewFax passes a document name.
    request.Args.AttachText = fax.Attachments;
    request.Args.NumPages = fax.FaxPages;
    request.Args.IDCover = fax.IDFaxCover;
    request.Args.IDFax = fax.IDFax;
    request.RapportoInvioFax = faxLine->RapportoInvioFax;
    request.StampaFaxInviato = faxLine->StampaFaxInviato;
    // The dialog opens on the first prefix of the switchboard, which the proposed number leaves out.
    AnsiString prefix;
    LeggiFaxPrefissoCentr(conn, prefix);
    // The proposed number is kept in `preset` because it is needed twice: for the dialog, and
    // after the submission for comparison with the number actually used.
    const AnsiString preset = ResendPresetNumber(fax.MsgTo, orv::chars::trim(prefix));
    request.Number = preset;
    std::optional<orv::fax::TFaxSendChoice> choice = dialogs->AskFax(request, &m_form);
    if (!choice) {
        m_host.ReloadOutboxList();
        return;
    }
    const TArFaxDest& dests = choice->Destinations;
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        HourglassCursor hourglass;
        // The links of the source fax go along, so the new one belongs to the same case. The time
        // window is the one chosen in the dialog, not the one read from the source.
        sent = orv::fax::InviaFaxFileToServer(
            m_form.ServerConnection(), line, choice->MainDoc, choice->Attachments, fax.IDFaxCover, choice->PrefissoCentr,
            dests, choice->Cover, choice->RapportoInvioFax, choice->StampaFaxInviato, choice->Window,
            commandLink(m_form.LumaqActive(), fax.LumaqIDDB, fax.LumaqIDPra, fax.LumaqIDLQ, m_form.StartRequest().parenthwnd, false), &m_form,
            errors, &m_form);
    }
    if (!sent)
        showErrors(errors, &m_form);
    // Whether the source is deleted is left to DeleteSourceAfterResend, which gets the kind, the
    // received/sent letter, forward or resend, the result, and both the proposed and the first
    // real number. With no recipients the latter is empty.
    TResendOutcomeInput outcome;
    outcome.MsgTipo = 'F';
    outcome.RecvdSent = recvdSent;
    outcome.Forward = forward;
    outcome.Submitted = sent;
    outcome.FirstDestNumber = dests.empty() ? AnsiString() : dests.front().Number;
    outcome.PresetNumber = preset;
    // The deletion comes before the reload, so that the list already reflects it.
    if (DeleteSourceAfterResend(outcome))
        ShowNotices(DeleteMsgLocally(conn, fax.ID, true, m_form.StartRequest().parenthwnd), &m_form);
    m_host.ReloadOutboxList();
}

void TMainFaxSms::mnvcMsgReinviaFaxClick()
{
    ResendOrForwardFax(false);
}

void TMainFaxSms::mnvcMsgInoltraFaxClick()
{
    ResendOrForwardFax(true);
}

namespace {

// The selected rows with their kinds (the rows not read yet are read first by the caller).
std::vector<TResendRow> resendRows(const TArIDMsg& list, const TVLArrayInteger& rows)
{
    // Rows count from 1, elements from 0, and a row outside the list is dropped: with three
    // messages, rows 0, 2 and 5 yield only element 1.
    std::vector<TResendRow> out;
    for (const int row : rows)
        if (row >= 1 && static_cast<std::size_t>(row) <= list.size()) {
            const TArIDMsgEle& ele = list[static_cast<std::size_t>(row - 1)];
            out.push_back({ele.ID, ele.MsgTipo});
        }
    return out;
}

} // namespace

void TMainFaxSms::mnvcMsgReinviaFaxAutoClick(TFaxResendTiming timing)
{
    // Held from the check over the dialog or question and every submission.
    TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Command, &m_form);
    if (!sending.held())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    // The IDs are collected once, before the dialog or question, so a later change of the
    // selection does not alter what is resent.
    const std::vector<std::int32_t> ids = selectedIDsOfKind('F');
    if (ids.empty()) {
        AppMessageBox(NoFaxToResendText, MsgBoxFlags::Warning, &m_form);
        return;
    }
    AnsiString prefix;
    TFaxSendWindow chosen;
    // A new schedule is asked once and applies to all the faxes; its prefix comes from the dialog
    // too. With the other two timings the stored prefix is used and a yes/no question, which names
    // the number of faxes, is enough.
    if (timing == TFaxResendTiming::NewSchedule) {
        auto* dialogs = orv::fax::SendDialogs();
        if (!dialogs)
            return;
        orv::fax::TFaxSendRequest request;
        request.Args.ReinviaStessiDest = true;
        // With a single fax the dialog starts from that fax's own window. With several there is no
        // common one, so it keeps the default.
        if (ids.size() == 1) {
            TBFSMsg one;
            std::int32_t oneFolder = 0;
            LeggiBFSMsg(conn, ids.front(), one, oneFolder);
            request.Args.Window = windowOf(one);
        }
        // The count is captured by value, so the function held in the request does not depend on
        // `ids`.
        request.Caption = [count = ids.size()](std::string_view caption) { return NewScheduleCaption(caption, count); };
        const std::optional<orv::fax::TFaxSendChoice> choice = dialogs->AskFax(request, &m_form);
        if (!choice)
            return;
        prefix = choice->PrefissoCentr;
        // Only the prefix and the window are taken from the choice. Recipients, pages and cover
        // are read from each fax in the loop.
        chosen = choice->Window;
    } else {
        LeggiFaxPrefissoCentr(conn, prefix);
        if (AppMessageBox(FaxResendQuestion(ids.size()), MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
            return;
    }

    std::vector<AnsiString> errors;
    bool lineMissing = false;
    {
        HourglassCursor hourglass;
        // Each fax is read again here, since time has passed in the dialog or question. One that
        // fails is skipped or noted, and the loop goes on with the next.
        for (const std::int32_t id : ids) {
            TBFSMsg fax;
            std::int32_t faxFolder = 0;
            LeggiBFSMsg(conn, id, fax, faxFolder);
            if (fax.ID <= 0)
                continue;  // deleted meanwhile by another workstation
            const auto faxLine = orv::fax::LeggiIndirizzoFax(conn, fax.IDAccount);
            // The plan yields the window to send with and whether the source goes after a
            // successful send, or the reason why this fax cannot be sent.
            const TResendStep step =
                PlanFaxResend(timing, windowOf(fax), chosen, kindOf(fax.RecvdSent), faxLine.has_value());
            if (step.Kind == TResendStepKind::MissingLine) {
                // One flag is enough: however many faxes lack their line, a single warning is
                // shown after the loop.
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
            // A fax from which no recipient can be taken is passed over and adds nothing to the
            // errors.
            if (!orv::fax::AddFaxDest(true, 1, 0, number, label, recipient, attention, dests))
                continue;
            TFaxAttach main;
            // The attachment is cleared first, then only the stored fax and its page count are
            // set: the document is named by IDFax, not by a file.
            ClearFaxAttach(main);
            main.IDFax = fax.IDFax;
            main.NumPages = fax.FaxPages;
            std::vector<AnsiString> faxErrors;
            // faxLine is used without a test, which relies on PlanFaxResend answering MissingLine
            // whenever it is told that the line is absent. Keep that rule if the plan changes.
            const bool sent = orv::fax::InviaFaxFileToServer(
                m_form.ServerConnection(), fax.IDAccount, main, FaxAttachFromText(fax.Attachments), fax.IDFaxCover, prefix,
                dests, -1, faxLine->RapportoInvioFax, faxLine->StampaFaxInviato, step.Window,
                commandLink(m_form.LumaqActive(), fax.LumaqIDDB, fax.LumaqIDPra, fax.LumaqIDLQ, m_form.StartRequest().parenthwnd, true),
                &m_form, faxErrors, &m_form);
            // Errors are collected for each fax whether it was sent or not, and shown together at
            // the end.
            errors.insert(errors.end(), faxErrors.begin(), faxErrors.end());
            // The source goes only if its own submission succeeded and the plan asks for it; a
            // failed fax stays where it was and can be resent.
            if (sent && step.DeleteIfSent)
                ShowNotices(DeleteMsgLocally(conn, fax.ID, false, m_form.StartRequest().parenthwnd), &m_form);
        }
    }
    // One reload after the loop covers all the faxes. The boxes follow it, so the list is already
    // up to date behind them.
    m_host.ReloadOutboxList();
    if (lineMissing)
        AppMessageBox(FaxLineMissingText, MsgBoxFlags::Warning, &m_form);
    if (!errors.empty())
        AppMessageBox(GatherResendErrors(errors), MsgBoxFlags::Error, &m_form);
}

// --- SMS ---------------------------------------------------------------------------------------------

bool TMainFaxSms::NewSMS(int mode, std::int32_t sourceMsg, const AnsiString& idlq, const AnsiString& idpra,
                      const AnsiString& iddb, const TArFaxDest& dests, bool forward, const AnsiString& description,
                      const AnsiString& number, std::int32_t line)
{
    // All the single SMS commands end here: new, reply, resend, forward and from a draft. They
    // differ in the mode, the source message, the number proposed and the line.
    TSendingGuard sending(TSendKind::Sms, TSendingGuard::Scope::Command, &m_form);
    if (!sending.held())
        return false;
    auto* dialogs = orv::fax::SendDialogs();
    if (!dialogs)
        return false;
    TMySQLClient* conn = SharedMySQLClient();
    bool failedSource = false;
    // Only a source passed with mode 0 is read. It counts as failed when its kind is 'S' and its
    // state 'F'. A reply has no source, and a draft comes with mode 2, so in both cases
    // failedSource stays false.
    if (sourceMsg > 0 && mode == 0) {
        TBFSMsg source;
        std::int32_t sourceFolder = 0;
        LeggiBFSMsg(conn, sourceMsg, source, sourceFolder);
        failedSource = kindOf(source.MsgTipo) == 'S' && kindOf(source.RecvdSent) == 'F';
    }
    const auto smsLine = orv::accounts::LeggiIndirizzoSMS(conn, line);
    // Unlike a new fax, an SMS is refused when its line cannot be read, and the dialog does not
    // open.
    if (!smsLine) {
        AppMessageBox(SmsLineGoneText, MsgBoxFlags::Error, &m_form);
        return false;
    }
    orv::fax::TSmsSendRequest request;
    request.Destinations = dests;
    request.Forward = forward;
    request.LineAddress = smsLine->SMS;
    request.Organization = smsLine->Organization;
    // Callers without a source pass -1, which the dialog receives as 0; a source 57 is passed as
    // 57.
    request.MsgID = sourceMsg > 0 ? sourceMsg : 0;
    request.Description = description;
    request.Number = number;
    request.Mode = mode;
    const std::optional<orv::fax::TSmsSendChoice> choice = dialogs->AskSms(request, &m_form);
    if (!choice) {
        m_host.ReloadOutboxList();
        return false;
    }
    // This refers into `choice`, which lives to the end of the method, so the recipients can still
    // be compared after the submission.
    const TArFaxDest& sentDests = choice->Destinations;
    std::vector<AnsiString> errors;
    bool sent = false;
    {
        HourglassCursor hourglass;
        sent = orv::fax::InviaSMSToServer(m_form.ServerConnection(), line, choice->Description, choice->SMSText, sentDests,
                                          choice->Flash,
                                          commandLink(m_form.LumaqActive(), iddb, idpra, idlq, m_form.StartRequest().parenthwnd, false),
                                          &m_form, errors);
    }
    if (!sent)
        showErrors(errors, &m_form);
    TResendOutcomeInput outcome;
    // For a source that had not failed, or for none, kind and state go in as '\0' instead of the
    // letters of a failed SMS.
    outcome.MsgTipo = failedSource ? 'S' : '\0';
    outcome.RecvdSent = failedSource ? 'F' : '\0';
    outcome.Forward = forward;
    outcome.Submitted = sent;
    outcome.FirstDestNumber = sentDests.empty() ? AnsiString() : sentDests.front().Number;
    // The number proposed to the dialog is compared with the first one really used, as for a fax,
    // so a changed recipient can be told from a true resend.
    outcome.PresetNumber = number;
    if (DeleteSourceAfterResend(outcome))
        ShowNotices(DeleteMsgLocally(conn, sourceMsg, true, m_form.StartRequest().parenthwnd), &m_form);
    m_host.ReloadOutboxList();
    return sent;
}

// `kinds` is a set of letters, so "SU" accepts either. A result also proves that there is a
// connection, which is why callers use theirs without a test of its own. The record is returned as
// a copy and stays the same even if the preview loads another message while a dialog is open.
std::optional<TBFSMsg> TMainFaxSms::currentMsgOfKind(std::string_view kinds)
{
    int folder = 0;
    int msgID = 0;
    if (!SharedMySQLClient() || !m_form.List->GetCurrentMsg(folder, msgID))
        return std::nullopt;
    m_form.Preview->LoadCurrentMsg(msgID);
    const char kind = kindOf(m_form.Preview->CurrentMsg().MsgTipo);
    // An empty kind is ruled out on its own, before the search in the accepted letters.
    if (kind == '\0' || kinds.find(kind) == std::string_view::npos)
        return std::nullopt;
    return m_form.Preview->CurrentMsg();
}

std::vector<std::int32_t> TMainFaxSms::selectedIDsOfKind(char kind)
{
    const TVLArrayInteger rows = CommandRows(*m_form.List->grListMsg);
    // The kind of a row is known only once the row has been read. The remaining read is completed
    // only if a selected row still lacks it, so a selection already read costs no wait.
    if (m_form.List->MsgListReading() && std::any_of(rows.begin(), rows.end(), [this](int row) { return !m_form.List->rowRead(row); }))
        m_form.List->completeRead();
    return ResendRowsOfKind(resendRows(m_form.List->MsgList(), rows), kind);
}

void TMainFaxSms::mnvcMsgRispondiSMSClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto current = currentMsgOfKind("S");
    if (!current)
        return;
    const TBFSMsg& sms = *current;
    // A reply leaves on the line that GetSendingAccount picks. It goes to the sender's number and
    // passes no source, so the message answered is not a candidate for deletion.
    const std::int32_t line =
        GetSendingAccount(conn, 'S', sms.ID, sms.IDAccount, m_form.List->ListKind(), GetSelectedAccountFolder(m_form.Tree->treeCartelle));
    if (line <= 0) {
        m_form.Compose->WarnNoAccountInFolder('S');
        return;
    }
    (void)NewSMS(0, -1, sms.LumaqIDLQ, sms.LumaqIDPra, sms.LumaqIDDB, {}, false, {}, sms.MsgFrom, line);
}

void TMainFaxSms::mnvcMsgReinviaSMSClick()
{
    const auto current = currentMsgOfKind("S");
    if (!current)
        return;
    // A resend keeps the line and the recipient of the SMS, and passes its ID so that NewSMS can
    // tell whether it had failed.
    const TBFSMsg& sms = *current;
    (void)NewSMS(0, sms.ID, sms.LumaqIDLQ, sms.LumaqIDPra, sms.LumaqIDDB, {}, false, {}, sms.MsgTo, sms.IDAccount);
}

void TMainFaxSms::mnvcMsgInoltraSMSClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto current = currentMsgOfKind("S");
    if (!current)
        return;
    const TBFSMsg& sms = *current;
    // A forward picks its line as a reply does, but passes the source's ID and the forward flag,
    // and proposes the original recipient's number.
    const std::int32_t line =
        GetSendingAccount(conn, 'S', sms.ID, sms.IDAccount, m_form.List->ListKind(), GetSelectedAccountFolder(m_form.Tree->treeCartelle));
    if (line <= 0) {
        m_form.Compose->WarnNoAccountInFolder('S');
        return;
    }
    (void)NewSMS(0, sms.ID, sms.LumaqIDLQ, sms.LumaqIDPra, sms.LumaqIDDB, {}, true, {}, sms.MsgTo, line);
}

void TMainFaxSms::mnvcMsgReinviaSMSAutoClick()
{
    // Held from the check over the dialog or question and every submission.
    TSendingGuard sending(TSendKind::Sms, TSendingGuard::Scope::Command, &m_form);
    if (!sending.held())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    // As with the faxes, the selection is fixed before the question, and an empty result is
    // reported without asking.
    const std::vector<std::int32_t> ids = selectedIDsOfKind('S');
    if (ids.empty()) {
        AppMessageBox(NoSmsToResendText, MsgBoxFlags::Warning, &m_form);
        return;
    }
    if (AppMessageBox(SmsResendQuestion(ids.size()), MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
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
            // Whether the line still exists is looked up for each SMS, since the selected ones may
            // belong to different accounts.
            const TResendStep step =
                PlanSmsResend(kindOf(sms.RecvdSent), orv::accounts::LeggiIndirizzoSMS(conn, sms.IDAccount).has_value());
            if (step.Kind == TResendStepKind::MissingLine) {
                lineMissing = true;
                continue;
            }
            // The text, description and flash flag are read by ID from the stored SMS; the message
            // record supplies the recipient, account and links.
            const TSMSDraft stored = ReadSMSDraft(conn, sms.ID);
            TArFaxDest dests;
            // There is one recipient per SMS, with MsgTo as the number and MsgBCc as its label,
            // the same two fields the fax resend uses.
            dests.push_back({sms.MsgTo, sms.MsgBCc, {}, {}});
            std::vector<AnsiString> smsErrors;
            const bool sent = orv::fax::InviaSMSToServer(
                m_form.ServerConnection(), sms.IDAccount, stored.Description, stored.SMSText, dests, stored.Flash,
                commandLink(m_form.LumaqActive(), sms.LumaqIDDB, sms.LumaqIDPra, sms.LumaqIDLQ, m_form.StartRequest().parenthwnd, true),
                &m_form, smsErrors);
            // As for the faxes, errors pile up over the loop and the source is deleted only after
            // its own successful send.
            errors.insert(errors.end(), smsErrors.begin(), smsErrors.end());
            if (sent && step.DeleteIfSent)
                ShowNotices(DeleteMsgLocally(conn, sms.ID, false, m_form.StartRequest().parenthwnd), &m_form);
        }
    }
    // The reload comes after the last SMS and before the boxes, which may stay open for some time.
    m_host.ReloadOutboxList();
    if (lineMissing)
        AppMessageBox(SmsLineMissingText, MsgBoxFlags::Warning, &m_form);
    if (!errors.empty())
        AppMessageBox(GatherResendErrors(errors), MsgBoxFlags::Error, &m_form);
}

void TMainFaxSms::mnvcMsgNewSMSFromBozzaClick(int Tag)
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto current = currentMsgOfKind("SU");
    if (!current)
        return;
    // Only the ID is kept: NewSMS passes it to the dialog together with mode 2, and the text is
    // not read here.
    const std::int32_t msgID = current->ID;
    const auto smsLine = orv::accounts::LeggiIndirizzoSMS(conn, Tag);
    // A line that is gone, or whose folder has no outbox, ends the command silently before the
    // dialog. NewSMS reads the line again for its own use.
    if (!smsLine || GetSubFolderOfKind(conn, smsLine->IDCartella, FolderKindOutbox) <= 0)
        return;
    (void)NewSMS(2, msgID, {}, {}, {}, {}, false, {}, {}, Tag);
}
