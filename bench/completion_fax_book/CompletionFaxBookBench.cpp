// Usage: completion_fax_book_bench [contacts] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// A fax office's shared book: `contacts` contacts (default 50,000) named "<surname> Servizi <n>",
// each with a fax number and an e-mail row; only one in fifty has an address in it, the others an
// empty one (as the contact editor stores a contact without e-mail), and those with an address
// sort after all the others (the worst case for a search that reads the book in pages).
//
// Figures, for "Ser" (every contact matches) and "Ver" (a seventh do): the third letter typed in
// the e-mail editor's To field up to the completion list shown, and, as the anchor, the statement a
// database engineer writes for the same twenty candidates (one join, the empty addresses left out,
// LIMIT 20) run through the client library alone and read to the end. A figure is the processor
// time of this process and of the database server together (a busy machine stretches the wall
// time, not the work), median of `runs` runs after one that warms; wall times are printed beside.
// Targets: within 2 times the anchor and under 50 ms of work per key; the list must show the
// anchor's candidates. Exits non-zero when a target is missed.
#include "AddressCompletion.h"
#include "BXOVEdit.h"
#include "BenchTiming.h"
#include "CurrentUser.h"
#include "EditorServices.h"
#include "FakeHtmlEditControl.h"
#include "FormDHTMLEd.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;

constexpr double targetRatio = 2.0;
constexpr double targetWorkMs = 50.0;
constexpr int userId = 7;

// The client library alone, on its own connection to the benchmark database.
class BareConnection {
public:
    explicit BareConnection(const orv::test::TestDatabase& db) : m_conn(mysql_init(nullptr))
    {
        const orv::test::DbSettings& s = db.settings();
        mysql_options(m_conn, MYSQL_SET_CHARSET_NAME, "latin1");
        if (!mysql_real_connect(m_conn, s.host.c_str(), s.user.c_str(), s.password.c_str(), db.name().c_str(), s.port,
                                s.socket.empty() ? nullptr : s.socket.c_str(), 0))
            throw std::runtime_error(std::string("anchor connect: ") + mysql_error(m_conn));
    }
    ~BareConnection() { mysql_close(m_conn); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    // Every row of `sql`, its columns joined as "name <address>" by the caller's rule.
    std::vector<std::string> rows(const std::string& sql)
    {
        if (mysql_real_query(m_conn, sql.data(), sql.size()) != 0)
            throw std::runtime_error(std::string("anchor query: ") + mysql_error(m_conn));
        MYSQL_RES* res = mysql_store_result(m_conn);
        if (!res)
            throw std::runtime_error(std::string("anchor result: ") + mysql_error(m_conn));
        std::vector<std::string> out;
        while (MYSQL_ROW row = mysql_fetch_row(res))
            out.push_back(std::string("\"") + row[0] + "\" <" + row[1] + ">");
        mysql_free_result(res);
        return out;
    }

private:
    MYSQL* m_conn;
};

std::string anchorStatement(const std::string& word)
{
    return "SELECT c.Nome, r.Recapito FROM Contatti c JOIN Recapiti r ON r.IDContatto = c.ID AND r.Tipo = 5"
            " WHERE c.Nome LIKE '%" + EscapeSqlLikeText(word) + "%' AND r.Recapito <> ''"
           " ORDER BY CONCAT(c.RagSoc, c.Nome), c.ID, r.Predefinito, r.ID_AUTO LIMIT 20";
}

void fillFaxBook(orv::test::TestDatabase& db, int contacts)
{
    const std::string seq = "seq_1_to_" + std::to_string(contacts);
    const std::string surname = "ELT(1 + seq % 7, 'Rossi', 'Bianchi', 'Verdi', 'Neri', 'Russo', 'Gallo', 'Conti')";
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Grande')");
    db.exec("INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Nome, RagSoc, Localita) SELECT seq, 1, 0, ' ', "
            "CONCAT(" + surname + ", ' Servizi ', seq), IF(seq % 50 = 0, CONCAT('Zanardi ', " + surname + ", ' ', seq), "
            "CONCAT(" + surname + ", ' ', seq)), 'Roma' FROM " + seq);
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito) "
            "SELECT seq, ' ', 1, CONCAT('06 9', seq), '1' FROM " + seq +
            " UNION ALL SELECT seq, ' ', 5, IF(seq % 50 = 0, CONCAT('c', seq, '@esempio.it'), ''), '1' FROM " + seq);
    db.exec("INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) SELECT " + std::to_string(userId) +
            ", CONCAT('inviato', seq, '@destinatario.it') FROM seq_1_to_2000");
    db.exec("ANALYZE TABLE Contatti, Recapiti, EMailSentAddresses");
}

struct Figures {
    std::vector<double> keyWork, keyWall, anchorWork, anchorWall;
    bool sameCandidates = true;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int contacts = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QApplication app(argc, argv);
    orv::test::TestDatabase db;
    std::printf("filling %d contacts, one in fifty with an e-mail address...\n", contacts);
    const auto fillStart = Clock::now();
    fillFaxBook(db, contacts);
    std::printf("filled in %.1f s\n", msSince(fillStart) / 1000.0);
    const long serverPid = orv::bench::pidFromFile(db.scalar("SELECT @@pid_file"));
    if (serverPid <= 0) {
        std::fprintf(stderr, "the database server's process was not found\n");
        return 1;
    }

    SharedMySQLClientSlot() = orv::test::connectClient(db);
    BareConnection bare(db);
    CurrUserID = std::to_string(userId);
    TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new orv::test::FakeHtmlEditControl(parent); };
    InitIniFileName();
    SetEditorStartMode(TEditorStart::Normal);
    TBFSMsg msg;
    msg.ID = -1;
    TFrmDHTMLEd editor(0, 13, msg, 0, 0, nullptr, 1, true, nullptr);
    editor.show();
    editor.activateWindow();
    QApplication::processEvents();

    bool ok = true;
    for (const char* word : {"Ser", "Ver"}) {
        Figures f;
        const QString typed = QString::fromLatin1(word, 2);
        const Qt::Key third = static_cast<Qt::Key>(Qt::Key_A + (word[2] - 'a'));
        for (int run = 0; run <= runs; ++run) {
            editor.edTo->SetText(typed);
            editor.edTo->setFocus();
            editor.edTo->moveCursor(QTextCursor::End);
            double work = orv::bench::workMs(serverPid);
            auto wall = Clock::now();
            QTest::keyClick(editor.edTo, third);
            const double keyWork = orv::bench::workMs(serverPid) - work;
            const double keyWall = msSince(wall);
            std::vector<std::string> shown;
            if (editor.AddressHelp->cbTo->isVisible())
                for (int i = 0; i < editor.AddressHelp->cbTo->count(); ++i)
                    shown.push_back(editor.AddressHelp->cbTo->item(i)->text().toStdString());

            work = orv::bench::workMs(serverPid);
            wall = Clock::now();
            const std::vector<std::string> anchor = bare.rows(anchorStatement(word));
            const double anchorWork = orv::bench::workMs(serverPid) - work;
            const double anchorWall = msSince(wall);
            f.sameCandidates = f.sameCandidates && shown == anchor && !anchor.empty();
            if (run > 0) {   // the first run warms caches
                f.keyWork.push_back(keyWork);
                f.keyWall.push_back(keyWall);
                f.anchorWork.push_back(anchorWork);
                f.anchorWall.push_back(anchorWall);
            }
        }
        const double ours = median(f.keyWork);
        const double theirs = median(f.anchorWork);
        std::printf("\"%s\": key to completion list shown   work %8.2f ms   wall %8.2f ms\n", word, ours,
                    median(f.keyWall));
        std::printf("\"%s\": anchor, one statement, bare    work %8.2f ms   wall %8.2f ms\n", word, theirs,
                    median(f.anchorWall));
        const double ratio = theirs > 0 ? ours / theirs : 0.0;
        const bool met = f.sameCandidates && ratio <= targetRatio && ours <= targetWorkMs;
        std::printf("\"%s\": ratio %.2f (target <= %.1f), work target <= %.0f ms, same candidates: %s -> %s\n", word,
                    ratio, targetRatio, targetWorkMs, f.sameCandidates ? "yes" : "NO", met ? "met" : "MISSED");
        ok = ok && met;
    }
    SharedMySQLClientSlot().reset();
    return ok ? 0 : 1;
}
