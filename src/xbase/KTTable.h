#pragma once

// The table layer of the xBase engine: opening and closing tables of a TKTDatabase, reading,
// appending and rewriting records, field and memo access, and the whole-table lock shared with the
// case-file product on other workstations. Every failure raises EOrvanto (EKTException for memo
// files, blocks and sizes) with an Italian text.

#include "KTTypes.h"

#include <cstdint>
#include <string>

// Result of KTLock when another writer has marked the index as being updated. Callers retry on it as
// on -1; writerMarkText() words it for the user when the retries run out.
inline constexpr int ktWriterMarked = -2000000000;

// Tables.
// nullptr only when the .DBF is denied or busy; callers word that themselves.
[[nodiscard]] TKTTable* KTOpen(TKTDatabase* database, const AnsiString& name, bool checkSizes);
void KTClose(TKTTable* table, bool check);
// KTClose with checks, then the handle leaves its database and is freed.
void closeTable(TKTTable* table);
// What the table's files gathered under the lock (or while open exclusively) goes out now, in write
// order; KTFlush also has the system put the files on disk. Otherwise it waits for the unlock.
void KTWriteGathered(TKTTable* table);
void KTFlush(TKTTable* table);
// 0 taken, -1 refused, ktWriterMarked: the index is marked by another writer (nothing is held).
[[nodiscard]] int KTLock(TKTTable* table);
void KTUnlock(TKTTable* table);
[[nodiscard]] bool IsLocked(TKTTable* table, std::int32_t n);
// The text for a caller whose lock retries ended on ktWriterMarked.
[[nodiscard]] AnsiString writerMarkText(const TKTTable* table);
// Removes the writer mark that a writer stopped half-way left in the index. The mark is cleared only
// while this process holds the table lock, as a live writer would: false, and nothing touched, when
// another holder has it (that writer is still at work). The handle must hold no lock of its own.
[[nodiscard]] bool ClearWriterMark(TKTTable* table);

// For the length of one scan by a caller that does not hold the table lock: the records are read in
// blocks of many and nothing read is read again, within the scan only. While the table's files keep
// what they read anyway (the lock is held), it changes nothing.
class KTScanReadAhead {
public:
    explicit KTScanReadAhead(TKTTable* table);
    ~KTScanReadAhead();
    KTScanReadAhead(const KTScanReadAhead&) = delete;
    KTScanReadAhead& operator=(const KTScanReadAhead&) = delete;

private:
    TKTDataFile* m_dataFile = nullptr;
};

// Records.
void KTGo(TKTTable* table, std::int32_t n);
void KTBlank(TKTTable* table);
// KTBlank that also sets Bof and Eof (a seek that found nothing).
void KTBlankBofEof(TKTTable* table);
void KTBlankChanged(TKTTable* table);
void KTAppendStart(TKTTable* table);
void KTAppend(TKTTable* table);
void KTWriteBuffer(TKTTable* table);
void KTDelete(TKTTable* table);
void KTRecall(TKTTable* table);
[[nodiscard]] bool KTDeleted(const TKTTable* table);
void KTSetChanged(TKTTable* table, bool flag);
// Whether the record buffer or a memo of the handle has changes not yet written.
[[nodiscard]] bool KTUnsaved(const TKTTable* table);
[[nodiscard]] std::int32_t KTRecNo(const TKTTable* table);
[[nodiscard]] unsigned char* KTRecord(TKTTable* table);
// The record count as it is on disk now (other workstations append).
[[nodiscard]] std::uint32_t KTRecCount(TKTTable* table);

// Fields: numbers are 1-based.
[[nodiscard]] int KTFieldNumber(const TKTTable* table, const AnsiString& name);
[[nodiscard]] int KTFieldCount(const TKTTable* table);
[[nodiscard]] AnsiString KTFieldName(const TKTTable* table, int n);
[[nodiscard]] char KTFieldType(const TKTTable* table, int n);
[[nodiscard]] int KTFieldLen(const TKTTable* table, int n);
[[nodiscard]] int KTFieldDec(const TKTTable* table, int n);
[[nodiscard]] unsigned char* KTFieldPtr(TKTTable* table, int n);

[[nodiscard]] AnsiString KTFieldStr(const TKTTable* table, int n);
[[nodiscard]] AnsiString KTFieldStr(const TKTTable* table, const AnsiString& name);
// Without leading and trailing blanks.
[[nodiscard]] AnsiString KTFieldStrTrim(const TKTTable* table, int n);
[[nodiscard]] AnsiString KTFieldStrTrim(const TKTTable* table, const AnsiString& name);
[[nodiscard]] std::int32_t KTFieldInt(const TKTTable* table, const AnsiString& name);
// The same by number, for a loop that found the number once (KTFieldNumber).
[[nodiscard]] std::int32_t KTFieldInt(const TKTTable* table, int n);
// Fixed point with 4 decimals ("." is the decimal separator, whatever the locale).
[[nodiscard]] std::int64_t KTFieldCurr(const TKTTable* table, const AnsiString& name);

void KTPutStr(TKTTable* table, int n, const AnsiString& text);
void KTPutStr(TKTTable* table, const AnsiString& name, const AnsiString& text);
void KTPutInt(TKTTable* table, const AnsiString& name, std::int32_t value);

// Memo fields (M and G): the text is loaded on first use; a new text is written with the record.
[[nodiscard]] AnsiString KTMemoStr(TKTTable* table, int n);
[[nodiscard]] AnsiString KTMemoStr(TKTTable* table, const AnsiString& name);
// The text into `out`, whose memory a record loop reuses; `out` is left empty when the read fails.
void KTMemoStr(TKTTable* table, int n, AnsiString& out);
void KTPutMemo(TKTTable* table, int n, const AnsiString& text);
void KTPutMemo(TKTTable* table, const AnsiString& name, const AnsiString& text);
