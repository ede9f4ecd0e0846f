#pragma once

// Writes small TNEF ("winmail.dat") streams as the public format describes them: the signature,
// a key, then attributes (level, id, length, data, checksum); an attachment's property table as a
// count and properties (type, id, the name of a named property, a count of values where the type
// asks for one, values padded to four bytes). For the reader's tests and corpus.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct TnefFile {
    std::string name;   // attAttachTitle; none when empty
    std::string data;   // attAttachData
};

// Where an attachment's bytes travel: the attachment-data attribute, or the attach-data property
// of its property table as a binary value or as an object (an interface id before the bytes).
enum class TnefDataAt { Attribute, BinaryProperty, ObjectProperty };

struct TnefAttachment {
    std::string title;              // attAttachTitle (8-bit), none when empty
    std::string data;
    TnefDataAt at = TnefDataAt::Attribute;
    std::string longName;           // the long file name property as an 8-bit string, none when empty
    std::u16string unicodeName;     // the long file name property as Unicode, none when empty
};

class TnefWriter {
public:
    TnefWriter()
    {
        put32(m_out, 0x223E9F78);
        put16(m_out, 0x0001);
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

    // An attachment as a mail program writes it: the attributes, then its property table.
    TnefWriter& attachment(const TnefAttachment& a)
    {
        attribute(2, 0x00069002, std::string(14, '\0'));
        if (a.at == TnefDataAt::Attribute)
            attribute(2, 0x0006800F, a.data);
        if (!a.title.empty())
            attribute(2, 0x00018010, a.title + std::string(1, '\0'));
        std::vector<std::string> props;
        props.push_back(fixedProperty(0x0003, 0x3705, 1));           // attach method: by value
        props.push_back(fixedProperty(0x0003, 0x370B, 0xFFFFFFFF));  // rendering position: none
        props.push_back(namedProperty());
        props.push_back(fixedTime(0x3007));                          // last modification time
        if (a.at == TnefDataAt::BinaryProperty)
            props.push_back(variableProperty(0x0102, 0x3701, a.data));
        if (a.at == TnefDataAt::ObjectProperty)
            // An OLE storage's interface id, as an object attachment carries it.
            props.push_back(variableProperty(0x000D, 0x3701,
                                             std::string("\x0B\x00\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16) +
                                                 a.data));
        if (!a.longName.empty())
            props.push_back(variableProperty(0x001E, 0x3707, a.longName + std::string(1, '\0')));
        if (!a.unicodeName.empty())
            props.push_back(variableProperty(0x001F, 0x3707, utf16(a.unicodeName)));
        std::string table;
        put32(table, static_cast<std::uint32_t>(props.size()));
        for (const std::string& p : props)
            table += p;
        attribute(2, 0x00069005, table);   // attAttachment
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
        put32(m_out, id);
        put32(m_out, declared);
        m_out += data;
        std::uint16_t sum = 0;
        for (const char c : data)
            sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(c));
        put16(m_out, sum);
        return *this;
    }

    [[nodiscard]] const std::string& bytes() const { return m_out; }

private:
    static void put16(std::string& out, std::uint16_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    static void put32(std::string& out, std::uint32_t v)
    {
        put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(v >> 16));
    }
    static void padded(std::string& out, const std::string& value)
    {
        put32(out, static_cast<std::uint32_t>(value.size()));
        out += value;
        out.append((4 - value.size() % 4) % 4, '\0');
    }
    static std::string tag(std::uint16_t type, std::uint16_t id)
    {
        std::string out;
        put16(out, type);
        put16(out, id);
        return out;
    }
    static std::string fixedProperty(std::uint16_t type, std::uint16_t id, std::uint32_t value)
    {
        std::string out = tag(type, id);
        put32(out, value);
        return out;
    }
    static std::string fixedTime(std::uint16_t id)
    {
        std::string out = tag(0x0040, id);
        put32(out, 0xD53E8000);
        put32(out, 0x01D7A1F2);
        return out;
    }
    // A single-valued variable-length property: a count of one, then the value.
    static std::string variableProperty(std::uint16_t type, std::uint16_t id, const std::string& value)
    {
        std::string out = tag(type, id);
        put32(out, 1);
        padded(out, value);
        return out;
    }
    // A named property with a name (not a number) holding two 8-bit strings, for a reader to step
    // over.
    static std::string namedProperty()
    {
        std::string out = tag(0x101E, 0x8000);
        out += std::string("\x29\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
        put32(out, 1);   // named by a string
        padded(out, utf16(u"Keywords"));
        put32(out, 2);
        padded(out, std::string("uno\0", 4));
        padded(out, std::string("dieci\0", 6));
        return out;
    }
    static std::string utf16(const std::u16string& text)
    {
        std::string out;
        for (const char16_t c : text)
            put16(out, static_cast<std::uint16_t>(c));
        put16(out, 0);
        return out;
    }
    std::string m_out;
};

} // namespace orv::test
