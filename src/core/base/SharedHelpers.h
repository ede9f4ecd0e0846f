#pragma once

#include "Errors.h"
#include "TextChars.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Small text, number and time helpers shared by nearly every window and routine. Texts are
// Windows-1252 bytes.

// Trims, letter case and blank tests are orv::chars' (TextChars.h).
namespace orv::str {
// A decimal integer with optional leading blanks and sign, nothing else; false when it is not one
// or does not fit.
[[nodiscard]] bool toInt64(std::string_view text, std::int64_t& value);
// `needle` occurs in `text`, ignoring case.
[[nodiscard]] bool containsText(std::string_view text, std::string_view needle);
// Where `needle` first occurs in `text` at or after `from`, ignoring case; npos when it does not (or
// is empty). Positions are bytes of `text`, the same in any case.
[[nodiscard]] std::size_t findText(std::string_view text, std::string_view needle, std::size_t from = 0);
// Every occurrence of `from` (ignoring case; an empty `from` matches nothing) replaced by `to`,
// scanning left to right past each replacement.
[[nodiscard]] AnsiString replaceText(std::string_view text, std::string_view from, std::string_view to);
} // namespace orv::str

// The non-blank entries, each trimmed, joined with CR (no LF).
[[nodiscard]] AnsiString JoinCRLines(const std::vector<AnsiString>& lines);
// Splits at CR; every piece is trimmed (so CR LF works too) and blank pieces are dropped. Unless
// `keepMarkers`, a piece containing "vuoto" (any case) stands for an empty value and becomes an
// empty entry. Never raises.
void SplitCRLines(std::string_view text, bool keepMarkers, std::vector<AnsiString>& out);

// The trimmed text padded on the left with blanks to `width`; longer texts unchanged.
[[nodiscard]] AnsiString PadLeft(std::string_view text, int width);

// "1023 bytes", "1,00 KB", "2,50 MB": two decimals with a comma, whatever the system locale.
[[nodiscard]] AnsiString FormatByteSize(std::int64_t bytes);
// "name <number>", or the number alone when the name is blank.
[[nodiscard]] AnsiString FormatNumberWithName(const AnsiString& number, const AnsiString& name);
// The same written at the end of `out`, for callers that reuse one buffer for many rows.
void AppendNumberWithName(AnsiString& out, std::string_view number, std::string_view name);
// How a name is written before " <address>": each text is read back by someone else, and each
// reader needs its own quoting.
enum class TNameQuoting {
    AsIs,         // the name as it stands: the address item's own text, as lists and windows show it
    WhenNeeded,   // bare when only letters, digits, blanks and the atom signs, else in double quotes with
                  // '"' and '\' escaped: the remembered addresses, which the address fields parse back
    Always,       // always in double quotes with '"' and '\' escaped: a header's plain ASCII name
    Apostrophes,  // trimmed, one pair of surrounding quotes dropped, inner ones made apostrophes, then
                  // in double quotes: the sender fields of a message, read back by our address parser
};
// "name <address>" with the name quoted as `quoting` says; the address alone when the name is blank.
[[nodiscard]] AnsiString FormatNameAddress(std::string_view name, std::string_view address, TNameQuoting quoting);
// FormatNameAddress(Apostrophes); the address alone also when the address is blank.
[[nodiscard]] AnsiString FormatEMailRecipient(const AnsiString& name, const AnsiString& address);

// "hh:nn" of a time of day in milliseconds since midnight.
[[nodiscard]] AnsiString FormatTimeOfDay(std::int32_t msecs);
// "hh:nn" (or "hhnn") into milliseconds since midnight; false when the text is not a valid time.
// Never raises.
[[nodiscard]] bool ParseTimeOfDay(std::string_view text, std::int32_t& msecs);
