#include "MoveCopy.h"

#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "ServerRequests.h"

using orv::store::TMessageRow;

namespace {

// Only an editable e-mail gets its own text: every other copy shares the original's rows.
bool needsOwnBlob(const TMessageRow& row)
{
    return !row.Msg.ReadOnly && orv::store::isEMailKind(row.Msg.MsgTipo);
}

// The original's text uploaded under a new MsgBlob ID; -1 when the server left no row.
std::int32_t uploadCopyOfBlob(TMySQLClient* conn, const TMessageRow& row)
{
    const AnsiString msg = ReadBlobMsg(conn, row.IDMsgBlob);
    const AnsiString rawBody = row.Msg.Attachments.empty() ? AnsiString() : ReadBlobRawBody(conn, row.IDMsgBlob);
    const std::int32_t blobID = NextCounter(conn, "LastID_MsgBlob");
    WriteMsgBlob(TMsgBlobMode::NewRow, blobID, msg, rawBody);
    return CountRows(conn, "SELECT ID FROM MsgBlob WHERE ID = " + sqlInt(blobID)) == 0 ? -1 : blobID;
}

} // namespace

TCopyBlob prepareCopyBlob(TMySQLClient* conn, std::int32_t msgID)
{
    if (conn && conn->holdsLocks())
        throw EOrvanto("Il testo della copia del messaggio " + std::to_string(msgID) +
                       " va preparato prima di bloccare le tabelle: il server non può scriverlo finché sono bloccate.");
    TCopyBlob blob;
    blob.MsgID = msgID;
    const auto row = orv::store::readMessageRow(conn, msgID);
    if (row && needsOwnBlob(*row))
        blob.BlobID = uploadCopyOfBlob(conn, *row);
    return blob;
}

void discardCopyBlob(TMySQLClient* conn, TCopyBlob& blob)
{
    if (blob.BlobID > 0 && !blob.Used)
        BXMySQLQuery(conn, "DELETE FROM MsgBlob WHERE ID = " + sqlInt(blob.BlobID));
    blob.BlobID = 0;
}

std::int32_t MoveOrCopyMail(TMySQLClient* conn, TMoveCopyMode mode, std::int32_t folderID, std::int32_t msgID,
                            TCopyBlob* blob)
{
    if (mode == TMoveCopyMode::Move) {
        BXMySQLQuery(conn, "UPDATE Messaggi SET IDCartella = " + sqlInt(folderID) + " WHERE ID = " + sqlInt(msgID));
        return msgID;
    }

    auto row = orv::store::readMessageRow(conn, msgID);
    if (!row)
        return 0;
    // The job belongs to the original: a copy is not being sent.
    if (row->Msg.JobStatus == "R")
        row->Msg.JobStatus.clear();

    if (needsOwnBlob(*row)) {
        const bool prepared = blob && blob->MsgID == msgID && blob->BlobID != 0 && !blob->Used;
        if (prepared) {
            if (blob->BlobID < 0)
                return -1;
            row->IDMsgBlob = blob->BlobID;
            blob->Used = true;
        } else if (conn && conn->holdsLocks()) {
            throw EOrvanto("Impossibile copiare il messaggio " + std::to_string(msgID) +
                           ": il testo della copia non è stato preparato prima di bloccare le tabelle.");
        } else {
            row->IDMsgBlob = uploadCopyOfBlob(conn, *row);
            if (row->IDMsgBlob < 0)
                return -1;
        }
    }

    const std::int32_t newID = NextCounter(conn, "LastID_Msg");
    orv::store::insertMessageRow(conn, newID, folderID, *row);
    return newID;
}
