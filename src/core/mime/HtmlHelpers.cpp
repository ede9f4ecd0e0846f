#include "HtmlHelpers.h"

#include "Charsets.h"
#include "MimeFiles.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using orv::str::containsText;
using orv::str::replaceText;
using orv::chars::trim;
using orv::chars::upper1252;

namespace {

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// The last name of a reference, whatever separators it was written with ("/", "\" or the ":" of a
// drive or a scheme).
std::string_view namePart(std::string_view reference)
{
    const std::size_t cut = reference.find_last_of("/\\:");
    return cut == std::string_view::npos ? reference : reference.substr(cut + 1);
}

AnsiString newContentID(std::string_view reference)
{
    // Content-IDs are written inside angle brackets and copied into "cid:" references of the HTML:
    // blanks, "&" and "'" would break either.
    AnsiString name;
    for (const char c : namePart(reference))
        if (c != ' ' && c != '&' && c != '\'')
            name += c;
    const auto number = static_cast<long long>(std::floor(orv::mime::MimeRandom() * 2147483647.0));
    return std::to_string(number) + "@" + name;
}

AnsiString imageContentType(std::string_view reference)
{
    const std::string_view name = namePart(reference);
    const std::size_t dot = name.rfind('.');
    const AnsiString ext = dot == std::string_view::npos ? AnsiString() : orv::chars::lowerAscii(name.substr(dot + 1));
    // Our own temporary files end in ".tmp": the type of such an image is not known.
    if (ext.empty() || ext == "tmp")
        return "image/image;";
    return "image/" + ext + ";";
}

enum class TagName { Other, Img, Body, Table, Tr, Td, Input };

TagName tagNameOf(std::string_view word)
{
    const AnsiString name = upper1252(word);
    if (name == "IMG")
        return TagName::Img;
    if (name == "BODY")
        return TagName::Body;
    if (name == "TABLE")
        return TagName::Table;
    if (name == "TR")
        return TagName::Tr;
    if (name == "TD")
        return TagName::Td;
    if (name == "INPUT")
        return TagName::Input;
    return TagName::Other;
}

// Longest name among those looked for.
constexpr std::size_t longestImageTagName = 5;

// What the characters of a tag read so far (after "<") say of its name, as their trimmed text
// compared at a blank would: the tag starts with trimmed bytes, then a word, then trimmed bytes; once
// another word follows, the trimmed text is no name at all, whatever comes after. Each character
// costs the same, however long the tag.
class TagNameReader {
public:
    void add(char c)
    {
        if (m_hopeless)
            return;
        const bool trimmed = orv::chars::isBlank(c);
        if (trimmed) {
            if (m_wordStarted)
                m_wordEnded = true;
            return;
        }
        if (m_wordEnded) {
            m_hopeless = true;
            return;
        }
        m_wordStarted = true;
        if (m_word.size() <= longestImageTagName)
            m_word += c;
    }
    // The name the trimmed text read so far makes.
    [[nodiscard]] TagName name() const
    {
        if (m_hopeless || m_word.size() > longestImageTagName)
            return TagName::Other;
        return tagNameOf(m_word);
    }
    // No later character can make the text a name looked for.
    [[nodiscard]] bool hopeless() const { return m_hopeless || m_word.size() > longestImageTagName; }

private:
    AnsiString m_word;
    bool m_wordStarted = false;
    bool m_wordEnded = false;
    bool m_hopeless = false;
};

// The images of a text as they are listed, with where each reference stands in the text.
struct ImageListing {
    TImgDuplicates duplicates = TImgDuplicates::Keep;
    TImgContentIDs contentIDs = TImgContentIDs::Without;
    TArImg images;
    std::vector<std::size_t> offsets;                     // of each reference's first byte
    std::set<std::pair<AnsiString, AnsiString>> listed;   // reference and prefix, when dropping duplicates
};

// The value of `attribute` in a whole tag (from after "<" up to and including ">", standing at
// `tagOffset` of the text) as an image reference, listed unless the rules leave it out.
void addImageRef(std::string_view tag, std::size_t tagOffset, const AnsiString& upperTag, std::string_view attribute,
                 ImageListing& listing)
{
    const std::size_t at = upperTag.find(AnsiString(attribute) + "=");
    if (at == AnsiString::npos)
        return;
    const std::size_t start = at + attribute.size() + 1;
    if (start >= tag.size())
        return;

    AnsiString prefix;
    AnsiString value;
    std::size_t valueAt = 0;
    if (isQuote(tag[start])) {
        const std::size_t end = tag.find(tag[start], start + 1);
        if (end == std::string_view::npos)
            return;  // the quote never closes
        prefix = tag[start];
        value = tag.substr(start + 1, end - start - 1);
        valueAt = start + 1;
    } else {
        std::size_t from = start;
        while (from < tag.size() && (orv::chars::isBlank(tag[from], orv::chars::Blanks::LineBlanks) || isQuote(tag[from]) || tag[from] == '>'))
            ++from;
        std::size_t end = from;
        while (end < tag.size() && !orv::chars::isBlank(tag[end], orv::chars::Blanks::LineBlanks) && !isQuote(tag[end]) && tag[end] != '>')
            ++end;
        if (end == tag.size())
            return;  // the value runs off the end of the tag
        prefix = tag.substr(start, from - start);
        value = tag.substr(from, end - from);
        valueAt = from;
    }
    if (prefix.empty())
        prefix = "=";
    // An empty value names no file.
    if (value.empty())
        return;
    for (const std::string_view remote : {"HTTP:", "HTTPS:", "FTP:", "../"})
        if (orv::chars::startsWithText1252(value, remote))
            return;
    if (listing.duplicates == TImgDuplicates::Drop && !listing.listed.emplace(value, prefix).second)
        return;

    TArImgEle image;
    image.ImgSrc = value;
    image.ImgPrefix = prefix;
    if (listing.contentIDs == TImgContentIDs::With)
        image.ImgContentID = newContentID(value);
    image.ImgContentType = imageContentType(value);
    listing.images.push_back(std::move(image));
    listing.offsets.push_back(tagOffset + valueAt);
}

void addTagImages(std::string_view tag, std::size_t tagOffset, TagName name, ImageListing& listing)
{
    const AnsiString upperTag = upper1252(tag);
    switch (name) {
    case TagName::Img:
        addImageRef(tag, tagOffset, upperTag, "SRC", listing);
        break;
    case TagName::Body:
    case TagName::Table:
    case TagName::Tr:
    case TagName::Td:
        addImageRef(tag, tagOffset, upperTag, "BACKGROUND", listing);
        break;
    case TagName::Input:
        if (upperTag.find("TYPE=IMAGE") != AnsiString::npos || upperTag.find("TYPE=\"IMAGE\"") != AnsiString::npos ||
            upperTag.find("TYPE='IMAGE'") != AnsiString::npos)
            addImageRef(tag, tagOffset, upperTag, "SRC", listing);
        break;
    case TagName::Other:
        break;
    }
}

// Walks the text: "<" opens a tag, ">" closes it; a tag's name is learnt at a blank inside it, from
// the text read after "<" so far. Only the tags named as one looked for are read again, once each.
ImageListing listImages(std::string_view html, TImgDuplicates duplicates, TImgContentIDs contentIDs)
{
    ImageListing listing;
    listing.duplicates = duplicates;
    listing.contentIDs = contentIDs;
    for (std::size_t lt = html.find('<'); lt != std::string_view::npos;) {
        const std::size_t from = lt + 1;
        TagNameReader reader;
        TagName name = TagName::Other;
        std::size_t at = from;
        for (; at < html.size() && html[at] != '>'; ++at) {
            const char c = html[at];
            if (orv::chars::isBlank(c, orv::chars::Blanks::LineBlanks)) {
                name = reader.name();
                if (name != TagName::Other || reader.hopeless())
                    break;
            }
            reader.add(c);
        }
        // Once the name is learnt, or can be no longer, the rest of the tag is read only for its end.
        const std::size_t gt = at < html.size() && html[at] == '>' ? at : html.find('>', at);
        if (gt == std::string_view::npos)
            break;  // a tag left open at the end of the text shows nothing
        if (name != TagName::Other)
            addTagImages(html.substr(from, gt + 1 - from), from, name, listing);
        lt = html.find('<', gt + 1);
    }
    return listing;
}

// Longest tag name compared when looking for script blocks.
constexpr std::size_t maxTagName = 16;

bool isTagNameEnd(char c)
{
    return orv::chars::isBlank(c, orv::chars::Blanks::LineBlanks) || c == '>' || c == '/' || c == '<';
}

// The text without its script blocks: a "<script" tag and everything up to and including the next
// "</script>"; without one, only the opening tag goes and the rest stays as text.
AnsiString removeScriptBlocks(std::string_view html)
{
    const AnsiString lower = orv::chars::lowerAscii(html);
    AnsiString out;
    std::size_t kept = 0;  // start of the text not yet copied
    std::size_t next = 0;  // where the search for the next tag resumes
    std::size_t close = AnsiString::npos;              // the "</script>" found last
    std::size_t closeSearchedFrom = AnsiString::npos;  // where that search started
    for (std::size_t lt = html.find('<', next); lt != std::string_view::npos; lt = html.find('<', next)) {
        std::size_t nameEnd = lt + 1;
        while (nameEnd < html.size() && nameEnd - (lt + 1) < maxTagName && !isTagNameEnd(html[nameEnd]))
            ++nameEnd;
        if (std::string_view(lower).substr(lt + 1, nameEnd - lt - 1) != "script") {
            next = lt + 1;
            continue;
        }
        out.append(html, kept, lt - kept);
        const std::size_t gt = html.find('>', nameEnd);
        if (gt == std::string_view::npos) {
            // An opening tag that never closes takes the rest of the text with it.
            kept = html.size();
            break;
        }
        // The end of a block is looked for again only past the one found before: a text of
        // opening tags without one reads the rest of the text once, not once per tag.
        if (closeSearchedFrom == AnsiString::npos || closeSearchedFrom > gt + 1 ||
            (close != AnsiString::npos && close < gt + 1)) {
            close = lower.find("</script>", gt + 1);
            closeSearchedFrom = gt + 1;
        }
        kept = next = close == AnsiString::npos ? gt + 1 : close + 9;
    }
    out.append(html, kept, std::string_view::npos);
    return out;
}

// Every byte an escape or entity stands for, in the encoding of the text being decoded.
using CharWriter = std::string (*)(unsigned char win1252);

std::string asWin1252(unsigned char c)
{
    return std::string(1, static_cast<char>(c));
}

std::string asUtf8(unsigned char c)
{
    const char byte = static_cast<char>(c);
    return orv::text::win1252ToUtf8(std::string_view(&byte, 1));
}

AnsiString hexEscape(unsigned code)
{
    return {'%', orv::chars::hexDigitUpper(code >> 4), orv::chars::hexDigitUpper(code)};
}

std::string unescape(std::string_view text, CharWriter write)
{
    std::string out = replaceText(text, "&nbsp;", write(0xA0));
    out = replaceText(out, "&#34;", "\"");
    out = replaceText(out, "&#39;", "'");
    // Digits ("%30".."%39") stay encoded; "%25" goes first, so "%2540" ends as "@".
    const auto asciiRange = [&out](unsigned from, unsigned to) {
        for (unsigned code = from; code <= to; ++code)
            out = replaceText(out, hexEscape(code), std::string(1, static_cast<char>(code)));
    };
    asciiRange(0x20, 0x2F);
    asciiRange(0x3A, 0x40);
    out = replaceText(out, "&lt;", "<");
    out = replaceText(out, "&gt;", ">");
    asciiRange(0x5B, 0x60);
    asciiRange(0x7B, 0x7E);
    out = replaceText(out, "%7F", write(0xA6));
    // ò ù à ì è é, as single bytes and as their UTF-8 pairs.
    static constexpr std::array<std::pair<unsigned char, const char*>, 6> letters = {{
        {0xF2, "%C3%B2"}, {0xF9, "%C3%B9"}, {0xE0, "%C3%A0"}, {0xEC, "%C3%AC"}, {0xE8, "%C3%A8"}, {0xE9, "%C3%A9"}}};
    for (const auto& [letter, pair] : letters)
        out = replaceText(out, hexEscape(letter), write(letter));
    for (const auto& [letter, pair] : letters)
        out = replaceText(out, pair, write(letter));
    return out;
}

struct TidyDocRelease {
    void operator()(TidyDoc doc) const noexcept { tidyRelease(doc); }
};
using TidyDocPtr = std::unique_ptr<std::remove_pointer_t<TidyDoc>, TidyDocRelease>;

// A TidyBuffer freed when it goes.
struct TidyBufferOwner {
    TidyBufferOwner() { tidyBufInit(&buffer); }
    ~TidyBufferOwner() { tidyBufFree(&buffer); }
    TidyBufferOwner(const TidyBufferOwner&) = delete;
    TidyBufferOwner& operator=(const TidyBufferOwner&) = delete;
    TidyBuffer buffer{};
};

// --- What the repair library may be given ---------------------------------------------------------
//
// The repair nests elements as the text opens them, recursing once for every level and walking the
// levels above each one; it opens every FONT left unclosed again inside each block that follows it,
// however the blocks around it closed; and it compares each attribute of a tag with every other one.
// A text is given to it only when a scan of its tags, one pass over its bytes, finds each of these
// within bounds. The scan reads tags as the library's reader does wherever the two could differ in
// the direction that hides work (a quoted value it takes to the end of the text, a comment, a script
// or style that never ends): elsewhere it reads more tags and more depth than the library builds, so
// a body it passes is never deeper nor heavier for the library than it counted.

// Levels of elements open at once, as the elements' tags nest them (the same depth past which an
// answer quotes a received body as its text).
constexpr std::size_t repairDeepest = 500;
// Attributes of one tag, and over the whole text the attributes each tag's are compared with: the
// square of each tag's count, summed, against the bytes of the text.
constexpr std::size_t repairAttributesPerTag = 256;
constexpr std::size_t repairAttributePairsPerByte = 4;
constexpr std::size_t repairAttributePairsFloor = std::size_t{1} << 20;
// FONT elements opened again: the unclosed ones counted at every tag after them, against the bytes
// of the text. An ordinary page leaves a few of them open at most.
constexpr std::size_t repairBytesPerReopenedFont = 16;
constexpr std::size_t repairReopenedFontsFloor = std::size_t{1} << 17;
// The largest text given to the library.
constexpr std::size_t repairLargestText = std::size_t{32} << 20;

constexpr std::size_t longestCountedName = 32;

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowerAsciiChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsTagName(char c)
{
    return orv::chars::isBlank(c) || c == '>' || c == '/' || c == '<';
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that hold nothing: their start tag opens no level.
bool isVoidElement(std::string_view name)
{
    return isOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
                          "input", "isindex", "keygen", "link", "meta", "param", "source", "spacer", "track", "wbr"});
}

// The elements open at a point of the scan, with where each name stands among them.
class OpenElements {
public:
    [[nodiscard]] std::size_t depth() const { return m_names.size(); }

    void open(const std::string& name)
    {
        m_at[name].push_back(m_names.size());
        m_names.push_back(name);
    }

    // Closes the innermost open element of `name` and everything opened inside it; nothing when
    // none is open. Every element is closed at most once, so closing costs what opening did.
    void close(const std::string& name)
    {
        const std::size_t at = innermost(name);
        if (at == none)
            return;
        while (m_names.size() > at) {
            const auto found = m_at.find(m_names.back());
            found->second.pop_back();
            if (found->second.empty())
                m_at.erase(found);
            m_names.pop_back();
        }
    }

    // Closes the innermost open element of one of `names` when it stands inside every open one of
    // `scopes` (a start tag that ends it, as a new paragraph ends the open one).
    void closeWithin(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> scopes)
    {
        std::size_t target = none;
        for (const std::string_view name : names) {
            const std::size_t at = innermost(std::string(name));
            if (at != none && (target == none || at > target))
                target = at;
        }
        if (target == none)
            return;
        for (const std::string_view scope : scopes) {
            const std::size_t at = innermost(std::string(scope));
            if (at != none && at > target)
                return;
        }
        close(m_names[target]);
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    [[nodiscard]] std::size_t innermost(const std::string& name) const
    {
        const auto found = m_at.find(name);
        return found == m_at.end() ? none : found->second.back();
    }

    std::vector<std::string> m_names;
    // Never more entries than open elements, which the depth bound keeps few.
    std::unordered_map<std::string, std::vector<std::size_t>> m_at;
};

// The start tags that end an open element whose end tag may be left out, as a page's parser ends it.
void closeImplied(OpenElements& open, const std::string& name)
{
    if (isOneOf(name, {"address", "article", "aside", "blockquote", "center", "dir", "div", "dl", "fieldset",
                       "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "dd",
                       "dt", "menu", "nav", "ol", "p", "pre", "section", "table", "ul"}))
        open.closeWithin({"p"}, {"table", "td", "th", "caption", "button", "object", "applet", "marquee"});
    if (name == "li")
        open.closeWithin({"li"}, {"ul", "ol", "table", "td", "th"});
    if (name == "dd" || name == "dt")
        open.closeWithin({"dd", "dt"}, {"dl", "table", "td", "th"});
    if (isOneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot"}))
        open.closeWithin({"td", "th"}, {"table"});
    if (isOneOf(name, {"tr", "tbody", "thead", "tfoot"}))
        open.closeWithin({"tr"}, {"table"});
    if (name == "option" || name == "optgroup")
        open.closeWithin({"option"}, {"select"});
}

// Whether the library may be given `html`: its nesting, its attributes and its unclosed FONT
// elements counted in one pass over its bytes, each within its bound.
bool withinRepairBounds(std::string_view html)
{
    if (html.size() > repairLargestText)
        return false;
    const std::size_t pairsAllowed = repairAttributePairsFloor + repairAttributePairsPerByte * html.size();
    const std::size_t reopenedAllowed = repairReopenedFontsFloor + html.size() / repairBytesPerReopenedFont;
    std::size_t pairs = 0;
    std::size_t reopened = 0;
    std::size_t unclosedFonts = 0;
    OpenElements open;
    std::string name;

    // A case-insensitive search for `lowerText` from `from`; the end of the text when absent.
    const auto endOf = [html](std::string_view lowerText, std::size_t from) {
        for (std::size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
            std::size_t i = 0;
            while (i < lowerText.size() && at + i < html.size() && lowerAsciiChar(html[at + i]) == lowerText[i])
                ++i;
            if (i == lowerText.size())
                return at;
        }
        return html.size();
    };

    std::size_t at = html.find('<');
    while (at != std::string_view::npos && at + 1 < html.size()) {
        const char next = html[at + 1];
        if (next == '!') {
            if (html.substr(at, 4) == "<!--") {
                const std::size_t end = html.find("-->", at + 4);
                if (end == std::string_view::npos)
                    break;  // the comment takes the rest of the text
                at = html.find('<', end + 3);
            } else {
                const std::size_t end = html.find('>', at + 2);
                at = end == std::string_view::npos ? end : html.find('<', end + 1);
            }
            continue;
        }
        if (next == '?') {
            const std::size_t end = html.find('>', at + 2);
            at = end == std::string_view::npos ? end : html.find('<', end + 1);
            continue;
        }
        const bool endTag = next == '/';
        const std::size_t nameFrom = at + (endTag ? 2 : 1);
        if (nameFrom >= html.size() || !isAsciiLetter(html[nameFrom])) {
            at = html.find('<', at + 1);  // a "<" that starts no tag is text
            continue;
        }
        name.clear();
        std::size_t i = nameFrom;
        for (; i < html.size() && !endsTagName(html[i]); ++i)
            if (name.size() < longestCountedName)
                name += lowerAsciiChar(html[i]);
        reopened += unclosedFonts;
        if (reopened > reopenedAllowed)
            return false;

        if (endTag) {
            if (name == "font" && unclosedFonts > 0)
                --unclosedFonts;
            open.close(name);
            const std::size_t end = html.find('>', i);
            at = end == std::string_view::npos ? end : html.find('<', end + 1);
            continue;
        }

        // The attributes, up to the ">" that ends the tag.
        std::size_t attributes = 0;
        bool selfClosed = false;
        bool ended = false;
        while (i < html.size()) {
            const char c = html[i];
            if (c == '>') {
                ended = true;
                ++i;
                break;
            }
            if (c == '<') {
                // Read as the start of the next tag, which the library may take it for.
                ended = true;
                break;
            }
            if (orv::chars::isBlank(c) || c == '/') {
                selfClosed = c == '/' && i + 1 < html.size() && html[i + 1] == '>';
                ++i;
                continue;
            }
            selfClosed = false;
            ++attributes;
            if (attributes > repairAttributesPerTag)
                return false;
            while (i < html.size() && !orv::chars::isBlank(html[i]) && html[i] != '=' && html[i] != '>' &&
                   html[i] != '/' && html[i] != '<')
                ++i;
            std::size_t v = i;
            while (v < html.size() && orv::chars::isBlank(html[v]))
                ++v;
            if (v >= html.size() || html[v] != '=')
                continue;
            ++v;
            while (v < html.size() && orv::chars::isBlank(html[v]))
                ++v;
            if (v < html.size() && isQuote(html[v])) {
                const std::size_t quote = html.find(html[v], v + 1);
                i = quote == std::string_view::npos ? html.size() : quote + 1;
            } else {
                // An unquoted value ends where a new tag could begin.
                while (v < html.size() && !orv::chars::isBlank(html[v]) && html[v] != '>' && html[v] != '<')
                    ++v;
                i = v;
            }
        }
        pairs += attributes * attributes;
        if (pairs > pairsAllowed)
            return false;
        if (!ended)
            break;

        if (name == "script" || name == "style") {
            // Raw text up to its own end tag, which the library looks for alone.
            const std::size_t end = endOf(name == "script" ? "</script" : "</style", i);
            at = end == html.size() ? std::string_view::npos : end;
            continue;
        }
        closeImplied(open, name);
        if (!selfClosed && !isVoidElement(name)) {
            open.open(name);
            if (open.depth() > repairDeepest)
                return false;
            if (name == "font")
                ++unclosedFonts;
        }
        at = html.find('<', i);
    }
    return true;
}

bool tidyApplies(std::string_view charSet)
{
    if (trim(charSet).empty() || !orv::mime::IsKnownCharset(charSet))
        return true;
    const std::string_view name = orv::mime::FindCharset(charSet).Name;
    return name == "US-ASCII" || name == "ISO-8859-1" || name == "WINDOWS-1252";
}

} // namespace

bool IsHTMLText(std::string_view text)
{
    const AnsiString t = upper1252(trim(text));
    if (t.empty() || t.front() != '<')
        return false;
    for (const std::string_view tag : {"<HTML", "</HTML", "<BODY", "</BODY", "<!DOCTYPE HTML"})
        if (t.find(tag) != AnsiString::npos)
            return true;
    return false;
}

AnsiString ExtractCharset(std::string_view text)
{
    static constexpr std::string_view key = "CHARSET=";
    const std::size_t at = upper1252(text).find(key);
    if (at == AnsiString::npos || text.size() - (at + key.size()) < 2)
        return {};
    std::string_view value = text.substr(at + key.size());
    if (isQuote(value.front())) {
        value.remove_prefix(1);
        return AnsiString(value.substr(0, value.find_first_of("\"'")));
    }
    return AnsiString(value.substr(0, value.find_first_of(" \"'")));
}

TArImg ListHtmlImages(std::string_view html, TImgDuplicates duplicates, TImgContentIDs contentIDs)
{
    return listImages(html, duplicates, contentIDs).images;
}

AnsiString CleanHTML(std::string_view html)
{
    if (html.empty())
        return {};
    AnsiString out = removeScriptBlocks(html);

    // References to parts of a saved web archive and to local files become plain paths, which the
    // viewer and the editor can show.
    // Each is rewritten where it stands, the text copied once around them.
    const ImageListing listing = listImages(out, TImgDuplicates::Keep, TImgContentIDs::Without);
    AnsiString rewritten;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < listing.images.size(); ++i) {
        const AnsiString& source = listing.images[i].ImgSrc;
        AnsiString reference;
        if (containsText(source, "mhtml:mid:"))
            reference = replaceText(source, "mhtml:mid:", "");
        else if (orv::chars::startsWithText1252(source, "file://"))
            reference = source.substr(7);
        else
            continue;
        const std::size_t at = listing.offsets[i];
        rewritten.append(out, copied, at - copied);
        rewritten += reference;
        copied = at + source.size();
    }
    if (copied > 0) {
        rewritten.append(out, copied, AnsiString::npos);
        out = std::move(rewritten);
    }

    // Office's VML markup, which the editor cannot render and would keep sending along.
    for (const std::string_view office :
         {"xmlns:v=\"urn:schemas-microsoft-com:vml\"", "xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
          "xmlns:w=\"urn:schemas-microsoft-com:office:word\"",
          "xmlns:st1=\"urn:schemas-microsoft-com:office:smarttags\"", ".shape {behavior:url(#default#VML);}"})
        out = replaceText(out, office, "");
    return out;
}

bool TidyHTML(std::string_view charSet, AnsiString& html, AnsiString& errorText)
{
    errorText.clear();
    if (!tidyApplies(charSet))
        return true;
    if (!withinRepairBounds(html))
        return false;

    TidyDocPtr doc(tidyCreate());
    if (!doc)
        return true;
    TidyBufferOwner errors;
    TidyBufferOwner input;
    TidyBufferOwner output;
    // Diagnostics go to a buffer: the library would print them on standard error.
    if (tidySetErrorBuffer(doc.get(), &errors.buffer) < 0)
        return true;
    // Windows-1252 in and out keeps every byte of Latin-1 and Windows-1252 text as it was (the
    // library's own default, UTF-8, would garble them); CR LF is how every stored text ends its lines.
    // The library's mark (a "generator" meta naming it and its version) would otherwise go out in
    // every message written from the cleaned text.
    if (!tidyOptSetBool(doc.get(), TidyForceOutput, yes) || !tidyOptSetBool(doc.get(), TidyDropPropAttrs, yes) ||
        !tidyOptSetBool(doc.get(), TidyMark, no) ||
        tidySetInCharEncoding(doc.get(), "win1252") != 0 || tidySetOutCharEncoding(doc.get(), "win1252") != 0 ||
        !tidyOptSetValue(doc.get(), TidyNewline, "CRLF"))
        return true;

    tidyBufAppend(&input.buffer, const_cast<char*>(html.data()), static_cast<uint>(html.size()));
    if (tidyParseBuffer(doc.get(), &input.buffer) < 0 || tidyCleanAndRepair(doc.get()) < 0 ||
        tidySaveBuffer(doc.get(), &output.buffer) < 0)
        return true;

    AnsiString result;
    if (output.buffer.bp != nullptr)
        result.assign(reinterpret_cast<const char*>(output.buffer.bp), output.buffer.size);
    // A lone line break is what the library writes for nothing at all.
    if (result.size() < 3 && !result.empty() && (result.front() == '\r' || result.front() == '\n'))
        result.clear();
    html = std::move(result);
    return true;
}

AnsiString EscapeHtmlText(std::string_view text)
{
    AnsiString out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

AnsiString UnescapeHtmlUrl(std::string_view text)
{
    return unescape(text, asWin1252);
}

std::string UnescapeHtmlUrlUtf8(std::string_view text)
{
    return unescape(text, asUtf8);
}

std::span<const THtmlNamedReference> HtmlNamedReferences() noexcept
{
    static constexpr THtmlNamedReference references[] = {
        {u"quot", 0x22}, {u"amp", 0x26}, {u"apos", 0x27}, {u"lt", 0x3C}, {u"gt", 0x3E},
        {u"nbsp", 0xA0}, {u"iexcl", 0xA1}, {u"cent", 0xA2}, {u"pound", 0xA3}, {u"curren", 0xA4},
        {u"yen", 0xA5}, {u"brvbar", 0xA6}, {u"sect", 0xA7}, {u"uml", 0xA8}, {u"copy", 0xA9},
        {u"ordf", 0xAA}, {u"laquo", 0xAB}, {u"not", 0xAC}, {u"shy", 0xAD}, {u"reg", 0xAE},
        {u"macr", 0xAF}, {u"deg", 0xB0}, {u"plusmn", 0xB1}, {u"sup2", 0xB2}, {u"sup3", 0xB3},
        {u"acute", 0xB4}, {u"micro", 0xB5}, {u"para", 0xB6}, {u"middot", 0xB7}, {u"cedil", 0xB8},
        {u"sup1", 0xB9}, {u"ordm", 0xBA}, {u"raquo", 0xBB}, {u"frac14", 0xBC}, {u"frac12", 0xBD},
        {u"frac34", 0xBE}, {u"iquest", 0xBF}, {u"Agrave", 0xC0}, {u"Aacute", 0xC1}, {u"Acirc", 0xC2},
        {u"Atilde", 0xC3}, {u"Auml", 0xC4}, {u"Aring", 0xC5}, {u"AElig", 0xC6}, {u"Ccedil", 0xC7},
        {u"Egrave", 0xC8}, {u"Eacute", 0xC9}, {u"Ecirc", 0xCA}, {u"Euml", 0xCB}, {u"Igrave", 0xCC},
        {u"Iacute", 0xCD}, {u"Icirc", 0xCE}, {u"Iuml", 0xCF}, {u"ETH", 0xD0}, {u"Ntilde", 0xD1},
        {u"Ograve", 0xD2}, {u"Oacute", 0xD3}, {u"Ocirc", 0xD4}, {u"Otilde", 0xD5}, {u"Ouml", 0xD6},
        {u"times", 0xD7}, {u"Oslash", 0xD8}, {u"Ugrave", 0xD9}, {u"Uacute", 0xDA}, {u"Ucirc", 0xDB},
        {u"Uuml", 0xDC}, {u"Yacute", 0xDD}, {u"THORN", 0xDE}, {u"szlig", 0xDF}, {u"agrave", 0xE0},
        {u"aacute", 0xE1}, {u"acirc", 0xE2}, {u"atilde", 0xE3}, {u"auml", 0xE4}, {u"aring", 0xE5},
        {u"aelig", 0xE6}, {u"ccedil", 0xE7}, {u"egrave", 0xE8}, {u"eacute", 0xE9}, {u"ecirc", 0xEA},
        {u"euml", 0xEB}, {u"igrave", 0xEC}, {u"iacute", 0xED}, {u"icirc", 0xEE}, {u"iuml", 0xEF},
        {u"eth", 0xF0}, {u"ntilde", 0xF1}, {u"ograve", 0xF2}, {u"oacute", 0xF3}, {u"ocirc", 0xF4},
        {u"otilde", 0xF5}, {u"ouml", 0xF6}, {u"divide", 0xF7}, {u"oslash", 0xF8}, {u"ugrave", 0xF9},
        {u"uacute", 0xFA}, {u"ucirc", 0xFB}, {u"uuml", 0xFC}, {u"yacute", 0xFD}, {u"thorn", 0xFE},
        {u"yuml", 0xFF}, {u"OElig", 0x152}, {u"oelig", 0x153}, {u"Scaron", 0x160}, {u"scaron", 0x161},
        {u"Yuml", 0x178}, {u"fnof", 0x192}, {u"circ", 0x2C6}, {u"tilde", 0x2DC}, {u"ensp", 0x2002},
        {u"emsp", 0x2003}, {u"thinsp", 0x2009}, {u"zwnj", 0x200C}, {u"zwj", 0x200D}, {u"lrm", 0x200E},
        {u"rlm", 0x200F}, {u"ndash", 0x2013}, {u"mdash", 0x2014}, {u"lsquo", 0x2018}, {u"rsquo", 0x2019},
        {u"sbquo", 0x201A}, {u"ldquo", 0x201C}, {u"rdquo", 0x201D}, {u"bdquo", 0x201E}, {u"dagger", 0x2020},
        {u"Dagger", 0x2021}, {u"bull", 0x2022}, {u"hellip", 0x2026}, {u"permil", 0x2030}, {u"lsaquo", 0x2039},
        {u"rsaquo", 0x203A}, {u"euro", 0x20AC}, {u"trade", 0x2122},
    };
    return references;
}
