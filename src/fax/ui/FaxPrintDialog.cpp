/*
 * Presents the print dialog for a fax, then hands the accepted printer or output file and page
 * range to PrintFaxPages.
 */
#include "FaxPrintDialog.h"

#include "BXDialogs.h"
#include "BXPrinter.h"
#include "ChosenPrinter.h"
#include "HourglassCursor.h"
#include "TextQt.h"

#include <QPrinter>

#include <algorithm>

namespace orv::fax {

bool PrintFaxWithDialog(TBXPrintDialog& Dialog, const TBXTiffImg& Document, const TBXTiffImg& Cover, QImage& Work,
                        int PageCount, int CurrentPage, const TArFaxPages& Pages)
{
    const int shown = CurrentPage + 1;
    Dialog.MinPage = 1;
    Dialog.MaxPage = PageCount;
    Dialog.FromPage = shown;
    Dialog.ToPage = shown;
    // Shown in From and To even while "All" is selected.
    if (shown >= 1)
        Dialog.Printer().setFromTo(shown, shown);
    if (!Dialog.Execute())
        return false;

    QPrinter& chosen = Dialog.Printer();
    const AnsiString outputFile = orv::ui::OutputFileOf(chosen);
    // With an output file there is no queue to adopt, so the process's current printer stays as it
    // was.
    if (outputFile.empty())
        SelectCurrentPrinter(text::toWin1252(chosen.printerName()));
    int first = 1;
    int last = PageCount;
    if (Dialog.PrintRange == TBXPrintDialog::TPrintRange::prPageNums) {
        // Clamped to the document: with 5 pages, From 0 and To 9 print pages 1 to 5.
        first = std::max(1, Dialog.FromPage);
        last = std::min(PageCount, Dialog.ToPage);
    }
    HourglassCursor busy;
    PrintFaxPages(Document, Cover, Pages, Work, first, last, outputFile);
    return true;
}

} // namespace orv::fax
