#pragma once

// A Messaggi row read whole and written again as a new row: the copy of a message into another
// folder, or into another installation's database during an import.

#include "BFSMsg.h"

#include <cstdint>
#include <optional>

class TMySQLClient;

namespace orv::store {

// What "SELECT * FROM Messaggi" gives of one row. The texts are trimmed, except Attachments,
// which is kept byte for byte (a fax's document blocks are binary and end in zero bytes); dates
// are the database's text. IDCartellaSent and the case-file link are not read: no copy takes them.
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

// An e-mail or e-mail draft, whose text lives in MsgBlob.
[[nodiscard]] inline bool isEMailKind(std::string_view msgTipo)
{
    return msgTipo == "B" || msgTipo == "P";
}

} // namespace orv::store
