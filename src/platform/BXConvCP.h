#pragma once

#include <string>
#include <string_view>

// Conversions between byte strings in a Windows code page and UTF-16 ("wide") text, numbered as
// Windows numbers its code pages (1252, 28591, 65001, ...). Plain C++ so that the xBase helpers can
// use them as well as the MIME code.
//
// Like the Windows calls with flags 0, nothing here fails: a byte sequence that is not valid in the
// source code page becomes U+FFFD, a character the target code page lacks becomes '?'. Code page 1252
// (also asked for as 0, the ANSI code page of this system) uses our own table; the others go through
// iconv. A code page that has no converter gives an empty result.
namespace orv::text {

using WideString = std::u16string;

// The ANSI code page of this system: fixed, whatever the locale of the machine.
inline constexpr unsigned AnsiCodePage = 1252;

[[nodiscard]] WideString MultiByteToWideCP(unsigned codePage, std::string_view text);
[[nodiscard]] std::string WideToMultiByteCP(unsigned codePage, std::u16string_view wide);

// As above, but a result that comes out empty for a non-empty input is made again with the ANSI
// code page: a code page without a converter still gives readable text.
[[nodiscard]] WideString ToWideCP(unsigned codePage, std::string_view text);
[[nodiscard]] std::string FromWideCP(unsigned codePage, std::u16string_view wide);

// The text unchanged when both code pages are equal, else through UTF-16 from one to the other.
[[nodiscard]] std::string ConvertCP(unsigned fromCodePage, unsigned toCodePage, std::string_view text);

// Whether the code page has a converter here (0 and 1252 always have one).
[[nodiscard]] bool IsCodePageAvailable(unsigned codePage);

} // namespace orv::text
