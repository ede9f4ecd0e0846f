#pragma once

#include "Errors.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// The printing system as the printer layer sees it: queues found by name, their default paper, what
// each offers (papers, trays, duplex, landscape), and the hand-over of a finished document with its
// job options. CUPS backs it; tests install a fake.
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

// A paper a queue offers: its name as the printing system has it ("iso_a4_210x297mm") and the sheet.
struct TPaperChoice {
    AnsiString Name;
    TPaperLayout Paper;
};

// What a queue offers and what it uses when a job asks for nothing.
struct TPrinterCaps {
    std::vector<TPaperChoice> Papers;  // "media"
    std::vector<AnsiString> Sources;   // "media-source" (trays)
    bool Duplex = false;               // "sides" offers two-sided printing
    bool Landscape = false;            // "orientation-requested" offers landscape
    AnsiString DefaultPaper;           // empty when the queue names none
    AnsiString DefaultSource;
};

// The sides of a job, as the printing system names them.
inline constexpr const char* sidesOneSided = "one-sided";
inline constexpr const char* sidesLongEdge = "two-sided-long-edge";
inline constexpr const char* sidesShortEdge = "two-sided-short-edge";

// What a job asks of its queue beyond the document; empty texts leave the queue's default.
struct TJobOptions {
    int Copies = 1;
    AnsiString Media;
    AnsiString MediaSource;
    AnsiString Sides;

    bool operator==(const TJobOptions&) const = default;
};

// No print service answers: a state that passes (the service is started again), unlike one that
// answers without queues.
class EPrintServiceDown : public EOrvanto {
public:
    using EOrvanto::EOrvanto;
};

class IPrintQueues {
public:
    virtual ~IPrintQueues() = default;
    // The queue called `name`; nullopt when the printing system has none such or no print service
    // runs. Raises EOrvanto with the printing system's own text when it fails otherwise.
    [[nodiscard]] virtual std::optional<TPrintQueueInfo> find(const AnsiString& name) = 0;
    // The default queue's name; empty when there is none.
    [[nodiscard]] virtual AnsiString defaultQueue() = 0;
    // The names of every queue, in the printing system's order. Raises EPrintServiceDown when no
    // print service answers (nothing listens where it should, or it answers that it is
    // unavailable), EOrvanto with the printing system's own text when it fails otherwise.
    [[nodiscard]] virtual std::vector<AnsiString> answeredQueueNames() = 0;
    // The same, but a print service that does not answer has no queues: a machine without one
    // prints to files only.
    [[nodiscard]] std::vector<AnsiString> queueNames();
    // What the queue `name` offers; nullopt when there is no such queue or it cannot tell. Raises
    // EOrvanto with the printing system's own text when the system cannot be asked.
    [[nodiscard]] virtual std::optional<TPrinterCaps> capabilities(const AnsiString& name) = 0;
    // Queues the PDF document `pdf` titled `title` for printing with `options`. Raises EOrvanto with
    // the printing system's text when the queue refuses it. The file may be removed once this
    // returns.
    virtual void submit(const TPrintQueueInfo& queue, const std::filesystem::path& pdf, const AnsiString& title,
                        const TJobOptions& options) = 0;
    // Queues `file` as it is, of the MIME type `format` (the printing system's filters turn it into
    // what the queue takes), titled `title`, with the queue's own defaults. Raises EOrvanto with the
    // printing system's text when the queue refuses it.
    virtual void submitFile(const TPrintQueueInfo& queue, const std::filesystem::path& file, const AnsiString& title,
                            const AnsiString& format) = 0;
};

// The process-wide printing system (CUPS unless replaced).
[[nodiscard]] IPrintQueues& printQueues();
// Replaces it (tests); null puts CUPS back. Returns the previous one.
std::unique_ptr<IPrintQueues> setPrintQueues(std::unique_ptr<IPrintQueues> queues);

// The CUPS implementation.
[[nodiscard]] std::unique_ptr<IPrintQueues> makeCupsPrintQueues();

} // namespace orv::fax
