#include "QuotedHtml.h"

#include "BoundedHtmlParse.h"
#include "EditorHtml.h"
#include "EditorTemplate.h"
#include "HtmlHelpers.h"
#include "SharedHelpers.h"
#include "StyleSheetScope.h"
#include "TextChars.h"
#include "Win1252.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// File-local helpers in a namespace of their own: the library compiles several files as one unit.
namespace orv::quoted {
namespace {

using orv::chars::lowerAscii;
using orv::chars::sameTextAscii;

// The ids of the elements that stand for a quoted body with its own style sheet: this stem and a number.
constexpr std::string_view quoteIdStem = "ov-citazione-";

std::string_view pieceText(const GumboStringPiece& piece)
{
    return {piece.data, piece.length};
}

// The attribute `name` of an element, or nothing.
const GumboAttribute* attributeOf(const GumboElement& e, const char* name)
{
    return gumbo_get_attribute(&e.attributes, name);
}

bool isHtml(const GumboElement& e, GumboTag tag)
{
    return e.tag == tag && e.tag_namespace == GUMBO_NAMESPACE_HTML;
}

const GumboVector& childrenOf(const GumboNode& node)
{
    return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

bool isElement(const GumboNode& node)
{
    return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

// A STYLE element of the page's own languages: HTML, and SVG inside it.
bool isStyle(const GumboElement& e)
{
    return e.tag == GUMBO_TAG_STYLE
        && (e.tag_namespace == GUMBO_NAMESPACE_HTML || e.tag_namespace == GUMBO_NAMESPACE_SVG);
}

// Whether a STYLE element's type attribute names CSS: absent, empty or "text/css" in any case,
// with or without parameters.
bool typeIsCss(const GumboElement& e)
{
    const GumboAttribute* type = attributeOf(e, "type");
    if (!type)
        return true;
    std::string_view value = type->value;
    value = value.substr(0, value.find(';'));
    value = orv::chars::trimBlanks(value, orv::chars::Blanks::LineBlanks);
    return value.empty() || sameTextAscii(value, "text/css");
}

// Elements left out of a quote with everything they hold: what styles, loads, runs or redirects.
bool leftOut(const GumboElement& e)
{
    // In SVG or MathML these names do nothing in a page (neither language shows an element it does
    // not know), but a reader of the answer that knows neither takes them for the HTML ones. So they
    // go in every namespace, and nothing the page would show goes with them.
    return e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_LINK || e.tag == GUMBO_TAG_BASE
        || e.tag == GUMBO_TAG_META || e.tag == GUMBO_TAG_TEMPLATE;
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == ':' || c == '.';
}

bool isPlainName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), isNameChar);
}

// The name an element is written with: lower case (a page gives SVG names their case again), or
// empty when the name written in the message is not one a tag can carry back unchanged.
std::string elementName(const GumboElement& e)
{
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(e.tag);
    GumboStringPiece tag = e.original_tag;
    gumbo_tag_from_original_text(&tag);
    const std::string name = lowerAscii(pieceText(tag));
    return isPlainName(name) && name.front() >= 'a' && name.front() <= 'z' ? name : std::string();
}

std::string attributeName(const GumboAttribute& a)
{
    const std::string_view name = a.name;
    switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink:" + std::string(name);
    case GUMBO_ATTR_NAMESPACE_XML: return "xml:" + std::string(name);
    case GUMBO_ATTR_NAMESPACE_XMLNS: return name == "xmlns" ? std::string(name) : "xmlns:" + std::string(name);
    case GUMBO_ATTR_NAMESPACE_NONE: break;
    }
    return std::string(name);
}

bool isVoid(const GumboElement& e)
{
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (e.tag) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_BR:
    case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME: case GUMBO_TAG_HR: case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Elements whose text the parser reads up to their end tag without markup or references.
bool holdsRawText(const GumboElement& e)
{
    return e.tag_namespace == GUMBO_NAMESPACE_HTML
        && (e.tag == GUMBO_TAG_XMP || e.tag == GUMBO_TAG_IFRAME || e.tag == GUMBO_TAG_NOEMBED
            || e.tag == GUMBO_TAG_NOFRAMES);
}

// Writes UTF-8 text into the quote's bytes, escaped as the HTML serialization escapes text or
// attribute values; in Windows-1252 a character the code page lacks becomes a character reference
// (in raw text, which reads none, a question mark).
class Writer {
public:
    enum class Kind { Text, Attribute, Raw };

    // `expected`: about how many bytes will be written, so that the text seldom has to grow (and is
    // not held twice while it does).
    Writer(TQuoteBytes bytes, std::size_t expected) : m_bytes(bytes) { m_out.reserve(expected); }

    void markup(std::string_view ascii) { m_out += ascii; }

    void text(std::string_view utf8, Kind kind)
    {
        for (std::size_t i = 0; i < utf8.size();) {
            const char32_t cp = decode(utf8, i);
            if (kind != Kind::Raw) {
                if (cp == U'&') { m_out += "&amp;"; continue; }
                if (cp == 0xA0) { m_out += "&nbsp;"; continue; }
                if (cp == U'<') { m_out += "&lt;"; continue; }
                if (cp == U'>') { m_out += "&gt;"; continue; }
                if (cp == U'"' && kind == Kind::Attribute) { m_out += "&quot;"; continue; }
            }
            put(cp, kind);
        }
    }

    [[nodiscard]] AnsiString take() { return std::move(m_out); }

private:
    static char32_t decode(std::string_view s, std::size_t& i)
    {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : extra == 1 ? b & 0x1Fu : b;
        ++i;
        // The parser hands over valid UTF-8; a cut sequence still ends where the text ends.
        for (; extra > 0 && i < s.size(); --extra, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
        return cp;
    }

    void put(char32_t cp, Kind kind)
    {
        if (m_bytes == TQuoteBytes::Utf8 || cp < 0x80) {
            if (cp < 0x80) {
                m_out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                m_out += static_cast<char>(0xC0 | (cp >> 6));
                m_out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                m_out += static_cast<char>(0xE0 | (cp >> 12));
                m_out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                m_out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                m_out += static_cast<char>(0xF0 | (cp >> 18));
                m_out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                m_out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                m_out += static_cast<char>(0x80 | (cp & 0x3F));
            }
            return;
        }
        const char byte = orv::text::win1252FromUnicode(cp, '\0');
        if (byte != '\0')
            m_out += byte;
        else if (kind == Kind::Raw)
            m_out += '?';
        else
            m_out += "&#" + std::to_string(static_cast<std::uint32_t>(cp)) + ";";
    }

    TQuoteBytes m_bytes;
    AnsiString m_out;
};

// The text a STYLE element holds, as the page reads its sheet.
std::string styleText(const GumboElement& e)
{
    std::string css;
    for (unsigned i = 0; i < e.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(e.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            css += child->v.text.text;
    }
    return css;
}

// UTF-8 text in the quote's bytes, unescaped (a sheet, a media list).
AnsiString inQuoteBytes(std::string_view utf8, TQuoteBytes bytes)
{
    return bytes == TQuoteBytes::Utf8 ? AnsiString(utf8) : orv::text::utf8ToWin1252(utf8);
}

// The number after the stem in an id, when it starts with the stem (in any case); 0 otherwise.
unsigned long long quoteNumber(std::string_view id)
{
    constexpr unsigned long long ceiling = 1'000'000'000'000'000ULL;
    if (id.size() < quoteIdStem.size() || !sameTextAscii(id.substr(0, quoteIdStem.size()), quoteIdStem))
        return 0;
    unsigned long long n = 0;
    for (std::size_t i = quoteIdStem.size(); i < id.size() && orv::chars::isDigitAscii(id[i]) && n < ceiling; ++i)
        n = n * 10 + static_cast<unsigned>(id[i] - '0');
    return n;
}

// What a first walk over the document finds: its BODY, its sheets and the highest quote number.
struct DocumentParts {
    const GumboElement* body = nullptr;
    std::vector<const GumboElement*> styles;
    unsigned long long highest = 0;
};

DocumentParts findParts(const GumboNode& root)
{
    DocumentParts parts;
    // Iteratively: a received body may nest as deep as the parser lets it.
    std::vector<std::pair<const GumboNode*, bool>> pending{{&root, false}};
    while (!pending.empty()) {
        const auto [node, inTemplate] = pending.back();
        pending.pop_back();
        bool below = inTemplate;
        if (isElement(*node)) {
            const GumboElement& e = node->v.element;
            if (const GumboAttribute* id = attributeOf(e, "id"))
                parts.highest = std::max(parts.highest, quoteNumber(id->value));
            if (isHtml(e, GUMBO_TAG_BODY) && !parts.body)
                parts.body = &e;
            // A sheet inside a template is inert, as the page leaves it.
            if (isStyle(e) && !inTemplate && typeIsCss(e))
                parts.styles.push_back(&e);
            below = below || node->type == GUMBO_NODE_TEMPLATE;
        } else if (node->type != GUMBO_NODE_DOCUMENT) {
            continue;
        }
        const GumboVector& children = childrenOf(*node);
        for (unsigned i = children.length; i > 0; --i)
            pending.emplace_back(static_cast<const GumboNode*>(children.data[i - 1]), below);
    }
    return parts;
}

// The inline style of the element standing for BODY: its colours as CSS, then its own style.
std::string bodyStyle(const GumboElement& body)
{
    std::string style;
    const auto colour = [&](const char* attribute, const char* property) {
        const GumboAttribute* a = attributeOf(body, attribute);
        if (!a)
            return;
        const std::string_view value = orv::chars::trimBlanks(std::string_view(a->value), orv::chars::Blanks::LineBlanks);
        // Only a plain colour ("#rrggbb", a name): anything else is not carried over.
        if (value.empty() || value.size() > 32
            || !std::all_of(value.begin(), value.end(), [](char c) { return c == '#' || isNameChar(c); }))
            return;
        style += std::string(property) + ": " + std::string(value) + "; ";
    };
    colour("bgcolor", "background-color");
    colour("text", "color");
    if (const GumboAttribute* own = attributeOf(body, "style"))
        style += own->value;
    return style;
}

// Writes the children of `parent` as the HTML serialization does, leaving out what a quote must not
// hold and the id `scopeId` wherever it stands.
void writeChildren(const GumboElement& parent, std::string_view scopeId, Writer& out)
{
    struct Frame {
        const GumboElement* element;
        unsigned next;
        std::string closing;   // the end tag written after the children, if any
    };
    std::vector<Frame> stack{{&parent, 0, {}}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.element->children.length) {
            out.markup(top.closing);
            stack.pop_back();
            continue;
        }
        const GumboElement& holder = *top.element;
        const auto& node = *static_cast<const GumboNode*>(holder.children.data[top.next++]);
        switch (node.type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            out.text(node.v.text.text, holdsRawText(holder) ? Writer::Kind::Raw : Writer::Kind::Text);
            continue;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:   // comments and the document itself: nothing of them shows
            continue;
        }
        const GumboElement& e = node.v.element;
        if (leftOut(e))
            continue;
        // NOSCRIPT shows its content in the page, which runs no script: the content alone reads the
        // same in every reader, whether or not it runs scripts.
        if (isHtml(e, GUMBO_TAG_NOSCRIPT)) {
            stack.push_back({&e, 0, {}});
            continue;
        }
        std::string name = elementName(e);
        if (name.empty()) {
            if (e.tag_namespace != GUMBO_NAMESPACE_HTML)
                continue;   // foreign content under a name no tag carries: left out
            name = "span";   // an unknown element shows as one
        }
        // PLAINTEXT would take all that follows the quote as its text: its text as preformatted.
        const bool plainText = isHtml(e, GUMBO_TAG_PLAINTEXT);
        if (plainText)
            name = "pre";
        out.markup("<" + name);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto& a = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
            const std::string attribute = attributeName(a);
            if (!isPlainName(attribute) || (attribute == "id" && sameTextAscii(a.value, scopeId)))
                continue;
            out.markup(" " + attribute + "=\"");
            out.text(a.value, Writer::Kind::Attribute);
            out.markup("\"");
        }
        out.markup(">");
        if (isVoid(e))
            continue;
        // The parser drops a line break right after these start tags: one that was text is kept by
        // writing another.
        if (e.tag_namespace == GUMBO_NAMESPACE_HTML
            && (e.tag == GUMBO_TAG_PRE || e.tag == GUMBO_TAG_TEXTAREA || e.tag == GUMBO_TAG_LISTING || plainText)
            && e.children.length > 0) {
            const auto* first = static_cast<const GumboNode*>(e.children.data[0]);
            if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text[0] == '\n')
                out.markup("\n");
        }
        stack.push_back({&e, 0, "</" + name + ">"});
    }
}

// Whether `bodyHtml`, read again by a page, holds everything inside its one element and nothing that
// styles, loads or runs. It is read within what reading the received body was allowed.
bool readsBackBalanced(AnsiString& bodyHtml, TQuoteBytes bytes, const BoundedHtmlParse::Allowance& allowance)
{
    static constexpr std::string_view pageHead = "<!DOCTYPE html><html><head></head><body>";
    static constexpr std::string_view pageTail = "<hr></body></html>";
    // A UTF-8 quote is read where it stands, the page's head and tail put around it for the reading
    // and taken off again, so that it is never held twice beside its tree.
    std::string converted;
    if (bytes == TQuoteBytes::Win1252)
        converted = std::string(pageHead) + orv::text::win1252ToUtf8(bodyHtml) + std::string(pageTail);
    else
        bodyHtml.insert(0, pageHead).append(pageTail);
    struct TakeOff {
        AnsiString* html;
        ~TakeOff()
        {
            if (html)
                html->erase(html->size() - pageTail.size()).erase(0, pageHead.size());
        }
    } const takeOff{bytes == TQuoteBytes::Utf8 ? &bodyHtml : nullptr};
    // The tree points into the text it was read from, which lives as long as the tree. One level more
    // than the body read first: the element standing for it.
    const std::string_view page = bytes == TQuoteBytes::Utf8 ? std::string_view(bodyHtml) : std::string_view(converted);
    const BoundedHtmlParse parsed(page, allowance, 1);
    if (!parsed.parsed())
        return false;
    const DocumentParts parts = findParts(*parsed.parsed()->document);
    if (!parts.body || parts.body->children.length != 2)
        return false;
    const auto* quote = static_cast<const GumboNode*>(parts.body->children.data[0]);
    const auto* after = static_cast<const GumboNode*>(parts.body->children.data[1]);
    if (quote->type != GUMBO_NODE_ELEMENT || !isHtml(quote->v.element, GUMBO_TAG_DIV)
        || after->type != GUMBO_NODE_ELEMENT || !isHtml(after->v.element, GUMBO_TAG_HR))
        return false;
    std::vector<const GumboNode*> pending{quote};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (!isElement(*node))
            continue;
        if (leftOut(node->v.element) || isHtml(node->v.element, GUMBO_TAG_PLAINTEXT))
            return false;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    return true;
}

// The body quoted as the text it shows, its lines in blocks of about a hundred, each line after a
// line break: a page lays out and edits each block on its own, where one block of a million lines
// would be laid out whole at every change. A block ends after a line that shows something, so that
// no empty line stands last in one (a page shows none there). A NUL byte shows nothing in a page,
// and would end the answer early for a reader that takes it as the text's end. Text past what a page
// takes in the time of an answer is cut at a line's end, and a last line says so.
AnsiString bodyAsText(std::string_view html, TQuoteBytes bytes)
{
    AnsiString shown = HTMLToPlainText(html, bytes == TQuoteBytes::Utf8 ? "UTF-8" : "");
    std::erase(shown, '\0');
    bool cut = false;
    std::size_t keep = shown.size();
    if (keep > QuotedTextMostBytes) {
        keep = shown.rfind("\r\n", QuotedTextMostBytes);
        if (keep == std::string::npos) {
            // One line longer than the whole: cut before a character that is not a UTF-8 continuation.
            keep = QuotedTextMostBytes;
            while (keep > 0 && bytes == TQuoteBytes::Utf8 && (static_cast<unsigned char>(shown[keep]) & 0xC0) == 0x80)
                --keep;
        }
        cut = true;
    }
    std::size_t lines = 0;
    for (std::size_t at = shown.find("\r\n"); at != std::string::npos && at < keep; at = shown.find("\r\n", at + 2)) {
        if (++lines == QuotedTextMostLines) {
            keep = at;
            cut = true;
            break;
        }
    }
    shown.resize(keep);
    const AnsiString text = EscapeHtmlText(shown);
    constexpr std::size_t linesPerBlock = 100;
    AnsiString out;
    out.reserve(text.size() + text.size() / 8 + 64);
    out += "<DIV>";
    lines = 0;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find("\r\n", at);
        const std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
        out += line;
        if (end == std::string::npos)
            break;
        if (++lines >= linesPerBlock && !line.empty()) {
            out += "</DIV><DIV>";
            lines = 0;
        } else {
            out += "<BR>";
        }
        at = end + 2;
    }
    out += "</DIV>";
    if (cut)
        out += "<DIV>" + AnsiString(QuotedTextCutLine) + "</DIV>";
    return out;
}

// The received body written back from its tree, and what reading it was allowed; nothing when a
// bound of the reading was passed. The tree and its text go before the caller reads the quote again,
// so that only one of the two trees is ever held.
std::optional<std::pair<TQuotedBody, BoundedHtmlParse::Allowance>> writtenBody(std::string_view html, TQuoteBytes bytes,
                                                                              std::string_view otherText)
{
    // The tree points into the text it reads; a UTF-8 body is read where it stands.
    const std::string converted = bytes == TQuoteBytes::Win1252 ? orv::text::win1252ToUtf8(html) : std::string();
    const BoundedHtmlParse parsed(bytes == TQuoteBytes::Win1252 ? std::string_view(converted) : html);
    if (!parsed.parsed())
        return std::nullopt;
    const DocumentParts parts = findParts(*parsed.parsed()->document);

    unsigned long long highest = parts.highest;
    for (std::size_t at = orv::str::findText(otherText, quoteIdStem); at != std::string_view::npos;
         at = orv::str::findText(otherText, quoteIdStem, at + quoteIdStem.size()))
        highest = std::max(highest, quoteNumber(otherText.substr(at)));
    const std::string id = std::string(quoteIdStem) + std::to_string(highest + 1);

    TQuotedBody quoted;
    for (const GumboElement* style : parts.styles) {
        const GumboAttribute* media = attributeOf(*style, "media");
        quoted.StyleSheet += ScopeStyleSheet(inQuoteBytes(styleText(*style), bytes), id,
                                             media ? inQuoteBytes(media->value, bytes) : AnsiString());
    }

    // About the body's own size, with room for the page around it when it is read again.
    Writer out(bytes, html.size() + html.size() / 8 + 256);
    out.markup("<DIV");
    if (!quoted.StyleSheet.empty())
        out.markup(" id=\"" + id + "\"");
    const std::string style = parts.body ? bodyStyle(*parts.body) : std::string();
    if (!style.empty()) {
        out.markup(" style=\"");
        out.text(style, Writer::Kind::Attribute);
        out.markup("\"");
    }
    out.markup(">");
    if (parts.body)
        writeChildren(*parts.body, id, out);
    out.markup("</DIV>");
    quoted.Html = out.take();
    return std::make_pair(std::move(quoted), parsed.allowance());
}

} // namespace

TQuotedBody quoteBody(std::string_view html, TQuoteBytes bytes, std::string_view otherText)
{
    std::optional<std::pair<TQuotedBody, BoundedHtmlParse::Allowance>> written = writtenBody(html, bytes, otherText);
    if (!written || !readsBackBalanced(written->first.Html, bytes, written->second))
        return {bodyAsText(html, bytes), {}};
    return std::move(written->first);
}

} // namespace orv::quoted

TQuotedBody QuoteReceivedBody(std::string_view html, TQuoteBytes bytes, std::string_view otherText)
{
    return orv::quoted::quoteBody(html, bytes, otherText);
}

AnsiString ReceivedDocumentForAnswer(std::string_view html, TQuoteBytes bytes)
{
    const TQuotedBody body = orv::quoted::quoteBody(html, bytes, {});
    AnsiString out = "<!DOCTYPE html><HTML><HEAD>";
    if (!body.StyleSheet.empty())
        out += "<style type=\"text/css\">\r\n" + body.StyleSheet + "</style>";
    // The caret's line stands above the message, outside its frame: what the user writes there is
    // none of the message's.
    out += "</HEAD><BODY><DIV>";
    out += CursorMarker;
    out += "</DIV>";
    out += QuoteFrameOpen;
    out += body.Html;
    out += QuoteFrameClose;
    out += "</BODY></HTML>";
    return out;
}

std::optional<std::vector<TTagPlace>> ElementTagsIn(std::string_view html, std::initializer_list<std::string_view> names)
{
    using namespace orv::quoted;
    // Every byte outside ASCII read as a letter: markup is ASCII in every charset a message is
    // written in, so the tree is the same, and its places are those of `html`.
    std::string masked(html);
    std::replace_if(masked.begin(), masked.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, 'x');
    const BoundedHtmlParse parsed(masked);
    if (!parsed.parsed())
        return std::nullopt;

    std::vector<GumboTag> tags;
    for (const std::string_view name : names)
        tags.push_back(gumbo_tag_enum(std::string(name).c_str()));
    std::vector<TTagPlace> places;
    // The piece of text the parser read the tag from. An element it closed for another tag, or
    // never saw closed, names no end tag of its own.
    const auto add = [&](const GumboStringPiece& piece, bool end, std::size_t name) {
        const std::string_view text = pieceText(piece);
        const std::string_view mark = end ? "</" : "<";
        const std::string_view written = names.begin()[name];
        if (text.size() < mark.size() + written.size() + 1 || !text.starts_with(mark)
            || !sameTextAscii(text.substr(mark.size(), written.size()), written))
            return;
        const char after = text[mark.size() + written.size()];
        if (after != '>' && after != '/' && !orv::chars::isBlank(after))
            return;
        places.push_back({static_cast<std::size_t>(piece.data - masked.data()), text.size(), end, name});
    };
    // The tree walked without recursion, though the parse bounds its depth.
    std::vector<const GumboNode*> pending{parsed.parsed()->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector& children = childrenOf(*node);
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (isElement(*child))
                pending.push_back(child);
        }
        if (!isElement(*node) || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
            continue;
        const GumboElement& e = node->v.element;
        const auto found = std::find(tags.begin(), tags.end(), e.tag);
        if (found == tags.end())
            continue;
        const auto name = static_cast<std::size_t>(found - tags.begin());
        add(e.original_tag, false, name);
        add(e.original_end_tag, true, name);
    }
    std::sort(places.begin(), places.end(), [](const TTagPlace& a, const TTagPlace& b) { return a.Offset < b.Offset; });
    places.erase(std::unique(places.begin(), places.end(),
                             [](const TTagPlace& a, const TTagPlace& b) { return a.Offset == b.Offset; }),
                 places.end());
    return places;
}
