// Usage: grid_window_bench [records] [steps]
// Anchor kind: none. The limit is absolute (1 ms of grid work per step) and the checks are of
// behaviour (no row asked for twice, none left empty); Qt's stock view is the anchor of the
// painted list in msg_list_first_page.
// Announces `records` records, then moves the top row to `steps` random positions, first in the
// plain row-window planner, then in an offscreen TBXVLStringGrid whose owner fills rows through
// OnLoadPage. Prints the time per step; fails when a row is asked for while still filled, when a
// visible row stays empty, or when a step of grid work takes 1 ms or more. A step's grid work is
// the processor time of the thread that does it (the owner's filling taken off): on a busy machine
// the scheduler may hold any single step for milliseconds, which says nothing of the grid. The
// wall time per step is printed too, for information.
#include "BXVLStringGrid.h"
#include "GridPlanner.h"

#include "BenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using WorkClock = orv::bench::ThreadCpuClock;

struct Stats {
    std::vector<double> micros;
    template <class Duration>
    void add(Duration d)
    {
        micros.push_back(std::chrono::duration<double, std::micro>(d).count());
    }
    void print(const char* what)
    {
        std::sort(micros.begin(), micros.end());
        double sum = 0;
        for (const double m : micros)
            sum += m;
        const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
        std::printf("%-34s steps %zu  mean %8.2f us  median %8.2f us  p99 %8.2f us  max %8.2f us\n", what,
                    micros.size(), sum / micros.size(), at(0.5), at(0.99), micros.back());
    }
    [[nodiscard]] double max() const { return micros.empty() ? 0 : *std::max_element(micros.begin(), micros.end()); }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 10'000;
    int failures = 0;

    // ---- the planner alone ----
    {
        constexpr int visible = 30;
        orv::grid::GridRowWindow window;
        window.setVisibleRows(visible);
        std::vector<bool> filled(static_cast<std::size_t>(records) + 1, false);
        long long asked = 0;
        long long askedTwice = 0;
        const auto apply = [&](const std::vector<orv::grid::RowLoad>& loads) {
            for (const auto& load : loads) {
                for (int r = load.toEmpty.first; r <= load.toEmpty.last; ++r)
                    filled[static_cast<std::size_t>(r)] = false;
                for (int r = load.toFill.first; r <= load.toFill.last; ++r) {
                    askedTwice += filled[static_cast<std::size_t>(r)] ? 1 : 0;
                    filled[static_cast<std::size_t>(r)] = true;
                    ++asked;
                }
            }
        };
        apply(window.reload(records, 0, true, 1).loads);
        std::mt19937 rng(20261214);
        std::uniform_int_distribution<int> anyTop(1, std::max(1, records + 1 - visible));
        Stats stats;
        Stats wall;
        for (int i = 0; i < steps; ++i) {
            const int top = anyTop(rng);
            const auto wallStart = Clock::now();
            const auto start = WorkClock::now();
            const auto loads = window.scrollTo(top);
            stats.add(WorkClock::now() - start);
            wall.add(Clock::now() - wallStart);
            apply(loads);
        }
        stats.print("planner scroll step");
        wall.print("  (wall time, for information)");
        std::printf("planner: %lld rows asked, %lld asked while filled, window %d rows\n", asked, askedTwice,
                    window.PageRows());
        if (askedTwice != 0 || stats.max() >= 1000.0)
            ++failures;
    }

    // ---- the offscreen view ----
    {
        QWidget host;
        host.resize(900, 700);
        auto* grid = new TBXVLStringGrid(&host);
        grid->setGeometry(0, 0, 880, 680);
        grid->SetColCount(6);
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetColWidths(c, c == 0 ? 20 : 140);
        host.show();
        QApplication::processEvents();
        long long asked = 0;
        long long askedTwice = 0;
        long long cellsDrawn = 0;
        WorkClock::duration ownerTime{};
        Clock::duration ownerWall{};
        grid->OnDrawCell = [&](TBXVLStringGrid*, int, int, QPainter&, const QRect&, bool) { ++cellsDrawn; };
        grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
            const struct Add {
                WorkClock::duration& total;
                Clock::duration& wall;
                WorkClock::time_point start = WorkClock::now();
                Clock::time_point wallStart = Clock::now();
                ~Add()
                {
                    total += WorkClock::now() - start;
                    wall += Clock::now() - wallStart;
                }
            } add{ownerTime, ownerWall};
            for (int r = first; r <= last; ++r) {
                askedTwice += g->Cells(1, r).isEmpty() ? 0 : 1;
                ++asked;
                for (int c = 1; c < g->ColCount(); ++c)
                    g->SetCells(c, r, QStringLiteral("Messaggio %1 colonna %2").arg(r).arg(c));
            }
        };

        QElapsedTimer reloadTimer;
        reloadTimer.start();
        grid->SetRecordCount(records, 0, true);
        std::printf("view: SetRecordCount(%d) %.2f ms, %d visible rows, window %d rows\n", records,
                    reloadTimer.nsecsElapsed() / 1e6, grid->VisibleRowCount(), grid->planner().PageRows());

        std::mt19937 rng(20261214);
        std::uniform_int_distribution<int> anyTop(1, std::max(1, records + 1 - grid->VisibleRowCount()));
        Stats scroll;
        Stats scrollWall;
        Stats paint;
        long long emptyVisible = 0;
        for (int i = 0; i < steps; ++i) {
            const int top = anyTop(rng);
            ownerTime = {};
            ownerWall = {};
            const auto wallStart = Clock::now();
            const auto start = WorkClock::now();
            grid->SetTopRow(top);
            // The owner's own filling of cells is its work, not the grid's.
            scroll.add(WorkClock::now() - start - ownerTime);
            scrollWall.add(Clock::now() - wallStart - ownerWall);
            const auto paintStart = Clock::now();
            grid->viewport()->repaint();
            paint.add(Clock::now() - paintStart);
            const int shownTop = grid->TopRow();
            for (int r = shownTop; r < shownTop + grid->VisibleRowCount() && r <= records; ++r)
                emptyVisible += grid->Cells(1, r).isEmpty() ? 1 : 0;
        }
        scroll.print("view scroll step (grid work)");
        scrollWall.print("  (wall time, for information)");
        paint.print("view repaint after the step");
        std::printf("view: %lld rows asked, %lld asked while filled, %lld visible rows left empty, %lld cells "
                    "drawn\n", asked, askedTwice, emptyVisible, cellsDrawn);
        if (askedTwice != 0 || emptyVisible != 0 || scroll.max() >= 1000.0)
            ++failures;
    }
    std::printf("%s\n", failures == 0 ? "target met: every step under 1 ms, only missing rows asked"
                                      : "TARGET MISSED");
    return failures == 0 ? 0 : 1;
}
