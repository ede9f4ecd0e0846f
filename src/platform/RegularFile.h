#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

// A file that outside hands may have put in place, opened for reading only when it is a regular
// file: non-blocking, so that a FIFO in its place cannot hold the open, and the type checked with
// fstat on what was opened, so that nothing is swapped in between the check and the read.
namespace orv::files {

class RegularFileReader {
public:
    enum class State { Open, CannotOpen, NotRegular };

    // Links are followed; a FIFO, device or folder is closed again at once (NotRegular).
    explicit RegularFileReader(const std::filesystem::path& file);
    // The file `name` directly in the open folder `folderFd`; a link there is not followed
    // (CannotOpen).
    RegularFileReader(int folderFd, const std::string& name);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isOpen() const { return m_state == State::Open; }
    // The descriptor (blocking reads, like any regular file's); -1 unless open.
    [[nodiscard]] int fd() const { return m_fd; }
    // What fstat said of the open file.
    [[nodiscard]] const struct stat& status() const { return m_status; }
    // Hands the descriptor to the caller, who closes it.
    [[nodiscard]] int release();

private:
    void take(int fd);

    int m_fd = -1;
    State m_state = State::CannotOpen;
    struct stat m_status {};
};

} // namespace orv::files
