#include "ServerFrames.h"

#include "SampleFrames.h"

#include <gtest/gtest.h>

namespace {

using namespace orv::srv;

// What came out of the reader, in order: "NAME:payload" for a message (the payload's size when it
// is long), "!NAME" for a bad header.
struct Fed {
    std::vector<AnsiString> events;
    std::size_t leftover = 0;
};

// Feeds `stream` in reads of `readSize` bytes (0: one read), each taken as the buffer has room and
// drained after every append, as the persistent connection does; a bad header ends the feed.
Fed feed(std::string_view stream, std::size_t readSize)
{
    TSrvFrameReader reader;
    Fed out;
    const std::size_t step = readSize == 0 ? stream.size() : readSize;
    for (std::size_t pos = 0; pos < stream.size(); pos += step) {
        std::string_view piece = stream.substr(pos, step);
        while (!piece.empty()) {
            const std::size_t taken = reader.append(piece);
            piece.remove_prefix(taken);
            bool progress = taken > 0;
            for (;;) {
                const TSrvFrame frame = reader.next();
                if (frame.kind == TSrvFrame::Kind::Incomplete)
                    break;
                const TSrvMessage& m = frame.message;
                if (frame.kind == TSrvFrame::Kind::BadHeader) {
                    out.events.push_back("!" + m.header.name);
                    out.leftover = reader.bufferedBytes();
                    return out;
                }
                out.events.push_back(m.header.name + ":" +
                                     (m.payload.size() > 40 ? std::to_string(m.payload.size()) : m.payload));
                progress = true;
            }
            if (!progress) {
                ADD_FAILURE() << "the buffer is full and gives nothing out";
                return out;
            }
        }
    }
    out.leftover = reader.bufferedBytes();
    return out;
}

struct FrameCase {
    const char* name;
    AnsiString stream;
    std::size_t readSize;
    std::vector<AnsiString> events;
    std::size_t leftover;
};

class FrameReader : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameReader, CutsTheStreamIntoMessages)
{
    const FrameCase& c = GetParam();
    const Fed fed = feed(c.stream, c.readSize);
    EXPECT_EQ(fed.events, c.events);
    EXPECT_EQ(fed.leftover, c.leftover);
}

using orv::test::largestFrame;
using orv::test::progressFrame;
using orv::test::refreshFrame;

// Exact read boundaries, which a socket cannot be made to keep.
INSTANTIATE_TEST_SUITE_P(
    Streams, FrameReader,
    ::testing::Values(
        FrameCase{"byte_at_a_time_keeps_the_tail", refreshFrame + progressFrame + progressFrame.substr(0, 40), 1,
                  {"REFRESH:", "FETCHPROGRESS:Ricezione 4 di 10"}, 40},
        FrameCase{"more_than_the_buffer_in_one_read", largestFrame + refreshFrame, 0, {"FETCHEND:65504", "REFRESH:"}, 0},
        FrameCase{"messages_before_a_bad_header_are_kept",
                  refreshFrame + progressFrame + EncodeServerHeader("SENDEND", 1, 0, -1) + refreshFrame, 0,
                  {"REFRESH:", "FETCHPROGRESS:Ricezione 4 di 10", "!SENDEND"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
