#include "FolderFiles.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orv::files {
namespace {

namespace fs = std::filesystem;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A plain name of an entry of one folder.
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    // Closes now; 0 or the errno value.
    [[nodiscard]] int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Writes `bytes` into the new file `out` (made here) and closes it; 0 or the errno value.
int fill(Descriptor& out, std::string_view bytes, bool sync)
{
    if (!writeAll(out.get(), bytes) || (sync && ::fsync(out.get()) != 0)) {
        const int error = errno;
        (void)out.close();
        return error;
    }
    return out.close();
}

// A private name beside the file, short enough for any name the file may have.
std::string temporaryName()
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), ".orv-%016llx.tmp", static_cast<unsigned long long>(random()));
    return text.data();
}

int replaceFile(const Folder& folder, const std::string& name, std::string_view bytes, const struct stat* old)
{
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporaryName();
        // Private until complete; then the read and write permissions of the file it replaces, or
        // the usual ones.
        fd = ::openat(folder.fd(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      old ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    Descriptor out(fd);
    // Only who may read and write it carries over: a document saved over a program of the same name
    // must not become runnable, nor run with its owner's rights.
    int error = old && ::fchmod(out.get(), old->st_mode & 0666) != 0 ? errno : 0;
    // The old contents go once the name moves: the new ones must be on disk by then.
    if (error == 0)
        error = fill(out, bytes, true);
    if (error == 0 && ::renameat(folder.fd(), temp.c_str(), folder.fd(), name.c_str()) != 0)
        error = errno;
    if (error != 0)
        (void)::unlinkat(folder.fd(), temp.c_str(), 0);
    return error;
}

} // namespace

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Folder::Folder(Folder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(std::exchange(other.m_error, ENOENT))
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = std::exchange(other.m_error, ENOENT);
    }
    return *this;
}

Folder Folder::open(const fs::path& path)
{
    const int fd = ::open(path.empty() ? "." : path.c_str(), folderFlags);
    return fd >= 0 ? Folder(fd, 0) : Folder(-1, errno);
}

Folder Folder::openBelow(const fs::path& relative) const
{
    if (!isOpen())
        return Folder(-1, m_error);
    if (relative.is_absolute())
        return Folder(-1, EINVAL);
    int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return Folder(-1, errno);
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        // "a//b" and a trailing "/" give empty parts: nothing to open.
        if (name.empty())
            continue;
        if (!isPlainName(name)) {
            ::close(fd);
            return Folder(-1, EINVAL);
        }
        const int next = ::openat(fd, name.c_str(), folderFlags | O_NOFOLLOW);
        int error = errno;
        // A link gives ENOTDIR when a folder is asked for: said as the link it is.
        struct stat st {};
        if (next < 0 && error == ENOTDIR && ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            error = ELOOP;
        ::close(fd);
        if (next < 0)
            return Folder(-1, error);
        fd = next;
    }
    return Folder(fd, 0);
}

std::vector<std::string> Folder::names() const
{
    std::vector<std::string> out;
    if (!isOpen())
        return out;
    // The stream takes its own descriptor, and reads the folder from its start.
    const int fd = ::openat(m_fd, ".", folderFlags);
    if (fd < 0)
        return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            out.push_back(name);
    }
    ::closedir(dir);
    return out;
}

fs::file_type Folder::typeOf(const std::string& name) const
{
    struct stat st {};
    if (!isOpen() || !isPlainName(name) || ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fs::file_type::not_found;
    if (S_ISREG(st.st_mode))
        return fs::file_type::regular;
    if (S_ISDIR(st.st_mode))
        return fs::file_type::directory;
    if (S_ISLNK(st.st_mode))
        return fs::file_type::symlink;
    if (S_ISFIFO(st.st_mode))
        return fs::file_type::fifo;
    if (S_ISSOCK(st.st_mode))
        return fs::file_type::socket;
    if (S_ISBLK(st.st_mode))
        return fs::file_type::block;
    if (S_ISCHR(st.st_mode))
        return fs::file_type::character;
    return fs::file_type::unknown;
}

std::string Folder::linkTarget(const std::string& name) const
{
    if (!isOpen() || !isPlainName(name))
        return {};
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(m_fd, name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(n));
    return target;
}

orv::fileio::ReadStatus Folder::readFile(const std::string& name, std::size_t maxBytes, std::string& out) const
{
    out.clear();
    if (!isOpen() || !isPlainName(name))
        return orv::fileio::ReadStatus::CannotOpen;
    return orv::fileio::readWholeFileIn(m_fd, name, maxBytes, out);
}

int Folder::removeFile(const std::string& name) const
{
    if (!isOpen())
        return m_error;
    if (!isPlainName(name))
        return EINVAL;
    return ::unlinkat(m_fd, name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::removeEmptyFolder(const std::string& name) const
{
    if (!isOpen())
        return m_error;
    if (!isPlainName(name))
        return EINVAL;
    // rmdir never follows a link: a link in the folder's place gives ENOTDIR.
    return ::unlinkat(m_fd, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int writeFile(const Folder& folder, const std::string& name, std::string_view bytes, Existing existing)
{
    if (!folder.isOpen())
        return folder.error();
    if (!isPlainName(name))
        return EINVAL;
    // A name that comes and goes under our feet is given up after a few rounds.
    for (int round = 0; round < 16; ++round) {
        struct stat old {};
        if (::fstatat(folder.fd(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (existing == Existing::Refuse)
                return EEXIST;
            if (S_ISDIR(old.st_mode))
                return EISDIR;
            return replaceFile(folder, name, bytes, S_ISREG(old.st_mode) ? &old : nullptr);
        }
        if (errno != ENOENT)
            return errno;
        const int fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Taken meanwhile: looked at again, as the caller wants a taken name handled.
            if (errno == EEXIST)
                continue;
            return errno;
        }
        Descriptor out(fd);
        const int error = fill(out, bytes, false);
        // Only the file made here goes, never one that was there before.
        if (error != 0)
            (void)::unlinkat(folder.fd(), name.c_str(), 0);
        return error;
    }
    return EEXIST;
}

int writeFile(const fs::path& file, std::string_view bytes, Existing existing)
{
    const std::string name = file.filename().string();
    if (!isPlainName(name))
        return EINVAL;
    return writeFile(Folder::open(file.parent_path()), name, bytes, existing);
}

} // namespace orv::files
