#include "KtFile.h"

#include "FileLocks.h"
#include "SystemErrors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

// Said of a read that found the end of the file before the bytes it needed.
constexpr std::string_view fileTooShort = "il file è più corto del previsto";

std::atomic<std::uint64_t> g_reads{0};
std::atomic<std::uint64_t> g_writes{0};
std::atomic<std::uint64_t> g_locks{0};

// Fresh memory costs a page fault for every page on first use, and the allocator gives a freed block
// back to the system; a table locked again and again would pay both every time. One bound for the
// whole process, so many open tables do not each keep their own.
class BlockPool {
public:
    using Memory = std::unique_ptr<unsigned char[]>;

    Memory take() noexcept
    {
        const std::lock_guard guard(m_mutex);
        if (m_free.empty())
            return nullptr;
        Memory memory = std::move(m_free.back());
        m_free.pop_back();
        return memory;
    }

    // Frees what lies beyond the bound.
    void give(Memory memory) noexcept
    {
        if (!memory)
            return;
        const std::lock_guard guard(m_mutex);
        if (m_free.capacity() < KtFile::maxPooledBlocks) {
            try {
                m_free.reserve(KtFile::maxPooledBlocks);
            } catch (const std::bad_alloc&) {
                return;
            }
        }
        if (m_free.size() < KtFile::maxPooledBlocks)
            m_free.push_back(std::move(memory));
    }

    std::size_t size()
    {
        const std::lock_guard guard(m_mutex);
        return m_free.size();
    }

private:
    std::mutex m_mutex;
    std::vector<Memory> m_free;
};

// Past `done` bytes that went through parts[first...count): whole parts first, then the head of the
// part the call stopped in.
void skipDone(iovec* parts, std::size_t& first, std::size_t count, std::size_t done)
{
    while (first < count && done >= parts[first].iov_len)
        done -= parts[first++].iov_len;
    if (done > 0) {
        parts[first].iov_base = static_cast<unsigned char*>(parts[first].iov_base) + done;
        parts[first].iov_len -= done;
    }
}

BlockPool& blockPool()
{
    // Never destroyed: a file closed during the process's exit may still give its blocks back.
    static BlockPool& pool = *new BlockPool;
    return pool;
}

} // namespace

KtFile::~KtFile()
{
    try {
        writeGathered();
    } catch (const EOrvanto&) {
        // Nobody is left to tell; close() is the place that reports it.
    }
    releaseDescriptor();
}

KtFile::KtFile(KtFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)),
      m_caching(std::exchange(other.m_caching, Caching::Off)), m_blocks(std::move(other.m_blocks)),
      m_blockCount(std::exchange(other.m_blockCount, 0)), m_loadOrder(std::move(other.m_loadOrder)), m_scan(std::exchange(other.m_scan, {})), m_hasDirty(std::exchange(other.m_hasDirty, false)),
      m_dirtyBlocks(std::move(other.m_dirtyBlocks)), m_diskSize(other.m_diskSize), m_size(other.m_size),
      m_writeLastBelow(other.m_writeLastBelow)
{
    other.m_blocks.clear();
    other.m_loadOrder.clear();
}

KtFile& KtFile::operator=(KtFile&& other) noexcept
{
    if (this != &other) {
        try {
            writeGathered();
        } catch (const EOrvanto&) {
        }
        releaseDescriptor();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_caching = std::exchange(other.m_caching, Caching::Off);
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
        m_blockCount = std::exchange(other.m_blockCount, 0);
        m_loadOrder = std::move(other.m_loadOrder);
        other.m_loadOrder.clear();
        m_scan = std::exchange(other.m_scan, {});
        m_hasDirty = std::exchange(other.m_hasDirty, false);
        m_dirtyBlocks = std::move(other.m_dirtyBlocks);
        m_diskSize = other.m_diskSize;
        m_size = other.m_size;
        m_writeLastBelow = other.m_writeLastBelow;
    }
    return *this;
}

void KtFile::releaseDescriptor() noexcept
{
    forgetBlocks();
    m_caching = Caching::Off;
    if (m_fd >= 0) {
        orv::filelock::forgetDescriptor(m_fd);
        ::close(std::exchange(m_fd, -1));
    }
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

std::size_t KtFile::readDirect(std::uint64_t offset, void* buffer, std::size_t count) const
{
    if (count == 0)
        return 0;
    iovec part{buffer, count};
    return readDirect(offset, &part, 1);
}

std::size_t KtFile::readDirect(std::uint64_t offset, iovec* parts, std::size_t count) const
{
    std::size_t done = 0;
    std::size_t first = 0;
    while (first < count) {
        g_reads.fetch_add(1, std::memory_order_relaxed);
        const ssize_t n = ::preadv(m_fd, parts + first, static_cast<int>(count - first), static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EOrvanto(orv::syserr::withFile("Errore di sistema durante ReadFile.", m_path,
                                                 orv::syserr::reason(errno)));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        skipDone(parts, first, count, static_cast<std::size_t>(n));
    }
    return done;
}

void KtFile::writeDirect(std::uint64_t offset, const void* buffer, std::size_t count) const
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        g_writes.fetch_add(1, std::memory_order_relaxed);
        const ssize_t n = ::pwrite(m_fd, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EOrvanto(orv::syserr::withFile("Errore di sistema durante WriteFile.", m_path,
                                                 orv::syserr::reason(n < 0 ? errno : ENOSPC)));
        done += static_cast<std::size_t>(n);
    }
}

KtFile::Block& KtFile::block(std::uint64_t index)
{
    if (index < m_blocks.size() && m_blocks[index])
        return *m_blocks[index];
    if (const std::size_t group = noteScanLoad(index); group > 1) {
        loadScanGroup(index, group);
        return *m_blocks[index];
    }
    std::unique_ptr<Block> b = takePassedBlock(index);
    if (!b && m_blockCount >= maxBlocks) {
        // Memory already in use serves again: fresh memory costs a page fault per page.
        b = takeOldestBlock();
        if (!b) {
            writeGathered();
            forgetBlocks();
        }
    }
    try {
        if (index >= m_blocks.size())
            m_blocks.resize(index + 1);
        if (b) {
            *b = Block{std::move(b->data)};
        } else {
            b = std::make_unique<Block>();
            b->data = blockPool().take();
            if (!b->data)
                b->data = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
        }
        m_loadOrder.push_back(index);
    } catch (const std::bad_alloc&) {
        throw EOrvanto("Memoria insufficiente in ReadFile.");
    }
    const std::uint64_t start = index * blockSize;
    std::size_t loaded = 0;
    if (m_caching == Caching::Reads) {
        // Another station may be growing the file: read as far as it goes now.
        loaded = readDirect(start, b->data.get(), blockSize);
    } else if (start < m_diskSize) {
        // Past the end of the file itself there is nothing to read: those bytes are all ours to write.
        loaded = readDirect(start, b->data.get(), static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, m_diskSize - start)));
    }
    std::memset(b->data.get() + loaded, 0, blockSize - loaded);
    b->loaded = static_cast<std::uint32_t>(loaded);
    m_blocks[index] = std::move(b);
    ++m_blockCount;
    return *m_blocks[index];
}

std::size_t KtFile::readSomeAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    if (m_caching == Caching::Off)
        return readDirect(offset, buffer, count);
    const bool onlyReads = m_caching == Caching::Reads;
    if (!onlyReads && offset >= m_size)
        return 0;
    const std::size_t total =
        onlyReads ? count : static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < total) {
        const std::uint64_t at = offset + done;
        const std::size_t within = static_cast<std::size_t>(at % blockSize);
        std::size_t n = std::min(total - done, blockSize - within);
        const Block& b = block(at / blockSize);
        if (onlyReads && within + n > b.loaded) {
            // The file ended there when the block was read; it may have grown since.
            n = b.loaded > within ? b.loaded - within : 0;
            std::memcpy(out + done, b.data.get() + within, n);
            return done + n + readDirect(at + n, out + done + n, total - done - n);
        }
        std::memcpy(out + done, b.data.get() + within, n);
        done += n;
    }
    return done;
}

void KtFile::readExactly(std::uint64_t offset, void* buffer, std::size_t count)
{
    if (readSomeAt(offset, buffer, count) != count)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante ReadFile.", m_path, fileTooShort));
}

void KtFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t count)
{
    if (m_caching == Caching::Off) {
        writeDirect(offset, buffer, count);
        return;
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (m_caching == Caching::Reads) {
        // Written at once; the blocks that hold those bytes follow.
        writeDirect(offset, buffer, count);
        m_diskSize = std::max(m_diskSize, offset + count);
        m_size = std::max(m_size, offset + count);
        for (std::size_t done = 0; done < count;) {
            const std::uint64_t at = offset + done;
            const std::uint64_t index = at / blockSize;
            const std::size_t within = static_cast<std::size_t>(at % blockSize);
            const std::size_t n = std::min(count - done, blockSize - within);
            if (index < m_blocks.size() && m_blocks[index]) {
                Block& b = *m_blocks[index];
                std::memcpy(b.data.get() + within, in + done, n);
                if (within <= b.loaded)
                    b.loaded = std::max(b.loaded, static_cast<std::uint32_t>(within + n));
            }
            done += n;
        }
        return;
    }
    // A gap between the end of the file and the write reads back as zeros, as the system makes it.
    for (std::size_t done = 0; done < count;) {
        const std::uint64_t at = offset + done;
        const std::size_t within = static_cast<std::size_t>(at % blockSize);
        const std::size_t n = std::min(count - done, blockSize - within);
        Block& b = block(at / blockSize);
        std::memcpy(b.data.get() + within, in + done, n);
        if (b.dirtyBegin == b.dirtyEnd) {
            m_dirtyBlocks.push_back(at / blockSize);
            b.dirtyBegin = static_cast<std::uint32_t>(within);
            b.dirtyEnd = static_cast<std::uint32_t>(within + n);
        } else {
            b.dirtyBegin = std::min(b.dirtyBegin, static_cast<std::uint32_t>(within));
            b.dirtyEnd = std::max(b.dirtyEnd, static_cast<std::uint32_t>(within + n));
        }
        m_hasDirty = true;
        done += n;
    }
    m_size = std::max(m_size, offset + count);
}

void KtFile::writeDirect(std::uint64_t offset, std::vector<iovec>& parts) const
{
    std::size_t first = 0;
    while (first < parts.size()) {
        g_writes.fetch_add(1, std::memory_order_relaxed);
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
        const ssize_t n = ::pwritev(m_fd, parts.data() + first, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EOrvanto(orv::syserr::withFile("Errore di sistema durante WriteFile.", m_path,
                                                 orv::syserr::reason(n < 0 ? errno : ENOSPC)));
        offset += static_cast<std::uint64_t>(n);
        skipDone(parts.data(), first, parts.size(), static_cast<std::size_t>(n));
    }
}

// Runs of gathered bytes that follow each other go out in one write each, lowest offset first, taken
// straight from the blocks. The unchanged bytes inside a block's gathered range are what the file
// holds (read under the same lock), so writing them again changes nothing.
void KtFile::writeGathered()
{
    if (!m_hasDirty)
        return;
    m_hasDirty = false;
    std::vector<iovec> run;
    std::uint64_t runStart = 0;
    std::uint64_t runEnd = 0;
    const auto writeRun = [&] {
        if (run.empty())
            return;
        writeDirect(runStart, run);
        m_diskSize = std::max(m_diskSize, runEnd);
        run.clear();
    };
    // The bytes below m_writeLastBelow go out after the rest, from the same blocks.
    const auto pass = [&](std::uint64_t from, std::uint64_t to) {
        for (const std::uint64_t index : m_dirtyBlocks) {
            if (index * blockSize >= to)
                break;
            Block* b = m_blocks[index].get();
            if (!b || b->dirtyBegin == b->dirtyEnd)
                continue;
            const std::uint64_t base = index * blockSize;
            const std::uint64_t begin = std::max(base + b->dirtyBegin, from);
            const std::uint64_t end = std::min(base + b->dirtyEnd, to);
            if (begin >= end)
                continue;
            if (!run.empty() && runEnd != begin)
                writeRun();
            if (run.empty())
                runStart = begin;
            run.push_back(iovec{b->data.get() + (begin - base), static_cast<std::size_t>(end - begin)});
            runEnd = end;
        }
        writeRun();
    };
    try {
        std::sort(m_dirtyBlocks.begin(), m_dirtyBlocks.end());
        pass(m_writeLastBelow, UINT64_MAX);
        if (m_writeLastBelow > 0)
            pass(0, m_writeLastBelow);
    } catch (const std::bad_alloc&) {
        forgetBlocks();
        throw EOrvanto("Memoria insufficiente in WriteFile.");
    } catch (...) {
        // What was not written is lost with the blocks; the caller hears of the failure.
        forgetBlocks();
        throw;
    }
    for (const std::uint64_t index : m_dirtyBlocks)
        m_blocks[index]->dirtyBegin = m_blocks[index]->dirtyEnd = 0;
    m_dirtyBlocks.clear();
}

std::unique_ptr<KtFile::Block> KtFile::takeOldestBlock() noexcept
{
    for (auto it = m_loadOrder.begin(); it != m_loadOrder.end();) {
        const std::uint64_t index = *it;
        if (index >= m_blocks.size() || !m_blocks[index]) {
            it = m_loadOrder.erase(it);
            continue;
        }
        if (m_blocks[index]->dirtyBegin != m_blocks[index]->dirtyEnd) {
            ++it;
            continue;
        }
        m_loadOrder.erase(it);
        --m_blockCount;
        return std::move(m_blocks[index]);
    }
    return nullptr;
}

std::size_t KtFile::noteScanLoad(std::uint64_t index) noexcept
{
    // Reads only (a scan without the lock) keeps whatever it read: such a scan reads nothing twice.
    if (m_caching != Caching::ReadsAndWrites)
        return 1;
    const int step = !m_scan.active ? 0 : index == m_scan.last + 1 ? 1 : index + 1 == m_scan.last ? -1 : 0;
    if (step == 0 || (m_scan.direction != 0 && m_scan.direction != step)) {
        m_scan = {true, index, index, 0};
        return 1;
    }
    m_scan.direction = step;
    // Ahead in the direction of travel: the blocks not kept yet that hold bytes of the file itself,
    // as long as the bound leaves room for them.
    std::size_t count = 1;
    while (count < scanGroup && (step > 0 || index >= count)) {
        const std::uint64_t next = step > 0 ? index + count : index - count;
        if ((next < m_blocks.size() && m_blocks[next]) || next * blockSize >= m_diskSize)
            break;
        ++count;
    }
    if (m_blockCount + count > maxBlocks)
        count = 1;
    m_scan.last = step > 0 ? index + (count - 1) : index - (count - 1);
    return count;
}

std::unique_ptr<KtFile::Block> KtFile::takePassedBlock(std::uint64_t index) noexcept
{
    if (m_scan.direction == 0)
        return nullptr;
    // Only a block this scan loaded: the scan's blocks lie between its first and `index`.
    std::uint64_t behind;
    if (m_scan.direction > 0) {
        if (index < m_scan.first + scanWindow)
            return nullptr;
        behind = index - scanWindow;
    } else {
        if (index + scanWindow > m_scan.first)
            return nullptr;
        behind = index + scanWindow;
    }
    if (behind >= m_blocks.size() || !m_blocks[behind] || m_blocks[behind]->dirtyBegin != m_blocks[behind]->dirtyEnd)
        return nullptr;
    // Its entry is among the last loads, so the search from the back is short.
    const auto entry = std::find(m_loadOrder.rbegin(), m_loadOrder.rend(), behind);
    if (entry != m_loadOrder.rend())
        m_loadOrder.erase(std::next(entry).base());
    --m_blockCount;
    return std::move(m_blocks[behind]);
}

void KtFile::loadScanGroup(std::uint64_t index, std::size_t count)
{
    // The blocks in file order, whichever way the scan goes.
    const std::uint64_t low = m_scan.direction > 0 ? index : index - (count - 1);
    std::array<std::unique_ptr<Block>, scanGroup> loads;
    std::array<iovec, scanGroup> parts{};
    try {
        if (low + count > m_blocks.size())
            m_blocks.resize(low + count);
        for (std::size_t i = 0; i < count; ++i) {
            loads[i] = takePassedBlock(low + i);
            if (loads[i]) {
                *loads[i] = Block{std::move(loads[i]->data)};
            } else {
                loads[i] = std::make_unique<Block>();
                loads[i]->data = blockPool().take();
                if (!loads[i]->data)
                    loads[i]->data = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
            }
            parts[i] = iovec{loads[i]->data.get(), blockSize};
        }
    } catch (const std::bad_alloc&) {
        throw EOrvanto("Memoria insufficiente in ReadFile.");
    }
    // Only the bytes the file itself holds; the rest of the last block reads as zeros.
    const std::uint64_t start = low * blockSize;
    std::uint64_t wanted = std::min<std::uint64_t>(count * blockSize, m_diskSize - start);
    std::size_t used = 0;
    for (; used < count && wanted > 0; ++used) {
        parts[used].iov_len = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, wanted));
        wanted -= parts[used].iov_len;
    }
    std::size_t left = readDirect(start, parts.data(), used);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t loaded = std::min(left, blockSize);
        left -= loaded;
        std::memset(loads[i]->data.get() + loaded, 0, blockSize - loaded);
        loads[i]->loaded = static_cast<std::uint32_t>(loaded);
    }
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = m_scan.direction > 0 ? k : count - 1 - k;
        m_loadOrder.push_back(low + i);
        m_blocks[low + i] = std::move(loads[i]);
        ++m_blockCount;
    }
}

void KtFile::forgetBlocks() noexcept
{
    for (std::unique_ptr<Block>& b : m_blocks)
        if (b)
            blockPool().give(std::move(b->data));
    m_blocks.clear();
    m_loadOrder.clear();
    m_scan = {};
    m_blockCount = 0;
    m_hasDirty = false;
    m_dirtyBlocks.clear();
}

void KtFile::setCaching(Caching caching)
{
    if (caching == m_caching)
        return;
    try {
        writeGathered();
    } catch (...) {
        forgetBlocks();
        m_caching = Caching::Off;
        throw;
    }
    forgetBlocks();
    if (caching != Caching::Off) {
        m_diskSize = fileSize();
        m_size = m_diskSize;
    }
    m_caching = caching;
}

void KtFile::dropCache()
{
    try {
        writeGathered();
    } catch (...) {
        forgetBlocks();
        throw;
    }
    forgetBlocks();
}

std::uint64_t KtFile::size() const
{
    // Nobody else writes while writes are gathered: the file grows only by ours.
    if (m_caching == Caching::ReadsAndWrites)
        return m_size;
    return fileSize();
}

std::uint64_t KtFile::fileSize() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante GetFileSize.", m_path,
                                             orv::syserr::reason(errno)));
    return static_cast<std::uint64_t>(st.st_size);
}

void KtFile::truncate(std::uint64_t length)
{
    int rc;
    do {
        rc = ::ftruncate(m_fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante SetEndOfFile.", m_path,
                                             orv::syserr::reason(errno)));
}

void KtFile::flush()
{
    writeGathered();
    if (::fsync(m_fd) != 0)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante FlushFileBuffers.", m_path,
                                             orv::syserr::reason(errno)));
}

void KtFile::close()
{
    if (m_fd < 0)
        return;
    try {
        writeGathered();
    } catch (...) {
        releaseDescriptor();
        throw;
    }
    forgetBlocks();
    m_caching = Caching::Off;
    const int fd = std::exchange(m_fd, -1);
    orv::filelock::forgetDescriptor(fd);
    // The descriptor is gone even when close reports an error (Linux never reuses it half-closed),
    // so the failure is reported but not retried.
    if (::close(fd) != 0 && errno != EINTR)
        throw EOrvanto(orv::syserr::withFile("Errore di sistema durante CloseHandle.", m_path,
                                             orv::syserr::reason(errno)));
}

bool KtFile::tryLock(std::uint64_t offset, std::uint64_t length) const
{
    g_locks.fetch_add(1, std::memory_order_relaxed);
    return orv::filelock::tryLock(m_fd, offset, length);
}

void KtFile::unlock(std::uint64_t offset, std::uint64_t length) const
{
    g_locks.fetch_add(1, std::memory_order_relaxed);
    orv::filelock::unlock(m_fd, offset, length);
}

std::size_t KtFile::pooledBlocks()
{
    return blockPool().size();
}

KtFileCalls KtFile::calls()
{
    return KtFileCalls{g_reads.load(std::memory_order_relaxed), g_writes.load(std::memory_order_relaxed),
                       g_locks.load(std::memory_order_relaxed)};
}

void KtFile::resetCalls()
{
    g_reads = 0;
    g_writes = 0;
    g_locks = 0;
}
