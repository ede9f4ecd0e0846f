// What a handle keeps of the files while it holds the whole-table lock, and the calls it makes: the
// reads another station's writes must reach, the read calls of a scan with and without the lock, the
// writes of an append, and an append refused on a record count damaged by another program.

#include "KTTable.h"
#include "KtFile.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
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

TEST_F(XbaseCalls, AppendWritesTheRecordWithItsMarkAndTheCountOnce)
{
    TKTDatabase db;
    TKTTable* t = openTable(db, dir);
    ASSERT_EQ(KTLock(t), 0);
    KTGo(t, 1);
    for (int i = 0; i < 100; ++i) {
        KtFile::resetCalls();
        KTAppendStart(t);
        KTPutStr(t, "CODICE", "N" + std::to_string(i));
        KTAppend(t);
        const KtFileCalls calls = KtFile::calls();
        EXPECT_EQ(calls.writes, 2u);
        EXPECT_LE(calls.reads, 1u);  // a new block at the end of the file, now and then
        EXPECT_EQ(calls.locks, 0u);
    }
    KTUnlock(t);
    // Every append reached the file as it returned: a fresh reader finds them all.
    TKTDatabase other;
    TKTTable* reader = openTable(other, dir);
    EXPECT_EQ(KTRecCount(reader), static_cast<std::uint32_t>(records + 100));
    KTGo(reader, records + 100);
    EXPECT_EQ(KTFieldStrTrim(reader, "CODICE"), "N99");
    const Bytes dbf = readBytes(base(dir) + ".DBF");
    EXPECT_EQ(dbf.back(), 26);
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
