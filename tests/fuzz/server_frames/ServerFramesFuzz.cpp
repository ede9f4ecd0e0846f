// The messaging server's byte stream as both readers see it. Input: one byte whose low 3 bits are
// a count k and the next 4 a repeat count r, then k read sizes used in turn (0 = everything left),
// then the stream, sent r + 1 times (so that short inputs reach the full buffer of 65536 bytes).
// Whatever the bytes and
// however they are split, the reassembly buffer stays within its size, hands out only messages
// made of bytes it was given, stops at a bad header, and gives the same messages as one read of
// the whole stream; the blocking reader asks only for bounded lengths and ends.
#include "ServerFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using namespace orv::srv;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Outcome {
    std::vector<TSrvMessage> messages;
    std::optional<TSrvHeader> badHeader;
    std::size_t leftover = 0;
};

bool sameHeader(const TSrvHeader& a, const TSrvHeader& b)
{
    return a.nameLength == b.nameLength && a.name == b.name && a.p1 == b.p1 && a.p2 == b.p2 &&
           a.reserved == b.reserved && a.payloadLength == b.payloadLength;
}

bool sameOutcome(const Outcome& a, const Outcome& b)
{
    if (a.messages.size() != b.messages.size() || a.leftover != b.leftover ||
        a.badHeader.has_value() != b.badHeader.has_value())
        return false;
    if (a.badHeader && !sameHeader(*a.badHeader, *b.badHeader))
        return false;
    for (std::size_t i = 0; i < a.messages.size(); ++i) {
        if (!sameHeader(a.messages[i].header, b.messages[i].header) || a.messages[i].payload != b.messages[i].payload)
            return false;
    }
    return true;
}

// Feeds the stream in reads of the given sizes as the persistent connection does: each read takes
// what fits, then every whole message is taken out; a bad header ends the connection.
Outcome reassemble(std::string_view stream, const std::vector<std::size_t>& reads)
{
    TSrvFrameReader reader;
    Outcome out;
    std::size_t appended = 0;
    std::size_t dispatched = 0;
    std::size_t pos = 0;
    std::size_t turn = 0;
    while (pos < stream.size()) {
        std::size_t size = reads.empty() ? 0 : reads[turn++ % reads.size()];
        if (size == 0)
            size = stream.size() - pos;
        std::string_view piece = stream.substr(pos, size);
        pos += piece.size();
        while (!piece.empty()) {
            const std::size_t taken = reader.append(piece);
            piece.remove_prefix(taken);
            appended += taken;
            bool progress = taken > 0;
            for (;;) {
                require(reader.bufferedBytes() <= ReceiveBufferSize);
                TSrvFrame frame = reader.next();
                if (frame.kind == TSrvFrame::Kind::Incomplete)
                    break;
                if (frame.kind == TSrvFrame::Kind::BadHeader) {
                    const std::int32_t n = frame.message.header.payloadLength;
                    require(n < 0 || n > MaxPayloadLength);
                    require(reader.bufferedBytes() == 0);
                    out.badHeader = std::move(frame.message.header);
                    return out;
                }
                const TSrvMessage& m = frame.message;
                require(m.header.payloadLength >= 0 &&
                        m.payload.size() == static_cast<std::size_t>(m.header.payloadLength));
                dispatched += HeaderSize + m.payload.size();
                require(dispatched <= appended && HeaderSize + m.payload.size() <= ReceiveBufferSize);
                out.messages.push_back(std::move(frame.message));
                progress = true;
            }
            require(dispatched + reader.bufferedBytes() == appended);
            // A full buffer always holds a whole message or a bad header: reading never stalls.
            require(progress);
        }
    }
    out.leftover = reader.bufferedBytes();
    return out;
}

void readAnswers(std::string_view stream)
{
    std::size_t pos = 0;
    const ReceiveExactly receive = [&](AnsiString& out, std::int32_t count) {
        require(count >= 0 && count <= MaxPayloadLength);
        out.assign(stream.substr(pos, static_cast<std::size_t>(count)));
        pos += out.size();
        return out.size() == static_cast<std::size_t>(count);
    };
    // Each answer read from the same connection starts where the previous one ended.
    while (pos < stream.size()) {
        const std::size_t before = pos;
        std::int32_t p1 = 0;
        AnsiString text;
        const bool ok = readBlockingAnswer(receive, p1, text);
        require(pos > before && text.size() <= static_cast<std::size_t>(MaxPayloadLength));
        require(!ok || text.size() <= pos - before - HeaderSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t k = std::min<std::size_t>(data[0] & 7u, size - 1);
    const std::size_t copies = ((data[0] >> 3) & 15u) + 1;
    const std::vector<std::size_t> reads(data + 1, data + 1 + k);
    const std::string_view unit(reinterpret_cast<const char*>(data) + 1 + k, size - 1 - k);
    AnsiString stream;
    for (std::size_t i = 0; i < copies; ++i)
        stream.append(unit);

    const Outcome split = reassemble(stream, reads);
    require(sameOutcome(split, reassemble(stream, {})));
    readAnswers(stream);
    return 0;
}
