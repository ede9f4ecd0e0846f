/*
 * Builds a contact's name block and postal address by joining columns of the current result row;
 * both functions only read that row and leave moving through the result to the caller.
 */
#include "ContactTexts.h"

#include "ContactKinds.h"
#include "MySqlLayer.h"

AnsiString GetContattoNome(const TMySQLResult* res)
{
    return JoinNameParts(FieldAsString(res, "Prefisso"), FieldAsString(res, "Titolo")) +
           JoinNameParts(FieldAsString(res, "RagSoc"), FieldAsString(res, "PrimoNome"),
                         FieldAsString(res, "SecondoNome"), FieldAsString(res, "Suffisso"));
}

AnsiString GetContattoIndirizzo(const TMySQLResult* res, bool multiLine)
{
    return FormatIndirizzo(FieldAsString(res, "Via"), FieldAsString(res, "CAP"), FieldAsString(res, "Localita"),
                           FieldAsString(res, "Provincia"), FieldAsString(res, "Nazione"), multiLine);
}
