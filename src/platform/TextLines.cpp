/*
 * Cuts text into lines in two ways: splitLines copies them out and breaks at LF alone, while
 * nextLine hands out views one call at a time and also breaks at a lone CR.
 */
#include "TextLines.h"

namespace orv::text {

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // Without a final LF this lands one past the size, which the loop test accepts as the end.
        pos = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines, std::string_view ending)
{
    std::string out;
    for (const std::string& line : lines)
        out.append(line).append(ending);
    return out;
}

bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line) noexcept
{
    if (pos >= text.size())
        return false;
    auto end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(pos, end - pos);
    pos = end + 1;
    // CR LF counts as one ending; otherwise "a\r\nb" would yield an empty line between "a" and
    // "b".
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
        ++pos;
    return true;
}

} // namespace orv::text
