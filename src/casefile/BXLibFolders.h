#pragma once

#include <filesystem>

// The case-file product's per-user data folder: $XDG_CONFIG_HOME/Brennix Software/Lumaq/ with a
// trailing "/", created (mode 0700) when missing. Empty when it cannot be made.
[[nodiscard]] std::filesystem::path GetUserDataFolder();
