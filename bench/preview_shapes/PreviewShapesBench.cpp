// Usage: preview_shapes_bench [runs]
// Anchor kind: the bare library call. libtidy alone parsing, cleaning and writing out an ordinary
// flat page of the same size (paragraphs of text with inline formatting and links), with its default
// options, timed in the same run.
//
// Received mails of 1 and 10 MB whose HTML body is the flat page itself or one of the shapes that
// make a reader of HTML slow: elements nested by the hundred thousand (divisions, tables, block
// quotes), one tag of thousands of attributes, a style attribute of megabytes full of blanks, tags of
// 255 attributes, a thousand inline parts named by Content-ID, long comments, a quote never closed,
// script tags never ended, local image references, and FONT elements left open in every paragraph.
// Each is decoded as the preview decodes it (the message read, the inline parts resolved, the HTML
// repaired when its charset is a single-byte one and cleaned, or shown as its text past what the
// repair takes), with the charset windows-1252 and with UTF-8; `runs` times (default 3), the median
// counting; processor time.
//
// Target: each shape decoded in at most 4 times the anchor's time at its size. Prints every figure
// and its ratio; exits non-zero when a shape misses it.
#include "BenchTiming.h"
#include "BFSMsg.h"
#include "IdMessage.h"
#include "MailBodies.h"
#include "PreviewShapes.h"
#include "TempHome.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using orv::bench::CpuClock;
using orv::bench::msSince;
constexpr double targetRatio = 4.0;

template <typename Work>
double medianMs(int runs, Work&& work)
{
    std::vector<double> timed;
    for (int run = 0; run < runs; ++run) {
        const auto start = CpuClock::now();
        work();
        timed.push_back(msSince(start));
    }
    return orv::bench::median(timed);
}

// libtidy alone: parse, clean and repair, write out; its diagnostics kept in a buffer.
std::size_t tidyAlone(const std::string& html)
{
    TidyDoc doc = tidyCreate();
    TidyBuffer errors{};
    TidyBuffer input{};
    TidyBuffer output{};
    tidyBufInit(&errors);
    tidyBufInit(&input);
    tidyBufInit(&output);
    tidySetErrorBuffer(doc, &errors);
    tidyOptSetBool(doc, TidyForceOutput, yes);
    tidyBufAppend(&input, const_cast<char*>(html.data()), static_cast<uint>(html.size()));
    tidyParseBuffer(doc, &input);
    tidyCleanAndRepair(doc);
    tidySaveBuffer(doc, &output);
    const std::size_t written = output.size;
    tidyBufFree(&errors);
    tidyBufFree(&input);
    tidyBufFree(&output);
    tidyRelease(doc);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    orv::test::TempHome home;
    const std::vector<orv::test::PreviewShape> shapes = orv::test::previewShapes();
    bool met = true;
    std::printf("received mails decoded as the preview decodes them, processor time (median of %d)\n", runs);
    for (const std::size_t mb : {1, 10}) {
        const std::size_t bytes = mb << 20;
        const std::string flat = shapes.front().html(bytes);
        const double anchor = medianMs(runs, [&flat] { (void)tidyAlone(flat); });
        if (anchor <= 0) {
            std::printf("the anchor did not run\n");
            return 1;
        }
        std::printf(" %zu MB; anchor (libtidy alone, flat page) %9.2f ms\n", mb, anchor);
        for (const orv::test::PreviewShape& shape : shapes) {
            for (const char* charset : {"windows-1252", "utf-8"}) {
                const std::string source = orv::test::previewMail(shape, charset, bytes);
                bool asText = false;
                const double ms = medianMs(runs, [&source, &asText] {
                    TBFSMsg msg;
                    msg.Msg = source;
                    TIdMessage idMsg;
                    AnsiString tidyError;
                    DecodeMailBody(idMsg, msg, tidyError);
                    asText = msg.HtmlBody.empty();
                });
                const double ratio = ms / anchor;
                const bool shapeMet = ratio <= targetRatio;
                met = met && shapeMet;
                std::printf("  %-36s %-12s %9.2f ms  %-12s ratio %5.2f  %s\n", shape.name, charset, ms,
                            asText ? "as its text" : "with markup", ratio, shapeMet ? "met" : "MISSED");
            }
        }
    }
    std::printf("  target: each ratio <= %.2f: %s\n", targetRatio, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
