#include "StyleSheetScope.h"

#include "CssSyntax.h"
#include "TextChars.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::cssscope {
namespace {

using namespace orv::css;

void appendHexEscape(AnsiString& out, CodePoint c)
{
    out += '\\';
    char digits[8];
    int n = 0;
    do {
        digits[n++] = orv::chars::hexDigitUpper(c);
        c >>= 4;
    } while (c != 0);
    while (n > 0)
        out += digits[--n];
    out += ' ';   // ends the escape, whatever follows
}

enum class NameKind { Identifier, Name };

// A name written so that it reads back as the same identifier (or, for a hash that is no
// identifier, the same name): what is not a name character is escaped, "<" and controls as hex.
void appendName(AnsiString& out, std::string_view v, NameKind kind)
{
    const bool identifier = kind == NameKind::Identifier;
    CodePoint first = 0;
    std::size_t index = 0;
    for (std::size_t i = 0; i < v.size(); ++index) {
        const CodePoint c = nextPoint(v, i);
        if (index == 0)
            first = c;
        if (c >= rawByte) {
            out += static_cast<char>(c - rawByte);
        } else if (c >= 0x80 || c < 0x20 || c == 0x7F || c == '<') {
            appendHexEscape(out, c);
        } else if (identifier && isDigit(c) && (index == 0 || (index == 1 && first == '-'))) {
            appendHexEscape(out, c);
        } else if (identifier && c == '-' && v.size() == 1) {
            out += "\\-";
        } else if (isNameChar(c)) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>(c);
        }
    }
}

// A string or url value: the characters that would end or change it escaped, "<" too.
void appendQuoted(AnsiString& out, std::string_view v, bool url)
{
    for (std::size_t i = 0; i < v.size();) {
        const CodePoint c = nextPoint(v, i);
        if (c >= rawByte) {
            out += static_cast<char>(c - rawByte);
        } else if (c >= 0x80 || c < 0x20 || c == 0x7F || c == '<'
                   || (url && (c == ' ' || c == '"' || c == '\'' || c == '(' || c == ')'))) {
            appendHexEscape(out, c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Writes tokens back as text. Two tokens that would run together into another one when written
// side by side (an identifier and a number, "/" and "*") get an empty comment between them.
class Writer {
public:
    Writer(const Sheet& s, AnsiString& out) : m_s(s), m_out(out) {}

    // Text of our own (brackets of rules, separators): nothing runs together with it.
    void text(std::string_view t)
    {
        m_out += t;
        m_last = Last::Other;
    }
    // The scope element's id selector, which ends with a name.
    void scope(const AnsiString& id)
    {
        m_out += id;
        m_last = Last::Name;
    }
    void identifier(const Token& t)
    {
        appendName(m_out, m_s.value(t), NameKind::Identifier);
        m_last = Last::Name;
    }

    // The component values [from, to): blocks left open at the end of the sheet are closed.
    void tokens(std::uint32_t from, std::uint32_t to)
    {
        std::string closers;
        for (std::uint32_t i = from; i < to; ++i) {
            const Token& t = m_s[i];
            separate(i);
            const std::string_view v = m_s.value(t);
            switch (t.type) {
            case Tok::Ident:
                appendName(m_out, v, NameKind::Identifier);
                break;
            case Tok::Function:
                appendName(m_out, v, NameKind::Identifier);
                m_out += '(';
                break;
            case Tok::AtKeyword:
                m_out += '@';
                appendName(m_out, v, NameKind::Identifier);
                break;
            case Tok::Hash:
                m_out += '#';
                appendName(m_out, v, t.idHash ? NameKind::Identifier : NameKind::Name);
                break;
            case Tok::String:
                m_out += '"';
                appendQuoted(m_out, v, false);
                m_out += '"';
                break;
            case Tok::Url:
                m_out += "url(";
                appendQuoted(m_out, v, true);
                m_out += ')';
                break;
            case Tok::Delim:
                m_out += static_cast<char>(v[0]);
                if (v[0] == '\\')
                    m_out += '\n';   // as it stood: before a line end, or it would escape what follows
                break;
            case Tok::Number:
            case Tok::Percentage:
                m_out += v;
                if (t.type == Tok::Percentage)
                    m_out += '%';
                break;
            case Tok::Dimension:
                m_out += v.substr(0, t.match);
                appendUnit(v.substr(t.match));
                break;
            case Tok::Whitespace: m_out += ' '; break;
            case Tok::Colon: m_out += ':'; break;
            case Tok::Semicolon: m_out += ';'; break;
            case Tok::Comma: m_out += ','; break;
            case Tok::OpenSquare: m_out += '['; break;
            case Tok::CloseSquare: m_out += ']'; break;
            case Tok::OpenParen: m_out += '('; break;
            case Tok::CloseParen: m_out += ')'; break;
            case Tok::OpenCurly: m_out += '{'; break;
            case Tok::CloseCurly: m_out += '}'; break;
            case Tok::BadString:
            case Tok::BadUrl:
            case Tok::Cdo:
            case Tok::Cdc:
                break;   // refused by isClean before anything is written
            }
            m_last = lastOf(i);
            if (Sheet::opens(t.type) && t.match == none)
                closers += t.type == Tok::OpenSquare ? ']' : t.type == Tok::OpenCurly ? '}' : ')';
        }
        for (auto c = closers.rbegin(); c != closers.rend(); ++c)
            text(std::string_view(&*c, 1));
    }

private:
    enum class Last { Other, Name, Number, Hash, At, DotOrPlus, Minus, Slash, Less };

    Last lastOf(std::uint32_t i) const
    {
        const Token& t = m_s[i];
        switch (t.type) {
        case Tok::Ident:
        case Tok::AtKeyword:
        case Tok::Hash:
        case Tok::Dimension:
            return Last::Name;
        case Tok::Number:
            return Last::Number;
        case Tok::Delim:
            switch (m_s.value(t)[0]) {
            case '#': return Last::Hash;
            case '@': return Last::At;
            case '.':
            case '+': return Last::DotOrPlus;
            case '-': return Last::Minus;
            case '/': return Last::Slash;
            case '<': return Last::Less;
            default: return Last::Other;
            }
        default:
            return Last::Other;
        }
    }

    void separate(std::uint32_t i)
    {
        const Token& t = m_s[i];
        const bool numeric = t.type == Tok::Number || t.type == Tok::Percentage || t.type == Tok::Dimension;
        // The first character the token is written with, as far as running together goes (an
        // identifier starts with a name character or an escape).
        char first = 0;
        switch (t.type) {
        case Tok::Ident:
        case Tok::Function:
        case Tok::Url: first = 'a'; break;
        case Tok::Cdc: first = '-'; break;
        case Tok::OpenParen: first = '('; break;
        case Tok::Number:
        case Tok::Percentage:
        case Tok::Dimension:
        case Tok::Delim: first = m_s.value(t)[0]; break;
        default: break;
        }
        const bool startsName = first == '\\' || (first != 0 && isNameChar(static_cast<unsigned char>(first)));
        bool comment = false;
        switch (m_last) {
        case Last::Name:
            comment = startsName || first == '(';
            break;
        case Last::Minus:
            comment = startsName || (numeric && first == '.');
            break;
        case Last::Number:
            comment = startsName || first == '.' || first == '%';
            break;
        case Last::Hash:
        case Last::At:
            comment = startsName;
            break;
        case Last::DotOrPlus:
            comment = numeric && (first == '.' || isDigit(static_cast<unsigned char>(first)));
            break;
        case Last::Slash:
            comment = first == '*';
            break;
        case Last::Less:
            // "<" before "/" or "!" is refused by isClean; a space keeps it apart should one come.
            if (first == '/' || first == '!')
                m_out += ' ';
            break;
        case Last::Other:
            break;
        }
        if (comment)
            m_out += "/**/";
    }

    // A unit is an identifier, except that a leading "e" before a digit would read as an exponent.
    void appendUnit(std::string_view v)
    {
        std::size_t i = 0;
        const CodePoint e = nextPoint(v, i);
        std::size_t k = i;
        const CodePoint second = k < v.size() ? nextPoint(v, k) : endOfText;
        const CodePoint third = k < v.size() ? nextPoint(v, k) : endOfText;
        if ((e == 'e' || e == 'E') && (isDigit(second) || ((second == '+' || second == '-') && isDigit(third)))) {
            appendHexEscape(m_out, e);
            while (i < v.size()) {   // the rest no longer starts the name
                const CodePoint c = nextPoint(v, i);
                if (c >= rawByte)
                    m_out += static_cast<char>(c - rawByte);
                else if (c < 0x80 && isNameChar(c))
                    m_out += static_cast<char>(c);
                else
                    appendHexEscape(m_out, c);
            }
            return;
        }
        appendName(m_out, v, NameKind::Identifier);
    }

    const Sheet& m_s;
    AnsiString& m_out;
    Last m_last = Last::Other;
};

const char* combinatorText(char c)
{
    switch (c) {
    case '>': return " > ";
    case '+': return " + ";
    case '~': return " ~ ";
    default: return " ";
    }
}

// ---- Rules -----------------------------------------------------------------------------------

class Scoper {
public:
    Scoper(const Sheet& s, const AnsiString& scope, AnsiString& out) : m_s(s), m_scope(scope), m_out(out), m_w(s, out) {}

    // The rules of [from, to): a whole sheet (`top`) or the contents of @media or @supports.
    void rules(std::uint32_t from, std::uint32_t to, int depth, bool top)
    {
        std::uint32_t i = from;
        while (i < to) {
            const Tok t = m_s[i].type;
            if (t == Tok::Whitespace || (top && (t == Tok::Cdo || t == Tok::Cdc)))
                ++i;
            else if (t == Tok::AtKeyword)
                i = atRule(i, to, depth);
            else
                i = qualifiedRule(i, to);
        }
    }

    // A media query list, each query a page cannot read written "not all"; false when no query
    // can match (nothing to write then). An empty list is written as nothing.
    bool mediaList(std::uint32_t from, std::uint32_t to)
    {
        const std::uint32_t a = m_s.skipWhitespace(from, to);
        if (a >= to)
            return true;
        bool any = false;
        bool first = true;
        std::vector<Range> queries;
        splitList(m_s, a, to, queries);
        for (const Range q : queries) {
            if (!first)
                m_w.text(", ");
            first = false;
            if (q.from < q.to && holdsOnlyConditions(q, false)) {
                m_w.tokens(q.from, q.to);
                any = true;
            } else {
                m_w.text("not all");
            }
        }
        return any;
    }

private:
    // Names, brackets and functions at the top level (no other token), each clean inside.
    bool holdsOnlyConditions(Range r, bool supports) const
    {
        if (!isClean(m_s, r.from, r.to))
            return false;
        for (std::uint32_t i = r.from; i < r.to; i = m_s.end(i)) {
            const Tok t = m_s[i].type;
            if (t != Tok::Ident && t != Tok::Whitespace && t != Tok::OpenParen && t != Tok::Function)
                return false;
            if (supports && t == Tok::Ident && !(m_s.valueIs(i, "not") || m_s.valueIs(i, "and") || m_s.valueIs(i, "or")))
                return false;
        }
        return true;
    }

    std::uint32_t atRule(std::uint32_t i, std::uint32_t to, int depth)
    {
        const std::uint32_t name = i;
        std::uint32_t k = i + 1;
        while (k < to && !m_s.is(k, Tok::Semicolon) && !m_s.is(k, Tok::OpenCurly))
            k = m_s.end(k);
        if (k >= to)
            return to;
        const std::uint32_t next = m_s.end(k);
        const bool media = m_s.valueIs(name, "media");
        const bool supports = m_s.valueIs(name, "supports");
        if (m_s.is(k, Tok::Semicolon) || !(media || supports) || depth >= maxNesting)
            return next;
        const std::size_t mark = m_out.size();
        m_w.text("@");
        m_w.identifier(m_s[name]);
        m_w.text(" ");
        const std::uint32_t a = m_s.skipWhitespace(i + 1, k);
        const std::uint32_t b = m_s.trimEnd(a, k);
        bool keep = true;
        if (media) {
            keep = mediaList(a, b);
        } else {
            keep = a < b && holdsOnlyConditions({a, b}, true);
            if (keep)
                m_w.tokens(a, b);
        }
        if (!keep) {   // a condition no page can meet: the rules inside never apply
            m_out.resize(mark);
            return next;
        }
        m_w.text("{\r\n");
        rules(k + 1, m_s.contentEnd(k), depth + 1, false);
        m_w.text("}\r\n");
        return next;
    }

    std::uint32_t qualifiedRule(std::uint32_t i, std::uint32_t to)
    {
        const std::uint32_t prelude = i;
        while (i < to && !m_s.is(i, Tok::OpenCurly))
            i = m_s.end(i);
        if (i >= to)
            return to;   // a selector without its block
        const std::uint32_t block = i;
        const std::size_t mark = m_out.size();
        if (!selectors(prelude, block)) {
            m_out.resize(mark);
            m_w.text("");
            return m_s.end(block);
        }
        m_w.text("{");
        declarations(block + 1, m_s.contentEnd(block));
        m_w.text("}\r\n");
        return m_s.end(block);
    }

    // The selector list [from, to) limited to the scope; false when a page refuses the list or
    // none of its selectors stays inside.
    bool selectors(std::uint32_t from, std::uint32_t to)
    {
        if (!isClean(m_s, from, to))
            return false;
        splitList(m_s, from, to, m_list);
        for (const Range r : m_list)
            if (r.from >= r.to || !parseComplex(m_s, r.from, r.to, m_complex))
                return false;
        bool any = false;
        for (const Range r : m_list) {
            (void)parseComplex(m_s, r.from, r.to, m_complex);
            const std::size_t mark = m_out.size();
            if (any)
                m_w.text(", ");
            if (writeScoped(m_complex))
                any = true;
            else
                m_out.resize(mark);
        }
        return any;
    }

    bool writeScoped(const Complex& c)
    {
        const std::size_t n = c.compounds.size();
        std::size_t lead = 0;   // the leading compounds that stand for the document
        while (lead < n && c.compounds[lead].document == Document::Yes
               && (lead == 0 || c.combinators[lead - 1] == ' ' || c.combinators[lead - 1] == '>'))
            ++lead;
        for (std::size_t k = lead; k < n; ++k)
            if (c.compounds[k].document != Document::No)
                return false;   // the document further on, or a root that is no element of it
        if (lead > 0 && lead < n && c.combinators[lead - 1] != ' ' && c.combinators[lead - 1] != '>')
            return false;   // a sibling of the document: nothing inside the quote
        m_w.scope(m_scope);
        for (std::size_t k = 0; k < lead; ++k)
            for (std::size_t r = c.compounds[k].restFrom; r < c.compounds[k].restTo; ++r)
                m_w.tokens(c.rest[r].from, c.rest[r].to);
        for (std::size_t k = lead; k < n; ++k) {
            m_w.text(k == 0 ? " " : combinatorText(c.combinators[k - 1]));
            m_w.tokens(c.compounds[k].tokens.from, c.compounds[k].tokens.to);
        }
        return true;
    }

    // The declarations of a style rule's block; at-rules and nested rules in it are left out.
    void declarations(std::uint32_t from, std::uint32_t to)
    {
        bool first = true;
        std::uint32_t i = from;
        while (i < to) {
            const Tok t = m_s[i].type;
            if (t == Tok::Whitespace || t == Tok::Semicolon) {
                ++i;
                continue;
            }
            std::uint32_t end = i;
            while (end < to && !m_s.is(end, Tok::Semicolon) && !(t == Tok::AtKeyword && m_s.is(end, Tok::OpenCurly)))
                end = m_s.end(end);
            if (t == Tok::AtKeyword && end < to && m_s.is(end, Tok::OpenCurly))
                end = m_s.end(end);
            if (t == Tok::Ident && declaration(i, end, first))
                first = false;
            i = end;
        }
    }

    bool declaration(std::uint32_t from, std::uint32_t to, bool first)
    {
        const std::uint32_t colon = m_s.skipWhitespace(from + 1, to);
        if (colon >= to || !m_s.is(colon, Tok::Colon))
            return false;
        const std::uint32_t a = m_s.skipWhitespace(colon + 1, to);
        // The last two values at the top level of the value (a block left open at the end of the
        // sheet holds what follows it, "!important" included).
        std::uint32_t last = none;
        std::uint32_t beforeLast = none;
        for (std::uint32_t i = a; i < to; i = m_s.end(i)) {
            if (!m_s.is(i, Tok::Whitespace)) {
                beforeLast = last;
                last = i;
            }
        }
        std::uint32_t b = last == none ? a : std::min(m_s.end(last), to);
        const bool important = beforeLast != none && m_s.is(last, Tok::Ident) && m_s.valueIs(last, "important")
            && m_s.isDelim(beforeLast, '!');
        if (important)
            b = m_s.trimEnd(a, beforeLast);
        if (!isClean(m_s, a, b))
            return false;
        if (!first)
            m_w.text(";");
        m_w.identifier(m_s[from]);
        m_w.text(":");
        m_w.tokens(a, b);
        if (important)
            m_w.text(" !important");
        return true;
    }

    const Sheet& m_s;
    const AnsiString& m_scope;
    AnsiString& m_out;
    Writer m_w;
    std::vector<Range> m_list;
    Complex m_complex;
};

// "#" and the scope id written as an identifier.
AnsiString scopeSelectorText(std::string_view scopeId)
{
    AnsiString out = "#";
    appendName(out, valueOfText(scopeId), NameKind::Identifier);
    return out;
}

} // namespace
} // namespace orv::cssscope

AnsiString ScopeStyleSheet(std::string_view css, std::string_view scopeId, std::string_view media)
{
    using namespace orv::cssscope;
    using namespace orv::css;
    if (scopeId.empty() || css.size() > maxSheet || media.size() > maxSheet)
        return {};
    const AnsiString scope = scopeSelectorText(scopeId);
    AnsiString out;
    out.reserve(css.size() + css.size() / 4);
    bool wrapped = false;
    if (!media.empty()) {
        Sheet list(media);
        list.readAll();
        Scoper mediaWriter(list, scope, out);
        out = "@media ";
        if (!mediaWriter.mediaList(0, list.size()))
            return {};   // no query of the list can match: the sheet applies to nothing
        wrapped = out.size() > 7;
        if (wrapped)
            out += "{\r\n";
        else
            out.clear();
    }
    const std::size_t header = out.size();
    Sheet sheet(css);
    Scoper scoper(sheet, scope, out);
    while (sheet.nextRule())
        scoper.rules(0, sheet.size(), 0, true);
    if (out.size() == header)
        return {};
    if (wrapped)
        out += "}\r\n";
    return out;
}
