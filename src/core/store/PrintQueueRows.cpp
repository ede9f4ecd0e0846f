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
