#pragma once

#include "BXTiffLib.h"

class TBXPrintDialog;

namespace orv::fax {

// Asks for the printer and the pages (1..PageCount, From and To preset to the page shown,
// CurrentPage counting from 0) and prints them as PrintFaxPages does; "All" prints every page
// whatever From and To show. The chosen queue becomes the process's current printer; "print to
// file" writes the PDF there. False when the user cancels.
[[nodiscard]] bool PrintFaxWithDialog(TBXPrintDialog& Dialog, const TBXTiffImg& Document, const TBXTiffImg& Cover,
                                      QImage& Work, int PageCount, int CurrentPage, const TArFaxPages& Pages);

} // namespace orv::fax
