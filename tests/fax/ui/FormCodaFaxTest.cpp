/*
 * Drives the fax print queue window over a test database, with fake print queues, a fake systemctl
 * and recorded message boxes in place of the real machine. The messages, the fax and the folder
 * permissions are stored once for the whole suite, while the queue rows are rewritten before each
 * test because printing and deleting change them. The tests select rows in the grid, call the
 * window's button handlers and then compare the database, the printed jobs, the unit commands and
 * the box texts. Answers to message boxes have to be queued before the handler that asks the
 * questions is called.
 */
#include "FormCodaFax.h"

#include "BXVLStringGrid.h"
#include "FakePrintQueues.h"
#include "FakeSystemctl.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "IniFile.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "PdfTools.h"
#include "ScriptedPrintDialog.h"
#include "ServiceControl.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TiffFixtures.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QFontMetrics>
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

using namespace orv::test;

namespace {

// Key of the unit in the fake systemctl; the tests change its state through this same name.
constexpr const char* spoolerUnit = "OVSpoolerSrv.service";

// Faxes 1 (in folder 11, line 1) and 2 (in folder 20, line 2). User 5 reads both folders and
// deletes only in 11. Jobs: 1 whole fax 1 sent, 2 its report, 3 whole fax 2 failed, 4 its report,
// 5 a job of a fax that is gone.
class FormCodaFaxWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TestDatabase>();
        s_db->exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (1, '" + EscapeSqlText(makeTiff({normalPage(1), normalPage(2)})) +
                   "')");
        // Both messages point to fax row 1, so jobs 1 to 4 share the same two-page TIFF; the
        // messages differ in folder, account and correspondent, which is what the permission and
        // grid tests need.
        s_db->exec(
            "INSERT INTO Messaggi (ID, IDCartella, IDAccount, MsgTipo, MsgFrom, MsgTo, IDFax, DTCreato, DTRxTx) VALUES"
            " (1, 11, 1, 'F', 'Linea 1', 'Cliente A', 1, NOW(), NOW()),"
            " (2, 20, 2, 'F', 'Linea 2', 'Cliente B', 1, NOW(), NOW());"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione) VALUES"
            " (1, 5, 11, 'S', ' ', ' ', 'S'), (2, 5, 20, 'S', ' ', ' ', ' ');");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        s_db->exec("DELETE FROM CodaFax");
        // Fixed IDs with rising times put job n in grid row n, which the GoToRow calls rely on.
        // Job 5 names message 9, which is not in Messaggi, and it is the one row already marked as
        // printed.
        s_db->exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, Tipo, NumPages) VALUES"
                   " (1, 1, '2026-12-01 10:00:01', 'S', ' ', 'F', 2), (2, 1, '2026-12-01 10:00:02', 'S', ' ', 'R', 2),"
                   " (3, 2, '2026-12-01 10:00:03', 'F', ' ', 'F', 2), (4, 2, '2026-12-01 10:00:04', 'F', ' ', 'R', 2),"
                   " (5, 9, '2026-12-01 10:00:05', 'S', 'S', 'F', 1)");
        // Disabled but known to systemctl: the state in which the window offers to install the
        // spooler.
        systemctl.units[spoolerUnit].fileState = "disabled";
    }

    // The window borrows the connection and the service control from the fixture, so it has to be
    // destroyed before them; the tests do this by holding it in a local variable. The machineAdmin
    // callback reads the fixture's field at the time it is called, so a test sets the field before
    // opening.
    std::unique_ptr<TFrmCodaFax> open(int userId = 0, bool admin = true)
    {
        TFrmCodaFax::Env env;
        env.conn = conn.get();
        env.userId = userId;
        env.programAdmin = admin;
        env.machineAdmin = [this] { return machineAdmin; };
        env.services = &services;
        auto w = std::make_unique<TFrmCodaFax>(nullptr, std::move(env));
        w->show();
        return w;
    }

    // isHidden tells whether the widget itself was hidden, whatever the state of its parents; a
    // null pointer counts as not shown.
    static bool shown(QWidget* w) { return w && !w->isHidden(); }
    // Reads one column in ID order, so position n-1 of the result belongs to job n as long as no
    // row was deleted.
    std::vector<std::optional<std::string>> stored(const char* column = "ID")
    {
        return s_db->column(std::string("SELECT ") + column + " FROM CodaFax ORDER BY ID");
    }

    static inline std::unique_ptr<TestDatabase> s_db;
    TempHome home;
    ScopedFakePrinting printing;
    MessageBoxRecorder boxes;
    FakeSystemctl systemctl;
    // Declared after systemctl, which its initializer uses: members are constructed in order of
    // declaration.
    orv::svc::ServiceControl services{systemctl, {std::chrono::milliseconds(1), std::chrono::milliseconds(2000)}};
    bool machineAdmin = true;
    int printDialogs = 0;
    std::filesystem::path printFile;   // "print to file" with this file when not empty
    std::unique_ptr<TMySQLClient> conn = connectClient(*s_db);
    // Replaces the print dialog with one that confirms at once. It reads printFile when it
    // answers, so a test can change the file between two prints, and it counts the dialogs
    // answered.
    const orv::test::ScriptedPrinterChoice printChoice{[this](QWidget*) {
        auto d = std::make_unique<ScriptedPrintDialog>();
        d->answer = [this](ScriptedPrintDialog& dialog) {
            ++printDialogs;
            if (!printFile.empty())
                dialog.Printer().setOutputFileName(QString::fromStdString(printFile.string()));
            return true;
        };
        return d;
    }};
};

} // namespace

TEST_F(FormCodaFaxWindow, ShowsEveryJobAndPassesTheWindowCheck)
{
    const auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Coda di stampa fax"));
    EXPECT_TRUE(passesWindowCheck(*w));
    ASSERT_EQ(w->grCodaFax->RecordCount(), 5);
    // Row 0 holds the headings; the jobs start at row 1.
    EXPECT_EQ(w->grCodaFax->Cells(1, 0), QStringLiteral("Data - ora"));
    EXPECT_EQ(w->grCodaFax->Cells(10, 0), QStringLiteral("Messaggio di errore"));
    EXPECT_EQ(w->grCodaFax->Cells(6, 1), QStringLiteral("Cliente A"));
    w->grCodaFax->GoToRow(5, -1);
    // Message 9 does not exist, so the job is still listed, with this text in place of the missing
    // data.
    EXPECT_EQ(w->grCodaFax->Cells(5, 5), QStringLiteral("<fax eliminato>"));
    // The leading blanks belong to the cell's text and are compared too.
    EXPECT_EQ(w->grCodaFax->Cells(4, 5), QStringLiteral("            Sì"));
}

// The moment, the kind, the state and the page count are short values read at a glance: each shows
// whole ("10:..." or "Ricev..." would leave the user guessing), at any font and scale.
TEST_F(FormCodaFaxWindow, ShortValuesShowWhole)
{
    // Adds longer values, such as a page count of 120 and times with wide digits, and the kinds
    // and states that SetUp leaves out.
    s_db->exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, Tipo, NumPages) VALUES"
               " (6, 2, '2026-12-10 10:30:00', 'R', ' ', 'N', 120), (7, 2, '2026-12-10 18:48:59', 'F', ' ', 'C', 1)");
    const auto w = open();
    // Lets pending layout and resize events run, so that the measured column widths are the final
    // ones.
    QApplication::processEvents();
    TBXVLStringGrid& grid = *w->grCodaFax;
    ASSERT_EQ(grid.RecordCount(), 7);
    const QFontMetrics metrics(grid.font());
    for (int row = 1; row <= grid.RecordCount(); ++row) {
        grid.GoToRow(row, -1);
        // Column 2 may be blank. In the others blank text is a failure, because it would fit any
        // width and prove nothing. A text 60 pixels wide needs a column of at least 65.
        for (const int col : {1, 2, 3, 7}) {
            const QString text = grid.Cells(col, row);
            ASSERT_FALSE(col != 2 && text.trimmed().isEmpty()) << "row " << row << " column " << col;
            // The cell keeps its grid line and two pixels each side of the text.
            EXPECT_LE(metrics.horizontalAdvance(text) + 5, grid.horizontalHeader()->sectionSize(col))
                << text.toStdString() << " in column " << grid.Cells(col, 0).toStdString();
        }
    }
}

// At any scale the window opens at least as large as its layout needs: the grid and every
// button lie whole inside it.
TEST_F(FormCodaFaxWindow, GridLiesWholeInsideTheWindow)
{
    const auto w = open();
    QApplication::processEvents();
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    EXPECT_GE(w->height(), w->minimumSizeHint().height());
    // Hidden buttons are left out: the spooler buttons come and go with the state of the unit, and
    // a hidden one need not have a place in the layout.
    std::vector<QWidget*> parts{w->grCodaFax};
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisible())
            parts.push_back(b);
    for (QWidget* part : parts) {
        // Mapping the corner into window coordinates makes the check independent of how deeply the
        // part is nested.
        const QRect at(part->mapTo(w.get(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(w->rect().contains(at)) << part->objectName().toStdString() << " at " << at.x() << ','
                                            << at.y() << ' ' << at.width() << 'x' << at.height() << " in "
                                            << w->width() << 'x' << w->height();
    }
}

// The tests' screen (800 pixels wide, 400 at twice the scale) is narrower than the queue's
// columns: the window opens whole on it, every button within reach, and the grid scrolls sideways
// to its last column instead.
TEST_F(FormCodaFaxWindow, OpensWholeOnAScreenNarrowerThanItsColumns)
{
    const auto w = open();
    QApplication::processEvents();
    // The premise of the test: if the columns fitted the screen, the scrolling checked below would
    // not be needed.
    ASSERT_GT(w->grCodaFax->horizontalHeader()->length(), w->screen()->availableGeometry().width());
    // A screen too small even for the buttons (400 pixels wide at twice the scale): the window is
    // no wider than they need.
    if (w->minimumSizeHint().width() <= w->screen()->availableGeometry().width())
        EXPECT_TRUE(partsOffScreen(*w).isEmpty()) << partsOffScreen(*w).join(u',').toStdString();
    else
        EXPECT_EQ(w->width(), w->minimumSizeHint().width());
    EXPECT_GT(w->grCodaFax->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scrollsToLastColumn(*w->grCodaFax));
    EXPECT_TRUE(passesWindowCheck(*w));
}

TEST_F(FormCodaFaxWindow, TheServiceShowsItModallyReturningAtOnceAndItGoesOnceClosed)
{
    // OpenFaxPrintQueue is given just the owner, so the connection is put in the shared slot
    // beforehand.
    SharedMySQLClientSlot() = connectClient(*s_db);
    QWidget owner;
    TFaxPrintQueueService service;
    service.OpenFaxPrintQueue(&owner);
    // A QPointer turns null when its object is destroyed, which lets the wait below see the window
    // go without touching freed memory.
    const QPointer<TFrmCodaFax> w = owner.findChild<TFrmCodaFax*>();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    w->btEsci->click();
    // Waiting rather than checking at once allows for a window that is deleted later, from the
    // event loop.
    EXPECT_TRUE(waitUntil([&] { return w.isNull(); }));
    // Emptied so that the shared connection does not reach the next test.
    SharedMySQLClientSlot().reset();
}

TEST_F(FormCodaFaxWindow, AFailedFaxJobCannotBePrintedItsReportCanAndPrintingMarksTheRows)
{
    const auto w = open();
    // Job 3 is a failed whole fax, so printing is off; job 4 is the report of the same failure and
    // can be printed.
    w->grCodaFax->GoToRow(3, -1);
    EXPECT_FALSE(w->btStampa->isEnabled());
    w->grCodaFax->GoToRow(4, -1);
    ASSERT_TRUE(w->btStampa->isEnabled());
    w->btStampaClick();
    EXPECT_EQ(printDialogs, 1);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].title, "OrvantoRapportoFax");
    // The blank written by SetUp reads back as an empty string. Position 4 is the report just
    // printed; position 5 was marked from the start.
    EXPECT_EQ(stored("Stampato"), (std::vector<std::optional<std::string>>{"", "", "", "S", "S"}));
    // Printing rereads or redraws nothing that moves the user away from the row: it is still the
    // current one.
    EXPECT_EQ(w->grCodaFax->Row(), 4);

    w->grCodaFax->GoToRow(1, -1);
    w->btStampaClick();
    // The recorded jobs add up: the report from before and the whole fax just printed.
    ASSERT_EQ(printing.state->jobs.size(), 2u);
    EXPECT_EQ(stored("Stampato"), (std::vector<std::optional<std::string>>{"S", "", "", "S", "S"}));
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

// Without any print queue the job and its report go into the PDF files the user names.
TEST_F(FormCodaFaxWindow, PrintingToAFileNeedsNoQueue)
{
    // Both the default and the list are emptied, so a print that still looked for a queue would
    // find none.
    printing.state->defaultQueue.clear();
    printing.state->queues.clear();
    const auto w = open();
    for (const int row : {1, 2}) {
        SCOPED_TRACE(row);
        printFile = home.root() / ("coda-" + std::to_string(row) + ".pdf");
        w->grCodaFax->GoToRow(row, -1);
        w->btStampaClick();
        // Row 1 is the whole fax with its 2 pages, row 2 its report on a single page.
        EXPECT_EQ(pdfPageCount(readFile(printFile)), row == 1 ? 2 : 1);
    }
    EXPECT_TRUE(printing.state->jobs.empty());
    // Rows 1 and 2 are marked as printed although no queue received a job.
    EXPECT_EQ(stored("Stampato"), (std::vector<std::optional<std::string>>{"S", "S", "", "", "S"}));
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

TEST_F(FormCodaFaxWindow, DeletingSkipsDeniedRowsAndWarnsOnce)
{
    // The programAdmin flag stays true here, yet rows are refused: deletion goes by the folder
    // permissions of user 5, not by that flag.
    const auto w = open(5);
    for (int row = 1; row <= 5; ++row)
        w->grCodaFax->ToggleRowSelection(row);
    boxes.answer(MsgBoxAnswer::IDYES);
    w->btEliminaClick();
    // Two rows are refused but there is one warning: the first box is the confirmation, the second
    // the warning for both.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text,
              "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 5 righe selezionate?");
    EXPECT_EQ(boxes.shown()[1].text,
              "Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.");
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Warning);
    // Jobs 3 and 4 belong to message 2 in folder 20, where user 5 may not delete. Job 5 has no
    // message and therefore no folder, and it is deleted.
    EXPECT_EQ(stored(), (std::vector<std::optional<std::string>>{"3", "4"}));
    EXPECT_EQ(w->grCodaFax->RecordCount(), 2);
    EXPECT_FALSE(w->btElimina->isEnabled());
}

TEST_F(FormCodaFaxWindow, DeleteKeyAsksForTheCurrentRowAndNoKeepsIt)
{
    const auto w = open();
    w->grCodaFax->setFocus();
    QTest::keyClick(w->grCodaFax, Qt::Key_Delete);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della riga selezionata?");
    // No answer was queued, and the unanswered question leaves all 5 rows in place.
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(FormCodaFaxWindow, ANonAdministratorSeesNoSpoolerButtons)
{
    // Each pair takes away one of the two rights, which shows that both are needed for the spooler
    // buttons.
    for (const auto& [machine, program] : {std::pair{false, true}, std::pair{true, false}}) {
        machineAdmin = machine;
        const auto w = open(0, program);
        EXPECT_FALSE(shown(w->btInstallSpooler));
        EXPECT_FALSE(shown(w->btUninstallSpooler));
        EXPECT_FALSE(shown(w->btScegliStampanteSpooler));
    }
}

TEST_F(FormCodaFaxWindow, InstallEnablesAndStartsTheSpoolerThenRemoveStopsAndDisablesIt)
{
    const auto w = open();
    ASSERT_TRUE(shown(w->btInstallSpooler));
    EXPECT_FALSE(shown(w->btUninstallSpooler));
    EXPECT_TRUE(passesWindowCheck(*w));

    // Two answers for three boxes: the two questions need a Yes, the closing message just informs.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    w->btInstallSpoolerClick();
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    // The 4 rows are jobs 1 to 4, not yet marked as printed; failed jobs count as well, and job 5
    // is left out because it is already marked.
    EXPECT_EQ(boxes.shown()[1].text, "Risultano 4 righe da stampare: installando lo spooler queste saranno inviate "
                                     "alla stampante. Proseguire comunque?");
    EXPECT_EQ(boxes.shown()[2].text, "Installazione dello spooler della coda fax completata con successo.");
    EXPECT_EQ(systemctl.count("enable"), 1);
    EXPECT_EQ(systemctl.count("start"), 1);
    EXPECT_TRUE(shown(w->btUninstallSpooler));
    EXPECT_FALSE(shown(w->btInstallSpooler));

    // Cleared so that the last text and the queued answer belong to the removal alone.
    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDYES);
    w->btUninstallSpoolerClick();
    EXPECT_EQ(boxes.lastText(), "Disinstallazione dello spooler della coda fax completata con successo.");
    EXPECT_EQ(systemctl.count("stop"), 1);
    EXPECT_EQ(systemctl.count("disable"), 1);
    EXPECT_TRUE(shown(w->btInstallSpooler));
    EXPECT_FALSE(shown(w->btUninstallSpooler));
}

TEST_F(FormCodaFaxWindow, InstallSaysWhenTheSpoolerAlreadyRunsOrDoesNotStart)
{
    // Set before opening, because the window chooses which buttons to show from the unit's state.
    systemctl.units[spoolerUnit].fileState = "enabled";
    systemctl.units[spoolerUnit].activeState = "active";
    const auto w = open();
    ASSERT_TRUE(shown(w->btUninstallSpooler));
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    // The handler is called directly, as the install button itself is not the one on show while
    // the spooler is installed.
    w->btInstallSpoolerClick();
    EXPECT_EQ(boxes.lastText(), "Lo spooler della coda fax risulta già installato ed in esecuzione.");

    // A fresh unit drops the enabled and active state of the first case, so the handler gets as
    // far as the start, which is then refused.
    systemctl.units[spoolerUnit] = FakeSystemctl::Unit{};
    systemctl.units[spoolerUnit].fileState = "disabled";
    systemctl.units[spoolerUnit].refuseStart = true;
    boxes.clear();
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    w->btInstallSpoolerClick();
    EXPECT_EQ(boxes.lastText(), "Impossibile avviare lo spooler della coda fax: installazione non completata.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);

    // With systemctl itself absent the handler fails earlier than in the case above, and the text
    // speaks of installing instead of starting.
    systemctl.missing = true;
    boxes.clear();
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    w->btInstallSpoolerClick();
    EXPECT_EQ(boxes.lastText(), "Impossibile installare lo spooler della coda fax: installazione non completata.");
}

TEST_F(FormCodaFaxWindow, ChoosingThePrinterWritesTheSixKeysAndKeepsTheOthers)
{
    // A printer that cannot tell what it offers is deselected when chosen, and OK then keeps the
    // dialog open: the chosen queue tells its paper and tray.
    orv::fax::TPrinterCaps caps;
    caps.Papers = {{"iso_a4_210x297mm", orv::fax::a4Paper()}};
    caps.Sources = {"auto"};
    caps.DefaultPaper = "iso_a4_210x297mm";
    caps.DefaultSource = "auto";
    printing.addQueue("Ufficio", caps);
    const auto ini = home.etc() / "OVSpooler.ini";
    std::filesystem::create_directories(home.etc());
    {
        // Binary mode keeps the CR LF line ends exactly as written here.
        std::ofstream out(ini, std::ios::binary);
        out << "[ParametriGenerali]\r\nServerHost=db.studio\r\nNomeStampante=Vecchia\r\n";
    }
    systemctl.units[spoolerUnit].fileState = "enabled";
    const auto w = open();
    ASSERT_TRUE(shown(w->btScegliStampanteSpooler));
    // The handler has to be in place before the click below, which runs the dialog modally and
    // returns once it is closed.
    whenModal<TFrmDlScegliStampanteSpoolerLow>([](TFrmDlScegliStampanteSpoolerLow& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Scegli stampante per lo spooler di questo computer"));
        auto* printers = child<QComboBox>(d, "edStampante");
        printers->setCurrentIndex(printers->findText(QStringLiteral("Ufficio")));
        d.accept();
        // A dialog that refused OK would keep the click from returning; it is reported as a
        // failure and then closed by force.
        if (d.isVisible()) {
            ADD_FAILURE() << "the printer dialog refused OK";
            d.reject();
        }
    });
    w->btScegliStampanteSpoolerClick();
    std::ifstream in(ini, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string written = text.str();
    // ServerHost was in the file before and must survive. The printer name is checked with its new
    // value, the five other settings by the presence of their keys.
    for (const char* key : {"ServerHost=db.studio", "NomeStampante=Ufficio", "NumCopie=", "OrientHorz=",
                            "FormatoFoglio=", "Alimentazione=", "FronteRetro="})
        EXPECT_NE(written.find(key), std::string::npos) << key << " in " << written;
    // The old name must be gone: its line is replaced, not followed by a second one.
    EXPECT_EQ(written.find("Vecchia"), std::string::npos);
    EXPECT_EQ(boxes.lastText(), "La nuova stampante sarà usata dallo spooler a partire dal prossimo ciclo di stampa.");
}
