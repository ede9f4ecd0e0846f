// Anchor kind: ours, by design. The target is a count of page decodes (the first page within 6 D,
// not 100 D), so D must be the decode the viewer itself uses; tiff_render compares that decode
// with libtiff's bare one.
// Opens the fax viewer offscreen on a generated 100-page fine G4 fax and times what a user waits
// for, from the open request to the first painted page (loading the bytes, rendering the page,
// showing the window until the paint pass that drew the page has ended), against the fax-pages library's own decode of one page (D). The viewer
// decodes only the page it shows, so the first page must be on screen within 6 D whatever the page
// count; decoding every page would take about 100 D. The program keeps a viewer window built and
// shown once (TFaxViewerService), so an open normally fills and shows that window: the measured
// open does the same. A new window (the cold open, before any viewer was kept) and the program's
// own way from a Fax row of a private database are timed apart, for information (the database's
// own work is not in that figure). Everything is timed by the processor time of this program, D
// too: a busy machine that takes the processor away in the middle of an open then slows neither the
// open nor D, so the count of decodes holds under load, while the wall time it took is what a load
// of 20 adds to any window. The exit status says whether the target is met.
#include "BenchTiming.h"
#include "BFSMsg.h"
#include "BXTiffLib.h"
#include "FineFax.h"
#include "FormViewFax.h"
#include "MsgFaxPages.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

constexpr int pageCount = 100;
constexpr int runs = 15;
constexpr double target = 6.0;

using Clock = orv::bench::CpuClock;
using orv::bench::median;
using orv::bench::msSince;

// Notes when the paint pass that drew the page picture has ended, that is when the window with the
// page has been flushed: the first event the application delivers after it that is not a paint of
// one of its widgets. Later passes (the window becoming active repaints its focused page area) come
// after the user sees the page.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const QWidget* page) : m_page(page) {}
    bool painted = false;
    Clock::time_point at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool widgetPaint = event->type() == QEvent::Paint && watched->isWidgetType();
        if (m_pagePainted && !painted && !widgetPaint) {
            painted = true;
            at = Clock::now();
        }
        if (watched == m_page && event->type() == QEvent::Paint)
            m_pagePainted = true;
        return false;
    }

private:
    const QWidget* m_page;
    bool m_pagePainted = false;
};

// Calls `open`, which shows `viewer`, and waits until its page picture is painted and flushed; the
// milliseconds from the call.
template <class Open>
double untilPainted(TFrmViewFax& viewer, Open open)
{
    PaintWatch watch(viewer.Image1);
    QCoreApplication::instance()->installEventFilter(&watch);
    const auto start = Clock::now();
    open();
    QElapsedTimer patience;
    patience.start();
    while (!watch.painted && patience.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::instance()->removeEventFilter(&watch);
    return watch.painted ? std::chrono::duration<double, std::milli>(watch.at - start).count() : -1;
}

// Counts the events the application delivers.
class EventCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++count;
        return false;
    }
};

// Lets the events an open or close left behind (its window's later paint passes, hiding, deferred
// deletes) run to their end before the next open starts its clock: a round of the event loop that
// delivers nothing but its own marker ends the wait. Without it they ran in a burst inside the next
// open's figure.
void settleEvents()
{
    EventCount delivered;
    QCoreApplication::instance()->installEventFilter(&delivered);
    QElapsedTimer patience;
    patience.start();
    for (int round = 0; round < 50 && patience.elapsed() < 30000; ++round) {
        delivered.count = 0;
        bool marked = false;
        QTimer::singleShot(0, [&marked] { marked = true; });
        while (!marked && patience.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (delivered.count <= 1)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&delivered);
}

double showUntilPainted(TFrmViewFax& viewer)
{
    return untilPainted(viewer, [&] { viewer.show(); });
}

struct Opening {
    double load = 0;     // LoadTiffImg taking the bytes
    double fill = 0;     // the fax put into the window, its first page rendered
    double render = 0;   // of which the page: ShowPage again on the filled window
    double display = 0;  // shown until the page is painted
    [[nodiscard]] double total() const { return load + fill + display; }
};

orv::fax::TBXTiffImg load(const std::string& tiff, int expectedPages, double& ms)
{
    // The bytes as a caller holds them, just read: a copy of the fixture, made before the clock.
    std::string bytes = tiff;
    const auto start = Clock::now();
    orv::fax::TBXTiffImg img;
    int pages = 0;
    if (!orv::fax::LoadTiffImg(std::move(bytes), pages, img) || pages != expectedPages)
        std::exit(2);
    ms = msSince(start);
    return img;
}

// The measured open: the fax shown in the window kept from the last one, as the program does.
Opening openInKeptWindow(TFrmViewFax& viewer, const std::string& tiff, int expectedPages)
{
    Opening o;
    orv::fax::TBXTiffImg img = load(tiff, expectedPages, o.load);
    auto start = Clock::now();
    if (!viewer.openImage(std::move(img), orv::fax::TArFaxPages(static_cast<std::size_t>(expectedPages)), 0, 1.0,
                          nullptr))
        std::exit(2);
    o.fill = msSince(start);
    o.display = showUntilPainted(viewer);
    if (o.display < 0)
        std::exit(2);
    start = Clock::now();
    (void)viewer.ShowPage(0);
    o.render = msSince(start);
    viewer.close();
    settleEvents();
    return o;
}

// For information: a new window for the fax, as before any window was kept.
Opening openNewWindow(const std::string& tiff)
{
    Opening o;
    orv::fax::TBXTiffImg img = load(tiff, pageCount, o.load);
    const auto start = Clock::now();
    TFrmViewFax viewer(std::move(img), orv::fax::TArFaxPages(pageCount), 0, 1.0, true, nullptr);
    o.fill = msSince(start);
    o.display = showUntilPainted(viewer);
    if (o.display < 0)
        std::exit(2);
    return o;
}

// The same, with the events of the window's closing run before the next open.
Opening openInNewWindow(const std::string& tiff)
{
    const Opening o = openNewWindow(tiff);
    settleEvents();
    return o;
}

// The program's way: the fax viewer service opens a Fax row (read, loaded, shown) in the window it
// keeps.
double openFromRow(TFaxViewerService& service, const TBFSMsg& msg)
{
    TFrmViewFax* kept = service.readyViewer();
    if (kept == nullptr)
        std::exit(2);
    const double ms = untilPainted(*kept, [&] { service.ShowFaxViewer(msg, 1.0, 0, nullptr); });
    if (ms < 0)
        std::exit(2);
    kept->close();
    settleEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string tiff = orv::bench::makeFineFax(pageCount);

    orv::fax::TBXTiffImg img;
    int pages = 0;
    if (!orv::fax::LoadTiffImg(tiff, pages, img) || pages != pageCount) {
        std::printf("fax_viewer_open: the fax did not load\n");
        return 2;
    }
    // D: the library's decode of one page (the first, as the viewer shows it), taken in turn with
    // the opens below, so that both see the same machine; these first ones warm it.
    std::vector<double> decodes;
    const auto decodeFirstPage = [&img, &decodes] {
        QImage page;
        const auto start = Clock::now();
        if (!img.decodePage(0, page))
            std::exit(2);
        decodes.push_back(msSince(start));
    };
    for (int r = 0; r < runs * 3; ++r)
        decodeFirstPage();
    decodes.clear();
    const auto allStart = Clock::now();
    for (int p = 0; p < pageCount; ++p) {
        QImage page;
        if (!img.decodePage(p, page))
            return 2;
    }
    const double all = msSince(allStart);

    // The window kept by the program: built and prepared once, as the service does at start.
    TFrmViewFax kept;
    QObject::connect(&kept, &TFrmViewFax::closed, &kept, [&kept] { kept.keepAfterClose(); });
    kept.keepAfterClose();
    kept.prepare();

    // Warm-up: fonts and styles are made once per program.
    const std::string tiny = orv::bench::makeFineFax(1);
    std::vector<double> coldTotals;
    for (int r = 0; r < 3; ++r) {
        coldTotals.push_back(openInNewWindow(tiff).total());
        (void)openInKeptWindow(kept, tiff, pageCount);
        (void)openInKeptWindow(kept, tiny, 1);
    }
    // The 100-page fax and, in turn, a one-page fax of the same page: the cost is the same whatever
    // the page count.
    std::vector<double> loads, fills, renders, displays, totals, tinyTotals, newFills, newDisplays, newTotals;
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < 3; ++k)
            decodeFirstPage();
        const Opening o = openInKeptWindow(kept, tiff, pageCount);
        loads.push_back(o.load);
        fills.push_back(o.fill);
        renders.push_back(o.render);
        displays.push_back(o.display);
        totals.push_back(o.total());
        tinyTotals.push_back(openInKeptWindow(kept, tiny, 1).total());
        const Opening n = openInNewWindow(tiff);
        newFills.push_back(n.fill);
        newDisplays.push_back(n.display);
        newTotals.push_back(n.total());
    }
    const double d = median(decodes);
    const double first = median(totals);
    const double ratio = first / d;
    const double pageWork = median(loads) + median(renders);

    std::printf("fax_viewer_open: %d pages of %ux%u G4 (%zu bytes), median of %d runs\n", pageCount,
                orv::bench::finePageWidth, orv::bench::finePageHeight, tiff.size(), runs);
    std::printf("  decodePage, one page (D):         %8.2f ms\n", d);
    std::printf("  decodePage, every page:           %8.2f ms = %.1f D\n", all, all / d);
    std::printf("  viewer: load (LoadTiffImg)        %8.2f ms\n", median(loads));
    std::printf("  viewer: fax put in the window     %8.2f ms\n", median(fills));
    std::printf("    of which the page (ShowPage)    %8.2f ms\n", median(renders));
    std::printf("  viewer: display until painted     %8.2f ms\n", median(displays));
    std::printf("  page work (load + render)         %8.2f ms = %.2f D\n", pageWork, pageWork / d);
    std::printf("  same window, a one-page fax       %8.2f ms = %.2f D\n", median(tinyTotals), median(tinyTotals) / d);
    std::printf("  first page shown                  %8.2f ms = %.2f D (target <= %.0f D)%s\n", first, ratio, target,
                ratio <= target ? "" : "  OVER BUDGET");
    std::printf("  informative: a new window         %8.2f ms = %.2f D (built %.2f, display %.2f)\n",
                median(newTotals), median(newTotals) / d, median(newFills), median(newDisplays));
    std::printf("  informative: the very first one   %8.2f ms = %.2f D (fonts and styles made)\n", coldTotals[0],
                coldTotals[0] / d);

    // For information: the program's own way, from a Fax row of the private database.
    try {
        orv::test::TestDatabase db;
        SharedMySQLClientSlot() = orv::test::connectClient(db, 30000);
        (void)BXMySQLQuery(SharedMySQLClient(), "INSERT INTO Fax (ID, FaxTIFF) VALUES (1, '" + EscapeSqlText(tiff) + "')");
        TBFSMsg msg;
        ClearBFSMsg(msg);
        msg.ID = 1;
        msg.IDFax = 1;
        TFaxViewerService service;
        service.prepare();
        (void)openFromRow(service, msg);
        std::vector<double> fromRow;
        for (int r = 0; r < runs; ++r)
            fromRow.push_back(openFromRow(service, msg));
        std::printf("  informative: from a Fax row       %8.2f ms = %.2f D (read, load, show)\n", median(fromRow),
                    median(fromRow) / d);
        SharedMySQLClientSlot().reset();
    } catch (const std::exception& e) {
        std::printf("  informative: from a Fax row: skipped (%s)\n", e.what());
    }
    return ratio <= target ? 0 : 1;
}
