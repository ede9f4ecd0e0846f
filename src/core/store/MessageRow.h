#pragma once

// A Messaggi row read into a TBFSMsg: whole, to be written again as a new row (the copy of a
// message into another folder, or into another installation's database during an import), or as
// the windows show a message. Both read the row's columns the same way.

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

// Where a message lies: its folder, kind letter and account.
struct TMessagePlace {
    std::int32_t IDCartella = 0;
    char MsgTipo = ' ';
    std::int32_t IDAccount = 0;
};
// The place of message `msgID`; nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TMessagePlace> messagePlace(TMySQLClient* conn, std::int32_t msgID);

// Stores the attachment list `attachments` (the Attachments column, kept byte for byte) of message
// `msgID`.
void storeMessageAttachments(TMySQLClient* conn, std::int32_t msgID, const AnsiString& attachments);

// Stores `priority` (as its decoded source gives it) as the Priority of message `msgID`.
void storeMessagePriority(TMySQLClient* conn, std::int32_t msgID, const AnsiString& priority);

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
