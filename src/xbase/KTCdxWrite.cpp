// The writing side of the compound index: the key of a record for a tag, insertion and removal of
// key + record number in a tag's tree, the compact-leaf encoder, splits, shifts, root split and
// collapse, and the write-back of modified nodes at the end of every record operation.
//
// A record operation works on the path that an exact descent leaves in the tag's level cache: the
// nodes it changes there stay cached, marked modified, until the operation ends, and are then written
// deepest level first; nodes it creates, and neighbours it relinks, are written at once. A reader on
// another workstation notices the change through the counter that goes up before the first key
// change, and through the consistency checks of its descent.

#include "KTCdx.h"

#include "KTCdxNode.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "KtFile.h"
#include "SystemErrors.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <limits>
#include <vector>

using namespace ktcdx;

namespace {

// Tables are written from any thread: the counters are shared by all of them.
struct AtomicWriteStats {
    std::atomic<std::uint64_t> InPlaceInserts{0};
    std::atomic<std::uint64_t> Reencodes{0};
    std::atomic<std::uint64_t> Widenings{0};
    std::atomic<std::uint64_t> Splits{0};
    std::atomic<std::uint64_t> MultiSplits{0};
    std::atomic<std::uint64_t> Shifts{0};
    std::atomic<std::uint64_t> RootSplits{0};
    std::atomic<std::uint64_t> RootCollapses{0};
    std::atomic<std::uint64_t> GrowingRemovals{0};
    std::atomic<std::uint64_t> FreedNodes{0};
};
AtomicWriteStats g_stats;

using kt::fail;

int trailingBlanks(const unsigned char* key, int keyLength)
{
    int t = 0;
    while (t < keyLength && key[keyLength - 1 - t] == ' ')
        ++t;
    return t;
}

int commonPrefix(const unsigned char* a, const unsigned char* b, int length)
{
    int n = 0;
    while (n < length && a[n] == b[n])
        ++n;
    return n;
}

// Entries of one node, decoded: key, record number big-endian, then the child's offset big-endian
// (interior) or the record number again (leaf), as the read side lays them out.
class EntryList {
public:
    explicit EntryList(int keyLength)
        : m_keyLength(keyLength), m_size(static_cast<std::size_t>(keyLength) + 8)
    {
    }
    [[nodiscard]] int count() const { return static_cast<int>(m_bytes.size() / m_size); }
    [[nodiscard]] std::size_t entrySize() const { return m_size; }
    [[nodiscard]] unsigned char* at(int i) { return m_bytes.data() + static_cast<std::size_t>(i) * m_size; }
    [[nodiscard]] const unsigned char* at(int i) const
    {
        return m_bytes.data() + static_cast<std::size_t>(i) * m_size;
    }
    [[nodiscard]] std::uint32_t recNo(int i) const { return be32(at(i) + m_keyLength); }
    [[nodiscard]] std::uint32_t child(int i) const { return be32(at(i) + m_keyLength + 4); }
    void insert(int i, const unsigned char* entry)
    {
        m_bytes.insert(m_bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * m_size), entry,
                       entry + m_size);
    }
    void erase(int i)
    {
        const auto first = m_bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * m_size);
        m_bytes.erase(first, first + static_cast<std::ptrdiff_t>(m_size));
    }
    void append(const unsigned char* entry) { m_bytes.insert(m_bytes.end(), entry, entry + m_size); }
    void appendRange(const EntryList& from, int first, int count)
    {
        m_bytes.insert(m_bytes.end(), from.at(first), from.at(first) + static_cast<std::size_t>(count) * m_size);
    }
    void assign(const unsigned char* entries, int count)
    {
        m_bytes.assign(entries, entries + static_cast<std::size_t>(count) * m_size);
    }

private:
    int m_keyLength;
    std::size_t m_size;
    std::vector<unsigned char> m_bytes;
};

// How many entries from `first` (at most `limit`) one compact leaf holds, each leaf encoded with the
// parameters of the entries it gets.
int leafFit(const EntryList& entries, int first, int limit, int keyLength)
{
    std::uint32_t maxRecNo = 0;
    LeafLayout layout = leafLayoutFor(keyLength, 0);
    std::size_t stored = 0;
    for (int m = 0; m < limit; ++m) {
        const unsigned char* key = entries.at(first + m);
        const std::uint32_t recNo = entries.recNo(first + m);
        if (recNo > maxRecNo) {
            maxRecNo = recNo;
            if (recNo > layout.recMask)
                layout = leafLayoutFor(keyLength, maxRecNo);
        }
        const int t = trailingBlanks(key, keyLength);
        const int d = m == 0 ? 0 : std::min(commonPrefix(entries.at(first + m - 1), key, keyLength), keyLength - t);
        stored += static_cast<std::size_t>(keyLength - d - t);
        if (static_cast<std::size_t>(m + 1) * layout.entryBytes + stored > leafArea)
            return m;
    }
    return limit;
}

// Encodes entries [first, first + count) into the leaf `node` with fresh parameters: bytes 2-3 and
// 12-511. The caller has checked that they fit.
void encodeLeaf(unsigned char* node, const EntryList& entries, int first, int count, int keyLength)
{
    std::uint32_t maxRecNo = 0;
    for (int i = 0; i < count; ++i)
        maxRecNo = std::max(maxRecNo, entries.recNo(first + i));
    LeafLayout layout = leafLayoutFor(keyLength, maxRecNo);
    std::memset(node + entriesOffset, 0, nodeSize - entriesOffset);
    std::size_t end = nodeSize;
    for (int i = 0; i < count; ++i) {
        const unsigned char* key = entries.at(first + i);
        const int t = trailingBlanks(key, keyLength);
        const int d = i == 0 ? 0 : std::min(commonPrefix(entries.at(first + i - 1), key, keyLength), keyLength - t);
        putLeafEntry(node, layout, i, LeafEntryInfo{entries.recNo(first + i), d, t});
        const std::size_t stored = static_cast<std::size_t>(keyLength - d - t);
        end -= stored;
        std::memcpy(node + end, key + d, stored);
    }
    const std::size_t used = static_cast<std::size_t>(count) * layout.entryBytes + (nodeSize - end);
    assert(used <= leafArea);
    layout.freeBytes = static_cast<std::uint16_t>(leafArea - used);
    unsigned char* h = node + entriesOffset;
    putLe16(h, layout.freeBytes);
    putLe32(h + 2, layout.recMask);
    h[6] = layout.dupMask;
    h[7] = layout.trailMask;
    h[8] = layout.recBits;
    h[9] = layout.dupBits;
    h[10] = layout.trailBits;
    h[11] = layout.entryBytes;
    putLe16(node + ndCount, static_cast<std::uint16_t>(count));
}

// A whole node: header and entries [first, first + count).
void fillNode(unsigned char* node, bool leaf, std::uint16_t attributes, std::int32_t left, std::int32_t right,
              const EntryList& entries, int first, int count, int keyLength)
{
    std::memset(node, 0, nodeSize);
    putLe16(node + ndAttributes, attributes);
    putLe32(node + ndLeft, static_cast<std::uint32_t>(left));
    putLe32(node + ndRight, static_cast<std::uint32_t>(right));
    if (leaf) {
        encodeLeaf(node, entries, first, count, keyLength);
        return;
    }
    putLe16(node + ndCount, static_cast<std::uint16_t>(count));
    std::memcpy(node + entriesOffset, entries.at(first), static_cast<std::size_t>(count) * entries.entrySize());
}

// The stored key bytes of a leaf that passed leafEntriesFit.
std::size_t storedBytes(const unsigned char* node, const LeafLayout& layout, int count, int keyLength)
{
    std::size_t stored = 0;
    for (int i = 0; i < count; ++i) {
        const LeafEntryInfo e = leafEntry(node, layout, i);
        stored += static_cast<std::size_t>(keyLength - e.dup - e.trail);
    }
    return stored;
}

// The key of a leaf before a position (nullptr when there is none) and where the stored bytes of the
// key at the position end.
struct LeafPrefix {
    unsigned char keys[2][maxKeyLength];
    const unsigned char* previous = nullptr;
    std::size_t end = nodeSize;

    void decode(const TKTBlock& b, int pos, int keyLength)
    {
        if (pos == 0)
            return;
        rebuildLeafKey(b.Node.data(), b.Layout, pos - 1, keyLength, keys[0], end);
        previous = keys[0];
    }
    // The buffer not holding `previous`.
    unsigned char* spare() { return previous == keys[0] ? keys[1] : keys[0]; }
};

enum class Operation { Insert, Remove };
enum class Side { Left, Right };

// One insertion or removal in one tag.
class TagWriter {
public:
    TagWriter(TKTDataFile& df, TKTTagFile& tag, Operation operation, const unsigned char* key, std::int32_t recNo)
        : m_df(df), m_tag(tag), m_kl(tag.KeyLength), m_es(static_cast<std::size_t>(tag.KeyLength) + 8),
          m_capacity(interiorCapacity(tag.KeyLength)), m_operation(operation)
    {
        // The key, its record number big-endian and the record number again: a decoded leaf entry.
        if (recNo < 1)
            fail("Parametro errato in SetKRO_Ri");
        std::memcpy(m_entry, key, static_cast<std::size_t>(m_kl));
        putBe32(m_entry + m_kl, static_cast<std::uint32_t>(recNo));
        putBe32(m_entry + m_kl + 4, static_cast<std::uint32_t>(recNo));
    }

    void add();
    void remove();

private:
    [[noreturn]] void corrupt() const
    {
        const char* sentence =
            m_operation == Operation::Insert ? "Tag corrotto durante inserimento." : "Tag corrotto in RemoveKeyTag.";
        fail(orv::syserr::withFile(sentence, m_df.Cdx->path(), "tag \"" + m_tag.Name + "\""));
    }
    TKTBlock& level(int l) { return m_tag.Levels[static_cast<std::size_t>(l)]; }
    [[nodiscard]] std::size_t keyRecLength() const { return static_cast<std::size_t>(m_kl) + 4; }
    unsigned char* interiorEntry(TKTBlock& b, int i)
    {
        return b.Node.data() + entriesOffset + static_cast<std::size_t>(i) * m_es;
    }

    int descend();
    void rebuildPathToLast();
    void touched(TKTBlock& b);
    void validateLeaf(TKTBlock& b);
    void decodeLeaf(const TKTBlock& b, EntryList& out) const;
    void lastKeyOf(TKTBlock& b, unsigned char* out);
    void readSibling(std::int32_t offset, bool leaf, TKTBlock& out);
    void writeDirect(std::int32_t offset, const unsigned char* node);
    std::int32_t allocateNodes(int count);
    void AggiustaBrother(std::int32_t offset, Side side, std::int32_t value);

    void AddPageKey(int l, int pos);
    bool InsertPageKeyLeaf(TKTBlock& b, int pos);
    void InsertPageKey(EntryList& entries);
    std::vector<int> partition(const EntryList& entries, bool leaf) const;
    void storeNode(int l, const EntryList& entries);
    void SplitPage(int l, const EntryList& entries, const std::vector<int>& groups);
    bool shiftIntoRight(int l, const EntryList& entries);
    void splitRoot(const EntryList& entries, bool leaf, std::vector<int> groups);
    void carryLastKey(int l, const unsigned char* knownLast);

    void RemovePageKey(int l, int pos);
    bool RemovePageKeyLeaf(TKTBlock& b, int pos, unsigned char* newLast);
    void pushFree(std::int32_t offset, unsigned char* node);
    void freeNode(TKTBlock& b);
    void backtrackLastKey(int l, const unsigned char* newLast);
    void collapseRoot();
    void flushAndForget();

    TKTDataFile& m_df;
    TKTTagFile& m_tag;
    int m_kl;
    std::size_t m_es;
    int m_capacity;
    Operation m_operation;
    unsigned char m_entry[maxKeyLength + 8];
};

// The node's image changed in the cache: what was decoded from it is stale, and it must be written.
void TagWriter::touched(TKTBlock& b)
{
    const unsigned char* n = b.Node.data();
    b.Leaf = (le16(n + ndAttributes) & attrLeaf) != 0;
    b.Count = le16(n + ndCount);
    if (b.Leaf)
        (void)readLeafLayout(n, b.Layout);
    b.Entries = nullptr;
    b.EntriesChecked = false;
    b.Decoded = 0;
    b.NodeState = TKTBlock::State::Valid;
    b.Modified = true;
    m_tag.InteriorNodes.erase(b.Offset);
}

void TagWriter::validateLeaf(TKTBlock& b)
{
    if (!leafEntriesFit(b.Node.data(), b.Layout, b.Count, m_kl))
        corrupt();
}

void TagWriter::decodeLeaf(const TKTBlock& b, EntryList& out) const
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(b.Count) * m_es);
    std::size_t end = nodeSize;
    for (int i = 0; i < b.Count; ++i) {
        unsigned char* e = bytes.data() + static_cast<std::size_t>(i) * m_es;
        decodeLeafKey(b.Node.data(), b.Layout, i, m_kl, i > 0 ? e - m_es : nullptr, e, end);
        const std::uint32_t recNo = leafEntry(b.Node.data(), b.Layout, i).recNo;
        putBe32(e + m_kl, recNo);
        putBe32(e + m_kl + 4, recNo);
    }
    out.assign(bytes.data(), b.Count);
}

// Key + record number (key length + 4 bytes) of the node's last entry.
void TagWriter::lastKeyOf(TKTBlock& b, unsigned char* out)
{
    assert(b.Count > 0);
    if (!b.Leaf) {
        std::memcpy(out, interiorEntry(b, b.Count - 1), keyRecLength());
        return;
    }
    std::size_t begin = 0;
    rebuildLeafKey(b.Node.data(), b.Layout, b.Count - 1, m_kl, out, begin);
    putBe32(out + m_kl, leafEntry(b.Node.data(), b.Layout, b.Count - 1).recNo);
}

void TagWriter::readSibling(std::int32_t offset, bool leaf, TKTBlock& out)
{
    KTCDXReadNode(m_df, m_tag, offset, out);
    if (out.NodeState != TKTBlock::State::Valid || out.Leaf != leaf)
        corrupt();
}

// Writes a node outside the path at once. A sibling link of a damaged tree may lead back into the
// path, whose cached image would later overwrite this one: that is a corrupt tag.
void TagWriter::writeDirect(std::int32_t offset, const unsigned char* node)
{
    for (int l = 0; l < m_tag.LevelsInUse; ++l)
        if (level(l).Offset == offset && level(l).NodeState != TKTBlock::State::Empty)
            corrupt();
    KTCDXWriteNode(m_df, m_tag, offset, node);
}

// Room for `count` new nodes at the end of the file; the offset of the first.
std::int32_t TagWriter::allocateNodes(int count)
{
    const std::uint64_t size = m_df.Cdx->size();
    const std::uint64_t first = (size + nodeSize - 1) / nodeSize * nodeSize;
    if (first + std::uint64_t{nodeSize} * static_cast<std::uint64_t>(count)
        > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw EKTException("Dimensione del file indice \"" + m_df.Path + ".CDX\" oltre il limite consentito.");
    return static_cast<std::int32_t>(first);
}

// Points the left or right sibling link of the node at `offset` to `value`.
void TagWriter::AggiustaBrother(std::int32_t offset, Side side, std::int32_t value)
{
    TKTBlock b;
    KTCDXReadNode(m_df, m_tag, offset, b);
    if (b.NodeState != TKTBlock::State::Valid)
        corrupt();
    switch (side) {
    case Side::Left:
        putLe32(b.Node.data() + ndLeft, static_cast<std::uint32_t>(value));
        break;
    case Side::Right:
        putLe32(b.Node.data() + ndRight, static_cast<std::uint32_t>(value));
        break;
    default:
        fail("Parametro errato in AggiustaBrother.");
    }
    writeDirect(offset, b.Node.data());
}

int TagWriter::descend()
{
    TKTSeekRequest request;
    request.SeekMode = TKTSeekRequest::Mode::Exact;
    request.Key = std::string_view(reinterpret_cast<const char*>(m_entry), keyRecLength());
    std::int32_t recNo = 0;
    return KTCDXSeekLow(m_df, m_tag, request, recNo);
}

void TagWriter::flushAndForget()
{
    KTCDXWriteModified(m_df, m_tag);
    KTCDXForgetBlocks(m_tag);
}

// ---------------------------------------------------------------------------------------------------
// Insertion

void TagWriter::add()
{
    const int result = descend();
    int leafLevel = 0;
    switch (result) {
    case 0:
        fail("Chiave da inserire già presente durante inserimento.");
    case 2:
        leafLevel = m_tag.LevelsInUse - 1;
        break;
    case 3:
        rebuildPathToLast();
        leafLevel = m_tag.LevelsInUse - 1;
        break;
    case ktSeekEmpty:
        // An empty root leaf; AddPageKey tells it from an empty node elsewhere.
        leafLevel = m_tag.LevelsInUse - 1;
        level(leafLevel).Pos = 0;
        break;
    default:
        corrupt();
    }
    AddPageKey(leafLevel, level(leafLevel).Pos);
}

// The key is greater than every key: the path follows the last entries from the root down to the end
// of the last leaf.
void TagWriter::rebuildPathToLast()
{
    int l = 0;
    for (;;) {
        TKTBlock& b = level(l);
        if (b.NodeState != TKTBlock::State::Valid)
            corrupt();
        if (b.Leaf)
            break;
        if (l == 0 && b.Count < 2)
            fail("Numero di chiavi errato su radice non foglia in AddKeyTag.");
        if (l + 1 >= maxDepth)
            corrupt();
        b.Pos = b.Count - 1;
        const auto child = static_cast<std::int32_t>(be32(interiorEntry(b, b.Pos) + m_kl + 4));
        TKTBlock& next = KTLeggiBloccoCDX(m_df, m_tag, l + 1, child, b.Pos);
        if (next.NodeState != TKTBlock::State::Valid || next.Count == 0)
            corrupt();
        ++l;
    }
    TKTBlock& leaf = level(l);
    leaf.Pos = leaf.Count;
    if (leaf.Count > 0) {
        validateLeaf(leaf);
        unsigned char last[maxKeyLength + 4];
        lastKeyOf(leaf, last);
        if (std::memcmp(last, m_entry, keyRecLength()) >= 0)
            fail("Verifica di IndKey fallita.");
    }
}

void TagWriter::AddPageKey(int l, int pos)
{
    TKTBlock& b = level(l);
    if (!b.Leaf)
        fail("Tipo di pagina non valida in AddPageKey.");
    EntryList entries(m_kl);
    if (b.Count == 0) {
        if (l != 0)
            fail("Tag corrotto in AddPageKey.");
        entries.append(m_entry);
        storeNode(l, entries);
        return;
    }
    validateLeaf(b);
    const int count = b.Count;
    if (InsertPageKeyLeaf(b, pos)) {
        ++g_stats.InPlaceInserts;
        touched(b);
        if (pos == count)
            carryLastKey(l, m_entry);
        return;
    }
    ++g_stats.Reencodes;
    decodeLeaf(b, entries);
    InsertPageKey(entries);
    storeNode(l, entries);
}

// Inserts the key at `pos` straight into the compact layout, keeping its parameters: the new key's
// duplicate count is taken against its predecessor and the next key's against the new one. Declines
// when the record number or a count does not fit the parameters or the free bytes are too few.
bool TagWriter::InsertPageKeyLeaf(TKTBlock& b, int pos)
{
    const LeafLayout& layout = b.Layout;
    const unsigned char* node = b.Node.data();
    const int count = b.Count;
    const std::uint32_t recNo = be32(m_entry + m_kl);
    if (recNo > layout.recMask) {
        ++g_stats.Widenings;
        return false;
    }
    LeafPrefix before;
    before.decode(b, pos, m_kl);
    const unsigned char* previous = before.previous;
    std::size_t end = before.end;
    const std::size_t endAtPos = end;
    const int t = trailingBlanks(m_entry, m_kl);
    const int d = pos == 0 ? 0 : std::min(commonPrefix(previous, m_entry, m_kl), m_kl - t);
    if (!leafEntryHolds(layout, recNo, d, t))
        return false;
    const int stored = m_kl - d - t;

    LeafEntryInfo next{};
    int nextStored = 0;
    int nextDup = 0;
    if (pos < count) {
        next = leafEntry(node, layout, pos);
        unsigned char* out = before.spare();
        decodeLeafKey(node, layout, pos, m_kl, previous, out, end);
        nextStored = m_kl - next.dup - next.trail;
        nextDup = std::min(commonPrefix(m_entry, out, m_kl), m_kl - next.trail);
        if (nextDup < next.dup || !leafEntryHolds(layout, next.recNo, nextDup, next.trail))
            return false;
    }
    const int gained = nextDup - next.dup; // bytes of the next key the new one now holds for it
    const std::size_t totalStored = storedBytes(node, layout, count, m_kl);
    const auto used = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(count) * layout.entryBytes + totalStored);
    const std::ptrdiff_t room = static_cast<std::ptrdiff_t>(leafArea) - used;
    const std::ptrdiff_t needed = layout.entryBytes + stored - gained;
    if (needed > room)
        return false;

    std::array<unsigned char, nodeSize> out{};
    std::memcpy(out.data(), node, leafAreaOffset);
    const std::size_t eb = layout.entryBytes;
    const std::size_t p = static_cast<std::size_t>(pos);
    std::memcpy(out.data() + leafAreaOffset, node + leafAreaOffset, p * eb);
    putLeafEntry(out.data(), layout, pos, LeafEntryInfo{recNo, d, t});
    // Stored bytes: those of the keys before stay; the new key's end where they begin; the next key
    // keeps the tail of its bytes; the keys after it follow unchanged.
    const std::size_t low = nodeSize - totalStored;
    std::memcpy(out.data() + endAtPos, node + endAtPos, nodeSize - endAtPos);
    std::size_t at = endAtPos - static_cast<std::size_t>(stored);
    std::memcpy(out.data() + at, m_entry + d, static_cast<std::size_t>(stored));
    if (pos < count) {
        putLeafEntry(out.data(), layout, pos + 1, LeafEntryInfo{next.recNo, nextDup, next.trail});
        std::memcpy(out.data() + leafAreaOffset + (p + 2) * eb, node + leafAreaOffset + (p + 1) * eb,
                    static_cast<std::size_t>(count - pos - 1) * eb);
        const std::size_t keep = static_cast<std::size_t>(nextStored - gained);
        at -= keep;
        std::memcpy(out.data() + at, node + endAtPos - keep, keep);
        const std::size_t restEnd = endAtPos - static_cast<std::size_t>(nextStored);
        const std::size_t rest = restEnd - low;
        at -= rest;
        std::memcpy(out.data() + at, node + low, rest);
    }
    putLe16(out.data() + ndCount, static_cast<std::uint16_t>(count + 1));
    putLe16(out.data() + entriesOffset, static_cast<std::uint16_t>(room - needed));
    b.Node = out;
    return true;
}

void TagWriter::InsertPageKey(EntryList& entries)
{
    const std::size_t length = keyRecLength();
    int low = 0;
    int high = entries.count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (std::memcmp(entries.at(mid), m_entry, length) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < entries.count() && std::memcmp(entries.at(low), m_entry, length) == 0)
        fail("Chiave già presente in InsertPageKey.");
    entries.insert(low, m_entry);
}

// How the entries spread over nodes: the first node keeps the first half (rounded up), as many as fit;
// every next node takes as many as fit.
std::vector<int> TagWriter::partition(const EntryList& entries, bool leaf) const
{
    const auto fit = [&](int first, int limit) {
        return leaf ? leafFit(entries, first, limit, m_kl) : std::min(limit, m_capacity);
    };
    const int n = entries.count();
    if (fit(0, n) == n)
        return {n};
    std::vector<int> groups{fit(0, (n + 1) / 2)};
    for (int i = groups.front(); i < n; i += groups.back()) {
        groups.push_back(fit(i, n - i));
        if (groups.back() <= 0)
            break;
    }
    if (std::any_of(groups.begin(), groups.end(), [](int g) { return g <= 0; }))
        fail("Split multiplo incorretto in SplitPage.");
    return groups;
}

// `entries` become the whole content of the node at level `l` of the path: in place when they fit,
// else split; the change is carried to the levels above.
void TagWriter::storeNode(int l, const EntryList& entries)
{
    TKTBlock& b = level(l);
    const bool leaf = b.Leaf;
    const std::vector<int> groups = partition(entries, leaf);
    if (groups.size() == 1) {
        unsigned char* n = b.Node.data();
        fillNode(n, leaf, le16(n + ndAttributes), signed32(n + ndLeft), signed32(n + ndRight), entries, 0,
                 entries.count(), m_kl);
        touched(b);
        carryLastKey(l, nullptr);
        return;
    }
    if (l == 0) {
        splitRoot(entries, leaf, groups);
        return;
    }
    if (!leaf && shiftIntoRight(l, entries))
        return;
    SplitPage(l, entries, groups);
}

// The node keeps the first group; the others go to new nodes at the end of the file, linked between it
// and its old right neighbour; the parent gets the node's new last key and an entry per new node.
void TagWriter::SplitPage(int l, const EntryList& entries, const std::vector<int>& groups)
{
    TKTBlock& b = level(l);
    const bool leaf = b.Leaf;
    const int newNodes = static_cast<int>(groups.size()) - 1;
    const std::int32_t first = allocateNodes(newNodes);
    const auto offsetOf = [&](int j) { return first + static_cast<std::int32_t>(nodeSize) * j; };
    unsigned char* n = b.Node.data();
    const std::int32_t oldRight = signed32(n + ndRight);

    std::array<unsigned char, nodeSize> image;
    int at = groups.front();
    for (int j = 0; j < newNodes; ++j) {
        const std::int32_t left = j == 0 ? b.Offset : offsetOf(j - 1);
        const std::int32_t right = j + 1 == newNodes ? oldRight : offsetOf(j + 1);
        fillNode(image.data(), leaf, leaf ? attrLeaf : 0, left, right, entries, at, groups[static_cast<std::size_t>(j) + 1],
                 m_kl);
        KTCDXWriteNode(m_df, m_tag, offsetOf(j), image.data());
        at += groups[static_cast<std::size_t>(j) + 1];
    }
    if (oldRight != noSibling)
        AggiustaBrother(oldRight, Side::Left, offsetOf(newNodes - 1));
    fillNode(n, leaf, le16(n + ndAttributes), signed32(n + ndLeft), offsetOf(0), entries, 0, groups.front(), m_kl);
    touched(b);
    ++g_stats.Splits;
    if (newNodes > 1)
        ++g_stats.MultiSplits;

    TKTBlock& parent = level(l - 1);
    const int index = b.ParentEntry;
    if (index < 0 || index >= parent.Count
        || be32(interiorEntry(parent, index) + m_kl + 4) != static_cast<std::uint32_t>(b.Offset))
        corrupt();
    EntryList parentEntries(m_kl);
    parentEntries.assign(parent.Node.data() + entriesOffset, parent.Count);
    std::memcpy(parentEntries.at(index), entries.at(groups.front() - 1), keyRecLength());
    at = groups.front();
    unsigned char entry[maxKeyLength + 8];
    for (int j = 0; j < newNodes; ++j) {
        at += groups[static_cast<std::size_t>(j) + 1];
        std::memcpy(entry, entries.at(at - 1), keyRecLength());
        putBe32(entry + m_kl + 4, static_cast<std::uint32_t>(offsetOf(j)));
        parentEntries.insert(index + 1 + j, entry);
    }
    storeNode(l - 1, parentEntries);
}

// An interior node with too many entries hands its last ones to its right sibling when the two hold
// them all; the sibling keeps its last key, so only this node's parent entry changes.
bool TagWriter::shiftIntoRight(int l, const EntryList& entries)
{
    TKTBlock& b = level(l);
    const std::int32_t right = signed32(b.Node.data() + ndRight);
    if (right == noSibling)
        return false;
    TKTBlock sibling;
    readSibling(right, false, sibling);
    const int total = entries.count() + sibling.Count;
    if (total > 2 * m_capacity)
        return false;
    const int keep = (total + 1) / 2;
    EntryList moved(m_kl);
    moved.appendRange(entries, keep, entries.count() - keep);
    EntryList siblingEntries(m_kl);
    siblingEntries.assign(sibling.Node.data() + entriesOffset, sibling.Count);
    moved.appendRange(siblingEntries, 0, siblingEntries.count());
    unsigned char* s = sibling.Node.data();
    fillNode(s, false, le16(s + ndAttributes), signed32(s + ndLeft), signed32(s + ndRight), moved, 0, moved.count(),
             m_kl);
    writeDirect(right, s);
    unsigned char* n = b.Node.data();
    fillNode(n, false, le16(n + ndAttributes), signed32(n + ndLeft), right, entries, 0, keep, m_kl);
    touched(b);
    ++g_stats.Shifts;
    carryLastKey(l, nullptr);
    return true;
}

// The root's content moves into new nodes at the end of the file; the root, at its offset, becomes an
// interior node over them, with more interior levels between when one node cannot hold their entries.
void TagWriter::splitRoot(const EntryList& entries, bool leaf, std::vector<int> groups)
{
    EntryList level0(m_kl);
    level0.appendRange(entries, 0, entries.count());
    bool leafLevel = leaf;
    std::array<unsigned char, nodeSize> image;
    unsigned char entry[maxKeyLength + 8];
    for (;;) {
        const int count = static_cast<int>(groups.size());
        if (count < 2)
            fail("Errore nello splitting della radice.");
        const std::int32_t first = allocateNodes(count);
        const auto offsetOf = [&](int j) { return first + static_cast<std::int32_t>(nodeSize) * j; };
        EntryList parents(m_kl);
        int at = 0;
        for (int j = 0; j < count; ++j) {
            const int size = groups[static_cast<std::size_t>(j)];
            fillNode(image.data(), leafLevel, leafLevel ? attrLeaf : 0, j == 0 ? noSibling : offsetOf(j - 1),
                     j + 1 == count ? noSibling : offsetOf(j + 1), level0, at, size, m_kl);
            KTCDXWriteNode(m_df, m_tag, offsetOf(j), image.data());
            at += size;
            std::memcpy(entry, level0.at(at - 1), keyRecLength());
            putBe32(entry + m_kl + 4, static_cast<std::uint32_t>(offsetOf(j)));
            parents.append(entry);
        }
        level0 = std::move(parents);
        leafLevel = false;
        if (level0.count() <= m_capacity)
            break;
        groups = partition(level0, false);
    }
    TKTBlock& root = level(0);
    fillNode(root.Node.data(), false, attrRoot, noSibling, noSibling, level0, 0, level0.count(), m_kl);
    touched(root);
    ++g_stats.RootSplits;
    // The levels below the root are not those the cache holds any more.
    flushAndForget();
}

// After the node at level `l` changed, each parent entry for it gets its last key, up the tree while the
// changed entry is the last of its node. `knownLast`, when given, is the node's last key + record.
void TagWriter::carryLastKey(int l, const unsigned char* knownLast)
{
    unsigned char last[maxKeyLength + 4];
    for (; l > 0; --l) {
        TKTBlock& child = level(l);
        TKTBlock& parent = level(l - 1);
        const int index = child.ParentEntry;
        if (index < 0 || index >= parent.Count
            || be32(interiorEntry(parent, index) + m_kl + 4) != static_cast<std::uint32_t>(child.Offset))
            corrupt();
        if (knownLast) {
            std::memcpy(last, knownLast, keyRecLength());
            knownLast = nullptr;
        } else {
            lastKeyOf(child, last);
        }
        unsigned char* entry = interiorEntry(parent, index);
        if (std::memcmp(entry, last, keyRecLength()) == 0)
            return;
        std::memcpy(entry, last, keyRecLength());
        touched(parent);
        if (index != parent.Count - 1)
            return;
    }
}

// ---------------------------------------------------------------------------------------------------
// Removal

void TagWriter::remove()
{
    if (descend() != 0)
        fail("Tag corrotto in RemoveKeyTag.");
    const int leafLevel = m_tag.LevelsInUse - 1;
    RemovePageKey(leafLevel, level(leafLevel).Pos);
}

void TagWriter::RemovePageKey(int l, int pos)
{
    for (;;) {
        TKTBlock& b = level(l);
        const int count = b.Count;
        if (b.Leaf) {
            validateLeaf(b);
            if (count > 1) {
                unsigned char newLast[maxKeyLength + 4];
                if (RemovePageKeyLeaf(b, pos, newLast)) {
                    touched(b);
                    if (pos == count - 1)
                        backtrackLastKey(l, newLast);
                    return;
                }
                // Only a key before the last grows the leaf: its last key stays, and a split takes the
                // new nodes into the parent as an insertion does.
                ++g_stats.GrowingRemovals;
                EntryList entries(m_kl);
                decodeLeaf(b, entries);
                entries.erase(pos);
                storeNode(l, entries);
                return;
            }
            if (count != 1 || pos != 0)
                fail("Tag corrotto in RemovePageKey.");
            if (l == 0) {
                // The root stays, as an empty leaf.
                unsigned char* n = b.Node.data();
                fillNode(n, true, le16(n + ndAttributes), signed32(n + ndLeft), signed32(n + ndRight),
                         EntryList(m_kl), 0, 0, m_kl);
                touched(b);
                return;
            }
        } else if (count > 1 || l == 0) {
            if (count <= 1)
                fail("Tag corrotto in RemovePageKey - Radice.");
            unsigned char* n = b.Node.data();
            std::memmove(interiorEntry(b, pos), interiorEntry(b, pos + 1),
                         static_cast<std::size_t>(count - pos - 1) * m_es);
            std::memset(interiorEntry(b, count - 1), 0, m_es);
            putLe16(n + ndCount, static_cast<std::uint16_t>(count - 1));
            touched(b);
            if (l == 0) {
                if (count - 1 == 1)
                    collapseRoot();
                return;
            }
            if (pos == count - 1)
                backtrackLastKey(l, interiorEntry(b, count - 2));
            return;
        }
        // The node is left empty: it goes to the free list and the removal goes on in its parent.
        freeNode(b);
        if (l == 0)
            fail("Blocco errato in RemovePageKey.");
        const std::int32_t child = b.Offset;
        pos = b.ParentEntry;
        --l;
        TKTBlock& parent = level(l);
        if (pos < 0 || pos >= parent.Count || parent.Leaf
            || std::memcmp(interiorEntry(parent, pos), m_entry, keyRecLength()) != 0
            || be32(interiorEntry(parent, pos) + m_kl + 4) != static_cast<std::uint32_t>(child))
            fail("Tag corrotto in RemovePageKey.");
    }
}

// Removes key `pos` of a leaf with more than one key in place: the next key takes over the bytes it
// shared with the removed one and its duplicate count is taken against its new predecessor. The
// leaf's new last key goes to `newLast` when the removed key was the last. False, with the leaf
// unchanged, when the next key grows more than the removal frees.
bool TagWriter::RemovePageKeyLeaf(TKTBlock& b, int pos, unsigned char* newLast)
{
    const LeafLayout& layout = b.Layout;
    const unsigned char* node = b.Node.data();
    const int count = b.Count;
    LeafPrefix before;
    before.decode(b, pos, m_kl);
    const unsigned char* previous = before.previous;
    std::size_t end = before.end;
    const std::size_t endAtPos = end;
    unsigned char* removedKey = before.spare();
    decodeLeafKey(node, layout, pos, m_kl, previous, removedKey, end);
    const std::size_t removedStored = endAtPos - end;
    const std::size_t totalStored = storedBytes(node, layout, count, m_kl);
    const std::size_t low = nodeSize - totalStored;

    std::array<unsigned char, nodeSize> out{};
    std::memcpy(out.data(), node, leafAreaOffset);
    const std::size_t eb = layout.entryBytes;
    const std::size_t p = static_cast<std::size_t>(pos);
    std::memcpy(out.data() + leafAreaOffset, node + leafAreaOffset, p * eb);
    std::memcpy(out.data() + endAtPos, node + endAtPos, nodeSize - endAtPos);
    std::size_t newStored = totalStored - removedStored;
    if (pos + 1 < count) {
        const LeafEntryInfo next = leafEntry(node, layout, pos + 1);
        unsigned char nextKey[maxKeyLength];
        decodeLeafKey(node, layout, pos + 1, m_kl, removedKey, nextKey, end);
        const int nextStored = m_kl - next.dup - next.trail;
        const int dup = pos == 0 ? 0 : std::min(commonPrefix(previous, nextKey, m_kl), m_kl - next.trail);
        const int translated = next.dup - dup;
        if (translated < 0)
            fail("TranslBytes negativo in RemovePageKeyLeaf.");
        newStored += static_cast<std::size_t>(translated);
        // The bytes the next key took over may include the removed key's trailing blanks, which it
        // never stored: the leaf can grow past its room.
        if (newStored + static_cast<std::size_t>(count - 1) * eb > leafArea)
            return false;
        putLeafEntry(out.data(), layout, pos, LeafEntryInfo{next.recNo, dup, next.trail});
        std::memcpy(out.data() + leafAreaOffset + (p + 1) * eb, node + leafAreaOffset + (p + 2) * eb,
                    static_cast<std::size_t>(count - pos - 2) * eb);
        const std::size_t kept = static_cast<std::size_t>(nextStored + translated);
        std::size_t at = endAtPos - kept;
        std::memcpy(out.data() + at, nextKey + dup, kept);
        const std::size_t restEnd = end;
        const std::size_t rest = restEnd - low;
        at -= rest;
        std::memcpy(out.data() + at, node + low, rest);
    } else {
        assert(pos > 0);
        std::memcpy(newLast, previous, static_cast<std::size_t>(m_kl));
        putBe32(newLast + m_kl, leafEntry(node, layout, pos - 1).recNo);
    }
    putLe16(out.data() + ndCount, static_cast<std::uint16_t>(count - 1));
    putLe16(out.data() + entriesOffset,
            static_cast<std::uint16_t>(leafArea - newStored - static_cast<std::size_t>(count - 1) * eb));
    b.Node = out;
    return true;
}

// Chains the node image `node` at `offset` in front of the free list. The head is kept in the data
// file while the table lock is held and written at unlock; an exclusive file is never locked nor
// unlocked, so there the head is read and written here.
void TagWriter::pushFree(std::int32_t offset, unsigned char* node)
{
    unsigned char head[4];
    if (m_df.Exclusive) {
        m_df.Cdx->readAt(hdrFreeList, head, sizeof head);
        m_df.FreeList = signed32(head);
    }
    putLe32(node, static_cast<std::uint32_t>(m_df.FreeList));
    putLe32(node + ndLeft, static_cast<std::uint32_t>(freeNodeMark));
    m_df.FreeList = offset;
    m_df.FreeListChanged = true;
    if (m_df.Exclusive) {
        putLe32(head, static_cast<std::uint32_t>(offset));
        m_df.Cdx->writeAt(hdrFreeList, head, sizeof head);
        m_df.FreeListChanged = false;
    }
    ++g_stats.FreedNodes;
}

// Puts a node that became empty on the free list and links its neighbours to each other.
void TagWriter::freeNode(TKTBlock& b)
{
    unsigned char* n = b.Node.data();
    const std::int32_t left = signed32(n + ndLeft);
    const std::int32_t right = signed32(n + ndRight);
    pushFree(b.Offset, n);
    b.Modified = true;
    b.NodeState = TKTBlock::State::Free;
    m_tag.InteriorNodes.erase(b.Offset);
    if (left != noSibling)
        AggiustaBrother(left, Side::Right, right);
    if (right != noSibling)
        AggiustaBrother(right, Side::Left, left);
}

// The removed key was the last of the node at level `l`: the parent entries that held it get the
// node's new last key, up the tree while the changed entry is the last of its node.
void TagWriter::backtrackLastKey(int l, const unsigned char* newLast)
{
    unsigned char last[maxKeyLength + 4];
    std::memcpy(last, newLast, keyRecLength());
    for (; l > 0; --l) {
        TKTBlock& child = level(l);
        TKTBlock& parent = level(l - 1);
        const int index = child.ParentEntry;
        if (index < 0 || index >= parent.Count)
            fail("Errore di backtracking ultima chiave in RemovePageKey.");
        unsigned char* entry = interiorEntry(parent, index);
        if (std::memcmp(entry, m_entry, keyRecLength()) != 0)
            fail("Errore di backtracking ultima chiave in RemovePageKey.");
        std::memcpy(entry, last, keyRecLength());
        touched(parent);
        if (index != parent.Count - 1)
            return;
    }
}

// A root interior node with one entry takes its child's content, and the child goes to the free list;
// again while the root is an interior node with one entry.
void TagWriter::collapseRoot()
{
    TKTBlock& root = level(0);
    if (signed32(root.Node.data() + ndLeft) != noSibling || signed32(root.Node.data() + ndRight) != noSibling)
        fail("Puntatori della pagina errati.");
    KTCDXWriteModified(m_df, m_tag);
    std::array<unsigned char, nodeSize> image = root.Node;
    const std::int32_t rootOffset = root.Offset;
    KTCDXForgetBlocks(m_tag);
    for (int depth = 0;; ++depth) {
        if (depth >= maxDepth)
            corrupt();
        const auto childOffset = static_cast<std::int32_t>(be32(image.data() + entriesOffset + m_kl + 4));
        TKTBlock child;
        KTCDXReadNode(m_df, m_tag, childOffset, child);
        if (child.NodeState != TKTBlock::State::Valid || childOffset == rootOffset)
            corrupt();
        image = child.Node;
        putLe16(image.data() + ndAttributes, static_cast<std::uint16_t>(le16(image.data() + ndAttributes) | attrRoot));
        if (signed32(image.data() + ndLeft) != noSibling || signed32(image.data() + ndRight) != noSibling)
            fail("Puntatori della pagina errati - 2.");
        KTCDXWriteNode(m_df, m_tag, rootOffset, image.data());
        pushFree(childOffset, child.Node.data());
        KTCDXWriteNode(m_df, m_tag, childOffset, child.Node.data());
        ++g_stats.RootCollapses;
        if (child.Leaf || child.Count > 1)
            return;
        if (child.Count == 0)
            fail("Tag corrotto in RemovePageKey - Radice.");
    }
}

// Raises the change counter of the compound header, once per record operation.
class CounterStep {
public:
    explicit CounterStep(TKTDataFile& df) : m_df(df) {}
    void beforeChange()
    {
        if (m_done)
            return;
        unsigned char bytes[4];
        m_df.Cdx->readAt(hdrCounter, bytes, sizeof bytes);
        const std::uint32_t value = le32(bytes) + 1;
        putLe32(bytes, value);
        m_df.Cdx->writeAt(hdrCounter, bytes, sizeof bytes);
        // Our caches follow our own writes: no reason to drop them at the next seek.
        m_df.CdxVersion = static_cast<std::int32_t>(value);
        m_done = true;
    }

private:
    TKTDataFile& m_df;
    bool m_done = false;
};

// Runs the key changes of one record operation and writes the modified nodes of every tag at its end.
// When a change fails, the nodes it modified in the caches are dropped unwritten: the index stays as
// the nodes already written make it.
template <typename Body>
void recordOperation(TKTDataFile& df, Body body)
{
    try {
        body();
        for (const auto& tag : df.Tags)
            KTCDXWriteModified(df, *tag);
    } catch (...) {
        for (const auto& tag : df.Tags)
            KTCDXForgetBlocks(*tag);
        throw;
    }
}

std::span<const unsigned char> recordImage(const TKTDataFile& df, const std::vector<unsigned char>& buffer)
{
    return std::span<const unsigned char>(buffer.data(), std::min<std::size_t>(buffer.size(), df.recordLength()));
}

} // namespace

// ---------------------------------------------------------------------------------------------------

TKTCdxWriteStats KTCDXWriteStats()
{
    TKTCdxWriteStats out;
    out.InPlaceInserts = g_stats.InPlaceInserts.load();
    out.Reencodes = g_stats.Reencodes.load();
    out.Widenings = g_stats.Widenings.load();
    out.Splits = g_stats.Splits.load();
    out.MultiSplits = g_stats.MultiSplits.load();
    out.Shifts = g_stats.Shifts.load();
    out.RootSplits = g_stats.RootSplits.load();
    out.RootCollapses = g_stats.RootCollapses.load();
    out.GrowingRemovals = g_stats.GrowingRemovals.load();
    out.FreedNodes = g_stats.FreedNodes.load();
    return out;
}

void KTCDXResetWriteStats()
{
    g_stats.InPlaceInserts = 0;
    g_stats.Reencodes = 0;
    g_stats.Widenings = 0;
    g_stats.Splits = 0;
    g_stats.MultiSplits = 0;
    g_stats.Shifts = 0;
    g_stats.RootSplits = 0;
    g_stats.RootCollapses = 0;
    g_stats.GrowingRemovals = 0;
    g_stats.FreedNodes = 0;
}

void KTCDXCheckWritable(const TKTDataFile& df)
{
    for (const auto& tag : df.Tags)
        if (!tag->Ascending)
            fail("Il tag \"" + tag->Name + "\" della tabella \"" + df.Path
                 + ".DBF\" è discendente: aggiornamento non gestito.");
}

bool KTCDXRecordKey(const TKTDataFile& df, const TKTTagFile& tag, std::span<const unsigned char> record,
                    unsigned char* key)
{
    AnsiString result;
    if (tag.ForCodeLength > 0) {
        KTEvalExpr(df.codePageMark(), record,
                   std::span<const unsigned char>(tag.ForCode.data(), static_cast<std::size_t>(tag.ForCodeLength)), result);
        if (result.empty() || result.front() != 'S')
            return false;
    }
    result.clear();
    if (tag.KeyCodeLength > 0)
        KTEvalExpr(df.codePageMark(), record,
                   std::span<const unsigned char>(tag.KeyCode.data(), static_cast<std::size_t>(tag.KeyCodeLength)), result);
    const std::size_t length = static_cast<std::size_t>(tag.KeyLength);
    const std::size_t n = std::min(result.size(), length);
    std::memcpy(key, result.data(), n);
    std::memset(key + n, 0, length - n);
    return true;
}

void AddKeyTag(TKTDataFile& df, TKTTagFile& tag, const unsigned char* key, std::int32_t recNo)
{
    TagWriter(df, tag, Operation::Insert, key, recNo).add();
}

void RemoveKeyTag(TKTDataFile& df, TKTTagFile& tag, const unsigned char* key, std::int32_t recNo)
{
    TagWriter(df, tag, Operation::Remove, key, recNo).remove();
}

void KTCDXAppendKeys(TKTTable& table)
{
    TKTDataFile& df = *table.DataFile;
    const auto record = recordImage(df, table.RecBuf);
    recordOperation(df, [&] {
        CounterStep counter(df);
        unsigned char key[maxKeyLength];
        for (const auto& tag : df.Tags) {
            if (!KTCDXRecordKey(df, *tag, record, key))
                continue;
            counter.beforeChange();
            AddKeyTag(df, *tag, key, table.RecNo);
        }
    });
}

void KTCDXUpdateKeys(TKTTable& table)
{
    TKTDataFile& df = *table.DataFile;
    const auto oldRecord = recordImage(df, df.OldRecBuf);
    const auto newRecord = recordImage(df, table.RecBuf);
    recordOperation(df, [&] {
        CounterStep counter(df);
        unsigned char oldKey[maxKeyLength];
        unsigned char newKey[maxKeyLength];
        for (const auto& tag : df.Tags) {
            const bool hadKey = KTCDXRecordKey(df, *tag, oldRecord, oldKey);
            const bool hasKey = KTCDXRecordKey(df, *tag, newRecord, newKey);
            // Keys are at most 240 bytes: the whole key is compared.
            if (hadKey == hasKey
                && (!hadKey || std::memcmp(oldKey, newKey, static_cast<std::size_t>(tag->KeyLength)) == 0))
                continue;
            counter.beforeChange();
            if (hadKey)
                RemoveKeyTag(df, *tag, oldKey, table.RecNo);
            if (hasKey)
                AddKeyTag(df, *tag, newKey, table.RecNo);
        }
    });
}
