/*
 * Records a print job as a PDF and either hands it to a print queue or leaves it in an output
 * file. BeginDoc opens the target and stacks a PDF writer and a painter on it, callers draw
 * through Canvas and NewPage, and EndDoc, Abort and the destructor all close the job through
 * finish. The measurements are computed from the paper in force, so they match the area the
 * painter draws on. A process-wide current printer sits on top of this: it is created on demand,
 * and BeginPrintDoc replaces it for each document.
 */
#include "BXPrinter.h"

#include "Paths.h"
#include "PrintQueues.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cmath>
#include <exception>

namespace orv::fax {
namespace {

Q_LOGGING_CATEGORY(lcPrinter, "orv.fax.printer", QtWarningMsg)

constexpr std::size_t maxNameLength = 255;

AnsiString cut(const AnsiString& text)
{
    return text.substr(0, maxNameLength);
}

// Rounds to the nearest pixel: at 300 per inch, 210 mm gives 2480.3 and so 2480, and 297 mm gives
// 3507.9 and so 3508.
int toPixels(double millimetres)
{
    return static_cast<int>(std::lround(millimetres / 25.4 * printerResolution));
}

EOrvanto printerError(const char* call, const AnsiString& name, const AnsiString& detail = {})
{
    AnsiString text = AnsiString("Errore in ") + call + " per la stampante \"" + name + "\".";
    if (!detail.empty())
        text += "\r\n" + detail;
    return EOrvanto(text);
}

} // namespace

// Between calls, `printing` is true exactly while target, writer and painter are set; finish
// clears all four together.
struct TBXPrinter::Impl {
    TPrintQueueInfo queue;
    AnsiString device;
    AnsiString driver;
    AnsiString port;
    TPaperLayout paper; // the open document's, else the sheet of the next one
    TJobOptions options;
    std::optional<TPaperLayout> chosenSheet;

    bool printing = false;
    bool aborted = false;
    int pageNumber = 0;
    AnsiString docName;

    // Where the PDF goes: the output file, or a private temporary file handed to the queue.
    std::unique_ptr<QFile> target;
    bool toOutputFile = false;
    // Declared after the file and before the painter because members are destroyed in reverse
    // order: the painter must go before the writer it draws on, and the writer before the file it
    // writes to.
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
};

TBXPrinter::TBXPrinter(const AnsiString& PrinterName) : d(std::make_unique<Impl>())
{
    const AnsiString shown = cut(PrinterName);
    std::optional<TPrintQueueInfo> info;
    try {
        // The search uses the full name; only the stored and reported names are cut. The queue's
        // details are taken once here, so a later change to the queue shows only in a newly built
        // printer.
        info = printQueues().find(PrinterName);
    } catch (const EOrvanto& e) {
        throw printerError("OpenPrinter", shown, e.what());
    }
    if (!info)
        throw printerError("OpenPrinter", shown, "Stampante non trovata.");
    d->queue = *info;
    d->device = cut(info->Name);
    d->driver = cut(info->Driver);
    d->port = cut(info->Port);
    d->paper = info->Paper;
}

TBXPrinter::TBXPrinter() : d(std::make_unique<Impl>())
{
    d->queue.Paper = a4Paper();
    d->paper = d->queue.Paper;
}

std::unique_ptr<TBXPrinter> TBXPrinter::fileOnly()
{
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<TBXPrinter>(new TBXPrinter());
}

TBXPrinter::~TBXPrinter()
{
    if (!d || !d->printing)
        return;
    // An exception leaving a destructor would end the program, so a refused job is only logged
    // here. A caller who needs to know about the failure must call EndDoc itself.
    try {
        finish(true);
    } catch (const EOrvanto& e) {
        qCWarning(lcPrinter, "%s", text::fromWin1252(e.what()).toUtf8().constData());
    }
}

void TBXPrinter::BeginDoc(const AnsiString& DocName, const AnsiString& OutputFile)
{
    if (d->printing)
        throw EOrvanto("Printing in progress");
    const AnsiString file = orv::chars::trim(OutputFile, orv::chars::Blanks::LineBlanks);
    const bool toFile = !file.empty();
    const TPaperLayout paper = toFile ? a4Paper() : d->chosenSheet.value_or(d->queue.Paper);
    // A file-only printer has an empty queue name and is refused here, before a temporary file is
    // created.
    if (!toFile && d->queue.Name.empty())
        throw printerError("StartDoc", d->device);

    // Target, writer and painter are built in locals and moved into the members after the last
    // step that can throw, so a failed start leaves the printer idle with its earlier paper.
    std::unique_ptr<QFile> target;
    if (toFile) {
        target = std::make_unique<QFile>(text::fromWin1252(file));
        if (!target->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw printerError("StartDoc", d->device);
    } else {
        std::filesystem::path folder;
        try {
            folder = paths::privateTempFolder();
        } catch (const EOrvanto& e) {
            throw printerError("StartDoc", d->device, e.what());
        }
        const auto pattern = folder / "OrvantoPrint-XXXXXX.pdf";
        auto spool = std::make_unique<QTemporaryFile>(QString::fromStdString(pattern.string()));
        if (!spool->open())
            throw printerError("StartDoc", d->device);
        target = std::move(spool);
    }

    auto writer = std::make_unique<QPdfWriter>(target.get());
    // Must equal the resolution toPixels counts in, or the page measurements would not fit the
    // canvas.
    writer->setResolution(printerResolution);
    writer->setCreator(QStringLiteral("Orvanto"));
    writer->setTitle(text::fromWin1252(DocName));
    // The orientation stays Portrait because a landscape sheet arrives with its width and height
    // already exchanged; Landscape here would swap them back.
    writer->setPageLayout(QPageLayout(QPageSize(QSizeF(paper.WidthMm, paper.HeightMm), QPageSize::Millimeter),
                                      QPageLayout::Portrait,
                                      QMarginsF(paper.LeftMm, paper.TopMm, paper.RightMm, paper.BottomMm),
                                      QPageLayout::Millimeter));
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(writer.get())) {
        // Released from the top down, since each object points to the one below it. Only an output
        // file needs removing: a QTemporaryFile deletes itself.
        painter.reset();
        writer.reset();
        target->close();
        if (toFile)
            target->remove();
        throw printerError("StartDoc", d->device);
    }

    d->target = std::move(target);
    d->toOutputFile = toFile;
    d->writer = std::move(writer);
    d->painter = std::move(painter);
    d->paper = paper;
    d->docName = DocName;
    d->printing = true;
    d->aborted = false;
    d->pageNumber = 1;
}

void TBXPrinter::NewPage()
{
    if (!d->printing)
        throw EOrvanto("Printer is not currently printing");
    d->writer->newPage();
    ++d->pageNumber;
}

void TBXPrinter::EndDoc()
{
    if (!d->printing)
        throw EOrvanto("Printer is not currently printing");
    finish(true);
}

void TBXPrinter::Abort()
{
    if (!d->printing)
        throw EOrvanto("Printer is not currently printing");
    d->aborted = true;
    finish(false);
}

// Closes the document and resets the printer before anything can fail, so that a refused job
// leaves the printer ready for the next document.
void TBXPrinter::finish(bool submit)
{
    // Ending the painter and destroying the writer completes the PDF, so both must come before the
    // flush below.
    d->painter->end();
    d->painter.reset();
    d->writer.reset();
    // The local keeps the file open, and a temporary one on disk, until this method returns, which
    // covers the call to submit.
    std::unique_ptr<QFile> target = std::move(d->target);
    const bool toFile = d->toOutputFile;
    const AnsiString docName = d->docName;
    d->printing = false;
    d->aborted = false;
    d->pageNumber = 0;
    d->toOutputFile = false;
    // A document for an output file had switched the paper to A4; the measurements now go back to
    // the sheet of the next queue document.
    d->paper = d->chosenSheet.value_or(d->queue.Paper);

    const bool written = target->flush() && target->error() == QFileDevice::NoError;
    if (toFile) {
        target->close();
        // The file stays only when it was both wanted and fully written. An aborted or incomplete
        // one is removed, and only the incomplete one is reported.
        if (submit && written)
            return;
        target->remove();
        if (submit)
            throw printerError("EndDoc", d->device);
        return;
    }
    if (!submit)
        return; // the temporary file goes with `target`
    if (!written)
        throw printerError("EndDoc", d->device);
    try {
        printQueues().submit(d->queue, target->fileName().toStdString(), docName, d->options);
    } catch (const EOrvanto& e) {
        throw printerError("EndDoc", d->device, e.what());
    }
}

void TBXPrinter::SetJobSettings(const TJobOptions& options, const TPaperLayout& sheet)
{
    if (d->printing)
        throw EOrvanto("Printing in progress");
    d->options = options;
    d->chosenSheet = sheet;
    // Set as well as chosenSheet so that PageWidth and the other measurements answer for the new
    // sheet before BeginDoc.
    d->paper = sheet;
}

const TJobOptions& TBXPrinter::JobOptions() const noexcept { return d->options; }
const std::optional<TPaperLayout>& TBXPrinter::ChosenSheet() const noexcept { return d->chosenSheet; }

bool TBXPrinter::Printing() const noexcept { return d->printing; }
bool TBXPrinter::Aborted() const noexcept { return d->aborted; }
int TBXPrinter::PageNumber() const noexcept { return d->pageNumber; }
const AnsiString& TBXPrinter::Device() const noexcept { return d->device; }
const AnsiString& TBXPrinter::Driver() const noexcept { return d->driver; }
const AnsiString& TBXPrinter::Port() const noexcept { return d->port; }
QPainter* TBXPrinter::Canvas() const noexcept { return d->painter.get(); }
QPaintDevice* TBXPrinter::PaintDevice() const noexcept { return d->writer.get(); }

int TBXPrinter::PageWidth() const noexcept
{
    // Subtracts in millimetres and rounds once: a 210 mm sheet with 5 mm margins leaves 200 mm,
    // which is 2362 pixels.
    return toPixels(d->paper.WidthMm - d->paper.LeftMm - d->paper.RightMm);
}

int TBXPrinter::PageHeight() const noexcept
{
    return toPixels(d->paper.HeightMm - d->paper.TopMm - d->paper.BottomMm);
}

int TBXPrinter::PhysicalWidth() const noexcept { return toPixels(d->paper.WidthMm); }
int TBXPrinter::PhysicalHeight() const noexcept { return toPixels(d->paper.HeightMm); }
int TBXPrinter::PhysicalOffsetX() const noexcept { return toPixels(d->paper.LeftMm); }
int TBXPrinter::PhysicalOffsetY() const noexcept { return toPixels(d->paper.TopMm); }

namespace {

struct CurrentPrinterState {
    AnsiString chosen;
    std::unique_ptr<TBXPrinter> printer;

    // At exit the printing system may already be gone: a document left open is dropped.
    ~CurrentPrinterState()
    {
        // Without this the printer's own destructor would call finish(true) and submit the
        // unfinished document.
        if (printer && printer->Printing())
            printer->Abort();
    }
};

CurrentPrinterState& current()
{
    static CurrentPrinterState state;
    return state;
}

AnsiString currentQueueName()
{
    auto& state = current();
    // An empty `chosen` means the default queue, which is asked for again on each call, so a
    // changed default is picked up.
    if (!state.chosen.empty())
        return state.chosen;
    AnsiString name = printQueues().defaultQueue();
    if (name.empty())
        throw EOrvanto("Nessuna stampante predefinita disponibile.");
    return name;
}

void refuseWhilePrinting()
{
    auto& state = current();
    // Replacing the current printer in mid-document would run its destructor, which submits what
    // has been drawn so far.
    if (state.printer && state.printer->Printing())
        throw EOrvanto("Printing in progress");
}

} // namespace

TBXPrinter& CurrentPrinter()
{
    auto& state = current();
    // The printer is kept once built. The reference returned is valid only until
    // SelectCurrentPrinter or BeginPrintDoc puts another one in its place.
    if (!state.printer)
        state.printer = std::make_unique<TBXPrinter>(currentQueueName());
    return *state.printer;
}

void SelectCurrentPrinter(const AnsiString& PrinterName)
{
    refuseWhilePrinting();
    auto& state = current();
    if (PrinterName.empty()) {
        state.chosen.clear();
        state.printer.reset();
        return;
    }
    // Built before the state is touched: an unknown queue throws here and the earlier choice
    // remains.
    auto printer = std::make_unique<TBXPrinter>(PrinterName);
    state.chosen = PrinterName;
    state.printer = std::move(printer);
}

void BeginPrintDoc(const AnsiString& Title, const AnsiString& OutputFile)
{
    refuseWhilePrinting();
    auto& state = current();
    if (orv::chars::trim(OutputFile, orv::chars::Blanks::LineBlanks).empty()) {
        // The old printer must still exist at this point, because its settings are copied to the
        // new one when both have the same queue name.
        auto printer = std::make_unique<TBXPrinter>(currentQueueName());
        // The settings applied to this queue stay for its next documents.
        if (state.printer && state.printer->ChosenSheet() && state.printer->Device() == printer->Device())
            printer->SetJobSettings(state.printer->JobOptions(), *state.printer->ChosenSheet());
        state.printer = std::move(printer);
    } else {
        state.printer = TBXPrinter::fileOnly();
    }
    state.printer->BeginDoc(Title, OutputFile);
}

void DrawBitmapOnDC(QPainter& DC, std::uint16_t X, std::uint16_t Y, std::uint16_t Width,
                    std::uint16_t Height, const QImage& Bitmap)
{
    if (Bitmap.isNull() || Width == 0 || Height == 0)
        return;
    DC.drawImage(QRect(X, Y, Width, Height), Bitmap);
}

// Remembers how many exceptions are already in flight, so that a guard created during stack
// unwinding does not mistake an older exception for one of its own scope.
AbortDocOnError::AbortDocOnError(TBXPrinter& printer) noexcept
    : m_printer(printer), m_exceptions(std::uncaught_exceptions())
{
}

AbortDocOnError::~AbortDocOnError()
{
    // With 0 at construction and 1 now, the scope is being left by an exception. The Printing
    // check matters when EndDoc itself threw: the document is closed by then, and Abort would
    // throw out of this destructor.
    if (std::uncaught_exceptions() > m_exceptions && m_printer.Printing())
        m_printer.Abort();
}

} // namespace orv::fax
