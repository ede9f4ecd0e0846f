// The stored e-mail and the MIME model: raw bodies, attachment parts, and the rows of e-mails,
// which carry a MIME text.
#include "MessageStore.h"

#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MessageStoreSql.h"
#include "MySqlLayer.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

using orv::store::letterOrBlank;
using orv::str::trim;

namespace {

bool isEMailKind(std::string_view msgTipo)
{
    return msgTipo == "B" || msgTipo == "P";
}

// Deletes the parts for which `drop` is true.
template <typename Predicate>
void deleteParts(TIdMessage& idMsg, Predicate drop)
{
    for (std::size_t i = idMsg.Parts.Count(); i-- > 0;)
        if (drop(idMsg.Parts[i]))
            idMsg.Parts.Delete(i);
}

TIdAttachment* asAttachment(TIdMessagePart& part)
{
    return part.PartKind() == TIdMessagePart::Kind::Attachment ? static_cast<TIdAttachment*>(&part) : nullptr;
}

const TIdAttachment* asAttachment(const TIdMessagePart& part)
{
    return part.PartKind() == TIdMessagePart::Kind::Attachment ? static_cast<const TIdAttachment*>(&part) : nullptr;
}

// Marks the attachments that any HTML text part shows by "cid:", so that an image stays marked
// when a later HTML part does not show it.
void markHtmlImages(TIdMessage& idMsg)
{
    std::set<TIdAttachment*> shown;
    for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i) {
        if (idMsg.Parts[i].PartKind() != TIdMessagePart::Kind::Text)
            continue;
        (void)orv::mime::ResolveCidImages(idMsg, static_cast<const TIdText&>(idMsg.Parts[i]));
        for (std::size_t j = 0; j < idMsg.Parts.Count(); ++j)
            if (TIdAttachment* a = asAttachment(idMsg.Parts[j]); a && a->ReferencedByHtml)
                shown.insert(a);
    }
    for (std::size_t j = 0; j < idMsg.Parts.Count(); ++j)
        if (TIdAttachment* a = asAttachment(idMsg.Parts[j]))
            a->ReferencedByHtml = shown.count(a) > 0;
}

} // namespace

AnsiString IdMessageToText(TIdMessage& msg)
{
    AnsiString text;
    SaveToStream(msg, text);
    if (text == ".\r\n")
        text.clear();
    else if (text.ends_with("\r\n.\r\n"))
        text.resize(text.size() - 3);
    return text;
}

bool IdMessageFromMail(TMySQLClient* conn, std::int32_t msgID, TIdMessage& idMsg, AnsiString text)
{
    if (text.empty())
        text = ReadMailText(conn, msgID);
    return IdMessageFromText(idMsg, text);
}

bool IsRealAttachment(const TIdMessagePart& part)
{
    const TIdAttachment* a = asAttachment(part);
    return a && orv::mime::IsAttachmentDisposition(a->ContentDisposition(), a->ContentID, a->ContentLocation);
}

void KeepOnlyAttachments(TIdMessage& idMsg)
{
    deleteParts(idMsg, [](const TIdMessagePart& part) { return !IsRealAttachment(part); });
}

void DropAttachmentParts(TIdMessage& idMsg)
{
    deleteParts(idMsg, [](const TIdMessagePart& part) {
        const TIdAttachment* a = asAttachment(part);
        if (!a || a->ReferencedByHtml)
            return false;
        // Disposition "attachment", or no Content-ID (whatever its Content-Location).
        return orv::mime::IsAttachmentDisposition(a->ContentDisposition(), a->ContentID, {});
    });
}

void BuildMailRawBody(TIdMessage& idMsg, TBFSMsg& msg)
{
    if (msg.AttachList.empty()) {
        msg.MsgRawBody.clear();
        msg.Attachments.clear();
        return;
    }
    if (IdMessageFromText(idMsg, msg.Msg)) {
        markHtmlImages(idMsg);
        DropAttachmentParts(idMsg);
        msg.MsgRawBody = IdMessageToText(idMsg);
        idMsg.Clear();
    }
    msg.Attachments = AttachListToText(msg.AttachList);
}

namespace {

AnsiString checkedMailKind(std::string_view msgTipo)
{
    AnsiString kind = trim(msgTipo);
    if (kind.empty())
        throw EOrvanto("MsgTipo non valido in AppendMail()");
    return kind;
}

void checkFolderForMail(TMySQLClient* conn, std::int32_t folderID, const std::vector<std::int32_t>& blobIDs)
{
    if (CountRows(conn, "SELECT ID FROM Cartelle WHERE ID = " + sqlInt(folderID)) == 1)
        return;
    // The folder went while the texts were uploaded: they would be left without a message.
    for (const std::int32_t blobID : blobIDs)
        BXMySQLQuery(conn, "DELETE FROM MsgBlob WHERE ID = " + sqlInt(blobID));
    throw EOrvanto("Cartella con ID = " + std::to_string(folderID) + " non valida: impossibile inserire il messaggio.");
}

// A batch's texts go up on this many one-shot connections side by side: each upload waits until
// the server has stored its text, and meanwhile the next ones are already on their way.
constexpr std::size_t parallelUploads = 4;

// Uploads every mail's texts as a new MsgBlob row with the matching ID. The first failure stops
// the uploads not yet begun and is raised once those under way have ended.
void uploadMailTexts(const std::vector<TPreparedMail>& mails, const std::vector<std::int32_t>& blobIDs)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto upload = [&] {
        for (std::size_t i = next++; i < mails.size() && !failed; i = next++) {
            try {
                WriteMsgBlob(TMsgBlobMode::NewRow, blobIDs[i], mails[i].Msg.Msg, mails[i].Msg.MsgRawBody);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < std::min(parallelUploads, mails.size()); ++k)
        helpers.emplace_back(upload);
    upload();
    for (std::thread& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

void insertMailRow(TMySQLClient* conn, std::int32_t id, std::int32_t folderID, const AnsiString& kind,
                   const TPreparedMail& p, std::int32_t blobID)
{
    const TBFSMsg& m = p.Msg;
    BXMySQLQuery(conn,
                 "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, IdContattoFrom, MsgTo, MsgCc, MsgBCc, "
                 "MsgSubject, DTCreato, DTRxTx, IDMsgBlob, Attachments, InElaborazione, ReadOnly, SplitMsg, IDAccount, "
                 "RecvdSent, Priority, MessageID, ConfermaLettura, EMailMsgTooBig, IDCartellaSent, LumaqIDDB, LumaqIDPra, "
                 "LumaqIDLQ) VALUES(" +
                     sqlInt(id) + ", " + sqlInt(folderID) + ", " + sqlText(kind) + ", " + sqlText(m.MsgFrom) + ", " +
                     sqlText(p.Sender.Name) + ", " + sqlInt(p.Sender.ContactID) + ", " + sqlText(trim(m.MsgTo)) + ", " +
                     sqlText(trim(m.MsgCc)) + ", " + sqlText(trim(m.MsgBCc)) + ", " + sqlText(trim(m.MsgSubject)) + ", " +
                     p.Created + ", " + p.SentOrReceived + ", " + sqlInt(blobID) + ", " + sqlText(m.Attachments) + ", " +
                     sqlFlag(m.InElaborazione) + ", " + sqlFlag(m.ReadOnly) + ", " + sqlFlag(m.SplitMsg) +
                     ", " + sqlInt(m.IDAccount) + ", " + sqlText(letterOrBlank(m.RecvdSent)) + ", " +
                     sqlText(letterOrBlank(m.Priority)) + ", " + sqlText(m.MessageID) + ", " +
                     sqlText(letterOrBlank(m.ConfermaLettura)) + ", " + sqlFlag(m.EMailMsgTooBig) + ", " +
                     sqlInt(m.IDCartellaSent) + ", " + sqlText(m.LumaqIDDB) + ", " + sqlText(m.LumaqIDPra) + ", " +
                     sqlText(m.LumaqIDLQ) + ")");
}

} // namespace

TPreparedMail PrepareMail(TMySQLClient* conn, std::string_view msgTipo, const TBFSMsg& msg, TIdMessage& idMsg)
{
    const AnsiString kind = checkedMailKind(msgTipo);
    TPreparedMail p;
    // A message without a date of its own was made now.
    p.Created = idMsg.Date != 0 ? sqlText(FormatSqlDateTime(idMsg.Date)) : AnsiString("NOW()");
    p.SentOrReceived = trim(msg.DTRxTx).empty() ? AnsiString("NOW()") : sqlText(trim(msg.DTRxTx));
    p.Msg = msg;
    if (isEMailKind(kind))
        BuildMailRawBody(idMsg, p.Msg);
    p.Sender = SenderDisplayName(conn, p.Msg.MsgFrom, kind, p.Msg.ReadOnly, p.Msg.RecvdSent);
    return p;
}

std::int32_t AppendMail(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo, const TBFSMsg& msg,
                        TIdMessage& idMsg)
{
    const AnsiString kind = checkedMailKind(msgTipo);
    const TPreparedMail p = PrepareMail(conn, kind, msg, idMsg);
    const std::int32_t blobID = NextCounter(conn, "LastID_MsgBlob");
    WriteMsgBlob(TMsgBlobMode::NewRow, blobID, p.Msg.Msg, p.Msg.MsgRawBody);
    if (CountRows(conn, "SELECT ID FROM MsgBlob WHERE ID = " + sqlInt(blobID)) == 0)
        return -1;
    checkFolderForMail(conn, folderID, {blobID});
    const std::int32_t id = NextCounter(conn, "LastID_Msg");
    insertMailRow(conn, id, folderID, kind, p, blobID);
    return id;
}

std::vector<std::int32_t> AppendMailBatch(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo,
                                          const std::vector<TPreparedMail>& mails, TMailBatchTimings* timings)
{
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
    Clock::time_point started = Clock::now();
    const AnsiString kind = checkedMailKind(msgTipo);
    std::vector<std::int32_t> ids;
    if (mails.empty())
        return ids;
    const int count = static_cast<int>(mails.size());
    const std::int32_t firstBlob = NextCounterRange(conn, "LastID_MsgBlob", count);
    std::vector<std::int32_t> blobIDs;
    for (int i = 0; i < count; ++i)
        blobIDs.push_back(firstBlob + i);
    uploadMailTexts(mails, blobIDs);
    if (CountRows(conn, "SELECT ID FROM MsgBlob WHERE ID BETWEEN " + sqlInt(firstBlob) + " AND " +
                            sqlInt(firstBlob + count - 1)) != count) {
        for (const std::int32_t blobID : blobIDs)
            BXMySQLQuery(conn, "DELETE FROM MsgBlob WHERE ID = " + sqlInt(blobID));
        throw EOrvanto("Il server dei messaggi non ha salvato il testo di tutti i messaggi: impossibile inserirli.");
    }
    checkFolderForMail(conn, folderID, blobIDs);
    if (timings)
        timings->Upload += since(started);
    started = Clock::now();
    const std::int32_t firstID = NextCounterRange(conn, "LastID_Msg", count);
    TMySQLTransaction transaction(conn);
    for (int i = 0; i < count; ++i) {
        insertMailRow(conn, firstID + i, folderID, kind, mails[static_cast<std::size_t>(i)], blobIDs[static_cast<std::size_t>(i)]);
        ids.push_back(firstID + i);
    }
    transaction.Commit();
    if (timings)
        timings->Rows += since(started);
    return ids;
}

void UpdateMail(TMySQLClient* conn, std::int32_t msgID, std::string_view msgTipo, const TBFSMsg& msg, TIdMessage& idMsg)
{
    const AnsiString kind = trim(msgTipo);
    if (kind.empty())
        throw EOrvanto("MsgTipo non valido in UpdateMail()");
    TBFSMsg m = msg;
    if (isEMailKind(kind))
        BuildMailRawBody(idMsg, m);

    const std::int32_t blobID = LookupInteger(conn, "SELECT IDMsgBlob FROM Messaggi WHERE ID = " + sqlInt(msgID), "IDMsgBlob");
    if (blobID > 0)
        WriteMsgBlob(TMsgBlobMode::ExistingRow, blobID, m.Msg, m.MsgRawBody);

    BXMySQLQuery(conn, "UPDATE Messaggi SET MsgFrom = " + sqlText(trim(m.MsgFrom)) + ", MsgTo = " + sqlText(trim(m.MsgTo)) +
                           ", MsgCc = " + sqlText(trim(m.MsgCc)) + ", MsgBCc = " + sqlText(trim(m.MsgBCc)) +
                           ", MsgSubject = " + sqlText(trim(m.MsgSubject)) + ", DTCreato = NOW(), DTRxTx = NOW()" +
                           ",   Attachments = " + sqlText(m.Attachments) + ", InElaborazione = " +
                           sqlFlag(m.InElaborazione) + ", SplitMsg = " + sqlFlag(m.SplitMsg) +
                           ", Priority = " + sqlText(letterOrBlank(m.Priority)) + ", MessageID = " + sqlText(m.MessageID) +
                           ", ConfermaLettura = " + sqlText(letterOrBlank(m.ConfermaLettura)) +
                           ", LumaqIDDB = " + sqlText(m.LumaqIDDB) + ", LumaqIDPra = " + sqlText(m.LumaqIDPra) +
                           ", LumaqIDLQ = " + sqlText(m.LumaqIDLQ) + " WHERE ID = " + sqlInt(msgID));
}
