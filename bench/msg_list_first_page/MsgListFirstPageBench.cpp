// Usage: msg_list_first_page_bench [messages] [runs] [steps] [--window] [--record FILE]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// --window times the main window instead: an offscreen TFrmMain, shown, against the same folder,
// from LoadMsgList to the first painted page (the first chunk of IDs and the page; the folder's
// count follows from the event loop), then, after 200 untimed scroll steps that warm the list
// (its picture cache fills in the first hundred or so), 10,000 timed scroll steps to random
// positions. Each step's own work (grid, page fill, painting the list into the window's backing
// store) is its wall time less the time it slept waiting for the server's answer to its page
// statement, measured inside the step; that wait is printed apart, and the step's CPU time beside
// it. The anchor is the data layer alone running the same first chunk and page statements and the
// folder's count. Targets: first page under 100 ms and within twice the anchor; a scroll step's
// own work under 1 ms at the 99th percentile. --record FILE also writes one line per timed scroll
// step (times, statements, thread-pool fills, page faults, context switches, time queued for a
// CPU, the GUI thread's heap calls, the CPU's speed just before and after) and prints how the
// slowest 1% of the steps differ from the median step. The heap is set up as the program does
// (orv::heap::keepFreedMemory).
//
// Fills one folder with `messages` messages (bulk insert), then, warm and as the administrator,
// times the way from the folder's ID query (default order) to the first painted page of an
// offscreen message list: the ID load, InitIDMsgEle over the array, SetRecordCount, the page
// query with its cell fill (LoadMsgListPage) and the paint with the icons. The anchor is the same
// ID query and page statement through the client library alone. The first page (everything after
// the ID load, which belongs to the window that builds the list) must take under 100 ms; the
// program exits non-zero when it does not. Also printed, for information: a restricted user whose
// rights narrow the query by account, and a sort by subject.
#include "BXVLStringGrid.h"
#include "BandPainter.h"
#include "FormMain.h"
#include "MsgListRules.h"
#include "TempHome.h"
#include "CurrentUser.h"
#include "FileIcons.h"
#include "MsgListGrid.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "ProcessHeap.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

// Fills that Qt's raster engine hands to the thread pool. It splits a fill of 96 spans (pixel
// rows) or more into parts for QThreadPool::globalInstance() and waits for them; just before, it
// asks the pool whether the painting thread is one of the pool's own. This program's definition
// of that question is found before the library's, counts the questions the GUI thread asks and
// passes them on.
namespace {
std::atomic<std::uint64_t> poolFillQuestions{0};
}

bool QThreadPool::contains(const QThread* thread) const
{
    using Real = bool (*)(const QThreadPool*, const QThread*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread"));
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        poolFillQuestions.fetch_add(1, std::memory_order_relaxed);
    return real ? real(this, thread) : false;
}

// The heap calls of each thread, for --record: this program's malloc and free are found before
// the C library's (by Qt's and the C++ library's calls too) and pass every call on to it.
namespace {
struct HeapCalls {
    std::uint64_t allocs = 0, bytes = 0, big = 0, frees = 0;   // big: 64 KiB or more
};
thread_local HeapCalls heapCalls;

void countAlloc(std::size_t n)
{
    ++heapCalls.allocs;
    heapCalls.bytes += n;
    if (n >= 64 * 1024)
        ++heapCalls.big;
}
} // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    countAlloc(n);
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size)
{
    countAlloc(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n)
{
    countAlloc(n);
    return __libc_realloc(p, n);
}

void free(void* p)
{
    if (p)
        ++heapCalls.frees;
    __libc_free(p);
}
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr double firstPageTargetMs = 100.0;
constexpr int folder = 12;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A clock's reading in milliseconds. The CPU time of the calling thread (or of the whole process)
// is what a step costs apart from the time the loaded machine gives the CPU to others.
double clockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The time the calling thread has spent runnable but waiting for a CPU, in ms (the scheduler's
// run delay, updated each time the thread gets a CPU back). Read on the GUI thread only.
double runQueueMs()
{
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long running = 0, queued = 0;
    if (std::sscanf(text, "%llu %llu", &running, &queued) != 2)
        return 0;
    return static_cast<double>(queued) / 1e6;
}

// The calling thread's scheduler figures: CPU migrations (from /proc/thread-self/sched) and
// the number of times it got a CPU (the third field of its schedstat).
struct SchedFigures {
    double migrations = 0, slices = 0;
};

SchedFigures schedFigures()
{
    SchedFigures f;
    static const int sched = ::open("/proc/thread-self/sched", O_RDONLY | O_CLOEXEC);
    static const int stat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[4096];
    ssize_t n = sched < 0 ? -1 : ::pread(sched, text, sizeof text - 1, 0);
    if (n > 0) {
        text[n] = 0;
        if (const char* at = std::strstr(text, "se.nr_migrations"))
            if ((at = std::strchr(at, ':')))
                f.migrations = std::strtod(at + 1, nullptr);
    }
    n = stat < 0 ? -1 : ::pread(stat, text, sizeof text - 1, 0);
    if (n > 0) {
        text[n] = 0;
        unsigned long long running = 0, queued = 0, slices = 0;
        if (std::sscanf(text, "%llu %llu %llu", &running, &queued, &slices) == 3)
            f.slices = static_cast<double>(slices);
    }
    return f;
}

// The time of a fixed run of dependent register arithmetic (no memory, a few cache lines of
// code), in microseconds: slower only when the CPU itself is (the virtual CPU taken away by the
// host, a lower clock), not when caches are cold. Taken just before and just after each
// recorded step, outside its timing.
double cpuProbeUs()
{
    const auto t = Clock::now();
    std::uint64_t x = 88172645463325252ULL;
    for (int i = 0; i < 4000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    asm volatile("" : : "r"(x));   // the result is kept, so the loop is too
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// What the machine takes from a thread that only computes: the calling thread reads the clock
// for `seconds` and counts the gaps between two readings longer than 5 microseconds (an
// interrupt, another program, or, on a virtual machine, the host running something else: this
// one reports no stolen time, so such gaps count as the thread's own CPU time). Printed beside
// the steps' figures, to tell a run on a quiet machine from one on a busy one.
struct MachineGaps {
    double lostShare = 0;      // of the time, in gaps over 5 us
    double longPerSecond = 0;  // gaps over 200 us, a second
};

MachineGaps machineGaps(double seconds)
{
    const double start = clockMs(CLOCK_MONOTONIC);
    double previous = start, lost = 0, now = start;
    int longGaps = 0;
    while (now - start < seconds * 1e3) {
        now = clockMs(CLOCK_MONOTONIC);
        const double gap = now - previous;
        previous = now;
        if (gap > 0.005)
            lost += gap;
        if (gap > 0.2)
            ++longGaps;
    }
    const double total = now - start;
    return {lost / total, longGaps / (total / 1e3)};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Steps {
    std::vector<double> idLoad, init, recordCount, page, paint, firstPage, total;
};

// One run of the list as the main window builds it.
struct ListRun {
    TMySQLClient* conn = nullptr;
    std::string idQuery;
    AnsiString order;
    bool computeRights = false;
    TImageList kinds;
    TImageList states;
    std::string pageSql;   // the page statement, as sent

    void once(Steps& s)
    {
        QWidget host;
        host.resize(1000, 640);
        auto* grid = new TBXVLStringGrid(&host);
        grid->setGeometry(0, 0, 1000, 620);
        grid->SetColCount(MsgListCol::Count);
        for (int c = 0; c < MsgListCol::Count; ++c)
            grid->SetColWidths(c, c <= MsgListCol::Attachment ? 22 : 150);
        TArIDMsg list;
        double pageMs = 0;
        grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
            const auto t = Clock::now();
            conn->setStatementTrace([&](std::string_view sql) { pageSql.assign(sql); });
            LoadMsgListPage(conn, first, last, order, false, computeRights, g, list);
            conn->setStatementTrace({});
            pageMs += msSince(t);
        };
        grid->OnDrawCell = [&](TBXVLStringGrid* g, int col, int row, QPainter& canvas, const QRect& rect, bool sel) {
            (void)DrawMsgListCell(conn, g, col, row, kinds, states, 'I', list, canvas, rect, sel);
        };
        grid->OnCellBold = [&](TBXVLStringGrid* g, int col, int row) {
            return MsgListCellBold(g, col, row, 'I', list);
        };
        host.show();
        QApplication::processEvents();

        const auto start = Clock::now();
        std::vector<std::int32_t> ids;
        {
            const auto res = BXMySQLQuery(conn, idQuery, KeepResult::Yes);
            ids.reserve(static_cast<std::size_t>(res->rowCount()));
            for (; !res->eof(); res->next()) {
                const std::string_view v = res->value(0);
                std::int32_t id = 0;
                std::from_chars(v.data(), v.data() + v.size(), id);
                ids.push_back(id);
            }
        }
        s.idLoad.push_back(msSince(start));

        const auto afterIds = Clock::now();
        list.resize(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            InitIDMsgEle(list[i], ids[i]);
        s.init.push_back(msSince(afterIds));

        auto t = Clock::now();
        grid->SetRecordCount(static_cast<int>(list.size()), 1, true);
        s.recordCount.push_back(msSince(t) - pageMs);
        s.page.push_back(pageMs);

        t = Clock::now();
        const QPixmap shot = grid->viewport()->grab();
        s.paint.push_back(msSince(t));
        s.firstPage.push_back(msSince(afterIds));
        s.total.push_back(msSince(start));
        if (shot.isNull() || grid->GetCellID(MsgListCol::Subject, 1).isEmpty())
            std::fprintf(stderr, "the first page is empty\n");
    }
};

// The same two statements through the client library alone.
struct Anchor {
    MYSQL* my = nullptr;
    std::vector<double> idQuery, page;

    Anchor(const orv::test::DbSettings& s, const std::string& db)
    {
        my = mysql_init(nullptr);
        if (!mysql_real_connect(my, s.host.c_str(), s.user.c_str(), s.password.c_str(), db.c_str(), s.port,
                                s.socket.empty() ? nullptr : s.socket.c_str(), 0)) {
            std::fprintf(stderr, "anchor: %s\n", mysql_error(my));
            std::exit(2);
        }
        mysql_set_character_set(my, "latin1");
    }
    ~Anchor() { mysql_close(my); }

    double run(const std::string& sql, bool readIds)
    {
        const auto t = Clock::now();
        if (mysql_real_query(my, sql.data(), sql.size()) != 0) {
            std::fprintf(stderr, "anchor: %s\n", mysql_error(my));
            std::exit(2);
        }
        MYSQL_RES* res = mysql_store_result(my);
        std::vector<std::int32_t> ids;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            if (readIds) {
                const unsigned long* len = mysql_fetch_lengths(res);
                std::int32_t id = 0;
                std::from_chars(row[0], row[0] + len[0], id);
                ids.push_back(id);
            }
        }
        mysql_free_result(res);
        return msSince(t);
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (const double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Times a widget's own paint events (wall and thread CPU), for --record.
class PaintTimer : public QObject {
public:
    double ms = 0, cpuMs = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        const double cpu0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
        const auto t = Clock::now();
        watched->event(event);   // the widget paints now; the filter then stops the event
        ms += msSince(t);
        cpuMs += clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        m_inside = false;
        return true;
    }

private:
    bool m_inside = false;
};

// What one scroll step did, for --record.
struct StepRecord {
    double own = 0, wall = 0, wait = 0, threadCpu = 0, processCpu = 0;
    double statements = 0, poolFills = 0;
    double minflt = 0, majflt = 0, nvcsw = 0, nivcsw = 0, heapKb = 0;
    double scrollBar = 0, scrollBarCpu = 0;   // the list's scroll bar painting itself
    double fill = 0, fillCpu = 0, fillQueued = 0;  // the page fill (the server's answer included)
    double queued = 0;   // the whole step's time waiting for a CPU
    double userMs = 0, systemMs = 0;   // the GUI thread's CPU time split (tick-based: coarse)
    double migrations = 0, slices = 0;   // moves to another CPU; times it got a CPU
    double allocs = 0, allocKb = 0, bigAllocs = 0, frees = 0;   // the GUI thread's heap calls
    double probeBeforeUs = 0, probeAfterUs = 0;   // cpuProbeUs() around the step
    double startS = 0, endS = 0;   // CLOCK_MONOTONIC, to match a profiler's samples to the step
};

struct StepProbe {
    rusage usage{};
    std::size_t heap = 0;
    SchedFigures sched;
    double queued = 0;
    HeapCalls calls;

    static StepProbe now()
    {
        StepProbe p;
        getrusage(RUSAGE_THREAD, &p.usage);
        const struct mallinfo2 m = mallinfo2();
        p.heap = m.arena + m.hblkhd;
        p.sched = schedFigures();
        p.queued = runQueueMs();
        p.calls = heapCalls;
        return p;
    }
};

double ms(const timeval& t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

void fill(StepRecord& r, const StepProbe& a, const StepProbe& b)
{
    r.minflt = static_cast<double>(b.usage.ru_minflt - a.usage.ru_minflt);
    r.majflt = static_cast<double>(b.usage.ru_majflt - a.usage.ru_majflt);
    r.nvcsw = static_cast<double>(b.usage.ru_nvcsw - a.usage.ru_nvcsw);
    r.nivcsw = static_cast<double>(b.usage.ru_nivcsw - a.usage.ru_nivcsw);
    r.heapKb = (static_cast<double>(b.heap) - static_cast<double>(a.heap)) / 1024;
    r.userMs = ms(b.usage.ru_utime) - ms(a.usage.ru_utime);
    r.systemMs = ms(b.usage.ru_stime) - ms(a.usage.ru_stime);
    r.migrations = b.sched.migrations - a.sched.migrations;
    r.slices = b.sched.slices - a.sched.slices;
    r.queued = b.queued - a.queued;
    r.allocs = static_cast<double>(b.calls.allocs - a.calls.allocs);
    r.allocKb = static_cast<double>(b.calls.bytes - a.calls.bytes) / 1024;
    r.bigAllocs = static_cast<double>(b.calls.big - a.calls.big);
    r.frees = static_cast<double>(b.calls.frees - a.calls.frees);
}

// Writes the steps to `path` and prints the slowest 1% (by own work) beside the median step.
void reportSteps(const std::vector<StepRecord>& steps, const char* path)
{
    struct Field {
        const char* name;
        double StepRecord::*member;
    };
    const Field fields[] = {{"own_ms", &StepRecord::own},          {"wall_ms", &StepRecord::wall},
                            {"wait_ms", &StepRecord::wait},        {"gui_cpu_ms", &StepRecord::threadCpu},
                            {"process_cpu_ms", &StepRecord::processCpu}, {"statements", &StepRecord::statements},
                            {"pool_fills", &StepRecord::poolFills},
                            {"minflt", &StepRecord::minflt},       {"majflt", &StepRecord::majflt},
                            {"nvcsw", &StepRecord::nvcsw},         {"nivcsw", &StepRecord::nivcsw},
                            {"heap_kb", &StepRecord::heapKb},      {"fill_ms", &StepRecord::fill},
                            {"fill_cpu_ms", &StepRecord::fillCpu}, {"fill_queued_ms", &StepRecord::fillQueued},
                            {"scroll_bar_ms", &StepRecord::scrollBar},
                            {"scroll_bar_cpu_ms", &StepRecord::scrollBarCpu},
                            {"queued_ms", &StepRecord::queued},    {"user_ms", &StepRecord::userMs},
                            {"system_ms", &StepRecord::systemMs},
                            {"migrations", &StepRecord::migrations}, {"slices", &StepRecord::slices},
                            {"allocs", &StepRecord::allocs},       {"alloc_kb", &StepRecord::allocKb},
                            {"big_allocs", &StepRecord::bigAllocs}, {"frees", &StepRecord::frees},
                            {"probe_before_us", &StepRecord::probeBeforeUs},
                            {"probe_after_us", &StepRecord::probeAfterUs},
                            {"start_s", &StepRecord::startS},
                            {"end_s", &StepRecord::endS}};
    if (FILE* out = std::fopen(path, "w")) {
        std::fprintf(out, "step");
        for (const Field& f : fields)
            std::fprintf(out, ",%s", f.name);
        std::fprintf(out, "\n");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::fprintf(out, "%zu", i);
            for (const Field& f : fields)
                std::fprintf(out, ",%.6f", steps[i].*f.member);
            std::fprintf(out, "\n");
        }
        std::fclose(out);
    } else {
        std::fprintf(stderr, "cannot write %s\n", path);
    }
    std::vector<StepRecord> sorted = steps;
    std::sort(sorted.begin(), sorted.end(), [](const StepRecord& a, const StepRecord& b) { return a.own < b.own; });
    const std::size_t slow = std::max<std::size_t>(1, sorted.size() / 100);
    const std::size_t mid = sorted.size() / 2;
    const std::size_t band = std::max<std::size_t>(1, sorted.size() / 20);   // 5% around the median
    const auto average = [&](std::size_t from, std::size_t to, double StepRecord::*m) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += sorted[i].*m;
        return sum / static_cast<double>(to - from);
    };
    std::printf("  steps by own work: slowest 1%% (%zu steps) against the 5%% around the median (averages)\n", slow);
    for (const Field& f : fields)
        if (f.member != &StepRecord::startS && f.member != &StepRecord::endS)
            std::printf("    %-16s slowest %10.3f   median %10.3f\n", f.name,
                    average(sorted.size() - slow, sorted.size(), f.member),
                    average(mid - std::min(mid, band / 2), std::min(sorted.size(), mid + band / 2 + 1), f.member));
}

// The main window's list on the folder, as a user opening it sees it.
int windowMode(const orv::test::TestDatabase& db, int runs, int steps, const char* recordPath)
{
    orv::test::TempHome home;
    orv::test::writeMachineAccount(home, db.settings());
    AnsiString error;
    if (!ConnectDatabase(SharedMySQLClientSlot(), 30000, db.settings().host, orv::test::testAccount(db.settings()),
                         db.name(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    TMySQLClient* conn = SharedMySQLClient();
    SetCurrentUser(conn, 0, "Amministratore");

    TFrmMain w({});
    // Shown at a usual size, so that it paints into its backing store as on a screen, but
    // without the start sequence, which needs the messaging server: showing queues it, and it is
    // dropped before it runs.
    w.resize(1280, 900);
    w.show();
    QCoreApplication::removePostedEvents(&w, QEvent::MetaCall);
    QApplication::processEvents();
    QWidget* list = w.grListMsg->viewport();
    w.grListMsg->SetBandPaint(qEnvironmentVariableIntValue("ORV_BENCH_BAND_WORKERS") > 0);
    // ORV_BENCH_NO_SCROLLBAR=1 (informative only): the list without its vertical scroll bar, to
    // see what repainting the scroll bar at every step costs.
    if (qEnvironmentVariableIntValue("ORV_BENCH_NO_SCROLLBAR") > 0)
        w.grListMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (const auto* store = dynamic_cast<const QImage*>(w.backingStore() ? w.backingStore()->paintDevice() : nullptr))
        std::printf("backing store: %dx%d, image format %d\n", store->width(), store->height(),
                    static_cast<int>(store->format()));

    std::vector<std::string> statements;
    conn->setStatementTrace([&](std::string_view sql) { statements.emplace_back(sql); });

    std::vector<double> firstPage, anchor, beforePaint;
    for (int r = 0; r <= runs; ++r) {
        statements.clear();
        const auto t = Clock::now();
        w.LoadMsgList(folder, -1);
        list->repaint();
        const double ms = msSince(t);
        if (w.grListMsg->GetCellID(MsgListCol::Subject, 1).isEmpty())
            std::fprintf(stderr, "the first page is empty\n");
        // The same statements through the data layer alone (the pending count of the status
        // line included). A long folder is counted from the event loop after the first page is
        // painted; the anchor still pays for that count, as the data layer alone needs it to give
        // the same list.
        std::vector<std::string> same = statements;
        const std::size_t painted = same.size();
        if (!w.MsgListCounted())
            same.push_back(orv::mainwin::MsgListCountQuery("SELECT ID FROM Messaggi WHERE IDCartella = " +
                                                           std::to_string(folder)));
        const auto a = Clock::now();
        std::vector<std::pair<double, std::string>> each;
        double paintedStatementsMs = 0;
        for (std::size_t i = 0; i < same.size(); ++i)
            if (same[i].rfind("SELECT", 0) == 0) {
                const auto one = Clock::now();
                (void)BXMySQLQuery(conn, same[i], KeepResult::Yes);
                each.emplace_back(msSince(one), same[i].substr(0, 90));
                if (i < painted)
                    paintedStatementsMs += each.back().first;
            }
        const double anchorMs = msSince(a);
        if (r == runs)
            for (const auto& [ms, sql] : each)
                std::printf("  statement %8.2f ms  %s\n", ms, sql.c_str());
        if (r > 0) {   // the first run warms the server and the code
            firstPage.push_back(ms);
            anchor.push_back(anchorMs);
            beforePaint.push_back(paintedStatementsMs);
        }
        QApplication::processEvents();   // the rest of the IDs comes from the event loop
        while (w.MsgListReading())
            QApplication::processEvents();
    }
    std::printf("window: LoadMsgList to the first painted page, median of %d runs\n", runs);
    std::printf("  first page                      %9.2f ms\n", median(firstPage));
    std::printf("  statements sent before the paint %8.2f ms (data layer alone)\n", median(beforePaint));
    std::printf("  anchor (same statements and the folder's count, data layer alone) %9.2f ms\n", median(anchor));
    std::printf("  ratio                           %9.2f\n\n", median(firstPage) / median(anchor));

    // Full ID read, for the record: what reading every ID at once would cost.
    const auto full = Clock::now();
    (void)BXMySQLQuery(conn, "SELECT ID FROM Messaggi WHERE IDCartella = " + std::to_string(folder) +
                                 " ORDER BY " + DefaultMsgListOrder, KeepResult::Yes);
    std::printf("  full ID read (not used for the first page) %9.2f ms\n\n", msSince(full));

    // Scroll steps to random positions over the whole list.
    const int count = w.grListMsg->RecordCount();
    const int visible = std::max(1, w.grListMsg->VisibleRowCount());
    std::vector<double> own, ownRunning, wait, threadCpu, processCpu, poolFills;
    std::vector<StepRecord> records;
    records.reserve(static_cast<std::size_t>(steps));
    // The wait for the server's answer, measured inside the step: while the page fill runs, the
    // time the GUI thread neither ran nor waited for a CPU is the time it slept on the server's
    // answer to the page statement. The fill's CPU time (the client library reading the rows
    // included) and any time the machine kept the thread from its CPU stay the step's own work.
    double waitMs = 0, fillMs = 0, fillCpuMs = 0, fillQueuedMs = 0;
    w.grListMsg->OnLoadPage = [&, load = w.grListMsg->OnLoadPage](TBXVLStringGrid* g, int first, int last) {
        const double queued0 = runQueueMs();
        const double cpu0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
        const auto t = Clock::now();
        load(g, first, last);
        const double wall = msSince(t);
        const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        const double queued = runQueueMs() - queued0;
        fillMs += wall;
        fillCpuMs += cpu;
        fillQueuedMs += queued;
        waitMs += std::max(0.0, wall - cpu - queued);
    };
    PaintTimer scrollBarPaint;
    if (recordPath)
        w.grListMsg->verticalScrollBar()->installEventFilter(&scrollBarPaint);
    QRandomGenerator random(4711);
    const auto randomTop = [&] { return 1 + static_cast<int>(random.bounded(std::max(1, count - visible))); };
    // Untimed steps first: the list is timed warm, as a user who has been scrolling meets it (its
    // text pictures fill the cache in the first hundred steps or so).
    constexpr int warmUpSteps = 200;
    for (int step = 0; step < warmUpSteps; ++step) {
        w.grListMsg->SetTopRow(randomTop());
        list->repaint();
    }
    const MachineGaps gapsBefore = machineGaps(0.5);
    // ORV_BENCH_EVICT_KB=n (informative): n KiB of other memory written before each timed step,
    // outside its timing, as another program running on the same CPU while the list waits would:
    // what cold caches cost the step.
    std::vector<char> evict(static_cast<std::size_t>(std::max(0, qEnvironmentVariableIntValue("ORV_BENCH_EVICT_KB"))) * 1024);
    for (int step = 0; step < steps; ++step) {
        const int top = randomTop();
        if (!evict.empty()) {
            std::memset(evict.data(), step & 0xff, evict.size());
            asm volatile("" : : "r"(evict.data()) : "memory");
        }
        statements.clear();
        waitMs = fillMs = fillCpuMs = fillQueuedMs = 0;
        scrollBarPaint.ms = scrollBarPaint.cpuMs = 0;
        const double probeBefore = recordPath ? cpuProbeUs() : 0;
        const StepProbe probe0 = recordPath ? StepProbe::now() : StepProbe{};
        const std::uint64_t pool0 = poolFillQuestions.load(std::memory_order_relaxed);
        const double monotonic0 = clockMs(CLOCK_MONOTONIC);
        const double thread0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
        const double process0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        const double queued0 = runQueueMs();
        const auto t = Clock::now();
        // As the window does it: the grid scrolls, and the shown list is painted again into the
        // window's backing store.
        w.grListMsg->SetTopRow(top);
        list->repaint();
        const double total = msSince(t);
        threadCpu.push_back(clockMs(CLOCK_THREAD_CPUTIME_ID) - thread0);
        processCpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - process0);
        poolFills.push_back(static_cast<double>(poolFillQuestions.load(std::memory_order_relaxed) - pool0));
        wait.push_back(waitMs);
        own.push_back(std::max(0.0, total - waitMs));
        ownRunning.push_back(std::max(0.0, own.back() - (runQueueMs() - queued0)));
        if (recordPath) {
            StepRecord record;
            record.startS = monotonic0 / 1e3;
            record.endS = clockMs(CLOCK_MONOTONIC) / 1e3;
            fill(record, probe0, StepProbe::now());
            record.probeBeforeUs = probeBefore;
            record.probeAfterUs = cpuProbeUs();
            record.statements = static_cast<double>(statements.size());
            record.poolFills = poolFills.back();
            record.fill = fillMs;
            record.fillCpu = fillCpuMs;
            record.fillQueued = fillQueuedMs;
            record.scrollBar = scrollBarPaint.ms;
            record.scrollBarCpu = scrollBarPaint.cpuMs;
            record.own = own.back();
            record.wall = total;
            record.wait = waitMs;
            record.threadCpu = threadCpu.back();
            record.processCpu = processCpu.back();
            records.push_back(record);
        }
    }
    const MachineGaps gapsAfter = machineGaps(0.5);
    conn->setStatementTrace({});
    const orv::ui::BandCounters bands = orv::ui::bandCounters();
    std::printf("%d untimed warm-up steps, then %d timed scroll steps to random positions (%d rows shown, list %dx%d)\n",
                warmUpSteps, steps, visible, list->width(), list->height());
    std::printf("  paints in bands: %llu on %d threads, %llu on one; band threads woken %llu times\n",
                static_cast<unsigned long long>(bands.parallelPaints), orv::ui::bandSlotCount(),
                static_cast<unsigned long long>(bands.serialPaints), static_cast<unsigned long long>(bands.wakes));
    std::printf("  own work (the step less its wait for the server): mean %.3f ms, p99 %.3f ms, max %.3f ms\n",
                mean(own), percentile(own, 0.99), percentile(own, 1.0));
    std::printf("  own work less its time queued for a CPU while other programs ran (informative):"
                " mean %.3f ms, p99 %.3f ms\n",
                mean(ownRunning), percentile(ownRunning, 0.99));
    std::printf("  the machine (informative): a thread that only computes lost %.1f%% / %.1f%% of its time in"
                " gaps over 5 us, %.0f / %.0f gaps over 200 us a second (before / after the steps)\n",
                100 * gapsBefore.lostShare, 100 * gapsAfter.lostShare, gapsBefore.longPerSecond,
                gapsAfter.longPerSecond);
    std::printf("  wait for the server's answer, inside the step (apart): mean %.3f ms, p99 %.3f ms, max %.3f ms\n",
                mean(wait), percentile(wait, 0.99), percentile(wait, 1.0));
    std::printf("  CPU time of the step (informative): GUI thread mean %.3f ms, p99 %.3f ms;"
                " whole process mean %.3f ms, p99 %.3f ms\n",
                mean(threadCpu), percentile(threadCpu, 0.99), mean(processCpu), percentile(processCpu, 0.99));
    std::printf("  raster fills the GUI thread handed to the thread pool (informative): %.2f per step, max %.0f\n",
                mean(poolFills), percentile(poolFills, 1.0));
    if (recordPath)
        reportSteps(records, recordPath);
    // The painted window shows what a fresh picture of the list shows.
    if (const auto* store = dynamic_cast<const QImage*>(w.backingStore()->paintDevice())) {
        const QPoint at = list->mapTo(&w, QPoint(0, 0)) * store->devicePixelRatio();
        const QImage shown = store->copy(QRect(at, list->size() * store->devicePixelRatio()))
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage grabbed = list->grab().toImage();
        const QImage fresh = grabbed.convertToFormat(QImage::Format_RGB32);
        std::printf("  the window's picture of the list equals a fresh grab (image format %d): %s\n\n",
                    static_cast<int>(grabbed.format()), shown == fresh ? "yes" : "NO");
    }

    const bool firstOk = median(firstPage) < firstPageTargetMs && median(firstPage) <= 2 * median(anchor);
    const bool scrollOk = percentile(own, 0.99) < 1.0;
    std::printf("first page %.2f ms, target < %.0f ms and <= 2x anchor: %s\n", median(firstPage), firstPageTargetMs,
                firstOk ? "met" : "MISSED");
    std::printf("scroll step p99 %.3f ms, target < 1 ms: %s\n", percentile(own, 0.99), scrollOk ? "met" : "MISSED");
    DisconnectDatabase(SharedMySQLClientSlot());
    return firstOk && scrollOk ? 0 : 1;
}

void print(const char* what, const Steps& s)
{
    std::printf("%s\n", what);
    std::printf("  ID load (the list's query)     %9.2f ms\n", median(s.idLoad));
    std::printf("  InitIDMsgEle over the array    %9.2f ms\n", median(s.init));
    std::printf("  SetRecordCount (grid only)     %9.2f ms\n", median(s.recordCount));
    std::printf("  LoadMsgListPage and cell fill  %9.2f ms\n", median(s.page));
    std::printf("  paint of the first page        %9.2f ms\n", median(s.paint));
    std::printf("  first page (after the IDs)     %9.2f ms\n", median(s.firstPage));
    std::printf("  total from the ID query        %9.2f ms\n", median(s.total));
}

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program sets it up (ORV_BENCH_DEFAULT_HEAP=1: the C library's defaults).
    if (qEnvironmentVariableIntValue("ORV_BENCH_DEFAULT_HEAP") == 0)
        orv::heap::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window's preview holds Qt WebEngine: no sandbox under root, shared contexts
    // before the application exists (as the test programs start it).
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // ORV_BENCH_BAND_WORKERS=n (n > 0): the list paints its rows in bands on n band threads
    // besides the GUI thread, to compare with the default paint on the GUI thread alone.
    const int bandWorkers = qEnvironmentVariableIntValue("ORV_BENCH_BAND_WORKERS");
    if (bandWorkers > 0)
        orv::ui::restartBandThreads(bandWorkers);
    bool window = false;
    const char* recordPath = nullptr;
    std::vector<const char*> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--window")
            window = true;
        else if (std::string_view(argv[i]) == "--record" && i + 1 < argc)
            recordPath = argv[++i];
        else
            numbers.push_back(argv[i]);
    }
    const int messages = numbers.size() > 0 ? std::max(1, std::atoi(numbers[0])) : 1'000'000;
    const int runs = numbers.size() > 1 ? std::max(1, std::atoi(numbers[1])) : 5;
    // Scroll steps of the window mode (fewer only to profile them).
    const int steps = numbers.size() > 2 ? std::max(1, std::atoi(numbers[2])) : 10'000;

    orv::test::TestDatabase db;
    std::printf("filling %d messages...\n", messages);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
            " (12, 'In entrata', 11, 'I', '1');"
            "INSERT INTO Utenti (ID, Nome) VALUES (1, 'Limitato');"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (1, 1, 12, 'S', ' ', ' ', ' ');"
            "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
            " Creazione, Modifica, Eliminazione) VALUES (1, 'P', 1, 'S', ' ', ' ', ' ', ' '),"
            " (1, 'F', 1, ' ', 'S', ' ', ' ', ' ');");
    constexpr int chunk = 100'000;
    for (int from = 1; from <= messages; from += chunk) {
        const int to = std::min(messages, from + chunk - 1);
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgFromEx, MsgTo, MsgBCc,"
                " MsgSubject, DTRxTx, DTCreato, InElaborazione, Priority, RecvdSent, JobStatus, Attachments)"
                " SELECT seq, " + std::to_string(folder) + ", ELT(1 + seq % 5, 'P', 'F', 'S', 'B', 'U'), 1 + seq % 2,"
                " CONCAT('mittente', seq % 997, '@cliente.it'), IF(seq % 5 = 0, 'Cliente', ''),"
                " 'rossi@studio.it', '', CONCAT('Oggetto del messaggio ', seq),"
                " TIMESTAMP('2020-01-01') + INTERVAL (seq DIV 3) MINUTE,"
                " TIMESTAMP('2020-01-01') + INTERVAL (seq DIV 3) MINUTE,"
                " IF(seq % 1000 = 0, 'S', ' '), IF(seq % 11 = 0, 'A', ' '), 'R', IF(seq % 3 = 1, 'R', ' '),"
                " IF(seq % 4 = 0, '       120allegato.pdf\\r\\n', '')"
                " FROM seq_" + std::to_string(from) + "_to_" + std::to_string(to));
    }
    db.exec("ANALYZE TABLE Messaggi");
    std::printf("filled in %.1f s\n\n", msSince(fillStart) / 1000);

    if (window)
        return windowMode(db, runs, steps, recordPath);

    auto conn = orv::test::connectClient(db, 30000);
    ListRun list;
    list.conn = conn.get();
    InitImageListMsgTipo(list.kinds);
    InitImageListgrListMsg(list.states);
    Anchor anchor(db.settings(), db.name());

    const std::string folderQuery = "SELECT ID FROM Messaggi WHERE IDCartella = " + std::to_string(folder);
    const auto measure = [&](const char* what, const std::string& where, const AnsiString& order, bool rights) {
        list.idQuery = folderQuery + where + " ORDER BY " + order;
        list.order = order;
        list.computeRights = rights;
        Steps s;
        std::vector<double> anchorIds, anchorPage;
        list.once(s);   // warm the server, the caches and the code
        s = {};
        for (int r = 0; r < runs; ++r) {
            list.once(s);
            anchorIds.push_back(anchor.run(list.idQuery, true));
            anchorPage.push_back(anchor.run(list.pageSql, false));
        }
        print(what, s);
        std::printf("  anchor: ID query %.2f ms, page statement %.2f ms\n", median(anchorIds), median(anchorPage));
        std::printf("  ratio total / anchor (ID query + page)  %.2f\n",
                    median(s.total) / (median(anchorIds) + median(anchorPage)));
        std::printf("  ratio first page / anchor page          %.2f\n\n", median(s.firstPage) / median(anchorPage));
        return median(s.firstPage);
    };

    std::printf("%d messages, median of %d runs, administrator:\n", messages, runs);
    SetCurrentUser(conn.get(), 0, "Amministratore");
    const double firstPage = measure("folder, default order", "", DefaultMsgListOrder, false);

    SetCurrentUser(conn.get(), 1, "Limitato");
    (void)measure("restricted user, account clauses (informative)",
                  " AND (((MsgTipo = 'P') AND (IDAccount = 1)) OR ((MsgTipo = 'F') AND (IDAccount = 1)))",
                  DefaultMsgListOrder, true);
    SetCurrentUser(conn.get(), 0, "Amministratore");
    (void)measure("subject order (informative)", "", "Messaggi.MsgSubject, Messaggi.ID", false);

    const bool ok = firstPage < firstPageTargetMs;
    std::printf("first page %.2f ms, target < %.0f ms: %s\n", firstPage, firstPageTargetMs,
                ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
