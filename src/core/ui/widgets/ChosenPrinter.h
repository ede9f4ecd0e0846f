#pragma once

// What a print dialog chose, as the job printer of the print queues takes it.

#include "PrinterParams.h"

class QPrinter;

namespace orv::ui {

// The queue, copies, orientation and sides chosen; paper and tray stay the queue's own.
[[nodiscard]] TParamsStampante PrinterParamsOf(const QPrinter& printer);
// The PDF file chosen instead of a printer; empty for a printer.
[[nodiscard]] AnsiString OutputFileOf(const QPrinter& printer);

} // namespace orv::ui
