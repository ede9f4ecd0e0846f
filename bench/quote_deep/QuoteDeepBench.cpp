// Usage: quote_deep_bench [runs]
// Anchor kind: the bare library call. libgumbo's gumbo_parse reading an ordinary flat body of the
// same size (paragraphs of text with inline formatting and links), timed in the same run.
//
// Received bodies of 10 MB, each in the deepest form of a shape that makes an HTML parser's work grow
// faster than the text: DIVs written "<div/>", end tags that close nothing, formatting elements the
// parser makes again in every paragraph, tables nested in cells and content put out of a table,
// thousands of attributes on one tag, on formatting elements compared with each open one of their
// name, or added to BODY by repeated tags, and forms nested in what
// they hold (the parser drops a form inside a form, not what it holds). Each is quoted as
// an answer quotes it (with its markup, or past the parser's bounds as its text), `runs` times (default
// 3) after one untimed run, the median counting; processor time.
//
// Target: each shape quoted in at most twice the anchor's time. Prints every figure and its ratio;
// exits non-zero when a shape misses it.
#include "BenchTiming.h"
#include "MailText.h"
#include "QuotedHtml.h"

#include <gumbo.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

namespace {

using orv::bench::CpuClock;
using orv::bench::msSince;
constexpr std::size_t bodyBytes = 10u << 20;
constexpr double targetRatio = 2.0;

// Pieces made by `piece(i)` up to `bytes`, after `head`.
std::string filled(std::string head, const std::function<std::string(std::size_t)>& piece)
{
    std::string out = std::move(head);
    out.reserve(bodyBytes + 256);
    for (std::size_t i = 0; out.size() < bodyBytes; ++i)
        out += piece(i);
    return out;
}

std::string same(std::string head, const std::string& piece)
{
    return filled(std::move(head), [&piece](std::size_t) { return piece; });
}

struct Shape {
    const char* name;
    std::string body;
};

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string flat = same("", "<p style=\"margin:0\">Gentile cliente, <b>le</b> scriviamo per <i>confermare</i> "
                                      "l'<a href=\"https://esempio.it/ordine\">ordine</a> del 12/03.</p>\r\n");
    std::vector<Shape> shapes;
    shapes.push_back({"<div/>", same("", "<div/>")});
    shapes.push_back({"<div></b>", same("", "<div></b>")});
    shapes.push_back({"formatting made again per paragraph",
                      filled("<p>", [](std::size_t i) {
                          return i < 400 ? "<b class=c" + std::to_string(i) + ">" : std::string("<p>x");
                      })});
    shapes.push_back({"tables nested in cells", same("", "<table><tr><td>")});
    shapes.push_back({"divs put out of a table", same("<table>", "<div>")});
    shapes.push_back({"attributes on one tag",
                      filled("<div", [](std::size_t i) { return " a" + std::to_string(i) + "=1"; })});
    std::string manyAttributes = "<b";
    for (int i = 0; i < 250; ++i)
        manyAttributes += " a" + std::to_string(i) + "=1";
    manyAttributes += ">";
    shapes.push_back({"formatting tags with many attributes",
                      same(manyAttributes + manyAttributes, manyAttributes + "x</b>")});
    shapes.push_back({"attributes added to BODY",
                      filled("", [](std::size_t i) { return "<body a" + std::to_string(i) + "><!---->"; })});
    shapes.push_back({"forms in what they hold", same("", "<form><fieldset><input name=\"nome\">")});

    std::vector<double> anchorRuns;
    for (int run = 0; run <= runs; ++run) {
        GumboOptions options = kGumboDefaultOptions;
        const auto start = CpuClock::now();
        GumboOutput* output = gumbo_parse_with_options(&options, flat.data(), flat.size());
        const double ms = msSince(start);
        gumbo_destroy_output(&options, output);
        if (run > 0)
            anchorRuns.push_back(ms);
    }
    const double anchor = orv::bench::median(anchorRuns);

    bool met = true;
    std::printf("received bodies of %.1f MB quoted, processor time (median of %d)\n", bodyBytes / 1048576.0, runs);
    for (const Shape& shape : shapes) {
        std::vector<double> oursRuns;
        bool asText = false;
        for (int run = 0; run <= runs; ++run) {
            const auto start = CpuClock::now();
            const TQuotedBody quoted = QuoteReceivedBody(shape.body, TQuoteBytes::Utf8, {});
            const double ms = msSince(start);
            asText = orv::test::quotedAsText(quoted.Html);
            if (run > 0)
                oursRuns.push_back(ms);
        }
        const double ours = orv::bench::median(oursRuns);
        const double ratio = ours / anchor;
        const bool shapeMet = ratio <= targetRatio;
        met = met && shapeMet;
        std::printf("  %-38s %9.2f ms  %-12s ratio %5.2f  %s\n", shape.name, ours,
                    asText ? "as its text" : "with markup", ratio, shapeMet ? "met" : "MISSED");
    }
    // The flat body itself, for reference: read twice (the quote is read again to check it holds
    // together) and written once, it is not judged against the target.
    {
        const auto start = CpuClock::now();
        const TQuotedBody quoted = QuoteReceivedBody(flat, TQuoteBytes::Utf8, {});
        const double ms = msSince(start);
        std::printf("  %-38s %9.2f ms  %-12s ratio %5.2f  (not judged)\n", "flat body (the anchor's)", ms,
                    orv::test::quotedAsText(quoted.Html) ? "as its text" : "with markup", ms / anchor);
    }
    std::printf("  anchor (gumbo_parse, flat body)        %9.2f ms\n", anchor);
    std::printf("  target: each ratio <= %.2f: %s\n", targetRatio, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
