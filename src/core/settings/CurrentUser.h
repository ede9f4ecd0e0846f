#pragma once

#include "Errors.h"

#include <string_view>

class TMySQLClient;

// The user logged in on this process. The login (or the hand-off from a running instance) sets
// these through SetCurrentUser; everything else only reads them. Before login the ID is empty.

// Decimal text of Utenti.ID; "0" is the administrator.
extern AnsiString CurrUserID;
extern AnsiString CurrUserName;
extern bool CurrUserIsAdmin;
// The user has rows in PermessiCartelle (and is therefore restricted to those folders).
extern bool CurrUserHasPermRows;

// Makes `userId` / `name` the current user: the ID as decimal text, the administrator flag, and
// whether folder permissions are in force for the user (read from the database).
void SetCurrentUser(TMySQLClient* conn, int userId, const AnsiString& name);

// The current user's ID as a number, readable from any thread (the named-pipe server answers with
// it); -1 before login.
[[nodiscard]] int CurrUserIDValue() noexcept;

// A user ID given as decimal text (blanks around it allowed); raises EOrvanto when it is not a
// 32-bit integer, so that no other text reaches a statement.
[[nodiscard]] int UserIDFromText(std::string_view userId);

// Whether the current user may not type mobile numbers by hand (Utenti.CannotTypeSMSNumber 'S');
// false before login.
[[nodiscard]] bool CurrUserCannotTypeSMSNumber(TMySQLClient* conn);

// Whether folder permissions restrict `userId`: never the administrator (ID 0); any other user only
// when at least one PermessiCartelle row names him.
[[nodiscard]] bool UserHasPermRows(TMySQLClient* conn, int userId);
