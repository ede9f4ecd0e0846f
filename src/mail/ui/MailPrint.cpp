#include "MailPrint.h"

#include "BFSMsg.h"
#include "BXDialogs.h"
#include "BXPrinter.h"
#include "HourglassCursor.h"
#include "HtmlEditControl.h"
#include "MailHeaderHtml.h"
#include "Paths.h"
#include "PrintQueues.h"
#include "TextQt.h"

#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>

namespace {

const char* const jobTitle = "Orvanto - E-mail";
const char* const cannotPrint = "Impossibile stampare il messaggio.";

// Hides the print control however printing ends.
class HideOnExit {
public:
    explicit HideOnExit(QWidget& widget) : m_widget(widget) {}
    ~HideOnExit() { m_widget.hide(); }
    HideOnExit(const HideOnExit&) = delete;
    HideOnExit& operator=(const HideOnExit&) = delete;

private:
    QWidget& m_widget;
};

// The document to print. The header's values are Windows-1252 like every stored field, the body is
// taken from the control as Unicode: putting both through the message's charset would garble the
// accented letters of the header in a UTF-8 message.
QString printDocument(TMySQLClient* conn, const TBFSMsg& msg, std::int32_t folderID,
                      orv::htmledit::HtmlEditControl& control)
{
    AnsiString header = BuildMailHeaderHTML(conn, msg, folderID, {});
    const AnsiString bodyEnd = "</BODY>";
    if (header.size() >= bodyEnd.size() && header.compare(header.size() - bodyEnd.size(), bodyEnd.size(), bodyEnd) == 0)
        header.resize(header.size() - bodyEnd.size());
    return QStringLiteral("<HTML>") + orv::text::fromWin1252(header) + control.bodyHtml() +
           QStringLiteral("</BODY></HTML>");
}

// The page an e-mail is laid out on: the sheet, with a margin of at least 15 mm on each side, wider
// where the device cannot print that close to the edge.
QPageLayout mailPage(const orv::fax::TPaperLayout& sheet)
{
    constexpr double leastMarginMm = 15.0;
    return QPageLayout(QPageSize(QSizeF(sheet.WidthMm, sheet.HeightMm), QPageSize::Millimeter),
                       QPageLayout::Portrait,
                       QMarginsF(std::max(sheet.LeftMm, leastMarginMm), std::max(sheet.TopMm, leastMarginMm),
                                 std::max(sheet.RightMm, leastMarginMm), std::max(sheet.BottomMm, leastMarginMm)),
                       QPageLayout::Millimeter);
}

void printToFile(orv::htmledit::HtmlEditControl& printControl, const QString& fileName)
{
    if (!printControl.printToPdf(fileName, mailPage(orv::fax::a4Paper())))
        throw EOrvanto(AnsiString(cannotPrint) + "\r\nIl file \"" + orv::text::toWin1252(fileName) +
                       "\" non è stato scritto.");
}

void printToQueue(orv::htmledit::HtmlEditControl& printControl, const QPrinter& chosen)
{
    // An empty name is the default queue; the choice stays the process's current printer.
    orv::fax::SelectCurrentPrinter(orv::text::toWin1252(chosen.printerName()));
    orv::fax::TBXPrinter& printer = orv::fax::CurrentPrinter();
    const AnsiString queueName = printer.Device();
    const auto queue = orv::fax::printQueues().find(queueName);
    if (!queue)
        throw EOrvanto(AnsiString(cannotPrint) + "\r\nLa stampante \"" + queueName + "\" non esiste più.");
    orv::fax::TJobOptions options = printer.JobOptions();
    options.Copies = std::max(1, chosen.copyCount());

    const auto pattern = orv::paths::privateTempFolder() / "OrvantoPrint-XXXXXX.pdf";
    QTemporaryFile spool(QString::fromStdString(pattern.string()));
    if (!spool.open())
        throw EOrvanto(AnsiString(cannotPrint) + "\r\nNon è stato possibile creare il file di stampa.");
    spool.close(); // the name stays ours until `spool` goes; the control writes the PDF there
    // The queue's own sheet and unprintable edges, or the sheet chosen for this printer.
    const orv::fax::TPaperLayout sheet = printer.ChosenSheet().value_or(queue->Paper);
    if (!printControl.printToPdf(spool.fileName(), mailPage(sheet)))
        throw EOrvanto(AnsiString(cannotPrint) + "\r\nIl documento da stampare non è stato creato.");
    try {
        orv::fax::printQueues().submit(*queue, spool.fileName().toStdString(), jobTitle, options);
    } catch (const EOrvanto& e) {
        throw EOrvanto(AnsiString(cannotPrint) + "\r\nLa stampante \"" + queueName + "\" ha rifiutato il lavoro.\r\n" +
                       e.what());
    }
}

} // namespace

bool PrintEMail(TMySQLClient* conn, const TBFSMsg& msg, std::int32_t folderID, orv::htmledit::HtmlEditControl& control,
                orv::htmledit::HtmlEditControl& printControl, TBXPrintDialog& dialog)
{
    const HideOnExit hide(printControl);
    {
        const HourglassCursor busy;
        if (!printControl.loadHtml(printDocument(conn, msg, folderID, control)))
            throw EOrvanto(AnsiString(cannotPrint) + "\r\nIl testo non è stato preparato in tempo per la stampa.");
    }
    if (!dialog.Execute())
        return false;

    const QPrinter& chosen = dialog.Printer();
    const HourglassCursor busy;
    if (!chosen.outputFileName().trimmed().isEmpty())
        printToFile(printControl, chosen.outputFileName());
    else
        printToQueue(printControl, chosen);
    return true;
}
