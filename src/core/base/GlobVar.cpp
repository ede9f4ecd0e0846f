/*
 * Builds two tables of template variables with empty values, then finds or fills an entry by name.
 * The Make functions return a fresh table for the caller to keep, while CustomerGlobVars is one
 * table that the whole process shares.
 */
#include "GlobVar.h"

#include "SharedHelpers.h"

TArGlobVar MakeEMailGlobVars()
{
    return {
        {"NOMEMITTENTE", "nome mittente", ""},
        {"INDIRIZZOMITTENTE", "indirizzo mittente", ""},
        {"ORGANIZZAZIONE", "organizzazione", ""},
        {"ORA", "ora", ""},
        {"OGGICIFRE", "data in cifre", ""},
        {"OGGILETTERE", "data in lettere", ""},
        {"OGGILETTEREESTESO", "data estesa", ""},
        {"CURSORE", "cursore", ""},
        {"OGGETTO", "oggetto", ""},
    };
}

TArGlobVar MakeCustomerGlobVars()
{
    return {
        {"FORNITORE", "fornitore", ""},
        {"NUMEROSPUNTA", "spunta n.", ""},
        {"DATASPUNTA", "spunta del", ""},
        {"NUMERODDT", "ddt n.", ""},
        {"DATADDT", "ddt del", ""},
        {"NUMEROFATTURA", "fattura n.", ""},
        {"DATAFATTURA", "fattura del", ""},
    };
}

// Filled during static initialisation, so a static object in another source file must not rely on
// it in its constructor.
TArGlobVar CustomerGlobVars = MakeCustomerGlobVars();

int FindGlobVar(const TArGlobVar& vars, std::string_view name)
{
    // With duplicate names the first entry wins, for SetGlobVar too.
    for (std::size_t i = 0; i < vars.size(); ++i)
        if (orv::chars::sameText1252(vars[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

void SetGlobVar(TArGlobVar& vars, std::string_view name, const AnsiString& value)
{
    const int i = FindGlobVar(vars, name);
    if (i >= 0)
        vars[static_cast<std::size_t>(i)].Value = value;
}
