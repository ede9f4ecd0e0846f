#pragma once

// The node format of the compound index (.CDX): 512-byte nodes, interior entries, compact leaves,
// and the checks a node read from a shared file must pass before any of its values is used.

#include <cstddef>
#include <cstdint>

namespace ktcdx {

constexpr std::size_t nodeSize = 512;
constexpr std::size_t headerSize = 1024;          // compound header and every tag header
constexpr std::size_t exprPoolOffset = 512;       // key and FOR expression texts in a header
constexpr std::size_t exprPoolSize = 512;
constexpr int maxKeyLength = 240;
constexpr int maxTags = 32;
constexpr int maxDepth = 64;                      // no real tree comes near; a loop in a damaged one stops here
constexpr std::size_t entriesOffset = 12;         // first interior entry; compact leaf header in a leaf
constexpr std::size_t interiorArea = 500;
constexpr std::size_t leafAreaOffset = 24;        // information entries from the front, keys from the back
constexpr std::size_t leafArea = 488;
constexpr std::int32_t noSibling = -1;
constexpr std::int32_t freeNodeMark = -2;         // left sibling of a node on the free list
constexpr std::uint16_t attrRoot = 1;
constexpr std::uint16_t attrLeaf = 2;

// Header fields.
constexpr std::size_t hdrRoot = 0;
constexpr std::size_t hdrFreeList = 4;
constexpr std::size_t hdrCounter = 8;
constexpr std::size_t hdrKeyLength = 12;
constexpr std::size_t hdrOptions = 14;
constexpr std::size_t hdrOrder = 502;             // 0 ascending, anything else descending
constexpr unsigned char optStructural = 0x80;

// Node fields.
constexpr std::size_t ndAttributes = 0;
constexpr std::size_t ndCount = 2;
constexpr std::size_t ndLeft = 4;
constexpr std::size_t ndRight = 8;

[[nodiscard]] inline std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
[[nodiscard]] inline std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
[[nodiscard]] inline std::int32_t signed32(const unsigned char* p)
{
    return static_cast<std::int32_t>(le32(p));
}
[[nodiscard]] inline std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}
inline void putLe16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putBe32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Entries per interior node for a key length.
[[nodiscard]] constexpr int interiorCapacity(int keyLength)
{
    return static_cast<int>(interiorArea) / (keyLength + 8);
}

// The parameters of a compact leaf (bytes 12-23).
struct LeafLayout {
    std::uint16_t freeBytes = 0;
    std::uint32_t recMask = 0;
    std::uint8_t dupMask = 0;
    std::uint8_t trailMask = 0;
    std::uint8_t recBits = 0;
    std::uint8_t dupBits = 0;
    std::uint8_t trailBits = 0;
    std::uint8_t entryBytes = 0;
};

// One decoded information entry.
struct LeafEntryInfo {
    std::uint32_t recNo;
    int dup;
    int trail;
};

// The leaf parameters, or false when they cannot describe a leaf of this key length: entries of 3 to 8
// bytes whose two counts fit the last two bytes.
[[nodiscard]] bool readLeafLayout(const unsigned char* node, LeafLayout& layout);

// Fresh parameters for a leaf whose largest record number is `maxRecNo`: both counts get as many bits
// as the key length needs; the record number starts with what is left of 3 bytes (at least 4095 must
// fit) and grows a byte at a time, jumping to 31 bits once 24 were passed. The counts stay in the top
// bits of the entry's last two bytes, where leafEntry reads them.
[[nodiscard]] LeafLayout leafLayoutFor(int keyLength, std::uint32_t maxRecNo);

// Writes information entry `index` of a leaf. The counts and the record number must fit the layout.
void putLeafEntry(unsigned char* node, const LeafLayout& layout, int index, const LeafEntryInfo& info);

// Whether an entry of `layout` can hold `recNo` and the two counts without one spilling into another.
[[nodiscard]] bool leafEntryHolds(const LeafLayout& layout, std::uint32_t recNo, int dup, int trail);

[[nodiscard]] inline LeafEntryInfo leafEntry(const unsigned char* node, const LeafLayout& layout, int index)
{
    const unsigned char* e = node + leafAreaOffset + static_cast<std::size_t>(index) * layout.entryBytes;
    std::uint64_t value = 0;
    for (int b = layout.entryBytes - 1; b >= 0; --b)
        value = value << 8 | e[b];
    const unsigned v = static_cast<unsigned>(e[layout.entryBytes - 2] | e[layout.entryBytes - 1] << 8);
    const int trailShift = 16 - layout.trailBits;
    return LeafEntryInfo{static_cast<std::uint32_t>(value & layout.recMask),
                         static_cast<int>((v >> (trailShift - layout.dupBits)) & layout.dupMask),
                         static_cast<int>((v >> trailShift) & layout.trailMask)};
}

// Whether every entry of a leaf with `count` keys stays inside the 488-byte area: counts that add up
// to at most the key length, no borrowed bytes for the first key, stored bytes that fit beside the
// information entries.
[[nodiscard]] bool leafEntriesFit(const unsigned char* node, const LeafLayout& layout, int count, int keyLength);

// Rebuilds key `index` into `out` (keyLength bytes) from the previous key in `previous` (ignored for
// the first key). `storedEnd` is the offset in the node where this key's stored bytes end; it is moved
// to where they begin. Only for a leaf that passed leafEntriesFit.
void decodeLeafKey(const unsigned char* node, const LeafLayout& layout, int index, int keyLength,
                   const unsigned char* previous, unsigned char* out, std::size_t& storedEnd);

// Rebuilds key `index` alone into `out` (keyLength bytes), from its own bytes back through the keys
// before it only as far as it borrows from them; `storedBegin` is where its stored bytes begin (where
// the stored bytes of the next key end). Only for a leaf that passed leafEntriesFit.
void rebuildLeafKey(const unsigned char* node, const LeafLayout& layout, int index, int keyLength, unsigned char* out,
                    std::size_t& storedBegin);

// Where a sought key falls in a leaf whose information entries fit its area: the first key not smaller than
// sought[0, length) (with length above the key length, the record number big-endian is compared
// too), whether it is equal, and its record number; position `count` when every key is smaller. The
// keys are rebuilt one after the other in `scratch` (key length bytes), comparing only from where a
// key can differ from the previous one. Each key is checked as leafEntriesFit does before it is
// rebuilt; `damaged` tells a key that breaks a bound.
struct LeafSeek {
    bool damaged;
    int pos;
    bool equal;
    std::uint32_t recNo;
};
[[nodiscard]] LeafSeek seekInLeaf(const unsigned char* node, const LeafLayout& layout, int count, int keyLength,
                                  const unsigned char* sought, std::size_t length, unsigned char* scratch);

} // namespace ktcdx
