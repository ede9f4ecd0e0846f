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
    if (!res)
        return rows;
    // The queue window lists tens of thousands of rows: columns are looked up once, and the list is
    // allocated once.
    rows.reserve(static_cast<std::size_t>(res->rowCount()));
    const int cID = GetFieldIndex(res, "ID");
    const int cIDMsg = GetFieldIndex(res, "IDMsg");
    const int cDTCreato = GetFieldIndex(res, "FDTCreato");
    const int cStato = GetFieldIndex(res, "Stato");
    const int cStampato = GetFieldIndex(res, "Stampato");
    const int cCodTerminale = GetFieldIndex(res, "CodTerminale");
    const int cTipo = GetFieldIndex(res, "Tipo");
    const int cNumPages = GetFieldIndex(res, "NumPages");
    const int cDurataInvio = GetFieldIndex(res, "DurataInvio");
    const int cJobErrMsg = GetFieldIndex(res, "JobErrMsg");
    const int cParams = GetFieldIndex(res, "ParamsStampante");
    for (; !res->eof(); res->next()) {
        TArCodaFaxEle& row = rows.emplace_back();
        row.ID = FieldIntegerAt(res.get(), cID);
        row.IDMsg = FieldIntegerAt(res.get(), cIDMsg);
        row.DTCreato = FieldStringAt(res.get(), cDTCreato);
        row.Stato = FieldCharAt(res.get(), cStato);
        row.Stampato = FieldCharAt(res.get(), cStampato) == 'S';
        row.CodTerminale = FieldStringAt(res.get(), cCodTerminale);
        row.Tipo = FieldCharAt(res.get(), cTipo);
        row.NumPages = FieldIntegerAt(res.get(), cNumPages);
        row.DurataInvio = FieldStringAt(res.get(), cDurataInvio);
        row.JobErrMsg = FieldStringAt(res.get(), cJobErrMsg);
        row.ParamsStampante = FieldBytesAt(res.get(), cParams);
    }
    return rows;
}

namespace {

// The rows that one print of job kind `tipoJob` of message `idMsg` in state `stato` stands for.
AnsiString sameJobRows(std::int32_t idMsg, char tipoJob, char stato)
{
    const char* kinds = tipoJob == 'F' ? "Tipo IN ('F', 'N', 'C')" : "Tipo = 'R'";
    return "IDMsg = " + sqlInt(idMsg) + " AND " + kinds + " AND Stato = " + sqlLetter(stato);
}

} // namespace

void SetCodaFaxStampato(TMySQLClient* conn, std::int32_t idMsg, char tipoJob, char stato, std::int32_t numPages)
{
    BXMySQLQuery(conn, "UPDATE CodaFax SET Stampato = 'S', NumPages = " + sqlInt(numPages) + " WHERE " +
                           sameJobRows(idMsg, tipoJob, stato));
}
