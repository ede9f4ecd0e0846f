// Usage: fax_queue_window_bench [rows] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills `rows` fax print queue rows (default 20,000), one per fax, the faxes spread over 20
// folders, and gives user 5 permission rows on ten of them. Then opens the fax print queue window
// offscreen as that user.
//
// Figure: from creating the window to its first painted page, median of `runs` runs after one that
// warms. Anchor: the queue's statement and the statement reading the listed messages' folder and
// account, both as the window sent them, read to the end through the data layer alone in the same
// run. Target: within 1.5 times the anchor. Exits non-zero when missed.
#include "BenchTiming.h"
#include "BXVLStringGrid.h"
#include "FormCodaFax.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
using orv::bench::reportRatio;
constexpr double targetRatio = 1.5;
constexpr int folders = 20;
constexpr int firstFolder = 100;
constexpr int restrictedUser = 5;

void fill(orv::test::TestDatabase& db, int rows)
{
    std::string sql = "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Fax', 0, 'C', '9')";
    for (int f = 0; f < folders; ++f)
        sql += ", (" + std::to_string(firstFolder + f) + ", 'Cartella " + std::to_string(f) + "', 11, ' ', '9')";
    db.exec(sql);
    // Ten of the twenty folders readable by the user, half of those with deletion too.
    sql = "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione) VALUES ";
    for (int f = 0; f < folders / 2; ++f)
        sql += std::string(f ? ", " : "") + "(" + std::to_string(f + 1) + ", " + std::to_string(restrictedUser) +
               ", " + std::to_string(firstFolder + f) + ", 'S', ' ', ' ', '" + (f % 2 ? " " : "S") + "')";
    db.exec(sql);
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('SEGRET01', 'segreteria'), "
            "('RECEP001', 'reception')");
    const std::string range = "seq_1_to_" + std::to_string(rows);
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgTo, MsgBCc, IDFax, DTCreato, DTRxTx,"
            " RecvdSent) SELECT seq, " + std::to_string(firstFolder) + " + seq % " + std::to_string(folders) +
            ", 'F', 1 + seq % 2, IF(seq % 2, 'Linea 1', 'Linea 2'), CONCAT('Cliente ', seq % 997),"
            " CONCAT('06', 1000000 + seq), 1, TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE,"
            " TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE, IF(seq % 7 = 0, 'F', 'S') FROM " + range);
    // Every row ready: sent and failed faxes, reports, a few printed, some waiting for a terminal's
    // spooler, failed ones with their error.
    db.exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, ParamsStampante, Tipo, NumPages,"
            " DurataInvio, JobErrMsg) SELECT seq, seq, TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE,"
            " IF(seq % 7 = 0, 'F', 'S'), IF(seq % 5 = 0, 'S', ' '), ELT(1 + seq % 3, 'SEGRET01', 'RECEP001', ''),"
            " IF(seq % 4 = 0, 'NomeStampante=Ufficio\\r\\nNumCopie=1\\r\\n', ''), IF(seq % 3 = 0, 'R', 'F'),"
            " 1 + seq % 9, '00:01:20', IF(seq % 7 = 0, 'Linea occupata', '') FROM " + range);
    db.exec("ANALYZE TABLE Messaggi, CodaFax, PermessiCartelle");
}

bool wanted(std::string_view sql)
{
    return sql.rfind("SELECT ID, IDMsg,", 0) == 0 || sql.rfind("SELECT ID, IDCartella, IDAccount,", 0) == 0;
}

int run(const orv::test::TestDatabase& db, int runs)
{
    orv::test::TempHome home;
    InitIniFileName();
    const auto conn = orv::test::connectClient(db, 30000);

    std::vector<std::string> statements;
    std::vector<double> figure, anchor;
    int listed = 0;
    for (int r = 0; r <= runs; ++r) {
        statements.clear();
        conn->setStatementTrace([&](std::string_view sql) {
            if (wanted(sql))
                statements.emplace_back(sql);
        });
        TFrmCodaFax::Env env;
        env.conn = conn.get();
        env.userId = restrictedUser;
        env.programAdmin = false;
        env.machineAdmin = [] { return false; };
        const auto t = Clock::now();
        {
            TFrmCodaFax w(nullptr, std::move(env));
            w.show();
            w.grCodaFax->viewport()->repaint();
            const double ms = msSince(t);
            listed = w.grCodaFax->RecordCount();
            if (r > 0)
                figure.push_back(ms);
        }
        conn->setStatementTrace({});
        QApplication::processEvents();

        const auto a = Clock::now();
        std::size_t read = 0;
        for (const std::string& sql : statements) {
            const auto res = BXMySQLQuery(conn.get(), sql, KeepResult::Yes);
            for (; res && !res->eof(); res->next())
                ++read;
        }
        const double anchorMs = msSince(a);
        if (statements.size() != 2)
            std::fprintf(stderr, "the window sent %zu of the two statements\n", statements.size());
        if (r > 0)
            anchor.push_back(anchorMs);
        (void)read;
    }
    for (const std::string& sql : statements)
        std::printf("  statement: %.120s\n", sql.c_str());
    const double ours = median(figure);
    const double theirs = median(anchor);
    std::printf("%d rows listed for the restricted user; median of %d runs\n", listed, runs);
    std::printf("  window opened to its first painted page %9.2f ms\n", ours);
    const bool met = reportRatio("the two statements read to the end, data layer alone", ours, theirs, targetRatio);
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    orv::test::TestDatabase db;
    std::printf("filling %d queue rows over %d faxes in %d folders...\n", rows, rows, folders);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    fill(db, rows);
    std::printf("filled in %.1f s\n\n", msSince(fillStart) / 1000);
    return run(db, runs);
}
