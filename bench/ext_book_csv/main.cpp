// Speed of opening a CSV address book: a descriptor over a CSV file of 100,000 rows (an id, the
// display name and six mapped fields) is opened (the file read, decoded and loaded into in-memory
// SQLite) and its main select run and read to the end, every column of every row. The anchor is the
// same rows, already split in memory, inserted by a bare bound QSqlQuery into in-memory SQLite in
// one transaction, and the same select read with a forward-only query. Both are timed by processor
// time, best of three. Target: the book within 1.3 times the anchor; exits 1 when missed or failed.
// Usage: ext_book_csv [rows]

#include "CpuBest.h"
#include "Errors.h"
#include "ExtRubriche.h"
#include "TextQt.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Times two routes from the same generated rows to the same query result and passes or fails on
// their ratio. The rows are written out as a CSV file with its descriptor for the book, and stay
// in memory for the anchor. The book must be measured first, because its run leaves behind the
// select statement that the anchor replays. Each timed lambda returns the bytes it read, so the
// two totals can be compared at the end.
constexpr double target = 1.3;
// The order matters: makeRows pushes its cells in this order, the CSV header and the anchor's
// table follow it, and the descriptor loop counts on the ID and the name coming first.
const char* const columns[] = {"ID", "Cognome", "Telefono", "Mail", "Fax", "Cellulare", "Via", "Citta"};
constexpr int columnCount = 8;

std::vector<std::vector<std::string>> makeRows(int count)
{
    static const char* const surnames[] = {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo",
                                           "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Niccolò"};
    static const char* const towns[] = {"Roma", "Milano", "Napoli", "Torino", "Forlì", "Cantù", "Bari"};
    // The seed is fixed so that repeated runs of one build measure the same rows.
    std::mt19937 random(20261216);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const std::string name =
            std::string(surnames[random() % std::size(surnames)]) + " " + std::to_string(random() % 100000);
        // No cell holds a semicolon, a quote or a line break, so the CSV can be written without
        // quoting. The mobile number has ten digits whatever is drawn: "3" followed by 100000000
        // to 999999999.
        rows.push_back({std::to_string(i), name, "06 " + std::to_string(random() % 10000000),
                        "utente" + std::to_string(i) + "@esempio.it", "02 " + std::to_string(random() % 10000000),
                        "3" + std::to_string(100000000 + random() % 900000000),
                        "Via Garibaldi " + std::to_string(random() % 300), towns[random() % std::size(towns)]});
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before it loads an SQL driver.
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument ends in the usage message
    // too.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (count < 1) {
        std::fprintf(stderr, "usage: ext_book_csv [rows]\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string folder = dir.path().toStdString();
    const auto rows = makeRows(count);
    {
        // Both streams live in this block: its end closes and flushes the files before the book is
        // opened. Binary mode keeps the written CR LF as it is.
        std::ofstream csv(folder + "/contatti.csv", std::ios::binary);
        for (int c = 0; c < columnCount; ++c)
            csv << (c ? ";" : "") << columns[c];
        csv << "\r\n";
        for (const auto& row : rows) {
            for (int c = 0; c < columnCount; ++c)
                csv << (c ? ";" : "") << row[static_cast<std::size_t>(c)];
            csv << "\r\n";
        }
        std::ofstream rub(folder + "/contatti.rub", std::ios::binary);
        rub << "[ParametriGenerali]\r\nNomeRubrica=Contatti\r\nProviderADO=Microsoft.Jet.OLEDB.4.0\r\nDBPath=" << folder
            << "\r\nExProps=text;HDR=Yes;FMT=Delimited(;)\r\n"
               "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=contatti#csv\r\nCampoIDMaster=ID\r\n";
        const char* kinds[] = {"Tel", "Email", "Fax", "Cell", "Indirizzo", "Localita"};
        // The two leading columns are skipped: k = 0 writes [CampoTel1] over Telefono, k = 5
        // writes [CampoLocalita1] over Citta.
        for (int k = 0; k < 6; ++k)
            rub << "[Campo" << kinds[k] << "1]\r\nNomeTabella=contatti#csv\r\nNomeCampo=" << columns[k + 2] << "\r\n";
    }
    AnsiString select;
    long long bookCells = 0;
    const double book = best(
        [&]() -> long long {
            // The list is local, so each run goes through the whole opening again.
            TArExtRub list;
            list.emplace_back().FileName = folder + "/contatti.rub";
            if (!OpenExtRub(0, list, nullptr))
                std::exit(1);
            TExtRubEle& e = list.front();
            // Kept outside the lambda for the anchor, which has to run this very text.
            select = e.MainTab.StrSelect + e.MainTab.StrOrder;
            auto result = e.Conn->Select(select, {});
            long long bytes = 0;
            // The name and the six mapped fields, seven values a row; the ID is not counted, and
            // the anchor leaves it out as well.
            const char* aliases[] = {"Nome", "C1", "C2", "C3", "C4", "C5", "C6"};
            for (int n = 1; n <= result->RecordCount(); ++n) {
                result->GotoRow(n);
                for (const char* a : aliases)
                    bytes += static_cast<long long>(result->Value(a).size());
            }
            return bytes;
        },
        bookCells);

    long long anchorCells = 0;
    // Converted once, outside the anchor's timed work, and only after the book's runs have filled
    // it.
    const QString sql = orv::text::fromWin1252(select);
    const double anchor = best(
        [&]() -> long long {
            long long bytes = 0;
            {
                // The inner block destroys the queries and the database handle before
                // removeDatabase, which Qt requires to be called with none of them left. The next
                // run can then add the same connection name again.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("anchor"));
                db.setDatabaseName(QStringLiteral(":memory:"));
                if (!db.open())
                    std::exit(1);
                QSqlQuery q(db);
                // The table bears the name used in the descriptor, so the book's select runs here
                // unchanged; the brackets are needed because of the "#".
                QString create = QStringLiteral("CREATE TABLE [contatti#csv] (");
                QString insert = QStringLiteral("INSERT INTO [contatti#csv] VALUES (");
                for (int c = 0; c < columnCount; ++c) {
                    create += (c ? QStringLiteral(",") : QString()) + QString::fromLatin1(columns[c]) +
                              QStringLiteral(" TEXT");
                    insert += c ? QStringLiteral(",?") : QStringLiteral("?");
                }
                q.exec(create + u')');
                // Without the transaction SQLite would commit after every insert, and the anchor
                // would no longer be a lean lower mark.
                db.transaction();
                // Prepared once; the loop only rebinds the eight positions and executes again.
                q.prepare(insert + u')');
                for (const auto& row : rows) {
                    for (int c = 0; c < columnCount; ++c)
                        q.bindValue(c, orv::text::fromWin1252(row[static_cast<std::size_t>(c)]));
                    if (!q.exec())
                        std::exit(1);
                }
                db.commit();
                QSqlQuery s(db);
                s.setForwardOnly(true);
                if (!s.exec(sql))
                    std::exit(1);
                // Columns 1 to 7 match the book's seven aliases. The text goes back to
                // Windows-1252 before it is measured, since QString counts UTF-16 units and the
                // book's total is in bytes.
                while (s.next())
                    for (int c = 1; c < 8; ++c)
                        bytes += static_cast<long long>(orv::text::toWin1252(s.value(c).toString()).size());
            }
            QSqlDatabase::removeDatabase(QStringLiteral("anchor"));
            return bytes;
        },
        anchorCells);

    const double ratio = book / anchor;
    std::printf("ext_book_csv: %d rows, book %.3f s, anchor %.3f s (bare bound inserts into in-memory SQLite and "
                "the same select), ratio %.2f (target <= %.1f)\n",
                count, book, anchor, ratio, target);
    // Checked before the ratio counts: a fast book that read a different amount still fails.
    if (bookCells != anchorCells) {
        std::printf("ext_book_csv: the book read %lld bytes, the anchor %lld\n", bookCells, anchorCells);
        return 1;
    }
    // For example, 0.60 s against 0.50 s gives 1.20 and exits 0, while 0.70 s gives 1.40 and exits
    // 1.
    return ratio <= target ? 0 : 1;
}
