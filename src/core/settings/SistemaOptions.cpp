/*
 * Reads single columns of table Sistema over the caller's connection. One function stores its
 * result in the global SaldoriaMode; the others hand theirs back to the caller.
 */
#include "SistemaOptions.h"

#include "AppInfo.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

void LeggiPartic(TMySQLClient* conn)
{
    SaldoriaMode = orv::chars::upper1252(LookupString(conn, "SELECT Partic FROM Sistema", "Partic")) == "SALDORIA";
}

void LeggiFaxPrefissiCentr(TMySQLClient* conn, std::vector<AnsiString>& prefixes)
{
    SplitCRLines(LookupString(conn, "SELECT FaxPrefissoCentr FROM Sistema", "FaxPrefissoCentr"), false, prefixes);
}

void LeggiFaxPrefissoCentr(TMySQLClient* conn, AnsiString& prefix)
{
    std::vector<AnsiString> prefixes;
    // Goes through the full list so that the default follows the same splitting rules. An empty
    // result can mean no entries or a first entry that stands for no prefix.
    LeggiFaxPrefissiCentr(conn, prefixes);
    prefix = prefixes.empty() ? AnsiString() : prefixes.front();
}

AnsiString LeggiPrefixSMSText(TMySQLClient* conn)
{
    return orv::chars::trim(LookupString(conn, "SELECT PrefixSMSText FROM Sistema", "PrefixSMSText"));
}

AnsiString DatabaseVersionError(TMySQLClient* conn)
{
    constexpr unsigned noSuchTable = 1146;  // ER_NO_SUCH_TABLE
    // The empty text returned for a missing table can never equal the expected version, so the
    // caller's comparison refuses that database.
    const auto version = [conn](std::string_view column) {
        try {
            return LookupString(conn, "SELECT " + std::string(column) + " FROM Sistema", column);
        } catch (const EMySqlError& e) {
            // A database without the table is no database of this version; any other failure
            // (a lost connection) is not a version question and goes on.
            if (e.errorNumber() != noSuchTable)
                throw;
            return AnsiString();
        }
    };
    const std::string expected = DatabaseVersion;
    // The comparison is exact text: "1.8.30" is refused. The server side is checked first, so when
    // both differ only that one is reported.
    if (const AnsiString found = version("VersioneDBServer"); found != expected)
        return "Versione del database lato server (" + found + ") differente da quella prevista (" + expected +
               "): impossibile continuare.";
    if (const AnsiString found = version("VersioneDBClient"); found != expected)
        return "Versione del database lato client (" + found + ") differente da quella prevista (" + expected +
               "): impossibile continuare.";
    return {};
}
