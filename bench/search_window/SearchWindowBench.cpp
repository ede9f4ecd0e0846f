// Usage: search_window_bench [messages] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills 200 folders below one account folder with `messages` messages (default 1,000,000, the
// same rows as the list benchmark's generator, spread over the folders) and a virtual folder
// holding a few of them, then opens the search window offscreen on the account folder and
// searches a subject over all folders with sub-folders.
//
// Figure: from the press of "&Trova" to the first painted result page, median of `runs` runs after
// one that warms. Anchor: the two statements the search sent (messages and virtual-folder
// references), read to the end through the data layer alone in the same run. Target: within 1.25
// times the anchor. Exits non-zero when missed.
#include "BenchQt.h"
#include "BenchTiming.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FormSearchMsg.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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
constexpr double targetRatio = 1.25;
constexpr int folders = 200;
constexpr int firstFolder = 100;

void fill(orv::test::TestDatabase& db, int messages)
{
    std::string sql = "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
                      " (90, 'Ricerche', 0, 'V', '9')";
    for (int f = 0; f < folders; ++f)
        sql += ", (" + std::to_string(firstFolder + f) + ", 'Cartella " + std::to_string(f) + "', 11, ' ', '9')";
    db.exec(sql);
    constexpr int chunk = 100'000;
    for (int from = 1; from <= messages; from += chunk) {
        const int to = std::min(messages, from + chunk - 1);
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgFromEx, MsgTo, MsgBCc,"
                " MsgSubject, DTRxTx, DTCreato, InElaborazione, Priority, RecvdSent, JobStatus, Attachments)"
                " SELECT seq, " + std::to_string(firstFolder) + " + seq % " + std::to_string(folders) +
                ", ELT(1 + seq % 5, 'P', 'F', 'S', 'B', 'U'), 1 + seq % 2,"
                " CONCAT('mittente', seq % 997, '@cliente.it'), IF(seq % 5 = 0, 'Cliente', ''),"
                " 'rossi@studio.it', '', CONCAT('Oggetto del messaggio ', seq),"
                " TIMESTAMP('2020-01-01') + INTERVAL (seq DIV 3) MINUTE,"
                " TIMESTAMP('2020-01-01') + INTERVAL (seq DIV 3) MINUTE,"
                " IF(seq % 1000 = 0, 'S', ' '), IF(seq % 11 = 0, 'A', ' '), 'R', IF(seq % 3 = 1, 'R', ' '),"
                " IF(seq % 4 = 0, '       120allegato.pdf\\r\\n', '')"
                " FROM seq_" + std::to_string(from) + "_to_" + std::to_string(to));
    }
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) SELECT seq * 1000, 90 FROM seq_1_to_" +
            std::to_string(std::max(1, messages / 1000)));
    db.exec("ANALYZE TABLE Messaggi");
}

int run(const orv::test::TestDatabase& db, int runs)
{
    orv::test::TempHome home;
    orv::test::writeMachineAccount(home, db.settings());
    SharedMySQLClientSlot() = orv::test::connectClient(db, 30000);
    TMySQLClient* conn = SharedMySQLClient();
    SetCurrentUser(conn, 0, "Amministratore");

    QWidget owner;
    TFrmSearchMsg w(&owner, 11, true, {});
    w.resize(1280, 900);
    w.show();
    QApplication::processEvents();
    w.rbTutteCartelle->setChecked(true);
    // Messages 12, 120 to 129, 1200 to 1299 and so on (about 11,000 of a million), of which the
    // e-mails and drafts are listed.
    w.edMsgSubject->setText(QStringLiteral("messaggio 12"));

    std::vector<std::string> statements;
    conn->setStatementTrace([&](std::string_view sql) {
        if (sql.rfind("SELECT Messaggi.ID", 0) == 0)
            statements.emplace_back(sql);
    });
    std::vector<double> figure, anchor;
    std::size_t rows = 0;
    for (int r = 0; r <= runs; ++r) {
        statements.clear();
        const auto t = Clock::now();
        w.btTrova->click();
        w.grListMsg->viewport()->repaint();
        const double ms = msSince(t);
        rows = w.Result().size();
        const std::vector<std::string> same = statements;
        conn->setStatementTrace({});
        const auto a = Clock::now();
        std::size_t read = 0;
        for (const std::string& sql : same) {
            const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
            for (; !res->eof(); res->next())
                ++read;
        }
        const double anchorMs = msSince(a);
        if (read != rows)
            std::fprintf(stderr, "the anchor read %zu rows, the window lists %zu\n", read, rows);
        if (r > 0) {
            figure.push_back(ms);
            anchor.push_back(anchorMs);
        }
        QApplication::processEvents();
        if (r < runs)
            conn->setStatementTrace([&](std::string_view sql) {
                if (sql.rfind("SELECT Messaggi.ID", 0) == 0)
                    statements.emplace_back(sql);
            });
    }
    for (const std::string& sql : statements)
        std::printf("  statement: %.160s\n", sql.c_str());
    const double ours = median(figure);
    const double theirs = median(anchor);
    std::printf("%zu rows found; median of %d runs\n", rows, runs);
    std::printf("  \"&Trova\" to the first painted page %9.2f ms\n", ours);
    const bool met = reportRatio("the two statements read to the end, data layer alone", ours, theirs, targetRatio);
    DisconnectDatabase(SharedMySQLClientSlot());
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    orv::bench::prepareWindowBench();
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1'000'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    orv::test::TestDatabase db;
    std::printf("filling %d messages in %d folders...\n", messages, folders);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    fill(db, messages);
    std::printf("filled in %.1f s\n\n", msSince(fillStart) / 1000);
    return run(db, runs);
}
