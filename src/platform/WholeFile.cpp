/*
 * Reads regular files into memory under a byte ceiling. Both forms of readWholeFile and
 * readWholeFileIn end in readAll, which differs only in how the reader was opened, and a failure
 * there leaves the output empty. readFileHead has its own loop, since for it reaching the ceiling
 * is a normal end.
 */
#include "WholeFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::fileio {

namespace {

ReadStatus readAll(const orv::files::RegularFileReader& in, std::size_t maxBytes, std::string& out, struct stat* info)
{
    out.clear();
    if (in.state() == orv::files::RegularFileReader::State::NotRegular)
        return ReadStatus::NotRegular;
    if (!in.isOpen())
        return ReadStatus::CannotOpen;
    const struct stat& st = in.status();
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return ReadStatus::TooLarge;
    // Filled only once the size check has passed, so earlier failures leave the caller's struct
    // untouched.
    if (info)
        *info = st;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return ReadStatus::CannotRead;
        }
        if (n == 0)
            return ReadStatus::Read;
        // The text held never exceeds maxBytes, so the subtraction cannot wrap. With a ceiling of
        // 10 and 8 bytes held, a read of 3 is refused.
        if (static_cast<std::size_t>(n) > maxBytes - out.size()) {
            out.clear();
            return ReadStatus::TooLarge;  // it grew while being read
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

ReadStatus readWholeFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out, struct stat* info)
{
    // The temporary reader lives until readAll returns, so its descriptor stays usable throughout.
    return readAll(orv::files::RegularFileReader(file), maxBytes, out, info);
}

ReadStatus readWholeFileIn(int folderFd, const std::string& name, std::size_t maxBytes, std::string& out)
{
    return readAll(orv::files::RegularFileReader(folderFd, name), maxBytes, out, nullptr);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::string bytes;
    if (readWholeFile(file, maxBytes, bytes) != ReadStatus::Read)
        return std::nullopt;
    return bytes;
}

std::string readFileHead(const std::filesystem::path& file, std::size_t maxBytes)
{
    const orv::files::RegularFileReader in(file);
    std::string head;
    if (!in.isOpen())
        return head;
    head.resize(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        const ssize_t n = ::read(in.fd(), head.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        // An error ends the loop just like the end of the file: the bytes already read are still
        // returned.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

} // namespace orv::fileio
