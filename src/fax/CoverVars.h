#pragma once

#include "DateTime.h"
#include "Errors.h"
#include "GlobVar.h"

#include <string_view>

// The variables of cover pages: "@@<NAME>@@" in a text element is replaced by the data of the fax
// being sent when the cover is laid out for one destination.
namespace orv::fax {

// The data of the fax being sent that fills the cover variables. Windows-1252 texts.
struct TCoverParam {
    AnsiString Organizzazione;
    AnsiString FaxMittente;
    AnsiString Destinatario;
    AnsiString FaxDestinatario;
    AnsiString AttenzioneDi;
    AnsiString Oggetto;
    AnsiString Note;
    AnsiString FirmaTesto;
    // The sender's signature picture (BMP bytes), drawn in the 'F' elements.
    AnsiString FirmaImmagine;
    AnsiString Reparto;
    AnsiString RepartoFax;
    AnsiString RepartoTel;

    bool operator==(const TCoverParam&) const = default;
};

// The fax being prepared: the send code fills both before it renders each destination's cover;
// rendering only reads them. GUI thread only.
extern TCoverParam CoverParam;
// The pages that follow the cover (the document and its attachments), for PAGINETOTALI.
extern int ExtraPages;

// The 18 cover variables in their fixed order (ORGANIZZAZIONE ... REPARTOTEL), values empty.
[[nodiscard]] TArGlobVar InitCoverGlobVars();

// The cover variables with their values for cover page `PageNumber` (from 1) of a cover of
// `CoverPages` pages followed by `extraPages` pages: the fax's data, the user's name, and the
// dates and time of `Moment` (the server's clock, read once per cover) in the program's Italian
// forms.
[[nodiscard]] TArGlobVar CoverGlobVarValues(const TCoverParam& Param, const AnsiString& UserName,
                                            TDateTime Moment, int PageNumber, int CoverPages,
                                            int extraPages);

// `Text` with every "@@<NAME>@@" replaced: by the value of the variable of that name (any case),
// by the name itself when there is no such variable; "@@<>@@" disappears. A "@@<" without a
// closing ">@@" stays as written, with the rest of the text.
[[nodiscard]] AnsiString SubstituteCoverVars(std::string_view Text, const TArGlobVar& Vars);

} // namespace orv::fax
