#pragma once

#include "CoverPages.h"
#include "Errors.h"
#include "PrintQueueRows.h"
#include "PrinterParams.h"

#include <QImage>

#include <vector>

class TMySQLClient;

// One job of the fax print queue printed: the fax pages it asks for, or the one-page send or
// receive report, on the printer the caller chooses; then the row is marked printed.
namespace orv::fax {

// --- The fax report -------------------------------------------------------------------------------

// The title of report documents.
inline constexpr const char* faxReportDocumentName = "OrvantoRapportoFax";

// One thumbnail place of a report: the page as RenderFaxPage gives it (null when it did not
// render, which leaves the place empty), its aspect ratio and its quarter turns.
struct TFaxReportPage {
    QImage Bitmap;
    double Aspect = 1.0;
    int Rotation = 0;
};

// What a report shows.
struct TFaxReportData {
    // The queue row: its state says send or receive and failed or not; its NumPages, DurataInvio
    // and JobErrMsg are shown.
    TArCodaFaxEle Job;
    // The message's line or sender, destination, and times as "dd-mm-yyyy hh:nn:ss".
    AnsiString MsgFrom;
    AnsiString MsgTo;
    AnsiString DTRxTx;
    AnsiString DTCreato;
    // The message's Attachments: the 272-byte document blocks.
    AnsiString Attachments;
    // At most three, in the order FaxReportPageIndexes gives; more are ignored.
    std::vector<TFaxReportPage> Pages;
};

// The pages (from 0, cover pages first) a report shows as thumbnails: the first cover page, the
// first document page and the last page, each when there is one to show.
[[nodiscard]] std::vector<int> FaxReportPageIndexes(int CoverPages, int DocumentPages);

// The report as one laid-out page of cover elements (bottom and right edges in Height and Width,
// tenths of a millimetre): the title, label and value rows, two frame lines and the thumbnails.
[[nodiscard]] TPageMF BuildFaxReport(const TFaxReportData& Data);

// --- Printing a job -------------------------------------------------------------------------------

// What happens to rows that are not printed. The queue window passes neither; the spooler both,
// as it would otherwise read such a row again at every pass.
struct TJobCleanup {
    // A failed fax job (not a report) is deleted instead of being kept.
    bool DeleteFailed = false;
    // A row whose message no longer exists is deleted instead of being skipped.
    bool DeleteOrphans = false;
};

enum class TJobOutcome {
    Printed,    // on the queue; the row is marked printed
    Skipped,    // the message no longer exists; the row is as it was
    Deleted,    // the row was removed from the queue
    NotPrinted, // the row is as it was; Reason says why
};

struct TJobResult {
    TJobOutcome Outcome = TJobOutcome::NotPrinted;
    AnsiString Reason;
};

// Why a fax job with pages that cannot be read stays in the queue.
inline constexpr const char* faxPagesUnavailable = "Impossibile stampare il fax: pagine non disponibili o danneggiate.";

// Prints queue row `Row` on `Printer` (made the current printer first, its parameters applied), or
// into `OutputFile` (PDF, no queue needed) when one is given: a
// report (kind 'R') as the document "OrvantoRapportoFax"; for any other kind of a job that did not
// fail, the fax pages ('C' the cover pages, 'N' the pages after them, other letters all) one sheet
// each. Once the document is on the queue, `Row` and every row of its fax (kinds 'F', 'N', 'C') or
// of its report in the same state (SetCodaFaxStampato) get Stampato and the number of pages (the
// pages printed; for a report, the pages the fax has). A fax job whose pages
// are missing or damaged is not printed and stays as it was. Printing and database errors raise,
// leaving the row untouched.
[[nodiscard]] TJobResult StampaJobCodaFax(TMySQLClient* conn, TArCodaFaxEle& Row, const TParamsStampante& Printer,
                                          TJobCleanup Cleanup, const AnsiString& OutputFile = {});

} // namespace orv::fax
