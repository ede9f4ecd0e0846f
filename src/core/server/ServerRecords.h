#pragma once

// The records of the messaging server's protocol, byte for byte as the server reads and writes
// them: the 88-byte request record that a client sends, and the 32-byte header that starts every
// answer and push of the server. Integers are 32-bit signed little-endian.

#include "Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv::srv {

inline constexpr std::size_t RequestSize = 88;
inline constexpr std::size_t HeaderSize = 32;
inline constexpr std::size_t MaxNameLength = 15;
// The persistent connection's receive buffer: no message can be longer.
inline constexpr std::size_t ReceiveBufferSize = 65536;
// The longest payload a header may announce, so that header and payload fit that buffer.
inline constexpr std::int32_t MaxPayloadLength = static_cast<std::int32_t>(ReceiveBufferSize - HeaderSize);
// The server's transfer chunk, sent as a parameter of the blob and mail transfers.
inline constexpr std::int32_t ChunkSize = 32768;

// Answer and push names.
inline constexpr std::string_view RetOkBlock = "RET_OK_BLOCK";
inline constexpr std::string_view ReturnOk = "RETURN_OK";
inline constexpr std::string_view ReturnErr = "RETURN_ERR";
inline constexpr std::string_view FetchProgress = "FETCHPROGRESS";
inline constexpr std::string_view FetchEnd = "FETCHEND";
inline constexpr std::string_view SendProgress = "SENDPROGRESS";
inline constexpr std::string_view SendEnd = "SENDEND";
inline constexpr std::string_view Refresh = "REFRESH";

// Request codes of the answers on the persistent connection (p1 of RETURN_OK / RETURN_ERR).
inline constexpr int CodeFaxJob = 1;     // FAXJOB_NEW
inline constexpr int CodeMsgDelete = 2;  // MSGDELETE
inline constexpr int CodeTermList = 3;   // GET_TERM_LIST, SET_TERM_LIST
inline constexpr int CodeCompactDb = 5;  // COMPACTDB
inline constexpr int CodeBackupDb = 6;   // BACKUPDB
inline constexpr int CodeSmsJob = 7;     // SMSJOB_NEW

[[nodiscard]] std::int32_t readInt32(const char* bytes) noexcept;
void writeInt32(char* bytes, std::int32_t value) noexcept;

} // namespace orv::srv

// One request to the messaging server: a command name of 1 to 15 characters and 17 integer
// parameters, zero-filled; the payload length at offset 84 is set when a payload goes with it.
class TSrvRequest {
public:
    static constexpr int ParamCount = 17;

    // A name that is empty or longer than 15 characters raises EOrvanto.
    explicit TSrvRequest(std::string_view command);
    // A record as it came from the wire (exactly 88 bytes, else EOrvanto); used by the stand-in.
    [[nodiscard]] static TSrvRequest fromWire(std::string_view record);

    // Parameter n is 1 to 17 (at offset 12 + 4n).
    void setParam(int n, std::int32_t value);
    [[nodiscard]] std::int32_t param(int n) const;
    // The characters the length byte covers (at most 15).
    [[nodiscard]] AnsiString command() const;
    [[nodiscard]] std::int32_t payloadLength() const noexcept;

    // The bytes to send: the record alone (length 0 at offset 84), or the record with the payload's
    // length at offset 84 followed by the payload.
    [[nodiscard]] AnsiString toWire(std::string_view payload = {}) const;

private:
    TSrvRequest() = default;
    std::array<char, orv::srv::RequestSize> m_bytes{};
};

// The header of one answer or push.
struct TSrvHeader {
    unsigned char nameLength = 0;  // as sent; names are compared on it too
    AnsiString name;               // the characters it covers, at most 15
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
    std::int32_t reserved = 0;
    std::int32_t payloadLength = 0;

    // Exactly 32 bytes, else EOrvanto.
    [[nodiscard]] static TSrvHeader parse(std::string_view bytes);
    // True when the length byte and the characters equal `expected` (case-sensitive).
    [[nodiscard]] bool is(std::string_view expected) const noexcept;
};

// One whole message of the server: header and payload.
struct TSrvMessage {
    TSrvHeader header;
    AnsiString payload;
};

// The bytes of a server message, as the server sends them: the header (name zero-filled, the
// payload's length at offset 28) and the payload. A name of 1 to 15 characters, else EOrvanto.
[[nodiscard]] AnsiString EncodeServerMessage(std::string_view name, std::int32_t p1, std::int32_t p2,
                                             std::string_view payload = {});
// A header alone announcing `payloadLength` bytes, whatever follows (for malformed streams too).
[[nodiscard]] AnsiString EncodeServerHeader(std::string_view name, std::int32_t p1, std::int32_t p2,
                                            std::int32_t payloadLength);
