#pragma once

// The documents attached to a stored fax, printed and saved as the fax viewer and the main window's
// preview offer them.

#include "FaxAttach.h"

#include <filesystem>

class QWidget;
class TBXPrintDialog;

// Prints the document through `Dialog` (nothing when it is not stored or has no page).
void PrintFaxAttach(const TFaxAttach& Attach, TBXPrintDialog& Dialog);
// Writes the document's stored bytes unchanged into `File` once they decode; a file that cannot be
// written is shown. True when written.
bool SaveFaxAttach(const TFaxAttach& Attach, const std::filesystem::path& File, QWidget* Owner);
