#pragma once

#include "Errors.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;

// Queues a print job of message `msgID` in CodaFax for the spooler of terminal `terminalCode`: a new
// ID from LastID_CodaFax, created now, not yet printed ("Stampato" blank). A routed fax is queued
// with state "R", kind "F" and 0 pages. `printerParams` is the key=value text of the printer's
// parameters. Raises the data layer's error when a statement fails.
void AppendCodaFax(TMySQLClient* conn, std::int32_t msgID, std::string_view state, std::string_view kind,
                   std::string_view terminalCode, std::string_view printerParams, std::int32_t pages);

// One print job of the fax print queue (a CodaFax row).
struct TArCodaFaxEle {
    std::int32_t ID = 0;
    std::int32_t IDMsg = 0;
    AnsiString DTCreato;  // "dd-mm-yyyy hh:nn:ss"
    char Stato = ' ';     // 'S' sent, 'R' received, 'F' failed
    bool Stampato = false;
    AnsiString CodTerminale;
    char Tipo = ' ';      // 'F' whole fax, 'N' without cover, 'C' cover only, 'R' report
    std::int32_t NumPages = 0;
    AnsiString DurataInvio;
    AnsiString JobErrMsg;
    // Set by the queue window from the user's rights; false when read.
    bool DeleteDenied = false;
    // The key=value text of the printer's parameters (StrToParamsStampante).
    AnsiString ParamsStampante;
};
using TArCodaFax = std::vector<TArCodaFaxEle>;

// Every queue row that is ready (Stato not blank), oldest first. `ExtraCondition`, when not empty,
// is an SQL condition joined in front of the state test with " AND "; callers compose it from
// column names, integers and escaped texts only.
[[nodiscard]] TArCodaFax LeggiCodaFax(TMySQLClient* conn, std::string_view ExtraCondition = {});

// Marks printed, with `numPages` pages, the rows of message `idMsg` in state `stato`: for job kind
// 'F' its rows of kinds 'F', 'N' and 'C'; for any other kind its report rows ('R').
void SetCodaFaxStampato(TMySQLClient* conn, std::int32_t idMsg, char tipoJob, char stato, std::int32_t numPages);
