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

// What is put before the text of each SMS sent (Sistema.PrefixSMSText, trimmed): empty nothing,
// "O" the line's organisation, "S" the organisation and the user.
[[nodiscard]] AnsiString LeggiPrefixSMSText(TMySQLClient* conn);

// The version of the database (Sistema.VersioneDBServer and VersioneDBClient) this program works
// with: its own archive and any archive it imports from.
inline constexpr const char* DatabaseVersion = "1.8.3";

// The text that refuses a database whose server-side or client-side version is not DatabaseVersion;
// a database without the table has an empty version. Empty when both match.
[[nodiscard]] AnsiString DatabaseVersionError(TMySQLClient* conn);
