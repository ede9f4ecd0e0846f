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

namespace {

// The copy itself, under table locks that keep DeleteMail from counting the original's shared rows
// in between.
std::int32_t copyUnderLocks(TMySQLClient* conn, std::int32_t folderID, std::int32_t msgID, TCopyBlob* blob)
{
    auto row = orv::store::readMessageRow(conn, msgID);
    if (!row)
        return 0;
    // The job belongs to the original: a copy is not being sent.
    if (row->Msg.JobStatus == "R")
        row->Msg.JobStatus.clear();

    if (needsOwnBlob(*row)) {
        const bool prepared = blob && blob->MsgID == msgID && blob->BlobID != 0 && !blob->Used;
        if (!prepared)
            throw EOrvanto("Impossibile copiare il messaggio " + std::to_string(msgID) +
                           ": il testo della copia non è stato preparato prima di bloccare le tabelle.");
        if (blob->BlobID < 0)
            return -1;
        row->IDMsgBlob = blob->BlobID;
        blob->Used = true;
    }

    const std::int32_t newID = NextCounter(conn, "LastID_Msg");
    orv::store::insertMessageRow(conn, newID, folderID, *row);
    return newID;
}

} // namespace

std::int32_t MoveOrCopyMail(TMySQLClient* conn, TMoveCopyMode mode, std::int32_t folderID, std::int32_t msgID,
                            TCopyBlob* blob)
{
    if (mode == TMoveCopyMode::Move) {
        BXMySQLQuery(conn, "UPDATE Messaggi SET IDCartella = " + sqlInt(folderID) + " WHERE ID = " + sqlInt(msgID));
        return msgID;
    }
    if (conn && conn->holdsLocks())
        return copyUnderLocks(conn, folderID, msgID, blob);

    // Without the caller's locks the copy takes them itself, its own text made before them (the
    // server writes it and would wait on the locks).
    TCopyBlob own;
    TCopyBlob* text = blob;
    if (!text || text->MsgID != msgID || text->BlobID == 0 || text->Used) {
        own = prepareCopyBlob(conn, msgID);
        text = &own;
    }
    std::int32_t newID = 0;
    {
        TMySQLTableLocks locks(conn, "LOCK TABLES Messaggi WRITE, MsgBlob WRITE, Sistema WRITE");
        newID = copyUnderLocks(conn, folderID, msgID, text);
        locks.release();
    }
    // A text made for an original that went meanwhile.
    discardCopyBlob(conn, own);
    return newID;
}
