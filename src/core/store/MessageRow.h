#pragma once

// The rows of Messaggi, owned here: a row read into a TBFSMsg whole, to be written again as a new
// row (the copy of a message into another folder, or into another installation's database during
// an import), or as the windows show a message (both read the row's columns the same way); and the
// single columns of one row that the features read and write, each under its own name, so that
// every statement on a message row lives in the store.

#include "BFSMsg.h"

#include <cstdint>
#include <optional>
#include <string_view>

class TMySQLClient;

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
// How many messages are linked to the case-file document `link` (LumaqIDLQ).
[[nodiscard]] std::int64_t countCaseLinkedMessages(TMySQLClient* conn, const AnsiString& link);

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

// Reads message ID into Msg (emptied first) and its folder into FolderID, as the windows show it:
// dates as "dd-mm-yyyy hh:nn:ss", MsgFromEx as the sender's display form (the name with the
// address in angle brackets), the body source from MsgBlob. A message that no longer exists gives
// an empty record with ID 0 and leaves FolderID as it was.
void LeggiBFSMsg(TMySQLClient* conn, std::int32_t ID, TBFSMsg& Msg, std::int32_t& FolderID);
