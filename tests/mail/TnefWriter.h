#pragma once

// Writes small TNEF ("winmail.dat") streams as the public format describes them: the signature,
// a key, then attributes (level, id, length, data, checksum). For the reader's tests and corpus.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct TnefFile {
    std::string name;   // attAttachTitle; none when empty
    std::string data;   // attAttachData
};

class TnefWriter {
public:
    TnefWriter()
    {
        put32(0x223E9F78);
        put16(0x0001);
        attribute(1, 0x00089006, std::string("\x00\x00\x01\x00", 4));   // attTnefVersion
        attribute(1, 0x00069007, std::string("\xE4\x04\x00\x00\x00\x00\x00\x00", 8));   // attOemCodepage 1252
    }

    TnefWriter& file(const TnefFile& f)
    {
        attribute(2, 0x00069002, std::string(14, '\0'));   // attAttachRenddata opens an attachment
        if (!f.name.empty())
            attribute(2, 0x00018010, f.name + std::string(1, '\0'));   // attAttachTitle
        attribute(2, 0x0006800F, f.data);   // attAttachData
        return *this;
    }

    // One attribute as written, for damaged streams: any level, id and declared length.
    TnefWriter& attribute(std::uint8_t level, std::uint32_t id, const std::string& data)
    {
        return raw(level, id, static_cast<std::uint32_t>(data.size()), data);
    }
    TnefWriter& raw(std::uint8_t level, std::uint32_t id, std::uint32_t declared, const std::string& data)
    {
        m_out += static_cast<char>(level);
        put32(id);
        put32(declared);
        m_out += data;
        std::uint16_t sum = 0;
        for (const char c : data)
            sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(c));
        put16(sum);
        return *this;
    }

    [[nodiscard]] const std::string& bytes() const { return m_out; }

private:
    void put16(std::uint16_t v)
    {
        m_out += static_cast<char>(v & 0xFF);
        m_out += static_cast<char>(v >> 8);
    }
    void put32(std::uint32_t v)
    {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    }
    std::string m_out;
};

} // namespace orv::test
