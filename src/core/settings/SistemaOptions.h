#pragma once

#include "Errors.h"

#include <vector>

class TMySQLClient;

// System-wide options of table Sistema that many windows consult.

// Sets SaldoriaMode: Sistema.Partic, upper-cased, is "SALDORIA".
void LeggiPartic(TMySQLClient* conn);
// The switchboard prefixes for faxes (Sistema.FaxPrefissoCentr, one per line); a line containing
// "vuoto" stands for no prefix and gives an empty entry. The first entry is the default.
void LeggiFaxPrefissiCentr(TMySQLClient* conn, std::vector<AnsiString>& prefixes);
// The default prefix: the first entry of that list, empty when there is none.
void LeggiFaxPrefissoCentr(TMySQLClient* conn, AnsiString& prefix);
