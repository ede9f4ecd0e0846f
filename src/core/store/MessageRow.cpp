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
    m.RecvdSent = AnsiString(1, FieldAsChar(res, "RecvdSent"));
    m.Priority = AnsiString(1, FieldAsChar(res, "Priority"));
    m.ConfermaLettura = AnsiString(1, FieldAsChar(res, "ConfermaLettura"));
}

} // namespace

std::optional<TMessageRow> readMessageRow(TMySQLClient* conn, std::int32_t msgID)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Messaggi WHERE ID = " + sqlInt(msgID), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TMessageRow row;
    readColumns(res.get(), row.Msg, RowDates::Stored);
    row.Msg.ID = FieldAsInteger(res, "ID");
    row.Msg.EMailMsgTooBig = FieldAsString(res, "EMailMsgTooBig") == "S";
    row.IDCartella = FieldAsInteger(res, "IDCartella");
    row.IdContattoFrom = FieldAsInteger(res, "IdContattoFrom");
    row.IDMsgBlob = FieldAsInteger(res, "IDMsgBlob");
    row.JobID = FieldAsInteger(res, "JobID");
    return row;
}

void insertMessageRow(TMySQLClient* conn, std::int32_t newID, std::int32_t folderID, const TMessageRow& row)
{
    const TBFSMsg& m = row.Msg;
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
    return LookupString(conn, "SELECT LumaqIDLQ FROM Messaggi WHERE ID = " + sqlInt(msgID), "LumaqIDLQ");
}

void storeMessageAttachments(TMySQLClient* conn, std::int32_t msgID, const AnsiString& attachments)
{
    BXMySQLQuery(conn, "UPDATE Messaggi SET Attachments = '" + EscapeSqlText(attachments) + "' WHERE ID = " +
                           sqlInt(msgID));
}

std::optional<TMessagePlace> messagePlace(TMySQLClient* conn, std::int32_t msgID)
{
    const auto row = BXMySQLQuery(conn, "SELECT IDCartella, MsgTipo, IDAccount FROM Messaggi WHERE ID = " +
                                            sqlInt(msgID), KeepResult::Yes);
    if (!row || row->rowCount() != 1)
        return std::nullopt;
    return TMessagePlace{FieldAsInteger(row, "IDCartella"), FieldAsChar(row, "MsgTipo"),
                         FieldAsInteger(row, "IDAccount")};
}

void storeMessagePriority(TMySQLClient* conn, std::int32_t msgID, const AnsiString& priority)
{
    BXMySQLQuery(conn, "UPDATE Messaggi SET Priority = '" + EscapeSqlText(priority) + "' WHERE ID = " + sqlInt(msgID));
}

} // namespace orv::store

void LeggiBFSMsg(TMySQLClient* conn, std::int32_t ID, TBFSMsg& Msg, std::int32_t& FolderID)
{
    using namespace orv::store;
    ClearBFSMsg(Msg);
    const auto res = BXMySQLQuery(
        conn,
        "SELECT IDCartella, MsgTipo, DATE_FORMAT(DTCreato, \"%d-%m-%Y %H:%i:%s\") AS FDTCreato, "
        "DATE_FORMAT(DTRxTx, \"%d-%m-%Y %H:%i:%s\") AS FDTRxTx, MsgFrom, MsgFromEx, MsgTo, MsgCc, MsgBCc, "
        "MsgSubject, IDMsgBlob, Attachments, InElaborazione, ReadOnly, SplitMsg, IDAccount, IDFax, IDFaxCover, "
        "JobStatus, JobTotDials, TipoJobTTS, JobTTS1, JobTTS2, JobTTS3, JobTTS4, JobErrMsg, DurataInvio, RecvdSent, "
        "Priority, MessageID, ConfermaLettura, LumaqIDDB, LumaqIDPra, LumaqIDLQ FROM Messaggi WHERE ID = " +
            sqlInt(ID),
        KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return;
    readColumns(res.get(), Msg, RowDates::Formatted);
    Msg.ID = ID;
    FolderID = FieldAsInteger(res, "IDCartella");
    // The sender's display form from here on: the name with the address in angle brackets.
    Msg.MsgFromEx = FormatRecipient(Msg.MsgTipo, Msg.MsgFrom, Msg.MsgFromEx);
    Msg.MsgRawBody = ReadBlobRawBody(conn, FieldAsInteger(res, "IDMsgBlob"));
}
