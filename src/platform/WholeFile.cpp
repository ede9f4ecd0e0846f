#include "WholeFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::fileio {

namespace {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

ReadStatus readWholeFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out, struct stat* info)
{
    out.clear();
    // Non-blocking, so that a FIFO in place of the file cannot hold the open (it is refused below).
    const Fd in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (in.fd < 0)
        return ReadStatus::CannotOpen;
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        return ReadStatus::CannotRead;
    if (!S_ISREG(st.st_mode))
        return ReadStatus::NotRegular;
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return ReadStatus::TooLarge;
    if (info)
        *info = st;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return ReadStatus::CannotRead;
        }
        if (n == 0)
            return ReadStatus::Read;
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
            out.clear();
            return ReadStatus::TooLarge;  // it grew while being read
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::string bytes;
    if (readWholeFile(file, maxBytes, bytes) != ReadStatus::Read)
        return std::nullopt;
    return bytes;
}

} // namespace orv::fileio
