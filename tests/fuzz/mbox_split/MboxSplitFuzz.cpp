// mbox files from other machines: whatever the bytes and however they arrive in pieces, the splitter
// ends, never holds a message past its bound, and cuts the file the same way as when it gets it
// whole.
#include "MboxReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t maxMessage = 4096;

struct Cut {
    std::vector<orv::mail::TMboxMessage> messages;
    bool tooLong = false;
    std::uint64_t lines = 0;
};

// The piece size must be above zero, or the loop never advances; substr shortens the last piece to
// what is left.
Cut split(std::string_view bytes, std::size_t piece)
{
    Cut cut;
    orv::mail::TMboxSplitter splitter([&](orv::mail::TMboxMessage& m) { cut.messages.push_back(m); }, "fuzz",
                                      maxMessage);
    try {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            splitter.feed(bytes.substr(at, piece));
        splitter.finish();
    } catch (const EOrvanto&) {
        // Messages handed over before the exception stay in the cut, so a refused file is still
        // compared up to that point.
        cut.tooLong = true;
    }
    cut.lines = splitter.lineCount();
    return cut;
}

// Line counts are not compared, only the outcome and the messages in their order.
bool same(const Cut& a, const Cut& b)
{
    if (a.tooLong != b.tooLong || a.messages.size() != b.messages.size())
        return false;
    for (std::size_t i = 0; i < a.messages.size(); ++i) {
        const auto& x = a.messages[i];
        const auto& y = b.messages[i];
        if (x.Text != y.Text || x.FromLine != y.FromLine || x.Deleted != y.Deleted || x.FirstLine != y.FirstLine)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks pieces of 1 to 17 bytes and is not part of the file: 20 gives 20 % 17 +
    // 1 = 4, so feeds start at 0, 4, 8.
    const std::size_t piece = data[0] % 17 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // One more than the length gives a single feed, and keeps the step nonzero when no bytes
    // follow the first.
    const Cut whole = split(bytes, bytes.size() + 1);
    const Cut pieces = split(bytes, piece);
    if (!same(whole, pieces))
        std::abort();
    if (whole.messages.size() > whole.lines + 1)
        std::abort();
    for (const auto& m : whole.messages) {
        if (m.Text.size() > maxMessage || m.FromLine.size() > bytes.size())
            std::abort();
        (void)orv::mail::MboxFromLineDate(m.FromLine);
    }
    return 0;
}
