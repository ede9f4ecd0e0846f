#pragma once

// The documents and destinations of a fax being prepared: documents classified, stored in table
// Fax or kept in memory, printed into PostScript where they are office or text files, and converted
// to TIFF pages by the messaging server.

#include "DateTime.h"
#include "FaxAttach.h"
#include "ResultLists.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

class TSrvBlockingSocket;

namespace orv::fax {

// --- Destinations ---------------------------------------------------------------------------------

// One destination of a fax or SMS. Within one list no two have the same Number.
struct TArFaxDestEle {
    AnsiString Number;     // fax or mobile number
    AnsiString Label;      // contact name shown with the number and sent before it
    AnsiString Recipient;  // name and address lines for the cover variable DESTINATARIO
    AnsiString Attention;  // for the cover variable ATTENZIONEDI
};
using TArFaxDest = std::vector<TArFaxDestEle>;

// Index of the first destination whose Number equals `number` exactly; -1 when none.
[[nodiscard]] int FindFaxDest(const TArFaxDest& list, std::string_view number);

// A label or number with its line breaks as the server's destination text needs them: the six
// characters "#13#10", CR LF and a lone CR or LF each become one blank. The server splits the text
// it is sent at "#13#10", so a break left in would change what it reads as label and number.
[[nodiscard]] AnsiString CleanFaxDestText(std::string_view text);

// Adds a destination typed or picked by the user. Unless `NumberVerified`, `Number` must be a list
// of valid numbers (IsValidFaxNumberList; else the error box of WrongNumberText, "Numero di fax non
// corretto: "<number>"." or for kind 2 its mobile counterpart, and false) and is
// looked up among the persons' delivery addresses of kind `TipoRecapito` (limited to `IDContatto`
// when positive), whose contact then gives the label, the number as stored and, without a given
// contact, the recipient block; without a given contact the texts are emptied first. A verified
// number (one of an external book) is taken with its texts as they are. The number
// becomes the first of its list; one already listed is refused silently (false). Line breaks in
// the label become blanks (CleanFaxDestText). Reads SharedMySQLClient().
bool AddFaxDest(bool NumberVerified, int TipoRecapito, int IDContatto, AnsiString& Number, AnsiString& Label,
                AnsiString& Recipient, AnsiString& Attention, TArFaxDest& list);

// The recipients of a picker's list as destinations of kind `tipo` (1 fax, 2 mobile), depth first
// in order, each through AddFaxDest: numbers under an external book (kind 4) count as verified,
// those under a stored book (kind 0) are checked and looked up. The label is the recipient's
// caption cut before its number (the quotes around the name dropped); a number that cannot be used
// is reported by AddFaxDest and left out, the others still come.
void ResultListToFaxDest(int tipo, const TElementi& elementi, TArFaxDest& destinazioni);
// The label of a recipient whose caption is `descrizione` and number `number`: the caption trimmed
// and without the double quotes around its name, cut to its first p - 2 characters when the number
// stands at position p (empty when p is 1 or 2), trimmed.
[[nodiscard]] AnsiString FaxDestLabel(std::string_view descrizione, std::string_view number);

// --- Send-time window -------------------------------------------------------------------------------

// When a fax may go: TipoJobTTS 0 now, 1 not before (day JobTTS1, time JobTTS2) and optionally not
// after (JobTTS3, JobTTS4), 2 only between the times JobTTS1 and JobTTS2 on days JobTTS3..JobTTS4.
struct TFaxSendWindow {
    std::int32_t TipoJobTTS = 0;
    std::int32_t JobTTS1 = 0;
    std::int32_t JobTTS2 = 0;
    std::int32_t JobTTS3 = 0;
    std::int32_t JobTTS4 = 0;
};

// A date-time as the server's day number (1 = 1 January of year 1, so 30-12-1899 is 693594) and
// milliseconds since midnight, and back.
struct TDayAndTime {
    std::int32_t Day = 0;
    std::int32_t Time = 0;
};
inline constexpr std::int32_t DayNumberOfDayZero = 693594;
[[nodiscard]] TDayAndTime DateTimeToDayAndTime(TDateTime value) noexcept;
[[nodiscard]] TDateTime DayAndTimeToDateTime(TDayAndTime value) noexcept;

// --- Documents ------------------------------------------------------------------------------------

// The kind of a document by its extension (upper-cased, first four characters): 1 TIFF,
// 2 PostScript, 3 PDF, 4 text document, 5 worksheet, 8 any other.
[[nodiscard]] std::uint8_t FaxAttachKindByExtension(std::string_view fileName);

// The largest document a fax takes (a file read or a TIFF received).
inline constexpr std::int64_t MaxFaxDocumentBytes = 256LL * 1024 * 1024;

// Removes a temporary file when the scope ends, whatever way it ends; an empty path removes nothing.
struct TRemoveFileOnExit {
    std::filesystem::path file;
    ~TRemoveFileOnExit();
};
// Deletes the document's TempFile from disk (quietly when it is gone) and empties the name.
void DeleteTempFile(TFaxAttach& doc) noexcept;

// One column of a new Fax row and the bytes it takes.
struct TFaxColumn {
    const char* name;  // FaxPS, FaxPDF or FaxTIFF
    std::string_view bytes;
};
// Inserts a Fax row (next LastID_Fax) with these columns and sets `id`. False, with nothing stored
// and the reason naming `shownName` in `error`, when the data cannot fit one statement of the
// database.
bool InsertFaxRow(std::initializer_list<TFaxColumn> columns, const AnsiString& shownName, std::int32_t& id,
                  AnsiString& error);

// Prepares one document: classifies it, prints office and text files into PostScript, reads the
// bytes and stores them in a new Fax row (`store`) or keeps them in the record. True when the
// document still needs the server's conversion to TIFF; false with `error` empty when nothing is
// needed (no document, TIFF), false with `error` set when it failed.
bool ElaboraFaxAttach(bool store, TFaxAttach& doc, AnsiString& error);
// Reads TempFile (or FileName) and stores it in a new Fax row or keeps it, by kind.
bool GetFaxFileLow(bool store, TFaxAttach& doc, AnsiString& error);

// The server conversions on an open blocking connection; false with `error` on failure.
bool ConvertIDFax2TIFF(TSrvBlockingSocket& socket, TFaxAttach& doc, AnsiString& error);
bool ConvertBlob2TIFF(TSrvBlockingSocket& socket, TFaxAttach& doc, AnsiString& error);
bool ConvertFaxDoc(TSrvBlockingSocket& socket, TFaxAttach& doc, AnsiString& error);

// Prepares the main document and every attachment, then has the server convert what needs it on
// one connection ("ConvertFaxAttach"), stopping at the first failure. Every TempFile is deleted at
// the end, also when an exception passes; stored Fax rows stay the caller's.
bool ConvertFaxAttach(bool store, TFaxAttach& main, TArFaxAttach& attachments, AnsiString& error);

} // namespace orv::fax
