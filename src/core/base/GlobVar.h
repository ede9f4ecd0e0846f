#pragma once

#include "Errors.h"

#include <string_view>
#include <vector>

// A named variable of e-mail templates and cover pages, substituted when a message is composed.
struct TGlobVar {
    AnsiString Name;
    AnsiString Description;
    AnsiString Value;
};
using TArGlobVar = std::vector<TGlobVar>;

// The e-mail variables (NOMEMITTENTE ... OGGETTO), values empty.
[[nodiscard]] TArGlobVar MakeEMailGlobVars();
// The customer variables (FORNITORE ... DATAFATTURA), values empty.
[[nodiscard]] TArGlobVar MakeCustomerGlobVars();

// The customer variables of this process, filled at start by the delivery-note/invoice dialog.
extern TArGlobVar CustomerGlobVars;

// Index of the variable called `name` (any case); -1 when none.
[[nodiscard]] int FindGlobVar(const TArGlobVar& vars, std::string_view name);
// Sets the value of the variable called `name`; nothing when there is none.
void SetGlobVar(TArGlobVar& vars, std::string_view name, const AnsiString& value);
