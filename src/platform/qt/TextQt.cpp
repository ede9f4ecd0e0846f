#include "TextQt.h"

#include "Win1252.h"

#include <QList>

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orv::text {

namespace {

// Every byte is one UTF-16 unit: the code page has no character outside the first plane.
void convertBytes(const char* from, std::size_t size, QChar* to) noexcept
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(from[i]);
        to[i] = QChar(static_cast<char16_t>(byte < 0x80 ? byte : win1252ToUnicode(byte)));
    }
}

#if defined(__SSE2__)
// As signed bytes, 0x80..0x9F (the only bytes whose character is not their own value) are
// -128..-97: the only ones below -96.
int windowsBytes(__m128i bytes) noexcept
{
    return _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-96)));
}

// Sixteen bytes widened at once when none of them needs the table; false, with nothing written,
// otherwise.
bool widenSixteen(const char* from, QChar* to) noexcept
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    if (windowsBytes(bytes) != 0)
        return false;
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, zero));
    return true;
}

// The same for eight bytes.
bool widenEight(const char* from, QChar* to) noexcept
{
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    if ((windowsBytes(bytes) & 0xFF) != 0)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    return true;
}

// Whole blocks of `width` bytes (size >= width), the last one overlapping the one before: its
// characters are simply written twice. A block with a byte that needs the table goes byte by byte.
template <std::size_t width, bool (*widen)(const char*, QChar*) noexcept>
void convertBlocks(const char* from, std::size_t size, QChar* to) noexcept
{
    for (std::size_t at = 0; at < size; at += width) {
        const std::size_t block = std::min(at, size - width);
        if (!widen(from + block, to + block))
            convertBytes(from + block, width, to + block);
    }
}
#endif

void convertWin1252(std::string_view bytes, QChar* to) noexcept
{
    const char* from = bytes.data();
    const std::size_t size = bytes.size();
#if defined(__SSE2__)
    // A list page converts every cell it shows, mostly dates, names and addresses of 8 to 40
    // bytes: in blocks, byte by byte only where a Windows character lies or below eight bytes.
    if (size >= 16)
        convertBlocks<16, widenSixteen>(from, size, to);
    else if (size >= 8)
        convertBlocks<8, widenEight>(from, size, to);
    else
        convertBytes(from, size, to);
#else
    convertBytes(from, size, to);
#endif
}

} // namespace

QString fromWin1252(std::string_view bytes)
{
    // Written in place: a list page converts every cell it shows.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    convertWin1252(bytes, out.data());
    return out;
}

void assignFromWin1252(QString& out, std::string_view bytes)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    if (size == 0 || !out.isDetached() || out.capacity() < size) {
        out = fromWin1252(bytes);
        return;
    }
    out.resize(size);
    convertWin1252(bytes, out.data());
}

std::string toWin1252(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(win1252FromUnicode(ch.unicode()));
    }
    return out;
}

bool fitsWin1252(const QString& text)
{
    for (const char32_t cp : text.toUcs4())
        if (cp != U'?' && win1252FromUnicode(cp, '?') == '?')
            return false;
    return true;
}

QString trimBlanks(const QString& text, orv::chars::Blanks kind)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && orv::chars::isBlank(text.at(begin).unicode(), kind))
        ++begin;
    while (end > begin && orv::chars::isBlank(text.at(end - 1).unicode(), kind))
        --end;
    return text.mid(begin, end - begin);
}

QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\r') {
            out += QStringLiteral("\r\n");
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (ch == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace orv::text
