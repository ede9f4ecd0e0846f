#include "KTTable.h"

#include "FileLocks.h"
#include "KTCdx.h"
#include "KtFile.h"
#include "TextChars.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The lock ranges every program sharing these archives agrees on.
constexpr std::uint64_t tableLockOffset = 0x7FFFFFFE;
constexpr std::uint64_t tableLockLength = 0x7FFFFF3E;

constexpr unsigned char versionPlain = 3;
constexpr unsigned char versionMemo = 245;
constexpr std::uint32_t maxRecordCount = 1000000000;
constexpr std::uint64_t maxFileSize = 1900000000;
constexpr std::size_t memoHeaderSize = 512;
constexpr std::uint64_t cdxMarkOffset = 20;
constexpr std::uint64_t cdxFreeListOffset = 4;
constexpr unsigned char cdxWriterMark = '*';

using kt::fail;

using orv::chars::upperAscii;

// Fields are padded with spaces only: any other byte is data.
constexpr auto fieldBlanks = orv::chars::Blanks::Spaces;

// The archives come from Windows workstations, whose names ignore case: "clienti.dbf" answers to
// CLIENTI.DBF. The exact name is tried first; the folder is scanned only when it is missing.
fs::path findFile(const AnsiString& base, const char* extension)
{
    fs::path exact(base + extension);
    std::error_code ec;
    if (fs::exists(exact, ec))
        return exact;
    const fs::path folder = exact.has_parent_path() ? exact.parent_path() : fs::path(".");
    const std::string wanted = exact.filename().string();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (orv::chars::sameTextAscii(it->path().filename().string(), wanted))
            return it->path();
    }
    return exact;
}

std::uint32_t getLE32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void putLE32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getBE32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

void putBE32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

// A whole decimal integer with an optional sign, as the archives store numbers; nothing else.
inline bool parseInt(std::string_view text, std::int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    // Up to 18 digits cannot overflow, so the fields of a record loop are added up without the range
    // checks from_chars makes at every digit; longer texts go to it.
    const bool negative = *first == '-';
    const char* digits = negative ? first + 1 : first;
    if (digits != last && last - digits <= 18) {
        std::int64_t sum = 0;
        for (const char* p = digits; p != last; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit > 9)
                return false;
            sum = sum * 10 + digit;
        }
        value = negative ? -sum : sum;
        return true;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

inline bool hasUnsavedChanges(const TKTTable* table)
{
    return table->Changed
        || std::any_of(table->Memos.begin(), table->Memos.end(), [](const TKTMemoField& m) { return m.Changed; });
}

bool holdsTableLock(const TKTTable* table)
{
    return table->Locks.size() == 1 && table->Locks.front() == 0;
}

TKTDataFile& dataFileOf(const TKTTable* table)
{
    assert(table && table->DataFile);
    return *table->DataFile;
}

// Memo and block failures name their table.
[[noreturn]] void failMemo(const TKTTable* table, const AnsiString& message)
{
    if (table && table->DataFile)
        throw EKTException(message + " per la tabella \"" + table->DataFile->Path + "\"");
    throw EKTException(message);
}

AnsiString invalidArchive(const AnsiString& path)
{
    return "\"" + path + ".DBF\" non è un archivio valido.";
}

AnsiString openFailure(const AnsiString& path, const char* extension)
{
    return "Errore di apertura file \"" + path + extension + "\".";
}

inline const TKTFieldDesc& fieldAt(const TKTTable* table, int n)
{
    const TKTDataFile& df = dataFileOf(table);
    if (n < 1 || n > df.FieldCount)
        fail("Indice campo errato.");
    return df.Fields[static_cast<std::size_t>(n - 1)];
}

int fieldByName(const TKTTable* table, const AnsiString& name)
{
    const int n = KTFieldNumber(table, name);
    if (n < 0)
        fail("Campo " + name + " non trovato.");
    return n;
}

// `f` when it holds whole numbers; failures name it as `label` (the caller's spelling of the name, or
// the field's own), spelled out only then.
template <typename Label>
const TKTFieldDesc& integerField(const TKTFieldDesc& f, const Label& label)
{
    if (f.Type != 'N')
        fail("Campo " + AnsiString(label) + " di tipo non numerico.");
    if (f.Decimals > 0)
        fail("Campo " + AnsiString(label) + " di tipo non intero.");
    return f;
}

const TKTFieldDesc& integerField(const TKTTable* table, const AnsiString& name)
{
    return integerField(fieldAt(table, fieldByName(table, name)), name);
}

AnsiString rawField(const TKTTable* table, const TKTFieldDesc& f)
{
    return AnsiString(reinterpret_cast<const char*>(table->RecBuf.data()) + f.Offset, f.Length);
}

// The field's bytes in the record buffer without leading and trailing blanks.
inline std::string_view trimmedField(const TKTTable* table, const TKTFieldDesc& f)
{
    const char* first = reinterpret_cast<const char*>(table->RecBuf.data()) + f.Offset;
    const char* last = first + f.Length;
    if constexpr (std::endian::native == std::endian::little) {
        // Fields are mostly blanks (empty memo references, short numbers in wide fields): eight bytes at
        // a time, the first byte that is no blank found from the lowest or highest differing bit.
        constexpr std::uint64_t blanks = 0x2020202020202020;
        const auto differing = [](const char* p) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            return word ^ blanks;
        };
        while (last - first >= 8) {
            const std::uint64_t d = differing(last - 8);
            if (d != 0) {
                last -= std::countl_zero(d) / 8;
                break;
            }
            last -= 8;
        }
        while (last - first >= 8) {
            const std::uint64_t d = differing(first);
            if (d != 0) {
                first += std::countr_zero(d) / 8;
                break;
            }
            first += 8;
        }
    }
    return orv::chars::trimBlanks(std::string_view(first, static_cast<std::size_t>(last - first)),
                                  orv::chars::Blanks::Spaces);
}

void putField(TKTTable* table, const TKTFieldDesc& f, const AnsiString& text)
{
    unsigned char* dst = table->RecBuf.data() + f.Offset;
    const std::size_t n = std::min<std::size_t>(text.size(), f.Length);
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, ' ', f.Length - n);
    table->Changed = true;
}

// Right-justified with blanks in the field; false when the text is longer than the field.
bool putRightJustified(TKTTable* table, const TKTFieldDesc& f, const AnsiString& text)
{
    if (text.size() > f.Length)
        return false;
    unsigned char* dst = table->RecBuf.data() + f.Offset;
    const std::size_t pad = f.Length - text.size();
    std::memset(dst, ' ', pad);
    std::memcpy(dst + pad, text.data(), text.size());
    table->Changed = true;
    return true;
}

inline TKTMemoField& memoEntry(TKTTable* table, int n)
{
    for (TKTMemoField& m : table->Memos)
        if (m.FieldNo == n)
            return m;
    // Memo fields are fields: only a number that is none of them can be out of range.
    fieldAt(table, n);
    fail("Campo non memo.");
}

std::uint64_t recordOffset(const TKTDataFile& df, std::uint32_t recNo)
{
    return df.headerLength() + std::uint64_t{recNo - 1} * df.recordLength();
}

// The count other workstations may have raised since we last looked.
std::uint32_t rereadRecordCount(TKTDataFile& df)
{
    df.Dbf->readAt(4, df.Header.data() + 4, 4);
    return df.recordCount();
}

// Reads and checks the .FPT header; keeps its two values in the data file.
void readMemoHeader(const TKTTable* table, TKTDataFile& df)
{
    unsigned char h[memoHeaderSize];
    try {
        df.Fpt->readAt(0, h, sizeof h);
    } catch (const EOrvanto& e) {
        failMemo(table, e.message() + "\r\nMemo file corrotto");
    }
    const std::uint32_t nextFree = getBE32(h);
    const std::uint16_t blockSize = static_cast<std::uint16_t>(h[6] << 8 | h[7]);
    if (blockSize == 0)
        failMemo(table, "Blocksize dinamico non supportato");
    if (blockSize % 2 != 0)
        failMemo(table, "Blocksize non valido (1).");
    if (blockSize < 16)
        failMemo(table, "Blocksize non valido (2)");
    if (nextFree < memoHeaderSize / blockSize)
        failMemo(table, "NextBlock memo non valido");
    if (df.Fpt->size() != std::uint64_t{nextFree} * blockSize)
        failMemo(table, "Memo file corrotto");
    df.MemoNextFree = nextFree;
    df.MemoBlockSize = blockSize;
}

struct MemoBlockHeader {
    std::uint32_t type;
    std::uint32_t length;
};

// The header of the memo at `block`, checked to lie with its text inside the memo file, so that a
// damaged block number or length never makes us read past the file or allocate from a wild length.
MemoBlockHeader readMemoBlockHeader(const TKTTable* table, std::int64_t block)
{
    const TKTDataFile& df = dataFileOf(table);
    const auto corrupted = [&] {
        failMemo(table, "Record del memo file corrotto al blocco " + std::to_string(block) + ", recno "
                            + std::to_string(table->RecNo));
    };
    const std::uint64_t fileSize = df.Fpt->size();
    const std::uint64_t start = static_cast<std::uint64_t>(block) * df.MemoBlockSize;
    if (block <= 0 || start >= fileSize || fileSize - start < 8)
        corrupted();
    unsigned char h[8];
    df.Fpt->readAt(start, h, sizeof h);
    const MemoBlockHeader header{getBE32(h), getBE32(h + 4)};
    if (header.type != 1 || header.length > fileSize - start - 8)
        corrupted();
    return header;
}

// Loads the text of a memo field of the current record.
void fldMemoLow(TKTTable* table, TKTMemoField& memo)
{
    const TKTDataFile& df = dataFileOf(table);
    if (!df.hasMemoFile())
        failMemo(table, "Accesso ai campi memo non valido.");
    const std::string_view ref = trimmedField(table, df.Fields[static_cast<std::size_t>(memo.FieldNo - 1)]);
    memo.Text.clear();
    if (!ref.empty()) {
        std::int64_t block = 0;
        if (!parseInt(ref, block))
            failMemo(table, "Blocco non valido in fldMemoLow.");
        const MemoBlockHeader header = readMemoBlockHeader(table, block);
        // Read into the entry's own string: record after record, its memory serves again.
        try {
            memo.Text.resize(header.length);
        } catch (const std::bad_alloc&) {
            throw EKTException("Memoria insufficiente in fldMemoLow.");
        }
        try {
            df.Fpt->readAt(static_cast<std::uint64_t>(block) * df.MemoBlockSize + 8, memo.Text.data(), memo.Text.size());
        } catch (...) {
            memo.Text.clear();
            throw;
        }
    }
    memo.Loaded = true;
}

void WriteMemoBlock(const TKTDataFile& df, std::uint32_t block, std::uint32_t blocks, const AnsiString& text)
{
    std::vector<unsigned char> image;
    try {
        image.assign(std::size_t{blocks} * df.MemoBlockSize, 0);
    } catch (const std::bad_alloc&) {
        throw EKTException("Memoria insufficiente in WriteMemoBlock.");
    }
    putBE32(image.data(), 1);
    putBE32(image.data() + 4, static_cast<std::uint32_t>(text.size()));
    std::memcpy(image.data() + 8, text.data(), text.size());
    df.Fpt->writeAt(std::uint64_t{block} * df.MemoBlockSize, image.data(), image.size());
}

void writeMemoHeader(const TKTDataFile& df)
{
    unsigned char h[memoHeaderSize] = {};
    putBE32(h, df.MemoNextFree);
    h[6] = static_cast<unsigned char>(df.MemoBlockSize >> 8);
    h[7] = static_cast<unsigned char>(df.MemoBlockSize);
    df.Fpt->writeAt(0, h, sizeof h);
}

enum class MemoMode { Append, Update };

void KTWriteMemos(TKTTable* table, MemoMode mode)
{
    TKTDataFile& df = dataFileOf(table);
    for (TKTMemoField& memo : table->Memos) {
        if (!memo.Changed)
            continue;
        const TKTFieldDesc& f = df.Fields[static_cast<std::size_t>(memo.FieldNo - 1)];
        if (memo.Text.empty()) {
            putField(table, f, AnsiString());
            memo.Changed = false;
            continue;
        }
        const std::uint64_t bs = df.MemoBlockSize;
        if (memo.Text.size() > std::uint64_t{UINT32_MAX} - bs - 8)
            failMemo(table, "Memo file corrotto");
        const std::uint64_t needed = (memo.Text.size() + bs + 7) / bs;
        std::int64_t oldBlock = 0;
        std::uint64_t oldBlocks = 0;
        if (mode == MemoMode::Update) {
            const std::string_view ref = trimmedField(table, f);
            if (!ref.empty()) {
                if (!parseInt(ref, oldBlock))
                    failMemo(table, "Blocco non valido in KTWriteBufferMemo.");
                const MemoBlockHeader header = readMemoBlockHeader(table, oldBlock);
                oldBlocks = (std::uint64_t{header.length} + bs + 7) / bs;
            }
        }
        std::uint32_t block = static_cast<std::uint32_t>(oldBlock);
        if (mode == MemoMode::Append || oldBlocks < needed) {
            readMemoHeader(table, df);
            if (needed > std::uint64_t{UINT32_MAX} - df.MemoNextFree)
                throw EKTException("Dimensione del file memo \"" + df.Path + ".FPT\" oltre il limite consentito.");
            block = df.MemoNextFree;
            if (!putRightJustified(table, f, std::to_string(block)))
                fail("Overflow numerico nel campo " + AnsiString(f.Name) + ".");
            df.MemoNextFree = static_cast<std::uint32_t>(df.MemoNextFree + needed);
            writeMemoHeader(df);
        }
        WriteMemoBlock(df, block, static_cast<std::uint32_t>(needed), memo.Text);
        memo.Changed = false;
    }
}

// Reads the field descriptors and builds the name index.
void ReadDBFFields(TKTDataFile& df)
{
    const std::size_t count = (std::size_t{df.headerLength()} >= TKTDataFile::headerSize)
        ? (df.headerLength() - TKTDataFile::headerSize) / 32
        : 0;
    std::vector<unsigned char> descriptors;
    try {
        descriptors.resize(count * 32 + 1);
    } catch (const std::bad_alloc&) {
        fail("Memoria insufficiente in ReadDBFFields.");
    }
    df.Dbf->readAt(TKTDataFile::headerSize, descriptors.data(), descriptors.size());
    if (descriptors[count * 32] != 13)
        fail("Numero di campi errato.");
    if (count < 1 || count > 255)
        fail(invalidArchive(df.Path));
    df.Fields.assign(count, TKTFieldDesc{});
    std::int32_t offset = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* d = descriptors.data() + i * 32;
        TKTFieldDesc& f = df.Fields[i];
        for (std::size_t k = 0; k < 11 && d[k] != 0; ++k)
            f.Name[k] = orv::chars::upperAscii(static_cast<char>(d[k]));
        f.Type = static_cast<char>(d[11]);
        f.Length = d[16];
        f.Decimals = d[17];
        f.Offset = offset;
        offset += f.Length;
    }
    // A damaged descriptor list must not make the accessors read past the record.
    if (offset > df.recordLength())
        fail(invalidArchive(df.Path));
    df.FieldCount = static_cast<std::int32_t>(count);
    df.FieldNames.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(df.FieldNames[i].Name, df.Fields[i].Name, sizeof df.FieldNames[i].Name);
        df.FieldNames[i].Index = static_cast<std::int32_t>(i);
    }
    std::stable_sort(df.FieldNames.begin(), df.FieldNames.end(), [](const TKTFieldName& a, const TKTFieldName& b) {
        return std::strncmp(a.Name, b.Name, 10) < 0;
    });
}

// Whether the open file agrees with its header; read under the table lock.
bool headerConsistent(const TKTDataFile& df)
{
    const std::uint64_t size = df.Dbf->size();
    if (size == 0)
        return false;
    unsigned char last = 0;
    df.Dbf->readAt(size - 1, &last, 1);
    if (last != 13 && last != 26)
        return false;
    if (df.version() != versionPlain && df.version() != versionMemo)
        return false;
    if (df.recordLength() < 2 || df.recordLength() > 65520)
        return false;
    if (df.recordCount() > maxRecordCount)
        return false;
    const std::uint64_t dataSize = last == 26 ? size - 1 : size;
    return dataSize == df.headerLength() + std::uint64_t{df.recordCount()} * df.recordLength();
}

void InitTable(TKTTable* table)
{
    const TKTDataFile& df = dataFileOf(table);
    try {
        table->RecBuf.assign(std::size_t{df.recordLength()} + 1, ' ');
        table->Memos.clear();
        for (int i = 0; i < df.FieldCount; ++i) {
            const char type = df.Fields[static_cast<std::size_t>(i)].Type;
            if (type == 'M' || type == 'G')
                table->Memos.push_back(TKTMemoField{i + 1, false, {}, false});
        }
    } catch (const std::bad_alloc&) {
        fail("Memoria insufficiente in InitTable.");
    }
    table->TagIndex = -1;
    KTBlankBofEof(table);
}

void applyCaching(TKTDataFile& df, bool noOtherWriter);

void openOrFail(std::unique_ptr<KtFile>& file, const fs::path& path, const AnsiString& message)
{
    if (!file)
        file = std::make_unique<KtFile>();
    if (file->open(path) != 0)
        fail(message);
}

// Opens the .DBF, .FPT and .CDX of a data file again, so that nothing read before the lock was
// released survives in our handles.
void reopenFiles(TKTDataFile& df)
{
    applyCaching(df, false);
    const fs::path dbf = df.Dbf->path();
    df.Dbf->close();
    openOrFail(df.Dbf, dbf, openFailure(df.Path, ".DBF"));
    if (df.hasMemoFile()) {
        const fs::path fpt = df.Fpt->path();
        df.Fpt->close();
        openOrFail(df.Fpt, fpt, openFailure(df.Path, ".FPT"));
    }
    if (df.hasIndex()) {
        const fs::path cdx = df.Cdx->path();
        df.Cdx->close();
        openOrFail(df.Cdx, cdx, openFailure(df.Path, ".CDX"));
    }
}

void releaseTableLock(const TKTDataFile& df)
{
    df.Dbf->unlock(tableLockOffset, tableLockLength);
}


// While no other station can write the table (this process holds the whole-table lock through one of
// its handles, or the table is exclusive), its files keep what they read and gather what is written,
// across record operations, until the lock is released. The count in the header of the .DBF goes out
// after the records it counts.
void applyCaching(TKTDataFile& df, bool noOtherWriter)
{
    const KtFile::Caching mode = noOtherWriter ? KtFile::Caching::ReadsAndWrites : KtFile::Caching::Off;
    df.Dbf->setWriteLastBelow(df.headerLength());
    df.writeGatheredInOrder();
    for (KtFile* file : df.filesInWriteOrder())
        if (file && file->isOpen())
            file->setCaching(mode);
}

// Gathered writes wait for the unlock, unless a file's gathered blocks reach half of what it may keep:
// then all of them go out, in write order, while the blocks stay. A single file past its own bound
// would write its blocks ahead of the files before it.
constexpr std::size_t gatherBound = KtFile::maxBlocks / 2;

void writeGatheredPastBound(TKTDataFile& df)
{
    for (KtFile* file : df.filesInWriteOrder()) {
        if (file && file->isOpen() && file->gatheredBlocks() >= gatherBound) {
            df.writeGatheredInOrder();
            return;
        }
    }
}

// After a failure: what the files keep is dropped (what was gathered is written first, as the
// writes before the failure would have been).
void dropCachesAfterFailure(TKTDataFile& df) noexcept
{
    try {
        df.writeGatheredInOrder();
    } catch (const EOrvanto&) {
        // The first failure is the one the caller hears of.
    }
    for (KtFile* file : df.filesInWriteOrder())
        if (file)
            file->discardGathered();
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Tables

TKTTable* KTOpen(TKTDatabase* database, const AnsiString& name, bool checkSizes)
{
    if (!database)
        fail("Database non aperto.");
    AnsiString path = name;
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot != AnsiString::npos && (slash == AnsiString::npos || dot > slash)) {
        if (upperAscii(path.substr(dot)) != ".DBF")
            fail("Estensione archivio non valida.");
        path.erase(dot);
    }
    const AnsiString key = upperAscii(path);

    for (const auto& existing : database->DataFiles) {
        if (existing->Name != key)
            continue;
        if (existing->Exclusive)
            fail("Il file \"" + path + ".DBF\" è già aperto in modo esclusivo.");
        auto table = std::make_unique<TKTTable>();
        table->Database = database;
        table->DataFile = existing.get();
        InitTable(table.get());
        existing->UseCount++;
        database->Tables.push_back(std::move(table));
        return database->Tables.back().get();
    }

    auto df = std::make_unique<TKTDataFile>();
    df->Name = key;
    df->Path = path;
    df->Exclusive = database->Exclusive;
    df->Dbf = std::make_unique<KtFile>();
    const int rc = df->Dbf->open(findFile(path, ".DBF"));
    if (rc == KtFile::errDenied)
        return nullptr;
    if (rc != 0)
        fail(openFailure(path, ".DBF"));
    df->Dbf->readAt(0, df->Header.data(), df->Header.size());
    try {
        df->OldRecBuf.assign(df->recordLength(), ' ');
    } catch (const std::bad_alloc&) {
        fail("Memoria insufficiente in KTOpen.");
    }

    bool checked = df->Exclusive;
    if (!df->Exclusive)
        checked = df->Dbf->tryLock(tableLockOffset, tableLockLength);
    if (checked) {
        bool valid = false;
        try {
            valid = headerConsistent(*df);
        } catch (...) {
            if (!df->Exclusive)
                releaseTableLock(*df);
            throw;
        }
        if (!df->Exclusive)
            releaseTableLock(*df);
        if (!valid)
            fail(invalidArchive(path));
    } else {
        // Another workstation is writing: its header may be half-updated, so the sizes are not judged.
        checkSizes = false;
    }

    ReadDBFFields(*df);

    auto table = std::make_unique<TKTTable>();
    table->Database = database;
    table->DataFile = df.get();

    if (df->version() == versionMemo) {
        openOrFail(df->Fpt, findFile(path, ".FPT"), openFailure(path, ".FPT"));
        readMemoHeader(table.get(), *df);
    }
    if (database->AutoOpenIndex) {
        const fs::path cdx = findFile(path, ".CDX");
        std::error_code ec;
        if (fs::exists(cdx, ec)) {
            openOrFail(df->Cdx, cdx, openFailure(path, ".CDX"));
            LeggiTagHeader(*df);
        }
    }
    InitTable(table.get());

    if (checkSizes) {
        if (df->headerLength() + std::uint64_t{df->recordCount()} * df->recordLength() > maxFileSize)
            throw EKTException("Dimensione del file \"" + path + ".DBF\" oltre il limite consentito.");
        if (df->hasMemoFile() && std::uint64_t{df->MemoNextFree} * df->MemoBlockSize > maxFileSize)
            throw EKTException("Dimensione del file memo \"" + path + ".FPT\" oltre il limite consentito.");
    }

    if (df->Exclusive)
        applyCaching(*df, true);
    database->DataFiles.push_back(std::move(df));
    database->Tables.push_back(std::move(table));
    return database->Tables.back().get();
}

void KTClose(TKTTable* table, bool check)
{
    TKTDataFile& df = dataFileOf(table);
    if (check) {
        if (hasUnsavedChanges(table))
            fail("Record non salvato in KTCloseLow.");
        if (!table->Locks.empty())
            fail("Chiusura tabella bloccata in KTCloseLow.");
    }
    table->RecBuf.clear();
    table->RecBuf.shrink_to_fit();
    if (df.UseCount > 0) {
        df.UseCount--;
        return;
    }
    TKTDatabase* db = table->Database;
    auto found = std::find_if(db->DataFiles.begin(), db->DataFiles.end(),
                              [&](const auto& p) { return p.get() == &df; });
    if (found == db->DataFiles.end())
        fail("DataFile non trovato in DeleteDataFile.");
    // Every file is closed even when one of them fails; the first failure is reported.
    std::unique_ptr<TKTDataFile> owned = std::move(*found);
    db->DataFiles.erase(found);
    table->DataFile = nullptr;
    const char* failure = nullptr;
    try {
        owned->writeGatheredInOrder();
    } catch (const EOrvanto&) {
        failure = "Errore di sistema durante CloseHandle.";
    }
    for (auto* file : owned->filesInWriteOrder()) {
        if (!file)
            continue;
        try {
            file->close();
        } catch (const EOrvanto&) {
            failure = "Errore di sistema durante CloseHandle.";
        }
    }
    if (failure)
        fail(failure);
}

void closeTable(TKTTable* table)
{
    assert(table && table->Database);
    TKTDatabase* db = table->Database;
    KTClose(table, true);
    auto found = std::find_if(db->Tables.begin(), db->Tables.end(), [&](const auto& p) { return p.get() == table; });
    if (found == db->Tables.end())
        fail("Tabella non trovata in DeleteTable.");
    db->Tables.erase(found);
}

void KTWriteGathered(TKTTable* table)
{
    dataFileOf(table).writeGatheredInOrder();
}

void KTFlush(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    df.writeGatheredInOrder();
    if (df.hasMemoFile())
        df.Fpt->flush();
    df.Dbf->flush();
    if (df.hasIndex())
        df.Cdx->flush();
}

int KTLock(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (df.Exclusive)
        return 0;
    if (!table->Locks.empty())
        fail("Tabella o records già bloccati in KTLock: impossibile bloccare la tabella.");
    if (!df.Dbf->tryLock(tableLockOffset, tableLockLength))
        return -1;
    table->Locks.assign(1, 0);
    if (df.hasIndex()) {
        KTCDXDumpAllBlocks(df);
        unsigned char mark = 0;
        df.Cdx->readAt(cdxMarkOffset, &mark, 1);
        if (mark == cdxWriterMark) {
            releaseTableLock(df);
            table->Locks.clear();
            return ktWriterMarked;
        }
        df.Cdx->writeAt(cdxMarkOffset, &cdxWriterMark, 1);
        unsigned char head[4];
        df.Cdx->readAt(cdxFreeListOffset, head, sizeof head);
        df.FreeList = static_cast<std::int32_t>(getLE32(head));
        df.FreeListChanged = false;
    }
    applyCaching(df, true);
    return 0;
}

namespace {

// The files close and open again when no handle sharing them holds a lock any more.
void reopenUnlessOthersHoldLocks(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    // Closing a descriptor drops every lock taken through it, so the files are reopened only when no
    // other handle sharing them still holds one.
    const auto& tables = table->Database->Tables;
    const bool othersHoldLocks = std::any_of(tables.begin(), tables.end(), [&](const auto& t) {
        return t.get() != table && t->DataFile == &df && !t->Locks.empty();
    });
    if (!othersHoldLocks) {
        reopenFiles(df);
        if (df.Exclusive)
            applyCaching(df, true);
    }
}

// Writing what was gathered failed at the unlock (`failed` is the file, when known): the caller hears
// of the failure, and the table is let go all the same, since nothing would make a second attempt
// succeed where the first wrote part of the data. What the later files gathered was dropped unwritten.
// The writer mark stays when the index itself failed: it may lack keys of records now in the .DBF,
// and other stations then stop at the mark until the index has been checked.
void releaseAfterFailedWrite(TKTTable* table, const KtFile* failed) noexcept
{
    TKTDataFile& df = dataFileOf(table);
    for (KtFile* file : df.filesInWriteOrder()) {
        if (!file || !file->isOpen())
            continue;
        file->discardGathered();
        try {
            file->setCaching(KtFile::Caching::Off);
        } catch (const EOrvanto&) {
            // Nothing is gathered any more: the mode is off whatever the failure.
        }
    }
    try {
        if (failed == df.Dbf.get()) {
            // Records written only in part lie past those the count on disk holds (it goes out after
            // them): the file ends again after the counted ones, or no station could open it.
            const std::uint32_t count = rereadRecordCount(df);
            const std::uint64_t end = df.headerLength() + std::uint64_t{count} * df.recordLength();
            if (df.Dbf->size() > end + 1) {
                df.Dbf->truncate(end);
                const unsigned char endMark = 26;
                df.Dbf->writeAt(end, &endMark, 1);
            }
        }
        if (df.hasIndex() && failed != df.Cdx.get()) {
            const unsigned char cleared = 0;
            df.Cdx->writeAt(cdxMarkOffset, &cleared, 1);
        }
    } catch (const EOrvanto&) {
        // The write that failed first is the one reported.
    }
    releaseTableLock(df);
    table->Locks.clear();
    try {
        reopenUnlessOthersHoldLocks(table);
    } catch (const EOrvanto&) {
        // The next operation on the table reports a file that cannot be opened again.
    }
}

} // namespace

void KTUnlock(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (hasUnsavedChanges(table))
        fail("Record non salvato in KTUnlock.");
    if (!df.Exclusive && !table->Locks.empty()) {
        if (holdsTableLock(table)) {
            // Everything gathered under the lock reaches the files before the mark is cleared.
            const KtFile* failed = nullptr;
            try {
                if (df.hasIndex() && df.FreeListChanged) {
                    unsigned char head[4];
                    putLE32(head, static_cast<std::uint32_t>(df.FreeList));
                    df.Cdx->writeAt(cdxFreeListOffset, head, sizeof head);
                    df.FreeListChanged = false;
                }
                df.writeGatheredInOrder(&failed);
            } catch (...) {
                releaseAfterFailedWrite(table, failed);
                throw;
            }
            applyCaching(df, false);
            if (df.hasIndex()) {
                const unsigned char cleared = 0;
                df.Cdx->writeAt(cdxMarkOffset, &cleared, 1);
            }
            releaseTableLock(df);
        } else {
            for (const std::int32_t n : table->Locks)
                df.Dbf->unlock(tableLockOffset + static_cast<std::uint64_t>(n), 1);
        }
    }
    table->Locks.clear();
    reopenUnlessOthersHoldLocks(table);
}

bool IsLocked(TKTTable* table, std::int32_t n)
{
    if (n < 0)
        fail("Parametro non valido in IsLocked.");
    if (dataFileOf(table).Exclusive)
        return true;
    if (holdsTableLock(table))
        return true;
    return n > 0 && std::find(table->Locks.begin(), table->Locks.end(), n) != table->Locks.end();
}

bool ClearWriterMark(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (!table->Locks.empty())
        fail("Tabella o records già bloccati in ClearWriterMark.");
    if (!df.Exclusive && !orv::filelock::tryLock(df.Dbf->descriptor(), tableLockOffset, tableLockLength))
        return false;
    try {
        if (df.hasIndex()) {
            const unsigned char cleared = 0;
            df.Cdx->writeAt(cdxMarkOffset, &cleared, 1);
            df.Cdx->flush();
        }
    } catch (...) {
        if (!df.Exclusive)
            releaseTableLock(df);
        throw;
    }
    if (!df.Exclusive)
        releaseTableLock(df);
    return true;
}

AnsiString writerMarkText(const TKTTable* table)
{
    return "L'indice \"" + dataFileOf(table).Path
        + ".CDX\" risulta in aggiornamento da un'altra postazione. Se nessuno lo sta modificando, il segno è "
          "rimasto da un programma interrotto: l'amministratore deve rimuoverlo.";
}

KTScanReadAhead::KTScanReadAhead(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (df.Dbf->caching() == KtFile::Caching::Off) {
        df.Dbf->setCaching(KtFile::Caching::Reads);
        m_dataFile = &df;
    }
}

KTScanReadAhead::~KTScanReadAhead()
{
    // The lock may have been taken meanwhile: only our own caching is ended.
    if (!m_dataFile)
        return;
    try {
        if (m_dataFile->Dbf && m_dataFile->Dbf->caching() == KtFile::Caching::Reads)
            m_dataFile->Dbf->setCaching(KtFile::Caching::Off);
    } catch (const EOrvanto&) {
        // Nothing was gathered in this mode: there is nothing to lose.
    }
}

// ---------------------------------------------------------------------------------------------------
// Records

void KTGo(TKTTable* table, std::int32_t n)
{
    TKTDataFile& df = dataFileOf(table);
    if (hasUnsavedChanges(table))
        fail("Record non salvato in KTGoLow.");
    if (n < 1)
        fail("Record fuori intervallo.");
    if (static_cast<std::uint32_t>(n) > df.recordCount() && static_cast<std::uint32_t>(n) > rereadRecordCount(df))
        fail("Record fuori intervallo.");
    df.Dbf->readAt(recordOffset(df, static_cast<std::uint32_t>(n)), table->RecBuf.data(), df.recordLength());
    if (table->RecBuf[0] != ' ' && table->RecBuf[0] != '*')
        fail("Flag di cancellazione errato.");
    table->RecNo = n;
    table->Bof = false;
    table->Eof = false;
    for (TKTMemoField& m : table->Memos)
        m.Loaded = false;
}

void KTBlank(TKTTable* table)
{
    table->RecNo = 0;
    std::fill(table->RecBuf.begin(), table->RecBuf.end(), ' ');
    for (TKTMemoField& m : table->Memos) {
        m.Text.clear();
        m.Loaded = true;
    }
}

void KTBlankBofEof(TKTTable* table)
{
    KTBlank(table);
    table->Bof = true;
    table->Eof = true;
}

void KTBlankChanged(TKTTable* table)
{
    std::fill(table->RecBuf.begin(), table->RecBuf.end(), ' ');
    for (TKTMemoField& m : table->Memos) {
        m.Text.clear();
        m.Loaded = true;
        m.Changed = true;
    }
    table->Changed = true;
}

void KTAppendStart(TKTTable* table)
{
    if (hasUnsavedChanges(table))
        fail("Record non salvato in KTAppendStart.");
    KTBlank(table);
}

namespace {

void appendLow(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (df.hasIndex())
        KTCDXCheckWritable(df);
    // Another program may have damaged the count since the table was opened: it is judged as at the
    // opening before anything is written, or the record would land far past the end of the file. The
    // size includes what this handle gathered and has not written yet.
    const std::uint32_t count = rereadRecordCount(df);
    const std::uint16_t length = df.recordLength();
    if (count > maxRecordCount || df.headerLength() + std::uint64_t{count} * length > df.Dbf->size())
        fail(invalidArchive(df.Path));
    if (df.hasMemoFile())
        KTWriteMemos(table, MemoMode::Append);
    // The record and the end-of-file mark in one write.
    table->RecBuf[length] = 26;
    df.Dbf->writeAt(recordOffset(df, count + 1), table->RecBuf.data(), std::size_t{length} + 1);
    unsigned char bytes[4];
    putLE32(bytes, count + 1);
    df.Dbf->writeAt(4, bytes, sizeof bytes);
    std::memcpy(df.Header.data() + 4, bytes, sizeof bytes);
    table->RecNo = static_cast<std::int32_t>(count + 1);
    table->Changed = false;
    table->Bof = false;
    table->Eof = false;
    if (df.hasIndex())
        KTCDXAppendKeys(*table);
    writeGatheredPastBound(df);
}

void writeBufferLow(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (df.hasIndex() && hasUnsavedChanges(table))
        KTCDXCheckWritable(df);
    const std::uint64_t place = recordOffset(df, static_cast<std::uint32_t>(table->RecNo));
    if (table->Changed && df.hasIndex()) {
        df.Dbf->readAt(place, df.OldRecBuf.data(), df.OldRecBuf.size());
        KTCDXUpdateKeys(*table);
    }
    if (df.hasMemoFile())
        KTWriteMemos(table, MemoMode::Update);
    if (table->Changed) {
        df.Dbf->writeAt(place, table->RecBuf.data(), df.recordLength());
        table->Changed = false;
    }
    writeGatheredPastBound(df);
}

} // namespace

void KTAppend(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (!df.Exclusive && !holdsTableLock(table))
        fail("Tabella non bloccata in KTAppend.");
    try {
        appendLow(table);
    } catch (...) {
        dropCachesAfterFailure(df);
        throw;
    }
}

void KTWriteBuffer(TKTTable* table)
{
    TKTDataFile& df = dataFileOf(table);
    if (!df.Exclusive && !holdsTableLock(table)
        && std::find(table->Locks.begin(), table->Locks.end(), table->RecNo) == table->Locks.end())
        fail("Tabelle o record non bloccati in KTWriteBuffer.");
    // Without a current record the write would land on the header.
    if (table->RecNo < 1)
        fail("Record fuori intervallo.");
    try {
        writeBufferLow(table);
    } catch (...) {
        dropCachesAfterFailure(df);
        throw;
    }
}

void KTDelete(TKTTable* table)
{
    if (table->RecBuf[0] != '*') {
        table->RecBuf[0] = '*';
        table->Changed = true;
    }
}

void KTRecall(TKTTable* table)
{
    if (table->RecBuf[0] != ' ') {
        table->RecBuf[0] = ' ';
        table->Changed = true;
    }
}

bool KTDeleted(const TKTTable* table)
{
    return !table->RecBuf.empty() && table->RecBuf[0] == '*';
}

void KTSetChanged(TKTTable* table, bool flag)
{
    table->Changed = flag;
}

bool KTUnsaved(const TKTTable* table)
{
    return hasUnsavedChanges(table);
}

std::int32_t KTRecNo(const TKTTable* table)
{
    return table->RecNo;
}

unsigned char* KTRecord(TKTTable* table)
{
    return table->RecBuf.data();
}

std::uint32_t KTRecCount(TKTTable* table)
{
    return rereadRecordCount(dataFileOf(table));
}

// ---------------------------------------------------------------------------------------------------
// Fields

namespace {
int fieldNumberLow(const TKTDataFile& df, const AnsiString& name);

// Names are short: a plain loop costs less than a call to memcmp.
bool sameBytes(const AnsiString& a, const AnsiString& b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

int KTFieldNumber(const TKTTable* table, const AnsiString& name)
{
    TKTDataFile& df = dataFileOf(table);
    // Callers read the same few fields record after record: a name looked up lately answers at once.
    for (const TKTDataFile::RecentField& recent : df.RecentFields)
        if (recent.Number != 0 && sameBytes(recent.Name, name))
            return recent.Number;
    const int found = fieldNumberLow(df, name);
    if (found > 0) {
        TKTDataFile::RecentField& slot = df.RecentFields[df.NextRecentField];
        df.NextRecentField = static_cast<std::uint8_t>((df.NextRecentField + 1) % df.RecentFields.size());
        slot.Name = name;
        slot.Number = found;
    }
    return found;
}

namespace {

int fieldNumberLow(const TKTDataFile& df, const AnsiString& name)
{
    // The name upper case and without trailing blanks, cut to 11 characters, as the names are kept.
    const std::size_t length = orv::chars::trimRightBlanks(name, fieldBlanks).size();
    char key[12] = {};
    for (std::size_t i = 0; i < std::min<std::size_t>(length, 11) && name[i] != '\0'; ++i) {
        const char c = name[i];
        key[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const auto& index = df.FieldNames;
    if (df.FieldCount > 15) {
        const auto it = std::lower_bound(index.begin(), index.end(), key, [](const TKTFieldName& f, const char* k) {
            return std::strncmp(f.Name, k, 10) < 0;
        });
        if (it != index.end() && std::strncmp(it->Name, key, 10) == 0)
            return it->Index + 1;
        return -1;
    }
    for (const TKTFieldName& f : index)
        if (std::memcmp(f.Name, key, 10) == 0)
            return f.Index + 1;
    return -1;
}

} // namespace

int KTFieldCount(const TKTTable* table)
{
    return dataFileOf(table).FieldCount;
}

AnsiString KTFieldName(const TKTTable* table, int n)
{
    return fieldAt(table, n).Name;
}

char KTFieldType(const TKTTable* table, int n)
{
    return fieldAt(table, n).Type;
}

int KTFieldLen(const TKTTable* table, int n)
{
    return fieldAt(table, n).Length;
}

int KTFieldDec(const TKTTable* table, int n)
{
    return fieldAt(table, n).Decimals;
}

unsigned char* KTFieldPtr(TKTTable* table, int n)
{
    return table->RecBuf.data() + fieldAt(table, n).Offset;
}

AnsiString KTFieldStr(const TKTTable* table, int n)
{
    return rawField(table, fieldAt(table, n));
}

AnsiString KTFieldStr(const TKTTable* table, const AnsiString& name)
{
    return KTFieldStr(table, fieldByName(table, name));
}

AnsiString KTFieldStrTrim(const TKTTable* table, int n)
{
    return orv::chars::trim(KTFieldStr(table, n), fieldBlanks);
}

AnsiString KTFieldStrTrim(const TKTTable* table, const AnsiString& name)
{
    return orv::chars::trim(KTFieldStr(table, name), fieldBlanks);
}

namespace {
std::int32_t integerValue(const TKTTable* table, const TKTFieldDesc& f)
{
    std::int64_t value = 0;
    if (!parseInt(trimmedField(table, f), value) || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(value);
}
} // namespace

std::int32_t KTFieldInt(const TKTTable* table, const AnsiString& name)
{
    return integerValue(table, integerField(table, name));
}

std::int32_t KTFieldInt(const TKTTable* table, int n)
{
    const TKTFieldDesc& f = fieldAt(table, n);
    return integerValue(table, integerField(f, f.Name));
}

std::int64_t KTFieldCurr(const TKTTable* table, const AnsiString& name)
{
    const TKTFieldDesc& f = fieldAt(table, fieldByName(table, name));
    if (f.Type != 'N')
        fail("Campo " + name + " di tipo non numerico.");
    const AnsiString text = orv::chars::trim(rawField(table, f), fieldBlanks);
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (first == last || ec != std::errc() || end != last || !std::isfinite(value))
        return 0;
    const double scaled = std::round(value * 10000.0);
    // Beyond the range of the fixed-point form the text is no usable amount.
    if (std::fabs(scaled) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(scaled);
}

void KTPutStr(TKTTable* table, int n, const AnsiString& text)
{
    putField(table, fieldAt(table, n), text);
}

void KTPutStr(TKTTable* table, const AnsiString& name, const AnsiString& text)
{
    KTPutStr(table, fieldByName(table, name), text);
}

void KTPutInt(TKTTable* table, const AnsiString& name, std::int32_t value)
{
    const TKTFieldDesc& f = integerField(table, name);
    if (!putRightJustified(table, f, std::to_string(value)))
        fail("Overflow numerico nel campo " + name + ".");
}

namespace {
// The memo text of the current record, loaded on first use.
const AnsiString& loadedMemo(TKTTable* table, int n)
{
    TKTMemoField& memo = memoEntry(table, n);
    if (!memo.Loaded)
        fldMemoLow(table, memo);
    return memo.Text;
}
} // namespace

AnsiString KTMemoStr(TKTTable* table, int n)
{
    return loadedMemo(table, n);
}

AnsiString KTMemoStr(TKTTable* table, const AnsiString& name)
{
    return KTMemoStr(table, fieldByName(table, name));
}

void KTMemoStr(TKTTable* table, int n, AnsiString& out)
{
    try {
        out.assign(loadedMemo(table, n));
    } catch (...) {
        out.clear();
        throw;
    }
}

void KTPutMemo(TKTTable* table, int n, const AnsiString& text)
{
    TKTMemoField& memo = memoEntry(table, n);
    memo.Text = text;
    memo.Loaded = true;
    memo.Changed = true;
}

void KTPutMemo(TKTTable* table, const AnsiString& name, const AnsiString& text)
{
    KTPutMemo(table, fieldByName(table, name), text);
}
