// Anchor kind: ours, by design. Printing a row is StampaJobCodaFax's work whatever calls it; the
// pass is measured for what it adds around it (settings, printer choice, lock, second look).
// One pass of the fax print spooler over 300 queue rows (150 reports, 150 received faxes of two
// generated fine pages each, half of them for a terminal of this computer, half for none) on a fake
// printing system, against the anchor: StampaJobCodaFax on the same rows in a plain loop on one
// connection, in the same run. What the pass adds (settings, printer choice, the terminal lookup,
// the row lock and the second look at the row) must stay within 1.15 times the anchor. Prints rows
// per second of both and the ratio; the exit status says whether the target is met.
#include "FakePrintQueues.h"
#include "FaxJobPrint.h"
#include "FineFax.h"
#include "MySqlLayer.h"
#include "Spooler.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int rows = 300;
constexpr int rounds = 2;
constexpr double target = 1.15;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void resetQueue(orv::test::TestDatabase& db, orv::test::ScopedFakePrinting& printing)
{
    db.exec("UPDATE CodaFax SET Stampato = ' ', NumPages = 0");
    printing.state->jobs.clear();
}

int printed(orv::test::TestDatabase& db)
{
    return std::stoi(db.scalar("SELECT COUNT(*) FROM CodaFax WHERE Stampato = 'S'"));
}

int run()
{
    orv::test::TempHome home;
    orv::test::TestDatabase db;
    orv::test::writeMachineAccount(home, db.settings());
    orv::test::writeFile(home.etc() / "OVSpooler.ini", "[ParametriGenerali]\r\nServerHost=" + db.settings().host +
                                                           "\r\nOrvantoNomeDB=" + db.name() + "\r\n");
    const std::string tiff = orv::bench::makeFineFax(2);
    db.exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (1, '" + EscapeSqlText(tiff) + "')");
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('TERM0001', 'QUESTOPC')");
    for (int i = 1; i <= rows; ++i) {
        const std::string id = std::to_string(i);
        db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, MsgTo, DTCreato, DTRxTx, IDFax) VALUES (" + id +
                ", 'F', '0612345678', 'Studio Bianchi', NOW(), NOW(), 1)");
        db.exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, Tipo) VALUES (" + id + ", " +
                id + ", NOW(), 'R', ' ', '" + (i % 4 < 2 ? "TERM0001" : "") + "', '" + (i % 2 == 0 ? "R" : "F") + "')");
    }

    orv::test::ScopedFakePrinting printing;
    orv::fax::TPrinterCaps caps;
    caps.Papers = {{"iso_a4_210x297mm", orv::fax::a4Paper()}};
    caps.DefaultPaper = "iso_a4_210x297mm";
    printing.addQueue("Sala", caps);
    printing.state->queues.erase("Ufficio");

    orv::fax::TSpooler::Config config;
    config.ComputerName = "QUESTOPC";
    config.LogFolder = home.root();
    orv::fax::TSpooler spooler(config);
    TParamsStampante printer;
    printer.NomeStampante = "Sala";

    double passBest = 1e9;
    double anchorBest = 1e9;
    for (int round = 0; round < rounds; ++round) {
        resetQueue(db, printing);
        int interval = 0;
        auto start = Clock::now();
        if (!spooler.ElaboraCodaFax(interval))
            return 2;
        passBest = std::min(passBest, secondsSince(start));
        if (printed(db) != rows || printing.state->jobs.size() != static_cast<std::size_t>(rows)) {
            std::printf("spooler_pass: the pass printed %d rows, %zu jobs\n", printed(db), printing.state->jobs.size());
            return 2;
        }

        resetQueue(db, printing);
        start = Clock::now();
        const auto conn = orv::test::connectClient(db);
        TArCodaFax queue = LeggiCodaFax(conn.get(), "Stampato = ' '");
        for (TArCodaFaxEle& row : queue)
            (void)orv::fax::StampaJobCodaFax(conn.get(), row, printer, {.DeleteFailed = true, .DeleteOrphans = true});
        anchorBest = std::min(anchorBest, secondsSince(start));
        if (printed(db) != rows)
            return 2;
    }
    const double ratio = passBest / anchorBest;
    std::printf("spooler_pass: %d rows\n", rows);
    std::printf("  spooler pass        %8.1f rows/s\n", rows / passBest);
    std::printf("  StampaJobCodaFax    %8.1f rows/s (anchor)\n", rows / anchorBest);
    std::printf("  ratio               %8.3f (target <= %.2f): %s\n", ratio, target, ratio <= target ? "met" : "MISSED");
    return ratio <= target ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception& e) {
        std::printf("spooler_pass: %s\n", e.what());
        return 2;
    }
}
