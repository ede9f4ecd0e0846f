#pragma once

#include "Errors.h"
#include "PrintQueues.h"

#include <cstdint>
#include <memory>
#include <optional>

class QImage;
class QPainter;
class QPaintDevice;

// Printing without widgets: a printer is our own paint target, a PDF document that goes to the
// named queue when it ends, or into an output file instead.
namespace orv::fax {

// Device pixels per inch of every printer document.
constexpr int printerResolution = 300;

// value × numerator / denominator to the nearest integer (for values of at least 0), as sizes are
// carried from one resolution to another; -1 for a zero denominator.
[[nodiscard]] constexpr int mulDiv(long long value, long long numerator, long long denominator) noexcept
{
    return denominator == 0 ? -1 : static_cast<int>((value * numerator + denominator / 2) / denominator);
}

// A printer opened by its queue name, independent of the process's current printer.
class TBXPrinter {
public:
    // Looks the queue up. Raises "Errore in OpenPrinter per la stampante "<name>"." with the
    // printing system's explanation when it is unknown or the system cannot be asked.
    explicit TBXPrinter(const AnsiString& PrinterName);
    // A printer with no queue behind it, whose documents can only go to output files (a print
    // dialog's "print to file").
    [[nodiscard]] static std::unique_ptr<TBXPrinter> fileOnly();
    // Ends a document still open, as EndDoc does.
    ~TBXPrinter();
    TBXPrinter(const TBXPrinter&) = delete;
    TBXPrinter& operator=(const TBXPrinter&) = delete;

    // Starts a document and its first page. OutputFile empty (after trimming) sends the document
    // to the queue at EndDoc; otherwise it is written there as PDF on A4 and never reaches the
    // queue. Raises "Printing in progress" when a document is open, and
    // "Errore in StartDoc per la stampante "<name>"." when the target cannot be opened.
    void BeginDoc(const AnsiString& DocName, const AnsiString& OutputFile);
    void NewPage();
    // Ends the page and the document and hands it to the queue (or closes the file).
    void EndDoc();
    // Drops the document: nothing reaches the queue and a partial output file is removed.
    void Abort();

    // The job options and the sheet of the documents to come: EndDoc hands the options to the
    // queue, and pages are drawn on `sheet` (already turned for landscape) instead of the queue's
    // default paper. Documents written to an output file keep A4 and no options. Raises "Printing
    // in progress" while a document is open.
    void SetJobSettings(const TJobOptions& options, const TPaperLayout& sheet);
    [[nodiscard]] const TJobOptions& JobOptions() const noexcept;
    // The sheet SetJobSettings chose; nullopt while the queue's default paper applies.
    [[nodiscard]] const std::optional<TPaperLayout>& ChosenSheet() const noexcept;

    [[nodiscard]] bool Printing() const noexcept;
    [[nodiscard]] bool Aborted() const noexcept;
    // The page being drawn: 1 after BeginDoc, 0 after EndDoc.
    [[nodiscard]] int PageNumber() const noexcept;
    // Queue name, make and model, device address: at most 255 characters each.
    [[nodiscard]] const AnsiString& Device() const noexcept;
    [[nodiscard]] const AnsiString& Driver() const noexcept;
    [[nodiscard]] const AnsiString& Port() const noexcept;

    // While printing: the painter of the page, origin at the printable area's top-left corner,
    // one unit per device pixel; null otherwise.
    [[nodiscard]] QPainter* Canvas() const noexcept;
    // While printing: the paint device (for its resolution); null otherwise.
    [[nodiscard]] QPaintDevice* PaintDevice() const noexcept;

    // Metrics of the current paper in device pixels: printable size (HORZRES, VERTRES), sheet
    // size, and the offset of the printable area from the sheet's edge.
    [[nodiscard]] int LogPixelsX() const noexcept { return printerResolution; }
    [[nodiscard]] int LogPixelsY() const noexcept { return printerResolution; }
    [[nodiscard]] int PageWidth() const noexcept;
    [[nodiscard]] int PageHeight() const noexcept;
    [[nodiscard]] int PhysicalWidth() const noexcept;
    [[nodiscard]] int PhysicalHeight() const noexcept;
    [[nodiscard]] int PhysicalOffsetX() const noexcept;
    [[nodiscard]] int PhysicalOffsetY() const noexcept;

private:
    TBXPrinter();
    void finish(bool submit);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process's current printer: the default queue, unless a print dialog chose another. Its job
// settings stay with it until another printer is selected, which starts from its queue's defaults.
// Raises the OpenPrinter text when the queue is gone, and "Nessuna stampante predefinita
// disponibile." when no queue was chosen and there is no default one.
[[nodiscard]] TBXPrinter& CurrentPrinter();
// A print dialog's choice; empty goes back to the default queue. Raises when the queue is unknown
// or a document of the current printer is open.
void SelectCurrentPrinter(const AnsiString& PrinterName);
// Starts a document titled Title on the current printer, looked up afresh (a new default queue or
// its paper is taken into account). With an OutputFile the document is written there instead and
// no queue is needed.
void BeginPrintDoc(const AnsiString& Title, const AnsiString& OutputFile = {});

// Copies Bitmap onto DC at (X, Y) stretched to Width × Height.
void DrawBitmapOnDC(QPainter& DC, std::uint16_t X, std::uint16_t Y, std::uint16_t Width,
                    std::uint16_t Height, const QImage& Bitmap);

// Aborts the printer's open document when the scope is left by an exception.
class AbortDocOnError {
public:
    explicit AbortDocOnError(TBXPrinter& printer) noexcept;
    ~AbortDocOnError();
    AbortDocOnError(const AbortDocOnError&) = delete;
    AbortDocOnError& operator=(const AbortDocOnError&) = delete;

private:
    TBXPrinter& m_printer;
    int m_exceptions;
};

} // namespace orv::fax
