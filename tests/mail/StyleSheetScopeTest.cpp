#include "CaseName.h"
#include "StyleSheetScope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orv::test::caseName;

struct ScopeCase {
    const char* name;
    std::string css;
    std::string scoped;
};

class ScopedSheet : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopedSheet, HoldsOnlyInsideTheQuote)
{
    EXPECT_EQ(ScopeStyleSheet(GetParam().css, "q"), GetParam().scoped);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, ScopedSheet,
    ::testing::Values(
        ScopeCase{"type_selector", "p{margin:0}", "#q p{margin:0}\r\n"},
        ScopeCase{"every_entry_of_a_list", "p, div.x>span ,\r\n#id{color:red}", "#q p, #q div.x>span, #q #id{color:red}\r\n"},
        ScopeCase{"commas_inside_brackets_and_strings", "a[title=\"x,y\"], :is(p, div) b{c:d}",
                  "#q a[title=\"x,y\"], #q :is(p, div) b{c:d}\r\n"},
        ScopeCase{"body_is_the_quote", "body{font-size:30px}", "#q{font-size:30px}\r\n"},
        ScopeCase{"html_and_body_before_others", "html body p, HTML>BODY>DIV{a:b}", "#q p, #q > DIV{a:b}\r\n"},
        ScopeCase{"root_is_the_quote", ":root{--x:1} :ROOT p{a:b}", "#q{--x:1}\r\n#q p{a:b}\r\n"},
        ScopeCase{"body_keeps_its_classes_and_pseudo_elements", "body.dark p, body::before{a:b}",
                  "#q.dark p, #q::before{a:b}\r\n"},
        ScopeCase{"names_that_only_start_alike", "bodyx, tbody td, :root-x, :root(){a:b}",
                  "#q bodyx, #q tbody td, #q :root-x, #q :root(){a:b}\r\n"},
        ScopeCase{"sibling_of_the_document_stays_inside", "body + p, html ~ p, html body~p{a:b}",
                  "#q body + p, #q html ~ p, #q body~p{a:b}\r\n"},
        ScopeCase{"other_namespace", "svg|body{a:b}", "#q svg|body{a:b}\r\n"},
        ScopeCase{"escaped_characters", ".a\\{b, .c\\,d{e:f}", "#q .a\\{b, #q .c\\,d{e:f}\r\n"}),
    caseName);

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
        ScopeCase{"media_without_block_at_the_end", "p{a:b} @media print", "#q p{a:b}\r\n"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Malformed, ScopedSheet,
    ::testing::Values(
        ScopeCase{"empty", "", ""},
        ScopeCase{"comments_and_hiding_marks", "<!-- /* p{x:y} */ p /* c, d */{a:b /* e */} -->",
                  "#q p{a:b /* e */}\r\n"},
        ScopeCase{"braces_in_strings_and_brackets", "p{content:\"}\"; background:url(\"a{b\"); x:f( } )} q{a:b}",
                  "#q p{content:\"}\"; background:url(\"a{b\"); x:f( } )}\r\n#q q{a:b}\r\n"},
        ScopeCase{"end_tags_cannot_close_the_style", "p{content:\"</style><script>x</script>\"}",
                  "#q p{content:\"<\\/style><script>x<\\/script>\"}\r\n"},
        ScopeCase{"string_ended_by_its_line", "p{content:\"a\n} q{a:b}", "#q p{content:\"a\n}\r\n#q q{a:b}\r\n"},
        ScopeCase{"unclosed_rule_ends_with_the_text", "p{a:b", "#q p{a:b}\r\n"},
        ScopeCase{"selector_without_block", "p{a:b} div", "#q p{a:b}\r\n"},
        ScopeCase{"stray_close_spoils_the_next_rule", "} p{a:b} q{c:d}", "#q q{c:d}\r\n"},
        ScopeCase{"refused_lists_left_out", "> p{a:b} + p{a:b} p,{c:d} , q{e:f} {g:h} r{i:j}", "#q r{i:j}\r\n"},
        ScopeCase{"unclosed_bracket_swallows_the_rest", "p:is(a{b:c} q{d:e}", ""}),
    caseName);

// Nested blocks are followed only so deep: the sheet of a message is read to its end whatever it
// holds, the blocks too deep left out.
TEST(ScopedSheet, DeepNestingIsCutOff)
{
    std::string css;
    for (int i = 0; i < 100000; ++i)
        css += "@media all{p{a:b}";
    const std::string scoped = ScopeStyleSheet(css, "q");
    std::size_t rules = 0;
    for (std::size_t at = scoped.find("#q p{a:b}"); at != std::string::npos; at = scoped.find("#q p{a:b}", at + 1))
        ++rules;
    EXPECT_EQ(rules, 8u);
    EXPECT_EQ(scoped.find("{a:b}}"), std::string::npos);
}

} // namespace
