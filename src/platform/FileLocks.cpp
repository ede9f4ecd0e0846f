/*
 * Takes and releases byte-range locks through fcntl, pairing each system lock with an entry in a
 * process-wide map from descriptor to ranges. tryLock asks the map first, then the system, and
 * records a range only once it is granted; unlock drops the entry only after the system has let
 * go. One mutex covers both the map and the system call, so threads of this process cannot see one
 * without the other.
 */
#include "FileLocks.h"

#include "Errors.h"
#include "SystemErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

struct Range {
    std::uint64_t offset;
    std::uint64_t length;
    // Ranges are half-open: [0, 10) and [10, 15) only touch, as 10 < 10 is false. The sums cannot
    // wrap, because tryLock refuses an offset or length above 2^62.
    [[nodiscard]] bool overlaps(std::uint64_t off, std::uint64_t len) const
    {
        return off < offset + length && offset < off + len;
    }
};

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

// Ranges held per descriptor by this process.
std::map<int, std::vector<Range>>& registry()
{
    static std::map<int, std::vector<Range>> held;
    return held;
}

// Returns 0 or the errno value. F_OFD_SETLK does not wait, so a conflict comes back at once as an
// error.
int setLock(int fd, short type, std::uint64_t offset, std::uint64_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0; // required by open-file-description locks
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

[[noreturn]] void fail(const char* sentence, int fd, std::string_view why)
{
    throw EOrvanto(orv::syserr::withFile(sentence, orv::syserr::fileOfDescriptor(fd), why));
}

constexpr const char* lockFailed = "Errore di sistema durante LockFile.";
constexpr const char* unlockFailed = "Errore di sistema durante UnlockFile";
constexpr std::string_view notHeld = "nessun blocco su questo intervallo";

} // namespace

namespace orv::filelock {

bool tryLock(int fd, std::uint64_t offset, std::uint64_t length)
{
    // off_t is signed: a range must end below 2^63.
    constexpr std::uint64_t limit = std::uint64_t{1} << 62;
    // To fcntl a length of 0 means everything up to the end of the file, however far it grows, so
    // it is refused here.
    if (fd < 0 || length == 0 || offset > limit || length > limit)
        fail(lockFailed, fd, orv::syserr::reason(EINVAL));
    std::lock_guard guard(registryMutex());
    auto& held = registry();
    if (const auto found = held.find(fd); found != held.end()) {
        const auto& mine = found->second;
        if (std::any_of(mine.begin(), mine.end(), [&](const Range& r) { return r.overlaps(offset, length); }))
            return false;
    }
    const int err = setLock(fd, F_WRLCK, offset, length);
    if (err == EAGAIN || err == EACCES)
        return false;
    if (err != 0)
        fail(lockFailed, fd, orv::syserr::reason(err));
    held[fd].push_back({offset, length});
    return true;
}

void unlock(int fd, std::uint64_t offset, std::uint64_t length)
{
    std::lock_guard guard(registryMutex());
    auto found = registry().find(fd);
    if (found == registry().end())
        fail(unlockFailed, fd, notHeld);
    auto& mine = found->second;
    const auto it = std::find_if(mine.begin(), mine.end(),
                                 [&](const Range& r) { return r.offset == offset && r.length == length; });
    if (it == mine.end())
        fail(unlockFailed, fd, notHeld);
    // When the system refuses, the entry is still there and the range still counts as held.
    if (const int err = setLock(fd, F_UNLCK, offset, length); err != 0)
        fail(unlockFailed, fd, orv::syserr::reason(err));
    mine.erase(it);
    if (mine.empty())
        registry().erase(found);
}

bool isHeld(int fd, std::uint64_t offset, std::uint64_t length)
{
    std::lock_guard guard(registryMutex());
    const auto found = registry().find(fd);
    if (found == registry().end())
        return false;
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const Range& r) { return r.offset == offset && r.length == length; });
}

void forgetDescriptor(int fd) noexcept
{
    std::lock_guard guard(registryMutex());
    // Descriptor numbers are reused: an entry left behind would make tryLock refuse ranges of the
    // next file opened under this number.
    registry().erase(fd);
}

} // namespace orv::filelock
