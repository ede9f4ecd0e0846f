#include "OExpressLib.h"

#include "RegularFile.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace orv::mail {

namespace {

constexpr std::uint64_t headerRootPos = 48;
constexpr std::uint64_t headerItemCount = 196;
constexpr std::uint64_t nodeHeaderSize = 24;
constexpr std::uint64_t nodeEntrySize = 12;
constexpr std::uint64_t recordHeaderSize = 12;
constexpr std::uint64_t blockHeaderSize = 16;
constexpr std::uint32_t blockDataSize = 512;
constexpr std::size_t cacheSize = 64 * 1024;

std::uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

// The data area of one information record; lower attribute ids point into it.
class DataArea {
public:
    explicit DataArea(std::string_view bytes) : m_bytes(bytes) {}

    // A text without NUL ends at the area's end.
    bool text(std::uint32_t offset, AnsiString& out) const
    {
        if (offset >= m_bytes.size())
            return false;
        const std::string_view rest = m_bytes.substr(offset);
        out.assign(rest.substr(0, rest.find('\0')));
        return true;
    }

    bool integer(std::uint32_t offset, std::size_t width, std::uint32_t& out) const
    {
        if (width > m_bytes.size() || offset > m_bytes.size() - width)
            return false;
        out = 0;
        for (std::size_t i = 0; i < width; ++i)
            out |= std::uint32_t(static_cast<unsigned char>(m_bytes[offset + i])) << (8 * i);
        return true;
    }

    bool fileTime(std::uint32_t offset, std::uint32_t& low, std::uint32_t& high) const
    {
        if (8 > m_bytes.size() || offset > m_bytes.size() - 8)
            return false;
        low = le32(m_bytes.data() + offset);
        high = le32(m_bytes.data() + offset + 4);
        return true;
    }

private:
    std::string_view m_bytes;
};

struct Attribute {
    std::uint8_t id;
    std::uint32_t value;
};

// One record of the file: its attributes, then the data area their offsets point into.
struct DbxRecord {
    std::vector<Attribute> attributes;
    std::string body;
    std::size_t areaStart = 0;

    [[nodiscard]] DataArea area() const { return DataArea(std::string_view(body).substr(areaStart)); }
};

// The record at `pos`; none when its self-position lies, its attribute list is longer than its
// body, or the body runs past the file.
std::optional<DbxRecord> readRecord(const TDbxFile& file, std::uint32_t pos)
{
    char header[recordHeaderSize];
    if (pos == 0 || !file.readAt(pos, sizeof header, header) || le32(header) != pos)
        return std::nullopt;
    const std::uint64_t length = le32(header + 4);
    const std::uint64_t count = static_cast<unsigned char>(header[10]);
    if (4 * count > length || length > file.size() - pos - recordHeaderSize)
        return std::nullopt;
    DbxRecord record;
    record.body.resize(length);
    if (!file.readAt(pos + recordHeaderSize, length, record.body.data()))
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = le32(record.body.data() + 4 * i);
        record.attributes.push_back({static_cast<std::uint8_t>(v & 0xFF), v >> 8});
    }
    record.areaStart = 4 * count;
    return record;
}

AnsiString displayName(const AnsiString& storeFolder, const AnsiString& fileName)
{
    if (storeFolder.empty() || storeFolder.back() == '/')
        return storeFolder + fileName;
    return storeFolder + "/" + fileName;
}

// The file of `fileName` in the store folder: the exact name when it exists, otherwise the one
// whose name matches case-blind (the first in name order when several do).
std::filesystem::path findStoreFile(const AnsiString& storeFolder, const AnsiString& fileName)
{
    const std::filesystem::path folder(orv::text::win1252ToUtf8(storeFolder));
    const std::filesystem::path exact = folder / orv::text::win1252ToUtf8(fileName);
    std::error_code ec;
    if (std::filesystem::exists(exact, ec))
        return exact;
    std::vector<std::filesystem::path> matches;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names copied from Windows match in any case of their letters.
        if (orv::chars::sameText1252(orv::text::utf8ToWin1252(name), fileName))
            matches.push_back(it->path());
    }
    if (matches.empty())
        return exact;
    return *std::min_element(matches.begin(), matches.end());
}

std::unique_ptr<TDbxFile> openStoreFile(AnsiString& storeFolder, const AnsiString& fileName)
{
    if (orv::chars::isBlankText(storeFolder))
        storeFolder = GetOEStoreRoot();
    const AnsiString shown = displayName(storeFolder, fileName);
    // A blank folder would read from the working folder; a name from a folder record that is not
    // bare would read outside the store.
    if (orv::chars::isBlankText(storeFolder) || !IsBareDbxFileName(fileName))
        throw EOrvanto("Impossibile aprire il file " + shown);
    return std::make_unique<TDbxFile>(findStoreFile(storeFolder, fileName).string(), shown);
}

} // namespace

AnsiString GetOEStoreRoot()
{
    return {};
}

bool IsBareDbxFileName(const AnsiString& fileName)
{
    if (fileName.empty() || fileName == "." || fileName == "..")
        return false;
    return std::none_of(fileName.begin(), fileName.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

TDbxFile::TDbxFile(const std::string& utf8Path, const AnsiString& displayName)
{
    orv::files::RegularFileReader file(utf8Path);
    if (!file.isOpen())
        throw EOrvanto("Impossibile aprire il file " + displayName);
    m_size = static_cast<std::uint64_t>(file.status().st_size);
    m_fd = file.release();
}

TDbxFile::TDbxFile(std::string bytes) : m_bytes(std::move(bytes)), m_size(m_bytes.size()) {}

TDbxFile::~TDbxFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TDbxFile::readAt(std::uint64_t pos, std::size_t n, char* out) const
{
    if (n > m_size || pos > m_size - n)
        return false;
    if (m_fd < 0) {
        std::memcpy(out, m_bytes.data() + pos, n);
        return true;
    }
    auto readFile = [this](std::uint64_t at, std::size_t count, char* into) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(m_fd, into + done, count - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    if (n > cacheSize / 2)
        return readFile(pos, n, out);
    if (pos < m_cachePos || pos - m_cachePos > m_cache.size() || n > m_cache.size() - (pos - m_cachePos)) {
        const std::size_t fill = static_cast<std::size_t>(std::min<std::uint64_t>(cacheSize, m_size - pos));
        m_cache.resize(fill);
        if (!readFile(pos, fill, m_cache.data())) {
            m_cache.clear();
            return false;
        }
        m_cachePos = pos;
    }
    std::memcpy(out, m_cache.data() + (pos - m_cachePos), n);
    return true;
}

bool TDbxFile::readU32(std::uint64_t pos, std::uint32_t& value) const
{
    char b[4];
    if (!readAt(pos, sizeof b, b))
        return false;
    value = le32(b);
    return true;
}

Toe5_FileHeader ReadDbxFileHeader(const TDbxFile& file)
{
    Toe5_FileHeader header;
    std::uint32_t count = 0;
    if (file.readU32(headerItemCount, count))
        header.ItemCount = static_cast<std::int32_t>(count);
    return header;
}

void WalkDbxTree(const TDbxFile& file, std::uint32_t rootPos,
                 const std::function<void(std::uint32_t recordPos)>& onRecord)
{
    struct Frame {
        std::uint32_t pos;
        std::uint32_t child;
        std::uint32_t parent;
        std::uint32_t count;
        std::uint32_t next;   // 0: parent to walk, 1: child to walk, 2 + i: entry i to read
    };
    std::unordered_set<std::uint32_t> visited;
    std::unordered_set<std::uint32_t> records;   // an entry naming a record already given is skipped
    std::vector<Frame> stack;
    auto enter = [&](std::uint32_t pos) {
        char node[nodeHeaderSize];
        if (pos == 0 || visited.contains(pos) || !file.readAt(pos, sizeof node, node) || le32(node) != pos)
            return;
        const std::uint32_t count = le32(node + 16) >> 8;
        if (nodeEntrySize * count > file.size() - pos - nodeHeaderSize)
            return;   // entries that run past the file: the node is not read at all
        visited.insert(pos);
        stack.push_back({pos, le32(node + 8), le32(node + 12), count, 0});
    };
    enter(rootPos);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::uint32_t step = top.next++;
        if (step == 0) {
            enter(top.parent);
        } else if (step == 1) {
            enter(top.child);
        } else if (step - 2 < top.count) {
            char entry[nodeEntrySize];
            if (!file.readAt(top.pos + nodeHeaderSize + nodeEntrySize * (step - 2), sizeof entry, entry)) {
                stack.pop_back();
                continue;
            }
            if (const std::uint32_t record = le32(entry); record != 0 && records.insert(record).second)
                onRecord(record);
            enter(le32(entry + 4));
        } else {
            stack.pop_back();
        }
    }
}

bool ReadDbxFolderRecord(const TDbxFile& file, std::uint32_t pos, Toe5_FolderInfo& out)
{
    const std::optional<DbxRecord> record = readRecord(file, pos);
    if (!record)
        return false;
    const DataArea area = record->area();
    Toe5_FolderInfo info;
    bool hasFile = false;
    for (const Attribute& a : record->attributes) {
        switch (a.id) {
        case 0x02: (void)area.text(a.value, info.Name); break;
        case 0x03: (void)area.text(a.value, info.FileName); break;
        case 0x80: info.FolderID = static_cast<std::int32_t>(a.value); break;
        case 0x81: info.ParentID = static_cast<std::int32_t>(a.value); break;
        case 0x87: info.MessageCount = static_cast<std::int32_t>(a.value); break;
        default: break;
        }
        if (a.id == 0x03 || a.id == 0x06)
            hasFile = true;
    }
    if (!hasFile)
        return false;
    out = std::move(info);
    return true;
}

bool ReadDbxMessageRecord(const TDbxFile& file, std::uint32_t pos, Toe5_MessageInfo& out)
{
    const std::optional<DbxRecord> record = readRecord(file, pos);
    if (!record)
        return false;
    const DataArea area = record->area();
    Toe5_MessageInfo info;
    info.Position = pos;
    for (const Attribute& a : record->attributes) {
        switch (a.id) {
        case 0x80: info.Index = a.value; break;
        case 0x81: info.Flags = a.value; break;
        case 0x01: (void)area.integer(a.value, 3, info.Flags); break;
        case 0x02: (void)area.fileTime(a.value, info.WrittenLow, info.WrittenHigh); break;
        case 0x12: (void)area.fileTime(a.value, info.ReceivedLow, info.ReceivedHigh); break;
        case 0x04: (void)area.integer(a.value, 4, info.FirstBlock); break;
        case 0x84: info.FirstBlock = a.value; break;
        case 0x91: info.Size = a.value; break;
        default:
            if (const auto* it = std::find(dbxMessageTextIds.begin(), dbxMessageTextIds.end(), a.id);
                it != dbxMessageTextIds.end())
                (void)area.text(a.value, info.Texts[static_cast<std::size_t>(it - dbxMessageTextIds.begin())]);
            break;
        }
    }
    out = std::move(info);
    return true;
}

void ReadDbxIndexFromFile(const TDbxFile& file, TDbxRecordKind kind, TDbxIndex& list)
{
    list = {};
    if (ReadDbxFileHeader(file).ItemCount <= 0)
        return;
    std::uint32_t root = 0;
    if (!file.readU32(headerRootPos, root))
        return;
    // The texts of a sound file lie in the disjoint data areas of its records, so together they
    // never exceed the file. Records of a hostile file can overlap, each pointing at the same
    // large text; once the texts kept pass the file size the rest is not listed.
    std::uint64_t textBytes = 0;
    auto withinBudget = [&](std::uint64_t more) {
        textBytes += more;
        return textBytes <= file.size();
    };
    WalkDbxTree(file, root, [&](std::uint32_t recordPos) {
        if (textBytes > file.size())
            return;
        if (kind == TDbxRecordKind::Folders) {
            Toe5_FolderInfo folder;
            if (ReadDbxFolderRecord(file, recordPos, folder) && withinBudget(folder.Name.size() + folder.FileName.size()))
                list.Folders.push_back(std::move(folder));
        } else {
            Toe5_MessageInfo message;
            std::uint64_t texts = 0;
            if (ReadDbxMessageRecord(file, recordPos, message)) {
                for (const AnsiString& t : message.Texts)
                    texts += t.size();
                if (withinBudget(texts))
                    list.Messages.push_back(std::move(message));
            }
        }
    });
}

AnsiString ReadDbxBlockChain(const TDbxFile& file, std::uint32_t firstBlock, std::uint32_t size)
{
    AnsiString text;
    // A size field from a damaged record must not reserve more than the file could give.
    text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size())));
    std::unordered_set<std::uint32_t> visited;   // a block met twice would loop forever
    char block[blockHeaderSize + blockDataSize];
    for (std::uint32_t pos = firstBlock; pos != 0 && visited.insert(pos).second;) {
        if (!file.readAt(pos, blockHeaderSize, block) || le32(block) != pos)
            break;
        // The block holds 512 data bytes, whatever a damaged field claims.
        const std::uint32_t used = std::min(le32(block + 8), blockDataSize);
        // Blocks of a sound file do not overlap, so a message never holds more than the file;
        // overlapping blocks of a hostile file could repeat the same bytes many times over.
        if (used > file.size() - text.size())
            break;
        if (!file.readAt(pos + blockHeaderSize, used, block + blockHeaderSize))
            break;
        text.append(block + blockHeaderSize, used);
        pos = le32(block + 12);
    }
    return text;
}

void ReadDbxIndex(AnsiString& storeFolder, const AnsiString& fileName, TDbxIndex& list)
{
    list = {};
    const auto file = openStoreFile(storeFolder, fileName);
    ReadDbxIndexFromFile(*file, orv::chars::sameText1252(fileName, "FOLDERS.DBX") ? TDbxRecordKind::Folders : TDbxRecordKind::Messages,
                         list);
}

AnsiString ReadDbxMessage(AnsiString& storeFolder, const AnsiString& fileName, std::uint32_t firstBlock,
                          std::uint32_t size)
{
    if (firstBlock == 0)
        return {};
    const auto file = openStoreFile(storeFolder, fileName);
    if (ReadDbxFileHeader(*file).ItemCount <= 0)
        return {};
    return ReadDbxBlockChain(*file, firstBlock, size);
}

} // namespace orv::mail
