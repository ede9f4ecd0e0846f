#include "TreeBuilderWork.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

// File-local helpers in a namespace of their own: the library compiles several files as one unit.
namespace orv::treework {
namespace {

// What a tag name is to the tree builder.
enum Trait : std::uint16_t {
    Special = 1 << 0,        // stops the walk of an end tag that closes nothing
    Scope = 1 << 1,          // bounds a look for an element in scope
    ListStop = 1 << 2,       // stops the look for a list item to close (special but ADDRESS, DIV, P)
    Void = 1 << 3,           // never open
    Formatting = 1 << 4,     // kept in the list of active formatting elements
    Marker = 1 << 5,         // puts a marker in that list
    ClosesParagraph = 1 << 6,
    Heading = 1 << 7,
    RawText = 1 << 8,        // its text runs to its end tag, without markup
    LeavesForeign = 1 << 9,  // ends SVG or MathML content
    Ignored = 1 << 10,       // as a start tag in a body: merged or dropped, never open
};

using Traits = std::array<std::uint16_t, GUMBO_TAG_LAST + 1>;

Traits makeTraits()
{
    Traits t{};
    const auto mark = [&t](std::uint16_t trait, std::initializer_list<GumboTag> tags) {
        for (const GumboTag tag : tags)
            t[tag] |= trait;
    };
    mark(Special, {GUMBO_TAG_ADDRESS, GUMBO_TAG_APPLET, GUMBO_TAG_AREA, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,
                   GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
                   GUMBO_TAG_BR, GUMBO_TAG_BUTTON, GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER, GUMBO_TAG_COL,
                   GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL,
                   GUMBO_TAG_DT, GUMBO_TAG_EMBED, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                   GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_FRAME, GUMBO_TAG_FRAMESET, GUMBO_TAG_H1, GUMBO_TAG_H2,
                   GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEAD, GUMBO_TAG_HEADER,
                   GUMBO_TAG_HGROUP, GUMBO_TAG_HR, GUMBO_TAG_HTML, GUMBO_TAG_IFRAME, GUMBO_TAG_IMG, GUMBO_TAG_INPUT,
                   GUMBO_TAG_KEYGEN, GUMBO_TAG_LI, GUMBO_TAG_LINK, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,
                   GUMBO_TAG_MARQUEE, GUMBO_TAG_MENU, GUMBO_TAG_META, GUMBO_TAG_NAV, GUMBO_TAG_NOEMBED,
                   GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT, GUMBO_TAG_OL, GUMBO_TAG_P,
                   GUMBO_TAG_PARAM, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE, GUMBO_TAG_SCRIPT, GUMBO_TAG_SECTION,
                   GUMBO_TAG_SELECT, GUMBO_TAG_SOURCE, GUMBO_TAG_STYLE, GUMBO_TAG_SUMMARY, GUMBO_TAG_TABLE,
                   GUMBO_TAG_TBODY, GUMBO_TAG_TD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,
                   GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TITLE, GUMBO_TAG_TR, GUMBO_TAG_TRACK, GUMBO_TAG_UL,
                   GUMBO_TAG_WBR, GUMBO_TAG_XMP});
    for (std::size_t tag = 0; tag < t.size(); ++tag)
        if ((t[tag] & Special) && tag != GUMBO_TAG_ADDRESS && tag != GUMBO_TAG_DIV && tag != GUMBO_TAG_P)
            t[tag] |= ListStop;
    mark(Scope, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD, GUMBO_TAG_TH,
                 GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
    mark(Void, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR, GUMBO_TAG_COL,
                GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMG, GUMBO_TAG_IMAGE, GUMBO_TAG_INPUT,
                GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE,
                GUMBO_TAG_TRACK, GUMBO_TAG_WBR});
    mark(Formatting, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
                      GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
                      GUMBO_TAG_TT, GUMBO_TAG_U});
    mark(Marker, {GUMBO_TAG_APPLET, GUMBO_TAG_OBJECT, GUMBO_TAG_MARQUEE, GUMBO_TAG_TD, GUMBO_TAG_TH,
                  GUMBO_TAG_CAPTION, GUMBO_TAG_TEMPLATE});
    mark(ClosesParagraph,
         {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
          GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_FIELDSET,
          GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP,
          GUMBO_TAG_MAIN, GUMBO_TAG_MENU, GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_SECTION,
          GUMBO_TAG_SUMMARY, GUMBO_TAG_UL, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
          GUMBO_TAG_H6, GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_FORM, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_HR,
          GUMBO_TAG_XMP, GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI});
    mark(Heading, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
    mark(RawText, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                   GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE});
    mark(LeavesForeign,
         {GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY, GUMBO_TAG_BR, GUMBO_TAG_CENTER,
          GUMBO_TAG_CODE, GUMBO_TAG_DD, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_EM, GUMBO_TAG_EMBED,
          GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEAD,
          GUMBO_TAG_HR, GUMBO_TAG_I, GUMBO_TAG_IMG, GUMBO_TAG_LI, GUMBO_TAG_LISTING, GUMBO_TAG_MENU, GUMBO_TAG_META,
          GUMBO_TAG_NOBR, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE, GUMBO_TAG_RUBY, GUMBO_TAG_S, GUMBO_TAG_SMALL,
          GUMBO_TAG_SPAN, GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE, GUMBO_TAG_SUB, GUMBO_TAG_SUP, GUMBO_TAG_TABLE,
          GUMBO_TAG_TT, GUMBO_TAG_U, GUMBO_TAG_UL, GUMBO_TAG_VAR});
    mark(Ignored, {GUMBO_TAG_HTML, GUMBO_TAG_BODY, GUMBO_TAG_HEAD, GUMBO_TAG_FRAMESET});
    return t;
}

const Traits& traits()
{
    static const Traits t = makeTraits();
    return t;
}

bool has(GumboTag tag, std::uint16_t trait)
{
    return (traits()[tag] & trait) != 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The longest name the parser knows a tag by; anything longer is a name it does not know.
constexpr std::size_t longestKnownName = 16;

GumboTag tagOf(std::string_view name)
{
    if (name.size() > longestKnownName)
        return GUMBO_TAG_UNKNOWN;
    return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
}

// Where each open element of a kind stands in the stack, highest last.
using Places = std::vector<std::int32_t>;

std::int32_t top(const Places& places)
{
    return places.empty() ? -1 : places.back();
}

class Model {
public:
    explicit Model(std::uint64_t most) : m_most(most)
    {
        // The document's HTML and BODY are there before anything is read.
        push(GUMBO_TAG_HTML, false);
        push(GUMBO_TAG_BODY, false);
    }

    [[nodiscard]] std::uint64_t steps() const { return m_steps; }
    [[nodiscard]] bool over() const { return m_steps > m_most; }

    void characters(std::uint64_t count)
    {
        if (count == 0)
            return;
        reconstruct();
        if (m_active.empty() || m_active.back().marker)
            return;
        // The look for the last entry among the open elements starts at the bottom of the stack.
        m_steps += count * static_cast<std::uint64_t>(m_active.back().open + 1);
    }

    // Returns whether the element opened holds raw text (its end tag is looked for in the text).
    bool startTag(GumboTag tag, bool selfClosing)
    {
        walk(m_stack.size());
        if (inForeign()) {
            if (!has(tag, LeavesForeign)) {
                if (!selfClosing)
                    push(tag, true);
                return false;
            }
            // Every foreign element goes, the outermost SVG or MathML root with them.
            popThrough(foreignRoot());
        }
        if (has(tag, Ignored))
            return false;
        if (tag == GUMBO_TAG_SVG || tag == GUMBO_TAG_MATH) {
            reconstruct();
            if (!selfClosing)
                push(tag, false);
            return false;
        }
        if (has(tag, ClosesParagraph))
            closeParagraph();
        if (has(tag, Heading) && has(currentTag(), Heading))
            popOne();
        if (tag == GUMBO_TAG_LI)
            closeListItem(top(m_byTag[GUMBO_TAG_LI]));
        if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT)
            closeListItem(std::max(top(m_byTag[GUMBO_TAG_DD]), top(m_byTag[GUMBO_TAG_DT])));
        if ((tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) && currentTag() == GUMBO_TAG_OPTION)
            popOne();
        if (tablePart(tag))
            return false;
        if (tag == GUMBO_TAG_TABLE) {
            // A table started right in a table (not in a cell) ends the one before.
            const std::int32_t table = top(m_byTag[GUMBO_TAG_TABLE]);
            const std::int32_t cell = std::max({top(m_byTag[GUMBO_TAG_TD]), top(m_byTag[GUMBO_TAG_TH]),
                                                top(m_byTag[GUMBO_TAG_CAPTION])});
            if (table >= 0 && cell < table)
                popThrough(table);
        }
        if (has(tag, Formatting)) {
            reconstruct();
            // Each entry since the last marker is compared with the new one.
            walk(m_active.size() - static_cast<std::size_t>(top(m_markers) + 1));
            push(tag, false);
            addFormatting(tag);
            return false;
        }
        if (!has(tag, Special) || has(tag, Void))
            reconstruct();
        if (has(tag, Void))
            return false;
        push(tag, false);
        if (has(tag, Marker))
            addMarker();
        return has(tag, RawText);
    }

    void endTag(GumboTag tag)
    {
        walk(m_stack.size());
        if (tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_BR)
            return;
        if (tag == GUMBO_TAG_P) {
            closeParagraph();
            return;
        }
        if (has(tag, Formatting) && closeFormatting(tag))
            return;
        if (has(tag, Heading)) {
            std::int32_t heading = -1;
            for (const GumboTag h : {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6})
                heading = std::max(heading, top(m_byTag[h]));
            if (heading > top(m_scopes))
                popThrough(heading);
            return;
        }
        const std::int32_t at = top(m_byTag[tag]);
        if (at < 0)
            return;
        switch (tag) {
        case GUMBO_TAG_TABLE:
            popThrough(at);
            return;
        case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR: case GUMBO_TAG_TD:
        case GUMBO_TAG_TH: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP:
            // Not across a table opened inside it.
            if (top(m_byTag[GUMBO_TAG_TABLE]) < at)
                popThrough(at);
            return;
        case GUMBO_TAG_LI:
            if (at > std::max({top(m_scopes), top(m_byTag[GUMBO_TAG_OL]), top(m_byTag[GUMBO_TAG_UL])}))
                popThrough(at);
            return;
        default:
            break;
        }
        if (has(tag, Special)) {
            if (at >= top(m_scopes))
                popThrough(at);
            return;
        }
        // Any other end tag closes its element unless a special one stands above it.
        if (at > top(m_specials))
            popThrough(at);
    }

    // The end tag of a raw-text element: it closes the element just opened.
    void rawTextEnd()
    {
        walk(m_stack.size());
        popOne();
    }

private:
    // A step of a walk for a tag costs the builder several times what a character's look costs
    // (each node is compared by name and kind, not only by address).
    static constexpr std::uint64_t tagStepWeight = 8;

    void walk(std::uint64_t steps) { m_steps += tagStepWeight * steps; }

    struct Open {
        GumboTag tag;
        bool foreign;
        std::int32_t active;   // its entry in the list of active formatting elements, or -1
    };
    struct Active {
        GumboTag tag;
        std::int32_t open;   // its element's place in the stack, or -1 when it was closed
        bool marker;
        bool removed;        // taken out of the list, its place kept until the list is compacted
    };

    [[nodiscard]] bool inForeign() const
    {
        return !m_byTag[GUMBO_TAG_SVG].empty() || !m_byTag[GUMBO_TAG_MATH].empty();
    }

    [[nodiscard]] std::int32_t foreignRoot() const
    {
        const Places& svg = m_byTag[GUMBO_TAG_SVG];
        const Places& math = m_byTag[GUMBO_TAG_MATH];
        if (svg.empty())
            return math.front();
        return math.empty() ? svg.front() : std::min(svg.front(), math.front());
    }

    [[nodiscard]] GumboTag currentTag() const
    {
        return m_stack.back().foreign ? GUMBO_TAG_UNKNOWN : m_stack.back().tag;
    }

    void push(GumboTag tag, bool foreign)
    {
        const auto at = static_cast<std::int32_t>(m_stack.size());
        m_stack.push_back({tag, foreign, -1});
        m_byTag[tag].push_back(at);
        if (foreign)
            return;
        if (has(tag, Special))
            m_specials.push_back(at);
        if (has(tag, Scope))
            m_scopes.push_back(at);
        if (has(tag, ListStop))
            m_listStops.push_back(at);
    }

    void popOne()
    {
        // HTML and BODY stay.
        if (m_stack.size() <= 2)
            return;
        const Open e = m_stack.back();
        const auto at = static_cast<std::int32_t>(m_stack.size() - 1);
        m_byTag[e.tag].pop_back();
        if (top(m_specials) == at)
            m_specials.pop_back();
        if (top(m_scopes) == at)
            m_scopes.pop_back();
        if (top(m_listStops) == at)
            m_listStops.pop_back();
        if (e.active >= 0)
            m_active[static_cast<std::size_t>(e.active)].open = -1;
        m_stack.pop_back();
        if (!e.foreign && has(e.tag, Marker))
            clearToMarker();
    }

    // Pops the element at `at` and everything above it.
    void popThrough(std::int32_t at)
    {
        if (at < 2)
            return;
        while (static_cast<std::int32_t>(m_stack.size()) > at)
            popOne();
    }

    void keepThrough(std::int32_t at) { popThrough(at + 1); }

    void closeParagraph()
    {
        const std::int32_t paragraph = top(m_byTag[GUMBO_TAG_P]);
        if (paragraph > std::max(top(m_scopes), top(m_byTag[GUMBO_TAG_BUTTON])))
            popThrough(paragraph);
    }

    // A list item (or definition) started closes the open one unless a special element (but ADDRESS,
    // DIV and P) stands above it.
    void closeListItem(std::int32_t item)
    {
        if (item >= 0 && top(m_listStops) == item)
            popThrough(item);
    }

    // Table parts, which only a table takes (a body drops them); whether the tag was one.
    bool tablePart(GumboTag tag)
    {
        switch (tag) {
        case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_TR: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_COL:
            break;
        default:
            return false;
        }
        const std::int32_t table = top(m_byTag[GUMBO_TAG_TABLE]);
        if (table < 0)
            return true;
        const auto section = [this] {
            return std::max({top(m_byTag[GUMBO_TAG_TBODY]), top(m_byTag[GUMBO_TAG_THEAD]), top(m_byTag[GUMBO_TAG_TFOOT])});
        };
        const auto row = [&] {
            if (const std::int32_t r = top(m_byTag[GUMBO_TAG_TR]); r > table) {
                keepThrough(r);
                return;
            }
            if (const std::int32_t s = section(); s > table) {
                keepThrough(s);
            } else {
                keepThrough(table);
                push(GUMBO_TAG_TBODY, false);
            }
            push(GUMBO_TAG_TR, false);
        };
        switch (tag) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            row();
            push(tag, false);
            addMarker();
            break;
        case GUMBO_TAG_TR:
            if (const std::int32_t s = section(); s > table) {
                keepThrough(s);
            } else {
                keepThrough(table);
                push(GUMBO_TAG_TBODY, false);
            }
            push(GUMBO_TAG_TR, false);
            break;
        case GUMBO_TAG_CAPTION:
            keepThrough(table);
            push(tag, false);
            addMarker();
            break;
        case GUMBO_TAG_COL:
            keepThrough(table);
            push(GUMBO_TAG_COLGROUP, false);
            break;
        default:
            keepThrough(table);
            push(tag, false);
            break;
        }
        return true;
    }

    // The adoption of a formatting element's end tag; false when its name has no active entry (the
    // tag is then any other end tag).
    bool closeFormatting(GumboTag tag)
    {
        const Places& entries = m_activeByTag[tag];
        const std::int32_t entry = top(entries);
        if (entry < 0 || entry < top(m_markers))
            return false;
        const std::int32_t open = m_active[static_cast<std::size_t>(entry)].open;
        if (open < 0) {
            remove(entry);
            return true;
        }
        if (top(m_specials) > open) {
            // A furthest block: the builder moves elements about and makes new ones (which the bounds
            // on the tree count), and the stack stays as deep. Its walks: the list, the stack, a scope.
            walk(2 * m_stack.size());
            return true;
        }
        popThrough(open);
        remove(entry);
        return true;
    }

    void addFormatting(GumboTag tag)
    {
        const auto at = static_cast<std::int32_t>(m_active.size());
        m_active.push_back({tag, static_cast<std::int32_t>(m_stack.size() - 1), false, false});
        m_activeByTag[tag].push_back(at);
        m_stack.back().active = at;
    }

    void addMarker()
    {
        m_markers.push_back(static_cast<std::int32_t>(m_active.size()));
        m_active.push_back({GUMBO_TAG_UNKNOWN, -1, true, false});
    }

    void clearToMarker()
    {
        while (!m_active.empty()) {
            const Active a = m_active.back();
            m_active.pop_back();
            if (a.removed) {
                --m_removed;
                continue;
            }
            if (a.marker) {
                m_markers.pop_back();
                return;
            }
            m_activeByTag[a.tag].pop_back();
            if (a.open >= 0)
                m_stack[static_cast<std::size_t>(a.open)].active = -1;
        }
    }

    // Takes out the last entry of its name.
    void remove(std::int32_t entry)
    {
        Active& a = m_active[static_cast<std::size_t>(entry)];
        m_activeByTag[a.tag].pop_back();
        if (a.open >= 0)
            m_stack[static_cast<std::size_t>(a.open)].active = -1;
        a.open = -1;
        a.removed = true;
        ++m_removed;
        while (!m_active.empty() && m_active.back().removed) {
            m_active.pop_back();
            --m_removed;
        }
        if (m_removed > 64 && 2 * m_removed > m_active.size())
            compact();
    }

    void compact()
    {
        std::vector<Active> kept;
        kept.reserve(m_active.size() - m_removed);
        for (Places& places : m_activeByTag)
            places.clear();
        m_markers.clear();
        for (const Active& a : m_active) {
            if (a.removed)
                continue;
            const auto at = static_cast<std::int32_t>(kept.size());
            if (a.marker)
                m_markers.push_back(at);
            else
                m_activeByTag[a.tag].push_back(at);
            if (a.open >= 0)
                m_stack[static_cast<std::size_t>(a.open)].active = at;
            kept.push_back(a);
        }
        m_active = std::move(kept);
        m_removed = 0;
    }

    // Entries closed since the last open one (or marker) are made again, on top of the stack.
    void reconstruct()
    {
        if (m_active.empty())
            return;
        const Active& last = m_active.back();
        if (last.marker || last.open >= 0)
            return;
        std::size_t first = m_active.size() - 1;
        for (std::size_t i = first; i > 0;) {
            --i;
            const Active& a = m_active[i];
            if (a.removed)
                continue;
            if (a.marker || a.open >= 0)
                break;
            first = i;
        }
        for (std::size_t i = first; i < m_active.size(); ++i) {
            Active& a = m_active[i];
            if (a.removed)
                continue;
            walk(m_stack.size());
            push(a.tag, false);
            a.open = static_cast<std::int32_t>(m_stack.size() - 1);
            m_stack.back().active = static_cast<std::int32_t>(i);
        }
    }

    std::uint64_t m_most;
    std::uint64_t m_steps = 0;
    std::vector<Open> m_stack;
    std::array<Places, GUMBO_TAG_LAST + 1> m_byTag;
    Places m_specials;
    Places m_scopes;
    Places m_listStops;
    std::vector<Active> m_active;
    std::array<Places, GUMBO_TAG_LAST + 1> m_activeByTag;
    Places m_markers;
    std::size_t m_removed = 0;
};

// Where a tag that starts at `from` (just after its name) ends, past its ">"; npos when the text ends
// first. `selfClosing` tells whether it ends in "/>".
std::size_t tagEnd(std::string_view s, std::size_t from, bool& selfClosing)
{
    selfClosing = false;
    std::size_t j = from;
    while (j < s.size()) {
        const char c = s[j];
        if (isSpace(c)) {
            ++j;
            continue;
        }
        if (c == '>')
            return j + 1;
        if (c == '/') {
            ++j;
            selfClosing = j < s.size() && s[j] == '>';
            continue;
        }
        selfClosing = false;
        // An attribute's name (its first character may be "="), then its value if any.
        ++j;
        while (j < s.size() && !isSpace(s[j]) && s[j] != '/' && s[j] != '>' && s[j] != '=')
            ++j;
        while (j < s.size() && isSpace(s[j]))
            ++j;
        if (j >= s.size() || s[j] != '=')
            continue;
        ++j;
        while (j < s.size() && isSpace(s[j]))
            ++j;
        if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
            const std::size_t close = s.find(s[j], j + 1);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            j = close + 1;
        } else {
            while (j < s.size() && !isSpace(s[j]) && s[j] != '>')
                ++j;
        }
    }
    return std::string_view::npos;
}

// Past the end tag of the raw-text element `name` from `from` on; npos when there is none.
std::size_t rawTextEnd(std::string_view s, std::size_t from, std::string_view name)
{
    for (std::size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        if (after > s.size())
            return std::string_view::npos;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = lower(s[at + 2 + k]) == lower(name[k]);
        if (!same || (after < s.size() && !isSpace(s[after]) && s[after] != '/' && s[after] != '>'))
            continue;
        bool selfClosing = false;
        return tagEnd(s, after, selfClosing);
    }
    return std::string_view::npos;
}

// Characters of UTF-8 text (bytes that start one).
std::uint64_t characters(std::string_view text)
{
    return static_cast<std::uint64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace
} // namespace orv::treework

std::uint64_t TreeBuilderSteps(std::string_view s, std::uint64_t most)
{
    using namespace orv::treework;
    Model model(most);
    const std::size_t n = s.size();
    std::size_t textStart = 0;
    std::size_t i = 0;
    const auto flushText = [&](std::size_t end) {
        if (end > textStart)
            model.characters(characters(s.substr(textStart, end - textStart)));
    };
    while (i < n && !model.over()) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= n)
            break;
        const char c1 = s[lt + 1];
        if (isAsciiLetter(c1) || (c1 == '/' && lt + 2 < n && isAsciiLetter(s[lt + 2]))) {
            const bool end = c1 == '/';
            const std::size_t nameStart = lt + (end ? 2 : 1);
            std::size_t nameEnd = nameStart;
            while (nameEnd < n && !isSpace(s[nameEnd]) && s[nameEnd] != '/' && s[nameEnd] != '>')
                ++nameEnd;
            bool selfClosing = false;
            const std::size_t after = tagEnd(s, nameEnd, selfClosing);
            flushText(lt);
            if (after == std::string_view::npos) {
                textStart = n;   // a tag the text ends in is dropped
                break;
            }
            const std::string_view name = s.substr(nameStart, nameEnd - nameStart);
            const GumboTag tag = tagOf(name);
            i = textStart = after;
            if (end) {
                model.endTag(tag);
                continue;
            }
            if (tag == GUMBO_TAG_PLAINTEXT) {
                model.startTag(tag, selfClosing);
                break;   // all that follows is its text
            }
            if (model.startTag(tag, selfClosing)) {
                const std::size_t rawEnd = rawTextEnd(s, after, name);
                if (rawEnd == std::string_view::npos) {
                    textStart = n;
                    break;
                }
                model.rawTextEnd();
                i = textStart = rawEnd;
            }
            continue;
        }
        std::size_t after = std::string_view::npos;
        if (c1 == '!' && s.substr(lt, 4) == "<!--") {
            if (s.substr(lt + 4, 1) == ">")
                after = lt + 5;
            else if (s.substr(lt + 4, 2) == "->")
                after = lt + 6;
            else if (const std::size_t close = s.find("-->", lt + 4); close != std::string_view::npos)
                after = close + 3;
            else
                after = n;
        } else if (c1 == '!' || c1 == '?' || c1 == '/') {
            // A doctype, a bogus comment or "</>": up to the next ">".
            const std::size_t close = s.find('>', lt + 1);
            after = close == std::string_view::npos ? n : close + 1;
        } else {
            i = lt + 1;   // a "<" that is text
            continue;
        }
        flushText(lt);
        i = textStart = after;
    }
    if (!model.over())
        flushText(n);
    return model.steps();
}
