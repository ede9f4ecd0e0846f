// Usage: band_paint_bench [--paints N] [--rounds R] [--bands B] [--spin US] [--workers W] [--scale S]
//                         [--gap US]
// Paints a page of a message list as the grid would after a random jump in a list of 1,000,000
// rows: 25 rows of 9 cells (fills, texts never drawn before, grid lines) on a 1040x432 RGB32
// image, the backing store's format, seen through a painter moved as a widget inside a window.
// Each paint is timed serially (the page painted on the GUI thread alone: the anchor) and in
// bands by paintInBands, in alternating blocks of R rounds so that both see the same load. Prints
// wall mean and p99 per paint for both, the ratio, the CPU time of the GUI thread and of the
// process per paint, and how often band threads had to be woken from sleep. Between paints the
// next page's texts are made (and --gap busy microseconds spent), as a scroll step fills its
// page. Fails when banded is not faster than serial on the mean, or when the two differ in a
// pixel.
#include "BandPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace orv::ui;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rowCount = 25;
constexpr int rowHeight = 17;
constexpr std::array<int, 9> widths{20, 60, 120, 140, 330, 90, 110, 90, 80};   // 1040
const QSize pageSize(1040, 432);
const QPoint widgetPlace(12, 140);   // where the list lies in its window

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (const double x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

// The texts of one page, made before it is painted as the grid's page fill makes them.
struct Page {
    int top = 0;
    std::vector<std::array<QString, 9>> cells;

    void fill(int first)
    {
        top = first;
        cells.resize(rowCount);
        for (int r = 0; r < rowCount; ++r) {
            const int id = first + r;
            auto& c = cells[static_cast<std::size_t>(r)];
            c[0] = id % 7 == 0 ? QStringLiteral("*") : QString();
            c[1] = QString::number(id);
            c[2] = QStringLiteral("%1/%2/2026 %3:%4").arg(id % 28 + 1).arg(id % 12 + 1).arg(id % 24).arg(id % 60, 2, 10, QLatin1Char('0'));
            c[3] = QStringLiteral("Mittente %1 <utente%2@ufficio.it>").arg(id % 997).arg(id);
            c[4] = QStringLiteral("Oggetto del messaggio numero %1: conferma dell'ordine e consegna").arg(id);
            c[5] = QStringLiteral("+39 02 %1").arg(id * 7 % 10000000, 7, 10, QLatin1Char('0'));
            c[6] = id % 3 ? QStringLiteral("Consegnato") : QStringLiteral("In attesa %1").arg(id % 5);
            c[7] = QStringLiteral("%1 pagine").arg(id % 40 + 1);
            c[8] = QStringLiteral("%1 KB").arg(id % 5000 + 3);
        }
    }
};

// Paints the rows of `page` that reach into `band`, as the grid paints its cells.
class PagePainter {
public:
    explicit PagePainter(int slotCount)
    {
        QFont bold = QApplication::font();
        bold.setBold(true);
        for (int s = 0; s < slotCount; ++s)
            m_fonts.push_back({detachedFont(QApplication::font()), detachedFont(bold)});
    }

    void paint(QPainter& p, const Page& page, const QRect& band, int slot) const
    {
        const auto& fonts = m_fonts[static_cast<std::size_t>(slot)];
        const int first = std::max(0, band.top() / rowHeight);
        const int last = std::min(rowCount - 1, band.bottom() / rowHeight);
        for (int r = first; r <= last; ++r) {
            const int id = page.top + r;
            const bool unread = id % 7 == 0;
            p.setFont(fonts[unread ? 1 : 0]);
            int x = 0;
            for (std::size_t col = 0; col < widths.size(); ++col) {
                const QRect cell(x, r * rowHeight, widths[col], rowHeight);
                x += widths[col];
                p.fillRect(cell, col == 0 ? QColor(240, 240, 240) : r % 2 ? QColor(255, 255, 255) : QColor(245, 247, 252));
                p.setPen(col == 0 ? QColor(0, 0, 0) : unread ? QColor(0, 0, 128) : QColor(20, 20, 20));
                p.save();
                p.setClipRect(cell);
                p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, page.cells[static_cast<std::size_t>(r)][col]);
                p.restore();
                // Grid lines as the grid draws them, inside the row: a stroked line's cap would
                // reach into the row above at twice the scale.
                p.fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), QColor(210, 210, 210));
                p.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), QColor(210, 210, 210));
            }
        }
    }

private:
    std::vector<std::array<QFont, 2>> m_fonts;
};

struct Options {
    int paints = 300;
    int rounds = 6;
    int bands = 0;
    long spin = 3000;
    int workers = -1;
    double scale = 1;
    long gap = 0;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--paints")
            o.paints = std::atoi(value);
        else if (key == "--rounds")
            o.rounds = std::atoi(value);
        else if (key == "--bands")
            o.bands = std::atoi(value);
        else if (key == "--spin")
            o.spin = std::atol(value);
        else if (key == "--workers")
            o.workers = std::atoi(value);
        else if (key == "--scale")
            o.scale = std::atof(value);
        else if (key == "--gap")
            o.gap = std::atol(value);
    }
    return o;
}

void busy(long micros)
{
    const auto until = Clock::now() + std::chrono::microseconds(micros);
    while (Clock::now() < until) {
    }
}

struct Series {
    std::vector<double> wall;
    std::vector<double> guiCpu;
    std::vector<double> processCpu;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = parse(argc, argv);
    restartBandThreads(o.workers);
    setBandSpinTime(std::chrono::microseconds(o.spin));
    const int slotCount = bandSlotCount();
    const int bandCount = o.bands > 0 ? o.bands : slotCount;
    const PagePainter painter(slotCount);

    // The window's backing store: the list at its place in the window.
    const QSize windowSize(1280, 900);
    QImage store((QSizeF(windowSize) * o.scale).toSize(), QImage::Format_RGB32);
    store.setDevicePixelRatio(o.scale);
    store.fill(Qt::white);
    const QRect rect(QPoint(0, 0), pageSize);
    const std::vector<PaintBand> bands = splitIntoBands(0, pageSize.height(), rowHeight, bandCount);

    std::mt19937 random(4711);
    std::uniform_int_distribution<int> jump(1, 1'000'000 - rowCount);
    Page page;
    BandPath lastPath = BandPath::Serial;
    const auto paintOnce = [&](bool banded) {
        QPainter p(&store);
        p.translate(widgetPlace);
        p.setClipRect(rect);
        if (banded)
            lastPath = paintInBands(p, rect, bands, [&](QPainter& band, const QRect& r, int slot) { painter.paint(band, page, r, slot); });
        else
            painter.paint(p, page, rect, 0);
    };

    // Same pixels both ways.
    page.fill(123456);
    paintOnce(false);
    const QImage serialPixels = store.copy();
    store.fill(Qt::white);
    paintOnce(true);
    const bool same = store == serialPixels;

    Series serial;
    Series banded;
    const BandCounters before = bandCounters();
    for (int round = 0; round < o.rounds; ++round) {
        for (const bool inBands : {false, true}) {
            Series& s = inBands ? banded : serial;
            for (int i = 0; i < o.paints; ++i) {
                page.fill(jump(random));
                busy(o.gap);
                const double gui0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
                const double proc0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
                const auto start = Clock::now();
                paintOnce(inBands);
                s.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                s.guiCpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - gui0);
                s.processCpu.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - proc0);
            }
        }
    }
    const BandCounters after = bandCounters();

    std::printf("band_paint: %d rows x %zu cells of new texts, page %dx%d at scale %g, %d rounds of %d paints each way\n",
                rowCount, widths.size(), pageSize.width(), pageSize.height(), o.scale, o.rounds, o.paints);
    std::printf("  band threads %d (+ the calling thread), bands %zu, spin %ld us, gap %ld us, path %s\n", slotCount - 1,
                bands.size(), o.spin, o.gap, lastPath == BandPath::Parallel ? "parallel" : "serial");
    const auto print = [](const char* what, const Series& s) {
        std::printf("  %-8s wall mean %.3f ms, p99 %.3f ms, max %.3f ms; CPU GUI thread mean %.3f ms, process mean %.3f ms\n",
                    what, mean(s.wall), percentile(s.wall, 0.99), percentile(s.wall, 1.0), mean(s.guiCpu),
                    mean(s.processCpu));
    };
    print("serial", serial);
    print("banded", banded);
    const double ratio = mean(banded.wall) / mean(serial.wall);
    std::printf("  ratio banded/serial: mean %.3f, p99 %.3f\n", ratio, percentile(banded.wall, 0.99) / percentile(serial.wall, 0.99));
    std::printf("  band threads woken from sleep: %llu times in %zu banded paints (%.3f per paint); calling thread's"
                " wait for the last bands: mean %.3f ms per paint\n",
                static_cast<unsigned long long>(after.wakes - before.wakes), banded.wall.size(),
                static_cast<double>(after.wakes - before.wakes) / static_cast<double>(banded.wall.size()),
                static_cast<double>(after.waitNanoseconds - before.waitNanoseconds) / 1e6 /
                    static_cast<double>(banded.wall.size()));
    std::printf("  same pixels banded and serial: %s\n", same ? "yes" : "NO");
    int status = 0;
    if (!same) {
        std::printf("FAILED: banded painting differs from serial painting\n");
        status = 1;
    }
    if (ratio >= 1.0) {
        std::printf("FAILED: banded painting is not faster than serial painting\n");
        status = 1;
    }
    return status;
}
