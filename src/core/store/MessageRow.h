#pragma once

// The rows of Messaggi, owned here: a row read into a TBFSMsg whole, to be written again as a new
// row (the copy of a message into another folder, or into another installation's database during
// an import), or as the windows show a message (both read the row's columns the same way); the
// single columns of one row that the features read and write, each under its own name; and the
// sets of rows that one run walks (an outbox to deliver, the case-linked messages, the sent
// e-mails), so that every statement on a message row lives in the store. The message list's and
// the searches' statements, composed from the user's filters and paging, stay with them.

#include "BFSMsg.h"
#include "DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;
class TMySQLResult;

namespace orv::store {

// What "SELECT * FROM Messaggi" gives of one row. The texts are trimmed, except Attachments,
// which is kept byte for byte (a fax's document blocks are binary and end in zero bytes); dates
// are the database's text; the one-letter columns are one character, a blank for an empty value.
// IDCartellaSent is not read and the case-file link is not written: no copy takes them.
struct TMessageRow {
    TBFSMsg Msg;
    std::int32_t IDCartella = 0;
    std::int32_t IdContattoFrom = 0;
    std::int32_t IDMsgBlob = 0;
    std::int32_t JobID = 0;
};

// The row of message `msgID`; nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TMessageRow> readMessageRow(TMySQLClient* conn, std::int32_t msgID);

// Inserts `row` as message `newID` in folder `folderID`, every text escaped.
void insertMessageRow(TMySQLClient* conn, std::int32_t newID, std::int32_t folderID, const TMessageRow& row);

// The folder of message `msgID`; 0 when the message is not found.
[[nodiscard]] std::int32_t messageFolder(TMySQLClient* conn, std::int32_t msgID);

// The subject of message `msgID` as stored; empty when the message is not found.
[[nodiscard]] AnsiString messageSubject(TMySQLClient* conn, std::int32_t msgID);
// The case-file document link (LumaqIDLQ) of message `msgID`; empty without one.
[[nodiscard]] AnsiString messageCaseLink(TMySQLClient* conn, std::int32_t msgID);

// Where a message lies: its folder, kind letter and account, and whether it is in processing.
struct TMessagePlace {
    std::int32_t IDCartella = 0;
    char MsgTipo = ' ';
    std::int32_t IDAccount = 0;
    bool InElaborazione = false;
};
// The place of message `msgID`; nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TMessagePlace> messagePlace(TMySQLClient* conn, std::int32_t msgID);

// Stores the attachment list `attachments` (the Attachments column, kept byte for byte) of message
// `msgID`.
void storeMessageAttachments(TMySQLClient* conn, std::int32_t msgID, const AnsiString& attachments);

// Stores `priority` (as its decoded source gives it) as the Priority of message `msgID`.
void storeMessagePriority(TMySQLClient* conn, std::int32_t msgID, const AnsiString& priority);

// Whether message `msgID` exists.
[[nodiscard]] bool messageExists(TMySQLClient* conn, std::int32_t msgID);
// The JobID of message `msgID` (on a read receipt: the message it confirms); 0 when not found.
[[nodiscard]] std::int32_t messageJobID(TMySQLClient* conn, std::int32_t msgID);
// The DTRxTx of message `msgID` as "dd-mm-yyyy hh:nn:ss"; empty when not found.
[[nodiscard]] AnsiString messageDisplayDate(TMySQLClient* conn, std::int32_t msgID);
// Whether folder `folderID` holds any message.
[[nodiscard]] bool folderHoldsMessages(TMySQLClient* conn, std::int32_t folderID);
// Whether any message of kind `kind` belongs to account `accountID`.
[[nodiscard]] bool accountHoldsMessages(TMySQLClient* conn, char kind, std::int32_t accountID);
// How many messages are linked to the case-file document `link` (LumaqIDLQ).
[[nodiscard]] std::int64_t countCaseLinkedMessages(TMySQLClient* conn, const AnsiString& link);

// The message linked to the case-file document `link` (LumaqIDLQ): its ID, folder and kind letter.
struct TCaseLinkedMessage {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    char MsgTipo = ' ';
};
// Nothing unless exactly one message carries the link.
[[nodiscard]] std::optional<TCaseLinkedMessage> findCaseLinkedMessage(TMySQLClient* conn, const AnsiString& link);

// The folder of a message with that folder's kind letter (' ' when the folder is gone).
struct TMessageFolder {
    std::int32_t IDCartella = 0;
    char Tipo = ' ';
};
// The folder of message `msgID`; nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TMessageFolder> messageFolderWithKind(TMySQLClient* conn, std::int32_t msgID);

// What routing rules match a message on: its kind letter (' ' when blank), sender and subject.
struct TRoutedMessage {
    char MsgTipo = ' ';
    AnsiString MsgFrom;
    AnsiString MsgSubject;
};
// Message `msgID` as routing rules see it; nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TRoutedMessage> readRoutedMessage(TMySQLClient* conn, std::int32_t msgID);

// The columns a message list decides a row's icons, flags and rights from (IDCartella, IDAccount,
// MsgTipo, JobStatus, Attachments, InElaborazione, Priority, ConfermaLettura, RecvdSent) of message
// `msgID`, as a result on its one row; nothing unless exactly one row comes back.
[[nodiscard]] std::unique_ptr<TMySQLResult> readMessageListState(TMySQLClient* conn, std::int32_t msgID);

// Stores the case-file link of message `msgID`: archive, case and document (all empty: unlinked).
void storeMessageCaseLink(TMySQLClient* conn, std::int32_t msgID, const AnsiString& iddb, const AnsiString& idpra,
                          const AnsiString& idlq);
// Stores `sender` as the sender of message `msgID`, forgetting its display name and contact.
void storeMessageSender(TMySQLClient* conn, std::int32_t msgID, std::string_view sender);
// Stores `subject` as the subject of message `msgID`.
void storeMessageSubject(TMySQLClient* conn, std::int32_t msgID, std::string_view subject);
// Stores the InElaborazione flag of message `msgID`: in processing (unread) or released.
void storeMessageInProcessing(TMySQLClient* conn, std::int32_t msgID, bool inProcessing);
// Stores `jobID` as the JobID of message `msgID` (a read receipt names the message it confirms).
void storeMessageJobID(TMySQLClient* conn, std::int32_t msgID, std::int32_t jobID);
// Whether a read receipt confirming message `msgID` (state 'R', JobID `msgID`) still lies in an
// outbox.
[[nodiscard]] bool receiptWaitsInOutbox(TMySQLClient* conn, std::int32_t msgID);
// Stores the read-receipt state letter (ConfermaLettura) of message `msgID`.
void storeReceiptState(TMySQLClient* conn, std::int32_t msgID, char state);
// Every message with Message-ID `messageID` whose read-receipt state is `from` takes state `to`.
void switchReceiptStates(TMySQLClient* conn, const AnsiString& messageID, char from, char to);
// Files message `msgID`, just delivered, into the sent folder `sentFolder`: dated now, read-only,
// marked sent.
void fileMessageAsSent(TMySQLClient* conn, std::int32_t msgID, std::int32_t sentFolder);

// --- Rows that one run walks --------------------------------------------------------------------

// Every message's ID in ascending order (the rows an archive import copies one by one).
[[nodiscard]] std::vector<std::int32_t> allMessageIDs(TMySQLClient* conn);

// An e-mail waiting in an outbox: the columns its delivery takes, with ConfermaLettura as stored
// (Msg.ConfermaLettura and Msg.Priority are a blank when empty).
struct TOutboxMail {
    TBFSMsg Msg;
    AnsiString ConfermaLettura;
    std::int32_t IDMsgBlob = 0;
};
// The e-mails of account `accountID` in outbox `outbox` that are ready to go (not in processing),
// oldest first.
[[nodiscard]] std::vector<TOutboxMail> readOutboxMails(TMySQLClient* conn, std::int32_t outbox, std::int32_t accountID);

// A message linked to a case (LumaqIDDB and LumaqIDPra set): its ID, kind, DTRxTx as
// "dd-mm-yyyy hh:nn:ss", MsgTo, MsgSubject, RecvdSent and the link's columns, with its folder.
struct TCaseMessage {
    TBFSMsg Msg;
    std::int32_t IDCartella = 0;
};
// Whether a case-linked message already names its document (LumaqIDLQ).
enum class TCaseDocument { Blank, Named };
// The case-linked messages whose document link is `document`, by ID, so that a run over them that
// stopped on a message goes the same way when it is repeated; LumaqIDLQ is read only for
// TCaseDocument::Named.
[[nodiscard]] std::vector<TCaseMessage> readCaseMessages(TMySQLClient* conn, TCaseDocument document);

// A sent e-mail's recipients, with its folder and account.
struct TSentMailRecipients {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    std::int32_t IDAccount = 0;
    AnsiString MsgTo;
    AnsiString MsgCc;
    AnsiString MsgBCc;
};
// Every sent e-mail outside the trash, oldest first; with `since`, only those sent from that day on.
[[nodiscard]] std::vector<TSentMailRecipients> readSentMailRecipients(TMySQLClient* conn,
                                                                      std::optional<TDateTime> since);

// A fax message row to insert over an existing Fax row, dated now, with no cover and no job.
struct TNewFaxRow {
    std::int32_t FolderID = 0;
    AnsiString MsgFrom;
    AnsiString MsgTo;
    bool InElaborazione = false;
    bool ReadOnly = false;
    std::int32_t AccountID = 0;
    std::int32_t FaxID = 0;
    AnsiString RecvdSent;
};
// Inserts `row` as message `newID`.
void insertFaxRow(TMySQLClient* conn, std::int32_t newID, const TNewFaxRow& row);

// An e-mail or e-mail draft, whose text lives in MsgBlob.
[[nodiscard]] inline bool isEMailKind(std::string_view msgTipo)
{
    return msgTipo == "B" || msgTipo == "P";
}

} // namespace orv::store

namespace orv::store {

// A message row as the windows show it (see LeggiBFSMsg), without the body source.
struct TShownMessage {
    TBFSMsg Msg;
    std::int32_t IDCartella = 0;
    std::int32_t IDMsgBlob = 0;
};
// The row of message `msgID` as the windows show it; nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TShownMessage> readShownMessage(TMySQLClient* conn, std::int32_t msgID);

} // namespace orv::store

// Reads message ID into Msg (emptied first) and its folder into FolderID, as the windows show it:
// dates as "dd-mm-yyyy hh:nn:ss", MsgFromEx as the sender's display form (the name with the
// address in angle brackets), the body source from MsgBlob. A message that no longer exists gives
// an empty record with ID 0 and leaves FolderID as it was.
void LeggiBFSMsg(TMySQLClient* conn, std::int32_t ID, TBFSMsg& Msg, std::int32_t& FolderID);
