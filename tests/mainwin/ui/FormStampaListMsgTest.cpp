/*
 * Checks the printed message list from the search to the paper. A search fills a window, its list
 * button opens a modal preview, and the preview's own button prints into a file or opens a print
 * dialog. The fixture fills a database and points the shared client and the current-user globals
 * at it for the length of one test. The preview runs inside the button's click, so a test that
 * expects it registers its whenModal handler first. The handler works on the preview and closes
 * it, and the checks after the click then read what it noted.
 */
#include "FormStampaListMsg.h"

#include "BXVLStringGrid.h"
#include "CupsStandIns.h"
#include "CurrentUser.h"
#include "FakePrintQueues.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "FormSearchMsg.h"
#include "MessageBoxRecorder.h"
#include "MissingTool.h"
#include "MySqlLayer.h"
#include "PdfTools.h"
#include "PrintQueues.h"
#include "ScriptedPrintDialog.h"
#include "SourcePath.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace orv::mainwin;

namespace {

// Posta (1): In entrata (2) with an e-mail (301, with an attachment) and a fax (302), and Altro (4),
// the only folder Rossi (user 1) may read.
class PrintListOffice : public ::testing::Test {
protected:
    // The user globals are copied in the initialisers, before SetCurrentUser in the body
    // overwrites them, so the destructor can put back what was there.
    PrintListOffice() : m_user(CurrUserID), m_rows(CurrUserHasPermRows), m_admin(CurrUserIsAdmin)
    {
        // The client must be connected before SetCurrentUser below, which is handed the shared
        // client.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        // The e-mail and the fax both have "Offerta" in the subject, so one search finds both. The
        // doubled backslashes leave \r\n in the SQL text, which the server turns into the line end
        // after the attachment's name.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, 'C', '1'),"
                " (2, 'In entrata', 1, 'I', '1'), (4, 'Altro', 1, ' ', '2');"
                "INSERT INTO Utenti (ID, Nome, Password) VALUES (1, 'Rossi', '');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica,"
                " Eliminazione) VALUES (10, 1, 4, 'S', ' ', ' ', ' ');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgFromEx, MsgTo, MsgBCc,"
                " MsgSubject, DTCreato, DTRxTx, RecvdSent, Attachments) VALUES"
                " (301, 2, 'P', 1, 'cliente@esempio.it', 'Cliente Srl', 'rossi@studio.it', '', 'Offerta listino',"
                "  '2026-11-03 10:00:00', '2026-11-03 10:00:00', 'R', '       120listino.pdf\\r\\n'),"
                " (302, 2, 'F', 0, '0612345', '', '0698765', 'Bianchi', 'Offerta fax', '2026-11-02 09:30:00',"
                "  '2026-11-02 09:30:00', 'S', '');");
        SetCurrentUser(SharedMySQLClient(), 0, "Amministratore");
    }
    ~PrintListOffice() override
    {
        // The window goes first, while the client is still connected. Left to the member's own
        // destruction, it would go only after this body, with the connection already closed.
        m_window.reset();
        DisconnectDatabase(SharedMySQLClientSlot());
        CurrUserID = m_user;
        CurrUserHasPermRows = m_rows;
        CurrUserIsAdmin = m_admin;
    }

    // The search window with the messages whose subject holds `subject`, in every folder.
    TFrmSearchMsg& searched(const char* subject)
    {
        // Each call replaces the window, so a reference returned by an earlier call is dead from
        // here on. The window has a parent but is owned by the pointer, which is declared after
        // the parent and therefore destroyed before it.
        m_window = std::make_unique<TFrmSearchMsg>(&m_owner, -1, true, TSearchOwnerLinks{});
        m_window->show();
        m_window->edTipoMessaggio->setCurrentIndex(0);
        // The handler is called by hand because setting an index that is already current emits no
        // change signal.
        m_window->edTipoMessaggioChange(false);
        m_window->edMsgSubject->setText(QString::fromLatin1(subject));
        m_window->btTrova->click();
        return *m_window;
    }
    // Prints the preview into `file` from the report window, as a user does, and closes it.
    void printTo(const std::filesystem::path& file, int* pages = nullptr)
    {
        // Nothing is printed yet: this only sets the file and registers the handler. The caller
        // must then click the list button, and the int behind `pages` must live until that click
        // returns.
        printFile = file;
        orv::test::whenModal<TFrmStampaListMsg>([pages](TFrmStampaListMsg& r) {
            if (pages)
                *pages = r.PageCount();
            r.btStampa->click();
            // Printing does not end the preview for the test. Without this the modal window would
            // stay up and the caller's click would not return.
            r.reject();
        });
    }

    // Declared before the other members, so it is destroyed after them; the destructor's body has
    // disconnected the shared client by then.
    orv::test::TestDatabase db;
    orv::test::MessageBoxRecorder boxes;
    QTemporaryDir temp;
    // "Stampa" prints into this file.
    std::filesystem::path printFile;
    // The dialog is built anew for each choice and reads printFile at that moment, so a test may
    // set the file at any time before the print button is clicked.
    const orv::test::ScriptedPrinterChoice printChoice{[this](QWidget*) {
        auto d = std::make_unique<orv::test::ScriptedPrintDialog>();
        d->printToFile(printFile);
        return d;
    }};

private:
    AnsiString m_user;
    bool m_rows;
    bool m_admin;
    QWidget m_owner;
    std::unique_ptr<TFrmSearchMsg> m_window;
};

// The bytes of a printed file, as the PDF tools take them.
std::string bytesOf(const std::filesystem::path& file)
{
    // Binary mode keeps the PDF's bytes as they are. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path pathIn(const QTemporaryDir& dir, const char* name)
{
    return std::filesystem::path(dir.path().toStdString()) / name;
}

TEST_F(PrintListOffice, ThePreviewPassesTheWindowCheckAndPages)
{
    // seq_1_to_120 is a table of MariaDB's sequence engine, one row for each number. It adds
    // messages 1001 to 1120, which with the fixture's two make the 122 found below.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTRxTx, DTCreato)"
            " SELECT 1000 + seq, 2, 'P', 1, 'molti@esempio.it', CONCAT('Offerta numero ', seq),"
            " '2026-10-01', '2026-10-01' FROM seq_1_to_120");
    TFrmSearchMsg& w = searched("Offerta");
    ASSERT_EQ(w.Result().size(), 122u);
    bool checked = false;
    orv::test::whenModal<TFrmStampaListMsg>([&](TFrmStampaListMsg& r) {
        EXPECT_TRUE(orv::test::passesWindowCheck(r, {.firstFocus = QStringLiteral("QRPreview"),
                                                     .defaultButton = QStringLiteral("btStampa")}));
        // The exact number depends on the layout, but the paging steps below need at least a
        // second page to go to.
        EXPECT_GE(r.PageCount(), 2);
        EXPECT_EQ(r.CurrentPage(), 1);
        EXPECT_EQ(r.lbPagina->text(), QStringLiteral("Pagina 1 di %1").arg(r.PageCount()));
        EXPECT_FALSE(r.btPaginaPrec->isEnabled());
        r.btPaginaSucc->click();
        EXPECT_EQ(r.CurrentPage(), 2);
        r.btUltimaPagina->click();
        EXPECT_EQ(r.CurrentPage(), r.PageCount());
        EXPECT_FALSE(r.btPaginaSucc->isEnabled());
        // The width at the opening zoom is the measure, so no pixel size is fixed here: 200% must
        // only give a wider picture.
        const int width = r.imgPagina->pixmap().width();
        r.edZoom->setCurrentIndex(r.edZoom->findText(QStringLiteral("200%")));
        EXPECT_GT(r.imgPagina->pixmap().width(), width);
        // Set as the last step before closing. If no preview opened, none of the expectations
        // above would run, and only this flag would show it.
        checked = true;
        r.btChiudi->click();
    });
    w.btStampaListMsg->click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PrintListOffice, PrintsTitlesRowsAndPageNumbersIntoAPdf)
{
    TFrmSearchMsg& w = searched("Offerta");
    ASSERT_EQ(w.Result().size(), 2u);
    const auto pdf = pathIn(temp, "elenco.pdf");
    // Filled through the pointer while the list button's click runs, so it is read only after that
    // click.
    int pages = 0;
    printTo(pdf, &pages);
    w.btStampaListMsg->click();
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(boxes.count(), 0u) << boxes.lastText();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    ASSERT_GT(std::filesystem::file_size(pdf), 0u);
    // The checks above need no tool. From here on the text is read out of the PDF, so a machine
    // without pdftotext skips the rest.
    if (!orv::test::onPath("pdftotext"))
        ORV_SKIP_WITHOUT_TOOL("pdftotext (poppler-utils)");
    EXPECT_EQ(orv::test::pdfPageCount(bytesOf(pdf)), 1);
    const std::string text = orv::test::pdfText(bytesOf(pdf));
    // Besides the captions, these show stored values put into words: type 'P' as "e-mail", 'R' as
    // "ricevuto", 'S' as "inviato", and 2026-11-03 as 03-11-2026. The bytes c3 ac are the UTF-8
    // form of the accented i.
    for (const char* expected :
         {"Elenco messaggi", "Pag. 1 di 1", "Tipo", "Ricezione/Invio", "Da", "Allegati", "Stato", "Oggetto/Descrizione",
          "e-mail", "03-11-2026 10:00:00", "cliente@esempio.it", "rossi@studio.it", "Offerta listino", "ricevuto",
          "S\xc3\xac", "fax", "0612345", "0698765", "Bianchi", "Offerta fax", "inviato"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
    // The creation date is not printed.
    EXPECT_EQ(text.find("02-11-2026 09:30:00"), text.rfind("02-11-2026 09:30:00"));
}

TEST_F(PrintListOffice, APageWorthAndOneMorePrintsTwoNumberedPages)
{
    // The 200 extra rows are meant to be more than a page holds, so that the first page laid out
    // below is a full one.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTRxTx, DTCreato)"
            " SELECT 1000 + seq, 2, 'P', 1, 'molti@esempio.it', CONCAT('Offerta numero ', seq),"
            " '2026-10-01', '2026-10-01' FROM seq_1_to_200");
    TFrmSearchMsg& w = searched("Offerta");
    // Rows that fill exactly one page, and one more.
    TArIDMsg rows = w.Result();
    // The page size is asked of the layout itself, counting one rule for each row on the first
    // page, so the test follows a change of row height or margins.
    const int perPage = static_cast<int>(
        LayoutMessageList(ReadPrintedRows(SharedMySQLClient(), rows, DefaultMsgListOrder), A4Sheet(300))
            .Pages.front()
            .Rules.size());
    // The two fixture messages count as well, so perPage - 1 of the extra ones must stay. With 40
    // rows to a page, IDs above 1039 go, 39 remain, and with messages 301 and 302 that makes 41,
    // one more than a page.
    db.exec("DELETE FROM Messaggi WHERE ID > " + std::to_string(1000 + perPage - 1));
    // A fresh search is needed, as the first result still holds the deleted rows. It also replaces
    // the first window, so `w` may not be used after this.
    TFrmSearchMsg& again = searched("Offerta");
    ASSERT_EQ(again.Result().size(), static_cast<std::size_t>(perPage + 1));
    const auto pdf = pathIn(temp, "due.pdf");
    int pages = 0;
    printTo(pdf, &pages);
    again.btStampaListMsg->click();
    EXPECT_EQ(pages, 2);
    if (!orv::test::onPath("pdftotext"))
        ORV_SKIP_WITHOUT_TOOL("pdftotext (poppler-utils)");
    EXPECT_EQ(orv::test::pdfPageCount(bytesOf(pdf)), 2);
    const std::string text = orv::test::pdfText(bytesOf(pdf));
    EXPECT_NE(text.find("Pag. 1 di 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Pag. 2 di 2"), std::string::npos) << text;
}

struct NothingCase {
    const char* name;
    const char* subject;
    // An empty text means that nothing is run after the search.
    const char* change;   // what another workstation did after the search
    bool restricted;      // the rights changed after the search
};

class PrintNothing : public PrintListOffice, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(PrintNothing, SaysThereIsNothingToPrint)
{
    // The search runs with full rights and all rows in place, and the change comes after it. In
    // the first two cases the window therefore still holds two results when the button is clicked,
    // and printing must find out by itself that none is left.
    TFrmSearchMsg& w = searched(GetParam().subject);
    if (*GetParam().change)
        db.exec(GetParam().change);
    if (GetParam().restricted)
        SetCurrentUser(SharedMySQLClient(), 1, "Rossi");
    // No report may come: the watch ends with the test, so it never reaches a later test's report.
    bool previewed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // With no modal window open the cast gives null and nothing happens. Should a preview come
        // up after all, it is closed within some 10 ms, so the test fails at the end and does not
        // hang.
        if (auto* r = qobject_cast<TFrmStampaListMsg*>(QApplication::activeModalWidget())) {
            previewed = true;
            r->reject();
        }
    });
    watch.start(10);
    w.btStampaListMsg->click();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Nessun dato da stampare");
    EXPECT_FALSE(previewed);
}

// Rossi may read folder 4 only, while both messages lie in folder 2, so the first case leaves no
// row. The last parameter turns the case names into test names, so these must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, PrintNothing,
                         ::testing::Values(NothingCase{"only_denied_rows", "Offerta", "", true},
                                           NothingCase{"deleted_meanwhile", "Offerta", "DELETE FROM Messaggi", false},
                                           NothingCase{"empty_result", "Nessuna", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's print dialog, answered by a script that sees what it opened on.
class PreselectingPrinterChoice : public TPrinterChoiceService {
public:
    // Copied into a dialog when that is made, so it must be set before the print button is
    // clicked.
    std::function<bool(orv::test::ScriptedPrintDialog&)> answer;

protected:
    std::unique_ptr<TBXPrintDialog> newPrintDialog(QWidget* owner) override
    {
        auto dialog = std::make_unique<orv::test::ScriptedPrintDialog>(owner);
        dialog->answer = answer;
        return dialog;
    }
};

// A CUPS scheduler whose one queue is the fax printer, with its PPD, and no default queue: what
// Qt's printers and print dialog see.
struct FaxPrinterOnlyScheduler {
    explicit FaxPrinterOnlyScheduler(const std::filesystem::path& socket)
        : scheduler(socket, orv::test::IppStatusServer::Queue{
                                "BXFaxPrinter", "bxfax:/",
                                orv::test::sourcePath("packaging/orvanto-fax-printer/BXFaxPrinter.ppd")}),
          server(scheduler.path())
    {
    }
    // The order of these two matters: `server` is built from the scheduler's path, and being
    // declared second it is destroyed first.
    orv::test::IppStatusServer scheduler;
    orv::test::ScopedCupsServer server;
};

// A print service whose one queue is the fax printer, and no default: "Stampa" opens the print
// dialog on output to a file, so that Enter never sends the list as a fax. (Left to itself, a
// printer opens on the first queue Qt lists.)
TEST_F(PrintListOffice, ThePrintDialogNeverOpensOnTheFaxPrinter)
{
    const FaxPrinterOnlyScheduler cups(pathIn(temp, "cups.sock"));
    // The print service is seen from two sides, the scheduler that Qt asks and the program's own
    // list of queues. Both are set to hold the fax printer alone.
    orv::test::ScopedFakePrinting printing;
    printing.state->queues.clear();
    printing.addQueue("BXFaxPrinter", orv::fax::a4Paper());
    printing.state->defaultQueue.clear();
    PreselectingPrinterChoice provider;
    // A copy of the services in force with just the printer choice replaced, so the others stay
    // available. The provider is declared before the registration and so outlives it.
    auto registry = orv::services::appServices();
    registry.PrinterChoice = &provider;
    const orv::services::ScopedAppServices registered(registry);
    int shown = 0;
    QString queue;
    bool toFile = false;
    // The script notes how the dialog was set up on opening. It then returns false, and no job may
    // reach the queue.
    provider.answer = [&](orv::test::ScriptedPrintDialog& d) {
        ++shown;
        queue = d.Printer().printerName();
        toFile = d.Printer().outputFormat() == QPrinter::PdfFormat;
        return false;
    };
    TFrmSearchMsg& w = searched("Offerta");
    orv::test::whenModal<TFrmStampaListMsg>([](TFrmStampaListMsg& r) {
        r.btStampa->click();
        r.reject();
    });
    w.btStampaListMsg->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(toFile);
    EXPECT_TRUE(queue.isEmpty()) << queue.toStdString();
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

// The same with the system's own print dialog, on a scheduler whose one queue is the fax printer:
// the dialog lists the fax printer, and opens on its file entry ("Stampa su file (PDF)").
TEST_F(PrintListOffice, TheSystemPrintDialogListsTheFaxPrinterButOpensOnAFile)
{
    const FaxPrinterOnlyScheduler cups(pathIn(temp, "cups.sock"));
    // Puts the program's CUPS queues in place for this test. The destructor gives the previous
    // ones back, also when an ASSERT leaves the test early.
    struct RealQueues {
        std::unique_ptr<orv::fax::IPrintQueues> previous = orv::fax::setPrintQueues(orv::fax::makeCupsPrintQueues());
        ~RealQueues() { orv::fax::setPrintQueues(std::move(previous)); }
    } queues;
    TPrinterChoiceService provider;
    auto registry = orv::services::appServices();
    registry.PrinterChoice = &provider;
    const orv::services::ScopedAppServices registered(registry);
    QStringList listed;
    int current = -1;
    // Registered before the preview's handler although this dialog opens later, from the preview's
    // print button. The two are told apart by window type, not by order.
    orv::test::whenModal<QPrintDialog>([&](QPrintDialog& d) {
        // "printers" is the object name of the combo box in Qt's dialog. If it is not found, the
        // list stays empty and the ASSERT below fails.
        if (auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"))) {
            for (int i = 0; i < printers->count(); ++i)
                listed << printers->itemText(i);
            current = printers->currentIndex();
        }
        d.reject();
    });
    TFrmSearchMsg& w = searched("Offerta");
    orv::test::whenModal<TFrmStampaListMsg>([](TFrmStampaListMsg& r) {
        r.btStampa->click();
        r.reject();
    });
    w.btStampaListMsg->click();
    ASSERT_TRUE(listed.contains(QStringLiteral("BXFaxPrinter"))) << listed.join(u'|').toStdString();
    // The entry for a file stands last in the list, after the printers, so the last index being
    // current means output to a file.
    EXPECT_EQ(current, listed.size() - 1) << listed.join(u'|').toStdString();
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(PrintListOffice, AFileThatCannotBeWrittenKeepsThePreviewOpen)
{
    TFrmSearchMsg& w = searched("Offerta");
    // The folder "manca" is never created, so the file cannot be opened for writing.
    const auto pdf = pathIn(temp, "manca") / "elenco.pdf";
    printFile = pdf;
    bool stillOpen = false;
    orv::test::whenModal<TFrmStampaListMsg>([&](TFrmStampaListMsg& r) {
        r.btStampa->click();
        // Read straight after the failed print and before the handler itself closes the window, so
        // it shows what the failure did to the preview.
        stillOpen = r.isVisible();
        r.reject();
    });
    w.btStampaListMsg->click();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_FALSE(boxes.lastText().empty());
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

} // namespace
