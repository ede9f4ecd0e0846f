// Usage: export_messages_bench [messages] [kilobytes] [runs]
// Anchor kind: ours, by design. The texts live in MsgBlob rows that only the store's reader turns
// into files; ReadMailText is that reader, and the anchor is it plus a plain file write: the ratio
// is what the export adds (rights, kinds, names). No outside program reads our stored texts.
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Stores `messages` e-mails (default 5,000) of about `kilobytes` KB each (default 50) and exports
// them all as the administrator, as "Esp&orta e-mail come files *.eml" does once the folder is
// chosen: the kinds and rights of the selected rows (ExportableMessages), then the numbered files
// (ExportMessages) in a temporary folder, `runs` times (default 5; the fastest run counts: on a busy
// machine the slower ones measure the machine).
//
// Anchor: ReadMailText of the same IDs, each text written with a plain file write into another
// folder of the same file system, in the same run. Target: within 1.2 times the anchor. Exits
// non-zero when missed.
#include "BenchTiming.h"
#include "CurrentUser.h"
#include "MessageExport.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orv::bench::Clock;
using orv::bench::msSince;
using orv::mainwin::TExportKind;
constexpr double target = 1.2;

// A fresh, empty folder for one run's files.
fs::path emptied(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

double ours(TMySQLClient* conn, const std::vector<std::int32_t>& selected, const fs::path& folder)
{
    const auto start = Clock::now();
    const std::vector<std::int32_t> ids = orv::mainwin::ExportableMessages(conn, TExportKind::EMail, selected);
    const orv::mainwin::TExportResult r = orv::mainwin::ExportMessages(conn, TExportKind::EMail, ids, folder);
    const double ms = msSince(start);
    if (r.Written != selected.size()) {
        std::fprintf(stderr, "the export wrote %zu of %zu files\n", r.Written, selected.size());
        std::exit(2);
    }
    return ms;
}

double anchor(TMySQLClient* conn, const std::vector<std::int32_t>& ids, const fs::path& folder)
{
    const auto start = Clock::now();
    std::size_t n = 0;
    for (const std::int32_t id : ids) {
        const AnsiString text = ReadMailText(conn, id);
        std::ofstream out(folder / std::string(orv::mainwin::ExportFileName(TExportKind::EMail, ++n)),
                          std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) {
            std::fprintf(stderr, "the anchor could not write its file %zu\n", n);
            std::exit(2);
        }
    }
    return msSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5'000;
    const int kilobytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    orv::test::TestDatabase db;
    orv::test::TempHome home;
    std::printf("storing %d e-mails of about %d KB...\n", messages, kilobytes);
    std::fflush(stdout);
    // A line of 64 bytes repeated to the size asked for, under headers that differ per message.
    const std::string lines = std::to_string(kilobytes * 1024 / 64);
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Archivio', 0, ' ', '9')");
    db.exec("INSERT INTO MsgBlob (ID, Msg) SELECT seq, CONCAT('From: cliente', seq % 97, '@esempio.it\\r\\n"
            "To: studio@esempio.it\\r\\nSubject: Messaggio ', seq, '\\r\\nMIME-Version: 1.0\\r\\n"
            "Content-Type: text/plain; charset=windows-1252\\r\\n\\r\\n', REPEAT(CONCAT(LPAD(seq, 8, '0'),"
            " ' Testo della comunicazione di prova per l''esportazione.\\r\\n'), " + lines + ")) FROM seq_1_to_" +
            std::to_string(messages));
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, IDAccount, MsgFrom, MsgSubject, DTRxTx,"
            " DTCreato, RecvdSent) SELECT seq, 11, 'P', seq, 1, CONCAT('cliente', seq % 97, '@esempio.it'),"
            " CONCAT('Messaggio ', seq), TIMESTAMP('2020-01-01') + INTERVAL seq MINUTE,"
            " TIMESTAMP('2020-01-01') + INTERVAL seq MINUTE, 'R' FROM seq_1_to_" + std::to_string(messages));
    db.exec("ANALYZE TABLE Messaggi, MsgBlob");

    const auto client = orv::test::connectClient(db);
    TMySQLClient* conn = client.get();
    SetCurrentUser(conn, 0, "Amministratore");

    std::vector<std::int32_t> ids(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i)
        ids[static_cast<std::size_t>(i)] = i + 1;
    const fs::path oursFolder = home.root() / "esportati";
    const fs::path anchorFolder = home.root() / "scritti";

    std::vector<double> oursMs;
    std::vector<double> anchorMs;
    // One round of each to warm the server's caches, then the timed ones, taking turns.
    for (int run = 0; run <= runs; ++run) {
        const double o = ours(conn, ids, emptied(oursFolder));
        const double a = anchor(conn, ids, emptied(anchorFolder));
        if (run == 0)
            continue;
        oursMs.push_back(o);
        anchorMs.push_back(a);
    }
    // What the export wrote is what the anchor read.
    for (const std::size_t n : {std::size_t{1}, ids.size()}) {
        const std::string name(orv::mainwin::ExportFileName(TExportKind::EMail, n));
        if (fs::file_size(oursFolder / name) != fs::file_size(anchorFolder / name)) {
            std::fprintf(stderr, "%s differs from the stored text\n", name.c_str());
            return 2;
        }
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(oursFolder))
        bytes += e.file_size();

    const double o = *std::min_element(oursMs.begin(), oursMs.end());
    const double a = *std::min_element(anchorMs.begin(), anchorMs.end());
    const double ratio = o / a;
    const double perMsg = static_cast<double>(messages);
    std::printf("exported %d e-mails, %.1f MB\n", messages, static_cast<double>(bytes) / (1024.0 * 1024.0));
    std::printf("export (rights + files):  %9.1f ms (%.3f ms per message)\n", o, o / perMsg);
    std::printf("anchor (read + write):    %9.1f ms (%.3f ms per message)\n", a, a / perMsg);
    std::printf("ratio:                    %9.2f (target <= %.1f) %s\n", ratio, target, ratio <= target ? "met" : "MISSED");
    return ratio <= target ? 0 : 1;
}
