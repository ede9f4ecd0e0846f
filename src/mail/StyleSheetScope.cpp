#include "StyleSheetScope.h"

#include "TextChars.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using orv::chars::hexDigitValue;
using orv::chars::isDigitAscii;

// Code points of the sheet. A byte above 0x7F is kept as the byte it is (the sheet's own charset
// decides what it means), marked above the last code point so that it never equals one written
// as an escape; every such byte is a name character, as every non-ASCII code point is.
using CodePoint = std::uint32_t;
constexpr CodePoint rawByte = 0x110000;
constexpr CodePoint replacement = 0xFFFD;
constexpr CodePoint endOfText = 0xFFFFFFFF;

// Token positions are 32-bit; a sheet this large is no mail's look and is left out whole.
constexpr std::size_t maxSheet = 64u << 20;
// How deep @media and @supports blocks are followed into each other; deeper ones are left out.
constexpr int maxNesting = 8;
// How deep SheetStaysInScope follows blocks (a media list of the STYLE element adds one level).
constexpr int maxCheckedNesting = maxNesting + 2;
constexpr std::uint32_t none = 0xFFFFFFFF;

enum class Tok : std::uint8_t {
    Ident, Function, AtKeyword, Hash, String, BadString, Url, BadUrl, Delim, Number, Percentage, Dimension,
    Whitespace, Cdo, Cdc, Colon, Semicolon, Comma, OpenSquare, CloseSquare, OpenParen, CloseParen, OpenCurly,
    CloseCurly
};

struct Token {
    Tok type = Tok::Delim;
    bool idHash = false;        // a hash that reads as an identifier (an id selector)
    bool inText = false;        // the value is the sheet's own text as it stands
    std::uint32_t value = 0;    // start of the value in the sheet's text or its values
    std::uint32_t length = 0;   // its length in bytes (a number: its own text; a dimension's unit follows)
    std::uint32_t match = none; // a bracket: the one that closes it and back, none when unclosed or
                                // stray; a dimension: the length of its number's text
};

// Values are kept as bytes, one a character: ASCII and bytes above 0x7F as they are; a code point
// above 0x7F that an escape stands for (or the replacement of NUL) as a zero byte and its three
// bytes, so that it never equals a byte of the sheet.
void appendPoint(std::string& values, CodePoint c)
{
    if (c < 0x80) {
        values += static_cast<char>(c);
    } else if (c >= rawByte) {
        values += static_cast<char>(c - rawByte);
    } else {
        values += '\0';
        values += static_cast<char>(c >> 16);
        values += static_cast<char>((c >> 8) & 0xFF);
        values += static_cast<char>(c & 0xFF);
    }
}

// The code point at `i` of a value; `i` moves past it.
CodePoint nextPoint(std::string_view v, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(v[i]);
    if (b == 0 && v.size() - i >= 4) {
        const CodePoint c = static_cast<CodePoint>(static_cast<unsigned char>(v[i + 1])) << 16
            | static_cast<CodePoint>(static_cast<unsigned char>(v[i + 2])) << 8
            | static_cast<unsigned char>(v[i + 3]);
        i += 4;
        return c;
    }
    ++i;
    return b >= 0x80 ? rawByte + b : b;
}

// A text of ours (the scope id) in the form of a value.
std::string valueOfText(std::string_view text)
{
    std::string v;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        appendPoint(v, b == 0 ? replacement : b >= 0x80 ? rawByte + b : b);
    }
    return v;
}

bool isWhitespace(CodePoint c)
{
    return c == '\n' || c == '\t' || c == ' ';
}
bool isHexDigit(CodePoint c)
{
    return c < 0x80 && hexDigitValue(static_cast<char>(c)) >= 0;
}
bool isDigit(CodePoint c)
{
    return c < 0x80 && isDigitAscii(static_cast<char>(c));
}
bool isNameStart(CodePoint c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0x80 && c != endOfText);
}
bool isNameChar(CodePoint c)
{
    return isNameStart(c) || isDigit(c) || c == '-';
}
bool isNonPrintable(CodePoint c)
{
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The token a character is by itself, if it is one.
std::optional<Tok> punctuationOf(CodePoint c)
{
    switch (c) {
    case '(': return Tok::OpenParen;
    case ')': return Tok::CloseParen;
    case '[': return Tok::OpenSquare;
    case ']': return Tok::CloseSquare;
    case '{': return Tok::OpenCurly;
    case '}': return Tok::CloseCurly;
    case ',': return Tok::Comma;
    case ':': return Tok::Colon;
    case ';': return Tok::Semicolon;
    default: return std::nullopt;
    }
}

// A sheet read as tokens, one rule of its top level at a time, with the block each bracket opens
// matched to the bracket that closes it.
class Sheet {
public:
    explicit Sheet(std::string_view css)
    {
        // Line ends become LF, as the page reads them.
        m_text = css;
        if (css.find_first_of("\r\f") != std::string_view::npos) {
            m_copy.reserve(css.size());
            for (std::size_t i = 0; i < css.size(); ++i) {
                const char c = css[i];
                if (c == '\r') {
                    m_copy += '\n';
                    if (i + 1 < css.size() && css[i + 1] == '\n')
                        ++i;
                } else {
                    m_copy += c == '\f' ? '\n' : c;
                }
            }
            m_text = m_copy;
        }
    }

    // Reads the next rule of the sheet's top level (with the blanks and hiding marks before it)
    // in place of the one read before, so that a sheet is held one rule at a time; false at the
    // end of the sheet. A rule ends with its block or, an at-rule, with its ";"; a block left
    // open holds the rest of the sheet.
    bool nextRule()
    {
        clear();
        bool started = false;
        bool atRule = false;
        while (readToken()) {
            matchLast();
            const Token& t = m_tokens.back();
            if (!started) {
                if (t.type == Tok::Whitespace || t.type == Tok::Cdo || t.type == Tok::Cdc)
                    continue;
                started = true;
                atRule = t.type == Tok::AtKeyword;
            }
            if (m_open.empty() && ((t.type == Tok::CloseCurly && t.match != none) || (atRule && t.type == Tok::Semicolon)))
                return true;
        }
        return !m_tokens.empty();
    }
    // Reads the whole text as one list (a media list of its own).
    void readAll()
    {
        clear();
        while (readToken())
            matchLast();
    }

    Sheet(const Sheet&) = delete;   // its text may be its own copy
    Sheet& operator=(const Sheet&) = delete;

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(m_tokens.size()); }
    [[nodiscard]] const Token& operator[](std::uint32_t i) const { return m_tokens[i]; }
    [[nodiscard]] std::string_view value(const Token& t) const
    {
        return (t.inText ? m_text : std::string_view(m_values)).substr(t.value, t.length);
    }

    [[nodiscard]] bool is(std::uint32_t i, Tok type) const { return i < size() && m_tokens[i].type == type; }
    [[nodiscard]] bool isDelim(std::uint32_t i, CodePoint c) const
    {
        return is(i, Tok::Delim) && value(m_tokens[i])[0] == static_cast<char>(c);
    }
    // The token's value is `word`, ASCII letters in either case.
    [[nodiscard]] bool valueIs(std::uint32_t i, std::string_view word) const
    {
        const std::string_view v = value(m_tokens[i]);
        if (v.size() != word.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (orv::chars::lowerAscii(v[k]) != word[k])
                return false;
        return true;
    }
    // Where the component value that starts at `i` ends: after its closing bracket, or at the end
    // of the sheet for a block left open.
    [[nodiscard]] std::uint32_t end(std::uint32_t i) const
    {
        const Token& t = m_tokens[i];
        if (!opens(t.type))
            return i + 1;
        return t.match == none ? size() : t.match + 1;
    }
    // Where the contents of the block opened at `i` end.
    [[nodiscard]] std::uint32_t contentEnd(std::uint32_t i) const
    {
        return m_tokens[i].match == none ? size() : m_tokens[i].match;
    }
    [[nodiscard]] std::uint32_t skipWhitespace(std::uint32_t i, std::uint32_t to) const
    {
        while (i < to && m_tokens[i].type == Tok::Whitespace)
            ++i;
        return i;
    }
    [[nodiscard]] std::uint32_t trimEnd(std::uint32_t from, std::uint32_t to) const
    {
        while (to > from && m_tokens[to - 1].type == Tok::Whitespace)
            --to;
        return to;
    }

    static bool opens(Tok t) { return t == Tok::Function || t == Tok::OpenParen || t == Tok::OpenSquare || t == Tok::OpenCurly; }
    static bool closes(Tok t) { return t == Tok::CloseParen || t == Tok::CloseSquare || t == Tok::CloseCurly; }

private:
    [[nodiscard]] CodePoint at(std::size_t i) const
    {
        if (i >= m_text.size())
            return endOfText;
        const auto b = static_cast<unsigned char>(m_text[i]);
        if (b == 0)
            return replacement;
        return b >= 0x80 ? rawByte + b : b;
    }
    [[nodiscard]] bool validEscape(std::size_t i) const { return at(i) == '\\' && at(i + 1) != '\n'; }
    [[nodiscard]] bool startsIdent(std::size_t i) const
    {
        const CodePoint c = at(i);
        if (c == '-')
            return isNameStart(at(i + 1)) || at(i + 1) == '-' || validEscape(i + 1);
        if (c == '\\')
            return validEscape(i);
        return isNameStart(c);
    }
    [[nodiscard]] bool startsNumber(std::size_t i) const
    {
        CodePoint c = at(i);
        if (c == '+' || c == '-')
            c = at(++i);
        if (c == '.')
            c = at(++i);
        return isDigit(c);
    }

    // After a backslash: the character it stands for.
    CodePoint consumeEscape()
    {
        const CodePoint c = at(m_pos);
        if (c == endOfText)
            return replacement;
        if (!isHexDigit(c)) {
            ++m_pos;
            return c;
        }
        CodePoint value = 0;
        for (int n = 0; n < 6 && isHexDigit(at(m_pos)); ++n, ++m_pos)
            value = value * 16 + static_cast<CodePoint>(hexDigitValue(static_cast<char>(at(m_pos))));
        if (isWhitespace(at(m_pos)))
            ++m_pos;
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return replacement;
        return value;
    }
    void consumeName()
    {
        for (;;) {
            const CodePoint c = at(m_pos);
            if (isNameChar(c)) {
                plain(c);
                ++m_pos;
            } else if (validEscape(m_pos)) {
                ++m_pos;
                decoded(consumeEscape());
            } else {
                return;
            }
        }
    }
    // The value of the next token: a piece of the text while it is the text as it stands (most
    // values), a copy in m_values from its first escape, NUL or skipped character on.
    void beginValue()
    {
        m_inText = true;
        m_textFrom = m_textTo = m_pos;
        m_copyFrom = m_values.size();
    }
    // The character at m_pos, taken as it stands.
    void plain(CodePoint c)
    {
        if (m_inText && m_textTo == m_pos && c != replacement) {
            ++m_textTo;
            return;
        }
        decoded(c);
    }
    // A character the text does not hold as it stands (an escape).
    void decoded(CodePoint c)
    {
        if (m_inText) {
            m_values.append(m_text.substr(m_textFrom, m_textTo - m_textFrom));
            m_inText = false;
        }
        appendPoint(m_values, c);
    }
    [[nodiscard]] std::size_t valueLength() const { return m_inText ? m_textTo - m_textFrom : m_values.size() - m_copyFrom; }
    void push(Tok type, bool idHash = false)
    {
        Token t;
        t.type = type;
        t.idHash = idHash;
        t.inText = m_inText;
        t.value = static_cast<std::uint32_t>(m_inText ? m_textFrom : m_copyFrom);
        t.length = static_cast<std::uint32_t>(valueLength());
        m_tokens.push_back(t);
    }
    void pushDelim(CodePoint c)
    {
        beginValue();
        plain(c);
        ++m_pos;
        push(Tok::Delim);
    }

    void consumeString(CodePoint quote)
    {
        ++m_pos;
        beginValue();
        for (;;) {
            const CodePoint c = at(m_pos);
            if (c == quote || c == endOfText) {
                if (c == quote)
                    ++m_pos;
                push(Tok::String);
                return;
            }
            if (c == '\n') {   // left where it is: it ends the string, which a page then drops
                beginValue();
                push(Tok::BadString);
                return;
            }
            if (c == '\\') {
                if (at(m_pos + 1) == endOfText) {
                    ++m_pos;
                } else if (at(m_pos + 1) == '\n') {
                    m_pos += 2;
                } else {
                    ++m_pos;
                    decoded(consumeEscape());
                }
                continue;
            }
            plain(c);
            ++m_pos;
        }
    }

    // What is left of a url that cannot be one: up to its ")" (an escaped one does not end it).
    void consumeBadUrl()
    {
        for (;;) {
            const CodePoint c = at(m_pos);
            if (c == endOfText)
                break;
            if (c == ')') {
                ++m_pos;
                break;
            }
            if (validEscape(m_pos)) {
                ++m_pos;
                (void)consumeEscape();
            } else {
                ++m_pos;
            }
        }
        beginValue();
        push(Tok::BadUrl);
    }

    void consumeUrl()
    {
        while (isWhitespace(at(m_pos)))
            ++m_pos;
        beginValue();
        for (;;) {
            const CodePoint c = at(m_pos);
            if (c == ')' || c == endOfText) {
                if (c == ')')
                    ++m_pos;
                push(Tok::Url);
                return;
            }
            if (isWhitespace(c)) {
                while (isWhitespace(at(m_pos)))
                    ++m_pos;
                if (at(m_pos) == ')' || at(m_pos) == endOfText)
                    continue;
                consumeBadUrl();
                return;
            }
            if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
                consumeBadUrl();
                return;
            }
            if (c == '\\') {
                if (!validEscape(m_pos)) {
                    consumeBadUrl();
                    return;
                }
                ++m_pos;
                decoded(consumeEscape());
                continue;
            }
            plain(c);
            ++m_pos;
        }
    }

    void consumeIdentLike()
    {
        beginValue();
        consumeName();
        if (at(m_pos) != '(') {
            push(Tok::Ident);
            return;
        }
        ++m_pos;
        push(Tok::Function);
        if (!valueIs(size() - 1, "url"))
            return;
        while (isWhitespace(at(m_pos)) && isWhitespace(at(m_pos + 1)))
            ++m_pos;
        const CodePoint next = isWhitespace(at(m_pos)) ? at(m_pos + 1) : at(m_pos);
        if (next == '"' || next == '\'')
            return;   // url("..."): a function holding a string
        m_tokens.pop_back();
        consumeUrl();
    }

    void consumeNumeric()
    {
        beginValue();
        auto take = [this] {
            plain(at(m_pos));
            ++m_pos;
        };
        if (at(m_pos) == '+' || at(m_pos) == '-')
            take();
        while (isDigit(at(m_pos)))
            take();
        if (at(m_pos) == '.' && isDigit(at(m_pos + 1))) {
            take();
            while (isDigit(at(m_pos)))
                take();
        }
        const CodePoint e = at(m_pos);
        if ((e == 'e' || e == 'E')
            && (isDigit(at(m_pos + 1)) || ((at(m_pos + 1) == '+' || at(m_pos + 1) == '-') && isDigit(at(m_pos + 2))))) {
            take();
            if (!isDigit(at(m_pos)))
                take();
            while (isDigit(at(m_pos)))
                take();
        }
        const std::size_t numberLength = valueLength();
        if (startsIdent(m_pos)) {
            consumeName();
            push(Tok::Dimension);
            m_tokens.back().match = static_cast<std::uint32_t>(numberLength);
        } else if (at(m_pos) == '%') {
            ++m_pos;
            push(Tok::Percentage);
        } else {
            push(Tok::Number);
        }
    }

    void clear()
    {
        m_tokens.clear();
        m_values.clear();
        m_open.clear();
    }

    // One token; false at the end of the text.
    bool readToken()
    {
        for (;;) {
            const CodePoint c = at(m_pos);
            if (c == endOfText)
                return false;
            if (c == '/' && at(m_pos + 1) == '*') {
                const std::size_t close = m_text.find("*/", m_pos + 2);
                m_pos = close == std::string::npos ? m_text.size() : close + 2;
                continue;
            }
            if (isWhitespace(c)) {
                while (isWhitespace(at(m_pos)))
                    ++m_pos;
                beginValue();
                push(Tok::Whitespace);
            } else if (c == '"' || c == '\'') {
                consumeString(c);
            } else if (c == '#') {
                if (isNameChar(at(m_pos + 1)) || validEscape(m_pos + 1)) {
                    const bool id = startsIdent(m_pos + 1);
                    ++m_pos;
                    beginValue();
                    consumeName();
                    push(Tok::Hash, id);
                } else {
                    pushDelim(c);
                }
            } else if (const std::optional<Tok> p = punctuationOf(c)) {
                ++m_pos;
                beginValue();
                push(*p);
            } else if (c == '+' || c == '.') {
                if (startsNumber(m_pos))
                    consumeNumeric();
                else
                    pushDelim(c);
            } else if (c == '-') {
                if (startsNumber(m_pos)) {
                    consumeNumeric();
                } else if (at(m_pos + 1) == '-' && at(m_pos + 2) == '>') {
                    m_pos += 3;
                    beginValue();
                    push(Tok::Cdc);
                } else if (startsIdent(m_pos)) {
                    consumeIdentLike();
                } else {
                    pushDelim(c);
                }
            } else if (c == '<') {
                if (at(m_pos + 1) == '!' && at(m_pos + 2) == '-' && at(m_pos + 3) == '-') {
                    m_pos += 4;
                    beginValue();
                    push(Tok::Cdo);
                } else {
                    pushDelim(c);
                }
            } else if (c == '@') {
                if (startsIdent(m_pos + 1)) {
                    ++m_pos;
                    beginValue();
                    consumeName();
                    push(Tok::AtKeyword);
                } else {
                    pushDelim(c);
                }
            } else if (c == '\\') {
                if (validEscape(m_pos))
                    consumeIdentLike();
                else
                    pushDelim(c);   // a backslash before a line end stands for itself
            } else if (isDigit(c)) {
                consumeNumeric();
            } else if (isNameStart(c)) {
                consumeIdentLike();
            } else {
                pushDelim(c);
            }
            return true;
        }
    }

    // A bracket closes the innermost block still open only when it is that block's own closing
    // bracket; any other closing bracket is a stray token inside the block.
    void matchLast()
    {
        const auto i = static_cast<std::uint32_t>(m_tokens.size() - 1);
        const Tok t = m_tokens[i].type;
        if (opens(t)) {
            m_open.push_back(i);
            return;
        }
        if (!closes(t) || m_open.empty())
            return;
        const Tok opener = m_tokens[m_open.back()].type;
        const bool mirrors = (t == Tok::CloseCurly && opener == Tok::OpenCurly)
            || (t == Tok::CloseSquare && opener == Tok::OpenSquare)
            || (t == Tok::CloseParen && (opener == Tok::OpenParen || opener == Tok::Function));
        if (mirrors) {
            m_tokens[m_open.back()].match = i;
            m_tokens[i].match = m_open.back();
            m_open.pop_back();
        }
    }

    std::string_view m_text;
    std::string m_copy;
    std::size_t m_pos = 0;
    std::string m_values;
    std::vector<std::uint32_t> m_open;   // the blocks still open, innermost last
    bool m_inText = true;
    std::size_t m_textFrom = 0;
    std::size_t m_textTo = 0;
    std::size_t m_copyFrom = 0;
    std::vector<Token> m_tokens;
};

// Whether the tokens [from, to) can be written so that a page reads them back as they are, and
// hold nothing a page refuses in any selector, query or value: no bad string or url, no stray
// closing bracket, no {} block (a block inside a rule is a nested rule to newer pages), no "<!--"
// or "-->", no "<" before "/" or "!".
bool isClean(const Sheet& s, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t i = from; i < to; ++i) {
        switch (s[i].type) {
        case Tok::BadString:
        case Tok::BadUrl:
        case Tok::Cdo:
        case Tok::Cdc:
        case Tok::OpenCurly:
        case Tok::CloseCurly:
            return false;
        case Tok::CloseParen:
        case Tok::CloseSquare:
            if (s[i].match == none)
                return false;
            break;
        case Tok::Delim:
            if (s.isDelim(i, '<') && (s.isDelim(i + 1, '/') || s.isDelim(i + 1, '!')))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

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

// ---- Selectors -------------------------------------------------------------------------------

struct Range {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

enum class Document { No, Yes, Never };

// One compound selector: its tokens, whether it stands for the message's own document (html,
// body, :root), and its simple selectors without the document's own name (rest[restFrom, restTo)
// of its complex selector).
struct Compound {
    Range tokens;
    Document document = Document::No;
    std::size_t restFrom = 0;
    std::size_t restTo = 0;
};

// Kept from one selector to the next, so that reading a sheet allocates only while it grows.
struct Complex {
    std::vector<Compound> compounds;
    std::vector<char> combinators;   // ' ', '>', '+', '~' between compound k and k + 1
    std::vector<Range> rest;
};

// The compound selector at `i` (type, then ids, classes, attributes, pseudo-classes and
// pseudo-elements, no blank between them); false when there is none.
bool parseCompound(const Sheet& s, std::uint32_t& i, std::uint32_t to, Compound& c, std::vector<Range>& rest)
{
    c.tokens.from = i;
    c.restFrom = rest.size();
    bool typeIsDocument = false;
    bool typeIsHtmlOrAny = true;   // a compound with no type, "*" or "html" can be the root
    bool root = false;
    auto isTypeName = [&](std::uint32_t k) { return k < to && (s.is(k, Tok::Ident) || s.isDelim(k, '*')); };
    if (isTypeName(i) && i + 2 < to && s.isDelim(i + 1, '|') && isTypeName(i + 2)) {
        typeIsHtmlOrAny = false;   // a name of a namespace: no name of the document
        i += 3;
    } else if (s.isDelim(i, '|') && isTypeName(i + 1)) {
        typeIsHtmlOrAny = false;
        i += 2;
    } else if (isTypeName(i)) {
        const bool html = s.is(i, Tok::Ident) && s.valueIs(i, "html");
        typeIsDocument = html || (s.is(i, Tok::Ident) && s.valueIs(i, "body"));
        typeIsHtmlOrAny = html || s.isDelim(i, '*');
        ++i;
    }
    for (;;) {
        const std::uint32_t start = i;
        if (i >= to)
            break;
        if (s.is(i, Tok::Hash) && s[i].idHash) {
            ++i;
        } else if (s.isDelim(i, '.') && s.is(i + 1, Tok::Ident) && i + 1 < to) {
            i += 2;
        } else if (s.is(i, Tok::OpenSquare)) {
            i = s.end(i);
        } else if (s.is(i, Tok::Colon)) {
            const bool element = s.is(i + 1, Tok::Colon);
            const std::uint32_t name = i + (element ? 2 : 1);
            if (name >= to || !(s.is(name, Tok::Ident) || s.is(name, Tok::Function)))
                return false;
            if (!element && s.is(name, Tok::Ident) && s.valueIs(name, "root")) {
                root = true;
                i = name + 1;
                continue;   // the root stands for the scope element: not kept as such
            }
            i = s.end(name);
        } else {
            break;
        }
        rest.push_back({start, i});
    }
    c.restTo = rest.size();
    c.tokens.to = i;
    if (c.tokens.to == c.tokens.from || i > to)
        return false;
    if (typeIsDocument)
        c.document = Document::Yes;
    else if (root)
        c.document = typeIsHtmlOrAny ? Document::Yes : Document::Never;
    return true;
}

// A complex selector filling [from, to) exactly; false when a page refuses it.
bool parseComplex(const Sheet& s, std::uint32_t from, std::uint32_t to, Complex& out)
{
    out.compounds.clear();
    out.combinators.clear();
    out.rest.clear();
    std::uint32_t i = from;
    for (;;) {
        Compound c;
        if (!parseCompound(s, i, to, c, out.rest))
            return false;
        out.compounds.push_back(c);
        const std::uint32_t afterBlank = s.skipWhitespace(i, to);
        if (afterBlank >= to)
            return true;
        char combinator = ' ';
        if (s.isDelim(afterBlank, '>') || s.isDelim(afterBlank, '+') || s.isDelim(afterBlank, '~')) {
            combinator = static_cast<char>(s.value(s[afterBlank])[0]);
            i = s.skipWhitespace(afterBlank + 1, to);
        } else if (afterBlank > i) {
            i = afterBlank;
        } else {
            return false;
        }
        if (i >= to)
            return false;
        out.combinators.push_back(combinator);
    }
}

// The entries of a comma-separated list at the top level of [from, to), blanks around them cut.
void splitList(const Sheet& s, std::uint32_t from, std::uint32_t to, std::vector<Range>& entries)
{
    entries.clear();
    std::uint32_t start = from;
    for (std::uint32_t i = from;; i = s.end(i)) {
        if (i >= to || s.is(i, Tok::Comma)) {
            const std::uint32_t a = s.skipWhitespace(start, std::min(i, to));
            entries.push_back({a, s.trimEnd(a, std::min(i, to))});
            if (i >= to)
                return;
            start = i + 1;
        }
    }
}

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

// ---- The check of a written sheet ------------------------------------------------------------

class ScopeCheck {
public:
    ScopeCheck(const Sheet& s, std::string_view scopeId) : m_s(s), m_id(valueOfText(scopeId)) {}

    bool rules(std::uint32_t from, std::uint32_t to, int depth, bool top)
    {
        if (depth > maxCheckedNesting)
            return false;
        std::uint32_t i = from;
        while (i < to) {
            const Tok t = m_s[i].type;
            if (t == Tok::Whitespace || (top && (t == Tok::Cdo || t == Tok::Cdc))) {
                ++i;
                continue;
            }
            std::uint32_t k = t == Tok::AtKeyword ? i + 1 : i;
            while (k < to && !m_s.is(k, Tok::OpenCurly) && !(t == Tok::AtKeyword && m_s.is(k, Tok::Semicolon)))
                k = m_s.end(k);
            if (k >= to || !m_s.is(k, Tok::OpenCurly) || !isClean(m_s, t == Tok::AtKeyword ? i + 1 : i, k))
                return false;
            if (t == Tok::AtKeyword) {
                if (!(m_s.valueIs(i, "media") || m_s.valueIs(i, "supports")))
                    return false;
                if (!rules(k + 1, m_s.contentEnd(k), depth + 1, false))
                    return false;
            } else if (!selectorsInScope(i, k) || !onlyDeclarations(k + 1, m_s.contentEnd(k))) {
                return false;
            }
            i = m_s.end(k);
        }
        return true;
    }

private:
    bool selectorsInScope(std::uint32_t from, std::uint32_t to)
    {
        Complex& c = m_complex;
        splitList(m_s, from, to, m_list);
        for (const Range r : m_list) {
            if (r.from >= r.to || !parseComplex(m_s, r.from, r.to, c))
                return false;
            const std::uint32_t first = c.compounds.front().tokens.from;
            const Token& t = m_s[first];
            if (t.type != Tok::Hash || !t.idHash || m_s.value(t) != m_id)
                return false;
            if (!c.combinators.empty() && c.combinators.front() != ' ' && c.combinators.front() != '>')
                return false;
            for (std::size_t k = 1; k < c.compounds.size(); ++k)
                if (c.compounds[k].document != Document::No)
                    return false;
        }
        return true;
    }

    bool onlyDeclarations(std::uint32_t from, std::uint32_t to) const
    {
        std::uint32_t i = from;
        while (i < to) {
            if (m_s.is(i, Tok::Whitespace) || m_s.is(i, Tok::Semicolon)) {
                ++i;
                continue;
            }
            if (!m_s.is(i, Tok::Ident))
                return false;
            std::uint32_t end = i;
            while (end < to && !m_s.is(end, Tok::Semicolon))
                end = m_s.end(end);
            if (!m_s.is(m_s.skipWhitespace(i + 1, end), Tok::Colon) || !isClean(m_s, i, end))
                return false;
            i = end;
        }
        return true;
    }

    const Sheet& m_s;
    std::string m_id;
    std::vector<Range> m_list;
    Complex m_complex;
};

} // namespace

AnsiString ScopeStyleSheet(std::string_view css, std::string_view scopeId, std::string_view media)
{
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

bool SheetStaysInScope(std::string_view css, std::string_view scopeId)
{
    if (scopeId.empty() || css.size() > maxSheet || css.find("</") != std::string_view::npos
        || css.find("<!--") != std::string_view::npos)
        return false;
    Sheet sheet(css);
    ScopeCheck check(sheet, scopeId);
    while (sheet.nextRule())
        if (!check.rules(0, sheet.size(), 0, true))
            return false;
    return true;
}
