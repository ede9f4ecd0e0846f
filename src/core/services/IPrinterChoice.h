#pragma once

// The printer dialogs: the one of the windows that name a printer for later prints (a fax line's
// received faxes, a routing rule's print target), and the print dialog of every window that prints
// now. Tests replace the provider as they replace the other services.

#include "PrinterParams.h"

#include <memory>
#include <optional>

class QWidget;
class TBXPrintDialog;

namespace orv::services {

class IPrinterChoice {
public:
    virtual ~IPrinterChoice() = default;
    // "Scegli stampante", modal over `owner`, opened on `current`; with `allowEmpty` the printer may
    // be cleared. The parameters chosen on OK, nothing when cancelled.
    [[nodiscard]] virtual std::optional<TParamsStampante> ChoosePrinter(const TParamsStampante& current,
                                                                        bool allowEmpty, QWidget* owner) = 0;
    // The print dialog of a window that prints now, owned by `owner`, opened on the printer it is to
    // preselect: the system's default queue, never the fax printer; else output to a PDF file, so
    // that Enter never sends a document as a fax.
    [[nodiscard]] virtual std::unique_ptr<TBXPrintDialog> MakePrintDialog(QWidget* owner) = 0;
};

} // namespace orv::services
