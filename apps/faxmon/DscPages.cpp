#include "DscPages.h"

#include "TextChars.h"

#include <limits>
#include <optional>

namespace orv::faxmon {

namespace {

constexpr std::string_view pagesComment = "%%Pages:";
constexpr std::string_view pageComment = "%%Page:";
constexpr std::string_view beginDocument = "%%BeginDocument";
constexpr std::string_view endDocument = "%%EndDocument";
// Included documents inside included documents are rare; a deeper nesting is still counted right
// up to this depth, and beyond it simply stays nested.
constexpr std::uint32_t maxNesting = 64;

struct PagesValue {
    bool atEnd = false;
    std::optional<std::uint32_t> count;
};

// The value of a "%%Pages:" line: the first word, "(atend)" or a number (a second word, the page
// order, may follow). Nothing when the word is anything else or was cut off with the line.
std::optional<PagesValue> parsePages(std::string_view rest, bool cut)
{
    std::size_t i = 0;
    while (i < rest.size() && orv::chars::isBlank(rest[i], orv::chars::Blanks::SpacesAndTabs))
        ++i;
    std::size_t end = i;
    while (end < rest.size() && !orv::chars::isBlank(rest[end], orv::chars::Blanks::SpacesAndTabs))
        ++end;
    if (end == i || (end == rest.size() && cut))
        return std::nullopt;
    const std::string_view word = rest.substr(i, end - i);
    if (word == "(atend)")
        return PagesValue{true, std::nullopt};
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return PagesValue{false, static_cast<std::uint32_t>(value)};
}

} // namespace

void DscPageCounter::feed(std::string_view bytes)
{
    for (const char c : bytes) {
        if (c == '\n') {
            // CR LF ends one line, not two.
            if (!m_afterCR)
                endLine();
            m_afterCR = false;
            continue;
        }
        if (c == '\r') {
            endLine();
            m_afterCR = true;
            continue;
        }
        m_afterCR = false;
        if (m_line.size() < keptLineBytes)
            m_line.push_back(c);
        else
            m_lineCut = true;
    }
}

void DscPageCounter::endLine()
{
    takeLine(m_line, m_lineCut);
    m_line.clear();
    m_lineCut = false;
}

void DscPageCounter::takeLine(std::string_view line, bool cut)
{
    if (line.size() < 2 || line[0] != '%' || line[1] != '%')
        return;
    if (line.starts_with(beginDocument)) {
        if (m_nesting < maxNesting)
            ++m_nesting;
        return;
    }
    if (line.starts_with(endDocument)) {
        if (m_nesting > 0)
            --m_nesting;
        return;
    }
    if (m_nesting > 0)
        return;
    if (line.starts_with(pagesComment)) {
        const auto value = parsePages(line.substr(pagesComment.size()), cut);
        if (!value)
            return;
        if (!m_headerSeen) {
            m_headerSeen = true;
            m_atEnd = value->atEnd;
            if (value->count) {
                m_count = *value->count;
                m_haveCount = true;
            }
        } else if (m_atEnd && value->count) {
            // The trailer's count; the last one stands.
            m_count = *value->count;
            m_haveCount = true;
        }
        return;
    }
    if (line.starts_with(pageComment) && m_pageLines < std::numeric_limits<std::uint32_t>::max())
        ++m_pageLines;
}

std::uint32_t DscPageCounter::pages() const
{
    // A last line without a line break counts as well.
    if (!m_line.empty()) {
        DscPageCounter rest = *this;
        rest.endLine();
        return rest.pages();
    }
    return m_haveCount ? m_count : m_pageLines;
}

std::uint32_t countDscPages(std::string_view job)
{
    DscPageCounter counter;
    counter.feed(job);
    return counter.pages();
}

} // namespace orv::faxmon
