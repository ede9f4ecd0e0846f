#pragma once

#include "Errors.h"

#include <filesystem>
#include <optional>

// The machine settings file <etc>/machine.ini: the database account, the administrators' group,
// the terminal code. The package makes it readable by the programs' group only, because it holds
// the database password; a user outside that group must be told so, not given the defaults.
namespace orv::machine {

// <etc>/machine.ini.
[[nodiscard]] std::filesystem::path settingsFile();

// Why this user cannot read the machine settings, as a complete sentence naming the file and, when
// access is denied, the group the user must join (the file's own group, else "orvanto"); nothing
// when the file can be read or does not exist.
[[nodiscard]] std::optional<AnsiString> unreadableReason();

// Raises EOrvanto with unreadableReason()'s sentence when there is one.
void requireReadable();

} // namespace orv::machine
