/*
 * Fills the variables of a cover page in two steps: a table of names and values is built for one
 * page, then the markers in a text are swapped for the values found there. CoverGlobVarValues
 * starts from the empty table of InitCoverGlobVars and sets its entries by name, while
 * SubstituteCoverVars only reads the finished table. The functions take their data as arguments
 * and do not touch the two globals defined here.
 */
#include "CoverVars.h"

#include "ItalianDates.h"

#include <cstdint>
#include <string>

namespace orv::fax {

TCoverParam CoverParam;
int ExtraPages = 0;

TArGlobVar InitCoverGlobVars()
{
    TArGlobVar vars;
    for (const char* name :
         {"ORGANIZZAZIONE", "FAXMITTENTE", "DESTINATARIO", "FAXDESTINATARIO", "ATTENZIONEDI", "OGGETTO",
          "NOTE", "UTENTE", "FIRMATESTO", "NUMEROPAGINA", "PAGINETOTALI", "ORA", "OGGICIFRE", "OGGILETTERE",
          "OGGILETTEREESTESO", "REPARTO", "REPARTOFAX", "REPARTOTEL"})
        vars.push_back({name, "", ""});
    return vars;
}

TArGlobVar CoverGlobVarValues(const TCoverParam& Param, const AnsiString& UserName, TDateTime Moment,
                              int PageNumber, int CoverPages, int extraPages)
{
    using orv::itdate::FormatDateTime;
    // The names set below must be spelled as in InitCoverGlobVars, since entries are addressed by
    // name and not by position.
    TArGlobVar vars = InitCoverGlobVars();
    SetGlobVar(vars, "ORGANIZZAZIONE", Param.Organizzazione);
    SetGlobVar(vars, "FAXMITTENTE", Param.FaxMittente);
    SetGlobVar(vars, "DESTINATARIO", Param.Destinatario);
    SetGlobVar(vars, "FAXDESTINATARIO", Param.FaxDestinatario);
    SetGlobVar(vars, "ATTENZIONEDI", Param.AttenzioneDi);
    SetGlobVar(vars, "OGGETTO", Param.Oggetto);
    SetGlobVar(vars, "NOTE", Param.Note);
    SetGlobVar(vars, "UTENTE", UserName);
    SetGlobVar(vars, "FIRMATESTO", Param.FirmaTesto);
    SetGlobVar(vars, "NUMEROPAGINA", std::to_string(PageNumber));
    // Both counts are widened to 64 bits before the addition, so two large int values cannot
    // overflow. A cover of 1 page followed by 3 pages gives "4".
    SetGlobVar(vars, "PAGINETOTALI",
               std::to_string(static_cast<std::int64_t>(CoverPages) + static_cast<std::int64_t>(extraPages)));
    SetGlobVar(vars, "ORA", FormatDateTime("hh:nn", Moment));
    SetGlobVar(vars, "OGGICIFRE", FormatDateTime("dd-mm-yyyy", Moment));
    SetGlobVar(vars, "OGGILETTERE", FormatDateTime("dd mmmm yyyy", Moment));
    SetGlobVar(vars, "OGGILETTEREESTESO", FormatDateTime("dddd d mmmm yyyy", Moment));
    SetGlobVar(vars, "REPARTO", Param.Reparto);
    SetGlobVar(vars, "REPARTOFAX", Param.RepartoFax);
    SetGlobVar(vars, "REPARTOTEL", Param.RepartoTel);
    return vars;
}

AnsiString SubstituteCoverVars(std::string_view Text, const TArGlobVar& Vars)
{
    constexpr std::string_view open = "@@<";
    constexpr std::string_view close = ">@@";
    AnsiString out;
    out.reserve(Text.size());
    std::size_t pos = 0;
    // In "A@@<ORA>@@B" the marker starts at 1, the name at 4 and the closing at 7, so the search
    // goes on at 10, with "B".
    for (;;) {
        const std::size_t start = Text.find(open, pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t nameStart = start + open.size();
        const std::size_t end = Text.find(close, nameStart);
        if (end == std::string_view::npos)
            break;
        // Values go straight to the output and are not searched again, so a marker inside a value
        // prints as it is.
        out.append(Text.substr(pos, start - pos));
        const std::string_view name = Text.substr(nameStart, end - nameStart);
        const int i = FindGlobVar(Vars, name);
        if (i >= 0)
            out.append(Vars[static_cast<std::size_t>(i)].Value);
        else
            out.append(name);   // an unknown name prints as itself, without the markers
        pos = end + close.size();
    }
    out.append(Text.substr(pos));
    return out;
}

} // namespace orv::fax
