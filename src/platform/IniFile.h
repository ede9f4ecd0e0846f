#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct stat;

// The lines of a settings file in memory, with the semantics of Windows profile files: sections and
// keys compared without regard to case, "key=value" split at the first "=", blanks around key and
// value and one pair of matching quotes around the value dropped, the first of duplicate keys wins.
// Lines that are neither (comments, garbage, text before the first section) are ignored when
// reading and kept, with the order of everything else, when writing. Bytes are Windows-1252.
class IniDocument {
public:
    IniDocument() = default;
    [[nodiscard]] static IniDocument parse(std::string_view bytes);
    // CR LF after every line, as Windows writes.
    [[nodiscard]] std::string serialize() const;

    [[nodiscard]] std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Line breaks in `value` become blanks: a value from outside never adds lines of its own.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

    [[nodiscard]] bool hasSection(std::string_view section) const;
    [[nodiscard]] std::vector<std::string> sections() const;
    [[nodiscard]] std::vector<std::string> keys(std::string_view section) const;
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;
    [[nodiscard]] bool empty() const { return m_lines.empty(); }

    // The lines of one section as they stand, for sections that are not "key=value" lists with
    // names compared without regard to case (lists of file paths, for instance).
    [[nodiscard]] std::vector<std::string> sectionLines(std::string_view section) const;
    // Replaces the lines of `section`, adding it at the end when it is missing.
    void setSectionLines(std::string_view section, const std::vector<std::string>& lines);

private:
    struct Range { std::size_t header, begin, end; };
    [[nodiscard]] std::optional<Range> findSection(std::string_view section) const;
    void rebuildIndex();
    void indexHeaderAtEnd();
    void shiftHeadersFrom(std::size_t line, std::ptrdiff_t by);

    std::vector<std::string> m_lines;
    // Sections are found through an index, so that reading a file costs its size once and not
    // once per section looked up: the header lines in file order, and for each name (upper case)
    // the position in m_headers of its first section, the one every lookup sees.
    std::vector<std::size_t> m_headers;
    std::unordered_map<std::string, std::size_t> m_firstHeader;
};

// A settings file on disk used like the Windows profile calls: every read looks at the file as it is
// now (the parsed file is kept while its stamp holds, so a read costs a stat), every write re-reads it, changes one thing and replaces the file atomically (a temporary file
// in the same folder, then rename), so two running programs keep each other's keys and a crash never
// leaves half a file. A missing or unreadable file reads as empty: every value is its default; a
// file that is not a regular file, or larger than orv::ini::maxSettingsFileBytes, raises EOrvanto.
class IniFile {
public:
    explicit IniFile(std::filesystem::path file);

    [[nodiscard]] const std::filesystem::path& fileName() const { return m_file; }

    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view defaultValue) const;
    // Decimal, or hexadecimal as "0x1F" / "$1F", within 32 bits; anything else gives the default.
    [[nodiscard]] int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // A number other than 0 is true.
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    [[nodiscard]] bool SectionExists(std::string_view section) const;
    [[nodiscard]] bool ValueExists(std::string_view section, std::string_view key) const;
    [[nodiscard]] std::vector<std::string> ReadSection(std::string_view section) const;
    [[nodiscard]] std::vector<std::string> ReadSections() const;
    // "key=value" lines of one section.
    [[nodiscard]] std::vector<std::string> ReadSectionValues(std::string_view section) const;
    [[nodiscard]] IniDocument load() const;

    // Writers raise EOrvanto when the file cannot be written; the file is then unchanged.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);
    // Replaces the whole file with `doc` (for callers that change many keys at once).
    void save(const IniDocument& doc);

private:
    struct Cache;
    [[nodiscard]] std::shared_ptr<const IniDocument> current() const;

    std::filesystem::path m_file;
    std::shared_ptr<Cache> m_cache;  // shared by copies, which read the same file
};

namespace orv::ini {
// The integer rule of ReadInteger, for callers that parse setting values themselves.
[[nodiscard]] std::optional<int> parseInteger(std::string_view text) noexcept;
// Writes `bytes` to `file` through a temporary file in the same folder and a rename; keeps the
// group and mode of a file already there (where this user may set them). Raises EOrvanto on failure, leaving the old file as it was.
void replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);
// Settings files are small; a larger one is refused rather than read for seconds.
inline constexpr std::size_t maxSettingsFileBytes = 1u << 20;
// What says that a file is still the one read: device, inode, size, modification time (ns).
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, seconds = 0, nanoseconds = 0;
    [[nodiscard]] static FileStamp of(const struct stat& st) noexcept;
    bool operator==(const FileStamp&) const = default;
};
// A settings file's bytes, and its stamp when `stamp` is given: nothing when it is missing or
// unreadable; raises EOrvanto, naming the file, when it is not a regular file (a FIFO, a folder) or
// is larger than maxSettingsFileBytes. Never blocks on a FIFO.
[[nodiscard]] std::optional<std::string> readSettingsFile(const std::filesystem::path& file,
                                                          FileStamp* stamp = nullptr);
// The file as a document to read: empty when it is missing or unreadable (every value its default);
// raises as readSettingsFile.
[[nodiscard]] IniDocument loadForReading(const std::filesystem::path& file);
// The file as a document about to be changed and written back: empty when the file does not exist.
// Raises EOrvanto when it exists but cannot be read, so that a write never replaces what it could
// not see.
[[nodiscard]] IniDocument loadForUpdate(const std::filesystem::path& file);
// Re-reads the file (loadForUpdate), lets `change` edit it and replaces the file atomically when
// the text differs. True when the file was written. Raises EOrvanto on failure, the file then
// being as it was.
bool updateFile(const std::filesystem::path& file, const std::function<void(IniDocument&)>& change);
} // namespace orv::ini
