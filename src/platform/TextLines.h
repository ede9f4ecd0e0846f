#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::text {
// The lines of a text file: split at LF, one CR before it dropped (Windows and Unix files alike),
// no empty line after a final line break. Shared by the settings and desktop-entry parsers.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);
} // namespace orv::text
