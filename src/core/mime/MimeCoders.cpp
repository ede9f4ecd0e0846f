/*
 * Converts between bytes and the text codings of mail bodies: base64, quoted-printable, and
 * uuencode with its relative xxencode. The encoders are free functions, while base64 and uu
 * decoding run through objects that keep state between calls, so their input may come in pieces.
 * TBase64Decoder accepts text cut at any point; TUUDecoder wants one line per call and in order,
 * because an early line settles the coding and a zero-length line ends the block. Quoted-printable
 * is decoded line by line without state, since a soft break just leaves out the line end.
 * Malformed input is skipped or passed through by the decoders, not reported.
 */
#include "MimeCoders.h"

#include "TextChars.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace orv::mime {
namespace {

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char xxAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Both marks lie above the 6-bit values 0 to 63 and have a top bit set. The fast loop of
// TBase64Decoder::Decode relies on this to check four characters with one mask.
constexpr std::uint8_t notInAlphabet = 0xFF;
constexpr std::uint8_t padding = 0xFE;

using CodeTable = std::array<std::uint8_t, 256>;

// Inverts an alphabet so that decoding is one lookup per character: in the base64 table the entry
// for "B" is 1. The alphabet must have 64 characters, as the loop does not look for its end.
constexpr CodeTable makeTable(const char* alphabet)
{
    CodeTable t{};
    for (auto& v : t)
        v = notInAlphabet;
    for (std::uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}

constexpr CodeTable base64Table = [] {
    CodeTable t = makeTable(base64Alphabet);
    // "=" needs its own mark because it ends a group, while other foreign characters, line ends
    // among them, are merely skipped.
    t['='] = padding;
    return t;
}();
constexpr CodeTable xxTable = makeTable(xxAlphabet);

// Base64 lines of 76 characters carry 57 bytes.
constexpr std::size_t base64LineBytes = 57;
// Quoted-printable lines stay within 76 characters, the soft break included.
constexpr std::size_t qpLineLimit = 76;
// A uuencoded data line carries at most 45 bytes.
constexpr std::size_t uuLineBytes = 45;

// A plain char may be signed; without this step a byte above 127 could become a negative table
// index or spread its sign bits in a shift.
unsigned char byteOf(char c)
{
    return static_cast<unsigned char>(c);
}

// Joins three bytes to 24 bits and cuts them into four 6-bit indexes: "Man" is 0x4D616E, which
// gives 19, 22, 5, 46 and so "TWFu". It writes four characters, for which the caller must have
// made room.
void appendBase64Group(char* out, const unsigned char* in)
{
    const unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
    out[0] = base64Alphabet[(v >> 18) & 63];
    out[1] = base64Alphabet[(v >> 12) & 63];
    out[2] = base64Alphabet[(v >> 6) & 63];
    out[3] = base64Alphabet[v & 63];
}

// Value of a character of a uuencoded line: its offset from the blank, "`" counting as 0.
unsigned uuValue(char c)
{
    return (byteOf(c) - 0x20u) & 0x3Fu;
}

// A foreign character counts as 0 instead of being dropped, so the characters after it keep their
// places in their groups.
unsigned xxValue(char c)
{
    const std::uint8_t v = xxTable[byteOf(c)];
    return v == notInAlphabet ? 0u : v;
}

bool isXXChar(char c)
{
    return xxTable[byteOf(c)] != notInAlphabet;
}

// Encoded characters a line needs for `n` bytes.
std::size_t uuCharsFor(std::size_t n)
{
    // Rounded up to whole groups: 45 bytes need 60 characters, 1 byte needs 4.
    return (n + 2) / 3 * 4;
}

// Which coding the first data line uses. Lower-case letters occur only in xxencode, punctuation other
// than "+" and "-" only in uuencode; a line of digits, capitals, "+" and "-" only is read by the
// coding whose announced length fits the characters that follow.
TUUKind guessKind(std::string_view line)
{
    bool xxOnly = false;
    for (const char c : line) {
        if (c >= 'a' && c <= 'z')
            xxOnly = true;
        else if (!isXXChar(c))
            return TUUKind::UUE;
    }
    if (xxOnly)
        return TUUKind::XXE;
    // The line must not be empty here, or this would wrap around. Example: "M" followed by 60
    // characters announces 45 bytes (60 characters) as uuencode but 24 bytes (32 characters) as
    // xxencode, so uuencode wins; it also wins a tie.
    const std::size_t have = line.size() - 1;
    const std::size_t uu = uuCharsFor(uuValue(line[0]));
    const std::size_t xx = uuCharsFor(xxValue(line[0]));
    const auto distance = [have](std::size_t want) { return want > have ? want - have : have - want; };
    return distance(xx) < distance(uu) ? TUUKind::XXE : TUUKind::UUE;
}

} // namespace


// ---- base64 ---------------------------------------------------------------------------------

void AppendBase64(std::string& out, std::string_view bytes)
{
    // `bytes` must not point into `out`: the resize below may move the buffer and leave this
    // pointer dangling.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 3;
    const std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* dst = out.data() + start;
    for (std::size_t g = 0; g < whole; ++g, in += 3, dst += 4)
        appendBase64Group(dst, in);
    const std::size_t rest = bytes.size() - whole * 3;
    if (rest > 0) {
        // Missing bytes count as zero and "=" then replaces the characters that carry no data: "M"
        // becomes "TQ==", "Ma" becomes "TWE=".
        const unsigned char last[3] = {in[0], rest == 2 ? in[1] : static_cast<unsigned char>(0), 0};
        appendBase64Group(dst, last);
        dst[3] = '=';
        if (rest == 1)
            dst[2] = '=';
    }
}

void AppendBase64Lines(std::string& out, std::string_view bytes)
{
    const std::size_t lines = (bytes.size() + base64LineBytes - 1) / base64LineBytes;
    out.reserve(out.size() + lines * 78);
    // 57 is a multiple of 3, so padding can occur only in the last line. 100 bytes give one line
    // of 76 characters and one of 60; the last line gets its CRLF too, and empty input writes
    // nothing.
    for (std::size_t pos = 0; pos < bytes.size(); pos += base64LineBytes) {
        AppendBase64(out, bytes.substr(pos, base64LineBytes));
        out.append("\r\n");
    }
}

void TBase64Decoder::Decode(std::string_view text, std::string& out)
{
    const std::size_t start = out.size();
    // Sized for the largest possible result, with a spare group for bits left over from the
    // previous call, because the loops write through `dst` without checking. The final resize cuts
    // off what was not used.
    out.resize(start + (text.size() + 3) / 4 * 3 + 3);
    char* dst = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = in + text.size();
    while (in != end) {
        // Whole groups of clean characters, the common case, four at a time.
        if (m_count == 0) {
            // Valid only on a group boundary, hence the test of m_count; with bits pending, the
            // characters would be joined in the wrong places. A foreign character or "=" leaves
            // this loop, and the slower path below takes over until a group is complete again.
            while (end - in >= 4) {
                const unsigned a = base64Table[in[0]], b = base64Table[in[1]];
                const unsigned c = base64Table[in[2]], d = base64Table[in[3]];
                if ((a | b | c | d) & 0xC0u)
                    break;
                const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
                dst[0] = static_cast<char>(v >> 16);
                dst[1] = static_cast<char>(v >> 8);
                dst[2] = static_cast<char>(v);
                dst += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        const std::uint8_t v = base64Table[*in++];
        if (v == notInAlphabet)
            continue;
        // Drops the leftover bits of a short group, so that base64 text following the padding
        // starts a fresh group.
        if (v == padding) {
            m_bits = 0;
            m_count = 0;
            continue;
        }
        m_bits = (m_bits << 6) | v;
        m_count += 6;
        // A byte is ready once 8 bits are there. After two characters 12 bits are held: the upper
        // 8 go out and the mask keeps the lower 4 for the next character, possibly in the next
        // call.
        if (m_count >= 8) {
            m_count -= 8;
            *dst++ = static_cast<char>((m_bits >> m_count) & 0xFF);
            m_bits &= (1u << m_count) - 1;
        }
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
}

std::string DecodeBase64(std::string_view text)
{
    std::string out;
    TBase64Decoder().Decode(text, out);
    return out;
}

// ---- quoted-printable -----------------------------------------------------------------------

std::string EncodeQuotedPrintable(std::string_view data)
{
    std::string out;
    out.reserve(data.size() + data.size() / 8 + 8);
    std::size_t lineLength = 0;
    // Takes a piece whole, so a soft break cannot split an escape. With 73 characters on the line,
    // "=3D" would make 76 and leave no room for the "=", so it moves to the next line.
    const auto put = [&](std::string_view piece) {
        // Room is kept for the "=" of a soft break.
        if (lineLength + piece.size() > qpLineLimit - 1) {
            out.append("=\r\n");
            lineLength = 0;
        }
        out.append(piece);
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        // Only a full CRLF is a line break of the text. A lone CR or LF falls through to the
        // escape below and so survives as data.
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            out.append("\r\n");
            lineLength = 0;
            ++i;
            continue;
        }
        // A blank at the end of a line is escaped, since blanks there may be lost in transport.
        const bool atLineEnd =
            i + 1 == data.size() || (data[i + 1] == '\r' && i + 2 < data.size() && data[i + 2] == '\n');
        const unsigned char b = byteOf(c);
        const bool plain = (b >= 33 && b <= 126 && c != '=') || (orv::chars::isBlank(c, orv::chars::Blanks::SpacesAndTabs) && !atLineEnd);
        if (plain && !(c == '.' && lineLength == 0)) {
            put(std::string_view(&c, 1));
        } else {
            const char escaped[3] = {'=', orv::chars::hexDigitUpper(b >> 4u), orv::chars::hexDigitUpper(b)};
            put(std::string_view(escaped, 3));
        }
    }
    return out;
}

// Decodes one line, passed without its line end, and appends CRLF unless the line ends in a soft
// break.
void AppendQuotedPrintableLine(std::string& out, std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t eq = line.find('=', i);
        if (eq == std::string_view::npos) {
            out.append(line.substr(i));
            break;
        }
        out.append(line.substr(i, eq - i));
        // The length test comes first, so both digits exist before they are read.
        if (line.size() - eq > 2 && orv::chars::hexDigitValue(line[eq + 1]) >= 0 && orv::chars::hexDigitValue(line[eq + 2]) >= 0) {
            out.push_back(static_cast<char>(orv::chars::hexDigitValue(line[eq + 1]) * 16 + orv::chars::hexDigitValue(line[eq + 2])));
            i = eq + 3;
            continue;
        }
        // Blanks after a final "=" are tolerated, as they may have been added on the way.
        std::size_t rest = eq + 1;
        while (rest < line.size() && orv::chars::isBlank(line[rest], orv::chars::Blanks::SpacesAndTabs))
            ++rest;
        if (rest == line.size())
            return; // soft line break
        // An "=" that starts neither an escape nor a soft break stays as text, and scanning
        // resumes right after it: "==41" gives "=A".
        out.push_back('=');
        i = eq + 1;
    }
    out.append("\r\n");
}

std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        const bool lastLine = eol == std::string_view::npos;
        if (lastLine)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        AppendQuotedPrintableLine(out, line);
        // AppendQuotedPrintableLine adds a CRLF that an unterminated last line did not have. Other
        // line ends come out as CRLF, even where the input had a bare LF: "a\nb" becomes "a\r\nb".
        if (lastLine && out.size() >= 2 && out.ends_with("\r\n"))
            out.resize(out.size() - 2);
        pos = eol + 1;
    }
    return out;
}

// ---- uuencode and xxencode ------------------------------------------------------------------

bool ParseUUBegin(std::string_view line, std::string& fileName)
{
    if (!line.starts_with("begin "))
        return false;
    std::size_t pos = 6;
    std::size_t digits = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '7' && digits < 5) {
        ++pos;
        ++digits;
    }
    // The mode must be three or four octal digits followed by a blank, which keeps ordinary
    // sentences starting with "begin " from passing. The name may be empty, and `fileName` is
    // unchanged on false.
    if (digits < 3 || digits > 4 || pos >= line.size() || line[pos] != ' ')
        return false;
    fileName.assign(orv::chars::trimBlanks(line.substr(pos + 1), orv::chars::Blanks::LineBlanks));
    return true;
}

bool IsUUEnd(std::string_view line)
{
    return orv::chars::trimRightBlanks(line, orv::chars::Blanks::LineBlanks) == "end";
}

// Decodes one data line: the first character gives the byte count, the rest are groups of four.
// "#86)C" announces 3 bytes, its values 24, 22, 9, 35 giving "abc". Once a zero count has been
// seen, further lines are ignored.
void TUUDecoder::DecodeLine(std::string_view line, std::string& out)
{
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty() || m_finished)
        return;
    if (!m_decided) {
        // A line with nothing after its length character decides nothing; it ends an empty block
        // when it reads as zero in either coding.
        if (line.size() == 1) {
            m_finished = line[0] == '`' || line[0] == ' ' || line[0] == '+';
            return;
        }
        m_kind = guessKind(line);
        m_decided = true;
    }
    const bool xx = m_kind == TUUKind::XXE;
    const auto value = [xx](char c) { return xx ? xxValue(c) : uuValue(c); };
    std::size_t want = value(line[0]);
    if (want == 0) {
        m_finished = true;
        return;
    }
    const std::string_view chars = line.substr(1);
    // Stops at the announced count or at the end of the characters, whichever comes first, so
    // extra characters such as a checksum are ignored. A single leftover character holds no whole
    // byte.
    for (std::size_t i = 0; want > 0 && i < chars.size() && chars.size() - i >= 2; i += 4) {
        const std::size_t have = std::min<std::size_t>(chars.size() - i, 4);
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = (v << 6) | (k < have ? value(chars[i + k]) : 0u);
        const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
        // Two characters hold one whole byte, three hold two.
        const std::size_t give = std::min(want, have - 1);
        out.append(bytes, give);
        want -= give;
    }
}

std::string EncodeUU(std::string_view data, std::string_view fileName, TUUKind kind)
{
    const bool xx = kind == TUUKind::XXE;
    // Masks its argument, so callers can pass a shifted group as it is. In uuencode 0 is written
    // as "`", not as a blank, which could be trimmed at a line end; uuValue reads both as 0.
    const auto charOf = [xx](unsigned v) {
        v &= 63;
        if (xx)
            return xxAlphabet[v];
        return v == 0 ? '`' : static_cast<char>(v + 0x20);
    };
    std::string out = "begin 644 ";
    out.append(fileName);
    out.append("\r\n");
    for (std::size_t pos = 0; pos < data.size(); pos += uuLineBytes) {
        const std::string_view chunk = data.substr(pos, uuLineBytes);
        out.push_back(charOf(static_cast<unsigned>(chunk.size())));
        // The last group is filled up with zero bytes; the length character tells the reader how
        // many bytes count.
        for (std::size_t i = 0; i < chunk.size(); i += 3) {
            const unsigned v = (unsigned{byteOf(chunk[i])} << 16) |
                               (i + 1 < chunk.size() ? unsigned{byteOf(chunk[i + 1])} << 8 : 0u) |
                               (i + 2 < chunk.size() ? unsigned{byteOf(chunk[i + 2])} : 0u);
            out.push_back(charOf(v >> 18));
            out.push_back(charOf(v >> 12));
            out.push_back(charOf(v >> 6));
            out.push_back(charOf(v));
        }
        out.append("\r\n");
    }
    // The zero-length line that makes TUUDecoder finish, placed before "end".
    out.push_back(charOf(0));
    out.append("\r\nend\r\n");
    return out;
}

} // namespace orv::mime
