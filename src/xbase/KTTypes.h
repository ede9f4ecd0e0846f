#pragma once

// The records of the xBase table engine: database, data file, table handle, field and memo
// entries, and its exception. The operations on them are in KTTable.h.

#include "Errors.h"
#include "KtFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TKTDatabase;
struct TKTTagFile; // one tag of the compound index, filled by the index layer (KTCdx.h)

// Failures of memo files, blocks and sizes; other failures of the engine are plain EOrvanto.
class EKTException : public EOrvanto {
public:
    using EOrvanto::EOrvanto;
};

// One field of a table, as read from the .DBF descriptors.
struct TKTFieldDesc {
    char Name[12] = {};          // up to 11 characters, upper case, NUL-terminated
    std::int32_t Offset = 0;     // in the record buffer; the first field is at 1, after the deletion flag
    char Type = 0;               // 'C', 'N', 'D', 'M', 'G', others carried as raw text
    std::uint8_t Length = 0;
    std::uint8_t Decimals = 0;
};

// An entry of the name index: the fields sorted by the first 10 characters of their names.
struct TKTFieldName {
    char Name[12] = {};
    std::int32_t Index = 0;      // 0-based field index
};

// The text of one memo field of the current record.
struct TKTMemoField {
    std::int32_t FieldNo = 0;    // 1-based
    bool Changed = false;
    AnsiString Text;
    bool Loaded = false;
};

using TKTArrayInteger = std::vector<std::int32_t>;
using TKTArTagFile = std::vector<std::unique_ptr<TKTTagFile>>;

// One physical table, shared by every handle of the same name in one database.
struct TKTDataFile {
    static constexpr std::size_t headerSize = 32;

    TKTDataFile();
    ~TKTDataFile();
    TKTDataFile(const TKTDataFile&) = delete;
    TKTDataFile& operator=(const TKTDataFile&) = delete;

    std::unique_ptr<KtFile> Dbf;
    std::unique_ptr<KtFile> Fpt;            // not open when the table has no memo file
    std::unique_ptr<KtFile> Cdx;            // not open when the table has no index
    AnsiString Name;                        // path without extension, upper case: the sharing key
    AnsiString Path;                        // path without extension as the caller gave it (messages)
    std::array<unsigned char, headerSize> Header = {};
    std::int32_t FieldCount = 0;
    std::vector<TKTFieldDesc> Fields;
    std::vector<TKTFieldName> FieldNames;
    bool Exclusive = false;
    std::int32_t UseCount = 0;              // further handles sharing this one (0 for the first)
    TKTArTagFile Tags;
    std::int32_t CdxVersion = 0;
    std::int32_t FreeList = 0;
    bool FreeListChanged = false;
    std::vector<unsigned char> OldRecBuf;
    std::uint32_t MemoNextFree = 0;
    std::uint16_t MemoBlockSize = 0;
    // The last names KTFieldNumber found, as the caller wrote them: a record loop reading a few fields
    // by name finds each with one compare. Names never change while the file is open.
    struct RecentField {
        AnsiString Name;
        std::int32_t Number = 0;            // 0: none
    };
    std::array<RecentField, 4> RecentFields;
    std::uint8_t NextRecentField = 0;       // the entry the next name found replaces

    // Values of the header image.
    [[nodiscard]] std::uint8_t version() const { return Header[0]; }
    [[nodiscard]] std::uint32_t recordCount() const
    {
        return std::uint32_t{Header[4]} | std::uint32_t{Header[5]} << 8 | std::uint32_t{Header[6]} << 16
            | std::uint32_t{Header[7]} << 24;
    }
    [[nodiscard]] std::uint16_t headerLength() const
    {
        return static_cast<std::uint16_t>(Header[8] | Header[9] << 8);
    }
    [[nodiscard]] std::uint16_t recordLength() const
    {
        return static_cast<std::uint16_t>(Header[10] | Header[11] << 8);
    }
    [[nodiscard]] std::uint8_t codePageMark() const { return Header[29]; }
    [[nodiscard]] bool hasMemoFile() const { return Fpt && Fpt->isOpen(); }
    [[nodiscard]] bool hasIndex() const { return Cdx && Cdx->isOpen(); }
    // The files (null where there is none) in the order gathered writes go out: memos before the
    // records that point to them, records before the index keys that point to them.
    [[nodiscard]] std::array<KtFile*, 3> filesInWriteOrder() const { return {Fpt.get(), Dbf.get(), Cdx.get()}; }
    // What the files gathered goes out file by file in that order. When one file fails, what the
    // later ones gathered is dropped unwritten and the failure is raised; `failed` then names the file.
    void writeGatheredInOrder(const KtFile** failed = nullptr);
};

// One open handle of a table, created by KTOpen.
struct TKTTable {
    TKTDatabase* Database = nullptr;
    TKTDataFile* DataFile = nullptr;
    std::int32_t RecNo = 0;                 // 0: no current record
    std::vector<unsigned char> RecBuf;      // record length + 1 bytes
    bool Changed = false;
    bool Bof = true;
    bool Eof = true;
    TKTArrayInteger Locks;                  // record numbers held; the single entry 0 is the whole table
    std::vector<TKTMemoField> Memos;        // one per field of type M or G, in field order
    std::int32_t TagIndex = -1;             // -1: no tag selected
};

// The tables open in one archive folder.
class TKTDatabase {
public:
    TKTDatabase();
    // Closes every remaining handle without checks.
    ~TKTDatabase();
    TKTDatabase(const TKTDatabase&) = delete;
    TKTDatabase& operator=(const TKTDatabase&) = delete;

    std::vector<std::unique_ptr<TKTTable>> Tables;      // in opening order
    std::vector<std::unique_ptr<TKTDataFile>> DataFiles;
    bool Exclusive = false;
    bool AutoOpenIndex = true;
};

namespace kt {
// Ends the current table operation with the given Italian message.
[[noreturn]] inline void fail(const AnsiString& message)
{
    throw EOrvanto(message);
}
} // namespace kt
