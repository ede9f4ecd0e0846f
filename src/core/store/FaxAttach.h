#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// One document of a fax: the main document, a cover page or an attachment.
struct TFaxAttach {
    AnsiString FileName;       // the source document as chosen; may be empty
    AnsiString TempFile;       // PostScript printed from it; deleted once read
    std::int32_t IDFax = 0;    // its Fax row; 0 or less when not stored
    std::int32_t NumPages = 0; // known once the TIFF form exists
    AnsiString PSData;         // bytes held in memory, not stored
    AnsiString PDFData;
    AnsiString TIFFData;
    // 0 none, 1 TIFF, 2 PostScript, 3 PDF, 4 text document, 5 worksheet, 6 plain text, 7 RTF,
    // 8 not yet classified.
    std::uint8_t Kind = 0;
};
using TArFaxAttach = std::vector<TFaxAttach>;

// Empties the texts and data, sets the Fax row, the page count and the kind to 0.
void ClearFaxAttach(TFaxAttach& attach);

// The block list that Messaggi.Attachments of a fax and the fax job request carry: 272 bytes per
// document, three counted fields each (IDFax right-aligned in 10 characters, the file name
// without folder cut to 255 characters, NumPages right-aligned in 4), unused bytes zero.
inline constexpr std::size_t FaxAttachBlockSize = 272;
[[nodiscard]] AnsiString FaxAttachToText(const TArFaxAttach& list);
// One cleared document per whole block, with FileName, IDFax and NumPages read back. Lenient
// with damaged blocks: a count beyond its field is cut to the field, a number that does not read
// gives 0, a short tail is ignored. Never raises.
[[nodiscard]] TArFaxAttach FaxAttachFromText(std::string_view text);
// How many documents FaxAttachFromText reads from `text`, without reading them.
[[nodiscard]] constexpr std::size_t FaxAttachCount(std::string_view text) noexcept
{
    return text.size() / FaxAttachBlockSize;
}
