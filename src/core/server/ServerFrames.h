#pragma once

// Cutting the messaging server's byte stream into whole messages, apart from any socket: the
// persistent connection's reassembly buffer and the header loop of the blocking reader. Both read
// lengths the server announces, so they bound them before anything is copied or received.

#include "Errors.h"
#include "ServerRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

// One result of the reassembly buffer.
struct TSrvFrame {
    enum class Kind {
        Incomplete,  // no whole message yet: more bytes are needed
        Message,     // `message` is whole and out of the buffer
        BadHeader,   // `message.header` announces a length no message can have; the stream is lost
    };
    Kind kind = Kind::Incomplete;
    TSrvMessage message;
};

// The 65536-byte receive buffer of the persistent connection: bytes go in as they arrive, whole
// messages (32-byte header and the payload it announces) come out one at a time, each taken out
// of the buffer before it is returned, so that a handler that runs this again cannot see it twice.
// A header announcing a negative payload or one that cannot fit the buffer is reported once and
// drops everything buffered: nothing after it can be trusted to start at a message boundary.
class TSrvFrameReader {
public:
    TSrvFrameReader();

    // The free part of the buffer, to be filled directly (a socket read) and then committed.
    [[nodiscard]] std::span<char> space() noexcept;
    // Counts `n` bytes written into space() as received (at most its size).
    void commit(std::size_t n) noexcept;
    // Copies as many of `bytes` as there is room for; returns how many were taken.
    std::size_t append(std::string_view bytes) noexcept;

    // The next whole message, or why there is none.
    [[nodiscard]] TSrvFrame next();

    // Forgets what is buffered: a new connection starts at a message boundary.
    void reset() noexcept { m_fill = 0; }
    [[nodiscard]] std::size_t bufferedBytes() const noexcept { return m_fill; }
    [[nodiscard]] bool full() const noexcept { return m_fill == m_buffer.size(); }

private:
    std::vector<char> m_buffer;
    std::size_t m_fill = 0;
};

namespace orv::srv {

// Puts exactly `count` bytes of the connection into `out` (replacing what it held); false when
// they do not all come.
using ReceiveExactly = std::function<bool(AnsiString& out, std::int32_t count)>;

// The answer loop of a blocking connection over any byte source: reads headers until an answer,
// true on "RET_OK_BLOCK" with its p1 and payload; false with the payload of "RETURN_ERR", or with
// the reader's own text when the bytes stop or a header has an unknown name or a length no answer
// can have. Progress, "RETURN_OK" and "REFRESH" headers are skipped with their payloads.
[[nodiscard]] bool readBlockingAnswer(const ReceiveExactly& receive, std::int32_t& p1, AnsiString& text);

} // namespace orv::srv
