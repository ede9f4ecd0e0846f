#include "KtFile.h"

#include "FileLocks.h"
#include "SystemErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <utility>

namespace {

// Said of a read that found the end of the file before the bytes it needed.
constexpr std::string_view fileTooShort = "il file è più corto del previsto";

} // namespace

KtFile::~KtFile()
{
    if (m_fd >= 0) {
        orv::filelock::forgetDescriptor(m_fd);
        ::close(m_fd);
    }
}

KtFile::KtFile(KtFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

KtFile& KtFile::operator=(KtFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            orv::filelock::forgetDescriptor(m_fd);
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

int KtFile::openErrorCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return errNotFound;
    case EMFILE:
    case ENFILE:
        return errTooManyFiles;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
        return errDenied;
    case ENOSPC:
    case EDQUOT:
        return errDiskFull;
    default:
        return errOther;
    }
}

int KtFile::open(const std::filesystem::path& file, Mode mode)
{
    if (m_fd >= 0)
        close();
    int flags = O_RDWR | O_CLOEXEC;
    if (mode == Mode::Create)
        flags |= O_CREAT | O_TRUNC;
    int fd;
    do {
        fd = ::open(file.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return openErrorCode(errno);
    // A folder opens read-only at best, never read-write; anything but a regular file is refused so
    // that a name of a device or pipe cannot stall the reads.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return errOther;
    }
    m_fd = fd;
    m_path = file;
    return 0;
}

std::size_t KtFile::readSomeAt(std::uint64_t offset, void* buffer, std::size_t count) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EOrvanto(orv::syserr::withFile("Errore di sistema durante ReadFile.", m_path,
                                                 orv::syserr::reason(errno)));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void KtFile::readAt(std::uint64_t offset, void* buffer, std::size_t count) const
{
    if (readSomeAt(offset, buffer, count) != count)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante ReadFile.", m_path, fileTooShort));
}

void KtFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t count) const
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_fd, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EOrvanto(orv::syserr::withFile("Errore di sistema durante WriteFile.", m_path,
                                                 orv::syserr::reason(n < 0 ? errno : ENOSPC)));
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t KtFile::size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante GetFileSize.", m_path,
                                             orv::syserr::reason(errno)));
    return static_cast<std::uint64_t>(st.st_size);
}

void KtFile::flush() const
{
    if (::fsync(m_fd) != 0)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante FlushFileBuffers.", m_path,
                                             orv::syserr::reason(errno)));
}

void KtFile::close()
{
    if (m_fd < 0)
        return;
    const int fd = std::exchange(m_fd, -1);
    orv::filelock::forgetDescriptor(fd);
    // The descriptor is gone even when close reports an error (Linux never reuses it half-closed),
    // so the failure is reported but not retried.
    if (::close(fd) != 0 && errno != EINTR)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante CloseHandle.", m_path,
                                             orv::syserr::reason(errno)));
}
