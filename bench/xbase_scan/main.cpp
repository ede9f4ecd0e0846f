// Speed of reading a table in record order: 1,000,000 records (a memo every tenth) are appended, then
// read back with their number field and memo text three ways, each the best of three warm runs,
// compared by processor time (the files are in the page cache):
//  - anchor: the .DBF and .FPT read in 1 MiB chunks, the same fields parsed from the bytes;
//  - locked: the engine under the whole-table lock (target: at least 0.5 of the anchor);
//  - unlocked: the engine without the lock, where every record is read from the file (printed only).
// Prints the engine's read, write and lock calls per record of each, and exits 1 when a target is
// missed or a reading disagrees with the others.
// Usage: xbase_scan [folder] [records]

#include "KTTable.h"
#include "XbaseBench.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Field {
    const char* name;
    char type;
    unsigned char length;
};

constexpr Field fields[] = {
    {"CODICE", 'C', 10}, {"NOME", 'C', 40}, {"NUMERO", 'N', 9}, {"DATA", 'D', 8}, {"NOTE", 'M', 10}};
constexpr std::size_t numeroOffset = 1 + 10 + 40;
constexpr std::size_t noteOffset = numeroOffset + 9 + 8;
constexpr std::size_t chunk = 1 << 20;

// An empty FoxPro table with its memo file, as the other product creates it.
void createTable(const std::string& base)
{
    std::vector<unsigned char> dbf(32 + 32 * std::size(fields) + 1, 0);
    unsigned recordLength = 1;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        unsigned char* d = dbf.data() + 32 + 32 * i;
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = static_cast<unsigned char>(fields[i].type);
        d[16] = fields[i].length;
        recordLength += fields[i].length;
    }
    dbf[0] = 245;
    dbf[8] = static_cast<unsigned char>(dbf.size());
    dbf[9] = static_cast<unsigned char>(dbf.size() >> 8);
    dbf[10] = static_cast<unsigned char>(recordLength);
    dbf[11] = static_cast<unsigned char>(recordLength >> 8);
    dbf[29] = 3;
    dbf.back() = 13;
    std::ofstream(base + ".DBF", std::ios::binary).write(reinterpret_cast<const char*>(dbf.data()),
                                                        static_cast<std::streamsize>(dbf.size()));
    std::vector<char> fpt(512, 0);
    fpt[3] = 8;   // next free block 8
    fpt[7] = 64;  // block size 64
    std::ofstream(base + ".FPT", std::ios::binary).write(fpt.data(), static_cast<std::streamsize>(fpt.size()));
}

// A number field as the engine reads it: blanks around, an optional sign.
std::int64_t parseNumber(const unsigned char* p, std::size_t length)
{
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = first + length;
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    if (first < last && *first == '+')
        ++first;
    std::int64_t value = 0;
    std::from_chars(first, last, value);
    return value;
}

// The anchor's memory, kept from one run to the next: the engine keeps its block memory across
// unlocks, so the anchor must not pay page faults on fresh memory that the engine no longer pays.
struct RawBuffers {
    std::vector<unsigned char> fpt;
    std::vector<unsigned char> chunk;
    std::vector<unsigned char> records;
};

void readWhole(int fd, std::vector<unsigned char>& bytes, std::vector<unsigned char>& buffer)
{
    bytes.clear();
    buffer.resize(chunk);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), chunk, at);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
        at += n;
    }
}

std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The anchor: the files read in 1 MiB chunks, the same two fields of every record parsed.
std::uint64_t rawScan(const std::string& base, RawBuffers& memory)
{
    const int dbf = ::open((base + ".DBF").c_str(), O_RDONLY | O_CLOEXEC);
    const int fptFd = ::open((base + ".FPT").c_str(), O_RDONLY | O_CLOEXEC);
    if (dbf < 0 || fptFd < 0)
        std::exit(1);
    readWhole(fptFd, memory.fpt, memory.chunk);
    const std::vector<unsigned char>& fpt = memory.fpt;
    unsigned char header[32];
    if (::pread(dbf, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        std::exit(1);
    const std::uint32_t count = header[4] | header[5] << 8 | header[6] << 16 | std::uint32_t{header[7]} << 24;
    const std::size_t headerLength = header[8] | header[9] << 8;
    const std::size_t recordLength = header[10] | header[11] << 8;
    const std::uint16_t blockSize = static_cast<std::uint16_t>(fpt[6] << 8 | fpt[7]);

    std::uint64_t check = 0;
    std::vector<unsigned char>& buffer = memory.records;
    buffer.resize(chunk + recordLength);
    std::size_t held = 0;
    off_t at = static_cast<off_t>(headerLength);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(dbf, buffer.data() + held, chunk, at);
        if (n <= 0)
            break;
        at += n;
        held += static_cast<std::size_t>(n);
        std::size_t pos = 0;
        for (; pos + recordLength <= held && done < count; pos += recordLength, ++done) {
            const unsigned char* r = buffer.data() + pos;
            check += static_cast<std::uint64_t>(parseNumber(r + numeroOffset, 9));
            const std::int64_t block = parseNumber(r + noteOffset, 10);
            if (block > 0) {
                const unsigned char* m = fpt.data() + static_cast<std::size_t>(block) * blockSize;
                const std::string text(reinterpret_cast<const char*>(m + 8), be32(m + 4));
                check += text.size();
            }
        }
        std::memmove(buffer.data(), buffer.data() + pos, held - pos);
        held -= pos;
    }
    ::close(dbf);
    ::close(fptFd);
    return check;
}

// As a caller that scans a table does: the fields found by name once, the memo read into one string.
std::uint64_t engineScan(TKTTable* t)
{
    std::uint64_t check = 0;
    const int numero = KTFieldNumber(t, "NUMERO");
    const int note = KTFieldNumber(t, "NOTE");
    AnsiString text;
    const std::int32_t total = static_cast<std::int32_t>(KTRecCount(t));
    for (std::int32_t i = 1; i <= total; ++i) {
        KTGo(t, i);
        check += static_cast<std::uint64_t>(KTFieldInt(t, numero));
        KTMemoStr(t, note, text);
        check += text.size();
    }
    return check;
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("xbase_scan." + std::to_string(::getpid()));
    const std::int32_t count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    fs::create_directories(folder);
    const std::string base = (folder / "SCAN").string();
    createTable(base);

    int status = 0;
    try {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base, true);
        if (!t || KTLock(t) != 0) {
            std::fprintf(stderr, "cannot open or lock %s\n", base.c_str());
            return 1;
        }
        KtFile::resetCalls();
        auto start = std::chrono::steady_clock::now();
        const std::string memo = "Nota della pratica con un testo di qualche riga.\r\nSeconda riga della nota.";
        for (std::int32_t i = 1; i <= count; ++i) {
            KTAppendStart(t);
            KTPutStr(t, 1, "A" + std::to_string(i));
            KTPutStr(t, 2, "Nome del cliente numero " + std::to_string(i));
            KTPutInt(t, "NUMERO", i);
            KTPutStr(t, 4, "20240229");
            if (i % 10 == 0)
                KTPutMemo(t, 5, memo);
            KTAppend(t);
        }
        KTFlush(t);
        KTUnlock(t);
        const double appendSeconds = xbbench::secondsSince(start);
        std::printf("%d records (a memo every tenth), %.1f MB\n", count,
                    static_cast<double>(fs::file_size(base + ".DBF")) / 1e6);
        std::printf("%-28s %12.0f records/s elapsed\n", "append (locked, no tags)", count / appendSeconds);
        xbbench::printCalls("append calls", KtFile::calls(), static_cast<std::uint64_t>(count));

        const std::uint64_t expected =
            std::uint64_t(count) * (count + 1) / 2 + std::uint64_t(count / 10) * memo.size();
        const auto verify = [&](const char* what, std::uint64_t check) {
            if (check != expected) {
                std::fprintf(stderr, "%s read back wrong data\n", what);
                status = 1;
            }
        };
        RawBuffers rawMemory;
        (void)rawScan(base, rawMemory); // warms the page cache for all three, and the anchor's memory
        KtFileCalls anchorCalls, lockedCalls, unlockedCalls;
        const xbbench::Rate anchor = xbbench::bestRate(3, count, anchorCalls, [&] { verify("anchor", rawScan(base, rawMemory)); });
        const xbbench::Rate locked = xbbench::bestRate(3, count, lockedCalls, [&] {
            if (KTLock(t) != 0) {
                std::fprintf(stderr, "cannot lock %s\n", base.c_str());
                std::exit(1);
            }
            verify("locked scan", engineScan(t));
            KTUnlock(t);
        });
        const xbbench::Rate unlocked = xbbench::bestRate(3, count, unlockedCalls, [&] { verify("unlocked scan", engineScan(t)); });

        xbbench::printRate("anchor (1 MiB chunks)", anchor);
        xbbench::printRate("locked scan", locked);
        xbbench::printRate("unlocked scan", unlocked);
        xbbench::printCalls("locked scan calls", lockedCalls, static_cast<std::uint64_t>(count));
        xbbench::printCalls("unlocked scan calls", unlockedCalls, static_cast<std::uint64_t>(count));
        if (!xbbench::checkRatio("locked / anchor", locked, anchor, 0.5))
            status = 1;
        xbbench::checkRatio("unlocked / anchor", unlocked, anchor, -1);
        closeTable(t);
    } catch (const EOrvanto& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    if (argc <= 1)
        fs::remove_all(folder);
    return status;
}
