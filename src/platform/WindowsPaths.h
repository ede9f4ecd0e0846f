#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Windows paths found in outside data (the case-file product's archive lists and tables, address-book
// descriptors) made into local paths. The machine settings map Windows roots onto mount points, in
// section [PathMap] of <etc>/machine.ini, one "windows root=local folder" line each, for instance
// "C:\Lumaq=/srv/lumaq" or "\\server\studio=/mnt/studio". Texts are Windows-1252 bytes; the local
// paths are UTF-8, as Linux file names are.
namespace orv::winpath {

class PathMap {
public:
    PathMap() = default;
    // Pairs of Windows root and local folder; roots that are empty and folders that are not absolute
    // are left out.
    explicit PathMap(const std::vector<std::pair<std::string, std::string>>& entries);
    // The map of the machine settings, read now.
    [[nodiscard]] static PathMap fromMachineSettings();

    // The local path of `windowsPath`: the longest root that begins it (compared without regard to
    // case, "\" and "/" alike, whole names only) is replaced by its folder, "\" becomes "/", and each
    // name below is looked up without regard to case when the exact name is missing (Windows ignores
    // case, the mounted copy keeps whatever case the files were made with). A path that already is a
    // local absolute one (beginning with a single "/", either separator below) is taken as it stands. Nothing for
    // other paths (a drive or share the map does not name, a relative path).
    [[nodiscard]] std::optional<std::filesystem::path> toLocal(std::string_view windowsPath) const;

private:
    struct Entry {
        std::string root;            // separators as "\", no trailing one
        std::filesystem::path local;
    };
    std::vector<Entry> m_entries;    // longest root first
};

// PathMap::fromMachineSettings().toLocal(windowsPath).
[[nodiscard]] std::optional<std::filesystem::path> toLocalPath(std::string_view windowsPath);

// `folder` / `name` (Windows-1252), where `name` is the exact name when it exists and otherwise the
// first entry of `folder` equal to it without regard to case; the exact name (as UTF-8) when neither
// exists, so that a file about to be made gets the name as given.
[[nodiscard]] std::filesystem::path childNoCase(const std::filesystem::path& folder, std::string_view name);

} // namespace orv::winpath
