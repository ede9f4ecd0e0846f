#pragma once

// The fax-level page operations of the fax viewer that other windows reuse: storing page turns
// with the fax, joining cover, document and fax attachments into one TIFF, and saving a fax (or
// one of its pages) as TIFF.

#include "BXTiffLib.h"
#include "Errors.h"
#include "FaxAttach.h"

#include <filesystem>

class QWidget;
class TMySQLClient;
struct TBFSMsg;

namespace orv::fax {

// Turns page PageIndex (every page when AllPages) by QuarterTurns clockwise and stores the turns
// of the pair at once in Fax.RotateTIFFInfo: the cover's row gets the cover's pages, the
// document's row the rest. Only images that came from a Fax row are stored. Nothing happens
// without pages; a PageIndex outside Pages turns nothing.
void RotateFaxPages(TMySQLClient* conn, const TBXTiffImg& Document, const TBXTiffImg& Cover, TArFaxPages& Pages,
                    int PageIndex, bool AllPages, int QuarterTurns);

// The cover's pages and then the document's, unturned, as one image (Img is replaced). False when
// neither holds a page or the join fails.
[[nodiscard]] bool JoinFaxCoverAndDocument(const TBXTiffImg& Document, const TBXTiffImg& Cover, TBXTiffImg& Img);

// Cover, document and (WithAttachments) every attachment in order, as one image with one page
// entry each. A document with a Fax row is read from it with its stored turns; one carrying TIFF
// bytes is loaded unturned; one with neither adds nothing. False with ErrorText "Stream TIFF non
// valido" when bytes (held or stored) hold no page, "Fax vuoto" when nothing was added.
[[nodiscard]] bool JoinFaxTIFF(TMySQLClient* conn, const TFaxAttach& Document, const TFaxAttach& Cover,
                               const TArFaxAttach& Attachments, bool WithAttachments, AnsiString& ErrorText,
                               TBXTiffImg& Img, TArFaxPages& Pages);

// The whole fax (cover and document, each page turned as Pages says) / page PageIndex of it, as
// TIFF bytes. False with Data empty when there is nothing to write or a page cannot be read.
[[nodiscard]] bool SaveFaxTIFFData(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages,
                                   std::string& Data);
[[nodiscard]] bool SaveFaxPageTIFF(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages,
                                   int PageIndex, std::string& Data);

// The whole fax of Msg (cover, document and every fax attachment, each page with its stored turns)
// as one multi-page TIFF. False with ErrorText (and Data empty) when the pages cannot be joined or
// a page cannot be read; the latter is told with `UnreadableText`, which names what the caller was
// doing with the fax.
[[nodiscard]] bool WholeFaxTIFFData(TMySQLClient* conn, const TBFSMsg& Msg, AnsiString& ErrorText, std::string& Data,
                                    const AnsiString& UnreadableText =
                                        "Impossibile salvare il fax: una pagina non è leggibile.");

// Saves the fax of Msg into FileName. When Msg lists fax attachments the user chooses whether to
// include them (Cancel writes nothing); with them the pages come from the Fax rows with their
// stored turns. Every failure is told to the user (owned by Owner); false when nothing was written.
[[nodiscard]] bool SaveFaxAsTIFF(TMySQLClient* conn, const TBFSMsg& Msg, const TBXTiffImg& Document,
                                 const TBXTiffImg& Cover, const TArFaxPages& Pages,
                                 const std::filesystem::path& FileName, QWidget* Owner);

// The name a fax attachment is proposed under when saved: made safe for a file name, with ".tiff"
// added unless its extension starts with ".tif" (any case).
[[nodiscard]] AnsiString FaxAttachSaveName(std::string_view attachName);

} // namespace orv::fax
