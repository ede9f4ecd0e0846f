/*
 * Checks the functions that recognise HTML, read its charset, list its images, strip scripts and
 * local references, repair it, and decode or escape its text. Tables of named inputs and expected
 * results feed parameterised tests through stateless fixtures, and plain tests cover what needs
 * its own setup, such as very long tags or a replaced random source. The tables fix exact bytes,
 * so blanks, quote characters and letter case in the expected results matter. The repair tests
 * also fix which inputs must come back untouched.
 */
#include "CaseName.h"
#include "HtmlHelpers.h"

#include "MimeFiles.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv::test::caseName;

// --- IsHTMLText ------------------------------------------------------------------------------------

struct HtmlTextCase {
    // Goes through caseName into the name of the generated test, so it must be unique within its
    // table and hold only letters, digits and underscores, as googletest requires.
    const char* name;
    std::string text;
    bool html;
};

class IsHTMLTextCases : public ::testing::TestWithParam<HtmlTextCase> {};

TEST_P(IsHTMLTextCases, Recognises)
{
    EXPECT_EQ(IsHTMLText(GetParam().text), GetParam().html);
}

// Two conditions must hold together. The first thing after leading blanks has to be a tag, so
// "Ciao <html>" fails, and a document-level tag has to occur somewhere, so a lone paragraph fails
// while one followed by a closing body tag passes.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsHTMLTextCases,
    ::testing::Values(HtmlTextCase{"whole_document", "<html><body>x</body></html>", true},
                      HtmlTextCase{"leading_blanks_and_lower_case", "  \r\n<Html>ciao", true},
                      HtmlTextCase{"paragraph_then_closing_body", "<p>ciao</p></BODY>", true},
                      HtmlTextCase{"doctype", "<!doctype html><p>x", true},
                      HtmlTextCase{"text_before_tags", "Ciao <html><body></body></html>", false},
                      HtmlTextCase{"tag_without_document_tags", "<p>solo un paragrafo</p>", false},
                      HtmlTextCase{"empty", "", false}, HtmlTextCase{"blanks", "   ", false}),
    caseName);

// --- ExtractCharset --------------------------------------------------------------------------------

struct CharsetCase {
    const char* name;
    std::string text;
    std::string charset;
};

class ExtractCharsetCases : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(ExtractCharsetCases, Extracts)
{
    EXPECT_EQ(ExtractCharset(GetParam().text), GetParam().charset);
}

// The name is matched in any case and the value keeps its own spelling. A value ends at a blank,
// at either kind of quote whichever one opened it, or at the end of the text: "iso-8859-15'x"
// stops at the single quote. A single character after the equals sign counts as no value, so
// "charset=x" gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractCharsetCases,
    ::testing::Values(
        CharsetCase{"meta_content", "<meta content=\"text/html; charset=windows-1252\">", "windows-1252"},
        CharsetCase{"html5_quoted", "<meta charset=\"utf-8\">", "utf-8"},
        CharsetCase{"single_quote_ends_double", "<meta CHARSET=\"iso-8859-15'x\">", "iso-8859-15"},
        CharsetCase{"stops_at_blank", "charset=iso-8859-1 rest", "iso-8859-1"},
        CharsetCase{"runs_to_the_end", "Charset=UTF-8", "UTF-8"},
        CharsetCase{"unterminated_quote", "charset='koi8-r", "koi8-r"},
        CharsetCase{"one_character_after", "charset=x", ""},
        CharsetCase{"nothing_after", "charset=", ""},
        CharsetCase{"no_charset", "<html><body>x</body></html>", ""}),
    caseName);

// --- ListHtmlImages --------------------------------------------------------------------------------

struct Img {
    // The prefix is what stands directly before the reference: the opening quote, the blanks after
    // the equals sign, or the equals sign itself when nothing separates them. The type is expected
    // with its trailing semicolon.
    std::string src, prefix, type;
    friend bool operator==(const Img&, const Img&) = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Img. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Img& i, std::ostream* os)
{
    *os << "{" << i.src << " | " << i.prefix << " | " << i.type << "}";
}

struct ImagesCase {
    const char* name;
    std::string html;
    TImgDuplicates duplicates;
    std::vector<Img> expected;
};

class ListHtmlImagesCases : public ::testing::TestWithParam<ImagesCase> {};

TEST_P(ListHtmlImagesCases, Lists)
{
    const ImagesCase& c = GetParam();
    std::vector<Img> got;
    // No content IDs are requested here, so each image must come back with that field empty;
    // ContentIDsFromRandomNumberAndFileName covers the other mode.
    for (const TArImgEle& i : ListHtmlImages(c.html, c.duplicates, TImgContentIDs::Without)) {
        EXPECT_TRUE(i.ImgContentID.empty());
        got.push_back({i.ImgSrc, i.ImgPrefix, i.ImgContentType});
    }
    EXPECT_EQ(got, c.expected);
}

constexpr auto keep = TImgDuplicates::Keep;
constexpr auto drop = TImgDuplicates::Drop;

// An image counts only if its value is complete and its tag is closed; an open quote or a missing
// ">" yields nothing. The type is the extension in lower case, so ".GIF" gives "image/gif;", while
// ".tmp" or no extension gives "image/image;". After a blank the value ends at the next blank even
// when a quote follows: in src= "d e.gif" the prefix is the blank plus the quote and the reference
// is "d". Dropping duplicates compares reference and prefix together, so "a.gif" in double and in
// single quotes remains twice.
INSTANTIATE_TEST_SUITE_P(
    Html, ListHtmlImagesCases,
    ::testing::Values(
        ImagesCase{"double_quotes", "<p><IMG alt=x src=\"/tmp/a.GIF\"></p>", keep, {{"/tmp/a.GIF", "\"", "image/gif;"}}},
        ImagesCase{"single_quotes", "<img src='b.png' border=0>", keep, {{"b.png", "'", "image/png;"}}},
        ImagesCase{"unquoted", "<img src=c.jpg>", keep, {{"c.jpg", "=", "image/jpg;"}}},
        ImagesCase{"unquoted_after_blanks", "<img src=  c.jpg width=3>", keep, {{"c.jpg", "  ", "image/jpg;"}}},
        ImagesCase{"unquoted_after_tab", "<img src=\tc.jpg>", keep, {{"c.jpg", "\t", "image/jpg;"}}},
        ImagesCase{"blank_then_quote", "<img src= \"d e.gif\">", keep, {{"d", " \"", "image/image;"}}},
        ImagesCase{"tag_name_after_newline", "<img\r\nsrc=\"n.gif\">", keep, {{"n.gif", "\"", "image/gif;"}}},
        ImagesCase{"backgrounds",
                   "<body background=\"b.gif\"><table BACKGROUND='t.gif'><tr background=r.gif><td "
                   "background=\"d.gif\">",
                   keep,
                   {{"b.gif", "\"", "image/gif;"},
                    {"t.gif", "'", "image/gif;"},
                    {"r.gif", "=", "image/gif;"},
                    {"d.gif", "\"", "image/gif;"}}},
        ImagesCase{"input_image_types",
                   "<input type=image src=\"1.gif\"><input TYPE='IMAGE' src=\"2.gif\"><input type=\"image\" "
                   "src=\"3.gif\"><input type=text src=\"4.gif\">",
                   keep,
                   {{"1.gif", "\"", "image/gif;"}, {"2.gif", "\"", "image/gif;"}, {"3.gif", "\"", "image/gif;"}}},
        ImagesCase{"remote_and_parent_ignored",
                   "<img src=\"http://x/a.gif\"><img src=\"HTTPS://x/b.gif\"><img src='ftp://x/c.gif'>"
                   "<img src=\"../d.gif\"><img src=\"e.gif\">",
                   keep,
                   {{"e.gif", "\"", "image/gif;"}}},
        ImagesCase{"other_tags_ignored", "<a href=\"x.gif\"><div background=\"y.gif\"><img>", keep, {}},
        ImagesCase{"unterminated_quote", "<img src=\"a.gif>text", keep, {}},
        ImagesCase{"unterminated_tag", "<img src=\"a.gif\"", keep, {}},
        ImagesCase{"unquoted_value_to_end_of_text", "<img src=a.gif", keep, {}},
        ImagesCase{"empty_value", "<img src=\"\">", keep, {}},
        ImagesCase{"duplicates_kept", "<img src=\"a.gif\"><img src=\"a.gif\"><img src='a.gif'>", keep,
                   {{"a.gif", "\"", "image/gif;"}, {"a.gif", "\"", "image/gif;"}, {"a.gif", "'", "image/gif;"}}},
        ImagesCase{"duplicates_dropped_by_reference_and_prefix",
                   "<img src=\"a.gif\"><img src=\"a.gif\"><img src='a.gif'>", drop,
                   {{"a.gif", "\"", "image/gif;"}, {"a.gif", "'", "image/gif;"}}},
        ImagesCase{"tmp_and_no_extension", "<img src=\"/t/OV_T12.tmp\"><img src=\"/t/noext\"><img src=\"x.TMP\">",
                   keep,
                   {{"/t/OV_T12.tmp", "\"", "image/image;"},
                    {"/t/noext", "\"", "image/image;"},
                    {"x.TMP", "\"", "image/image;"}}},
        ImagesCase{"name_after_leading_blanks", "< img src=\"a.gif\">", keep, {{"a.gif", "\"", "image/gif;"}}},
        ImagesCase{"name_after_a_control_byte", "<img\x01 src=\"a.gif\">", keep, {{"a.gif", "\"", "image/gif;"}}},
        ImagesCase{"second_word_is_no_name", "<x img src=\"a.gif\"><im\x01g src=\"b.gif\">", keep, {}},
        ImagesCase{"empty_text", "", keep, {}}),
    caseName);

// A tag's name is learnt from the text before its first blanks: a long tag full of blanks costs what
// its length does, and its images are still found.
TEST(ListHtmlImages, LongTagsAreReadOnce)
{
    // Four MiB of blanks appear three times, making a text of over 12 MiB. The first run sits
    // inside a quoted style, the others around the src attribute, so rereading a tag from each of
    // its blanks would take quadratic time.
    const std::string blanks(std::size_t{4} << 20, ' ');
    const std::string html = "<div style=\"" + blanks + "\"><img" + blanks + "src=\"a.gif\"" + blanks + ">";
    const TArImg images = ListHtmlImages(html, TImgDuplicates::Drop, TImgContentIDs::Without);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].ImgSrc, "a.gif");
}

TEST(ListHtmlImages, ContentIDsFromRandomNumberAndFileName)
{
    double next = 0.0;
    // The replaced source returns 0.25 for the first image and 0.5 for the second. Both are exact
    // in binary, so the expected numbers do not depend on rounding.
    orv::mime::SetMimeRandomForTests([&next] { return next += 0.25; });
    const TArImg images =
        ListHtmlImages("<img src=\"file:///home/u/my img&1's.png\"><img src=\"C:\\doc\\a.gif\">", TImgDuplicates::Keep,
                       TImgContentIDs::With);
    // The lambda refers to the local variable next, so it must be removed before the test returns.
    // Doing it ahead of the ASSERT matters, because a failed ASSERT leaves the function at once
    // and would keep a dangling reference installed for later tests.
    orv::mime::SetMimeRandomForTests({});
    ASSERT_EQ(images.size(), 2u);
    // The number is the random value times 2147483647, truncated: 0.25 gives 536870911.75 and so
    // 536870911, and 0.5 gives 1073741823. The part after the @ is the file name without its
    // folders, cut at slashes or backslashes, and here without the blank, ampersand and
    // apostrophe.
    EXPECT_EQ(images[0].ImgContentID, "536870911@myimg1s.png");
    EXPECT_EQ(images[1].ImgContentID, "1073741823@a.gif");
}

// --- CleanHTML -------------------------------------------------------------------------------------

struct CleanCase {
    const char* name;
    std::string html;
    std::string clean;
};

class CleanHTMLCases : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanHTMLCases, Cleans)
{
    EXPECT_EQ(CleanHTML(GetParam().html), GetParam().clean);
}

// A script block ends at the first closing tag after it, which keeps the "b" between two scripts.
// With no closing tag only the opening tag goes and its content stays as text; if even that tag is
// never closed, everything from it onwards is dropped. File and mhtml prefixes are removed inside
// image references only, so the same URL in a link or in plain text survives. Office attributes
// are cut without their separating blanks, which is why four blanks remain in the html tag.
INSTANTIATE_TEST_SUITE_P(
    Html, CleanHTMLCases,
    ::testing::Values(
        CleanCase{"script_block", "a<script type=\"x\">alert(1)</script>b", "ab"},
        CleanCase{"script_upper_case", "a<SCRIPT>x()</ScRiPt>b<script>y()</script>c", "abc"},
        CleanCase{"script_without_end_drops_only_the_tag", "a<script>alert(1)<p>b", "aalert(1)<p>b"},
        CleanCase{"script_tag_never_closed", "a<p>b<script src=x", "a<p>b"},
        CleanCase{"similar_tag_names_stay", "<scripts>x</scripts><noscript>y</noscript>",
                  "<scripts>x</scripts><noscript>y</noscript>"},
        CleanCase{"mhtml_reference", "<img src=\"MHTML:MID:a.gif\"><img src=\"mhtml:mid:b.gif\">",
                  "<img src=\"a.gif\"><img src=\"b.gif\">"},
        CleanCase{"file_url", "<img src=\"FILE:///tmp/a.gif\"> file:///tmp/a.gif", "<img src=\"/tmp/a.gif\"> file:///tmp/a.gif"},
        CleanCase{"other_references_unchanged", "<img src=\"cid:x\"><img src=\"/tmp/y.gif\">",
                  "<img src=\"cid:x\"><img src=\"/tmp/y.gif\">"},
        CleanCase{"office_markup_any_case",
                  "<html XMLNS:V=\"URN:SCHEMAS-MICROSOFT-COM:VML\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                  "xmlns:w=\"urn:schemas-microsoft-com:office:word\" "
                  "xmlns:st1=\"urn:schemas-microsoft-com:office:smarttags\"><style>.SHAPE "
                  "{behavior:url(#default#VML);}</style>",
                  "<html    ><style></style>"},
        CleanCase{"each_reference_where_it_stands",
                  "<a href=\"file:///x.gif\">x</a><img src=\"file:///x.gif\"><img src=\"file:///x.gif\">",
                  "<a href=\"file:///x.gif\">x</a><img src=\"/x.gif\"><img src=\"/x.gif\">"},
        CleanCase{"scripts_without_end_each_lose_their_tag", "a<script>b<script>c<SCRIPT src=x>d", "abcd"},
        CleanCase{"empty", "", ""}),
    caseName);

// --- TidyHTML --------------------------------------------------------------------------------------

struct TidyCase {
    const char* name;
    const char* charset;
    bool tidied;
};

class TidyHTMLCases : public ::testing::TestWithParam<TidyCase> {};

TEST_P(TidyHTMLCases, RepairsSingleByteTextKeepingItsBytes)
{
    // The b element is left open on purpose: the closing tag looked for below can come only from
    // the repair. The accented letter and the euro sign show that bytes above ASCII survive it.
    const AnsiString body = "<p>Perché costa 10 € <b>x</p>";
    AnsiString html = body;
    // Starts non-empty to prove that the call clears it, also when the charset makes it leave the
    // text alone.
    AnsiString error = "stale";
    TidyHTML(GetParam().charset, html, error);
    EXPECT_EQ(error, "");
    if (!GetParam().tidied) {
        EXPECT_EQ(html, body);
        return;
    }
    EXPECT_NE(html.find("<html>"), std::string::npos) << html;
    EXPECT_NE(html.find("Perché costa 10 €"), std::string::npos) << html;
    EXPECT_NE(html.find("</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("\r\n"), std::string::npos);
}

// An empty, unknown or US-ASCII charset is repaired just like windows-1252, even though the body
// holds bytes outside ASCII. UTF-8 and ISO-8859-15 texts must come back byte for byte.
INSTANTIATE_TEST_SUITE_P(Charsets, TidyHTMLCases,
                         ::testing::Values(TidyCase{"none", "", true}, TidyCase{"windows_1252", "windows-1252", true},
                                           TidyCase{"latin1_alias", "latin1", true},
                                           TidyCase{"us_ascii", "US-ASCII", true},
                                           TidyCase{"unknown_name", "x-unknown", true},
                                           TidyCase{"utf8_untouched", "UTF-8", false},
                                           TidyCase{"latin9_untouched", "ISO-8859-15", false}),
                         caseName);

// Texts given to the library only when their tags, counted before, stay within what it repairs in
// time; the others are left as they are.
struct RepairBoundCase {
    const char* name;
    std::string html;
    // Expected return value of TidyHTML; it also decides whether the text must have gained an html
    // tag or stayed identical.
    bool repaired;
};

// Joins count copies of a piece, so times(3, "ab") is "ababab" and a count of zero gives an empty
// string.
std::string times(std::size_t count, const std::string& piece)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// tagOf(2) is "<span a0=1 a1=1>x</span>". The numbered names keep the attributes distinct, so the
// count is not blurred by repeated ones.
std::string tagOf(std::size_t attributes)
{
    std::string tag = "<span";
    for (std::size_t i = 0; i < attributes; ++i)
        tag += " a" + std::to_string(i) + "=1";
    return tag + ">x</span>";
}

class TidyHTMLBounds : public ::testing::TestWithParam<RepairBoundCase> {};

TEST_P(TidyHTMLBounds, RepairsOnlyWhatItTakes)
{
    const RepairBoundCase& c = GetParam();
    // TidyHTML rewrites its argument in place, so it works on a copy and the original remains for
    // the comparison. That comparison is a plain boolean, which keeps a failure from printing two
    // very long texts.
    AnsiString html = c.html;
    AnsiString error = "stale";
    EXPECT_EQ(TidyHTML("windows-1252", html, error), c.repaired);
    EXPECT_EQ(error, "");
    if (c.repaired)
        EXPECT_NE(html.find("<html>"), std::string::npos);
    else
        EXPECT_TRUE(html == c.html);
}

// Depth is what is open at once, not the number of tags: 50 runs of 400 divs, each closed again,
// pass, while 501 open divs are refused. End tags that HTML lets authors omit must be implied, or
// the first case would look thousands of levels deep. Markup inside scripts, comments and an open
// quote of a start tag does not count, but markup in a textarea does. In an end tag a quote hides
// nothing, so its first ">" closes it. Attributes are limited per tag at 256 and also across the
// text, since 200 tags of 200 are refused.
INSTANTIATE_TEST_SUITE_P(
    Html, TidyHTMLBounds,
    ::testing::Values(
        RepairBoundCase{"end_tags_left_out_as_pages_do",
                        times(2000, "<p>a<p>b<ul><li>x<li>y</ul><dl><dt>t<dd>d</dl><table><tr><td>1<td>2<tr><td>3</table>"
                                    "<select><option>o<option>p</select>"),
                        true},
        RepairBoundCase{"nested_500_levels", times(499, "<div>") + "x", true},
        RepairBoundCase{"nested_501_levels", times(501, "<div>") + "x", false},
        RepairBoundCase{"deep_and_closed_again", times(50, times(400, "<div>") + "x" + times(400, "</div>")), true},
        RepairBoundCase{"end_tags_that_close_nothing", times(100000, "</b>") + "<p>x", true},
        RepairBoundCase{"deep_markup_in_a_script", "<script>" + times(1000, "<div>") + "</script><p>x", true},
        RepairBoundCase{"deep_markup_in_a_comment", "<!--" + times(1000, "<div>") + "--><p>x", true},
        RepairBoundCase{"deep_markup_in_a_quote_never_closed", "<p title=\"" + times(1000, "<div>x"), true},
        RepairBoundCase{"deep_markup_after_an_unquoted_value", "<p title=a" + times(1000, "<div>x"), false},
        RepairBoundCase{"deep_markup_after_a_quote_in_an_end_tag", "</p a=\"" + times(1000, "<div>x"), false},
        RepairBoundCase{"deep_markup_in_a_textarea", "<textarea>" + times(1000, "<div>x"), false},
        RepairBoundCase{"elements_that_hold_nothing", times(1000, "<br><img src=a><hr><input><div/>") + "x", true},
        RepairBoundCase{"tag_of_256_attributes", tagOf(256), true},
        RepairBoundCase{"tag_of_257_attributes", tagOf(257), false},
        RepairBoundCase{"tags_of_200_attributes_throughout", times(200, tagOf(200)), false},
        RepairBoundCase{"fonts_closed_in_every_paragraph", times(20000, "<p><font>x</font></p>"), true},
        RepairBoundCase{"font_left_open_in_every_paragraph", times(2000, "<p><font>x</p>"), false},
        RepairBoundCase{"a_few_fonts_left_open", times(2, "<font face=Arial>") + times(20000, "<p>x</p>"), true}),
    caseName);

// An empty charset means windows-1252 here, so the two named characters become single bytes. The
// non-breaking space stays written as an entity, where it remains distinguishable from an ordinary
// blank.
TEST(TidyHTML, EntitiesBecomeWindows1252Characters)
{
    AnsiString html = "<p>&egrave; &euro; &nbsp;</p>";
    AnsiString error;
    TidyHTML("", html, error);
    EXPECT_NE(html.find("è € &nbsp;"), std::string::npos) << html;
}

// --- UnescapeHtmlUrl -------------------------------------------------------------------------------

struct UnescapeCase {
    const char* name;
    std::string text;
    std::string win1252;
};

class UnescapeHtmlUrlCases : public ::testing::TestWithParam<UnescapeCase> {};

// One expected column serves both functions: the single-byte result is converted to UTF-8 and
// compared with what the UTF-8 form returns. A new case therefore needs only its windows-1252
// spelling.
TEST_P(UnescapeHtmlUrlCases, DecodesInOrder)
{
    const UnescapeCase& c = GetParam();
    EXPECT_EQ(UnescapeHtmlUrl(c.text), c.win1252);
    // The UTF-8 form gives the same characters.
    EXPECT_EQ(UnescapeHtmlUrlUtf8(c.text), orv::text::win1252ToUtf8(c.win1252));
}

// The percent sign is decoded before the other escapes, so "%2540" becomes "%40" and then "@", and
// "%2526" ends as "&". Only a fixed set of escapes is decoded: "%2541" stops at "%41" because
// letters and digits stay encoded. Accented letters are accepted as one byte or as a UTF-8 pair,
// so "%F2" and "%C3%B2" give the same character, while a pair outside the set, such as "%C3%80",
// is left whole. Escapes and entity names match in either case.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnescapeHtmlUrlCases,
    ::testing::Values(
        UnescapeCase{"windows_path", "C%3A%5Ctemp%5Cimg%20a.gif", "C:\\temp\\img a.gif"},
        UnescapeCase{"percent_then_at", "%2540", "@"},
        UnescapeCase{"percent_then_digit_stays", "%2541", "%41"},
        UnescapeCase{"percent_then_ampersand", "%2526", "&"},
        UnescapeCase{"digits_stay_encoded", "%30%39", "%30%39"},
        UnescapeCase{"lower_case_escapes", "%5c%7e%3a", "\\~:"},
        UnescapeCase{"entities", "&NBSP;&#34;&#39;&lt;b&GT;", "\xA0\"'<b>"},
        UnescapeCase{"del_is_broken_bar", "%7F", "¦"},
        UnescapeCase{"single_byte_letters", "%F2%F9%E0%EC%E8%E9", "òùàìèé"},
        UnescapeCase{"utf8_letters", "%C3%B2%C3%B9%C3%A0%C3%AC%C3%A8%c3%a9", "òùàìèé"},
        UnescapeCase{"other_escapes_stay", "%C3%80%41%0D", "%C3%80%41%0D"},
        UnescapeCase{"empty", "", ""}),
    caseName);

// --- EscapeHtmlText --------------------------------------------------------------------------------

TEST(EscapeHtmlText, WritesMarkupCharactersAsEntities)
{
    // The ampersands of the entities written for "<", ">" and quotes must not be escaped again:
    // "<" gives "&lt;" and not "&amp;lt;". Only the ampersand of the input becomes "&amp;".
    EXPECT_EQ(EscapeHtmlText("<b>\"Rossi & C.\"</b>"), "&lt;b&gt;&quot;Rossi &amp; C.&quot;&lt;/b&gt;");
    // Entities already written are text too: they come back as written once the HTML is shown.
    EXPECT_EQ(EscapeHtmlText("&amp;"), "&amp;amp;");
    // Other bytes, apostrophes and NULs included, stay as they are in whatever charset.
    static constexpr char bytes[] = "perch\xE8 l'\0\xC3\xA8";
    // The length is passed explicitly because the text contains a NUL. The array has 13 bytes with
    // its terminator, so the string gets 12; built from the pointer alone it would end after the
    // apostrophe, at 9, and the bytes behind the NUL would go untested.
    const std::string other(bytes, sizeof bytes - 1);
    EXPECT_EQ(EscapeHtmlText(other), other);
    EXPECT_EQ(EscapeHtmlText(""), "");
}

} // namespace
