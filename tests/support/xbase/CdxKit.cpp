/*
 * Builds compound index images in memory and checks such images for layout and order. buildCdx
 * reserves the file header and the directory node, appends a header and a tree for each tag, and
 * fills in headers and directory once the offsets they hold are known. Trees grow from the leaves
 * up: buildTree packs sorted keys with encodeLeaf, then adds interior levels until one root
 * remains. checkCdx goes the other way, from the file header through the directory to each tag's
 * tree, decoding with decodeNode instead of the encoder's routines. One set of used offsets runs
 * through all its tree walks, so a node shared by two trees is found.
 */
#include "CdxKit.h"

#include "TextChars.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

namespace xbtest {

namespace {

// All offsets are multiples of this size, since everything appended is one node or a header of two
// nodes.
constexpr std::size_t node = 512;
constexpr std::size_t header = 1024;
// What a leaf has for entries and key bytes: 512 less the 24 bytes of its fixed fields.
constexpr std::size_t area = 488;

// Bit widths of one packed leaf entry. The entry takes `bytes` bytes, and its bits may exceed the
// sum of the three widths.
struct LeafParams {
    int recBits;
    int dupBits;
    int trailBits;
    int bytes;
    std::uint32_t recMask;
};

// The result is wide enough for every count from 0 to `value` inclusive: 8 gives 4 bits, not 3,
// because a count can equal the whole key length. Zero gives 0.
int bitsOf(int value)
{
    int bits = 0;
    while (value >> bits)
        ++bits;
    return bits;
}

// The widths for the largest record number of a leaf: counts get as many bits as the key length
// needs; the record number starts in what is left of 3 bytes and grows a byte at a time.
LeafParams paramsFor(int keyLength, std::uint32_t maxRecNo)
{
    const int n = bitsOf(keyLength);
    // For key length 10 the counts take 4 bits each, which leaves 16 for the record number.
    LeafParams p{24 - 2 * n, n, n, 3, 0};
    p.recMask = (std::uint32_t{1} << p.recBits) - 1;
    // The floor of 4095 widens long keys even for small record numbers: length 240 leaves 8 bits,
    // so the entry grows to 4 bytes with 16. Record numbers must fit in 31 bits, the widest mask
    // this loop reaches.
    while (p.recMask < std::max<std::uint32_t>(maxRecNo, 4095)) {
        // With 24 or more bits in use the next step stops at 31 instead of adding 8. Key length 10
        // thus goes from 16 to 24 to 31 bits in 3, 4 and 5 bytes.
        if (p.recMask & (std::uint32_t{1} << 23)) {
            p.recMask = 0x7FFFFFFF;
            p.recBits = 31;
        } else {
            p.recMask = p.recMask * 256 + 255;
            p.recBits += 8;
        }
        ++p.bytes;
    }
    return p;
}

int trailingBlanks(const std::string& key)
{
    int t = 0;
    for (auto it = key.rbegin(); it != key.rend() && *it == ' '; ++it)
        ++t;
    return t;
}

// Duplicate and trailing counts of `key` after `previous` (nullptr for the first of a leaf).
std::pair<int, int> counts(const std::string* previous, const std::string& key)
{
    // Both keys must already have the same padded length, as the comparison indexes `previous` up
    // to this length.
    const int kl = static_cast<int>(key.size());
    const int t = trailingBlanks(key);
    int d = 0;
    if (previous)
        while (d < kl && (*previous)[static_cast<std::size_t>(d)] == key[static_cast<std::size_t>(d)])
            ++d;
    // Blanks win over duplicates, so no byte is counted twice. With length 10, "ABD" after "ABC",
    // both blank padded, gives 2 duplicates and 7 blanks, leaving one stored byte. A repeat of
    // "ABC" matches all 10 bytes but is cut to 3, and nothing is stored.
    return {std::min(d, kl - t), t};
}

// Unsigned byte order, as the index compares.
bool bytesLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// The record number breaks ties, so equal keys still have one definite order.
bool entryLess(const CdxKey& a, const CdxKey& b)
{
    if (a.key != b.key)
        return bytesLess(a.key, b.key);
    return a.recNo < b.recNo;
}

// Bytes a leaf would need, entries plus stored key bytes. It is computed over the whole list
// because one larger record number can widen the entries of all the keys before it.
std::size_t encodedSize(const std::vector<CdxKey>& keys, int keyLength, std::size_t& entryBytes)
{
    std::uint32_t maxRec = 0;
    for (const CdxKey& k : keys)
        maxRec = std::max(maxRec, k.recNo);
    const LeafParams p = paramsFor(keyLength, maxRec);
    entryBytes = static_cast<std::size_t>(p.bytes);
    std::size_t stored = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto [d, t] = counts(i ? &keys[i - 1].key : nullptr, keys[i].key);
        stored += static_cast<std::size_t>(keyLength - d - t);
    }
    return keys.size() * entryBytes + stored;
}

// The header's 1024 bytes must already exist in `out` and be zero: the terminators after the two
// texts are not written, only skipped. Both texts with their terminators have to fit in the second
// 512 bytes.
void putHeader(Bytes& out, std::size_t at, std::uint32_t root, std::int32_t freeList, std::uint32_t counter,
               int keyLength, unsigned char options, bool descending, const std::string& expression,
               const std::string& forExpression)
{
    putLe32(out, at, root);
    putLe32(out, at + 4, static_cast<std::uint32_t>(freeList));
    putLe32(out, at + 8, counter);
    putLe16(out, at + 12, static_cast<std::uint16_t>(keyLength));
    out[at + 14] = options;
    out[at + 15] = 1;
    putLe16(out, at + 502, descending ? 1 : 0);
    // The lengths count the terminator, so an empty FOR text is stored as 1. With option 0x80,
    // used for the directory, they stay zero.
    if (!(options & 0x80)) {
        putLe16(out, at + 506, static_cast<std::uint16_t>(forExpression.size() + 1));
        putLe16(out, at + 510, static_cast<std::uint16_t>(expression.size() + 1));
    }
    std::memcpy(out.data() + at + 512, expression.data(), expression.size());
    std::memcpy(out.data() + at + 512 + expression.size() + 1, forExpression.data(), forExpression.size());
}

void setSiblings(Bytes& out, const std::vector<std::uint32_t>& level)
{
    for (std::size_t i = 0; i < level.size(); ++i) {
        // 0xFFFFFFFF marks the missing neighbour at either end; a level of one node gets it on
        // both sides.
        putLe32(out, level[i] + 4, i == 0 ? 0xFFFFFFFF : level[i - 1]);
        putLe32(out, level[i] + 8, i + 1 == level.size() ? 0xFFFFFFFF : level[i + 1]);
    }
}

void grow(Bytes& out, std::size_t size)
{
    if (out.size() < size)
        out.resize(size, 0);
}

// Lays out one tree at the end of `out`; its level offsets go to `layout`.
void buildTree(Bytes& out, const CdxTagDef& def, CdxTagLayout& layout)
{
    const int kl = def.keyLength;
    std::vector<CdxKey> keys;
    for (const CdxKey& k : def.keys)
        keys.push_back({padKey(k.key, kl), k.recNo});
    // Sorting happens after padding, since cutting or filling a key can change its place.
    std::sort(keys.begin(), keys.end(), entryLess);
    // A descending tree is stored physically reversed, record numbers of equal keys included.
    if (def.descending)
        std::reverse(keys.begin(), keys.end());

    // Leaves: as many keys as fit (and as the cap allows).
    std::vector<std::vector<CdxKey>> leaves(1);
    for (const CdxKey& k : keys) {
        std::vector<CdxKey> trial = leaves.back();
        trial.push_back(k);
        std::size_t entryBytes = 0;
        const bool capped = def.leafKeys > 0 && trial.size() > static_cast<std::size_t>(def.leafKeys);
        // A leaf may fill the area exactly: two keys of 240 bytes with nothing to compress take 2
        // * (4 + 240) = 488. The test for an empty leaf keeps the first key from leaving an empty
        // leaf in front of it.
        if (!leaves.back().empty() && (capped || encodedSize(trial, kl, entryBytes) > area))
            leaves.push_back({k});
        else
            leaves.back() = std::move(trial);
    }
    // A single leaf is also the root, so it gets attribute 3 (leaf 2 plus root 1). A tag without
    // keys still gets this one leaf, as the list starts with an empty one.
    const bool single = leaves.size() == 1;
    std::vector<std::uint32_t> offsets;
    struct Entry {
        CdxKey last;
        std::uint32_t child;
    };
    std::vector<Entry> entries;
    for (const auto& leaf : leaves) {
        const auto at = static_cast<std::uint32_t>(out.size());
        const Bytes bytes = encodeLeaf(leaf, kl, single ? 3 : 2);
        out.insert(out.end(), bytes.begin(), bytes.end());
        offsets.push_back(at);
        // An empty leaf has no last key and gives no entry; it can only be the sole leaf, so the
        // loop below does not run.
        if (!leaf.empty())
            entries.push_back({leaf.back(), at});
    }
    setSiblings(out, offsets);
    // Each level goes in front of those built before it, so the root's level ends up first.
    layout.levels.insert(layout.levels.begin(), offsets);

    // An interior node has 12 bytes of fixed fields and entries of key plus two 4-byte numbers: 27
    // entries for key length 10, 2 for length 240. A cap in interiorKeys has to be at least 2,
    // since every pass must leave fewer entries than it found.
    const int capacity = 500 / (kl + 8);
    const int perNode = def.interiorKeys > 0 ? std::min(def.interiorKeys, capacity) : capacity;
    while (entries.size() > 1) {
        // When all entries fit in one node, this pass makes the root. With 27 per node, 60 leaves
        // give nodes of 27, 27 and 6, and the next pass puts those 3 under a root.
        const bool root = entries.size() <= static_cast<std::size_t>(perNode);
        std::vector<Entry> parents;
        std::vector<std::uint32_t> level;
        for (std::size_t first = 0; first < entries.size(); first += static_cast<std::size_t>(perNode)) {
            const std::size_t count = std::min(entries.size() - first, static_cast<std::size_t>(perNode));
            const auto at = static_cast<std::uint32_t>(out.size());
            grow(out, at + node);
            putLe16(out, at, root ? 1 : 0);
            putLe16(out, at + 2, static_cast<std::uint16_t>(count));
            for (std::size_t i = 0; i < count; ++i) {
                const Entry& e = entries[first + i];
                const std::size_t p = at + 12 + i * static_cast<std::size_t>(kl + 8);
                std::memcpy(out.data() + p, e.last.key.data(), static_cast<std::size_t>(kl));
                // Interior entries hold the key uncompressed and both numbers big-endian, unlike
                // the little-endian fields of leaves and headers.
                putBe32(out, p + static_cast<std::size_t>(kl), e.last.recNo);
                putBe32(out, p + static_cast<std::size_t>(kl) + 4, e.child);
            }
            level.push_back(at);
            // A parent entry repeats the last key and record number under its child; checkTree
            // compares the two.
            parents.push_back({entries[first + count - 1].last, at});
        }
        setSiblings(out, level);
        layout.levels.insert(layout.levels.begin(), level);
        entries = std::move(parents);
    }
}

} // namespace

CdxTagDef tagDef(const std::string& name, const std::string& expression, int keyLength, std::vector<CdxKey> keys)
{
    CdxTagDef tag;
    tag.name = name;
    tag.expression = expression;
    tag.keyLength = keyLength;
    tag.keys = std::move(keys);
    return tag;
}

// Cuts long keys and fills short ones with zero bytes, not blanks. The fill therefore sorts below
// a blank and is not counted as trailing, so a caller who wants blank-padded text has to pad it
// first.
std::string padKey(const std::string& key, int keyLength)
{
    std::string out = key.substr(0, static_cast<std::size_t>(keyLength));
    out.resize(static_cast<std::size_t>(keyLength), '\0');
    return out;
}

// Entries grow upward from byte 24 while key bytes grow downward from the node's end, so the first
// key's bytes lie last. Keys must be padded to `keyLength` and in their final order, because each
// is compressed against the one before.
Bytes encodeLeaf(const std::vector<CdxKey>& keys, int keyLength, std::uint16_t attributes)
{
    std::uint32_t maxRec = 0;
    for (const CdxKey& k : keys)
        maxRec = std::max(maxRec, k.recNo);
    const LeafParams p = paramsFor(keyLength, maxRec);
    Bytes out(node, 0);
    putLe16(out, 0, attributes);
    putLe16(out, 2, static_cast<std::uint16_t>(keys.size()));
    // No siblings yet; buildTree links the leaves once all their offsets are known.
    putLe32(out, 4, 0xFFFFFFFF);
    putLe32(out, 8, 0xFFFFFFFF);
    putLe32(out, 14, p.recMask);
    // The masks have one byte each, so a count may take at most 8 bits and a key at most 255
    // bytes.
    out[18] = static_cast<unsigned char>((1 << p.dupBits) - 1);
    out[19] = static_cast<unsigned char>((1 << p.trailBits) - 1);
    out[20] = static_cast<unsigned char>(p.recBits);
    out[21] = static_cast<unsigned char>(p.dupBits);
    out[22] = static_cast<unsigned char>(p.trailBits);
    out[23] = static_cast<unsigned char>(p.bytes);
    std::size_t end = node;
    const int total = 8 * p.bytes;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i].key;
        if (key.size() != static_cast<std::size_t>(keyLength))
            throw std::logic_error("key not padded");
        const auto [d, t] = counts(i ? &keys[i - 1].key : nullptr, key);
        // The counts sit at the top of the entry and the record number at the bottom, with any
        // spare bits between. For length 10, record 5 with 2 duplicates and 7 blanks is 0x720005,
        // stored as 05 00 72.
        const std::uint64_t value = keys[i].recNo | std::uint64_t(d) << (total - p.trailBits - p.dupBits)
            | std::uint64_t(t) << (total - p.trailBits);
        for (int b = 0; b < p.bytes; ++b)
            out[24 + i * static_cast<std::size_t>(p.bytes) + static_cast<std::size_t>(b)] =
                static_cast<unsigned char>(value >> (8 * b));
        const std::size_t stored = static_cast<std::size_t>(keyLength - d - t);
        // Tested before the copy, so key bytes cannot run into the entries. It also keeps the free
        // byte count below from going negative.
        if (end < 24 + (i + 1) * static_cast<std::size_t>(p.bytes) + stored)
            throw std::logic_error("leaf overflow");
        end -= stored;
        std::memcpy(out.data() + end, key.data() + d, stored);
    }
    std::size_t entryBytes = 0;
    putLe16(out, 12, static_cast<std::uint16_t>(area - encodedSize(keys, keyLength, entryBytes)));
    return out;
}

CdxImage buildCdx(const CdxDef& def)
{
    CdxImage image;
    Bytes& out = image.bytes;
    // Directory node and file header come first at fixed places, but their contents depend on
    // everything appended later.
    out.assign(header + node, 0);
    image.directoryRoot = header;

    // Tag headers follow the directory, then the trees.
    std::vector<CdxKey> directory;
    for (std::size_t i = 0; i < def.tags.size(); ++i) {
        const CdxTagDef& tag = def.tags[i];
        CdxTagLayout layout;
        layout.header = static_cast<std::uint32_t>(out.size());
        // The tag's header takes its space before the tree is appended; it is written afterwards,
        // when the root's offset is known.
        grow(out, out.size() + header);
        buildTree(out, tag, layout);
        putHeader(out, layout.header, layout.root(), 0, 0, tag.keyLength, 0x60, tag.descending, tag.expression,
                  tag.forExpression);
        // The directory is itself an index: its keys are tag names cut or blank-padded to 10
        // bytes, and its record numbers are the offsets of the tag headers.
        std::string name = tag.name.substr(0, 10);
        name.resize(10, ' ');
        directory.push_back({name, layout.header});
        image.tags.push_back(std::move(layout));
    }
    std::sort(directory.begin(), directory.end(), entryLess);
    // The directory is always a single root leaf, and encodeLeaf throws if the tags do not fit. At
    // worst an entry takes 5 + 10 bytes, so 32 tags fit in 488.
    const Bytes dir = encodeLeaf(directory, 10, 3);
    std::copy(dir.begin(), dir.end(), out.begin() + header);

    // Each new free node points to the previous one and becomes the head. Nodes at 5120 and 5632
    // give head 5632, which leads to 5120, which holds -1 as the end.
    std::int32_t freeHead = -1;
    for (int i = 0; i < def.freeNodes; ++i) {
        const auto at = static_cast<std::uint32_t>(out.size());
        grow(out, at + node);
        putLe32(out, at, static_cast<std::uint32_t>(freeHead));
        // This mark lies where a tree node keeps its left sibling, which lets decodeNode recognise
        // a free node inside a tree.
        putLe32(out, at + 4, 0xFFFFFFFE);
        freeHead = static_cast<std::int32_t>(at);
    }
    putHeader(out, 0, header, freeHead, def.counter, 10, 0xE0, false, "", "");
    out[20] = def.mark;
    return image;
}

// The extension is appended, not replaced. The image is returned too, so a test can find the nodes
// it wants by offset.
CdxImage writeCdx(const std::filesystem::path& base, const CdxDef& def)
{
    CdxImage image = buildCdx(def);
    writeBytes(base.string() + ".CDX", image.bytes);
    return image;
}

// ---------------------------------------------------------------------------------------------------
// Checker

namespace {

// Carries the first failed check up to checkCdx, which turns it into its result text.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The condition is evaluated before the call, so checks that also insert into a set always do so.
void require(bool condition, const std::string& what)
{
    if (!condition)
        throw Fault(what);
}

std::string at(std::uint32_t offset)
{
    return " (nodo " + std::to_string(offset) + ")";
}

// Decodes a node into entries (key, record number, child for interior nodes); checks its own layout.
struct Decoded {
    bool leaf;
    std::uint32_t left;
    std::uint32_t right;
    std::vector<CdxKey> keys;
    // Parallel to `keys` in an interior node, empty in a leaf.
    std::vector<std::uint32_t> children;
};

Decoded decodeNode(const Bytes& f, std::uint32_t off, int kl)
{
    // The range is checked before any field is read. Offset 0 is refused because the file header
    // lies there.
    require(off % node == 0 && off >= node && off + node <= f.size(), "nodo fuori dal file" + at(off));
    Decoded d;
    const std::uint16_t attributes = le16(f, off);
    require(attributes <= 3, "attributi errati" + at(off));
    d.leaf = attributes & 2;
    const int count = le16(f, off + 2);
    d.left = le32(f, off + 4);
    d.right = le32(f, off + 8);
    require(d.left != 0xFFFFFFFE, "nodo libero nell'albero" + at(off));
    if (!d.leaf) {
        require(count >= 1 && count <= 500 / (kl + 8), "numero di voci errato" + at(off));
        for (int i = 0; i < count; ++i) {
            const std::size_t p = off + 12 + static_cast<std::size_t>(i) * static_cast<std::size_t>(kl + 8);
            d.keys.push_back({std::string(f.begin() + static_cast<std::ptrdiff_t>(p),
                                          f.begin() + static_cast<std::ptrdiff_t>(p) + kl),
                              be32(f, p + static_cast<std::size_t>(kl))});
            d.children.push_back(be32(f, p + static_cast<std::size_t>(kl) + 4));
        }
        return d;
    }
    const std::uint32_t recMask = le32(f, off + 14);
    const int dupMask = f[off + 18], trailMask = f[off + 19];
    const int recBits = f[off + 20], dupBits = f[off + 21], trailBits = f[off + 22], bytes = f[off + 23];
    require(bytes >= 3 && bytes <= 8, "byte per voce errati" + at(off));
    require(recBits + dupBits + trailBits <= 8 * bytes && dupBits + trailBits <= 16, "bit errati" + at(off));
    // A shift by 32 would be undefined on a 32-bit value, hence the separate case for wide record
    // numbers.
    require(recMask == (recBits >= 32 ? 0xFFFFFFFF : (std::uint32_t{1} << recBits) - 1), "maschera record" + at(off));
    require(dupMask == (1 << dupBits) - 1 && trailMask == (1 << trailBits) - 1, "maschere dei contatori" + at(off));
    // Bounds the entry array before it is read; the key bytes are bounded one key at a time in the
    // loop.
    require(static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes) <= area, "troppe chiavi" + at(off));
    std::size_t end = node;
    std::size_t stored = 0;
    std::string previous;
    for (int i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        for (int b = bytes - 1; b >= 0; --b)
            value = value << 8 | f[off + 24 + static_cast<std::size_t>(i * bytes + b)];
        const int total = 8 * bytes;
        const int t = static_cast<int>((value >> (total - trailBits)) & static_cast<std::uint64_t>(trailMask));
        const int dup = static_cast<int>((value >> (total - trailBits - dupBits)) & static_cast<std::uint64_t>(dupMask));
        // The first key of a leaf has no predecessor, so it must not claim duplicates.
        require(dup + t <= kl && (i > 0 || dup == 0), "contatori errati" + at(off));
        const std::size_t s = static_cast<std::size_t>(kl - dup - t);
        stored += s;
        require(static_cast<std::size_t>(count * bytes) + stored <= area, "chiavi oltre l'area" + at(off));
        end -= s;
        // The key is rebuilt from the previous key's start, the stored bytes and the blanks. After
        // "ABC", 2 duplicates, a stored "D" and 7 blanks give "ABD" padded to 10.
        std::string key = previous.substr(0, static_cast<std::size_t>(dup));
        key.append(f.begin() + off + static_cast<std::ptrdiff_t>(end), f.begin() + off + static_cast<std::ptrdiff_t>(end + s));
        key.append(static_cast<std::size_t>(t), ' ');
        d.keys.push_back({key, static_cast<std::uint32_t>(value & recMask)});
        previous = key;
    }
    require(le16(f, off + 12) == area - static_cast<std::size_t>(count * bytes) - stored, "byte liberi errati" + at(off));
    return d;
}

// Walks the tree one level at a time from left to right, so sibling links can be compared with the
// real neighbours and leaf keys arrive in index order. `used` is shared between calls and must not
// be cleared between trees.
void checkTree(const Bytes& f, std::uint32_t root, int kl, bool descending, std::vector<CdxKey>& keys,
               std::set<std::uint32_t>& used)
{
    std::vector<std::uint32_t> level{root};
    std::vector<CdxKey> expectedLast{};   // per node of the level: its parent's entry
    bool hasParent = false;
    for (int depth = 0;; ++depth) {
        require(depth < 64, "albero troppo profondo");
        std::vector<std::uint32_t> next;
        std::vector<CdxKey> nextLast;
        bool leaves = false;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t off = level[i];
            require(used.insert(off).second, "nodo usato due volte" + at(off));
            const Decoded d = decodeNode(f, off, kl);
            require((le16(f, off) & 1) == (depth == 0 ? 1 : 0), "bit di radice errato" + at(off));
            require(i == 0 ? d.left == 0xFFFFFFFF : d.left == level[i - 1], "fratello sinistro errato" + at(off));
            require(i + 1 == level.size() ? d.right == 0xFFFFFFFF : d.right == level[i + 1],
                    "fratello destro errato" + at(off));
            // The first node of a level decides whether it is a leaf level, and the rest must
            // agree.
            require(i == 0 || d.leaf == leaves, "foglie a profondità diverse" + at(off));
            leaves = d.leaf;
            // The root has no parent entry. Below it an empty node fails, so an empty leaf is
            // accepted only as the whole tree.
            if (hasParent)
                require(!d.keys.empty() && d.keys.back() == expectedLast[i], "ultima chiave del padre errata" + at(off));
            if (d.leaf) {
                keys.insert(keys.end(), d.keys.begin(), d.keys.end());
            } else {
                next.insert(next.end(), d.children.begin(), d.children.end());
                nextLast.insert(nextLast.end(), d.keys.begin(), d.keys.end());
            }
        }
        if (leaves)
            break;
        level = std::move(next);
        expectedLast = std::move(nextLast);
        hasParent = true;
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
        require(descending ? entryLess(keys[i], keys[i - 1]) : entryLess(keys[i - 1], keys[i]),
                "chiavi fuori ordine alla posizione " + std::to_string(i));
}

} // namespace

// Returns an empty text when all checks pass, otherwise the first fault. After a fault `scan` may
// hold the tags read before it, and `lostNodes` is left unchanged.
std::string checkCdx(const Bytes& f, std::vector<CdxTagScan>* scan, std::size_t* lostNodes)
{
    try {
        require(f.size() >= header + node && f.size() % node == 0, "dimensione del file errata");
        std::set<std::uint32_t> used;
        std::vector<CdxKey> directory;
        // The directory's key length comes from the file header; its keys are expected in
        // ascending order.
        checkTree(f, le32(f, 0), le16(f, 12), false, directory, used);
        require(!directory.empty() && directory.size() <= 32, "directory con troppi tag");
        for (const CdxKey& entry : directory) {
            const std::uint32_t h = entry.recNo;
            require(h % node == 0 && h >= header && h + header <= f.size(), "intestazione fuori dal file");
            const int kl = le16(f, h + 12);
            require(kl >= 1 && kl <= 240, "lunghezza chiave errata");
            CdxTagScan tag;
            tag.name = orv::chars::trimRight(entry.key, orv::chars::Blanks::Spaces);
            checkTree(f, le32(f, h), kl, le16(f, h + 502) != 0, tag.keys, used);
            if (scan)
                scan->push_back(std::move(tag));
        }
        std::set<std::uint32_t> seen;
        for (std::uint32_t free = le32(f, 4); free != 0xFFFFFFFF; free = le32(f, free)) {
            require(free % node == 0 && free >= header && free + node <= f.size(), "lista libera fuori dal file");
            // Without this a chain that returns to itself would never reach the end mark.
            require(seen.insert(free).second, "lista libera circolare");
            require(!used.count(free), "nodo libero usato dall'albero" + at(free));
            require(le32(f, free + 4) == 0xFFFFFFFE, "nodo libero senza marca" + at(free));
        }
        if (lostNodes) {
            // Each header spans two nodes and is not in `used`. One tag with a single leaf and no
            // free nodes makes 3072 bytes, or 6 nodes: 4 for headers and 2 used leaves, so none is
            // lost.
            const std::size_t headers = (1 + directory.size()) * (header / node);
            *lostNodes = f.size() / node - headers - used.size() - seen.size();
        }
    } catch (const Fault& fault) {
        return fault.what();
    } catch (const std::out_of_range&) {
        return "lettura fuori dal file";
    }
    return {};
}

} // namespace xbtest
