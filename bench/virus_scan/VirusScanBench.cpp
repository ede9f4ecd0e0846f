// Usage: virus_scan_bench [messages] [runs]
// Anchor kind: ours, by design. The scan is requests to the messaging server, whose only client is
// ScanEMailForVirus; the anchor is that call alone, and the ratio is what the window adds.
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Stores `messages` e-mails (default 5,000) in ten folders and has the stand-in messaging server
// report every one of them infected, the worst case for the window's list, which grows by a row per
// message. The virus scan window, offscreen, scans "t&utte le cartelle" as the administrator: from
// "A&vvia" until the closing count shows, `runs` times (default 5; the fastest run counts: on a busy
// machine the slower ones measure the machine). The pause before each scan is 0.
//
// Anchor: ScanEMailForVirus over the same IDs in one call, against the same stand-in, in the same
// run. Prints the messages per second of both and the ratio of the times. Target: within 1.25 times
// the anchor's time. Exits non-zero when missed.
#include "BenchTiming.h"
#include "CurrentUser.h"
#include "FormScanEMail.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "OrvSrvSim.h"
#include "ServerRequests.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::msSince;
constexpr double target = 1.25;
constexpr int folders = 10;

double window(int messages)
{
    TFrmScanEMail w({}, nullptr, true, 0, TScanOwnerLinks{}, false);
    w.show();
    QApplication::processEvents();
    const auto start = Clock::now();
    w.btAvviaScan->click();
    const bool ended = orv::test::waitUntil(
        [&] { return !w.Scanning() && w.lbNumMsgScan->text().contains(QStringLiteral("scandito/i")); },
        std::chrono::minutes(30));
    const double ms = msSince(start);
    if (!ended || w.ScannedCount() != messages || static_cast<int>(w.Infected().size()) != messages) {
        std::fprintf(stderr, "the window scanned %d and listed %zu of %d messages\n", w.ScannedCount(),
                     w.Infected().size(), messages);
        std::exit(2);
    }
    return ms;
}

double anchor(const std::vector<int>& ids)
{
    TArIDMsgVirus infected;
    int scanned = 0;
    AnsiString text;
    const auto start = Clock::now();
    const bool ok = ScanEMailForVirus(ids, infected, scanned, {}, text);
    const double ms = msSince(start);
    if (!ok || scanned != static_cast<int>(ids.size()) || infected.size() != ids.size()) {
        std::fprintf(stderr, "the anchor scanned %d of %zu messages: %s\n", scanned, ids.size(), text.c_str());
        std::exit(2);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(folders, std::atoi(argv[1])) : 5'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    orv::test::TestDatabase db;
    std::printf("storing %d e-mails in %d folders...\n", messages, folders);
    std::fflush(stdout);
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) SELECT 100 + seq, CONCAT('Archivio ', seq), 0,"
            " ' ', '9' FROM seq_1_to_" + std::to_string(folders));
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTRxTx, DTCreato,"
            " RecvdSent) SELECT seq, 101 + seq % " + std::to_string(folders) + ", 'P', 1,"
            " CONCAT('cliente', seq % 97, '@esempio.it'), CONCAT('Messaggio ', seq),"
            " TIMESTAMP('2020-01-01') + INTERVAL seq MINUTE, TIMESTAMP('2020-01-01') + INTERVAL seq MINUTE, 'R'"
            " FROM seq_1_to_" + std::to_string(messages));
    db.exec("ANALYZE TABLE Messaggi, Cartelle");

    orv::sim::SimDatabase simDb;
    simDb.host = db.settings().host;
    simDb.account = orv::test::testAccount(db.settings());
    simDb.name = db.name();
    orv::sim::OrvSrvSim sim(simDb);
    orv::sim::SimScript infected;
    infected.answer.kind = orv::sim::SimAnswer::Kind::Ok;
    infected.answer.text = "EICAR-Test-File";
    sim.script("SCAN_MSG", infected);
    ParametriLocali.MsgServerAddr = "127.0.0.1";
    ParametriLocali.MsgServerURL.clear();
    ParametriLocali.ServerSocketPort = sim.port();
    orv::srv::Timeouts waits;
    waits.settle = 0;
    orv::srv::ScopedTimeouts noPause(waits);

    SharedMySQLClientSlot() = orv::test::connectClient(db);
    SetCurrentUser(SharedMySQLClient(), 0, "Amministratore");

    std::vector<int> ids(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i)
        ids[static_cast<std::size_t>(i)] = i + 1;

    std::vector<double> windowMs;
    std::vector<double> anchorMs;
    // One round of each to warm the caches, then the timed ones, taking turns.
    for (int run = 0; run <= runs; ++run) {
        const double w = window(messages);
        const double a = anchor(ids);
        sim.clearRequests();
        if (run == 0)
            continue;
        windowMs.push_back(w);
        anchorMs.push_back(a);
    }
    DisconnectDatabase(SharedMySQLClientSlot());

    const double w = *std::min_element(windowMs.begin(), windowMs.end());
    const double a = *std::min_element(anchorMs.begin(), anchorMs.end());
    const double ratio = w / a;
    std::printf("scanned %d e-mails in %d folders, every one reported infected\n", messages, folders);
    std::printf("scan window (all folders):  %9.1f ms (%8.1f messages/s)\n", w, messages * 1000.0 / w);
    std::printf("anchor (ScanEMailForVirus): %9.1f ms (%8.1f messages/s)\n", a, messages * 1000.0 / a);
    std::printf("ratio:                      %9.2f (target <= %.2f) %s\n", ratio, target, ratio <= target ? "met" : "MISSED");
    return ratio <= target ? 0 : 1;
}
