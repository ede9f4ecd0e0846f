/*
 * Checks the table engine against files built in memory and written to a temporary directory:
 * reading and writing fields, memos and records, sharing files between handles, and the exact
 * error texts for misuse and damage. Tests that write go through the engine in order (lock, change
 * the record buffer, write, unlock) and then compare either the values read back or the raw bytes
 * on disk. The damage tests patch chosen bytes before the open and compare the text that failureOf
 * returns, which is empty when nothing failed. Parameterized suites hold one case for each kind of
 * misuse or damage.
 */
#include "KTTable.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <unistd.h>
#include <utility>

using namespace xbtest;

namespace {

class XbaseTable : public ::testing::Test {
protected:
    void SetUp() override { writeTable(base(), sampleTable()); }

    [[nodiscard]] std::string base() const { return dir.file("CLIENTI"); }
    // A null table is reported here but does not stop the test, as EXPECT_NE goes on. checkSizes
    // is the switch for the file size limits that the size tests at the open exercise.
    [[nodiscard]] TKTTable* open(TKTDatabase& db, bool checkSizes = true) const
    {
        TKTTable* t = KTOpen(&db, base(), checkSizes);
        EXPECT_NE(t, nullptr);
        return t;
    }

    TempDir dir;
};

} // namespace

TEST_F(XbaseTable, ReadsTextNumbersDatesAndMemos)
{
    TKTDatabase db;
    TKTTable* t = open(db);
    // An open loads no record: the number is 0 and both ends are reported at once until the first
    // KTGo.
    EXPECT_EQ(t->RecNo, 0);
    EXPECT_TRUE(t->Bof && t->Eof);
    KTGo(t, 1);
    // Names match whatever their case, and the plain read keeps the padding: 12 characters and 8
    // blanks fill the 20 columns. The trimmed read below takes the field by number, counted from
    // 1.
    EXPECT_EQ(KTFieldStr(t, "nome"), "Rossi Perché        ");
    EXPECT_EQ(KTFieldStrTrim(t, 1), "Rossi Perché");
    EXPECT_EQ(KTFieldInt(t, "NUM"), 42);
    // Currency values are integers scaled by 10000, so 1234.5 reads as 12345000.
    EXPECT_EQ(KTFieldCurr(t, "IMPORTO"), 12345000);
    EXPECT_EQ(KTFieldStr(t, "DATA"), "20240229");
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "prima nota");
    KTGo(t, 2);
    // Blank fields are valid: a blank number reads as 0, a blank date stays eight blanks and a
    // blank memo reference gives an empty text.
    EXPECT_EQ(KTFieldCurr(t, "IMPORTO"), 0);
    EXPECT_EQ(KTFieldStr(t, "DATA"), "        ");
    EXPECT_EQ(KTMemoStr(t, 5), "");
    EXPECT_FALSE(KTDeleted(t));
}

TEST_F(XbaseTable, AppendWithMemoWritesTheSharedFormat)
{
    const std::string memo(100, 'm');
    {
        TKTDatabase db;
        TKTTable* t = open(db);
        ASSERT_EQ(KTLock(t), 0);
        // KTAppendStart prepares the new record and the puts fill its buffer. KTAppend, which
        // needs the lock, gives it number 3.
        KTAppendStart(t);
        KTPutStr(t, "NOME", "Verdi");
        KTPutInt(t, "NUM", -5);
        KTPutStr(t, "IMPORTO", "      0.25");
        KTPutStr(t, "DATA", "20231231");
        KTPutMemo(t, "NOTE", memo);
        KTAppend(t);
        EXPECT_EQ(KTRecNo(t), 3);
        KTFlush(t);
        KTUnlock(t);
        closeTable(t);
        EXPECT_TRUE(db.DataFiles.empty());
    }
    // Rebuilding the original bytes gives the memo file as it was before the append, and with it
    // the block where the new memo must start.
    const TableFiles before = buildTable(sampleTable());
    const Bytes dbf = readBytes(base() + ".DBF");
    const Bytes fpt = readBytes(base() + ".FPT");
    // The header keeps the record count at byte 4, the header length at 8 and the record length at
    // 10, little-endian. The memo file stores its numbers big-endian.
    const std::size_t headerLength = le16(dbf, 8);
    const std::size_t recordLength = le16(dbf, 10);
    EXPECT_EQ(le32(dbf, 4), 3u);
    ASSERT_EQ(dbf.size(), headerLength + 3 * recordLength + 1);
    EXPECT_EQ(dbf.back(), 26);
    const std::uint32_t firstFree = be32(before.fpt, 0);
    // The third record lies between the first two and the closing byte 26, which has to move
    // behind it.
    const std::string record(dbf.begin() + static_cast<long>(headerLength + 2 * recordLength), dbf.end() - 1);
    const std::string ref = std::to_string(firstFree);
    // A blank deletion flag, then the text left-justified in 20 columns, the integer
    // right-justified in 6, the amount in 10, the date in 8 and the memo block number
    // right-justified in 10.
    EXPECT_EQ(record, " Verdi                   -5      0.2520231231" + std::string(10 - ref.size(), ' ') + ref);
    // The memo takes (100 + 8) bytes in 64-byte blocks: two, zero-filled to the end.
    EXPECT_EQ(be32(fpt, 0), firstFree + 2);
    ASSERT_EQ(fpt.size(), (firstFree + 2) * 64u);
    // A memo starts with eight bytes, the type (1) and the length of the text. The text follows,
    // so 100 characters run from offset 8 to 108 and the remaining 20 bytes of the two blocks are
    // zero.
    const std::size_t at = firstFree * 64u;
    EXPECT_EQ(be32(fpt, at), 1u);
    EXPECT_EQ(be32(fpt, at + 4), 100u);
    EXPECT_EQ(std::string(fpt.begin() + static_cast<long>(at + 8), fpt.begin() + static_cast<long>(at + 108)), memo);
    EXPECT_TRUE(std::all_of(fpt.begin() + static_cast<long>(at + 108), fpt.end(), [](unsigned char b) { return b == 0; }));
    // The first free block was 9: the 512-byte header covers blocks 0 to 7, and "prima nota" with
    // its 8 bytes fits in block 8.
    EXPECT_TRUE(std::equal(before.fpt.begin(), before.fpt.begin() + 4, Bytes{0, 0, 0, 9}.begin()));

    TKTDatabase db;
    TKTTable* t = open(db);
    KTGo(t, 3);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "Verdi");
    EXPECT_EQ(KTFieldInt(t, "NUM"), -5);
    EXPECT_EQ(KTMemoStr(t, "NOTE"), memo);
    KTGo(t, 1);
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "prima nota");
}

TEST_F(XbaseTable, ShortenedMemoStaysInPlaceLongerMovesToTheEnd)
{
    TKTDatabase db;
    TKTTable* t = open(db);
    ASSERT_EQ(KTLock(t), 0);
    KTGo(t, 1);
    // Kept as the raw ten columns, so the later comparison also proves that the reference was not
    // rewritten in another form.
    const std::string oldBlock = KTFieldStr(t, "NOTE");
    const Bytes before = readBytes(base() + ".FPT");

    // Five characters and the 8-byte memo header fit in the block the memo already has, so the
    // reference and the file size stay the same and the stored length becomes 5.
    KTPutMemo(t, "NOTE", "corta");
    KTWriteBuffer(t);
    // The memo file is read from disk only after the record buffer and the gathered writes have
    // both been written out.
    KTWriteGathered(t);
    EXPECT_EQ(KTFieldStr(t, "NOTE"), oldBlock);
    Bytes fpt = readBytes(base() + ".FPT");
    EXPECT_EQ(fpt.size(), before.size());
    const std::size_t at = static_cast<std::size_t>(std::stoul(oldBlock)) * 64;
    EXPECT_EQ(be32(fpt, at + 4), 5u);

    const std::string longer(300, 'L');
    KTPutMemo(t, "NOTE", longer);
    KTWriteBuffer(t);
    KTWriteGathered(t);
    // The longer memo goes to the block that was first free before, 9. Its 308 bytes need five
    // blocks, since four hold 256, and the next free block becomes 14.
    const std::uint32_t newBlock = be32(before, 0);
    EXPECT_EQ(KTFieldStrTrim(t, "NOTE"), std::to_string(newBlock));
    fpt = readBytes(base() + ".FPT");
    EXPECT_EQ(be32(fpt, 0), newBlock + 5);  // (300 + 8) bytes in 64-byte blocks
    EXPECT_EQ(be32(fpt, at + 4), 5u);        // the old block is left as it was
    // Emptying a memo blanks its reference. It takes no new block and gives none back, so the next
    // free block is still 14 at the end.
    KTPutMemo(t, "NOTE", "");
    KTWriteBuffer(t);
    EXPECT_EQ(KTFieldStr(t, "NOTE"), std::string(10, ' '));
    KTUnlock(t);

    KTGo(t, 1);
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "");
    EXPECT_EQ(be32(readBytes(base() + ".FPT"), 0), newBlock + 5);
}

TEST_F(XbaseTable, RewriteKeepsTheOtherRecordsAndTheDeletionFlag)
{
    TKTDatabase db;
    TKTTable* t = open(db);
    ASSERT_EQ(KTLock(t), 0);
    KTGo(t, 2);
    // The deletion flag and the name are both changes to the record buffer, and one KTWriteBuffer
    // writes them together. Text longer than the field is cut to its 20 columns without an error.
    KTDelete(t);
    KTPutStr(t, "NOME", "un nome molto più lungo del campo");
    KTWriteBuffer(t);
    KTUnlock(t);
    KTGo(t, 2);
    EXPECT_TRUE(KTDeleted(t));
    EXPECT_EQ(KTFieldStr(t, "NOME"), "un nome molto più lu");
    KTGo(t, 1);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "Rossi Perché");
    // Rewriting a record in place must not change the length of the file.
    EXPECT_EQ(readBytes(base() + ".DBF").size(), buildTable(sampleTable()).dbf.size());
}

TEST_F(XbaseTable, SameNameSharesOneDataFileUntilTheLastHandle)
{
    TKTDatabase db;
    TKTTable* a = open(db);
    // The extension may be given, in any case. It leads to the same data file as the bare name.
    TKTTable* b = KTOpen(&db, base() + ".dbf", true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->DataFile, b->DataFile);
    // UseCount counts the handles beyond the first: two are open here and it is 1.
    EXPECT_EQ(a->DataFile->UseCount, 1);
    // The data file is shared, but the position and the record buffer belong to the handle, so
    // moving `b` must not disturb `a`.
    KTGo(a, 1);
    KTGo(b, 2);
    EXPECT_EQ(KTFieldStrTrim(a, "NOME"), "Rossi Perché");
    closeTable(a);
    // Closing one of two handles keeps the data file open. The database drops it with the last
    // one.
    EXPECT_EQ(db.DataFiles.size(), 1u);
    EXPECT_EQ(KTMemoStr(b, "NOTE"), "");
    closeTable(b);
    EXPECT_TRUE(db.DataFiles.empty());
    EXPECT_TRUE(db.Tables.empty());
}

TEST_F(XbaseTable, FindsFilesWhateverTheCaseOfTheirNames)
{
    // The two files get different spellings, so neither the name asked for nor the spelling of the
    // .dbf is enough to find the memo file.
    std::filesystem::rename(base() + ".DBF", dir.file("clienti.dbf"));
    std::filesystem::rename(base() + ".FPT", dir.file("Clienti.fpt"));
    TKTDatabase db;
    TKTTable* t = open(db);
    KTGo(t, 1);
    EXPECT_EQ(KTMemoStr(t, "NOTE"), "prima nota");
}

TEST_F(XbaseTable, PutIntRightJustifiesOrReportsOverflow)
{
    TableDef def;
    def.version = 3;
    def.fields = {{"W4", 'N', 4}, {"W6", 'N', 6}};
    def.records = {{"1", "2"}};
    writeTable(dir.file("NUMERI"), def);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, dir.file("NUMERI"), true);
    ASSERT_NE(t, nullptr);
    KTGo(t, 1);
    // Five digits do not fit in four columns. A number is refused and not cut as text is, since a
    // cut would leave a different value.
    EXPECT_EQ(failureOf([&] { KTPutInt(t, "W4", 12345); }), "Overflow numerico nel campo W4.");
    KTPutInt(t, "W6", 12345);
    EXPECT_EQ(KTFieldStr(t, "W6"), " 12345");
    EXPECT_EQ(KTFieldInt(t, "W6"), 12345);
    // Closing a table with an unsaved record is an error, so the change is dropped before the
    // database goes out of scope.
    KTSetChanged(t, false);
}

TEST_F(XbaseTable, FieldNumbersByNameWithAndWithoutTheBinarySearch)
{
    for (const int count : {5, 20}) {
        // Declared in descending order, so that the name index must sort them.
        TableDef def = manyFields(count);
        std::reverse(def.fields.begin(), def.fields.end());
        const std::string name = dir.file("CAMPI" + std::to_string(count));
        writeTable(name, def);
        TKTDatabase db;
        TKTTable* t = KTOpen(&db, name, true);
        ASSERT_NE(t, nullptr);
        // The queries use lower case and trailing blanks. After the reversal F0 stands last: with
        // 5 fields F0 is number 5 and F4 is number 1.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(KTFieldNumber(t, "f" + std::to_string(i) + "  "), count - i) << count << " " << i;
        // An unknown name gives -1 here and not an error, unlike the functions that read a field
        // by name.
        EXPECT_EQ(KTFieldNumber(t, "F99"), -1);
        EXPECT_EQ(KTFieldNumber(t, "ZZ"), -1);
    }
}

TEST_F(XbaseTable, NamesLookedUpLatelyAnswerPerTableAndUnknownNamesStayUnknown)
{
    // Two tables whose same names stand at other positions, both open at once.
    TableDef five = manyFields(5);
    TableDef twenty = manyFields(20);
    // Only this table is reversed, so one name has two right answers: F2 is field 3 of the first
    // table and field 18 of the second.
    std::reverse(twenty.fields.begin(), twenty.fields.end());
    writeTable(dir.file("CINQUE"), five);
    writeTable(dir.file("VENTI"), twenty);
    TKTDatabase db;
    TKTTable* a = KTOpen(&db, dir.file("CINQUE"), true);
    TKTTable* b = KTOpen(&db, dir.file("VENTI"), true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // More names in turn than the lookups remember, each in two spellings, with unknown ones between.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i) {
            const std::string upper = "F" + std::to_string(i);
            const std::string lower = "f" + std::to_string(i) + " ";
            EXPECT_EQ(KTFieldNumber(a, upper), i + 1) << round << " " << i;
            EXPECT_EQ(KTFieldNumber(b, upper), 20 - i) << round << " " << i;
            EXPECT_EQ(KTFieldNumber(a, lower), i + 1) << round << " " << i;
            EXPECT_EQ(KTFieldNumber(b, lower), 20 - i) << round << " " << i;
            // F19 exists in the second table alone. An answer remembered without regard to the
            // table would show up in this pair of checks.
            EXPECT_EQ(KTFieldNumber(a, "F19"), -1);
            EXPECT_EQ(KTFieldNumber(b, "F19"), 1);
            EXPECT_EQ(KTFieldNumber(a, "NESSUNO"), -1);
        }
    }
    EXPECT_EQ(failureOf([&] { (void)KTFieldStr(a, "F19"); }), "Campo F19 non trovato.");
    EXPECT_EQ(failureOf([&] { (void)KTFieldStr(a, "NESSUNO"); }), "Campo NESSUNO non trovato.");
}

// Wrong calls and wrong values of callers, with the texts they get.
struct MisuseCase {
    const char* name;
    // Runs on a freshly opened sample table, with no record loaded and no lock held, so each
    // action has to set up whatever it needs before the wrong call.
    std::function<void(TKTTable*)> action;
    std::string expected;
};

class XbaseMisuse : public XbaseTable, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(XbaseMisuse, IsRefusedWithItsText)
{
    TKTDatabase db;
    TKTTable* t = open(db);
    EXPECT_EQ(failureOf([&] { GetParam().action(t); }), GetParam().expected);
    // Several actions leave a changed record or memo behind, which a close would refuse. Both
    // kinds of flag are cleared, as a pending memo counts as unsaved too.
    t->Changed = false;
    for (auto& m : t->Memos)
        m.Changed = false;
}

// The sample has five fields and two records, both numbered from 1, so 0, field 6 and record 3 are
// the nearest wrong values. KTBlankChanged gives an unsaved change without loading a record. That
// is why write_without_record, which does hold the lock, gets as far as the range check. In
// append_unlocked it is KTAppend that fails, because KTAppendStart needs no lock.
INSTANTIATE_TEST_SUITE_P(Calls, XbaseMisuse, ::testing::Values(
    MisuseCase{"unknown_field", [](TKTTable* t) { (void)KTFieldStr(t, "NESSUNO"); }, "Campo NESSUNO non trovato."},
    MisuseCase{"field_zero", [](TKTTable* t) { (void)KTFieldStr(t, 0); }, "Indice campo errato."},
    MisuseCase{"field_past_last", [](TKTTable* t) { KTPutStr(t, 6, "x"); }, "Indice campo errato."},
    MisuseCase{"int_of_text", [](TKTTable* t) { (void)KTFieldInt(t, "NOME"); }, "Campo NOME di tipo non numerico."},
    MisuseCase{"int_with_decimals", [](TKTTable* t) { (void)KTFieldInt(t, "IMPORTO"); },
               "Campo IMPORTO di tipo non intero."},
    MisuseCase{"int_of_text_by_number", [](TKTTable* t) { (void)KTFieldInt(t, 1); }, "Campo NOME di tipo non numerico."},
    MisuseCase{"int_with_decimals_by_number", [](TKTTable* t) { (void)KTFieldInt(t, 3); },
               "Campo IMPORTO di tipo non intero."},
    MisuseCase{"int_past_last_field", [](TKTTable* t) { (void)KTFieldInt(t, 6); }, "Indice campo errato."},
    MisuseCase{"curr_of_date", [](TKTTable* t) { (void)KTFieldCurr(t, "DATA"); }, "Campo DATA di tipo non numerico."},
    MisuseCase{"memo_of_text", [](TKTTable* t) { (void)KTMemoStr(t, "NOME"); }, "Campo non memo."},
    MisuseCase{"memo_of_text_into_buffer", [](TKTTable* t) { AnsiString out; KTMemoStr(t, 1, out); },
               "Campo non memo."},
    MisuseCase{"record_zero", [](TKTTable* t) { KTGo(t, 0); }, "Record fuori intervallo."},
    MisuseCase{"record_past_count", [](TKTTable* t) { KTGo(t, 3); }, "Record fuori intervallo."},
    MisuseCase{"go_unsaved", [](TKTTable* t) { KTGo(t, 1); KTPutStr(t, 1, "x"); KTGo(t, 2); },
               "Record non salvato in KTGoLow."},
    MisuseCase{"go_unsaved_memo", [](TKTTable* t) { KTGo(t, 1); KTPutMemo(t, "NOTE", "x"); KTGo(t, 2); },
               "Record non salvato in KTGoLow."},
    MisuseCase{"append_start_unsaved", [](TKTTable* t) { KTBlankChanged(t); KTAppendStart(t); },
               "Record non salvato in KTAppendStart."},
    MisuseCase{"append_unlocked", [](TKTTable* t) { KTAppendStart(t); KTAppend(t); }, "Tabella non bloccata in KTAppend."},
    MisuseCase{"write_unlocked", [](TKTTable* t) { KTGo(t, 1); KTWriteBuffer(t); },
               "Tabelle o record non bloccati in KTWriteBuffer."},
    MisuseCase{"write_without_record", [](TKTTable* t) { (void)KTLock(t); KTBlankChanged(t); KTWriteBuffer(t); },
               "Record fuori intervallo."},
    MisuseCase{"lock_twice", [](TKTTable* t) { (void)KTLock(t); (void)KTLock(t); },
               "Tabella o records già bloccati in KTLock: impossibile bloccare la tabella."},
    MisuseCase{"unlock_unsaved", [](TKTTable* t) { (void)KTLock(t); KTGo(t, 1); KTDelete(t); KTUnlock(t); },
               "Record non salvato in KTUnlock."},
    MisuseCase{"close_unsaved", [](TKTTable* t) { KTBlankChanged(t); KTClose(t, true); }, "Record non salvato in KTCloseLow."},
    MisuseCase{"close_locked", [](TKTTable* t) { (void)KTLock(t); KTClose(t, true); },
               "Chiusura tabella bloccata in KTCloseLow."},
    MisuseCase{"is_locked_negative", [](TKTTable* t) { (void)IsLocked(t, -1); }, "Parametro non valido in IsLocked."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XbaseOpen, RefusesMissingDatabaseAndForeignExtension)
{
    TempDir dir;
    EXPECT_EQ(failureOf([&] { (void)KTOpen(nullptr, dir.file("X"), true); }), "Database non aperto.");
    TKTDatabase db;
    // The file does not exist either, so this text shows that the extension is checked before the
    // file is looked for.
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, dir.file("X.TXT"), true); }), "Estensione archivio non valida.");
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, dir.file("X"), true); }),
              "Errore di apertura file \"" + dir.file("X") + ".DBF\".");
}

TEST(XbaseOpen, DeniedFileGivesNoTable)
{
    // The superuser passes over permission bits, so the open would succeed and the test would
    // prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any file";
    TempDir dir;
    writeTable(dir.file("T"), sampleTable());
    std::filesystem::permissions(dir.file("T.DBF"), std::filesystem::perms::owner_read);
    TKTDatabase db;
    // Read permission alone is not enough. A denied file gives a null table without an error,
    // while a missing file raises one, so callers have to check for both. No entry may stay behind
    // in the database.
    EXPECT_EQ(KTOpen(&db, dir.file("T"), true), nullptr);
    EXPECT_TRUE(db.DataFiles.empty());
}

TEST(XbaseOpen, ExclusiveDatabaseRefusesASecondHandleAndNeedsNoLock)
{
    TempDir dir;
    writeTable(dir.file("T"), sampleTable());
    TKTDatabase db;
    // Set before the open, since the refusal of a second handle depends on it.
    db.Exclusive = true;
    TKTTable* t = KTOpen(&db, dir.file("T"), true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, dir.file("T"), true); }),
              "Il file \"" + dir.file("T") + ".DBF\" è già aperto in modo esclusivo.");
    // In exclusive mode KTLock reports success but records no lock, and the append below passes
    // the check that fails with "Tabella non bloccata" on a shared table.
    EXPECT_EQ(KTLock(t), 0);
    EXPECT_TRUE(t->Locks.empty());
    KTAppendStart(t);
    KTPutStr(t, "NOME", "senza blocco");
    KTAppend(t);
    KTUnlock(t);
    KTGo(t, 3);
    EXPECT_EQ(KTFieldStrTrim(t, "NOME"), "senza blocco");
}

// Damaged archives: what the open reports.
struct OpenCase {
    const char* name;
    std::function<void(TableDef&)> shape;   // applied before the files are built
    std::function<void(TableFiles&)> damage; // applied to the bytes
    std::string expected;                    // with %T for the table path; empty: opens
};

class XbaseOpenCheck : public ::testing::TestWithParam<OpenCase> {};

TEST_P(XbaseOpenCheck, ReportsTheDamage)
{
    TempDir dir;
    const std::string base = dir.file("ARCH");
    TableDef def = sampleTable();
    // Either function may be null, which leaves the definition or the bytes as they are.
    if (GetParam().shape)
        GetParam().shape(def);
    TableFiles files = buildTable(def);
    if (GetParam().damage)
        GetParam().damage(files);
    writeBytes(base + ".DBF", files.dbf);
    // Empty memo bytes mean that no memo file is written. This serves tables without memos as well
    // as the case of the missing file.
    if (!files.fpt.empty())
        writeBytes(base + ".FPT", files.fpt);
    std::string expected = GetParam().expected;
    // Some texts hold the path twice. The search resumes behind the inserted path, so a path that
    // itself contained %T could not keep the loop going.
    for (auto at = expected.find("%T"); at != std::string::npos; at = expected.find("%T", at + base.size()))
        expected.replace(at, 2, base);
    TKTDatabase db;
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, base, true); }), expected);
}

const std::string invalid = "\"%T.DBF\" non è un archivio valido.";
const std::string forTable = " per la tabella \"%T\"";

// Cases that alter the record length clear the records first, so that the file size still agrees
// and the length itself is what gets refused. In zero_fields the length is set to 2 because 1 is
// refused on its own. The terminator follows the 32-byte header and five 32-byte field entries, at
// byte 192. Block 7 still lies in the 512-byte memo header. The memo file must end exactly at its
// next free block, 9 * 64 = 576 bytes, so a higher number and a longer file are both corrupt.
INSTANTIATE_TEST_SUITE_P(Files, XbaseOpenCheck, ::testing::Values(
    OpenCase{"valid", nullptr, nullptr, ""},
    OpenCase{"records_without_final_26", nullptr, [](TableFiles& f) { f.dbf.pop_back(); }, invalid},
    OpenCase{"empty_table_ending_with_13", [](TableDef& s) { s.records.clear(); },
             [](TableFiles& f) { f.dbf.pop_back(); }, ""},
    OpenCase{"zero_fields", [](TableDef& s) { s.version = 3; s.fields.clear(); s.records.clear(); },
             [](TableFiles& f) { putLe16(f.dbf, 10, 2); }, invalid},
    OpenCase{"field_count_256", [](TableDef& s) { s = manyFields(256); }, nullptr, invalid},
    OpenCase{"field_count_255", [](TableDef& s) { s = manyFields(255); }, nullptr, ""},
    OpenCase{"terminator_missing", nullptr, [](TableFiles& f) { f.dbf[32 + 5 * 32] = ' '; }, "Numero di campi errato."},
    OpenCase{"version_4", nullptr, [](TableFiles& f) { f.dbf[0] = 4; }, invalid},
    OpenCase{"record_length_1", [](TableDef& s) { s.records.clear(); }, [](TableFiles& f) { putLe16(f.dbf, 10, 1); },
             invalid},
    OpenCase{"count_above_size", nullptr, [](TableFiles& f) { putLe32(f.dbf, 4, 3); }, invalid},
    OpenCase{"extra_byte", nullptr, [](TableFiles& f) { f.dbf.insert(f.dbf.end() - 1, ' '); }, invalid},
    OpenCase{"field_past_record_end", [](TableDef& s) { s.records.clear(); },
             [](TableFiles& f) { putLe16(f.dbf, 10, static_cast<std::uint16_t>(le16(f.dbf, 10) - 1)); }, invalid},
    OpenCase{"fpt_missing", nullptr, [](TableFiles& f) { f.fpt.clear(); }, "Errore di apertura file \"%T.FPT\"."},
    OpenCase{"fpt_short_header", nullptr, [](TableFiles& f) { f.fpt.resize(100); },
             "Errore di sistema durante ReadFile. File \"%T.FPT\": il file è più corto del previsto\r\n"
             "Memo file corrotto" + forTable},
    OpenCase{"block_size_0", nullptr, [](TableFiles& f) { putBe16(f.fpt, 6, 0); },
             "Blocksize dinamico non supportato" + forTable},
    OpenCase{"block_size_odd", nullptr, [](TableFiles& f) { putBe16(f.fpt, 6, 33); }, "Blocksize non valido (1)." + forTable},
    OpenCase{"block_size_8", nullptr, [](TableFiles& f) { putBe16(f.fpt, 6, 8); }, "Blocksize non valido (2)" + forTable},
    OpenCase{"next_free_in_header", nullptr, [](TableFiles& f) { putBe32(f.fpt, 0, 7); },
             "NextBlock memo non valido" + forTable},
    OpenCase{"next_free_past_size", nullptr, [](TableFiles& f) { putBe32(f.fpt, 0, be32(f.fpt, 0) + 1); },
             "Memo file corrotto" + forTable},
    OpenCase{"fpt_longer_than_next_free", nullptr, [](TableFiles& f) { f.fpt.resize(f.fpt.size() + 64); },
             "Memo file corrotto" + forTable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XbaseOpen, SizeLimitsWhenAsked)
{
    TempDir dir;
    TableDef def;
    def.version = 3;
    def.fields = {{"A", 'C', 200}, {"B", 'C', 200}};
    const std::string base = dir.file("GRANDE");
    writeTable(base, def);
    // 5,000,000 records of 401 bytes: over the limit, kept sparse.
    Bytes dbf = readBytes(base + ".DBF");
    // The closing byte is removed here and written again behind the space of the records, so that
    // the file length agrees with the count in the header.
    dbf.pop_back();
    putLe32(dbf, 4, 5000000);
    writeBytes(base + ".DBF", dbf);
    const std::uint64_t size = dbf.size() + 5000000ull * 401;
    {
        const int fd = ::open((base + ".DBF").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const unsigned char eof = 26;
        // One byte written far past the end extends the file to about 2 GB without filling it. The
        // gap reads as zeros.
        ASSERT_EQ(::pwrite(fd, &eof, 1, static_cast<off_t>(size)), 1);
        ::close(fd);
    }
    TKTDatabase db;
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, base, true); }),
              "Dimensione del file \"" + base + ".DBF\" oltre il limite consentito.");
    // Without the size checks the same file opens, so the limit was the sole reason for the
    // refusal.
    TKTTable* t = KTOpen(&db, base, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(KTRecCount(t), 5000000u);
}

TEST(XbaseOpen, MemoSizeLimitWhenAsked)
{
    TempDir dir;
    const std::string base = dir.file("MEMO");
    TableDef def = sampleTable();
    def.blockSize = 16384;
    TableFiles files = buildTable(def);
    writeBytes(base + ".DBF", files.dbf);
    // 120,000 blocks of 16 KB: nearly 2 GB, sparse.
    Bytes header(files.fpt.begin(), files.fpt.begin() + 512);
    // The next free block times the block size must equal the file length, or the open would
    // report a corrupt memo file before this test could show the limit. 120000 * 16384 gives
    // 1,966,080,000 bytes.
    putBe32(header, 0, 120000);
    writeBytes(base + ".FPT", header);
    std::filesystem::resize_file(base + ".FPT", 120000ull * 16384);
    TKTDatabase db;
    EXPECT_EQ(failureOf([&] { (void)KTOpen(&db, base, true); }),
              "Dimensione del file memo \"" + base + ".FPT\" oltre il limite consentito.");
    EXPECT_NE(KTOpen(&db, base, false), nullptr);
}

// A damaged record or memo reference: what reading it reports.
struct RecordCase {
    const char* name;
    // The second argument is the offset of record 1 in the .DBF, which is the header length stored
    // at byte 8.
    std::function<void(TableFiles&, std::size_t firstRecord)> damage;
    std::string expected; // %T: the table path
};

class XbaseRecordCheck : public ::testing::TestWithParam<RecordCase> {};

TEST_P(XbaseRecordCheck, ReportsTheDamage)
{
    TempDir dir;
    const std::string base = dir.file("REC");
    TableFiles files = buildTable(sampleTable());
    GetParam().damage(files, le16(files.dbf, 8));
    writeBytes(base + ".DBF", files.dbf);
    writeBytes(base + ".FPT", files.fpt);
    std::string expected = GetParam().expected;
    if (const auto at = expected.find("%T"); at != std::string::npos)
        expected.replace(at, 2, base);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, base, true);
    ASSERT_NE(t, nullptr);
    // The move and the memo read share one check, because a bad deletion flag already fails in
    // KTGo while the damaged memos fail when they are read.
    EXPECT_EQ(failureOf([&] {
                  KTGo(t, 1);
                  (void)KTMemoStr(t, "NOTE");
              }),
              expected);
}

namespace {
// Puts `text` right-justified into the memo field of record 1.
void setMemoRef(TableFiles& f, std::size_t firstRecord, const std::string& text)
{
    // The memo field follows the deletion flag and the four other fields: 1 + 20 + 6 + 10 + 8 = 45
    // bytes into the record.
    const std::size_t at = firstRecord + 1 + 20 + 6 + 10 + 8;
    // The text may have at most ten characters, as the padding is computed without a sign. "12a"
    // gives seven blanks and then the three characters.
    for (std::size_t i = 0; i < 10; ++i)
        f.dbf[at + i] = static_cast<unsigned char>(i < 10 - text.size() ? ' ' : text[i - (10 - text.size())]);
}
} // namespace

// The sample's memo sits in block 8, the last one, at bytes 512 to 575, with its type first and
// its length four bytes later. After those 8 bytes 56 remain, so 56 is the largest length accepted
// and 57 is one too many. The huge length guards against wrapping: 520 + 0xFFFFFFF0 is 504 in 32
// bits, which would seem to lie inside the file. A number out of range is reported with its block,
// while text that is no number gets another message.
INSTANTIATE_TEST_SUITE_P(Records, XbaseRecordCheck, ::testing::Values(
    RecordCase{"deletion_flag", [](TableFiles& f, std::size_t r) { f.dbf[r] = 'X'; }, "Flag di cancellazione errato."},
    RecordCase{"memo_ref_not_a_number", [](TableFiles& f, std::size_t r) { setMemoRef(f, r, "12a"); },
               "Blocco non valido in fldMemoLow." + forTable},
    RecordCase{"memo_block_past_file", [](TableFiles& f, std::size_t r) { setMemoRef(f, r, "4000"); },
               "Record del memo file corrotto al blocco 4000, recno 1" + forTable},
    RecordCase{"memo_block_in_header", [](TableFiles& f, std::size_t r) { setMemoRef(f, r, "0"); },
               "Record del memo file corrotto al blocco 0, recno 1" + forTable},
    RecordCase{"memo_negative_block", [](TableFiles& f, std::size_t r) { setMemoRef(f, r, "-3"); },
               "Record del memo file corrotto al blocco -3, recno 1" + forTable},
    RecordCase{"memo_type_2", [](TableFiles& f, std::size_t) { putBe32(f.fpt, 8 * 64, 2); },
               "Record del memo file corrotto al blocco 8, recno 1" + forTable},
    RecordCase{"memo_length_past_file", [](TableFiles& f, std::size_t) { putBe32(f.fpt, 8 * 64 + 4, 57); },
               "Record del memo file corrotto al blocco 8, recno 1" + forTable},
    RecordCase{"memo_length_huge", [](TableFiles& f, std::size_t) { putBe32(f.fpt, 8 * 64 + 4, 0xFFFFFFF0u); },
               "Record del memo file corrotto al blocco 8, recno 1" + forTable},
    RecordCase{"memo_length_exactly_to_end", [](TableFiles& f, std::size_t) { putBe32(f.fpt, 8 * 64 + 4, 56); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XbaseOpen, MemoFieldsOfATableWithoutMemoFile)
{
    TempDir dir;
    TableDef def = sampleTable();
    // Version 3 declares no memo file, although the definition still has a memo field. The open
    // accepts this, and the error comes only when a reference that is not blank is read.
    def.version = 3;
    def.records = {{"a", "1", "", "", ""}};
    TableFiles files = buildTable(def);
    // A memo reference in a table that declares no memo file.
    std::memcpy(files.dbf.data() + le16(files.dbf, 8) + 45, "         9", 10);
    writeBytes(dir.file("NOMEMO.DBF"), files.dbf);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, dir.file("NOMEMO"), true);
    ASSERT_NE(t, nullptr);
    KTGo(t, 1);
    EXPECT_EQ(failureOf([&] { (void)KTMemoStr(t, "NOTE"); }),
              "Accesso ai campi memo non valido. per la tabella \"" + dir.file("NOMEMO") + "\"");
}

TEST(XbaseFields, WholeNumbersReadTheSameByNumberAndByName)
{
    // Blanks around, signs, texts that are no number, the edges of the result and of the quick sum.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"42", 42}, {"-3", -3}, {"+7", 7}, {" 15 ", 15}, {"", 0}, {"abc", 0}, {"12a", 0}, {"1 2", 0},
        {"+-5", -5}, {"--5", 0}, {"-", 0}, {"+", 0}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", 0}, {"000000000000000007", 7}, {"999999999999999999", 0},
        {"-00000000000000000012", -12}, {"9223372036854775807", 0}, {"99999999999999999999", 0}};
    TempDir dir;
    TableDef def;
    def.version = 3;
    // The width of 21 leaves room for numbers too long for 64 bits, which must read as 0 and not
    // as a wrapped value.
    def.fields = {{"V", 'N', 21}};
    for (const auto& c : cases)
        def.records.push_back({c.first});
    writeTable(dir.file("NUMERI"), def);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, dir.file("NUMERI"), true);
    ASSERT_NE(t, nullptr);
    // Reading by number and by name must agree on odd texts too: "+-5" gives -5 but "--5" gives 0.
    // Values outside 32 bits also give 0, so 2147483648 does while 2147483647 is kept.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KTGo(t, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(KTFieldInt(t, 1), cases[i].second) << cases[i].first;
        EXPECT_EQ(KTFieldInt(t, "V"), cases[i].second) << cases[i].first;
    }
}

TEST(XbaseFields, MemoIntoOneBufferRecordAfterRecord)
{
    TempDir dir;
    TableDef def;
    def.fields = {{"NOME", 'C', 10}, {"NOTE", 'M', 10}};
    const std::string longer(300, 'l');
    def.records = {{"a", longer}, {"b", "breve"}, {"c", ""}, {"d", "ultima nota"}, {"e", "danneggiata"}};
    TableFiles files = buildTable(def);
    // The last record's memo reference points past the memo file.
    const std::size_t lastRecord = le16(files.dbf, 8) + 4 * std::size_t{le16(files.dbf, 10)};
    std::memcpy(files.dbf.data() + lastRecord + 1 + 10, "      4000", 10);
    writeBytes(dir.file("NOTE.DBF"), files.dbf);
    writeBytes(dir.file("NOTE.FPT"), files.fpt);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, dir.file("NOTE"), true);
    ASSERT_NE(t, nullptr);
    // The buffer starts with text in it, so a read that appended, or that left it alone for an
    // empty memo, would be noticed.
    AnsiString text = "testo di prima";
    for (std::int32_t n = 1; n <= 4; ++n) {
        KTGo(t, n);
        // The lengths go from 300 characters to 5, then to none and up again, so no remainder of
        // an earlier memo may survive in the reused buffer.
        KTMemoStr(t, 2, text);
        EXPECT_EQ(text, def.records[static_cast<std::size_t>(n - 1)][1]) << n;
        EXPECT_EQ(KTMemoStr(t, "NOTE"), text) << n;
    }
    KTGo(t, 5);
    EXPECT_EQ(failureOf([&] { KTMemoStr(t, 2, text); }),
              "Record del memo file corrotto al blocco 4000, recno 5 per la tabella \"" + dir.file("NOTE") + "\"");
    // A failed read leaves the buffer empty, so a caller that catches the error does not find the
    // memo of record 4 in it.
    EXPECT_EQ(text, "");
}

TEST(XbaseFields, CurrencyReadsADotWhateverTheLocale)
{
    TempDir dir;
    TableDef def;
    def.version = 3;
    def.fields = {{"V", 'N', 12, 4}};
    def.records = {{"1234.5"}, {"-0.00005"}, {"12,5"}, {"abc"}, {"+7"}, {""}};
    writeTable(dir.file("VALORI"), def);
    TKTDatabase db;
    TKTTable* t = KTOpen(&db, dir.file("VALORI"), true);
    ASSERT_NE(t, nullptr);
    // Units of 1/10000: -0.00005 is half a unit and rounds away from zero to -1. A comma is not a
    // decimal sign, so "12,5" is no number and gives 0, not 12.
    const std::int64_t expected[] = {12345000, -1, 0, 0, 70000, 0};
    for (int r = 1; r <= 6; ++r) {
        KTGo(t, r);
        EXPECT_EQ(KTFieldCurr(t, "V"), expected[r - 1]) << r;
    }
}
