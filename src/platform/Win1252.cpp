/*
 * Converts between Windows-1252 bytes and Unicode, one character at a time. Both directions share
 * the highControls table for 0x80..0x9F; elsewhere byte and code point are equal. The UTF-8
 * functions are loops around the single-character ones, with appendUtf8 encoding and utf8ToWin1252
 * decoding by hand.
 */
#include "Win1252.h"

#include <array>

namespace orv::text {
namespace {

// 0x80..0x9F; the five holes keep their own value as C1 controls.
constexpr std::array<char16_t, 32> highControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

char32_t win1252ToUnicode(unsigned char byte) noexcept
{
    if (byte >= 0x80 && byte <= 0x9F)
        return highControls[byte - 0x80];
    return byte;
}

char win1252FromUnicode(char32_t cp, char fallback) noexcept
{
    // 0x80..0x9F is left out because those code points must be searched in the table: 0x81 is
    // there and maps to itself, 0x80 is not and gives the fallback.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // The index gives the byte: 0x0160 stands at index 10, hence 0x8A.
    for (std::size_t i = 0; i < highControls.size(); ++i)
        if (highControls[i] == cp)
            return static_cast<char>(0x80 + i);
    return fallback;
}

std::string win1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes)
        appendUtf8(out, win1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToWin1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out.push_back('?');
            ++i;
            continue;
        }
        // The bytes left include the lead, so they must outnumber the continuation bytes. This
        // keeps the loop below inside the text.
        bool valid = static_cast<std::size_t>(extra) < utf8.size() - i;
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (next & 0x3F);
        }
        // Only the lead is skipped, so the bytes after it are read afresh: E2 41 gives "?A", and a
        // cut-off E2 82 gives two '?'.
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(win1252FromUnicode(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace orv::text
