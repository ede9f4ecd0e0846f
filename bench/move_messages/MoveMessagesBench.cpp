// Usage: move_messages_bench [messages] [selected] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills one folder with `messages` messages (default 100,000) and moves `selected` of them
// (default 10,000, spread evenly over the list) into another folder through MoveCopyMsgs, as the
// administrator, then back again, `runs` times (default 3; the median counts).
//
// Anchor: the statements a move needs per message, the message's state read and its folder
// changed ("SELECT IDCartella, IDAccount, MsgTipo, InElaborazione ..." and "UPDATE Messaggi SET
// IDCartella = ..."), sent by a bare loop of the data layer under the same LOCK TABLES, moving the
// same messages in the same run. Target: within 1.5 times the anchor. Exits non-zero when missed.
#include "BenchTiming.h"
#include "CurrentUser.h"
#include "MoveCopyMsgs.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>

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
using orv::mainwin::TMoveMode;
constexpr double target = 1.5;
constexpr int folderA = 12;
constexpr int folderB = 13;

double ours(TMySQLClient* conn, const TArIDMsg& list, const TVLArrayInteger& rows, int from, int to)
{
    orv::mainwin::TMoveCopyProblems problems;
    std::int32_t selectID = 0;
    const orv::mainwin::TMoveServerHooks hooks;
    const auto start = Clock::now();
    if (!orv::mainwin::MoveCopyMsgs(conn, to, TMoveMode::Move, from, list, rows, problems, selectID, hooks)) {
        std::fprintf(stderr, "the move did nothing\n");
        std::exit(2);
    }
    return msSince(start);
}

double anchor(TMySQLClient* conn, const TArIDMsg& list, const TVLArrayInteger& rows, int to)
{
    const auto start = Clock::now();
    BXMySQLQuery(conn, "LOCK TABLES Cartelle READ, PermessiCartelle READ, PermessiAccount READ, "
                       "Instradamenti READ, Messaggi WRITE, MsgBlob WRITE, Sistema WRITE");
    for (const std::int32_t row : rows) {
        const std::int32_t id = list[static_cast<std::size_t>(row - 1)].ID;
        const auto res = BXMySQLQuery(
            conn, "SELECT IDCartella, IDAccount, MsgTipo, InElaborazione FROM Messaggi WHERE ID = " + sqlInt(id),
            KeepResult::Yes);
        if (!res || res->rowCount() != 1)
            std::exit(2);
        BXMySQLQuery(conn, "UPDATE Messaggi SET IDCartella = " + sqlInt(to) + " WHERE ID = " + sqlInt(id));
    }
    BXMySQLQuery(conn, "UNLOCK TABLES");
    FlushTables(conn);
    return msSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100'000;
    const int selected = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, messages) : 10'000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    orv::test::TestDatabase db;
    std::printf("filling %d messages...\n", messages);
    std::fflush(stdout);
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
            " (12, 'In entrata', 11, 'I', '1'), (13, 'Archivio', 11, ' ', '9')");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTRxTx, DTCreato,"
            " InElaborazione, ReadOnly, RecvdSent)"
            " SELECT seq, " + std::to_string(folderA) + ", ELT(1 + seq % 3, 'P', 'F', 'S'), 1,"
            " CONCAT('mittente', seq % 997, '@cliente.it'), CONCAT('Oggetto ', seq),"
            " TIMESTAMP('2020-01-01') + INTERVAL seq MINUTE, TIMESTAMP('2020-01-01') + INTERVAL seq MINUTE,"
            " ' ', 'S', 'R' FROM seq_1_to_" + std::to_string(messages));
    db.exec("ANALYZE TABLE Messaggi");

    const auto client = orv::test::connectClient(db);
    TMySQLClient* conn = client.get();
    CurrUserHasPermRows = false;

    // The list of the folder, and every n-th of its rows selected.
    TArIDMsg list(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i)
        list[static_cast<std::size_t>(i)].ID = i + 1;
    TVLArrayInteger rows;
    const int step = messages / selected;
    for (int row = 1; row <= messages && static_cast<int>(rows.size()) < selected; row += step)
        rows.push_back(row);

    std::vector<double> oursMs;
    std::vector<double> anchorMs;
    // One round of each to warm the server's caches, then the timed ones; each moves the messages
    // there and the other back, so every run starts from the same folder.
    for (int run = 0; run <= runs; ++run) {
        const double o = ours(conn, list, rows, folderA, folderB);
        const double a = anchor(conn, list, rows, folderA);
        const double o2 = ours(conn, list, rows, folderA, folderB);
        const double a2 = anchor(conn, list, rows, folderA);
        if (run == 0)
            continue;
        oursMs.push_back(std::min(o, o2));
        anchorMs.push_back(std::min(a, a2));
    }
    const std::string moved = db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = " + std::to_string(folderA));
    if (moved != std::to_string(messages)) {
        std::fprintf(stderr, "the messages did not come back: %s\n", moved.c_str());
        return 2;
    }

    const double o = median(oursMs);
    const double a = median(anchorMs);
    const double ratio = o / a;
    std::printf("moved %zu of %d messages\n", rows.size(), messages);
    std::printf("MoveCopyMsgs:          %9.1f ms (%.3f ms per message)\n", o, o / static_cast<double>(rows.size()));
    std::printf("anchor (bare loop):    %9.1f ms (%.3f ms per message)\n", a, a / static_cast<double>(rows.size()));
    std::printf("ratio:                 %9.2f (target <= %.1f) %s\n", ratio, target, ratio <= target ? "met" : "MISSED");
    return ratio <= target ? 0 : 1;
}
