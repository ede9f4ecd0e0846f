/*
 * Drives the printer class and the printing of fax pages against fake print queues, so that a
 * finished job can be read back as a PDF instead of leaving on paper. A test opens a printer by
 * queue name, calls BeginDoc, draws, and closes with EndDoc or Abort, then looks at the recorded
 * jobs, the PDF and the files left on disk. Documents sent to an output file take another path and
 * must leave the job list alone. Error texts are compared whole, line breaks included, because
 * callers see them as they are.
 */
#include "BXPrinter.h"
#include "BXTiffLib.h"
#include "FakePrintQueues.h"
#include "PdfTools.h"
#include "TempHome.h"
#include "TiffFixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace orv::fax;
using namespace orv::test;

namespace {

class Printing : public ::testing::Test {
protected:
    TempHome home;
    // Provides a queue "Ufficio", also the default one, which the tests open without adding it;
    // other queues are added by the test that needs them.
    ScopedFakePrinting printing;

    std::filesystem::path outputFile(const char* name) const { return home.root() / name; }

    // Files left in the private temporary folder (spool files must not stay).
    std::size_t tempFiles() const
    {
        // Both folders have to exist: the iterator is built without an error code, so a missing
        // one throws and fails the test instead of counting as empty.
        std::size_t n = 0;
        for (const auto& folder : {home.runtimeDir(), home.root() / "tmp"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
};

// Turns the outcome of a call into a string, so that one comparison covers both the wrong text and
// no exception at all. Only EOrvanto is caught; another exception type escapes and fails the test.
template <class F>
std::string messageOf(F&& f)
{
    try {
        f();
    } catch (const EOrvanto& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST_F(Printing, UnknownPrinterGivesTheOpenPrinterText)
{
    EXPECT_EQ(messageOf([] { TBXPrinter p("Nessuna"); }),
              "Errore in OpenPrinter per la stampante \"Nessuna\".\r\nStampante non trovata.");
}

TEST_F(Printing, PrintingSystemFailureGivesItsOwnText)
{
    // A failed lookup must not be reported as a printer that does not exist: the second line of
    // the message carries the system's own text.
    printing.state->lookupFailure = "Scheduler not responding";
    EXPECT_EQ(messageOf([] { TBXPrinter p("Ufficio"); }),
              "Errore in OpenPrinter per la stampante \"Ufficio\".\r\nScheduler not responding");
}

TEST_F(Printing, NamesAreCutTo255Characters)
{
    // The queue is registered under all 300 characters and still opens, while Device() reports 255
    // of them. The error text is cut the same way: 400 letters asked for, 255 quoted.
    const AnsiString longName(300, 'q');
    printing.addQueue(longName, a4Paper());
    TBXPrinter printer(longName);
    EXPECT_EQ(printer.Device(), AnsiString(255, 'q'));
    EXPECT_EQ(messageOf([] { TBXPrinter p(AnsiString(400, 'z')); }),
              "Errore in OpenPrinter per la stampante \"" + AnsiString(255, 'z') + "\".\r\nStampante non trovata.");
}

struct MisuseCase {
    const char* name;
    std::function<void(TBXPrinter&)> act;
    const char* message;
};
// Each case runs on a freshly opened "Ufficio" with no document begun, so a case that needs an
// open document must begin it itself, as begin_twice does with "uno".
class PrinterMisuse : public Printing, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(PrinterMisuse, Raises)
{
    TBXPrinter printer("Ufficio");
    EXPECT_EQ(messageOf([&] { GetParam().act(printer); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Calls, PrinterMisuse, ::testing::Values(
    MisuseCase{"new_page_without_document", [](TBXPrinter& p) { p.NewPage(); }, "Printer is not currently printing"},
    MisuseCase{"end_without_document", [](TBXPrinter& p) { p.EndDoc(); }, "Printer is not currently printing"},
    MisuseCase{"abort_without_document", [](TBXPrinter& p) { p.Abort(); }, "Printer is not currently printing"},
    MisuseCase{"begin_twice", [](TBXPrinter& p) { p.BeginDoc("uno", ""); p.BeginDoc("due", ""); },
               "Printing in progress"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Printing, DocumentGoesToTheQueueWithItsTitleAndPages)
{
    {
        TBXPrinter printer("Ufficio");
        printer.BeginDoc("Prova", "");
        EXPECT_EQ(printer.PageNumber(), 1);
        printer.Canvas()->fillRect(0, 0, 100, 100, Qt::black);
        printer.NewPage();
        EXPECT_EQ(printer.PageNumber(), 2);
        // EndDoc hands over the job and returns the page number to 0. The printer is destroyed
        // just after, and the count of one job below shows that the destructor does not send the
        // document again.
        printer.EndDoc();
        EXPECT_FALSE(printer.Printing());
        EXPECT_EQ(printer.PageNumber(), 0);
    }
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const PrintedJob& job = printing.state->jobs[0];
    EXPECT_EQ(job.queue, "Ufficio");
    EXPECT_EQ(job.title, "Prova");
    const auto info = pdfInfo(job.pdf);
    EXPECT_EQ(info.at("Pages"), "2");
    EXPECT_EQ(info.at("Title"), "Prova");
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(Printing, PaperComesFromTheQueueAndAFileIsA4)
{
    // A letter sheet at 300 dots per inch: 215.9 mm is 8.5 inches, so 2550 dots, and a 6.35 mm
    // margin is a quarter of an inch, so 75 dots on each side.
    printing.addQueue("Lettera", TPaperLayout{215.9, 279.4, 6.35, 6.35, 6.35, 6.35});
    TBXPrinter printer("Lettera");
    EXPECT_EQ(printer.PhysicalWidth(), 2550);
    EXPECT_EQ(printer.PageWidth(), 2550 - 2 * 75);
    EXPECT_EQ(printer.PhysicalOffsetX(), 75);
    printer.BeginDoc("Lettera", "");
    printer.EndDoc();
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(pdfInfo(printing.state->jobs[0].pdf).at("Page size"), "612 x 792 pts (letter)");

    const auto file = outputFile("copia.pdf");
    // The same printer changes its geometry for a file: the offset falls from 75 to 0 and the
    // sheet becomes A4, whatever paper the queue has.
    printer.BeginDoc("Copia", file.string());
    EXPECT_EQ(printer.PhysicalOffsetX(), 0);
    printer.EndDoc();
    EXPECT_EQ(printing.state->jobs.size(), 1u); // a file never passes through the queue
    EXPECT_EQ(pdfInfo(readFile(file)).at("Page size"), "595 x 842 pts (A4)");
}

TEST_F(Printing, CanvasOriginIsThePrintableCorner)
{
    printing.addQueue("Margini", TPaperLayout{210, 297, 10, 10, 10, 10});
    TBXPrinter printer("Margini");
    printer.BeginDoc("Margini", "");
    // Drawn at 0,0 of the canvas, yet it must appear 10 mm inside the sheet. At 50 dpi that is
    // about pixels 20 to 39 both ways, so 15 is still margin, 30 is ink and 45 is past the square.
    printer.Canvas()->fillRect(0, 0, 118, 118, Qt::black); // 10 mm square
    printer.EndDoc();
    const QImage page = pdfPageImage(printing.state->jobs.at(0).pdf, 1, 50);
    // 50 dpi: the margin is ~20 pixels, the square another ~20.
    EXPECT_FALSE(isInk(page, 15, 15));
    EXPECT_TRUE(isInk(page, 30, 30));
    EXPECT_FALSE(isInk(page, 45, 45));
}

TEST_F(Printing, UnwritableOutputFileGivesTheStartDocText)
{
    TBXPrinter printer("Ufficio");
    // The folder "manca" is never created, so the file cannot be opened. BeginDoc must then leave
    // no document open, or the next BeginDoc would raise "Printing in progress".
    const auto file = home.root() / "manca" / "fax.ps";
    EXPECT_EQ(messageOf([&] { printer.BeginDoc("Fax", file.string()); }),
              "Errore in StartDoc per la stampante \"Ufficio\".");
    EXPECT_FALSE(printer.Printing());
    printer.BeginDoc("Fax", ""); // still usable
    printer.EndDoc();
    EXPECT_EQ(printing.state->jobs.size(), 1u);
}

TEST_F(Printing, AbortDropsTheJobAndThePartialFile)
{
    TBXPrinter printer("Ufficio");
    // Abort is tried on both paths, since each has something different to undo: the queue must
    // receive no job, and the output file already begun must disappear.
    printer.BeginDoc("Coda", "");
    printer.Abort();
    EXPECT_FALSE(printer.Printing());
    const auto file = outputFile("parziale.pdf");
    printer.BeginDoc("File", file.string());
    printer.Canvas()->drawLine(0, 0, 100, 100);
    printer.Abort();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(Printing, RefusedJobIsReportedAndThePrinterStaysUsable)
{
    printing.state->refusal = "Queue is stopped";
    TBXPrinter printer("Ufficio");
    printer.BeginDoc("Fax", "");
    // The refusal only shows in EndDoc, when the job is handed over. The document counts as closed
    // all the same, and its spool file is removed.
    EXPECT_EQ(messageOf([&] { printer.EndDoc(); }),
              "Errore in EndDoc per la stampante \"Ufficio\".\r\nQueue is stopped");
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(Printing, DestroyingAnOpenDocumentEndsIt)
{
    {
        // The destructor ends an open document, it does not abort it: leaving the scope without
        // EndDoc still prints.
        TBXPrinter printer("Ufficio");
        printer.BeginDoc("Lasciato aperto", "");
    }
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].title, "Lasciato aperto");
}

TEST_F(Printing, CurrentPrinterIsTheDefaultQueueUnlessChosen)
{
    printing.addQueue("Reparto", a4Paper());
    // The document is left open on purpose, because the printer may not be changed until EndDoc.
    // The refused selection has no effect on the job, which still goes to "Ufficio".
    BeginPrintDoc("Primo");
    EXPECT_EQ(CurrentPrinter().Device(), "Ufficio");
    EXPECT_EQ(messageOf([] { SelectCurrentPrinter("Reparto"); }), "Printing in progress");
    CurrentPrinter().EndDoc();

    SelectCurrentPrinter("Reparto");
    BeginPrintDoc("Secondo");
    CurrentPrinter().EndDoc();
    ASSERT_EQ(printing.state->jobs.size(), 2u);
    EXPECT_EQ(printing.state->jobs[0].queue, "Ufficio");
    EXPECT_EQ(printing.state->jobs[1].queue, "Reparto");
    EXPECT_EQ(messageOf([] { SelectCurrentPrinter("Sparita"); }),
              "Errore in OpenPrinter per la stampante \"Sparita\".\r\nStampante non trovata.");
}

TEST_F(Printing, NoDefaultQueue)
{
    printing.state->defaultQueue.clear();
    EXPECT_EQ(messageOf([] { BeginPrintDoc("Fax"); }), "Nessuna stampante predefinita disponibile.");
}

// ---------------------------------------------------------------- fax pages

class PrintingFaxPages : public Printing {
protected:
    // Page ids tell the two images apart: 1 and 2 belong to the cover, 11 to 13 to the document.
    TBXTiffImg cover = loadTiff(makeTiff({normalPage(1), normalPage(2)}));
    TBXTiffImg document = loadTiff(makeTiff({finePage(11), finePage(12), finePage(13)}));
};

TEST_F(PrintingFaxPages, OneSheetPerPageTitledOrvantoFax)
{
    QImage work;
    // The last two arguments are the first and last page, counted from 1 over cover and document
    // together, both included: 1 to 5 gives five sheets, 2 to 3 gives two. The work image keeps
    // the last page printed, id 13, so the document follows the cover.
    PrintFaxPages(document, cover, TArFaxPages(5), work, 1, 5);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].title, "OrvantoFax");
    EXPECT_EQ(pdfPageCount(printing.state->jobs[0].pdf), 5);
    EXPECT_EQ(pageId(work), 13);

    PrintFaxPages(document, cover, TArFaxPages(5), work, 2, 3);
    ASSERT_EQ(printing.state->jobs.size(), 2u);
    EXPECT_EQ(pdfPageCount(printing.state->jobs[1].pdf), 2);
}

TEST_F(PrintingFaxPages, NothingLoadedPrintsNothing)
{
    QImage work;
    PrintFaxPages(TBXTiffImg(), TBXTiffImg(), {}, work, 1, 1);
    EXPECT_TRUE(printing.state->jobs.empty());
}

TEST_F(PrintingFaxPages, OversizedPageIsSqueezedNotCut)
{
    // 40 × 60 inches at 100 dpi, with a marker at the far corner too.
    FixturePage huge;
    huge.width = 4000;
    huge.height = 6000;
    huge.xResolution = 100;
    huge.yResolution = 100;
    // Without squeezing, a sheet 8.27 inches wide would show about 827 of the 4000 columns, and
    // this band at the right would be lost.
    huge.rightBand = 200;
    TBXTiffImg big = loadTiff(makeTiff({huge}));
    QImage work;
    PrintFaxPages(big, TBXTiffImg(), TArFaxPages(1), work, 1, 1);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const QImage page = pdfPageImage(printing.state->jobs[0].pdf, 1, 20);
    ASSERT_FALSE(page.isNull());
    // A4 at 20 dpi is 165 × 234; the page's right edge lands on the sheet's right edge.
    EXPECT_TRUE(isInk(page, 0, 0));
    int inkOnRight = 0;
    // Looks at 210 rows of the last column and wants more than 150 inked. Any grey below 250
    // counts, as reducing the image blends ink with white. Fitting the height alone in proportion
    // would give about 156 of 165 columns and leave this one blank.
    for (int y = 10; y < 220; ++y)
        inkOnRight += qGray(page.pixel(page.width() - 1, y)) < 250 ? 1 : 0;
    EXPECT_GT(inkOnRight, 150);
}
