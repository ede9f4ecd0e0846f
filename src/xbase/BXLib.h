#pragma once

// Helpers of the case-file link on top of the xBase engine: text padding, xBase date texts, amounts
// in Italian notation, file-name checks, keyed lookup by tag and the field setters of the
// append/update cycle. Texts are Windows-1252 bytes. The conditional query is in BXQuery.h.
//
// The routines of the same family that the core needs as well live there and are used under their
// own names: WriteStrToFile and SplitDocLinkIDLow (core), ToWideCP / FromWideCP / ConvertCP
// (platform, BXConvCP.h) for the code-page conversions.

#include "DateTime.h"
#include "Errors.h"
#include "KTTypes.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Amounts: fixed point with 4 decimals, as KTFieldCurr reads them.
using TCurrency = std::int64_t;
inline constexpr TCurrency currencyScale = 10000;

// Whether a record is being built: 0 none, 1 an append is open, 2 an update is open. The archive
// routines that start and end appends and updates set it; the field setters below require it.
inline std::uint8_t AppendUpdateState = 0;

// ---- texts ------------------------------------------------------------------------------------

// `count` bytes of `buffer` from `start` (0-based), NULs included; empty for a negative count.
// Raises "Parametro non valido in CopyBufStr." when the bytes are not all inside the buffer.
[[nodiscard]] AnsiString CopyBufStr(std::span<const unsigned char> buffer, int start, int count);
// Leading blanks removed, then blanks (or `fill`) in front up to `width`; longer texts unchanged.
[[nodiscard]] AnsiString RJust(std::string_view text, int width);
[[nodiscard]] AnsiString RJustChar(std::string_view text, int width, char fill);
// Trailing blanks removed, then blanks behind up to `width`; longer texts unchanged.
[[nodiscard]] AnsiString LJust(std::string_view text, int width);

// The first exact (case-sensitive) match, -1 when absent.
[[nodiscard]] int IndexOfStr(const std::vector<AnsiString>& list, std::string_view text);
// Stable sort by upper-cased text (Windows-1252 letters); `parallel`, when given, must be as long as
// `list` and its entries move along with the texts.
void SortStrings(std::vector<AnsiString>& list, std::vector<int>* parallel = nullptr);
void AddStr(std::vector<AnsiString>& list, const AnsiString& text);
// The trimmed text as a 32-bit integer; 0 when it is empty or not a number.
[[nodiscard]] int StrToIntZero(std::string_view text);

// The extension with its dot / the name without it (unchanged when it has none). Folders are
// separated by "/" or "\" (names of Windows archives arrive with either).
[[nodiscard]] AnsiString FileExt(std::string_view fileName);
[[nodiscard]] AnsiString FileNameNoExt(std::string_view fileName);

// A document key of the register: empty when either part is missing; otherwise `prefix` followed by
// `code` without its first character, trimmed and filled with "0" in front to 10 characters.
[[nodiscard]] AnsiString MakeDocKey(std::string_view prefix, std::string_view code);

// ---- xBase dates ("yyyymmdd"; eight blanks is the empty date) -----------------------------------

// "Data non valida." unless the text has 8 characters; eight blanks give false.
[[nodiscard]] bool IsValidDBFDate(std::string_view text);
// "dd/mm/yyyy"; empty for eight blanks or an empty text; "Data non valida." otherwise when invalid.
[[nodiscard]] AnsiString DBFDateToText(std::string_view text);
// "Data non valida." when invalid, blank included.
[[nodiscard]] TDateTime DBFDateToDateTime(std::string_view text);
[[nodiscard]] AnsiString DateTimeToDBFDate(TDateTime date);
// The last day of the date's month; "Data non valida." when the date is not valid.
[[nodiscard]] AnsiString LastDayOfMonthDBF(std::string_view text);

// ---- amounts ----------------------------------------------------------------------------------

// Rounded half away from zero at `decimals` (0..4; more leaves the value as it is).
[[nodiscard]] TCurrency RoundCurr(int decimals, TCurrency value);
// "1.234.567,89": comma as decimal separator, a dot every three digits, whatever the locale.
[[nodiscard]] AnsiString FormatAmount(int decimals, TCurrency value);

enum class AmountStyle { Short, Long };
// "£ 1.234" (lire) or, for the currency "E", "€ 1.234,00"; a zero amount is undeterminable:
// "Indeterminabile" / "Indeterm.", with " importante" / " imp." when `importanceMark` is "S".
[[nodiscard]] AnsiString AmountText(std::string_view currency, std::string_view importanceMark,
                                    AmountStyle style, TCurrency value);

// ---- files ------------------------------------------------------------------------------------

// False only for the Windows device names COM, CON, LPT and PRN (alone or followed by a digit or a
// blank), whatever the folder and extension. Not a safety check of outside names.
[[nodiscard]] bool IsValidFileName(std::string_view path);

// ---- tables -----------------------------------------------------------------------------------

void SelectTag(TKTTable* table, const AnsiString& tag);
// Seeks a blank (the live-record mark) followed by `key` in `tag`: true when a key beginning with
// that text exists, and then its record is current.
[[nodiscard]] bool SeekTag(TKTTable* table, const AnsiString& tag, const AnsiString& key);

// Field setters of a record being appended or updated; outside one: "Errato uso di Append/UpdateStart".
void SetFieldStr(TKTTable* table, const AnsiString& field, const AnsiString& text);
void SetFieldInt(TKTTable* table, const AnsiString& field, std::int32_t value);
// The 8 bytes of the date-time (IEEE double, little-endian) into the first 8 bytes of the field.
void SetFieldDateTime(TKTTable* table, const AnsiString& field, TDateTime value);
