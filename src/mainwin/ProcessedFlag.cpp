/*
 * Flips a message between unread and processed and carries out the read-receipt work that follows
 * from it. The toggle's constructor checks the row and then either flips at once or queues a
 * prompt; after the flip of an e-mail outside an outbox, its source is reduced to plain facts and
 * a function without side effects picks the action. Control is a small state machine: prompts wait
 * in a queue, and one stored step says what runs when the last of them is answered. The caller
 * therefore shows the pending prompt and answers it until none is left. Building and sending a
 * receipt stands apart from this and needs no toggle.
 */
#include "ProcessedFlag.h"

#include "Accounts.h"
#include "EmailAddress.h"
#include "Folders.h"
#include "HourglassCursor.h"
#include "IdMessage.h"
#include "ItalianDates.h"
#include "LocalSettings.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TextChars.h"
#include "TextLines.h"

#include <string_view>
#include <utility>
#include <vector>

namespace orv::mainwin {

namespace {

using orv::chars::trim;

// A header line may not be longer; a longer value is no value a peer wrote on purpose.
constexpr std::size_t maxHeaderValue = 998;

constexpr const char* askReceiptText =
    "Il mittente di questo messaggio ha richiesto una risposta per confermare la lettura del messaggio stesso. "
    "Inviare la conferma?";
constexpr const char* askAgainText =
    "Notifica di conferma lettura già inviata al mittente di questo messaggio.\r\nSi desidera inviarne un'altra?";
constexpr const char* resendFailedText = "Impossibile inviare il messaggio di conferma lettura.";
constexpr const char* noOutboxText = "Impossibile preparare la conferma di lettura: l'account del messaggio non ha "
                                     "una cartella di posta in uscita.";
constexpr const char* noModifyRightText =
    "Non si dispone del diritto di modifica per rendere il messaggio pronto per l'invio.";

char firstLetterOrBlank(std::string_view s)
{
    // An empty field and a blank one become the same ' ', so the receipt rules have one case for
    // "no state" instead of two.
    return s.empty() ? ' ' : s.front();
}

// One value a receipt can carry: not blank, within a header line, printable ASCII only (a receipt's
// report part is 7bit, and a control character could start a header of its own).
bool usableValue(std::string_view value)
{
    // The length is measured after trimming, so blanks at the ends do not count towards the limit.
    // One bad character, such as a line break inside the value or an accented letter, makes the
    // whole value unusable; nothing is stripped or repaired.
    const std::string_view v = orv::chars::trimBlanks(value);
    if (v.empty() || v.size() > maxHeaderValue)
        return false;
    for (const char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

std::size_t headerCount(const TIdHeaderList& headers, std::string_view name)
{
    // The lines are counted one by one because a lookup by name yields a single value and would
    // not show that a header is repeated.
    std::size_t n = 0;
    for (std::size_t i = 0; i < headers.Count(); ++i)
        if (orv::chars::sameTextAscii(trim(headers.Names(i)), name))
            ++n;
    return n;
}

// The value of the one header `name`; nothing when it is missing, repeated or not usable.
std::optional<AnsiString> singleValue(const TIdHeaderList& headers, std::string_view name)
{
    if (headerCount(headers, name) != 1)
        return std::nullopt;
    AnsiString value = headers.Values(name);
    if (!usableValue(value))
        return std::nullopt;
    return trim(value);
}

bool isReportPart(const TIdMessagePart& part)
{
    // The search runs on the upper-cased type and accepts a match at any position, so letter case
    // and trailing parameters such as a charset make no difference.
    return orv::chars::upper1252(part.ContentType()).find("DISPOSITION-NOTIFICATION") != AnsiString::npos;
}

} // namespace

TReceiptDecision DecideReceipt(const TReceiptFacts& f)
{
    TReceiptDecision d;
    if (f.MsgTipo != 'P' || f.FolderKind == 'O')
        return d;
    // The state is worked on as a copy. When a 'P' has no receipt waiting any more, the copy
    // becomes ' ' and the rules below apply in the same click: a received e-mail just marked read
    // with 'P' drops that state and can lead straight to a new question.
    char r = f.ConfermaLettura;
    if (r == 'P' && !f.PreparedReceiptWaiting) {
        d.DropPrepared = true;
        r = ' ';
    }
    // A receipt needs an address and the Message-ID it confirms; a source that does not decode
    // flips the flag only.
    const bool canSend = f.Decoded && !f.ReadNotification && f.ReceiptAddress && f.MessageID;
    if (r == ' ') {
        // Returning here still hands back DropPrepared, so a stale 'P' is cleared even when the
        // source cannot be decoded.
        if (!f.Decoded)
            return d;
        // A notification is handled completely here and returns, so it can never be answered with
        // a receipt of its own, even if it carries a receipt header. Without a usable original ID
        // there is no sent e-mail to update.
        if (f.ReadNotification) {
            if (f.OriginalIDUsable)
                d.Action = f.JustRead ? TReceiptAction::ConfirmSent : TReceiptAction::UnconfirmSent;
            return d;
        }
        if (f.JustRead && f.RecvdSent == 'R' && canSend)
            d.Action = f.HardNotification ? TReceiptAction::HardNotification : TReceiptAction::AskAndSend;
    } else if (r == 'I' && f.JustRead) {
        // The question is asked even when no receipt can be built. Resend then stays Impossible,
        // and a Yes leads to the failure notice. States not handled here, such as a 'P' still
        // waiting or 'R', leave the action at None.
        d.Action = TReceiptAction::AskSendAgain;
        if (canSend)
            d.Resend = f.HardNotification ? TResendAction::ReaderName : TResendAction::Send;
    }
    return d;
}

TReceiptSource ReadReceiptSource(const TIdMessage& idMsg)
{
    TReceiptSource s;
    // A notification names the message it confirms in a line of its report part; only a single
    // such line is taken, so nothing else (a reply's References) is ever read as one.
    std::size_t originalLines = 0;
    for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i) {
        const TIdMessagePart& part = idMsg.Parts[i];
        if (!isReportPart(part))
            continue;
        s.ReadNotification = true;
        // A report part that is not text still marks the message as a notification, but it has no
        // lines to count, so by itself it cannot make the original ID usable.
        if (part.PartKind() != TIdMessagePart::Kind::Text)
            continue;
        for (const AnsiString& line : static_cast<const TIdText&>(part).Lines)
            if (orv::chars::upper1252(line).find("ORIGINAL-MESSAGE-ID") != AnsiString::npos)
                ++originalLines;
    }
    // The counted lines only vouch that the reference is unambiguous; the ID itself comes from
    // ReferencedMsgId. With two report parts naming one message each, the count is 2 and no ID is
    // taken.
    if (s.ReadNotification && originalLines == 1 && usableValue(idMsg.ReferencedMsgId)) {
        s.OriginalIDUsable = true;
        s.OriginalID = trim(idMsg.ReferencedMsgId);
    }

    // The choice depends on the header being present, not on its value being good. A repeated or
    // unusable Disposition-Notification-To therefore means no receipt, without falling back to
    // Return-Receipt-To.
    const char* receiptHeader =
        headerCount(idMsg.RawHeaders, "Disposition-Notification-To") > 0 ? "Disposition-Notification-To"
                                                                          : "Return-Receipt-To";
    if (const auto value = singleValue(idMsg.RawHeaders, receiptHeader)) {
        TIdEmailAddressList list;
        list.SetEMailAddresses(*value);
        // A request naming two addresses is treated like none. The bare address is what gets
        // checked, while the stored text is the list entry's full form.
        if (list.Count() == 1 && usableValue(list[0].Address)) {
            s.ReceiptAddress = true;
            s.Address = list[0].Text();
        }
    }
    if (const auto id = singleValue(idMsg.RawHeaders, "Message-ID")) {
        s.MessageID = true;
        s.Message = *id;
    }
    s.HardNotification =
        orv::chars::sameTextAscii(trim(idMsg.RawHeaders.Values("X-OV-HardNotification")), "S");
    return s;
}

bool SendReadReceipt(TMySQLClient* conn, const AnsiString& to, const AnsiString& confirmedMsgID, const TBFSMsg& msg,
                     const AnsiString& readerName)
{
    const int accountFolder =
        LookupInteger(conn, "SELECT ID, IDCartella FROM IndirizziEMail WHERE ID = " + sqlInt(msg.IDAccount),
                      "IDCartella");
    // Both lookups come before anything is built or appended, so a false result leaves no trace in
    // the database.
    if (accountFolder < 1)
        return false;
    const std::int32_t outbox = FindSubFolderOfKind(conn, accountFolder, 'O');
    if (outbox < 1)
        return false;

    // The address the message was sent to is the fallback sender. It is replaced only when the
    // account row is found and yields an address; the name alone is not enough.
    AnsiString from = msg.MsgTo;
    AnsiString accountAddress;
    if (msg.IDAccount > 0) {
        const auto res = BXMySQLQuery(conn,
                                      "SELECT ID, NomeMittente, Indirizzo, Interno, IDAccountMaster, IDCartella FROM "
                                      "IndirizziEMail WHERE ID = " + sqlInt(msg.IDAccount),
                                      KeepResult::Yes);
        if (res && res->rowCount() == 1) {
            accountAddress = trim(GetAccountAddress(conn, AccountKindEMail, res.get(), WithFolder::No));
            if (!accountAddress.empty())
                from = FormatEMailRecipient(trim(FieldAsString(res, "NomeMittente")), accountAddress);
        }
    }
    // The receipt is issued for the reading account, so it names that account's own address; a
    // message whose account gave none names the first address it was sent to.
    if (accountAddress.empty()) {
        TIdEmailAddressList sentTo;
        sentTo.SetEMailAddresses(msg.MsgTo);
        if (!sentTo.IsEmpty())
            accountAddress = sentTo[0].Address;
    }
    // The time is taken once, so the sentence in the body and the Date header show the same
    // moment.
    const TDateTime now = ServerNow(conn);

    TBFSMsg receipt;
    ClearBFSMsg(receipt);
    receipt.MsgTipo = "P";
    receipt.IDAccount = msg.IDAccount;
    receipt.MsgFrom = from;
    receipt.MsgTo = to;
    receipt.MsgSubject = "Letto: " + msg.MsgSubject;
    receipt.TextBody = "Conferma del messaggio inviato a\r\n" + from + " alle " + msg.DTRxTx + "\r\n" + "\r\n" +
                       "Il messaggio è stato visualizzato nel computer del destinatario" + "\r\n" + "alle " +
                       orv::itdate::FormatDateTime("dd-mm-yyyy hh:nn:ss", now);
    if (const AnsiString name = trim(readerName); !name.empty())
        receipt.TextBody += "\r\nda " + name;
    receipt.ReadOnly = true;

    // The receipt exists in two forms: the row fields above and this MIME message. Sender,
    // recipient, subject and body text are taken from the same values, so the list and the sent
    // source agree.
    TIdMessage idMsg;
    idMsg.From.SetText(receipt.MsgFrom);
    idMsg.Recipients.SetEMailAddresses(to);
    idMsg.Subject = receipt.MsgSubject;
    idMsg.Date = now;
    idMsg.References = confirmedMsgID;
    idMsg.ContentType = "multipart/report;\r\n\treport-type=disposition-notification;";
    TIdText& plain = idMsg.Parts.AddText();
    plain.SetContentType("text/plain;");
    plain.Lines = orv::text::splitLines(receipt.TextBody);
    // The report part is 7bit so that other mail programs can read its fields.
    TIdText& report = idMsg.Parts.AddText();
    report.SetContentType("message/disposition-notification");
    report.SetContentTransfer("7bit");
    report.ExtraHeaders.AddValue("Content-Disposition", "inline");
    // Original-Message-ID has to appear on exactly one line: ReadReceiptSource ignores a
    // notification in which it is missing or repeated, and the sent e-mail would then never be
    // marked as confirmed.
    report.Lines = {"Final-Recipient: rfc822;" + accountAddress, "Original-Message-ID: " + confirmedMsgID,
                    "Disposition: manual-action/MDN-sent-manually; displayed"};

    // The source text is made only now, after headers and both parts are complete; anything added
    // to idMsg later would be missing from the stored text.
    receipt.Msg = IdMessageToText(idMsg);
    receipt.ConfermaLettura = "R";
    const std::int32_t id = AppendMail(conn, outbox, "P", receipt, idMsg);
    if (id > 0)
        orv::store::storeMessageJobID(conn, id, msg.ID);
    return true;
}

TToldResult SendReadReceiptAndSend(TMySQLClient* conn, const AnsiString& to, const AnsiString& confirmedMsgID,
                                   const TBFSMsg& msg, const AnsiString& readerName, const TSendFetchHooks& hooks)
{
    HourglassCursor hourglass;
    TToldResult result;
    // The account is served only after the receipt has been appended, since otherwise there is
    // nothing new to send. Without a receipt, Notices stays empty and the caller has to explain
    // the failure itself.
    result.Done = SendReadReceipt(conn, to, confirmedMsgID, msg, readerName);
    if (result.Done)
        result.Notices = SendFetch(conn, TArIDIndirizzi{msg.IDAccount}, SendFetchSend, hooks);
    return result;
}

const char* ProcessedCellText(bool unread)
{
    return unread ? "Bozza (in elaborazione)" : "";
}

TMsgProcessedToggle::TMsgProcessedToggle(TMySQLClient* conn, TArIDMsg& list, int row, TProcessedFlagUi ui,
                                         TBFSMsg* currentMsg)
    : m_conn(conn), m_ui(std::move(ui)), m_currentMsg(currentMsg)
{
    // An early return leaves m_next at None, so a notice queued on the way is shown and its answer
    // ends the toggle with nothing flipped. Rows count from 1: row 1 is list[0].
    if (list.empty() || row < 1 || static_cast<std::size_t>(row) > list.size())
        return;
    if (IsBackupRunning(conn)) {
        tell({"Backup in esecuzione: e' necessario attendere il completamento dell'operazione", MsgBoxFlags::Error});
        return;
    }
    TArIDMsgEle& ele = list[static_cast<std::size_t>(row) - 1];
    if (!ele.Loaded)
        LoadIDMsgEle(conn, row, list, false, false);
    // Folder and type are read from the database at the moment of the click, as the message may
    // have been moved since the list was filled.
    const auto place = orv::store::messagePlace(conn, ele.ID);
    if (!ele.Loaded || !place)
        return;   // deleted at another workstation
    const auto folder = readFolderRow(conn, place->IDCartella);
    if (!folder) {
        ReportFolderGone();
        return;
    }
    // This points into the caller's list and is used again after each answer, so the list must not
    // be resized or reordered while the toggle is pending.
    m_ele = &ele;
    m_kind = folder->Tipo;
    m_msgTipo = place->MsgTipo;

    // In an outbox only e-mails can be flipped, and the checks below apply only to the direction
    // that releases one. Taking a released e-mail back into processing goes straight to the flip.
    if (m_kind == 'O') {
        if (m_msgTipo != 'P')
            return;
        if (ele.Unread) {
            // Releasing an e-mail amounts to sending it.
            LoadIDMsgPermissions(conn, ele);
            if (ele.RightsKnown && ele.ModifyDenied) {
                tell({noModifyRightText, MsgBoxFlags::Error});
                return;
            }
            TBFSMsg msg;
            std::int32_t msgFolder = 0;
            LeggiBFSMsg(conn, ele.ID, msg, msgFolder);
            if (orv::chars::isBlankText(msg.MsgFrom) || orv::chars::isBlankText(msg.MsgTo)) {
                tell({"Campi mittente o destinatario non compilati: impossibile trasformare come già elaborato.",
                      MsgBoxFlags::Error});
                return;
            }
            // Told before anything changes: the flag flips once the user has read it.
            ask({"Trasformando il messaggio come già elaborato esso verrà spedito al prossimo \"Invia e Ricevi\": "
                 "accertarsi eventualmente che i campi mittente, destinatario e oggetto siano correttamente "
                 "compilati.",
                 MsgBoxFlags::Warning},
                Step::Flip);
            return;
        }
    }
    flip();
}

const TUserPrompt* TMsgProcessedToggle::Pending() const
{
    // The pointer refers to the front of the queue and is valid only until the next Answer, which
    // removes that entry.
    return m_prompts.empty() ? nullptr : &m_prompts.front();
}

void TMsgProcessedToggle::Answer(MsgBoxAnswer answer)
{
    if (m_prompts.empty())
        return;
    // Answers to boxes ahead of the last one are dropped; the stored step sees only the answer to
    // the final box.
    m_prompts.pop_front();
    if (!m_prompts.empty())
        return;
    // The step is cleared before it runs because flip and the others may queue a new question and
    // set m_next again. Clearing it afterwards would lose that continuation.
    const Step step = std::exchange(m_next, Step::None);
    switch (step) {
    case Step::None:
        break;
    case Step::Flip:
        flip();
        break;
    case Step::SendAnswered:
        // The state becomes 'P' only after the receipt was built. A No or a missing outbox leaves
        // it as it was, so the question can come up again the next time the message is marked
        // read.
        if (answer == MsgBoxAnswer::IDYES && send(AnsiString())) {
            m_receipt = "P";
            setConferma('P');
        }
        finish();
        break;
    case Step::AgainAnswered:
        // With Impossible the left side of the || is true and send is not called; with Send the
        // call is made and its failure leads to the same notice, shown after those that send has
        // queued.
        if (answer != MsgBoxAnswer::IDYES)
            finish();
        else if (m_decision.Resend == TResendAction::ReaderName)
            askReaderAndSend();   // counts as sent: a cancelled name is no failure
        else if (m_decision.Resend != TResendAction::Send || !send(AnsiString()))
            tellThenFinish({resendFailedText, MsgBoxFlags::Error});
        else
            finish();
        break;
    case Step::Finish:
        finish();
        break;
    }
}

void TMsgProcessedToggle::tell(TUserPrompt notice)
{
    m_prompts.push_back(std::move(notice));
}

void TMsgProcessedToggle::ask(TUserPrompt question, Step next)
{
    // There is one continuation for the whole queue, not one per prompt, so a second ask would
    // replace the step set by the first.
    m_prompts.push_back(std::move(question));
    m_next = next;
}

void TMsgProcessedToggle::tellThenFinish(TUserPrompt notice)
{
    ask(std::move(notice), Step::Finish);
}

void TMsgProcessedToggle::flip()
{
    HourglassCursor hourglass;
    // The database is written first. If that raises, the row's Unread and m_flipped still hold the
    // old state and match what is stored.
    orv::store::storeMessageInProcessing(m_conn, m_ele->ID, !m_ele->Unread);
    m_ele->Unread = !m_ele->Unread;
    m_flipped = true;
    if (m_kind != 'O' && m_msgTipo == 'P')
        receipts();
    else
        finish();
}

void TMsgProcessedToggle::receipts()
{
    std::int32_t folder = 0;
    LeggiBFSMsg(m_conn, m_ele->ID, m_msg, folder);
    // Without a message there are no facts to decide on, but the flip has been stored and stands.
    if (m_msg.ID == 0) {
        finish();
        return;
    }
    TReceiptFacts f;
    f.MsgTipo = firstLetterOrBlank(m_msg.MsgTipo);
    f.FolderKind = m_kind;
    f.RecvdSent = firstLetterOrBlank(trim(m_msg.RecvdSent));
    f.ConfermaLettura = firstLetterOrBlank(trim(m_msg.ConfermaLettura));
    // Unread has already been switched by flip, so false here means the message went from unread
    // to processed in this click.
    f.JustRead = !m_ele->Unread;
    if (f.ConfermaLettura == 'P')
        f.PreparedReceiptWaiting = orv::store::receiptWaitsInOutbox(m_conn, m_ele->ID);
    // Loading and decoding the source is worth doing only for states that the decision can act on;
    // for others, such as 'R', the source facts stay false and are not needed.
    if (f.ConfermaLettura == 'P' || f.ConfermaLettura == ' ' || f.ConfermaLettura == 'I') {
        TIdMessage idMsg;
        if (IdMessageFromMail(m_conn, m_ele->ID, idMsg, m_msg.MsgRawBody)) {
            m_source = ReadReceiptSource(idMsg);
            f.Decoded = true;
            f.ReadNotification = m_source.ReadNotification;
            f.OriginalIDUsable = m_source.OriginalIDUsable;
            f.ReceiptAddress = m_source.ReceiptAddress;
            f.MessageID = m_source.MessageID;
            f.HardNotification = m_source.HardNotification;
        }
    }
    m_receipt = trim(m_msg.ConfermaLettura);
    m_receiptKnown = true;
    m_decision = DecideReceipt(f);
    // The reset is stored before the action runs, so a user who then answers No leaves the message
    // at ' ' and not at the outdated 'P'.
    if (m_decision.DropPrepared) {
        m_receipt.clear();
        setConferma(' ');
    }
    switch (m_decision.Action) {
    case TReceiptAction::None:
        finish();
        break;
    case TReceiptAction::ConfirmSent:
    case TReceiptAction::UnconfirmSent: {
        // The last two arguments are the old and the new letter: reading the notification moves
        // the sent e-mail from 'C' to 'L', and marking it unread moves it back from 'L' to 'C'.
        const bool read = m_decision.Action == TReceiptAction::ConfirmSent;
        orv::store::switchReceiptStates(m_conn, m_source.OriginalID, read ? 'C' : 'L', read ? 'L' : 'C');
        finish();
        break;
    }
    case TReceiptAction::AskAndSend:
        ask({askReceiptText, MsgBoxFlags::YesNo}, Step::SendAnswered);
        break;
    case TReceiptAction::HardNotification:
        // 'P' is stored before the name is asked. If the user cancels and no receipt lies in an
        // outbox, the next click finds the 'P' without its receipt and clears it through
        // DropPrepared.
        m_receipt = "P";
        setConferma('P');
        askReaderAndSend();
        break;
    case TReceiptAction::AskSendAgain:
        ask({askAgainText, MsgBoxFlags::YesNo}, Step::AgainAnswered);
        break;
    }
}

void TMsgProcessedToggle::setConferma(char letter)
{
    // This changes only the database. The shown message takes m_receipt in finish, so callers set
    // both to the same state.
    orv::store::storeReceiptState(m_conn, m_ele->ID, letter);
}

bool TMsgProcessedToggle::send(const AnsiString& readerName)
{
    TToldResult sent =
        SendReadReceiptAndSend(m_conn, m_source.Address, m_source.Message, m_msg, readerName, m_ui.SendHooks);
    // Prompts queued here set no step. Unless the caller adds one, the toggle is over once the
    // user has read them.
    for (TUserPrompt& notice : sent.Notices)
        tell(std::move(notice));
    if (!sent.Done)
        tell({noOutboxText, MsgBoxFlags::Warning});
    return sent.Done;
}

void TMsgProcessedToggle::askReaderAndSend()
{
    std::optional<AnsiString> name;
    // Without a callback the name stays unset and is treated like a cancelled question.
    if (m_ui.AskReaderName)
        name = m_ui.AskReaderName();
    if (name && !orv::chars::isBlankText(*name)) {
        (void)send(*name);
    } else {
        // A message that requires the reader's name cannot be read without it: cancelling puts it
        // back to unread.
        orv::store::storeMessageInProcessing(m_conn, m_ele->ID, true);
        // m_flipped stays true although the flag is back where it started, so finish still copies
        // the restored value into the shown message.
        m_ele->Unread = true;
    }
    finish();
}

void TMsgProcessedToggle::finish()
{
    // This touches only the shown message, so it may run while notices are still waiting in the
    // queue.
    if (!m_currentMsg || !m_flipped)
        return;
    // When the receipt state was never read, as for an outbox message, the shown message keeps the
    // ConfermaLettura it has.
    if (m_receiptKnown)
        m_currentMsg->ConfermaLettura = m_receipt;
    m_currentMsg->InElaborazione = m_ele->Unread;
}

} // namespace orv::mainwin
