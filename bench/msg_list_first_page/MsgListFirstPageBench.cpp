// Usage: msg_list_first_page_bench [messages] [runs] [steps]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills one folder with `messages` messages (default 1,000,000; bulk insert; another folder gets a
// fifth as many newer ones) and opens it in an offscreen main window (TFrmMain, shown) whose message
// list shows 25 rows, as the administrator, then as a user who may read two of the folder's five
// accounts (a fifth of its messages each).
//
// First page: from LoadMsgList to the first painted page (the first chunk of IDs and the page;
// the folder's count follows from the event loop), median of `runs` runs after one that warms.
// Its anchor is the data layer alone running the same statements and the folder's count. Target:
// under 100 ms and within twice the anchor, for both users.
//
// Scroll steps, at 1x and at 2x (the list painted into an image of its size at that scale, as
// into a window's backing store): `steps` random full-page jumps over the whole folder, then
// `steps` wheel steps of one to three rows, each after 200 untimed ones that warm the list. A
// step is the grid moved to its new top row (the page filled from the server) and the list
// painted. Its own work (the step less its wait for the server's answer, measured inside the
// step) is printed as mean and p99, the wait apart. No limit on the tail: it follows the load of
// the machine.
//
// Guard: after each random jump the page's paint is timed against Qt's own QTableView with a
// QStyledItemDelegate showing the same 25 rows (the same texts, the icons and cell colours the
// list shows, bold where the list is bold, the current row selected), painted the same way. The
// list's mean paint must be no slower than the view's at 1x and at 2x.
//
// Exits non-zero when the guard or the first page misses.
#include "BenchQt.h"
#include "BenchTiming.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FileIcons.h"
#include "FolderTreeView.h"
#include "FormMain.h"
#include "FormMainTreePanel.h"
#include "MsgListDecoration.h"
#include "MsgListGrid.h"
#include "MsgListModel.h"
#include "MsgListRules.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QBackingStore>
#include <QHeaderView>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
constexpr double firstPageTargetMs = 100.0;
constexpr int folder = 12;
constexpr int limitedUser = 1;
constexpr int shownRows = 25;
constexpr char folderKind = 'I';

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The time the calling thread has spent runnable but waiting for a CPU, in ms (the scheduler's
// run delay): on a loaded machine a thread that waits for the server may get its CPU back late,
// which is not the server's wait.
double runQueueMs()
{
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[128];
    if (fd < 0)
        return 0;
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return static_cast<double>(waiting) / 1e6;
}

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

QColor cellColour(TMsgCellBrush brush, const QPalette& palette)
{
    switch (brush) {
    case TMsgCellBrush::Fixed: return palette.color(QPalette::Button);
    case TMsgCellBrush::Base: return palette.color(QPalette::Base);
    case TMsgCellBrush::Highlight: return palette.color(QPalette::Highlight);
    case TMsgCellBrush::Red: return QColor(255, 0, 0);
    case TMsgCellBrush::Maroon: return QColor(128, 0, 0);
    case TMsgCellBrush::Unchanged: break;
    }
    return {};
}

// Qt's own table view with its stock item delegate, showing what the list shows.
class AnchorView {
public:
    explicit AnchorView(const TBXVLStringGrid& grid) : m_model(shownRows, grid.ColCount())
    {
        InitImageListMsgTipo(m_kinds);
        InitImageListgrListMsg(m_states);
        m_view.setModel(&m_model);
        m_view.verticalHeader()->hide();
        m_view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view.verticalHeader()->setDefaultSectionSize(grid.DefaultRowHeight());
        m_view.setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view.setWordWrap(false);
        m_view.setIconSize(QSize(16, 16));
        m_view.setFont(grid.font());
        QStringList titles;
        for (int c = 0; c < grid.ColCount(); ++c)
            titles << grid.Cells(c, 0);
        m_model.setHorizontalHeaderLabels(titles);
        for (int c = 0; c < grid.ColCount(); ++c)
            m_view.setColumnWidth(c, grid.columnWidth(c));
        m_view.resize(grid.size());
        m_view.show();
    }

    QTableView& view() { return m_view; }

    // The rows the list shows from its top row on.
    void show(TBXVLStringGrid& grid, const TArIDMsg& list)
    {
        const int top = grid.TopRow();
        const QPalette& palette = grid.palette();
        for (int r = 0; r < shownRows; ++r) {
            const int row = top + r;
            const bool loaded = row >= 1 && static_cast<std::size_t>(row) <= list.size();
            for (int c = 0; c < grid.ColCount(); ++c) {
                QStandardItem* item = m_model.item(r, c);
                if (!item) {
                    item = new QStandardItem;
                    m_model.setItem(r, c, item);
                }
                item->setText(grid.Cells(c, row));
                QVariant icon;
                QVariant background;
                bool bold = false;
                if (loaded) {
                    TMsgCellQuery query;
                    query.ColID = grid.GetColID(c);
                    query.GridCol = c;
                    query.LastGridCol = grid.ColCount() - 1;
                    query.Ele = &list[static_cast<std::size_t>(row - 1)];
                    query.FolderKind = folderKind;
                    query.Current = row == grid.Row();
                    const TMsgCellLook look = DecideMsgListCell(query);
                    if (look.PaintIcon && look.Image >= 0)
                        icon = (look.List == TMsgImageList::Kind ? m_kinds : m_states).pixmap(look.Image, 16);
                    if (look.Brush != TMsgCellBrush::Unchanged)
                        background = QBrush(cellColour(look.Brush, palette));
                    bold = look.Bold;
                }
                item->setData(icon, Qt::DecorationRole);
                item->setData(background, Qt::BackgroundRole);
                QFont font = grid.font();
                font.setBold(bold);
                item->setData(bold ? QVariant(font) : QVariant(), Qt::FontRole);
            }
        }
        const int current = grid.Row() - top;
        if (current >= 0 && current < shownRows)
            m_view.selectRow(current);
        else
            m_view.clearSelection();
    }

private:
    QStandardItemModel m_model;
    QTableView m_view;
    TImageList m_kinds;
    TImageList m_states;
};

// A widget painted whole into an image of its size at `scale`, as into a window's backing store.
class Canvas {
public:
    Canvas(const QWidget& widget, qreal scale)
        : m_image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied)
    {
        m_image.setDevicePixelRatio(scale);
    }
    double paint(QWidget& widget)
    {
        const auto t = Clock::now();
        widget.render(&m_image);
        return msSince(t);
    }

private:
    QImage m_image;
};

struct StepFigures {
    std::vector<double> own, wait, paint, anchorPaint;
};

struct FirstPage {
    double ms = 0;
    double anchorMs = 0;
    bool met() const { return ms < firstPageTargetMs && ms <= 2 * anchorMs; }
};

// LoadMsgList of the folder to its first painted page, median of `runs` runs after one that warms,
// against the data layer alone running the same statements and the folder's count.
FirstPage firstPage(TFrmMain& w, TMySQLClient* conn, int runs, const char* who)
{
    QWidget* list = w.List->grListMsg->viewport();
    std::vector<std::string> statements;
    conn->setStatementTrace([&](std::string_view sql) { statements.emplace_back(sql); });
    std::vector<double> firstPage, anchor, beforePaint;
    for (int r = 0; r <= runs; ++r) {
        statements.clear();
        const auto t = Clock::now();
        w.List->LoadMsgList(folder, -1);
        list->repaint();
        const double ms = msSince(t);
        if (w.List->grListMsg->GetCellID(MsgListCol::Subject, 1).isEmpty())
            std::fprintf(stderr, "the first page is empty\n");
        // The same statements through the data layer alone (the pending count of the status
        // line included). A long folder is counted from the event loop after the first page is
        // painted; the anchor still pays for that count, as the data layer alone needs it to give
        // the same list.
        std::vector<std::string> same = statements;
        const std::size_t painted = same.size();
        if (!w.List->MsgListCounted())
            same.push_back(orv::mainwin::MsgListCountQuery(w.List->MsgListSelection()));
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
        while (w.List->MsgListReading())
            QApplication::processEvents();
    }
    conn->setStatementTrace({});
    const FirstPage figures{median(firstPage), median(anchor)};
    std::printf("window, %s: LoadMsgList to the first painted page, median of %d runs\n", who, runs);
    std::printf("  first page                      %9.2f ms\n", figures.ms);
    std::printf("  statements sent before the paint %8.2f ms (data layer alone)\n", median(beforePaint));
    std::printf("  anchor (same statements and the folder's count, data layer alone) %9.2f ms\n", figures.anchorMs);
    std::printf("  ratio                           %9.2f\n\n", figures.ms / figures.anchorMs);
    return figures;
}

int run(const orv::test::TestDatabase& db, int runs, int steps)
{
    orv::test::TempHome home;
    orv::test::writeMachineAccount(home, db.settings());
    SharedMySQLClientSlot() = orv::test::connectClient(db, 30000);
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
    TBXVLStringGrid* grid = w.List->grListMsg;
    // 25 rows shown.
    for (int tries = 0; tries < 8 && grid->VisibleRowCount() != shownRows; ++tries) {
        w.resize(w.width(), w.height() + (shownRows - grid->VisibleRowCount()) * grid->DefaultRowHeight());
        QApplication::processEvents();
    }
    if (const auto* store = dynamic_cast<const QImage*>(w.backingStore() ? w.backingStore()->paintDevice() : nullptr))
        std::printf("backing store: %dx%d, image format %d\n", store->width(), store->height(),
                    static_cast<int>(store->format()));

    const FirstPage admin = firstPage(w, conn, runs, "the administrator");

    // A user limited to two of the folder's accounts, in a window of her own: the tree she is
    // shown gives the list her rights.
    SetCurrentUser(conn, limitedUser, "Limitato");
    FirstPage limited;
    {
        TFrmMain lw({});
        lw.resize(w.size());
        lw.show();
        QCoreApplication::removePostedEvents(&lw, QEvent::MetaCall);
        TFolderTreeFill fill;
        fill.SelectID = folder;
        FillFolderTree(conn, lw.Tree->treeCartelle, nullptr, fill);
        QApplication::processEvents();
        while (lw.List->MsgListReading())
            QApplication::processEvents();
        if (!lw.List->MsgListSelection().Accounts)
            std::fprintf(stderr, "the limited user's list is not limited by account\n");
        limited = firstPage(lw, conn, runs, "a user limited to two accounts");
    }
    SetCurrentUser(conn, 0, "Amministratore");

    const int count = grid->RecordCount();
    const int visible = grid->VisibleRowCount();
    double waitMs = 0;
    grid->OnLoadPage = [&, load = grid->OnLoadPage](TBXVLStringGrid* g, int first, int last) {
        const double queued0 = runQueueMs();
        const double cpu0 = threadCpuMs();
        const auto t = Clock::now();
        load(g, first, last);
        waitMs += std::max(0.0, msSince(t) - (threadCpuMs() - cpu0) - (runQueueMs() - queued0));
    };
    AnchorView anchorView(*grid);
    QRandomGenerator random(4711);
    const auto randomTop = [&] { return 1 + static_cast<int>(random.bounded(std::max(1, count - visible))); };
    const auto wheelTop = [&] {
        const int by = 1 + static_cast<int>(random.bounded(3));
        const int top = grid->TopRow();
        return top + by + visible - 1 <= count && (random.bounded(2) == 0 || top - by < 1) ? top + by : top - by;
    };
    std::printf("%d rows shown, list %dx%d; %d timed steps of each kind after 200 untimed ones\n", visible,
                grid->width(), grid->height(), steps);
    bool guardOk = true;
    for (const qreal scale : {1.0, 2.0}) {
        Canvas canvas(*grid, scale);
        Canvas anchorCanvas(anchorView.view(), scale);
        const auto step = [&](int top, StepFigures* f, bool withAnchor) {
            waitMs = 0;
            const auto t = Clock::now();
            grid->SetTopRow(top);
            const double moved = msSince(t);
            const double paint = canvas.paint(*grid);
            if (!f)
                return;
            f->own.push_back(std::max(0.0, moved - waitMs) + paint);
            f->wait.push_back(waitMs);
            f->paint.push_back(paint);
            if (withAnchor) {
                anchorView.show(*grid, w.List->MsgList());
                f->anchorPaint.push_back(anchorCanvas.paint(anchorView.view()));
            }
        };
        StepFigures jumps;
        StepFigures wheel;
        for (int i = 0; i < 200; ++i)
            step(randomTop(), nullptr, false);
        for (int i = 0; i < steps; ++i)
            step(randomTop(), &jumps, true);
        for (int i = 0; i < 200; ++i)
            step(wheelTop(), nullptr, false);
        for (int i = 0; i < steps; ++i)
            step(wheelTop(), &wheel, false);
        std::printf("at %.0fx:\n", scale);
        std::printf("  random jumps: own work mean %.3f ms, p99 %.3f ms; wait for the server (apart) mean %.3f ms,"
                    " p99 %.3f ms\n",
                    mean(jumps.own), percentile(jumps.own, 0.99), mean(jumps.wait), percentile(jumps.wait, 0.99));
        std::printf("  wheel steps:  own work mean %.3f ms, p99 %.3f ms; wait for the server (apart) mean %.3f ms,"
                    " p99 %.3f ms\n",
                    mean(wheel.own), percentile(wheel.own, 0.99), mean(wheel.wait), percentile(wheel.wait, 0.99));
        const double ours = mean(jumps.paint);
        const double theirs = mean(jumps.anchorPaint);
        const bool ok = ours <= theirs;
        guardOk = guardOk && ok;
        std::printf("  paint after a jump: list mean %.3f ms (p99 %.3f), anchor QTableView mean %.3f ms (p99 %.3f),"
                    " ratio %.2f: %s\n",
                    ours, percentile(jumps.paint, 0.99), theirs, percentile(jumps.anchorPaint, 0.99), ours / theirs,
                    ok ? "met" : "MISSED");
    }

    bool firstOk = true;
    std::printf("\n");
    for (const auto& [who, f] : {std::pair{"administrator", admin}, std::pair{"limited user", limited}}) {
        std::printf("first page, %s: %.2f ms, target < %.0f ms and <= 2x anchor (%.2f ms, ratio %.2f): %s\n", who,
                    f.ms, firstPageTargetMs, f.anchorMs, f.ms / f.anchorMs, f.met() ? "met" : "MISSED");
        firstOk = firstOk && f.met();
    }
    std::printf("guard, the list's paint no slower than Qt's QTableView at 1x and 2x: %s\n",
                guardOk ? "met" : "MISSED");
    DisconnectDatabase(SharedMySQLClientSlot());
    return firstOk && guardOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    orv::bench::prepareWindowBench();
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1'000'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int steps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2'000;

    orv::test::TestDatabase db;
    std::printf("filling %d messages...\n", messages);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
            " (12, 'In entrata', 11, 'I', '1'), (14, 'In uscita', 11, 'O', '3');"
            "INSERT INTO Utenti (ID, Nome) VALUES (1, 'Limitato');"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (1, 1, 12, 'S', ' ', ' ', ' '), (2, 1, 11, 'S', ' ', ' ', ' ');"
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
    // Newer messages in another folder: the folder's rows are not the table's latest.
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (13, 'Archivio', 11, 'U', '2');"
            "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgSubject, DTRxTx, DTCreato, RecvdSent)"
            " SELECT " + std::to_string(messages) + " + seq, 13, 'P', 1, 'Altro', TIMESTAMP('2030-01-01') + INTERVAL seq"
            " MINUTE, TIMESTAMP('2030-01-01') + INTERVAL seq MINUTE, 'R' FROM seq_1_to_" +
            std::to_string(std::max(1, messages / 5)));
    db.exec("ANALYZE TABLE Messaggi");
    std::printf("filled in %.1f s\n\n", msSince(fillStart) / 1000);

    return run(db, runs, steps);
}
