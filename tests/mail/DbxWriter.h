#pragma once

// Writes DBX files for the tests from the format's tables alone (no code of the reader): the file
// header with its signature, index nodes, information records and data blocks, appended and
// patched in place so that tests can also build damaged shapes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dbxtest {

enum class DbxKind { Messages, Folders };

// One attribute: a value carried in the attribute itself (ids from 0x80), or data placed in the
// record's data area (lower ids; the attribute then carries its offset).
struct DbxAttr {
    std::uint8_t id;
    std::uint32_t value = 0;
    std::string data;
    bool inArea = false;

    static DbxAttr direct(std::uint8_t id, std::uint32_t value) { return {id, value, {}, false}; }
    static DbxAttr area(std::uint8_t id, std::string data) { return {id, 0, std::move(data), true}; }
    static DbxAttr text(std::uint8_t id, const std::string& t) { return area(id, t + std::string(1, '\0')); }
    static DbxAttr u32(std::uint8_t id, std::uint32_t v) { return area(id, le(v, 4)); }
    static DbxAttr u24(std::uint8_t id, std::uint32_t v) { return area(id, le(v, 3)); }
    static DbxAttr fileTime(std::uint8_t id, std::uint32_t low, std::uint32_t high)
    {
        return area(id, le(low, 4) + le(high, 4));
    }
    // An attribute whose offset is given as is (for offsets that point nowhere).
    static DbxAttr rawOffset(std::uint8_t id, std::uint32_t offset) { return {id, offset, {}, false}; }

    static std::string le(std::uint32_t v, int width)
    {
        std::string out;
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    }
};

struct DbxEntry {
    std::uint32_t record = 0;
    std::uint32_t child = 0;
    std::uint32_t value = 0;
};

class DbxWriter {
public:
    static constexpr std::uint32_t headerSize = 0x24BC;

    explicit DbxWriter(DbxKind kind) : m_bytes(headerSize, '\0')
    {
        put(0x00, 0xFE12ADCF);
        put(0x04, kind == DbxKind::Messages ? 0x6F74FDC5 : 0x6F74FDC6);
        put(0x08, 0x11D1E366);
        put(0x0C, 0xC0004E9A);
        put(0x10, 0x44F1D94F);
        put(0x14, 0x00000005);
    }

    [[nodiscard]] std::uint32_t size() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    [[nodiscard]] const std::string& bytes() const { return m_bytes; }
    std::string& bytes() { return m_bytes; }

    void put(std::uint32_t pos, std::uint32_t v)
    {
        if (m_bytes.size() < pos + 4)
            m_bytes.resize(pos + 4, '\0');
        m_bytes.replace(pos, 4, DbxAttr::le(v, 4));
    }

    // The root is kept in two places: 0x30 is where our reader looks, 0xE4 where other readers of
    // the format (undbx) do; real stores carry both.
    void setRoot(std::uint32_t pos)
    {
        put(0x30, pos);
        put(0xE4, pos);
    }
    void setItemCount(std::uint32_t count) { put(0xC4, count); }

    // A node of `count` entries (filled later by setNode), self-position written.
    std::uint32_t allocNode(std::uint32_t count)
    {
        const std::uint32_t pos = append(std::string(24 + 12 * count, '\0'));
        put(pos, pos);
        put(pos + 16, count << 8);
        return pos;
    }

    void setNode(std::uint32_t pos, std::uint32_t child, std::uint32_t parent, const std::vector<DbxEntry>& entries)
    {
        put(pos + 8, child);
        put(pos + 12, parent);
        put(pos + 16, static_cast<std::uint32_t>(entries.size()) << 8);
        // Other readers follow a child link only when the count of items beneath it, kept beside
        // the link, is above 0; our reader does not need these counts.
        put(pos + 20, child != 0 ? 1 : 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint32_t at = pos + 24 + 12 * static_cast<std::uint32_t>(i);
            put(at, entries[i].record);
            put(at + 4, entries[i].child);
            put(at + 8, entries[i].value != 0 ? entries[i].value : (entries[i].child != 0 ? 1 : 0));
        }
    }

    std::uint32_t addNode(std::uint32_t child, std::uint32_t parent, const std::vector<DbxEntry>& entries)
    {
        const std::uint32_t pos = allocNode(static_cast<std::uint32_t>(entries.size()));
        setNode(pos, child, parent, entries);
        return pos;
    }

    std::uint32_t addRecord(const std::vector<DbxAttr>& attributes)
    {
        std::string list;
        std::string area;
        for (const DbxAttr& a : attributes) {
            const std::uint32_t value = a.inArea ? static_cast<std::uint32_t>(area.size()) : a.value;
            list += DbxAttr::le(a.id | (value << 8), 4);
            area += a.data;
        }
        const std::string body = list + area;
        return addRawRecord(static_cast<std::uint32_t>(body.size()), static_cast<std::uint8_t>(attributes.size()), body);
    }

    // A record with its header fields as given, for damaged shapes.
    std::uint32_t addRawRecord(std::uint32_t length, std::uint8_t count, const std::string& body)
    {
        std::string header = DbxAttr::le(0, 4) + DbxAttr::le(length, 4) + std::string(2, '\0');
        header.push_back(static_cast<char>(count));
        header.push_back('\0');
        const std::uint32_t pos = append(header + body);
        put(pos, pos);
        return pos;
    }

    // The text in blocks of the given used sizes (the last takes the rest), chained in order.
    std::uint32_t addBlocks(const std::string& text, const std::vector<std::uint32_t>& usedSizes)
    {
        std::vector<std::uint32_t> blocks;
        std::size_t done = 0;
        for (std::size_t i = 0; i < usedSizes.size(); ++i) {
            const std::uint32_t used = i + 1 == usedSizes.size()
                                           ? static_cast<std::uint32_t>(text.size() - done)
                                           : usedSizes[i];
            std::string data = text.substr(done, used);
            done += used;
            data.resize(512, '\0');
            const std::uint32_t pos = append(std::string(16, '\0') + data);
            put(pos, pos);
            put(pos + 4, 0x200);
            put(pos + 8, used);
            blocks.push_back(pos);
        }
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
            put(blocks[i] + 12, blocks[i + 1]);
        return blocks.empty() ? 0 : blocks.front();
    }

    std::uint32_t append(const std::string& data)
    {
        const auto pos = static_cast<std::uint32_t>(m_bytes.size());
        m_bytes += data;
        return pos;
    }

private:
    std::string m_bytes;
};

} // namespace dbxtest
