/*
 * Reads, writes and deletes what hangs on a stored message: e-mail texts, SMS contents, fax rows
 * and the contact name shown for a sender. Texts are fetched by size, small ones with a SELECT and
 * large ones through the messaging server. Deletion works under table locks and counts the
 * messages that share a text or a fax, so that a shared row goes only with its last user. Sender
 * names come from the address book by kind and address, when an SMS is added as well as when all
 * names are recomputed. Nothing is remembered here between calls; the caller's connection carries
 * the transactions and locks.
 */
#include "MessageStore.h"

#include "FaxNumbers.h"
#include "LocalSettings.h"
#include "MessageStoreSql.h"
#include "MySqlLayer.h"
#include "StatementSize.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"

#include <limits>
#include <ostream>
#include <set>

using orv::store::letterOrBlank;

namespace {

// The server protocol carries blob lengths as 32-bit integers: nothing longer can have been
// stored through it, so a longer length is damage and nothing is allocated for it.
constexpr std::int64_t maxBlobLength = std::numeric_limits<std::int32_t>::max();

// The name is joined into statements unescaped, which works because it can only be one of these
// two literals.
const char* columnName(TMsgBlobColumn column)
{
    return column == TMsgBlobColumn::Msg ? "Msg" : "MsgRawBody";
}

// LENGTH() of a MsgBlob column; 0 unless exactly one row, and for NULL.
std::int64_t storedBlobLength(TMySQLClient* conn, std::int32_t blobID, TMsgBlobColumn column)
{
    const auto res = BXMySQLQuery(conn,
                                  AnsiString("SELECT LENGTH(") + columnName(column) + ") AS L1 FROM MsgBlob WHERE ID = " +
                                      sqlInt(blobID),
                                  KeepResult::Yes);
    if (!res || res->rowCount() != 1 || res->isNull(0))
        return 0;
    std::int64_t length = 0;
    // A length that does not parse or is negative counts as 0, which sends readBlob down its
    // SELECT path.
    if (!orv::str::toInt64(FieldAsString(res, "L1"), length) || length < 0)
        return 0;
    return length;
}

// One column of a MsgBlob row by the size rule; `server` null = the configured messaging server.
AnsiString readBlob(TMySQLClient* conn, std::int32_t blobID, TMsgBlobColumn column, const TSocketTarget* server)
{
    // An ID of 0 or less means that the message has no stored text, so no query is made.
    if (blobID <= 0)
        return {};
    const std::int64_t length = storedBlobLength(conn, blobID, column);
    // A length of 0 also takes this branch; it stands for a missing row and a NULL column as well
    // as an empty text, and all of them end as an empty text here.
    if (length < BlobSqlLimit) {
        const char* name = columnName(column);
        const auto res = BXMySQLQuery(conn, AnsiString("SELECT ID, ") + name + " FROM MsgBlob WHERE ID = " + sqlInt(blobID),
                                      KeepResult::Yes);
        // The fallback below calls readBlob again instead of reusing this result, because the
        // whole text has its own length and may need the server even though the raw body was
        // empty. It goes one level deep at most, since the second call asks for Msg.
        AnsiString text = res && res->rowCount() == 1 ? FieldAsBytes(res, name) : AnsiString();
        // A message without attachments keeps no raw body: its whole text is the raw body.
        if (text.empty() && column == TMsgBlobColumn::MsgRawBody)
            return readBlob(conn, blobID, TMsgBlobColumn::Msg, server);
        return text;
    }
    if (length > maxBlobLength)
        throw EOrvanto("Il testo del messaggio (MsgBlob ID = " + std::to_string(blobID) + ") è troppo grande per essere letto: " +
                       std::to_string(length) + " byte.");
    AnsiString data;
    // Only this large read uses `server`; the length and the small texts always come over `conn`,
    // so both must lead to the same database.
    if (server)
        BXMySQL_ReadLargeBlob(blobID, length, data, server->address, server->port, server->host, column);
    else
        BXMySQL_ReadLargeBlob(blobID, length, data, column);
    return data;
}

// `address` without ".", " ", "-", "/" and "\", the separators people write into numbers.
AnsiString withoutSeparators(std::string_view address)
{
    // For example "02/123-45.67" becomes "021234567"; other characters, such as a leading "+", are
    // kept.
    AnsiString out;
    for (const char c : address)
        if (c != '.' && c != ' ' && c != '-' && c != '/' && c != '\\')
            out += c;
    return out;
}

// The message kind whose senders a delivery address of `recapitoKind` names (1 fax, 2 mobile,
// 5 e-mail); null for the other kinds.
const char* recapitoMsgTipo(int recapitoKind)
{
    // Callers must test for null before joining the result into a statement.
    return recapitoKind == 1 ? "F" : recapitoKind == 2 ? "S" : recapitoKind == 5 ? "P" : nullptr;
}

// A delivery address as received messages store their sender: numbers without separators.
AnsiString recapitoFrom(int recapitoKind, const AnsiString& address)
{
    // An e-mail address is left alone, because dots and hyphens are part of it.
    return recapitoKind == 5 ? address : withoutSeparators(address);
}

// Deletes every Fax row of `documents` with an ID above 0, each once, except those in `skip`.
void deleteDocuments(TMySQLClient* conn, const TArFaxAttach& documents, std::set<std::int32_t> skip = {})
{
    for (const TFaxAttach& d : documents)
        if (d.IDFax > 0 && skip.insert(d.IDFax).second)
            BXMySQLQuery(conn, "DELETE FROM Fax WHERE ID = " + sqlInt(d.IDFax));
}

// No message but the one being deleted (or none at all) refers to `id` through `column`.
bool usedAtMostOnce(TMySQLClient* conn, const char* column, std::int32_t id)
{
    // The limit is 1 and not 0 because the message being deleted is still in the table and counts
    // itself. This must therefore run before its Messaggi row is removed.
    return CountRows(conn, AnsiString("SELECT ID FROM Messaggi WHERE ") + column + " = " + sqlInt(id)) <= 1;
}

} // namespace

// --- Stored e-mail texts ---------------------------------------------------------------------------

AnsiString ReadBlobMsg(TMySQLClient* conn, std::int32_t blobID)
{
    return readBlob(conn, blobID, TMsgBlobColumn::Msg, nullptr);
}

// When no raw body is stored, this returns the message's whole text, so an empty result means that
// neither column gave anything.
AnsiString ReadBlobRawBody(TMySQLClient* conn, std::int32_t blobID)
{
    return readBlob(conn, blobID, TMsgBlobColumn::MsgRawBody, nullptr);
}

AnsiString ReadBlobMsgVia(TMySQLClient* conn, std::int32_t blobID, const TSocketTarget& server)
{
    return readBlob(conn, blobID, TMsgBlobColumn::Msg, &server);
}

AnsiString ReadBlobRawBodyVia(TMySQLClient* conn, std::int32_t blobID, const TSocketTarget& server)
{
    return readBlob(conn, blobID, TMsgBlobColumn::MsgRawBody, &server);
}

AnsiString ReadMailText(TMySQLClient* conn, std::int32_t msgID)
{
    // The text is found in two steps, the message's IDMsgBlob and then that row; a message with
    // IDMsgBlob 0 gives an empty text.
    return ReadBlobMsg(conn, LookupInteger(conn, "SELECT IDMsgBlob FROM Messaggi WHERE ID = " + sqlInt(msgID), "IDMsgBlob"));
}

// --- SMS ------------------------------------------------------------------------------------------------

std::int32_t AppendSMS(TMySQLClient* conn, const TNewSMS& sms)
{
    const char* kind = sms.Draft ? "U" : "S";
    const AnsiString recvdSent = letterOrBlank(sms.RecvdSent);
    // The new row is always read-only, so `true` is passed and the direction alone decides whether
    // a contact is sought. A draft has kind "U", for which FindSenderContact finds none.
    const TSenderContact sender = SenderDisplayName(conn, sms.MsgFrom, kind, true, recvdSent);
    const std::int32_t id = NextCounter(conn, "LastID_Msg");
    // An SMS has no columns of its own: its text is kept in Attachments, its description in
    // MsgSubject and the flash flag in Priority, and the draft functions below rely on the same
    // places. InElaborazione is set only for a received message, so it starts out as unread.
    BXMySQLQuery(conn,
                 "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, IdContattoFrom, MsgTo, MsgBCc, "
                 "MsgSubject, Attachments, DTCreato, DTRxTx, InElaborazione, ReadOnly, IDAccount, IDFax, IDFaxCover, "
                 "JobID, RecvdSent, Priority, IDCartellaSent, LumaqIDDB, LumaqIDPra, LumaqIDLQ) VALUES(" +
                     sqlInt(id) + ", " + sqlInt(sms.FolderID) + ", '" + kind + "', " +
                     sqlText(sms.MsgFrom) + ", " + sqlText(sender.Name) + ", " + sqlInt(sender.ContactID) + ", " +
                     sqlText(sms.MsgTo) + ", " + sqlText(sms.MsgBCc) + ", " + sqlText(sms.Description) + ", " +
                     sqlText(sms.SMSText) + ", NOW(), NOW(), " + sqlFlag(recvdSent == "R") + ", 'S', " +
                     sqlInt(sms.AccountID) + ", 0, 0, 0, " + sqlText(recvdSent) + ", " + sqlFlag(sms.Flash) + ", " +
                     sqlInt(sms.IDCartellaSent) + ", " + sqlText(sms.LumaqIDDB) + ", " + sqlText(sms.LumaqIDPra) + ", " +
                     sqlText(sms.LumaqIDLQ) + ")");
    return id;
}

std::optional<TSMSDraft> FindSMSDraft(TMySQLClient* conn, std::int32_t msgID)
{
    const auto res = BXMySQLQuery(conn, "SELECT ID, MsgSubject, Attachments, Priority FROM Messaggi WHERE ID = " + sqlInt(msgID),
                                  KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TSMSDraft draft;
    draft.Description = FieldAsString(res, "MsgSubject");
    // Read as bytes so that spaces at the start or end of the SMS text survive; the description is
    // trimmed.
    draft.SMSText = FieldAsBytes(res, "Attachments");
    draft.Flash = FieldAsString(res, "Priority") == "S";
    return draft;
}

TSMSDraft ReadSMSDraft(TMySQLClient* conn, std::int32_t msgID)
{
    // A missing message and an empty draft look the same here; a caller that must tell them apart
    // uses FindSMSDraft.
    return FindSMSDraft(conn, msgID).value_or(TSMSDraft{});
}

bool UpdateSMSDraft(TMySQLClient* conn, std::int32_t msgID, const TSMSDraft& draft)
{
    // The whole transaction sits inside the body, so that each run starts afresh and nothing is
    // carried over from a refused attempt.
    return RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        // FOR UPDATE holds the row until the commit, so the message cannot be deleted between this
        // check and the UPDATE. A missing message leaves without a commit and returns false.
        if (CountRows(conn, "SELECT ID FROM Messaggi WHERE ID = " + sqlInt(msgID) + " FOR UPDATE") != 1)
            return false;
        BXMySQLQuery(conn, "UPDATE Messaggi SET MsgSubject = " + sqlText(draft.Description) + ", Attachments = " +
                               sqlText(draft.SMSText) + ", DTCreato = NOW(), DTRxTx = NOW(), Priority = " +
                               sqlFlag(draft.Flash) + " WHERE ID = " + sqlInt(msgID));
        transaction.Commit();
        return true;
    });
}

// --- Deleting ---------------------------------------------------------------------------------------------

void DeleteMail(TMySQLClient* conn, std::int32_t msgID)
{
    const AnsiString select =
        "SELECT ID, Attachments, IDMsgBlob, IDFax, IDFaxCover FROM Messaggi WHERE ID = " + sqlInt(msgID);
    // A message already gone costs one look, without locks: its ID is never given again.
    if (CountRows(conn, select) != 1)
        return;
    // Counting the messages that share a text or a fax and deleting what the last one leaves are
    // one step: a copy filed by another workstation in between would point at nothing.
    TMySQLTableLocks locks(conn, AnsiString("LOCK TABLES ") + DeleteMailTables);
    // While LOCK TABLES is in force MySQL refuses any table not named in it, so DeleteMailTables
    // must cover every table used from here to the release. LOCK TABLES also commits an open
    // transaction, so this function does not belong inside one.
    const auto res = BXMySQLQuery(conn, select, KeepResult::Yes);
    // The row is checked again because another workstation may have deleted it between the first
    // look and the locks.
    if (!res || res->rowCount() != 1) {
        locks.release();
        return;
    }
    // The fax blocks are binary: a trimmed read would shift them and name the wrong Fax rows.
    const AnsiString attachments = FieldAsBytes(res, "Attachments");
    const std::int32_t blobID = FieldAsInteger(res, "IDMsgBlob");
    const std::int32_t faxID = FieldAsInteger(res, "IDFax");
    const std::int32_t coverID = FieldAsInteger(res, "IDFaxCover");

    // If messages 5 and 6 share text 40, deleting 5 counts two users and keeps the text; deleting
    // 6 then counts one and removes it.
    if (blobID > 0 && usedAtMostOnce(conn, "IDMsgBlob", blobID))
        BXMySQLQuery(conn, "DELETE FROM MsgBlob WHERE ID = " + sqlInt(blobID));
    if (faxID > 0 && usedAtMostOnce(conn, "IDFax", faxID)) {
        // The documents listed in Attachments go only with the last message that uses the fax. The
        // fax itself is skipped because the next statement deletes it, and the cover because it
        // may serve other messages and has its own count below.
        deleteDocuments(conn, FaxAttachFromText(attachments), {faxID, coverID});
        BXMySQLQuery(conn, "DELETE FROM Fax WHERE ID = " + sqlInt(faxID));
    }
    // A cover that is the same row as the fax was already decided by the fax's count.
    if (coverID > 0 && coverID != faxID && usedAtMostOnce(conn, "IDFaxCover", coverID))
        BXMySQLQuery(conn, "DELETE FROM Fax WHERE ID = " + sqlInt(coverID));
    BXMySQLQuery(conn, "DELETE FROM CodaFax WHERE IDMsg = " + sqlInt(msgID));
    BXMySQLQuery(conn, "DELETE FROM MsgVirtualFolders WHERE IDMsg = " + sqlInt(msgID));
    // The message's own row goes last, as the counts above expect to find it.
    BXMySQLQuery(conn, "DELETE FROM Messaggi WHERE ID = " + sqlInt(msgID));
    locks.release();
}

void DeleteUnusedFax(TMySQLClient* conn, std::int32_t faxID, std::int32_t coverID, const TArFaxAttach& documents)
{
    // As in DeleteMail: no copy may take up a row between its count and its deletion.
    TMySQLTableLocks locks(conn, AnsiString("LOCK TABLES ") + DeleteMailTables);
    // An ID of 0 or less means there is no such row, which counts as gone so that it does not hold
    // back the documents.
    bool faxGone = faxID <= 0;
    // The limit here is 0, unlike in DeleteMail, because no message is being deleted that would
    // count itself.
    if (!faxGone && CountRows(conn, "SELECT ID FROM Messaggi WHERE IDFax = " + sqlInt(faxID)) == 0) {
        BXMySQLQuery(conn, "DELETE FROM Fax WHERE ID = " + sqlInt(faxID));
        faxGone = true;
    }
    bool coverGone = coverID <= 0;
    if (!coverGone && CountRows(conn, "SELECT ID FROM Messaggi WHERE IDFaxCover = " + sqlInt(coverID)) == 0) {
        BXMySQLQuery(conn, "DELETE FROM Fax WHERE ID = " + sqlInt(coverID));
        coverGone = true;
    }
    // The documents are not counted one by one; they go only when neither fax nor cover is left.
    // With fax 12 and cover 0, a single message still using 12 keeps them all.
    if (faxGone && coverGone)
        deleteDocuments(conn, documents);
    locks.release();
}

std::int32_t AppendFaxTIFF(TMySQLClient* conn, std::string_view tiff)
{
    if (tiff.empty())
        return 0;
    // The escaped text is what gets measured, since escaping can make it much longer than the
    // image itself.
    const AnsiString value = sqlText(tiff);
    // The statement around the value: its words and an id of at most 11 characters.
    if (!FitsOneStatement(conn, value.size() + 64))
        return FaxRowTooLarge;
    // The ID is drawn only after the size check, so a fax that is refused uses up no number.
    // Callers must tell FaxRowTooLarge and 0 apart from a real ID.
    const std::int32_t id = NextCounter(conn, "LastID_Fax");
    BXMySQLQuery(conn, "INSERT INTO Fax (ID, FaxTIFF) VALUES(" + sqlInt(id) + ", " + value + ")");
    return id;
}

bool IsBackupRunning(TMySQLClient* conn)
{
    return LookupString(conn, "SELECT BackupInCorso FROM Sistema", "BackupInCorso") == "S";
}

TDateTime DatabaseNow(TMySQLClient* conn)
{
    return ServerNow(conn);
}

// --- Senders ----------------------------------------------------------------------------------------------

AnsiString FormatRecipient(std::string_view kind, const AnsiString& address, const AnsiString& name)
{
    AnsiString out;
    AppendRecipient(out, kind, address, name);
    return out;
}

void AppendRecipient(AnsiString& out, std::string_view kind, std::string_view address, std::string_view name)
{
    // For the other kinds the name is dropped and only the address is appended.
    if (kind == "F" || kind == "S" || kind == "P")
        AppendNumberWithName(out, address, name);
    else
        out += address;
}

AnsiString SqlStripSeparators(std::string_view column)
{
    // The SQL twin of withoutSeparators: both must remove the same five characters, or stored and
    // searched numbers stop matching. The four backslashes reach MySQL as two, which it reads as
    // one.
    return "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(" + AnsiString(column) +
           ", '.', ''), ' ', ''), '-', ''), '/', ''), '\\\\', '')";
}

TSenderContact FindContactByRecapito(TMySQLClient* conn, int recapitoKind, std::string_view address)
{
    // Only the stored side is stripped, so a fax or mobile number must arrive without separators:
    // "02123456" finds a contact stored as "02/123-456", while "02/123-456" does not.
    const AnsiString column = recapitoKind == 1 || recapitoKind == 2 ? SqlStripSeparators("Recapiti.Recapito")
                                                                     : AnsiString("Recapiti.Recapito");
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Contatti.ID, Contatti.Nome FROM Contatti INNER JOIN Recapiti ON Contatti.ID = "
                                  "Recapiti.IDContatto WHERE (Recapiti.TipoContatto = ' ') AND (Recapiti.Tipo = '" +
                                      std::to_string(recapitoKind) + "') AND (" + column + " = " + sqlText(address) +
                                      ") ORDER BY Contatti.ID",
                                  KeepResult::Yes);
    TSenderContact found;
    // Several contacts may share an address; the ordering makes the one with the lowest ID win
    // every time.
    if (res && !res->eof()) {
        found.ContactID = FieldAsInteger(res, "Contatti.ID");
        found.Name = FieldAsString(res, "Contatti.Nome");
    }
    return found;
}

TSenderContact FindSenderContact(TMySQLClient* conn, std::string_view msgTipo, std::string_view msgFrom)
{
    if (msgTipo == "F" || msgTipo == "S") {
        // The normalised number serves only as a test that the sender is a number at all; the
        // search uses the sender as given.
        const AnsiString number = NormaliseFaxNumber(msgFrom);
        if (number.empty() || number[0] < '0' || number[0] > '9')
            return {};
        return FindContactByRecapito(conn, msgTipo == "F" ? 1 : 2, msgFrom);
    }
    // An address written with a name in angle brackets is not an address of the book.
    if (msgTipo == "P" && msgFrom.find('<') == std::string_view::npos)
        return FindContactByRecapito(conn, 5, msgFrom);
    return {};
}

TSenderContact SenderDisplayName(TMySQLClient* conn, std::string_view msgFrom, std::string_view msgTipo, bool readOnly,
                                 std::string_view recvdSent)
{
    const AnsiString direction = orv::chars::trim(recvdSent);
    // Only a read-only message that was received, or has a blank direction, gets a contact name.
    // The statements below that update or search senders repeat this condition in SQL and have to
    // agree with it.
    if (!readOnly || (direction != "R" && !direction.empty()))
        return {};
    return FindSenderContact(conn, msgTipo, msgFrom);
}

void UpdateMsgFromEx(TMySQLClient* conn, TMsgFromExChange change, const AnsiString& name, const AnsiString& address,
                     int recapitoKind, std::int32_t contactID)
{
    // A renamed contact is followed through its ID, so the address and its kind are not used in
    // this case.
    if (change == TMsgFromExChange::ContactName) {
        BXMySQLQuery(conn, "UPDATE Messaggi SET MsgFromEx = " + sqlText(name) + " WHERE IdContattoFrom = " + sqlInt(contactID));
        return;
    }
    const char* kind = recapitoMsgTipo(recapitoKind);
    if (!kind)
        return;
    // The address is brought to its stored form here, so MsgFrom can be compared as it is. Name
    // and contact ID are set together, so that a later rename still finds these rows.
    BXMySQLQuery(conn, "UPDATE Messaggi SET MsgFromEx = " + sqlText(name) + ", IdContattoFrom = " + sqlInt(contactID) +
                           " WHERE MsgTipo = '" + kind + "' AND MsgFrom = " + sqlText(recapitoFrom(recapitoKind, address)) +
                           " AND ReadOnly = 'S' AND ((RecvdSent = 'R') OR (RecvdSent = ''))");
}

bool AnyMsgFromRecapiti(TMySQLClient* conn, int recapitoKind, const std::vector<AnsiString>& addresses)
{
    const char* kind = recapitoMsgTipo(recapitoKind);
    if (!kind)
        return false;
    // The list is cut into statements of bounded size; each is answered from the MsgFrom index.
    constexpr std::size_t statementBytes = std::size_t{256} << 10;
    const AnsiString head = AnsiString("SELECT ID FROM Messaggi WHERE MsgTipo = '") + kind + "' AND MsgFrom IN (";
    const AnsiString tail = ") AND ReadOnly = 'S' AND ((RecvdSent = 'R') OR (RecvdSent = '')) LIMIT 1";
    AnsiString list;
    // Clearing the list after each query lets the next one start without a leading comma.
    const auto found = [&] {
        const bool any = CountRows(conn, head + list + tail) > 0;
        list.clear();
        return any;
    };
    for (const AnsiString& address : addresses) {
        if (!list.empty())
            list += ", ";
        list += sqlText(recapitoFrom(recapitoKind, address));
        // The size is tested after an address is added, so a list can pass 262144 bytes by that
        // last address. The first match ends the search.
        if (list.size() > statementBytes && found())
            return true;
    }
    // Asks for the remainder; an empty list is never sent, because "IN ()" is not valid in MySQL.
    return !list.empty() && found();
}

void RecalcMsgFromEx(TMySQLClient* conn, std::ostream* console)
{
    const auto res = BXMySQLQuery(
        conn, "SELECT ID, MsgTipo, MsgFrom FROM Messaggi WHERE ReadOnly = 'S' AND ((RecvdSent = 'R') OR (RecvdSent = ''))",
        KeepResult::Yes);
    if (!res)
        return;
    const std::uint64_t count = res->rowCount();
    // One star is printed per tenth of the rows: 250 messages give a step of 25 and ten stars.
    // Below 10 rows the division gives 0, which the remainder further down could not take, so the
    // step becomes 1.
    const std::uint64_t step = count / 10 > 0 ? count / 10 : 1;
    if (console)
        *console << "Calcolo di MsgFromEx per " << count << " messaggi..." << std::endl;
    std::uint64_t done = 0;
    for (; !res->eof(); res->next()) {
        const AnsiString from = FieldAsString(res, "MsgFrom");
        if (!from.empty()) {
            const TSenderContact sender = FindSenderContact(conn, FieldAsString(res, "MsgTipo"), from);
            // A sender without a contact, or with a blank contact name, keeps the MsgFromEx and
            // IdContattoFrom it already has; nothing is cleared.
            if (!orv::chars::trim(sender.Name).empty())
                BXMySQLQuery(conn, "UPDATE Messaggi SET MsgFromEx = " + sqlText(sender.Name) + ", IdContattoFrom = " +
                                       sqlInt(sender.ContactID) + " WHERE ID = " + sqlInt(FieldAsInteger(res, "ID")));
        }
        // Rows with an empty sender count too, so the stars follow the rows walked and not the
        // rows updated.
        if (console && ++done % step == 0)
            *console << '*' << std::flush;
    }
    if (console)
        *console << std::endl << "Calcolo di MsgFromEx completato." << std::endl;
}
