#include "PrintQueueRows.h"

#include "MySqlLayer.h"

void AppendCodaFax(TMySQLClient* conn, std::int32_t msgID, std::string_view state, std::string_view kind,
                   std::string_view terminalCode, std::string_view printerParams, std::int32_t pages)
{
    const int id = NextCounter(conn, "LastID_CodaFax");
    BXMySQLQuery(conn, "INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, ParamsStampante, "
                       "Tipo, NumPages) VALUES(" +
                           sqlInt(id) + ", " + sqlInt(msgID) + ", NOW(), '" + EscapeSqlText(state) + "', ' ', '" +
                           EscapeSqlText(terminalCode) + "', '" + EscapeSqlText(printerParams) + "', '" +
                           EscapeSqlText(kind) + "', " + sqlInt(pages) + ")");
}

TArCodaFax LeggiCodaFax(TMySQLClient* conn, std::string_view ExtraCondition)
{
    std::string sql = "SELECT ID, IDMsg, DATE_FORMAT(DTCreato, \"%d-%m-%Y %H:%i:%s\") AS FDTCreato, Stato, Stampato, "
                      "CodTerminale, Tipo, NumPages, DurataInvio, JobErrMsg, ParamsStampante FROM CodaFax WHERE ";
    // In brackets: an OR in the caller's condition must not let rows that are not ready through.
    if (!ExtraCondition.empty())
        sql.append("(").append(ExtraCondition).append(") AND ");
    // ID after the time: jobs queued in the same second keep the order they were queued in.
    sql += "Stato <> ' ' ORDER BY DTCreato, ID";

    TArCodaFax rows;
    auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TArCodaFaxEle row;
        row.ID = FieldAsInteger(res, "ID");
        row.IDMsg = FieldAsInteger(res, "IDMsg");
        row.DTCreato = FieldAsString(res, "FDTCreato");
        row.Stato = FieldAsChar(res, "Stato");
        row.Stampato = FieldAsChar(res, "Stampato") == 'S';
        row.CodTerminale = FieldAsString(res, "CodTerminale");
        row.Tipo = FieldAsChar(res, "Tipo");
        row.NumPages = FieldAsInteger(res, "NumPages");
        row.DurataInvio = FieldAsString(res, "DurataInvio");
        row.JobErrMsg = FieldAsString(res, "JobErrMsg");
        row.ParamsStampante = FieldAsBytes(res, "ParamsStampante");
        rows.push_back(std::move(row));
    }
    return rows;
}

void SetCodaFaxStampato(TMySQLClient* conn, std::int32_t idMsg, char tipoJob, char stato, std::int32_t numPages)
{
    const char* kinds = tipoJob == 'F' ? "Tipo IN ('F', 'N', 'C')" : "Tipo = 'R'";
    BXMySQLQuery(conn, "UPDATE CodaFax SET Stampato = 'S', NumPages = " + sqlInt(numPages) + " WHERE IDMsg = "
                           + sqlInt(idMsg) + " AND " + kinds + " AND Stato = " + sqlLetter(stato));
}
