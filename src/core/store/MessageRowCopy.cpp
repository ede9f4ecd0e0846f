/*
 * Moves one Messaggi row between the database and memory so that a message can be duplicated: the
 * read fills a record by column name, and the insert writes that record back under an ID and
 * folder the caller chooses. The two share nothing but the record, which a caller may change in
 * between, for example to point it at another text or fax row. A further column reaches the copies
 * only when the read, the record and the insert all take it.
 */
#include "MessageRowCopy.h"

#include "MessageStoreSql.h"
#include "MySqlLayer.h"

namespace orv::store {

std::optional<TMessageRow> readMessageRow(TMySQLClient* conn, std::int32_t msgID)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Messaggi WHERE ID = " + sqlInt(msgID), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TMessageRow row;
    TBFSMsg& m = row.Msg;
    m.ID = FieldAsInteger(res, "ID");
    m.MsgTipo = FieldAsString(res, "MsgTipo");
    m.MsgFrom = FieldAsString(res, "MsgFrom");
    m.MsgFromEx = FieldAsString(res, "MsgFromEx");
    m.MsgTo = FieldAsString(res, "MsgTo");
    m.MsgCc = FieldAsString(res, "MsgCc");
    m.MsgBCc = FieldAsString(res, "MsgBCc");
    m.MsgSubject = FieldAsString(res, "MsgSubject");
    m.DTCreato = FieldAsString(res, "DTCreato");
    m.DTRxTx = FieldAsString(res, "DTRxTx");
    m.Attachments = FieldAsBytes(res, "Attachments");
    // The flag columns hold the letter S for yes; anything else, an empty value included, reads as
    // false.
    m.InElaborazione = FieldAsString(res, "InElaborazione") == "S";
    m.ReadOnly = FieldAsString(res, "ReadOnly") == "S";
    m.SplitMsg = FieldAsString(res, "SplitMsg") == "S";
    m.IDAccount = FieldAsInteger(res, "IDAccount");
    m.IDFax = FieldAsInteger(res, "IDFax");
    m.IDFaxCover = FieldAsInteger(res, "IDFaxCover");
    m.JobStatus = FieldAsString(res, "JobStatus");
    m.JobTotDials = FieldAsInteger(res, "JobTotDials");
    m.TipoJobTTS = FieldAsInteger(res, "TipoJobTTS");
    m.JobTTS1 = FieldAsInteger(res, "JobTTS1");
    m.JobTTS2 = FieldAsInteger(res, "JobTTS2");
    m.JobTTS3 = FieldAsInteger(res, "JobTTS3");
    m.JobTTS4 = FieldAsInteger(res, "JobTTS4");
    m.JobErrMsg = FieldAsString(res, "JobErrMsg");
    m.DurataInvio = FieldAsString(res, "DurataInvio");
    m.RecvdSent = FieldAsString(res, "RecvdSent");
    m.Priority = FieldAsString(res, "Priority");
    m.MessageID = FieldAsString(res, "MessageID");
    m.ConfermaLettura = FieldAsString(res, "ConfermaLettura");
    m.EMailMsgTooBig = FieldAsString(res, "EMailMsgTooBig") == "S";
    row.IDCartella = FieldAsInteger(res, "IDCartella");
    row.IdContattoFrom = FieldAsInteger(res, "IdContattoFrom");
    // Like IDFax and IDFaxCover above, this is only a reference: a copy inserted in the same
    // database with it unchanged shares the stored text with its original, and nothing is
    // duplicated in MsgBlob.
    row.IDMsgBlob = FieldAsInteger(res, "IDMsgBlob");
    row.JobID = FieldAsInteger(res, "JobID");
    return row;
}

// The ID and IDCartella held in `row` are ignored in favour of the two arguments: the record of
// message 10 in folder 3 can go in as message 25 in folder 8 without being altered first.
void insertMessageRow(TMySQLClient* conn, std::int32_t newID, std::int32_t folderID, const TMessageRow& row)
{
    const TBFSMsg& m = row.Msg;
    // Columns and values are paired by position alone, 35 of each, so a change in one list needs
    // its match at the same place in the other. The three one-letter columns pass through
    // letterOrBlank because the trimmed read turns a stored blank into an empty text.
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

} // namespace orv::store
