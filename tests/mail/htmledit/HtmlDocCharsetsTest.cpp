/*
 * Checks the way between bytes in a named charset and the Unicode text held by an HTML edit
 * control or a line edit. Setters decode the bytes and hand the text over; getters read the text
 * back and encode it, with a question mark for each character the charset lacks. Further tables
 * cover the plain text side: how text is laid out as HTML, and how line breaks and no-break spaces
 * come back out of a page. A fake control holds the document and the selection as plain strings,
 * so tests can set and inspect them directly. The font settings and the mailto switch are global
 * and outlive a single test.
 */
#include "HtmlDocCharsets.h"

#include "FakeHtmlEditControl.h"
#include "LocalSettings.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes of a charset and the text they stand for.
struct CharsetCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    std::string charset;
    std::string bytes;
    QString text;
};

class CharsetConversions : public ::testing::TestWithParam<CharsetCase> {};

// Each row is checked in both directions, so the table can only hold texts that the charset
// represents in full. Characters that get lost have a test of their own below.
TEST_P(CharsetConversions, BytesBecomeTextAndBack)
{
    const CharsetCase& c = GetParam();
    EXPECT_EQ(CharsetToQString(c.bytes, c.charset), c.text);
    EXPECT_EQ(QStringToCharset(c.text, c.charset), c.bytes);
}

// The same character has different bytes from row to row: the euro sign is 0x80 in Windows-1252,
// 0xA4 in ISO-8859-15 and three bytes in UTF-8. The literal "\x93" "ciao" is split because c is a
// hex digit and would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, CharsetConversions,
    ::testing::Values(
        // An empty name is the system's ANSI charset: the euro sign is 0x80.
        CharsetCase{"empty_is_windows_1252", "", "perch\xE9 \x80", QStringLiteral("perché €")},
        CharsetCase{"windows_1252", "windows-1252", "\x93" "ciao\x94", QStringLiteral("“ciao”")},
        CharsetCase{"utf8", "UTF-8", "perch\xC3\xA9 \xE2\x82\xAC", QStringLiteral("perché €")},
        CharsetCase{"alias_and_blanks", " latin1 ", "citt\xE0", QStringLiteral("città")},
        CharsetCase{"iso_8859_15_euro", "ISO-8859-15", "\xA4", QStringLiteral("€")},
        // A name the table does not know reads as ISO-8859-1: 0x80 is a control there.
        CharsetCase{"unknown_is_iso_8859_1", "x-sconosciuto", "\x80\xE8", QString(QChar(0x80)) + QStringLiteral("è")},
        CharsetCase{"cyrillic", "KOI8-R", "\xF0\xD2\xC9", QStringLiteral("При")},
        CharsetCase{"empty_text", "UTF-8", "", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The table's tests are registered as Table/CharsetConversions, so this plain test can use the
// same suite name without a clash.
TEST(CharsetConversions, CharactersTheCharsetLacksBecomeQuestionMarks)
{
    // (Texts outside Windows-1252 stay out of the assertion macros, which quote their arguments.)
    const QString mixed = QStringLiteral("€ Ω è");
    const QString omega = QStringLiteral("Ω");
    // Each lost character gives exactly one question mark and the blanks stay in place, while è
    // exists in ISO-8859-1 as 0xE8.
    EXPECT_EQ(QStringToCharset(mixed, "ISO-8859-1"), "? ? \xE8");
    EXPECT_EQ(QStringToCharset(omega, ""), "?");
}

// Lines are split at CR LF and at a lone LF alike. A line with text becomes a DIV, an empty one a
// BR, and the results are joined with CR LF. The text ends in a line break, so an empty last line
// follows it, which is the final BR before the closing tags.
TEST(PlainTextToHTML, LinesBecomeBlocksInTheUsersFont)
{
    const QString html = PlainTextToHTML(QStringLiteral("Gentile cliente,\r\n\r\n<a> & b  c\tfine 20°C © ® ¢\n"),
                                         "UTF-8", "Courier New", 2);
    // A single blank stays as it is, two blanks become two no-break spaces and a tab becomes four:
    // "b  c\tfine" gives b, two, c, four, fine. Markup characters are escaped, so <a> shows as
    // text and does not turn into a link.
    EXPECT_EQ(html, QStringLiteral("<HTML><BODY><DIV><FONT FACE=\"Courier New\" SIZE=2>"
                                   "<DIV>Gentile cliente,</DIV>\r\n<BR>\r\n"
                                   "<DIV>&lt;a&gt; &amp; b&nbsp;&nbsp;c&nbsp;&nbsp;&nbsp;&nbsp;fine 20&deg;C &copy; "
                                   "&#174; &cent;</DIV>\r\n<BR>"
                                   "</FONT></DIV></BODY></HTML>"));
}

TEST(PlainTextToHTML, Latin1TextIsRepairedAndKeepsTheFontInsideTheBody)
{
    // The frame differs from the UTF-8 case above: the result starts at BODY with no HTML tag
    // before it, and FONT follows at once with no DIV between. The accented letter stays a
    // character, while the angle brackets are still escaped.
    const QString html = PlainTextToHTML(QStringLiteral("città <b>"), "iso-8859-1", "Arial", 3);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<BODY><FONT FACE=\"Arial\" SIZE=3>"))) << html.toStdString();
    EXPECT_TRUE(html.endsWith(QStringLiteral("</FONT></BODY>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("città &lt;b&gt;"))) << html.toStdString();
}

TEST(SetDHTMLDocument, TheBytesOfTheCharsetBecomeTheDocument)
{
    orv::test::FakeHtmlEditControl control;
    // SetPlainTextAsHTML has no font arguments and takes the font from these global settings, so
    // they must be set before the call. They keep these values after the test.
    ParametriLocali.FontNameTextFormat = "Courier New";
    ParametriLocali.FontSizeTextFormat = 2;
    ASSERT_TRUE(SetDHTMLDocument(control, "<html><body>perch\xC3\xA9</body></html>", "UTF-8"));
    EXPECT_EQ(control.html, QStringLiteral("<html><body>perché</body></html>"));
    EXPECT_FALSE(control.remote);
    ASSERT_TRUE(SetPlainTextAsHTML(control, "Citt\xE0", ""));
    EXPECT_TRUE(control.html.contains(QStringLiteral("<DIV>Città</DIV>"))) << control.html.toStdString();
    EXPECT_TRUE(control.html.contains(QStringLiteral("FACE=\"Courier New\" SIZE=2")));
}

TEST(SetEditTextCharset, TheFieldShowsTheTextAndGivesItBack)
{
    QLineEdit edit;
    SetEditTextCharset(edit, "Offerta n\xC2\xB0 3 \xE2\x82\xAC", "UTF-8");
    EXPECT_EQ(edit.text(), QStringLiteral("Offerta n° 3 €"));
    // The field holds Unicode, so it can be read in another charset than the one it was filled
    // from. The degree sign exists in ISO-8859-1 as 0xB0; the euro sign does not and becomes a
    // question mark.
    EXPECT_EQ(GetEditTextCharset(edit, "ISO-8859-1"), "Offerta n\xB0 3 ?");
    SetEditTextCharset(edit, "Perch\xE9", "");
    EXPECT_EQ(edit.text(), QStringLiteral("Perché"));
}

} // namespace

namespace {

// "Perché costa 5 €" as the bytes of a charset: what the bridges hand out and take in.
struct BridgeCase {
    const char* name;
    std::string charset;
    std::string bytes;
};

// The text is what the bytes of each row must decode to. The control is new for each row, so no
// document carries over.
class ControlBridges : public ::testing::TestWithParam<BridgeCase> {
protected:
    const QString text = QStringLiteral("Perché costa 5 €");
    orv::test::FakeHtmlEditControl control;
};

// The steps build on each other and cannot be reordered: the document is loaded, its body is
// replaced, and the selection made in that new body is then pasted over. The control's own text is
// compared as well as the bytes read back, because two opposite errors in decoding and encoding
// would cancel out in a round trip.
TEST_P(ControlBridges, DocumentBodyAndSelectionGoBothWays)
{
    const BridgeCase& c = GetParam();
    ASSERT_TRUE(SetDHTMLDocument(control, "<html><body><p>" + c.bytes + "</p></body></html>", c.charset));
    EXPECT_EQ(control.html, QStringLiteral("<html><body><p>") + text + QStringLiteral("</p></body></html>"));
    EXPECT_EQ(GetDHTMLDocument(control, c.charset), "<html><body><p>" + c.bytes + "</p></body></html>");
    EXPECT_EQ(GetDHTMLBodyHTML(control, c.charset), "<p>" + c.bytes + "</p>");
    EXPECT_EQ(GetDHTMLBodyText(control, c.charset), c.bytes);

    SetDHTMLBodyHTML(control, "<div>" + c.bytes + "</div>", c.charset);
    EXPECT_EQ(control.bodyHtml(), QStringLiteral("<div>") + text + QStringLiteral("</div>"));
    EXPECT_EQ(GetDHTMLBodyHTML(control, c.charset), "<div>" + c.bytes + "</div>");

    // The selection covers just the text inside the div, so pasting replaces the text and leaves
    // the div around it.
    control.selection = text;
    EXPECT_EQ(GetRangeHTML(control, c.charset), c.bytes);
    PasteRangeHTML(control, "<b>" + c.bytes + "</b>", c.charset);
    EXPECT_EQ(control.bodyHtml(), QStringLiteral("<div><b>") + text + QStringLiteral("</b></div>"));
    EXPECT_EQ(GetDHTMLBodyHTML(control, c.charset), "<div><b>" + c.bytes + "</b></div>");
}

// One sentence in four forms: é is C3 A9 in UTF-8 and E9 in the others, and the euro sign is what
// separates ISO-8859-15 (A4) from Windows-1252 (80).
INSTANTIATE_TEST_SUITE_P(
    Charsets, ControlBridges,
    ::testing::Values(BridgeCase{"utf8", "UTF-8", "Perch\xC3\xA9 costa 5 \xE2\x82\xAC"},
                      BridgeCase{"iso_8859_15", "ISO-8859-15", "Perch\xE9 costa 5 \xA4"},
                      BridgeCase{"windows_1252", "WINDOWS-1252", "Perch\xE9 costa 5 \x80"},
                      // No name: the system's ANSI charset, Windows-1252.
                      BridgeCase{"empty", "", "Perch\xE9 costa 5 \x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlBridgeLosses, WhatTheCharsetLacksBecomesAQuestionMark)
{
    orv::test::FakeHtmlEditControl control;
    // The euro sign is not in ISO-8859-1, omega not in Windows-1252; half a surrogate pair is no
    // character at all.
    control.html = QStringLiteral("<html><body>5 € fine</body></html>");
    EXPECT_EQ(GetDHTMLBodyHTML(control, "ISO-8859-1"), "5 ? fine");
    EXPECT_EQ(GetDHTMLDocument(control, "ISO-8859-1"), "<html><body>5 ? fine</body></html>");
    // U+D83D is the first half of a pair with no second half, so even UTF-8 has to give a question
    // mark for it. Omega is lost only in Windows-1252; in UTF-8 it is CE A9.
    control.selection = QStringLiteral("Ω ") + QChar(0xD83D) + QStringLiteral(" €");
    EXPECT_EQ(GetRangeHTML(control, "WINDOWS-1252"), "? ? \x80");
    EXPECT_EQ(GetRangeHTML(control, "UTF-8"), "\xCE\xA9 ? \xE2\x82\xAC");
}

// The body is placed between the body tags of a page, and the text is what must be read back from
// it, in Windows-1252.
struct BreaksCase {
    const char* name;
    QString body;
    std::string text;
};

class BodyTextBreaks : public ::testing::TestWithParam<BreaksCase> {};

// The control gives the lines the page shows: every blank line among them is kept.
TEST_P(BodyTextBreaks, LinesEndInCrLfAndBlankLinesStay)
{
    orv::test::FakeHtmlEditControl control;
    control.html = QStringLiteral("<html><body>") + GetParam().body + QStringLiteral("</body></html>");
    EXPECT_EQ(GetDHTMLBodyText(control, "WINDOWS-1252"), GetParam().text);
}

// A br and a line feed each count as one break, and each break comes out as CR LF. Six breaks mean
// five blank lines, and the first two rows would fail if long runs were shortened. The last row
// would fail if CR and LF were counted separately, as "a\r\nb" would then gain a blank line.
INSTANTIATE_TEST_SUITE_P(
    Table, BodyTextBreaks,
    ::testing::Values(
        BreaksCase{"six_stay_six", QStringLiteral("a<br><br><br><br><br><br>b"), "a\r\n\r\n\r\n\r\n\r\n\r\nb"},
        BreaksCase{"six_lone_lf_stay_six", QStringLiteral("a\n\n\n\n\n\nb"), "a\r\n\r\n\r\n\r\n\r\n\r\nb"},
        BreaksCase{"three_stay_three", QStringLiteral("a<br><br><br>b"), "a\r\n\r\n\r\nb"},
        BreaksCase{"two_stay", QStringLiteral("a\n\nb"), "a\r\n\r\nb"},
        BreaksCase{"lf_after_cr_is_one_break", QStringLiteral("a\r\nb"), "a\r\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BlanksCase {
    const char* name;
    QString shown;      // the page's text, "~" for a no-break space
    QString expected;   // "~" for a no-break space
};

// Replaces each tilde, so a row cannot contain a real one. The parameter is a copy, which leaves
// the table's strings unchanged.
QString withNoBreaks(QString text)
{
    return text.replace(QLatin1Char('~'), QChar(0xA0));
}

class PlainTextBlanks : public ::testing::TestWithParam<BlanksCase> {};

// The no-break spaces a page lays a plain text out with become the blanks they stand for; one a
// writer put between two words stays.
TEST_P(PlainTextBlanks, LayoutNoBreakSpacesBecomeBlanks)
{
    const BlanksCase& c = GetParam();
    EXPECT_EQ(PlainBlanks(withNoBreaks(c.shown)), withNoBreaks(c.expected));
}

// A no-break space becomes a blank when it touches another blank, stands at the start or end of a
// line, or follows quote marks that open the line. A lone one between words stays, as in "10~km".
// Blanks are replaced one for one, so "a~ ~ b" keeps its four. The exception is a line holding
// nothing but blanks with a no-break space among them, which becomes empty; a line of ordinary
// blanks alone is kept. A quote mark counts only at the start of a line, so "a>~b" is left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainTextBlanks,
    ::testing::Values(
        BlanksCase{"run_of_two", QStringLiteral("a~~b"), QStringLiteral("a  b")},
        BlanksCase{"typed_run", QStringLiteral("a~ ~ b"), QStringLiteral("a    b")},
        BlanksCase{"tab_shown_as_four", QStringLiteral("x~~~~y"), QStringLiteral("x    y")},
        BlanksCase{"end_of_line", QStringLiteral("Saluti~\r\nMario~"), QStringLiteral("Saluti \r\nMario ")},
        BlanksCase{"start_of_line", QStringLiteral("a\n~rientro"), QStringLiteral("a\n rientro")},
        BlanksCase{"line_shown_empty", QStringLiteral("a\r\n~\r\n~ ~\nb\r\n~"), QStringLiteral("a\r\n\r\n\nb\r\n")},
        BlanksCase{"line_of_plain_blanks_kept", QStringLiteral("a\n  \nb"), QStringLiteral("a\n  \nb")},
        BlanksCase{"padded_date_line", QStringLiteral("5 marzo 2024~~~~~~~~~~~~~~~~~~ 10:20"),
                   QStringLiteral("5 marzo 2024                   10:20")},
        BlanksCase{"writers_own_kept", QStringLiteral("10~km, pag.~3"), QStringLiteral("10~km, pag.~3")},
        // a quoted line keeps the blank after its marks as a no-break space
        BlanksCase{"after_a_quote_mark", QStringLiteral(">~in allegato\r\n>~.\r\n>~"),
                   QStringLiteral("> in allegato\r\n> .\r\n> ")},
        BlanksCase{"after_nested_quote_marks", QStringLiteral(">~>~testo\n~>~rientro"),
                   QStringLiteral("> > testo\n > rientro")},
        BlanksCase{"quote_mark_inside_a_line_is_text", QStringLiteral("a>~b, 3~>~2"),
                   QStringLiteral("a>~b, 3~>~2")},
        BlanksCase{"other_blanks_untouched", QStringLiteral("a b\tc"), QStringLiteral("a b\tc")},
        BlanksCase{"empty", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetPlainBodyText, GivesTheLinesWithPlainBlanks)
{
    orv::test::FakeHtmlEditControl control;
    control.html = QStringLiteral("<html><body><div>Buongiorno,&nbsp;</div><div>&nbsp;</div>"
                                  "<div>a&nbsp;&nbsp;b, 10&nbsp;km</div></body></html>");
    // The comparison below is about the character U+00A0 itself, so the entities are turned into
    // it before the page is read.
    control.html.replace(QStringLiteral("&nbsp;"), QString(QChar(0xA0)));
    // The first div keeps its trailing blank, the second held only a no-break space and becomes an
    // empty line, and in the third the pair turns into two blanks while the one in "10 km" stays,
    // as C2 A0. Each div ends its line, the last one included.
    EXPECT_EQ(GetPlainBodyText(control, "UTF-8"), "Buongiorno, \r\n\r\na  b, 10\xC2\xA0km\r\n");
}

// The changed scheme is put right whichever quotes surround the link and whether it is in capitals
// or not. The same word in running text is not a link and stays.
TEST(GetEditorDocumentHTML, LinksGetMailtoBackWhileTheEditorRewritesThem)
{
    orv::test::FakeHtmlEditControl control;
    control.html = QStringLiteral("<html><body><a href=\"bxmailto:rossi@example.it\">Rossi</a> "
                                  "<a href='BXMAILTO:bianchi@example.it'>Bianchi</a> bxmailto:testo</body></html>");
    SetMailtoRewriting(false);
    // With rewriting off, the function must return exactly what the plain document getter gives,
    // bxmailto links included.
    EXPECT_EQ(GetEditorDocumentHTML(control, "UTF-8"), GetDHTMLDocument(control, "UTF-8"));
    SetMailtoRewriting(true);
    EXPECT_EQ(GetEditorDocumentHTML(control, "UTF-8"),
              "<html><body><a href=\"mailto:rossi@example.it\">Rossi</a> "
              "<a href='mailto:bianchi@example.it'>Bianchi</a> bxmailto:testo</body></html>");
    // The switch is global, so it is turned off again for later tests. Failed EXPECT checks do not
    // end a test, so this line is still reached after one.
    SetMailtoRewriting(false);
}

} // namespace
