// Speed of index seeks: a table of 1,000,000 records with a tag on its 10-character code, then
// 1,000,000 seeks of random existing codes, each followed by the read of its record, three ways, each
// the best of three warm runs compared by processor time (the files are in the page cache):
//  - anchor: lower_bound over the same keys in a sorted array, then one pread of the found record
//    from the same .DBF;
//  - locked: the engine under the whole-table lock (target: at least 0.5 of the anchor);
//  - unlocked: the engine without the lock (printed only).
// Prints the engine's read, write and lock calls per seek, and exits 1 when a target is missed.
// Usage: xbase_seek [folder] [keys]

#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseBench.h"
#include "XbaseKit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string code(std::uint32_t i)
{
    char text[16];
    std::snprintf(text, sizeof text, "C%08u", i);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("xbase_seek." + std::to_string(::getpid()));
    const std::uint32_t count = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 1000000;
    fs::create_directories(folder);
    const std::string base = (folder / "SEEK").string();

    xbtest::TableDef table;
    table.version = 3;
    table.fields = {{"CODICE", 'C', 10}};
    xbtest::CdxTagDef tag = xbtest::tagDef("CODICE", "CODICE", 10);
    // Record numbers are a permutation of the codes, so that the record read after a seek is random too.
    std::mt19937 random(20240229);
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    table.records.resize(count);
    for (std::uint32_t r = 0; r < count; ++r) {
        table.records[r] = {code(order[r])};
        tag.keys.push_back({code(order[r]) + " ", r + 1});
    }
    xbtest::writeTable(base, table);
    xbtest::CdxDef def;
    def.tags.push_back(std::move(tag));
    const xbtest::CdxImage image = xbtest::writeCdx(base, def);
    std::printf("tag of %u keys, %zu levels, %zu leaves\n", count, image.tags[0].levels.size(),
                image.tags[0].levels.back().size());

    int status = 0;
    try {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base, true);
        if (!t) {
            std::fprintf(stderr, "cannot open %s\n", base.c_str());
            return 1;
        }
        (void)KTSelectTag(t, "CODICE");
        std::vector<std::uint32_t> wanted(count);
        for (auto& w : wanted)
            w = static_cast<std::uint32_t>(random() % count);

        // The anchor's index: the codes sorted, each with its record number.
        struct Entry {
            std::array<char, 10> key;
            std::uint32_t recNo;
        };
        std::vector<Entry> sorted(count);
        for (std::uint32_t r = 0; r < count; ++r) {
            const std::string c = code(order[r]);
            std::memcpy(sorted[r].key.data(), c.data(), 10);
            sorted[r].recNo = r + 1;
        }
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        const int dbf = ::open((base + ".DBF").c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char header[32];
        if (dbf < 0 || ::pread(dbf, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
            std::fprintf(stderr, "cannot read %s.DBF\n", base.c_str());
            return 1;
        }
        const std::size_t headerLength = header[8] | header[9] << 8;
        const std::size_t recordLength = header[10] | header[11] << 8;
        const auto anchorPass = [&] {
            std::vector<unsigned char> record(recordLength);
            for (std::uint32_t w : wanted) {
                const std::string c = code(w);
                std::array<char, 10> key{};
                std::memcpy(key.data(), c.data(), 10);
                const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                                 [](const Entry& e, const std::array<char, 10>& k) { return e.key < k; });
                if (it == sorted.end() || it->key != key
                    || ::pread(dbf, record.data(), recordLength,
                               static_cast<off_t>(headerLength + (it->recNo - 1) * recordLength))
                           != static_cast<ssize_t>(recordLength)
                    || std::memcmp(record.data() + 1, c.data(), c.size()) != 0) {
                    std::fprintf(stderr, "anchor: code %u not found\n", w);
                    std::exit(1);
                }
            }
        };
        const auto enginePass = [&] {
            for (std::uint32_t w : wanted) {
                const std::string c = code(w);
                if (KTSeek(t, c) != 0 || std::memcmp(KTRecord(t) + 1, c.data(), c.size()) != 0) {
                    std::fprintf(stderr, "code %u not found\n", w);
                    std::exit(1);
                }
            }
        };
        anchorPass();
        enginePass(); // both warm: the page cache, and the engine's interior nodes
        KtFileCalls anchorCalls, lockedCalls, unlockedCalls;
        const xbbench::Rate anchor = xbbench::bestRate(3, count, anchorCalls, anchorPass);
        const xbbench::Rate locked = xbbench::bestRate(3, count, lockedCalls, [&] {
            if (KTLock(t) != 0) {
                std::fprintf(stderr, "cannot lock %s\n", base.c_str());
                std::exit(1);
            }
            enginePass();
            KTUnlock(t);
        });
        const xbbench::Rate unlocked = xbbench::bestRate(3, count, unlockedCalls, enginePass);
        ::close(dbf);

        xbbench::printRate("anchor (lower_bound + pread)", anchor);
        xbbench::printRate("locked seeks", locked);
        xbbench::printRate("unlocked seeks", unlocked);
        xbbench::printCalls("locked seek calls", lockedCalls, count);
        xbbench::printCalls("unlocked seek calls", unlockedCalls, count);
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
