#pragma once

#include <string>
#include <string_view>

// Windows-1252 <-> Unicode, with the five bytes Windows leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) mapped to the C1 controls of the same value, as Windows itself does: every byte round-trips.
namespace orv::text {

[[nodiscard]] char32_t win1252ToUnicode(unsigned char byte) noexcept;
// The Windows-1252 byte of a code point, or `fallback` when the code page lacks it.
[[nodiscard]] char win1252FromUnicode(char32_t cp, char fallback = '?') noexcept;

[[nodiscard]] std::string win1252ToUtf8(std::string_view bytes);
// Invalid UTF-8 becomes '?', like characters the code page lacks.
[[nodiscard]] std::string utf8ToWin1252(std::string_view utf8);

} // namespace orv::text
