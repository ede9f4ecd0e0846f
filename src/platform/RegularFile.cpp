/*
 * Both constructors open without waiting and hand the descriptor to take(), which alone decides
 * whether it is kept, so that a new object owns either an open regular file or no descriptor.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace orv::files {

RegularFileReader::RegularFileReader(const std::filesystem::path& file)
{
    take(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

RegularFileReader::RegularFileReader(int folderFd, const std::string& name)
{
    take(::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
}

void RegularFileReader::take(int fd)
{
    if (fd < 0)
        return;
    if (::fstat(fd, &m_status) != 0) {
        ::close(fd);
        return;
    }
    if (!S_ISREG(m_status.st_mode)) {
        ::close(fd);
        m_state = State::NotRegular;
        return;
    }
    m_fd = fd;
    m_state = State::Open;
}

RegularFileReader::~RegularFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int RegularFileReader::release()
{
    // With -1 left behind, the destructor closes nothing and a second call returns -1.
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace orv::files
