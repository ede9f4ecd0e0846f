#include "StyleSheetScope.h"

#include "TextChars.h"

#include <algorithm>
#include <optional>
#include <string>

using orv::chars::sameTextAscii;
// CSS separates with space, TAB, line ends and form feed; the other control bytes cannot stand in a
// valid sheet, so the shared blank test (every byte up to 0x20) changes nothing a browser applies.

namespace {

// How deep @media and @supports blocks are followed into each other; deeper ones are left out,
// which bounds the recursion whatever a message holds.
constexpr int maxNesting = 8;

// A character of a name (letters, digits, "-", "_"; every byte of a non-ASCII character).
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

bool startsAt(std::string_view text, std::size_t at, std::string_view needle)
{
    return text.substr(at, needle.size()) == needle;
}

bool isCommentAt(std::string_view text, std::size_t at)
{
    return startsAt(text, at, "/*");
}

// Where the piece of text that starts at `at` ends: a string (up to its closing quote, or before
// the line break that ends it unclosed, as a page reads it), a comment, an escaped character, or
// else one character.
std::size_t unitEnd(std::string_view text, std::size_t at)
{
    const char c = text[at];
    if (c == '\\')
        return std::min(at + 2, text.size());
    if (c == '"' || c == '\'') {
        std::size_t i = at + 1;
        while (i < text.size()) {
            if (text[i] == c)
                return i + 1;
            if (text[i] == '\n' || text[i] == '\r' || text[i] == '\f')
                return i;
            i += text[i] == '\\' ? 2 : 1;
        }
        return text.size();
    }
    if (isCommentAt(text, at)) {
        const std::size_t close = text.find("*/", at + 2);
        return close == std::string_view::npos ? text.size() : close + 2;
    }
    return at + 1;
}

// From `from`, the first of the characters `stops` that stands outside every bracket, string and
// comment; the end of the text when there is none. Brackets nest as a page nests them: an opening
// one waits for its own closing one, and other closing ones inside it count for nothing.
std::size_t findOutside(std::string_view text, std::size_t from, std::string_view stops)
{
    std::string closers;
    std::size_t i = from;
    while (i < text.size()) {
        const char c = text[i];
        if (closers.empty() && stops.find(c) != std::string_view::npos)
            return i;
        if (c == '(')
            closers.push_back(')');
        else if (c == '[')
            closers.push_back(']');
        else if (c == '{')
            closers.push_back('}');
        else if (!closers.empty() && c == closers.back())
            closers.pop_back();
        i = unitEnd(text, i);
    }
    return text.size();
}

AnsiString withoutComments(std::string_view text)
{
    AnsiString out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = unitEnd(text, i);
        if (!isCommentAt(text, i))
            out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// A compound selector standing for the message's own document ("html", "body", ":root", with
// whatever classes or states follow): what follows that name. Nothing for any other compound.
std::optional<std::string_view> documentCompound(std::string_view compound)
{
    if (compound.size() >= 5 && compound[0] == ':' && sameTextAscii(compound.substr(1, 4), "root")
        && (compound.size() == 5 || (!isNameChar(compound[5]) && compound[5] != '(')))
        return compound.substr(5);
    std::size_t n = 0;
    while (n < compound.size() && isNameChar(compound[n]))
        ++n;
    const std::string_view name = compound.substr(0, n);
    if (!sameTextAscii(name, "html") && !sameTextAscii(name, "body"))
        return std::nullopt;
    if (n < compound.size() && compound[n] == '|')   // a name of another namespace
        return std::nullopt;
    return compound.substr(n);
}

// One selector limited to the element `scope` ("#id"). Leading compounds of the document become
// the element itself, joined to the rest as they were (a child stays a child); one followed by a
// sibling combinator is left as it is, below the element, where it matches nothing, as the
// document has no siblings.
AnsiString scopeSelector(std::string_view selector, const AnsiString& scope)
{
    std::string_view rest = selector;
    std::optional<std::string_view> document;
    bool child = false;
    while (!rest.empty()) {
        const std::size_t end = findOutside(rest, 0, " \t\r\n\f>+~");
        const std::optional<std::string_view> own = documentCompound(rest.substr(0, end));
        if (!own)
            break;
        std::size_t next = end;
        while (next < rest.size() && orv::chars::isBlank(rest[next]))
            ++next;
        char combinator = ' ';
        if (next < rest.size() && (rest[next] == '>' || rest[next] == '+' || rest[next] == '~')) {
            combinator = rest[next];
            ++next;
            while (next < rest.size() && orv::chars::isBlank(rest[next]))
                ++next;
        }
        if (combinator == '+' || combinator == '~')
            break;
        document = own;
        child = combinator == '>';
        rest = rest.substr(next);
    }
    if (!document)
        return scope + " " + AnsiString(selector);
    AnsiString out = scope + AnsiString(*document);
    if (!rest.empty())
        out += (child ? " > " : " ") + AnsiString(rest);
    return out;
}

// Every selector of a rule's list limited to `scope`; empty when the list is one a page refuses (an
// empty entry, an entry starting with a combinator), which leaves the rule out.
AnsiString scopeSelectorList(std::string_view list, const AnsiString& scope)
{
    AnsiString out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = findOutside(list, from, ",");
        const std::string_view one = orv::chars::trimBlanks(list.substr(from, comma - from));
        if (one.empty() || one.front() == '>' || one.front() == '+' || one.front() == '~')
            return {};
        if (!out.empty())
            out += ", ";
        out += scopeSelector(one, scope);
        if (comma >= list.size())
            return out;
        from = comma + 1;
    }
}

// A closing bracket of a block at the outermost level of a prelude (left over from a broken rule
// before it): a page then drops the rule that follows.
bool holdsStrayClose(std::string_view prelude)
{
    return findOutside(prelude, 0, "}") < prelude.size();
}

void scopeRules(std::string_view css, const AnsiString& scope, int depth, AnsiString& out)
{
    std::size_t i = 0;
    while (i < css.size()) {
        if (orv::chars::isBlank(css[i])) {
            ++i;
            continue;
        }
        if (isCommentAt(css, i)) {
            i = unitEnd(css, i);
            continue;
        }
        if (startsAt(css, i, "<!--")) {
            i += 4;
            continue;
        }
        if (startsAt(css, i, "-->")) {
            i += 3;
            continue;
        }
        const bool atRule = css[i] == '@';
        std::size_t nameEnd = i + 1;
        while (atRule && nameEnd < css.size() && isNameChar(css[nameEnd]))
            ++nameEnd;
        const std::size_t preludeEnd = findOutside(css, atRule ? nameEnd : i, atRule ? "{;" : "{");
        if (preludeEnd >= css.size())
            return;   // a prelude without its block: nothing to keep
        if (css[preludeEnd] == ';') {
            i = preludeEnd + 1;
            continue;
        }
        const std::size_t blockEnd = findOutside(css, preludeEnd + 1, "}");
        const std::string_view prelude = css.substr(i, preludeEnd - i);
        const std::string_view block = css.substr(preludeEnd + 1, blockEnd - (preludeEnd + 1));
        const std::string_view atName = css.substr(i + 1, nameEnd - (i + 1));
        i = std::min(blockEnd + 1, css.size());
        if (holdsStrayClose(prelude))
            continue;
        if (!atRule) {
            const AnsiString selectors = scopeSelectorList(withoutComments(prelude), scope);
            if (!selectors.empty())
                out += selectors + "{" + AnsiString(block) + "}\r\n";
            continue;
        }
        if ((sameTextAscii(atName, "media") || sameTextAscii(atName, "supports")) && depth < maxNesting) {
            out += "@" + AnsiString(atName) + withoutComments(prelude.substr(1 + atName.size())) + "{\r\n";
            scopeRules(block, scope, depth + 1, out);
            out += "}\r\n";
        }
    }
}

} // namespace

AnsiString ScopeStyleSheet(std::string_view css, std::string_view scopeId, std::string_view /*media*/)
{
    AnsiString scoped;
    scopeRules(css, "#" + AnsiString(scopeId), 0, scoped);
    AnsiString out;
    out.reserve(scoped.size());
    for (std::size_t i = 0; i < scoped.size(); ++i) {
        out += scoped[i];
        if (scoped[i] == '<' && i + 1 < scoped.size() && scoped[i + 1] == '/')
            out += '\\';
    }
    return out;
}

bool SheetStaysInScope(std::string_view /*css*/, std::string_view /*scopeId*/)
{
    return false;   // placeholder until the sheet parser is in
}
