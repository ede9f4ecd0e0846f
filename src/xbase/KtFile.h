#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <sys/uio.h>
#include <vector>

// The system calls the engine's files made since the counters were last reset (process-wide), so
// that the cost of a run on a file server, where each is a round trip, can be read off any machine.
struct KtFileCalls {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t locks = 0;    // taking or releasing a byte range
};

// One open file of an xBase table (.DBF, .FPT or .CDX): reads and writes at absolute offsets that
// always move the full count, and the byte-range locks the tables are shared with. Move-only; the
// descriptor is closed only here.
//
// While its owner knows that no other station can write the file (it holds the whole-table lock, or
// the table is open exclusively), the file can keep what it read in blocks of 64 KiB and answer
// further reads from them; with writes gathered too, writes only change the blocks and reach the file
// when the caching stops (or the blocks grow past their bound), in file order and in as few calls as
// the data allows. Without caching every read goes to the file.
class KtFile {
public:
    enum class Mode { OpenExisting, Create };
    enum class Caching { Off, Reads, ReadsAndWrites };
    // Open-failure codes, kept from the system the archives are shared with: callers tell a file
    // that is merely busy or denied (-61) from one that is missing (-64) and so on.
    static constexpr int errNotFound = -64;
    static constexpr int errTooManyFiles = -63;
    static constexpr int errDenied = -61;
    static constexpr int errDiskFull = -120;
    static constexpr int errOther = -60;
    static constexpr std::size_t blockSize = 65536;
    // 64 MiB a file. Past it, the block read longest ago that holds nothing gathered gives its memory
    // to the next one (a long scan keeps reading into the same memory); when every block holds
    // gathered bytes, they go out and all the blocks are dropped.
    static constexpr std::size_t maxBlocks = 1024;
    // Under the lock (Caching::ReadsAndWrites), blocks loaded one after another in one direction are a
    // scan. It reads scanGroup blocks ahead with each call (one round trip to a file server instead
    // of eight), and once it has loaded more than scanWindow blocks, the block it left
    // scanWindow behind gives its memory to the next one (when it holds nothing gathered): a long scan
    // works in the same megabyte, which the processor's cache holds, instead of spreading over 64 MiB.
    // A block the scan passed is read again if it is wanted again.
    static constexpr std::size_t scanGroup = 8;
    static constexpr std::size_t scanWindow = 16;
    // Memory of blocks let go (at an unlock, a close, a failure) is kept for the next block loaded by
    // any file of the process, up to 64 MiB in all; beyond that it is freed. Only the memory serves
    // again: every block is read afresh from its file.
    static constexpr std::size_t maxPooledBlocks = 1024;
    // Blocks' memory waiting in that pool now.
    [[nodiscard]] static std::size_t pooledBlocks();

    KtFile() = default;
    // Writes what is gathered; a failure there can only be ignored.
    ~KtFile();
    KtFile(KtFile&& other) noexcept;
    KtFile& operator=(KtFile&& other) noexcept;
    KtFile(const KtFile&) = delete;
    KtFile& operator=(const KtFile&) = delete;

    // 0 on success, else one of the codes above; the file stays closed on failure.
    [[nodiscard]] int open(const std::filesystem::path& file, Mode mode = Mode::OpenExisting);
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] int descriptor() const { return m_fd; }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // Exactly `count` bytes or an EOrvanto: a short read (end of file) is a failure like any other.
    void readAt(std::uint64_t offset, void* buffer, std::size_t count)
    {
        // A record or memo header inside one block already kept: the common case of a scan.
        if (m_caching == Caching::ReadsAndWrites && offset + count <= m_size) {
            const std::uint64_t index = offset / blockSize;
            const std::size_t within = static_cast<std::size_t>(offset % blockSize);
            if (within + count <= blockSize && index < m_blocks.size() && m_blocks[index]) {
                std::memcpy(buffer, m_blocks[index]->data.get() + within, count);
                return;
            }
        }
        readExactly(offset, buffer, count);
    }
    // Up to `count` bytes; fewer only at the end of the file.
    [[nodiscard]] std::size_t readSomeAt(std::uint64_t offset, void* buffer, std::size_t count);
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t count);
    // With gathered writes, the size the file will have once they are written.
    [[nodiscard]] std::uint64_t size() const;
    // Cuts the file to `length` bytes (only without caching).
    void truncate(std::uint64_t length);
    // Writes what is gathered, then asks the system to put the file on disk.
    void flush();
    // Writes what is gathered and releases the descriptor with its locks; raises when the system
    // reports a failure.
    void close();

    // Starts or stops caching. Stopping (or going from gathered writes to reads only) writes what is
    // gathered first; the blocks are dropped whenever the mode changes, even when that write fails.
    void setCaching(Caching caching);
    [[nodiscard]] Caching caching() const { return m_caching; }
    // Gathered bytes below `offset` are written after all others (a header that announces what the
    // rest of the file holds).
    void setWriteLastBelow(std::uint64_t offset) { m_writeLastBelow = offset; }
    // Forgets the blocks read so far, writing what is gathered first.
    void dropCache();
    // Writes what is gathered, keeping the blocks. On a failure the blocks are dropped, with whatever
    // was not written yet.
    void writeGathered();
    // Drops the blocks and what they gathered without writing it (a file written before this one
    // failed, and what is gathered here must not reach the file without what was lost there).
    void discardGathered() noexcept { forgetBlocks(); }
    // Blocks holding gathered bytes.
    [[nodiscard]] std::size_t gatheredBlocks() const { return m_dirtyBlocks.size(); }
    // Byte-range locks through this file's descriptor (see FileLocks.h), counted.
    [[nodiscard]] bool tryLock(std::uint64_t offset, std::uint64_t length) const;
    void unlock(std::uint64_t offset, std::uint64_t length) const;

    [[nodiscard]] static KtFileCalls calls();
    static void resetCalls();
    // Maps an errno value of open() to the codes above.
    [[nodiscard]] static int openErrorCode(int error);

private:
    struct Block {
        std::unique_ptr<unsigned char[]> data;
        std::uint32_t loaded = 0;       // bytes the file had there when read
        std::uint32_t dirtyBegin = 0;   // gathered bytes lie in [dirtyBegin, dirtyEnd)
        std::uint32_t dirtyEnd = 0;
    };

    [[nodiscard]] std::uint64_t fileSize() const;
    // readAt when the bytes do not lie inside one kept block.
    void readExactly(std::uint64_t offset, void* buffer, std::size_t count);
    std::size_t readDirect(std::uint64_t offset, void* buffer, std::size_t count) const;
    void writeDirect(std::uint64_t offset, const void* buffer, std::size_t count) const;
    // The parts one after the other from `offset`, in as few calls as the system takes; `parts` is
    // used up.
    void writeDirect(std::uint64_t offset, std::vector<iovec>& parts) const;
    Block& block(std::uint64_t index);
    // The block read longest ago among those holding nothing gathered, taken out of the cache for its
    // memory; null when there is none.
    std::unique_ptr<Block> takeOldestBlock() noexcept;
    // Counts the load of block `index` towards the scan under way, or starts one; returns how many
    // blocks from `index` on, in the scan's direction, are to be read with it (1 when it is no scan).
    std::size_t noteScanLoad(std::uint64_t index) noexcept;
    // The block the scan left scanWindow behind `index`, taken out of the cache for its memory; null
    // when there is none or it holds gathered bytes.
    std::unique_ptr<Block> takePassedBlock(std::uint64_t index) noexcept;
    // Reads `count` blocks that follow each other in one call, `index` the one asked for.
    void loadScanGroup(std::uint64_t index, std::size_t count);
    // The `count` parts filled one after the other from `offset`; fewer bytes only at the end of the
    // file. Returns the bytes read.
    std::size_t readDirect(std::uint64_t offset, iovec* parts, std::size_t count) const;
    void forgetBlocks() noexcept;
    void releaseDescriptor() noexcept;

    int m_fd = -1;
    std::filesystem::path m_path;
    Caching m_caching = Caching::Off;
    std::vector<std::unique_ptr<Block>> m_blocks;   // by block number; null where nothing is kept
    std::size_t m_blockCount = 0;
    std::deque<std::uint64_t> m_loadOrder;     // block numbers in the order they were read
    struct ScanRun {
        bool active = false;
        std::uint64_t first = 0;        // the block the scan began with
        std::uint64_t last = 0;         // the block it loaded last
        int direction = 0;              // +1, -1, or 0 while it is one block
    } m_scan;
    bool m_hasDirty = false;
    std::vector<std::uint64_t> m_dirtyBlocks;  // numbers of the blocks with gathered bytes
    std::uint64_t m_diskSize = 0;       // of the file itself while caching
    std::uint64_t m_size = 0;           // with the gathered writes
    std::uint64_t m_writeLastBelow = 0;
};
