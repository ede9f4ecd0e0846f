// Speed of searching a CSV address book: a descriptor over a CSV file of 100,000 contacts (an id,
// the display name, two phones and two e-mails) is opened once; a name search and an e-mail search
// are each run through the external-book provider and the first 30 grid rows read, as the contact
// grid shows them. The anchor is the same statement with the same bound values, prepared, bound and
// read to the end (the grid needs the count) by a bare forward-only QSqlQuery on the book's own
// SQLite connection, in the same run. Both timed by processor time, best of three. Target: each
// search within 1.5 times its anchor; exits 1 when missed or failed.
// Usage: extbook_search [rows]

#include "CpuBest.h"
#include "Errors.h"
#include "ExtRubProvider.h"
#include "ExtRubSearch.h"
#include "TextQt.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr double target = 1.5;
constexpr int gridRows = 30;

void writeBook(const std::string& folder, int count)
{
    static const char* const surnames[] = {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo",
                                           "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Niccolò"};
    std::mt19937 random(20261216);
    std::ofstream csv(folder + "/contatti.csv", std::ios::binary);
    csv << "ID;Cognome;Tel1;Tel2;Mail1;Mail2\r\n";
    for (int i = 1; i <= count; ++i)
        csv << i << ';' << surnames[random() % std::size(surnames)] << ' ' << random() % 100000 << ";06 "
            << random() % 10000000 << ";02 " << random() % 10000000 << ";utente" << i << "@esempio.it;u" << i
            << "@posta.it\r\n";
    std::ofstream rub(folder + "/contatti.rub", std::ios::binary);
    rub << "[ParametriGenerali]\r\nNomeRubrica=Contatti\r\nProviderADO=Microsoft.Jet.OLEDB.4.0\r\nDBPath=" << folder
        << "\r\nExProps=text;HDR=Yes;FMT=Delimited(;)\r\nstrUpperFunc=UCASE\r\n"
           "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=contatti#csv\r\nCampoIDMaster=ID\r\n"
           "[CampoTel1]\r\nNomeTabella=contatti#csv\r\nNomeCampo=Tel1\r\n"
           "[CampoTel2]\r\nNomeTabella=contatti#csv\r\nNomeCampo=Tel2\r\n"
           "[CampoEmail1]\r\nNomeTabella=contatti#csv\r\nNomeCampo=Mail1\r\n"
           "[CampoEmail2]\r\nNomeTabella=contatti#csv\r\nNomeCampo=Mail2\r\n";
}

// The book's own SQLite connection (the only external-book connection of this process).
QSqlDatabase bookDatabase()
{
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(QStringLiteral("orv_extrub_")))
            return QSqlDatabase::database(name, false);
    std::fprintf(stderr, "extbook_search: the book's connection was not found\n");
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (count < gridRows) {
        std::fprintf(stderr, "usage: extbook_search [rows >= %d]\n", gridRows);
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::string folder = dir.path().toStdString();
    writeBook(folder, count);

    TArExtRub books;
    books.emplace_back().FileName = folder + "/contatti.rub";
    if (!OpenExtRub(0, books, nullptr)) {
        std::fprintf(stderr, "extbook_search: the book did not open\n");
        return 1;
    }
    TExtRubProvider provider;
    const QSqlDatabase db = bookDatabase();

    struct Search {
        const char* name;
        int kind;
        const char* text;
    };
    bool ok = true;
    for (const Search& s : {Search{"name", TipoRicerca::Nome, "rossi 1"}, Search{"e-mail", TipoRicerca::EMail, "utente1"}}) {
        int found = 0;
        long long ours = 0;
        const double book = best(
            [&]() -> long long {
                found = provider.Search(&books, 0, {}, s.text, s.kind, nullptr, nullptr);
                long long bytes = 0;
                for (int row = 1; row <= std::min(found, gridRows); ++row) {
                    const TContattoCells cells = provider.Row(&books, 0, row);
                    for (const AnsiString& cell : cells.Text)
                        bytes += static_cast<long long>(cell.size());
                }
                return bytes;
            },
            ours);

        const TExtRubStatement st = ExtRubSearchSql(books.front(), s.kind, s.text, {}, {});
        int anchorRows = 0;
        long long theirs = 0;
        const double anchor = best(
            [&]() -> long long {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                if (!q.prepare(orv::text::fromWin1252(st.Sql)))
                    std::exit(1);
                for (const AnsiString& v : st.Values)
                    q.addBindValue(orv::text::fromWin1252(v));
                if (!q.exec())
                    std::exit(1);
                const int columns = q.record().count();
                long long bytes = 0;
                anchorRows = 0;
                while (q.next()) {
                    ++anchorRows;
                    for (int c = 0; c < columns; ++c)
                        bytes += static_cast<long long>(orv::text::toWin1252(q.value(c).toString()).size());
                }
                return bytes;
            },
            theirs);
        const double ratio = book / anchor;
        std::printf("extbook_search: %s search in %d contacts, %d found, first %d rows %.4f s, anchor %.4f s (the "
                    "same statement read to the end by a bare QSqlQuery), ratio %.2f (target <= %.1f)\n",
                    s.name, count, found, gridRows, book, anchor, ratio, target);
        if (found != anchorRows || found < gridRows) {
            std::printf("extbook_search: the provider found %d rows, the anchor %d\n", found, anchorRows);
            ok = false;
        }
        ok = ok && ratio <= target;
    }
    return ok ? 0 : 1;
}
