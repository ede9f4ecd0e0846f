#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::text {
// The lines of a text file: split at LF, one CR before it dropped (Windows and Unix files alike),
// no empty line after a final line break. Shared by the settings and desktop-entry parsers.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);
// The lines again as one text, each followed by `ending` ("\r\n" for Windows files).
[[nodiscard]] std::string joinLines(const std::vector<std::string>& lines, std::string_view ending);
// Walks the lines of a text whose lines may end in CR LF, a lone CR or a lone LF (files written on
// any system): `line` gets the line that starts at `pos` (without its ending) and `pos` moves past
// the ending. False, and nothing changed, when `pos` is at the end: no empty line follows a final
// line break.
bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line) noexcept;
} // namespace orv::text
