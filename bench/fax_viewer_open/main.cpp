// Opens the fax viewer offscreen on a generated 100-page fine G4 fax and times the way to the first
// painted page (loading the bytes, rendering the page, showing the window) against the fax-pages
// library's own decode of one page (D). The viewer decodes only the page it shows, so the first
// page must be on screen within 6 D whatever the page count; decoding every page would take about
// 100 D. The same fax read from a Fax row of a private database is timed apart, for information.
// The exit status says whether the target is met.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

constexpr int pageCount = 100;
constexpr int runs = 7;
constexpr double target = 6.0;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Notes when the page picture has been painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Shows the viewer and waits until its page picture is painted; the milliseconds it took.
double showUntilPainted(TFrmViewFax& viewer)
{
    PaintWatch watch;
    viewer.Image1->installEventFilter(&watch);
    const auto start = Clock::now();
    viewer.show();
    QElapsedTimer patience;
    patience.start();
    while (!watch.painted && patience.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = msSince(start);
    viewer.Image1->removeEventFilter(&watch);
    return watch.painted ? ms : -1;
}

struct Opening {
    double load = 0;     // LoadTiffImg of the bytes
    double create = 0;   // the window built, its first page rendered into it
    double render = 0;   // of which the page: ShowPage again on the built window
    double display = 0;  // shown until the page is painted
    [[nodiscard]] double total() const { return load + create + display; }
};

// The TIFF way: the bytes are loaded here and handed to the viewer.
Opening openFromBytes(const std::string& tiff, int expectedPages = pageCount)
{
    Opening o;
    auto start = Clock::now();
    orv::fax::TBXTiffImg img;
    int pages = 0;
    if (!orv::fax::LoadTiffImg(tiff, pages, img) || pages != expectedPages)
        std::exit(2);
    o.load = msSince(start);
    start = Clock::now();
    TFrmViewFax viewer(std::move(img), orv::fax::TArFaxPages(static_cast<std::size_t>(pages)), 0, 1.0, true, nullptr);
    o.create = msSince(start);
    o.display = showUntilPainted(viewer);
    if (o.display < 0)
        std::exit(2);
    start = Clock::now();
    (void)viewer.ShowPage(0);
    o.render = msSince(start);
    return o;
}

// The message way: the viewer reads the Fax row itself (load and render together).
double openFromRow(TBFSMsg msg)
{
    const auto start = Clock::now();
    auto* viewer = new TFrmViewFax(msg, 0, 1.0, true, nullptr);
    const double ms = msSince(start) + showUntilPainted(*viewer);
    viewer->close();
    QApplication::processEvents();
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
    // D: the library's decode of one page (the first, as the viewer shows it).
    std::vector<double> decodes;
    for (int r = 0; r < runs * 3; ++r) {
        QImage page;
        const auto start = Clock::now();
        if (!img.decodePage(0, page))
            return 2;
        decodes.push_back(msSince(start));
    }
    const double d = median(decodes);
    const auto allStart = Clock::now();
    for (int p = 0; p < pageCount; ++p) {
        QImage page;
        if (!img.decodePage(p, page))
            return 2;
    }
    const double all = msSince(allStart);

    // Warm-up: fonts, styles and the first window are made once per program.
    const std::string tiny = orv::bench::makeFineFax(1);
    for (int r = 0; r < 3; ++r) {
        (void)openFromBytes(tiff);
        (void)openFromBytes(tiny, 1);
    }
    // The 100-page fax and, in turn, a one-page fax of the same page: the window's cost is the same
    // whatever the page count.
    std::vector<double> loads, creates, renders, displays, totals, tinyTotals;
    for (int r = 0; r < runs; ++r) {
        const Opening o = openFromBytes(tiff);
        loads.push_back(o.load);
        creates.push_back(o.create);
        renders.push_back(o.render);
        displays.push_back(o.display);
        totals.push_back(o.total());
        tinyTotals.push_back(openFromBytes(tiny, 1).total());
    }
    const double first = median(totals);
    const double ratio = first / d;
    const double pageWork = median(loads) + median(renders);

    std::printf("fax_viewer_open: %d pages of %ux%u G4 (%zu bytes), median of %d runs\n", pageCount,
                orv::bench::finePageWidth, orv::bench::finePageHeight, tiff.size(), runs);
    std::printf("  decodePage, one page (D):         %8.2f ms\n", d);
    std::printf("  decodePage, every page:           %8.2f ms = %.1f D\n", all, all / d);
    std::printf("  viewer: load (LoadTiffImg)        %8.2f ms\n", median(loads));
    std::printf("  viewer: window built, page in it  %8.2f ms\n", median(creates));
    std::printf("    of which the page (ShowPage)    %8.2f ms\n", median(renders));
    std::printf("  viewer: display until painted     %8.2f ms\n", median(displays));
    std::printf("  page work (load + render)         %8.2f ms = %.2f D\n", pageWork, pageWork / d);
    std::printf("  same viewer on a one-page fax     %8.2f ms\n", median(tinyTotals));
    std::printf("  first page shown                  %8.2f ms = %.2f D (target <= %.0f D)%s\n", first, ratio, target,
                ratio <= target ? "" : "  OVER BUDGET");

    // For information: the same fax from a Fax row of the private database.
    try {
        orv::test::TestDatabase db;
        SharedMySQLClientSlot() = orv::test::connectClient(db, 30000);
        (void)BXMySQLQuery(SharedMySQLClient(), "INSERT INTO Fax (ID, FaxTIFF) VALUES (1, '" + EscapeSqlText(tiff) + "')");
        TBFSMsg msg;
        msg.ID = 1;
        msg.IDFax = 1;
        (void)openFromRow(msg);
        std::vector<double> fromRow;
        for (int r = 0; r < runs; ++r)
            fromRow.push_back(openFromRow(msg));
        std::printf("  from a Fax row (informative)      %8.2f ms = %.2f D\n", median(fromRow), median(fromRow) / d);
        SharedMySQLClientSlot().reset();
    } catch (const std::exception& e) {
        std::printf("  from a Fax row: skipped (%s)\n", e.what());
    }
    return ratio <= target ? 0 : 1;
}
