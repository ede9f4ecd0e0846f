#pragma once

// Files inside one folder, reached through the folder's descriptor: once the folder is open, a
// link that someone puts in place of it, of a folder above it or of a name inside it changes
// nothing that is written, read or removed here. Links inside the folder are never followed.

#include "WholeFile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::files {

class Folder {
public:
    // Not open (error() is ENOENT).
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // `path` as the user chose it: links on the way are followed.
    [[nodiscard]] static Folder open(const std::filesystem::path& path);
    // The folder `relative` below this one, every component opened without following a link: a
    // link or anything but a folder on the way fails (ELOOP, ENOTDIR), so does a path that is
    // absolute or holds "." or ".." (EINVAL). An empty path opens this folder again.
    [[nodiscard]] Folder openBelow(const std::filesystem::path& relative) const;

    [[nodiscard]] bool isOpen() const noexcept { return m_fd >= 0; }
    // Why it is not open: an errno value, 0 when open.
    [[nodiscard]] int error() const noexcept { return m_error; }
    [[nodiscard]] int fd() const noexcept { return m_fd; }

    // The names in the folder, without "." and "..", in no particular order; empty when it cannot
    // be read.
    [[nodiscard]] std::vector<std::string> names() const;
    // What `name` is, a link being a link (not_found when missing).
    [[nodiscard]] std::filesystem::file_type typeOf(const std::string& name) const;
    // Where the link `name` points, as written; empty when it is no link.
    [[nodiscard]] std::string linkTarget(const std::string& name) const;
    // The whole regular file `name` (a link is not followed: CannotOpen).
    [[nodiscard]] orv::fileio::ReadStatus readFile(const std::string& name, std::size_t maxBytes,
                                                   std::string& out) const;
    // Removes the file or link `name` (never a folder, never what a link points to). 0, or the
    // errno value.
    [[nodiscard]] int removeFile(const std::string& name) const;
    // Removes the folder `name` when it is a real, empty folder. 0, or the errno value (ENOTEMPTY,
    // ENOTDIR for a link or a file, ...).
    [[nodiscard]] int removeEmptyFolder(const std::string& name) const;

private:
    explicit Folder(int fd, int error) : m_fd(fd), m_error(error) {}

    int m_fd = -1;
    int m_error = 2;  // ENOENT
};

// Writes all of `bytes` to the descriptor `fd`, going on after an interrupted or short write.
// False when a write fails (errno says why).
[[nodiscard]] bool writeAll(int fd, std::string_view bytes);

enum class Existing {
    Refuse,   // a name that is taken (by anything, a link too) is left alone: EEXIST
    Replace,  // a taken name is replaced as a directory entry: a link goes, its target stays
};

// Writes `bytes` as the file `name` directly in `folder`. A new file is created exclusively and
// never through a link. Replacing writes a file beside the old one under a private name and renames
// it over the name, so the old file is whole or gone, never half written, and whatever a link
// there pointed to is untouched; a regular file replaced keeps its read and write permissions, never
// its execute, set-id or sticky bits. 0, or the errno value (EISDIR for a folder of that name,
// EINVAL for a name that is not a plain file name).
[[nodiscard]] int writeFile(const Folder& folder, const std::string& name, std::string_view bytes,
                            Existing existing);
// The same for `file` in its folder, which is opened as the user chose it.
[[nodiscard]] int writeFile(const std::filesystem::path& file, std::string_view bytes, Existing existing);

} // namespace orv::files
