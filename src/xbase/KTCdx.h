#pragma once

// The compound index (.CDX) of a table: its tags, read at open, the per-level node cache of each tag,
// seeks and key-range scans. Readers take no lock: they notice a writer on another workstation
// through the change counter and the consistency checks of the descent, and try again.

#include "KTCdxNode.h"
#include "KTTypes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class KTClock;

// The 64 KB arena where the entries of a decoded leaf live, laid out like interior entries: the key,
// the record number big-endian and the record number again. Reset before each decode.
class TKTKeyArena {
public:
    static constexpr std::size_t capacity = 65536;
    void reset()
    {
        m_used = 0;
        ++m_generation;
    }
    // Changes at every reset: decoded entries of an older generation are gone.
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }
    // `size` bytes; "Memoria insufficiente in KTStrAllocBLK." past the capacity.
    [[nodiscard]] unsigned char* alloc(std::size_t size);

private:
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_used = 0;
    std::uint64_t m_generation = 0;
};

// One cached node of a level of a tag's tree.
struct TKTBlock {
    enum class State { Empty, Valid, Free, Damaged };

    std::int32_t Offset = 0;
    std::int32_t ParentEntry = -1;     // index of this node's entry in the cached node of the level above
    std::array<unsigned char, 512> Node = {};
    State NodeState = State::Empty;
    bool Leaf = false;
    bool EntriesChecked = false;       // every key of the leaf was found inside the node
    int Count = 0;
    ktcdx::LeafLayout Layout;          // of a leaf
    unsigned char* Entries = nullptr;  // decoded leaf entries in the tag's arena
    std::uint64_t ArenaGeneration = 0;
    int Decoded = 0;                   // how many of them are decoded
    std::size_t StoredEnd = 0;         // where the stored bytes of the next key to decode end
    bool Modified = false;
    int Pos = 0;                       // current entry
    int ScanPos = 0;                   // next entry of a range scan
};

// One tag of a compound index.
struct TKTTagFile {
    static constexpr std::size_t codeSize = 256;

    AnsiString Name;
    std::int32_t HeaderOffset = 0;
    std::int32_t RootOffset = 0;
    char KeyType = 'C';
    bool Ascending = true;
    std::uint8_t Options = 0;
    std::int32_t KeyLength = 0;
    std::array<unsigned char, 512> ExprPool = {};   // key expression text, NUL, FOR expression text, NUL
    std::array<unsigned char, codeSize> KeyCode = {};
    int KeyCodeLength = 0;                         // 0: none
    std::array<unsigned char, codeSize> ForCode = {};
    int ForCodeLength = 0;                         // 0: no FOR condition
    std::vector<TKTBlock> Levels;                  // grown 10 at a time
    int LevelsInUse = 0;
    TKTKeyArena Arena;
    // Interior nodes read since the caches were last dropped, so that a seek reads from the file only
    // the nodes near the leaves. Valid exactly as long as the level cache; a node written back leaves it.
    std::unordered_map<std::int32_t, std::array<unsigned char, 512>> InteriorNodes;
    std::uint64_t FileSize = 0;                    // of the .CDX when last looked at; 0: look again

    [[nodiscard]] AnsiString keyExpression() const;
    [[nodiscard]] AnsiString forExpression() const;
};

// One end of a key range.
struct TEstremoCond {
    int Side = 0;            // 0 lower, 1 upper
    AnsiString Value;
    bool Partial = false;    // the value is a prefix
    bool Open = false;       // no bound on this side
    bool Inclusive = true;
};

// A key range: its lower and upper end.
struct TInternalCond {
    TEstremoCond Lower;
    TEstremoCond Upper = [] {
        TEstremoCond upper;
        upper.Side = 1;
        return upper;
    }();
};

// A filter on the keys of a range scan: Text occurs among key positions First..Last (1-based).
struct TCDXContiene {
    bool Active = false;
    int First = 1;
    int Last = 0;
    AnsiString Text;
};

// Reads the tag directory of a freshly opened .CDX into DataFile->Tags, compiling each key and FOR
// expression against the table's fields, and remembers the change counter.
void LeggiTagHeader(TKTDataFile& dataFile);
// Forgets every cached index node (taking a lock, or the index changed under the reader).
void KTCDXDumpAllBlocks(TKTDataFile& dataFile);
// Adds the keys of the record just appended (table.RecNo) to every tag.
void KTCDXAppendKeys(TKTTable& table);
// Replaces the keys of the current record: OldRecBuf holds the stored image, RecBuf the new one.
void KTCDXUpdateKeys(TKTTable& table);
// Refuses, before anything is written, a table whose index has a tag this engine cannot keep up to
// date: a descending one.
void KTCDXCheckWritable(const TKTDataFile& dataFile);
// The key of `record` for `tag` in `key` (key length bytes, zero-padded); false when the record has no
// key there (its FOR condition is not true).
[[nodiscard]] bool KTCDXRecordKey(const TKTDataFile& dataFile, const TKTTagFile& tag,
                                  std::span<const unsigned char> record, unsigned char* key);
// Adds key + record number to the tag; the caller has raised the change counter and writes the
// modified nodes afterwards (KTCDXWriteModified). New nodes are written at once.
void AddKeyTag(TKTDataFile& dataFile, TKTTagFile& tag, const unsigned char* key, std::int32_t recNo);
// Removes key + record number from the tag, as AddKeyTag.
void RemoveKeyTag(TKTDataFile& dataFile, TKTTagFile& tag, const unsigned char* key, std::int32_t recNo);

// What the writing side did since the counters were last reset (process-wide): lets the tests tell
// that a run went through the rare paths.
struct TKTCdxWriteStats {
    std::uint64_t InPlaceInserts = 0;
    std::uint64_t Reencodes = 0;          // in-place insertion declined: the leaf was decoded and encoded anew
    std::uint64_t Widenings = 0;          // declined because the record number passed the leaf's mask
    std::uint64_t Splits = 0;             // a node split into itself and new nodes (root splits apart)
    std::uint64_t MultiSplits = 0;        // ... into more than two nodes
    std::uint64_t Shifts = 0;             // a full interior node moved entries into its right sibling
    std::uint64_t RootSplits = 0;
    std::uint64_t RootCollapses = 0;
    std::uint64_t GrowingRemovals = 0;    // a removal in place would not fit: re-encoded (and split)
    std::uint64_t FreedNodes = 0;
};
// A snapshot of the counters; every thread adds to them.
[[nodiscard]] TKTCdxWriteStats KTCDXWriteStats();
void KTCDXResetWriteStats();

// Selects a tag by its exact name; "Tag \"<name>\" non presente." when there is none.
TKTTagFile& KTSelectTag(TKTTable* table, const AnsiString& name);
// The selected tag, or nullptr.
[[nodiscard]] TKTTagFile* KTSelectedTag(TKTTable* table);

// Seeks `key` (compared over min(its length, key length)) in the selected tag. 0: an equal key, its
// record read; 2: the first greater key's record read; 3: every key is smaller (blank record, Eof);
// 5: the tag is empty or descending (blank record, Bof and Eof).
[[nodiscard]] int KTSeek(TKTTable* table, const AnsiString& key);

// The record numbers, in key order, of the keys that start with `prefix` and lie in `range` (nullptr:
// every key with the prefix), that pass `contains` (nullptr: no filter), at most `maxCount` of them
// when positive. `rangeLength` is the length of the key part that prefix and range values cover. The
// handle is left blank with Bof and Eof.
void KTSeekRange(TKTTable* table, const AnsiString& prefix, const TInternalCond* range, int rangeLength,
                 const TCDXContiene* contains, int maxCount, std::vector<std::int32_t>& recnos);

// What a descent looks for.
struct TKTSeekRequest {
    enum class Mode { Seek, Exact, Range };
    Mode SeekMode = Mode::Seek;
    // Seek: the sought bytes. Exact: key length bytes and the record number big-endian.
    // Range: the lower bound.
    std::string_view Key;
    // Range scan only.
    bool LowerInclusive = true;
    std::string_view Upper;
    bool UpperInclusive = true;
    bool UpperWhole = false;       // the upper value is a whole value, not a prefix
    int RangeLength = 0;
    const TCDXContiene* Contains = nullptr;
    int MaxCount = 0;
    std::vector<std::int32_t>* Out = nullptr;
};

// Result codes of a descent besides 0 (equal), 2 (greater) and 3 (every key smaller).
inline constexpr int ktSeekEmpty = 4;
inline constexpr int ktTreeChanged = -2000000000;

// One descent from the root. 0, 2 (with the record number), 3, 4, or ktTreeChanged when a node is
// free, damaged or disagrees with its parent. A range scan appends to request.Out.
[[nodiscard]] int KTCDXSeekLow(TKTDataFile& dataFile, TKTTagFile& tag, const TKTSeekRequest& request,
                               std::int32_t& recNo);
// KTCDXSeekLow after checking the change counter; on ktTreeChanged drops the caches, waits 300 ms and
// tries again, for up to 60 s ("Tag corrotto in KTCDXSeekLowRepeat.").
[[nodiscard]] int KTCDXSeekLowRepeat(TKTDataFile& dataFile, TKTTagFile& tag, const TKTSeekRequest& request,
                                     std::int32_t& recNo);
// The node at `offset` in the cache of `level` (at most one deeper than the levels in use). A node
// that is free or breaks a bound is returned with that state and is not reused.
TKTBlock& KTLeggiBloccoCDX(TKTDataFile& dataFile, TKTTagFile& tag, int level, std::int32_t offset,
                           int parentEntry);
// Node input and output of the writing side. ReadNode reads outside the level cache with the checks of
// a descent (the state says whether the node may be used). WriteNode writes 512 bytes at once and
// drops every cached image of that node. WriteModified writes the modified cached nodes of the tag,
// deepest level first. ForgetBlocks empties the tag's caches without writing.
void KTCDXReadNode(TKTDataFile& dataFile, TKTTagFile& tag, std::int32_t offset, TKTBlock& block);
void KTCDXWriteNode(TKTDataFile& dataFile, TKTTagFile& tag, std::int32_t offset, const unsigned char* node);
void KTCDXWriteModified(TKTDataFile& dataFile, TKTTagFile& tag);
void KTCDXForgetBlocks(TKTTagFile& tag);
// Decodes the entries of a leaf block up to `count` into the tag's arena; false when a key breaks
// a bound of the node (the node changed under the reader).
[[nodiscard]] bool KTCDXDecodeLeaf(TKTTagFile& tag, TKTBlock& block, int count);

// The clock of the seek retries; nullptr restores the system clock.
void KTCDXSetClock(KTClock* clock);
inline constexpr std::chrono::milliseconds ktSeekRetryPause{300};
inline constexpr std::chrono::seconds ktSeekRetryLimit{60};
