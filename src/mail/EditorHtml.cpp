#include "EditorHtml.h"

#include "BXConvCP.h"
#include "Charsets.h"
#include "HtmlHelpers.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using orv::str::findText;
using orv::str::replaceText;
using orv::chars::sameText1252;
using orv::chars::trim;

namespace {

constexpr unsigned utf8CodePage = 65001;

// The characters that end a tag name.
bool endsTagName(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '>' || c == '/';
}

// `text` at `at` starts with `needle`, ignoring case.
bool startsWithAt(std::string_view text, std::size_t at, std::string_view needle)
{
    return at <= text.size() && needle.size() <= text.size() - at && sameText1252(text.substr(at, needle.size()), needle);
}

// The tag name `name` written at `at`, followed by a character that ends a tag name.
bool tagNameAt(std::string_view text, std::size_t at, std::string_view name)
{
    return startsWithAt(text, at, name) && text.size() - at > name.size() && endsTagName(text[at + name.size()]);
}

// --- The text an HTML document shows ---------------------------------------------------------------

// The longest name of HtmlNamedReferences.
constexpr std::size_t longestReferenceName = 6;

bool isAsciiAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiAlpha(c) || (c >= u'0' && c <= u'9');
}

// The blanks that HTML collapses in ordinary text.
bool isHtmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool sameNameAscii(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool nameIn(std::u16string_view name, std::initializer_list<std::u16string_view> names)
{
    return std::any_of(names.begin(), names.end(), [name](std::u16string_view n) { return sameNameAscii(name, n); });
}

// The character a numeric reference names; what no text may hold becomes U+FFFD, and 0x80-0x9F
// name the Windows characters, as browsers read them.
std::u16string numericReference(std::uint32_t value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::u16string(1, u'\xFFFD');
    if (value >= 0x80 && value <= 0x9F)
        value = orv::text::win1252ToUnicode(static_cast<unsigned char>(value));
    if (value < 0x10000)
        return std::u16string(1, static_cast<char16_t>(value));
    value -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (value >> 10)), static_cast<char16_t>(0xDC00 + (value & 0x3FF))};
}

// Reads the character reference at `html[pos]` ('&'); on success `pos` moves past it and `out`
// holds its characters. A bare "&", or a name this table lacks, is text as written.
bool readReference(std::u16string_view html, std::size_t& pos, std::u16string& out)
{
    std::size_t at = pos + 1;
    if (at < html.size() && html[at] == u'#') {
        ++at;
        const bool hex = at < html.size() && (html[at] == u'x' || html[at] == u'X');
        if (hex)
            ++at;
        std::uint32_t value = 0;
        const std::size_t digitsFrom = at;
        for (; at < html.size(); ++at) {
            const char16_t c = html[at];
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && asciiLower(c) >= u'a' && asciiLower(c) <= u'f')
                digit = asciiLower(c) - u'a' + 10;
            if (digit < 0)
                break;
            // Past the last code point the value only needs to stay out of range.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (at == digitsFrom)
            return false;
        if (at < html.size() && html[at] == u';')
            ++at;
        out = numericReference(value);
        pos = at;
        return true;
    }
    std::size_t end = at;
    while (end < html.size() && end - at < longestReferenceName + 1 && isAsciiAlnum(html[end]))
        ++end;
    const std::u16string_view name = html.substr(at, end - at);
    for (const THtmlNamedReference& r : HtmlNamedReferences()) {
        if (name != r.Name)
            continue;
        const bool closed = end < html.size() && html[end] == u';';
        out = std::u16string(1, r.Value);
        pos = closed ? end + 1 : end;
        return true;
    }
    return false;
}

// Quotes nested deeper than this keep this many marks: a mail's line holds at most 998 characters,
// and without a bound the marks of a page nested thousands deep would grow with the square of it.
constexpr int deepestMarkedQuote = 64;

// Writes the lines an HTML document shows, as the edit control's inner text gives them: a block
// starts and ends a line, a paragraph stands between blank lines, a line break ends a line even
// when it leaves the line empty, blanks collapse into one and vanish at either end of a line,
// table cells are separated by TAB. Lines end in LF. Each line remembers how many block quotes it
// stands in: the depth when its first character or its end was written.
class ShownText {
public:
    void quoteDepth(int depth) { m_depth = std::min(depth, deepestMarkedQuote); }
    void text(std::u16string_view t, bool preformatted)
    {
        for (const char16_t c : t) {
            if (preformatted) {
                if (c == u'\r')
                    continue;   // CR LF is one break; the LF writes it
                if (c == u'\n') {
                    lineBreak();
                    continue;
                }
                put(c);
            } else if (isHtmlSpace(c)) {
                m_space = true;
            } else {
                put(c);
            }
        }
    }
    // A character that is text whatever it is (a TAB between cells, a decoded reference).
    void character(char16_t c) { put(c); }
    // The line ends here and `count` - 1 empty lines follow before any more text; none at the start.
    void requireBreaks(int count)
    {
        m_space = false;
        if (!m_out.empty())
            m_required = std::max(m_required, count);
    }
    void lineBreak()
    {
        flushBreaks();
        m_space = false;
        append(u'\n');
    }
    [[nodiscard]] std::u16string take() { return std::move(m_out); }
    // The lines, each after "> " for every quote it stands in; an empty quoted line is the marks
    // alone, without the blank that would follow them.
    [[nodiscard]] std::u16string takeMarked()
    {
        std::u16string marked;
        marked.reserve(m_out.size() + m_out.size() / 8);
        std::size_t line = 0;
        std::size_t from = 0;
        while (from <= m_out.size()) {
            std::size_t end = m_out.find(u'\n', from);
            const bool last = end == std::u16string::npos;
            if (last)
                end = m_out.size();
            const int depth = line < m_lineDepth.size() ? m_lineDepth[line] : 0;
            for (int i = 0; i < depth; ++i)
                marked += i + 1 < depth || end > from ? u"> " : u">";
            marked.append(m_out, from, end - from);
            if (last)
                break;
            marked += u'\n';
            from = end + 1;
            ++line;
        }
        m_out.clear();
        return marked;
    }

private:
    void flushBreaks()
    {
        // Only the last breaks written count, at most as many as are required: a page of line
        // breaks is not read again for each of them.
        int present = 0;
        for (auto it = m_out.rbegin(); present < m_required && it != m_out.rend() && *it == u'\n'; ++it)
            ++present;
        // An empty line between blocks belongs to the shallower of the quotes around it.
        for (; present < m_required; ++present)
            append(u'\n', m_lineDepth.empty() ? m_depth : std::min(m_depth, m_lineDepth.back()));
        m_required = 0;
    }
    void put(char16_t c)
    {
        if (m_required > 0) {
            flushBreaks();
            m_space = false;
        }
        if (m_space && !m_out.empty() && m_out.back() != u'\n')
            m_out += u' ';
        m_space = false;
        append(c);
    }
    void append(char16_t c) { append(c, m_depth); }
    // `depth`: the line's when `c` is the first thing written on it.
    void append(char16_t c, int depth)
    {
        if (m_lineDepth.size() <= m_lines)
            m_lineDepth.push_back(depth);
        m_out += c;
        if (c == u'\n')
            ++m_lines;
    }

    std::u16string m_out;
    std::vector<int> m_lineDepth;   // per line begun
    std::size_t m_lines = 0;        // line breaks written
    int m_depth = 0;
    int m_required = 0;
    bool m_space = false;
};

// Elements laid out as blocks by default: each starts and ends a line.
bool isBlockElement(std::u16string_view name)
{
    return nameIn(name, {u"address", u"article", u"aside", u"blockquote", u"center", u"dd", u"details", u"dialog",
                         u"dir", u"div", u"dl", u"dt", u"fieldset", u"figcaption", u"figure", u"footer", u"form",
                         u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"hgroup", u"hr", u"legend", u"li",
                         u"listing", u"main", u"menu", u"nav", u"ol", u"pre", u"section", u"summary", u"table",
                         u"caption", u"tr", u"ul", u"xmp", u"body", u"html"});
}

// Elements whose content is never shown and is not markup: up to their closing tag it is skipped.
bool isHiddenRawElement(std::u16string_view name)
{
    return nameIn(name, {u"script", u"style", u"title", u"textarea", u"template", u"noembed", u"noframes",
                         u"iframe", u"object", u"select"});
}

// Where the element `name` whose content starts at `from` ends: the "<" of its closing tag (any
// case), or the end of the text.
std::size_t closingTagOf(std::u16string_view html, std::size_t from, std::u16string_view name)
{
    for (std::size_t at = html.find(u"</", from); at != std::u16string_view::npos; at = html.find(u"</", at + 2)) {
        const std::size_t nameAt = at + 2;
        if (html.size() - nameAt >= name.size() && sameNameAscii(html.substr(nameAt, name.size()), name) &&
            (html.size() - nameAt == name.size() || !isAsciiAlnum(html[nameAt + name.size()])))
            return at;
    }
    return html.size();
}

// The position after the ">" that ends the tag whose name ended at `pos`; quoted attribute values
// may hold ">". The end of the text when the tag is cut off.
std::size_t shownTagEnd(std::u16string_view html, std::size_t pos)
{
    char16_t quote = 0;
    for (; pos < html.size(); ++pos) {
        const char16_t c = html[pos];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return pos + 1;
        }
    }
    return html.size();
}

std::u16string shownText(std::u16string_view html, TBlockQuotes quotes)
{
    ShownText out;
    int quoteDepth = 0;
    int preformatted = 0;
    bool inHead = false;
    std::vector<int> cells{0};   // cells written in the current row, one count per open table
    std::u16string reference;
    std::size_t pos = 0;
    std::size_t textFrom = 0;
    const auto flushText = [&](std::size_t upTo) {
        std::size_t at = textFrom;
        while (at < upTo) {
            const std::size_t amp = html.substr(0, upTo).find(u'&', at);
            const std::size_t plainEnd = amp == std::u16string_view::npos ? upTo : amp;
            if (!inHead)
                out.text(html.substr(at, plainEnd - at), preformatted > 0);
            if (plainEnd == upTo)
                break;
            std::size_t next = plainEnd;
            if (readReference(html.substr(0, upTo), next, reference)) {
                if (!inHead)
                    for (const char16_t c : reference)
                        out.character(c);
                at = next;
            } else {
                if (!inHead)
                    out.text(u"&", preformatted > 0);
                at = plainEnd + 1;
            }
        }
    };

    while (pos < html.size()) {
        if (html[pos] != u'<') {
            ++pos;
            continue;
        }
        const std::size_t lt = pos;
        const bool closing = lt + 1 < html.size() && html[lt + 1] == u'/';
        const std::size_t nameFrom = lt + (closing ? 2 : 1);
        if (nameFrom < html.size() && (html[nameFrom] == u'!' || html[nameFrom] == u'?') && !closing) {
            // A comment (conditional ones included), a declaration or a processing instruction.
            flushText(lt);
            const bool comment = html.substr(nameFrom, 3) == u"!--";
            const std::size_t end = comment ? html.find(u"-->", nameFrom + 3) : html.find(u'>', nameFrom);
            pos = end == std::u16string_view::npos ? html.size() : end + (comment ? 3 : 1);
            textFrom = pos;
            continue;
        }
        if (nameFrom >= html.size() || !isAsciiAlpha(html[nameFrom])) {
            ++pos;   // a "<" that opens no tag is text
            continue;
        }
        flushText(lt);
        std::size_t nameEnd = nameFrom;
        while (nameEnd < html.size() && !isHtmlSpace(html[nameEnd]) && html[nameEnd] != u'/' && html[nameEnd] != u'>')
            ++nameEnd;
        const std::u16string_view name = html.substr(nameFrom, nameEnd - nameFrom);
        pos = shownTagEnd(html, nameEnd);
        textFrom = pos;

        if (!closing && isHiddenRawElement(name)) {
            const std::size_t close = closingTagOf(html, pos, name);
            pos = close == html.size() ? close : shownTagEnd(html, close + 2);
            textFrom = pos;
            continue;
        }
        if (sameNameAscii(name, u"head")) {
            inHead = !closing;
            continue;
        }
        if (sameNameAscii(name, u"body"))
            inHead = false;
        if (sameNameAscii(name, u"br")) {
            out.lineBreak();
        } else if (sameNameAscii(name, u"p")) {
            out.requireBreaks(2);
        } else if (nameIn(name, {u"td", u"th"})) {
            if (!closing && cells.back()++ > 0)
                out.character(u'\t');
        } else if (isBlockElement(name)) {
            out.requireBreaks(1);
            if (sameNameAscii(name, u"table")) {
                if (closing && cells.size() > 1)
                    cells.pop_back();
                else if (!closing)
                    cells.push_back(0);
            } else if (sameNameAscii(name, u"tr")) {
                cells.back() = 0;
            } else if (sameNameAscii(name, u"blockquote")) {
                // A closing tag that closes nothing leaves the depth as it is.
                quoteDepth = std::max(0, quoteDepth + (closing ? -1 : 1));
                out.quoteDepth(quoteDepth);
            } else if (nameIn(name, {u"pre", u"listing", u"xmp"})) {
                preformatted = std::max(0, preformatted + (closing ? -1 : 1));
                // The line break right after the opening tag belongs to the markup.
                if (!closing && pos < html.size() && html[pos] == u'\n')
                    textFrom = ++pos;
                else if (!closing && pos + 1 < html.size() && html[pos] == u'\r' && html[pos + 1] == u'\n')
                    textFrom = pos += 2;
            }
        }
    }
    flushText(html.size());
    return quotes == TBlockQuotes::Marked ? out.takeMarked() : out.take();
}

} // namespace

unsigned CharsetCodePage(std::string_view charset)
{
    return orv::mime::CharsetCodePage(charset);
}

AnsiString CharsetToUTF8(std::string_view text, std::string_view charset)
{
    if (text.empty())
        return {};
    return orv::text::ConvertCP(CharsetCodePage(charset), utf8CodePage, text);
}

AnsiString GetHTMLMetaCharset(std::string_view html)
{
    const std::size_t meta = findText(html, "http-equiv=\"content-type\"");
    if (meta == std::string_view::npos)
        return {};
    std::string_view tag = html.substr(meta);
    tag = tag.substr(0, tag.find('>'));
    const std::size_t at = findText(tag, "CHARSET=");
    if (at == std::string_view::npos)
        return {};
    std::string_view name = tag.substr(at + 8);
    name = name.substr(0, name.find_first_of(std::string_view("\0\t\n\r \"'", 7)));
    return orv::chars::upper1252(name);
}

AnsiString HTMLToPlainText(std::string_view html, std::string_view charset, TBlockQuotes quotes)
{
    const unsigned codePage = CharsetCodePage(charset);
    const std::u16string shown = shownText(orv::text::ToWideCP(codePage, html), quotes);
    std::u16string lines;
    lines.reserve(shown.size() + static_cast<std::size_t>(std::count(shown.begin(), shown.end(), u'\n')));
    for (const char16_t c : shown) {
        if (c == u'\n')
            lines += u'\r';
        lines += c;
    }
    return orv::text::FromWideCP(codePage, lines);
}

bool FindOpenTag(std::string_view name, std::string_view text, std::size_t& pos, std::size_t& tagStart)
{
    if (name.empty())
        return false;
    bool reading = false;
    std::size_t lt = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            reading = true;
            lt = i;
        } else if (reading && endsTagName(c)) {
            // "</name" ends with an empty name: a closing tag is never the one looked for.
            if (i - lt - 1 == name.size() && sameText1252(text.substr(lt + 1, name.size()), name)) {
                pos = i;
                tagStart = lt;
                return true;
            }
            reading = false;
        }
    }
    return false;
}

bool FindCloseTag(std::string_view name, std::string_view text, std::size_t& pos, std::size_t& contentEnd)
{
    int depth = 1;
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] != '<')
            continue;
        if (tagNameAt(text, i + 1, name)) {
            const std::size_t gt = text.find('>', i);
            if (gt == std::string_view::npos)
                break;
            if (text[gt - 1] != '/')
                ++depth;
            i = gt;
        } else if (i + 1 < text.size() && text[i + 1] == '/' && tagNameAt(text, i + 2, name)) {
            if (--depth > 0)
                continue;
            contentEnd = i;
            const std::size_t after = i + 2 + name.size();
            pos = text[after] == '>' ? after + 1 : i;
            return true;
        }
    }
    pos = contentEnd = text.size();
    return false;
}

bool ExtractHTMLElement(std::string_view name, std::string_view text, AnsiString& content, AnsiString& attributes,
                        std::size_t& pos, std::size_t* elementStart)
{
    std::size_t at = pos;
    std::size_t lt = 0;
    if (!FindOpenTag(name, text, at, lt))
        return false;
    if (elementStart)
        *elementStart = lt;
    const std::size_t gt = text.find('>', at);
    if (gt == std::string_view::npos) {
        // Tolerated: a tag cut off by the end of the text; what follows its name are attributes.
        attributes = trim(text.substr(at));
        content.clear();
        pos = text.size();
        return true;
    }
    attributes = trim(text.substr(at, gt - at));
    if (text[gt - 1] == '/') {
        content.clear();
        pos = gt + 1;
        return true;
    }
    std::size_t after = gt + 1;
    std::size_t end = 0;
    (void)FindCloseTag(name, text, after, end);
    content = trim(text.substr(gt + 1, end - (gt + 1)));
    pos = after;
    return true;
}

bool TakeHTMLElement(std::string_view name, AnsiString& text, AnsiString& attributes, AnsiString& content)
{
    attributes.clear();
    content.clear();
    std::size_t pos = 0;
    if (!ExtractHTMLElement(name, text, content, attributes, pos))
        return false;
    text.erase(0, pos);
    return true;
}

bool CutHTMLElement(std::string_view name, AnsiString& text, AnsiString& attributes, AnsiString& content)
{
    attributes.clear();
    content.clear();
    std::size_t pos = 0;
    std::size_t start = 0;
    if (!ExtractHTMLElement(name, text, content, attributes, pos, &start))
        return false;
    text = trim(std::string_view(text).substr(0, start)) + text.substr(pos);
    return true;
}

bool RemoveHTMLTag(std::string_view name, AnsiString& text)
{
    const AnsiString needle = "<" + AnsiString(name);
    const std::size_t at = findText(text, needle);
    if (at == std::string_view::npos)
        return false;
    const std::size_t gt = text.find('>', at);
    AnsiString before = trim(std::string_view(text).substr(0, at));
    if (gt != std::string_view::npos)
        before.append(text, gt + 1);
    text = std::move(before);
    return true;
}

AnsiString RewriteMailtoLinks(std::string_view text)
{
    return replaceText(replaceText(text, "\"mailto:", "\"bxmailto:"), "'mailto:", "'bxmailto:");
}

AnsiString RestoreMailtoLinks(std::string_view text)
{
    return replaceText(replaceText(text, "\"bxmailto:", "\"mailto:"), "'bxmailto:", "'mailto:");
}
