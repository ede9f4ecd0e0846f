#pragma once

#include "Errors.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

class TMySQLClient;

// The disk side shared by the file imports (e-mail and fax): directories read in name order
// without following links to directories, whole files read within a bound, and the store folder
// that mirrors a sub-directory.
namespace orv::mail {

// A path as the user reads it in a message: its UTF-8 name in Windows-1252.
[[nodiscard]] AnsiString ShownPath(const std::filesystem::path& p);

// The entries of a directory in name order: its regular files, links to regular files that lie
// inside `chosen` (the folder the user chose, `directory` or one above it), and its real
// sub-directories (links to directories are left out, so a link loop cannot recur). What else is
// no folder (a link leading out of the chosen folder or to what is no regular file, a FIFO, a
// device) is listed as skipped: a prepared folder must not make the importing user store a file
// of theirs from elsewhere. A directory that cannot be read raises EOrvanto.
struct TDirectoryEntries {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> directories;
    std::vector<std::filesystem::path> skipped;
};
[[nodiscard]] TDirectoryEntries ListImportDirectory(const std::filesystem::path& directory,
                                                    const std::filesystem::path& chosen);

// The whole file, opened only as a regular file (never waiting on a FIFO put in its place); a file
// over `maxBytes` or one that cannot be read raises EOrvanto.
[[nodiscard]] AnsiString ReadImportFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// Sub-folders deeper than this stop a run: no real archive nests so far, a bind-mount loop does.
inline constexpr int MaxImportFolderDepth = 64;
// Raises EOrvanto when `depth` is past MaxImportFolderDepth.
void CheckImportFolderDepth(const std::filesystem::path& directory, int depth);

// The ordinary child folder of `parentID` for sub-directory `sub`: found by name, else created.
[[nodiscard]] std::int32_t ImportChildFolder(TMySQLClient* conn, std::int32_t parentID,
                                             const std::filesystem::path& sub);

} // namespace orv::mail
