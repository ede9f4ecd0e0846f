/*
 * Reads and writes the rows of Messaggi, so that callers work with structs and IDs instead of SQL.
 * Reads of one message go through onlyRow and give an empty result when the row is missing, while
 * the list reads walk a kept result into a vector. There are two full reads: readMessageRow keeps
 * the dates as stored, so insertMessageRow can write them back, and readShownMessage has the
 * server format them for display. LeggiBFSMsg builds on the second and adds the stored text, which
 * lies outside the row and is found through IDMsgBlob.
 */
#include "MessageRow.h"

#include "MessageStore.h"
#include "MessageStoreSql.h"
#include "MySqlLayer.h"

namespace orv::store {

namespace {

// Which names the two dates of a result carry: the stored text, or "dd-mm-yyyy hh:nn:ss" formatted
// by the statement as FDTCreato and FDTRxTx.
enum class RowDates { Stored, Formatted };

// The columns every read of a message row takes, from the current row of `res`.
void readColumns(const TMySQLResult* res, TBFSMsg& m, RowDates dates)
{
    // The query behind `res` has to deliver each column named here. readMessageRow does so with
    // SELECT *, but readShownMessage lists its columns, so a field added here must be added to
    // that list too.
    m.MsgTipo = FieldAsString(res, "MsgTipo");
    m.DTCreato = FieldAsString(res, dates == RowDates::Stored ? "DTCreato" : "FDTCreato");
    m.DTRxTx = FieldAsString(res, dates == RowDates::Stored ? "DTRxTx" : "FDTRxTx");
    m.MsgFrom = FieldAsString(res, "MsgFrom");
    m.MsgFromEx = FieldAsString(res, "MsgFromEx");
    m.MsgTo = FieldAsString(res, "MsgTo");
    m.MsgCc = FieldAsString(res, "MsgCc");
    m.MsgBCc = FieldAsString(res, "MsgBCc");
    m.MsgSubject = FieldAsString(res, "MsgSubject");
    m.JobStatus = FieldAsString(res, "JobStatus");
    m.JobErrMsg = FieldAsString(res, "JobErrMsg");
    m.DurataInvio = FieldAsString(res, "DurataInvio");
    m.MessageID = FieldAsString(res, "MessageID");
    m.LumaqIDDB = FieldAsString(res, "LumaqIDDB");
    m.LumaqIDPra = FieldAsString(res, "LumaqIDPra");
    m.LumaqIDLQ = FieldAsString(res, "LumaqIDLQ");
    m.Attachments = FieldAsBytes(res, "Attachments");
    // Flags are stored as letters: 'S' is true, and a blank or anything else reads as false.
    m.InElaborazione = FieldAsChar(res, "InElaborazione") == 'S';
    m.ReadOnly = FieldAsChar(res, "ReadOnly") == 'S';
    m.SplitMsg = FieldAsChar(res, "SplitMsg") == 'S';
    m.IDAccount = FieldAsInteger(res, "IDAccount");
    m.IDFax = FieldAsInteger(res, "IDFax");
    m.IDFaxCover = FieldAsInteger(res, "IDFaxCover");
    m.JobTotDials = FieldAsInteger(res, "JobTotDials");
    m.TipoJobTTS = FieldAsInteger(res, "TipoJobTTS");
    m.JobTTS1 = FieldAsInteger(res, "JobTTS1");
    m.JobTTS2 = FieldAsInteger(res, "JobTTS2");
    m.JobTTS3 = FieldAsInteger(res, "JobTTS3");
    m.JobTTS4 = FieldAsInteger(res, "JobTTS4");
    // Built from one character, so these three strings have length 1 even where the column holds
    // more or nothing.
    m.RecvdSent = AnsiString(1, FieldAsChar(res, "RecvdSent"));
    m.Priority = AnsiString(1, FieldAsChar(res, "Priority"));
    m.ConfermaLettura = AnsiString(1, FieldAsChar(res, "ConfermaLettura"));
}

// The result of `sql` on its one row; nothing unless exactly one row comes back.
std::unique_ptr<TMySQLResult> onlyRow(TMySQLClient* conn, std::string_view sql)
{
    // Several rows count as no answer, just like none. For a lookup by ID that makes no
    // difference, but findCaseLinkedMessage searches by a column that can repeat.
    auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return nullptr;
    return res;
}

} // namespace

// Dates stay in the stored form because a row read here may be inserted again. The IDs in it are
// those of the database behind `conn`; a copy into another one has to map them first.
std::optional<TMessageRow> readMessageRow(TMySQLClient* conn, std::int32_t msgID)
{
    const auto res = onlyRow(conn, "SELECT * FROM Messaggi WHERE ID = " + sqlInt(msgID));
    if (!res)
        return std::nullopt;
    TMessageRow row;
    readColumns(res.get(), row.Msg, RowDates::Stored);
    row.Msg.ID = FieldAsInteger(res, "ID");
    // Read here and not in readColumns, because the display query does not select this column.
    row.Msg.EMailMsgTooBig = FieldAsString(res, "EMailMsgTooBig") == "S";
    row.IDCartella = FieldAsInteger(res, "IDCartella");
    row.IdContattoFrom = FieldAsInteger(res, "IdContattoFrom");
    row.IDMsgBlob = FieldAsInteger(res, "IDMsgBlob");
    row.JobID = FieldAsInteger(res, "JobID");
    return row;
}

// The new row takes its ID and folder from the arguments; row.Msg.ID and row.IDCartella are
// ignored, so a row just read can be passed on without touching them. The three Lumaq columns are
// not in the statement and get the table's defaults, even when readMessageRow filled them.
void insertMessageRow(TMySQLClient* conn, std::int32_t newID, std::int32_t folderID, const TMessageRow& row)
{
    const TBFSMsg& m = row.Msg;
    // Values match the column list by position alone, so a new column goes into both at the same
    // place. letterOrBlank is applied to the three one-letter fields, whose strings may arrive
    // empty from callers that did not use readColumns.
    BXMySQLQuery(conn,
                 "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, IdContattoFrom, MsgTo, MsgCc, MsgBCc, "
                 "MsgSubject, DTCreato, DTRxTx, IDMsgBlob, Attachments, InElaborazione, ReadOnly, SplitMsg, IDAccount, "
                 "IDFax, IDFaxCover, JobID, JobStatus, JobTotDials, TipoJobTTS, JobTTS1, JobTTS2, JobTTS3, JobTTS4, "
                 "JobErrMsg, DurataInvio, RecvdSent, Priority, MessageID, ConfermaLettura, EMailMsgTooBig) VALUES(" +
                     sqlInt(newID) + ", " + sqlInt(folderID) + ", " + sqlText(m.MsgTipo) + ", " + sqlText(m.MsgFrom) +
                     ", " + sqlText(m.MsgFromEx) + ", " + sqlInt(row.IdContattoFrom) + ", " + sqlText(m.MsgTo) + ", " +
                     sqlText(m.MsgCc) + ", " + sqlText(m.MsgBCc) + ", " + sqlText(m.MsgSubject) + ", " +
                     sqlText(m.DTCreato) + ", " + sqlText(m.DTRxTx) + ", " + sqlInt(row.IDMsgBlob) + ", " +
                     sqlText(m.Attachments) + ", " + sqlFlag(m.InElaborazione) + ", " + sqlFlag(m.ReadOnly) +
                     ", " + sqlFlag(m.SplitMsg) + ", " + sqlInt(m.IDAccount) + ", " + sqlInt(m.IDFax) + ", " +
                     sqlInt(m.IDFaxCover) + ", " + sqlInt(row.JobID) + ", " + sqlText(m.JobStatus) + ", " +
                     sqlInt(m.JobTotDials) + ", " + sqlInt(m.TipoJobTTS) + ", " + sqlInt(m.JobTTS1) + ", " +
                     sqlInt(m.JobTTS2) + ", " + sqlInt(m.JobTTS3) + ", " + sqlInt(m.JobTTS4) + ", " +
                     sqlText(m.JobErrMsg) + ", " + sqlText(m.DurataInvio) + ", " + sqlText(letterOrBlank(m.RecvdSent)) +
                     ", " + sqlText(letterOrBlank(m.Priority)) + ", " + sqlText(m.MessageID) + ", " +
                     sqlText(letterOrBlank(m.ConfermaLettura)) + ", " + sqlFlag(m.EMailMsgTooBig) + ")");
}

std::int32_t messageFolder(TMySQLClient* conn, std::int32_t msgID)
{
    return LookupInteger(conn, "SELECT IDCartella FROM Messaggi WHERE ID = " + sqlInt(msgID), "IDCartella");
}

AnsiString messageSubject(TMySQLClient* conn, std::int32_t msgID)
{
    return LookupString(conn, "SELECT MsgSubject FROM Messaggi WHERE ID = " + sqlInt(msgID), "MsgSubject");
}

AnsiString messageCaseLink(TMySQLClient* conn, std::int32_t msgID)
{
    // The text returned is the key that findCaseLinkedMessage and countCaseLinkedMessages search
    // by.
    return LookupString(conn, "SELECT LumaqIDLQ FROM Messaggi WHERE ID = " + sqlInt(msgID), "LumaqIDLQ");
}

void storeMessageAttachments(TMySQLClient* conn, std::int32_t msgID, const AnsiString& attachments)
{
    // EscapeSqlText gives only the escaped content, so the quotes are written here; sqlText, used
    // by most other writers, brings its own.
    BXMySQLQuery(conn, "UPDATE Messaggi SET Attachments = '" + EscapeSqlText(attachments) + "' WHERE ID = " +
                           sqlInt(msgID));
}

std::optional<TMessagePlace> messagePlace(TMySQLClient* conn, std::int32_t msgID)
{
    // One statement for the four values, so they describe the row at the same moment, which
    // separate lookups could not promise.
    const auto row = onlyRow(conn, "SELECT IDCartella, MsgTipo, IDAccount, InElaborazione FROM Messaggi WHERE ID = " +
                                       sqlInt(msgID));
    if (!row)
        return std::nullopt;
    return TMessagePlace{FieldAsInteger(row, "IDCartella"), FieldAsChar(row, "MsgTipo"),
                         FieldAsInteger(row, "IDAccount"), FieldAsChar(row, "InElaborazione") == 'S'};
}

void storeMessagePriority(TMySQLClient* conn, std::int32_t msgID, const AnsiString& priority)
{
    BXMySQLQuery(conn, "UPDATE Messaggi SET Priority = '" + EscapeSqlText(priority) + "' WHERE ID = " + sqlInt(msgID));
}

bool messageExists(TMySQLClient* conn, std::int32_t msgID)
{
    return CountRows(conn, "SELECT ID FROM Messaggi WHERE ID = " + sqlInt(msgID)) > 0;
}

std::int32_t messageJobID(TMySQLClient* conn, std::int32_t msgID)
{
    return LookupInteger(conn, "SELECT JobID FROM Messaggi WHERE ID = " + sqlInt(msgID), "JobID");
}

AnsiString messageDisplayDate(TMySQLClient* conn, std::int32_t msgID)
{
    // The server does the formatting: a stored 2024-03-05 14:07:09 comes back as 05-03-2024
    // 14:07:09. In this notation %i is minutes and %m is months. The alias in the statement and
    // the name in the last argument must stay equal.
    return LookupString(conn,
                        "SELECT DATE_FORMAT(DTRxTx, \"%d-%m-%Y %H:%i:%s\") AS FDTRxTx FROM Messaggi WHERE ID = " +
                            sqlInt(msgID),
                        "FDTRxTx");
}

bool folderHoldsMessages(TMySQLClient* conn, std::int32_t folderID)
{
    // One row is enough to answer, so LIMIT 1 spares the server from collecting a full folder.
    return CountRows(conn, "SELECT ID FROM Messaggi WHERE IDCartella = " + sqlInt(folderID) + " LIMIT 1") > 0;
}

bool accountHoldsMessages(TMySQLClient* conn, char kind, std::int32_t accountID)
{
    // Kind and number are tested together: a message of another kind with the same IDAccount does
    // not count.
    return CountRows(conn, "SELECT ID FROM Messaggi WHERE MsgTipo = " + sqlLetter(kind) + " AND IDAccount = " +
                               sqlInt(accountID) + " LIMIT 1") > 0;
}

std::optional<TCaseLinkedMessage> findCaseLinkedMessage(TMySQLClient* conn, const AnsiString& link)
{
    // Two messages with the same link give nothing here, the same as no message at all;
    // countCaseLinkedMessages tells the two cases apart.
    const auto res = onlyRow(conn, "SELECT ID, IDCartella, MsgTipo FROM Messaggi WHERE LumaqIDLQ = " + sqlText(link));
    if (!res)
        return std::nullopt;
    return TCaseLinkedMessage{FieldAsInteger(res, "ID"), FieldAsInteger(res, "IDCartella"),
                              FieldAsChar(res, "MsgTipo")};
}

std::optional<TMessageFolder> messageFolderWithKind(TMySQLClient* conn, std::int32_t msgID)
{
    // The LEFT JOIN keeps a message whose folder row is gone, with Tipo as NULL. An inner join
    // would drop it, and the caller would take the message itself for missing.
    const auto res = onlyRow(conn, "SELECT Messaggi.ID, Messaggi.IDCartella, Cartelle.Tipo FROM Messaggi"
                                   " LEFT JOIN Cartelle ON Cartelle.ID = Messaggi.IDCartella WHERE Messaggi.ID = " +
                                       sqlInt(msgID));
    if (!res)
        return std::nullopt;
    return TMessageFolder{FieldAsInteger(res, "IDCartella"), FieldAsChar(res, "Tipo")};
}

std::optional<TRoutedMessage> readRoutedMessage(TMySQLClient* conn, std::int32_t msgID)
{
    const auto res = onlyRow(conn, "SELECT ID, MsgTipo, MsgFrom, MsgSubject, IDAccount, IDFax, IDFaxCover "
                                   "FROM Messaggi WHERE ID = " + sqlInt(msgID));
    if (!res)
        return std::nullopt;
    const AnsiString kind = FieldAsString(res, "MsgTipo");
    // front() on an empty string is undefined, so an empty kind becomes a blank first.
    return TRoutedMessage{kind.empty() ? ' ' : kind.front(), FieldAsString(res, "MsgFrom"),
                          FieldAsString(res, "MsgSubject")};
}

std::unique_ptr<TMySQLResult> readMessageListState(TMySQLClient* conn, std::int32_t msgID)
{
    // Hands over the result itself instead of a struct: the caller owns it, reads the columns by
    // name and has to test for null, which means no such message.
    return onlyRow(conn, "SELECT IDCartella, IDAccount, MsgTipo, JobStatus, Attachments, InElaborazione, "
                         "Priority, ConfermaLettura, RecvdSent FROM Messaggi WHERE ID = " + sqlInt(msgID));
}

std::int64_t countCaseLinkedMessages(TMySQLClient* conn, const AnsiString& link)
{
    return CountRows(conn, "SELECT ID FROM Messaggi WHERE LumaqIDLQ = " + sqlText(link));
}

void storeMessageCaseLink(TMySQLClient* conn, std::int32_t msgID, const AnsiString& iddb, const AnsiString& idpra,
                          const AnsiString& idlq)
{
    // The three parts change in one statement, so no reader meets a link with parts of two cases.
    // Empty texts take the link away: readCaseMessages skips a row whose LumaqIDDB or LumaqIDPra
    // is empty.
    BXMySQLQuery(conn, "UPDATE Messaggi SET LumaqIDDB = " + sqlText(iddb) + ", LumaqIDPra = " + sqlText(idpra) +
                           ", LumaqIDLQ = " + sqlText(idlq) + " WHERE ID = " + sqlInt(msgID));
}

void storeMessageSender(TMySQLClient* conn, std::int32_t msgID, std::string_view sender)
{
    // The extended name and the contact ID belong to the former sender, so they are reset together
    // with the address; otherwise the new address would be shown under the old name.
    BXMySQLQuery(conn, "UPDATE Messaggi SET MsgFrom = " + sqlText(sender) +
                           ", MsgFromEx = '', IdContattoFrom = 0 WHERE ID = " + sqlInt(msgID));
}

void storeMessageSubject(TMySQLClient* conn, std::int32_t msgID, std::string_view subject)
{
    BXMySQLQuery(conn, "UPDATE Messaggi SET MsgSubject = " + sqlText(subject) + " WHERE ID = " + sqlInt(msgID));
}

void storeMessageInProcessing(TMySQLClient* conn, std::int32_t msgID, bool inProcessing)
{
    // While the flag is set, readOutboxMails passes the message over, since it asks for a blank in
    // this column.
    BXMySQLQuery(conn, "UPDATE Messaggi SET InElaborazione = " + sqlFlag(inProcessing) + " WHERE ID = " +
                           sqlInt(msgID));
}

void storeMessageJobID(TMySQLClient* conn, std::int32_t msgID, std::int32_t jobID)
{
    // The column has a second use: in a row whose ConfermaLettura is 'R', receiptWaitsInOutbox
    // compares JobID with a message ID.
    BXMySQLQuery(conn, "UPDATE Messaggi SET JobID = " + sqlInt(jobID) + " WHERE ID = " + sqlInt(msgID));
}

void storeReceiptState(TMySQLClient* conn, std::int32_t msgID, char state)
{
    BXMySQLQuery(conn, "UPDATE Messaggi SET ConfermaLettura = " + sqlLetter(state) + " WHERE ID = " + sqlInt(msgID));
}

bool receiptWaitsInOutbox(TMySQLClient* conn, std::int32_t msgID)
{
    // Here msgID is matched with the receipt's JobID, not with its own ID. A row 90 with JobID 57
    // and state 'R', lying in a folder of kind 'O', makes the answer for message 57 true; moved to
    // a folder of another kind, it no longer counts.
    return CountRows(conn, "SELECT Messaggi.ID FROM Messaggi, Cartelle WHERE Messaggi.ConfermaLettura = 'R' "
                           "AND Messaggi.JobID = " + sqlInt(msgID) +
                               " AND Cartelle.ID = Messaggi.IDCartella AND Cartelle.Tipo = 'O'") > 0;
}

void switchReceiptStates(TMySQLClient* conn, const AnsiString& messageID, char from, char to)
{
    // Searches by MessageID, so every row carrying that text is switched, in whatever folder it
    // lies. The condition on `from` leaves rows in other states alone, and a repeated call finds
    // nothing more to change.
    BXMySQLQuery(conn, "UPDATE Messaggi SET ConfermaLettura = " + sqlLetter(to) + " WHERE MessageID = " +
                           sqlText(messageID) + " AND ConfermaLettura = " + sqlLetter(from));
}

void fileMessageAsSent(TMySQLClient* conn, std::int32_t msgID, std::int32_t sentFolder)
{
    // Folder, time and flags change in one statement, so the message is never seen in the sent
    // folder with its old date. NOW() is the database server's clock, not this machine's.
    // InElaborazione keeps its value.
    BXMySQLQuery(conn, "UPDATE Messaggi SET IDCartella = " + sqlInt(sentFolder) +
                           ", DTRxTx = NOW(), ReadOnly = 'S', RecvdSent = 'S' WHERE ID = " + sqlInt(msgID));
}

std::vector<std::int32_t> allMessageIDs(TMySQLClient* conn)
{
    // The IDs are gathered before the caller acts on them, so messages added or deleted meanwhile
    // do not alter the list; an ID in it may be gone by the time it is used.
    std::vector<std::int32_t> ids;
    const auto res = BXMySQLQuery(conn, "SELECT ID FROM Messaggi ORDER BY ID", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        ids.push_back(FieldAsInteger(res, "ID"));
    return ids;
}

std::vector<TOutboxMail> readOutboxMails(TMySQLClient* conn, std::int32_t outbox, std::int32_t accountID)
{
    std::vector<TOutboxMail> rows;
    // Takes only e-mails ('P') of this account that are not being worked on. Oldest first, and the
    // ID settles equal times: two mails stamped with the same second keep the order of their IDs
    // on each call.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT * FROM Messaggi WHERE IDCartella = " + sqlInt(outbox) +
                                      " AND IDAccount = " + sqlInt(accountID) +
                                      " AND MsgTipo = 'P' AND InElaborazione = ' ' ORDER BY DTRxTx, ID",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TOutboxMail row;
        // Only part of the fields is read below, so the rest must start from the cleared state.
        // MsgTipo is among those not read, although the condition fixes it.
        ClearBFSMsg(row.Msg);
        row.Msg.MsgFrom = FieldAsString(res, "MsgFrom");
        row.Msg.MsgTo = FieldAsString(res, "MsgTo");
        row.Msg.MsgCc = FieldAsString(res, "MsgCc");
        row.Msg.MsgBCc = FieldAsString(res, "MsgBCc");
        row.Msg.MsgSubject = FieldAsString(res, "MsgSubject");
        row.Msg.Attachments = FieldAsString(res, "Attachments");
        row.Msg.Priority = letterOrBlank(FieldAsString(res, "Priority"));
        // Kept twice: here exactly as stored, and in Msg passed through letterOrBlank, so a caller
        // can still see what the column really held.
        row.ConfermaLettura = FieldAsString(res, "ConfermaLettura");
        row.Msg.ConfermaLettura = letterOrBlank(row.ConfermaLettura);
        row.Msg.ID = FieldAsInteger(res, "ID");
        row.Msg.DTCreato = FieldAsString(res, "DTCreato");
        // Only the ID of the text is taken; the text itself is left for the caller to load, which
        // keeps a long outbox cheap to list.
        row.IDMsgBlob = FieldAsInteger(res, "IDMsgBlob");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TCaseMessage> readCaseMessages(TMySQLClient* conn, TCaseDocument document)
{
    // Decides both the condition on LumaqIDLQ and whether the column is selected. For the unnamed
    // kind the condition already says it is empty, so it is not fetched.
    const bool named = document == TCaseDocument::Named;
    const std::string sql =
        std::string("SELECT ID, IDCartella, MsgTipo, DATE_FORMAT(DTRxTx, \"%d-%m-%Y %H:%i:%s\") AS FDTRxTx, MsgTo, "
                    "MsgSubject, RecvdSent, LumaqIDDB, LumaqIDPra") +
        (named ? ", LumaqIDLQ" : "") +
        " FROM Messaggi WHERE LumaqIDDB <> '' AND LumaqIDPra <> '' AND LumaqIDLQ " + (named ? "<> ''" : "= ''") +
        " ORDER BY ID";
    std::vector<TCaseMessage> out;
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TCaseMessage row;
        row.Msg.ID = FieldAsInteger(res, "ID");
        row.IDCartella = FieldAsInteger(res, "IDCartella");
        row.Msg.MsgTipo = FieldAsString(res, "MsgTipo");
        // The display form, dd-mm-yyyy, goes into the field that holds the stored form after
        // readMessageRow; it is not fit for writing back or for sorting as text.
        row.Msg.DTRxTx = FieldAsString(res, "FDTRxTx");
        row.Msg.MsgTo = FieldAsString(res, "MsgTo");
        row.Msg.MsgSubject = FieldAsString(res, "MsgSubject");
        row.Msg.RecvdSent = FieldAsString(res, "RecvdSent");
        row.Msg.LumaqIDDB = FieldAsString(res, "LumaqIDDB");
        row.Msg.LumaqIDPra = FieldAsString(res, "LumaqIDPra");
        // Must follow the same test as the SELECT above, since the column is absent from the
        // result otherwise.
        if (named)
            row.Msg.LumaqIDLQ = FieldAsString(res, "LumaqIDLQ");
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<TSentMailRecipients> readSentMailRecipients(TMySQLClient* conn, std::optional<TDateTime> since)
{
    // The fragment brings its own trailing blank because ORDER BY is appended straight after it.
    // Without `since` it is empty and mail of any age is returned; with it, the bound itself is
    // included.
    const AnsiString dateCond = since ? "AND (Messaggi.DTRxTx >= '" + FormatSqlDate(*since) + "') " : AnsiString();
    // The inner join leaves out messages whose folder row is gone, and the last condition those in
    // folders of kind 'T'.
    const auto res = BXMySQLQuery(
        conn,
        "SELECT Messaggi.ID, Messaggi.IDCartella, Messaggi.IDAccount, Messaggi.MsgTo, Messaggi.MsgCc, "
        "Messaggi.MsgBCc FROM Cartelle INNER JOIN Messaggi ON Cartelle.ID = Messaggi.IDCartella WHERE "
        "(Messaggi.MsgTipo = 'P') AND (Messaggi.RecvdSent = 'S') AND (Cartelle.Tipo <> 'T') " +
            dateCond + "ORDER BY Messaggi.DTRxTx, Messaggi.ID",
        KeepResult::Yes);
    std::vector<TSentMailRecipients> out;
    // The result may be null, so it is tested before rowCount; the loop below makes the same test
    // for itself.
    if (res)
        out.reserve(static_cast<std::size_t>(res->rowCount()));
    for (; res && !res->eof(); res->next())
        out.push_back({FieldAsInteger(res, "ID"), FieldAsInteger(res, "IDCartella"), FieldAsInteger(res, "IDAccount"),
                       FieldAsString(res, "MsgTo"), FieldAsString(res, "MsgCc"), FieldAsString(res, "MsgBCc")});
    return out;
}

void insertFaxRow(TMySQLClient* conn, std::int32_t newID, const TNewFaxRow& row)
{
    // NOW() keeps one value throughout a statement, so both dates are equal. The row starts
    // without a cover (IDFaxCover 0) and with JobID -1, which storeMessageJobID can replace later.
    // Columns not listed, such as the subject and the text's ID, take the table's defaults.
    BXMySQLQuery(conn,
                 "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, IdContattoFrom, MsgTo, "
                 "DTCreato, DTRxTx, InElaborazione, ReadOnly, IDAccount, IDFax, IDFaxCover, JobID, RecvdSent) "
                 "VALUES(" + sqlInt(newID) + ", " + sqlInt(row.FolderID) + ", 'F', " + sqlText(row.MsgFrom) +
                     ", '', 0, " + sqlText(row.MsgTo) + ", NOW(), NOW(), " + sqlFlag(row.InElaborazione) + ", " +
                     sqlFlag(row.ReadOnly) + ", " + sqlInt(row.AccountID) + ", " + sqlInt(row.FaxID) + ", 0, -1, " +
                     sqlText(row.RecvdSent) + ")");
}

std::optional<TShownMessage> readShownMessage(TMySQLClient* conn, std::int32_t msgID)
{
    // Lists what readColumns asks for, the two dates under the F names that RowDates::Formatted
    // selects, plus the folder and the text's ID used below.
    const auto res = onlyRow(
        conn,
        "SELECT IDCartella, MsgTipo, DATE_FORMAT(DTCreato, \"%d-%m-%Y %H:%i:%s\") AS FDTCreato, "
        "DATE_FORMAT(DTRxTx, \"%d-%m-%Y %H:%i:%s\") AS FDTRxTx, MsgFrom, MsgFromEx, MsgTo, MsgCc, MsgBCc, "
        "MsgSubject, IDMsgBlob, Attachments, InElaborazione, ReadOnly, SplitMsg, IDAccount, IDFax, IDFaxCover, "
        "JobStatus, JobTotDials, TipoJobTTS, JobTTS1, JobTTS2, JobTTS3, JobTTS4, JobErrMsg, DurataInvio, RecvdSent, "
        "Priority, MessageID, ConfermaLettura, LumaqIDDB, LumaqIDPra, LumaqIDLQ FROM Messaggi WHERE ID = " +
            sqlInt(msgID));
    if (!res)
        return std::nullopt;
    TShownMessage shown;
    // Fields the query does not select, such as EMailMsgTooBig, keep the cleared value.
    ClearBFSMsg(shown.Msg);
    readColumns(res.get(), shown.Msg, RowDates::Formatted);
    // ID is not among the selected columns; the WHERE clause guarantees that it equals msgID.
    shown.Msg.ID = msgID;
    // The sender's display form from here on: the name with the address in angle brackets.
    shown.Msg.MsgFromEx = FormatRecipient(shown.Msg.MsgTipo, shown.Msg.MsgFrom, shown.Msg.MsgFromEx);
    shown.IDCartella = FieldAsInteger(res, "IDCartella");
    shown.IDMsgBlob = FieldAsInteger(res, "IDMsgBlob");
    return shown;
}

} // namespace orv::store

// For a missing message Msg comes back cleared but FolderID is left untouched, so a caller that
// wants to notice this must give FolderID a known value beforehand.
void LeggiBFSMsg(TMySQLClient* conn, std::int32_t ID, TBFSMsg& Msg, std::int32_t& FolderID)
{
    auto shown = orv::store::readShownMessage(conn, ID);
    if (!shown) {
        ClearBFSMsg(Msg);
        return;
    }
    // Only Msg is moved out; the two IDs in `shown` are still good for the lines below.
    Msg = std::move(shown->Msg);
    FolderID = shown->IDCartella;
    // Comes after the move, which replaces the whole of Msg and would wipe a body loaded earlier.
    // It costs a second query, which readShownMessage spares callers that need no text.
    Msg.MsgRawBody = ReadBlobRawBody(conn, shown->IDMsgBlob);
}
