#include "BXConvCP.h"

#include "Win1252.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::text {
namespace {

// The Windows code pages we can convert, with the name iconv knows them by. 1252 is ours.
constexpr std::pair<unsigned, const char*> iconvNames[] = {
    {437, "CP437"},         {850, "CP850"},         {852, "CP852"},         {866, "CP866"},
    {874, "CP874"},         {932, "CP932"},         {936, "CP936"},         {949, "CP949"},
    {950, "CP950"},         {1250, "CP1250"},       {1251, "CP1251"},       {1253, "CP1253"},
    {1254, "CP1254"},       {1255, "CP1255"},       {1256, "CP1256"},       {1257, "CP1257"},
    {1258, "CP1258"},       {1361, "JOHAB"},        {10000, "MACINTOSH"},   {20127, "ASCII"},
    {20866, "KOI8-R"},      {20932, "EUC-JP"},      {20936, "GB2312"},      {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"}, {50225, "ISO-2022-KR"}, {51932, "EUC-JP"},      {51936, "EUC-CN"},
    {51949, "EUC-KR"},      {54936, "GB18030"},     {65000, "UTF-7"},       {65001, "UTF-8"},
};

constexpr char16_t replacementChar = 0xFFFD;

const char* iconvNameOf(unsigned codePage)
{
    for (const auto& [cp, name] : iconvNames)
        if (cp == codePage)
            return name;
    return nullptr;
}

bool isWin1252(unsigned codePage)
{
    return codePage == 0 || codePage == AnsiCodePage;
}

// One iconv conversion descriptor, closed with its owner.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Iconv()
    {
        if (isOpen())
            ::iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    [[nodiscard]] bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    [[nodiscard]] iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

// An open descriptor from `from` to `to`, in its initial state, kept for the thread: opening one
// loads the converter's module, which costs far more than converting the short texts most callers
// have (a reader converts every property of every message). Never closed before the thread ends;
// a pair that cannot be opened is remembered as such.
const Iconv& cachedIconv(const char* to, const char* from)
{
    struct Entry {
        std::string to;
        std::string from;
        Iconv cd;
    };
    thread_local std::vector<std::unique_ptr<Entry>> cache;
    for (const auto& e : cache) {
        if (e->to == to && e->from == from) {
            if (e->cd.isOpen())
                ::iconv(e->cd.handle(), nullptr, nullptr, nullptr, nullptr);
            return e->cd;
        }
    }
    cache.push_back(std::unique_ptr<Entry>(new Entry{to, from, Iconv(to, from)}));
    return cache.back()->cd;
}

// Output of iconv collected in a fixed buffer and handed on in pieces.
template <typename Sink>
class OutBuffer {
public:
    explicit OutBuffer(Sink sink) : m_sink(std::move(sink)) { reset(); }

    char** pos() { return &m_pos; }
    std::size_t* left() { return &m_left; }
    void flush()
    {
        m_sink(m_buf.data(), static_cast<std::size_t>(m_pos - m_buf.data()));
        reset();
    }

private:
    void reset()
    {
        m_pos = m_buf.data();
        m_left = m_buf.size();
    }

    Sink m_sink;
    std::array<char, 4096> m_buf {};
    char* m_pos = nullptr;
    std::size_t m_left = 0;
};

WideString win1252ToWide(std::string_view text)
{
    WideString out;
    out.reserve(text.size());
    for (const char c : text)
        out.push_back(static_cast<char16_t>(win1252ToUnicode(static_cast<unsigned char>(c))));
    return out;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string wideToWin1252(std::u16string_view wide)
{
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        if (isHighSurrogate(u) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
            ++i;   // one character beyond the code page: one '?'
            out.push_back('?');
        } else if (u >= 0x80 && u <= 0x9F) {
            // The C1 controls keep their byte, as Windows' own conversion does: text read as
            // ISO-8859-1 that was really written in Windows-1252 gets its euro signs and quotes back.
            out.push_back(static_cast<char>(u));
        } else {
            out.push_back(win1252FromUnicode(u, '?'));
        }
    }
    return out;
}

WideString iconvToWide(const char* name, std::string_view text)
{
    const Iconv& cd = cachedIconv("UTF-16LE", name);
    if (!cd.isOpen())
        return {};
    WideString out;
    out.reserve(text.size());
    OutBuffer buffer([&out](const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i + 1 < n; i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    });
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        if (::iconv(cd.handle(), &in, &inLeft, buffer.pos(), buffer.left()) != static_cast<std::size_t>(-1))
            break;
        const int error = errno;
        buffer.flush();
        if (error == E2BIG)
            continue;
        out.push_back(replacementChar);
        if (error != EILSEQ)
            break;   // a sequence cut short by the end of the text
        ++in;
        --inLeft;
    }
    buffer.flush();
    return out;
}

std::string iconvFromWide(const char* name, std::u16string_view wide)
{
    const Iconv& cd = cachedIconv(name, "UTF-16LE");
    if (!cd.isOpen())
        return {};
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (const char16_t u : wide) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    std::string out;
    out.reserve(wide.size());
    OutBuffer buffer([&out](const char* p, std::size_t n) { out.append(p, n); });
    char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    const auto returnToInitialState = [&] {
        while (::iconv(cd.handle(), nullptr, nullptr, buffer.pos(), buffer.left()) == static_cast<std::size_t>(-1)
               && errno == E2BIG)
            buffer.flush();
    };
    while (inLeft > 0) {
        if (::iconv(cd.handle(), &in, &inLeft, buffer.pos(), buffer.left()) != static_cast<std::size_t>(-1))
            break;
        const int error = errno;
        if (error == E2BIG) {
            buffer.flush();
            continue;
        }
        // A character the target lacks, or a surrogate without its partner: '?' in the target's
        // initial state (stateful targets such as ISO-2022-JP must leave their shifted state first).
        returnToInitialState();
        buffer.flush();
        out.push_back('?');
        if (error != EILSEQ)
            break;
        const auto unit = [&](std::size_t k) {
            return static_cast<char16_t>(static_cast<unsigned char>(in[2 * k]) |
                                         (static_cast<unsigned char>(in[2 * k + 1]) << 8));
        };
        const std::size_t skip = inLeft >= 4 && isHighSurrogate(unit(0)) && isLowSurrogate(unit(1)) ? 4 : 2;
        in += skip;
        inLeft -= skip;
    }
    returnToInitialState();
    buffer.flush();
    return out;
}

} // namespace

WideString MultiByteToWideCP(unsigned codePage, std::string_view text)
{
    if (text.empty())
        return {};
    if (isWin1252(codePage))
        return win1252ToWide(text);
    const char* name = iconvNameOf(codePage);
    return name ? iconvToWide(name, text) : WideString();
}

std::string WideToMultiByteCP(unsigned codePage, std::u16string_view wide)
{
    if (wide.empty())
        return {};
    if (isWin1252(codePage))
        return wideToWin1252(wide);
    const char* name = iconvNameOf(codePage);
    return name ? iconvFromWide(name, wide) : std::string();
}

WideString ToWideCP(unsigned codePage, std::string_view text)
{
    WideString out = MultiByteToWideCP(codePage, text);
    if (out.empty() && !text.empty())
        out = MultiByteToWideCP(AnsiCodePage, text);
    return out;
}

std::string FromWideCP(unsigned codePage, std::u16string_view wide)
{
    std::string out = WideToMultiByteCP(codePage, wide);
    if (out.empty() && !wide.empty())
        out = WideToMultiByteCP(AnsiCodePage, wide);
    return out;
}

std::string ConvertCP(unsigned fromCodePage, unsigned toCodePage, std::string_view text)
{
    if (fromCodePage == toCodePage)
        return std::string(text);
    return FromWideCP(toCodePage, ToWideCP(fromCodePage, text));
}

bool IsCodePageAvailable(unsigned codePage)
{
    if (isWin1252(codePage))
        return true;
    const char* name = iconvNameOf(codePage);
    return name && Iconv("UTF-16LE", name).isOpen();
}

} // namespace orv::text
