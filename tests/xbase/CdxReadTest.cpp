/*
 * Checks the index reader against CDX files that the test kit builds in memory, which lets a test
 * change single bytes before they reach the disk. The fixture holds the directory, the database
 * and the last image, whose recorded offsets say where to patch. A test writes table and index,
 * patches and rewrites if need be, then opens the table and selects a tag, without which a seek is
 * refused. Rewriting the index under an open table plays another workstation. The first test ties
 * the builder to bytes worked out by hand, and the later ones lean on that builder.
 */
#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace xbtest;

namespace {

std::chrono::milliseconds elapsed(const FakeClock& clock)
{
    // The fake clock starts at the epoch, so its time is the sum of what the reader slept.
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - std::chrono::steady_clock::time_point{});
}

// Installs a test clock for the seek retries for the life of a test.
class ClockGuard {
public:
    explicit ClockGuard(KTClock& clock) { KTCDXSetClock(&clock); }
    // The guard must go before the clock it points to. The tests declare it second, so the pointer
    // is taken back while the clock still lives.
    ~ClockGuard() { KTCDXSetClock(nullptr); }
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;
};

// A table of one text field NOME whose records hold `names` (record n = names[n - 1]).
TableDef namesTable(const std::vector<std::string>& names, int width)
{
    TableDef def;
    def.version = 3;
    def.fields = {{"NOME", 'C', width}};
    for (const std::string& n : names)
        def.records.push_back({n});
    return def;
}

// The key a record of NOME gets: the field, blank-padded.
std::string field(const std::string& text, int width)
{
    std::string out = text;
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

class CdxRead : public ::testing::Test {
protected:
    [[nodiscard]] std::string base() const { return dir.file("PRATICHE"); }

    // Writes the table and an index with `tags`; keeps the image for patching.
    void writeFiles(const TableDef& table, const CdxDef& index)
    {
        writeTable(base(), table);
        image = writeCdx(base(), index);
    }
    // Replaces only the index; a table already open keeps the nodes it has cached.
    void rewriteIndex(const Bytes& bytes) { writeBytes(base() + ".CDX", bytes); }

    TKTTable* open()
    {
        TKTTable* t = KTOpen(&db, base(), true);
        // GoogleTest's ASSERT macros need a void function, so a null table becomes an exception,
        // which fails the test.
        if (!t)
            throw std::runtime_error("open failed");
        return t;
    }

    TempDir dir;
    TKTDatabase db;
    // Holds the bytes last written by writeFiles, with the offsets of the tags' headers, roots and
    // levels. Patching it changes nothing on disk until rewriteIndex.
    CdxImage image;
};

std::string openFailure(const std::string& base)
{
    try {
        // Uses a database of its own, so the failed open leaves nothing behind in the fixture's.
        // An open that succeeds gives "", in which none of the expected messages is found.
        TKTDatabase db;
        (void)KTOpen(&db, base, true);
    } catch (const EOrvanto& e) {
        return e.message();
    }
    return "";
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The test kit against bytes worked out by hand.

TEST_F(CdxRead, HandComputedLeafMatchesBuilderAndReader)
{
    // Key length 8: counts take 4 bits each, the record number 16 bits, 3 bytes per entry.
    const Bytes expectedHead = {
        0x03, 0x00, 0x03, 0x00,              // root and leaf, 3 keys
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xD2, 0x01,                          // free: 488 - 3 x 3 - (7 + 1 + 5) = 466
        0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x0F, 16, 4, 4, 3,
        0x07, 0x00, 0x10,                    // record 7, d 0, t 1: "BIANCHI "
        0x02, 0x00, 0x25,                    // record 2, d 5, t 2: "BIANCO  " stores "O"
        0x05, 0x00, 0x30,                    // record 5, d 0, t 3: "ROSSI   "
    };
    const std::string expectedTail = "ROSSIOBIANCHI"; // bytes 499-511, last key first from the end
    // In the bytes above, d counts the leading bytes shared with the key before and t the trailing
    // blanks, so 8 - 5 - 2 = 1 byte of "BIANCO  " is stored.
    const std::vector<CdxKey> keys = {{"BIANCHI ", 7}, {"BIANCO  ", 2}, {"ROSSI   ", 5}};
    const Bytes leaf = encodeLeaf(keys, 8, 3);
    ASSERT_EQ(leaf.size(), 512u);
    // 24 bytes of node header and three entries of 3 bytes make 33. The key bytes fill 499 to 511,
    // and the 466 zeros between are the free count in the header.
    EXPECT_EQ(Bytes(leaf.begin(), leaf.begin() + 33), expectedHead);
    EXPECT_EQ(std::string(leaf.begin() + 499, leaf.end()), expectedTail);
    EXPECT_TRUE(std::all_of(leaf.begin() + 33, leaf.begin() + 499, [](unsigned char b) { return b == 0; }));

    CdxDef def;
    def.tags.push_back(tagDef("NOME", "NOME", 8, keys));
    // The filler names put BIANCO, ROSSI and BIANCHI at records 2, 5 and 7, the numbers that the
    // hand-made keys carry.
    writeFiles(namesTable({"A", "BIANCO", "C", "D", "ROSSI", "F", "BIANCHI"}, 8), def);
    EXPECT_EQ(Bytes(image.bytes.begin() + image.tags[0].root(), image.bytes.begin() + image.tags[0].root() + 512), leaf);
    std::vector<CdxTagScan> scan;
    EXPECT_EQ(checkCdx(image.bytes, &scan), "");
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(scan[0].keys, keys);

    TKTTable* t = open();
    (void)KTSelectTag(t, "NOME");
    // KTSeek answers 0 for a match, and a text shorter than the key can match too. 2 means no
    // match, with the handle on the next greater key: BIANCA leads to BIANCHI, record 7.
    EXPECT_EQ(KTSeek(t, "BIANCO"), 0);
    EXPECT_EQ(KTRecNo(t), 2);
    EXPECT_EQ(KTSeek(t, "BIANCA"), 2);
    EXPECT_EQ(KTRecNo(t), 7);
    EXPECT_EQ(KTSeek(t, "ROSSI   "), 0);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "ROSSI");
}

// ---------------------------------------------------------------------------------------------------
// Reading the directory and the tag headers.

TEST_F(CdxRead, TagsAreReadWithExpressionsOrderAndCounter)
{
    CdxDef def;
    def.counter = 77;
    def.tags.push_back(tagDef("NOME", "UPPER(NOME)", 20, {{field("ROSSI", 20), 1}}));
    CdxTagDef filtered = tagDef("SOLOR", "NOME", 20);
    filtered.forExpression = "NOME >= \"R\"";
    def.tags.push_back(filtered);
    CdxTagDef down = tagDef("GIU", "NOME", 20);
    down.descending = true;
    def.tags.push_back(down);
    writeFiles(namesTable({"ROSSI"}, 20), def);

    TKTTable* t = open();
    const auto& tags = t->DataFile->Tags;
    ASSERT_EQ(tags.size(), 3u);
    // Stored (sorted) order of the directory: GIU, NOME, SOLOR.
    EXPECT_EQ(tags[0]->Name, "GIU");
    EXPECT_FALSE(tags[0]->Ascending);
    EXPECT_EQ(tags[1]->Name, "NOME");
    EXPECT_EQ(tags[1]->keyExpression(), "UPPER(NOME)");
    // A code length above 0 shows that the expression was compiled on opening; without a FOR
    // expression that length stays 0.
    EXPECT_GT(tags[1]->KeyCodeLength, 0);
    EXPECT_EQ(tags[1]->ForCodeLength, 0);
    EXPECT_EQ(tags[2]->forExpression(), "NOME >= \"R\"");
    EXPECT_GT(tags[2]->ForCodeLength, 0);
    EXPECT_EQ(tags[1]->KeyLength, 20);
    EXPECT_EQ(t->DataFile->CdxVersion, 77);

    EXPECT_EQ(KTSelectedTag(t), nullptr);
    EXPECT_EQ(&KTSelectTag(t, "NOME"), tags[1].get());
    EXPECT_EQ(KTSelectedTag(t), tags[1].get());
    try {
        (void)KTSelectTag(t, "nome");
        FAIL() << "names compare exactly";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Tag \"nome\" non presente.");
    }
    // A descending tag is never searched.
    (void)KTSelectTag(t, "GIU");
    // 5 is also the answer for a tag without keys. The 99 shows that a range search which finds
    // nothing to scan still empties the list.
    EXPECT_EQ(KTSeek(t, "ROSSI"), 5);
    std::vector<std::int32_t> found{99};
    KTSeekRange(t, "", nullptr, 0, nullptr, 0, found);
    EXPECT_TRUE(found.empty());
}

struct CdxOpenCase {
    const char* name;
    // Changes the description before the index is built; null for no change.
    std::function<void(CdxDef&)> def;
    // Changes the bytes after the build; null for no change. It gets the whole image, since the
    // offsets to hit are known only then.
    std::function<void(CdxImage&)> patch;
    const char* message;
};

class CdxOpenRejects : public CdxRead, public ::testing::WithParamInterface<CdxOpenCase> {};

TEST_P(CdxOpenRejects, WithTheMessage)
{
    const CdxOpenCase& c = GetParam();
    CdxDef def;
    def.tags.push_back(tagDef("NOME", "NOME", 20, {{field("ROSSI", 20), 1}}));
    if (c.def)
        c.def(def);
    writeTable(base(), namesTable({"ROSSI"}, 20));
    CdxImage built = buildCdx(def);
    if (c.patch)
        c.patch(built);
    writeBytes(base() + ".CDX", built.bytes);
    EXPECT_THAT(openFailure(base()), ::testing::HasSubstr(c.message));
}

namespace {
const char* const corrupt = "Tag corrotto in LeggiTagHeader.";
}

// The patched offsets follow the file layout: a tag header has its root at 0, the key length at 12
// and the expression text from 512, and a node has its attributes at 0 and its key count at 2.
// Each row breaks one thing, so a check that goes missing shows up by name. Only an empty
// expression and an unknown field have messages of their own.
INSTANTIATE_TEST_SUITE_P(
    Headers, CdxOpenRejects,
    ::testing::Values(
        CdxOpenCase{"thirty_three_tags",
                 [](CdxDef& s) {
                     for (int i = 0; i < 32; ++i)
                         s.tags.push_back(tagDef("T" + std::to_string(i), "NOME", 20));
                 },
                 nullptr, corrupt},
        CdxOpenCase{"directory_root_not_leaf", nullptr,
                 [](CdxImage& im) { putLe16(im.bytes, im.directoryRoot, 1); }, corrupt},
        CdxOpenCase{"directory_empty", nullptr, [](CdxImage& im) { putLe16(im.bytes, im.directoryRoot + 2, 0); },
                 corrupt},
        CdxOpenCase{"key_length_241", nullptr, [](CdxImage& im) { putLe16(im.bytes, im.tags[0].header + 12, 241); },
                 corrupt},
        CdxOpenCase{"key_length_0", nullptr, [](CdxImage& im) { putLe16(im.bytes, im.tags[0].header + 12, 0); },
                 corrupt},
        CdxOpenCase{"root_beyond_file", nullptr,
                 [](CdxImage& im) { putLe32(im.bytes, im.tags[0].header, static_cast<std::uint32_t>(im.bytes.size())); },
                 corrupt},
        CdxOpenCase{"root_zero", nullptr, [](CdxImage& im) { putLe32(im.bytes, im.tags[0].header, 0); }, corrupt},
        CdxOpenCase{"root_not_node_boundary", nullptr,
                 [](CdxImage& im) { putLe32(im.bytes, im.tags[0].header, im.tags[0].root() + 12); }, corrupt},
        CdxOpenCase{"directory_root_beyond_file", nullptr,
                 [](CdxImage& im) { putLe32(im.bytes, 0, static_cast<std::uint32_t>(im.bytes.size())); }, corrupt},
        CdxOpenCase{"tag_header_beyond_file", nullptr,
                 [](CdxImage& im) {
                     // The directory's only entry names its header by the record number field.
                     putLe16(im.bytes, im.directoryRoot + 24, 0xFE00);
                 },
                 corrupt},
        CdxOpenCase{"file_shorter_than_header", nullptr, [](CdxImage& im) { im.bytes.resize(600); }, corrupt},
        CdxOpenCase{"no_key_expression", nullptr, [](CdxImage& im) { im.bytes[im.tags[0].header + 512] = 0; },
                 "Tag corrotto nella struttura in LeggiTagHeader."},
        CdxOpenCase{"key_expression_unknown_field", [](CdxDef& s) { s.tags[0].expression = "COGNOME"; }, nullptr,
                 "Espressione non valida nel tag \"NOME\" di \""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Seeks.

struct CdxSeekCase {
    const char* name;
    std::string key;
    // 0 found, 2 next greater key, 3 past the last key.
    int result;
    // 0 when the handle ends on no record.
    std::int32_t recNo;
    bool bof;
    bool eof;
};

class CdxSeek : public CdxRead, public ::testing::WithParamInterface<CdxSeekCase> {};

TEST_P(CdxSeek, AnswersAndPositions)
{
    const CdxSeekCase& c = GetParam();
    CdxDef def;
    def.tags.push_back(tagDef("NOME", "NOME", 20, {{field("ROSSI", 20), 1}, {field("VERDI", 20), 2}}));
    writeFiles(namesTable({"ROSSI", "VERDI"}, 20), def);
    TKTTable* t = open();
    (void)KTSelectTag(t, "NOME");
    EXPECT_EQ(KTSeek(t, c.key), c.result);
    EXPECT_EQ(KTRecNo(t), c.recNo);
    EXPECT_EQ(t->Bof, c.bof);
    EXPECT_EQ(t->Eof, c.eof);
    if (c.recNo == 0) {
        // On no record the fields read as blanks, not as the last record's data.
        EXPECT_EQ(KTFieldStr(t, "NOME"), std::string(20, ' '));
    }
}

// The comparison covers the shorter of search text and key: "ROS" matches ROSSI, an empty text
// matches the first key, and of a 23-byte text just the first 20 count. "ROSSO" lies between the
// two keys and gives VERDI.
INSTANTIATE_TEST_SUITE_P(
    RossiVerdi, CdxSeek,
    ::testing::Values(CdxSeekCase{"prefix_ROS_found", "ROS", 0, 1, false, false},
                      CdxSeekCase{"whole_key_found", field("VERDI", 20), 0, 2, false, false},
                      CdxSeekCase{"ROSSO_gives_next", "ROSSO", 2, 2, false, false},
                      CdxSeekCase{"before_all", "A", 2, 1, false, false},
                      CdxSeekCase{"past_the_end", "ZETA", 3, 0, false, true},
                      CdxSeekCase{"longer_than_key_compares_key_length", field("VERDI", 20) + "XYZ", 0, 2, false, false},
                      CdxSeekCase{"empty_key_finds_first", "", 0, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CdxRead, EmptyRootLeafGivesFive)
{
    CdxDef def;
    def.tags.push_back(tagDef("NOME", "NOME", 20));
    writeFiles(namesTable({"ROSSI"}, 20), def);
    TKTTable* t = open();
    KTGo(t, 1);
    (void)KTSelectTag(t, "NOME");
    EXPECT_EQ(KTSeek(t, "ROSSI"), 5);
    EXPECT_EQ(KTRecNo(t), 0);
    EXPECT_TRUE(t->Bof && t->Eof);
}

TEST_F(CdxRead, SeeksRefuseWithoutIndexTagOrWithUnsavedRecord)
{
    CdxDef def;
    def.tags.push_back(tagDef("NOME", "NOME", 20, {{field("ROSSI", 20), 1}}));
    writeFiles(namesTable({"ROSSI"}, 20), def);
    std::vector<std::int32_t> found;
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EOrvanto& e) {
            return e.message();
        }
        return std::string();
    };
    TKTTable* t = open();
    // Opening a table selects no tag, so both calls are refused until KTSelectTag.
    EXPECT_EQ(message([&] { (void)KTSeek(t, "R"); }), "Tag non impostato in KTSeek.");
    EXPECT_EQ(message([&] { KTSeekRange(t, "R", nullptr, 0, nullptr, 0, found); }),
              "Tag non impostato in KTSeekRange.");
    (void)KTSelectTag(t, "NOME");
    // Leaves the record changed but unsaved; a seek would move off it and lose the text.
    KTPutStr(t, "NOME", "x");
    EXPECT_EQ(message([&] { (void)KTSeek(t, "R"); }), "Record non salvato in KTSeek.");
    EXPECT_EQ(message([&] { KTSeekRange(t, "R", nullptr, 0, nullptr, 0, found); }),
              "Record non salvato in KTSeekRange.");
    // Drops the change, so no unsaved record is pending when the same files are opened again
    // below.
    KTSetChanged(t, false);

    TKTDatabase plain;
    // The index file is there but isn't opened with the table, which gives a different refusal
    // from a missing tag selection.
    plain.AutoOpenIndex = false;
    TKTTable* u = KTOpen(&plain, base(), true);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(message([&] { (void)KTSeek(u, "R"); }), "File indice non presente in KTSeek.");
    EXPECT_EQ(message([&] { KTSeekRange(u, "R", nullptr, 0, nullptr, 0, found); }),
              "File indice non presente in KTSeekRange.");
}

// ---------------------------------------------------------------------------------------------------
// Range scans over a tree of three levels (3 keys a leaf, 4 entries an interior node).

namespace {

const std::vector<std::string> zones = {"MI", "RM", "TO"};
// Must stay sorted: the expected results and allKeys() take this order as the key order. ROSSI,
// ROSSINI and ROSSO share a start, which tells partial ends from whole ones.
const std::vector<std::string> surnames = {"BIANCHI", "NERI", "ROSSI", "ROSSINI", "ROSSO", "RUSSO", "VERDI", "VERDINI", "ZANI"};

// Zone (2) + surname (8); RM ROSSI and RM VERDI twice. Record numbers in this order.
std::vector<std::string> rangeRecords()
{
    // The 27 combinations get records 1 to 27 and the repeats 28 and 29, so RM ROSSI is held by 12
    // and 28.
    std::vector<std::string> out;
    for (const std::string& z : zones)
        for (const std::string& s : surnames)
            out.push_back(z + field(s, 8));
    out.push_back("RM" + field("ROSSI", 8));
    out.push_back("RM" + field("VERDI", 8));
    return out;
}

// The tag ZONA over rangeRecords(): 3 keys a leaf and, with interiorKeys 4, three levels.
CdxDef zonaIndex(int interiorKeys)
{
    const std::vector<std::string> records = rangeRecords();
    CdxTagDef tag = tagDef("ZONA", "NOME", 10);
    for (std::size_t i = 0; i < records.size(); ++i)
        tag.keys.push_back({records[i], static_cast<std::uint32_t>(i + 1)});
    // 29 keys make 10 leaves; at 4 entries a node these need 3 interior nodes, and those a root.
    tag.leafKeys = 3;
    tag.interiorKeys = interiorKeys;
    CdxDef def;
    def.tags.push_back(tag);
    return def;
}

// The side is 0 for the lower end and 1 for the upper. A partial value is compared over its own
// length only, so "VER" as an upper end still takes in VERDINI. An open end sets no bound.
TEstremoCond end(int side, const std::string& value, bool inclusive, bool partial = false, bool open = false)
{
    TEstremoCond e;
    e.Side = side;
    e.Value = value;
    e.Inclusive = inclusive;
    e.Partial = partial;
    e.Open = open;
    return e;
}

TInternalCond range(TEstremoCond lower, TEstremoCond upper)
{
    TInternalCond r;
    r.Lower = std::move(lower);
    r.Upper = std::move(upper);
    return r;
}

} // namespace

struct CdxRangeCase {
    const char* name;
    std::string prefix;
    // Reaches KTSeekRange as a null pointer when empty, as does contains; without both, just the
    // prefix and the count limit the scan.
    std::optional<TInternalCond> range;
    std::optional<TCDXContiene> contains;
    // 0 for no limit.
    int maxCount;
    std::vector<std::string> expected;  // RM surnames (or whole keys when the prefix is not RM)
};

class CdxRange : public CdxRead, public ::testing::WithParamInterface<CdxRangeCase> {};

TEST_P(CdxRange, FindsTheKeysInOrder)
{
    const CdxRangeCase& c = GetParam();
    const std::vector<std::string> records = rangeRecords();
    writeFiles(namesTable(records, 10), zonaIndex(4));
    ASSERT_EQ(image.tags[0].levels.size(), 3u);
    ASSERT_EQ(checkCdx(image.bytes), "");

    // The expected record numbers: each named key's records in record order.
    std::vector<std::int32_t> expected;
    for (const std::string& name : c.expected) {
        const std::string key = c.prefix == "RM" ? "RM" + field(name, 8) : name;
        // Collects duplicates by record number, the order in which equal keys come back: ROSSI
        // gives 12, then 28.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i] == key)
                expected.push_back(static_cast<std::int32_t>(i + 1));
    }
    TKTTable* t = open();
    (void)KTSelectTag(t, "ZONA");
    // Starts on a record, so the checks below can see that the scan leaves the handle on none.
    KTGo(t, 1);
    std::vector<std::int32_t> found;
    KTSeekRange(t, c.prefix, c.range ? &*c.range : nullptr, 10, c.contains ? &*c.contains : nullptr, c.maxCount,
                found);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(KTRecNo(t), 0);
    EXPECT_TRUE(t->Bof && t->Eof);
}

namespace {

// First and Last count key bytes from 1, both included: 3 to 10 is the surname without its zone,
// which is why "RM" isn't found there.
TCDXContiene containing(const std::string& text, int first, int last)
{
    TCDXContiene c;
    c.Active = true;
    c.Text = text;
    c.First = first;
    c.Last = last;
    return c;
}

// Leaves out the two repeats, because the test looks up all records of a name: if kept, they would
// be expected twice.
std::vector<std::string> allKeys()
{
    std::vector<std::string> keys = rangeRecords();
    keys.pop_back();
    keys.pop_back();
    return keys;
}

} // namespace

// A partial lower end that is exclusive skips every key that begins with it. The limit counts
// records, not distinct keys: 4 takes BIANCHI, NERI and both ROSSI. Ends in the wrong order, VERDI
// to NERI, give an empty list, not an error.
INSTANTIATE_TEST_SUITE_P(
    ThreeLevels, CdxRange,
    ::testing::Values(
        CdxRangeCase{"inclusive", "RM", range(end(0, "ROSSI", true), end(1, "VERDI", true)), std::nullopt, 0,
                  {"ROSSI", "ROSSINI", "ROSSO", "RUSSO", "VERDI"}},
        CdxRangeCase{"exclusive", "RM", range(end(0, "ROSSI", false), end(1, "VERDI", false)), std::nullopt, 0,
                  {"ROSSINI", "ROSSO", "RUSSO"}},
        CdxRangeCase{"partial_upper", "RM", range(end(0, "ROSSO", true), end(1, "VER", true, true)), std::nullopt, 0,
                  {"ROSSO", "RUSSO", "VERDI", "VERDINI"}},
        CdxRangeCase{"partial_lower_exclusive", "RM", range(end(0, "RUSSO", false, true), end(1, "Z", true, true)),
                  std::nullopt, 0, {"VERDI", "VERDINI", "ZANI"}},
        CdxRangeCase{"open_lower", "RM", range(end(0, "", true, false, true), end(1, "NERI", true)), std::nullopt, 0,
                  {"BIANCHI", "NERI"}},
        CdxRangeCase{"open_upper", "RM", range(end(0, "ROSSO", true), end(1, "", false, false, true)), std::nullopt, 0,
                  {"ROSSO", "RUSSO", "VERDI", "VERDINI", "ZANI"}},
        CdxRangeCase{"equality", "RM", range(end(0, "ROSSI", true), end(1, "ROSSI", true)), std::nullopt, 0, {"ROSSI"}},
        CdxRangeCase{"equality_partial", "RM", range(end(0, "ROSS", true, true), end(1, "ROSS", true, true)),
                  std::nullopt, 0, {"ROSSI", "ROSSINI", "ROSSO"}},
        CdxRangeCase{"prefix_only", "RM", std::nullopt, std::nullopt, 0, surnames},
        CdxRangeCase{"contains", "RM", std::nullopt, containing("INI", 3, 10), 0, {"ROSSINI", "VERDINI"}},
        CdxRangeCase{"contains_outside_window", "RM", std::nullopt, containing("RM", 3, 10), 0, {}},
        CdxRangeCase{"max_count", "RM", std::nullopt, std::nullopt, 2, {"BIANCHI", "NERI"}},
        CdxRangeCase{"max_count_inside_duplicates", "RM", std::nullopt, std::nullopt, 4,
                  {"BIANCHI", "NERI", "ROSSI"}},
        CdxRangeCase{"whole_tree", "", std::nullopt, std::nullopt, 0, allKeys()},
        CdxRangeCase{"nothing_between", "RM", range(end(0, "SA", true), end(1, "SZ", true)), std::nullopt, 0, {}},
        CdxRangeCase{"lower_above_upper", "RM", range(end(0, "VERDI", true), end(1, "NERI", true)), std::nullopt, 0, {}},
        CdxRangeCase{"prefix_past_the_end", "ZZ", std::nullopt, std::nullopt, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CdxRead, RangeScanStopsAtNonLeafSibling)
{
    writeFiles(namesTable(rangeRecords(), 10), zonaIndex(4));
    const auto& leaves = image.tags[0].levels.back();
    // Points the first leaf's right-sibling link, at offset 8, to an interior node. The target is
    // a real node on a proper boundary, so only its kind can stop the scan, which would otherwise
    // take branch entries for leaf keys.
    putLe32(image.bytes, leaves[0] + 8, image.tags[0].levels[1][0]);
    rewriteIndex(image.bytes);
    TKTTable* t = open();
    (void)KTSelectTag(t, "ZONA");
    std::vector<std::int32_t> found;
    try {
        KTSeekRange(t, "", nullptr, 0, nullptr, 0, found);
        FAIL();
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Errore in KTCDXSeekLow - stRange.");
    }
}

// ---------------------------------------------------------------------------------------------------
// Another workstation changes the index under the reader.

TEST_F(CdxRead, MovedChangeCounterDropsTheCaches)
{
    CdxDef def;
    def.counter = 5;
    def.tags.push_back(tagDef("NOME", "NOME", 20, {{field("ROSSI", 20), 1}}));
    writeFiles(namesTable({"ROSSI", "VERDI"}, 20), def);
    TKTTable* t = open();
    (void)KTSelectTag(t, "NOME");
    // VERDI is in the table but not yet in the tag, hence 3 at first.
    EXPECT_EQ(KTSeek(t, "VERDI"), 3);

    // Same counter: the cached root leaf still answers.
    def.tags[0].keys.push_back({field("VERDI", 20), 2});
    // The file now holds VERDI, yet the reader goes by the counter, still 5, and doesn't look at
    // the leaf again. A writer must therefore change the counter along with the tree, or open
    // readers miss its keys.
    rewriteIndex(buildCdx(def).bytes);
    EXPECT_EQ(KTSeek(t, "VERDI"), 3);

    def.counter = 6;
    rewriteIndex(buildCdx(def).bytes);
    EXPECT_EQ(KTSeek(t, "VERDI"), 0);
    EXPECT_EQ(KTRecNo(t), 2);
    EXPECT_EQ(t->DataFile->CdxVersion, 6);
}

TEST_F(CdxRead, FreeNodeMeansWaitAndTryAgain)
{
    FakeClock clock;
    ClockGuard guard(clock);
    writeFiles(namesTable(rangeRecords(), 10), zonaIndex(0));
    const Bytes sound = image.bytes;
    // 0xFFFFFFFE in the left-sibling field marks a node as free. Marking each leaf makes sure that
    // the descent meets one wherever it ends.
    for (std::uint32_t leaf : image.tags[0].levels.back())
        putLe32(image.bytes, leaf + 4, 0xFFFFFFFE);
    rewriteIndex(image.bytes);

    TKTTable* t = open();
    (void)KTSelectTag(t, "ZONA");
    // Puts the good bytes back during the first wait. The change counter is the same in both
    // images, so it is the retry itself that reads the leaf anew.
    clock.onSleep = [&] { rewriteIndex(sound); };
    EXPECT_EQ(KTSeek(t, "RMVERDI"), 0);
    EXPECT_EQ(KTFieldStr(t, "NOME"), "RMVERDI   ");
    EXPECT_EQ(clock.sleeps(), 1);
    EXPECT_EQ(elapsed(clock), std::chrono::milliseconds(300));
}

// ---------------------------------------------------------------------------------------------------
// Damaged nodes: every bound breaks into "the tree changed", which lasts until the retries give up.

struct CdxDamageCase {
    const char* name;
    std::function<void(Bytes&, const CdxTagLayout&)> damage;
    // Must lead the descent through the damaged node, or the fault stays unseen.
    std::string seek;
};

class CdxDamaged : public CdxRead, public ::testing::WithParamInterface<CdxDamageCase> {};

TEST_P(CdxDamaged, GivesUpAfterSixtySecondsWithoutCrash)
{
    const CdxDamageCase& c = GetParam();
    FakeClock clock;
    ClockGuard guard(clock);
    writeFiles(namesTable(rangeRecords(), 10), zonaIndex(4));
    c.damage(image.bytes, image.tags[0]);
    rewriteIndex(image.bytes);

    TKTTable* t = open();
    (void)KTSelectTag(t, "ZONA");
    try {
        (void)KTSeek(t, c.seek);
        FAIL() << "the damage went unnoticed";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Tag corrotto in KTCDXSeekLowRepeat.");
    }
    // 200 waits of 300 ms make the 60000; on the fake clock they take no real time.
    EXPECT_GE(elapsed(clock), std::chrono::milliseconds(60000));
    EXPECT_EQ(clock.sleeps(), 200);
}

namespace {

// Offsets of the first node of each level, and of the entry i of an interior node.
std::size_t entryAt(std::uint32_t nodeOffset, int i)
{
    // A node header takes 12 bytes. An entry takes 18: the 10-byte key, the record number at 10
    // and the child's offset at 14, both big-endian, unlike the little-endian header fields.
    return nodeOffset + 12 + static_cast<std::size_t>(i) * 18;
}

} // namespace

// "MI" matches the first key of the tree, so its seek goes down through the first entry of the
// root and the first node of each level, where the damage is put. An interior node has room for
// 500 / 18 = 27 entries, so 28 is one too many. 200 leaf entries of 3 bytes need 600 bytes of an
// area of 488. Count fields of 13 and 4 bits make 17, above 16. A parent entry whose record number
// disagrees with its child also counts as a changed tree.
INSTANTIATE_TEST_SUITE_P(
    Bounds, CdxDamaged,
    ::testing::Values(
        CdxDamageCase{"child_off_node_boundary",
                   [](Bytes& b, const CdxTagLayout& l) { putBe32(b, entryAt(l.root(), 0) + 14, l.levels[1][0] + 100); },
                   "MI"},
        CdxDamageCase{"child_beyond_file",
                   [](Bytes& b, const CdxTagLayout& l) {
                       putBe32(b, entryAt(l.root(), 0) + 14, static_cast<std::uint32_t>(b.size()));
                   },
                   "MI"},
        CdxDamageCase{"child_is_header",
                   [](Bytes& b, const CdxTagLayout& l) { putBe32(b, entryAt(l.root(), 0) + 14, 0); }, "MI"},
        CdxDamageCase{"interior_count_above_capacity",
                   [](Bytes& b, const CdxTagLayout& l) { putLe16(b, l.levels[1][0] + 2, 500 / 18 + 1); }, "MI"},
        CdxDamageCase{"interior_count_zero",
                   [](Bytes& b, const CdxTagLayout& l) { putLe16(b, l.root() + 2, 0); }, "MI"},
        CdxDamageCase{"right_sibling_off_boundary",
                   [](Bytes& b, const CdxTagLayout& l) { putLe32(b, l.levels[2][0] + 8, 0x12345); }, "MI"},
        CdxDamageCase{"left_sibling_beyond_file",
                   [](Bytes& b, const CdxTagLayout& l) { putLe32(b, l.levels[2][0] + 4, 0x7FFFFE00); }, "MI"},
        CdxDamageCase{"attributes_unknown", [](Bytes& b, const CdxTagLayout& l) { putLe16(b, l.levels[2][0], 7); },
                   "MI"},
        CdxDamageCase{"leaf_entries_past_area",
                   [](Bytes& b, const CdxTagLayout& l) { putLe16(b, l.levels[2][0] + 2, 200); }, "MI"},
        CdxDamageCase{"leaf_entry_bytes_9", [](Bytes& b, const CdxTagLayout& l) { b[l.levels[2][0] + 23] = 9; }, "MI"},
        CdxDamageCase{"leaf_count_bits_over_16", [](Bytes& b, const CdxTagLayout& l) { b[l.levels[2][0] + 21] = 13; },
                   "MI"},
        CdxDamageCase{"leaf_counts_exceed_key_length",
                   [](Bytes& b, const CdxTagLayout& l) {
                       // With the next line, sets both 4-bit counts of the second entry to 15, and
                       // 15 + 15 bytes can't come out of a 10-byte key. MIROSSI is the third key,
                       // so the search has to pass this entry.
                       b[l.levels[2][0] + 24 + 3 + 1] = 0xFF;
                       b[l.levels[2][0] + 24 + 3 + 2] = 0xFF;
                   },
                   "MIROSSI"},
        CdxDamageCase{"leaf_first_key_borrows",
                   [](Bytes& b, const CdxTagLayout& l) { b[l.levels[2][0] + 24 + 2] |= 0x01; }, "MI"},
        CdxDamageCase{"leaf_stored_bytes_past_area",
                   [](Bytes& b, const CdxTagLayout& l) {
                       // Three-byte entries claim 160 keys with nothing shared: 160 x 13 bytes.
                       putLe16(b, l.levels[2][0] + 2, 160);
                   },
                   "MI"},
        CdxDamageCase{"parent_record_disagrees",
                   [](Bytes& b, const CdxTagLayout& l) { putBe32(b, entryAt(l.root(), 0) + 10, 999); }, "MI"},
        CdxDamageCase{"leaf_on_free_list", [](Bytes& b, const CdxTagLayout& l) { putLe32(b, l.levels[2][0] + 4, 0xFFFFFFFE); },
                   "MI"},
        CdxDamageCase{"descent_loops_to_depth_cap",
                   [](Bytes& b, const CdxTagLayout& l) {
                       // The last entry of the last interior node points back at the node itself; its
                       // record number matches, so only the depth cap stops the descent.
                       const std::uint32_t self = l.levels[1].back();
                       const int count = le16(b, self + 2);
                       // TOZANI is the greatest key, so each turn takes this last entry again.
                       putBe32(b, entryAt(self, count - 1) + 14, self);
                   },
                   "TOZANI"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CdxArena, RefusesPastSixtyFourKilobytes)
{
    TKTKeyArena arena;
    // 65000 + 536 is exactly 65536, so the whole arena can be used and a single further byte is
    // refused.
    EXPECT_NE(arena.alloc(65000), nullptr);
    EXPECT_NE(arena.alloc(536), nullptr);
    try {
        (void)arena.alloc(1);
        FAIL();
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Memoria insufficiente in KTStrAllocBLK.");
    }
    // Makes the whole 65536 available again, in one piece.
    arena.reset();
    EXPECT_NE(arena.alloc(65536), nullptr);
}
