#pragma once

#include "PrintQueues.h"
#include "PrinterParams.h"

#include <string_view>
#include <vector>

// Printer parameters settled against what the current printer's queue offers, and applied to it.
namespace orv::fax {

// What a printer-settings window shows for the current printer: the paper and tray lists with the
// chosen entries (-1 for none), and whether landscape and duplex can be chosen.
struct TPaperBinsView {
    std::vector<AnsiString> Papers;
    int PaperIndex = -1;
    std::vector<AnsiString> Sources;
    int SourceIndex = -1;
    bool LandscapeEnabled = false;
    bool DuplexEnabled = false;
};

enum class TApplyParams { No, Yes };

// Settles Params against what queue `Queue` offers, as LoadPrinterPaperBins does, without touching
// the current printer (for windows that only choose parameters).
[[nodiscard]] bool SettlePaperBins(const AnsiString& Queue, TParamsStampante& Params, TPaperBinsView* View);

// Settles Params against the queue of the current printer: the paper and tray are looked up by
// name without regard to case, and one the queue does not offer gives way to the queue's default
// (its first entry when it names none); landscape and duplex are switched off where the queue
// cannot do them. View, when given, receives the lists and choices. With TApplyParams::Yes the
// current printer's next documents get the copies (at most MaxNumCopie), paper, tray and sides
// (FronteRetro 1 long edge, 2 short edge, anything else one-sided), and are drawn on the chosen
// sheet, turned for landscape. False, with Params untouched and View's choices cleared, when the
// queue cannot tell what it offers or offers no paper. Raises EOrvanto with the printing system's
// text when there is no current printer or the system cannot be asked.
[[nodiscard]] bool LoadPrinterPaperBins(TParamsStampante& Params, TPaperBinsView* View, TApplyParams Apply);

// The sheet turned a quarter for landscape: width and height swapped, the margins turned with it.
[[nodiscard]] TPaperLayout landscapeSheet(const TPaperLayout& portrait);

// The queue that turns print jobs into faxes ("BXFaxPrinter", in any letter case and inside any
// longer name): never a printer to print faxes on.
[[nodiscard]] bool IsFaxPrinterName(std::string_view name);
// The queues a user may choose for printing faxes: every queue but the fax printer. Raises EOrvanto
// with the printing system's text when it cannot be asked.
[[nodiscard]] std::vector<AnsiString> PrinterChoices();
// The queue a print dialog opens on: the system's default queue, unless it is the fax printer;
// empty for output to a file (no default, or the fax printer as the default), so that confirming
// the dialog never sends a document as a fax.
[[nodiscard]] AnsiString PreselectedPrinter();

// The queue's sides keyword of a duplex mode.
[[nodiscard]] const char* sidesOf(int FronteRetro);

} // namespace orv::fax
