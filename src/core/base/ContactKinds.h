#pragma once

#include "Errors.h"

// The Italian name of a contact-address kind (Recapiti.Tipo): 0 "ufficio" ... 6 "sito web"; empty
// for any other value.
[[nodiscard]] AnsiString TipoRecapitoToStr(int kind);
