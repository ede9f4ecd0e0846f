// Usage: quote_deep_bench [runs]
// Anchor kind: the bare library call. libgumbo's gumbo_parse reading an ordinary flat body of the
// same size (paragraphs of text with inline formatting and links), timed in the same run.
//
// Received bodies of 10 MB: the ordinary flat page itself, and each shape that makes an HTML parser
// build far more than its text or work faster than it grows: DIVs written "<div/>", end tags that
// close nothing, formatting elements the parser makes again in every paragraph, tables nested in cells
// and content put out of a table, implied list items, headings and line breaks (a node every few
// bytes), table cells, attributes by the thousand on one tag (short names, long names, long values),
// thousands of tags with hundreds of attributes each, names read again after hundreds of others,
// attributes on formatting elements compared with each open one of their name or added to BODY by
// repeated tags, and forms nested in what they hold (the parser drops a form inside a form, not what it
// holds), and bodies that build nothing: a few hundred nested inline elements followed by end tags
// that close nothing (an unknown name, Q), or by text under a formatting element, at 10 and 20 MB (the
// tree builder walks its open elements for every tag or character). Each is quoted as an answer quotes it (with its markup, or past the parser's bounds as its
// text) in a process of its own, once untimed (its peak memory over what the process held before, the
// body included) and then `runs` times (default 3), the median counting; processor time.
//
// Targets: each shape quoted in at most 4 times the anchor's time (for a 20 MB body, twice it), with a
// peak of at most 30 times the body's size. Prints every figure and its ratio; exits non-zero when a shape misses either.
#include "BenchTiming.h"
#include "MailText.h"
#include "QuotedHtml.h"

#include <gumbo.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

namespace {

using orv::bench::CpuClock;
using orv::bench::msSince;
constexpr std::size_t bodyBytes = 10u << 20;
constexpr std::size_t largeBodyBytes = 20u << 20;
constexpr double targetRatio = 4.0;
constexpr double targetPeakRatio = 30.0;

// Pieces made by `piece(i)` up to `bytes`, after `head`.
std::string filled(std::string head, const std::function<std::string(std::size_t)>& piece, std::size_t bytes = bodyBytes)
{
    std::string out = std::move(head);
    out.reserve(bytes + 256);
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += piece(i);
    return out;
}

std::string same(std::string head, const std::string& piece, std::size_t bytes = bodyBytes)
{
    return filled(std::move(head), [&piece](std::size_t) { return piece; }, bytes);
}

std::string times(std::string_view piece, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

std::string attributes(std::size_t count, const std::function<std::string(std::size_t)>& one)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += " " + one(i);
    return out;
}

struct Shape {
    const char* name;
    std::function<std::string()> body;
    std::size_t bytes = bodyBytes;   // about the body's size, which its peak is weighed against
};

// A figure of this process's memory from /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}

struct Measured {
    double ms = 0;
    double peakBytes = 0;
    bool asText = false;
    bool ok = false;
};

// Runs `work` on the body a shape makes in a child process, so that its peak is its own: the child
// starts with no freed memory of earlier runs resident, which would hide what it takes.
Measured measure(const Shape& shape, int runs, const std::function<bool(const std::string&)>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string body = shape.body();
        Measured m;
        const std::size_t before = statusBytes("VmRSS:");
        // From here the kernel's high-water mark of the process is what it holds now.
        const int resetPeak = open("/proc/self/clear_refs", O_WRONLY);
        m.ok = resetPeak >= 0 && write(resetPeak, "5", 1) == 1;
        if (resetPeak >= 0)
            close(resetPeak);
        m.asText = work(body);
        m.peakBytes = static_cast<double>(statusBytes("VmHWM:") - before) + static_cast<double>(body.size());
        std::vector<double> timed;
        for (int run = 0; run < runs; ++run) {
            const auto start = CpuClock::now();
            work(body);
            timed.push_back(msSince(start));
        }
        m.ms = orv::bench::median(timed);
        const bool sent = write(channel[1], &m, sizeof m) == sizeof m;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    Measured m;
    const bool read = child > 0 && ::read(channel[0], &m, sizeof m) == sizeof m;
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    m.ok = m.ok && read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string flatPiece = "<p style=\"margin:0\">Gentile cliente, <b>le</b> scriviamo per <i>confermare</i> "
                                  "l'<a href=\"https://esempio.it/ordine\">ordine</a> del 12/03.</p>\r\n";
    const auto longName = [](std::size_t i) { return std::string(120, 'n') + std::to_string(1'000'000 + i); };
    std::vector<Shape> shapes;
    shapes.push_back({"flat page", [&flatPiece] { return same("", flatPiece); }});
    shapes.push_back({"<div/>", [] { return same("", "<div/>"); }});
    shapes.push_back({"<div></b>", [] { return same("", "<div></b>"); }});
    shapes.push_back({"formatting made again per paragraph", [] {
                          return filled("<p>", [](std::size_t i) {
                              return i < 400 ? "<b class=c" + std::to_string(i) + ">" : std::string("<p>x");
                          });
                      }});
    shapes.push_back({"tables nested in cells", [] { return same("", "<table><tr><td>"); }});
    shapes.push_back({"divs put out of a table", [] { return same("<table>", "<div>"); }});
    shapes.push_back({"implied list items", [] { return same("<ul>", "<li>x"); }});
    shapes.push_back({"headings", [] { return same("", "<h1>x"); }});
    shapes.push_back({"line breaks", [] { return same("", "<br>"); }});
    shapes.push_back({"table cells", [] { return same("<table><tr>", "<td>12</td>"); }});
    shapes.push_back({"attributes on one tag",
                      [] { return filled("<div", [](std::size_t i) { return " a" + std::to_string(i) + "=1"; }); }});
    shapes.push_back({"long names on one tag",
                      [&longName] { return filled("<div", [&longName](std::size_t i) { return " " + longName(i); }); }});
    shapes.push_back({"long values on one tag", [] {
                          return filled("<div", [](std::size_t i) {
                              return " a" + std::to_string(i) + "=\"" + std::string(120, 'v') + "\"";
                          });
                      }});
    shapes.push_back({"tags of 255 attributes", [] {
                          const std::string tag =
                              "<div" + attributes(255, [](std::size_t i) { return "a" + std::to_string(i) + "=1"; }) + ">";
                          return same("", tag);
                      }});
    shapes.push_back({"names read again after 250", [] {
                          const std::string tag =
                              "<div" + attributes(250, [](std::size_t i) { return std::string(30, 'n') + std::to_string(i); });
                          return same(tag + " a", " a=x");
                      }});
    shapes.push_back({"formatting tags with many attributes", [] {
                          const std::string tag =
                              "<b" + attributes(250, [](std::size_t i) { return "a" + std::to_string(i) + "=1"; }) + ">";
                          return same(tag + tag, tag + "x</b>");
                      }});
    shapes.push_back({"attributes added to BODY",
                      [] { return filled("", [](std::size_t i) { return "<body a" + std::to_string(i) + "><!---->"; }); }});
    shapes.push_back({"forms in what they hold", [] { return same("", "<form><fieldset><input name=\"nome\">"); }});
    for (const std::size_t bytes : {bodyBytes, largeBodyBytes}) {
        const bool large = bytes == largeBodyBytes;
        shapes.push_back({large ? "495 spans, </x> (20 MB)" : "495 spans, </x>",
                          [bytes] { return same(times("<span>", 495), "</x>", bytes) + "fine"; }, bytes});
        shapes.push_back({large ? "495 spans, </q> (20 MB)" : "495 spans, </q>",
                          [bytes] { return same(times("<span>", 495), "</q>", bytes) + "fine"; }, bytes});
        shapes.push_back({large ? "494 spans, <b>, text (20 MB)" : "494 spans, <b>, text",
                          [bytes] { return same(times("<span>", 494) + "<b>", "Testo del messaggio. ", bytes); }, bytes});
    }

    // The anchor: gumbo_parse alone reading the flat page, and its tree given back.
    const Measured bare = measure({"anchor", [&flatPiece] { return same("", flatPiece); }}, runs, [](const std::string& body) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, body.data(), body.size());
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return false;
    });
    const double anchor = bare.ms;
    if (!bare.ok || anchor <= 0) {
        std::printf("the anchor did not run\n");
        return 1;
    }
    const auto quote = [](const std::string& body) {
        return orv::test::quotedAsText(QuoteReceivedBody(body, TQuoteBytes::Utf8, {}).Html);
    };

    bool met = true;
    std::printf("received bodies of %.1f MB (and 20 MB where named) quoted, processor time (median of %d), peak memory over the body's\n",
                bodyBytes / 1048576.0, runs);
    for (const Shape& shape : shapes) {
        const Measured m = measure(shape, runs, quote);
        if (!m.ok) {
            std::printf("  %-38s FAILED to run\n", shape.name);
            met = false;
            continue;
        }
        // A larger body is weighed against the anchor's time for its size.
        const double ratio = m.ms / (anchor * static_cast<double>(shape.bytes) / bodyBytes);
        const double peakRatio = m.peakBytes / static_cast<double>(shape.bytes);
        const bool shapeMet = ratio <= targetRatio && peakRatio <= targetPeakRatio;
        met = met && shapeMet;
        std::printf("  %-38s %9.2f ms  %-12s ratio %5.2f  peak %6.1f MB (%4.1f x the body)  %s\n", shape.name, m.ms,
                    m.asText ? "as its text" : "with markup", ratio, m.peakBytes / 1048576.0, peakRatio,
                    shapeMet ? "met" : "MISSED");
    }
    std::printf("  anchor (gumbo_parse, flat page)        %9.2f ms                            peak %6.1f MB (%4.1f x the body)\n",
                anchor, bare.peakBytes / 1048576.0, bare.peakBytes / bodyBytes);
    std::printf("  targets: each ratio <= %.2f, each peak <= %.0f x the body: %s\n", targetRatio, targetPeakRatio,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
