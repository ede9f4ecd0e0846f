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
    return padKey(text.substr(0, text.find('\0')), keyLength);
}

std::string padded(const std::string& text, int width)
{
    std::string out = text.substr(0, static_cast<std::size_t>(width));
    out.resize(static_cast<std::size_t>(width), ' ');
    return out;
}

using KeySet = std::set<std::pair<std::string, std::uint32_t>>;

std::vector<CdxKey> asKeys(const KeySet& set)
{
    std::vector<CdxKey> out;
    for (const auto& [key, recNo] : set)
        out.push_back({key, recNo});
    return out;
}

std::uint32_t counterOf(const Bytes& cdx)
{
    return le32(cdx, 8);
}

class CdxWrite : public ::testing::Test {
protected:
    [[nodiscard]] std::string base() const { return dir.file("ARCHIVIO"); }
    [[nodiscard]] Bytes cdx() const { return readBytes(base() + ".CDX"); }

    void writeFiles(const TableSpec& table, const CdxSpec& index)
    {
        writeTable(base(), table);
        image = writeCdx(base(), index);
    }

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
        ASSERT_EQ(scan.size(), expected.size());
        for (std::size_t i = 0; i < scan.size(); ++i)
            EXPECT_EQ(scan[i].keys, expected[i]) << scan[i].name;
    }

    TempDir dir;
    TKTDatabase db;
    CdxImage image;
};

void appendRecord(TKTTable* t, const std::vector<std::pair<std::string, std::string>>& fields)
{
    KTAppendStart(t);
    for (const auto& [name, value] : fields)
        KTPutStr(t, name, value);
    KTAppend(t);
}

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

struct Row {
    std::string codice, suff, stato, lungo;
};

class RandomRun {
public:
    explicit RandomRun(std::uint32_t seed) : m_random(seed) {}

    Row makeRow(double inCondition)
    {
        Row r;
        if (!m_rows.empty() && chance(0.15)) {
            const Row& other = m_rows[pick(m_rows.size())];
            r.codice = other.codice;
            r.suff = other.suff;
        } else {
            static const char* const families[] = {"ROSSI", "ROSSINI", "BIANCHI", "BIANCHI MARIO", "VERDI",
                                                   "È", "\xFF\xFF", "A", ""};
            static const char* const suffixes[] = {"", "", "A", "B", " X", "è"};
            r.codice = families[pick(std::size(families))];
            if (chance(0.7))
                r.codice += letters(1 + pick(12));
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
            const std::size_t length = pattern.empty() ? 0 : pick(80);
            while (r.lungo.size() < length)
                r.lungo += pattern;
            r.lungo.resize(length);
            r.lungo += letters(160 + pick(80));
        }
        r.stato = chance(inCondition) ? "A" : "X";
        return r;
    }

    [[nodiscard]] std::vector<std::pair<std::string, std::string>> fields(const Row& r) const
    {
        return {{"CODICE", r.codice}, {"SUFF", r.suff}, {"STATO", r.stato}, {"LUNGO", r.lungo}};
    }

    void add(const Row& r, std::uint32_t recNo)
    {
        m_codes.insert({keyOf(padded(r.codice, 30) + padded(r.suff, 10), codeLength), recNo});
        if (r.stato == "A")
            m_longs.insert({keyOf(padded(r.lungo, longLength), longLength), recNo});
    }
    void drop(const Row& r, std::uint32_t recNo)
    {
        m_codes.erase({keyOf(padded(r.codice, 30) + padded(r.suff, 10), codeLength), recNo});
        if (r.stato == "A")
            m_longs.erase({keyOf(padded(r.lungo, longLength), longLength), recNo});
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    std::string letters(std::size_t n)
    {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>('A' + pick(26));
        return s;
    }

    std::vector<Row> m_rows;
    KeySet m_codes;
    KeySet m_longs;

private:
    std::mt19937 m_random;
};

std::uint32_t runSeed()
{
    if (const char* fixed = std::getenv("ORV_CDX_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
    return std::random_device{}();
}

} // namespace

TEST_F(CdxWrite, RandomAppendsAndRewritesKeepTreesSound)
{
    const std::uint32_t seed = runSeed();
    std::cout << "seed " << seed << " (ORV_CDX_SEED=" << seed << " repeats this run)" << std::endl;
    SCOPED_TRACE("ORV_CDX_SEED=" + std::to_string(seed));
    RecordProperty("seed", std::to_string(seed));

    TableSpec table;
    table.version = 3;
    table.fields = {{"CODICE", 'C', 30}, {"SUFF", 'C', 10}, {"STATO", 'C', 1}, {"LUNGO", 'C', longLength}};
    CdxSpec index;
    index.tags.push_back(tagSpec("CODICE", "CODICE+SUFF", codeLength));
    CdxTagSpec longs = tagSpec("LUNGO", "LUNGO", longLength);
    longs.forExpression = "STATO = 'A'";
    index.tags.push_back(longs);
    writeFiles(table, index);
    KTCDXResetWriteStats();

    RandomRun run(seed);
    TKTTable* t = openLocked();
    std::uint32_t lastCounter = counterOf(cdx());
    int steps = 0;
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
        ASSERT_LE(counterOf(bytes), lastCounter + 1);
        lastCounter = counterOf(bytes);
        if (steps % 250 == 0) {
            // The engine's own scans, through the caches it kept while writing.
            for (const auto& [name, expected] : {std::pair{"CODICE", &run.m_codes}, std::pair{"LUNGO", &run.m_longs}}) {
                (void)KTSelectTag(t, name);
                std::vector<std::int32_t> found;
                KTSeekRange(t, "", nullptr, 0, nullptr, 0, found);
                std::vector<std::int32_t> wanted;
                for (const auto& k : *expected)
                    wanted.push_back(static_cast<std::int32_t>(k.second));
                ASSERT_EQ(found, wanted) << name;
            }
        }
        if (steps % 700 == 0) {
            KTFlush(t);
            KTUnlock(t);
            std::size_t lost = 1;
            ASSERT_EQ(checkCdx(cdx(), nullptr, &lost), "");
            ASSERT_EQ(lost, 0u) << "nodes neither in a tree nor on the free list";
            ASSERT_EQ(KTLock(t), 0);
        }
    };
    const auto rewrite = [&](std::uint32_t recNo, double inCondition) {
        Row& row = run.m_rows[recNo - 1];
        Row next = run.makeRow(inCondition);
        if (run.chance(0.3))
            next.lungo = row.lungo;
        else if (run.chance(0.3)) {
            next.codice = row.codice;
            next.suff = row.suff;
        }
        run.drop(row, recNo);
        rewriteRecord(t, static_cast<std::int32_t>(recNo), run.fields(next));
        row = next;
        run.add(row, recNo);
    };
    const auto inCondition = [&](bool wanted) {
        std::vector<std::uint32_t> out;
        for (std::size_t i = 0; i < run.m_rows.size(); ++i)
            if ((run.m_rows[i].stato == "A") == wanted)
                out.push_back(static_cast<std::uint32_t>(i + 1));
        return out;
    };

    // Growth: past record 4096, with a sparse FOR tag.
    while (run.m_rows.size() < 4200) {
        if (run.m_rows.empty() || run.chance(0.85)) {
            const Row row = run.makeRow(0.2);
            appendRecord(t, run.fields(row));
            run.m_rows.push_back(row);
            run.add(row, static_cast<std::uint32_t>(run.m_rows.size()));
            ASSERT_NO_FATAL_FAILURE(step("append"));
        } else {
            ASSERT_NO_FATAL_FAILURE(rewrite(static_cast<std::uint32_t>(1 + run.pick(run.m_rows.size())), 0.2));
            ASSERT_NO_FATAL_FAILURE(step("rewrite"));
        }
    }
    // Shrinking: records leave the FOR condition until its tag is empty, collapsing its root.
    for (auto members = inCondition(true); !members.empty(); members = inCondition(true)) {
        ASSERT_NO_FATAL_FAILURE(rewrite(members[run.pick(members.size())], 0.05));
        ASSERT_NO_FATAL_FAILURE(step("shrinking rewrite"));
    }
    // And growing again.
    for (int i = 0; i < 500; ++i) {
        const auto outside = inCondition(false);
        ASSERT_NO_FATAL_FAILURE(rewrite(outside[run.pick(outside.size())], 0.9));
        ASSERT_NO_FATAL_FAILURE(step("growing rewrite"));
    }
    KTFlush(t);
    KTUnlock(t);
    std::size_t lost = 1;
    EXPECT_EQ(checkCdx(cdx(), nullptr, &lost), "");
    EXPECT_EQ(lost, 0u);

    const TKTCdxWriteStats& stats = KTCDXWriteStats();
    std::cout << "in place " << stats.InPlaceInserts << ", re-encoded " << stats.Reencodes << ", widened "
              << stats.Widenings << ", splits " << stats.Splits << " (into more than two nodes "
              << stats.MultiSplits << "), shifts " << stats.Shifts << ", root splits " << stats.RootSplits
              << ", root collapses " << stats.RootCollapses << ", growing removals " << stats.GrowingRemovals << ", freed " << stats.FreedNodes << std::endl;
    EXPECT_GT(stats.Widenings, 0u);
    EXPECT_GT(stats.MultiSplits, 0u);
    EXPECT_GT(stats.Shifts, 0u);
    EXPECT_GT(stats.RootSplits, 0u);
    EXPECT_GT(stats.RootCollapses, 0u);
}
