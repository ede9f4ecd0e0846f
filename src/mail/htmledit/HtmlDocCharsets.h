#pragma once

// Texts of a message, stored as bytes of its charset, shown in the HTML control and in Unicode edit
// fields, and read back. Charset names go through the charset table: an empty name means the
// system's ANSI charset (WINDOWS-1252), a name the table does not know counts as ISO-8859-1, and a
// character the target charset lacks becomes "?". The e-mail editor's message preparation uses the
// same routines.

#include <QString>

#include <string>
#include <string_view>

class QLineEdit;

namespace orv::htmledit {
class HtmlEditControl;
}

// The bytes `text` of charset `charset` as Unicode text / Unicode text as bytes of `charset`.
[[nodiscard]] QString CharsetToQString(std::string_view text, std::string_view charset);
[[nodiscard]] std::string QStringToCharset(const QString& text, std::string_view charset);

// A plain-text body as an HTML document: each line escaped ("&", two blanks, TAB, "<", ">", and the
// degree, copyright, registered and cent signs as entities), a non-empty line a DIV of its own, an
// empty line a BR, the lines joined by CR LF, all in a FONT tag of `fontName` and HTML size
// `fontSize`. A message read as ISO-8859-1 gets its escaped lines repaired by HTML Tidy, the font
// put inside the BODY; every other one is framed by HTML, BODY and DIV.
[[nodiscard]] QString PlainTextToHTML(const QString& text, std::string_view charset, std::string_view fontName,
                                      int fontSize);

// `html` (bytes of `charset`) becomes the control's whole document, remote content blocked unless
// `allowRemote`; false when it did not finish loading in time.
bool SetDHTMLDocument(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset,
                      bool allowRemote = false);
// A plain-text body (bytes of `charset`) shown as HTML in the user's plain-text font
// (FontNameTextFormat, FontSizeTextFormat of the local settings).
bool SetPlainTextAsHTML(orv::htmledit::HtmlEditControl& control, std::string_view text, std::string_view charset);
// The same two without waiting for the page: the load starts, and the control's loadFinished
// tells its end (HtmlEditControl::startLoad).
void StartDHTMLDocument(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset,
                        bool allowRemote = false);
void StartPlainTextAsHTML(orv::htmledit::HtmlEditControl& control, std::string_view text, std::string_view charset);

// The text of a Unicode edit field from bytes of `charset`, and the field's text as such bytes.
void SetEditTextCharset(QLineEdit& edit, std::string_view text, std::string_view charset);
[[nodiscard]] std::string GetEditTextCharset(const QLineEdit& edit, std::string_view charset);

// The control's whole document as bytes of `charset`.
[[nodiscard]] std::string GetDHTMLDocument(orv::htmledit::HtmlEditControl& control, std::string_view charset);

// Whether the editor shows "mailto:" links with the scheme "bxmailto:", so that following one does
// not leave the editor. Set once for the process when the program starts; off until then.
void SetMailtoRewriting(bool on);
[[nodiscard]] bool MailtoRewriting();

// The editor's document as bytes of `charset`, its links given back the scheme "mailto:" when the
// editor rewrote them.
[[nodiscard]] std::string GetEditorDocumentHTML(orv::htmledit::HtmlEditControl& control, std::string_view charset);

// The text the body shows, line for line, as bytes of `charset`: lines end in CR LF (a lone LF or CR
// becomes one), and every blank line shown is kept.
[[nodiscard]] std::string GetDHTMLBodyText(orv::htmledit::HtmlEditControl& control, std::string_view charset);

// `text` (lines a page shows) with a plain blank for every no-break space that stands for layout:
// one next to a blank, a TAB or another no-break space, at either end of a line, or after the quote
// marks (">") that begin a line. A page keeps a run of blanks, a blank at either end of a line and
// a line that shows empty only as no-break spaces, and typing writes them so too; a quoted line
// keeps the blank after its mark so. A line of such blanks alone becomes an empty line, which is
// what it shows. A lone no-break space between two other characters ("10 km") is left: that one
// is the writer's own. Every plain text the editor writes, the text of an HTML message included,
// goes through this one rule.
[[nodiscard]] QString PlainBlanks(const QString& text);
// The body's text as the lines of a plain text, a plain-text message or the text beside an HTML
// one: GetDHTMLBodyText with PlainBlanks.
[[nodiscard]] std::string GetPlainBodyText(orv::htmledit::HtmlEditControl& control, std::string_view charset);
// The body written out as plain text, as a switch to plain text shows it: the lines its HTML shows,
// each line of a block quote after "> " for every quote it stands in (HTMLToPlainText with the
// quotes marked, as an answer written as plain text quotes), with PlainBlanks.
[[nodiscard]] std::string GetBodyAsPlainText(orv::htmledit::HtmlEditControl& control, std::string_view charset);

// The body's inner HTML from and to bytes of `charset`.
void SetDHTMLBodyHTML(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset);
[[nodiscard]] std::string GetDHTMLBodyHTML(orv::htmledit::HtmlEditControl& control, std::string_view charset);

// The HTML of the control's selection: `html` (bytes of `charset`) put in its place, and the
// selection's HTML as bytes of `charset`.
void PasteRangeHTML(orv::htmledit::HtmlEditControl& control, std::string_view html, std::string_view charset);
[[nodiscard]] std::string GetRangeHTML(orv::htmledit::HtmlEditControl& control, std::string_view charset);
