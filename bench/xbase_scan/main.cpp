// Speed of the table layer: append 1,000,000 records with a memo every tenth under one table lock,
// then read them all in order, twice (the second pass is warm). Prints records per second.
// Usage: xbase_scan [folder] [records]

#include "KTTable.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

    try {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base, true);
        if (!t || KTLock(t) != 0) {
            std::fprintf(stderr, "cannot open or lock %s\n", base.c_str());
            return 1;
        }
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
        const double appendSeconds = secondsSince(start);
        std::printf("append: %d records in %.2f s, %.0f records/s\n", count, appendSeconds, count / appendSeconds);

        std::uint64_t check = 0;
        double readSeconds = 0;
        for (int pass = 1; pass <= 2; ++pass) {
            start = std::chrono::steady_clock::now();
            const std::int32_t total = static_cast<std::int32_t>(KTRecCount(t));
            for (std::int32_t i = 1; i <= total; ++i) {
                KTGo(t, i);
                check += static_cast<std::uint64_t>(KTFieldInt(t, "NUMERO"));
                if (i % 10 == 0)
                    check += KTMemoStr(t, 5).size();
            }
            readSeconds = secondsSince(start);
            std::printf("read pass %d: %d records in %.2f s, %.0f records/s\n", pass, total, readSeconds,
                        total / readSeconds);
        }
        const std::uint64_t expected = std::uint64_t(count) * (count + 1) + std::uint64_t(count / 10) * memo.size() * 2;
        if (check != expected) {
            std::fprintf(stderr, "read back wrong data\n");
            return 1;
        }
        std::printf("warm sequential read: %.0f records/s (target 2000000)\n", count / readSeconds);
        closeTable(t);
    } catch (const EOrvanto& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (argc <= 1)
        fs::remove_all(folder);
    return 0;
}
