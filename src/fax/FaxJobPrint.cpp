#include "FaxJobPrint.h"

#include "Accounts.h"
#include "BFSMsg.h"
#include "BXPrinter.h"
#include "BXTiffLib.h"
#include "CoverPictures.h"
#include "CoverRender.h"
#include "FaxAttach.h"
#include "MessageRow.h"
#include "MsgFaxPages.h"
#include "MySqlLayer.h"
#include "PrinterPaperBins.h"
#include "TextChars.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::fax {

namespace {

// --- Report lay-out, in tenths of a millimetre ---------------------------------------------------

constexpr std::int32_t textHeight = 50;
constexpr std::int32_t textWidth = 750;
constexpr std::int32_t rowStep = 100;
constexpr std::int32_t attachmentStep = 50;
constexpr std::int32_t titleTop = 300;
constexpr std::int32_t firstRowTop = 500;
constexpr std::int32_t labelLeft = 400;
constexpr std::int32_t valueLeft = 800;
constexpr std::int32_t upperLineTop = 200;
constexpr std::int32_t lineLeft = 200;
constexpr std::int32_t lineRight = 1850;
constexpr std::int32_t linePen = 2;
constexpr std::int32_t belowResult = 150;
constexpr std::int32_t belowLowerLine = 150;
constexpr std::int32_t thumbnailGap = 30;
constexpr std::size_t maxThumbnails = 3;
// No sheet is a metre long: attachment names laid out further down would never be seen, and a
// damaged block list could otherwise ask for hundreds of thousands of elements.
constexpr std::int32_t lowestNameTop = 10000;

TCampoMF text(std::int32_t top, std::int32_t left, AnsiString value, std::uint8_t style)
{
    TCampoMF e;
    e.Tipo = 'T';
    e.Top = top;
    e.Left = left;
    e.Height = top + textHeight;
    e.Width = left + textWidth;
    e.Font = TRprFont{"Arial", 12, style};
    e.Color = 0;
    e.Align = 'L';
    e.WordWrap = ' ';
    e.Valore = std::move(value);
    return e;
}

TCampoMF line(std::int32_t top)
{
    TCampoMF e;
    e.Tipo = 'O';
    e.Top = top;
    e.Left = lineLeft;
    e.Height = top;
    e.Width = lineRight;
    e.Font.Size = linePen;
    e.Color = 0;
    return e;
}

// The picture's height for `width`, in the page's own proportions: the aspect corrects the
// bitmap's vertical axis, which is the page's horizontal one when the page is turned a quarter.
std::int32_t thumbnailHeight(const TFaxReportPage& page, std::int32_t width)
{
    const double aspect = std::isfinite(page.Aspect) && page.Aspect > 0 ? page.Aspect : 1.0;
    const bool quarterTurn = (((page.Rotation % 4) + 4) % 4) % 2 == 1;
    const double factor = quarterTurn ? 1.0 / aspect : aspect;
    const double height = width * (static_cast<double>(page.Bitmap.height()) / page.Bitmap.width()) * factor;
    // Round half to even, as the page sizes on screen always were; a damaged page's absurd ratio
    // stays a number the lay-out can carry.
    return static_cast<std::int32_t>(std::nearbyint(std::clamp(height, 0.0, 1.0e6)));
}

// --- Printing a job ------------------------------------------------------------------------------

// The message row a job prints from; false when the message no longer exists.
bool readMessage(TMySQLClient* conn, std::int32_t id, TBFSMsg& msg)
{
    auto shown = orv::store::readShownMessage(conn, id);
    if (!shown)
        return false;
    msg = std::move(shown->Msg);
    return true;
}

void deleteRow(TMySQLClient* conn, const TArCodaFaxEle& row)
{
    BXMySQLQuery(conn, "DELETE FROM CodaFax WHERE ID = " + sqlInt(row.ID));
}

// Marks every row of the fax (kinds 'F', 'N', 'C') or of its report in the row's state: a fax
// queued twice (for two terminals, or by hand and by a rule) is printed once. A row of a kind
// the queue does not know is marked by itself, so that it is not printed again at every pass.
bool isFaxKind(char tipo)
{
    return tipo == 'F' || tipo == 'N' || tipo == 'C';
}

void markPrinted(TMySQLClient* conn, TArCodaFaxEle& row, std::int32_t pages)
{
    const bool faxKind = isFaxKind(row.Tipo);
    SetCodaFaxStampato(conn, row.IDMsg, faxKind ? 'F' : 'R', row.Stato, pages);
    if (!faxKind && row.Tipo != 'R')
        BXMySQLQuery(conn, "UPDATE CodaFax SET Stampato = 'S', NumPages = " + sqlInt(pages) + " WHERE ID = " + sqlInt(row.ID));
    row.Stampato = true;
    row.NumPages = pages;
}

// Makes `params`' queue the current printer with its copies, paper, tray, sides and orientation.
// A queue that cannot tell what it offers prints with its own defaults.
void makeCurrent(const TParamsStampante& params)
{
    SelectCurrentPrinter(params.NomeStampante);
    TParamsStampante settled = params;
    (void)LoadPrinterPaperBins(settled, nullptr, TApplyParams::Yes);
}

struct LoadedFax {
    TBFSMsg msg;
    TBXTiffImg document;
    TBXTiffImg cover;
    TArFaxPages pages;
};

// Pages First..Last (from 1) of the fax all decode.
bool pagesDecode(const LoadedFax& fax, int first, int last)
{
    QImage page;
    for (int p = first; p <= last; ++p) {
        int width = 0;
        int height = 0;
        double aspect = 1.0;
        if (!RenderFaxPage(fax.document, fax.cover, fax.pages, p - 1, page, nullptr, width, height, aspect))
            return false;
    }
    return true;
}

TJobResult printFaxPages(TMySQLClient* conn, TArCodaFaxEle& row, const TParamsStampante& printer, LoadedFax& fax,
                         const AnsiString& outputFile)
{
    // A part the message names but that cannot be read is a fax not yet stored or damaged: it
    // waits in the queue rather than being marked printed without its pages.
    const bool needsCover = row.Tipo != 'N' && fax.msg.IDFaxCover > 0;
    const bool needsDocument = row.Tipo != 'C' && fax.msg.IDFax > 0;
    if ((needsCover && fax.msg.CoverPages == 0) || (needsDocument && fax.msg.FaxPages == 0))
        return {TJobOutcome::NotPrinted, faxPagesUnavailable};

    int first = 1;
    int last = fax.msg.CoverPages + fax.msg.FaxPages;
    if (row.Tipo == 'C')
        last = fax.msg.CoverPages;
    else if (row.Tipo == 'N')
        first = fax.msg.CoverPages + 1;
    if (!pagesDecode(fax, first, last))
        return {TJobOutcome::NotPrinted, faxPagesUnavailable};

    const int kept = std::max(0, last - first + 1);
    if (kept > 0) {
        if (outputFile.empty())
            makeCurrent(printer);
        QImage work;
        PrintFaxPages(fax.document, fax.cover, fax.pages, work, first, last, outputFile);
    }
    markPrinted(conn, row, kept);
    return {TJobOutcome::Printed, {}};
}

TJobResult printReport(TMySQLClient* conn, TArCodaFaxEle& row, const TParamsStampante& printer, LoadedFax& fax,
                       const AnsiString& outputFile)
{
    TFaxReportData data;
    data.Job = row;
    data.MsgFrom = fax.msg.MsgFrom;
    data.MsgTo = fax.msg.MsgTo;
    data.DTRxTx = fax.msg.DTRxTx;
    data.DTCreato = fax.msg.DTCreato;
    data.Attachments = fax.msg.Attachments;
    for (const int index : FaxReportPageIndexes(fax.msg.CoverPages, fax.msg.FaxPages)) {
        TFaxReportPage& page = data.Pages.emplace_back();
        int width = 0;
        int height = 0;
        // A page that does not render leaves its place empty (a null bitmap).
        (void)RenderFaxPage(fax.document, fax.cover, fax.pages, index, page.Bitmap, nullptr, width, height,
                            page.Aspect);
        page.Rotation = static_cast<std::size_t>(index) < fax.pages.size()
            ? fax.pages[static_cast<std::size_t>(index)].Rotation
            : 0;
    }
    const TRprMetaFile report{BuildFaxReport(data)};
    if (outputFile.empty())
        makeCurrent(printer);
    (void)PrintCoverPages(faxReportDocumentName, report, outputFile);
    markPrinted(conn, row, fax.msg.CoverPages + fax.msg.FaxPages);
    return {TJobOutcome::Printed, {}};
}

} // namespace

std::vector<int> FaxReportPageIndexes(int CoverPages, int DocumentPages)
{
    CoverPages = std::max(0, CoverPages);
    DocumentPages = std::max(0, DocumentPages);
    std::vector<int> indexes;
    if (CoverPages > 0)
        indexes.push_back(0);
    if (DocumentPages > 0)
        indexes.push_back(CoverPages);
    if (DocumentPages > 1)
        indexes.push_back(CoverPages + DocumentPages - 1);
    return indexes;
}

TPageMF BuildFaxReport(const TFaxReportData& Data)
{
    const bool received = Data.Job.Stato == 'R';
    const bool failed = Data.Job.Stato == 'F';
    TPageMF page;
    page.push_back(line(upperLineTop));
    page.push_back(text(titleTop, valueLeft, received ? "RAPPORTO RICEZIONE FAX" : "RAPPORTO INVIO FAX",
                        fsBold | fsUnderline));

    std::int32_t top = firstRowTop;
    const auto row = [&](const char* label, AnsiString value) {
        page.push_back(text(top, labelLeft, label, fsBold));
        page.push_back(text(top, valueLeft, std::move(value), 0));
        top += rowStep;
    };
    row(received ? "MITTENTE:" : "LINEA:", Data.MsgFrom);
    row("DESTINATARIO:", Data.MsgTo);
    row("PAGINE:", std::to_string(Data.Job.NumPages));
    row(received ? "ORA RICEZIONE:" : "ORA INVIO:", failed ? Data.DTCreato : Data.DTRxTx);
    if (!Data.Job.DurataInvio.empty())
        row("DURATA INVIO:", Data.Job.DurataInvio);
    if (failed && !Data.Job.JobErrMsg.empty())
        row("ERRORE:", FaxErrorText(Data.Job.JobErrMsg));

    const TArFaxAttach attachments = FaxAttachFromText(Data.Attachments);
    if (!attachments.empty()) {
        page.push_back(text(top, labelLeft, "ALLEGATI:", fsBold));
        std::int32_t nameTop = top;
        for (const TFaxAttach& a : attachments) {
            if (nameTop > lowestNameTop)
                break;
            page.push_back(text(nameTop, valueLeft, a.FileName, 0));
            nameTop += attachmentStep;
        }
        const auto rows = static_cast<std::int64_t>((attachments.size() + 1) / 2);
        top = static_cast<std::int32_t>(std::min<std::int64_t>(top + rows * rowStep, lowestNameTop + rowStep));
    }

    page.push_back(text(top, labelLeft, "RISULTATO:", fsBold));
    page.push_back(text(top, valueLeft, failed ? "FALLITO" : "OK", fsBold | fsItalic));
    const std::int32_t lowerLineTop = top + belowResult;
    page.push_back(line(lowerLineTop));

    const std::size_t places = std::min(Data.Pages.size(), maxThumbnails);
    if (places == 0)
        return page;
    const std::int32_t width = places == 3 ? 600 : 900;
    std::int32_t left = places == 1 ? 600 : places == 2 ? 150 : 120;
    const std::int32_t thumbnailTop = lowerLineTop + belowLowerLine;
    for (std::size_t i = 0; i < places; ++i, left += width + thumbnailGap) {
        const TFaxReportPage& p = Data.Pages[i];
        if (p.Bitmap.isNull() || p.Bitmap.width() <= 0)
            continue;
        TCampoMF e;
        e.Tipo = 'G';
        e.Top = thumbnailTop;
        e.Left = left;
        e.Height = thumbnailTop + thumbnailHeight(p, width);
        e.Width = left + width;
        e.Valore = SaveGraphicToString(p.Bitmap);
        page.push_back(std::move(e));
    }
    return page;
}

TJobResult StampaJobCodaFax(TMySQLClient* conn, TArCodaFaxEle& Row, const TParamsStampante& Printer, TJobCleanup Cleanup,
                            const AnsiString& OutputFile)
{
    const bool report = Row.Tipo == 'R';
    const bool failedFax = !report && Row.Stato == 'F';
    // A failed fax has no pages worth printing; its report still prints.
    if (failedFax && Cleanup.DeleteFailed) {
        deleteRow(conn, Row);
        return {TJobOutcome::Deleted, {}};
    }

    LoadedFax fax;
    if (!readMessage(conn, Row.IDMsg, fax.msg)) {
        if (!Cleanup.DeleteOrphans)
            return {TJobOutcome::Skipped, {}};
        deleteRow(conn, Row);
        return {TJobOutcome::Deleted, {}};
    }
    if (failedFax)
        return {TJobOutcome::NotPrinted, "Invio del fax non riuscito: si può stampare solo il rapporto."};

    LoadMsgFaxTIFF(conn, fax.msg, fax.document, fax.cover, fax.pages);
    const AnsiString file = orv::chars::trim(OutputFile);
    return report ? printReport(conn, Row, Printer, fax, file) : printFaxPages(conn, Row, Printer, fax, file);
}

} // namespace orv::fax
