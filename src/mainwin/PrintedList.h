#pragma once

// The printed list of a search result, without widgets: the printed rows read for the result's
// messages, and the report's layout as pages of positioned texts and rules, drawn the same way on
// the preview and on the printer.

#include "Errors.h"
#include "MsgListModel.h"

#include <QFont>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

class QPainter;
class TMySQLClient;

namespace orv::mainwin {

// One printed message: the report prints all of them but the creation date.
struct TPrintedRow {
    AnsiString Kind;          // "bozza e-mail", "fax", "e-mail", "SMS", "bozza SMS"
    AnsiString Attachments;   // "Sì" or empty
    AnsiString DTRxTx;
    AnsiString DTCreato;
    AnsiString From;
    AnsiString To;
    AnsiString Subject;
    AnsiString State;         // "fallito", "ricevuto", "inviato" or empty
};

[[nodiscard]] const char* PrintedKindText(char msgTipo) noexcept;
[[nodiscard]] const char* PrintedStateText(char recvdSent) noexcept;

// Called with the share of rows read so far (0 to 100).
using TPrintedRowsProgress = std::function<void(int percent)>;

// The printed rows of `rows` in their order, read a chunk of messages per statement in `orderText`
// (the result's own order). Messages deleted meanwhile and messages the user may not read give no
// row. The rows of `rows` that are read get their attributes loaded, as when the list shows them.
[[nodiscard]] std::vector<TPrintedRow> ReadPrintedRows(TMySQLClient* conn, TArIDMsg& rows, std::string_view orderText,
                                                       const TPrintedRowsProgress& progress = {});

// --- Layout -------------------------------------------------------------------------------------

// A sheet in device units (dots of `Dpi` per inch), portrait.
struct TReportSheet {
    double Width = 0;
    double Height = 0;
    double Dpi = 300;
    [[nodiscard]] double mm(double millimetres) const noexcept { return millimetres * Dpi / 25.4; }
};
// A4 portrait at `dpi`.
[[nodiscard]] TReportSheet A4Sheet(double dpi);

enum class TReportFont { Title, ColumnTitle, Detail };

// One line of text, its baseline's left end at `Origin`.
struct TPlacedText {
    QPointF Origin;
    QString Text;
    TReportFont Font = TReportFont::Detail;
};

struct TReportPage {
    std::vector<TPlacedText> Texts;
    std::vector<QLineF> Rules;
};

struct TReportLayout {
    TReportSheet Sheet;
    std::vector<TReportPage> Pages;   // at least one, also for an empty list
    // Where the page number's text ends on the right, at the title's baseline.
    QPointF PageNumberRight;
};

// The fonts of the report for a sheet: "Arial" laid out by its metric twin Liberation Sans.
[[nodiscard]] QFont ReportFont(TReportFont kind, const TReportSheet& sheet);

// The whole report for `rows` on `sheet`: A4 margins of 12.7 mm; each page has its header (title,
// column titles) and as many detail bands as fit; a band is never split across pages, and a band
// taller than a page is cut at its foot with "…". Texts are word-wrapped in their columns and
// control characters show as blanks.
[[nodiscard]] TReportLayout LayoutMessageList(const std::vector<TPrintedRow>& rows, const TReportSheet& sheet);

// The page header's number text: "Pag. " + page + " di " + count.
[[nodiscard]] QString PageHeaderBand1BeforePrint(int page, int pageCount);

// Draws page `index` (from 0) of `layout` with `painter` in sheet units (the caller scales for the
// device); the page number text is computed with the layout's page count.
void DrawReportPage(QPainter& painter, const TReportLayout& layout, int index);

// Prints pages firstPage..lastPage (from 1, clamped to the report) on the process's current printer,
// or writes them as PDF into `outputFile` when it is not empty. `layout` serves when the printer's
// sheet is the one it was made for; otherwise `rows` are laid out again for the printer's sheet.
// The document is titled "Elenco messaggi". Raises the printer's texts when there is no queue, the
// job is refused or the file cannot be written; nothing half-printed is left behind.
void PrintMessageList(const std::vector<TPrintedRow>& rows, const TReportLayout& layout, int firstPage,
                      int lastPage, const AnsiString& outputFile);

} // namespace orv::mainwin
