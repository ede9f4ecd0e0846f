/*
 * Decides whether a style sheet can only style what lies inside one scope element. The raw text is
 * first searched for forbidden markup, then the parsed sheet is walked rule by rule. Style rules
 * have their selectors and then their declarations checked, while conditional groups lead back
 * into the rule check one level deeper. Whatever is not explicitly allowed makes the answer false,
 * and the first such finding ends the walk.
 */
#include "SheetStaysInScope.h"

#include "CssSyntax.h"

#include <string>
#include <vector>

namespace orv::test {
namespace {

using namespace orv::css;

// How deep the check follows blocks (a media list of the STYLE element adds one level).
constexpr int maxCheckedNesting = maxNesting + 2;

class ScopeCheck {
public:
    // The scope id is converted by the parser's own value function because it is later compared
    // with the value of a hash token, not with source text.
    ScopeCheck(const Sheet& s, std::string_view scopeId) : m_s(s), m_id(valueOfText(scopeId)) {}

    // Accepts the token range from..to (to excluded) only if whole rules fill it; an empty range
    // passes.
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
            // An at-rule also stops at a semicolon, so "@import 'a';" arrives at the next test
            // without a block and is refused.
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
            // Looking at the first token is enough to refuse "div#id" as well as a different id.
            const std::uint32_t first = c.compounds.front().tokens.from;
            const Token& t = m_s[first];
            if (t.type != Tok::Hash || !t.idHash || m_s.value(t) != m_id)
                return false;
            // A sibling combinator would reach elements beside the scope element, which are
            // outside it.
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
            // A nested rule such as "#x { }" or a nested at-rule does not start with an identifier
            // and fails here.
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
} // namespace orv::test

bool SheetStaysInScope(std::string_view css, std::string_view scopeId)
{
    using namespace orv::test;
    using namespace orv::css;
    // Searching the raw text refuses these sequences even inside a CSS string or comment.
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
