/*
 * Keeps the logged-in user in process globals and answers permission questions from the database.
 * SetCurrentUser fills the globals plus an atomic copy of the ID; CurrUserIDValue reads only that
 * copy, so other threads need not touch the text globals.
 */
#include "CurrentUser.h"

#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <atomic>
#include <cstdint>
#include <limits>

AnsiString CurrUserID;
AnsiString CurrUserName;
bool CurrUserIsAdmin = false;
bool CurrUserHasPermRows = false;

namespace {
std::atomic<int> currUserIdValue{-1};
}

void SetCurrentUser(TMySQLClient* conn, int userId, const AnsiString& name)
{
    // Read before anything changes, so a failed query leaves the previous user whole.
    const bool restricted = UserHasPermRows(conn, userId);
    CurrUserID = std::to_string(userId);
    CurrUserName = name;
    CurrUserIsAdmin = userId == 0;
    CurrUserHasPermRows = restricted;
    currUserIdValue.store(userId);
}

int CurrUserIDValue() noexcept
{
    return currUserIdValue.load();
}

int UserIDFromText(std::string_view userId)
{
    // Parsed in 64 bits so that 2147483648 fails the range check below instead of being wrapped by
    // the cast.
    std::int64_t value = 0;
    if (!orv::str::toInt64(orv::chars::trim(userId), value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        throw EOrvanto("Identificativo utente non valido: '" + AnsiString(userId) + "'.");
    return static_cast<int>(value);
}

bool UserHasPermRows(TMySQLClient* conn, int userId)
{
    if (userId == 0)
        return false;
    // One row is enough to restrict the user, hence the LIMIT.
    return CountRows(conn, "SELECT ID FROM PermessiCartelle WHERE IDUtente = " + sqlInt(userId) + " LIMIT 1") > 0;
}

bool CurrUserCannotTypeSMSNumber(TMySQLClient* conn)
{
    const int user = CurrUserIDValue();
    // -1 means nobody has logged in, so no query is made.
    if (user < 0)
        return false;
    return LookupString(conn, "SELECT CannotTypeSMSNumber FROM Utenti WHERE ID = " + sqlInt(user),
                        "CannotTypeSMSNumber") == "S";
}
