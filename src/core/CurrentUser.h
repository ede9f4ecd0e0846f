#pragma once

#include "Errors.h"

// The user logged in on this process. The login (or the hand-off from a running instance) sets
// these; everything else only reads them. Before login the ID is empty.

// Decimal text of Utenti.ID; "0" is the administrator.
extern AnsiString CurrUserID;
extern AnsiString CurrUserName;
extern bool CurrUserIsAdmin;
// The user has rows in PermessiCartelle (and is therefore restricted to those folders).
extern bool CurrUserHasPermRows;
