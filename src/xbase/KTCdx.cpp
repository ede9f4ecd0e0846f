/*
 * Finds keys and ranges of keys in a table's .CDX index while other workstations may be changing
 * the same file. LeggiTagHeader loads the tags; KTSeek and KTSeekRange then build a request that
 * KTCDXSeekLowRepeat passes to KTCDXSeekLow, which goes down from the root to a leaf, and
 * scanRange follows the leaves to the right. Each tag keeps its current path in Levels, its
 * interior nodes in a map and its decoded keys in one arena. A seek takes no lock of its own:
 * nodes that do not fit together give ktTreeChanged, the caches are dropped and the descent starts
 * again until a time limit. Modified nodes must be written before the caches are dropped.
 */
#include "KTCdx.h"

#include "KTCdxNode.h"
#include "KTClock.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "KtFile.h"
#include "TextChars.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

using namespace ktcdx;

namespace {

// Taken and released at once by every reader that drops its caches, so that a file server hands out
// what the last writer flushed before we read again.
constexpr std::uint64_t syncLockOffset = 0x7FFFFFFE;
// 2 MB of interior nodes a tag: every interior node of a tag of some millions of keys.
constexpr std::size_t maxInteriorNodes = 4096;

// Not owned: a clock set here must outlive the seeks that use it. Null selects the system clock.
KTClock* g_retryClock = nullptr;

KTClock& retryClock()
{
    return g_retryClock ? *g_retryClock : systemKTClock();
}

using kt::fail;

const char* const corruptHeader = "Tag corrotto in LeggiTagHeader.";

// An entry is the key, a big-endian record number and a big-endian child offset, so a key of 10
// bytes gives entries of 18. Decoded leaves use the same stride, which lets one search routine
// serve both kinds of node.
std::size_t entrySize(const TKTTagFile& tag)
{
    return static_cast<std::size_t>(tag.KeyLength) + 8;
}

// Whether `span` bytes at `offset` lie inside the .CDX, at a node boundary. The size is looked up
// again only when the remembered one is too small: another workstation may have added nodes.
bool inFile(TKTDataFile& df, TKTTagFile& tag, std::int64_t offset, std::uint64_t span)
{
    // Offsets 0 and below are refused here, so callers test for noSibling before they ask.
    if (offset <= 0 || offset % static_cast<std::int64_t>(nodeSize) != 0)
        return false;
    // The span is subtracted from the size, after a test that it fits, so that no sum can
    // overflow. With a span of 512 in a file of 4096 bytes the last offset accepted is 3584.
    const auto fits = [&] { return tag.FileSize >= span && static_cast<std::uint64_t>(offset) <= tag.FileSize - span; };
    if (fits())
        return true;
    tag.FileSize = df.Cdx->size();
    return fits();
}

// Drops a Modified mark without writing the node, so callers must have saved it or be sure there
// is nothing to save. The node bytes stay in place; the Empty state is what keeps them from being
// used.
void resetBlock(TKTBlock& b)
{
    b.Offset = 0;
    b.ParentEntry = -1;
    b.NodeState = TKTBlock::State::Empty;
    b.Leaf = false;
    b.Count = 0;
    b.Entries = nullptr;
    b.EntriesChecked = false;
    b.Decoded = 0;
    b.Modified = false;
    b.Pos = 0;
    b.ScanPos = 0;
}

// The bounds every node must keep before any of its values is used.
TKTBlock::State checkNode(TKTDataFile& df, TKTTagFile& tag, TKTBlock& b)
{
    const unsigned char* n = b.Node.data();
    // The free mark sits in the left sibling field, so it is tested before that field is taken for
    // an offset.
    const std::int32_t left = signed32(n + ndLeft);
    if (left == freeNodeMark)
        return TKTBlock::State::Free;
    const std::uint16_t attributes = le16(n + ndAttributes);
    if (attributes > (attrRoot | attrLeaf))
        return TKTBlock::State::Damaged;
    const std::int32_t right = signed32(n + ndRight);
    if ((left != noSibling && !inFile(df, tag, left, nodeSize))
        || (right != noSibling && !inFile(df, tag, right, nodeSize)))
        return TKTBlock::State::Damaged;
    b.Leaf = (attributes & attrLeaf) != 0;
    b.Count = le16(n + ndCount);
    if (b.Leaf) {
        // The keys themselves are checked as they are decoded.
        if (!readLeafLayout(n, b.Layout) || static_cast<std::size_t>(b.Count) * b.Layout.entryBytes > leafArea)
            return TKTBlock::State::Damaged;
        return TKTBlock::State::Valid;
    }
    // An empty leaf passes, but an interior node needs at least one entry: the descent must have a
    // child to go to, and lastRecNo reads entry Count - 1.
    if (b.Count < 1 || b.Count > interiorCapacity(tag.KeyLength))
        return TKTBlock::State::Damaged;
    const std::size_t es = entrySize(tag);
    for (int i = 0; i < b.Count; ++i) {
        const unsigned char* e = n + entriesOffset + static_cast<std::size_t>(i) * es;
        // Child offsets are checked here for the whole node because KTLeggiBloccoCDX reads the
        // offset it is given without testing it.
        if (!inFile(df, tag, be32(e + tag.KeyLength + 4), nodeSize))
            return TKTBlock::State::Damaged;
    }
    return TKTBlock::State::Valid;
}

// Writes the modified cached nodes of `level` and deeper, deepest first.
void writeModifiedFrom(TKTDataFile& df, TKTTagFile& tag, int level)
{
    // Going upwards, a child reaches the file before the parent that points to it.
    for (int l = static_cast<int>(tag.Levels.size()) - 1; l >= level; --l) {
        TKTBlock& b = tag.Levels[static_cast<std::size_t>(l)];
        if (b.Modified) {
            df.Cdx->writeAt(static_cast<std::uint64_t>(b.Offset), b.Node.data(), nodeSize);
            b.Modified = false;
            // A node written here may have been read before: its old image must not answer a seek.
            tag.InteriorNodes.erase(b.Offset);
        }
    }
}

// The node must have at least one entry. KTCDXSeekLow compares this number with the one in the
// parent's entry to see whether the two nodes belong together.
std::uint32_t lastRecNo(const TKTTagFile& tag, const TKTBlock& b)
{
    if (b.Leaf)
        return leafEntry(b.Node.data(), b.Layout, b.Count - 1).recNo;
    return be32(b.Node.data() + entriesOffset + static_cast<std::size_t>(b.Count - 1) * entrySize(tag)
                + static_cast<std::size_t>(tag.KeyLength));
}

// The first of `count` entries (each `es` bytes) not smaller than `key` over `length` bytes: a linear
// scan for small nodes, else the last entry first and a binary search.
int firstNotSmaller(const unsigned char* entries, int count, std::size_t es, const unsigned char* key,
                    std::size_t length)
{
    const auto entry = [&](int i) { return entries + static_cast<std::size_t>(i) * es; };
    // With equal keys the first one wins: for C among A, C, C, E the result is 1. When every entry
    // is smaller the result is `count`.
    if (count <= 25) {
        int i = 0;
        while (i < count && std::memcmp(entry(i), key, length) < 0)
            ++i;
        return i;
    }
    // Once the last entry is known not to be smaller, an answer exists in 0 to count - 1, and the
    // loop can narrow down to it without a case for "not found".
    if (std::memcmp(entry(count - 1), key, length) < 0)
        return count;
    int low = 0;
    int high = count - 1;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (std::memcmp(entry(mid), key, length) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

using orv::chars::isBlankText;
// Keys are padded with spaces.
constexpr auto keyBlanks = orv::chars::Blanks::Spaces;

// The bytes [from, to) of a key.
std::string_view keyPart(const unsigned char* key, std::size_t from, std::size_t to)
{
    return from < to ? std::string_view(reinterpret_cast<const char*>(key) + from, to - from) : std::string_view();
}

bool containsPasses(const TCDXContiene* contains, const unsigned char* key, int keyLength)
{
    // A missing, inactive or empty condition lets every key through.
    if (!contains || !contains->Active || contains->Text.empty())
        return true;
    // First and Last are positions counted from 1, both included: 3 and 8 give the six bytes that
    // start at offset 2.
    const int first = std::max(contains->First, 1) - 1;
    const int last = std::min(contains->Last, keyLength);
    // The text has at least one byte here, so this also catches a Last before First, whose
    // negative width must not reach the cast below.
    if (last - first < static_cast<int>(contains->Text.size()))
        return false;
    const std::string_view window(reinterpret_cast<const char*>(key) + first, static_cast<std::size_t>(last - first));
    return window.find(contains->Text) != std::string_view::npos;
}

// The scan of a range from the position the descent found in the leaf at `level`, along the leaves to
// the right.
int scanRange(TKTDataFile& df, TKTTagFile& tag, int level, const TKTSeekRequest& request)
{
    const std::size_t es = entrySize(tag);
    const std::size_t kl = static_cast<std::size_t>(tag.KeyLength);
    const auto* lower = reinterpret_cast<const unsigned char*>(request.Key.data());
    const auto* upper = reinterpret_cast<const unsigned char*>(request.Upper.data());
    const std::size_t lowerLength = request.Key.size();
    const std::size_t upperLength = request.Upper.size();
    const std::size_t rangeLength = std::min<std::size_t>(static_cast<std::size_t>(std::max(request.RangeLength, 0)), kl);
    std::vector<std::int32_t>& out = *request.Out;
    // Each leaf is visited once in a sound tree; a sibling chain that loops stops at the node count.
    std::uint64_t leavesLeft = 0;
    for (;;) {
        TKTBlock& b = tag.Levels[static_cast<std::size_t>(level)];
        for (int i = b.Pos; i < b.Count; ++i) {
            // Points past the entry just examined, also when the scan ends at this entry.
            b.ScanPos = i + 1;
            const unsigned char* key = b.Entries + static_cast<std::size_t>(i) * es;
            // Only as many bytes as the bound has are compared, so the bound "AB" equals every key
            // that begins with AB.
            int c = std::memcmp(key, lower, lowerLength);
            // An exclusive lower bound skips only the keys that are the bound plus padding: with
            // "AB", the key "AB  " is passed over but "ABC" is kept.
            if (c < 0 || (c == 0 && !request.LowerInclusive && isBlankText(keyPart(key, lowerLength, rangeLength), keyBlanks)))
                continue;
            c = std::memcmp(key, upper, upperLength);
            // Keys ascend, so the first one above the upper bound ends the whole scan, not just
            // this leaf.
            if (c > 0)
                return 0;
            if (c == 0 && !request.UpperInclusive)
                return 0;
            // With UpperWhole the bound stands for a complete value: for "AB" the key "AB  " still
            // belongs to the range, while "ABC" is already beyond it and ends the scan.
            if (c == 0 && request.UpperWhole && upperLength < rangeLength
                && !isBlankText(keyPart(key, upperLength, rangeLength), keyBlanks))
                return 0;
            // A key without the text is skipped and the scan goes on, since the order of the keys
            // says nothing about what they contain.
            if (!containsPasses(request.Contains, key, tag.KeyLength))
                continue;
            out.push_back(static_cast<std::int32_t>(be32(key + kl)));
            // Zero or a negative MaxCount means no limit.
            if (request.MaxCount > 0 && out.size() >= static_cast<std::size_t>(request.MaxCount))
                return 0;
        }
        const std::int32_t right = signed32(b.Node.data() + ndRight);
        if (right == noSibling)
            return 0;
        // Zero means the count has not been set yet. In a file of 8 nodes it starts at 8, and the
        // eighth move to the right is refused as a loop.
        if (leavesLeft == 0) {
            tag.FileSize = df.Cdx->size();
            leavesLeft = tag.FileSize / nodeSize;
        }
        if (--leavesLeft == 0 || !inFile(df, tag, right, nodeSize))
            return ktTreeChanged;
        // The next leaf takes the place of the current one at the same level, so `right` had to be
        // copied first and `b` is not to be used after this call. The parent entry is unknown on a
        // sideways move, hence -1.
        TKTBlock& next = KTLeggiBloccoCDX(df, tag, level, right, -1);
        if (next.NodeState != TKTBlock::State::Valid)
            return ktTreeChanged;
        // A sibling of a leaf that is not a leaf raises an error at once and is not tried again.
        if (!next.Leaf)
            fail("Errore in KTCDXSeekLow - stRange.");
        if (!KTCDXDecodeLeaf(tag, next, next.Count))
            return ktTreeChanged;
        next.Pos = 0;
    }
}

// Reads a 1024-byte header at `offset` into `tag`, checking the root and the key length.
void readHeader(TKTDataFile& df, TKTTagFile& tag, std::uint64_t offset, std::uint64_t fileSize)
{
    unsigned char h[headerSize];
    // The size is tested first because the subtraction would wrap around in a file shorter than a
    // header.
    if (fileSize < headerSize || offset > fileSize - headerSize)
        fail(corruptHeader);
    df.Cdx->readAt(offset, h, sizeof h);
    tag.HeaderOffset = static_cast<std::int32_t>(offset);
    tag.FileSize = fileSize;
    const std::int64_t root = signed32(h + hdrRoot);
    tag.KeyLength = le16(h + hdrKeyLength);
    // The upper limit on the key length also protects the buffer of maxKeyLength bytes that
    // KTCDXSeekLow gives to seekInLeaf.
    if (!inFile(df, tag, root, nodeSize) || tag.KeyLength < 1 || tag.KeyLength > maxKeyLength)
        fail(corruptHeader);
    tag.RootOffset = static_cast<std::int32_t>(root);
    tag.Options = h[hdrOptions];
    tag.Ascending = le16(h + hdrOrder) == 0;
    std::memcpy(tag.ExprPool.data(), h + exprPoolOffset, exprPoolSize);
}

// A text without a closing NUL ends at the end of the pool.
AnsiString poolText(const std::array<unsigned char, 512>& pool, std::size_t from)
{
    const auto* begin = reinterpret_cast<const char*>(pool.data());
    const std::size_t end = std::find(pool.begin() + static_cast<std::ptrdiff_t>(from), pool.end(), 0) - pool.begin();
    return AnsiString(begin + from, end - from);
}

void compileTagExpressions(TKTDataFile& df, TKTTagFile& tag)
{
    // A temporary handle with nothing but its data file set is enough to compile against. The FOR
    // code is left as it was when the tag has no condition.
    TKTTable probe;
    probe.DataFile = &df;
    const AnsiString key = tag.keyExpression();
    const AnsiString condition = tag.forExpression();
    try {
        (void)KTCompileExpr(&probe, key, tag.KeyCode, tag.KeyCodeLength);
        if (!condition.empty())
            (void)KTCompileExpr(&probe, condition, tag.ForCode, tag.ForCodeLength);
    } catch (const EOrvanto& e) {
        fail("Espressione non valida nel tag \"" + tag.Name + "\" di \"" + df.Path + ".CDX\": " + e.message());
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------

unsigned char* TKTKeyArena::alloc(std::size_t size)
{
    // m_used never exceeds the capacity, so the subtraction cannot wrap around.
    if (size > capacity - m_used)
        fail("Memoria insufficiente in KTStrAllocBLK.");
    if (!m_data) {
        try {
            m_data = std::make_unique<unsigned char[]>(capacity);
        } catch (const std::bad_alloc&) {
            fail("Memoria insufficiente in KTStrAllocBLK.");
        }
    }
    unsigned char* p = m_data.get() + m_used;
    m_used += size;
    return p;
}

AnsiString TKTTagFile::keyExpression() const
{
    return poolText(ExprPool, 0);
}

AnsiString TKTTagFile::forExpression() const
{
    // The FOR text follows the NUL that closes the key text: after the key "NAME", of 4
    // characters, it starts at position 5.
    const std::size_t keyEnd = keyExpression().size();
    return keyEnd + 1 < ExprPool.size() ? poolText(ExprPool, keyEnd + 1) : AnsiString();
}

void KTCDXSetClock(KTClock* clock)
{
    g_retryClock = clock;
}

// The header at offset 0 describes a directory that is itself a tag: its keys are the tag names
// and its record numbers are the offsets of their headers. The old list is cleared first and the
// new one is stored only when all tags have been read, so a failure leaves the table with no tags.
void LeggiTagHeader(TKTDataFile& df)
{
    df.Tags.clear();
    const std::uint64_t fileSize = df.Cdx->size();
    TKTTagFile directory;
    readHeader(df, directory, 0, fileSize);
    if ((directory.Options & optStructural) == 0 && directory.keyExpression().empty())
        fail("Tag corrotto nella struttura in LeggiTagHeader.");
    unsigned char counter[4];
    // The counter is read before the nodes. If a writer changes it meanwhile, the older value is
    // remembered and the next seek notices the difference and drops its caches.
    df.Cdx->readAt(hdrCounter, counter, sizeof counter);

    // The directory must fit in a single leaf; no deeper tree is accepted for it.
    TKTBlock& root = KTLeggiBloccoCDX(df, directory, 0, directory.RootOffset, -1);
    if (root.NodeState != TKTBlock::State::Valid || !root.Leaf || root.Count < 1 || root.Count > maxTags
        || !KTCDXDecodeLeaf(directory, root, root.Count))
        fail(corruptHeader);

    TKTArTagFile tags;
    for (int i = 0; i < root.Count; ++i) {
        const unsigned char* entry = root.Entries + static_cast<std::size_t>(i) * entrySize(directory);
        AnsiString name(reinterpret_cast<const char*>(entry), static_cast<std::size_t>(directory.KeyLength));
        // Names are padded with blanks; a padding of NULs, as short keys get, is read the same way.
        name.erase(name.find_last_not_of(AnsiString(" \0", 2)) + 1);
        auto tag = std::make_unique<TKTTagFile>();
        readHeader(df, *tag, be32(entry + directory.KeyLength), fileSize);
        tag->Name = name;
        if ((tag->Options & optStructural) == 0 && tag->keyExpression().empty())
            fail("Tag corrotto nella struttura in LeggiTagHeader.");
        compileTagExpressions(df, *tag);
        tags.push_back(std::move(tag));
    }
    df.Tags = std::move(tags);
    df.CdxVersion = static_cast<std::int32_t>(le32(counter));
}

void KTCDXDumpAllBlocks(TKTDataFile& df)
{
    // All tags are checked before any is forgotten, so an error here leaves every cache as it was.
    for (const auto& tag : df.Tags)
        for (const TKTBlock& b : tag->Levels)
            if (b.Modified)
                fail("Blocchi modificati fuori lock in KTCDXDumpAllBlocks.");
    for (const auto& tag : df.Tags)
        KTCDXForgetBlocks(*tag);
    if (!df.Exclusive && df.hasIndex()) {
        // Blocks kept for one scan without the lock may be older than the change just seen.
        for (KtFile* file : {df.Dbf.get(), df.Fpt.get(), df.Cdx.get()})
            if (file && file->caching() == KtFile::Caching::Reads)
                file->dropCache();
        // The result of the attempt does not matter: a lock held by someone else is not waited
        // for.
        if (df.Cdx->tryLock(syncLockOffset, 1))
            df.Cdx->unlock(syncLockOffset, 1);
    }
}

// Does not look for modified blocks, which would be lost; KTCDXDumpAllBlocks makes that check
// before it calls here. Setting FileSize to 0 makes the next inFile ask for the real size.
void KTCDXForgetBlocks(TKTTagFile& tag)
{
    for (TKTBlock& b : tag.Levels)
        resetBlock(b);
    tag.LevelsInUse = 0;
    tag.InteriorNodes.clear();
    tag.Arena.reset();
    tag.FileSize = 0;
}

// Reads into the caller's block and leaves the level and interior caches alone. An offset outside
// the file gives the Damaged state and no read is attempted.
void KTCDXReadNode(TKTDataFile& df, TKTTagFile& tag, std::int32_t offset, TKTBlock& block)
{
    resetBlock(block);
    block.Offset = offset;
    if (!inFile(df, tag, offset, nodeSize)) {
        block.NodeState = TKTBlock::State::Damaged;
        return;
    }
    df.Cdx->readAt(static_cast<std::uint64_t>(offset), block.Node.data(), nodeSize);
    block.NodeState = checkNode(df, tag, block);
}

void KTCDXWriteNode(TKTDataFile& df, TKTTagFile& tag, std::int32_t offset, const unsigned char* node)
{
    df.Cdx->writeAt(static_cast<std::uint64_t>(offset), node, nodeSize);
    tag.InteriorNodes.erase(offset);
    // A clean copy in the level cache would answer the next descent with the old image.
    for (int l = 0; l < tag.LevelsInUse; ++l) {
        TKTBlock& b = tag.Levels[static_cast<std::size_t>(l)];
        if (b.Offset == offset && b.NodeState != TKTBlock::State::Empty) {
            assert(!b.Modified);
            resetBlock(b);
        }
    }
}

void KTCDXWriteModified(TKTDataFile& df, TKTTagFile& tag)
{
    writeModifiedFrom(df, tag, 0);
}

// The name must match exactly, including case. If it is not found, the tag selected before stays
// selected.
TKTTagFile& KTSelectTag(TKTTable* table, const AnsiString& name)
{
    auto& tags = table->DataFile->Tags;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i]->Name == name) {
            table->TagIndex = static_cast<std::int32_t>(i);
            return *tags[i];
        }
    }
    fail("Tag \"" + name + "\" non presente.");
}

TKTTagFile* KTSelectedTag(TKTTable* table)
{
    auto& tags = table->DataFile->Tags;
    if (table->TagIndex < 0 || static_cast<std::size_t>(table->TagIndex) >= tags.size())
        return nullptr;
    return tags[static_cast<std::size_t>(table->TagIndex)].get();
}

TKTBlock& KTLeggiBloccoCDX(TKTDataFile& df, TKTTagFile& tag, int level, std::int32_t offset, int parentEntry)
{
    // A level can be loaded only when all those above it are, so the path from the root has no
    // gaps.
    if (level < 0 || level > tag.LevelsInUse)
        fail("IndBlock non corretto in KTLeggiBloccoCDX.");
    if (level < tag.LevelsInUse) {
        TKTBlock& cached = tag.Levels[static_cast<std::size_t>(level)];
        // The levels below are kept on a hit; each is compared with its own offset when the
        // descent reaches it.
        if (cached.Offset == offset && cached.NodeState == TKTBlock::State::Valid) {
            cached.ParentEntry = parentEntry;
            return cached;
        }
    }
    // Loading a new node gives up this level and all below it, so their changes must reach the
    // file now.
    writeModifiedFrom(df, tag, level);
    // References to blocks of other levels should not be relied on after this; KTCDXSeekLow looks
    // its parent up again for each level.
    if (static_cast<std::size_t>(level) >= tag.Levels.size())
        tag.Levels.resize(static_cast<std::size_t>(level) + 10);
    TKTBlock& b = tag.Levels[static_cast<std::size_t>(level)];
    resetBlock(b);
    tag.LevelsInUse = level + 1;
    b.Offset = offset;
    b.ParentEntry = parentEntry;
    // Only interior nodes that passed checkNode are put in the map, so the checks are not repeated
    // and Leaf stays false, as resetBlock left it.
    if (const auto known = tag.InteriorNodes.find(offset); known != tag.InteriorNodes.end()) {
        b.Node = known->second;
        b.Count = le16(b.Node.data() + ndCount);
        b.NodeState = TKTBlock::State::Valid;
        return b;
    }
    df.Cdx->readAt(static_cast<std::uint64_t>(offset), b.Node.data(), nodeSize);
    b.NodeState = checkNode(df, tag, b);
    // Once the map is full nothing is removed to make room; further nodes are read from the file
    // each time they are needed.
    if (b.NodeState == TKTBlock::State::Valid && !b.Leaf && tag.InteriorNodes.size() < maxInteriorNodes)
        tag.InteriorNodes.emplace(offset, b.Node);
    return b;
}

bool KTCDXDecodeLeaf(TKTTagFile& tag, TKTBlock& block, int count)
{
    assert(block.Leaf && block.NodeState == TKTBlock::State::Valid && count <= block.Count);
    if (!block.EntriesChecked) {
        if (!leafEntriesFit(block.Node.data(), block.Layout, block.Count, tag.KeyLength))
            return false;
        block.EntriesChecked = true;
    }
    const std::size_t es = entrySize(tag);
    const std::size_t kl = static_cast<std::size_t>(tag.KeyLength);
    // The arena is shared by all levels of the tag, so decoding one leaf discards the keys of
    // another. A different generation shows that Entries points to discarded memory and decoding
    // must begin again.
    if (!block.Entries || block.ArenaGeneration != tag.Arena.generation()) {
        tag.Arena.reset();
        // Room is taken for the whole leaf even if fewer keys are asked for, so that a later call
        // can carry on in the same place.
        block.Entries = tag.Arena.alloc(static_cast<std::size_t>(block.Count) * es);
        block.ArenaGeneration = tag.Arena.generation();
        block.Decoded = 0;
        block.StoredEnd = nodeSize;
    }
    // A key is rebuilt from the one before it, so decoding runs in order and resumes where it
    // stopped: with 3 decoded and 5 wanted, entries 3 and 4 are added.
    for (int i = block.Decoded; i < count; ++i) {
        unsigned char* out = block.Entries + static_cast<std::size_t>(i) * es;
        decodeLeafKey(block.Node.data(), block.Layout, i, tag.KeyLength, i > 0 ? out - es : nullptr, out,
                      block.StoredEnd);
        const std::uint32_t recNo = leafEntry(block.Node.data(), block.Layout, i).recNo;
        putBe32(out + kl, recNo);
        putBe32(out + kl + 4, recNo);
    }
    block.Decoded = std::max(block.Decoded, count);
    return true;
}

// Returns 0 for an equal key, 2 for the next greater one, 3 when all keys are smaller, ktSeekEmpty
// when there is nothing to search and ktTreeChanged when the nodes disagree.
int KTCDXSeekLow(TKTDataFile& df, TKTTagFile& tag, const TKTSeekRequest& request, std::int32_t& recNo)
{
    recNo = 0;
    // Cleared on each attempt, so that records collected before a ktTreeChanged are not listed
    // twice.
    if (request.SeekMode == TKTSeekRequest::Mode::Range)
        request.Out->clear();
    if (!tag.Ascending)
        return ktSeekEmpty;
    const std::size_t kl = static_cast<std::size_t>(tag.KeyLength);
    const std::size_t es = entrySize(tag);
    const auto* key = reinterpret_cast<const unsigned char*>(request.Key.data());
    std::size_t length = std::min(request.Key.size(), kl);
    // In exact mode the key carries its record number, which picks one entry among equal keys. The
    // number is big-endian, so comparing bytes orders it correctly.
    if (request.SeekMode == TKTSeekRequest::Mode::Exact) {
        assert(request.Key.size() == kl + 4);
        length = kl + 4;
    }

    std::int32_t offset = tag.RootOffset;
    int parentEntry = -1;
    // The depth limit also ends a descent through child offsets that form a circle.
    for (int level = 0; level < maxDepth; ++level) {
        TKTBlock& b = KTLeggiBloccoCDX(df, tag, level, offset, parentEntry);
        if (b.NodeState != TKTBlock::State::Valid)
            return ktTreeChanged;
        if (level > 0) {
            const TKTBlock& parent = tag.Levels[static_cast<std::size_t>(level - 1)];
            const unsigned char* entry = parent.Node.data() + entriesOffset + static_cast<std::size_t>(parentEntry) * es;
            // A parent entry repeats the last record number of its child. If the parent says 9 and
            // the child ends with 12, the two were read from different states of the tree.
            if (b.Count == 0 || lastRecNo(tag, b) != be32(entry + kl))
                return ktTreeChanged;
        }
        if (b.Leaf && request.SeekMode != TKTSeekRequest::Mode::Range) {
            unsigned char scratch[maxKeyLength];
            const LeafSeek found = seekInLeaf(b.Node.data(), b.Layout, b.Count, tag.KeyLength, key, length, scratch);
            if (found.damaged)
                return ktTreeChanged;
            b.Pos = found.pos;
            if (found.pos == b.Count) {
                // The parent promised a last key not smaller than the one sought, so running past
                // the end is possible only in the root.
                if (level > 0)
                    return ktTreeChanged;
                return b.Count == 0 ? ktSeekEmpty : 3;
            }
            recNo = static_cast<std::int32_t>(found.recNo);
            return found.equal ? 0 : 2;
        }
        int pos = 0;
        if (!b.Leaf) {
            // An interior entry holds the last key of its child: with D, H and M, a search for F
            // goes down under H. Taking the first such entry also leads to the leftmost of several
            // equal keys.
            pos = firstNotSmaller(b.Node.data() + entriesOffset, b.Count, es, key, length);
        } else {
            if (!KTCDXDecodeLeaf(tag, b, b.Count))
                return ktTreeChanged;
            pos = firstNotSmaller(b.Entries, b.Count, es, key, length);
        }
        b.Pos = pos;
        if (pos == b.Count) {
            if (level > 0)
                return ktTreeChanged;
            return b.Leaf && b.Count == 0 ? ktSeekEmpty : 3;
        }
        if (!b.Leaf) {
            offset = static_cast<std::int32_t>(be32(b.Node.data() + entriesOffset + static_cast<std::size_t>(pos) * es + kl + 4));
            parentEntry = pos;
            continue;
        }
        recNo = static_cast<std::int32_t>(be32(b.Entries + static_cast<std::size_t>(pos) * es + kl));
        return scanRange(df, tag, level, request);
    }
    return ktTreeChanged;
}

int KTCDXSeekLowRepeat(TKTDataFile& df, TKTTagFile& tag, const TKTSeekRequest& request, std::int32_t& recNo)
{
    KTClock& clock = retryClock();
    const auto start = clock.now();
    for (;;) {
        unsigned char counter[4];
        df.Cdx->readAt(hdrCounter, counter, sizeof counter);
        const auto version = static_cast<std::int32_t>(le32(counter));
        // The counter is compared before each attempt, so a change made by another workstation
        // empties the caches before any of them can answer.
        if (version != df.CdxVersion) {
            KTCDXDumpAllBlocks(df);
            df.CdxVersion = version;
        }
        const int result = KTCDXSeekLow(df, tag, request, recNo);
        if (result != ktTreeChanged)
            return result;
        // Tested after the attempt, so at least one is made whatever the limit.
        if (clock.now() - start >= ktSeekRetryLimit)
            fail("Tag corrotto in KTCDXSeekLowRepeat.");
        KTCDXDumpAllBlocks(df);
        clock.sleepFor(ktSeekRetryPause);
    }
}

namespace {

// The checks every seek makes before it looks at the index.
TKTTagFile& seekableTag(TKTTable* table, const char* routine)
{
    // Comes first because both seeks end by moving or blanking the handle.
    if (KTUnsaved(table))
        fail(AnsiString("Record non salvato in ") + routine + ".");
    if (!table->DataFile->hasIndex())
        fail(AnsiString("File indice non presente in ") + routine + ".");
    TKTTagFile* tag = KTSelectedTag(table);
    if (!tag)
        fail(AnsiString("Tag non impostato in ") + routine + ".");
    return *tag;
}

} // namespace

int KTSeek(TKTTable* table, const AnsiString& key)
{
    TKTTagFile& tag = seekableTag(table, "KTSeek");
    TKTSeekRequest request;
    request.Key = key;
    std::int32_t recNo = 0;
    const int result = KTCDXSeekLowRepeat(*table->DataFile, tag, request, recNo);
    // Only 0 and 2 leave a record to go to. Past the last key the handle is blank with Eof alone
    // set; an empty or descending tag gives 5 with both ends set.
    switch (result) {
    case 0:
    case 2:
        KTGo(table, recNo);
        return result;
    case 3:
        KTBlank(table);
        table->Bof = false;
        table->Eof = true;
        return 3;
    default:
        KTBlankBofEof(table);
        return 5;
    }
}

void KTSeekRange(TKTTable* table, const AnsiString& prefix, const TInternalCond* range, int rangeLength,
                 const TCDXContiene* contains, int maxCount, std::vector<std::int32_t>& recnos)
{
    TKTTagFile& tag = seekableTag(table, "KTSeekRange");
    const std::size_t kl = static_cast<std::size_t>(tag.KeyLength);
    // An open end leaves only the prefix, so the scan covers all keys that begin with it. The
    // prefix "X" with the values "A" and "C" gives the bounds "XA" and "XC".
    const auto bound = [&](const TEstremoCond* end) {
        AnsiString b = prefix;
        if (end && !end->Open)
            b += end->Value;
        // A longer bound would be compared with the record number that follows the key in each
        // entry.
        if (b.size() > kl)
            b.resize(kl);
        return b;
    };
    const AnsiString lower = bound(range ? &range->Lower : nullptr);
    const AnsiString upper = bound(range ? &range->Upper : nullptr);
    TKTSeekRequest request;
    request.SeekMode = TKTSeekRequest::Mode::Range;
    request.Key = lower;
    // An open end has no bound beyond the prefix, which it includes.
    request.LowerInclusive = !range || range->Lower.Open || range->Lower.Inclusive;
    request.Upper = upper;
    request.UpperInclusive = !range || range->Upper.Open || range->Upper.Inclusive;
    request.UpperWhole = range && !range->Upper.Open && !range->Upper.Partial;
    request.RangeLength = rangeLength;
    request.Contains = contains;
    request.MaxCount = maxCount;
    request.Out = &recnos;
    std::int32_t recNo = 0;
    (void)KTCDXSeekLowRepeat(*table->DataFile, tag, request, recNo);
    // The result code is not needed: no match simply leaves the list empty. No table record is
    // read here, and the handle ends up blank even when numbers were found.
    KTBlankBofEof(table);
}
