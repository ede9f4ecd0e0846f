// Speed of appends with index maintenance: 1,000,000 records appended under one table lock to a table
// with two tags, one on a rising code and one on a name in random order, starting from an empty index
// written by the test kit. The anchor is SQLite through its C API: the same rows into a table with the
// same two indexes, in one transaction, synchronous off. Both are timed by processor time, the best of
// three runs each on fresh files (the files stay in the page cache). Target: the engine at least 1.0
// of the anchor. Prints the engine's read, write and lock calls per append, checks the index with the
// kit's structural checker, and exits 1 when the target is missed or the index is not sound.
// Usage: xbase_append [folder] [records]

#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseBench.h"
#include "XbaseKit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Row {
    char code[16];
    std::string name;
};

std::vector<Row> makeRows(std::uint32_t count)
{
    static const char* const surnames[] = {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo",
                                           "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca"};
    std::mt19937 random(20240301);
    std::vector<Row> rows(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::snprintf(rows[i].code, sizeof rows[i].code, "C%08u", i + 1);
        std::string name = surnames[random() % std::size(surnames)];
        name += ' ';
        for (int k = 0; k < 6; ++k)
            name += static_cast<char>('a' + random() % 26);
        rows[i].name = std::move(name);
    }
    return rows;
}

void createEngineFiles(const std::string& base)
{
    xbtest::TableDef table;
    table.version = 3;
    table.fields = {{"CODICE", 'C', 10}, {"NOME", 'C', 30}, {"CITTA", 'C', 20}};
    xbtest::writeTable(base, table);
    xbtest::CdxDef def;
    def.tags.push_back(xbtest::tagDef("CODICE", "CODICE", 10));
    def.tags.push_back(xbtest::tagDef("NOME", "UPPER(NOME)", 30));
    (void)xbtest::writeCdx(base, def);
}

void engineAppends(const std::string& base, const std::vector<Row>& rows)
{
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base, true);
    if (!t || KTLock(t) != 0) {
        std::fprintf(stderr, "cannot open and lock %s\n", base.c_str());
        std::exit(1);
    }
    for (const Row& row : rows) {
        KTAppendStart(t);
        KTPutStr(t, 1, row.code);
        KTPutStr(t, 2, row.name);
        KTPutStr(t, 3, "Milano");
        KTAppend(t);
    }
    KTUnlock(t);
    closeTable(t);
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void sqliteAppends(const std::string& file, const std::vector<Row>& rows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    check(sqlite3_exec(db,
                       "PRAGMA synchronous=OFF;"
                       "CREATE TABLE clienti(codice TEXT, nome TEXT, citta TEXT);"
                       "CREATE INDEX codice ON clienti(codice);"
                       "CREATE INDEX nome ON clienti(upper(nome));"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO clienti VALUES(?, ?, 'Milano')", -1, &insert, nullptr), db, "prepare");
    for (const Row& row : rows) {
        sqlite3_bind_text(insert, 1, row.code, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, row.name.c_str(), static_cast<int>(row.name.size()), SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("xbase_append." + std::to_string(::getpid()));
    const std::uint32_t count = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 1000000;
    fs::create_directories(folder);
    const std::string base = (folder / "APPEND").string();
    const std::string sqliteFile = (folder / "append.sqlite").string();
    const std::vector<Row> rows = makeRows(count);

    int status = 0;
    try {
        KtFileCalls engineCalls, sqliteCalls;
        // Files are made afresh outside the timed part of each run.
        xbbench::Rate anchor, engine;
        for (int run = 0; run < 3; ++run) {
            fs::remove(sqliteFile);
            const xbbench::Rate s = xbbench::bestRate(1, count, sqliteCalls, [&] { sqliteAppends(sqliteFile, rows); });
            createEngineFiles(base);
            const xbbench::Rate e = xbbench::bestRate(1, count, engineCalls, [&] { engineAppends(base, rows); });
            anchor.processor = std::max(anchor.processor, s.processor);
            anchor.wall = std::max(anchor.wall, s.wall);
            engine.processor = std::max(engine.processor, e.processor);
            engine.wall = std::max(engine.wall, e.wall);
        }
        xbbench::printRate("anchor (SQLite, 2 indexes)", anchor);
        xbbench::printRate("appends, 2 tags, locked", engine);
        xbbench::printCalls("append calls", engineCalls, count);
        if (!xbbench::checkRatio("locked / anchor", engine, anchor, 1.0))
            status = 1;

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
