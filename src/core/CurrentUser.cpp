/*
 * Defines the process-wide login state, which starts empty and without rights.
 */
#include "CurrentUser.h"

AnsiString CurrUserID;
AnsiString CurrUserName;
bool CurrUserIsAdmin = false;
bool CurrUserHasPermRows = false;
