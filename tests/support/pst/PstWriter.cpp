/*
 * Builds a small PST file in memory from folders, messages, recipients and attachments, and saves
 * it. Properties and tables become heap blocks, with large values moved out to sub-nodes. A
 * message is encoded as soon as it is added, while the store, the name map and the folders are
 * encoded on each request for the bytes. A file builder then appends blocks behind a reserved
 * header, noting where each block and node went, and finally writes the two index trees and the
 * header that points to them. A folder must exist before anything is added to it.
 */
#include "PstWriter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <fstream>
#include <stdexcept>

namespace psttest {

namespace {

// Node types (low five bits of a node id).
constexpr std::uint32_t nidTypeFolder = 0x02;
constexpr std::uint32_t nidTypeMessage = 0x04;
constexpr std::uint32_t nidTypeAttachment = 0x05;
constexpr std::uint32_t nidTypeLtp = 0x1F;

// These are complete node ids, type bits included: 0x122 & 0x1F gives 0x02, the folder type.
constexpr std::uint32_t nidMessageStore = 0x21;
constexpr std::uint32_t nidNameToIdMap = 0x61;
constexpr std::uint32_t nidRootFolder = 0x122;
constexpr std::uint32_t nidRecipientTable = 0x692;
constexpr std::uint32_t nidAttachmentTable = 0x671;

constexpr std::size_t maxBlockData = 8176;   // 8 KB less the block trailer
// This also limits the single-leaf trees below: with records of 8 bytes, 3580 / 8 allows 447
// properties in one set or 447 rows in one table.
constexpr std::size_t maxHeapAlloc = 3580;
constexpr std::size_t heapRoom = 7000;       // what one heap block holds here, with room for its map

// The put functions append the low byte first, whatever the byte order of the host; 0x1234 becomes
// 34 12.
void put16(std::string& s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The set functions overwrite bytes that are already there and never grow the string, so the
// caller must have reserved the whole field at that offset.
void set16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void set32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void set64(std::string& s, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

const std::array<std::uint32_t, 256>& crcTable()
{
    // Built on the first call and then shared; each entry runs one byte value through eight steps
    // of the reflected polynomial.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// The format's CRC: the usual table, started at 0 and not inverted.
std::uint32_t crc(std::string_view data)
{
    std::uint32_t c = 0;
    for (const char ch : data)
        c = crcTable()[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c;
}

// Folds the low 32 bits of offset XOR block id into 16 bits, tying a block or page to its
// position. For ib 0x4400 and bid 4 the XOR is 0x4404, the upper half is 0, and the result is
// 0x4404.
std::uint16_t signature(std::uint64_t ib, std::uint64_t bid)
{
    ib ^= bid;
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(ib >> 16) ^ static_cast<std::uint16_t>(ib));
}

// Texts of the tests are Windows-1252, as every text of the program.
std::string utf16(std::string_view text)
{
    // Covers bytes 0x80 to 0x9F, the range where Windows-1252 differs from the first 256 Unicode
    // code points. The slots Windows-1252 leaves undefined, such as 0x81, keep their own value.
    static const std::uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Byte 0x80 becomes 0x20AC, stored as AC 20; bytes outside the table's range are just
        // widened. Each input byte yields exactly two output bytes, with no terminator.
        put16(out, (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : b);
    }
    return out;
}

Guid guidOf(std::uint32_t data1)
{
    std::string g;
    put32(g, data1);
    put16(g, 0);
    put16(g, 0);
    // The length is passed explicitly because the literal contains zero bytes, which would
    // otherwise end the string after its first byte. The result is 4 + 2 + 2 + 8 = 16 bytes.
    g += std::string("\xC0\x00\x00\x00\x00\x00\x00\x46", 8);
    return g;
}

// Types whose value sits directly in the 4-byte field of a property record, or directly in a table
// cell.
bool isFixed(std::uint16_t type)
{
    return type == PtInt16 || type == PtInt32 || type == PtBoolean || type == 0x0004;
}
// Types that are stored in a table cell directly, but in a property record only as a reference to
// an 8-byte heap allocation.
bool isEightBytes(std::uint16_t type)
{
    return type == PtInt64 || type == PtSysTime || type == 0x0005 || type == 0x0006 || type == 0x0007;
}

// Data attached to a node or to another sub-node. The id has to be unique only among its siblings,
// since each owner gets its own sub-node block.
struct SubNode {
    std::uint32_t nid = 0;
    std::vector<std::string> blocks;   // the data, block by block
    std::vector<SubNode> subs;
};

struct Node {
    std::uint32_t nid = 0;
    std::uint32_t parent = 0;
    std::vector<std::string> blocks;
    std::vector<SubNode> subs;
};

// Cuts data into pieces of at most 8176 bytes, so 8177 bytes give blocks of 8176 and 1. Empty data
// still gives one empty block, which keeps a node pointing to a real block.
std::vector<std::string> chunked(const std::string& data)
{
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < data.size(); at += maxBlockData)
        blocks.push_back(data.substr(at, maxBlockData));
    if (blocks.empty())
        blocks.emplace_back();
    return blocks;
}

// A heap on a node, in one block.
class Heap {
public:
    // Returns the heap id, the 1-based position of the allocation shifted left by five: 0x20 for
    // the first, 0x40 for the second. It is therefore never 0, which stands for "no allocation".
    // The size limit is only an assertion, so callers with unbounded input must check it
    // themselves.
    std::uint32_t add(std::string bytes)
    {
        assert(bytes.size() <= maxHeapAlloc);
        m_size += bytes.size();
        m_allocs.push_back(std::move(bytes));
        return static_cast<std::uint32_t>(m_allocs.size()) << 5;
    }
    // Counts allocation bytes only, without the 12-byte header and the offset map that build()
    // adds.
    [[nodiscard]] std::size_t size() const noexcept { return m_size; }

    // Lays out the header, the allocations end to end, and then the map of their offsets.
    // Allocations of 3 and 8 bytes start at 12 and 15 and end at 23; one padding byte puts the map
    // at 24. The result must fit one block, otherwise it throws.
    [[nodiscard]] std::string build(std::uint8_t clientSig, std::uint32_t userRoot) const
    {
        std::string out(12, '\0');
        std::vector<std::uint16_t> offsets;
        for (const std::string& a : m_allocs) {
            offsets.push_back(static_cast<std::uint16_t>(out.size()));
            out += a;
        }
        // One offset more than there are allocations, so that the last one has an end too. It is
        // taken before the padding, which must not count as part of the last value.
        offsets.push_back(static_cast<std::uint16_t>(out.size()));
        if (out.size() % 2)
            out.push_back('\0');
        const auto map = static_cast<std::uint16_t>(out.size());
        put16(out, static_cast<std::uint16_t>(m_allocs.size()));
        put16(out, 0);
        for (const std::uint16_t o : offsets)
            put16(out, o);
        // The header can be filled in only now, because the position of the map depends on all the
        // allocations.
        set16(out, 0, map);
        out[2] = static_cast<char>(0xEC);
        out[3] = static_cast<char>(clientSig);
        set32(out, 4, userRoot);
        if (out.size() > maxBlockData)
            throw std::logic_error("heap larger than one block");
        return out;
    }

private:
    std::vector<std::string> m_allocs;
    std::size_t m_size = 0;
};

// Stores records as a B-tree with a single leaf and returns the heap id of its 8-byte header. The
// records must already be sorted by key, as nothing is reordered here. Without records the root is
// 0 and no leaf is allocated.
std::uint32_t addBth(Heap& heap, std::uint8_t cbKey, std::uint8_t cbEnt, const std::string& records)
{
    if (records.size() > maxHeapAlloc)
        throw std::logic_error("B-tree on heap larger than one leaf");
    const std::uint32_t root = records.empty() ? 0 : heap.add(records);
    std::string header;
    header.push_back(static_cast<char>(0xB5));
    header.push_back(static_cast<char>(cbKey));
    header.push_back(static_cast<char>(cbEnt));
    header.push_back('\0');
    put32(header, root);
    return heap.add(header);
}

// Where a variable-size value goes: the heap while it has room, else a sub-node of its own.
class ValuePlacer {
public:
    ValuePlacer(Heap& heap, std::vector<SubNode>& subs) : m_heap(heap), m_subs(subs) {}
    // Returns a reference that readers tell apart by its low five bits: they are 0 in a heap id
    // and 0x1F in a sub-node id. The first value moved out gets (1 << 5) | 0x1F = 0x3F. The
    // sub-node lands in the caller's list, which must be written together with the heap.
    std::uint32_t place(const std::string& value)
    {
        if (value.size() <= 2048 && m_heap.size() + value.size() < heapRoom)
            return m_heap.add(value);
        const std::uint32_t nid = (m_next++ << 5) | nidTypeLtp;
        m_subs.push_back({nid, chunked(value), {}});
        return nid;
    }

private:
    Heap& m_heap;
    std::vector<SubNode>& m_subs;
    std::uint32_t m_next = 1;
};

// Encodes a property set as a heap whose tree maps each property id to its type and a 4-byte
// field. Large values are appended to subs, which belongs to the same node. The list is taken by
// value because it is sorted here.
std::string buildPC(std::vector<PstProp> props, std::vector<SubNode>& subs)
{
    // The leaf must be in order of property id for lookups. The type is left out of the
    // comparison, and properties with the same id are all kept, in the order given.
    std::stable_sort(props.begin(), props.end(), [](const PstProp& a, const PstProp& b) { return (a.tag >> 16) < (b.tag >> 16); });
    Heap heap;
    ValuePlacer placer(heap, subs);
    std::string records;
    for (const PstProp& p : props) {
        const auto type = static_cast<std::uint16_t>(p.tag & 0xFFFF);
        put16(records, static_cast<std::uint16_t>(p.tag >> 16));
        put16(records, type);
        if (isFixed(type)) {
            std::string v = p.value;
            // The field is always 4 bytes: an Int16 of -1 is stored as FF FF 00 00, and true as 01
            // 00 00 00.
            v.resize(4, '\0');
            records += v;
        } else if (isEightBytes(type)) {
            put32(records, heap.add(p.value));
        } else if (p.value.empty()) {
            put32(records, 0);   // no allocation: the empty value
        } else {
            put32(records, placer.place(p.value));
        }
    }
    // Key of 2 bytes (the id) and 6 bytes of data (type and field) match the 8 bytes written for
    // each property above.
    const std::uint32_t root = addBth(heap, 2, 6, records);
    return heap.build(0xBC, root);
}

std::size_t columnWidth(std::uint16_t type)
{
    if (type == PtInt16)
        return 2;
    if (type == PtBoolean)
        return 1;
    if (isEightBytes(type))
        return 8;
    // The other types take 4 bytes: either a small fixed value or the reference to a variable-size
    // one.
    return 4;
}

// One table row; the values are keyed by full property tag, and a column without a value here
// stays zero with its presence bit clear.
struct TcRow {
    std::uint32_t id = 0;
    std::map<std::uint32_t, std::string> values;
};

// A table context: the row id and row version first, then the columns by width; the row matrix
// in the heap when small, else in a sub-node with whole rows in each block.
std::vector<std::string> buildTC(const std::vector<std::uint32_t>& tags, const std::vector<TcRow>& rows, std::vector<SubNode>& subs)
{
    struct Col {
        std::uint32_t tag;
        std::size_t width;
        std::size_t offset = 0;
        std::uint8_t bit = 0;
    };
    std::vector<Col> cols{{0x67F20003, 4}, {0x67F30003, 4}};
    for (const std::uint32_t t : tags)
        cols.push_back({t, columnWidth(static_cast<std::uint16_t>(t & 0xFFFF))});
    // Presence bits follow the order in which the columns were listed, not their position in the
    // row nor the sorted order of the descriptors.
    for (std::size_t i = 0; i < cols.size(); ++i)
        cols[i].bit = static_cast<std::uint8_t>(i);
    // Columns are placed from the widest to the narrowest, after the 8 bytes of row id and
    // version. The folder table has four 4-byte columns at 8, 12, 16 and 20 and a boolean at 24;
    // its seven columns need one byte of presence bits. The ends are then 24, 24, 25 and 26, the
    // last being the row size.
    std::size_t at = 8;
    std::array<std::uint16_t, 4> ends{};
    for (const std::size_t width : {std::size_t{8}, std::size_t{4}, std::size_t{2}, std::size_t{1}}) {
        for (std::size_t i = 2; i < cols.size(); ++i)
            if (cols[i].width == width) {
                cols[i].offset = at;
                at += width;
            }
        // The 8-byte and 4-byte columns share the first end mark, so it is taken after the 4-byte
        // pass.
        if (width == 4)
            ends[0] = static_cast<std::uint16_t>(at);
        if (width == 2)
            ends[1] = static_cast<std::uint16_t>(at);
        if (width == 1)
            ends[2] = static_cast<std::uint16_t>(at);
    }
    cols[1].offset = 4;
    const std::size_t rowSize = at + (cols.size() + 7) / 8;
    ends[3] = static_cast<std::uint16_t>(rowSize);

    Heap heap;
    ValuePlacer placer(heap, subs);
    std::string matrix;
    for (const TcRow& r : rows) {
        std::string row(rowSize, '\0');
        // Bits count from the top of each byte: column 0 sets 0x80 in the first byte, column 9
        // sets 0x40 in the second.
        auto mark = [&](const Col& c) { row[at + c.bit / 8] = static_cast<char>(row[at + c.bit / 8] | (0x80 >> (c.bit % 8))); };
        set32(row, 0, r.id);
        mark(cols[0]);
        mark(cols[1]);
        for (std::size_t i = 2; i < cols.size(); ++i) {
            const auto found = r.values.find(cols[i].tag);
            if (found == r.values.end())
                continue;
            const auto type = static_cast<std::uint16_t>(cols[i].tag & 0xFFFF);
            std::string v = found->second;
            // The cell of a variable-size column holds only the reference; the value itself goes
            // to the heap or to a sub-node.
            if (!isFixed(type) && !isEightBytes(type)) {
                std::string hnid;
                put32(hnid, placer.place(v));
                v = hnid;
            }
            // Pads or cuts to the column width, so that the replacement below cannot shift the
            // cells behind it.
            v.resize(cols[i].width, '\0');
            row.replace(cols[i].offset, cols[i].width, v);
            mark(cols[i]);
        }
        matrix += row;
    }

    // Maps each row id to the row's position in the matrix. Only this index is sorted; the matrix
    // keeps the rows in the order given, so callers may pass their ids unordered.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
    for (std::size_t i = 0; i < rows.size(); ++i)
        index.emplace_back(rows[i].id, static_cast<std::uint32_t>(i));
    std::sort(index.begin(), index.end());
    std::string records;
    for (const auto& [id, pos] : index) {
        put32(records, id);
        put32(records, pos);
    }
    std::uint32_t rowIndex = 0;
    if (records.size() <= maxHeapAlloc) {
        rowIndex = addBth(heap, 4, 4, records);
    } else {
        throw std::logic_error("table with more rows than one index leaf holds");
    }

    // Stays 0 for a table without rows, which then has neither a matrix nor an index leaf.
    std::uint32_t hnidRows = 0;
    if (!matrix.empty()) {
        if (matrix.size() <= 2048 && heap.size() + matrix.size() < heapRoom) {
            hnidRows = heap.add(matrix);
        } else {
            // No row may cross a block boundary. With rows of 26 bytes a block takes 314 of them,
            // 8164 bytes, and the rest of the block stays unused. The last piece may be shorter
            // because substr stops at the end of the matrix.
            const std::size_t perBlock = maxBlockData / rowSize;
            SubNode sub{(0x7FF << 5) | nidTypeLtp, {}, {}};
            for (std::size_t r = 0; r < rows.size(); r += perBlock)
                sub.blocks.push_back(matrix.substr(r * rowSize, perBlock * rowSize));
            hnidRows = sub.nid;
            subs.push_back(std::move(sub));
        }
    }

    // Descriptors are written in tag order, while each keeps the offset and presence bit it was
    // given above.
    std::vector<Col> sorted = cols;
    std::sort(sorted.begin(), sorted.end(), [](const Col& a, const Col& b) { return a.tag < b.tag; });
    std::string info;
    info.push_back(static_cast<char>(0x7C));
    info.push_back(static_cast<char>(cols.size()));
    for (const std::uint16_t e : ends)
        put16(info, e);
    put32(info, rowIndex);
    put32(info, hnidRows);
    put32(info, 0);
    for (const Col& c : sorted) {
        put32(info, c.tag);
        put16(info, static_cast<std::uint16_t>(c.offset));
        info.push_back(static_cast<char>(c.width));
        info.push_back(static_cast<char>(c.bit));
    }
    // Added last because it contains the references to the index and the matrix. It takes 22 bytes
    // plus 8 for each column, and the heap's user root points to it.
    const std::uint32_t root = heap.add(info);
    return {heap.build(0x7C, root)};
}

// Identifies a named property by set and either number or name; the field that does not apply
// stays 0 or empty, so that comparing all four fields works for both kinds.
struct NamedEntry {
    std::uint16_t guidIndex = 0;
    bool isString = false;
    std::uint32_t lid = 0;
    std::string name;
};

} // namespace

PstProp text(std::uint16_t id, std::string_view cp1252)
{
    return {(static_cast<std::uint32_t>(id) << 16) | PtUnicode, utf16(cp1252)};
}
PstProp text8(std::uint16_t id, std::string_view bytes)
{
    return {(static_cast<std::uint32_t>(id) << 16) | PtString8, std::string(bytes)};
}
// Besides making properties, these helpers are called with id 0 where only the encoded value bytes
// are wanted, for table cells.
PstProp int32(std::uint16_t id, std::int32_t v)
{
    std::string s;
    put32(s, static_cast<std::uint32_t>(v));
    return {(static_cast<std::uint32_t>(id) << 16) | PtInt32, s};
}
PstProp int16(std::uint16_t id, std::int16_t v)
{
    std::string s;
    put16(s, static_cast<std::uint16_t>(v));
    return {(static_cast<std::uint32_t>(id) << 16) | PtInt16, s};
}
PstProp boolean(std::uint16_t id, bool v)
{
    return {(static_cast<std::uint32_t>(id) << 16) | PtBoolean, std::string(1, v ? '\1' : '\0')};
}
PstProp fileTime(std::uint16_t id, std::uint64_t v)
{
    std::string s;
    put64(s, v);
    return {(static_cast<std::uint32_t>(id) << 16) | PtSysTime, s};
}
PstProp binary(std::uint16_t id, std::string bytes)
{
    return {(static_cast<std::uint32_t>(id) << 16) | PtBinary, std::move(bytes)};
}
// Writes the count, one offset per value and then the values; offsets count from the start of the
// whole property. Values of 3 and 5 bytes have 4 + 2 * 4 = 12 bytes before them, so their offsets
// are 12 and 15 and the total is 20.
PstProp multiBinary(std::uint16_t id, const std::vector<std::string>& values)
{
    std::string s;
    put32(s, static_cast<std::uint32_t>(values.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(4 + 4 * values.size());
    for (const std::string& v : values) {
        put32(s, offset);
        offset += static_cast<std::uint32_t>(v.size());
    }
    for (const std::string& v : values)
        s += v;
    return {(static_cast<std::uint32_t>(id) << 16) | PtMvBinary, s};
}

// Converts a date and time, taken as UTC, to 100-nanosecond units since 1601-01-01. The parts are
// not checked for valid ranges.
std::uint64_t fileTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    // Days from 1970-01-01 of a civil date.
    const int y = year - (month <= 2 ? 1 : 0);
    // Years are counted from March, so that a leap day comes last. For 1970-01-01, y is 1969, era
    // 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives day 0. The other
    // branch makes the division round down for negative years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    const long long seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // 11644473600 is the number of seconds from 1601-01-01 to 1970-01-01.
    return static_cast<std::uint64_t>((seconds + 11644473600LL) * 10000000LL);
}

std::string rtfUncompressed(std::string_view rtf)
{
    std::string s;
    // This size leaves out its own 4 bytes but counts the other 12 of the header: 10 bytes of RTF
    // give 22 here and 10 in the next field, 26 bytes in all.
    put32(s, static_cast<std::uint32_t>(rtf.size() + 12));
    put32(s, static_cast<std::uint32_t>(rtf.size()));
    put32(s, 0x414C454D);   // "MELA": stored as is
    put32(s, 0);
    s += rtf;
    return s;
}

std::string rtfCompressedExample()
{
    static const unsigned char bytes[] = {
        0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7, 0x03,
        0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65,
        0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0};
    // The length comes from the array because the data contains zero bytes.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

Guid psetidAddress() { return guidOf(0x00062004); }
Guid psetidCommon() { return guidOf(0x00062008); }
Guid psPublicStrings() { return guidOf(0x00020329); }

std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // The casts keep bytes from 0x80 up from becoming negative indexes where char is signed.
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 0x0F]);
    }
    return out;
}

// State gathered between construction and output. Folders are kept by node id and so written in
// ascending order, while messages are held already encoded.
struct PstWriter::Impl {
    struct Folder {
        std::uint32_t nid = 0;
        std::uint32_t parent = 0;
        std::vector<PstProp> props;
        int messages = 0;
        int folders = 0;
        std::vector<std::uint32_t> children;
        std::vector<std::pair<std::uint32_t, std::string>> contents;   // message node, message class
    };
    std::string recordKey;
    std::vector<PstProp> storeProps;
    std::map<std::uint32_t, Folder> folders;
    std::vector<Node> messages;
    std::vector<NamedEntry> named;
    std::vector<Guid> guids;
    // The constructor's first addFolder() call takes this number, and ipmSubtree() computes its id
    // from the same 0x401; the two must stay equal.
    std::uint32_t nextFolder = 0x401;
    std::uint32_t nextMessage = 0x10000;

    // Indexes from 3 up refer to positions in the GUID stream, so the first set added gets 3. The
    // public strings set has the fixed index 2 and never enters the stream.
    std::uint16_t guidIndex(const Guid& g)
    {
        if (g == psPublicStrings())
            return 2;
        for (std::size_t i = 0; i < guids.size(); ++i)
            if (guids[i] == g)
                return static_cast<std::uint16_t>(i + 3);
        guids.push_back(g);
        return static_cast<std::uint16_t>(guids.size() + 2);
    }

    // Returns 0x8000 plus the position in the list, and the same id again for an equal entry. As
    // callers keep these ids, entries must not be removed or reordered.
    std::uint16_t mapNamed(NamedEntry e)
    {
        for (std::size_t i = 0; i < named.size(); ++i)
            if (named[i].guidIndex == e.guidIndex && named[i].isString == e.isString && named[i].lid == e.lid
                && named[i].name == e.name)
                return static_cast<std::uint16_t>(0x8000 + i);
        named.push_back(std::move(e));
        return static_cast<std::uint16_t>(0x8000 + named.size() - 1);
    }

    // Four zero bytes, the 16-byte record key and the node id make 24 bytes. The record key has to
    // be set before the first call.
    [[nodiscard]] std::string entryId(std::uint32_t nid) const
    {
        std::string id(4, '\0');
        id += recordKey;
        put32(id, nid);
        return id;
    }

    // Encodes the mapping as three streams: the GUIDs, one 8-byte entry per property, and the
    // names.
    std::string nameMap() const
    {
        std::string guidStream;
        for (const Guid& g : guids)
            guidStream += g;
        std::string entries;
        std::string strings;
        for (std::size_t i = 0; i < named.size(); ++i) {
            const NamedEntry& e = named[i];
            if (e.isString) {
                // A named entry holds the offset of its length prefix. Names are padded to 4
                // bytes: "abc" takes 4 + 6 = 10 bytes, padded to 12, so the next name starts at
                // 12.
                put32(entries, static_cast<std::uint32_t>(strings.size()));
                const std::string u = utf16(e.name);
                put32(strings, static_cast<std::uint32_t>(u.size()));
                strings += u;
                while (strings.size() % 4)
                    strings.push_back('\0');
            } else {
                put32(entries, e.lid);
            }
            // The low bit tells names from numbers; set index 3 gives 6 for a number and 7 for a
            // name.
            put16(entries, static_cast<std::uint16_t>((e.guidIndex << 1) | (e.isString ? 1 : 0)));
            put16(entries, static_cast<std::uint16_t>(i));
        }
        // The three streams are there even when empty.
        const std::vector<PstProp> props{int32(0x0001, 251), binary(0x0002, guidStream), binary(0x0003, entries),
                                         binary(0x0004, strings)};
        std::vector<SubNode> subs;
        std::string pc = buildPC(props, subs);
        // The map is written without sub-nodes, so each stream must fit the heap. At 8 bytes an
        // entry, the 2048-byte limit for a heap value is reached with 256 names.
        if (!subs.empty())
            throw std::logic_error("name map too large");
        return pc;
    }
};

PstWriter::PstWriter() : d(std::make_unique<Impl>())
{
    d->recordKey = std::string("\x5A\x11\x3C\x0E\x77\x42\x4B\x21\x9A\x06\xE1\x3F\x80\x55\x2D\x19", 16);
    // The root is entered directly, as its own parent, because addFolder() looks up the parent in
    // this map. It therefore appears in no folder's list of children.
    d->folders[nidRootFolder] = {nidRootFolder, nidRootFolder, {}, 0, 0, {}, {}};
    const std::uint32_t ipm = addFolder(nidRootFolder, "Inizio di Cartelle personali", "");
    // Readers expect a map with entries: one common property is always mapped.
    (void)namedId(psetidCommon(), 0x8501);
    d->storeProps.push_back(binary(0x0FF9, d->recordKey));
    d->storeProps.push_back(text(0x3001, "Cartelle personali"));
    d->storeProps.push_back(binary(0x35E0, entryId(ipm)));
}

PstWriter::~PstWriter() = default;

std::uint32_t PstWriter::rootFolder() const noexcept { return nidRootFolder; }
std::uint32_t PstWriter::ipmSubtree() const noexcept { return (0x401u << 5) | nidTypeFolder; }

std::uint32_t PstWriter::addFolder(std::uint32_t parent, std::string_view name, std::string_view containerClass,
                                   std::vector<PstProp> extra)
{
    // The first id is (0x401 << 5) | 0x02 = 0x8022.
    const std::uint32_t nid = (d->nextFolder++ << 5) | nidTypeFolder;
    Impl::Folder f{nid, parent, std::move(extra), 0, 0, {}, {}};
    f.props.push_back(text(0x3001, name));
    if (!containerClass.empty())
        f.props.push_back(text(0x3613, containerClass));
    d->folders[nid] = std::move(f);
    // An unknown parent throws std::out_of_range. The counter feeds the parent's own properties,
    // the child list its table of sub-folders.
    d->folders.at(parent).folders++;
    d->folders.at(parent).children.push_back(nid);
    return nid;
}

void PstWriter::addFolderProp(std::uint32_t folder, PstProp prop) { d->folders.at(folder).props.push_back(std::move(prop)); }
void PstWriter::addStoreProp(PstProp prop) { d->storeProps.push_back(std::move(prop)); }

std::uint16_t PstWriter::namedId(const Guid& set, std::uint32_t lid)
{
    return d->mapNamed({d->guidIndex(set), false, lid, {}});
}

std::uint16_t PstWriter::namedId(const Guid& set, std::string_view name)
{
    return d->mapNamed({d->guidIndex(set), true, 0, std::string(name)});
}

std::string PstWriter::entryId(std::uint32_t nid) const { return d->entryId(nid); }
const std::string& PstWriter::storeRecordKey() const noexcept { return d->recordKey; }

// Encodes the whole message at once, so later changes to the caller's object have no effect. The
// folder must exist, otherwise at() throws. The first message id is (0x10000 << 5) | 0x04 =
// 0x200004.
std::uint32_t PstWriter::addMessage(std::uint32_t folder, const PstMessage& message)
{
    const std::uint32_t nid = (d->nextMessage++ << 5) | nidTypeMessage;
    d->folders.at(folder).messages++;
    d->folders.at(folder).contents.emplace_back(nid, message.messageClass);
    Node node{nid, folder, {}, {}};

    std::vector<PstProp> props = message.props;
    props.push_back(text(0x001A, message.messageClass));
    // Flags passed by the caller win; a default is added only when the id is absent, whatever its
    // type, so the property does not occur twice.
    const bool hasFlags = std::any_of(props.begin(), props.end(), [](const PstProp& p) { return (p.tag >> 16) == 0x0E07; });
    if (!hasFlags)
        props.push_back(int32(0x0E07, message.attachments.empty() ? 0x01 : 0x11));

    std::vector<TcRow> recipients;
    for (std::size_t i = 0; i < message.recipients.size(); ++i) {
        const PstRecipient& r = message.recipients[i];
        TcRow row{static_cast<std::uint32_t>(i), {}};
        row.values[0x0C150003] = int32(0, r.type).value;
        row.values[0x3001001F] = text(0, r.name).value;
        row.values[0x3002001F] = text(0, "SMTP").value;
        row.values[0x3003001F] = text(0, r.address).value;
        row.values[0x39FE001F] = text(0, r.address).value;
        row.values[0x30000003] = int32(0, static_cast<std::int32_t>(i)).value;
        row.values[0x0FFE0003] = int32(0, 6).value;
        row.values[0x39000003] = int32(0, 0).value;
        recipients.push_back(std::move(row));
    }
    // The recipient table is written even when it has no rows, unlike the attachment table.
    SubNode recipientTable{nidRecipientTable, {}, {}};
    recipientTable.blocks = buildTC({0x0C150003, 0x0FFE0003, 0x30000003, 0x3001001F, 0x3002001F, 0x3003001F,
                                     0x39000003, 0x39FE001F},
                                    recipients, recipientTable.subs);
    node.subs.push_back(std::move(recipientTable));

    if (!message.attachments.empty()) {
        std::vector<TcRow> rows;
        for (std::size_t i = 0; i < message.attachments.size(); ++i) {
            const PstAttachment& a = message.attachments[i];
            // Ids run from 0x8025 in steps of 0x20. The same id is used as the row id in the
            // attachment table, which is how a reader gets from a row to the attachment's
            // sub-node.
            const std::uint32_t anid = ((0x401u + static_cast<std::uint32_t>(i)) << 5) | nidTypeAttachment;
            std::vector<PstProp> ap = a.extra;
            ap.push_back(int32(0x3705, a.method));
            ap.push_back(int32(0x0E20, static_cast<std::int32_t>(a.data.size() + 200)));
            ap.push_back(int32(0x370B, -1));
            if (!a.longName.empty()) {
                ap.push_back(text(0x3707, a.longName));
                ap.push_back(text(0x3001, a.longName));
            }
            if (!a.shortName.empty())
                ap.push_back(text(0x3704, a.shortName));
            if (!a.contentId.empty())
                ap.push_back(text(0x3712, a.contentId));
            if (!a.mimeType.empty())
                ap.push_back(text(0x370E, a.mimeType));
            // For any other method the data only counts towards the size; whatever else such an
            // attachment needs has to be in its extra properties.
            if (a.method == 1 && !a.data.empty())
                ap.push_back(binary(0x3701, a.data));
            SubNode sub{anid, {}, {}};
            sub.blocks = chunked(buildPC(ap, sub.subs));
            node.subs.push_back(std::move(sub));

            TcRow row{anid, {}};
            row.values[0x0E200003] = int32(0, static_cast<std::int32_t>(a.data.size() + 200)).value;
            row.values[0x37050003] = int32(0, a.method).value;
            row.values[0x370B0003] = int32(0, -1).value;
            if (!a.longName.empty())
                row.values[0x3707001F] = text(0, a.longName).value;
            rows.push_back(std::move(row));
        }
        SubNode table{nidAttachmentTable, {}, {}};
        table.blocks = buildTC({0x0E200003, 0x37050003, 0x3707001F, 0x370B0003}, rows, table.subs);
        node.subs.push_back(std::move(table));
    }

    // These ids end in 0x1F, so they cannot clash with the tables (0x692, 0x671) or the
    // attachments (type 0x05) in the same sub-node list.
    std::vector<SubNode> valueSubs;
    node.blocks = chunked(buildPC(props, valueSubs));
    for (SubNode& s : valueSubs)
        node.subs.push_back(std::move(s));
    d->messages.push_back(std::move(node));
    return nid;
}

namespace {

// Lays out the file front to back: blocks are appended as nodes come in, and the trees can be
// written only once all blocks are in place. One object builds one file.
class FileBuilder {
public:
    // Reserves the space before the first block; finish() fills in the header there.
    FileBuilder() : m_out(0x4400, '\0') {}

    // Appends one block, padded so that its 16-byte trailer ends on a multiple of 64. For 100
    // bytes, 116 rounds up to 128: the data is followed by 12 zero bytes and the trailer starts at
    // 112. The data must not exceed maxBlockData.
    std::uint64_t block(const std::string& data, bool internal)
    {
        // The counter goes up by 4, leaving the low two bits free; bit 1 marks blocks that hold
        // references instead of node data.
        const std::uint64_t bid = (m_nextBid += 4) | (internal ? 2 : 0);
        const std::uint64_t ib = m_out.size();
        const std::size_t total = (data.size() + 16 + 63) / 64 * 64;
        m_out += data;
        m_out.resize(ib + total - 16, '\0');
        put16(m_out, static_cast<std::uint16_t>(data.size()));
        put16(m_out, signature(ib, bid));
        // The checksum and the size cover the data without the padding.
        put32(m_out, crc(data));
        put64(m_out, bid);
        std::string e;
        put64(e, bid);
        put64(e, ib);
        put16(e, static_cast<std::uint16_t>(data.size()));
        put16(e, 2);
        put32(e, 0);
        m_bbt.emplace_back(bid, e);
        return bid;
    }

    // Returns the id to store in a node: that of the block itself if there is one, else that of a
    // block listing the others. The list holds up to (8176 - 8) / 8 = 1021 ids, about 8.3 MB of
    // data; beyond that a second level lists the lists.
    std::uint64_t data(const std::vector<std::string>& blocks)
    {
        if (blocks.size() == 1)
            return block(blocks[0], false);
        std::vector<std::uint64_t> bids;
        std::uint32_t total = 0;
        for (const std::string& b : blocks) {
            bids.push_back(block(b, false));
            total += static_cast<std::uint32_t>(b.size());
        }
        constexpr std::size_t perX = (maxBlockData - 8) / 8;
        auto xblock = [&](std::uint8_t level, const std::vector<std::uint64_t>& ids, std::uint32_t bytes) {
            std::string x;
            x.push_back('\x01');
            x.push_back(static_cast<char>(level));
            put16(x, static_cast<std::uint16_t>(ids.size()));
            put32(x, bytes);
            for (const std::uint64_t id : ids)
                put64(x, id);
            return block(x, true);
        };
        if (bids.size() <= perX)
            return xblock(1, bids, total);
        std::vector<std::uint64_t> xs;
        for (std::size_t at = 0; at < bids.size(); at += perX) {
            // A first-level list gives the bytes of its own blocks only; the list above it gives
            // the total.
            std::uint32_t bytes = 0;
            const std::size_t end = std::min(bids.size(), at + perX);
            for (std::size_t k = at; k < end; ++k)
                bytes += static_cast<std::uint32_t>(blocks[k].size());
            xs.push_back(xblock(1, std::vector<std::uint64_t>(bids.begin() + at, bids.begin() + end), bytes));
        }
        return xblock(2, xs, total);
    }

    // Writes each sub-node's data and nested sub-nodes first, as their block ids go into the
    // 24-byte entries of this list. Returns 0 when there are none. Only one list block is
    // supported, which allows 340 entries, and more throw.
    std::uint64_t subnodes(std::vector<SubNode> subs)
    {
        if (subs.empty())
            return 0;
        std::sort(subs.begin(), subs.end(), [](const SubNode& a, const SubNode& b) { return a.nid < b.nid; });
        if (subs.size() > (maxBlockData - 8) / 24)
            throw std::logic_error("too many sub-nodes for one block");
        std::string sl;
        sl.push_back('\x02');
        sl.push_back('\x00');
        put16(sl, static_cast<std::uint16_t>(subs.size()));
        put32(sl, 0);
        for (SubNode& s : subs) {
            const std::uint64_t bid = data(s.blocks);
            const std::uint64_t sub = subnodes(std::move(s.subs));
            put64(sl, s.nid);
            put64(sl, bid);
            put64(sl, sub);
        }
        return block(sl, true);
    }

    // Writes the blocks and then notes a 32-byte entry for the node tree. The id must be unique in
    // the file, because it is the key of that tree.
    void node(std::uint32_t nid, std::uint32_t parent, const std::vector<std::string>& blocks, std::vector<SubNode> subs)
    {
        const std::uint64_t bid = data(blocks);
        const std::uint64_t sub = subnodes(std::move(subs));
        std::string e;
        put64(e, nid);
        put64(e, bid);
        put64(e, sub);
        put32(e, parent);
        put32(e, 0);
        m_nbt.emplace_back(nid, e);
    }

    // Completes the file and moves it out, leaving the builder used up. No block may be added once
    // the block tree is written, since the tree would not list it.
    std::string finish()
    {
        // Pages are 512 bytes long; aligning the first one aligns all that follow.
        m_out.resize((m_out.size() + 511) / 512 * 512, '\0');
        const auto nbt = tree(m_nbt, 0x81, 32);
        const auto bbt = tree(m_bbt, 0x80, 24);
        std::string& h = m_out;
        h.replace(0, 4, "!BDN");
        set16(h, 0x08, 0x4D53);
        set16(h, 0x0A, 23);
        set16(h, 0x0C, 19);
        h[0x0E] = 1;
        h[0x0F] = 1;
        set64(h, 0x20, m_nextPage + 1);
        set32(h, 0x28, 1);
        for (int i = 0; i < 32; ++i)
            set32(h, 0x2C + 4 * i, 0x10000);
        // Taken after both trees are written, so it is the final file size.
        set64(h, 0xB8, m_out.size());
        set64(h, 0xC0, 0x4400);
        set64(h, 0xD8, nbt.first);
        set64(h, 0xE0, nbt.second);
        set64(h, 0xE8, bbt.first);
        set64(h, 0xF0, bbt.second);
        h[0xF8] = 0;   // allocation maps not valid
        std::fill(h.begin() + 0x100, h.begin() + 0x200, static_cast<char>(0xFF));
        h[0x200] = static_cast<char>(0x80);
        h[0x201] = 0;   // no encryption
        set64(h, 0x204, m_nextBid + 4);
        // Both checksums come last because they cover the fields set above: the first takes bytes
        // 8 to 478, the second bytes 8 to 523, ending just before its own place at 0x20C.
        set32(h, 0x04, crc(std::string_view(h).substr(8, 471)));
        set32(h, 0x20C, crc(std::string_view(h).substr(8, 516)));
        return std::move(m_out);
    }

private:
    // One level after another until a single page holds the root; returns its (bid, ib).
    std::pair<std::uint64_t, std::uint64_t> tree(std::vector<std::pair<std::uint64_t, std::string>> entries,
                                                 std::uint8_t type, std::uint8_t leafSize)
    {
        // The keys must ascend in each page and from page to page; entries arrive in the order of
        // writing, not of ids.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::uint8_t level = 0;
        std::uint8_t size = leafSize;
        for (;;) {
            // A page takes 15 node entries of 32 bytes or 20 entries of 24. Fifty blocks thus give
            // leaf pages of 20, 20 and 10 and a root with three entries.
            const std::size_t perPage = 488 / size;
            std::vector<std::pair<std::uint64_t, std::string>> upper;
            std::pair<std::uint64_t, std::uint64_t> last{};
            // The extra condition lets an empty tree still produce one empty page as its root.
            for (std::size_t at = 0; at < entries.size() || at == 0; at += perPage) {
                const std::size_t end = std::min(entries.size(), at + perPage);
                last = page(entries, at, end, type, size, level);
                std::string e;
                // An upper entry is the first key of the page below and that page's id and offset,
                // 24 bytes in either tree.
                put64(e, at < entries.size() ? entries[at].first : 0);
                put64(e, last.first);
                put64(e, last.second);
                upper.emplace_back(at < entries.size() ? entries[at].first : 0, e);
                if (entries.empty())
                    break;
            }
            if (upper.size() == 1)
                return last;
            entries = std::move(upper);
            ++level;
            size = 24;
        }
    }

    std::pair<std::uint64_t, std::uint64_t> page(const std::vector<std::pair<std::uint64_t, std::string>>& entries,
                                                 std::size_t from, std::size_t to, std::uint8_t type, std::uint8_t size,
                                                 std::uint8_t level)
    {
        // Entries, counts, padding and a 16-byte trailer add up to 512 bytes. Page ids have their
        // own counter, starting at 0x10001, and pages are not entered in the block tree.
        const std::uint64_t ib = m_out.size();
        const std::uint64_t bid = (m_nextPage += 1);
        std::string p;
        for (std::size_t i = from; i < to; ++i)
            p += entries[i].second;
        p.resize(488, '\0');
        p.push_back(static_cast<char>(to - from));
        p.push_back(static_cast<char>(488 / size));
        p.push_back(static_cast<char>(size));
        p.push_back(static_cast<char>(level));
        put32(p, 0);
        p.push_back(static_cast<char>(type));
        p.push_back(static_cast<char>(type));
        put16(p, signature(ib, bid));
        // Covers the entries, the four count bytes and the padding, 488 + 4 + 4 = 496 bytes, but
        // not the trailer.
        put32(p, crc(std::string_view(p).substr(0, 496)));
        put64(p, bid);
        m_out += p;
        return {bid, ib};
    }

    std::string m_out;
    std::uint64_t m_nextBid = 0;
    std::uint64_t m_nextPage = 0x10000;
    std::vector<std::pair<std::uint64_t, std::string>> m_nbt;
    std::vector<std::pair<std::uint64_t, std::string>> m_bbt;
};

} // namespace

// Builds the file afresh on each call without changing the writer, so more can be added
// afterwards. Content beyond the single-leaf or single-block limits throws std::logic_error.
std::string PstWriter::bytes() const
{
    FileBuilder f;
    {
        std::vector<SubNode> subs;
        f.node(nidMessageStore, 0, chunked(buildPC(d->storeProps, subs)), subs);
    }
    f.node(nidNameToIdMap, 0, {d->nameMap()}, {});
    for (const auto& [nid, folder] : d->folders) {
        std::vector<PstProp> props = folder.props;
        // The counts are added to a copy at this point because they are final only when the file
        // is written.
        props.push_back(int32(0x3602, folder.messages));
        props.push_back(int32(0x3603, 0));
        props.push_back(boolean(0x360A, folder.folders > 0));
        std::vector<SubNode> subs;
        f.node(nid, folder.parent, chunked(buildPC(props, subs)), subs);

        // Its three tables: sub-folders, messages, associated messages (none here).
        std::vector<TcRow> rows;
        for (const std::uint32_t child : folder.children) {
            const Impl::Folder& c = d->folders.at(child);
            TcRow row{child, {}};
            for (const PstProp& p : c.props)
                if (p.tag == 0x3001001F || p.tag == 0x3613001F)
                    row.values[p.tag] = p.value;
            row.values[0x36020003] = int32(0, c.messages).value;
            row.values[0x36030003] = int32(0, 0).value;
            row.values[0x360A000B] = boolean(0, c.folders > 0).value;
            rows.push_back(std::move(row));
        }
        std::vector<SubNode> tableSubs;
        auto blocks = buildTC({0x3001001F, 0x36020003, 0x36030003, 0x360A000B, 0x3613001F}, rows, tableSubs);
        // The tables' ids are the folder's with other type bits: root folder 0x122 gets 0x12D,
        // 0x12E and 0x12F.
        f.node((nid & ~0x1Fu) | 0x0D, 0, blocks, std::move(tableSubs));
        rows.clear();
        // Each message is one row of 8 index bytes, so a folder can list at most 447 messages
        // before buildTC() throws.
        for (const auto& [message, messageClass] : folder.contents) {
            TcRow row{message, {}};
            row.values[0x001A001F] = text(0, messageClass).value;
            row.values[0x0E070003] = int32(0, 1).value;
            rows.push_back(std::move(row));
        }
        // The list was moved from, so it is cleared to a known empty state before it is filled
        // again.
        tableSubs.clear();
        blocks = buildTC({0x001A001F, 0x0E070003}, rows, tableSubs);
        f.node((nid & ~0x1Fu) | 0x0E, 0, blocks, std::move(tableSubs));
        tableSubs.clear();
        blocks = buildTC({0x001A001F, 0x0E070003}, {}, tableSubs);
        f.node((nid & ~0x1Fu) | 0x0F, 0, blocks, std::move(tableSubs));
    }
    for (const Node& m : d->messages)
        f.node(m.nid, m.parent, m.blocks, m.subs);
    return f.finish();
}

void PstWriter::write(const std::filesystem::path& file) const
{
    // Built before the file is opened, so an exception from the encoding leaves an existing file
    // untouched.
    const std::string b = bytes();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    // Also catches a file that could not be opened, because writing to a failed stream leaves it
    // failed.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace psttest
