#pragma once

#include "Errors.h"

class TMySQLResult;

// The texts of a contact that covers and recipient lists show, read from the current row of a
// query on Contatti (every column named below must be in the result).

// The name block: prefix and title on one line, then surname or company name, first and second
// name and suffix on another; each line ends with CR LF; empty when all are empty.
[[nodiscard]] AnsiString GetContattoNome(const TMySQLResult* res);
// The postal address of the row's Via, CAP, Localita, Provincia and Nazione (FormatIndirizzo).
[[nodiscard]] AnsiString GetContattoIndirizzo(const TMySQLResult* res, bool multiLine);
