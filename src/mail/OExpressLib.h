#pragma once

#include "Errors.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Reads the message store of Outlook Express 5 and later: the folder index "FOLDERS.DBX", the
// message index of one folder file, and the MIME source of one message from its chain of data
// blocks. Files come from other machines and may be damaged: every position, length and count is
// checked against the file before it is used; a part that does not hold together is skipped
// silently and the rest is still read. Nothing is ever written.
namespace orv::mail {

// The only place of the header that is kept (the two texts stay empty, as in the stored form).
struct Toe5_FileHeader {
    std::int32_t ItemCount = 0;
    AnsiString Text1;
    AnsiString Text2;
};

struct Toe5_FolderInfo {
    std::int32_t FolderID = 0;
    std::int32_t ParentID = 0;
    AnsiString Name;        // Windows-1252, as stored
    AnsiString FileName;    // the folder's own DBX file, as stored (check with IsBareDbxFileName)
    std::int32_t MessageCount = 0;

    friend bool operator==(const Toe5_FolderInfo&, const Toe5_FolderInfo&) = default;
};

// Ids of the ten text attributes, in the order of Toe5_MessageInfo::Texts.
inline constexpr std::array<std::uint8_t, 10> dbxMessageTextIds{0x07, 0x08, 0x09, 0x0A, 0x0B,
                                                                 0x0D, 0x0E, 0x13, 0x1A, 0x1B};

struct Toe5_MessageInfo {
    std::uint32_t Index = 0;
    std::uint32_t Flags = 0;
    std::array<AnsiString, 10> Texts;   // by dbxMessageTextIds
    std::uint32_t WrittenLow = 0;       // first time stamp (written or sent), Windows file time
    std::uint32_t WrittenHigh = 0;
    std::uint32_t ReceivedLow = 0;      // second time stamp (received)
    std::uint32_t ReceivedHigh = 0;
    std::uint32_t Size = 0;             // bytes of the message source
    std::uint32_t FirstBlock = 0;       // position of the first data block
    std::uint32_t Position = 0;         // position of this record in its file

    friend bool operator==(const Toe5_MessageInfo&, const Toe5_MessageInfo&) = default;
};

// What ReadDbxIndex found: folder records for "FOLDERS.DBX", message records for any other file.
struct TDbxIndex {
    std::vector<Toe5_FolderInfo> Folders;
    std::vector<Toe5_MessageInfo> Messages;
};

// The store folder of the current identity. There is no registry of identities on this system, so
// the folder always comes from the user: always empty.
[[nodiscard]] AnsiString GetOEStoreRoot();

// True when `fileName` (Windows-1252, usually from a folder record) names a file directly inside
// the store folder: not empty, not "." or "..", no "/", "\" or control characters.
[[nodiscard]] bool IsBareDbxFileName(const AnsiString& fileName);

// Replaces `list` with every information record of `fileName` in `storeFolder`, in index order.
// A blank `storeFolder` is replaced, also for the caller, by GetOEStoreRoot(). The file is found
// case-blind (exact name first). Raises EOrvanto "Impossibile aprire il file <name>" when the file
// cannot be opened or its name is not a bare file name.
void ReadDbxIndex(AnsiString& storeFolder, const AnsiString& fileName, TDbxIndex& list);

// The MIME source of the message whose first data block is at `firstBlock`, exactly the data
// bytes of its blocks in chain order (`size` only sizes the buffer). Empty when `firstBlock` is 0
// or the file holds no items. Opening and errors as ReadDbxIndex.
[[nodiscard]] AnsiString ReadDbxMessage(AnsiString& storeFolder, const AnsiString& fileName,
                                        std::uint32_t firstBlock, std::uint32_t size);

// The inner steps, over the bytes of one open DBX file.
class TDbxFile;

[[nodiscard]] Toe5_FileHeader ReadDbxFileHeader(const TDbxFile& file);
// Calls `onRecord` with the position of every information record reachable from the node at
// `rootPos`, in index order, each node and record visited once. Order: a node's field 12 (parent) is walked first, then field 8 (child), then its entries,
// each entry's record before its child. Walked with an explicit stack, so a chain of millions of
// nodes cannot exhaust the call stack.
void WalkDbxTree(const TDbxFile& file, std::uint32_t rootPos,
                 const std::function<void(std::uint32_t recordPos)>& onRecord);
// False (nothing filled) when no record holds together at `pos` or, for a folder, when it names
// no message file.
[[nodiscard]] bool ReadDbxFolderRecord(const TDbxFile& file, std::uint32_t pos, Toe5_FolderInfo& out);
[[nodiscard]] bool ReadDbxMessageRecord(const TDbxFile& file, std::uint32_t pos, Toe5_MessageInfo& out);
// Every record of an open file into `list`, as ReadDbxIndex does once the file is open.
enum class TDbxRecordKind { Folders, Messages };
void ReadDbxIndexFromFile(const TDbxFile& file, TDbxRecordKind kind, TDbxIndex& list);
// The data bytes of the block chain that starts at `firstBlock`; room for at most `size` bytes
// (never more than the file holds) is reserved ahead.
[[nodiscard]] AnsiString ReadDbxBlockChain(const TDbxFile& file, std::uint32_t firstBlock, std::uint32_t size);

// One DBX file opened read-only, read by position; every read is checked against its size.
class TDbxFile {
public:
    // Raises EOrvanto "Impossibile aprire il file <displayName>".
    TDbxFile(const std::string& utf8Path, const AnsiString& displayName);
    // Over bytes in memory (the fuzz target and tests of damaged files).
    explicit TDbxFile(std::string bytes);
    ~TDbxFile();
    TDbxFile(const TDbxFile&) = delete;
    TDbxFile& operator=(const TDbxFile&) = delete;

    [[nodiscard]] std::uint64_t size() const { return m_size; }
    // Exactly `n` bytes at `pos` into `out`, or false (nothing promised of `out`) when they do not
    // all lie inside the file or cannot be read.
    [[nodiscard]] bool readAt(std::uint64_t pos, std::size_t n, char* out) const;
    [[nodiscard]] bool readU32(std::uint64_t pos, std::uint32_t& value) const;

private:
    int m_fd = -1;
    std::string m_bytes;
    std::uint64_t m_size = 0;
    // A small window of the file, so the many 12-byte entries of a node cost no call each.
    mutable std::string m_cache;
    mutable std::uint64_t m_cachePos = 0;
};

} // namespace orv::mail
