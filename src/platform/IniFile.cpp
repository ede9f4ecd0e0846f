/*
 * Reads and updates settings files made of [section] headers and key=value lines, keeping every
 * line as text so that comments and order survive a change. IniDocument holds the lines and an
 * index of the headers, which has to follow each change to the lines. IniFile's reads go through
 * current(), which shares one parsed copy until the file's stamp changes. Its single-setting
 * writes and deletions go through updateFile, which loads the file afresh and replaces it only
 * when the text differs.
 */
#include "IniFile.h"


#include "Errors.h"
#include "TextChars.h"
#include "TextLines.h"
#include "WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::ini {

// Takes decimal, or hexadecimal after $ or 0x, with an optional sign in front. Nothing may be left
// over, so "12 " and "0x" give no value. The long long leaves room to test the 32-bit range at the
// end: "$FFFFFFFF" is read as 4294967295 and becomes -1, while the same number in decimal is
// refused.
std::optional<int> parseInteger(std::string_view text) noexcept
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 1 && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    // Hexadecimal settings may spell a negative 32-bit value as 8 digits, as Windows reads them.
    if (base == 16 && value > 0x7FFFFFFFLL && value <= 0xFFFFFFFFLL)
        value -= 0x100000000LL;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

namespace {

// The umask without changing it (umask() itself can only be read by setting it, which races with
// other threads creating files).
mode_t currentUmask()
{
    if (const auto status = orv::fileio::readWholeFile("/proc/self/status", 1 << 16)) {
        const auto pos = status->find("\nUmask:");
        if (pos != std::string::npos) {
            try {
                // The line reads "Umask:", a tab, then octal digits: pos + 8 steps over the line
                // break, those six characters and the tab. stoi stops at the end of the digits.
                return static_cast<mode_t>(std::stoi(status->substr(pos + 8, 8), nullptr, 8)) & 0777;
            } catch (const std::exception&) {
                // An unreadable value: the common default below.
            }
        }
    }
    return 022;
}

} // namespace

// Writes a temporary file and renames it over the name, so a reader finds the old contents or the
// new, never a mixture. A failure after the temporary file is made removes it and raises EOrvanto
// with the system's reason.
void replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    const std::string failure = "Impossibile scrivere il file " + file.string() + ".";
    struct stat old {};
    const bool hadFile = ::stat(file.c_str(), &old) == 0;

    std::random_device rd;
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Beside the target, since rename cannot cross file systems. O_EXCL makes a taken name
        // fail, and another random suffix is tried.
        temp = file;
        temp += ".tmp" + std::to_string(rd());
        // Private until its final mode is set: the file may hold a password.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EOrvanto(failure + "\n" + std::strerror(errno));

    // Keep the group and mode of the file replaced (a machine file shared by the programs' group
    // must stay readable by the others in it), set before any byte is written; a new file gets the
    // usual mode under the process's umask. Where we may not set them, the file stays private.
    if (hadFile) {
        // The group comes before the mode, as changing it can clear set-id bits that fchmod then
        // puts back.
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a group of this user: the file keeps the process's group.
        }
        (void)::fchmod(fd, old.st_mode & 07777);
    } else {
        (void)::fchmod(fd, 0666 & ~currentUmask());
    }

    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the rename, or a crash could leave the name on an
    // incomplete file. errno is kept at once because close may overwrite it.
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        const int err = ok ? errno : savedErrno;
        ::unlink(temp.c_str());
        throw EOrvanto(failure + "\n" + std::strerror(err));
    }
}

// Separates files that must not be used, which raise EOrvanto, from files that cannot be read,
// which give nullopt and leave the decision to the caller. `stamp` is set only on success.
std::optional<std::string> readSettingsFile(const std::filesystem::path& file, FileStamp* stamp)
{
    std::string bytes;
    struct stat st {};
    switch (orv::fileio::readWholeFile(file, maxSettingsFileBytes, bytes, &st)) {
    case orv::fileio::ReadStatus::Read:
        break;
    case orv::fileio::ReadStatus::NotRegular:
        throw EOrvanto("Il file di impostazioni " + file.string() + " non è un file regolare: non viene letto.");
    case orv::fileio::ReadStatus::TooLarge:
        throw EOrvanto("Il file di impostazioni " + file.string() + " è troppo grande (più di " +
                       std::to_string(maxSettingsFileBytes) + " byte): non viene letto.");
    case orv::fileio::ReadStatus::CannotOpen:
    case orv::fileio::ReadStatus::CannotRead:
        return std::nullopt;
    }
    if (stamp)
        *stamp = FileStamp::of(st);
    return bytes;
}

IniDocument loadForReading(const std::filesystem::path& file)
{
    if (file.empty())
        return {};
    const auto bytes = readSettingsFile(file);
    return bytes ? IniDocument::parse(*bytes) : IniDocument{};
}

// Stricter than loadForReading: going on with an empty document after a failed read would make the
// next write wipe out the existing settings. symlink_status does not follow links, so a link to a
// missing file raises instead of counting as no file.
IniDocument loadForUpdate(const std::filesystem::path& file)
{
    if (const auto bytes = readSettingsFile(file))
        return IniDocument::parse(*bytes);
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found)
        return {};
    throw EOrvanto("Impossibile leggere il file " + file.string() + ": non viene modificato.");
}

FileStamp FileStamp::of(const struct stat& st) noexcept
{
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Returns whether the file was written. Both texts come from serialize(), not from the file's own
// bytes, so a difference in line ends alone does not cause a write.
bool updateFile(const std::filesystem::path& file, const std::function<void(IniDocument&)>& change)
{
    IniDocument doc = loadForUpdate(file);
    const std::string before = doc.serialize();
    change(doc);
    const std::string after = doc.serialize();
    if (after == before)
        return false;
    replaceFileAtomically(file, after);
    return true;
}

} // namespace orv::ini

namespace {

// Profile names and values are read without the blanks and tabs at either end.
constexpr auto blanks = orv::chars::Blanks::SpacesAndTabs;

// The name is a view into `line` and lives no longer than it. Without a closing bracket the rest
// of the line counts: "[Net" and " [ Net ] x" both name "Net".
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = orv::chars::trimBlanks(line, blanks);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    const auto close = line.find(']');
    return orv::chars::trimBlanks(line.substr(0, close), blanks);
}

struct KeyValue { std::string_view key, value; };

// Splits at the first '=', so "a=b=c" has the value "b=c". One matching pair of quotes is taken
// off after trimming, which lets a quoted value keep blanks at its ends; the size test leaves a
// lone quote alone. Both views point into `line`.
std::optional<KeyValue> keyValue(std::string_view line)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = orv::chars::trimBlanks(line.substr(0, eq), blanks);
    if (key.empty() || key.front() == '[')
        return std::nullopt;
    std::string_view value = orv::chars::trimBlanks(line.substr(eq + 1), blanks);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyValue{key, value};
}

} // namespace

IniDocument IniDocument::parse(std::string_view bytes)
{
    IniDocument doc;
    doc.m_lines = orv::text::splitLines(bytes);
    doc.rebuildIndex();
    return doc;
}

std::string IniDocument::serialize() const
{
    return orv::text::joinLines(m_lines, "\r\n");
}

// m_headers lists the header lines in ascending order; m_firstHeader maps an upper-cased name to a
// position in that list, not to a line. emplace leaves an existing entry alone, so of two sections
// with one name the first is found.
void IniDocument::rebuildIndex()
{
    m_headers.clear();
    m_firstHeader.clear();
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (const auto name = sectionName(m_lines[i])) {
            m_firstHeader.emplace(orv::chars::upper1252(*name), m_headers.size());
            m_headers.push_back(i);
        }
}

// Indexes the last line when it is a section header.
void IniDocument::indexHeaderAtEnd()
{
    const std::size_t line = m_lines.size() - 1;
    if (const auto name = sectionName(m_lines[line])) {
        m_firstHeader.emplace(orv::chars::upper1252(*name), m_headers.size());
        m_headers.push_back(line);
    }
}

// Lines that are no headers were inserted (`by` > 0) or erased (`by` < 0) at `line`: the headers
// from there on move with them.
void IniDocument::shiftHeadersFrom(std::size_t line, std::ptrdiff_t by)
{
    // m_firstHeader needs no change, as it holds positions in the list. With headers at 0 and 4, a
    // line inserted at 4 gives 0 and 5.
    for (auto it = std::lower_bound(m_headers.begin(), m_headers.end(), line); it != m_headers.end(); ++it)
        *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + by);
}

// A section runs from the line after its header to the next header, whatever its name, or to the
// end of the document. With headers at 0 and 4 among 7 lines, the ranges are {0, 1, 4} and {4, 5,
// 7}. begin equals end when the section has no lines.
std::optional<IniDocument::Range> IniDocument::findSection(std::string_view section) const
{
    if (m_headers.empty())
        return std::nullopt;
    const auto found = m_firstHeader.find(orv::chars::upper1252(section));
    if (found == m_firstHeader.end())
        return std::nullopt;
    const std::size_t h = found->second;
    const std::size_t header = m_headers[h];
    const std::size_t end = h + 1 < m_headers.size() ? m_headers[h + 1] : m_lines.size();
    return Range{header, header + 1, end};
}

// The first matching line wins. A key with nothing after its '=' gives an empty string, not
// nullopt.
std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const
{
    const auto range = findSection(section);
    if (!range)
        return std::nullopt;
    for (std::size_t i = range->begin; i < range->end; ++i) {
        const auto kv = keyValue(m_lines[i]);
        if (kv && orv::chars::sameText1252(kv->key, key))
            return std::string(kv->value);
    }
    return std::nullopt;
}

// Replaces the first line with this key or adds one, making the section at the end of the document
// when it is missing. Later duplicates of the key stay as they are.
void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 1);
    line.append(key).append("=").append(value);
    // A line break inside the value would read back as a separate line, so it becomes a blank.
    for (auto i = line.begin() + static_cast<std::ptrdiff_t>(key.size()); i != line.end(); ++i)
        if (*i == '\r' || *i == '\n')
            *i = ' ';

    const auto range = findSection(section);
    // A key that reads as a section header ("[x") makes one: the index is built again then.
    const bool lineIsHeader = sectionName(line).has_value();
    if (!range) {
        m_lines.push_back("[" + std::string(section) + "]");
        indexHeaderAtEnd();
        m_lines.push_back(std::move(line));
        indexHeaderAtEnd();
        return;
    }
    // A new key goes after the last line that is not blank, which keeps the gap before the next
    // section: in "[A]", "x=1", "", "[B]" it takes index 2. In a section without such lines it
    // goes straight under the header.
    std::size_t insertAt = range->begin;
    for (std::size_t i = range->begin; i < range->end; ++i) {
        const auto kv = keyValue(m_lines[i]);
        if (kv && orv::chars::sameText1252(kv->key, key)) {
            m_lines[i] = std::move(line);
            if (lineIsHeader)
                rebuildIndex();
            return;
        }
        if (!orv::chars::trimBlanks(m_lines[i], blanks).empty())
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    if (lineIsHeader)
        rebuildIndex();
    else
        shiftHeadersFrom(insertAt, 1);
}

bool IniDocument::removeKey(std::string_view section, std::string_view key)
{
    const auto range = findSection(section);
    if (!range)
        return false;
    // A section's range holds no header, so the erased line is never one and shifting the later
    // headers is enough.
    for (std::size_t i = range->begin; i < range->end; ++i) {
        const auto kv = keyValue(m_lines[i]);
        if (kv && orv::chars::sameText1252(kv->key, key)) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
            shiftHeadersFrom(i, -1);
            return true;
        }
    }
    return false;
}

bool IniDocument::removeSection(std::string_view section)
{
    const auto range = findSection(section);
    if (!range)
        return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    // A later section of the same name becomes the one found.
    rebuildIndex();
    return true;
}

std::vector<std::string> IniDocument::sectionLines(std::string_view section) const
{
    const auto range = findSection(section);
    if (!range)
        return {};
    return {m_lines.begin() + static_cast<std::ptrdiff_t>(range->begin),
            m_lines.begin() + static_cast<std::ptrdiff_t>(range->end)};
}

void IniDocument::setSectionLines(std::string_view section, const std::vector<std::string>& lines)
{
    auto range = findSection(section);
    if (!range) {
        m_lines.push_back("[" + std::string(section) + "]");
        // The index does not know the new header yet, so its range is made by hand: empty, at the
        // end of the document.
        range = Range{m_lines.size() - 1, m_lines.size(), m_lines.size()};
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range->begin),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(range->begin), lines.begin(), lines.end());
    // The lines given may hold headers of their own.
    rebuildIndex();
}

bool IniDocument::hasSection(std::string_view section) const
{
    return findSection(section).has_value();
}

std::vector<std::string> IniDocument::sections() const
{
    std::vector<std::string> out;
    out.reserve(m_headers.size());
    // The dereference holds because m_headers lists only lines that sectionName accepted. A
    // section that occurs twice is named twice.
    for (const std::size_t line : m_headers)
        out.emplace_back(*sectionName(m_lines[line]));
    return out;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const
{
    std::vector<std::string> out;
    for (auto& [key, value] : entries(section))
        out.push_back(std::move(key));
    return out;
}

// Lines that are not pairs are left out. A key given twice appears twice, though value() returns
// only the first.
std::vector<std::pair<std::string, std::string>> IniDocument::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    const auto range = findSection(section);
    if (!range)
        return out;
    for (std::size_t i = range->begin; i < range->end; ++i)
        if (const auto kv = keyValue(m_lines[i]))
            out.emplace_back(std::string(kv->key), std::string(kv->value));
    return out;
}

// The document is const and handed out by shared_ptr, so a reader keeps its copy intact while
// another thread puts a newer one here. `doc` is never null: it starts as an empty document.
struct IniFile::Cache {
    std::mutex mutex;
    std::optional<orv::ini::FileStamp> stamp;  // unset: nothing read yet, or the file was missing
    std::shared_ptr<const IniDocument> doc = std::make_shared<const IniDocument>();
};

IniFile::IniFile(std::filesystem::path file) : m_file(std::move(file)), m_cache(std::make_shared<Cache>()) {}

std::shared_ptr<const IniDocument> IniFile::current() const
{
    // Parsed once per change of the file: the stamp (device, inode, size, modification time in
    // nanoseconds) says whether the copy in memory still stands for it.
    struct stat st {};
    std::lock_guard lock(m_cache->mutex);
    if (m_file.empty() || ::stat(m_file.c_str(), &st) != 0) {
        m_cache->stamp.reset();
        m_cache->doc = std::make_shared<const IniDocument>();
        return m_cache->doc;
    }
    if (m_cache->stamp && *m_cache->stamp == orv::ini::FileStamp::of(st))
        return m_cache->doc;
    // This stamp comes from the read, not from the stat above, as the file may be replaced between
    // the two. When readSettingsFile raises, `doc` and the old stamp stay, so the next call tries
    // again.
    orv::ini::FileStamp stamp;
    const auto bytes = orv::ini::readSettingsFile(m_file, &stamp);
    m_cache->doc = std::make_shared<const IniDocument>(bytes ? IniDocument::parse(*bytes) : IniDocument{});
    // Without a stamp the comparison above cannot succeed, so an unreadable file is tried again on
    // the next call.
    if (bytes)
        m_cache->stamp = stamp;
    else
        m_cache->stamp.reset();
    return m_cache->doc;
}

IniDocument IniFile::load() const
{
    return *current();
}

// The default stands in only for a missing key: a key with an empty value gives an empty string.
std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto v = current()->value(section, key);
    return v ? std::move(*v) : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const auto v = current()->value(section, key);
    if (!v)
        return defaultValue;
    return orv::ini::parseInteger(*v).value_or(defaultValue);
}

// Any integer but 0 is true. A word such as "true" is no integer to parseInteger, so it gives the
// default.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const
{
    return current()->hasSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return current()->value(section, key).has_value();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    return current()->keys(section);
}

std::vector<std::string> IniFile::ReadSections() const
{
    return current()->sections();
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> out;
    for (const auto& [key, value] : current()->entries(section))
        out.push_back(key + "=" + value);
    return out;
}

// Starts from the file rather than the cached copy, so settings written by others since the last
// read are kept. This object's reads pick up the change when current() finds a different stamp.
void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    orv::ini::updateFile(m_file, [&](IniDocument& doc) { doc.setValue(section, key, value); });
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

// Removing a key that is not there leaves the text as it was, so nothing is written.
void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    orv::ini::updateFile(m_file, [&](IniDocument& doc) { doc.removeKey(section, key); });
}

void IniFile::EraseSection(std::string_view section)
{
    orv::ini::updateFile(m_file, [&](IniDocument& doc) { doc.removeSection(section); });
}

// Writes the document as it stands, even when nothing changed. Whatever reached the file after
// `doc` was loaded is replaced.
void IniFile::save(const IniDocument& doc)
{
    orv::ini::replaceFileAtomically(m_file, doc.serialize());
}
