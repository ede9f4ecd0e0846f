#pragma once

#include "Errors.h"

#include <string_view>

// The Italian name of a contact-address kind (Recapiti.Tipo): 0 "ufficio" ... 6 "sito web"; empty
// for any other value.
[[nodiscard]] AnsiString TipoRecapitoToStr(int kind);

// One line of a contact's name block: the non-empty parts in order, one blank between them, ended
// by CR LF; empty when every part is empty.
[[nodiscard]] AnsiString JoinNameParts(std::string_view a, std::string_view b, std::string_view c = {},
                                       std::string_view d = {});

// A postal address: postcode, " - " town, " (province)", the street in front and the country
// after, except Italy (in any case), which an Italian office never writes. The parts are joined by
// CR LF in the multi-line form, by " - " otherwise.
[[nodiscard]] AnsiString FormatIndirizzo(std::string_view street, std::string_view postcode, std::string_view town,
                                         std::string_view province, std::string_view country, bool multiLine);
