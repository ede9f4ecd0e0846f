/*
 * Exercises the table lock between handles, databases and processes, and what a handle learns
 * about the files by taking it. The fixture writes a fresh sample table, and children reopen it
 * from the same path with their own TKTDatabase. Parent and child meet through the files on disk,
 * and in the last test also through a channel that fixes the order of their steps.
 */
#include "KTTable.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

using namespace xbtest;

namespace {

class XbaseLocks : public ::testing::Test {
protected:
    void SetUp() override { writeTable(base(), sampleTable()); }
    [[nodiscard]] std::string base() const { return dir.file("PRATICHE"); }

    // KTLock in a child process with its own database; returns what it answered.
    [[nodiscard]] int lockInOtherProcess() const
    {
        // The answer is coded as a small non-negative number, since a process exit status cannot
        // carry -1 unchanged.
        ChildProcess child([this](ChildProcess::Channel&) {
            TKTDatabase db;
            TKTTable* t = KTOpen(&db, base(), true);
            if (!t)
                return 90;
            const int rc = KTLock(t);
            return rc == 0 ? 0 : rc == -1 ? 1 : rc == ktWriterMarked ? 2 : 3;
        });
        switch (child.wait()) {
        case 0: return 0;
        case 1: return -1;
        case 2: return ktWriterMarked;
        // Covers both a failed open (90) and an unexpected answer of KTLock (3), so that neither
        // is mistaken for a refusal.
        default: return 12345;
        }
    }

    TempDir dir;
};

} // namespace

TEST_F(XbaseLocks, RefusedToAnotherProcessUntilUnlocked)
{
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base(), true);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(KTLock(t), 0);
    EXPECT_TRUE(IsLocked(t, 0));
    EXPECT_EQ(lockInOtherProcess(), -1);
    KTUnlock(t);
    EXPECT_FALSE(IsLocked(t, 0));
    EXPECT_EQ(lockInOtherProcess(), 0);
}

TEST_F(XbaseLocks, SecondHandleAndSecondDatabaseOfOneProcessAreRefused)
{
    TKTDatabase db;
    TKTTable* first = KTOpen(&db, base(), true);
    TKTTable* second = KTOpen(&db, base(), true);
    // A second database in the same process has its own data file object, so its refusal cannot
    // come from state shared by the handles of one database.
    TKTDatabase other;
    TKTTable* third = KTOpen(&other, base(), true);
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(KTLock(first), 0);
    EXPECT_EQ(KTLock(second), -1);
    EXPECT_EQ(KTLock(third), -1);
    KTUnlock(first);
    EXPECT_EQ(KTLock(third), 0);
    EXPECT_EQ(KTLock(second), -1);
    KTUnlock(third);
    EXPECT_EQ(KTLock(second), 0);
    // Unlocking a handle that holds nothing keeps its sibling's lock.
    KTUnlock(first);
    // The lock still in force is the one `second` took. Had the extra unlock of `first` dropped
    // it, the child would get 0 here.
    EXPECT_EQ(lockInOtherProcess(), -1);
    KTUnlock(second);
}

TEST_F(XbaseLocks, WriterMarkOfAnotherWriterHoldsNothing)
{
    // The arguments land in the index header: the mark at byte 20, and the free list as a
    // little-endian number at byte 4.
    writeIndexFile(base(), '*', 0x600);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base(), true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(KTLock(t), ktWriterMarked);
    EXPECT_TRUE(t->Locks.empty());
    EXPECT_FALSE(IsLocked(t, 0));
    // The other process finds the mark too, not a held range.
    EXPECT_EQ(lockInOtherProcess(), ktWriterMarked);
    EXPECT_NE(writerMarkText(t).find("\"" + base() + ".CDX\""), std::string::npos);

    // With the mark cleared the same handle can lock. Locking sets the mark on disk and loads the
    // free list, 0x600, from the header.
    writeIndexFile(base(), 0, 0x600);
    ASSERT_EQ(KTLock(t), 0);
    EXPECT_EQ(readBytes(base() + ".CDX")[20], '*');
    EXPECT_EQ(t->DataFile->FreeList, 0x600);
    EXPECT_EQ(lockInOtherProcess(), -1);
    // Both fields are set by hand to imitate an index change. By the time the lock is gone the
    // header must hold 0xA00 and a cleared mark.
    t->DataFile->FreeList = 0xA00;
    t->DataFile->FreeListChanged = true;
    KTFlush(t);
    KTUnlock(t);
    const Bytes cdx = readBytes(base() + ".CDX");
    EXPECT_EQ(cdx[20], 0);
    EXPECT_EQ(le32(cdx, 4), 0xA00u);
    EXPECT_EQ(lockInOtherProcess(), 0);
}

TEST_F(XbaseLocks, AppendOfAnotherProcessIsSeen)
{
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base(), true);
    ASSERT_NE(t, nullptr);
    KTGo(t, 2);
    ChildProcess child([this](ChildProcess::Channel&) {
        TKTDatabase db2;
        TKTTable* t2 = KTOpen(&db2, base(), true);
        if (!t2 || KTLock(t2) != 0)
            return 1;
        KTAppendStart(t2);
        KTPutStr(t2, "NOME", "altra postazione");
        KTPutMemo(t2, "NOTE", "memo remoto");
        KTAppend(t2);
        KTFlush(t2);
        KTUnlock(t2);
        return 0;
    });
    ASSERT_EQ(child.wait(), 0);
    // This handle opened the table with two records. After a lock taken later than the child's
    // append, record 3 can be reached.
    ASSERT_EQ(KTLock(t), 0);
    KTUnlock(t);
    KTGo(t, 3);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "altra postazione");
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "memo remoto");
}

TEST_F(XbaseLocks, HeaderChecksWaitForTheLockButFieldBoundsDoNot)
{
    ChildProcess child([this](ChildProcess::Channel& channel) {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base(), true);
        if (!t || KTLock(t) != 0)
            return 1;
        // 'L' tells the parent that the lock is held. The child then blocks until it receives 'R',
        // so the files change under a held lock.
        channel.send('L');
        (void)channel.receive();
        KTUnlock(t);
        return 0;
    });
    ASSERT_EQ(child.channel().receive(), 'L');

    // A record counted in the header but not yet written: the open passes, the read fails.
    Bytes dbf = readBytes(base() + ".DBF");
    const Bytes original = dbf;
    putLe32(dbf, 4, 3);
    writeBytes(base() + ".DBF", dbf);
    {
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, base(), true);
        ASSERT_NE(t, nullptr);
        KTGo(t, 2);
        EXPECT_EQ(failureOf([&] { KTGo(t, 3); }),
                  "Errore di sistema durante ReadFile. File \"" + base() + ".DBF\": il file è più corto del previsto");
    }
    // Fields that overrun the record are refused whoever holds the lock.
    dbf = original;
    // The record length drops from 55 to 54, so the last field ends one byte past the record.
    putLe16(dbf, 10, static_cast<std::uint16_t>(le16(dbf, 10) - 1));
    writeBytes(base() + ".DBF", dbf);
    const std::string invalid = "\"" + base() + ".DBF\" non è un archivio valido.";
    {
        TKTDatabase db;
        EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, base(), true); }), invalid);
    }
    child.channel().send('R');
    EXPECT_EQ(child.wait(), 0);

    // The same count of 3 that was tolerated under the lock is refused now that the child has
    // released it.
    dbf = original;
    putLe32(dbf, 4, 3);
    writeBytes(base() + ".DBF", dbf);
    TKTDatabase db;
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, base(), true); }), invalid);
}
