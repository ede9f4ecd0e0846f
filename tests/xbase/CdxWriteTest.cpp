/*
 * Exercises index maintenance while table records are appended and rewritten, comparing the bytes
 * of the index with what the records say it must hold. A test writes a table and an index to a
 * temporary directory, opens and locks the table, changes records, then has the index bytes
 * checked for structure and for their exact key list. One long random run keeps a plain in-memory
 * model beside the real files; the other tests build small trees whose node offsets and free space
 * are known beforehand. The files must be written before the table is opened, and the free list
 * can be judged on a shared file only after an unlock.
 */
#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>

using namespace xbtest;

namespace {

// The key a record gets: the expression's text up to its first NUL, zero-padded to the key length.
std::string keyOf(const std::string& text, int keyLength)
{
    // Without a NUL, find gives npos and substr keeps the whole text. With one, everything behind
    // it is lost, even text from a later field of the expression.
    return padKey(text.substr(0, text.find('\0')), keyLength);
}

// Gives the text as a fixed-width character field holds it: cut at width, otherwise filled with
// blanks. padded("ROSSI", 10) is ROSSI and five blanks.
std::string padded(const std::string& text, int width)
{
    std::string out = text.substr(0, static_cast<std::size_t>(width));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

using KeySet = std::set<std::pair<std::string, std::uint32_t>>;

// The set orders by key bytes, compared as unsigned, and then by record number. A scan of the tag
// must return its entries in that same order, so equal keys appear by rising record number.
std::vector<CdxKey> asKeys(const KeySet& set)
{
    std::vector<CdxKey> out;
    for (const auto& [key, recNo] : set)
        out.push_back({key, recNo});
    return out;
}

// The change counter is the little-endian 32-bit value at byte 8 of the file header.
std::uint32_t counterOf(const Bytes& cdx)
{
    return le32(cdx, 8);
}

// Shared setup: writeFiles first, then openLocked, then changes, with cdx() or expectIndex to look
// at the result. The members' order matters, since db is destroyed before dir and so the directory
// outlives the open tables.
class CdxWrite : public ::testing::Test {
protected:
    [[nodiscard]] std::string base() const { return dir.file("ARCHIVIO"); }
    // The index as the open handles left it: under the lock their writes are gathered until the
    // unlock, so what they gathered goes out first.
    [[nodiscard]] Bytes cdx()
    {
        for (const auto& t : db.Tables)
            if (t->DataFile)
                KTWriteGathered(t.get());
        // Before a table is opened the loop finds nothing to write, and this simply returns the
        // file as writeFiles left it.
        return readBytes(base() + ".CDX");
    }

    void writeFiles(const TableDef& table, const CdxDef& index)
    {
        writeTable(base(), table);
        // The image is kept because tests take node offsets from it, to look at the same nodes
        // again after a change.
        image = writeCdx(base(), index);
    }

    // Throws instead of using ASSERT_*, which needs a function returning void. The exception fails
    // the test before a null or unlocked table can be used.
    TKTTable* openLocked()
    {
        TKTTable* t = KTOpen(&db, base(), true);
        if (!t)
            throw std::runtime_error("open failed");
        if (KTLock(t) != 0)
            throw std::runtime_error("lock failed");
        return t;
    }

    // The index must be sound and hold exactly `expected`, per tag in directory order.
    void expectIndex(const std::vector<std::vector<CdxKey>>& expected)
    {
        std::vector<CdxTagScan> scan;
        ASSERT_EQ(checkCdx(cdx(), &scan), "");
        // The loop below indexes both vectors with one counter, so their sizes must agree first.
        ASSERT_EQ(scan.size(), expected.size());
        for (std::size_t i = 0; i < scan.size(); ++i)
            EXPECT_EQ(scan[i].keys, expected[i]) << scan[i].name;
    }

    TempDir dir;
    TKTDatabase db;
    CdxImage image;
};

// The values go in between KTAppendStart and KTAppend. The record gets the next number, which
// tests count on when they list expected keys.
void appendRecord(TKTTable* t, const std::vector<std::pair<std::string, std::string>>& fields)
{
    KTAppendStart(t);
    for (const auto& [name, value] : fields)
        KTPutStr(t, name, value);
    KTAppend(t);
}

// Moves to the record first, so fields that are not listed keep their values. Passing only STATO
// therefore takes a record into or out of a conditional tag while its key text stays the same.
void rewriteRecord(TKTTable* t, std::int32_t recNo, const std::vector<std::pair<std::string, std::string>>& fields)
{
    KTGo(t, recNo);
    for (const auto& [name, value] : fields)
        KTPutStr(t, name, value);
    KTWriteBuffer(t);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// A long random run against a brute-force model.

namespace {

constexpr int codeLength = 40;   // CODICE C(30) + SUFF C(10)
constexpr int longLength = 240;  // LUNGO C(240), in the tag only while STATO = 'A'

// One record of the model, with its texts not yet padded. The table's field values and the
// expected keys both come from this one copy.
struct KeyRow {
    std::string codice, suff, stato, lungo;
};

// The model of the random run: the rows as last written and, for each of the two tags, the entries
// that must exist. add and drop change only the key sets; the caller keeps m_rows in step with
// them.
class RandomRun {
public:
    explicit RandomRun(std::uint32_t seed) : m_random(seed) {}

    // Draws a row without storing it. inCondition is the probability that STATO is 'A', that is,
    // that the row belongs in the LUNGO tag.
    KeyRow makeRow(double inCondition)
    {
        KeyRow r;
        // Reusing the code and suffix of an earlier row gives equal keys that differ only in
        // record number.
        if (!m_rows.empty() && chance(0.15)) {
            const KeyRow& other = m_rows[pick(m_rows.size())];
            r.codice = other.codice;
            r.suff = other.suff;
        } else {
            static const char* const families[] = {"ROSSI", "ROSSINI", "BIANCHI", "BIANCHI MARIO", "VERDI",
                                                   "È", "\xFF\xFF", "A", ""};
            static const char* const suffixes[] = {"", "", "A", "B", " X", "è"};
            r.codice = families[pick(std::size(families))];
            // Adds 1 to 12 letters, since pick(12) gives 0 to 11.
            if (chance(0.7))
                r.codice += letters(1 + pick(12));
            // An embedded NUL ends the key early. ROSSI gets it at position 2, so its 40-byte key
            // is RO and 38 zero bytes, and SUFF no longer counts.
            if (chance(0.02))
                r.codice.insert(r.codice.size() / 2, 1, '\0');
            r.suff = suffixes[pick(std::size(suffixes))];
        }
        // Short values repeat and end in blanks (cheap in a leaf); long ones share a patterned prefix or
        // nothing at all (up to the whole key in a leaf). Runs of the first next to the second make
        // splits that need more than one new node.
        if (!m_rows.empty() && chance(0.3)) {
            r.lungo = m_rows[pick(m_rows.size())].lungo;
        } else if (chance(0.5)) {
            static const char* const shorts[] = {"ROSSI", "BIANCHI", "VERDI MARIO", "\xE0"};
            r.lungo = shorts[pick(std::size(shorts))];
        } else {
            static const char* const patterns[] = {"PRATICA-", "ATTO ", "\xE0\xE8", ""};
            const std::string pattern = patterns[pick(std::size(patterns))];
            // The length must be 0 for an empty pattern: the loop below would otherwise add
            // nothing for ever.
            const std::size_t length = pattern.empty() ? 0 : pick(80);
            while (r.lungo.size() < length)
                r.lungo += pattern;
            // The last repetition can overshoot and is cut. For PRATICA- and length 20 the loop
            // stops at 24 characters, and 20 remain.
            r.lungo.resize(length);
            // Random letters follow the shared prefix, 160 to 239 of them. The total can reach
            // 318, and padded cuts the key text at 240.
            r.lungo += letters(160 + pick(80));
        }
        r.stato = chance(inCondition) ? "A" : "X";
        return r;
    }

    [[nodiscard]] std::vector<std::pair<std::string, std::string>> fields(const KeyRow& r) const
    {
        return {{"CODICE", r.codice}, {"SUFF", r.suff}, {"STATO", r.stato}, {"LUNGO", r.lungo}};
    }

    // Builds the keys as the two index expressions do: the padded fields joined for CODICE+SUFF,
    // and LUNGO only if the row meets the FOR condition.
    void add(const KeyRow& r, std::uint32_t recNo)
    {
        m_codes.insert({keyOf(padded(r.codice, 30) + padded(r.suff, 10), codeLength), recNo});
        if (r.stato == "A")
            m_longs.insert({keyOf(padded(r.lungo, longLength), longLength), recNo});
    }
    // Recomputes the keys from the row, so it needs the row exactly as it was added. Call it
    // before the row is overwritten, or the old entries stay in the sets.
    void drop(const KeyRow& r, std::uint32_t recNo)
    {
        m_codes.erase({keyOf(padded(r.codice, 30) + padded(r.suff, 10), codeLength), recNo});
        if (r.stato == "A")
            m_longs.erase({keyOf(padded(r.lungo, longLength), longLength), recNo});
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    // n must be at least 1, as n - 1 wraps round for 0. Callers test for an empty container before
    // they pick from it.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    std::string letters(std::size_t n)
    {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>('A' + pick(26));
        return s;
    }

    // Element i is record i + 1.
    std::vector<KeyRow> m_rows;
    KeySet m_codes;
    KeySet m_longs;

private:
    // Every draw of the run comes from this one generator, so a seed repeats the run with the same
    // standard library. An added or removed draw changes all that follow it.
    std::mt19937 m_random;
};

// Takes the seed from the environment as a decimal number, which lets a failed run be repeated;
// otherwise draws a new one.
std::uint32_t runSeed()
{
    if (const char* fixed = std::getenv("ORV_CDX_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
    return std::random_device{}();
}

} // namespace

// Grows both trees past record 4096, empties the conditional tag, then fills it again. After each
// append or rewrite the entire index is checked against the model, so a fault shows at the
// operation that caused it.
TEST_F(CdxWrite, RandomAppendsAndRewritesKeepTreesSound)
{
    const std::uint32_t seed = runSeed();
    // endl flushes the line, so the seed is on the output even if the process dies later.
    std::cout << "seed " << seed << " (ORV_CDX_SEED=" << seed << " repeats this run)" << std::endl;
    SCOPED_TRACE("ORV_CDX_SEED=" + std::to_string(seed));
    RecordProperty("seed", std::to_string(seed));

    TableDef table;
    table.version = 3;
    table.fields = {{"CODICE", 'C', 30}, {"SUFF", 'C', 10}, {"STATO", 'C', 1}, {"LUNGO", 'C', longLength}};
    CdxDef index;
    index.tags.push_back(tagDef("CODICE", "CODICE+SUFF", codeLength));
    CdxTagDef longs = tagDef("LUNGO", "LUNGO", longLength);
    longs.forExpression = "STATO = 'A'";
    index.tags.push_back(longs);
    writeFiles(table, index);
    // The counters add up across operations, so they start from zero here for the totals tested at
    // the end.
    KTCDXResetWriteStats();

    RandomRun run(seed);
    TKTTable* t = openLocked();
    std::uint32_t lastCounter = counterOf(cdx());
    int steps = 0;
    // A failed ASSERT leaves only this lambda. Each call is therefore wrapped in
    // ASSERT_NO_FATAL_FAILURE, which ends the test too.
    const auto step = [&](const std::string& what) {
        ++steps;
        SCOPED_TRACE(what + " at step " + std::to_string(steps));
        const Bytes bytes = cdx();
        std::vector<CdxTagScan> scan;
        const std::string fault = checkCdx(bytes, &scan);
        ASSERT_EQ(fault, "");
        ASSERT_EQ(scan.size(), 2u);
        ASSERT_EQ(scan[0].keys, asKeys(run.m_codes));
        ASSERT_EQ(scan[1].keys, asKeys(run.m_longs));
        // One operation raises the counter by one at most, even if it changes keys in both tags. A
        // rewrite that keeps both keys need not raise it.
        ASSERT_LE(counterOf(bytes), lastCounter + 1);
        lastCounter = counterOf(bytes);
        if (steps % 250 == 0) {
            // The engine's own scans, through the caches it kept while writing.
            for (const auto& [name, expected] : {std::pair{"CODICE", &run.m_codes}, std::pair{"LUNGO", &run.m_longs}}) {
                (void)KTSelectTag(t, name);
                std::vector<std::int32_t> found;
                // An empty key with no further limits must return every record of the tag. The
                // order is compared too, including that of equal keys.
                KTSeekRange(t, "", nullptr, 0, nullptr, 0, found);
                std::vector<std::int32_t> wanted;
                for (const auto& k : *expected)
                    wanted.push_back(static_cast<std::int32_t>(k.second));
                ASSERT_EQ(found, wanted) << name;
            }
        }
        // Freed nodes are linked to the file's free list at unlock, so only then can every node be
        // accounted for. The lock is taken again because the following steps write.
        if (steps % 700 == 0) {
            KTFlush(t);
            KTUnlock(t);
            // Starts at 1 so that the test below fails if checkCdx leaves the value alone.
            std::size_t lost = 1;
            ASSERT_EQ(checkCdx(cdx(), nullptr, &lost), "");
            ASSERT_EQ(lost, 0u) << "nodes neither in a tree nor on the free list";
            ASSERT_EQ(KTLock(t), 0);
        }
    };
    const auto rewrite = [&](std::uint32_t recNo, double inCondition) {
        // The reference stays valid because makeRow only reads m_rows and never adds to it.
        KeyRow& row = run.m_rows[recNo - 1];
        KeyRow next = run.makeRow(inCondition);
        // In 30% of rewrites LUNGO stays, and in 30% of the others, 21% of all, the code and
        // suffix stay. This gives rewrites in which one tag's key need not change while the
        // other's does.
        if (run.chance(0.3))
            next.lungo = row.lungo;
        else if (run.chance(0.3)) {
            next.codice = row.codice;
            next.suff = row.suff;
        }
        // The order counts: the old keys leave the model while row still holds the old values, and
        // the new ones enter after it is replaced.
        run.drop(row, recNo);
        rewriteRecord(t, static_cast<std::int32_t>(recNo), run.fields(next));
        row = next;
        run.add(row, recNo);
    };
    // Lists the record numbers, from 1, of the rows that are in the FOR condition, or of those
    // outside it.
    const auto inCondition = [&](bool wanted) {
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i < run.m_rows.size(); ++i)
            if ((run.m_rows[i].stato == "A") == wanted)
                out.push_back(static_cast<std::uint32_t>(i + 1));
        return out;
    };

    // Growth: past record 4096, with a sparse FOR tag.
    while (run.m_rows.size() < 4200) {
        // The first step has to be an append, as there is no record to rewrite yet.
        if (run.m_rows.empty() || run.chance(0.85)) {
            const KeyRow row = run.makeRow(0.2);
            appendRecord(t, run.fields(row));
            run.m_rows.push_back(row);
            // The row is already in m_rows, so its size is the number of the record just appended.
            run.add(row, static_cast<std::uint32_t>(run.m_rows.size()));
            ASSERT_NO_FATAL_FAILURE(step("append"));
        } else {
            ASSERT_NO_FATAL_FAILURE(rewrite(static_cast<std::uint32_t>(1 + run.pick(run.m_rows.size())), 0.2));
            ASSERT_NO_FATAL_FAILURE(step("rewrite"));
        }
    }
    // Shrinking: records leave the FOR condition until its tag is empty, collapsing its root.
    for (auto members = inCondition(true); !members.empty(); members = inCondition(true)) {
        // A chosen record leaves the condition with probability 0.95 and otherwise stays in it.
        // The number of members never rises, so the loop comes to an end.
        ASSERT_NO_FATAL_FAILURE(rewrite(members[run.pick(members.size())], 0.05));
        ASSERT_NO_FATAL_FAILURE(step("shrinking rewrite"));
    }
    // And growing again.
    for (int i = 0; i < 500; ++i) {
        // Never empty: the loop before left all 4200 records outside, and 500 rounds can bring in
        // no more than 500.
        const auto outside = inCondition(false);
        ASSERT_NO_FATAL_FAILURE(rewrite(outside[run.pick(outside.size())], 0.9));
        ASSERT_NO_FATAL_FAILURE(step("growing rewrite"));
    }
    KTFlush(t);
    KTUnlock(t);
    std::size_t lost = 1;
    EXPECT_EQ(checkCdx(cdx(), nullptr, &lost), "");
    EXPECT_EQ(lost, 0u);

    const TKTCdxWriteStats stats = KTCDXWriteStats();
    std::cout << "in place " << stats.InPlaceInserts << ", re-encoded " << stats.Reencodes << ", widened "
              << stats.Widenings << ", splits " << stats.Splits << " (into more than two nodes "
              << stats.MultiSplits << "), shifts " << stats.Shifts << ", root splits " << stats.RootSplits
              << ", root collapses " << stats.RootCollapses << ", growing removals " << stats.GrowingRemovals << ", freed " << stats.FreedNodes << std::endl;
    // These show that the run really reached the rare paths. Without them it could pass with trees
    // that never needed such a change.
    EXPECT_GT(stats.Widenings, 0u);
    EXPECT_GT(stats.MultiSplits, 0u);
    EXPECT_GT(stats.Shifts, 0u);
    EXPECT_GT(stats.RootSplits, 0u);
    EXPECT_GT(stats.RootCollapses, 0u);
}

// ---------------------------------------------------------------------------------------------------
// Edge cases.

namespace {

// NOME C(width) and STATO C(1), one record per name, STATO 'A' unless listed in `outside`.
TableDef stateTable(const std::vector<std::string>& names, int width, const std::set<std::size_t>& outside = {})
{
    TableDef def;
    def.version = 3;
    def.fields = {{"NOME", 'C', width}, {"STATO", 'C', 1}};
    // The entries of outside are record numbers, hence i + 1 and not i.
    for (std::size_t i = 0; i < names.size(); ++i)
        def.records.push_back({names[i], outside.count(i + 1) ? "X" : "A"});
    return def;
}

// The keys are given by the caller and not derived from the records, so they should list just the
// records whose STATO is 'A'.
CdxTagDef activeTag(int keyLength, std::vector<CdxKey> keys)
{
    CdxTagDef tag = tagDef("ATTIVI", "NOME", keyLength, std::move(keys));
    tag.forExpression = "STATO = 'A'";
    return tag;
}

} // namespace

TEST_F(CdxWrite, RecordAbove4095WidensTheLeaf)
{
    // 40-byte keys: both counts take 6 bits, leaving 12 bits of record number in 3-byte entries.
    std::vector<std::string> names(4095, "NESSUNO");
    names[0] = "ROSSI";
    names[1] = "BIANCHI";
    names[4094] = "VERDI";
    std::set<std::size_t> outside;
    // Records 3 to 4094 stay out of the tag. That leaves three keys in a single root leaf, with
    // 4095, the largest number 12 bits can hold, among them.
    for (std::size_t r = 3; r < 4095; ++r)
        outside.insert(r);
    CdxDef index;
    index.tags.push_back(activeTag(40, {{padded("ROSSI", 40), 1}, {padded("BIANCHI", 40), 2}, {padded("VERDI", 40), 4095}}));
    writeFiles(stateTable(names, 40, outside), index);
    const std::uint32_t root = image.tags[0].root();
    ASSERT_EQ(image.bytes[root + 20], 12);
    ASSERT_EQ(image.bytes[root + 23], 3);

    KTCDXResetWriteStats();
    TKTTable* t = openLocked();
    appendRecord(t, {{"NOME", "NERI"}, {"STATO", "A"}});
    ASSERT_EQ(KTRecNo(t), 4096);
    const Bytes after = cdx();
    // 4096 needs 13 bits, and with the 12 bits of the two counts that makes 25, too many for 3
    // bytes. A 4-byte entry has 32 bits, of which 20 are left for the record number; the mask at
    // offset 14 has those 20 bits set.
    EXPECT_EQ(after[root + 20], 20);
    EXPECT_EQ(after[root + 23], 4);
    EXPECT_EQ(le32(after, root + 14), 0xFFFFFu);
    EXPECT_EQ(KTCDXWriteStats().Widenings, 1u);
    expectIndex({{{padded("BIANCHI", 40), 2},
                  {padded("NERI", 40), 4096},
                  {padded("ROSSI", 40), 1},
                  {padded("VERDI", 40), 4095}}});
}

// A tag that loses its last key keeps its root node, and the same node must take a key again
// afterwards.
TEST_F(CdxWrite, RemovingTheOnlyKeyLeavesAnEmptyRootLeaf)
{
    CdxDef index;
    index.tags.push_back(activeTag(10, {{padded("ROSSI", 10), 1}}));
    writeFiles(stateTable({"ROSSI"}, 10), index);
    TKTTable* t = openLocked();
    rewriteRecord(t, 1, {{"STATO", "X"}});

    const Bytes after = cdx();
    const std::uint32_t root = image.tags[0].root();
    EXPECT_EQ(le16(after, root), 3u);          // still root and leaf
    EXPECT_EQ(le16(after, root + 2), 0u);
    // A leaf has 512 bytes, 24 of them header, so 488 free bytes mean that no entry or key text is
    // left.
    EXPECT_EQ(le16(after, root + 12), 488u);
    expectIndex({{}});
    (void)KTSelectTag(t, "ATTIVI");
    // 5 is the answer for a key that is not found. With no entry at all to stand on, both end
    // flags are set.
    EXPECT_EQ(KTSeek(t, "ROSSI"), 5);
    EXPECT_TRUE(t->Bof && t->Eof);

    rewriteRecord(t, 1, {{"STATO", "A"}});
    expectIndex({{{padded("ROSSI", 10), 1}}});
    EXPECT_EQ(KTSeek(t, "ROSSI"), 0);
}

// The counter follows operations, not keys or tags: two changed tags still count once, and a
// rewrite that touches no key does not count.
TEST_F(CdxWrite, ChangeCounterRisesOncePerOperationThatChangesKeys)
{
    TableDef table = stateTable({"ROSSI"}, 10);
    table.fields.push_back({"CITTA", 'C', 10});
    table.fields.push_back({"NOTA", 'C', 10});
    // The two values match the two fields added above, as record values are listed in field order.
    table.records[0].push_back("ROMA");
    table.records[0].push_back("");
    CdxDef index;
    index.tags.push_back(tagDef("NOME", "NOME", 10, {{padded("ROSSI", 10), 1}}));
    index.tags.push_back(tagDef("CITTA", "CITTA", 10, {{padded("ROMA", 10), 1}}));
    // Starting from 41 shows that the stored value is carried on, giving 42, 43 and 44 below.
    index.counter = 41;
    writeFiles(table, index);
    TKTTable* t = openLocked();

    appendRecord(t, {{"NOME", "VERDI"}, {"CITTA", "MILANO"}});
    EXPECT_EQ(counterOf(cdx()), 42u) << "append with keys in both tags";
    rewriteRecord(t, 2, {{"NOME", "NERI"}, {"CITTA", "TORINO"}});
    EXPECT_EQ(counterOf(cdx()), 43u) << "rewrite changing both keys";
    rewriteRecord(t, 2, {{"NOTA", "x"}});
    EXPECT_EQ(counterOf(cdx()), 43u) << "rewrite of a field outside the keys";
    rewriteRecord(t, 1, {{"CITTA", "BARI"}});
    EXPECT_EQ(counterOf(cdx()), 44u) << "rewrite changing one key";
    // Our own changes do not make the next seek drop the caches.
    EXPECT_EQ(t->DataFile->CdxVersion, 44);
    (void)KTSelectTag(t, "CITTA");
    EXPECT_EQ(KTSeek(t, "BARI"), 0);
    EXPECT_EQ(KTRecNo(t), 1);
    // Sorted by name: the directory lists CITTA first.
    expectIndex({{{padded("BARI", 10), 1}, {padded("TORINO", 10), 2}},
                 {{padded("NERI", 10), 2}, {padded("ROSSI", 10), 1}}});
}

TEST_F(CdxWrite, FreedNodesReachTheHeaderAtUnlock)
{
    // Two leaves of two keys under a root; the second leaf empties, then the root collapses.
    CdxDef index;
    CdxTagDef tag = activeTag(10, {{"ANNA", 1}, {"BRUNO", 2}, {"CARLO", 3}, {"DARIO", 4}});
    tag.keys = {{padded("ANNA", 10), 1}, {padded("BRUNO", 10), 2}, {padded("CARLO", 10), 3}, {padded("DARIO", 10), 4}};
    // Two keys in each leaf put ANNA and BRUNO in the first, CARLO and DARIO in the second.
    tag.leafKeys = 2;
    index.tags.push_back(tag);
    writeFiles(stateTable({"ANNA", "BRUNO", "CARLO", "DARIO"}, 10), index);
    const std::uint32_t firstLeaf = image.tags[0].levels[1][0];
    const std::uint32_t secondLeaf = image.tags[0].levels[1][1];
    TKTTable* t = openLocked();

    KTCDXResetWriteStats();
    rewriteRecord(t, 4, {{"STATO", "X"}});
    // Record 4 only halves the second leaf; record 3 empties it. The root is left with one child
    // and takes over its keys, so both leaves become free.
    rewriteRecord(t, 3, {{"STATO", "X"}});
    EXPECT_EQ(KTCDXWriteStats().RootCollapses, 1u);
    Bytes before = cdx();
    EXPECT_EQ(le32(before, 4), 0xFFFFFFFFu) << "the head is written at unlock";
    // 0xFFFFFFFE at offset 4 of a node marks it as freed. Until unlock the nodes have this mark
    // but no link from the header, which is why two count as lost.
    EXPECT_EQ(le32(before, secondLeaf + 4), 0xFFFFFFFEu);
    EXPECT_EQ(le32(before, firstLeaf + 4), 0xFFFFFFFEu);
    std::size_t lost = 0;
    EXPECT_EQ(checkCdx(before, nullptr, &lost), "");
    EXPECT_EQ(lost, 2u);

    KTFlush(t);
    KTUnlock(t);
    const Bytes after = cdx();
    // The node freed last comes first: the header points to the first leaf, that one to the
    // second, and 0xFFFFFFFF ends the list.
    EXPECT_EQ(le32(after, 4), firstLeaf);
    EXPECT_EQ(le32(after, firstLeaf), secondLeaf);
    EXPECT_EQ(le32(after, secondLeaf), 0xFFFFFFFFu);
    EXPECT_EQ(checkCdx(after, nullptr, &lost), "");
    EXPECT_EQ(lost, 0u);
    expectIndex({{{padded("ANNA", 10), 1}, {padded("BRUNO", 10), 2}}});
    EXPECT_EQ(le16(after, image.tags[0].root()), 3u) << "the root took the leaf's place";
}

TEST_F(CdxWrite, ExclusiveFileRecordsFreedNodesAtOnce)
{
    // Lock and unlock do nothing on an exclusive file: the head cannot wait for the unlock.
    CdxDef index;
    CdxTagDef tag = activeTag(10, {});
    tag.keys = {{padded("ANNA", 10), 1}, {padded("BRUNO", 10), 2}, {padded("CARLO", 10), 3}};
    // With one key per leaf, removing BRUNO empties the middle leaf. The root keeps two children
    // and does not collapse, so exactly one node is freed.
    tag.leafKeys = 1;
    index.tags.push_back(tag);
    // A free node from the start shows that the new head is linked in front of the existing list
    // and does not replace it.
    index.freeNodes = 1;
    writeFiles(stateTable({"ANNA", "BRUNO", "CARLO"}, 10), index);
    const std::uint32_t oldHead = le32(image.bytes, 4);
    const std::uint32_t secondLeaf = image.tags[0].levels[1][1];
    // Must be set before the table is opened.
    db.Exclusive = true;
    TKTTable* t = openLocked();
    rewriteRecord(t, 2, {{"STATO", "X"}});
    const Bytes after = cdx();
    EXPECT_EQ(le32(after, 4), secondLeaf);
    EXPECT_EQ(le32(after, secondLeaf), oldHead);
    std::size_t lost = 1;
    EXPECT_EQ(checkCdx(after, nullptr, &lost), "");
    EXPECT_EQ(lost, 0u);
    expectIndex({{{padded("ANNA", 10), 1}, {padded("CARLO", 10), 3}}});
}

TEST_F(CdxWrite, RemovalThatGrowsTheLeafSplitsIt)
{
    // Removing "AB" makes the next key store the 37 blanks it shared with it: more than the leaf has.
    const std::string shared = "AB" + std::string(37, ' ') + "X";
    std::vector<std::string> names = {"AA", "AB", shared};
    // Eleven keys that share only their first letter fill the leaf, the first storing 40 bytes and
    // the others 39. They sort after the three above, so the names are already in key order.
    for (char c = 'A'; c < 'A' + 11; ++c)
        names.push_back("C" + std::string(1, c) + std::string(38, static_cast<char>('a' + (c - 'A'))));
    CdxDef index;
    std::vector<CdxKey> keys;
    for (std::size_t i = 0; i < names.size(); ++i)
        keys.push_back({padded(names[i], 40), static_cast<std::uint32_t>(i + 1)});
    index.tags.push_back(activeTag(40, keys));
    writeFiles(stateTable(names, 40), index);
    ASSERT_EQ(image.tags[0].levels.size(), 1u) << "one root leaf";
    // The removal needs 38 more bytes of key text and gives back the B stored for AB and its
    // 3-byte entry: 34 bytes net. With less than that free, the leaf cannot hold its remaining
    // keys.
    ASSERT_LT(le16(image.bytes, image.tags[0].root() + 12), 34u);

    KTCDXResetWriteStats();
    TKTTable* t = openLocked();
    rewriteRecord(t, 2, {{"STATO", "X"}});
    EXPECT_EQ(KTCDXWriteStats().GrowingRemovals, 1u);
    EXPECT_EQ(KTCDXWriteStats().RootSplits, 1u);
    keys.erase(keys.begin() + 1);
    expectIndex({keys});
}

// The refusal has to come before anything is written: record, memo and index files are all
// compared byte for byte after a refused rewrite and a refused append.
TEST_F(CdxWrite, DescendingTagRefusesEveryWrite)
{
    TableDef table = sampleTable();
    CdxDef index;
    CdxTagDef tag = tagDef("NOME", "NOME", 20);
    tag.descending = true;
    index.tags.push_back(tag);
    writeFiles(table, index);
    const Bytes dbf = readBytes(base() + ".DBF");
    const Bytes fpt = readBytes(base() + ".FPT");
    const Bytes index0 = cdx();
    TKTTable* t = openLocked();
    const Bytes locked = cdx(); // the writer mark is set
    const std::string refusal =
        "Il tag \"NOME\" della tabella \"" + base() + ".DBF\" è discendente: aggiornamento non gestito.";

    KTGo(t, 1);
    KTPutStr(t, "NOME", "ZANI");
    KTPutMemo(t, "NOTE", "una nota più lunga di prima, che chiederebbe nuovi blocchi");
    EXPECT_EQ(failureOf([&] { KTWriteBuffer(t); }), refusal);
    // The refused values are still held as changed. Both marks, the record's and the memo's, are
    // cleared so that they do not carry over into the append.
    KTSetChanged(t, false);
    t->Memos[0].Changed = false;
    KTAppendStart(t);
    KTPutStr(t, "NOME", "ZANI");
    KTPutMemo(t, "NOTE", "nuova");
    EXPECT_EQ(failureOf([&] { KTAppend(t); }), refusal);

    EXPECT_EQ(readBytes(base() + ".DBF"), dbf);
    EXPECT_EQ(readBytes(base() + ".FPT"), fpt);
    EXPECT_EQ(cdx(), locked);
    // Only the first 21 bytes of the header may differ from the file before the lock; the rest
    // must be the same.
    EXPECT_EQ(Bytes(index0.begin() + 21, index0.end()), Bytes(locked.begin() + 21, locked.end()));
    // Reading it is not affected.
    KTSetChanged(t, false);
    t->Memos[0].Changed = false;
    (void)KTSelectTag(t, "NOME");
    EXPECT_EQ(KTSeek(t, "ROSSI"), 5);
}

// ---------------------------------------------------------------------------------------------------
// An index that does not match its records.

namespace {

// One mismatch: the keys put in the index, the change that runs into it, and the exact message it
// must raise.
struct MismatchCase {
    const char* name;
    std::vector<CdxKey> keys;          // of tag NOME (key length 12) over the records ROSSI, VERDI
    std::function<void(TKTTable*)> action;
    const char* message;
};

// Not derived from CdxWrite, because the parameters need their own base class. The test body
// therefore sets up its directory and database itself.
class CdxWriteMismatch : public ::testing::TestWithParam<MismatchCase> {};

} // namespace

TEST_P(CdxWriteMismatch, RaisesItsMessage)
{
    const MismatchCase& c = GetParam();
    TempDir dir;
    const std::string base = dir.file("ARCHIVIO");
    writeTable(base, stateTable({"ROSSI", "VERDI"}, 10));
    CdxDef index;
    // The key is two bytes longer than the 10-byte field, so the way the rest is padded matters to
    // finding an old key.
    index.tags.push_back(tagDef("NOME", "NOME", 12, c.keys));
    const CdxImage image = writeCdx(base, index);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base, true);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(KTLock(t), 0);
    EXPECT_EQ(failureOf([&] { c.action(t); }), c.message);
    // Nothing stays cached as modified: the next lock must not find any.
    KTSetChanged(t, false);
    KTUnlock(t);
    EXPECT_EQ(KTLock(t), 0);
}

// In the first case the index already has BIANCHI for record 3, the number the append will get, so
// key and record number both collide. In the next two, the entry to remove for record 1 is absent
// or has other bytes at its end.
INSTANTIATE_TEST_SUITE_P(Cases, CdxWriteMismatch, ::testing::Values(
    MismatchCase{"key_of_next_record_already_there",
                 {{padded("ROSSI", 10), 1}, {padded("VERDI", 10), 2}, {padded("BIANCHI", 10), 3}},
                 [](TKTTable* t) { appendRecord(t, {{"NOME", "BIANCHI"}}); },
                 "Chiave da inserire già presente durante inserimento."},
    MismatchCase{"old_key_missing", {{padded("VERDI", 10), 2}},
                 [](TKTTable* t) { rewriteRecord(t, 1, {{"NOME", "NERI"}}); }, "Tag corrotto in RemoveKeyTag."},
    // Another program padded the 10-byte field to the 12-byte key with blanks, we with zero bytes.
    MismatchCase{"other_padding", {{padded("ROSSI", 12), 1}, {padded("VERDI", 12), 2}},
                 [](TKTTable* t) { rewriteRecord(t, 1, {{"NOME", "NERI"}}); }, "Tag corrotto in RemoveKeyTag."},
    MismatchCase{"record_number_zero", {},
                 [](TKTTable* t) {
                     // Calls the insertion directly, since an append takes its record number from
                     // the table and could not pass 0.
                     unsigned char key[12] = {};
                     AddKeyTag(*t->DataFile, *t->DataFile->Tags[0], key, 0);
                 },
                 "Parametro errato in SetKRO_Ri"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CdxWrite, FreedNodeOnThePathIsACorruptTag)
{
    CdxDef index;
    CdxTagDef tag = tagDef("NOME", "NOME", 10, {{padded("ROSSI", 10), 1}, {padded("VERDI", 10), 2}});
    tag.leafKeys = 1;
    index.tags.push_back(tag);
    writeFiles(stateTable({"ROSSI", "VERDI"}, 10), index);
    Bytes bytes = image.bytes;
    // Marks the leaf of VERDI as freed while the root still points to it. The file has to be
    // altered before it is opened.
    putLe32(bytes, image.tags[0].levels[1][1] + 4, 0xFFFFFFFE);
    writeBytes(base() + ".CDX", bytes);
    TKTTable* t = openLocked();
    // The report names the index file and the tag after the sentence.
    const std::string corrupt = "Tag corrotto durante inserimento. File \"" + base() + ".CDX\": tag \"NOME\"";
    EXPECT_EQ(failureOf([&] { appendRecord(t, {{"NOME", "ZANI"}}); }), corrupt);
    // SALVI sorts between ROSSI and VERDI and ZANI after both, yet both belong in the marked leaf.
    // The second attempt must give the same report as the first.
    EXPECT_EQ(failureOf([&] { appendRecord(t, {{"NOME", "SALVI"}}); }), corrupt);
}
