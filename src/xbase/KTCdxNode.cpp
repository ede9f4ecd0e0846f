/*
 * Packs, unpacks and searches the entries of a CDX leaf node. Each fixed-size entry holds a record
 * number, the count of leading bytes taken from the key before and the count of trailing blanks;
 * the remaining key bytes are stored from the node's end downwards. The place of a key's bytes
 * therefore depends on all the entries before it. The layout from readLeafLayout or leafLayoutFor
 * is handed to the other functions, which share no state. decodeLeafKey and rebuildLeafKey check
 * no bounds, so leafEntriesFit must have accepted the node first, while seekInLeaf checks each
 * entry as it goes.
 */
#include "KTCdxNode.h"

#include <algorithm>
#include <cstring>

namespace ktcdx {

// The layout is filled in even when the result is false, so its values may be used only after
// true.
bool readLeafLayout(const unsigned char* node, LeafLayout& layout)
{
    const unsigned char* h = node + entriesOffset;
    layout.freeBytes = le16(h);
    layout.recMask = le32(h + 2);
    layout.dupMask = h[6];
    layout.trailMask = h[7];
    layout.recBits = h[8];
    layout.dupBits = h[9];
    layout.trailBits = h[10];
    layout.entryBytes = h[11];
    // The record number is read as an integer of up to 8 bytes; both counts come from the last two.
    return layout.entryBytes >= 3 && layout.entryBytes <= 8 && layout.dupBits + layout.trailBits <= 16;
}

// Key length 10 needs 4 bits per count, leaving 16 of the 24 bits for the record number. With
// maxRecNo 100000 the mask 65535 is too small and grows to 16777215, in 4 bytes. keyLength must be
// below 256, as a count mask is one byte, and maxRecNo at most 0x7FFFFFFF, where the mask stops
// growing.
LeafLayout leafLayoutFor(int keyLength, std::uint32_t maxRecNo)
{
    int countBits = 0;
    while (keyLength >> countBits)
        ++countBits;
    LeafLayout layout;
    layout.dupBits = static_cast<std::uint8_t>(countBits);
    layout.trailBits = static_cast<std::uint8_t>(countBits);
    layout.dupMask = static_cast<std::uint8_t>((1u << countBits) - 1);
    layout.trailMask = layout.dupMask;
    layout.recBits = static_cast<std::uint8_t>(24 - 2 * countBits);
    layout.recMask = (std::uint32_t{1} << layout.recBits) - 1;
    layout.entryBytes = 3;
    const std::uint32_t needed = std::max<std::uint32_t>(maxRecNo, 4095);
    while (layout.recMask < needed) {
        // Eight more bits on a mask that reaches bit 23 would go past 31 bits, so it is capped at
        // the largest positive 32-bit record number.
        if (layout.recMask & (std::uint32_t{1} << 23)) {
            layout.recMask = 0x7FFFFFFF;
            layout.recBits = 31;
        } else {
            layout.recMask = layout.recMask * 256 + 255;
            layout.recBits = static_cast<std::uint8_t>(layout.recBits + 8);
        }
        ++layout.entryBytes;
    }
    layout.freeBytes = static_cast<std::uint16_t>(leafArea);
    return layout;
}

// Tests both mask and bit width because a layout read from a node may disagree with itself; the
// shift test makes sure the record number mask stays below the bits of the two counts.
bool leafEntryHolds(const LeafLayout& layout, std::uint32_t recNo, int dup, int trail)
{
    const int countShift = 8 * layout.entryBytes - layout.trailBits - layout.dupBits;
    return recNo <= layout.recMask && countShift >= 0 && countShift < 64
        && (std::uint64_t{layout.recMask} >> countShift) == 0 && dup >= 0 && dup <= layout.dupMask
        && dup < (1 << layout.dupBits) && trail >= 0 && trail <= layout.trailMask && trail < (1 << layout.trailBits);
}

// The record number takes the low bits, dup the next and trail the top ones, written low byte
// first. With 3 bytes and 4-bit counts, record 5, dup 3, trail 2 gives 0x230005, stored as 05 00
// 23. Values are not masked here, so leafEntryHolds must be true for them.
void putLeafEntry(unsigned char* node, const LeafLayout& layout, int index, const LeafEntryInfo& info)
{
    const int total = 8 * layout.entryBytes;
    const std::uint64_t value = std::uint64_t{info.recNo}
        | std::uint64_t(static_cast<unsigned>(info.dup)) << (total - layout.trailBits - layout.dupBits)
        | std::uint64_t(static_cast<unsigned>(info.trail)) << (total - layout.trailBits);
    unsigned char* e = node + leafAreaOffset + static_cast<std::size_t>(index) * layout.entryBytes;
    for (int b = 0; b < layout.entryBytes; ++b)
        e[b] = static_cast<unsigned char>(value >> (8 * b));
}

bool leafEntriesFit(const unsigned char* node, const LeafLayout& layout, int count, int keyLength)
{
    if (count < 0 || static_cast<std::size_t>(count) * layout.entryBytes > leafArea)
        return false;
    std::size_t room = leafArea - static_cast<std::size_t>(count) * layout.entryBytes;
    for (int i = 0; i < count; ++i) {
        const LeafEntryInfo e = leafEntry(node, layout, i);
        // The first key has no predecessor to borrow from, and counts above the key length would
        // make the stored size negative.
        if (e.dup + e.trail > keyLength || (i == 0 && e.dup != 0))
            return false;
        const std::size_t stored = static_cast<std::size_t>(keyLength - e.dup - e.trail);
        if (stored > room)
            return false;
        room -= stored;
    }
    return true;
}

// Works only in index order: previous is the decoded key before this one, and storedEnd starts at
// nodeSize for index 0 and is left where the next key's bytes end.
void decodeLeafKey(const unsigned char* node, const LeafLayout& layout, int index, int keyLength,
                   const unsigned char* previous, unsigned char* out, std::size_t& storedEnd)
{
    const LeafEntryInfo e = leafEntry(node, layout, index);
    const std::size_t stored = static_cast<std::size_t>(keyLength - e.dup - e.trail);
    if (e.dup > 0)
        std::memcpy(out, previous, static_cast<std::size_t>(e.dup));
    storedEnd -= stored;
    std::memcpy(out + e.dup, node + storedEnd, stored);
    std::memset(out + e.dup + stored, ' ', static_cast<std::size_t>(e.trail));
}

void rebuildLeafKey(const unsigned char* node, const LeafLayout& layout, int index, int keyLength, unsigned char* out,
                    std::size_t& storedBegin)
{
    // Where the stored bytes of each key end follows from the bytes stored by the keys before it.
    std::size_t end = nodeSize;
    for (int i = 0; i < index; ++i) {
        const LeafEntryInfo e = leafEntry(node, layout, i);
        end -= static_cast<std::size_t>(keyLength - e.dup - e.trail);
    }
    const LeafEntryInfo last = leafEntry(node, layout, index);
    storedBegin = end - static_cast<std::size_t>(keyLength - last.dup - last.trail);
    // From this key back: each key gives the bytes from its borrowed prefix up to what is still
    // missing, and the rest comes from the key before it.
    std::size_t need = static_cast<std::size_t>(keyLength);
    LeafEntryInfo e = last;
    for (int i = index;;) {
        const auto dup = static_cast<std::size_t>(e.dup);
        const auto blanksFrom = static_cast<std::size_t>(keyLength - e.trail);
        // Blanks of an earlier key can be part of the prefix a later one borrows, so they are
        // filled in here too, but only below need.
        if (need > blanksFrom) {
            std::memset(out + blanksFrom, ' ', need - blanksFrom);
            need = blanksFrom;
        }
        if (need > dup)
            std::memcpy(out + dup, node + end - (blanksFrom - dup), need - dup);
        need = std::min(need, dup);
        if (need == 0 || i == 0)
            return;
        --i;
        e = leafEntry(node, layout, i);
        end += static_cast<std::size_t>(keyLength - e.dup - e.trail);
    }
}

// Returns the first key not below the sought one, or index count when all are smaller; the first
// result member is true when an entry breaks a bound.
LeafSeek seekInLeaf(const unsigned char* node, const LeafLayout& layout, int count, int keyLength,
                    const unsigned char* sought, std::size_t length, unsigned char* scratch)
{
    const std::size_t kl = static_cast<std::size_t>(keyLength);
    const std::size_t keyPart = std::min(length, kl);
    std::size_t matched = 0; // bytes the previous key shares with the sought one
    std::size_t storedEnd = nodeSize;
    std::size_t room = leafArea - static_cast<std::size_t>(count) * layout.entryBytes;
    for (int i = 0; i < count; ++i) {
        const LeafEntryInfo e = leafEntry(node, layout, i);
        if (e.dup + e.trail > keyLength || (i == 0 && e.dup != 0))
            return {true, i, false, 0};
        const std::size_t dup = static_cast<std::size_t>(e.dup);
        const std::size_t stored = kl - dup - static_cast<std::size_t>(e.trail);
        if (stored > room)
            return {true, i, false, 0};
        room -= stored;
        storedEnd -= stored;
        // Done even for a key skipped below, because the next key may borrow these bytes.
        std::memcpy(scratch + dup, node + storedEnd, stored);
        std::memset(scratch + dup + stored, ' ', static_cast<std::size_t>(e.trail));
        // A key that keeps more of the previous (smaller) key than that one shared with the sought key
        // differs from it at the same byte, the same way.
        if (i > 0 && dup > matched)
            continue;
        std::size_t m = std::min(dup, matched);
        while (m < keyPart && scratch[m] == sought[m])
            ++m;
        matched = m;
        if (m < keyPart) {
            if (scratch[m] > sought[m])
                return {false, i, false, e.recNo};
            continue;
        }
        // A sought value no longer than the key matches as a prefix; a longer one carries a record
        // number that orders equal keys.
        if (length <= kl)
            return {false, i, true, e.recNo};
        unsigned char recNo[4];
        // Big-endian, so that memcmp orders record numbers by value.
        putBe32(recNo, e.recNo);
        const int c = std::memcmp(recNo, sought + kl, std::min<std::size_t>(length - kl, 4));
        if (c >= 0)
            return {false, i, c == 0, e.recNo};
    }
    return {false, count, false, 0};
}

} // namespace ktcdx
