#pragma once

// The file-manager verb "Invia a Orvanto fax": a document chosen in the file manager is printed on
// the fax printer queue, whose backend hands the job to the send-fax program. Documents the
// printing system reads go to the queue as they are; office documents are made PDF first through
// LibreOffice. The program around it only sets up the message box.

#include "Errors.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace orv::fax {

// The queue the verb prints on, found without regard to case.
inline constexpr const char* FaxPrinterQueue = "BXFaxPrinter";

// What the verb does with a document of a given MIME type.
enum class TFaxVerbRoute {
    AsItIs,    // the printing system's filters read it
    Office,    // a text document or worksheet: PDF through LibreOffice first
    Unhandled, // nothing here prints it
};

struct TFaxVerbType {
    TFaxVerbRoute Route = TFaxVerbRoute::Unhandled;
    // The format the queue is told: the type itself, text/plain for every kind of plain text,
    // application/pdf for a converted office document.
    AnsiString Format;
};

// The route for a MIME type name (aliases and subclasses count as their parent).
[[nodiscard]] TFaxVerbType FaxVerbRouteOf(const AnsiString& mimeType);
// The type of a file: its content first, its name where the content says no more than a parent
// of what the name says (a zip named .docx) or nothing at all.
[[nodiscard]] AnsiString FaxVerbFileType(const std::string& path);
// Every MIME type the verb handles, as the desktop entries list them.
[[nodiscard]] const std::vector<const char*>& FaxVerbMimeTypes();

// The whole program on its arguments (without the program's name): the usage line goes to
// `out`, everything else to the message box. Returns the exit code.
int FaxVerbRun(const std::vector<std::string>& args, std::ostream& out);

} // namespace orv::fax
