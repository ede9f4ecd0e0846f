#pragma once

// Blanks and letter case of Windows-1252 bytes, as the stored formats and protocols compare and
// trim them. One place for what every parser needs, so that two of them never disagree on what a
// blank is. Locale-free: the result never depends on the user's environment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::chars {

// What counts as a blank: the formats differ, and each caller names the one its format uses.
enum class Blanks {
    Spaces,          // ' ' only (xBase fields)
    SpacesAndTabs,   // ' ' and TAB (settings files, grid layouts, MIME line ends)
    LineBlanks,      // ' ', TAB, CR and LF (HTML and charset names, xBase TRIM, print settings lines)
    Controls,        // every byte up to 0x20: space, TAB, line ends and other controls
};

[[nodiscard]] constexpr bool isBlank(char c, Blanks kind = Blanks::Controls) noexcept
{
    switch (kind) {
    case Blanks::Spaces: return c == ' ';
    case Blanks::SpacesAndTabs: return c == ' ' || c == '\t';
    case Blanks::LineBlanks: return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    case Blanks::Controls: return static_cast<unsigned char>(c) <= 0x20;
    }
    return false;
}

// The same rules for a UTF-16 unit of a Qt text: no unit above 0x7F is a blank.
[[nodiscard]] constexpr bool isBlank(char16_t c, Blanks kind = Blanks::Controls) noexcept
{
    return c < 0x80 && isBlank(static_cast<char>(c), kind);
}

// `s` without the blanks at its start / end / both ends.
// Inline: record loops trim every field they read.
[[nodiscard]] constexpr std::string_view trimLeftBlanks(std::string_view s, Blanks kind = Blanks::Controls) noexcept
{
    while (!s.empty() && isBlank(s.front(), kind))
        s.remove_prefix(1);
    return s;
}
[[nodiscard]] constexpr std::string_view trimRightBlanks(std::string_view s, Blanks kind = Blanks::Controls) noexcept
{
    while (!s.empty() && isBlank(s.back(), kind))
        s.remove_suffix(1);
    return s;
}
[[nodiscard]] constexpr std::string_view trimBlanks(std::string_view s, Blanks kind = Blanks::Controls) noexcept
{
    return trimLeftBlanks(trimRightBlanks(s, kind), kind);
}
// The same as owned strings, for results that outlive `s`.
[[nodiscard]] std::string trim(std::string_view s, Blanks kind = Blanks::Controls);
[[nodiscard]] std::string trimLeft(std::string_view s, Blanks kind = Blanks::Controls);
[[nodiscard]] std::string trimRight(std::string_view s, Blanks kind = Blanks::Controls);
// Trims `s` where it stands, keeping its buffer: for loops that trim a growing text again and again.
void trimInPlace(std::string& s, Blanks kind = Blanks::Controls);
// Whether `s` holds nothing but blanks (true when empty).
[[nodiscard]] bool isBlankText(std::string_view s, Blanks kind = Blanks::Controls) noexcept;

// ASCII letters only: every other byte stays as it is.
[[nodiscard]] constexpr char upperAscii(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
[[nodiscard]] constexpr char lowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// An ASCII decimal digit.
[[nodiscard]] constexpr bool isDigitAscii(char c) noexcept
{
    return c >= '0' && c <= '9';
}
// `s` is one or more ASCII decimal digits, nothing else (an empty text is no number).
[[nodiscard]] constexpr bool isDigitsAscii(std::string_view s) noexcept
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (!isDigitAscii(c))
            return false;
    return true;
}
// The value of `s` when it is one or more ASCII decimal digits (no sign, no blank) that fit an int.
[[nodiscard]] std::optional<int> digitsValue(std::string_view s) noexcept;
// The value of an ASCII hexadecimal digit (either case), or -1.
[[nodiscard]] constexpr int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// The upper-case ASCII digit of the low four bits of `value`.
[[nodiscard]] constexpr char hexDigitUpper(unsigned value) noexcept
{
    constexpr char digits[] = "0123456789ABCDEF";
    return digits[value & 0xFu];
}
// `value` as `digits` upper-case hexadecimal digits (leading zeros, high digits cut), appended to `out`.
void appendHexUpper(std::string& out, std::uint64_t value, int digits);
// Each byte of `bytes` as two upper-case hexadecimal digits.
[[nodiscard]] std::string hexUpperOfBytes(std::string_view bytes);

[[nodiscard]] std::string upperAscii(std::string_view s);
[[nodiscard]] std::string lowerAscii(std::string_view s);
[[nodiscard]] bool sameTextAscii(std::string_view a, std::string_view b) noexcept;

// The letters of Windows-1252, accented ones and š, œ, ž, ÿ included (ß and µ have no capital of
// their own there and stay).
[[nodiscard]] char upper1252(char c) noexcept;
[[nodiscard]] char lower1252(char c) noexcept;
[[nodiscard]] std::string upper1252(std::string_view s);
[[nodiscard]] bool sameText1252(std::string_view a, std::string_view b) noexcept;
// `text` begins with `prefix`, ignoring the case of Windows-1252 letters.
[[nodiscard]] bool startsWithText1252(std::string_view text, std::string_view prefix) noexcept;
// The upper case of the archives' index keys under the Windows-1252 code page mark: upper1252 except
// that š, œ and ž stay, as keys already stored were made.
[[nodiscard]] char upper1252Keys(char c) noexcept;

} // namespace orv::chars
