/*
 * Checks the HTML helpers that work directly on text: finding, taking out and cutting elements,
 * removing a tag, reading the charset a page declares, converting to UTF-8, rendering as plain
 * text and rewriting mailto links. One ElementCase drives three functions, so their answers on the
 * same input can be compared. PlainCase serves two suites, which differ in whether block quotes
 * get "> " marks. The inputs include cut-off, unclosed and badly nested HTML, for which the
 * expected result is a definite text and not an error.
 */
#include "CaseName.h"
#include "EditorHtml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using orv::test::caseName;

// --- ExtractHTMLElement ------------------------------------------------------------------------

struct ElementCase {
    const char* name;
    const char* tag;
    std::string text;
    bool found;
    // Compared only when found is true, as written in the tag: a self-closing slash stays part of
    // it.
    const char* attributes;
    // The text between the tags with its outer blanks trimmed, so " uno " is expected as "uno".
    const char* content;
    const char* rest;   // what TakeHTMLElement leaves
    const char* cut;    // what CutHTMLElement leaves
};

class Elements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(Elements, ExtractTakeAndCut)
{
    const ElementCase& c = GetParam();
    // Both strings start with a filler so that an element with empty content or attributes passes
    // only if the function really writes them.
    AnsiString content = "x";
    AnsiString attributes = "x";
    std::size_t pos = 0;
    EXPECT_EQ(ExtractHTMLElement(c.tag, c.text, content, attributes, pos), c.found);
    if (c.found) {
        EXPECT_EQ(attributes, c.attributes);
        EXPECT_EQ(content, c.content);
        // The next search starts from pos, so it must stay inside the text even when the element
        // was never closed.
        EXPECT_LE(pos, c.text.size());
    } else {
        // A failed search leaves the position alone, so a caller can tell that nothing was passed
        // over.
        EXPECT_EQ(pos, 0u);
    }

    // Take and Cut change the string they are given, so each works on a copy of its own.
    AnsiString taken = c.text;
    EXPECT_EQ(TakeHTMLElement(c.tag, taken, attributes, content), c.found);
    EXPECT_EQ(taken, c.rest);
    // On failure content must be emptied, whatever the call before left in it.
    EXPECT_EQ(content, c.found ? c.content : "");

    AnsiString cut = c.text;
    EXPECT_EQ(CutHTMLElement(c.tag, cut, attributes, content), c.found);
    // Take drops everything up to the end of the element, Cut only the element itself. For "a <div
    // id=1> uno </div> b" Take leaves " b", while Cut leaves "a b" with one of the two blanks
    // gone.
    EXPECT_EQ(cut, c.cut);
}

// Tags of the same name are counted, so in nested_same_name the first closing tag ends only the
// inner div and the content is a<div>b</div>c. A self-closed div inside adds no level; if it did,
// the outer one would seem unclosed. Without a closing tag the content runs to the end of the
// text. A closing tag written "</div >" ends the content but stays in what is left. A name must
// match whole, so "header" is not "head", and an opening tag cut off right after its name is no
// element.
INSTANTIATE_TEST_SUITE_P(
    Texts, Elements,
    ::testing::Values(
        ElementCase{"simple", "div", "a <div id=1> uno </div> b", true, "id=1", "uno", " b", "a b"},
        ElementCase{"nested_same_name", "DIV", "<div>a<div>b</div>c</div>d", true, "", "a<div>b</div>c", "d",
                    "d"},
        ElementCase{"mixed_case", "body", "<HTML><BoDy Class=x>testo</bODY></HTML>", true, "Class=x", "testo",
                    "</HTML>", "<HTML></HTML>"},
        ElementCase{"self_closed", "div", "a<div class=x />b", true, "class=x /", "", "b", "ab"},
        ElementCase{"self_closed_without_blank", "div", "a<div/>b", true, "/", "", "b", "ab"},
        ElementCase{"self_closed_inside_does_not_count", "div", "<div>a<div/>b</div>c", true, "", "a<div/>b",
                    "c", "c"},
        ElementCase{"missing_closing_tag", "div", "x<div>resto del testo ", true, "", "resto del testo", "", "x"},
        ElementCase{"closing_tag_not_as_written", "div", "<div>a</div >b", true, "", "a", "</div >b",
                    "</div >b"},
        ElementCase{"unterminated_attribute", "div", "<div title=\"senza fine", true, "title=\"senza fine", "",
                    "", ""},
        ElementCase{"closing_tag_is_not_an_opening_one", "div", "</div>x<div>y</div>", true, "", "y", "",
                    "</div>x"},
        ElementCase{"longer_name_is_another_tag", "head", "<header>h</header><head>t</head>z", true, "", "t",
                    "z", "<header>h</header>z"},
        ElementCase{"text_ending_in_lt", "div", "abc<", false, "", "", "abc<", "abc<"},
        ElementCase{"name_cut_by_the_end", "div", "abc<div", false, "", "", "abc<div", "abc<div"},
        ElementCase{"closing_name_cut_by_the_end", "div", "<div>a</div", true, "", "a</div", "", ""},
        ElementCase{"absent", "style", "<p>niente</p>", false, "", "", "<p>niente</p>", "<p>niente</p>"},
        ElementCase{"empty_text", "div", "", false, "", "", "", ""}),
    caseName);

TEST(Elements, PositionWalksThroughRepeatedElements)
{
    const std::string text = "<style>a</style> <STYLE type=x>b</STYLE><style/>";
    // Carried from call to call: each match moves it past the element, which is what ends the loop
    // below.
    std::size_t pos = 0;
    AnsiString content;
    AnsiString attributes;
    std::vector<std::string> seen;
    while (ExtractHTMLElement("style", text, content, attributes, pos))
        seen.push_back(attributes + "|" + content);
    // Each entry is attributes, a bar, then content. The self-closed style shows up as "/|" and
    // must move the position on like the others, or the loop would not end.
    EXPECT_EQ(seen, (std::vector<std::string>{"|a", "type=x|b", "/|"}));
    // The call that finds nothing more must not reset the position.
    EXPECT_EQ(pos, text.size());
}

// --- RemoveHTMLTag -----------------------------------------------------------------------------

struct RemoveCase {
    const char* name;
    // The name as it follows the angle bracket, so a closing tag is asked for with its slash.
    const char* tag;
    std::string text;
    bool removed;
    std::string result;
};

class RemoveTag : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveTag, RemovesTheFirstTag)
{
    // A copy, since RemoveHTMLTag edits its argument and the case itself is const.
    AnsiString text = GetParam().text;
    EXPECT_EQ(RemoveHTMLTag(GetParam().tag, text), GetParam().removed);
    EXPECT_EQ(text, GetParam().result);
}

// Only the first match goes, and the blanks around the text before it go as well: " a <BODY x=1>b"
// becomes "ab". A tag without its closing bracket takes the rest of the text with it. When nothing
// matches, the text comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, RemoveTag,
    ::testing::Values(RemoveCase{"first_of_two", "body", " a <BODY x=1>b<body>c", true, "ab<body>c"},
                      RemoveCase{"closing", "/html", "x</HTML>", true, "x"},
                      RemoveCase{"without_gt_drops_the_rest", "html", "testo <html lang=", true, "testo"},
                      RemoveCase{"absent", "body", "<p>x</p>", false, "<p>x</p>"},
                      RemoveCase{"empty", "body", "", false, ""}),
    caseName);

// --- GetHTMLMetaCharset ------------------------------------------------------------------------

struct MetaCase {
    const char* name;
    std::string html;
    // Expected in upper case whatever the page wrote, and empty when no charset is declared.
    std::string charset;
};

class MetaCharset : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaCharset, ReadsTheContentType)
{
    EXPECT_EQ(GetHTMLMetaCharset(GetParam().html), GetParam().charset);
}

// The name is read only from within the meta tag, so a "charset=" after its end or in the body
// does not count. It stops at a quote or a blank, and for a tag that is never closed, at the end
// of the text.
INSTANTIATE_TEST_SUITE_P(
    Documents, MetaCharset,
    ::testing::Values(
        MetaCase{"double_quotes_lower_case",
                 "<META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-15\">", "ISO-8859-15"},
        MetaCase{"apostrophes", "<meta HTTP-EQUIV=\"content-type\" content='text/html; charset=utf-8'>", "UTF-8"},
        MetaCase{"blank_ends_the_name", "<meta http-equiv=\"content-type\" content=\"text/html; charset=koi8-r x\">",
                 "KOI8-R"},
        MetaCase{"charset_after_the_tag_ignored", "<meta http-equiv=\"content-type\" content=\"text/html\"> charset=x",
                 ""},
        MetaCase{"unterminated", "<meta http-equiv=\"content-type\" content=\"text/html; charset=windows-1252",
                 "WINDOWS-1252"},
        MetaCase{"no_meta", "<html><body>charset=utf-8</body></html>", ""},
        MetaCase{"empty", "", ""}),
    caseName);

// --- Charsets and plain text -------------------------------------------------------------------

TEST(CharsetToUTF8, ConvertsFromTheNamedCharset)
{
    // The single byte E8 becomes the two bytes C3 A8. The UTF-8 input further down already has
    // them and must not be converted a second time.
    EXPECT_EQ(CharsetToUTF8("perch\xE8", "ISO-8859-1"), "perch\xC3\xA8");
    EXPECT_EQ(CharsetToUTF8("\x80", ""), "\xE2\x82\xAC");   // blank: the ANSI code page
    EXPECT_EQ(CharsetToUTF8("\xC3\xA8", "utf-8"), "\xC3\xA8");
    EXPECT_EQ(CharsetToUTF8("\xE8", "nessuno-noto"), "\xC3\xA8");   // unknown: ISO-8859-1
    EXPECT_EQ(CharsetToUTF8("", "UTF-8"), "");
}

struct PlainCase {
    const char* name;
    std::string html;
    // The charset of the input bytes and also of the result: with "UTF-8" the letter stays C3 A8,
    // while with an empty name &egrave; comes out as the single byte E8.
    const char* charset;
    std::string text;
};

class PlainText : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainText, RendersLines)
{
    EXPECT_EQ(HTMLToPlainText(GetParam().html, GetParam().charset), GetParam().text);
}

// A div only starts a new line, a paragraph also leaves an empty line between itself and its
// neighbour. In blank_lines_of_an_editor a div holding just a br is one empty line, yet the br
// that ends "b" adds none. The newline right after the opening pre tag is dropped and other blanks
// there are kept. Numeric references work without a semicolon, so &#x41;&#66 gives AB, and &#0;
// gives a question mark. A tag cut off by the end disappears, but a lone "<" is text.
INSTANTIATE_TEST_SUITE_P(
    Documents, PlainText,
    ::testing::Values(
        PlainCase{"paragraphs_and_breaks", "<html><body><p>uno</p><p>due<br>tre</p></body></html>", "",
                  "uno\r\n\r\ndue\r\ntre"},
        PlainCase{"divs", "<div>a</div><div>b</div>", "", "a\r\nb"},
        // A template's signature: the address link after the name's block starts a line of its own.
        PlainCase{"text_after_a_block_inside_a_block",
                  "<DIV><DIV>Studio Rossi</DIV><A href=\"mailto:info@x.it\">info@x.it</A></DIV>", "",
                  "Studio Rossi\r\ninfo@x.it"},
        PlainCase{"blank_lines_of_an_editor", "<div>a</div><div>&nbsp;</div><div><br></div><div>b<br></div><div>c</div>",
                  "", "a\r\n\xA0\r\n\r\nb\r\nc"},
        PlainCase{"blanks_collapse_and_end_no_line", "<p>  uno \r\n  due  </p>\r\n<div> tre </div>", "",
                  "uno due\r\n\r\ntre"},
        PlainCase{"quoted_block_keeps_its_paragraphs", "<div>x</div><blockquote><div>q1</div><p>q2</p><p>q3</p></blockquote>z",
                  "", "x\r\nq1\r\n\r\nq2\r\n\r\nq3\r\n\r\nz"},
        PlainCase{"preformatted_as_written", "<pre>\nuno\r\n  due</pre>dopo", "", "uno\r\n  due\r\ndopo"},
        PlainCase{"table_cells_and_rows", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "",
                  "a\tb\r\nc"},
        PlainCase{"comments_head_and_title_not_shown",
                  "<html><head><title>T</title><meta charset=x></head><!-- <p>no</p> --><body>b</body></html>", "",
                  "b"},
        PlainCase{"references_without_a_name_stay_text", "a & b &foo; &#x41;&#66 &#0; &#150;", "",
                  "a & b &foo; AB ? \x96"},
        PlainCase{"cut_off_tag_and_lone_angle", "a < b <div class=\"x>y\"", "", "a < b"},
        PlainCase{"entities", "<p>&lt;b&gt; &amp; &egrave; &#8364;</p>", "", "<b> & \xE8 \x80"},
        PlainCase{"in_utf8", "<p>perch\xC3\xA8</p>", "UTF-8", "perch\xC3\xA8"},
        PlainCase{"script_and_style_not_shown", "<style>p{}</style><script>alert(1)</script><p>x</p>", "", "x"},
        PlainCase{"empty", "", "", ""}),
    caseName);

// A fixture of its own, because GoogleTest ties each table to a suite and these cases need the
// marks switched on.
class MarkedQuotes : public ::testing::TestWithParam<PlainCase> {};

// Written as plain-text mail writes a quote, each line of a block quote comes after "> " for every
// quote it stands in; the rest of the text is as a page shows it.
TEST_P(MarkedQuotes, MarkEveryLineOfAQuote)
{
    EXPECT_EQ(HTMLToPlainText(GetParam().html, GetParam().charset, TBlockQuotes::Marked), GetParam().text);
}

// Builds quotes that are opened and never closed, around a line, an empty line and another line,
// so that both forms of the mark appear.
std::string nestedQuotes(int depth)
{
    std::string html;
    for (int i = 0; i < depth; ++i)
        html += "<blockquote>";
    return html + "fondo<br><br>fine";
}

// The prefix expected at a given depth. blank tells whether the last mark is followed by a blank:
// marks(2, true) is "> > ", for a line with text, and marks(2, false) is "> >", for an empty one.
std::string marks(int depth, bool blank)
{
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += i + 1 < depth || blank ? "> " : ">";
    return out;
}

// Empty lines inside a quote carry their marks without a trailing blank. A closing tag with no
// open quote is ignored, so in closing_tag_without_a_quote the depth never drops below zero and
// the later quote still gets one mark. In a preformatted quote the text's own blanks follow the
// mark's, which gives three before "due". Marks stop at 64: a depth of 1000 must yield the same
// text as a depth of 64.
INSTANTIATE_TEST_SUITE_P(
    Documents, MarkedQuotes,
    ::testing::Values(
        PlainCase{"one_quote", "<div>x</div><blockquote><div>q1</div><p>q2</p><p>q3</p></blockquote>z", "",
                  "x\r\n> q1\r\n>\r\n> q2\r\n>\r\n> q3\r\n\r\nz"},
        PlainCase{"nested_quotes_and_their_empty_lines",
                  "<div>Risposta</div><blockquote type=\"cite\"><div>Domanda</div><div><br></div>"
                  "<blockquote><div>Prima</div><div><br></div><div>richiesta</div></blockquote>"
                  "<div>Seguito</div></blockquote><div>Fine</div>",
                  "", "Risposta\r\n> Domanda\r\n>\r\n> > Prima\r\n> >\r\n> > richiesta\r\n> Seguito\r\nFine"},
        // The empty line between two paragraphs of different depth is the shallower one's.
        PlainCase{"paragraph_into_a_quote_and_out", "<p>a</p><blockquote><p>b</p><blockquote><p>c</p></blockquote></blockquote><p>d</p>",
                  "", "a\r\n\r\n> b\r\n>\r\n> > c\r\n\r\nd"},
        PlainCase{"quote_that_begins_the_text", "<BLOCKQUOTE>uno<br>due</BLOCKQUOTE>", "", "> uno\r\n> due"},
        PlainCase{"closing_tag_without_a_quote", "</blockquote><div>a</div><blockquote>b</blockquote></blockquote>c",
                  "", "a\r\n> b\r\nc"},
        PlainCase{"preformatted_lines_in_a_quote", "<blockquote><pre>\nuno\n  due</pre></blockquote>", "",
                  "> uno\r\n>   due"},
        PlainCase{"no_quote", "<p>uno</p><p>due<br>tre</p>", "", "uno\r\n\r\ndue\r\ntre"},
        PlainCase{"sixty_four_deep", nestedQuotes(64), "",
                  marks(64, true) + "fondo\r\n" + marks(64, false) + "\r\n" + marks(64, true) + "fine"},
        PlainCase{"deeper_keeps_sixty_four_marks", nestedQuotes(1000), "",
                  marks(64, true) + "fondo\r\n" + marks(64, false) + "\r\n" + marks(64, true) + "fine"}),
    caseName);

TEST(PlainText, ShowsAQuoteWithoutMarksUnlessAsked)
{
    // The third argument is left out, so this pins its default. Even without marks, the end of the
    // quotes puts "b" on a line of its own.
    EXPECT_EQ(HTMLToPlainText("<blockquote><blockquote>a</blockquote></blockquote>b", ""), "a\r\nb");
}

TEST(PlainText, LoadsNothingTheHtmlRefersTo)
{
    // A picture that exists on disk and one on a server: neither is read, the text is there.
    const std::string html = "<html><head><link rel=stylesheet href=\"http://192.0.2.1/s.css\"></head><body>"
                             "<p>prima</p><img src=\"file:///etc/hostname\"><img src=\"http://192.0.2.1/x.png\">"
                             "<p>dopo</p></body></html>";
    // The pictures leave neither text nor an extra line: between the two paragraphs there is just
    // the usual single empty line.
    EXPECT_EQ(HTMLToPlainText(html, ""), "prima\r\n\r\ndopo");
}

// --- Mailto links ------------------------------------------------------------------------------

TEST(MailtoLinks, RoundTripInBothQuotesAndAnyCase)
{
    const std::string html = "<a href=\"mailto:a@x.it\">a</a><A HREF='MailTo:b@x.it'>b</A> mailto:c@x.it";
    const AnsiString shown = RewriteMailtoLinks(html);
    // Only addresses inside a quoted href are rewritten; the bare mailto at the end is plain text
    // and stays. The scheme is written back in lower case, so "MailTo:" returns from the round
    // trip as "mailto:", while the tag, the attribute's name and the kind of quote are kept.
    EXPECT_EQ(shown, "<a href=\"bxmailto:a@x.it\">a</a><A HREF='bxmailto:b@x.it'>b</A> mailto:c@x.it");
    EXPECT_EQ(RestoreMailtoLinks(shown),
              "<a href=\"mailto:a@x.it\">a</a><A HREF='mailto:b@x.it'>b</A> mailto:c@x.it");
    // The prefix is recognised in any case, so the link is restored even if the page's markup has
    // changed its letters.
    EXPECT_EQ(RestoreMailtoLinks("<a href=\"BXMAILTO:z@x.it\">"), "<a href=\"mailto:z@x.it\">");
    EXPECT_EQ(RewriteMailtoLinks(""), "");
}

} // namespace
