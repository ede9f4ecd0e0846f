/*
 * Exercises PrintEMail from start to finish: a message body loaded in a preview control is laid
 * out below a header block in a second control, offered to a print dialog, and sent to a fake
 * queue or written to a PDF file. The fixture holds the mail folder, the queues, both controls and
 * the message. The tests vary the default queue, the dialog or the printing control, then read the
 * recorded jobs. Output is judged from the text and the page image of the resulting PDF, and the
 * failure tests check that no job is left behind.
 */
#include "MailPrint.h"

#include "BFSMsg.h"
#include "DataLayerFixture.h"
#include "FakeHtmlEditControl.h"
#include "FakePrintQueues.h"
#include "HtmlDocCharsets.h"
#include "PdfTools.h"
#include "ScriptedPrintDialog.h"
#include "TempHome.h"
#include "Waits.h"
#include "WebEngineHtmlEditControl.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QPrintDialog>
#include <QPrinter>
#include <gtest/gtest.h>

using orv::htmledit::WebEngineHtmlEditControl;
using orv::test::ScriptedPrintDialog;

namespace {

// A UTF-8 message shown in the preview, and a hidden control to print with, as the main window has.
class EMailPrint : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // The tests print with folder 6, and expectMessage looks for this name in the output, so
        // the row has to be there first.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (6, 'Clienti', 0, ' ', '9')");
        printing.addQueue("Grafica", orv::fax::a4Paper());
        for (WebEngineHtmlEditControl* control : {&preview, &printControl}) {
            control->setLoadTimeout(orv::test::patience());
            control->setScriptTimeout(orv::test::patience());
        }
        preview.resize(640, 480);
        preview.show();
        msg.CharSet = "UTF-8";
        msg.DTRxTx = "04-02-2025 11:00:00";
        msg.MsgFrom = "rossi@example.it";
        msg.MsgFromEx = "Mario Rossi <rossi@example.it>";
        msg.MsgTo = "ufficio@example.it";
        msg.MsgSubject = "Preventivo à saldo";
        // A failed assertion in SetUp makes googletest skip the test body, so nothing is printed
        // from an empty preview. The bytes C3 A8 are UTF-8 for the accented letter that
        // expectMessage looks for in decoded form.
        ASSERT_TRUE(SetDHTMLDocument(preview, "<html><body><p>Il preventivo \xC3\xA8 pronto.</p></body></html>", "UTF-8"));
    }

    // The text of a printed PDF.
    static QString textOf(const std::string& pdf) { return QString::fromStdString(orv::test::pdfText(pdf)); }

    // The labels and their values come from the header block and the last part from the body, so a
    // PDF that lost either half fails.
    static void expectMessage(const QString& text)
    {
        for (const QString& part : {QStringLiteral("Da:"), QStringLiteral("Mario Rossi <rossi@example.it>"),
                                    QStringLiteral("Oggetto:"), QStringLiteral("Preventivo à saldo"),
                                    QStringLiteral("Cartella:"), QStringLiteral("Clienti"),
                                    QStringLiteral("Il preventivo è pronto.")})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in:\n" << text.toStdString();
    }

    // Members are destroyed in reverse order, so the temporary home and the fake printing outlast
    // both controls.
    orv::test::TempHome home;
    orv::test::ScopedFakePrinting printing;
    WebEngineHtmlEditControl preview;
    WebEngineHtmlEditControl printControl;
    TBFSMsg msg;
};

TEST_F(EMailPrint, OneJobOnTheDefaultQueueWithHeaderAndBody)
{
    printing.state->defaultQueue = "Grafica";
    ScriptedPrintDialog dialog;
    dialog.answer = [](ScriptedPrintDialog& d) {
        d.Printer().setCopyCount(2);
        return true;
    };
    // Shown on purpose: a widget that was not shown counts as hidden anyway, and the last check
    // would then prove nothing.
    printControl.show();
    ASSERT_TRUE(PrintEMail(conn.get(), msg, 6, preview, printControl, dialog));

    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const orv::test::PrintedJob& job = printing.state->jobs[0];
    EXPECT_EQ(job.queue, "Grafica");
    EXPECT_EQ(job.title, "Orvanto - E-mail");
    EXPECT_EQ(job.options.Copies, 2);
    expectMessage(textOf(job.pdf));
    EXPECT_TRUE(printControl.isHidden());
}

// The page follows the queue: its sheet (here US Letter), and its unprintable edge where that is
// wider than the usual margin.
TEST_F(EMailPrint, TheQueuesSheetAndMarginsLayOutThePage)
{
    // 215.9 mm is 8.5 inches and 279.4 mm is 11, which at 72 points an inch gives the 612 x 792
    // expected below.
    const orv::fax::TPaperLayout letter{.WidthMm = 215.9, .HeightMm = 279.4, .LeftMm = 40.0, .TopMm = 5.0,
                                        .RightMm = 5.0, .BottomMm = 5.0};
    printing.addQueue("Lettera", letter);
    printing.state->defaultQueue = "Lettera";
    ScriptedPrintDialog dialog;
    ASSERT_TRUE(PrintEMail(conn.get(), msg, 6, preview, printControl, dialog));
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const std::string& pdf = printing.state->jobs[0].pdf;
    EXPECT_NE(orv::test::pdfInfo(pdf)["Page size"].find("612 x 792"), std::string::npos)
        << orv::test::pdfInfo(pdf)["Page size"];
    expectMessage(textOf(pdf));

    // Nothing is printed on the device's 40 mm left edge; the text starts near it.
    constexpr int dpi = 72;
    const QImage page = orv::test::pdfPageImage(pdf, 1, dpi).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(page.isNull());
    // Starting at the page width makes a blank page fail the upper bound below. A row is scanned
    // only up to the best column so far, so the value can only shrink and ends as the leftmost
    // dark pixel.
    int firstInk = page.width();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < firstInk; ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                firstInk = x;
                break;
            }
    // 40 / 25.4 * 72 is 113.4, cut to 113, so the first ink must lie in columns 113 to 148, within
    // half an inch of the edge.
    const int edge = static_cast<int>(40.0 / 25.4 * dpi);
    EXPECT_GE(firstInk, edge);
    EXPECT_LT(firstInk, edge + dpi / 2);
}

TEST_F(EMailPrint, PrintToFileWritesThePdfAndQueuesNothing)
{
    const auto file = home.root() / "messaggio.pdf";
    ScriptedPrintDialog dialog;
    dialog.printToFile(file);
    printing.state->defaultQueue.clear(); // a file needs no queue
    ASSERT_TRUE(PrintEMail(conn.get(), msg, 6, preview, printControl, dialog));
    EXPECT_TRUE(printing.state->jobs.empty());
    expectMessage(textOf(orv::test::readFile(file)));
}

// The real dialog, as the user meets it: it passes the window check, and closing it prints nothing.
TEST_F(EMailPrint, CancelPrintsNothing)
{
    QStringList problems;
    bool seen = false;
    // Set up before the call, because PrintEMail does not return while the dialog is open. The
    // flag catches a run in which no dialog appeared.
    orv::test::whenModal<QPrintDialog>([&](QPrintDialog& d) {
        seen = true;
        problems = orv::test::windowProblems(d);
        d.reject();
    });
    printControl.show();
    EXPECT_FALSE(PrintEMail(conn.get(), msg, 6, preview, printControl, *PrintDialogFor(&preview)));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_TRUE(printControl.isHidden());
}

TEST_F(EMailPrint, RefusedJobIsAnErrorAndPrintsNothing)
{
    printing.state->refusal = "Stampante spenta";
    ScriptedPrintDialog dialog;
    try {
        (void)PrintEMail(conn.get(), msg, 6, preview, printControl, dialog);
        ADD_FAILURE() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(AnsiString(e.what()), "Impossibile stampare il messaggio.\r\nLa stampante \"Ufficio\" ha rifiutato il "
                                        "lavoro.\r\nStampante spenta");
    }
    EXPECT_TRUE(printing.state->jobs.empty());
}

TEST_F(EMailPrint, NoDefaultQueueIsAnError)
{
    // The print-to-file test succeeds with the same cleared default; here the job is bound for a
    // queue, so it must throw.
    printing.state->defaultQueue.clear();
    ScriptedPrintDialog dialog;
    EXPECT_THROW((void)PrintEMail(conn.get(), msg, 6, preview, printControl, dialog), EOrvanto);
    EXPECT_TRUE(printing.state->jobs.empty());
}

// A document that does not finish loading is not printed: the dialog does not even open.
TEST_F(EMailPrint, LoadTimeOutIsAnErrorBeforeTheDialog)
{
    // Only the printing control is faked. The preview is still the real one, so the html recorded
    // below holds a body that was really read out of it.
    orv::test::FakeHtmlEditControl slow;
    slow.loadsFinish = false;
    slow.show();
    ScriptedPrintDialog dialog;
    try {
        (void)PrintEMail(conn.get(), msg, 6, preview, slow, dialog);
        ADD_FAILURE() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(AnsiString(e.what()),
                  "Impossibile stampare il messaggio.\r\nIl testo non è stato preparato in tempo per la stampa.");
    }
    // No dialog and no PDF file together show that the wait for loading comes before both.
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_TRUE(slow.pdfFiles.isEmpty());
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_TRUE(slow.isHidden());
    // What was laid out: the header block above the preview's body, with nothing remote allowed.
    EXPECT_TRUE(slow.html.startsWith(QStringLiteral("<HTML><BODY><p><DIV><HR></DIV><TABLE"))) << slow.html.toStdString();
    // The preview's own lower-case closing tags are gone, so its body was taken out and placed in
    // the new document, not nested as a whole page.
    EXPECT_TRUE(slow.html.endsWith(QStringLiteral("<p>Il preventivo è pronto.</p></BODY></HTML>")))
        << slow.html.toStdString();
    EXPECT_FALSE(slow.remote);
}

} // namespace
