/*
 * Checks how CalcolaTemplateVar turns a template into the body and subject of a new message: it
 * replaces variables written between @@ marks and, for replies and forwards, adds the original
 * message as a quote. An Office object holds the original, the message being written and the
 * sender; a test adjusts it, makes the call and reads the result from office.msg. The kind number
 * steers the work: 2 and 3 quote as replies, 4 as a forward, 1 and 6 add no quote, 8 and 9 may
 * fill customer variables, and 0 is refused. The current time is an argument, so the expected
 * dates are fixed. The customer tests change global variables and put them back.
 */
#include "CaseName.h"
#include "EditorTemplate.h"

#include "AppInfo.h"
#include "BFSMsg.h"
#include "EditorCommands.h"
#include "EditorHtml.h"
#include "EmailAddress.h"
#include "GlobVar.h"
#include "IdMessage.h"
#include "ScopedClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using orv::test::dateTimeAt;

namespace {

using orv::test::caseName;

// --- EnglishLongDate ---------------------------------------------------------------------------

struct DateCase {
    const char* name;
    int hour, min;
    const char* text;
};

class LongDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(LongDate, TwelveHourClockInEnglish)
{
    // The day stays the same for all cases, a Monday, and the hour and minute vary.
    EXPECT_EQ(EnglishLongDate(dateTimeAt(2007, 3, 5, GetParam().hour, GetParam().min)), GetParam().text);
}

// The edges of the twelve-hour clock: hour 0 is written 12 am and hour 12 is 12 pm, while 15:04
// becomes 03:04 pm. Hour, minute and day keep two digits.
INSTANTIATE_TEST_SUITE_P(
    Times, LongDate,
    ::testing::Values(DateCase{"afternoon", 15, 4, "Monday, March 05, 2007 03:04 pm"},
                      DateCase{"midnight", 0, 0, "Monday, March 05, 2007 12:00 am"},
                      DateCase{"noon", 12, 0, "Monday, March 05, 2007 12:00 pm"},
                      DateCase{"last_minute", 23, 59, "Monday, March 05, 2007 11:59 pm"},
                      DateCase{"morning", 9, 30, "Monday, March 05, 2007 09:30 am"}),
    caseName);

// --- Quote header lines ------------------------------------------------------------------------

TEST(QuoteHeader, AddressesAreTextInsideTheLink)
{
    // The name holds quotes and an ampersand, which must be escaped twice over: in the href, where
    // a raw quote would end the attribute, and in the visible text.
    const TIdEmailAddressItem quoted{"\"Rossi & C.\"", "rossi@x.it"};
    EXPECT_EQ(QuoteAddressText(TQuoteFormat::Html, quoted, TQuoteAddress::WithName),
              "<A href=\"mailto:&quot;Rossi &amp; C.&quot; &lt;rossi@x.it&gt;\">"
              "&quot;Rossi &amp; C.&quot; &lt;rossi@x.it&gt;</A>");
    EXPECT_EQ(QuoteAddressText(TQuoteFormat::Html, quoted, TQuoteAddress::Bare),
              "<A href=\"mailto:rossi@x.it\">rossi@x.it</A>");
    // The text format has no link but is escaped all the same, because its lines end up inside DIV
    // elements when the answer is HTML.
    EXPECT_EQ(QuoteAddressText(TQuoteFormat::Text, {"<b>", "a@x.it"}, TQuoteAddress::WithName),
              "&lt;b&gt; &lt;a@x.it&gt;");
}

TEST(QuoteHeader, LinesJoinTheirAddresses)
{
    // The first address has no name, so even WithName must give the bare address, without empty
    // angle brackets.
    const std::vector<TIdEmailAddressItem> two{{"", "a@x.it"}, {"B", "b@x.it"}};
    EXPECT_EQ(QuoteHeaderLine(TQuoteFormat::Html, "To", two, TQuoteAddress::Bare),
              "<DIV><B>To:</B> <A href=\"mailto:a@x.it\">a@x.it</A> ; "
              "<A href=\"mailto:b@x.it\">b@x.it</A></DIV>");
    EXPECT_EQ(QuoteHeaderLine(TQuoteFormat::Text, "Cc", two, TQuoteAddress::WithName),
              "Cc: a@x.it ; B &lt;b@x.it&gt;\r\n");
    // An empty list still gives the label and the line end. Leaving out the Cc line when nobody is
    // in copy is therefore up to the caller, as the template cases below expect.
    EXPECT_EQ(QuoteHeaderLine(TQuoteFormat::Text, "To", {}, TQuoteAddress::WithName), "To: \r\n");
}

// --- CalcolaTemplateVar ------------------------------------------------------------------------

// The message answered: a plain-text mail from Mario Rossi to the office, received 1 February 2007.
struct Office {
    // The original comes in two halves: sourceMsg gives its addresses and date, source its
    // subject, bodies and charset. The answer is written to msg, whose CharSet may change on the
    // way.
    TIdMessage sourceMsg;
    TBFSMsg source;
    TBFSMsg msg;
    TTemplateSender sender{"Lucia Bianchi", "lucia@ufficio.it", "Studio Bianchi"};

    Office()
    {
        sourceMsg.From = {"Mario Rossi", "mario@x.it"};
        sourceMsg.Recipients.Add({"Ufficio", "uff@y.it"});
        sourceMsg.Date = dateTimeAt(2007, 2, 1, 9, 30);
        source.MsgSubject = "Preventivo";
        source.TextBody = "riga 1\r\nriga <2>\r\n";
        // With "R" the quote's Sent line takes sourceMsg.Date; a case that sets "S" gets it from
        // source.DTRxTx. HtmlBody stays empty here, so the quote is made from TextBody unless a
        // case sets an HTML body.
        source.RecvdSent = "R";
    }
};

struct TemplateCase {
    const char* name;
    int kind;
    std::string templateText;
    // Runs on a fresh Office just before the call; nullptr leaves the Office as its constructor
    // made it.
    std::function<void(Office&)> setup;
    std::vector<std::string> inOrder;   // parts of the HTML body, in this order
    // Must not occur anywhere in the body. The search heeds case, so a case can forbid "<head>"
    // and still expect "<HEAD>".
    std::vector<std::string> absent;
    std::string charset;                // of the message afterwards
};

class TemplateVars : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateVars, FillTheBody)
{
    const TemplateCase& c = GetParam();
    Office office;
    // A std::function built from nullptr is empty, and calling it would throw
    // std::bad_function_call.
    if (c.setup)
        c.setup(office);
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, c.kind, c.templateText,
                       office.sender, dateTimeAt(2007, 3, 5, 15, 4));
    const AnsiString& html = office.msg.HtmlBody;
    EXPECT_TRUE(office.msg.TextBody.empty());
    // Each search starts where the last match ended, so the parts must come in the listed order
    // without overlapping, while other text may stand between them.
    std::size_t from = 0;
    for (const std::string& part : c.inOrder) {
        const std::size_t found = html.find(part, from);
        // Must be an ASSERT: after a failed find, found is npos, and adding the part's size would
        // wrap around to a small offset and make the later searches meaningless.
        ASSERT_NE(found, std::string::npos) << "missing (or out of order): " << part << "\nin: " << html;
        from = found + part.size();
    }
    for (const std::string& part : c.absent)
        EXPECT_EQ(html.find(part), std::string::npos) << "unexpected: " << part << "\nin: " << html;
    EXPECT_EQ(office.msg.CharSet, c.charset);
}

// The cursor marker is not removed but comes out as @@_CURSORE_@@, which the expected bodies below
// look for.
const std::string bodyWithMarker = "<html><body>@@<CURSORE>@@</body></html>";

// Where the quote goes: after the cursor marker or, if that sits in a paragraph or DIV, after this
// element's end tag, so that "fine" stays in its paragraph. Without a marker it goes before the
// closing body tag, and with neither there is no quote. An HTML original is quoted as HTML, in a
// BLOCKQUOTE for a reply. A plain-text one becomes one DIV per line, with "&gt;&nbsp;" in front
// for a reply and nothing for a forward.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateVars,
    ::testing::Values(
        TemplateCase{"reply_to_a_message_with_a_charset", 2,
                     "<html><body><p>Salve @@<NOMEMITTENTE>@@</p>@@<CURSORE>@@</body></html>",
                     [](Office& o) {
                         // The charset makes the call convert: byte E8 of body and subject must
                         // come out as C3 A8, and the message ends up marked UTF-8.
                         o.source.CharSet = "ISO-8859-1";
                         o.source.HtmlBody = "<html><head><style>p{}</style></head><body><p>Caro \xE8</p></body></html>";
                         o.source.MsgSubject = "Offerta \xE8";
                         // The sender's name is converted as well, F2 to C3 B2, because template
                         // values and quote share one body and so need one charset.
                         o.sender.Name = "Niccol\xF2";
                     },
                     {"<html><HEAD><style type=\"text/css\">\r\n#ov-citazione-1 p{}\r\n</style></HEAD><body>"
                      "<p>Salve Niccol\xC3\xB2</p>@@_CURSORE_@@<DIV><BR></DIV><DIV style=\"contain: paint !important\"><BLOCKQUOTE style=",
                      "<DIV>----- Original Message -----</DIV>",
                      "<DIV><B>From:</B> <A href=\"mailto:mario@x.it\">mario@x.it</A></DIV>",
                      "<DIV><B>To:</B> <A href=\"mailto:uff@y.it\">uff@y.it</A></DIV>",
                      "<DIV><B>Sent:</B> Thursday, February 01, 2007 09:30 am</DIV>",
                      "<DIV><B>Subject:</B> Offerta \xC3\xA8</DIV><DIV id=\"ov-citazione-1\"><p>Caro \xC3\xA8</p></DIV>",
                      "</BLOCKQUOTE></DIV></body></html>"},
                     {"Mario Rossi", "Cc:", "<head>", "<style>"},
                     "UTF-8"},
        TemplateCase{"forward_of_plain_text", 4, bodyWithMarker, nullptr,
                     {"@@_CURSORE_@@<BR><DIV>----- Original Message -----</DIV>\r\n",
                      "<DIV>From: Mario Rossi &lt;mario@x.it&gt;</DIV>\r\n",
                      "<DIV>To: Ufficio &lt;uff@y.it&gt;</DIV>\r\n",
                      "<DIV>Sent: Thursday, February 01, 2007 09:30 am</DIV>\r\n",
                      "<DIV>Subject: Preventivo</DIV>\r\n<DIV>&nbsp;</DIV>\r\n",
                      "<DIV>riga 1</DIV>\r\n<DIV>riga &lt;2&gt;</DIV>\r\n</body></html>"},
                     {"&gt;&nbsp;", "BLOCKQUOTE"},
                     ""},
        TemplateCase{"reply_to_plain_text_with_markup", 2, bodyWithMarker,
                     [](Office& o) {
                         o.source.MsgSubject = "<b>x</b>";
                         // Markup in a plain-text original must show as text, so its angle
                         // brackets are escaped. The empty line in the middle still gets a DIV
                         // with the quote mark.
                         o.source.TextBody = "<script>alert(1)</script>\r\n\r\nfine";
                         // Someone in copy makes the Cc line appear; the first case, with nobody
                         // there, lists "Cc:" among the absent parts.
                         o.sourceMsg.CCList.Add({"", "cc@z.it"});
                     },
                     {"<BR><DIV>&gt;&nbsp;----- Original Message -----</DIV>\r\n",
                      "<DIV>&gt;&nbsp;Cc: cc@z.it</DIV>\r\n",
                      "<DIV>&gt;&nbsp;Subject: &lt;b&gt;x&lt;/b&gt;</DIV>\r\n",
                      "<DIV>&gt;&nbsp;&lt;script&gt;alert(1)&lt;/script&gt;</DIV>\r\n<DIV>&gt;&nbsp;</DIV>\r\n"
                      "<DIV>&gt;&nbsp;fine</DIV>\r\n"},
                     {"<script>", "<b>x"},
                     ""},
        TemplateCase{"sent_message_dated_by_its_record", 2, bodyWithMarker,
                     [](Office& o) {
                         o.source.RecvdSent = "S";
                         // Day, month, year: 10 March, not 3 October. The expected line, Saturday,
                         // March 10, 2007 06:00 pm, also shows that the 1 February of
                         // sourceMsg.Date is passed over.
                         o.source.DTRxTx = "10-03-2007 18:00:00";
                     },
                     {"Sent: Saturday, March 10, 2007 06:00 pm"}, {}, ""},
        TemplateCase{"marker_inside_a_paragraph", 2,
                     "<html><body><p>Testo @@<CURSORE>@@ fine</p></BODY></html>",
                     [](Office& o) { o.source.HtmlBody = "<p>originale</p>"; },
                     {"<p>Testo @@_CURSORE_@@ fine</p><DIV><BR></DIV><DIV style=\"contain: paint !important\"><BLOCKQUOTE",
                      "<DIV><B>From:</B> <A href=\"mailto:Mario Rossi &lt;mario@x.it&gt;\">", "<p>originale</p>",
                      "</BLOCKQUOTE></DIV></BODY></html>"},
                     {}, ""},
        TemplateCase{"marker_followed_by_a_block", 3, "<body><div>@@&lt;CURSORE&gt;@@</div><div>firma</div></body>",
                     nullptr, {"<div>@@_CURSORE_@@</div><BR><DIV>&gt;&nbsp;-----", "</DIV>\r\n<div>firma</div>"}, {},
                     ""},
        TemplateCase{"without_marker_before_closing_body", 2, "<html><body><p>x</p></Body></html>", nullptr,
                     {"<p>x</p><BR><DIV>&gt;&nbsp;", "</DIV>\r\n</Body></html>"}, {}, ""},
        TemplateCase{"without_marker_or_body_no_quote", 2, "<p>Nessun punto</p>", nullptr, {"<p>Nessun punto</p>"},
                     {"Original Message"}, ""},
        TemplateCase{"draft_gets_no_quote", 6, bodyWithMarker, nullptr, {"<body>@@_CURSORE_@@</body>"},
                     {"Original Message"}, ""},
        TemplateCase{"new_message_gets_no_quote", 1, bodyWithMarker, nullptr, {"<body>@@_CURSORE_@@</body>"},
                     {"Original Message"}, ""},
        TemplateCase{"time_and_dates_in_every_spelling", 1,
                     "<html><body>@@&lt;ORA&gt;@@ @@%3cora%3e@@ @@<ora>@@ @@<OggiCifre>@@ @@<OGGILETTERE>@@ "
                     "@@<OGGILETTEREESTESO>@@ [@@<OGGETTO>@@]</body></html>",
                     nullptr, {"<body>15:04 15:04 15:04 05-03-2007 05 marzo 2007 lunedì 5 marzo 2007 []</body>"}, {},
                     ""},
        TemplateCase{"values_in_the_message_charset_as_text", 1,
                     "<html><body>@@<NOMEMITTENTE>@@|@@<INDIRIZZOMITTENTE>@@|@@<ORGANIZZAZIONE>@@</body></html>",
                     [](Office& o) {
                         // The blanks and small letters must not hide that this is UTF-8: F2 is
                         // written as C3 B2. The charset itself is left exactly as it was set.
                         o.msg.CharSet = " utf-8 ";
                         // The angle brackets check that a value goes into an HTML body as text:
                         // "<b>" has to arrive as "&lt;b&gt;" and start no element.
                         o.sender.Name = "Niccol\xF2 <b>";
                         o.sender.Organization = "Rossi & C.";
                     },
                     {"<body>Niccol\xC3\xB2 &lt;b&gt;|lucia@ufficio.it|Rossi &amp; C.</body>"}, {"<b>"}, " utf-8 "},
        TemplateCase{"customer_variables_only_for_their_kinds", 2, "<html><body>@@<FORNITORE>@@</body></html>",
                     nullptr, {"@@<FORNITORE>@@"}, {}, ""}),
    caseName);

// --- The look of a quoted HTML message ------------------------------------------------------------

// The message answered is the HTML `html`.
std::function<void(Office&)> answering(const std::string& html)
{
    // Captured by value because the function runs later, in the test body, when the string passed
    // in may be long gone.
    return [html](Office& o) { o.source.HtmlBody = html; };
}

// The sheets of an HTML message answered go into the head of the answer, limited to the element
// that holds the quote; the answer's body holds no STYLE element.
const std::string styledSource =
    "<html><head><title>t</title><style>p{margin:0}</style></head><body><p>Originale</p></body></html>";
// What the p{margin:0} of styledSource must turn into: the selector gets the id of the quote's
// element in front, so the rule cannot reach the writer's own paragraphs.
const std::string scopedSheet = "<style type=\"text/css\">\r\n#ov-citazione-1 p{margin:0}\r\n</style>";

// More cases for the FillTheBody test above. The sheet goes before the template's </head>; without
// a head, a new one is put after the html tag or the doctype, or at the very start. The number in
// the id is one the original does not use: an original holding ov-citazione-1, even spelled with
// &#45;, gets ov-citazione-2, and its own sheet then reads "#ov-citazione-2 #ov-citazione-1 p".
// Without a usable rule there is neither id nor sheet. Unclosed or surplus tags of the original
// must not end the quote early.
INSTANTIATE_TEST_SUITE_P(
    QuoteStyles, TemplateVars,
    ::testing::Values(
        TemplateCase{"reply_sheet_in_the_template_head", 2,
                     "<!DOCTYPE html><html><head><title>m</title></head><body><p>@@<CURSORE>@@</p></body></html>",
                     answering(styledSource),
                     {"<head><title>m</title>" + scopedSheet + "</head><body><p>@@_CURSORE_@@</p>"
                      "<DIV><BR></DIV><DIV style=\"contain: paint !important\"><BLOCKQUOTE style=\"BORDER-LEFT:",
                      "<DIV id=\"ov-citazione-1\"><p>Originale</p></DIV></BLOCKQUOTE></DIV></body></html>"},
                     {"<style>", "<title>t</title>"}, ""},
        TemplateCase{"forward_in_a_block_of_its_own", 4, "<html><head></head><body><p>@@<CURSORE>@@</p></body></html>",
                     answering(styledSource),
                     {"<head>" + scopedSheet + "</head><body><p>@@_CURSORE_@@</p><BR><DIV style=\"contain: paint !important\">"
                      "<DIV>----- Original Message -----</DIV>",
                      "<DIV id=\"ov-citazione-1\"><p>Originale</p></DIV></DIV></body></html>"},
                     {"BLOCKQUOTE", "<style>"}, ""},
        TemplateCase{"template_without_head", 2, "<HTML><BODY>@@<CURSORE>@@</BODY></HTML>", answering(styledSource),
                     {"<HTML><HEAD>" + scopedSheet + "</HEAD><BODY>@@_CURSORE_@@<DIV><BR></DIV><DIV style=\"contain: paint !important\"><BLOCKQUOTE style="},
                     {}, ""},
        TemplateCase{"template_of_a_doctype_and_body", 2, "<!DOCTYPE html><body>@@<CURSORE>@@</body>",
                     answering(styledSource), {"<!DOCTYPE html><HEAD>" + scopedSheet + "</HEAD><body>@@_CURSORE_@@"},
                     {}, ""},
        TemplateCase{"template_of_a_fragment", 3, "<div>@@&lt;CURSORE&gt;@@</div>", answering(styledSource),
                     {"<HEAD>" + scopedSheet + "</HEAD><div>@@_CURSORE_@@</div><DIV><BR></DIV><DIV style=\"contain: paint !important\"><BLOCKQUOTE style="},
                     {}, ""},
        TemplateCase{"header_is_not_the_head", 2, "<html><header>x</header><body>@@<CURSORE>@@</body></html>",
                     answering(styledSource), {"<html><HEAD>" + scopedSheet + "</HEAD><header>x</header><body>"}, {},
                     ""},
        TemplateCase{"sheet_of_the_original_body", 2, bodyWithMarker,
                     answering("<html><body><style>p{margin:0}</style><p>Originale</p></body></html>"),
                     {"<html><HEAD>" + scopedSheet + "</HEAD><body>", "</DIV><DIV id=\"ov-citazione-1\"><p>Originale</p></DIV></BLOCKQUOTE>"},
                     {"<style>"}, ""},
        TemplateCase{"reply_to_a_reply", 2, bodyWithMarker,
                     answering("<html><head>" + scopedSheet + "</head><body><p>Risposta</p>"
                               "<BLOCKQUOTE id=\"ov-citazione-1\"><p>Primo</p></BLOCKQUOTE></body></html>"),
                     {"#ov-citazione-2 #ov-citazione-1 p{margin:0}", "<DIV id=\"ov-citazione-2\"><p>Risposta</p>",
                      "<blockquote id=\"ov-citazione-1\"><p>Primo</p></blockquote></DIV></BLOCKQUOTE></DIV>"},
                     {}, ""},
        TemplateCase{"without_sheet_no_id", 2, bodyWithMarker,
                     answering("<html><body><p>Originale</p></body></html>"),
                     {"<html><body>@@_CURSORE_@@<DIV><BR></DIV><DIV style=\"contain: paint !important\"><BLOCKQUOTE style="}, {"<style", "id="}, ""},
        TemplateCase{"sheet_of_any_type_a_page_takes", 2, bodyWithMarker,
                     answering("<html><head><style type='text/css' media=\"screen\">p{margin:0}</style>"
                               "<STYLE TYPE=\"Text/CSS; charset=utf-8\">b{x:1}</STYLE><style type=\"\">i{y:2}</style>"
                               "<style type=\"text/plain\">u{z:3}</style></head><body><p>Originale</p></body></html>"),
                     {"screen", "#ov-citazione-1 p{margin:0}", "#ov-citazione-1 b{x:1}", "#ov-citazione-1 i{y:2}",
                      "</HEAD><body>", "<DIV id=\"ov-citazione-1\"><p>Originale</p></DIV>"},
                     {"u{z:3}", "<style>", "<STYLE"}, ""},
        TemplateCase{"closing_the_quote_and_claiming_its_id", 2, bodyWithMarker,
                     answering("<html><head><style>p{}</style></head><body><p>x</p></blockquote></div>"
                               "<div id=\"ov-citazione&#45;1\"><p>y"),
                     {"<DIV id=\"ov-citazione-2\"><p>x</p><div id=\"ov-citazione-1\"><p>y</p></div></DIV>"
                      "</BLOCKQUOTE></DIV></body></html>"},
                     {"</blockquote>"}, ""},
        TemplateCase{"sheets_and_links_wherever_they_stand", 4, bodyWithMarker,
                     answering("<p>a<style\f>p{}</style><sty<style></style>le>q{}</style><link rel=stylesheet "
                               "href=\"data:text/css,p{}\"><svg><style>c{}</style></svg><script>x()</script>"
                               "<base href=\"http://x.example/\"><meta http-equiv=refresh content=0>"
                               "<noscript><style>n{}</style><b>n</b></noscript>"),
                     {"#ov-citazione-1 p{}", "#ov-citazione-1 c{}", "#ov-citazione-1 n{}",
                      "<DIV id=\"ov-citazione-1\"><p>a<span>le&gt;q{}<svg></svg><b>n</b></span></p></DIV>"},
                     {"<style>", "<link", "<script", "<base", "<meta", "<noscript", "x()"}, ""},
        TemplateCase{"links_inside_svg", 2, bodyWithMarker,
                     answering("<p>a<svg><link rel=stylesheet href=\"data:text/css,p{}\">l</link>"
                               "<base href=\"http://x.example/\"/><circle r=\"1\"/></svg>b</p>"),
                     {"<DIV><p>a<svg><circle r=\"1\"></circle></svg>b</p></DIV>"},
                     {"<link", "<base", "data:", "x.example"}, ""},
        TemplateCase{"body_attributes_on_its_element", 2, bodyWithMarker,
                     answering("<body bgcolor=\"#FFEECC\" text=navy style=\"font-size:20px\">o</body>"),
                     {"<DIV style=\"background-color: #FFEECC; color: navy; font-size:20px\">o</DIV>"}, {}, ""},
        TemplateCase{"sheet_of_unscopable_rules_only", 2, bodyWithMarker,
                     answering("<html><head><style>@import url(http://x.example/a.css);</style></head><body>o</body>"
                               "</html>"),
                     {"<BLOCKQUOTE style="}, {"<style", "@import", "id=", "<HEAD>"}, ""}),
    caseName);

// A plain TEST, so it shares the suite's name but has no parameter. In a subject, variables count
// in the @@<...>@@ spelling alone, in any case; the &lt; spelling belongs to HTML and stays as it
// is. Values go in unescaped, since a subject is not markup.
TEST(TemplateVars, SubjectTakesTheFirstSpellingUnescaped)
{
    Office office;
    office.sender.Name = "Rossi & <C>";
    office.msg.MsgSubject = "Da @@<nomemittente>@@ @@&lt;NOMEMITTENTE&gt;@@ alle @@<ORA>@@";
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 1, "x", office.sender,
                       dateTimeAt(2007, 3, 5, 15, 4));
    EXPECT_EQ(office.msg.MsgSubject, "Da Rossi & <C> @@&lt;NOMEMITTENTE&gt;@@ alle 15:04");
    EXPECT_EQ(office.msg.HtmlBody, "x");
}

// The result format is plain text here, so the outcome lands in TextBody and HtmlBody stays empty.
// The name "<Rossi>" must survive: put unescaped into the HTML template, it would be taken for a
// tag and vanish in the conversion to text.
TEST(TemplateVars, PlainTextFlagGivesTheTextOfTheTemplate)
{
    Office office;
    office.sender.Name = "<Rossi>";
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::PlainText, 1,
                       "<html><body><p>Ciao @@<NOMEMITTENTE>@@</p><p>ore @@<ORA>@@</p></body></html>",
                       office.sender, dateTimeAt(2007, 3, 5, 15, 4));
    EXPECT_EQ(office.msg.TextBody, "Ciao <Rossi>\r\n\r\nore 15:04");
    EXPECT_TRUE(office.msg.HtmlBody.empty());

    // A template that is plain text already must reach the same result, with the brackets of the
    // name neither escaped nor dropped.
    Office text;
    text.sender.Name = "<Rossi>";
    CalcolaTemplateVar(text.sourceMsg, text.source, text.msg, TBodyFormat::PlainText, 1, "Ciao @@<NOMEMITTENTE>@@",
                       text.sender, 0);
    EXPECT_EQ(text.msg.TextBody, "Ciao <Rossi>");
}

// --- Answers written as plain text ---------------------------------------------------------------

// The lines of a text, CR LF or LF ending each.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    // The "<=" lets a text that ends in a line break yield a last empty line: "a\r\n" gives "a"
    // and "", and an empty text gives one empty line. The loop ends because from becomes size + 1
    // once no break is left.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// The lines that follow `first` in `lines`, as many as `expected` holds.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, const std::string& first, std::size_t count)
{
    // The result begins with the line equal to first, which counts towards count. A missing line
    // gives an empty result, so the callers' comparisons fail without a separate check.
    const auto at = std::find(lines.begin(), lines.end(), first);
    if (at == lines.end())
        return {};
    // The count is cut to what is left, so the second iterator cannot run past the end; a text
    // that stops early gives a shorter list.
    return {at, at + static_cast<std::ptrdiff_t>(std::min<std::size_t>(count, static_cast<std::size_t>(lines.end() - at)))};
}

// Leaving out sourceHtml at the end of a case selects the message with three paragraphs.
struct WrittenPlainCase {
    const char* name;
    int kind;
    bool htmlTemplate;      // the office's template is HTML (else plain text)
    bool withTextPart;      // the HTML message came with its own plain text
    std::vector<std::string> quoted;   // the original's lines as the answer carries them
    const char* sourceHtml = nullptr;  // the HTML message; none: three paragraphs
};

class AnswerWrittenPlain : public ::testing::TestWithParam<WrittenPlainCase> {};

// An HTML message answered by a user who writes plain text: the body the editor shows and stores
// (the template's HTML as text, or the plain template) quotes the original's text line by line,
// with ">" before each line of a reply, its blank lines kept, and the template's two-line
// signature on two lines.
TEST_P(AnswerWrittenPlain, QuotesEveryLineAndKeepsTheSignatureLines)
{
    const WrittenPlainCase& c = GetParam();
    Office office;
    office.source.HtmlBody = c.sourceHtml ? c.sourceHtml
                                          : "<html><body><p>Buongiorno,</p><p>invio i documenti<br>per la pratica.</p>"
                                            "<p>Cordiali saluti</p></body></html>";
    // Without a text part the quote has to be derived from the HTML, and both ways must give the
    // same lines. The last case pairs this text with an HTML message that says something else and
    // expects the HTML's lines, so the HTML decides even when a text part is there.
    office.source.TextBody = c.withTextPart ? "Buongiorno,\r\n\r\ninvio i documenti\r\nper la pratica.\r\n\r\n"
                                              "Cordiali saluti\r\n"
                                            : "";
    // The variables stand in both spellings: with &lt; in the visible text, as an HTML editor
    // stores them, and with a plain bracket inside the href. The DIV holding &nbsp; is the blank
    // line between cursor and signature.
    const std::string htmlTemplate = "<HTML><BODY><DIV><DIV>@@&lt;CURSORE&gt;@@</DIV><DIV>&nbsp;</DIV>"
                                     "<DIV>@@&lt;NOMEMITTENTE&gt;@@</DIV><A href=\"mailto:@@<INDIRIZZOMITTENTE>@@\">"
                                     "@@&lt;INDIRIZZOMITTENTE&gt;@@</A></DIV></BODY></HTML>";
    const std::string plainTemplate = "Salve,\r\n@@<CURSORE>@@\r\n\r\n@@<NOMEMITTENTE>@@\r\n@@<INDIRIZZOMITTENTE>@@";
    // Two formats are passed. The first says what the template and the resulting body are, the
    // last what the user writes. With an HTML template the body stays HTML, but the quote in it
    // must be laid out as plain-text lines.
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg,
                       c.htmlTemplate ? TBodyFormat::Html : TBodyFormat::PlainText, c.kind,
                       c.htmlTemplate ? htmlTemplate : plainTemplate, office.sender, dateTimeAt(2007, 3, 5, 15, 4),
                       TBodyFormat::PlainText);
    // What the editor shows and stores: the template's HTML as text, or the text itself.
    const std::string text = c.htmlTemplate ? HTMLToPlainText(office.msg.HtmlBody, office.msg.CharSet)
                                            : office.msg.TextBody;
    const std::vector<std::string> lines = linesOf(text);
    // Asking for two lines from the name on proves that the address follows directly, neither
    // joined to the name nor parted from it by a blank line.
    EXPECT_EQ(linesFrom(lines, "Lucia Bianchi", 2), (std::vector<std::string>{"Lucia Bianchi", "lucia@ufficio.it"}))
        << text;
    // Plain text quotes with plain blanks: "> " before a line, ">" alone for an empty one.
    const auto quoted = [&](const std::string& line) {
        // A forward repeats the original's lines without marks of its own.
        if (c.kind == 4)
            return line;
        // Marks add up: a line of the original already shown as "> Prima" is expected as "> >
        // Prima", and its empty quoted line ">" as "> >".
        return line.empty() ? std::string(">") : "> " + line;
    };
    // linesFrom gives one line if the heading is there and none if it is not, so the size works as
    // a test for presence.
    EXPECT_EQ(linesFrom(lines, quoted("----- Original Message -----"), 1).size(), 1u) << text;
    std::vector<std::string> expected;
    for (const std::string& line : c.quoted)
        expected.push_back(quoted(line));
    // Compares an unbroken run of lines, so a lost or doubled blank line fails too. It needs at
    // least one entry in c.quoted, because front() of an empty vector is undefined.
    EXPECT_EQ(linesFrom(lines, expected.front(), expected.size()), expected) << text;
}

// The original has a quote of its own with an empty line in it, to check that its depth survives
// the conversion to text.
const char* const messageWithQuote =
    "<html><body><div>Domanda</div><blockquote type=\"cite\"><div>Prima</div><div><br></div>"
    "<div>richiesta</div></blockquote></body></html>";
// The lines before the answer adds its own marks: the inner BLOCKQUOTE already counts for one, and
// <div><br></div> becomes a lone ">".
const std::vector<std::string> quotedQuote{"Domanda", "> Prima", ">", "> richiesta"};

// A paragraph end gives a blank line, a <br> just a new line; hence the "" entries around the two
// middle lines and none between them.
const std::vector<std::string> quotedParagraphs{"Buongiorno,", "", "invio i documenti", "per la pratica.", "",
                                                "Cordiali saluti"};

// Replies, replies to all and forwards are run with both sorts of template, with and without the
// original's text part. The expected lines are the original's, as the test adds the marks that
// suit the kind.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerWrittenPlain,
    ::testing::Values(WrittenPlainCase{"reply_html_template_text_part", 2, true, true, quotedParagraphs},
                      WrittenPlainCase{"reply_html_template_html_only", 2, true, false, quotedParagraphs},
                      WrittenPlainCase{"reply_all_plain_template", 3, false, true, quotedParagraphs},
                      WrittenPlainCase{"reply_plain_template_html_only", 2, false, false, quotedParagraphs},
                      WrittenPlainCase{"forward_html_template", 4, true, true, quotedParagraphs},
                      WrittenPlainCase{"forward_plain_template", 4, false, false, quotedParagraphs},
                      // A message that quotes another: its quote one mark deeper than its own lines.
                      WrittenPlainCase{"reply_to_a_quote_html_template", 2, true, false, quotedQuote, messageWithQuote},
                      WrittenPlainCase{"reply_all_to_a_quote_plain_template", 3, false, false, quotedQuote,
                                       messageWithQuote},
                      WrittenPlainCase{"forward_of_a_quote_html_template", 4, true, false, quotedQuote, messageWithQuote},
                      WrittenPlainCase{"reply_to_a_quote_with_a_text_part", 2, true, true, quotedQuote,
                                       messageWithQuote}),
    caseName);

// --- The template's empty lines ----------------------------------------------------------------------

struct BlankLineCase {
    const char* name;
    const char* templateText;
    const char* body;
};

class TemplateBlankLines : public ::testing::TestWithParam<BlankLineCase> {};

// A line of the template that shows empty through a no-break space alone is laid out as an empty
// line, so that what the user types there is all it holds; a no-break space beside text stays.
TEST_P(TemplateBlankLines, AreLaidOutEmpty)
{
    const BlankLineCase& c = GetParam();
    Office office;
    // A template is a document; its lines are what counts here.
    const auto document = [](std::string_view lines) { return "<HTML><BODY>" + std::string(lines) + "</BODY></HTML>"; };
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 1, document(c.templateText),
                       office.sender, dateTimeAt(2007, 3, 5, 15, 4));
    // The whole body is compared, not parts of it, so a change to any other tag, attribute or
    // letter case in the template fails as well.
    EXPECT_EQ(office.msg.HtmlBody, document(c.body));
}

// A DIV or P whose sole content is one &nbsp; gets a <BR> in its place, in any letter case and
// also through inline tags such as FONT and B. Two of them in a row, or one with text in the same
// block, stay. PRE and table cells are left alone, DIVA checks that the tag name is matched whole,
// and the last case that a cut-off end tag does not count as one.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateBlankLines,
    ::testing::Values(
        BlankLineCase{"office_default_lines",
                      "<DIV><DIV>@@&lt;ORA&gt;@@&nbsp;&nbsp; fine</DIV><DIV>&nbsp;</DIV><div>&NBSP;</div>"
                      "<DIV>@@&lt;CURSORE&gt;@@</DIV><DIV>&nbsp;</DIV></DIV>",
                      "<DIV><DIV>15:04&nbsp;&nbsp; fine</DIV><DIV><BR></DIV><div><BR></div>"
                      "<DIV>@@_CURSORE_@@</DIV><DIV><BR></DIV></DIV>"},
        BlankLineCase{"inside_inline_tags", "<DIV style=\"x\"><FONT face=Arial size=2><B>&nbsp;</B></FONT></DIV>",
                      "<DIV style=\"x\"><FONT face=Arial size=2><B><BR></B></FONT></DIV>"},
        BlankLineCase{"paragraph", "<P class=riga>&nbsp;</P>", "<P class=riga><BR></P>"},
        BlankLineCase{"beside_text", "<DIV>a&nbsp;</DIV><DIV>&nbsp;b</DIV><DIV><B>a</B>&nbsp;</DIV><DIV>&nbsp;&nbsp;</DIV>",
                      "<DIV>a&nbsp;</DIV><DIV>&nbsp;b</DIV><DIV><B>a</B>&nbsp;</DIV><DIV>&nbsp;&nbsp;</DIV>"},
        BlankLineCase{"inline_between_words", "<DIV>a<SPAN>&nbsp;</SPAN>b</DIV>", "<DIV>a<SPAN>&nbsp;</SPAN>b</DIV>"},
        BlankLineCase{"other_blocks", "<PRE>&nbsp;</PRE><TABLE><TR><TD>&nbsp;</TD></TR></TABLE><DIVA>&nbsp;</DIVA>",
                      "<PRE>&nbsp;</PRE><TABLE><TR><TD>&nbsp;</TD></TR></TABLE><DIVA>&nbsp;</DIVA>"},
        BlankLineCase{"cut_off", "<DIV>&nbsp;</DI", "<DIV>&nbsp;</DI"}),
    caseName);

// Written in HTML, an HTML message is quoted as its HTML, as before.
TEST(AnswerWrittenHtml, QuotesTheHtmlInABlockQuote)
{
    Office office;
    office.source.HtmlBody = "<p>originale</p>";
    // The time may be 0 because this template has no date variable, and the Sent line of the quote
    // comes from the original.
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 2, bodyWithMarker,
                       office.sender, 0, TBodyFormat::Html);
    EXPECT_NE(office.msg.HtmlBody.find("<BLOCKQUOTE"), std::string::npos);
    EXPECT_NE(office.msg.HtmlBody.find("<p>originale</p>"), std::string::npos);
}

TEST(TemplateVars, KindZeroIsRefused)
{
    Office office;
    // Written out instead of using EXPECT_THROW because the text of the exception matters too.
    try {
        CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 0, bodyWithMarker,
                           office.sender, 0);
        // FAIL records the failure and returns from the test, so it does not run into the handler
        // below.
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "TipoTemplate non valido in CalcolaTemplateVar");
    }
}

struct CustomerCase {
    const char* name;
    // The value given to SaldoriaMode for the call.
    bool saldoria;
    int kind;
    // What is expected between the body tags.
    const char* body;
};

// SaldoriaMode and CustomerGlobVars are global, so this fixture notes them before each case and
// restores them afterwards; otherwise the customer values would leak into whatever test runs next.
// TearDown also runs when the test body has failed.
class CustomerVars : public ::testing::TestWithParam<CustomerCase> {
protected:
    void SetUp() override
    {
        // Both values must be noted before SetGlobVar changes the variables, or TearDown would
        // restore the test's own data.
        m_saldoria = SaldoriaMode;
        m_vars = CustomerGlobVars;
        SetGlobVar(CustomerGlobVars, "FORNITORE", "Ditta <Uno>");
        // DATADDT is not set, to see what becomes of a variable that has no value.
        SetGlobVar(CustomerGlobVars, "NUMERODDT", "42");
    }
    void TearDown() override
    {
        SaldoriaMode = m_saldoria;
        CustomerGlobVars = m_vars;
    }

private:
    bool m_saldoria = false;
    TArGlobVar m_vars;
};

TEST_P(CustomerVars, FilledOnlyForDeliveryNotesAndInvoices)
{
    // Set after SetUp has noted the old mode, so TearDown can still bring that back.
    SaldoriaMode = GetParam().saldoria;
    Office office;
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, GetParam().kind,
                       "<html><body>@@<FORNITORE>@@ ddt @@<NUMERODDT>@@ @@<DATADDT>@@.</body></html>",
                       office.sender, 0);
    EXPECT_EQ(office.msg.HtmlBody, std::string("<html><body>") + GetParam().body + "</body></html>");
}

// The variables are filled when SaldoriaMode is on and the kind is 8 or 9; both conditions must
// hold, otherwise they stay in the body as written. When filled, the supplier's name is escaped
// and the unset date leaves nothing, hence "ddt 42 ." with a blank before the full stop.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CustomerVars,
    ::testing::Values(CustomerCase{"delivery_note", true, 8, "Ditta &lt;Uno&gt; ddt 42 ."},
                      CustomerCase{"invoice", true, 9, "Ditta &lt;Uno&gt; ddt 42 ."},
                      CustomerCase{"new_message", true, 1, "@@<FORNITORE>@@ ddt @@<NUMERODDT>@@ @@<DATADDT>@@."},
                      CustomerCase{"without_customer_functions", false, 8,
                                   "@@<FORNITORE>@@ ddt @@<NUMERODDT>@@ @@<DATADDT>@@."}),
    caseName);

// "Rimuovi tutte le righe verticali" on a reply takes the quote's line away and keeps its frame and
// the element its sheet is limited to, so that the quote keeps its look and its box.
TEST(TemplateVars, VerticalLinesGoTheQuoteStays)
{
    Office office;
    office.source.HtmlBody = "<html><head><style>p{margin:0}</style></head><body><p>Originale</p></body></html>";
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 2, bodyWithMarker,
                       office.sender, 0);
    const std::string& html = office.msg.HtmlBody;
    // Moves past the six characters of "<body>", so that RemoveVerticalLines gets the inside of
    // the body without the tag.
    const std::size_t body = html.find("<body>") + 6;
    const auto removed = orv::mail::RemoveVerticalLines(html.substr(body, html.find("</body>") - body));
    // Must stop the test here: reading an optional without a value is undefined.
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->find("BORDER-LEFT"), std::string::npos) << *removed;
    const std::size_t frame = removed->find("<DIV style=\"contain: paint !important\">");
    ASSERT_NE(frame, std::string::npos) << *removed;
    // Searched from the frame on, so the sheet's element has to come after the frame's start tag.
    // The two end tags now touch, which shows that the BLOCKQUOTE between them has gone while both
    // DIVs remain.
    EXPECT_NE(removed->find("<DIV id=\"ov-citazione-1\"><p>Originale</p></DIV></DIV>", frame), std::string::npos)
        << *removed;
}

// A body nested deeper than a page lays out is quoted as its text, without the NUL bytes it held:
// a reader that takes one for the end of the text would lose the rest of the answer.
TEST(TemplateVars, DeepSourceIsQuotedAsItsTextWithoutNuls)
{
    Office office;
    std::string deep;
    for (int i = 0; i < 6000; ++i)
        deep += "<div>";
    // The length of 7 counts the NUL: three letters, the NUL and three more. Without it the string
    // would end at "uno".
    office.source.HtmlBody = deep + std::string("uno\0due", 7);
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 2, bodyWithMarker,
                       office.sender, 0);
    const std::string& html = office.msg.HtmlBody;
    EXPECT_EQ(html.find('\0'), std::string::npos);
    // "unodue" is followed at once by the end of the quote, so neither the NUL nor any of the 6000
    // opened DIVs left a trace, and the answer is complete down to its last tag.
    EXPECT_NE(html.find("unodue</DIV></BLOCKQUOTE></DIV></body></html>"), std::string::npos) << html;
}

TEST(TemplateVars, HugeOddSourceIsQuotedWhole)
{
    Office office;
    office.source.CharSet = "X-NESSUNO";   // unknown: read as ISO-8859-1
    // About a million FF bytes, then a tag that is cut off. Read as ISO-8859-1, each FF is one
    // character and takes two bytes in UTF-8, C3 BF, so the text doubles in size.
    office.source.HtmlBody = "<html><body><div>" + std::string(1 << 20, '\xFF') + "<body";
    CalcolaTemplateVar(office.sourceMsg, office.source, office.msg, TBodyFormat::Html, 2, bodyWithMarker,
                       office.sender, 0);
    EXPECT_EQ(office.msg.CharSet, "UTF-8");
    EXPECT_NE(office.msg.HtmlBody.find("\xC3\xBF\xC3\xBF"), std::string::npos);
    // The unfinished tag at the end of the original must not swallow the end tags that close the
    // quote and the page.
    EXPECT_NE(office.msg.HtmlBody.find("</BLOCKQUOTE></DIV></body></html>"), std::string::npos);
}

} // namespace
