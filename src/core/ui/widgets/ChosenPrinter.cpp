/*
 * Turns a QPrinter's settings into plain values for the job printer, its texts converted by
 * toWin1252.
 */
#include "ChosenPrinter.h"

#include "TextQt.h"

#include <QPrinter>

#include <algorithm>

namespace orv::ui {

TParamsStampante PrinterParamsOf(const QPrinter& printer)
{
    TParamsStampante p;
    p.NomeStampante = text::toWin1252(printer.printerName());
    // Kept within 1 to MaxNumCopie: a count of 0 becomes 1.
    p.NumCopie = std::clamp(printer.copyCount(), 1, MaxNumCopie);
    p.OrientHorz = printer.pageLayout().orientation() == QPageLayout::Landscape;
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: p.FronteRetro = 1; break;
    case QPrinter::DuplexShortSide: p.FronteRetro = 2; break;
    // DuplexNone and DuplexAuto both end up as 0.
    default: p.FronteRetro = 0; break;
    }
    return p;
}

AnsiString OutputFileOf(const QPrinter& printer)
{
    return text::toWin1252(printer.outputFileName().trimmed());
}

} // namespace orv::ui
