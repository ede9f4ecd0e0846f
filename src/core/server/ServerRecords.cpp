/*
 * Turns requests and server headers into their fixed byte layouts and back, with no socket
 * involved. Both record kinds start with the same 16-byte name field, and the integers pass
 * through readInt32 and writeInt32, so the byte order is settled in one place. Names to be written
 * are checked and raise EOrvanto, while names being read are capped instead.
 */
#include "ServerRecords.h"

#include <algorithm>
#include <cstring>

namespace orv::srv {

std::int32_t readInt32(const char* bytes) noexcept
{
    // Built from the highest byte down; the cast to unsigned char keeps a byte above 0x7F from
    // sign-extending over the others. Bytes 00 80 00 00 give 32768 on a host of any byte order.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(v);
}

void writeInt32(char* bytes, std::int32_t value) noexcept
{
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i, v >>= 8)
        bytes[i] = static_cast<char>(v & 0xFF);
}

} // namespace orv::srv

namespace {

using namespace orv::srv;

constexpr std::size_t payloadLengthOffset = 84;

void checkName(std::string_view name)
{
    if (name.empty() || name.size() > MaxNameLength)
        throw EOrvanto("Nome di comando non valido per il server di Orvanto: \"" + AnsiString(name) + "\"");
}

// Length byte, then the characters, zero-filled to 16 bytes.
void putName(char* bytes, std::string_view name)
{
    // Writes no padding itself: the destination must already be zeroed, and checkName must have
    // passed, or the copy could run past the field.
    bytes[0] = static_cast<char>(name.size());
    std::memcpy(bytes + 1, name.data(), name.size());
}

AnsiString nameAt(const char* bytes)
{
    // A length byte can say up to 255, so it is capped at 15 to keep the read inside the 16-byte
    // field.
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(bytes[0]), MaxNameLength);
    return AnsiString(bytes + 1, n);
}

} // namespace

TSrvRequest::TSrvRequest(std::string_view command)
{
    checkName(command);
    putName(m_bytes.data(), command);
}

TSrvRequest TSrvRequest::fromWire(std::string_view record)
{
    if (record.size() != RequestSize)
        throw EOrvanto("Richiesta incompleta per il server di Orvanto.");
    TSrvRequest r;
    std::memcpy(r.m_bytes.data(), record.data(), RequestSize);
    return r;
}

void TSrvRequest::setParam(int n, std::int32_t value)
{
    // The range 1 to 17 maps to offsets 16 to 80, so a write touches neither the name nor the
    // payload length.
    if (n < 1 || n > ParamCount)
        throw EOrvanto("Parametro " + std::to_string(n) + " inesistente nella richiesta al server di Orvanto.");
    writeInt32(m_bytes.data() + 12 + 4 * n, value);
}

std::int32_t TSrvRequest::param(int n) const
{
    if (n < 1 || n > ParamCount)
        throw EOrvanto("Parametro " + std::to_string(n) + " inesistente nella richiesta al server di Orvanto.");
    return readInt32(m_bytes.data() + 12 + 4 * n);
}

AnsiString TSrvRequest::command() const
{
    return nameAt(m_bytes.data());
}

std::int32_t TSrvRequest::payloadLength() const noexcept
{
    return readInt32(m_bytes.data() + payloadLengthOffset);
}

AnsiString TSrvRequest::toWire(std::string_view payload) const
{
    if (payload.size() > static_cast<std::size_t>(INT32_MAX - RequestSize))
        throw EOrvanto("Dati troppo grandi per una richiesta al server di Orvanto.");
    AnsiString out(m_bytes.data(), RequestSize);
    // Written into the copy, not the record, so one request can be sent again with another
    // payload.
    writeInt32(out.data() + payloadLengthOffset, static_cast<std::int32_t>(payload.size()));
    out.append(payload);
    return out;
}

TSrvHeader TSrvHeader::parse(std::string_view bytes)
{
    if (bytes.size() != HeaderSize)
        throw EOrvanto("Intestazione incompleta dal server di Orvanto.");
    TSrvHeader h;
    // Kept uncapped, unlike the name, so that is() refuses a length byte of 20 even when the 15
    // kept characters match.
    h.nameLength = static_cast<unsigned char>(bytes[0]);
    h.name = nameAt(bytes.data());
    h.p1 = readInt32(bytes.data() + 16);
    h.p2 = readInt32(bytes.data() + 20);
    h.reserved = readInt32(bytes.data() + 24);
    h.payloadLength = readInt32(bytes.data() + 28);
    return h;
}

bool TSrvHeader::is(std::string_view expected) const noexcept
{
    return nameLength == expected.size() && name == expected;
}

AnsiString EncodeServerHeader(std::string_view name, std::int32_t p1, std::int32_t p2, std::int32_t payloadLength)
{
    checkName(name);
    AnsiString out(HeaderSize, '\0');
    putName(out.data(), name);
    writeInt32(out.data() + 16, p1);
    writeInt32(out.data() + 20, p2);
    // The reserved integer at offset 24 keeps the zero of the fill.
    writeInt32(out.data() + 28, payloadLength);
    return out;
}

AnsiString EncodeServerMessage(std::string_view name, std::int32_t p1, std::int32_t p2, std::string_view payload)
{
    if (payload.size() > static_cast<std::size_t>(INT32_MAX))
        throw EOrvanto("Dati troppo grandi per un messaggio del server di Orvanto.");
    AnsiString out = EncodeServerHeader(name, p1, p2, static_cast<std::int32_t>(payload.size()));
    out.append(payload);
    return out;
}
