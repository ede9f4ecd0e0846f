#include "KTCdxNode.h"

#include <cstring>

namespace ktcdx {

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

bool leafEntriesFit(const unsigned char* node, const LeafLayout& layout, int count, int keyLength)
{
    if (count < 0 || static_cast<std::size_t>(count) * layout.entryBytes > leafArea)
        return false;
    std::size_t room = leafArea - static_cast<std::size_t>(count) * layout.entryBytes;
    for (int i = 0; i < count; ++i) {
        const LeafEntryInfo e = leafEntry(node, layout, i);
        if (e.dup + e.trail > keyLength || (i == 0 && e.dup != 0))
            return false;
        const std::size_t stored = static_cast<std::size_t>(keyLength - e.dup - e.trail);
        if (stored > room)
            return false;
        room -= stored;
    }
    return true;
}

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

} // namespace ktcdx
