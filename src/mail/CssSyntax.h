#pragma once

#include "TextChars.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// CSS read as a page reads it, as CSS Syntax Level 3 describes it: a sheet's tokens, the block each
// bracket opens matched to the one that closes it, rules one at a time, and the selector lists of
// style rules. What reads a received sheet (the rewriter that limits it to a quote) builds on it.
namespace orv::css {

// Code points of the sheet. A byte above 0x7F is kept as the byte it is (the sheet's own charset
// decides what it means), marked above the last code point so that it never equals one written
// as an escape; every such byte is a name character, as every non-ASCII code point is.
using CodePoint = std::uint32_t;
constexpr CodePoint rawByte = 0x110000;
constexpr CodePoint replacement = 0xFFFD;
constexpr CodePoint endOfText = 0xFFFFFFFF;

// Token positions are 32-bit; a sheet this large is no mail's look and is left out whole.
constexpr std::size_t maxSheet = 64u << 20;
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

// How deep @media and @supports blocks are followed into each other; deeper ones are left out.
constexpr int maxNesting = 8;

// Values are kept as bytes, one a character: ASCII and bytes above 0x7F as they are; a code point
// above 0x7F that an escape stands for (or the replacement of NUL) as a zero byte and its three
// bytes, so that it never equals a byte of the sheet.
inline void appendPoint(std::string& values, CodePoint c)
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
inline CodePoint nextPoint(std::string_view v, std::size_t& i)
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
std::string valueOfText(std::string_view text);

inline bool isWhitespace(CodePoint c)
{
    return c == '\n' || c == '\t' || c == ' ';
}
inline bool isHexDigit(CodePoint c)
{
    return c < 0x80 && orv::chars::hexDigitValue(static_cast<char>(c)) >= 0;
}
inline bool isDigit(CodePoint c)
{
    return c < 0x80 && orv::chars::isDigitAscii(static_cast<char>(c));
}
inline bool isNameStart(CodePoint c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0x80 && c != endOfText);
}
inline bool isNameChar(CodePoint c)
{
    return isNameStart(c) || isDigit(c) || c == '-';
}
inline bool isNonPrintable(CodePoint c)
{
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

// The token a character is by itself, if it is one.
std::optional<Tok> punctuationOf(CodePoint c);

// A sheet read as tokens, one rule of its top level at a time, with the block each bracket opens
// matched to the bracket that closes it.
class Sheet {
public:
    explicit Sheet(std::string_view css);

    // Reads the next rule of the sheet's top level (with the blanks and hiding marks before it)
    // in place of the one read before, so that a sheet is held one rule at a time; false at the
    // end of the sheet. A rule ends with its block or, an at-rule, with its ";"; a block left
    // open holds the rest of the sheet.
    bool nextRule();
    // Reads the whole text as one list (a media list of its own).
    void readAll();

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
    CodePoint consumeEscape();
    void consumeName();
    // The value of the next token: a piece of the text while it is the text as it stands (most
    // values), a copy in m_values from its first escape, NUL or skipped character on.
    void beginValue();
    // The character at m_pos, taken as it stands.
    void plain(CodePoint c);
    // A character the text does not hold as it stands (an escape).
    void decoded(CodePoint c);
    [[nodiscard]] std::size_t valueLength() const { return m_inText ? m_textTo - m_textFrom : m_values.size() - m_copyFrom; }
    void push(Tok type, bool idHash = false);
    void pushDelim(CodePoint c);

    void consumeString(CodePoint quote);

    // What is left of a url that cannot be one: up to its ")" (an escaped one does not end it).
    void consumeBadUrl();

    void consumeUrl();

    void consumeIdentLike();

    void consumeNumeric();

    void clear();

    // One token; false at the end of the text.
    bool readToken();

    // A bracket closes the innermost block still open only when it is that block's own closing
    // bracket; any other closing bracket is a stray token inside the block.
    void matchLast();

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
bool isClean(const Sheet& s, std::uint32_t from, std::uint32_t to);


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

// A complex selector filling [from, to) exactly; false when a page refuses it.
bool parseComplex(const Sheet& s, std::uint32_t from, std::uint32_t to, Complex& out);

// The entries of a comma-separated list at the top level of [from, to), blanks around them cut.
void splitList(const Sheet& s, std::uint32_t from, std::uint32_t to, std::vector<Range>& entries);

} // namespace orv::css
