#pragma once

// Reading a whole file into memory, always with a ceiling: a file on a share may be of any size, and
// one that grows while it is read must not take the memory with it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

struct stat;

namespace orv::fileio {

enum class ReadStatus {
    Read,        // `out` holds the whole file
    CannotOpen,  // missing, not allowed, or the name is not reachable
    NotRegular,  // a folder, FIFO or device: refused (a FIFO could hold the reader for ever)
    CannotRead,  // a read failed part way
    TooLarge,    // more than the ceiling, at open or while it grew
};

// Reads all of `file` into `out` (replacing it). With `info`, the file's status as opened (for
// stamps that tell whether it changed since).
[[nodiscard]] ReadStatus readWholeFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out,
                                       struct stat* info = nullptr);
// The same for the file `name` directly in the open folder `folderFd`, a link there not followed
// (CannotOpen).
[[nodiscard]] ReadStatus readWholeFileIn(int folderFd, const std::string& name, std::size_t maxBytes,
                                         std::string& out);
// The whole file, or nothing when it cannot be read whole within `maxBytes`.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

// The first `maxBytes` bytes of `file` (all of it when shorter), for a look at what kind of file it
// is; empty when it cannot be opened or is not a regular file.
[[nodiscard]] std::string readFileHead(const std::filesystem::path& file, std::size_t maxBytes);

} // namespace orv::fileio
