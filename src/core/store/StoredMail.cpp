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
using orv::chars::trim;

namespace {

// Tells the kinds whose raw body is built from a MIME text before storing. The comparison is
// exact, so the kind must already be trimmed.
bool isEMailKind(std::string_view msgTipo)
{
    return msgTipo == "B" || msgTipo == "P";
}

// Deletes the parts for which `drop` is true.
template <typename Predicate>
void deleteParts(TIdMessage& idMsg, Predicate drop)
{
    // Runs from the last part to the first, because Delete(i) moves the later parts down and a
    // forward loop would skip the one after each deletion. With 3 parts it visits 2, 1, 0; with
    // none the test 0 > 0 fails at once.
    for (std::size_t i = idMsg.Parts.Count(); i-- > 0;)
        if (drop(idMsg.Parts[i]))
            idMsg.Parts.Delete(i);
}

// Null for a part of another kind, so a caller can test and cast in one step. The cast is valid
// only because PartKind() is checked first.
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
    // The union over all text parts. If the first text shows image A and the second image B, both
    // are in the set at the end, whatever the flags say after the last call.
    std::set<TIdAttachment*> shown;
    for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i) {
        if (idMsg.Parts[i].PartKind() != TIdMessagePart::Kind::Text)
            continue;
        (void)orv::mime::ResolveCidImages(idMsg, static_cast<const TIdText&>(idMsg.Parts[i]));
        // The flags are read right after each text part, before the next ResolveCidImages call can
        // change them.
        for (std::size_t j = 0; j < idMsg.Parts.Count(); ++j)
            if (TIdAttachment* a = asAttachment(idMsg.Parts[j]); a && a->ReferencedByHtml)
                shown.insert(a);
    }
    // Writes the union back to every attachment, which also clears the flag of those that no text
    // part showed. DropAttachmentParts relies on this flag.
    for (std::size_t j = 0; j < idMsg.Parts.Count(); ++j)
        if (TIdAttachment* a = asAttachment(idMsg.Parts[j]))
            a->ReferencedByHtml = shown.count(a) > 0;
}

} // namespace

// Removes the closing line with a lone dot that ends the saved stream. The last 3 bytes (dot, CR,
// LF) go and the line end before them stays: "abc", CR LF, dot, CR LF is 8 bytes long and becomes
// "abc", CR LF. A stream that is nothing but the dot line has no line end before it, so it is
// tested on its own and gives an empty text.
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

// A caller that already holds the text passes it and saves the read; an empty `text` is fetched by
// ReadMailText. The result is that of the parsing.
bool IdMessageFromMail(TMySQLClient* conn, std::int32_t msgID, TIdMessage& idMsg, AnsiString text)
{
    if (text.empty())
        text = ReadMailText(conn, msgID);
    return IdMessageFromText(idMsg, text);
}

// Here the Content-Location has a say as well as the Content-ID; DropAttachmentParts passes an
// empty location instead, so the two tests can differ on the same part.
bool IsRealAttachment(const TIdMessagePart& part)
{
    const TIdAttachment* a = asAttachment(part);
    return a && orv::mime::IsAttachmentDisposition(a->ContentDisposition(), a->ContentID, a->ContentLocation);
}

void KeepOnlyAttachments(TIdMessage& idMsg)
{
    deleteParts(idMsg, [](const TIdMessagePart& part) { return !IsRealAttachment(part); });
}

// Text parts and attachments marked ReferencedByHtml stay. The marks must therefore be set before
// the call, as BuildMailRawBody does with markHtmlImages.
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

// Fills the two fields derived from an e-mail's MIME text: MsgRawBody becomes the same message
// without its attachment parts, Attachments the attachment list as text. A message without
// attachments gets both empty and leaves `idMsg` untouched. Otherwise `idMsg` serves as work
// space: its former content is replaced by the parsed msg.Msg and cleared at the end, so read what
// you need from it beforehand. If the text cannot be parsed, MsgRawBody keeps the value it came
// with.
void BuildMailRawBody(TIdMessage& idMsg, TBFSMsg& msg)
{
    if (msg.AttachList.empty()) {
        msg.MsgRawBody.clear();
        msg.Attachments.clear();
        return;
    }
    if (IdMessageFromText(idMsg, msg.Msg)) {
        // The order matters: the marks decide which images survive the dropping, and the text must
        // be taken before Clear() empties the message.
        markHtmlImages(idMsg);
        DropAttachmentParts(idMsg);
        msg.MsgRawBody = IdMessageToText(idMsg);
        idMsg.Clear();
    }
    msg.Attachments = AttachListToText(msg.AttachList);
}

namespace {

// Returns the trimmed kind, as isEMailKind needs it, and refuses a blank one. Callers run it
// before they draw a number or upload a text, so a refusal leaves nothing to clean up.
AnsiString checkedMailKind(std::string_view msgTipo)
{
    AnsiString kind = trim(msgTipo);
    if (kind.empty())
        throw EOrvanto("MsgTipo non valido in AppendMail()");
    return kind;
}

// The texts of rows `first` to `last` of MsgBlob, uploaded for messages that will not be written.
void deleteMailTexts(TMySQLClient* conn, std::int32_t first, std::int32_t last)
{
    // BETWEEN includes both ends, so a single text is deleted with `first` equal to `last`.
    BXMySQLQuery(conn, "DELETE FROM MsgBlob WHERE ID BETWEEN " + sqlInt(first) + " AND " + sqlInt(last));
}

// The same, when an error is already on its way: that error is the one to report.
void deleteMailTextsQuietly(TMySQLClient* conn, std::int32_t first, std::int32_t last) noexcept
{
    // Called from catch blocks and from a destructor: an exception leaving this noexcept function
    // would end the program, so each one stops here.
    try {
        deleteMailTexts(conn, first, last);
    } catch (...) {
        // The texts stay without a message: no reader reaches them.
    }
}

// Called after the texts are uploaded and just before the rows are inserted, to keep short the
// time in which the folder can disappear unnoticed.
void requireMailFolder(TMySQLClient* conn, std::int32_t folderID)
{
    if (CountRows(conn, "SELECT ID FROM Cartelle WHERE ID = " + sqlInt(folderID)) != 1)
        throw EOrvanto("Cartella con ID = " + std::to_string(folderID) + " non valida: impossibile inserire il messaggio.");
}

// A batch's texts go up on this many one-shot connections side by side: each upload waits until
// the server has stored its text, and meanwhile the next ones are already on their way. Eight
// keep a server storing on several connections busy; more only add waiting connections.
constexpr std::size_t parallelUploads = 8;

// Inserts the Messaggi row that makes an uploaded text a message. p.Created and p.SentOrReceived
// go in as they are, because PrepareMail already made them SQL: either NOW() or a quoted date. The
// sender's name comes from p.Sender, not from the message's own MsgFromEx.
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

// Does all the work on a message that needs no number and no folder, so that a batch can prepare
// its mails before it writes. The date is taken from `idMsg` first, since BuildMailRawBody may
// replace and clear that object. The caller's `msg` stays unchanged; the derived fields go into
// the copy p.Msg.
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
    // Looked up here, once per mail, so that the inserts of a batch's transaction need no further
    // queries for the sender.
    p.Sender = SenderDisplayName(conn, p.Msg.MsgFrom, kind, p.Msg.ReadOnly, p.Msg.RecvdSent);
    return p;
}

// Stores the text first and the Messaggi row last, so that a reader never finds a message whose
// text is still to come. The new message's ID is returned, or -1 when the text is not found after
// its upload; in that case no row is written and no message ID is drawn.
std::int32_t AppendMail(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo, const TBFSMsg& msg,
                        TIdMessage& idMsg)
{
    const AnsiString kind = checkedMailKind(msgTipo);
    const TPreparedMail p = PrepareMail(conn, kind, msg, idMsg);
    const std::int32_t blobID = NextCounter(conn, "LastID_MsgBlob");
    WriteMsgBlob(TMsgBlobMode::NewRow, blobID, p.Msg.Msg, p.Msg.MsgRawBody);
    // WriteMsgBlob is not given `conn`, so this query checks that the text can be seen from the
    // connection that will insert the row.
    if (CountRows(conn, "SELECT ID FROM MsgBlob WHERE ID = " + sqlInt(blobID)) == 0)
        return -1;
    try {
        requireMailFolder(conn, folderID);
    } catch (const EOrvanto&) {
        // The folder went while the text was uploaded: it would be left without a message.
        deleteMailTexts(conn, blobID, blobID);
        throw;
    }
    const std::int32_t id = NextCounter(conn, "LastID_Msg");
    insertMailRow(conn, id, folderID, kind, p, blobID);
    return id;
}

// A batch's texts going up on threads of their own. The first failure stops the uploads not yet
// begun; it is raised once those under way have ended.
struct TMailBatchWrite::Uploads {
    // Mail i belongs to text row firstBlob + i. The threads read the vector without a lock, so it
    // must not change between start() and the end of wait().
    std::vector<TPreparedMail> mails;
    std::int32_t firstBlob = 0;
    // Each thread takes its index with next++, so no two threads upload the same mail. The value
    // may end above mails.size(), since every thread draws once more before it stops.
    std::atomic<std::size_t> next{0};
    // Also set by stop() to end the work early, so by itself it does not prove that `failure`
    // holds an error.
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    // Guarded by failureMutex while threads run. raiseFailure() reads it without the lock and so
    // belongs after wait().
    std::exception_ptr failure;
    std::vector<std::thread> threads;

    // Destroying a std::thread that is still joinable ends the program, so the threads are joined
    // before the members go.
    ~Uploads() { stop(); }

    void run()
    {
        for (std::size_t i = next++; i < mails.size() && !failed; i = next++) {
            const TBFSMsg& m = mails[i].Msg;
            try {
                // With firstBlob 500, the mail at index 2 gets row 502. Finish uses the same sum
                // to pair rows and texts.
                WriteMsgBlob(TMsgBlobMode::NewRow, firstBlob + static_cast<std::int32_t>(i), m.Msg, m.MsgRawBody);
            } catch (...) {
                // An exception leaving a thread's function would end the program. The first one is
                // kept for raiseFailure(), later ones are dropped.
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    }

    void start()
    {
        // Never more threads than mails: 3 mails start 3 threads, 20 mails start 8. If a thread
        // cannot be created, those before it are already in `threads`, where stop() finds them.
        for (std::size_t k = 0; k < std::min(parallelUploads, mails.size()); ++k)
            threads.emplace_back([this] { run(); });
    }

    void wait()
    {
        // May be called again: the list is emptied after joining, so a second call has nothing to
        // wait for.
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }

    // Uploads not yet begun are given up, but one under way runs to its end, so this can block for
    // as long as that upload takes.
    void stop() noexcept
    {
        failed = true;
        wait();
    }

    void raiseFailure()
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

namespace {

using BatchClock = std::chrono::steady_clock;

// Takes a steady_clock time, which a change of the system time does not affect.
double secondsSince(BatchClock::time_point t)
{
    return std::chrono::duration<double>(BatchClock::now() - t).count();
}

} // namespace

// Reserves a run of consecutive MsgBlob IDs and starts the uploads, then returns while they go on;
// the caller may do other work until Finish(). An empty batch draws no numbers and starts no
// threads. A blank kind is refused in the initializer list, before anything is reserved.
TMailBatchWrite::TMailBatchWrite(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo,
                                 std::vector<TPreparedMail> mails)
    : m_uploads(std::make_unique<Uploads>()), m_conn(conn), m_folderID(folderID), m_kind(checkedMailKind(msgTipo))
{
    const BatchClock::time_point started = BatchClock::now();
    m_uploads->mails = std::move(mails);
    const std::size_t count = m_uploads->mails.size();
    if (count == 0)
        return;
    m_firstBlob = NextCounterRange(conn, "LastID_MsgBlob", static_cast<int>(count));
    m_uploads->firstBlob = m_firstBlob;
    try {
        m_uploads->start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the clean-up is
        // done here. The threads must end first: an upload still under way could add its row after
        // the delete.
        m_uploads->stop();
        deleteMailTextsQuietly(conn, m_firstBlob, m_firstBlob + static_cast<std::int32_t>(count) - 1);
        throw;
    }
    // The time spent on reserving numbers and starting threads; Finish adds it to the upload time.
    m_drawing = secondsSince(started);
}

// Covers a batch given up before Finish(): the uploads end, then the whole reserved range is
// deleted. Once Finish() has begun, m_done leaves the clean-up to it. m_conn must still be usable
// at this point.
TMailBatchWrite::~TMailBatchWrite()
{
    if (m_done || m_uploads->mails.empty())
        return;
    m_uploads->stop();
    deleteMailTextsQuietly(m_conn, m_firstBlob, m_firstBlob + static_cast<std::int32_t>(m_uploads->mails.size()) - 1);
}

// Can be asked while the uploads run, so that a caller may give up early. False only means that
// none has failed so far.
bool TMailBatchWrite::failed() const noexcept
{
    return m_uploads->failed;
}

// Waits for the uploads, checks them and inserts all rows in one transaction. The IDs come back in
// the order of the mails; an empty batch gives an empty list. On an error the texts are deleted
// and the error is raised again.
std::vector<std::int32_t> TMailBatchWrite::Finish(TMailBatchTimings* timings)
{
    if (m_done)
        throw EOrvanto("TMailBatchWrite::Finish() chiamata due volte.");
    // Set before anything can fail, so that the destructor does not repeat the clean-up of the
    // catch block below.
    m_done = true;
    std::vector<std::int32_t> ids;
    const std::vector<TPreparedMail>& mails = m_uploads->mails;
    const auto count = static_cast<std::int32_t>(mails.size());
    if (count == 0)
        return ids;
    // Both ends count: first ID 500 and 3 mails give 502.
    const std::int32_t lastBlob = m_firstBlob + count - 1;
    BatchClock::time_point started = BatchClock::now();
    try {
        // Waiting comes first: only then may `failure` be read without its lock, and no thread can
        // still add a text while the catch block deletes them.
        m_uploads->wait();
        m_uploads->raiseFailure();
        if (CountRows(m_conn, "SELECT ID FROM MsgBlob WHERE ID BETWEEN " + sqlInt(m_firstBlob) + " AND " +
                                  sqlInt(lastBlob)) != count)
            throw EOrvanto("Il server dei messaggi non ha salvato il testo di tutti i messaggi: impossibile inserirli.");
        // The folder may have gone while the texts were uploaded: they would be left without a message.
        requireMailFolder(m_conn, m_folderID);
        // Counts the start and this wait, but not the time the caller spent between the
        // constructor and Finish().
        if (timings)
            timings->Upload += m_drawing + secondsSince(started);
        started = BatchClock::now();
        // Drawn outside the repeated block, so that every attempt uses the same IDs.
        const std::int32_t firstID = NextCounterRange(m_conn, "LastID_Msg", count);
        // The block can run more than once, so each attempt opens its own transaction and empties
        // `ids`; otherwise a repeat would list the IDs twice.
        RepeatRefusedChange(m_conn, [&] {
            ids.clear();
            TMySQLTransaction transaction(m_conn);
            for (std::int32_t i = 0; i < count; ++i) {
                insertMailRow(m_conn, firstID + i, m_folderID, m_kind, mails[static_cast<std::size_t>(i)],
                              m_firstBlob + i);
                ids.push_back(firstID + i);
            }
            transaction.Commit();
        });
    } catch (...) {
        deleteMailTextsQuietly(m_conn, m_firstBlob, lastBlob);
        throw;
    }
    if (timings)
        timings->Rows += secondsSince(started);
    return ids;
}

// Uploads and inserts in one call, for callers with nothing to do in between.
std::vector<std::int32_t> AppendMailBatch(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo,
                                          std::vector<TPreparedMail> mails, TMailBatchTimings* timings)
{
    return TMailBatchWrite(conn, folderID, msgTipo, std::move(mails)).Finish(timings);
}

namespace {

// The columns an editor changes, as "A = x, B = y" for an UPDATE of Messaggi; the dates become now.
AnsiString editedMailColumns(const TBFSMsg& m)
{
    // InElaborazione is left out because the two callers set it differently: UpdateMail in the
    // same statement, UpdateMailGuarded in a second one after the text is stored.
    return "MsgFrom = " + sqlText(trim(m.MsgFrom)) + ", MsgTo = " + sqlText(trim(m.MsgTo)) +
           ", MsgCc = " + sqlText(trim(m.MsgCc)) + ", MsgBCc = " + sqlText(trim(m.MsgBCc)) +
           ", MsgSubject = " + sqlText(trim(m.MsgSubject)) + ", DTCreato = NOW(), DTRxTx = NOW()" +
           ",   Attachments = " + sqlText(m.Attachments) + ", SplitMsg = " + sqlFlag(m.SplitMsg) +
           ", Priority = " + sqlText(letterOrBlank(m.Priority)) + ", MessageID = " + sqlText(m.MessageID) +
           ", ConfermaLettura = " + sqlText(letterOrBlank(m.ConfermaLettura)) +
           ", LumaqIDDB = " + sqlText(m.LumaqIDDB) + ", LumaqIDPra = " + sqlText(m.LumaqIDPra) +
           ", LumaqIDLQ = " + sqlText(m.LumaqIDLQ);
}

// The message as it must be stored: the kind checked, an e-mail's raw body built.
TBFSMsg preparedForUpdate(std::string_view msgTipo, const TBFSMsg& msg, TIdMessage& idMsg)
{
    const AnsiString kind = trim(msgTipo);
    if (kind.empty())
        throw EOrvanto("MsgTipo non valido in UpdateMail()");
    TBFSMsg m = msg;
    if (isEMailKind(kind))
        BuildMailRawBody(idMsg, m);
    return m;
}

// Overwrites the text row the message already points to, so IDMsgBlob stays valid. Without a
// positive IDMsgBlob there is nothing to overwrite and nothing is written.
void writeStoredText(TMySQLClient* conn, std::int32_t msgID, const TBFSMsg& m)
{
    const std::int32_t blobID = LookupInteger(conn, "SELECT IDMsgBlob FROM Messaggi WHERE ID = " + sqlInt(msgID), "IDMsgBlob");
    if (blobID > 0)
        WriteMsgBlob(TMsgBlobMode::ExistingRow, blobID, m.Msg, m.MsgRawBody);
}

} // namespace

// Writes whatever the row's ReadOnly says and reports nothing back; UpdateMailGuarded is the
// variant that tests the flag and tells the outcome.
void UpdateMail(TMySQLClient* conn, std::int32_t msgID, std::string_view msgTipo, const TBFSMsg& msg, TIdMessage& idMsg)
{
    const TBFSMsg m = preparedForUpdate(msgTipo, msg, idMsg);
    writeStoredText(conn, msgID, m);
    BXMySQLQuery(conn, "UPDATE Messaggi SET " + editedMailColumns(m) + ", InElaborazione = " +
                           sqlFlag(m.InElaborazione) + " WHERE ID = " + sqlInt(msgID));
}

TMailRow MailRowState(TMySQLClient* conn, std::int32_t msgID)
{
    const auto res = BXMySQLQuery(conn, "SELECT ID, ReadOnly FROM Messaggi WHERE ID = " + sqlInt(msgID), KeepResult::Yes);
    if (!res || res->eof())
        return TMailRow::Vanished;
    return FieldAsChar(res, "ReadOnly") == 'S' ? TMailRow::ReadOnly : TMailRow::Writable;
}

// Writes in three steps, so that a refused message keeps its old text. The first UPDATE changes
// the columns and sets InElaborazione to 'S', but only on a row that is not read-only; the text
// follows only if that reached a row. The last UPDATE removes the mark, unless the message is to
// stay in that state. Writable as a result means that every step went through.
TMailRow UpdateMailGuarded(TMySQLClient* conn, std::int32_t msgID, std::string_view msgTipo, const TBFSMsg& msg,
                           TIdMessage& idMsg)
{
    const TBFSMsg m = preparedForUpdate(msgTipo, msg, idMsg);
    const AnsiString writable = " WHERE ID = " + sqlInt(msgID) + " AND ReadOnly <> 'S'";
    // The state is read after the UPDATE missed, and the row may have become writable again in
    // between. It is then still reported as ReadOnly, because Writable would tell the caller that
    // the message was saved.
    const auto missed = [&] {
        const TMailRow now = MailRowState(conn, msgID);
        return now == TMailRow::Writable ? TMailRow::ReadOnly : now;
    };
    if (BXMySQLExecute(conn, "UPDATE Messaggi SET " + editedMailColumns(m) + ", InElaborazione = 'S'" + writable) == 0)
        return missed();
    writeStoredText(conn, msgID, m);
    // Tests the row again, since it can become read-only or disappear while the text is being
    // written.
    if (!m.InElaborazione && BXMySQLExecute(conn, "UPDATE Messaggi SET InElaborazione = ' '" + writable) == 0)
        return missed();
    return TMailRow::Writable;
}
