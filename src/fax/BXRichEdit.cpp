/*
 * Lays text out in a QTextDocument and prints it page by page through a TBXPrinter. Loading
 * reduces RTF or plain bytes to unformatted text in the default font. Each print method then opens
 * a document on a printer, sets up an AbortDocOnError guard, picks a rectangle, lets printPages
 * draw the sheets and calls EndDoc. printPages relies on that order, because the printer has a
 * canvas only while a document is open. The free functions at the end wrap loading and printing
 * into one call.
 */
#include "BXRichEdit.h"

#include "BXPrinter.h"
#include "RtfText.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QTextDocument>

#include <climits>

namespace orv::fax {
namespace {

// Detaches the document from the printer's paint device, which ends with the document.
struct LayoutDeviceReset {
    // The destructor runs when printPages is left, normally or by an exception. That is before
    // EndDoc or the abort guard destroys the writer, so the layout never keeps a pointer to a dead
    // device.
    QTextDocument& document;
    ~LayoutDeviceReset() { document.documentLayout()->setPaintDevice(nullptr); }
};

} // namespace

TBXRichEdit::TBXRichEdit() : m_document(std::make_unique<QTextDocument>()) {}

TBXRichEdit::~TBXRichEdit() = default;

int TBXRichEdit::LoadRTF(const char* Data, int Length)
{
    // Cleared first, so null or empty input leaves an empty document rather than the previous
    // text.
    m_document->clear();
    if (Data == nullptr || Length < 1)
        return 0;
    const std::string_view bytes(Data, static_cast<std::size_t>(Length));
    // Only bytes that begin exactly with the RTF signature are parsed as RTF; even a leading blank
    // makes them plain text.
    const QString content = bytes.starts_with("{\\rtf") ? rtfPlainText(bytes) : plainTextLines(bytes);
    m_document->setPlainText(content);
    return Length;
}

int TBXRichEdit::GetTextLength() const
{
    // Qt counts the closing paragraph separator too, so an empty document has 1 character and
    // gives 0 here.
    return m_document->characterCount() - 1;
}

QString TBXRichEdit::text() const
{
    return m_document->toPlainText();
}

void TBXRichEdit::SetDefaultFont(const QString& family, double pointSize)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setStyleHint(QFont::SansSerif);
    m_document->setDefaultFont(font);
}

// Pages of the content inside `rect` of each sheet; a line that does not fit on a page starts the
// next one, and the last page is the one that took the last line.
void TBXRichEdit::printPages(TBXPrinter& printer, const QRect& rect)
{
    QPainter& painter = *printer.Canvas();
    LayoutDeviceReset reset{*m_document};
    // Font sizes in points come out right at the printer's resolution.
    m_document->documentLayout()->setPaintDevice(printer.PaintDevice());
    // The rectangle already contains the margins; Qt's default document margin would be added to
    // them.
    m_document->setDocumentMargin(0);
    m_document->setPageSize(QSizeF(rect.width(), rect.height()));
    // The page count comes from the layout, so the paint device, margin and page size must all be
    // set before it is asked for.
    const int pages = m_document->pageCount();
    for (int i = 0; i < pages; ++i) {
        // BeginDoc has already started the first sheet.
        if (i > 0)
            printer.NewPage();
        // The pages lie below one another in document coordinates. With a height of 3036, the
        // second page starts at 3036, and the shift by rect.top() - 3036 brings its first line to
        // the top of the rectangle.
        const double top = static_cast<double>(i) * rect.height();
        painter.save();
        painter.translate(rect.left(), rect.top() - top);
        m_document->drawContents(&painter, QRectF(0, top, rect.width(), rect.height()));
        painter.restore();
    }
}

void TBXRichEdit::Print(const AnsiString& Title)
{
    BeginPrintDoc(Title);
    // Must be fetched after BeginPrintDoc, which replaces the current printer and would leave an
    // earlier reference dangling.
    TBXPrinter& printer = CurrentPrinter();
    AbortDocOnError abortOnError(printer);
    const QRect rect = PageRect.isEmpty() ? QRect(0, 0, printer.PageWidth(), printer.PageHeight()) : PageRect;
    printPages(printer, rect);
    printer.EndDoc();
}

bool TBXRichEdit::PrintToPrinter(const AnsiString& Title, const AnsiString& PrinterName, const AnsiString& OutputFile)
{
    // The queue is looked up even when OutputFile is given, so an unknown name raises in both
    // cases.
    TBXPrinter printer(PrinterName);
    return printWithMargins(printer, Title, OutputFile);
}

bool TBXRichEdit::PrintToFile(const AnsiString& Title, const AnsiString& OutputFile)
{
    const std::unique_ptr<TBXPrinter> printer = TBXPrinter::fileOnly();
    return printWithMargins(*printer, Title, OutputFile);
}

bool TBXRichEdit::printWithMargins(TBXPrinter& printer, const AnsiString& Title, const AnsiString& OutputFile)
{
    printer.BeginDoc(Title, OutputFile);
    AbortDocOnError abortOnError(printer);
    // The rectangle stays in PageRect, so a later Print on this object uses it instead of the
    // whole printable area.
    PageRect = LetterRect(printer);
    printPages(printer, PageRect);
    printer.EndDoc();
    // Failures are raised as exceptions; false is not returned.
    return true;
}

void TBXRichEdit::PrintInLetterRect(const AnsiString& Title, const AnsiString& OutputFile)
{
    BeginPrintDoc(Title, OutputFile);
    TBXPrinter& printer = CurrentPrinter();
    AbortDocOnError abortOnError(printer);
    PageRect = LetterRect(printer);
    printPages(printer, PageRect);
    printer.EndDoc();
}

QRect LetterRect(const TBXPrinter& printer)
{
    // Margins in tenths of a millimetre from the sheet's edge: 20 mm on A4, whatever the device
    // cannot print on taken off.
    const int resX = printer.LogPixelsX();
    const int resY = printer.LogPixelsY();
    const int offsetX = mulDiv(printer.PhysicalOffsetX(), 254, resX);
    const int offsetY = mulDiv(printer.PhysicalOffsetY(), 254, resY);
    // With a 5 mm unprintable edge the offset is 59 pixels, which is 50 tenths; 200 - 50 = 150
    // tenths then give a left edge of 177 pixels, and the right edge becomes 2185.
    const int left = mulDiv(200 - offsetX, resX, 254);
    const int top = mulDiv(200 - offsetY, resY, 254);
    const int right = mulDiv(1900 - offsetX, resX, 254);
    const int bottom = mulDiv(2770 - offsetY, resY, 254);
    // QRect takes a width and a height here, not the right and bottom edges.
    return {left, top, right - left, bottom - top};
}

AnsiString PlainTextToRTF(const AnsiString& Text)
{
    AnsiString body;
    body.reserve(Text.size() + Text.size() / 8);
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // These three characters are RTF syntax and need a backslash to count as text.
        if (c == '\\' || c == '{' || c == '}') {
            body += '\\';
            body += c;
        } else if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
            // The blank ends the control word; without it a following letter would be read as part
            // of its name. CR LF makes one paragraph, so the LF is skipped.
            body += "\\par ";
            ++i;
        } else if (c == '\n') {
            // Text files written on Linux end their lines with LF alone.
            body += "\\par ";
        } else {
            body += c;
        }
    }
    // The declared code page lets accented Windows-1252 bytes pass through unescaped, and the
    // opening signature is what LoadRTF recognises.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
           "\\viewkind4\\uc1\\pard\\lang1040\r\n"
        + body + "\\par}";
}

namespace {

void loadText(TBXRichEdit& edit, const AnsiString& Text, bool PlainText)
{
    const AnsiString rtf = PlainText ? PlainTextToRTF(Text) : Text;
    // Checked after the conversion, which can lengthen the text, because LoadRTF takes its length
    // as an int.
    if (rtf.size() > static_cast<std::size_t>(INT_MAX))
        throw EOrvanto("Impossibile riempire il RichEdit!");
    edit.SetDefaultFont(QStringLiteral("Arial"), 10);
    edit.LoadRTF(rtf.data(), static_cast<int>(rtf.size()));
}

} // namespace

bool PrintTextAsRTF(const AnsiString& Text, bool PlainText, const AnsiString& Title,
                    const AnsiString& PrinterName, const AnsiString& OutputFile)
{
    TBXRichEdit edit;
    loadText(edit, Text, PlainText);
    return edit.PrintToPrinter(Title, PrinterName, OutputFile);
}

bool PrintTextAsRTFToFile(const AnsiString& Text, bool PlainText, const AnsiString& Title,
                          const AnsiString& OutputFile)
{
    TBXRichEdit edit;
    loadText(edit, Text, PlainText);
    return edit.PrintToFile(Title, OutputFile);
}

} // namespace orv::fax
