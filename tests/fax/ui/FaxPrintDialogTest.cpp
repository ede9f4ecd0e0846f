/*
 * Prints a five-page fax through a print dialog and checks the job or the PDF file that comes out.
 * The scripted dialog stands in for the user: its answer callback sets the range and returns
 * whether OK was pressed, while fake print queues record the queue, title and PDF of a job. Two
 * tests open the real QPrintDialog instead and act on it from a handler set up before the modal
 * call.
 */
#include "BXDialogs.h"
#include "FakePrintQueues.h"
#include "FaxPrintDialog.h"
#include "PdfTools.h"
#include "ScriptedPrintDialog.h"
#include "TempHome.h"
#include "TiffFixtures.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace orv::fax;
using namespace orv::test;

namespace {

class FaxPrintDialog : public ::testing::Test {
protected:
    // The cover has 2 pages and the document 3, hence the 5 given as page count and as size of the
    // page list; currentPage counts from 0.
    bool print(TBXPrintDialog& dialog, int currentPage)
    {
        QImage work;
        return PrintFaxWithDialog(dialog, document, cover, work, 5, currentPage, TArFaxPages(5));
    }

    TempHome home;
    ScopedFakePrinting printing;
    TBXTiffImg cover = loadTiff(makeTiff({normalPage(1), normalPage(2)}));
    TBXTiffImg document = loadTiff(makeTiff({finePage(11), finePage(12), finePage(13)}));
};

} // namespace

TEST_F(FaxPrintDialog, CancelPrintsNothing)
{
    ScriptedPrintDialog dialog;
    dialog.answer = [](ScriptedPrintDialog&) { return false; };
    EXPECT_FALSE(print(dialog, 0));
    EXPECT_TRUE(printing.state->jobs.empty());
}

TEST_F(FaxPrintDialog, AllPagesPrintsEveryPageWhateverFromAndToShow)
{
    ScriptedPrintDialog dialog;
    dialog.answer = [](ScriptedPrintDialog& d) {
        EXPECT_EQ(d.MinPage, 1);
        EXPECT_EQ(d.MaxPage, 5);
        EXPECT_EQ(d.FromPage, 3);
        EXPECT_EQ(d.ToPage, 3);
        // currentPage 2 is offered as page 3, in the dialog's fields and in its QPrinter; choosing
        // all pages must then override that range.
        EXPECT_EQ(d.Printer().fromPage(), 3);
        d.PrintRange = TBXPrintDialog::TPrintRange::prAllPages;
        return true;
    };
    ASSERT_TRUE(print(dialog, 2));
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].queue, "Ufficio");
    EXPECT_EQ(printing.state->jobs[0].title, "OrvantoFax");
    EXPECT_EQ(pdfPageCount(printing.state->jobs[0].pdf), 5);
}

TEST_F(FaxPrintDialog, ChosenRangeIsPrinted)
{
    ScriptedPrintDialog dialog;
    dialog.answer = [](ScriptedPrintDialog& d) {
        d.PrintRange = TBXPrintDialog::TPrintRange::prPageNums;
        // The range is inclusive and counts from 1: pages 2 to 3 give a PDF of 2 pages.
        d.FromPage = 2;
        d.ToPage = 3;
        return true;
    };
    ASSERT_TRUE(print(dialog, 0));
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(pdfPageCount(printing.state->jobs[0].pdf), 2);
}

TEST_F(FaxPrintDialog, PrintToFileWritesThePdfAndNoJob)
{
    const auto file = home.root() / "fax.pdf";
    ScriptedPrintDialog dialog;
    dialog.printToFile(file);
    printing.state->defaultQueue.clear(); // no queue is needed for a file
    ASSERT_TRUE(print(dialog, 0));
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_EQ(pdfPageCount(readFile(file)), 5);
}

// The real print dialog, as the user meets it, passes the window check.
TEST_F(FaxPrintDialog, RealDialogPassesTheWindowCheck)
{
    TBXPrintDialog dialog;
    dialog.MinPage = 1;
    dialog.MaxPage = 5;
    QStringList problems;
    bool seen = false;
    orv::test::whenModal<QPrintDialog>([&](QPrintDialog& d) {
        seen = true;
        problems = orv::test::windowProblems(d);
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    // If the handler had not run, problems would be empty and the check below would pass without a
    // dialog having been looked at.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Without any print queue the real dialog still offers a PDF file, and the fax lands in it.
TEST_F(FaxPrintDialog, RealDialogPrintsToAPdfFileWithoutAnyQueue)
{
    printing.state->defaultQueue.clear();
    const auto file = home.root() / "dal-dialogo.pdf";
    TBXPrintDialog dialog;
    bool offered = false;
    orv::test::whenModal<QPrintDialog>([&](QPrintDialog& d) {
        auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("filename"));
        // An index of -1 stands both for no PDF entry and for no printer list, so a single
        // comparison covers both.
        const int pdf = printers ? printers->findText(QStringLiteral("PDF"), Qt::MatchContains) : -1;
        offered = pdf >= 0 && name;
        // The dialog is modal: leaving the handler without closing it would keep print from
        // returning.
        if (!offered) {
            d.reject();
            return;
        }
        printers->setCurrentIndex(pdf);
        name->setText(QString::fromStdString(file.string()));
        d.accept();
    });
    EXPECT_TRUE(print(dialog, 0));
    EXPECT_TRUE(offered);
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_EQ(pdfPageCount(readFile(file)), 5);
}
