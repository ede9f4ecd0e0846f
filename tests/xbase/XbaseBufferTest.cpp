// What a handle keeps of the files while it holds the whole-table lock, and the calls it makes: the
// reads another station's writes must reach, the read calls of a scan with and without the lock, the
// appends gathered until the unlock (what other stations see, the bound, a failed write), and an
// append refused on a record count damaged by another program.

#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "KtFile.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

using namespace xbtest;

namespace {

std::string base(const TempDir& dir)
{
    return dir.file("PRATICHE");
}

TKTTable* openTable(TKTDatabase& db, const TempDir& dir)
{
    TKTTable* t = KTOpen(&db, base(dir), true);
    EXPECT_NE(t, nullptr);
    return t;
}

// --------------------------------------------------------------------------------------------------
// Two stations on one table (two databases of one process: their locks conflict as between
// workstations). The reader reads, the writer changes the table, the reader reads again.

enum class Change { Rewrite, Memo, Append };

struct Interleaving {
    const char* name;
    bool readerLockedBefore;   // the reader's first reads are made under its lock (released after)
    bool readerLockedAfter;    // the reader reads again under a new lock
    Change change;
};

class XbaseInterleaving : public ::testing::TestWithParam<Interleaving> {
protected:
    void SetUp() override
    {
        TableDef def = sampleTable();
        for (int i = 3; i <= 300; ++i)
            def.records.push_back({"Cliente " + std::to_string(i), std::to_string(i), "", "", ""});
        writeTable(base(dir), def);
    }
    TempDir dir;
};

TEST_P(XbaseInterleaving, TheReaderSeesWhatTheWriterWrote)
{
    const Interleaving& c = GetParam();
    TKTDatabase readerDb;
    TKTTable* reader = openTable(readerDb, dir);
    TKTDatabase writerDb;
    TKTTable* writer = openTable(writerDb, dir);
    ASSERT_TRUE(reader && writer);

    if (c.readerLockedBefore) {
        ASSERT_EQ(KTLock(reader), 0);
    }
    for (std::int32_t n = 1; n <= 300; ++n)
        KTGo(reader, n);
    KTGo(reader, 2);
    EXPECT_EQ(KTFieldStrTrim(reader, "NOME"), "Bianchi");
    EXPECT_EQ(KTMemoStr(reader, "NOTE"), "");
    if (c.readerLockedBefore) {
        // No other station writes while the reader holds the lock.
        EXPECT_EQ(KTLock(writer), -1);
        KTUnlock(reader);
    }

    ASSERT_EQ(KTLock(writer), 0);
    switch (c.change) {
    case Change::Rewrite:
        KTGo(writer, 2);
        KTPutStr(writer, "NOME", "Verdi");
        KTWriteBuffer(writer);
        break;
    case Change::Memo:
        KTGo(writer, 2);
        KTPutMemo(writer, "NOTE", "nota aggiunta");
        KTWriteBuffer(writer);
        break;
    case Change::Append:
        KTAppendStart(writer);
        KTPutStr(writer, "NOME", "Nuovo");
        KTAppend(writer);
        break;
    }
    KTUnlock(writer);

    if (c.readerLockedAfter) {
        ASSERT_EQ(KTLock(reader), 0);
    }
    switch (c.change) {
    case Change::Rewrite:
        KTGo(reader, 2);
        EXPECT_EQ(KTFieldStrTrim(reader, "NOME"), "Verdi");
        break;
    case Change::Memo:
        KTGo(reader, 2);
        EXPECT_EQ(KTMemoStr(reader, "NOTE"), "nota aggiunta");
        break;
    case Change::Append:
        EXPECT_EQ(KTRecCount(reader), 301u);
        KTGo(reader, 301);
        EXPECT_EQ(KTFieldStrTrim(reader, "NOME"), "Nuovo");
        break;
    }
    KTGo(reader, 1);
    EXPECT_EQ(KTFieldStrTrim(reader, "NOME"), "Rossi Perché");
    if (c.readerLockedAfter)
        KTUnlock(reader);
    closeTable(writer);
    closeTable(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XbaseInterleaving,
    ::testing::Values(Interleaving{"UnlockedReaderRewrite", false, false, Change::Rewrite},
                      Interleaving{"UnlockedReaderMemo", false, false, Change::Memo},
                      Interleaving{"UnlockedReaderAppend", false, false, Change::Append},
                      Interleaving{"LockedThenUnlockedRewrite", true, false, Change::Rewrite},
                      Interleaving{"LockedThenLockedRewrite", true, true, Change::Rewrite},
                      Interleaving{"LockedThenLockedMemo", true, true, Change::Memo},
                      Interleaving{"LockedThenLockedAppend", true, true, Change::Append},
                      Interleaving{"UnlockedThenLockedRewrite", false, true, Change::Rewrite},
                      Interleaving{"UnlockedThenLockedAppend", false, true, Change::Append}),
    [](const auto& info) { return std::string(info.param.name); });

// A handle of the same process that reads without the lock while another handle of it holds the
// lock and writes sees the writes at once.
TEST(XbaseBuffer, SecondHandleOfTheLockingProcessSeesItsWrites)
{
    TempDir dir;
    writeTable(base(dir), sampleTable());
    TKTDatabase db;
    TKTTable* owner = openTable(db, dir);
    TKTTable* other = openTable(db, dir);
    ASSERT_EQ(KTLock(owner), 0);
    KTGo(other, 2);
    KTGo(owner, 2);
    KTPutStr(owner, "NOME", "Verdi");
    KTWriteBuffer(owner);
    KTGo(other, 2);
    EXPECT_EQ(KTFieldStrTrim(other, "NOME"), "Verdi");
    KTUnlock(owner);
}

// --------------------------------------------------------------------------------------------------
// Counted calls.

class XbaseCalls : public ::testing::Test {
protected:
    static constexpr std::int32_t records = 20000;
    void SetUp() override
    {
        TableDef def;
        def.version = 3;
        def.fields = {{"CODICE", 'C', 10}, {"NOME", 'C', 40}, {"NUM", 'N', 9}};
        for (std::int32_t i = 1; i <= records; ++i)
            def.records.push_back({"C" + std::to_string(i), "Cliente numero " + std::to_string(i), std::to_string(i)});
        writeTable(base(dir), def);
    }
    std::int64_t scan(TKTTable* t)
    {
        std::int64_t sum = 0;
        for (std::int32_t n = 1; n <= records; ++n) {
            KTGo(t, n);
            sum += KTFieldInt(t, "NUM");
        }
        return sum;
    }
    TempDir dir;
};

TEST_F(XbaseCalls, LockedScanReadsInBlocksUnlockedReadsEachRecord)
{
    const std::int64_t expected = std::int64_t{records} * (records + 1) / 2;
    const auto fileSize = static_cast<std::uint64_t>(std::filesystem::file_size(base(dir) + ".DBF"));
    ASSERT_GT(fileSize, 10 * KtFile::blockSize);
    TKTDatabase db;
    TKTTable* t = openTable(db, dir);

    ASSERT_EQ(KTLock(t), 0);
    KtFile::resetCalls();
    EXPECT_EQ(scan(t), expected);
    EXPECT_LE(KtFile::calls().reads, fileSize / KtFile::blockSize + 10);
    KTUnlock(t);

    // Backwards under the lock: the blocks serve the other direction too.
    ASSERT_EQ(KTLock(t), 0);
    KtFile::resetCalls();
    for (std::int32_t n = records; n >= 1; --n)
        KTGo(t, n);
    EXPECT_LE(KtFile::calls().reads, fileSize / KtFile::blockSize + 10);
    KTUnlock(t);

    KtFile::resetCalls();
    EXPECT_EQ(scan(t), expected);
    EXPECT_EQ(KtFile::calls().reads, static_cast<std::uint64_t>(records));
    EXPECT_EQ(KtFile::calls().writes, 0u);
}

// --------------------------------------------------------------------------------------------------
// A record count damaged by another program after the table was opened.

struct DamagedCount {
    const char* name;
    std::uint32_t count;       // 0: the real count plus one (one record more than the file holds)
};

class XbaseDamagedCount : public ::testing::TestWithParam<DamagedCount> {};

TEST_P(XbaseDamagedCount, AppendIsRefusedAndNothingIsWritten)
{
    TempDir dir;
    writeTable(base(dir), sampleTable());
    TKTDatabase db;
    TKTTable* t = openTable(db, dir);
    ASSERT_NE(t, nullptr);

    Bytes dbf = readBytes(base(dir) + ".DBF");
    putLe32(dbf, 4, GetParam().count != 0 ? GetParam().count : le32(dbf, 4) + 1);
    writeBytes(base(dir) + ".DBF", dbf);
    const Bytes fpt = readBytes(base(dir) + ".FPT");

    ASSERT_EQ(KTLock(t), 0);
    KTAppendStart(t);
    KTPutStr(t, "NOME", "Verdi");
    KTPutMemo(t, "NOTE", "nota da non scrivere");
    const std::string failure = failureOf([&] { KTAppend(t); });
    EXPECT_NE(failure.find("non è un archivio valido"), std::string::npos) << failure;
    EXPECT_NE(failure.find("PRATICHE.DBF"), std::string::npos) << failure;
    KTSetChanged(t, false);
    KTBlank(t);
    for (TKTMemoField& m : t->Memos)
        m.Changed = false;
    KTUnlock(t);
    closeTable(t);
    EXPECT_EQ(readBytes(base(dir) + ".DBF"), dbf);
    EXPECT_EQ(readBytes(base(dir) + ".FPT"), fpt);
}

INSTANTIATE_TEST_SUITE_P(Cases, XbaseDamagedCount,
                         ::testing::Values(DamagedCount{"TwoToThe31", 0x80000000u},
                                           DamagedCount{"AllOnes", 0xFFFFFFFFu},
                                           DamagedCount{"JustOverOneBillion", 1000000001u},
                                           DamagedCount{"OneMoreThanTheFileHolds", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// --------------------------------------------------------------------------------------------------
// A file longer than the blocks a handle may keep.

namespace {

// Every 8-byte word holds its own offset, so any read shows where its bytes came from.
std::uint64_t wordAt(KtFile& f, std::uint64_t offset)
{
    std::uint64_t word = 0;
    f.readAt(offset, &word, sizeof word);
    return word;
}

void writeCountingFile(const std::string& path, std::uint64_t size)
{
    std::vector<std::uint64_t> chunk(KtFile::blockSize / sizeof(std::uint64_t));
    KtFile f;
    ASSERT_EQ(f.open(path, KtFile::Mode::Create), 0);
    for (std::uint64_t at = 0; at < size; at += KtFile::blockSize) {
        for (std::size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = at + i * sizeof(std::uint64_t);
        f.writeAt(at, chunk.data(), KtFile::blockSize);
    }
    f.close();
}

} // namespace

TEST(XbaseBlocks, ReadsRightThroughAFileLongerThanTheBlocksKept)
{
    TempDir dir;
    const std::string path = dir.file("LUNGO.DBF");
    const std::uint64_t blocks = KtFile::maxBlocks + 40;
    writeCountingFile(path, blocks * KtFile::blockSize);
    KtFile f;
    ASSERT_EQ(f.open(path), 0);
    f.setCaching(KtFile::Caching::Reads);
    KtFile::resetCalls();
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t at = b * KtFile::blockSize;
        ASSERT_EQ(wordAt(f, at), at);
        ASSERT_EQ(wordAt(f, at + KtFile::blockSize - 8), at + KtFile::blockSize - 8);
    }
    EXPECT_EQ(KtFile::calls().reads, blocks);
    // A read across two blocks, the first of them given up long ago.
    std::uint64_t pair[2] = {};
    f.readAt(KtFile::blockSize - 8, pair, sizeof pair);
    EXPECT_EQ(pair[0], KtFile::blockSize - 8);
    EXPECT_EQ(pair[1], KtFile::blockSize);
    // A write straight to the file reaches a block read again afterwards.
    const std::uint64_t changed = 0xC1A0;
    f.writeAt(16, &changed, sizeof changed);
    EXPECT_EQ(wordAt(f, 16), changed);
    EXPECT_EQ(wordAt(f, (blocks - 1) * KtFile::blockSize), (blocks - 1) * KtFile::blockSize);
    f.close();
}

TEST(XbaseBlocks, LockedScanReadsAheadKeepsAWindowAndReadsAgainOnlyWhatItPassed)
{
    TempDir dir;
    const std::string path = dir.file("SCANSIONE.DBF");
    const std::uint64_t blocks = 4 * KtFile::scanWindow;
    writeCountingFile(path, blocks * KtFile::blockSize);
    // The last block holds only part of one.
    const std::uint64_t size = blocks * KtFile::blockSize - 40;
    std::filesystem::resize_file(path, size);
    KtFile f;
    ASSERT_EQ(f.open(path), 0);
    f.setCaching(KtFile::Caching::ReadsAndWrites);
    // Gathered bytes in a block the scans pass: that block is never given up.
    const std::uint64_t changedAt = 2 * KtFile::blockSize + 8;
    const std::uint64_t changed = 0xC1A0;
    f.writeAt(changedAt, &changed, sizeof changed);
    const auto expected = [&](std::uint64_t at) { return at == changedAt ? changed : at; };

    KtFile::resetCalls();
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t at = b * KtFile::blockSize + 8;
        ASSERT_EQ(wordAt(f, at), expected(at)) << b;
    }
    // Read ahead several blocks a call once the scan is under way.
    EXPECT_LE(KtFile::calls().reads, blocks / KtFile::scanGroup + 3);
    EXPECT_EQ(wordAt(f, size - 48), size - 48);
    EXPECT_EQ(failureOf([&] { (void)wordAt(f, size - 4); }).rfind("Errore di sistema durante ReadFile.", 0), 0u);
    // The window is still there; a block passed long ago is read again, with the same bytes.
    KtFile::resetCalls();
    EXPECT_EQ(wordAt(f, (blocks - KtFile::scanWindow) * KtFile::blockSize), (blocks - KtFile::scanWindow) * KtFile::blockSize);
    EXPECT_EQ(wordAt(f, changedAt), changed);
    EXPECT_EQ(KtFile::calls().reads, 0u);
    EXPECT_EQ(wordAt(f, 5 * KtFile::blockSize), 5 * KtFile::blockSize);
    EXPECT_EQ(KtFile::calls().reads, 1u);

    // Backwards, the same.
    for (std::uint64_t b = blocks; b-- > 0;) {
        const std::uint64_t at = b * KtFile::blockSize + 16;
        ASSERT_EQ(wordAt(f, at), at) << b;
        ASSERT_EQ(wordAt(f, changedAt), changed) << b;
    }
    f.close();
    KtFile check;
    ASSERT_EQ(check.open(path), 0);
    EXPECT_EQ(wordAt(check, changedAt), changed);
    EXPECT_EQ(wordAt(check, changedAt + 8), changedAt + 8);
}

TEST(XbaseBlocks, BlockMemoryServesAgainUpToOneBoundButTheBytesAreReadAfresh)
{
    TempDir dir;
    // Two files of more blocks together than the pool keeps, holes but for a word in the first block.
    const std::uint64_t blocks = KtFile::maxPooledBlocks / 2 + 100;
    std::vector<std::string> paths;
    for (const char* name : {"PRIMO.DBF", "SECONDO.DBF"}) {
        paths.push_back(dir.file(name));
        KtFile f;
        ASSERT_EQ(f.open(paths.back(), KtFile::Mode::Create), 0);
        const std::uint64_t word = 0xA1;
        f.writeAt(16, &word, sizeof word);
        f.writeAt(blocks * KtFile::blockSize - 8, &word, sizeof word);
        f.close();
    }
    const auto readEveryBlock = [&](KtFile& f) {
        for (std::uint64_t b = 1; b < blocks - 1; ++b)
            ASSERT_EQ(wordAt(f, b * KtFile::blockSize + 8), 0u) << b;
    };

    KtFile first;
    ASSERT_EQ(first.open(paths[0]), 0);
    first.setCaching(KtFile::Caching::Reads);
    EXPECT_EQ(wordAt(first, 16), 0xA1u);
    readEveryBlock(first);
    const std::size_t pooledBefore = KtFile::pooledBlocks();
    first.setCaching(KtFile::Caching::Off);
    EXPECT_EQ(KtFile::pooledBlocks(), std::min(KtFile::maxPooledBlocks, pooledBefore + blocks - 1));

    // Another handle changes the file while nothing is cached: caching again, the block memory is
    // reused but the bytes come from the file.
    {
        KtFile other;
        ASSERT_EQ(other.open(paths[0]), 0);
        const std::uint64_t changed = 0xB2;
        other.writeAt(16, &changed, sizeof changed);
        other.close();
    }
    const std::size_t pooledIdle = KtFile::pooledBlocks();
    first.setCaching(KtFile::Caching::Reads);
    KtFile::resetCalls();
    EXPECT_EQ(wordAt(first, 16), 0xB2u);
    EXPECT_EQ(KtFile::calls().reads, 1u);
    EXPECT_EQ(KtFile::pooledBlocks(), pooledIdle - 1);
    readEveryBlock(first);

    // Both files' blocks let go at once: what lies beyond the bound is freed.
    KtFile second;
    ASSERT_EQ(second.open(paths[1]), 0);
    second.setCaching(KtFile::Caching::Reads);
    EXPECT_EQ(wordAt(second, 16), 0xA1u);
    readEveryBlock(second);
    EXPECT_LE(KtFile::pooledBlocks(), KtFile::maxPooledBlocks);
    first.close();
    EXPECT_LE(KtFile::pooledBlocks(), KtFile::maxPooledBlocks);
    second.close();
    EXPECT_EQ(KtFile::pooledBlocks(), KtFile::maxPooledBlocks);
}

TEST(XbaseBlocks, GatheredWritesPastTheBoundReachTheFile)
{
    TempDir dir;
    const std::string path = dir.file("LUNGO.DBF");
    const std::uint64_t blocks = KtFile::maxBlocks + 40;
    writeCountingFile(path, blocks * KtFile::blockSize);
    {
        KtFile f;
        ASSERT_EQ(f.open(path), 0);
        f.setCaching(KtFile::Caching::ReadsAndWrites);
        // One changed word in every block, read first so the blocks pass the bound while some of
        // them hold gathered bytes.
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const std::uint64_t at = b * KtFile::blockSize + 8 * (b % 100);
            ASSERT_EQ(wordAt(f, at), at);
            const std::uint64_t changed = ~at;
            f.writeAt(at, &changed, sizeof changed);
        }
        f.close();
    }
    KtFile f;
    ASSERT_EQ(f.open(path), 0);
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const std::uint64_t at = b * KtFile::blockSize + 8 * (b % 100);
        ASSERT_EQ(wordAt(f, at), ~at) << b;
        ASSERT_EQ(wordAt(f, at + 8), at + 8) << b;
    }
    f.close();
}

// --------------------------------------------------------------------------------------------------
// Appends gathered under the lock: a table with a memo and two tags, one on a rising code and one on
// names in random order. Another station (a second database) reads without the lock.

namespace {

struct NewRow {
    std::string code;
    std::string name;
    std::string memo;
};

class XbaseGathered : public ::testing::Test {
protected:
    static constexpr int nameLength = 30;

    void SetUp() override
    {
        TableDef def;
        def.fields = {{"CODICE", 'C', 10}, {"NOME", 'C', nameLength}, {"NOTE", 'M', 10}};
        writeTable(base(dir), def);
        CdxDef index;
        index.tags.push_back(tagDef("CODICE", "CODICE", 10));
        index.tags.push_back(tagDef("NOME", "UPPER(NOME)", nameLength));
        (void)writeCdx(base(dir), index);
    }

    // Rows for records first..first+count-1; a memo on every tenth unless `memoBytes` asks for one on
    // each.
    static std::vector<NewRow> makeRows(int first, int count, std::size_t memoBytes = 0)
    {
        std::mt19937 random(4711);
        std::vector<NewRow> rows;
        for (int n = first; n < first + count; ++n) {
            char code[16]; // room for any int
            std::snprintf(code, sizeof code, "C%06d", n);
            std::string name = "cliente ";
            for (int k = 0; k < 8; ++k)
                name += static_cast<char>('a' + random() % 26);
            std::string memo;
            if (memoBytes > 0)
                memo = std::string(memoBytes, static_cast<char>('a' + n % 26)) + std::to_string(n);
            else if (n % 10 == 0)
                memo = "nota " + std::to_string(n);
            rows.push_back({code, name, memo});
        }
        return rows;
    }

    static void append(TKTTable* t, const NewRow& row)
    {
        KTAppendStart(t);
        KTPutStr(t, "CODICE", row.code);
        KTPutStr(t, "NOME", row.name);
        if (!row.memo.empty())
            KTPutMemo(t, "NOTE", row.memo);
        KTAppend(t);
    }

    static std::string upper(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return text;
    }

    // A station reading without the lock finds records 1..count whole: fields, memo and both keys.
    static void expectRecords(TKTTable* reader, const std::vector<NewRow>& rows, std::size_t count)
    {
        ASSERT_EQ(KTRecCount(reader), count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto recNo = static_cast<std::int32_t>(i + 1);
            KTGo(reader, recNo);
            ASSERT_EQ(KTFieldStrTrim(reader, "CODICE"), rows[i].code) << recNo;
            ASSERT_EQ(KTFieldStrTrim(reader, "NOME"), rows[i].name) << recNo;
            ASSERT_EQ(KTMemoStr(reader, "NOTE"), rows[i].memo) << recNo;
        }
        (void)KTSelectTag(reader, "CODICE");
        for (std::size_t i = 0; i < count; i += std::max<std::size_t>(1, count / 50)) {
            ASSERT_EQ(KTSeek(reader, rows[i].code), 0) << rows[i].code;
            ASSERT_EQ(KTRecNo(reader), static_cast<std::int32_t>(i + 1));
        }
    }

    // The index on disk is sound and holds exactly the keys of `rows`, in key order.
    void expectIndexOnDisk(const std::vector<NewRow>& rows) const
    {
        std::vector<std::pair<std::string, std::uint32_t>> codes, names;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto recNo = static_cast<std::uint32_t>(i + 1);
            codes.emplace_back(padKey(rows[i].code + std::string(10 - rows[i].code.size(), ' '), 10), recNo);
            std::string name = upper(rows[i].name);
            name.resize(nameLength, ' ');
            names.emplace_back(name, recNo);
        }
        std::sort(codes.begin(), codes.end());
        std::sort(names.begin(), names.end());
        std::vector<CdxTagScan> scan;
        ASSERT_EQ(checkCdx(readBytes(base(dir) + ".CDX"), &scan), "");
        ASSERT_EQ(scan.size(), 2u);
        ASSERT_EQ(scan[0].keys.size(), codes.size());
        ASSERT_EQ(scan[1].keys.size(), names.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            ASSERT_EQ(scan[0].keys[i], (CdxKey{codes[i].first, codes[i].second})) << i;
            ASSERT_EQ(scan[1].keys[i], (CdxKey{names[i].first, names[i].second})) << i;
        }
    }

    TempDir dir;
};

} // namespace

TEST_F(XbaseGathered, OtherStationsSeeTheAppendsWholeAtTheUnlock)
{
    const std::vector<NewRow> rows = makeRows(1, 3000);
    const Bytes dbfBefore = readBytes(base(dir) + ".DBF");
    const Bytes fptBefore = readBytes(base(dir) + ".FPT");
    TKTDatabase writerDb, readerDb;
    TKTTable* writer = openTable(writerDb, dir);
    TKTTable* reader = openTable(readerDb, dir);
    ASSERT_TRUE(writer && reader);

    ASSERT_EQ(KTLock(writer), 0);
    KtFile::resetCalls();
    for (const NewRow& row : rows)
        append(writer, row);
    KtFileCalls calls = KtFile::calls();
    EXPECT_EQ(calls.writes, 0u);
    EXPECT_EQ(calls.locks, 0u);
    EXPECT_LE(calls.reads, 10u);
    // The writer's own handle reads what it gathered.
    KTGo(writer, 2999);
    EXPECT_EQ(KTFieldStrTrim(writer, "NOME"), rows[2998].name);

    // Until the unlock the other station finds the table as it was.
    EXPECT_EQ(KTRecCount(reader), 0u);
    (void)KTSelectTag(reader, "CODICE");
    EXPECT_NE(KTSeek(reader, rows[0].code), 0);
    EXPECT_EQ(readBytes(base(dir) + ".DBF"), dbfBefore);
    EXPECT_EQ(readBytes(base(dir) + ".FPT"), fptBefore);

    KtFile::resetCalls();
    KTUnlock(writer);
    calls = KtFile::calls();
    EXPECT_LE(calls.writes, 10u);
    ASSERT_NO_FATAL_FAILURE(expectRecords(reader, rows, rows.size()));
    ASSERT_NO_FATAL_FAILURE(expectIndexOnDisk(rows));
    // The names come back in key order through the engine's own walk of the tag.
    (void)KTSelectTag(reader, "NOME");
    std::vector<std::int32_t> found;
    KTSeekRange(reader, "", nullptr, 0, nullptr, 0, found);
    std::vector<std::pair<std::string, std::int32_t>> byName;
    for (std::size_t i = 0; i < rows.size(); ++i)
        byName.emplace_back(upper(rows[i].name), static_cast<std::int32_t>(i + 1));
    std::sort(byName.begin(), byName.end());
    ASSERT_EQ(found.size(), byName.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        ASSERT_EQ(found[i], byName[i].second) << i;
    EXPECT_EQ(readBytes(base(dir) + ".DBF").back(), 26);
    closeTable(reader);
    closeTable(writer);
}

// Large memos make the memo file pass the bound of what may stay gathered long before the unlock: at
// that append every file goes out, memos before the records that point to them and records before
// their keys, and another station finds each record it can count whole.
TEST_F(XbaseGathered, BoundReachedMidWayWritesEveryFileInOrder)
{
    const std::vector<NewRow> rows = makeRows(1, 1000, 48 * 1024);
    TKTDatabase writerDb, readerDb;
    TKTTable* writer = openTable(writerDb, dir);
    TKTTable* reader = openTable(readerDb, dir);
    ASSERT_TRUE(writer && reader);
    ASSERT_EQ(KTLock(writer), 0);
    std::size_t appended = 0;
    std::uint32_t seen = 0;
    while (seen == 0 && appended < rows.size()) {
        append(writer, rows[appended++]);
        seen = KTRecCount(reader);
    }
    ASSERT_GT(seen, 0u) << "the bound was never reached";
    EXPECT_LT(appended, rows.size());
    EXPECT_EQ(seen, appended);
    ASSERT_NO_FATAL_FAILURE(expectRecords(reader, rows, seen));
    for (; appended < rows.size(); ++appended)
        append(writer, rows[appended]);
    KTUnlock(writer);
    ASSERT_NO_FATAL_FAILURE(expectRecords(reader, rows, rows.size()));
    ASSERT_NO_FATAL_FAILURE(expectIndexOnDisk(rows));
    closeTable(reader);
    closeTable(writer);
}

// --------------------------------------------------------------------------------------------------
// A write that fails at the unlock: the process may not write past a size, so the gathered writes
// stop there. Records fail: the table and its index stay as they were. The index fails: the records
// are in, and the writer mark stays so that other stations stop at the index.

namespace {

enum class Failing { Records, Index };

struct FailingWrite {
    const char* name;
    Failing failing;
};

// Lowers the largest file this process may write for the length of a test; writes past it fail
// (with the signal the system sends then ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = SIG_DFL;
};

class XbaseFailedUnlock : public ::testing::TestWithParam<FailingWrite> {
protected:
    // Long random names in their own tag make the index grow faster than the records.
    static constexpr int nameLength = 100;
    static constexpr int existing = 3;

    void SetUp() override
    {
        TableDef def;
        def.version = 3;
        def.fields = {{"CODICE", 'C', 10}, {"NOME", 'C', nameLength}};
        for (int n = 1; n <= existing; ++n)
            def.records.push_back({"E" + std::to_string(n), "esistente " + std::to_string(n)});
        writeTable(base(dir), def);
        CdxDef index;
        index.tags.push_back(tagDef("CODICE", "CODICE", 10));
        index.tags.push_back(tagDef("NOME", "NOME", nameLength));
        (void)writeCdx(base(dir), index);
    }
    TempDir dir;
};

} // namespace

TEST_P(XbaseFailedUnlock, TheFailureIsReportedAndTheTableLetGo)
{
    const Failing failing = GetParam().failing;
    TKTDatabase writerDb, otherDb;
    TKTTable* writer = openTable(writerDb, dir);
    ASSERT_NE(writer, nullptr);
    const Bytes dbfBefore = readBytes(base(dir) + ".DBF");
    const Bytes cdxBefore = readBytes(base(dir) + ".CDX");
    ASSERT_EQ(KTLock(writer), 0);
    std::mt19937 random(99);
    for (int n = 1; n <= 1500; ++n) {
        std::string name;
        for (int k = 0; k < nameLength; ++k)
            name += static_cast<char>('a' + random() % 26);
        KTAppendStart(writer);
        KTPutStr(writer, "CODICE", "N" + std::to_string(n));
        KTPutStr(writer, "NOME", name);
        KTAppend(writer);
    }
    const std::uint64_t dbfSize = writer->DataFile->Dbf->size();
    const std::uint64_t cdxSize = writer->DataFile->Cdx->size();
    ASSERT_GT(cdxSize, dbfSize + 2 * KtFile::blockSize);
    std::string failure;
    {
        const FileSizeLimit limit(failing == Failing::Records ? dbfBefore.size() + 1000 : dbfSize + KtFile::blockSize);
        failure = failureOf([&] { KTUnlock(writer); });
    }
    EXPECT_NE(failure.find("WriteFile"), std::string::npos) << failure;
    EXPECT_FALSE(IsLocked(writer, 0));

    // The lock was released: another station takes it, or stops at the writer mark.
    TKTTable* other = openTable(otherDb, dir);
    ASSERT_NE(other, nullptr);
    if (failing == Failing::Records) {
        EXPECT_EQ(KTRecCount(other), static_cast<std::uint32_t>(existing));
        // The records written in part are cut off again: the table opens as it was.
        EXPECT_EQ(readBytes(base(dir) + ".DBF"), dbfBefore);
        EXPECT_EQ(readBytes(base(dir) + ".CDX"), cdxBefore);
        ASSERT_EQ(KTLock(other), 0);
        KTUnlock(other);
    } else {
        EXPECT_EQ(KTRecCount(other), static_cast<std::uint32_t>(existing + 1500));
        EXPECT_EQ(KTLock(other), ktWriterMarked);
    }
    closeTable(other);
    closeTable(writer);
}

INSTANTIATE_TEST_SUITE_P(Cases, XbaseFailedUnlock,
                         ::testing::Values(FailingWrite{"Records", Failing::Records},
                                           FailingWrite{"Index", Failing::Index}),
                         [](const auto& info) { return std::string(info.param.name); });
