// Usage: contact_first_page_bench [contacts] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills one book with `contacts` contacts (a fifth companies, two fifths persons linked to them, the
// rest persons on their own), three delivery addresses each (phone, fax, e-mail), then, warm, times
// the way from RefreshGrigliaContatti to the first painted page of an offscreen contact grid: once
// without a search text and once with a name search. The anchor is the first page's own statement
// run through the data layer alone and read to the end, from the same run; the ratio is printed.
// The goal of 100 ms for the first page is informative: the program fails only when a page stays
// empty.
#include "ContactBook.h"
#include "ContattiGrid.h"
#include "MySqlLayer.h"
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
constexpr double firstPageGoalMs = 100.0;

struct Steps {
    std::vector<double> search, page, paint, firstPage, anchor, searchAlone;
};

struct Run {
    TMySQLClient* conn = nullptr;
    TContattiQuery query{"SELECT Contatti.ID ", "FROM Contatti ", "WHERE IDRubrica = 1",
                         " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"};
    std::string pageSql;
    bool empty = false;

    void once(const std::string& text, Steps& s)
    {
        QWidget host;
        host.resize(1000, 640);
        auto* grid = new TBXVLStringGrid(&host);
        grid->setGeometry(0, 0, 1000, 620);
        SetupContattiGrid(grid);
        TVLArrayInteger ids;
        double pageMs = 0;
        grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
            const auto t = Clock::now();
            conn->setStatementTrace([&](std::string_view sql) {
                if (sql.rfind("SELECT * FROM (Contatti", 0) == 0)
                    pageSql.assign(sql);
            });
            CaricaPaginaContatti(conn, first, last, ids, g);
            conn->setStatementTrace({});
            pageMs += msSince(t);
        };
        host.show();
        QApplication::processEvents();

        const auto start = Clock::now();
        RefreshGrigliaContatti(conn, -1, nullptr, query, text, 0, ids, grid, -1, nullptr, &host, nullptr);
        s.search.push_back(msSince(start) - pageMs);
        s.page.push_back(pageMs);
        const auto t = Clock::now();
        const QPixmap shot = grid->viewport()->grab();
        s.paint.push_back(msSince(t));
        s.firstPage.push_back(msSince(start));
        if (shot.isNull() || grid->GetCellID(ContattiCol::Nome, 1).isEmpty())
            empty = true;

        // The anchor: the same page statement through the data layer, every row read.
        const auto a = Clock::now();
        const auto res = BXMySQLQuery(conn, pageSql, KeepResult::Yes);
        std::size_t bytes = 0;
        for (; res && !res->eof(); res->next())
            for (unsigned f = 0; f < res->fieldCount(); ++f)
                bytes += res->value(f).size();
        s.anchor.push_back(msSince(a));
        if (bytes == 0)
            empty = true;

        // For information: the search statement alone, every ID read; the rest of the search is ours.
        const auto q = Clock::now();
        const auto ids2 = BXMySQLQuery(conn, ContattiSearchSql(query, text, 0), KeepResult::Yes);
        for (; ids2 && !ids2->eof(); ids2->next())
            bytes += ids2->value(0).size();
        s.searchAlone.push_back(msSince(q));
    }
};

void print(const char* what, const Steps& s)
{
    const double first = median(s.firstPage);
    const double anchor = median(s.anchor);
    std::printf("%s\n", what);
    std::printf("  search and row count            %9.2f ms\n", median(s.search));
    std::printf("  page statement and cell fill    %9.2f ms\n", median(s.page));
    std::printf("  paint of the first page         %9.2f ms\n", median(s.paint));
    std::printf("  first painted page              %9.2f ms (goal %.0f ms%s)\n", first, firstPageGoalMs,
                first <= firstPageGoalMs ? "" : ", missed; informative");
    std::printf("  anchor: page statement alone    %9.2f ms\n", anchor);
    std::printf("  ratio first page / anchor       %9.1f\n", anchor > 0 ? first / anchor : 0.0);
    std::printf("  (search statement alone         %9.2f ms)\n", median(s.searchAlone));
}

} // namespace

int main(int argc, char** argv)
{
    const auto [contacts, runs] = orv::bench::contactBenchArgs(argc, argv);
    QApplication app(argc, argv);

    orv::test::TestDatabase db;
    std::printf("filling %d contacts with three addresses each...\n", contacts);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    orv::bench::fillContactBook(db, contacts, true);
    std::printf("filled in %.1f s\n", msSince(fillStart) / 1000.0);

    auto conn = orv::test::connectClient(db);
    Run run;
    run.conn = conn.get();
    Steps all, name;
    run.once("", all);          // warm-up
    run.once("rossi 1", name);
    all = {};
    name = {};
    for (int i = 0; i < runs; ++i) {
        run.once("", all);
        run.once("rossi 1", name);
    }
    print("whole book, no search text", all);
    print("name search \"rossi 1\"", name);
    if (run.empty) {
        std::fprintf(stderr, "a first page stayed empty\n");
        return 1;
    }
    return 0;
}
