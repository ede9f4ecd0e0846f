/*
 * Turns a list of messages into a printed report: rows are read from the database as plain texts,
 * laid out into pages of positioned texts and rules, then painted. LayoutMessageList measures
 * everything in the device units of one sheet, so its result holds only for that size and
 * resolution. DrawReportPage paints a finished page on the painter it is given and adds the page
 * number. PrintMessageList reuses the caller's layout when the printer's sheet matches it and lays
 * the rows out again when it does not.
 */
#include "PrintedList.h"

#include "BXPrinter.h"
#include "CurrentUser.h"
#include "TextQt.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace orv::mainwin {

namespace {

// Messages per statement: a few kilobytes of IDs, well below any packet limit.
constexpr int readChunk = 500;

// In millimetres; LayoutMessageList and DrawReportPage convert them through the sheet, so the list
// keeps its physical size at any resolution.
constexpr double marginMm = 12.7;
constexpr double columnGapMm = 2.0;
constexpr double kindColumnMm = 22.0;
constexpr double dateColumnMm = 33.0;
constexpr double bandPadMm = 0.8;
constexpr double ruleWidthMm = 0.2;

const QChar ellipsis(0x2026);

// Texts of other workstations may hold any byte: controls (line breaks too) print as blanks.
QString printable(const AnsiString& text)
{
    QString out = text::fromWin1252(text);
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return out;
}

// The lines `text` takes in `width`: broken at word boundaries, or anywhere in a word wider than the
// column. An empty text takes one empty line.
QStringList wrapText(const QString& text, const QFont& font, const QFontMetricsF& metrics, double width)
{
    // A text that fits skips the costlier text layout; an empty one has no width and so leaves
    // here as its one empty line.
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's range is read, since it decides how many
        // characters the line takes.
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && part.back().isSpace())
            part.chop(1);
        lines.push_back(part);
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.push_back(QString());
    return lines;
}

// Keeps the first `count` lines, the last one ending in "…" within `width`.
void cutLines(QStringList& lines, qsizetype count, const QFontMetricsF& metrics, double width)
{
    if (lines.size() <= count)
        return;
    // At least one line is kept, so that back() has something to refer to.
    lines.resize(std::max<qsizetype>(count, 1));
    QString& last = lines.back();
    // Characters go one by one until the ellipsis fits too; in a very narrow column only the
    // ellipsis remains.
    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
        last.chop(1);
    last += ellipsis;
}

struct Column {
    double X;
    double Width;
};

// The lines of one column's texts, each distinct text wrapped once: the rows of a list repeat most
// of theirs (kinds, states, a few senders and recipients), and measuring a text is the layout's
// costly part. Bounded, since a column of distinct texts (subjects) would only fill it.
class ColumnWraps {
public:
    // The font and metrics are kept by reference and must outlive the object; in LayoutMessageList
    // they are locals declared before the caches.
    ColumnWraps(const QFont& font, const QFontMetricsF& metrics, double width)
        : m_font(font), m_metrics(metrics), m_width(width)
    {
    }

    // The reference holds only until a later call empties the map, which is why LayoutMessageList
    // copies the lines into its cells.
    [[nodiscard]] const QStringList& lines(const AnsiString& text)
    {
        if (const auto it = m_lines.find(text); it != m_lines.end())
            return it->second;
        // A full cache is emptied at once, as the map keeps no order of age. This comes before the
        // insertion so that the entry returned survives.
        if (m_lines.size() >= maxTexts)
            m_lines.clear();
        return m_lines.emplace(text, wrapText(printable(text), m_font, m_metrics, m_width)).first->second;
    }

private:
    static constexpr std::size_t maxTexts = 4096;
    const QFont& m_font;
    const QFontMetricsF& m_metrics;
    double m_width;
    std::unordered_map<AnsiString, QStringList> m_lines;
};

} // namespace

const char* PrintedKindText(char msgTipo) noexcept
{
    switch (msgTipo) {
    case 'B': return "bozza e-mail";
    case 'F': return "fax";
    case 'P': return "e-mail";
    case 'S': return "SMS";
    case 'U': return "bozza SMS";
    default: return "";
    }
}

const char* PrintedStateText(char recvdSent) noexcept
{
    switch (recvdSent) {
    case 'F': return "fallito";
    case 'R': return "ricevuto";
    case 'S': return "inviato";
    default: return "";
    }
}

std::vector<TPrintedRow> ReadPrintedRows(TMySQLClient* conn, TArIDMsg& rows, std::string_view orderText,
                                         const TPrintedRowsProgress& progress)
{
    std::vector<TPrintedRow> out;
    out.reserve(rows.size());
    const int count = static_cast<int>(rows.size());
    if (progress)
        progress(0);
    // Row numbers start at 1 and both ends are included: 1200 rows are read as 1-500, 501-1000 and
    // 1001-1200. An empty list does not enter the loop, so the division by `count` below cannot
    // meet 0.
    for (int first = 1; first <= count; first += readChunk) {
        const int last = std::min(count, first + readChunk - 1);
        LoadMsgListPageRows(conn, first, last, orderText, false, CurrUserHasPermRows, rows,
                            [&](int row, const TMsgListRowTexts& texts) {
                                if (texts.State != TMsgListCells::TState::Filled)
                                    return;   // gone meanwhile, or not the user's to read
                                const TArIDMsgEle& ele = rows[static_cast<std::size_t>(row - 1)];
                                // Added only after the state check, so the result may be shorter
                                // than `rows` but has no blank entries for skipped messages.
                                TPrintedRow& p = out.emplace_back();
                                p.Kind = PrintedKindText(ele.MsgTipo);
                                if (ele.HasAttachments)
                                    p.Attachments = "Sì";
                                p.DTRxTx = texts.Text[MsgListCol::DTRxTx];
                                p.DTCreato = texts.Text[MsgListCol::DTCreato];
                                p.From = texts.Text[MsgListCol::From];
                                p.To = texts.Text[MsgListCol::To];
                                p.Subject = texts.Text[MsgListCol::Subject];
                                p.State = PrintedStateText(texts.RecvdSent);
                            });
        // For 1200 rows this reports 41, 83 and 100. The wider type keeps last * 100 from
        // overflowing an int beyond some 21 million rows.
        if (progress)
            progress(static_cast<int>(static_cast<long long>(last) * 100 / count));
    }
    return out;
}

TReportSheet A4Sheet(double dpi)
{
    TReportSheet sheet;
    sheet.Dpi = dpi;
    sheet.Width = sheet.mm(210);
    sheet.Height = sheet.mm(297);
    return sheet;
}

QFont ReportFont(TReportFont kind, const TReportSheet& sheet)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Unhinted outlines lay out the same on the printer, in the PDF and in the preview.
    font.setHintingPreference(QFont::PreferNoHinting);
    const double points = kind == TReportFont::Title ? 12 : 8;
    // An inch has 72 points: at 600 dpi, 8 points give 66.67 and so 67 pixels, and 12 give 100. A
    // pixel size ties the font to the sheet's resolution rather than to that of the device painted
    // on. Qt wants a size above 0, hence the floor of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * sheet.Dpi / 72.0))));
    font.setBold(kind != TReportFont::Detail);
    return font;
}

// Each message becomes a band of two blocks: kind, date, sender and recipient, then attachments,
// state and subject below them. Bands are stacked down the page and a band is not split between
// pages.
TReportLayout LayoutMessageList(const std::vector<TPrintedRow>& rows, const TReportSheet& sheet)
{
    TReportLayout layout;
    layout.Sheet = sheet;

    const QFont titleFont = ReportFont(TReportFont::Title, sheet);
    const QFont headFont = ReportFont(TReportFont::ColumnTitle, sheet);
    const QFont detailFont = ReportFont(TReportFont::Detail, sheet);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF headMetrics(headFont);
    const QFontMetricsF detailMetrics(detailFont);

    const double left = sheet.mm(marginMm);
    const double right = sheet.Width - sheet.mm(marginMm);
    const double top = sheet.mm(marginMm);
    const double bottom = sheet.Height - sheet.mm(marginMm);
    const double gap = sheet.mm(columnGapMm);
    const double pad = sheet.mm(bandPadMm);
    const Column kindCol{left, sheet.mm(kindColumnMm)};
    const Column dateCol{kindCol.X + kindCol.Width + gap, sheet.mm(dateColumnMm)};
    // Sender and recipient share what the fixed columns leave: on A4, 184.6 mm between the margins
    // less 57 for kind, date and their gap, less two gaps of 2, is 123.6, or 61.8 each. The floor
    // of 1 keeps the width positive on a very narrow sheet.
    const double partyWidth = std::max(1.0, (right - dateCol.X - dateCol.Width - 2 * gap) / 2);
    const Column fromCol{dateCol.X + dateCol.Width + gap, partyWidth};
    const Column toCol{fromCol.X + partyWidth + gap, partyWidth};
    const Column subjectCol{fromCol.X, right - fromCol.X};

    // Page header: the title centred with the page number on its right, the column titles below.
    const double titleBaseline = top + titleMetrics.ascent();
    const QString title = QStringLiteral("Elenco messaggi");
    const double headLine = headMetrics.lineSpacing();
    const double headTop = top + titleMetrics.lineSpacing() + sheet.mm(2);
    std::vector<TPlacedText> header;
    header.push_back({QPointF((left + right - titleMetrics.horizontalAdvance(title)) / 2, titleBaseline), title,
                      TReportFont::Title});
    const auto headText = [&](const Column& col, int line, const QString& text) {
        header.push_back({QPointF(col.X, headTop + line * headLine + headMetrics.ascent()), text,
                          TReportFont::ColumnTitle});
    };
    headText(kindCol, 0, QStringLiteral("Tipo"));
    headText(dateCol, 0, QStringLiteral("Ricezione/Invio"));
    headText(fromCol, 0, QStringLiteral("Da"));
    headText(toCol, 0, QStringLiteral("A"));
    headText(kindCol, 1, QStringLiteral("Allegati"));
    headText(dateCol, 1, QStringLiteral("Stato"));
    headText(subjectCol, 1, QStringLiteral("Oggetto/Descrizione"));
    // Only the place where the number ends is fixed here: the page count is not known until the
    // last band is placed, so DrawReportPage writes the text.
    layout.PageNumberRight = QPointF(right, titleBaseline);
    const double bodyTop = headTop + 2 * headLine + sheet.mm(1);
    const double bodyHeight = bottom - bodyTop;

    const auto newPage = [&] {
        TReportPage& page = layout.Pages.emplace_back();
        page.Texts = header;
        return bodyTop;
    };
    // The first page is opened before any row is looked at, so an empty list still gives one page
    // with the headings.
    double y = newPage();

    const double line = detailMetrics.lineSpacing();
    // At most this many lines of text fit in one band on a page.
    const auto maxLines = std::max<qsizetype>(2, static_cast<qsizetype>((bodyHeight - 2 * pad) / line));
    struct Cell {
        const Column* Col;
        QStringList Lines;
    };
    const auto wraps = [&](const Column& col) { return ColumnWraps(detailFont, detailMetrics, col.Width); };
    std::array<ColumnWraps, 4> firstWraps{wraps(kindCol), wraps(dateCol), wraps(fromCol), wraps(toCol)};
    std::array<ColumnWraps, 3> secondWraps{wraps(kindCol), wraps(dateCol), wraps(subjectCol)};
    for (const TPrintedRow& row : rows) {
        std::array<Cell, 4> first{{{&kindCol, {}}, {&dateCol, {}}, {&fromCol, {}}, {&toCol, {}}}};
        std::array<Cell, 3> second{{{&kindCol, {}}, {&dateCol, {}}, {&subjectCol, {}}}};
        const std::array<const AnsiString*, 4> firstTexts{&row.Kind, &row.DTRxTx, &row.From, &row.To};
        const std::array<const AnsiString*, 3> secondTexts{&row.Attachments, &row.State, &row.Subject};
        qsizetype firstLines = 1;
        qsizetype secondLines = 1;
        for (std::size_t i = 0; i < first.size(); ++i) {
            first[i].Lines = firstWraps[i].lines(*firstTexts[i]);
            firstLines = std::max(firstLines, first[i].Lines.size());
        }
        for (std::size_t i = 0; i < second.size(); ++i) {
            second[i].Lines = secondWraps[i].lines(*secondTexts[i]);
            secondLines = std::max(secondLines, second[i].Lines.size());
        }
        // A band taller than a page keeps what fits and says it was cut.
        if (firstLines + secondLines > maxLines) {
            // The first block has priority but leaves the second at least one line: with room for
            // 60, 3 + 80 lines become 3 + 57, and 70 + 5 become 59 + 1.
            firstLines = std::min(firstLines, maxLines - 1);
            secondLines = maxLines - firstLines;
            for (Cell& c : first)
                cutLines(c.Lines, firstLines, detailMetrics, c.Col->Width);
            for (Cell& c : second)
                cutLines(c.Lines, secondLines, detailMetrics, c.Col->Width);
        }
        const double height = 2 * pad + static_cast<double>(firstLines + secondLines) * line;
        // A band that does not fit moves whole to a new page. One already at the top stays, since
        // another page would offer no more room and this one would be left empty.
        if (y + height > bottom && y > bodyTop)
            y = newPage();
        // Fetched only after newPage may have run: adding a page can move the others in memory and
        // invalidate older references.
        TReportPage& page = layout.Pages.back();
        page.Rules.emplace_back(left, y, right, y);
        const double firstTop = y + pad;
        // The second block starts below the tallest cell of the first, so its columns line up
        // whatever wrapped above them.
        const double secondTop = firstTop + static_cast<double>(firstLines) * line;
        const auto place = [&](const Cell& c, double blockTop) {
            for (qsizetype i = 0; i < c.Lines.size(); ++i) {
                if (c.Lines[i].isEmpty())
                    continue;
                page.Texts.push_back({QPointF(c.Col->X, blockTop + static_cast<double>(i) * line + detailMetrics.ascent()),
                                      c.Lines[i], TReportFont::Detail});
            }
        };
        for (const Cell& c : first)
            place(c, firstTop);
        for (const Cell& c : second)
            place(c, secondTop);
        y += height;
    }
    return layout;
}

QString PageHeaderBand1BeforePrint(int page, int pageCount)
{
    return QStringLiteral("Pag. %1 di %2").arg(page).arg(pageCount);
}

// `index` counts from 0, and one out of range paints nothing. The painter gets its own pen and
// font back at the end.
void DrawReportPage(QPainter& painter, const TReportLayout& layout, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= layout.Pages.size())
        return;
    const TReportPage& page = layout.Pages[static_cast<std::size_t>(index)];
    // The order must match the values of TReportFont, which serve as indexes into this array.
    const std::array<QFont, 3> fonts{ReportFont(TReportFont::Title, layout.Sheet),
                                     ReportFont(TReportFont::ColumnTitle, layout.Sheet),
                                     ReportFont(TReportFont::Detail, layout.Sheet)};
    painter.save();
    painter.setPen(QPen(Qt::black, layout.Sheet.mm(ruleWidthMm)));
    // One call for the page's rules: the PDF engine then writes one path instead of one per band.
    if (!page.Rules.empty())
        painter.drawLines(page.Rules.data(), static_cast<int>(page.Rules.size()));
    // -1 matches no font, so the first text sets one; after that the font is set only where it
    // changes.
    int current = -1;
    for (const TPlacedText& t : page.Texts) {
        const int f = static_cast<int>(t.Font);
        if (f != current) {
            painter.setFont(fonts[static_cast<std::size_t>(f)]);
            current = f;
        }
        painter.drawText(t.Origin, t.Text);
    }
    const QFont& numberFont = fonts[static_cast<std::size_t>(TReportFont::Detail)];
    const QString number = PageHeaderBand1BeforePrint(index + 1, static_cast<int>(layout.Pages.size()));
    painter.setFont(numberFont);
    // The origin is the left end of the baseline, so aligning to the right means subtracting the
    // number's width.
    painter.drawText(QPointF(layout.PageNumberRight.x() - QFontMetricsF(numberFont).horizontalAdvance(number),
                             layout.PageNumberRight.y()),
                     number);
    painter.restore();
}

void PrintMessageList(const std::vector<TPrintedRow>& rows, const TReportLayout& layout, int firstPage,
                      int lastPage, const AnsiString& outputFile)
{
    using namespace orv::fax;
    BeginPrintDoc("Elenco messaggi", outputFile);
    TBXPrinter& printer = CurrentPrinter();
    AbortDocOnError abortOnError(printer);
    TReportSheet sheet;
    sheet.Dpi = printer.LogPixelsX();
    sheet.Width = printer.PhysicalWidth();
    sheet.Height = printer.PhysicalHeight();
    // Positions are in device units, so a layout made for another size or resolution would not fit
    // the paper. The size may differ by less than one unit because a computed sheet is fractional:
    // 210 mm at 600 dpi is about 4960.6.
    const bool same = std::abs(sheet.Width - layout.Sheet.Width) < 1 && std::abs(sheet.Height - layout.Sheet.Height) < 1 &&
                      sheet.Dpi == layout.Sheet.Dpi;
    TReportLayout own;
    if (!same)
        own = LayoutMessageList(rows, sheet);
    const TReportLayout& pages = same ? layout : own;
    // Counted from the layout actually printed, as a new one may break the pages differently. The
    // range counts from 1, both ends included, and is clamped: 2 to 10 of 3 pages prints 2 and 3.
    const int count = static_cast<int>(pages.Pages.size());
    const int first = std::max(1, firstPage);
    const int last = std::min(count, lastPage);
    for (int page = first; page <= last; ++page) {
        // The first page is drawn without a break, so one is needed only before each later page.
        if (page > first)
            printer.NewPage();
        QPainter& painter = *printer.Canvas();
        // Saved and restored around each page so that the shift below does not add up from page to
        // page.
        painter.save();
        // The layout measures from the sheet's edge, the canvas from the printable area's.
        painter.translate(-printer.PhysicalOffsetX(), -printer.PhysicalOffsetY());
        DrawReportPage(painter, pages, page - 1);
        painter.restore();
    }
    printer.EndDoc();
}

} // namespace orv::mainwin
