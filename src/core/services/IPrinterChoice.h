#pragma once

// The printer dialog of the windows that name a printer for later prints (a fax line's received
// faxes, a routing rule's print target).

#include "PrinterParams.h"

#include <optional>

class QWidget;

namespace orv::services {

class IPrinterChoice {
public:
    virtual ~IPrinterChoice() = default;
    // "Scegli stampante", modal over `owner`, opened on `current`; with `allowEmpty` the printer may
    // be cleared. The parameters chosen on OK, nothing when cancelled.
    [[nodiscard]] virtual std::optional<TParamsStampante> ChoosePrinter(const TParamsStampante& current,
                                                                        bool allowEmpty, QWidget* owner) = 0;
};

} // namespace orv::services
