/*
 * Splits the server's byte stream into messages of a fixed-size header and a payload, in two ways.
 * TSrvFrameReader collects whatever has arrived, through space() and commit() or through append(),
 * and next() is then called until no whole message is left. readBlockingAnswer instead asks a
 * callback for exact byte counts until an answer comes. Both apply the same payload limit.
 */
#include "ServerFrames.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace orv::srv;

const AnsiString readerNoAnswerText = "Errore: il server non risponde in LeggiRispostaBloccante()";
const AnsiString readerWrongAnswerText = "Errore: il server non ha risposto correttamente in LeggiRispostaBloccante(): ";

// The sign is checked here because the length is later cast to an unsigned size, where -1 would
// become huge.
bool fitsTheBuffer(std::int32_t payloadLength) noexcept
{
    return payloadLength >= 0 && payloadLength <= MaxPayloadLength;
}

AnsiString wrongAnswer(const TSrvHeader& header)
{
    AnsiString text = readerWrongAnswerText + "\"" + header.name + "\"";
    // substr, not resize: GCC 12 reports a false overflow for the in-place cut once inlined.
    return text.size() > 94 ? text.substr(0, 94) : text;
}

// RETURN_OK is passed over too: the blocking read succeeds only on RetOkBlock.
bool isSkipped(const TSrvHeader& h)
{
    return h.is(FetchProgress) || h.is(FetchEnd) || h.is(SendProgress) || h.is(SendEnd) || h.is(ReturnOk) ||
           h.is(Refresh);
}

} // namespace

TSrvFrameReader::TSrvFrameReader() : m_buffer(ReceiveBufferSize) {}

std::span<char> TSrvFrameReader::space() noexcept
{
    return std::span<char>(m_buffer).subspan(m_fill);
}

void TSrvFrameReader::commit(std::size_t n) noexcept
{
    // Clamped so that m_fill cannot pass the end of the buffer, which space() and append() rely
    // on.
    m_fill += std::min(n, m_buffer.size() - m_fill);
}

std::size_t TSrvFrameReader::append(std::string_view bytes) noexcept
{
    // May take fewer bytes than offered, even none when full; the caller keeps the rest.
    const std::size_t n = std::min(bytes.size(), m_buffer.size() - m_fill);
    std::memcpy(m_buffer.data() + m_fill, bytes.data(), n);
    m_fill += n;
    return n;
}

TSrvFrame TSrvFrameReader::next()
{
    TSrvFrame frame;
    if (m_fill < HeaderSize)
        return frame;
    TSrvHeader header = TSrvHeader::parse(std::string_view(m_buffer.data(), HeaderSize));
    if (!fitsTheBuffer(header.payloadLength)) {
        // Without a believable length the next header cannot be located, so everything buffered is
        // dropped.
        m_fill = 0;
        frame.kind = TSrvFrame::Kind::BadHeader;
        frame.message.header = std::move(header);
        return frame;
    }
    const std::size_t total = HeaderSize + static_cast<std::size_t>(header.payloadLength);
    if (m_fill < total)
        return frame;
    frame.kind = TSrvFrame::Kind::Message;
    frame.message.header = std::move(header);
    frame.message.payload.assign(m_buffer.data() + HeaderSize, total - HeaderSize);
    // The payload was copied out first, since this overwrites it. The ranges may overlap, hence
    // memmove.
    std::memmove(m_buffer.data(), m_buffer.data() + total, m_fill - total);
    m_fill -= total;
    return frame;
}

namespace orv::srv {

bool readBlockingAnswer(const ReceiveExactly& receive, std::int32_t& p1, AnsiString& text)
{
    p1 = 0;
    text.clear();
    AnsiString bytes;
    for (;;) {
        if (!receive(bytes, static_cast<std::int32_t>(HeaderSize))) {
            text = readerNoAnswerText;
            return false;
        }
        const TSrvHeader header = TSrvHeader::parse(bytes);
        const bool known = header.is(RetOkBlock) || header.is(ReturnErr) || isSkipped(header);
        // A length no answer can have means the stream is not what we think it is.
        if (!known || !fitsTheBuffer(header.payloadLength)) {
            text = wrongAnswer(header);
            return false;
        }
        // Read for skipped messages as well; otherwise their payload would be parsed as the next
        // header.
        if (!receive(bytes, header.payloadLength)) {
            text = readerNoAnswerText;
            return false;
        }
        if (header.is(RetOkBlock)) {
            p1 = header.p1;
            text = std::move(bytes);
            return true;
        }
        // p1 stays 0 here; a skipped message falls through to the next header.
        if (header.is(ReturnErr)) {
            text = std::move(bytes);
            return false;
        }
    }
}

} // namespace orv::srv
