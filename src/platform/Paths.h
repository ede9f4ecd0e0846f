#pragma once

#include <filesystem>
#include <string>

// Where the program keeps its files on Linux, standing in for the Windows folders it was designed
// around. Per-user folders are created on demand with mode 0700.
namespace orv::paths {

// $XDG_CONFIG_HOME/Brennix Software/<product>/ (the Windows application-data folder). Empty when it
// cannot be created.
[[nodiscard]] std::filesystem::path appDataFolder(const std::string& product = "Orvanto");
// $XDG_STATE_HOME/Orvanto/: error logs and working files ("next to the program" on Windows).
[[nodiscard]] std::filesystem::path stateFolder();
// A private temporary folder of this user (mode 0700, owned by us, not a link) under
// $XDG_RUNTIME_DIR or $TMPDIR. Raises EOrvanto when no such folder can be had.
[[nodiscard]] std::filesystem::path privateTempFolder();
// The user's configuration and data folders of the freedesktop rules: $XDG_CONFIG_HOME, else
// ~/.config; $XDG_DATA_HOME, else ~/.local/share (a relative value is ignored). Not created.
[[nodiscard]] std::filesystem::path xdgConfigHome();
[[nodiscard]] std::filesystem::path xdgDataHome();
// When XDG_RUNTIME_DIR is not set (a login without a session: CI, ssh, cron), sets it to a private
// folder of this user, $TMPDIR/orvanto-runtime-<uid> (mode 0700, owned by us, not a link), so that
// Qt and our sockets have one without warnings. Call it first in main(), before any thread starts.
void ensureRuntimeFolder();
// Whether the session has a screen to show windows on (DISPLAY or WAYLAND_DISPLAY set, not empty).
[[nodiscard]] bool hasDisplay();
// Machine settings: $ORVANTO_ETC, else /etc/orvanto. Not created.
[[nodiscard]] std::filesystem::path machineSettingsFolder();
// Machine data: $ORVANTO_VAR, else /var/lib/orvanto. Not created.
[[nodiscard]] std::filesystem::path machineDataFolder();

// Creates `folder` and its parents; the folders this creates get mode 0700. True when it exists.
bool makePrivateFolder(const std::filesystem::path& folder);

} // namespace orv::paths
