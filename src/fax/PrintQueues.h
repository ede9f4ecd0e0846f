#pragma once

#include "Errors.h"

#include <filesystem>
#include <memory>
#include <optional>

// The printing system as the printer layer sees it: queues found by name, their default paper,
// and the hand-over of a finished document. CUPS backs it; tests install a fake.
namespace orv::fax {

// A sheet and the margins the device cannot print on, in millimetres.
struct TPaperLayout {
    double WidthMm = 210.0;
    double HeightMm = 297.0;
    double LeftMm = 0.0;
    double TopMm = 0.0;
    double RightMm = 0.0;
    double BottomMm = 0.0;
};

// A4 without device margins: the paper of every document written to a file.
[[nodiscard]] TPaperLayout a4Paper();

struct TPrintQueueInfo {
    AnsiString Name;
    AnsiString Driver; // make and model
    AnsiString Port;   // device address
    TPaperLayout Paper;
};

class IPrintQueues {
public:
    virtual ~IPrintQueues() = default;
    // The queue called `name`; nullopt when the printing system has none such. Raises EOrvanto
    // with the printing system's own text when it cannot be asked.
    [[nodiscard]] virtual std::optional<TPrintQueueInfo> find(const AnsiString& name) = 0;
    // The default queue's name; empty when there is none.
    [[nodiscard]] virtual AnsiString defaultQueue() = 0;
    // Queues the PDF document `pdf` titled `title` for printing. Raises EOrvanto with the printing
    // system's text when the queue refuses it. The file may be removed once this returns.
    virtual void submit(const TPrintQueueInfo& queue, const std::filesystem::path& pdf,
                        const AnsiString& title) = 0;
};

// The process-wide printing system (CUPS unless replaced).
[[nodiscard]] IPrintQueues& printQueues();
// Replaces it (tests); null puts CUPS back. Returns the previous one.
std::unique_ptr<IPrintQueues> setPrintQueues(std::unique_ptr<IPrintQueues> queues);

// The CUPS implementation.
[[nodiscard]] std::unique_ptr<IPrintQueues> makeCupsPrintQueues();

} // namespace orv::fax
