/*
 * Keeps a header block as a flat list of whole lines and works out names and values from the first
 * colon each time they are asked for. Reading goes from AddText through Add, which unfolds
 * continuations, while AddValue and SetValue build a line themselves and store it directly.
 * Lookups by name share one linear search, so they act on the first match only.
 */
#include "HeaderList.h"

#include "SharedHelpers.h"
#include "TextChars.h"

namespace {

// A header line that starts with one of these continues the one before.
constexpr auto foldBlanks = orv::chars::Blanks::SpacesAndTabs;

// The name of a header line: the text before the colon without trailing blanks; empty when the line
// has no colon.
std::string_view nameOf(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view name = line.substr(0, colon);
    return orv::chars::trimRightBlanks(name, foldBlanks);
}

std::string_view valueOf(std::string_view line)
{
    const std::size_t colon = line.find(':');
    // Only the first colon splits, so "Subject: Re: x" gives " Re: x"; ValueFromIndex trims the
    // blank left in front.
    return colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
}

} // namespace

void TIdHeaderList::Add(std::string_view line)
{
    // After "Subject: a", the line "\tb" makes the entry "Subject: a b". This test must precede
    // the trimming below, which removes the blank that marks a continuation.
    if (!line.empty() && orv::chars::isBlank(line.front(), foldBlanks) && !m_lines.empty()) {
        AnsiString& previous = m_lines.back();
        previous.push_back(' ');
        previous.append(line.substr(1));
        return;
    }
    // A continuation with nothing to continue (first line of a damaged block) stands on its own.
    line = orv::chars::trimLeftBlanks(line, foldBlanks);
    if (!line.empty())
        m_lines.emplace_back(line);
}

void TIdHeaderList::AddText(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tested after the CR is dropped, so a bare CR LF also ends the block. A line holding only
        // blanks is not empty and goes to Add as a continuation.
        if (line.empty())
            return;
        Add(line);
        if (lf == std::string_view::npos)
            return;
        text.remove_prefix(lf + 1);
    }
}

void TIdHeaderList::AddValue(std::string_view name, std::string_view value)
{
    AnsiString line(name);
    line += ": ";
    line += value;
    m_lines.push_back(std::move(line));
}

void TIdHeaderList::AddStrings(const TIdHeaderList& other)
{
    m_lines.insert(m_lines.end(), other.m_lines.begin(), other.m_lines.end());
}

std::ptrdiff_t TIdHeaderList::indexOfName(std::string_view name) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view n = nameOf(m_lines[i]);
        // A line without a colon has an empty name and is skipped, so even a search for an empty
        // name cannot find it.
        if (!n.empty() && orv::chars::sameText1252(n, name))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

AnsiString TIdHeaderList::Values(std::string_view name) const
{
    const std::ptrdiff_t i = indexOfName(name);
    return i < 0 ? AnsiString{} : ValueFromIndex(static_cast<std::size_t>(i));
}

void TIdHeaderList::SetValue(std::string_view name, std::string_view value)
{
    const std::ptrdiff_t i = indexOfName(name);
    // Only the first match goes; a later line of the same name then becomes the one Values
    // returns.
    if (value.empty()) {
        if (i >= 0)
            m_lines.erase(m_lines.begin() + i);
        return;
    }
    AnsiString line(name);
    line += ": ";
    line += value;
    if (i >= 0)
        m_lines[static_cast<std::size_t>(i)] = std::move(line);
    else
        m_lines.push_back(std::move(line));
}

bool TIdHeaderList::Contains(std::string_view name) const
{
    return indexOfName(name) >= 0;
}

AnsiString TIdHeaderList::Names(std::size_t index) const
{
    // An index past the end throws std::out_of_range here and in ValueFromIndex, whereas Delete
    // ignores it.
    return AnsiString(nameOf(m_lines.at(index)));
}

AnsiString TIdHeaderList::ValueFromIndex(std::size_t index) const
{
    return orv::chars::trim(valueOf(m_lines.at(index)));
}

void TIdHeaderList::Delete(std::size_t index)
{
    if (index < m_lines.size())
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
}

AnsiString TIdHeaderList::Text() const
{
    // The empty line that closes a header block is not added; an empty list gives an empty text.
    AnsiString out;
    for (const AnsiString& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}
