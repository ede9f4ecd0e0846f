#include "EditorTemplate.h"

#include "AppInfo.h"
#include "BFSMsg.h"
#include "BXConvCP.h"
#include "EditorHtml.h"
#include "EmailAddress.h"
#include "GlobVar.h"
#include "HtmlHelpers.h"
#include "IdMessage.h"
#include "ItalianDates.h"
#include "MySqlLayer.h"
#include "QuotedHtml.h"
#include "SharedHelpers.h"
#include "StyleSheetScope.h"
#include "TextChars.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

using orv::str::findText;
using orv::str::replaceText;
using orv::chars::sameText1252;
using orv::chars::trim;

namespace {

constexpr std::array<const char*, 7> englishDays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> englishMonths = {"January", "February", "March", "April",
                                                       "May", "June", "July", "August",
                                                       "September", "October", "November", "December"};

constexpr std::string_view quoteStyle =
    " style=\"BORDER-LEFT: #000000 2px solid; MARGIN-LEFT: 5px; MARGIN-RIGHT: 0px; PADDING-LEFT: 5px; "
    "PADDING-RIGHT: 0px\">";

// Kinds that compose a new message: no message to quote.
bool composesNew(int editKind)
{
    return editKind == 1 || editKind == 8 || editKind == 9;
}

// The lines of a text as a list of lines reads them: CR LF, LF or CR ends each, and a break at the
// very end opens no further line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<TIdEmailAddressItem> itemsOf(const TIdEmailAddressList& list)
{
    return {list.begin(), list.end()};
}

// Where the quote goes into the template `r`: after the caret marker, past the text and the closing
// tags that follow it, up to the next opening tag or the closing BODY tag (or the end); without a
// marker right before "</BODY"; npos when there is neither.
std::size_t quotePosition(std::string_view r)
{
    const std::size_t marker = findText(r, CursorMarker);
    if (marker == std::string_view::npos)
        return findText(r, "</BODY");
    std::size_t p = marker + CursorMarker.size();
    while (p < r.size()) {
        if (r[p] != '<') {
            ++p;
            continue;
        }
        if (p + 1 >= r.size() || r[p + 1] != '/' || findText(r.substr(p, 6), "</BODY") == 0)
            break;
        const std::size_t gt = r.find('>', p);
        p = gt == std::string_view::npos ? r.size() : gt + 1;
    }
    return p;
}

// Whether the tag name read up to `at` of `text` ends there.
bool tagNameEndsAt(std::string_view text, std::size_t at)
{
    return at >= text.size() || text[at] == '>' || orv::chars::isBlank(text[at], orv::chars::Blanks::LineBlanks);
}

// Whether the tag written from `tag` on ("<name" or "</name") names a DIV or a P, the blocks a
// template's lines are.
bool namesLineBlock(std::string_view tag)
{
    for (const std::string_view name : {"DIV", "P"})
        if (tag.size() > name.size() + 1 && sameText1252(tag.substr(1, name.size()), name)
            && tagNameEndsAt(tag, name.size() + 1))
            return true;
    return false;
}

// The template's empty lines as a page writes a line left empty, "<DIV><BR></DIV>": a template of
// old writes them as a block whose only text is a no-break space ("<DIV>&nbsp;</DIV>", inline tags
// around it or not), and that space would stay before or after what the user types on the line.
AnsiString openEmptyLines(std::string_view html)
{
    constexpr std::string_view noBreak = "&nbsp;";
    AnsiString out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (std::size_t at = findText(html, noBreak); at != std::string_view::npos;
         at = findText(html, noBreak, at + noBreak.size())) {
        // Back over opening tags to the block's own; any text or closing tag on the way is content.
        bool opened = false;
        for (std::size_t left = at; left > 0 && html[left - 1] == '>';) {
            const std::size_t lt = html.rfind('<', left - 1);
            if (lt == std::string_view::npos || html.substr(lt, 2) == "</")
                break;
            if (namesLineBlock(html.substr(lt, left - lt))) {
                opened = true;
                break;
            }
            left = lt;
        }
        // On over closing tags to the block's own.
        bool closed = false;
        for (std::size_t right = at + noBreak.size(); opened && html.substr(right, 2) == "</";) {
            if (namesLineBlock(html.substr(right + 1))) {
                closed = true;
                break;
            }
            const std::size_t gt = html.find('>', right);
            if (gt == std::string_view::npos)
                break;
            right = gt + 1;
        }
        if (!closed)
            continue;
        out.append(html.substr(copied, at - copied));
        out += "<BR>";
        copied = at + noBreak.size();
    }
    out.append(html.substr(copied));
    return out;
}

// The quote's style sheet put into the head of the template's document `r`, before `limit` (where
// the quote went): a STYLE element in the body would restyle the whole message and is not valid
// there. A template without a head gets one, after its HTML tag or doctype.
void insertQuoteStyle(AnsiString& r, std::size_t limit, std::string_view sheet)
{
    const AnsiString style = "<style type=\"text/css\">\r\n" + AnsiString(sheet) + "</style>";
    const std::string_view front = std::string_view(r).substr(0, limit);
    for (std::size_t at = findText(front, "</HEAD"); at != std::string_view::npos; at = findText(front, "</HEAD", at + 1)) {
        if (tagNameEndsAt(front, at + 6)) {
            r.insert(at, style);
            return;
        }
    }
    for (const std::string_view name : {"HEAD", "HTML", "!DOCTYPE"}) {
        std::size_t pos = 0;
        std::size_t lt = 0;
        if (!FindOpenTag(name, front, pos, lt))
            continue;
        const std::size_t gt = front.find('>', pos);
        if (gt == std::string_view::npos)
            continue;
        r.insert(gt + 1, name == "HEAD" ? style : "<HEAD>" + style + "</HEAD>");
        return;
    }
    r.insert(0, "<HEAD>" + style + "</HEAD>");
}

// How a reply or forward quotes its message. Html: an HTML message as its HTML in a block quote, a
// plain-text one as its lines in HTML, each after "> " unless forwarded. TextInHtml: every message
// as the lines of its text in HTML, so that the plain text the editor writes quotes each line of it.
// Text: the same lines as plain text, for a plain-text template, whose own line breaks must stay.
enum class QuoteForm { Html, TextInHtml, Text };

// A quoted message with its header lines (empty when there is nothing to quote), and the style
// sheet that gives it the look it had, limited to the element holding it (empty when it had none).
struct Quote {
    AnsiString Html;
    AnsiString StyleSheet;
};

Quote buildQuote(const TIdMessage& sourceMsg, const TBFSMsg& source, int editKind, QuoteForm form,
                 std::string_view templateText)
{
    const bool hasCharset = !source.CharSet.empty();
    // A message with HTML is quoted as its HTML, in plain text as the lines that HTML shows: the
    // same lines as an answer written in HTML and then switched to plain text.
    const bool quoteHtml = !source.HtmlBody.empty();
    AnsiString quote = quoteHtml ? source.HtmlBody : source.TextBody;
    if (hasCharset)
        quote = CharsetToUTF8(quote, source.CharSet);
    if (quote.empty() || editKind == 6)
        return {};

    // The subject in the charset of the quote: the record keeps it in Windows-1252, and in UTF-8
    // as it arrived when it had other characters.
    AnsiString subject = source.MsgSubject;
    if (hasCharset)
        subject = source.SubjectUtf8.empty() ? CharsetToUTF8(source.MsgSubject, "") : source.SubjectUtf8;
    subject = EscapeHtmlText(subject);

    TDateTime date = sourceMsg.Date;
    TDateTime sent = 0;
    if (source.RecvdSent == "S" && ParseItalianDateTime(source.DTRxTx, sent))
        date = sent;

    const TQuoteAddress address = hasCharset ? TQuoteAddress::Bare : TQuoteAddress::WithName;
    const TQuoteFormat format = quoteHtml ? TQuoteFormat::Html : TQuoteFormat::Text;
    AnsiString header = QuoteHeaderLine(format, "From", {sourceMsg.From}, address)
        + QuoteHeaderLine(format, "To", itemsOf(sourceMsg.Recipients), address);
    if (!sourceMsg.CCList.IsEmpty())
        header += QuoteHeaderLine(format, "Cc", itemsOf(sourceMsg.CCList), address);

    // The lines of the quote in HTML, each already written as HTML text.
    AnsiString text;
    if (quoteHtml) {
        // The message read as a page reads it and written back whole: nothing in it can close the
        // quote, and its sheets hold inside the element standing for its body.
        const TQuotedBody body =
            QuoteReceivedBody(quote, hasCharset ? TQuoteBytes::Utf8 : TQuoteBytes::Win1252, templateText);
        AnsiString framed = "<DIV>----- Original Message -----</DIV>" + header + "<DIV><B>Sent:</B> "
            + EnglishLongDate(date) + "</DIV><DIV><B>Subject:</B> " + subject + "</DIV>" + body.Html;
        if (editKind != 4)
            framed = "<BLOCKQUOTE" + AnsiString(quoteStyle) + framed + "</BLOCKQUOTE>";
        framed = AnsiString(QuoteFrameOpen) + framed + AnsiString(QuoteFrameClose);
        if (form == QuoteForm::Html) {
            // The empty line above the quote is where the caret lands when the template's marker
            // stands outside a block: a break keeps it open, where a no-break space would stay
            // before or after what the user types.
            return {(editKind != 4 ? "<DIV><BR></DIV>" : "<BR>") + framed, body.StyleSheet};
        }
        // As plain text each line of the block quote (and of the quotes the message holds) comes
        // after its marks. The template goes on after the quote: the empty line that a closing
        // paragraph leaves before what follows is shown, where the end of a text would drop it.
        // What follows stands in as a control character, taken off again where it ends the text.
        constexpr char follows = '\x01';
        text = HTMLToPlainText(framed + follows, hasCharset ? "UTF-8" : "", TBlockQuotes::Marked);
        if (!text.empty() && text.back() == follows)
            text.pop_back();
        text = EscapeHtmlText(text);
    } else {
        // A received text is text: its "<" and "&" must not become markup of the reply. Quoted in an
        // HTML message its lines keep their blank after ">" as HTML does, with a no-break space;
        // quoted in a plain-text one they are plain text, whose blanks are plain, so that
        // quote-aware readers and a search for "> " find them (a quoted empty line is then ">" alone).
        text = "----- Original Message -----\r\n" + header + "Sent: " + EnglishLongDate(date)
            + "\r\nSubject: " + subject + (form != QuoteForm::Html ? "\r\n\r\n" : "\r\n&nbsp;\r\n")
            + EscapeHtmlText(quote);
    }
    const bool plainText = form != QuoteForm::Html;
    const bool marked = !quoteHtml && editKind != 4;
    AnsiString out = "<BR>";
    out.reserve(text.size() + text.size() / 4);
    for (const std::string_view line : splitLines(text)) {
        out += "<DIV>";
        if (marked)
            out += plainText ? "&gt; " : "&gt;&nbsp;";
        // An empty block shows no line at all: the blank lines of a forwarded text must stay.
        else if (line.empty())
            out += "<BR>";
        out.append(line);
        out += "</DIV>\r\n";
    }
    if (form != QuoteForm::Text)
        return {out, {}};
    // The lines as a page shows them, each on its own line after a break that ends the line of
    // the caret.
    return {"\r\n" + HTMLToPlainText(out, hasCharset ? "UTF-8" : "") + "\r\n", {}};
}

} // namespace

AnsiString EnglishLongDate(TDateTime value)
{
    const auto date = orv::dt::DecodeDate(value);
    const auto time = orv::dt::DecodeTime(value);
    const int day = orv::dt::DayOfWeek(value);
    const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
    char digits[64];
    std::snprintf(digits, sizeof digits, " %02d, %04d %02d:%02d %s", date.day, date.year, hour12, time.min,
                  time.hour < 12 ? "am" : "pm");
    if (day < 1 || day > 7 || date.month < 1 || date.month > 12)
        return {};
    return AnsiString(englishDays[static_cast<std::size_t>(day - 1)]) + ", "
        + englishMonths[static_cast<std::size_t>(date.month - 1)] + digits;
}

AnsiString QuoteAddressText(TQuoteFormat format, const TIdEmailAddressItem& item, TQuoteAddress address)
{
    const AnsiString text = EscapeHtmlText(address == TQuoteAddress::Bare ? item.Address : item.Text());
    if (format == TQuoteFormat::Html)
        return "<A href=\"mailto:" + text + "\">" + text + "</A>";
    return text;
}

AnsiString QuoteHeaderLine(TQuoteFormat format, std::string_view label, const std::vector<TIdEmailAddressItem>& items,
                           TQuoteAddress address)
{
    const bool html = format == TQuoteFormat::Html;
    // Plain blanks: the page shows them between the label and the addresses all the same, and the
    // text beside the HTML then carries no no-break space of ours.
    AnsiString line = html ? "<DIV><B>" + AnsiString(label) + ":</B> " : AnsiString(label) + ": ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            line += " ; ";
        line += QuoteAddressText(format, items[i], address);
    }
    return line + (html ? "</DIV>" : "\r\n");
}

void CalcolaTemplateVar(const TIdMessage& sourceMsg, const TBFSMsg& source, TBFSMsg& msg, TBodyFormat format,
                        int editKind, std::string_view templateText, const TTemplateSender& sender, TDateTime now,
                        TBodyFormat written)
{
    if (editKind == 0)
        throw EOrvanto("TipoTemplate non valido in CalcolaTemplateVar");

    TArGlobVar vars = MakeEMailGlobVars();
    if (SaldoriaMode && (editKind == 8 || editKind == 9))
        vars.insert(vars.end(), CustomerGlobVars.begin(), CustomerGlobVars.end());

    const bool htmlTemplate = IsHTMLText(templateText);
    const bool writtenPlain = format == TBodyFormat::PlainText || written == TBodyFormat::PlainText;
    const QuoteForm form = !writtenPlain ? QuoteForm::Html : htmlTemplate ? QuoteForm::TextInHtml : QuoteForm::Text;
    const Quote quote = composesNew(editKind) ? Quote() : buildQuote(sourceMsg, source, editKind, form, templateText);

    using orv::itdate::FormatDateTime;
    SetGlobVar(vars, "NOMEMITTENTE", sender.Name);
    SetGlobVar(vars, "INDIRIZZOMITTENTE", sender.Address);
    SetGlobVar(vars, "ORGANIZZAZIONE", sender.Organization);
    SetGlobVar(vars, "ORA", FormatDateTime("hh:nn", now));
    SetGlobVar(vars, "OGGICIFRE", FormatDateTime("dd-mm-yyyy", now));
    SetGlobVar(vars, "OGGILETTERE", FormatDateTime("dd mmmm yyyy", now));
    SetGlobVar(vars, "OGGILETTEREESTESO", FormatDateTime("dddd d mmmm yyyy", now));
    SetGlobVar(vars, "CURSORE", AnsiString(CursorMarker));

    const AnsiString charset = trim(msg.CharSet);
    const bool convert = !charset.empty() && !sameText1252(charset, "WINDOWS-1252");
    const unsigned codePage = CharsetCodePage(charset);
    const auto inCharset = [&](const AnsiString& value) {
        return convert ? orv::text::ConvertCP(orv::text::AnsiCodePage, codePage, value) : value;
    };

    AnsiString r = htmlTemplate ? openEmptyLines(templateText) : AnsiString(templateText);
    for (const TGlobVar& var : vars) {
        // Values are outside text (names, addresses, the customer's data): in an HTML template they
        // are written as text, never as markup.
        const AnsiString value = inCharset(var.Value);
        const AnsiString bodyValue = htmlTemplate ? inCharset(EscapeHtmlText(var.Value)) : value;
        r = replaceText(r, "@@<" + var.Name + ">@@", bodyValue);
        r = replaceText(r, "@@&lt;" + var.Name + "&gt;@@", bodyValue);
        r = replaceText(r, "@@%3C" + var.Name + "%3E@@", bodyValue);
        msg.MsgSubject = replaceText(msg.MsgSubject, "@@<" + var.Name + ">@@", value);
    }

    if (!composesNew(editKind) && !quote.Html.empty()) {
        if (!source.CharSet.empty()) {
            r = orv::text::ConvertCP(codePage, 65001, r);
            msg.CharSet = "UTF-8";
        }
        const std::size_t at = quotePosition(r);
        if (at != std::string_view::npos) {
            r.insert(at, quote.Html);
            if (!quote.StyleSheet.empty())
                insertQuoteStyle(r, at, quote.StyleSheet);
        }
    }

    if (format == TBodyFormat::PlainText) {
        msg.HtmlBody.clear();
        // A plain-text template stays text with its quote: read as HTML its lines would run into one.
        msg.TextBody = htmlTemplate ? HTMLToPlainText(r, msg.CharSet) : r;
    } else {
        msg.HtmlBody = std::move(r);
        msg.TextBody.clear();
    }
}
