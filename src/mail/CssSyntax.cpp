/*
 * Cuts CSS text into tokens and reads selectors out of them. A Sheet brings line ends to one form,
 * then nextRule or readAll drops the tokens held so far and pulls new ones through readToken, with
 * matchLast pairing brackets as each token arrives. A token's value is a range of the text itself,
 * or of m_values once a character had to be decoded; beginValue opens it, plain and decoded extend
 * it, and push records it, in that order. The selector functions work on token indexes of a Sheet,
 * so their results hold only until it next clears its tokens.
 */
#include "CssSyntax.h"

#include <algorithm>

namespace orv::css {

using orv::chars::hexDigitValue;
using orv::chars::isDigitAscii;

// Bytes from 0x80 up are offset by rawByte, so 0xE9 is handed on as rawByte + 0xE9 and not as
// U+00E9. The unsigned cast matters: where char is signed, such a byte is negative and would miss
// the 0x80 test.
std::string valueOfText(std::string_view text)
{
    std::string v;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        appendPoint(v, b == 0 ? replacement : b >= 0x80 ? rawByte + b : b);
    }
    return v;
}

// Covers the tokens that one character settles by itself. For the rest it gives nothing, and
// readToken goes on to the branches that need to look further ahead.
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

Sheet::Sheet(std::string_view css)
{
    // Line ends become LF, as the page reads them.
    m_text = css;
    // The copy is made only when a CR or form feed occurs. "a\r\n\fb" becomes "a\n\nb": CR LF
    // counts as one line end, the form feed as another. Offsets afterwards count in the converted
    // text, and consumeString need test for LF alone.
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

// Continues at m_pos, where the last call stopped. Leading blanks and comment-marker tokens are
// kept in the list but do not decide whether this is an at-rule.
bool Sheet::nextRule()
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
        // matchLast has already taken a paired brace off m_open, so an empty list means the
        // outermost block just closed: in "@media x{p{}}" the first "}" still leaves one open. A
        // stray "}" has no match and ends nothing, and a semicolon ends only an at-rule such as
        // "@import 'a';".
        if (m_open.empty() && ((t.type == Tok::CloseCurly && t.match != none) || (atRule && t.type == Tok::Semicolon)))
            return true;
    }
    // The text ran out: an unfinished rule still counts, and so does a remainder of nothing but
    // blanks.
    return !m_tokens.empty();
}

// Reads from m_pos, which clear leaves alone, so after nextRule this takes only what follows that
// rule.
void Sheet::readAll()
{
    clear();
    while (readToken())
        matchLast();
}

// Expects m_pos just past the backslash. Any character but a hex digit stands for itself; at the
// end of the text nothing is consumed.
CodePoint Sheet::consumeEscape()
{
    const CodePoint c = at(m_pos);
    if (c == endOfText)
        return replacement;
    if (!isHexDigit(c)) {
        ++m_pos;
        return c;
    }
    CodePoint value = 0;
    // Six digits at most: "\0000412" is U+0041 followed by a plain "2".
    for (int n = 0; n < 6 && isHexDigit(at(m_pos)); ++n, ++m_pos)
        value = value * 16 + static_cast<CodePoint>(hexDigitValue(static_cast<char>(at(m_pos))));
    // One blank after the digits belongs to the escape. It lets a hex digit follow as text: "\41
    // b" is "Ab", while "\41b" is the single point U+041B.
    if (isWhitespace(at(m_pos)))
        ++m_pos;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return replacement;
    return value;
}

// Adds to the value already begun and does not start one, which lets consumeNumeric append a unit
// behind its digits.
void Sheet::consumeName()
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

// Call it once m_pos is past any prefix ("#", "@", a quote), so that the prefix stays out of the
// value. A second call abandons what was gathered; characters already in m_values stay there
// unused until clear.
void Sheet::beginValue()
{
    m_inText = true;
    m_textFrom = m_textTo = m_pos;
    m_copyFrom = m_values.size();
}

// Call before advancing m_pos: the range grows only while the character stands directly at its
// end. After a skipped piece the run is broken, so in a string holding "a", an escaped line end
// and "b", the "b" goes through decoded and the value is "ab".
void Sheet::plain(CodePoint c)
{
    if (m_inText && m_textTo == m_pos && c != replacement) {
        ++m_textTo;
        return;
    }
    decoded(c);
}

void Sheet::decoded(CodePoint c)
{
    // The first character that cannot be shown as a range moves the run so far into m_values, at
    // m_copyFrom; everything later in this value is appended behind it.
    if (m_inText) {
        m_values.append(m_text.substr(m_textFrom, m_textTo - m_textFrom));
        m_inText = false;
    }
    appendPoint(m_values, c);
}

// The start offset counts in m_text or in m_values, and inText tells which; a reader must test it
// first.
void Sheet::push(Tok type, bool idHash)
{
    Token t;
    t.type = type;
    t.idHash = idHash;
    t.inText = m_inText;
    t.value = static_cast<std::uint32_t>(m_inText ? m_textFrom : m_copyFrom);
    t.length = static_cast<std::uint32_t>(valueLength());
    m_tokens.push_back(t);
}

void Sheet::pushDelim(CodePoint c)
{
    beginValue();
    plain(c);
    ++m_pos;
    push(Tok::Delim);
}

void Sheet::consumeString(CodePoint quote)
{
    ++m_pos;
    beginValue();
    for (;;) {
        const CodePoint c = at(m_pos);
        // A string cut off by the end of the text is still a String, not a BadString.
        if (c == quote || c == endOfText) {
            if (c == quote)
                ++m_pos;
            push(Tok::String);
            return;
        }
        if (c == '\n') {   // left where it is: it ends the string, which a page then drops
            // Starting afresh empties the value. The LF is not consumed, so the next token is
            // whitespace.
            beginValue();
            push(Tok::BadString);
            return;
        }
        if (c == '\\') {
            // A backslash as the last character is dropped, and one before a line end joins the
            // two lines; neither adds to the value.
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

void Sheet::consumeBadUrl()
{
    for (;;) {
        const CodePoint c = at(m_pos);
        if (c == endOfText)
            break;
        if (c == ')') {
            ++m_pos;
            break;
        }
        // Escapes are stepped over whole, so the ")" in "\)" does not end the skipping.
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

void Sheet::consumeUrl()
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
            // Blanks may only trail: the loop then meets the ")" or the end and pushes the Url. In
            // "url(a b)" the "b" makes it a bad one.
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

void Sheet::consumeIdentLike()
{
    beginValue();
    consumeName();
    if (at(m_pos) != '(') {
        push(Tok::Ident);
        return;
    }
    ++m_pos;
    // Pushed before it is known to stay, because valueIs compares a token's value, in which
    // escapes are already decoded. For an unquoted address it is popped again and consumeUrl
    // pushes one token in its place.
    push(Tok::Function);
    if (!valueIs(size() - 1, "url"))
        return;
    // Leaves one blank unread, so that url(  "a") still yields a Whitespace token between the
    // function and its string.
    while (isWhitespace(at(m_pos)) && isWhitespace(at(m_pos + 1)))
        ++m_pos;
    const CodePoint next = isWhitespace(at(m_pos)) ? at(m_pos + 1) : at(m_pos);
    if (next == '"' || next == '\'')
        return;   // url("..."): a function holding a string
    m_tokens.pop_back();
    consumeUrl();
}

void Sheet::consumeNumeric()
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
    // A dot counts only with a digit behind it: "1." is the number 1 and then a delimiter.
    if (at(m_pos) == '.' && isDigit(at(m_pos + 1))) {
        take();
        while (isDigit(at(m_pos)))
            take();
    }
    const CodePoint e = at(m_pos);
    // An "e" is an exponent only when digits follow, with or without a sign: "1e3" is a number,
    // "1em" the number 1 with the unit "em".
    if ((e == 'e' || e == 'E')
        && (isDigit(at(m_pos + 1)) || ((at(m_pos + 1) == '+' || at(m_pos + 1) == '-') && isDigit(at(m_pos + 2))))) {
        take();
        if (!isDigit(at(m_pos)))
            take();
        while (isDigit(at(m_pos)))
            take();
    }
    // Measured before the unit joins the value. A Dimension is no bracket, so its match field
    // carries this length instead: "12px" has the value "12px" and match 2.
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

// m_pos is untouched, so reading goes on from the same place; earlier token indexes and value
// offsets no longer hold.
void Sheet::clear()
{
    m_tokens.clear();
    m_values.clear();
    m_open.clear();
}

bool Sheet::readToken()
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
                // "#1a" is a Hash too, but not an id, because "1" cannot start an identifier;
                // parseCompound accepts only the id form.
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
                // Tested before the identifier branch, since "--" can start an identifier and
                // "-->" would otherwise be read as a name and a ">".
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

// Must run after each token read, as it looks at the last one only. A closer that does not mirror
// the innermost opener stays unmatched and leaves that opener waiting: in "(])" the "(" pairs with
// the ")".
void Sheet::matchLast()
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

// Tests the tokens from `from` up to, not including, `to`. A closing bracket passes only with its
// partner found.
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
            // Looks at neighbouring tokens, so "<" and "/" with a comment between them are refused
            // as well.
            if (s.isDelim(i, '<') && (s.isDelim(i + 1, '/') || s.isDelim(i + 1, '!')))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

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
    // "ns|a" takes three tokens and the "|a" form below two. Neither can count as html or body,
    // whatever the name after the bar.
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
        // A hash that is no id ends the compound here; parseComplex then finds no combinator and
        // refuses the selector.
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
    // Refuses an empty compound, and one whose last bracket reached past the range given.
    if (c.tokens.to == c.tokens.from || i > to)
        return false;
    // "html", "body", ":root" and "*:root" give Yes. "p:root" gives Never, because an HTML
    // document's root is no p. Without either sign the field keeps its initial value.
    if (typeIsDocument)
        c.document = Document::Yes;
    else if (root)
        c.document = typeIsHtmlOrAny ? Document::Yes : Document::Never;
    return true;
}

// On success combinators[k] stands between compounds[k] and compounds[k + 1], so there is one
// fewer. A leading blank fails, hence the range should be trimmed as splitList does it. After
// false, `out` may be partly filled.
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
        // "a > b" takes ">" and the blanks around it as one combinator; a blank alone means
        // descendant. Trailing blanks are accepted, a trailing combinator is not.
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

// Stepping with end keeps a comma inside brackets from splitting, as in ":is(a,b)". Empty entries
// are kept: "a,,b" gives three and an empty range gives one, and parseComplex refuses such an
// entry.
void splitList(const Sheet& s, std::uint32_t from, std::uint32_t to, std::vector<Range>& entries)
{
    entries.clear();
    std::uint32_t start = from;
    for (std::uint32_t i = from;; i = s.end(i)) {
        if (i >= to || s.is(i, Tok::Comma)) {
            // A step over a bracket can land beyond `to`, so the entry's end is held to it.
            const std::uint32_t a = s.skipWhitespace(start, std::min(i, to));
            entries.push_back({a, s.trimEnd(a, std::min(i, to))});
            if (i >= to)
                return;
            start = i + 1;
        }
    }
}

} // namespace orv::css
