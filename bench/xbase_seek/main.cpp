// Speed of index seeks: a table of 1,000,000 records with a tag on its 10-character code, then
// 1,000,000 seeks of random existing codes after a warm-up pass. Prints seeks per second.
// Usage: xbase_seek [folder] [keys]

#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseKit.h"

#include <chrono>
#include <ctime>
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
        for (int pass = 1; pass <= 2; ++pass) {
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpuStart = std::clock();
            for (std::uint32_t w : wanted) {
                if (KTSeek(t, code(w)) != 0) {
                    std::fprintf(stderr, "code %u not found\n", w);
                    return 1;
                }
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
            std::printf("pass %d: %u seeks in %.2f s (%.2f s of processor), %.0f seeks/s%s\n", pass, count, seconds,
                        cpu, count / seconds, pass == 2 ? " (target 500000)" : "");
        }
        closeTable(t);
    } catch (const EOrvanto& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    if (argc <= 1)
        fs::remove_all(folder);
    return status;
}
