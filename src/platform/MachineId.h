#pragma once

// This machine's identity as the system keeps it: "/etc/machine-id", 32 hexadecimal digits and a
// line end, the same for every user and every start.

#include <cstddef>
#include <filesystem>
#include <string>

namespace orv::machineid {

inline constexpr const char* systemFile = "/etc/machine-id";

// The first `count` digits of the id in `file` (blanks around it dropped), in the file's case; empty
// when the file is missing, unreadable, larger than an id can be, shorter than `count` or when one of
// those digits is not hexadecimal.
[[nodiscard]] std::string leadingDigits(const std::filesystem::path& file, std::size_t count);

} // namespace orv::machineid
