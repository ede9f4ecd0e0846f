/*
 * Carries message text between stored bytes and the Unicode strings of the HTML control and edit
 * fields. The setters decode with CharsetToQString and the getters encode with QStringToCharset,
 * so work on the text itself is mostly done in Unicode between the two. Plain text is turned into
 * a page by PlainTextToHTML on its way in, and PlainBlanks removes the layout blanks of a page on
 * the way out. The mailto switch is the only state kept here, and it affects GetEditorDocumentHTML
 * alone.
 */
#include "HtmlDocCharsets.h"

#include "BXConvCP.h"
#include "Charsets.h"
#include "EditorHtml.h"
#include "HtmlEditCommands.h"
#include "HtmlEditControl.h"
#include "HtmlHelpers.h"
#include "LocalSettings.h"
#include "TextQt.h"

#include <QByteArray>
#include <QLineEdit>
#include <QStringList>

#include <atomic>

namespace {

// The entities of a plain-text line, in the order they are applied: "&" first, so that the
// entities written by the others are not escaped again.
QString escapePlainLine(QString line)
{
    line.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    // Pairs are replaced from the left, so three blanks become two entities and one plain blank,
    // which still shows because it does not touch another plain one.
    line.replace(QStringLiteral("  "), QStringLiteral("&nbsp;&nbsp;"));
    line.replace(QLatin1Char('\t'), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
    line.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    line.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    line.replace(QChar(0x00B0), QStringLiteral("&deg;"));
    line.replace(QChar(0x00A9), QStringLiteral("&copy;"));
    line.replace(QChar(0x00AE), QStringLiteral("&#174;"));
    line.replace(QChar(0x00A2), QStringLiteral("&cent;"));
    return line;
}

QString fontTag(std::string_view fontName, int fontSize, const QString& content)
{
    // Escaping the font name keeps a quote in it from ending the attribute. The content goes in as
    // it is, so it must be HTML already.
    return QStringLiteral("<FONT FACE=\"") + orv::text::fromWin1252(fontName).toHtmlEscaped() +
           QStringLiteral("\" SIZE=") + QString::number(fontSize) + QLatin1Char('>') + content +
           QStringLiteral("</FONT>");
}

// Atomic, so it may be read on one thread while another sets it.
std::atomic<bool> mailtoRewriting{false};

} // namespace

QString CharsetToQString(std::string_view text, std::string_view charset)
{
    const orv::text::WideString wide = orv::text::ToWideCP(orv::mime::CharsetCodePage(charset), text);
    return QString::fromStdU16String(wide);
}

std::string QStringToCharset(const QString& text, std::string_view charset)
{
    return orv::text::FromWideCP(orv::mime::CharsetCodePage(charset), text.toStdU16String());
}

QString PlainTextToHTML(const QString& text, std::string_view charset, std::string_view fontName, int fontSize)
{
    // A final line feed leaves an empty last piece, which becomes a BR: "a\n" gives
    // "<DIV>a</DIV>", CR LF, "<BR>".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Only a CR right before the line feed is dropped, so a CR LF pair counts as one line end
        // and its line can test as empty.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.isEmpty() ? QStringLiteral("<BR>")
                              : QStringLiteral("<DIV>") + escapePlainLine(line) + QStringLiteral("</DIV>");
    }
    const QString escaped = lines.join(QStringLiteral("\r\n"));
    // Code pages are compared, not names, so another name for the same charset takes the same
    // path.
    if (orv::mime::CharsetCodePage(charset) != orv::mime::FindCharset("ISO-8859-1").CodePage)
        return QStringLiteral("<HTML><BODY><DIV>") + fontTag(fontName, fontSize, escaped) +
               QStringLiteral("</DIV></BODY></HTML>");

    // Every character came from an ISO-8859-1 byte, so the round trip through Tidy loses nothing.
    AnsiString html = QStringToCharset(escaped, "ISO-8859-1");
    AnsiString tidyError;
    TidyHTML("ISO-8859-1", html, tidyError);
    QString tidied = CharsetToQString(html, "ISO-8859-1");
    // The result depends on what Tidy leaves: a bare BODY tag is rebuilt with the font inside it,
    // a BODY with attributes is kept whole inside the font tag, and text with no BODY is wrapped
    // as it stands.
    const int body = tidied.indexOf(QStringLiteral("<BODY>"), 0, Qt::CaseInsensitive);
    if (body >= 0) {
        // 6 is the length of "<BODY>", so the cut begins right after the tag.
        const int from = body + 6;
        // Without a closing tag, everything up to the end counts as body.
        int end = tidied.indexOf(QStringLiteral("</BODY>"), from, Qt::CaseInsensitive);
        if (end < 0)
            end = tidied.size();
        return QStringLiteral("<BODY>") + fontTag(fontName, fontSize, tidied.mid(from, end - from).trimmed()) +
               QStringLiteral("</BODY>");
    }
    const int bodyWithAttributes = tidied.indexOf(QStringLiteral("<BODY"), 0, Qt::CaseInsensitive);
    if (bodyWithAttributes >= 0) {
        QString rest = tidied.mid(bodyWithAttributes).trimmed();
        // The cut starts at BODY, so the opening HTML tag is already gone; its closing tag, 7
        // characters long, has to go too.
        if (rest.endsWith(QStringLiteral("</HTML>"), Qt::CaseInsensitive))
            rest.chop(7);
        return fontTag(fontName, fontSize, rest);
    }
    return fontTag(fontName, fontSize, tidied);
}

bool SetDHTMLDocument(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset,
                      bool allowRemote)
{
    return control.loadHtml(CharsetToQString(html, charset), allowRemote);
}

namespace {

// The page a plain-text body is shown as.
QString plainTextPage(std::string_view text, std::string_view charset)
{
    // The charset serves twice: to decode the bytes, and to decide whether the page goes through
    // Tidy.
    return PlainTextToHTML(CharsetToQString(text, charset), charset, ParametriLocali.FontNameTextFormat,
                           ParametriLocali.FontSizeTextFormat);
}

} // namespace

bool SetPlainTextAsHTML(orv::htmledit::HtmlEditControl& control, std::string_view text, std::string_view charset)
{
    return control.loadHtml(plainTextPage(text, charset));
}

void StartDHTMLDocument(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset,
                        bool allowRemote)
{
    control.startLoad(CharsetToQString(html, charset), allowRemote);
}

void StartPlainTextAsHTML(orv::htmledit::HtmlEditControl& control, std::string_view text, std::string_view charset)
{
    control.startLoad(plainTextPage(text, charset));
}

void SetEditTextCharset(QLineEdit& edit, std::string_view text, std::string_view charset)
{
    edit.setText(CharsetToQString(text, charset));
}

std::string GetEditTextCharset(const QLineEdit& edit, std::string_view charset)
{
    return QStringToCharset(edit.text(), charset);
}

std::string GetDHTMLDocument(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    return QStringToCharset(control.documentHtml(), charset);
}

void SetMailtoRewriting(bool on)
{
    mailtoRewriting = on;
}

bool MailtoRewriting()
{
    return mailtoRewriting;
}

std::string GetEditorDocumentHTML(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    std::string html = GetDHTMLDocument(control, charset);
    // With the switch off the links are left untouched, so a "bxmailto:" that is in the document
    // for another reason is not changed.
    if (MailtoRewriting())
        html = RestoreMailtoLinks(html);
    return html;
}

std::string GetDHTMLBodyText(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    // Line ends are settled in Unicode before encoding, so the step need not know how the charset
    // writes CR and LF.
    return QStringToCharset(orv::text::withCrLf(control.bodyText()), charset);
}

QString PlainBlanks(const QString& text)
{
    constexpr char16_t noBreak = 0xA0;
    // Positions outside the text count as edges, so the first and last characters need no test of
    // their own.
    const auto blankOrEdge = [&](qsizetype i) {
        if (i < 0 || i >= text.size())
            return true;
        const char16_t c = text[i].unicode();
        return c == u' ' || c == u'\t' || c == noBreak || c == u'\r' || c == u'\n';
    };
    QString out;
    out.reserve(text.size());
    qsizetype lineStart = 0;   // in `out`
    bool lineHasNoBreak = false;
    bool lineBlank = true;
    bool quoteMarks = false;   // the line so far is quote marks (">") and blanks, at least one mark
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // CR and LF each close a line. In a CR LF pair the LF closes an empty one, which changes
        // nothing because the flags were just reset.
        if (c == u'\r' || c == u'\n') {
            // A line the page shows empty is stored empty, and shown as a blank line again.
            if (lineHasNoBreak && lineBlank)
                out.truncate(lineStart);
            out += text[i];
            lineStart = out.size();
            lineHasNoBreak = false;
            lineBlank = true;
            quoteMarks = false;
            continue;
        }
        const bool blank = c == u' ' || c == u'\t' || c == noBreak;
        // Neighbours are read from the input, not from the output, so every no-break space of a
        // run is judged by what the page held. In "10", no-break space, "km" both neighbours are
        // letters or digits and it stays; after ">" it becomes a blank even with a letter behind
        // it.
        const bool layout = c == noBreak && (quoteMarks || blankOrEdge(i - 1) || blankOrEdge(i + 1));
        // Needs lineBlank as it was before this character: a ">" begins the marks only if nothing
        // but blanks came earlier. In ">> a>" the flag is true through the blank, falls at "a",
        // and the last ">" cannot raise it again.
        quoteMarks = c == u'>' ? quoteMarks || lineBlank : quoteMarks && blank;
        lineHasNoBreak = lineHasNoBreak || c == noBreak;
        lineBlank = lineBlank && blank;
        out += layout ? QChar(u' ') : text[i];
    }
    // The last line may have no line end to trigger the rule in the loop, so it is applied once
    // more here.
    if (lineHasNoBreak && lineBlank)
        out.truncate(lineStart);
    return out;
}

std::string GetPlainBodyText(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    return QStringToCharset(orv::text::withCrLf(PlainBlanks(control.bodyText())), charset);
}

std::string GetBodyAsPlainText(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    // UTF-8 is used into and out of the converter, so characters missing from the target charset
    // are lost only in the final encoding, after the blanks have been judged.
    const QByteArray html = control.bodyHtml().toUtf8();
    const AnsiString text =
        HTMLToPlainText(std::string_view(html.constData(), static_cast<std::size_t>(html.size())), "UTF-8",
                        TBlockQuotes::Marked);
    return QStringToCharset(
        orv::text::withCrLf(PlainBlanks(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))), charset);
}

void SetDHTMLBodyHTML(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset)
{
    control.setBodyHtml(CharsetToQString(html, charset));
}

std::string GetDHTMLBodyHTML(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    return QStringToCharset(control.bodyHtml(), charset);
}

void PasteRangeHTML(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset)
{
    // The charset must be the one the bytes are in, not the one the message will be sent in: "è"
    // as UTF-8 is two bytes and would go in as two characters if read as ISO-8859-1.
    control.pasteHtml(CharsetToQString(html, charset));
}

std::string GetRangeHTML(orv::htmledit::HtmlEditControl& control, std::string_view charset)
{
    // A selection that is to be pasted back unchanged needs a charset that holds all its
    // characters, and the same one in both calls.
    return QStringToCharset(control.rangeHtml(), charset);
}
