/*
 * Empties recipient trees depth first: every child's own subtree is cleared before the array
 * holding it.
 */
#include "ResultLists.h"

void ClearElementi(TElementi& elementi) noexcept
{
    for (TNodoEle& e : elementi) {
        ClearElementi(e.Figli);
        e.Figli.clear();
        e.Descrizione.clear();
        e.Recapito.clear();
        e.Intestazione.clear();
        e.AllaAttenzione.clear();
        e.Chiave.clear();
    }
}
