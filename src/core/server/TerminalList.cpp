/*
 * Turns a terminal list into the byte string exchanged with the messaging server and back, and
 * reads and writes the fixed-width text fields of one record. Records are copied as raw memory, so
 * a change to the struct's fields changes the wire format. The setters clear a field before
 * copying, so a shorter text leaves nothing of the old one behind.
 */
#include "TerminalList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr std::size_t recordSize = sizeof(TArTerminaliEle);
}

AnsiString TArTerminaliEle::codice() const
{
    return AnsiString(Codice.data(), Codice.size());
}

AnsiString TArTerminaliEle::descrizione() const
{
    // A record from the wire may lack the terminator: its text is then the 50 bytes a description
    // can have.
    const auto* end = std::find(Descr.begin(), Descr.begin() + 50, '\0');
    return AnsiString(Descr.begin(), end);
}

void TArTerminaliEle::setCodice(std::string_view code)
{
    Codice.fill('\0');
    std::memcpy(Codice.data(), code.data(), std::min(code.size(), Codice.size()));
}

void TArTerminaliEle::setDescrizione(std::string_view description)
{
    Descr.fill('\0');
    std::memcpy(Descr.data(), description.data(), std::min<std::size_t>(description.size(), 50));
}

AnsiString PackTerminalList(const TArTerminali& list)
{
    if (list.empty())
        return {};
    const auto count = static_cast<std::uint32_t>(list.size());
    AnsiString out;
    out.reserve(4 + list.size() * recordSize);
    // Shifting writes the low byte first on any host: 300 records (0x12C) give the bytes 2C 01 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((count >> shift) & 0xFF));
    for (const TArTerminaliEle& e : list)
        out.append(reinterpret_cast<const char*>(&e), recordSize);
    return out;
}

bool UnpackTerminalList(std::string_view text, TArTerminali& list)
{
    list.clear();
    if (text.empty())
        return true;
    if (text.size() < 4)
        return false;
    std::uint32_t raw = 0;
    // Going through unsigned char keeps a byte such as 0xF0 from being sign-extended over the
    // higher bits.
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[static_cast<std::size_t>(i)])) << (8 * i);
    const auto count = static_cast<std::int32_t>(raw);
    if (count < 0)
        return false;
    // 64 bits hold the largest product, 2147483647 * 59. Checking it before the resize means that
    // a count the text cannot back allocates nothing.
    const std::uint64_t needed = static_cast<std::uint64_t>(count) * recordSize;
    if (needed > text.size() - 4)
        return false;
    list.resize(static_cast<std::size_t>(count));
    // An empty list has no storage to copy into (data() may be null, which memcpy must not get).
    if (needed > 0)
        std::memcpy(static_cast<void*>(list.data()), text.data() + 4, static_cast<std::size_t>(needed));
    return true;
}
