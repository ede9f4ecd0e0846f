// Usage: quote_sheet_bench [runs]
// Anchor kind: a peer tool. Debian's python3-tinycss2 parsing the same sheet as CSS Syntax Level 3
// describes (the stylesheet, each rule's declarations, the rules of each @media and @supports
// block), timed inside the child process (processor time, the interpreter's start left out).
//
// A received message with a style sheet of 5 MB, as a generated site's sheet looks (many rules,
// lists of selectors, @media and @supports blocks, strings, urls, comments, escapes), quoted as an
// answer to that message does it: read as a page, its sheet limited to the quote, its body written
// back (the sheet alone is printed too). Ours runs `runs` times (default 5)
// after one untimed run, the median counting; the anchor runs once.
//
// Target: the sheet quoted well under a second: at most 500 ms of processor time. The anchor's
// figure and the ratio are printed. Exits non-zero when the target is missed or the anchor fails.
#include "BenchTiming.h"
#include "RunProgram.h"
#include "QuotedHtml.h"
#include "SheetStaysInScope.h"
#include "StyleSheetScope.h"
#include "TempHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orv::bench::CpuClock;
using orv::bench::msSince;
constexpr double targetMs = 500;
constexpr std::size_t sheetBytes = 5u << 20;

// A sheet of `bytes` or a little more, the same on every run.
std::string generatedSheet(std::size_t bytes, std::size_t& rules)
{
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* const tags[] = {"p", "div", "a", "span", "td", "li", "ul", "table", "h1", "h2", "img", "input"};
    const char* const states[] = {":hover", ":first-child", ":nth-child(2n+1)", "::before", ":focus", ""};
    auto selector = [&](std::string& out) {
        switch (next(8)) {
        case 0: out += "body.theme-" + std::to_string(next(9)) + " "; break;
        case 1: out += "html > body "; break;
        case 2: out += ":is(h1, h2, .titolo-" + std::to_string(next(50)) + ") + "; break;
        case 3: out += "#nav-" + std::to_string(next(999)) + " "; break;
        default: break;
        }
        out += tags[next(12)];
        out += ".c" + std::to_string(next(5000));
        if (next(3) == 0)
            out += "[data-x=\"a,b{" + std::to_string(next(99)) + "}\"]";
        if (next(4) == 0)
            out += ":not(.a, .b-" + std::to_string(next(99)) + ")";
        out += " > ";
        out += tags[next(12)];
        out += states[next(6)];
    };
    auto rule = [&](std::string& out) {
        const std::uint32_t n = 1 + next(4);
        for (std::uint32_t k = 0; k < n; ++k) {
            if (k > 0)
                out += ",\n";
            selector(out);
        }
        out += " {\n  color: #" + std::to_string(100000 + next(899999)) + ";\n";
        out += "  background: url(\"img/sfondo-" + std::to_string(next(400)) + ".png\") no-repeat 0 0;\n";
        out += "  font: 12px/1.4 \"Segoe UI\", Arial, sans-serif;\n";
        if (next(3) == 0)
            out += "  list-style-image: url(img/punto\\ " + std::to_string(next(40)) + ".gif);\n";
        if (next(4) == 0)
            out += "  content: \"\\201C \" attr(title) \"\\201D\";\n";
        out += "  margin: " + std::to_string(next(30)) + "px auto " + std::to_string(next(3)) + ".5em !important;\n";
        out += "  width: calc(100% - " + std::to_string(next(200)) + "px);\n}\n";
        ++rules;
    };
    std::string css;
    css.reserve(bytes + 4096);
    rules = 0;
    while (css.size() < bytes) {
        const std::uint32_t kind = next(20);
        if (kind == 0) {
            css += "@media screen and (max-width: " + std::to_string(400 + next(800)) + "px), print {\n";
            for (std::uint32_t k = 0; k < 5; ++k)
                rule(css);
            css += "}\n";
        } else if (kind == 1) {
            css += "@supports (display: grid) and (not (display: inline-grid)) {\n@media (min-width: 30em) {\n";
            rule(css);
            css += "}\n}\n";
        } else if (kind == 2) {
            css += "/* sezione " + std::to_string(next(1000)) + ": { non una regola } */\n";
        } else {
            rule(css);
        }
    }
    return css;
}

// tinycss2's processor time for the sheet in `file`, in ms (negative when it could not run).
double anchorMs(const std::string& file, std::size_t expectedRules)
{
    static const char* const script = R"(
import sys, time, tinycss2
text = open(sys.argv[1], encoding="latin-1").read()
start = time.process_time()
rules = 0
def walk(items):
    global rules
    for r in items:
        if r.type == "qualified-rule":
            rules += 1
            tinycss2.parse_declaration_list(r.content, skip_comments=True, skip_whitespace=True)
        elif r.type == "at-rule" and r.content is not None:
            walk(tinycss2.parse_rule_list(r.content, skip_comments=True, skip_whitespace=True))
walk(tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True))
print("%.3f %d" % ((time.process_time() - start) * 1000, rules))
)";
    const auto run = orv::proc::runProgram({"/usr/bin/python3", "-c", script, file}, std::chrono::minutes(10), 4096, true);
    double ms = -1;
    std::size_t rules = 0;
    if (!run.started || run.exitCode != 0 || std::sscanf(run.output.c_str(), "%lf %zu", &ms, &rules) != 2) {
        std::fprintf(stderr, "tinycss2 did not run: %s\n", run.errors.c_str());
        return -1;
    }
    if (rules != expectedRules) {
        std::fprintf(stderr, "tinycss2 read %zu rules, the sheet holds %zu\n", rules, expectedRules);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::size_t rules = 0;
    const std::string css = generatedSheet(sheetBytes, rules);

    // The message as it arrives: the sheet in its head, a short body.
    const std::string message = "<!DOCTYPE html><html><head><style type=\"text/css\">" + css
        + "</style></head><body><p class=\"c1\">Gentile cliente, in allegato l'offerta.</p></body></html>";
    std::vector<double> oursMs;
    std::vector<double> sheetMs;
    std::size_t written = 0;
    for (int run = 0; run <= runs; ++run) {
        auto start = CpuClock::now();
        const TQuotedBody quoted = QuoteReceivedBody(message, TQuoteBytes::Utf8, {});
        const double ms = msSince(start);
        start = CpuClock::now();
        const AnsiString scoped = ScopeStyleSheet(css, "ov-citazione-1");
        const double alone = msSince(start);
        written = quoted.StyleSheet.size();
        if (run > 0) {
            oursMs.push_back(ms);
            sheetMs.push_back(alone);
        }
        if (run == 0 && (!SheetStaysInScope(quoted.StyleSheet, "ov-citazione-1") || quoted.StyleSheet.size() < css.size() / 2)) {
            std::fprintf(stderr, "the quoted sheet is missing or does not stay in its quote\n");
            return 2;
        }
    }

    const orv::test::TempHome home;
    const std::string file = (home.root() / "foglio.css").string();
    std::ofstream(file, std::ios::binary) << css;
    const double theirs = anchorMs(file, rules);

    const double ours = orv::bench::median(oursMs);
    const double sheetAlone = orv::bench::median(sheetMs);
    const bool met = ours <= targetMs;
    std::printf("style sheet of %.1f MB, %zu rules, %.1f MB written\n", css.size() / 1048576.0, rules,
                written / 1048576.0);
    std::printf("  ours (the message quoted) %9.2f ms processor, target <= %.0f ms: %s\n", ours, targetMs,
                met ? "met" : "MISSED");
    std::printf("  of which the sheet alone  %9.2f ms processor\n", sheetAlone);
    if (theirs <= 0)
        return 2;
    std::printf("  anchor (tinycss2)         %9.2f ms processor\n", theirs);
    std::printf("  ratio %.3f\n", ours / theirs);
    return met ? 0 : 1;
}
