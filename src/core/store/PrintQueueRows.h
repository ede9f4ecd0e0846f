#pragma once

#include "Errors.h"

#include <cstdint>
#include <string_view>

class TMySQLClient;

// Queues a print job of message `msgID` in CodaFax for the spooler of terminal `terminalCode`: a new
// ID from LastID_CodaFax, created now, not yet printed ("Stampato" blank). A routed fax is queued
// with state "R", kind "F" and 0 pages. `printerParams` is the key=value text of the printer's
// parameters. Raises the data layer's error when a statement fails.
void AppendCodaFax(TMySQLClient* conn, std::int32_t msgID, std::string_view state, std::string_view kind,
                   std::string_view terminalCode, std::string_view printerParams, std::int32_t pages);
