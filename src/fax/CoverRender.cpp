/*
 * Turns a stored cover into boxes whose text is already broken into lines, then paints those boxes
 * on a printer or into a file. ExpandCover loads the layout and ExpandCoverLayout fills in the
 * variables, using LayoutCoverText and an ICoverTextMetrics to break each text; DrawCoverPage
 * paints the result. RenderCoverToPostScript wraps RenderCoverOnPrinter, which does both steps,
 * while PrintCoverPages takes pages that have been expanded beforehand. Expansion changes the
 * meaning of Height and Width to bottom and right coordinates, so a page must pass through it
 * exactly once before drawing. It also reads CoverParam, CurrUserName and ExtraPages, which must
 * be set by then.
 */
#include "CoverRender.h"

#include "BXPrinter.h"
#include "CoverPictures.h"
#include "CoverVars.h"
#include "CurrentUser.h"
#include "FaxDocs.h"
#include "FileHelpers.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "OfficePrint.h"
#include "Paths.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace orv::fax {

namespace {

// Largest character height drawn, in device pixels: a row of another workstation with an absurd
// size must not ask the font engine for glyphs metres high.
constexpr double maxFontPixels = 5000.0;
// Device coordinates are kept within this range whatever the stored values.
constexpr double maxDeviceCoordinate = 10'000'000.0;
// Widest pen, in tenths of a millimetre.
constexpr std::int64_t maxPenWidth = 10'000;

// Sums of stored 32-bit values are built in 64 bits and narrowed here. A Top and a Height of
// 2,000,000,000 each give 2,147,483,647 instead of wrapping to a negative coordinate.
std::int32_t saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Tenths of a millimetre to device pixels.
double toDevice(std::int64_t tenths, int dpi)
{
    // At 300 dpi, 254 tenths (one inch) become 300 pixels. The multiplication is done in double,
    // so large values cannot overflow before the clamp.
    return std::clamp(static_cast<double>(tenths) * dpi / 254.0, -maxDeviceCoordinate, maxDeviceCoordinate);
}

int toDevicePixel(std::int64_t tenths, int dpi)
{
    // The clamp in toDevice keeps the rounded value well inside the range of int.
    return static_cast<int>(std::lround(toDevice(tenths, dpi)));
}

// The character height in tenths of a millimetre: points × 254 div 72.
std::int64_t characterHeight(std::int32_t points)
{
    // The division truncates: 12 points give 3048 / 72 = 42 tenths. CoverFont turns these into 42
    // × 300 / 254 = 49.6, so 50 pixels at 300 dpi.
    return static_cast<std::int64_t>(points) * 254 / 72;
}

bool isLineBreak(char c)
{
    // The break character stays with the line it ends, because LayoutCoverText cuts just after it.
    // A hyphen therefore remains visible at the end of the line.
    return c == '\n' || c == '\r' || c == ' ' || c == '-';
}

// How many leading characters of `text` fit, at most the measuring window.
TCoverTextFit measure(const ICoverTextMetrics& metrics, const TCampoMF& element, std::string_view text)
{
    const std::string_view window = text.substr(0, coverMeasureWindow);
    TCoverTextFit f = metrics.fit(element.Font, window, element.Width);
    // Callers use Count as an index into the text, so whatever an implementation returns is forced
    // into 0..window size.
    f.Count = std::clamp(f.Count, 0, static_cast<int>(window.size()));
    return f;
}

AnsiString withoutTrailingBreaks(std::string_view line)
{
    // Only CR and LF go. A blank at the end stays and still counts in the width by which drawText
    // centres or right-aligns the line.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return AnsiString(line);
}

bool isCrOrLf(char c) { return c == '\r' || c == '\n'; }

// Separates the lines of a text squeezed into one line: a line is drawn without its breaks, and
// address lines would otherwise run into each other ("Spett.leEdilnord").
constexpr std::string_view lineSeparator = ", ";

// Appends `text` to `line` on one line: every run of line breaks between two parts becomes the
// separator, blanks before it dropped; breaks at either end vanish. `broken`: a break ended `line`.
void appendOnOneLine(AnsiString& line, std::string_view text, bool broken)
{
    for (const char c : text) {
        if (isCrOrLf(c)) {
            // The break is only remembered here and written once another character follows. That
            // is how a run of breaks gives one separator and breaks at the end give none:
            // "Spett.le" with `broken` set, plus "Edilnord\r\nMilano\r\n", becomes "Spett.le,
            // Edilnord, Milano".
            broken = true;
            continue;
        }
        if (broken) {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            // Nothing stands before the break when the line is empty, so a separator would only
            // lead the line.
            if (!line.empty())
                line.append(lineSeparator);
            broken = false;
        }
        line.push_back(c);
    }
}

// `dpi` must be the resolution across the stroke: vertical for a horizontal line, horizontal for a
// vertical one. Otherwise the thickness is wrong on devices whose two resolutions differ.
QPen coverPen(const TCampoMF& e, int dpi)
{
    // A width of 0 (or less, from a damaged row) is the thinnest line the device draws.
    const std::int64_t width = std::clamp<std::int64_t>(e.Font.Size, 0, maxPenWidth);
    QPen pen(CoverQColor(e.Color));
    pen.setWidthF(toDevice(width, dpi));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Draws one line of text, clipped to its box. It changes the painter's clip, font and pen and
// leaves them changed, relying on the save and restore around each element in DrawCoverPage.
void drawText(const TCampoMF& e, QPainter& canvas, int dpiX, int dpiY, std::int64_t left, std::int64_t top,
              std::int64_t right, std::int64_t bottom)
{
    std::int64_t anchor = 0;
    // The anchor is the text's left edge, centre or right edge, set in by 1 tenth on the left and
    // 2 on the right. An element with any other alignment is not drawn.
    switch (e.Align) {
    case 'L': anchor = left + 1; break;
    case 'C': anchor = left + (right - left) / 2; break;
    case 'R': anchor = right - 2; break;
    default: return;
    }
    const QFont font = CoverFont(e.Font, dpiY);
    const QFontMetricsF metrics(font, canvas.device());
    const QString text = orv::text::fromWin1252(e.Valore);
    // The painter places text by its left end, so centred text moves back by half its width and
    // right-aligned text by all of it.
    double x = toDevice(anchor, dpiX);
    if (e.Align == 'C')
        x -= metrics.horizontalAdvance(text) / 2.0;
    else if (e.Align == 'R')
        x -= metrics.horizontalAdvance(text);
    // A QRect built from two points includes the second one, hence the 1 taken off right and
    // bottom.
    const QRect clip(QPoint(toDevicePixel(left, dpiX), toDevicePixel(top, dpiY)),
                     QPoint(toDevicePixel(right, dpiX) - 1, toDevicePixel(bottom, dpiY) - 1));
    canvas.setClipRect(clip);
    canvas.setFont(font);
    canvas.setPen(CoverQColor(e.Color));
    // drawText expects the baseline; adding the ascent puts the top of the line at the top of the
    // box.
    canvas.drawText(QPointF(x, toDevice(top, dpiY) + metrics.ascent()), text);
}

void drawPicture(const TCampoMF& e, QPainter& canvas, int dpiX, int dpiY, std::int64_t left, std::int64_t top,
                 std::int64_t right, std::int64_t bottom)
{
    QImage picture;
    if (!LoadPictureFromString(picture, e.Tipo, e.Valore).empty() || picture.isNull())
        return;   // unreadable or too large: the rest of the page still prints
    const int x = toDevicePixel(left, dpiX);
    const int y = toDevicePixel(top, dpiY);
    // The size comes from the rounded edges, not from a rounded width, so two pictures sharing an
    // edge meet without a gap or an overlap.
    const long long width = static_cast<long long>(toDevicePixel(right, dpiX)) - x;
    const long long height = static_cast<long long>(toDevicePixel(bottom, dpiY)) - y;
    if (width <= 0 || height <= 0)
        return;
    // Limiting the sides before the cast matters: 65536 cast to 16 bits would become 0.
    constexpr long long maxSide = std::numeric_limits<std::uint16_t>::max();
    // The copy takes sides of 16 bits from the origin: move the origin to the picture.
    canvas.translate(x, y);
    // The shifted origin lasts until DrawCoverPage restores the painter.
    DrawBitmapOnDC(canvas, 0, 0, static_cast<std::uint16_t>(std::min(width, maxSide)),
                   static_cast<std::uint16_t>(std::min(height, maxSide)), picture);
}

} // namespace

// --- Colours --------------------------------------------------------------------------------------

QColor CoverQColor(std::uint32_t Color)
{
    // Red sits in the low byte, so 0x000000FF is pure red. The top byte is ignored.
    return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                  static_cast<int>((Color >> 16) & 0xFF));
}

// The inverse of CoverQColor for opaque colours; alpha is not kept and the top byte of the result
// is 0.
std::uint32_t CoverColorValue(const QColor& Color)
{
    // Colours held in another model, such as HSV, are converted before their components are read.
    const QColor rgb = Color.toRgb();
    return static_cast<std::uint32_t>(rgb.red()) | static_cast<std::uint32_t>(rgb.green()) << 8
        | static_cast<std::uint32_t>(rgb.blue()) << 16;
}

// --- Measuring ------------------------------------------------------------------------------------

QFont CoverFont(const TRprFont& Font, int dpi)
{
    // Measuring and drawing both take their font from here. Any change to family, size or style
    // therefore applies to both, which keeps the computed line breaks valid for what is painted.
    QString family = orv::text::fromWin1252(Font.Name).trimmed();
    // Liberation Sans has the same character widths as Arial, so texts laid out for Arial keep
    // their line lengths.
    if (family.isEmpty() || family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("Liberation Sans");
    QFont font(family);
    // A size of zero or less ends up as 1 pixel, since Qt accepts only positive pixel sizes.
    const double pixels = std::clamp(static_cast<double>(characterHeight(Font.Size)) * dpi / 254.0, 1.0, maxFontPixels);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setBold((Font.Style & fsBold) != 0);
    font.setItalic((Font.Style & fsItalic) != 0);
    font.setUnderline((Font.Style & fsUnderline) != 0);
    font.setStrikeOut((Font.Style & fsStrikeOut) != 0);
    // TCoverDeviceMetrics::fit adds up the advances of single characters. With kerning the drawn
    // string would have a different width from that sum.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The device is held by reference and must outlive this object. Resolutions are raised to at least
// 1 because fit divides by them.
TCoverDeviceMetrics::TCoverDeviceMetrics(QPaintDevice& device)
    : m_device(device), m_dpiX(std::max(1, device.logicalDpiX())), m_dpiY(std::max(1, device.logicalDpiY()))
{
}

// Adds character advances until the next one would pass the width. A Windows-1252 byte is one
// character and one UTF-16 unit, so Count also serves as a byte index into `Text`.
TCoverTextFit TCoverDeviceMetrics::fit(const TRprFont& Font, std::string_view Text, std::int32_t Width) const
{
    const QFontMetricsF metrics(CoverFont(Font, m_dpiY), &m_device);
    TCoverTextFit result;
    // Converted back to tenths: a font 50 pixels high at 300 dpi gives 42. The minimum of 1 makes
    // the running height in LayoutCoverText grow with each line.
    result.LineHeight = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(metrics.height() * 254.0 / m_dpiY)));
    // The tiny allowance keeps rounding in the sum from rejecting a character that fits exactly.
    const double limit = toDevice(Width, m_dpiX) + 1e-6;
    const QString text = orv::text::fromWin1252(Text);
    double used = 0;
    for (const QChar c : text) {
        used += metrics.horizontalAdvance(c);
        if (used > limit)
            break;
        ++result.Count;
    }
    return result;
}

// --- Lay-out --------------------------------------------------------------------------------------

int LayoutCoverText(const ICoverTextMetrics& Metrics, const TCampoMF& Element, std::string_view Text,
                    std::vector<AnsiString>& Lines, std::int32_t& LineHeight)
{
    // Returns 0 when the text stays one piece, 1 when it was split and ends above the bottom of
    // the box, and 2 when its lines reach or pass that bottom. Element.Width and Element.Height
    // must still be sizes here, not the right and bottom coordinates of an expanded element.
    Lines.clear();
    TCoverTextFit measured = measure(Metrics, Element, Text);
    LineHeight = measured.LineHeight;
    std::size_t fit = static_cast<std::size_t>(measured.Count);
    // A line break inside the part that fits ends the first line there.
    const std::size_t firstCr = Text.find('\r');
    // Only a CR forces a new line. An LF on its own is merely a place where a line may be broken.
    if (firstCr != std::string_view::npos && firstCr < fit)
        fit = firstCr + 1;
    if (fit >= Text.size()) {
        Lines.emplace_back(Text);
        return 0;
    }

    int result = 1;
    std::int64_t used = 0;
    bool lastEndedByBreak = false;
    std::string_view rest = Text;
    while (!rest.empty()) {
        std::size_t fallback = fit;
        const std::size_t cr = rest.find('\r');
        if (cr != std::string_view::npos && cr < fit) {
            fit = cr + 1;
            fallback = cr;
        }
        if (rest.size() > fit) {
            // The nearest break at or before the first character that no longer fits.
            std::size_t at = std::string_view::npos;
            // The search starts at the first character that does not fit, so a blank there can end
            // the line beyond the edge. With "uno due" and room for 3 characters, the blank at
            // index 3 is found and the lines become "uno " and "due". The index is valid because
            // the rest is longer than `fit`.
            for (std::size_t i = fit + 1; i-- > 0;)
                if (isLineBreak(rest[i])) {
                    at = i;
                    break;
                }
            if (at != std::string_view::npos) {
                fit = at + 1;
                // CR LF ends the line as a pair. A lone CR takes nothing of the next line.
                if (rest[at] == '\r' && at + 1 < rest.size() && rest[at + 1] == '\n')
                    fit = at + 2;
            } else {
                fit = fallback;   // no break: inside the word
            }
            // Without this a box too narrow for one character would never shorten the rest, and
            // the loop would not end.
            if (fit == 0)
                fit = 1;   // every pass consumes text, even in a box narrower than a character
        } else {
            fit = rest.size();
        }

        used += LineHeight;
        // `used` already includes the line about to be added, and reaching the bottom exactly
        // counts as overflow. In a box 100 high with lines of 40, the first two lines reach 40 and
        // 80, and the third reaches 120 and gives 2.
        if (used >= Element.Height) {
            result = 2;
            if (Element.WordWrap != 'S') {
                // Cut: what does not fit stays on the last line, clipped at the box's edge. The
                // line a break ended keeps that break as a separator.
                if (Lines.empty())
                    Lines.emplace_back();
                // All the remaining text goes here, not just the next line; drawText later clips
                // whatever passes the right edge.
                appendOnOneLine(Lines.back(), rest, lastEndedByBreak);
                break;
            }
        }
        Lines.push_back(withoutTrailingBreaks(rest.substr(0, fit)));
        // `fit` is at least 1 here, so the index is valid. The flag tells appendOnOneLine whether
        // a real break or just wrapping ended this line.
        lastEndedByBreak = isCrOrLf(rest[fit - 1]);
        rest.remove_prefix(fit);
        if (!rest.empty()) {
            // The rest is measured afresh for each line, since characters differ in width and the
            // measuring window starts again at the new position.
            measured = measure(Metrics, Element, rest);
            fit = static_cast<std::size_t>(measured.Count);
        }
    }
    return result;
}

bool ExpandCover(TMySQLClient* conn, int IDCover, const ICoverTextMetrics& Metrics, TRprMetaFile& Pages)
{
    TRprMetaFile layout;
    // Loading comes before the output is cleared, so a database error leaves `Pages` as it was.
    const bool loaded = LoadCoverLayout(conn, IDCover, layout);
    Pages.clear();
    // The time is read once and passed on, so every page of the cover shows the same moment.
    ExpandCoverLayout(layout, ServerNow(conn), Metrics, Pages);
    return loaded;
}

void ExpandCoverLayout(const TRprMetaFile& layout, TDateTime now, const ICoverTextMetrics& Metrics, TRprMetaFile& Pages)
{
    // `layout` and `Pages` must be different objects, because this clears the output before the
    // input is read.
    Pages.clear();
    const int pageCount = static_cast<int>(layout.size());

    for (int p = 0; p < pageCount; ++p) {
        // Built anew for each page because the values include the page number, counted from 1.
        const TArGlobVar vars = CoverGlobVarValues(CoverParam, CurrUserName, now, p + 1, pageCount, ExtraPages);
        TPageMF out;
        // The first box of the page that grew: its lines and the band they cover below the box.
        bool grown = false;
        std::size_t grownFirst = 0;
        std::size_t grownCount = 0;
        std::int64_t start = 0;
        std::int64_t end = 0;

        for (const TCampoMF& e : layout[static_cast<std::size_t>(p)]) {
            // `o` is the output box, with Height and Width turned into bottom and right: Top 500
            // and Height 200 give 700. `e` keeps the sizes, which LayoutCoverText needs.
            TCampoMF o = e;
            o.Valore.clear();
            o.Height = saturate(static_cast<std::int64_t>(e.Top) + e.Height);
            o.Width = saturate(static_cast<std::int64_t>(e.Left) + e.Width);
            if (e.Tipo == 'F') {
                // The signature comes from CoverParam; whatever the element itself stores is
                // ignored.
                o.Valore = CoverParam.FirmaImmagine;
            } else if (e.Tipo == 'G') {
                o.Valore = e.Valore;
            } else if (e.Tipo == 'T') {
                AnsiString text = SubstituteCoverVars(e.Valore, vars);
                // A text whose variables leave nothing produces no box at all.
                if (text.empty())
                    continue;
                std::vector<AnsiString> lines;
                std::int32_t lineHeight = 0;
                const int result = LayoutCoverText(Metrics, e, text, lines, lineHeight);
                if (result != 0) {
                    // Each line becomes an element of its own, one line high, with the left and
                    // right edges and the font of the original box.
                    const std::size_t first = out.size();
                    std::int64_t top = e.Top;
                    for (AnsiString& line : lines) {
                        TCampoMF l = o;
                        l.Valore = std::move(line);
                        l.Top = saturate(top);
                        l.Height = saturate(top + lineHeight);
                        out.push_back(std::move(l));
                        top += lineHeight;
                    }
                    // Only the first growing box of a page moves others. Its band runs from the
                    // old bottom of the box to the bottom of its last line: Top 100, Height 100
                    // and four lines of 40 give start 200, end 260 and a growth of 60.
                    if (result == 2 && e.WordWrap == 'S' && !grown) {
                        grown = true;
                        grownFirst = first;
                        grownCount = out.size() - first;
                        start = o.Height;
                        end = out.back().Height;
                    }
                    continue;
                }
                o.Valore = std::move(text);
            }
            out.push_back(std::move(o));
        }

        if (grown) {
            const std::int64_t growth = end - start;
            for (std::size_t i = 0; i < out.size(); ++i) {
                // The grown box's own extra lines lie inside the band and would otherwise be moved
                // as well.
                if (i >= grownFirst && i < grownFirst + grownCount)
                    continue;
                TCampoMF& e = out[i];
                // Only elements starting strictly inside the band move. With a band from 200 to
                // 260, one at 230 goes to 290, while one at 300 stays even if the moved element
                // now reaches it.
                if (e.Top > start && e.Top < end) {
                    e.Top = saturate(e.Top + growth);
                    // Height is the bottom coordinate by now, so it has to move together with Top
                    // to keep the element's size.
                    e.Height = saturate(e.Height + growth);
                }
            }
        }
        // A page without elements is added too, so the number of pages and their order match the
        // layout.
        Pages.push_back(std::move(out));
    }
}

// --- Drawing --------------------------------------------------------------------------------------

TCoverOffsets CoverPrinterOffsets(const TBXPrinter& Printer)
{
    // Pixels to tenths, truncated: 50 pixels at 300 dpi give 42. DrawCoverPage subtracts these
    // because element positions count from the corner of the paper.
    return {static_cast<std::int32_t>(static_cast<std::int64_t>(Printer.PhysicalOffsetX()) * 254 / Printer.LogPixelsX()),
            static_cast<std::int32_t>(static_cast<std::int64_t>(Printer.PhysicalOffsetY()) * 254 / Printer.LogPixelsY())};
}

// Expects a page from ExpandCoverLayout: Width and Height are read as right and bottom. Given a
// stored layout it would draw boxes of the wrong size.
void DrawCoverPage(const TPageMF& Page, QPainter& Canvas, int DpiX, int DpiY, TCoverOffsets Offsets)
{
    DpiX = std::max(1, DpiX);
    DpiY = std::max(1, DpiY);
    for (const TCampoMF& e : Page) {
        const std::int64_t left = static_cast<std::int64_t>(e.Left) - Offsets.X;
        const std::int64_t right = static_cast<std::int64_t>(e.Width) - Offsets.X;
        const std::int64_t top = static_cast<std::int64_t>(e.Top) - Offsets.Y;
        const std::int64_t bottom = static_cast<std::int64_t>(e.Height) - Offsets.Y;
        // Saving and restoring around each element keeps one element's clip, shifted origin and
        // pen from affecting the next.
        Canvas.save();
        switch (e.Tipo) {
        case 'T':
            if (!e.Valore.empty())
                drawText(e, Canvas, DpiX, DpiY, left, top, right, bottom);
            break;
        case 'O':
            // A horizontal line uses only Top, Left and the right edge; its bottom coordinate
            // plays no part.
            Canvas.setPen(coverPen(e, DpiY));
            Canvas.drawLine(QPointF(toDevice(left, DpiX), toDevice(top, DpiY)),
                            QPointF(toDevice(right, DpiX), toDevice(top, DpiY)));
            break;
        case 'V':
            // Here the right edge plays no part: both ends use Left.
            Canvas.setPen(coverPen(e, DpiX));
            Canvas.drawLine(QPointF(toDevice(left, DpiX), toDevice(top, DpiY)),
                            QPointF(toDevice(left, DpiX), toDevice(bottom, DpiY)));
            break;
        case 'R': {
            // The pen runs half a width inside the rectangle's edges, so the frame stays inside.
            const std::int64_t w = std::clamp<std::int64_t>(e.Font.Size, 0, maxPenWidth);
            Canvas.setPen(coverPen(e, DpiX));
            Canvas.setBrush(Qt::NoBrush);
            // With left 100, right 500 and a pen of 4, the path runs from 103 to 496. The stroke
            // reaches 2 to either side, so it covers 101 to 498 and stays within the edges.
            const QPointF corners[] = {
                {toDevice(left + w - 1, DpiX), toDevice(top + w - 1, DpiY)},
                {toDevice(right - w, DpiX), toDevice(top + w - 1, DpiY)},
                {toDevice(right - w, DpiX), toDevice(bottom - w, DpiY)},
                {toDevice(left + w - 1, DpiX), toDevice(bottom - w, DpiY)},
            };
            Canvas.drawPolygon(corners, 4);
            break;
        }
        case 'F':
        case 'G':
            if (!e.Valore.empty())
                drawPicture(e, Canvas, DpiX, DpiY, left, top, right, bottom);
            break;
        default:
            break;   // a kind this program does not know draws nothing
        }
        Canvas.restore();
    }
}

// --- Printing -------------------------------------------------------------------------------------

bool RenderCoverOnPrinter(int IDCover, const AnsiString& PrinterName, const AnsiString& OutputFile)
{
    // A document written to a file never passes through a queue, so none is looked up for it.
    const bool toFile = !orv::chars::isBlankText(OutputFile, orv::chars::Blanks::LineBlanks);
    std::unique_ptr<TBXPrinter> printer = toFile ? TBXPrinter::fileOnly() : std::make_unique<TBXPrinter>(PrinterName);
    // The document has to be open before its paint device is measured below.
    printer->BeginDoc(coverDocumentName, OutputFile);
    AbortDocOnError abortOnError(*printer);
    // Measured on the document itself, so the lines fit as they are drawn.
    const TCoverDeviceMetrics metrics(*printer->PaintDevice());
    TRprMetaFile pages;
    ExpandCover(SharedMySQLClient(), IDCover, metrics, pages);
    if (pages.empty()) {
        // This way out raises no exception, so the document begun above is aborted explicitly.
        printer->Abort();
        return false;
    }
    const TCoverOffsets offsets = CoverPrinterOffsets(*printer);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // BeginDoc already provides the first page; a new one is requested only between pages.
        if (p > 0)
            printer->NewPage();
        DrawCoverPage(pages[p], *printer->Canvas(), printer->LogPixelsX(), printer->LogPixelsY(), offsets);
    }
    printer->EndDoc();
    return true;
}

// Prints the cover to a temporary PDF and converts that to PostScript. False with an empty
// ErrorText means there was nothing to deliver, as with an ID below 1 or a cover without pages;
// false with a text is a failure. Exceptions other than EOrvanto pass through to the caller.
bool RenderCoverToPostScript(int IDCover, AnsiString& Data, AnsiString& ErrorText)
{
    Data.clear();
    ErrorText.clear();
    if (IDCover < 1)
        return false;

    // Both temporary files go on every way out.
    TRemoveFileOnExit ps;
    QTemporaryFile pdf;
    try {
        ps.file = GetTempPSFileName();
        pdf.setFileTemplate(QString::fromStdString((orv::paths::privateTempFolder() / "OrvantoFaxCover-XXXXXX.pdf").string()));
        if (!pdf.open())
            throw EOrvanto("Impossibile creare un file temporaneo per la copertina.");
        // Closing lets the printer write to the file by name. QTemporaryFile keeps the name and
        // deletes the file only when it is destroyed.
        pdf.close();
        // The output file is given, so RenderCoverOnPrinter does not use the printer name to find
        // a queue.
        if (!RenderCoverOnPrinter(IDCover, "BXFaxPrinter", orv::text::toWin1252(pdf.fileName())))
            return false;
    } catch (const EOrvanto& e) {
        ErrorText = e.what();
        return false;
    }

    // A separate block, so that only failures of the conversion or of reading its result get the
    // pdftops message.
    try {
        PdfToPostScript(std::filesystem::path(pdf.fileName().toStdString()), ps.file);
        Data = LoadStringFromFile(ps.file);
    } catch (const EOrvanto& e) {
        ErrorText = AnsiString("Impossibile convertire la copertina in PostScript (pdftops).\r\n") + e.what();
        Data.clear();
        return false;
    }
    return !Data.empty();
}

// `Pages` must already be expanded, with line breaks that suit the current printer, since nothing
// is measured here.
bool PrintCoverPages(const AnsiString& Title, const TRprMetaFile& Pages, const AnsiString& OutputFile)
{
    // Checked before the document begins, so an empty cover starts no print job.
    if (Pages.empty())
        return false;
    BeginPrintDoc(Title, OutputFile);
    TBXPrinter& printer = CurrentPrinter();
    AbortDocOnError abortOnError(printer);
    const TCoverOffsets offsets = CoverPrinterOffsets(printer);
    for (std::size_t p = 0; p < Pages.size(); ++p) {
        if (p > 0)
            printer.NewPage();
        DrawCoverPage(Pages[p], *printer.Canvas(), printer.LogPixelsX(), printer.LogPixelsY(), offsets);
    }
    printer.EndDoc();
    return true;
}

} // namespace orv::fax
