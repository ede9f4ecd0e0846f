/*
 * Text helpers that work byte by byte: trimming, reading digits, writing hexadecimal, and changing
 * or comparing case in ASCII and in Windows-1252. The trimming functions turn the views of the
 * trim...Blanks helpers into strings of their own. The case functions for strings apply the
 * one-character functions to each byte, so the length does not change, and the comparisons can
 * refuse texts of different length at once. None of them looks at the locale.
 */
#include "TextChars.h"

#include <charconv>
#include <system_error>

namespace orv::chars {

std::optional<int> digitsValue(std::string_view s) noexcept
{
    if (!isDigitsAscii(s))
        return std::nullopt;
    int value = 0;
    // from_chars reports a value too large for int instead of wrapping: "2147483647" is read,
    // "2147483648" gives no value.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc{} || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string trim(std::string_view s, Blanks kind)
{
    return std::string(trimBlanks(s, kind));
}

void trimInPlace(std::string& s, Blanks kind)
{
    const std::string_view kept = trimBlanks(s, kind);
    // `kept` points into `s`, so its offset is taken before `s` changes. The tail is cut first,
    // while the offset still holds: for "  ab " with spaces as blanks, left is 2, resize(4) leaves
    // "  ab" and erase gives "ab".
    const std::size_t left = static_cast<std::size_t>(kept.data() - s.data());
    s.resize(left + kept.size());
    s.erase(0, left);
}

std::string trimLeft(std::string_view s, Blanks kind)
{
    return std::string(trimLeftBlanks(s, kind));
}

std::string trimRight(std::string_view s, Blanks kind)
{
    return std::string(trimRightBlanks(s, kind));
}

void appendHexUpper(std::string& out, std::uint64_t value, int digits)
{
    // Goes from the highest digit to the lowest: 4 digits use the shifts 12, 8, 4 and 0. Shifting
    // a 64-bit value by 64 or more is undefined, so digits beyond the sixteenth are written as
    // '0'. With `digits` 0 or less nothing is added.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(shift >= 64 ? '0' : hexDigitUpper(static_cast<unsigned>(value >> shift)));
}

std::string hexUpperOfBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendHexUpper(out, static_cast<unsigned char>(c), 2);
    return out;
}

bool isBlankText(std::string_view s, Blanks kind) noexcept
{
    return trimLeftBlanks(s, kind).empty();
}

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool sameTextAscii(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

char upper1252(char c) noexcept
{
    // Where char is signed, bytes from 0x80 up are negative and would miss the ranges below.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return static_cast<char>(b - 0x20);
    // Capitals lie 0x20 lower here: 0xE8 (è) becomes 0xC8 (È). The four letters in the switch have
    // their capitals at other distances.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) // à..þ except ÷
        return static_cast<char>(b - 0x20);
    switch (b) {
    case 0x9A: return static_cast<char>(0x8A); // š
    case 0x9C: return static_cast<char>(0x8C); // œ
    case 0x9E: return static_cast<char>(0x8E); // ž
    case 0xFF: return static_cast<char>(0x9F); // ÿ
    default: return c;
    }
}

// The reverse of upper1252, with the same exceptions; a change to one table needs the matching
// change in the other.
char lower1252(char c) noexcept
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 0x20);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) // À..Þ except ×
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
    }
}

std::string upper1252(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = upper1252(c);
    return out;
}

bool sameText1252(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    // Equal bytes need no case folding (column names are compared so for every value read).
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper1252(a[i]) != upper1252(b[i]))
            return false;
    return true;
}

bool startsWithText1252(std::string_view text, std::string_view prefix) noexcept
{
    // The size test comes first so that a text shorter than the prefix is refused; an empty prefix
    // matches every text.
    return text.size() >= prefix.size() && sameText1252(text.substr(0, prefix.size()), prefix);
}

// Like upper1252, but š, œ and ž keep their small form, so they stay distinct from Š, Œ and Ž; ÿ
// still becomes 0x9F.
char upper1252Keys(char c) noexcept
{
    switch (static_cast<unsigned char>(c)) {
    case 0x9A:
    case 0x9C:
    case 0x9E:
        return c;
    default:
        return upper1252(c);
    }
}

} // namespace orv::chars
