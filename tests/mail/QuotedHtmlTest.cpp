// Received bodies of every shape are quoted in a time that grows with their size: those the parser
// would build too deep or too large for are quoted as their text, the rest with their own markup.
#include "BFSMsg.h"
#include "BoundedHtmlParse.h"
#include "EditorTemplate.h"
#include "IdMessage.h"
#include "MailText.h"
#include "QuotedHtml.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// `count` pieces made by `piece(i)`.
std::string numbered(std::size_t count, const std::function<std::string(std::size_t)>& piece)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece(i);
    return out;
}

enum class Quoted { AsText, WithMarkup };

struct DeepCase {
    const char* name;
    std::function<std::string()> body;
    Quoted expected;
    const char* markup;   // written in the quote when it keeps the body's markup
    bool cut = false;     // quoted as a text longer than a quote keeps: its end is not there
};

// The text a quote ends with: the body's last word, or the line that says the text was cut.
std::string_view quoteEnd(bool cut)
{
    return cut ? QuotedTextCutLine : std::string_view("fine");
}

class DeepBodies : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepBodies, AreQuotedWithinTheirBound)
{
    const DeepCase& c = GetParam();
    const std::string body = c.body();
    const TQuotedBody quoted = QuoteReceivedBody(body, TQuoteBytes::Utf8, {});
    const auto tags = ElementTagsIn(body, {"div", "b"});
    if (c.expected == Quoted::AsText) {
        EXPECT_TRUE(orv::test::quotedAsText(quoted.Html)) << quoted.Html.substr(0, 300);
        EXPECT_NE(quoted.Html.find(quoteEnd(c.cut)), std::string::npos) << quoted.Html.substr(quoted.Html.size() - std::min<std::size_t>(quoted.Html.size(), 300));
        EXPECT_FALSE(tags.has_value());
    } else {
        EXPECT_FALSE(orv::test::quotedAsText(quoted.Html));
        EXPECT_NE(quoted.Html.find(c.markup), std::string::npos) << quoted.Html.substr(0, 300);
        EXPECT_NE(quoted.Html.find("fine"), std::string::npos);
        EXPECT_TRUE(tags.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DeepBodies,
    ::testing::Values(
        // Depth: the bound and one past it, counted as the parser nests (HTML 1, BODY 2, the text below the last DIV 500).
        DeepCase{"nested_to_the_bound", [] { return repeated("<div>", 497) + "fine"; }, Quoted::WithMarkup,
                 "<div><div><div>fine</div>"},
        DeepCase{"nested_past_the_bound", [] { return repeated("<div>", 498) + "fine"; }, Quoted::AsText, ""},
        // The slash of a non-void start tag closes nothing.
        DeepCase{"self_closing_divs", [] { return repeated("<div/>", 100'000) + "fine"; }, Quoted::AsText, ""},
        // End tags that close no open element lower nothing.
        DeepCase{"stray_end_tags", [] { return repeated("<div></b>", 200'000) + "fine"; }, Quoted::AsText, ""},
        DeepCase{"closed_divs", [] { return repeated("<div>x</div>", 200'000) + "fine"; }, Quoted::WithMarkup,
                 "<div>x</div><div>x</div>"},
        // Formatting elements left open are made again in every paragraph: few bytes, many elements.
        DeepCase{"formatting_reopened_per_paragraph",
                 [] {
                     return "<p>" + numbered(300, [](std::size_t i) { return "<b class=c" + std::to_string(i) + ">"; })
                          + repeated("<p>x", 50'000) + "fine";
                 },
                 Quoted::AsText, ""},
        DeepCase{"few_formatting_elements_per_paragraph",
                 [] { return "<p><b><i><u>" + repeated("<p>testo</p>", 100'000) + "fine"; }, Quoted::WithMarkup,
                 "<p><b><i><u>testo</u></i></b></p>"},
        // Tables: cells nested in cells, and content the parser puts before the table.
        DeepCase{"tables_in_cells", [] { return repeated("<table><tr><td>", 50'000) + "fine"; }, Quoted::AsText,
                 ""},
        DeepCase{"divs_fostered_out_of_a_table", [] { return "<table>" + repeated("<div>", 100'000) + "fine"; },
                 Quoted::AsText, ""},
        DeepCase{"misnested_rows", [] { return "<table>" + repeated("<tr><td>x</b><div>y</td>", 50'000) + "</table>fine"; },
                 Quoted::WithMarkup, "<td>x<div>y</div></td>"},
        // Attributes are checked one against the others as they are read.
        DeepCase{"many_attributes_on_one_tag",
                 [] {
                     return "<div" + numbered(300'000, [](std::size_t i) { return " a" + std::to_string(i) + "=1"; })
                          + ">fine";
                 },
                 Quoted::AsText, ""},
        // ... and a formatting element's against each open one of its name.
        DeepCase{"formatting_elements_with_many_attributes",
                 [] {
                     const std::string tag = "<b" + numbered(250, [](std::size_t i) { return " a" + std::to_string(i) + "=1"; }) + ">";
                     return tag + tag + repeated(tag + "x</b>", 2'000) + "fine";
                 },
                 Quoted::AsText, ""},
        DeepCase{"attributes_added_to_body_by_repeated_tags",
                 [] {
                     return numbered(100'000, [](std::size_t i) { return "<body a" + std::to_string(i) + "><!---->"; })
                          + "fine";
                 },
                 Quoted::AsText, ""},
        // Large ordinary bodies keep their markup.
        DeepCase{"forms_4mb",
                 [] {
                     return repeated("<form action=\"x\"><p>Nome <input name=\"nome\" value=\"Mario\"> "
                                     "<select name=s><option>uno<option>due</select></p></form>",
                                     4u << 20 >> 7)
                          + "fine";
                 },
                 Quoted::WithMarkup, "<option>uno</option>"},
        // A million lines: more than a quote keeps of a text.
        DeepCase{"line_breaks_4mb", [] { return repeated("<br>", 1u << 20) + "fine"; }, Quoted::AsText, "", true},
        DeepCase{"lines_with_breaks_8mb",
                 [] { return repeated("Riga di testo del messaggio<br>\r\n", (8u << 20) / 32) + "fine"; },
                 Quoted::WithMarkup, "messaggio<br>"},
        DeepCase{"one_tag_of_255_attributes",
                 [] {
                     return "<div" + numbered(255, [](std::size_t i) { return " a" + std::to_string(i) + "=1"; }) + ">fine";
                 },
                 Quoted::WithMarkup, "a254=\"1\">fine"},
        DeepCase{"paragraphs_8mb",
                 [] {
                     return repeated("<p style=\"margin:0\">Gentile cliente, <b>le</b> scriviamo per <i>confermare</i> "
                                     "l'<a href=\"https://esempio.it/ordine\">ordine</a> del 12/03.</p>\r\n",
                                     8u << 20 >> 7)
                          + "fine";
                 },
                 Quoted::WithMarkup, "<b>le</b>"},
        // Large bodies that make a node of every few bytes: their tree would hold many times their size.
        // Their text has millions of lines, more than a quote keeps.
        DeepCase{"implied_list_items_10mb", [] { return "<ul>" + repeated("<li>x", (10u << 20) / 5) + "fine"; },
                 Quoted::AsText, "", true},
        DeepCase{"headings_10mb", [] { return repeated("<h1>x", (10u << 20) / 5) + "fine"; }, Quoted::AsText, "", true},
        DeepCase{"line_breaks_10mb", [] { return repeated("<br>", (10u << 20) / 4) + "fine"; }, Quoted::AsText, "", true},
        DeepCase{"table_cells_10mb", [] { return "<table><tr>" + repeated("<td>12</td>", (10u << 20) / 11) + "fine"; },
                 Quoted::AsText, ""},
        // Attribute records counted whatever the size of their names and values, and over the whole
        // document: long names, long values, many tags of many attributes, names read again.
        DeepCase{"long_attribute_names_5mb",
                 [] {
                     return "<div" + numbered((5u << 20) / 128, [](std::size_t i) {
                                return " " + std::string(120, 'n') + std::to_string(1'000'000 + i);
                            })
                          + ">fine";
                 },
                 Quoted::AsText, ""},
        DeepCase{"long_attribute_values_10mb",
                 [] {
                     return "<div" + numbered((10u << 20) / 136, [](std::size_t i) {
                                return " a" + std::to_string(i) + "=\"" + std::string(127, 'v') + "\"";
                            })
                          + ">fine";
                 },
                 Quoted::AsText, ""},
        DeepCase{"tags_of_255_attributes_8mb",
                 [] {
                     const std::string tag =
                         "<div" + numbered(255, [](std::size_t i) { return " a" + std::to_string(i) + "=1"; }) + ">";
                     return repeated(tag, 6'000) + "fine";
                 },
                 Quoted::AsText, ""},
        DeepCase{"names_read_again_10mb",
                 [] {
                     return "<div" + numbered(250, [](std::size_t i) { return " " + std::string(30, 'n') + std::to_string(i); })
                          + " a" + repeated(" a=x", (10u << 20) / 4) + ">fine";
                 },
                 Quoted::AsText, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The processor-time guard put out of reach for the life of the object.
class GuardOutOfReach {
public:
    GuardOutOfReach() { BoundedHtmlParse::setClockGuard({1e9, 0, 1e9}); }
    ~GuardOutOfReach() { BoundedHtmlParse::setClockGuard(m_saved); }
    GuardOutOfReach(const GuardOutOfReach&) = delete;
    GuardOutOfReach& operator=(const GuardOutOfReach&) = delete;

private:
    BoundedHtmlParse::ClockGuard m_saved = BoundedHtmlParse::clockGuard();
};

struct IdleCase {
    std::string name;
    std::function<std::string()> body;
    Quoted expected;
    bool cut = false;   // as its text, longer than a quote keeps
};

// `head` followed by `piece` up to about `megabytes` MB, then the body's last word.
std::string filledTo(std::size_t megabytes, const std::string& head, std::string_view piece)
{
    std::string out = head;
    out.reserve((megabytes << 20) + 64);
    while (out.size() < (megabytes << 20))
        out += piece;
    return out + "fine";
}

// Bodies whose reading builds nothing past a few hundred inline elements, while the tree builder walks
// its open elements for every end tag or every character: a reply and a forward quote them with their
// markup or as their text as the counts decide, the same whether or not the clock could have stopped
// the reading.
class BodiesThatBuildNothing : public ::testing::TestWithParam<IdleCase> {};

TEST_P(BodiesThatBuildNothing, AreAnsweredAsTheCountsDecide)
{
    const IdleCase& c = GetParam();
    TBFSMsg source;
    source.HtmlBody = c.body();
    source.CharSet = "UTF-8";
    source.MsgSubject = "Notiziario";
    source.RecvdSent = "R";
    TIdMessage sourceMsg;
    sourceMsg.From = {"Mario Rossi", "mario@x.it"};
    const TTemplateSender sender{"Lucia Bianchi", "lucia@ufficio.it", "Studio Bianchi"};
    for (const int kind : {2, 4}) {
        for (const bool guardOutOfReach : {false, true}) {
            std::optional<GuardOutOfReach> guard;
            if (guardOutOfReach)
                guard.emplace();
            TBFSMsg msg;
            CalcolaTemplateVar(sourceMsg, source, msg, TBodyFormat::Html, kind, "<html><body>@@<CURSORE>@@</body></html>",
                               sender, 39000.0);
            const std::string_view html = msg.HtmlBody;
            const std::size_t quote = html.find("Subject:");
            ASSERT_NE(quote, std::string::npos) << "kind " << kind;
            const bool withMarkup = html.find("<span><span>", quote) != std::string::npos;
            EXPECT_EQ(withMarkup, c.expected == Quoted::WithMarkup)
                << "kind " << kind << (guardOutOfReach ? ", guard out of reach" : "");
            EXPECT_NE(html.find(quoteEnd(c.cut), quote), std::string::npos) << "kind " << kind;
        }
    }
}

std::vector<IdleCase> idleCases()
{
    std::vector<IdleCase> cases;
    const std::string spans495 = repeated("<span>", 495);
    const std::string spans494 = repeated("<span>", 494);
    for (const std::size_t mb : {1u, 10u, 20u}) {
        const std::string size = "_" + std::to_string(mb) + "mb";
        // Each end tag that closes nothing walks every span.
        cases.push_back({"stray_unknown_end_tags" + size,
                         [spans495, mb] { return filledTo(mb, spans495, "</x>"); }, Quoted::AsText});
        cases.push_back({"stray_q_end_tags" + size,
                         [spans495, mb] { return filledTo(mb, spans495, "</q>"); }, Quoted::AsText});
        // Each character looks for the open B from the bottom of the stack.
        cases.push_back({"text_in_formatting_below_spans" + size,
                         [spans494, mb] { return filledTo(mb, spans494 + "<b>", "Testo del messaggio. "); },
                         Quoted::AsText, mb > 8});
        // Text below the spans looks for nothing: the body keeps its markup.
        cases.push_back({"text_below_spans" + size,
                         [spans495, mb] { return filledTo(mb, spans495, "Testo del messaggio. "); },
                         Quoted::WithMarkup});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, BodiesThatBuildNothing, ::testing::ValuesIn(idleCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
