/*
 * Checks ScopeStyleSheet, which rewrites a message's style sheet so that its rules hold only under
 * the element with a given id, and SheetStaysInScope, which reads a sheet and tells whether they
 * do. Most tests are tables that pair a sheet with the exact text expected back, and the result is
 * then also put to SheetStaysInScope. Because that function serves as judge, another table feeds
 * it sheets it must refuse. The last test hands inputs and outputs to a separate CSS parser, so
 * that the agreement does not rest on our own reading alone.
 */
#include "CaseName.h"
#include "MissingTool.h"
#include "RunProgram.h"
#include "SourcePath.h"
#include "SheetStaysInScope.h"
#include "StyleSheetScope.h"
#include "TempHome.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv::test::caseName;

// The expected text is compared byte for byte, including the CR LF after each rule and after each
// at-rule's braces. GoogleTest wants the names of an instantiation to be unique and made of
// letters, digits and underscores, so a new row's name has to keep to that.
struct ScopeCase {
    const char* name;
    std::string css;
    std::string scoped;
};

class ScopedSheet : public ::testing::TestWithParam<ScopeCase> {};

// What is written stays in the quote, by the same parser's reading, and nothing in it can end the
// STYLE element it goes into.
TEST_P(ScopedSheet, HoldsOnlyInsideTheQuote)
{
    const std::string scoped = ScopeStyleSheet(GetParam().css, "q");
    EXPECT_EQ(scoped, GetParam().scoped);
    EXPECT_TRUE(SheetStaysInScope(scoped, "q")) << scoped;
    EXPECT_EQ(scoped.find("</"), std::string::npos);
    EXPECT_EQ(scoped.find("<!--"), std::string::npos);
}

// Each entry of a list gets the scope in front, and only commas outside strings, brackets and
// functions separate entries. Leading html, body and :root become the scope itself, so "html body
// p" gives "#q p" and "body.dark p" gives "#q.dark p". An entry that steps sideways from the
// document is dropped, since "body + p" would turn into "#q + p" and match what follows the quote;
// one that names the document further on is dropped too. An entry that cannot be parsed takes its
// whole rule with it, as in "p, ||x".
INSTANTIATE_TEST_SUITE_P(
    Selectors, ScopedSheet,
    ::testing::Values(
        ScopeCase{"type_selector", "p{margin:0}", "#q p{margin:0}\r\n"},
        ScopeCase{"every_entry_of_a_list", "p, div.x>span ,\r\n#id{color:red}",
                  "#q p, #q div.x > span, #q #id{color:red}\r\n"},
        ScopeCase{"commas_inside_brackets_and_strings", "a[title=\"x,y\"], :is(p, div) b{c:d}",
                  "#q a[title=\"x,y\"], #q :is(p, div) b{c:d}\r\n"},
        ScopeCase{"commas_inside_selector_functions",
                  ":is(p, div) b, :not(.a,.b), p:where(html, body) i, p:has(> a, + b), li:nth-child(2n+1 of .x, .y){c:d}",
                  "#q :is(p, div) b, #q :not(.a,.b), #q p:where(html, body) i, #q p:has(> a, + b), "
                  "#q li:nth-child(2n+1 of .x, .y){c:d}\r\n"},
        ScopeCase{"body_is_the_quote", "body{font-size:30px}", "#q{font-size:30px}\r\n"},
        ScopeCase{"html_and_body_before_others", "html body p, HTML>BODY>DIV{a:b}", "#q p, #q > DIV{a:b}\r\n"},
        ScopeCase{"root_is_the_quote", ":root{--x:1} :ROOT p{a:b}", "#q{--x:1}\r\n#q p{a:b}\r\n"},
        ScopeCase{"body_keeps_its_classes_and_pseudo_elements", "body.dark p, body::before, html.a body#b:hover{a:b}",
                  "#q.dark p, #q::before, #q.a#b:hover{a:b}\r\n"},
        ScopeCase{"escaped_document_names", "\\62 ody p, \\48 TML > bod\\79  i, :\\72oot a{x:y}",
                  "#q p, #q i, #q a{x:y}\r\n"},
        ScopeCase{"names_that_only_start_alike", "bodyx, tbody td, :root-x, :root(){a:b}",
                  "#q bodyx, #q tbody td, #q :root-x, #q :root(){a:b}\r\n"},
        ScopeCase{"siblings_of_the_document_left_out", "body + p, html ~ *, html body~p, :root+p, p{a:b}",
                  "#q p{a:b}\r\n"},
        ScopeCase{"a_list_of_siblings_only_is_left_out", "body + p{a:b} html~p, body~*{c:d} q{e:f}", "#q q{e:f}\r\n"},
        ScopeCase{"document_further_on_left_out", "p body, div > html, .x :root, p:root, q{a:b}", "#q q{a:b}\r\n"},
        ScopeCase{"other_namespace", "svg|body, *|p{a:b}", "#q svg|body, #q *|p{a:b}\r\n"},
        ScopeCase{"escaped_characters", ".a\\{b, .c\\,d, #\\31 x{e:f}", "#q .a\\{b, #q .c\\,d, #q #\\31 x{e:f}\r\n"},
        ScopeCase{"comment_is_no_combinator", "div/**/p{a:b} div/**/ p{c:d}", "#q div p{c:d}\r\n"},
        ScopeCase{"selectors_a_page_refuses", "p ||x{a:b} #1x{a:b} p!{a:b} p, ||x{a:b} q{c:d}", "#q q{c:d}\r\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Declarations, ScopedSheet,
    ::testing::Values(
        ScopeCase{"important_kept", "p{color:red!important; margin : 0 ! IMPORTANT;x:y}",
                  "#q p{color:red !important;margin:0 !important;x:y}\r\n"},
        ScopeCase{"values_written_from_their_tokens",
                  "p{a: 1e3 1\\65 3 -\\31 a b/**/c 1/**/.5 #/**/a +.5E-2% f( x ) \\e9 '\\\"'}",
                  "#q p{a:1e3 1\\65 3 -\\31 a b/**/c 1/**/.5 #/**/a +.5E-2% f( x ) \\E9 \"\\\"\"}\r\n"},
        ScopeCase{"nested_rules_and_at_rules_left_out", "p{a:b;@media x{q{c:d}}; r:s; t{u:v}; & + i{w:x}; --y:{z}; e:f}",
                  "#q p{a:b;r:s;e:f}\r\n"},
        ScopeCase{"names_without_values", "p{a; :b; c:; d e:f; g:h}", "#q p{c:;g:h}\r\n"}),
    caseName);

// Only @media and @supports come through, because the rules inside them can be scoped one by one;
// @font-face, @keyframes, @page and the others in these rows are left out, at the top and inside a
// block. A query that cannot be read is replaced by "not all" so that the list keeps its other
// entries: "screen, [x], (a:b), 1px" gives "screen, not all, (a:b), not all". When no query is
// readable, or the @supports condition is not, the block goes with its rules, and the text after
// it is read as usual.
INSTANTIATE_TEST_SUITE_P(
    AtRules, ScopedSheet,
    ::testing::Values(
        ScopeCase{"media_rules_inside", "@media screen and (max-width:600px){p{a:b} body{c:d}}",
                  "@media screen and (max-width:600px){\r\n#q p{a:b}\r\n#q{c:d}\r\n}\r\n"},
        ScopeCase{"supports_and_media_nested", "@SUPPORTS (display:grid){@media print{div{e:f}}}",
                  "@SUPPORTS (display:grid){\r\n@media print{\r\n#q div{e:f}\r\n}\r\n}\r\n"},
        ScopeCase{"unscopable_ones_left_out",
                  "@import url(http://x.example/y.css); @charset \"utf-8\"; @namespace svg url(z);"
                  "@font-face{font-family:F;src:url(http://x.example/f.woff)} @keyframes k{from{a:b}to{a:c}}"
                  "@page{margin:1cm} @layer base{p{a:b}} @layer one, two; p{a:b}",
                  "#q p{a:b}\r\n"},
        ScopeCase{"unscopable_ones_inside_media_left_out",
                  "@media print{@import url(x.css); @font-face{src:url(y.woff)} p{a:b} @page{c:d}}",
                  "@media print{\r\n#q p{a:b}\r\n}\r\n"},
        ScopeCase{"media_without_block_at_the_end", "p{a:b} @media print", "#q p{a:b}\r\n"},
        ScopeCase{"unreadable_query_is_not_all", "@media screen, [x], (a:b), 1px{p{a:b}}",
                  "@media screen, not all, (a:b), not all{\r\n#q p{a:b}\r\n}\r\n"},
        ScopeCase{"no_readable_query_applies_to_nothing", "@media [x]{p{a:b}} @media !x{q{c:d}} r{e:f}", "#q r{e:f}\r\n"},
        ScopeCase{"unreadable_condition_left_out", "@supports display:grid{p{a:b}} @supports (display:grid){q{c:d}}",
                  "@supports (display:grid){\r\n#q q{c:d}\r\n}\r\n"}),
    caseName);

// The sheets a received message can hold to get out of its quote: each is read as a page reads
// it, so what the page takes for a rule of its own is a rule limited to the quote here too.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ScopedSheet,
    ::testing::Values(
        ScopeCase{"quote_in_a_url_is_one_bad_url", "p{background:url(x\"y)} body *{color:red} #z{\"}",
                  "#q p{}\r\n#q *{color:red}\r\n#q #z{}\r\n"},
        ScopeCase{"comment_start_in_a_url", "p{background:url(a/*b)} body{color:red} q{x:y/*}*/}",
                  "#q p{background:url(a/*b)}\r\n#q{color:red}\r\n#q q{x:y}\r\n"},
        ScopeCase{"bad_url_runs_to_its_own_paren", "p{b:url(a b\\) c) d;e:f} body{color:red}",
                  "#q p{e:f}\r\n#q{color:red}\r\n"},
        ScopeCase{"braces_and_quotes_in_strings_and_comments",
                  "p{content:\"}\\\"{'\"; x:'}'} /* } q{ */ r{a:b} s{c:\"/*\"} t{d:e}",
                  "#q p{content:\"}\\\"{'\";x:\"}\"}\r\n#q r{a:b}\r\n#q s{c:\"/*\"}\r\n#q t{d:e}\r\n"},
        ScopeCase{"escaped_end_tag", "p{content:\"\\3c /style>\"; font-family:\\3c /style\\3e} \\3c /style\\3e{a:b}",
                  "#q p{content:\"\\3C /style>\";font-family:\\3C /style\\>}\r\n"},
        ScopeCase{"end_tag_in_a_string", "p{content:\"</style><script>x</script>\"}",
                  "#q p{content:\"\\3C /style>\\3C script>x\\3C /script>\"}\r\n"},
        ScopeCase{"end_tag_and_comment_open_as_tokens", "p{a:b</style; c:d<!--e; f:g < /h} </style>{i:j}",
                  "#q p{f:g < /h}\r\n"},
        ScopeCase{"string_ended_by_its_line", "p{content:\"a\n; color:red} q{content:\"b\n} r{a:b}",
                  "#q p{color:red}\r\n#q q{}\r\n#q r{a:b}\r\n"},
        ScopeCase{"unterminated_string_ends_with_the_text", "p{a:b} q{content:\"x", "#q p{a:b}\r\n#q q{content:\"x\"}\r\n"},
        ScopeCase{"unterminated_comment_ends_with_the_text", "p{a:b} /* q{c:d}", "#q p{a:b}\r\n"},
        ScopeCase{"html_comment_marks", "<!-- p{a:b} --> q{c:<!--d} @media print{<!-- r{e:f}}",
                  "#q p{a:b}\r\n#q q{}\r\n@media print{\r\n}\r\n"},
        ScopeCase{"stray_closing_braces", "p{a:f( } )} } q{c:d} r{e:f}", "#q p{}\r\n#q r{e:f}\r\n"}),
    caseName);

// What is still open when the text ends is closed in the output, so "p{a:f(b" gives "p{a:f(b)}". A
// stray closing brace at the top becomes part of the next selector and costs that one rule: in "}
// p{a:b} q{c:d}" only q is left. An unclosed bracket in a selector takes in all that follows. The
// last row gives its length, 10, because the text holds a NUL at which a plain literal would end;
// that NUL comes out as the replacement character, \FFFD.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ScopedSheet,
    ::testing::Values(
        ScopeCase{"empty", "", ""},
        ScopeCase{"comments_and_hiding_marks", "<!-- /* p{x:y} */ p /* c, d */{a:b /* e */} -->", "#q p{a:b}\r\n"},
        ScopeCase{"braces_in_strings_and_brackets", "p{content:\"}\"; background:url(\"a{b\"); x:f( } )} q{a:b}",
                  "#q p{content:\"}\";background:url(\"a{b\")}\r\n#q q{a:b}\r\n"},
        ScopeCase{"unclosed_rule_ends_with_the_text", "p{a:f(b", "#q p{a:f(b)}\r\n"},
        ScopeCase{"selector_without_block", "p{a:b} div", "#q p{a:b}\r\n"},
        ScopeCase{"stray_close_spoils_the_next_rule", "} p{a:b} q{c:d}", "#q q{c:d}\r\n"},
        ScopeCase{"refused_lists_left_out", "> p{a:b} + p{a:b} p,{c:d} , q{e:f} {g:h} r{i:j}", "#q r{i:j}\r\n"},
        ScopeCase{"unclosed_bracket_swallows_the_rest", "p:is(a{b:c} q{d:e}", ""},
        ScopeCase{"control_bytes_and_nul", std::string("p\0q{a:\x01 b}", 10), "#q p\\FFFD q{a:\x01 b}\r\n"}),
    caseName);

// The scope's id may hold any character: it is written as an escaped identifier and read back as
// the same id.
TEST(ScopedSheet, ScopeIdIsAnEscapedIdentifier)
{
    // The id brings together what an identifier cannot hold unescaped: a digit in front, a blank,
    // a quote and a "<", and adds a byte above ASCII.
    const std::string id = "1 x\"<y\xE9";
    const std::string scoped = ScopeStyleSheet("body p, i{a:b}", id);
    // The leading digit and the "<" are written as hex escapes, each ended by a blank that belongs
    // to the escape; the blank and the quote get a backslash, and the byte E9 passes unchanged.
    EXPECT_EQ(scoped, "#\\31 \\ x\\\"\\3C y\xE9 p, #\\31 \\ x\\\"\\3C y\xE9 i{a:b}\r\n");
    EXPECT_TRUE(SheetStaysInScope(scoped, id));
    // The beginning of an id is a different id, so the check has to compare the whole of it.
    EXPECT_FALSE(SheetStaysInScope(scoped, "1 x"));
    // Without an id there is nothing to limit the rules to, so the sheet is dropped whole rather
    // than passed on unscoped.
    EXPECT_EQ(ScopeStyleSheet("p{a:b}", ""), "");
}

// The sheet is the same for every row and written in the test itself; a row varies only the media
// list.
struct MediaCase {
    const char* name;
    std::string media;
    std::string scoped;
};

class StyleMediaList : public ::testing::TestWithParam<MediaCase> {};

// The STYLE element's media list goes around its rules, read and written like a rule's; a list
// a page cannot read in any query leaves the sheet out, as the page applies it nowhere.
TEST_P(StyleMediaList, WrapsTheRules)
{
    // The sheet has one plain rule and one @media block, so the rows show the list going around
    // both, and an inner block staying inside the outer one.
    const std::string scoped = ScopeStyleSheet("body{a:b} @media print{p{c:d}}", "q", GetParam().media);
    EXPECT_EQ(scoped, GetParam().scoped);
    EXPECT_TRUE(SheetStaysInScope(scoped, "q")) << scoped;
}

// An empty or blank list adds no wrapper. Braces, a semicolon or an end tag in the list must not
// close the wrapper early: "screen;" and "}{" give an empty result, while "print, x{y}" still has
// one readable query and becomes "print, not all".
INSTANTIATE_TEST_SUITE_P(
    Lists, StyleMediaList,
    ::testing::Values(
        MediaCase{"none", "", "#q{a:b}\r\n@media print{\r\n#q p{c:d}\r\n}\r\n"},
        MediaCase{"blank", " \t", "#q{a:b}\r\n@media print{\r\n#q p{c:d}\r\n}\r\n"},
        MediaCase{"one_query", "screen and (min-width:\\31 0px)",
                  "@media screen and (min-width:\\31 0px){\r\n#q{a:b}\r\n@media print{\r\n#q p{c:d}\r\n}\r\n}\r\n"},
        MediaCase{"unreadable_query_is_not_all", "print, x{y}",
                  "@media print, not all{\r\n#q{a:b}\r\n@media print{\r\n#q p{c:d}\r\n}\r\n}\r\n"},
        MediaCase{"braces_end_nothing", "}{", ""},
        MediaCase{"semicolon", "screen;", ""},
        MediaCase{"end_tag", "</style><style>", ""}),
    caseName);

// Nested blocks are followed only so deep: the sheet of a message is read to its end whatever it
// holds, the blocks too deep left out.
TEST(ScopedSheet, DeepNestingIsCutOff)
{
    // Each round opens a block and closes only the p rule in it, so level n holds one p rule and
    // all the deeper levels. The q rule ends up 100000 levels down, followed by as many open
    // parentheses, which test the depth of brackets as well as that of blocks.
    std::string css;
    for (int i = 0; i < 100000; ++i)
        css += "@media all{p{a:b}";
    css += "q{c:d}";
    for (int i = 0; i < 100000; ++i)
        css += "(";
    const std::string scoped = ScopeStyleSheet(css, "q");
    std::size_t rules = 0;
    for (std::size_t at = scoped.find("#q p{a:b}"); at != std::string::npos; at = scoped.find("#q p{a:b}", at + 1))
        ++rules;
    // With one p rule per level, eight rules mean that eight levels were followed. The q rule lies
    // far below them, so its declaration must be gone.
    EXPECT_EQ(rules, 8u);
    EXPECT_EQ(scoped.find("c:d"), std::string::npos);
    EXPECT_TRUE(SheetStaysInScope(scoped, "q"));
}

struct OutsideCase {
    const char* name;
    std::string css;
};

// Here SheetStaysInScope is tested by itself: it gets the sheets directly, without
// ScopeStyleSheet, and has to refuse each one.
class SheetOutsideTheQuote : public ::testing::TestWithParam<OutsideCase> {};

// The check the quoting's fuzzing relies on: whatever reaches out of the quote is told apart.
TEST_P(SheetOutsideTheQuote, IsToldApart)
{
    EXPECT_FALSE(SheetStaysInScope(GetParam().css, "q"));
}

// A selector that begins with the scope is not enough: "#q + p" and "#q ~ p" match elements after
// the quote, the second entry of "#q, p" is free, and "#qq" is another id. At-rules that cannot be
// scoped are refused, and so are nested rules, even under a scoped selector. Sheets that do not
// parse cleanly count as outside too, such as those with a bad url, a stray brace or a selector
// without its block.
INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetOutsideTheQuote,
    ::testing::Values(OutsideCase{"unscoped", "#q p{a:b} p{a:b}"}, OutsideCase{"another_id", "#qq p{a:b}"},
                      OutsideCase{"class_not_id", ".q p{a:b}"}, OutsideCase{"type_before_the_id", "div#q{a:b}"},
                      OutsideCase{"id_later", ".x #q{a:b}"}, OutsideCase{"next_sibling", "#q + p{a:b}"},
                      OutsideCase{"later_sibling", "#q ~ p{a:b}"}, OutsideCase{"one_of_a_list", "#q, p{a:b}"},
                      OutsideCase{"document_later", "#q body{a:b}"}, OutsideCase{"unparsable_selector", "#q p!{a:b}"},
                      OutsideCase{"import", "@import url(x.css);"}, OutsideCase{"font_face", "@font-face{src:url(x)}"},
                      OutsideCase{"unscoped_in_media", "@media print{@supports (x:y){p{a:b}}}"},
                      OutsideCase{"nested_rule", "#q p{a:b;q{c:d}}"}, OutsideCase{"nested_at_rule", "#q p{@media x{}}"},
                      OutsideCase{"end_tag", "#q p{a:'</style>'}"}, OutsideCase{"comment_open", "#q p{a:'<!--'}"},
                      OutsideCase{"stray_brace", "#q p{a:b} } p{c:d}"}, OutsideCase{"bad_url", "#q p{a:url(x y)}"},
                      OutsideCase{"rule_without_block", "#q p{a:b} #q"}),
    caseName);

// Hostile sheets read by an independent CSS parser (Python's tinycss2): it finds in our result the
// rules, @media and @supports blocks and declarations (names, values token by token, !important)
// it finds in the message's sheet, and every selector of ours starts with the scope.
TEST(ScopedSheet, IndependentParserReadsTheSameRules)
{
    // Many of these inputs also stand in the tables above, where the expected text was written by
    // hand; here the other parser's reading takes its place. A sheet added to the list is picked
    // up by the loop and by the count at the end.
    const std::vector<std::string> sheets = {
        "p{background:url(x\"y)} body *{color:red} #z{\"}",
        "p{background:url(a/*b)} body{color:red} q{x:y/*}*/}",
        "p{b:url(a b\\) c) d;e:f} body{color:red}",
        "p{content:\"}\\\"{'\"; x:'}'} /* } q{ */ r{a:b} s{c:\"/*\"} t{d:e}",
        "p{content:\"\\3c /style>\"; font-family:\\3c /style\\3e}",
        "p{content:\"</style><script>x</script>\"} q{a:\"a\\\nb\"}",
        "p{content:\"a\n; color:red} q{content:\"b\n} r{a:b}",
        "p{a:b} q{content:\"x",
        "p{a:b} /* q{c:d}",
        "<!-- p{a:b} --> q{c:<!--d}",
        "p{a:f( } )} q{c:d} r{e:f}",
        "@media screen and (max-width:600px){@supports (display:grid){body > p, :is(a, b) i{a:b !important}} q{c:d}}",
        "@import url(x.css); @font-face{src:url(f.woff)} @namespace s url(y); @media print{@import url(z); p{a:b}}",
        "\\62 ody p, html > b, :root i, :not(.a, .b) u{a: 1e3 1\\65 3 -\\31 a b/**/c 1/**/.5 #/**/a +.5E-2%}",
        "p{a:b; --x: 1 [2] (3); c:d;@media x{q{e:f}}; g{h:i}; j:k; l:m{}; n:o}",
        "a[title=\"}{\"], a[href$='\\\"'] {content:'\\\\'; quotes: \"\\201C\" \"\\201D\"}",
    };
    const orv::test::TempHome home;
    // The blank, the quote and the "<" make the scope need escaping, so the other parser also has
    // to read the escaped id back as this text.
    const std::string scope = "ov-citazione 1\"<";
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        // Input and output lie side by side as sheet0.in.css and sheet0.out.css, and so on. The
        // script is given just the directory and the scope, so it depends on these names to pair
        // them.
        const std::string base = (home.root() / ("sheet" + std::to_string(k))).string();
        orv::test::writeFile(base + ".in.css", sheets[k]);
        orv::test::writeFile(base + ".out.css", ScopeStyleSheet(sheets[k], scope));
    }
    const auto run = orv::proc::runProgram(
        {"/usr/bin/python3", orv::test::sourcePath("tests/mail/sheet_readback.py").string(), home.root().string(), scope},
        orv::test::patience(), 1u << 20, true);
    // Exit code 3 is handled like a Python that did not start: the test is skipped for want of the
    // tool. Any other code but 0 fails below.
    if (!run.started || run.exitCode == 3)
        ORV_SKIP_WITHOUT_TOOL("python3-tinycss2");
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The exit code alone would not show that the script found the files; its output must also
    // name the full number, "checked 16 sheets" for the list above.
    EXPECT_EQ(run.output, "checked " + std::to_string(sheets.size()) + " sheets\n") << run.errors;
}

} // namespace
