// Usage: contacts_edit_bench [contacts] [runs]
// Anchor kind: the statements alone. The anchor replays the statements the commands sent through
// the data layer, without the commands' logic: the ratio is what deciding them costs.
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills book 1 with `contacts` contacts (20,000 by default), two delivery addresses and one list
// membership each, and an empty book 2. Half the contacts are deleted through the delete command's
// statements, then the other half moved to book 2 (leaving the first book's list). The anchor sends
// the very statements our run sent, by a bare data-layer loop in one transaction, on the same
// rows. Both sides start from a fresh fill once the server's purge has caught up with the rows the
// fill (and the side before) removed, and so does each command: otherwise the purge of the other
// side's deletes runs inside whichever is timed next. The sides take turns at going first. Each
// figure is the median of `runs` runs (7 by default); the target is 1.3 times the anchor for both,
// and the program exits non-zero when one is missed or a run changed the wrong rows.
#include "ContactBook.h"
#include "MySqlLayer.h"
#include "RubricaModifiche.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
constexpr double target = 1.3;

void fill(orv::test::TestDatabase& db, int contacts)
{
    for (const char* table : {"Rubriche", "Contatti", "Recapiti", "ListeDistr", "ListeDistrEle"})
        db.exec(std::string("TRUNCATE TABLE ") + table);
    const std::string seq = "seq_1_to_" + std::to_string(contacts);
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Grande'), (2, 'Destinazione')");
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (1, 1, 'Tutti')");
    db.exec("INSERT INTO Contatti (ID, IDRubrica, IDGruppo, Nome, RagSoc) SELECT seq, 1, 0, "
            "CONCAT('Rossi ', seq), 'Rossi' FROM " + seq);
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito) "
            "SELECT seq, ' ', 1, CONCAT('06 9', seq), '1' FROM " + seq +
            " UNION ALL SELECT seq, ' ', 5, CONCAT('c', seq, '@esempio.it'), '1' FROM " + seq);
    db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) SELECT 1, 'C', seq FROM " + seq);
    db.exec("ANALYZE TABLE Contatti, Recapiti, ListeDistrEle");
}

// What both runs must leave: the second half in book 2, out of the list; nothing of the first.
bool rightRows(orv::test::TestDatabase& db, int contacts)
{
    const int half = contacts / 2;
    return db.scalar("SELECT COUNT(*) FROM Contatti") == std::to_string(contacts - half) &&
           db.scalar("SELECT COUNT(*) FROM Contatti WHERE IDRubrica = 2") == std::to_string(contacts - half) &&
           db.scalar("SELECT COUNT(*) FROM Recapiti") == std::to_string(2 * (contacts - half)) &&
           db.scalar("SELECT COUNT(*) FROM ListeDistrEle") == "0";
}

// Waits (up to a minute) until the server's purge has removed what earlier statements deleted or
// changed, so that a timed run does not pay for it. Raises when it never catches up.
void waitForPurge(orv::test::TestDatabase& db)
{
    QElapsedTimer patience;
    patience.start();
    while (db.scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS"
                     " WHERE VARIABLE_NAME = 'INNODB_HISTORY_LIST_LENGTH'") != "0") {
        if (patience.elapsed() > 60'000)
            throw std::runtime_error("the server's purge did not catch up within a minute");
        QThread::msleep(20);
    }
}

bool isCommandStatement(const std::string& sql)
{
    return sql.rfind("SELECT", 0) == 0 || sql.rfind("DELETE", 0) == 0 || sql.rfind("UPDATE", 0) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    auto args = orv::bench::contactBenchArgs(argc, argv);
    if (argc < 2)
        args.contacts = 20'000;
    if (argc < 3)
        args.runs = 7;
    QCoreApplication app(argc, argv);
    orv::test::TestDatabase db;
    auto conn = orv::test::connectClient(db);
    const int half = args.contacts / 2;
    std::vector<std::int32_t> first, second;
    for (int i = 1; i <= args.contacts; ++i)
        (i <= half ? first : second).push_back(i);

    std::vector<double> delOurs, delAnchor, moveOurs, moveAnchor;
    bool wrong = false;
    // The statements our last run sent, which the anchor replays.
    std::vector<std::string> delSql, moveSql;
    double ourDel = 0, ourMove = 0, anchorDel = 0, anchorMove = 0;
    const auto ours = [&] {
        fill(db, args.contacts);
        delSql.clear();
        moveSql.clear();
        std::vector<std::string>* into = &delSql;
        conn->setStatementTrace([&](std::string_view sql) { into->emplace_back(sql); });
        waitForPurge(db);
        auto t = Clock::now();
        EliminaContatti(conn.get(), first);
        ourDel = msSince(t);
        into = &moveSql;
        waitForPurge(db);
        t = Clock::now();
        if (!SpostaContattiInRubrica(conn.get(), second, 2, 0, true))
            wrong = true;
        ourMove = msSince(t);
        conn->setStatementTrace({});
        wrong = wrong || !rightRows(db, args.contacts);
    };
    // The anchor: the same statements, one transaction per command.
    const auto anchor = [&] {
        fill(db, args.contacts);
        auto replay = [&](const std::vector<std::string>& statements) {
            waitForPurge(db);
            const auto start = Clock::now();
            TMySQLTransaction tr(conn.get());
            for (const std::string& sql : statements)
                if (isCommandStatement(sql))
                    BXMySQLQuery(conn.get(), sql);
            tr.Commit();
            return msSince(start);
        };
        anchorDel = replay(delSql);
        anchorMove = replay(moveSql);
        wrong = wrong || !rightRows(db, args.contacts);
    };
    for (int run = 0; run <= args.runs; ++run) {   // run 0 warms up and records the statements
        if (run % 2 == 0) {
            ours();
            anchor();
        } else {
            // The statements are those of the run before, on the same fill.
            anchor();
            ours();
        }
        if (run == 0)
            continue;
        delOurs.push_back(ourDel);
        moveOurs.push_back(ourMove);
        delAnchor.push_back(anchorDel);
        moveAnchor.push_back(anchorMove);
    }

    const double d = median(delOurs), da = median(delAnchor), m = median(moveOurs), ma = median(moveAnchor);
    std::printf("%d contacts, %d deleted then %d moved, median of %d runs\n", args.contacts, half,
                args.contacts - half, args.runs);
    std::printf("  delete: ours %9.1f ms  anchor %9.1f ms  ratio %.2f (target %.1f)\n", d, da, da > 0 ? d / da : 0.0,
                target);
    std::printf("  move:   ours %9.1f ms  anchor %9.1f ms  ratio %.2f (target %.1f)\n", m, ma, ma > 0 ? m / ma : 0.0,
                target);
    if (wrong) {
        std::fprintf(stderr, "a run left the wrong rows\n");
        return 1;
    }
    return d <= target * da && m <= target * ma ? 0 : 1;
}
