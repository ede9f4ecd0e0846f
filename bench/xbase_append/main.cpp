// Speed of appends with index maintenance: 1,000,000 records appended under one table lock to a table
// with two tags, one on a rising code and one on a name in random order. Prints records per second
// (target 50,000), then checks the index with the test kit's checker.
// Usage: xbase_append [folder] [records]

#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseKit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("xbase_append." + std::to_string(::getpid()));
    const std::uint32_t count = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 1000000;
    fs::create_directories(folder);
    const std::string base = (folder / "APPEND").string();

    xbtest::TableSpec table;
    table.version = 3;
    table.fields = {{"CODICE", 'C', 10}, {"NOME", 'C', 30}, {"CITTA", 'C', 20}};
    xbtest::writeTable(base, table);
    xbtest::CdxSpec spec;
    spec.tags.push_back(xbtest::tagSpec("CODICE", "CODICE", 10));
    spec.tags.push_back(xbtest::tagSpec("NOME", "UPPER(NOME)", 30));
    (void)xbtest::writeCdx(base, spec);

    static const char* const surnames[] = {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo",
                                           "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca"};
    std::mt19937 random(20240301);
    int status = 0;
    try {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base, true);
        if (!t || KTLock(t) != 0) {
            std::fprintf(stderr, "cannot open and lock %s\n", base.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        char text[32];
        for (std::uint32_t i = 1; i <= count; ++i) {
            KTAppendStart(t);
            std::snprintf(text, sizeof text, "C%08u", i);
            KTPutStr(t, 1, text);
            std::string name = surnames[random() % std::size(surnames)];
            name += ' ';
            for (int k = 0; k < 6; ++k)
                name += static_cast<char>('a' + random() % 26);
            KTPutStr(t, 2, name);
            KTPutStr(t, 3, "Milano");
            KTAppend(t);
        }
        KTFlush(t);
        KTUnlock(t);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        std::printf("%u appends in %.2f s (%.2f s of processor), %.0f records/s (target 50000)\n", count, seconds,
                    cpu, count / seconds);
        closeTable(t);

        std::vector<xbtest::CdxTagScan> scan;
        const std::string fault = xbtest::checkCdx(xbtest::readBytes(base + ".CDX"), &scan);
        if (!fault.empty() || scan.size() != 2 || scan[0].keys.size() != count || scan[1].keys.size() != count) {
            std::fprintf(stderr, "index not sound: %s\n", fault.c_str());
            status = 1;
        } else {
            std::printf("index sound: %zu + %zu keys, %.1f MB\n", scan[0].keys.size(), scan[1].keys.size(),
                        static_cast<double>(fs::file_size(base + ".CDX")) / 1e6);
        }
    } catch (const EOrvanto& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    if (argc <= 1)
        fs::remove_all(folder);
    return status;
}
