#include "SistemaOptions.h"

#include "AppInfo.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

void LeggiPartic(TMySQLClient* conn)
{
    SaldoriaMode = orv::str::upperCase(LookupString(conn, "SELECT Partic FROM Sistema", "Partic")) == "SALDORIA";
}

void LeggiFaxPrefissiCentr(TMySQLClient* conn, std::vector<AnsiString>& prefixes)
{
    SplitCRLines(LookupString(conn, "SELECT FaxPrefissoCentr FROM Sistema", "FaxPrefissoCentr"), false, prefixes);
}

void LeggiFaxPrefissoCentr(TMySQLClient* conn, AnsiString& prefix)
{
    std::vector<AnsiString> prefixes;
    LeggiFaxPrefissiCentr(conn, prefixes);
    prefix = prefixes.empty() ? AnsiString() : prefixes.front();
}
