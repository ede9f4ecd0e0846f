#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The freedesktop folders and files through which a desktop learns which program handles what:
// the base folders (XDG_* variables, with their standard defaults), desktop-entry style key files
// (mimeapps.list, *.desktop) and the quoting of a desktop entry's Exec line. Texts here are UTF-8,
// as those files are.
namespace orv::xdg {

// $XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] std::filesystem::path configHome();
// $XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] std::filesystem::path dataHome();
// $XDG_CONFIG_DIRS, else /etc/xdg. Relative entries are ignored, as the base-folder rules say.
[[nodiscard]] std::vector<std::filesystem::path> configDirs();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
[[nodiscard]] std::vector<std::filesystem::path> dataDirs();
// The names of $XDG_CURRENT_DESKTOP in lower case, most specific first.
[[nodiscard]] std::vector<std::string> currentDesktops();

// One mimeapps.list in the order a desktop consults them; `user` marks the user's own files.
struct MimeAppsFile {
    std::filesystem::path file;
    bool user = false;
};
// Every mimeapps.list that may name a default program, most important first: per folder the
// desktop-specific files before the plain one; the user's configuration, the system's, the
// user's data folder, the system's data folders.
[[nodiscard]] std::vector<MimeAppsFile> mimeAppsFiles();

// Whether a desktop entry with this id is installed (in the user's or a system data folder) and
// not hidden.
[[nodiscard]] bool isDesktopEntryInstalled(std::string_view desktopId);

// The lines of a desktop-entry style key file. Groups and keys compare case-sensitively; blanks
// around "=" are ignored. Lines that are neither a group nor "key=value" (comments, garbage) are
// ignored when reading and kept, with the order of everything else, when writing.
class KeyFile {
public:
    [[nodiscard]] static KeyFile parse(std::string_view text);
    // Lines end with LF.
    [[nodiscard]] std::string serialize() const;

    // The raw (still escaped) value of the first `key` of the first `group`.
    [[nodiscard]] std::optional<std::string> value(std::string_view group, std::string_view key) const;
    // Sets `key` (adding the group at the end when missing); further copies of the key go.
    void setValue(std::string_view group, std::string_view key, std::string_view rawValue);
    // Removes every copy of `key` from the group. False when there was none.
    bool removeKey(std::string_view group, std::string_view key);

private:
    std::vector<std::string> m_lines;
};

// A string value as a key file stores it: "\", line breaks, tabs and a leading blank escaped.
[[nodiscard]] std::string escapeValue(std::string_view text);
// The reverse; an unknown escape keeps its character.
[[nodiscard]] std::string unescapeValue(std::string_view raw);

// The semicolon-separated list of a key file value, without empty items.
[[nodiscard]] std::vector<std::string> splitList(std::string_view raw);

// One argument of an Exec line, quoted so that it stays one argument whatever it holds: between
// double quotes, with '"', '`', '$' and '\' escaped and '%' doubled. The result still needs
// escapeValue before it is written into the file.
[[nodiscard]] std::string quoteExecArgument(std::string_view argument);
// Splits an Exec line (already unescaped) into its arguments as a launcher does, with "%%" read
// as '%' and field codes kept as written. Nothing when the quoting is unbalanced or a reserved
// character stands outside quotes.
[[nodiscard]] std::optional<std::vector<std::string>> splitExec(std::string_view exec);

} // namespace orv::xdg
