#include "HeaderCoding.h"

#include "BXConvCP.h"
#include "Charsets.h"
#include "EmailAddress.h"
#include "MimeCoders.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>

namespace orv::mime {
namespace {

constexpr unsigned utf8CodePage = 65001;
// RFC 2047 limit for one encoded word, delimiters included.
constexpr std::size_t maxEncodedWord = 75;
// InlineEncode closes a word once it grows past this many characters.
constexpr std::size_t inlineWordLength = 32;


unsigned char byteOf(char c)
{
    return static_cast<unsigned char>(c);
}

// Blank in the sense of "nothing but white space and control characters".
using orv::chars::isBlankText;
using orv::chars::upperAscii;

// Characters that "Q" words carry as themselves: those allowed in an encoded word of a phrase, so
// the same words serve subjects and display names alike.
bool isQSafe(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/';
}

void appendHexEscape(std::string& out, char c)
{
    out.push_back('=');
    orv::chars::appendHexUpper(out, byteOf(c), 2);
}

// "Q" text of an encoded word: '_' is a blank, "=XX" a byte; a '=' not followed by two hex digits
// is taken as itself.
std::string decodeQ(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && text.size() - i > 2 && orv::chars::hexDigitValue(text[i + 1]) >= 0 && orv::chars::hexDigitValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(orv::chars::hexDigitValue(text[i + 1]) * 16 + orv::chars::hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Where the encoded word that opens at `start` ("=?") closes: the '?' of the "?=" that follows at
// least three question marks; npos when it never closes.
std::size_t findWordEnd(std::string_view value, std::size_t start)
{
    int marks = 0;
    for (std::size_t i = start + 2; i + 1 < value.size(); ++i) {
        if (value[i] != '?')
            continue;
        if (++marks > 2 && value[i + 1] == '=')
            return i;
    }
    return std::string_view::npos;
}

// Decoded bytes of consecutive encoded words of one charset, converted together so that a character
// split across two words by the sender still comes out whole.
class PendingText {
public:
    PendingText(std::string& out, const TCharset& target) : m_out(out), m_target(target) {}

    void add(const TCharset& charset, std::string_view bytes)
    {
        if (m_charset && m_charset != &charset)
            flush();
        m_charset = &charset;
        m_bytes.append(bytes);
    }
    void flush()
    {
        if (m_charset)
            m_out += orv::text::ConvertCP(m_charset->CodePage, m_target.CodePage, m_bytes);
        m_charset = nullptr;
        m_bytes.clear();
    }

private:
    std::string& m_out;
    const TCharset& m_target;
    const TCharset* m_charset = nullptr;
    std::string m_bytes;
};

// The length of the character that starts at `pos`: a whole UTF-8 sequence when the text is UTF-8
// and the sequence is complete, else one byte.
std::size_t unitLength(std::string_view text, std::size_t pos, bool utf8)
{
    if (!utf8)
        return 1;
    const unsigned char lead = byteOf(text[pos]);
    const std::size_t n = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n > text.size() - pos || lead > 0xF7)
        return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((byteOf(text[pos + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// Writes runs of words as encoded words of one charset and encoding, folding them at 75 characters.
class WordEncoder {
public:
    WordEncoder(std::string_view label, char encoding, bool utf8)
        : m_open("=?" + std::string(label) + "?" + encoding + "?"), m_q(encoding == 'Q'), m_utf8(utf8)
    {
    }

    // `firstWord`: the most characters the first word may take, delimiters included, where it
    // begins a line that already holds text; every other word takes up to 75. A word holds at
    // least one character, however little room there is.
    void encodeRun(std::string& out, std::string_view run, std::size_t firstWord = maxEncodedWord) const
    {
        out += m_open;
        const std::size_t first = std::min(room(), textRoom(firstWord));
        if (m_q)
            encodeQ(out, run, first);
        else
            encodeB(out, run, first);
        out += "?=";
    }

private:
    // The encoded text a word of `word` characters holds besides its delimiters.
    [[nodiscard]] std::size_t textRoom(std::size_t word) const
    {
        return word > m_open.size() + 2 ? word - m_open.size() - 2 : 0;
    }
    [[nodiscard]] std::size_t room() const { return textRoom(maxEncodedWord); }
    void fold(std::string& out) const
    {
        out += "?=\r\n\t";
        out += m_open;
    }

    void encodeQ(std::string& out, std::string_view run, std::size_t first) const
    {
        std::size_t used = 0;
        std::size_t limit = first;
        std::string unit;
        for (std::size_t pos = 0; pos < run.size();) {
            const std::size_t n = unitLength(run, pos, m_utf8);
            unit.clear();
            for (std::size_t k = 0; k < n; ++k) {
                const char c = run[pos + k];
                if (c == ' ')
                    unit.push_back('_');
                else if (isQSafe(c))
                    unit.push_back(c);
                else
                    appendHexEscape(unit, c);
            }
            if (used > 0 && used + unit.size() > limit) {
                fold(out);
                used = 0;
                limit = room();
            }
            out += unit;
            used += unit.size();
            pos += n;
        }
    }

    void encodeB(std::string& out, std::string_view run, std::size_t first) const
    {
        const auto capacityOf = [](std::size_t text) { return std::max<std::size_t>(text / 4 * 3, 3); };
        for (std::size_t pos = 0; pos < run.size();) {
            const std::size_t capacity = capacityOf(pos == 0 ? first : room());
            std::size_t end = pos + std::min(capacity, run.size() - pos);
            if (m_utf8) {
                // Keep each character whole inside one word.
                std::size_t cut = end;
                while (cut > pos && cut < run.size() && (byteOf(run[cut]) & 0xC0) == 0x80)
                    --cut;
                if (cut > pos)
                    end = cut;
            }
            if (pos > 0)
                fold(out);
            AppendBase64(out, run.substr(pos, end - pos));
            pos = end;
        }
    }

    std::string m_open;
    bool m_q;
    bool m_utf8;
};

std::string encodeWords(std::string_view text, std::string_view specials, const WordEncoder& encoder)
{
    const auto needsEncoding = [&](std::string_view word) {
        for (const char c : word)
            if (byteOf(c) < 32 || byteOf(c) >= 127 || specials.find(c) != std::string_view::npos)
                return true;
        // A plain word that reads like an encoded word would be decoded by the receiver.
        return word.find("=?") != std::string_view::npos;
    };
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t runStart = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t spaceStart = pos;
        while (pos < text.size() && orv::chars::isBlank(text[pos], orv::chars::Blanks::LineBlanks))
            ++pos;
        const std::size_t wordStart = pos;
        while (pos < text.size() && !orv::chars::isBlank(text[pos], orv::chars::Blanks::LineBlanks))
            ++pos;
        if (needsEncoding(text.substr(wordStart, pos - wordStart))) {
            if (runStart == std::string_view::npos) {
                out.append(text.substr(spaceStart, wordStart - spaceStart));
                runStart = wordStart;
            }
            continue;
        }
        if (runStart != std::string_view::npos) {
            encoder.encodeRun(out, text.substr(runStart, spaceStart - runStart));
            runStart = std::string_view::npos;
        }
        out.append(text.substr(spaceStart, pos - spaceStart));
    }
    if (runStart != std::string_view::npos)
        encoder.encodeRun(out, text.substr(runStart));
    return out;
}

// The longest parameter item: eight blanks, the item and its ";" stay within a 78-character line.
constexpr std::size_t maxParameterItem = 69;

// A value that goes between quotes as it is: printable ASCII without a quote or backslash, and
// nothing a reader would take for an encoded word and decode to another name.
bool isPlainParameterValue(std::string_view value)
{
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return byteOf(c) >= 0x20 && byteOf(c) < 0x7F && c != '"' && c != '\\'; }) &&
           value.find("=?") == std::string_view::npos;
}

// A byte that an extended parameter value carries as itself: printable ASCII but the blank, "*",
// "'", "%" and the characters that end a MIME token.
bool isAttributeChar(char c)
{
    return byteOf(c) > 0x20 && byteOf(c) < 0x7F && std::string_view("*'%()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// The charset a parameter value goes out in: `charSet` when it holds every character of the value,
// else UTF-8, which holds them all.
const TCharset& parameterCharset(std::string_view value, std::string_view charSet)
{
    const TCharset& source = DefaultCharset();
    const TCharset& wanted = orv::chars::isBlankText(charSet) ? source : FindCharset(charSet);
    if (wanted.CodePage == source.CodePage)
        return wanted;
    const std::string there = orv::text::ConvertCP(source.CodePage, wanted.CodePage, value);
    return orv::text::ConvertCP(wanted.CodePage, source.CodePage, there) == value ? wanted : FindCharset("UTF-8");
}

// A value of the default charset in `charset`.
std::string inCharset(std::string_view value, const TCharset& charset)
{
    const TCharset& source = DefaultCharset();
    return charset.CodePage == source.CodePage ? std::string(value)
                                               : orv::text::ConvertCP(source.CodePage, charset.CodePage, value);
}

// A long value as numbered pieces, each within a line and holding at least one of `units` (the
// characters as written, kept whole): escaped ones (`attribute*0*=label...`, `attribute*1*=...`)
// or quoted ones (`attribute*0="..."`, ...).
enum class PieceForm { Escaped, Quoted };
std::vector<std::string> numberedPieces(std::string_view attribute, PieceForm form, std::string_view label,
                                        const std::vector<std::string>& units)
{
    const std::string_view quote = form == PieceForm::Quoted ? "\"" : "";
    std::vector<std::string> pieces;
    for (std::size_t next = 0; next < units.size();) {
        std::string piece = std::string(attribute) + "*" + std::to_string(pieces.size()) +
                            (form == PieceForm::Escaped ? "*=" : "=") + std::string(quote);
        if (pieces.empty())
            piece += label;
        do
            piece += units[next++];
        while (next < units.size() && piece.size() + units[next].size() + quote.size() <= maxParameterItem);
        piece += quote;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// `attribute*=charset''value` with every byte but the attribute characters as %XX; a longer one in
// numbered pieces, the first with the charset, each character whole within one piece.
std::vector<std::string> extendedParameter(std::string_view attribute, std::string_view bytes, const TCharset& charset)
{
    std::vector<std::string> units;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t n = unitLength(bytes, pos, charset.CodePage == utf8CodePage);
        std::string unit;
        for (std::size_t k = 0; k < n; ++k) {
            const char c = bytes[pos + k];
            if (isAttributeChar(c)) {
                unit.push_back(c);
            } else {
                unit.push_back('%');
                orv::chars::appendHexUpper(unit, byteOf(c), 2);
            }
        }
        units.push_back(std::move(unit));
        pos += n;
    }
    const std::string label = std::string(charset.Name) + "''";
    std::string whole = std::string(attribute) + "*=" + label;
    for (const std::string& unit : units)
        whole += unit;
    if (whole.size() <= maxParameterItem)
        return {whole};
    return numberedPieces(attribute, PieceForm::Escaped, label, units);
}

// `attribute="..."` with the value as "Q" encoded words in `charset`. When the item fits its line,
// only the words that need it are encoded, so that a reader that decodes none still shows most of
// the name; a longer one is encoded whole and folded between words (inside the quotes, where
// readers drop the blanks between two encoded words), each line within 78 characters.
std::string encodedWordsParameter(std::string_view attribute, std::string_view value, const TCharset& charset)
{
    const std::string opening = std::string(attribute) + "=\"";
    std::string item = opening + EncodeHeader(value, "\"\\", 'Q', TTransfer::bit8, charset.Name) + "\"";
    if (item.size() <= maxParameterItem)
        return item;
    const WordEncoder encoder(charset.Name, 'Q', charset.CodePage == utf8CodePage);
    item = opening;
    // The first word shares its line with the attribute and the closing quote.
    encoder.encodeRun(item, inCharset(value, charset),
                      maxParameterItem > opening.size() + 1 ? maxParameterItem - opening.size() - 1 : 0);
    item += '"';
    return item;
}

} // namespace

std::vector<std::string> EncodeHeaderParameter(std::string_view attribute, std::string_view value,
                                               std::string_view charSet, TParameterForm form)
{
    // Both forms must name the same file. Encoded words cannot carry a line break or TAB (among
    // their blanks it would end or fold the header line), and readers that keep a control
    // character from one form but not from the other would save different files: every control
    // character goes as a blank, whatever the form.
    std::string text(value);
    std::replace_if(text.begin(), text.end(), [](char c) { return byteOf(c) < 0x20; }, ' ');
    if (isPlainParameterValue(text)) {
        std::string item = std::string(attribute) + "=\"" + text + "\"";
        if (item.size() <= maxParameterItem)
            return {std::move(item)};
        if (form == TParameterForm::Extended) {
            std::vector<std::string> units;
            units.reserve(text.size());
            for (const char c : text)
                units.emplace_back(1, c);
            return numberedPieces(attribute, PieceForm::Quoted, {}, units);
        }
    }
    const TCharset& charset = parameterCharset(text, charSet);
    if (form == TParameterForm::EncodedWords)
        return {encodedWordsParameter(attribute, text, charset)};
    return extendedParameter(attribute, inCharset(text, charset), charset);
}

std::string InlineDecode(std::string_view value, std::string_view targetCharset)
{
    std::string out;
    out.reserve(value.size());
    PendingText pending(out, FindCharset(targetCharset));
    std::size_t pos = 0;
    while (pos < value.size()) {
        const std::size_t start = value.find("=?", pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = findWordEnd(value, start);
        if (end == std::string_view::npos)
            break;   // never closed: the rest stays as written
        const std::string_view before = value.substr(pos, start - pos);
        if (!isBlankText(before)) {
            pending.flush();
            out.append(before);
        }
        pos = end + 2;

        const std::string_view word = value.substr(start, pos - start);
        const std::string_view inner = value.substr(start + 2, end - start - 2);   // charset?E?text
        const std::size_t mark = inner.find('?');
        const char encoding = mark != std::string_view::npos && inner.size() - mark > 2 && inner[mark + 2] == '?'
                                  ? upperAscii(inner[mark + 1])
                                  : '\0';
        if (encoding != 'B' && encoding != 'Q') {
            pending.flush();
            out.append(word);
            continue;
        }
        std::string_view charset = inner.substr(0, mark);
        charset = charset.substr(0, charset.find('*'));   // RFC 2231 language: "ISO-8859-1*it"
        const std::string_view text = inner.substr(mark + 3);
        pending.add(FindCharset(charset), encoding == 'B' ? DecodeBase64(text) : decodeQ(text));
    }
    pending.flush();
    out.append(value.substr(std::min(pos, value.size())));
    return out;
}

std::string InlineEncode(std::string_view value, std::string_view fromCharset, std::string_view toCharset)
{
    const TCharset& target = FindCharset(toCharset);
    const std::string converted = ConvertCharset(value, fromCharset, toCharset);
    std::string out;
    std::string word;
    const auto closeWord = [&] {
        if (!out.empty())
            out.push_back(' ');
        out += "=?";
        out += target.Name;
        out += "?Q?";
        out += word;
        out += "?=";
        word.clear();
    };
    for (const char c : converted) {
        if (c == ' ') {
            word.push_back('_');
            if (word.size() > inlineWordLength)
                closeWord();
        } else if (isQSafe(c)) {
            word.push_back(c);
        } else {
            appendHexEscape(word, c);
        }
    }
    if (!word.empty())
        closeWord();
    return out;
}

AnsiString DecodeHeader(std::string_view value)
{
    return InlineDecode(value, DefaultCharset().Name);
}

std::string DecodeHeaderUtf8(std::string_view value)
{
    return InlineDecode(value, "UTF-8");
}

std::string EncodeHeader(std::string_view value, std::string_view specials, char headerEncoding,
                         TTransfer /*transferHeader: no transfer changes the header text here*/,
                         std::string_view charSet)
{
    const TCharset& target = FindCharset(charSet);
    const TCharset& source = DefaultCharset();
    const std::string text = target.CodePage == source.CodePage
                                 ? std::string(value)
                                 : orv::text::ConvertCP(source.CodePage, target.CodePage, value);
    if (headerEncoding == '8')
        return text;
    // The word is labelled with the charset it was converted to, never with the caller's spelling.
    const WordEncoder encoder(target.Name, upperAscii(headerEncoding) == 'Q' ? 'Q' : 'B',
                              target.CodePage == utf8CodePage);
    return encodeWords(text, specials, encoder);
}

std::string EncodeHeaderUtf8(std::string_view value)
{
    return encodeWords(value, {}, WordEncoder("UTF-8", 'Q', true));
}

std::string EncodeAddressItem(const TIdEmailAddressItem& item, char headerEncoding, TTransfer transferHeader,
                              std::string_view charSet)
{
    bool plain = true;
    for (const char c : item.Name)
        if (byteOf(c) < ' ' || byteOf(c) > '~')
            plain = false;
    if (plain || orv::chars::isBlankText(item.Name))
        return FormatNameAddress(item.Name, item.Address, TNameQuoting::Always);
    return EncodeHeader(item.Name, AddressSpecials, headerEncoding, transferHeader, charSet) + " <" + item.Address + ">";
}

std::string EncodeAddressList(const TIdEmailAddressList& list, char headerEncoding, TTransfer transferHeader,
                              std::string_view charSet)
{
    std::string out;
    for (const TIdEmailAddressItem& item : list) {
        if (!out.empty())
            out += ", ";
        out += EncodeAddressItem(item, headerEncoding, transferHeader, charSet);
    }
    return out;
}

} // namespace orv::mime
