// Usage: printed_list_bench [messages] [runs]
// Needs the private test server (scripts/db.sh start; eval "$(scripts/db.sh env)").
//
// Fills `messages` messages (default 100,000) in 20 folders, one in ten of them sent to the same
// recipient, opens the search window offscreen, searches that recipient in every folder (10,000
// rows by default) and presses "Stampa elenco"; the preview prints into a PDF file.
//
// Figures: from the press of "Stampa elenco" to the preview showing its first page, and to the
// finished PDF, median of `runs` runs (5 by default) after one that warms, each with its anchor;
// the two take turns at going first, so that neither always runs on what the other left. Anchor (independent): the same rows' columns read through the data layer alone (the same
// "ID IN" chunks), and their texts drawn line by line with a bare QPainter on a QPdfWriter at the
// same resolution, in the same run. Target: the whole run within 1.5 times the anchor. Exits
// non-zero when missed.
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FormSearchMsg.h"
#include "FormStampaListMsg.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "ScriptedPrintDialog.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"

#include "BenchQt.h"
#include "BenchTiming.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using orv::bench::Clock;
using orv::bench::median;
using orv::bench::msSince;
using orv::bench::reportRatio;
constexpr double targetRatio = 1.5;
constexpr int folders = 20;
constexpr int firstFolder = 100;
constexpr int chunk = 500;

// The print dialog answered "print to file".
class ToFileDialog : public TBXPrintDialog {
public:
    ToFileDialog(QWidget* owner, QString file) : TBXPrintDialog(owner), m_file(std::move(file)) {}

protected:
    bool TaskModalDialog() override
    {
        Printer().setOutputFileName(m_file);
        return true;
    }

private:
    QString m_file;
};

void fill(orv::test::TestDatabase& db, int messages)
{
    std::string sql = "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9')";
    for (int f = 0; f < folders; ++f)
        sql += ", (" + std::to_string(firstFolder + f) + ", 'Cartella " + std::to_string(f) + "', 11, ' ', '9')";
    db.exec(sql);
    constexpr int insertChunk = 100'000;
    for (int from = 1; from <= messages; from += insertChunk) {
        const int to = std::min(messages, from + insertChunk - 1);
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgFromEx, MsgTo, MsgBCc,"
                " MsgSubject, DTRxTx, DTCreato, InElaborazione, Priority, RecvdSent, JobStatus, Attachments)"
                " SELECT seq, " + std::to_string(firstFolder) + " + seq % " + std::to_string(folders) +
                ", ELT(1 + seq % 5, 'P', 'F', 'S', 'B', 'U'), 1 + seq % 2,"
                " CONCAT('mittente', seq % 997, '@cliente.it'), IF(seq % 5 = 0, 'Cliente', ''),"
                " IF(seq % 10 = 0, 'ufficio.acquisti@studio.it', 'rossi@studio.it'), IF(seq % 5 = 1, 'Rossi', ''),"
                " CONCAT('Oggetto del messaggio ', seq, IF(seq % 7 = 0, ' con una descrizione lunga che occupa"
                " piu righe nella colonna del rapporto stampato, come capita con gli oggetti delle e-mail', '')),"
                " TIMESTAMP('2020-01-01') + INTERVAL (seq DIV 3) MINUTE,"
                " TIMESTAMP('2020-01-01') + INTERVAL (seq DIV 3) MINUTE,"
                " IF(seq % 1000 = 0, 'S', ' '), IF(seq % 11 = 0, 'A', ' '), ELT(1 + seq % 3, 'R', 'S', 'F'),"
                " IF(seq % 3 = 1, 'R', ' '), IF(seq % 4 = 0, '       120allegato.pdf\\r\\n', '')"
                " FROM seq_" + std::to_string(from) + "_to_" + std::to_string(to));
    }
    db.exec("ANALYZE TABLE Messaggi");
}

// The anchor: the rows' columns through the data layer, then their texts drawn a line each.
double anchorRun(TMySQLClient* conn, const TArIDMsg& rows, const QString& pdf)
{
    const auto start = Clock::now();
    std::vector<std::array<std::string, 7>> texts;
    texts.reserve(rows.size());
    for (std::size_t first = 0; first < rows.size(); first += chunk) {
        const std::size_t last = std::min(rows.size(), first + chunk);
        AnsiString sql = MsgListQuery;
        sql += "ID IN (";
        for (std::size_t i = first; i < last; ++i) {
            if (i > first)
                sql += ", ";
            appendSqlInt(sql, rows[i].ID);
        }
        sql += ") ORDER BY ";
        sql += DefaultMsgListOrder;
        const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
        const int columns[] = {GetFieldIndex(res, "MsgTipo"),   GetFieldIndex(res, "Attachments"),
                               GetFieldIndex(res, "FDTRxTx"),   GetFieldIndex(res, "MsgFrom"),
                               GetFieldIndex(res, "MsgTo"),     GetFieldIndex(res, "MsgSubject"),
                               GetFieldIndex(res, "RecvdSent")};
        for (; !res->eof(); res->next()) {
            auto& row = texts.emplace_back();
            for (std::size_t c = 0; c < row.size(); ++c)
                row[c] = std::string(FieldTextAt(res.get(), columns[c]));
        }
    }
    QPdfWriter writer(pdf);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    // The report's detail font: the same face, size and (unhinted) outlines, so that both draw the
    // same glyphs.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(33);
    painter.setFont(font);
    const double line = QFontMetricsF(font).lineSpacing();
    const double top = 150;
    const double bottom = writer.height() - 150;
    double y = top;
    for (const auto& row : texts) {
        if (y + 2 * line > bottom) {
            writer.newPage();
            y = top;
        }
        painter.drawText(QPointF(150, y + line), orv::text::fromWin1252(row[0]));
        painter.drawText(QPointF(410, y + line), orv::text::fromWin1252(row[2]));
        painter.drawText(QPointF(800, y + line), orv::text::fromWin1252(row[3]));
        painter.drawText(QPointF(1600, y + line), orv::text::fromWin1252(row[4]));
        painter.drawText(QPointF(150, y + 2 * line), orv::text::fromWin1252(row[1].substr(0, 10)));
        painter.drawText(QPointF(410, y + 2 * line), orv::text::fromWin1252(row[6]));
        painter.drawText(QPointF(800, y + 2 * line), orv::text::fromWin1252(row[5]));
        y += 2 * line + 20;
    }
    painter.end();
    return msSince(start);
}

int run(const orv::test::TestDatabase& db, int runs)
{
    orv::test::TempHome home;
    orv::test::writeMachineAccount(home, db.settings());
    SharedMySQLClientSlot() = orv::test::connectClient(db, 30000);
    TMySQLClient* conn = SharedMySQLClient();
    SetCurrentUser(conn, 0, "Amministratore");

    const std::filesystem::path out = std::filesystem::temp_directory_path() / "printed_list_bench";
    std::filesystem::create_directories(out);
    const QString ourPdf = QString::fromStdString((out / "elenco.pdf").string());
    const QString anchorPdf = QString::fromStdString((out / "anchor.pdf").string());
    const orv::test::ScriptedPrinterChoice printChoice(
        [&](QWidget* owner) { return std::make_unique<ToFileDialog>(owner, ourPdf); });

    QWidget owner;
    TFrmSearchMsg w(&owner, 11, true, {});
    w.resize(1280, 900);
    w.show();
    QApplication::processEvents();
    w.rbTutteCartelle->setChecked(true);
    w.edTipoMessaggio->setCurrentIndex(0);
    w.edTipoMessaggioChange(false);
    w.edMsgTo->setText(QStringLiteral("ufficio.acquisti@"));
    w.btTrova->click();
    const std::size_t rows = w.Result().size();

    std::vector<double> firstPage, whole, anchor;
    int pages = 0;
    for (int r = 0; r <= runs; ++r) {
        double firstMs = -1;
        double wholeMs = -1;
        double anchorMs = -1;
        if (r % 2 == 1)
            anchorMs = anchorRun(conn, w.Result(), anchorPdf);
        const auto t = Clock::now();
        // The report window is modal: a timer inside its event loop sees it show and prints.
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* report = w.findChild<TFrmStampaListMsg*>();
            if (!report || !report->isVisible() || firstMs >= 0)
                return;
            firstMs = msSince(t);
            pages = report->PageCount();
            report->btStampa->click();
            wholeMs = msSince(t);
            report->reject();
        });
        watch.start();
        w.btStampaListMsg->click();
        watch.stop();
        if (r % 2 == 0)
            anchorMs = anchorRun(conn, w.Result(), anchorPdf);
        if (firstMs < 0 || wholeMs < 0) {
            std::fprintf(stderr, "the preview never showed\n");
            return 2;
        }
        if (r > 0) {
            firstPage.push_back(firstMs);
            whole.push_back(wholeMs);
            anchor.push_back(anchorMs);
        }
    }
    const double ours = median(whole);
    const double theirs = median(anchor);
    std::printf("%zu rows, %d pages; median of %d runs\n", rows, pages, runs);
    std::printf("  \"Stampa elenco\" to the preview's first page %9.2f ms\n", median(firstPage));
    std::printf("  \"Stampa elenco\" to the finished PDF         %9.2f ms (%lld bytes)\n", ours,
                static_cast<long long>(std::filesystem::file_size(out / "elenco.pdf")));
    const bool met = reportRatio("data layer + bare QPainter on QPdfWriter", ours, theirs, targetRatio);
    std::filesystem::remove_all(out);
    DisconnectDatabase(SharedMySQLClientSlot());
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    orv::bench::prepareWindowBench();
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100'000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    orv::test::TestDatabase db;
    std::printf("filling %d messages in %d folders...\n", messages, folders);
    std::fflush(stdout);
    const auto fillStart = Clock::now();
    fill(db, messages);
    std::printf("filled in %.1f s\n\n", msSince(fillStart) / 1000);
    return run(db, runs);
}
