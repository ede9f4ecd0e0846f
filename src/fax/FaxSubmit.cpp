/*
 * Submits faxes and SMS to the messaging server, one job per destination, each sent after the
 * previous one was answered. Both submissions take the busy flag of their kind, prepare what the
 * destinations share, settle the case links and then loop, passing each request to sendJob and
 * collecting refusals in `errors`. A refusal lets the loop go on, while a given-up wait ends it.
 * CoverParam and ExtraPages are shared variables filled here ahead of the cover rendering, which
 * receives only the layout ID, so those assignments must stay before it.
 */
#include "FaxSubmit.h"

#include "Accounts.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "BFSMsg.h"
#include "CoverRender.h"
#include "CoverVars.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "HourglassCursor.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "ServerConnection.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"
#include "Terminals.h"

#include <algorithm>
#include <array>
#include <limits>

namespace orv::fax {

namespace {

// The flags of one kind of sending: a command holds it across its dialog and submission; a
// submission while it sends and waits.
struct SendingState {
    bool command = false;
    bool submission = false;
};

// The static array gives the process one pair of flags per kind, so a fax never blocks an SMS. The
// reference lets a guard change the shared flags; there is no locking, hence the limit to the GUI
// thread.
SendingState& sendingState(TSendKind kind) noexcept
{
    static std::array<SendingState, 2> states{};
    return states[kind == TSendKind::Fax ? 0 : 1];
}

// Four characters of the terminal code as the little-endian integer that carries them.
std::int32_t codeBytes(std::string_view code, std::size_t from)
{
    // Starts zeroed so that a short code ends in zero bytes: "ABCDEF" read from 4 gives E, F, 0,
    // 0, and reading past the end gives four zeros.
    std::array<char, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size() && from + i < code.size(); ++i)
        bytes[i] = code[from + i];
    return orv::srv::readInt32(bytes.data());
}

AnsiString xPadded(std::string_view text, int width)
{
    // "42" in width 8 becomes "XXXXXX42". The replacement covers the whole text, so a blank inside
    // the value turns into X as well.
    AnsiString out = PadLeft(text, width);
    std::replace(out.begin(), out.end(), ' ', 'X');
    return out;
}

int clampToInt32(std::size_t n)
{
    // A plain cast of a size above 2,147,483,647 could come out negative; the limit is applied
    // while the value is still unsigned.
    return static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

const AnsiString emptyCoverText = "La copertina scelta non contiene pagine: impossibile inviare il fax.";

// The cover of one destination as PostScript in a new Fax row.
bool storeRenderedCover(std::int32_t IDCover, std::int32_t& coverRow, AnsiString& error)
{
    AnsiString ps;
    if (!RenderCoverToPostScript(IDCover, ps, error)) {
        // A layout without pages renders nothing and says nothing: the user still learns why the
        // fax did not go.
        if (error.empty())
            error = emptyCoverText;
        return false;
    }
    // `coverRow` is handed on only here, so after a failed rendering it still holds the caller's
    // value.
    return InsertFaxRow({{"FaxPS", ps}, {"FaxTIFF", std::string_view()}}, "copertina", coverRow, error);
}

enum class JobAnswer { Accepted, Refused, GaveUp };

// Sends one job and waits for the server's answer; GaveUp when the program is ending after a fatal
// error. A refusal leaves the server's text in `refusal`.
JobAnswer sendJob(TSrvConnection& connection, int code, const TSrvRequest& request, std::string_view payload,
                  const AnsiString& timeoutText, AnsiString& refusal)
{
    switch (connection.SendAndWait(code, request, payload, orv::srv::timeouts().answer, timeoutText)) {
    case TSrvConnection::WaitResult::Ok:
        return JobAnswer::Accepted;
    case TSrvConnection::WaitResult::Error:
        // The text is looked up under the same code the job was sent with, and only after an Error
        // result.
        refusal = connection.replyFlags(code).errorText;
        return JobAnswer::Refused;
    // Both outcomes without an answer become GaveUp, so the callers need a single case for leaving
    // their loops.
    case TSrvConnection::WaitResult::GaveUp:
    case TSrvConnection::WaitResult::Stopped:
        break;
    }
    return JobAnswer::GaveUp;
}

std::int32_t userIDValue(std::string_view userID)
{
    std::int64_t value = 0;
    // Parsed in 64 bits so that the range can be tested before narrowing: "3000000000" is a
    // readable number but gives -1, instead of wrapping to some other user's ID.
    if (!orv::str::toInt64(orv::chars::trim(userID), value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(value);
}

} // namespace

// --- Busy flags ---------------------------------------------------------------------------------------

AnsiString SendingBusyText(TSendKind kind)
{
    return AnsiString("Prima di proseguire è necessario completare l'operazione di invio ") +
           (kind == TSendKind::Fax ? "fax" : "SMS") + " ancora in corso.";
}

TSendingGuard::TSendingGuard(TSendKind kind, Scope scope, QWidget* owner) : m_kind(kind), m_scope(scope)
{
    SendingState& state = sendingState(kind);
    // A submission does not test `command`, because the command that started it may still hold
    // that flag and would otherwise block its own submission. A command tests both.
    const bool refused = scope == Scope::Command ? (state.command || state.submission) : state.submission;
    if (refused) {
        AppMessageBox(SendingBusyText(kind), MsgBoxFlags::Error, owner);
        return;
    }
    (scope == Scope::Command ? state.command : state.submission) = true;
    m_held = true;
}

TSendingGuard::~TSendingGuard()
{
    // Only the guard that set a flag clears it. Without the m_held test, a refused guard going out
    // of scope would release the flag of the operation still running.
    if (m_held)
        (m_scope == Scope::Command ? sendingState(m_kind).command : sendingState(m_kind).submission) = false;
}

bool TSendingGuard::busy(TSendKind kind) noexcept
{
    const SendingState& state = sendingState(kind);
    return state.command || state.submission;
}

// --- The requests -------------------------------------------------------------------------------------

TSrvRequest FaxJobRequest(const TFaxJobRecord& job)
{
    // Parameters are four bytes apart: 16 and 17 fill bytes 76-83, which puts parameter 1 at byte
    // 16. Numbers 3 and 4 are not set and stay zero. The three lengths describe the payload, so
    // they must be taken from the very strings that are sent.
    TSrvRequest r("FAXJOB_NEW");
    r.setParam(1, job.IDFax);
    r.setParam(2, job.IDFaxCover);
    r.setParam(5, job.IDAccount);
    r.setParam(6, job.PrefixLength);
    r.setParam(7, job.Report ? 1 : 0);
    r.setParam(8, job.PrintRequest);
    r.setParam(9, job.AttachLength);
    r.setParam(10, job.Window.TipoJobTTS);
    r.setParam(11, job.Window.JobTTS1);
    r.setParam(12, job.Window.JobTTS2);
    r.setParam(13, job.Window.JobTTS3);
    r.setParam(14, job.Window.JobTTS4);
    r.setParam(15, job.LinkLength);
    // Bytes 76-83: the code's characters, zero bytes after them.
    const std::string_view code = std::string_view(job.TerminalCode).substr(0, orv::terminals::CodeLength);
    r.setParam(16, codeBytes(code, 0));
    r.setParam(17, codeBytes(code, 4));
    return r;
}

std::int32_t FaxPrintRequest(bool print, std::size_t destinations, std::size_t index, bool hasCover)
{
    if (!print)
        return 0;
    if (destinations == 1)
        return 1;
    // With three destinations and covers the jobs carry 3, 2, 2; without covers they carry 1, 0,
    // 0.
    if (index == 0)
        return hasCover ? 3 : 1;
    return hasCover ? 2 : 0;
}

AnsiString FaxDestText(std::string_view prefix, const TArFaxDestEle& dest)
{
    // The prefix goes in front of the cleaned number without being cleaned itself, so its length
    // still matches the PrefixLength of the job.
    const AnsiString number = AnsiString(prefix) + CleanFaxDestText(dest.Number);
    const AnsiString label = CleanFaxDestText(dest.Label);
    // The separator is the six visible characters, not a line break. Prefix "0", number "02123"
    // and label "Studio" give "Studio#13#10002123".
    return label.empty() ? number : label + "#13#10" + number;
}

AnsiString FaxCaseLink(std::string_view idDB, std::string_view idPra, std::string_view linkID)
{
    if (linkID.empty())
        return {};
    // The widths add up to the 36 of CaseLinkLength. A part longer than its width makes the link
    // longer, which is why the job carries the measured length and not the constant.
    return xPadded(idDB, 8) + xPadded(idPra, 10) + xPadded(linkID, 18);
}

TSrvRequest SmsJobRequest(std::int32_t msgID, std::string_view userID)
{
    TSrvRequest r("SMSJOB_NEW");
    r.setParam(1, msgID);
    r.setParam(2, userIDValue(userID));
    return r;
}

// --- Case links ---------------------------------------------------------------------------------------

std::vector<AnsiString> SettleCaseLinks(std::string_view msgTipo, const AnsiString& description,
                                        const TArFaxDest& dests, const TCaseLinkArgs& link, QWidget* mainWindow)
{
    // Sized before any return, so each way out yields one entry per destination and the
    // submissions can index the result without a check.
    std::vector<AnsiString> links(dests.size());
    // The common link takes precedence over Ask: when both are set, no dialog is opened.
    if (link.UseCommon) {
        std::fill(links.begin(), links.end(), link.CommonLink);
        return links;
    }
    orv::services::ICaseFileLink* caseLink = orv::services::appServices().CaseFileLink;
    if (!link.Ask || !caseLink)
        return links;
    TBFSMsg msg;
    ClearBFSMsg(msg);
    msg.MsgTipo = AnsiString(msgTipo);
    if (msgTipo == "S")
        msg.MsgSubject = description;
    msg.LumaqIDDB = link.IDDB;
    msg.LumaqIDPra = link.IDPra;
    // The dialog describes each document by its destination: name and number.
    std::vector<AnsiString> destinations;
    for (const TArFaxDestEle& d : dests)
        destinations.push_back(FormatNumberWithName(CleanFaxDestText(d.Number), CleanFaxDestText(d.Label)));
    AnsiString error;
    std::vector<AnsiString> linked;
    if (!caseLink->CollegaMsgPratica(msg, destinations, link.ParentHwnd, error, linked, mainWindow)) {
        // A failure without text passes without a box. Either way the empty links are returned and
        // the submission goes on, unlinked.
        if (!error.empty())
            AppMessageBox(error, MsgBoxFlags::Error, mainWindow);
        return links;
    }
    // Bounded by both sizes: a shorter answer leaves the remaining destinations unlinked, and
    // surplus entries are ignored.
    for (std::size_t i = 0; i < links.size() && i < linked.size(); ++i)
        links[i] = linked[i];
    return links;
}

// --- Submission ---------------------------------------------------------------------------------------

bool InviaFaxFileToServer(TSrvConnection& connection, std::int32_t IDAccount, TFaxAttach& main,
                          const TArFaxAttach& attachments, std::int32_t IDCoverReuse, AnsiString prefix,
                          const TArFaxDest& dests, std::int32_t IDCover, bool report, bool print,
                          const TFaxSendWindow& window, const TCaseLinkArgs& link, QWidget* mainWindow,
                          std::vector<AnsiString>& errors, QWidget* owner)
{
    // Cleared before the first early return, so a false result can come with an empty list.
    // Callers must go by the return value and not by `errors` alone.
    errors.clear();
    const bool hasDocument = !main.FileName.empty() || !main.TempFile.empty() || main.IDFax > 0;
    if (dests.empty() || (!hasDocument && IDCoverReuse <= 0 && IDCover <= 0))
        return false;
    // Taken before CoverParam and ExtraPages are touched. The waits process events, and a second
    // submission started meanwhile would overwrite the values the first is still using.
    const TSendingGuard sending(TSendKind::Fax, TSendingGuard::Scope::Submission, owner);
    if (!sending.held())
        return false;

    HourglassCursor hourglass;
    // Trimmed once up front, because both the destination text and PrefixLength are built from it
    // and have to agree.
    prefix = orv::chars::trim(prefix);
    // Emptied even when no cover is rendered or the line is not found, so that sender data from an
    // earlier submission does not remain.
    CoverParam.Organizzazione.clear();
    CoverParam.FaxMittente.clear();
    if (IDCover > 0 && IDAccount > 0) {
        const auto line = BXMySQLQuery(SharedMySQLClient(), "SELECT * FROM IndirizziFax WHERE ID = " + sqlInt(IDAccount),
                                       KeepResult::Yes);
        if (line && !line->eof()) {
            CoverParam.Organizzazione = FieldAsString(line, "Organization");
            CoverParam.FaxMittente = GetAccountAddress(SharedMySQLClient(), AccountKindFax, line.get(), WithFolder::No);
        }
    }

    // A main document that already has a Fax row is used as it is, and its preparation is skipped.
    if (main.IDFax <= 0) {
        // A document printed into PostScript lives only for this preparation.
        struct RemoveTempFile {
            TFaxAttach& doc;
            // Runs when this block is left, on the error return too, and so after ElaboraFaxAttach
            // has finished with the file.
            ~RemoveTempFile() { DeleteTempFile(doc); }
        } removeTempFile{main};
        AnsiString error;
        (void)ElaboraFaxAttach(true, main, error);
        // Success is read from `main` and not from the return value: a document with a Kind but
        // still no row has failed. Kind 0 goes on without a row, and the jobs then carry an IDFax
        // that is not positive.
        if (main.Kind != 0 && main.IDFax <= 0) {
            AppMessageBox("InviaFaxFileToServer: errore in creazione fax: " + error, MsgBoxFlags::Error, owner);
            return false;
        }
    }

    const AnsiString attachList = FaxAttachToText(attachments);
    // Counted after the preparation above and before the first cover: a main document of 3 pages
    // with attachments of 2 and 1 gives 6. The cover's own pages are not included.
    ExtraPages = main.NumPages;
    for (const TFaxAttach& a : attachments)
        ExtraPages += a.NumPages;
    // Settled once for all destinations before the first job goes out, so the link dialog does not
    // interrupt the sending.
    const std::vector<AnsiString> links = SettleCaseLinks("F", {}, dests, link, mainWindow);

    // A layout wins over an existing cover row when both are given.
    const bool reuseCover = IDCoverReuse > 0 && IDCover <= 0;
    for (std::size_t i = 0; i < dests.size(); ++i) {
        const TArFaxDestEle& dest = dests[i];
        const AnsiString destText = FaxDestText(prefix, dest);
        CoverParam.Destinatario = dest.Recipient;
        CoverParam.FaxDestinatario = dest.Number;
        CoverParam.AttenzioneDi = dest.Attention;

        // Starts again from the reused row or 0 on each pass, so a cover rendered for one
        // destination is not carried to the next.
        std::int32_t coverRow = reuseCover ? IDCoverReuse : 0;
        if (IDCover > 0) {
            AnsiString error;
            if (!storeRenderedCover(IDCover, coverRow, error)) {
                errors.push_back(error);
                // Ends the loop but not the function: jobs already sent stand, the later
                // destinations get none, and the recorded error makes the result false.
                break;
            }
        }

        const AnsiString caseLink = FaxCaseLink(link.IDDB, link.IDPra, links[i]);
        TFaxJobRecord job;
        job.IDFax = main.IDFax;
        job.IDFaxCover = coverRow;
        job.IDAccount = IDAccount;
        job.PrefixLength = clampToInt32(prefix.size());
        job.Report = report;
        job.PrintRequest = FaxPrintRequest(print, dests.size(), i, coverRow > 0);
        job.AttachLength = clampToInt32(attachList.size());
        job.Window = window;
        job.LinkLength = clampToInt32(caseLink.size());
        job.TerminalCode = TerminalCode;

        AnsiString refusal;
        // The payload has no marks between its parts, so their order must match the lengths in the
        // record. With AttachLength 40 and LinkLength 36, the last 36 characters are the link, the
        // 40 before them the attachments, and the rest the destination text.
        const JobAnswer answer =
            sendJob(connection, orv::srv::CodeFaxJob, FaxJobRequest(job), destText + attachList + caseLink,
                    "Errore di timeout: il server non risponde in InviaFaxFileToServer().", refusal);
        // Leaves at once without adding to `errors`; destinations answered earlier keep their
        // outcome.
        if (answer == JobAnswer::GaveUp)
            return false;
        if (answer == JobAnswer::Refused)
            errors.push_back("Fax per " + destText + ":\r\n" + refusal);
    }
    return errors.empty();
}

bool InviaSMSToServer(TSrvConnection& connection, std::int32_t IDAccount, const AnsiString& description,
                      const AnsiString& text, const TArFaxDest& dests, bool flash, const TCaseLinkArgs& link,
                      QWidget* mainWindow, std::vector<AnsiString>& errors)
{
    errors.clear();
    if (dests.empty() || text.empty())
        return false;
    const TSendingGuard sending(TSendKind::Sms, TSendingGuard::Scope::Submission, mainWindow);
    if (!sending.held())
        return false;

    HourglassCursor hourglass;
    TMySQLClient* conn = SharedMySQLClient();
    // Remains the sender only when the line's row exists but has neither organization nor address;
    // a line without a row is rejected below.
    AnsiString sender = "-";
    std::int32_t folder = 0;
    const auto line = BXMySQLQuery(conn, "SELECT * FROM IndirizziSMS WHERE ID = " + sqlInt(IDAccount), KeepResult::Yes);
    if (line && !line->eof()) {
        folder = FieldAsInteger(line, "IDCartella");
        const AnsiString organization = FieldAsString(line, "Organization");
        const AnsiString address = GetAccountAddress(conn, AccountKindSMS, line.get(), WithFolder::No);
        if (!organization.empty())
            sender = organization;
        else if (!address.empty())
            sender = address;
    }
    const std::int32_t outbox = folder > 0 ? GetSubFolderOfKind(conn, folder, 'O') : -1;
    // Besides a positive ID, the folder row itself must exist. The exception comes before
    // AppendSMS, so an invalid account leaves no message rows, and unwinding releases the busy
    // flag.
    if (outbox <= 0 || CountRows(conn, "SELECT ID FROM Cartelle WHERE ID = " + sqlInt(outbox)) != 1)
        throw EOrvanto("Account SMS non valido");

    const std::vector<AnsiString> links = SettleCaseLinks("S", description, dests, link, mainWindow);
    for (std::size_t i = 0; i < dests.size(); ++i) {
        TNewSMS sms;
        sms.FolderID = outbox;
        sms.AccountID = IDAccount;
        sms.MsgFrom = sender;
        sms.MsgTo = CleanFaxDestText(dests[i].Number);
        sms.MsgBCc = CleanFaxDestText(dests[i].Label);
        sms.Description = description;
        sms.SMSText = text;
        sms.Flash = flash;
        // The archive and case go into the message only together with a link ID, so an unlinked
        // message names no case.
        if (!links[i].empty()) {
            sms.LumaqIDDB = link.IDDB;
            sms.LumaqIDPra = link.IDPra;
            sms.LumaqIDLQ = links[i];
        }
        // The row has to be stored first, because the request identifies the message by this ID;
        // the payload holds just the cleaned number.
        const std::int32_t id = AppendSMS(conn, sms);
        AnsiString refusal;
        const JobAnswer answer = sendJob(connection, orv::srv::CodeSmsJob, SmsJobRequest(id, CurrUserID), sms.MsgTo,
                                         "Errore di timeout: il server non risponde in InviaSMSToServer().", refusal);
        if (answer == JobAnswer::GaveUp)
            return false;
        // The refusal is noted under the number and the loop continues, so one rejected
        // destination does not hold back the others.
        if (answer == JobAnswer::Refused)
            errors.push_back("SMS per " + sms.MsgTo + ":\r\n" + refusal);
    }
    return errors.empty();
}

} // namespace orv::fax
