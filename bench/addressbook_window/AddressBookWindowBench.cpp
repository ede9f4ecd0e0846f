// Usage: addressbook_window_bench [contacts] [runs]
// Anchor kind: ours, by design. The window's first page is its contact grid's first page; the
// grid's own refresh on a bare grid is what is left when the window adds nothing, so the ratio is
// the window's overhead. The grid's statement alone is contact_first_page's anchor.
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills one book with `contacts` ungrouped contacts, three delivery addresses each (phone, fax,
// e-mail), remembers it as the last book shown, then, warm, times the address-book window from its
// creation to the first painted page of its grid, and a name search from the click to the painted
// page. The anchor of each is the store's bare RefreshGrigliaContatti on a bare contact grid to the
// same painted page, in the same run. Target: the window's first page within 1.2 x its anchor; the
// program exits with 1 when the ratio is missed or a page stays empty. Absolute times are
// informative.
//
// How the ratio is taken: each run times the window and its anchor one right after the other, the
// anchor first in every other run, by the processor time they cost, this process's and the
// database server's together, and the ratio is the median of the runs' own ratios (15 runs
// unless told). Most of both is the server sorting the book. On a busy machine every statement's
// round trip waits for the server's thread and then for ours to get a processor again, by
// milliseconds a time, and the window sends a few more statements (its tree) than the anchor: by
// wall time the same window came to 1.03-1.06 times the anchor at a load of 13 and to 1.40 at a
// load of 21, while processor time counts the work either way. A window and an anchor timed side
// by side share the moment, and the order taking turns leaves neither side the one that finds the
// server's caches warm. Wall times, their run-by-run ratio and the ratio of the two sides'
// medians are printed for information.
#include "ContactBook.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "FormRubriche.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QLineEdit>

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
constexpr double targetRatio = 1.2;

TContattiQuery bookQuery(bool search)
{
    return {"SELECT Contatti.ID ", "FROM Contatti ",
            search ? AnsiString("WHERE IDRubrica = 1") : AnsiString("WHERE IDRubrica = 1 AND IDGruppo = 0"),
            " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"};
}

struct Figures {
    std::vector<double> window, anchor, search, searchAnchor;   // wall time, ms
    std::vector<double> windowWork, anchorWork;                 // processor time, ms
    std::vector<double> ratio, wallRatio, searchRatio;   // each run's window (search) against its anchor
    bool empty = false;
};

long serverPid = 0;

double workMs()
{
    return orv::bench::workMs(serverPid);
}

// The anchor: a bare contact grid of the window's size, the store's search, the painted page.
double anchorOnce(TMySQLClient* conn, const std::string& text, QSize size, bool& empty, double* work = nullptr)
{
    QWidget host;
    host.resize(size);
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(0, 0, size.width(), size.height());
    SetupContattiGrid(grid);
    TVLArrayInteger ids;
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) { CaricaPaginaContatti(conn, first, last, ids, g); };
    host.show();
    QApplication::processEvents();
    const double workStart = workMs();
    const auto start = Clock::now();
    RefreshGrigliaContatti(conn, -1, nullptr, bookQuery(!text.empty()), text, 0, ids, grid, -1, nullptr, &host,
                           nullptr);
    const QPixmap shot = grid->viewport()->grab();
    const double ms = msSince(start);
    if (work)
        *work = workMs() - workStart;
    if (shot.isNull() || grid->GetCellID(ContattiCol::Nome, 1).isEmpty())
        empty = true;
    return ms;
}

// The window and its search; returns the size its grid had.
QSize windowOnce(TMySQLClient* conn, const std::string& text, Figures& f)
{
    ParametriLocali.IDCurrRubrica = 1;
    ParametriLocali.TipoCurrRubrica = 0;
    QWidget owner;
    const double workStart = workMs();
    const auto start = Clock::now();
    auto* window = new TFrmRubriche(0, &owner, conn);
    window->show();
    const QPixmap shot = window->grContatti->viewport()->grab();
    f.window.push_back(msSince(start));
    f.windowWork.push_back(workMs() - workStart);
    if (shot.isNull() || window->grContatti->GetCellID(ContattiCol::Nome, 1).isEmpty())
        f.empty = true;
    const QSize gridSize = window->grContatti->size();

    window->edCerca->setText(QString::fromStdString(text));
    const auto s = Clock::now();
    window->btCercaClick();
    const QPixmap found = window->grContatti->viewport()->grab();
    f.search.push_back(msSince(s));
    if (found.isNull() || window->grContatti->GetCellID(ContattiCol::Nome, 1).isEmpty())
        f.empty = true;
    delete window;
    return gridSize;
}

void anchorsOnce(TMySQLClient* conn, const std::string& text, QSize gridSize, Figures& f)
{
    double work = 0;
    f.anchor.push_back(anchorOnce(conn, "", gridSize, f.empty, &work));
    f.anchorWork.push_back(work);
    f.searchAnchor.push_back(anchorOnce(conn, text, gridSize, f.empty));
}

// One run: the window and the anchors side by side, `anchorFirst` choosing the order.
void once(TMySQLClient* conn, const std::string& text, bool anchorFirst, QSize& gridSize, Figures& f)
{
    if (anchorFirst)
        anchorsOnce(conn, text, gridSize, f);
    gridSize = windowOnce(conn, text, f);
    if (!anchorFirst)
        anchorsOnce(conn, text, gridSize, f);
    f.ratio.push_back(f.windowWork.back() / f.anchorWork.back());
    f.wallRatio.push_back(f.window.back() / f.anchor.back());
    f.searchRatio.push_back(f.search.back() / f.searchAnchor.back());
}

} // namespace

int main(int argc, char** argv)
{
    const auto [contacts, runs] = orv::bench::contactBenchArgs(argc, argv, 15);
    QApplication app(argc, argv);

    orv::test::TempHome home;
    InitIniFileName();
    orv::test::TestDatabase db;
    std::printf("filling %d contacts with three addresses each...\n", contacts);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    orv::bench::fillContactBook(db, contacts, false);
    std::printf("filled in %.1f s\n", msSince(fillStart) / 1000.0);

    auto conn = orv::test::connectClient(db);
    serverPid = orv::bench::pidFromFile(db.scalar("SELECT @@pid_file"));
    if (serverPid <= 0) {
        std::fprintf(stderr, "the database server's process number cannot be read\n");
        return 2;
    }
    CurrUserID = "1";
    CurrUserIsAdmin = true;
    const std::string text = "rossi 1";
    Figures f;
    QSize gridSize;
    once(conn.get(), text, false, gridSize, f);   // warm-up, and the grid's size for the anchors
    f = Figures{};
    for (int i = 0; i < runs; ++i)
        once(conn.get(), text, i % 2 == 1, gridSize, f);

    const double ratio = median(f.ratio);
    const double window = median(f.window);
    const double anchor = median(f.anchor);
    const double search = median(f.search);
    const double searchAnchor = median(f.searchAnchor);
    std::printf("median of %d runs, window and anchor side by side, the order taking turns\n", runs);
    std::printf("window opened to first painted page  %9.2f ms processor time (this process and the server)\n",
                median(f.windowWork));
    std::printf("anchor: bare search to that page      %9.2f ms processor time\n", median(f.anchorWork));
    std::printf("ratio window / anchor, run by run     %9.2f (target %.1f)\n", ratio, targetRatio);
    std::printf("the same by wall time (information)   %9.2f ms against %.2f ms, run by run %.2f, of the medians %.2f\n",
                window, anchor, median(f.wallRatio), anchor > 0 ? window / anchor : 0.0);
    std::printf("name search \"%s\" to painted page   %9.2f ms\n", text.c_str(), search);
    std::printf("anchor: bare name search              %9.2f ms\n", searchAnchor);
    std::printf("ratio search / anchor, run by run     %9.2f (information)\n", median(f.searchRatio));
    if (f.empty) {
        std::fprintf(stderr, "a first page stayed empty\n");
        return 1;
    }
    if (ratio > targetRatio) {
        std::fprintf(stderr, "target missed: the window's first page took %.2f x the anchor\n", ratio);
        return 1;
    }
    return 0;
}
