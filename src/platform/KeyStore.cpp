#include "KeyStore.h"

#include "IniFile.h"
#include "Paths.h"
#include "TextChars.h"

#include <string>

namespace {

constexpr std::string_view storeFileName = "registry.ini";

bool hasLineBreak(std::string_view s) noexcept
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// "Software\\Brennix Software\\\\Orvanto\\" -> "Software\Brennix Software\Orvanto"; nothing when the
// path is empty or cannot be a section name.
std::optional<std::string> normalizeKey(std::string_view key)
{
    std::string out;
    std::size_t pos = 0;
    while (pos <= key.size()) {
        auto end = key.find('\\', pos);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > pos) {
            if (!out.empty())
                out += '\\';
            out.append(key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    if (out.empty() || hasLineBreak(out) || out.find(']') != std::string::npos || orv::chars::isBlank(out.front(), orv::chars::Blanks::SpacesAndTabs) ||
        orv::chars::isBlank(out.back(), orv::chars::Blanks::SpacesAndTabs))
        return std::nullopt;
    return out;
}

std::optional<std::string> storedName(std::string_view name)
{
    if (name.empty())
        return std::string(KeyStore::DefaultValueName);
    if (name == KeyStore::DefaultValueName || hasLineBreak(name) || name.find('=') != std::string_view::npos ||
        name.front() == '[' || orv::chars::isBlank(name.front(), orv::chars::Blanks::SpacesAndTabs) || orv::chars::isBlank(name.back(), orv::chars::Blanks::SpacesAndTabs))
        return std::nullopt;
    return std::string(name);
}

// Reading a value drops blanks at its ends and one pair of quotes around it: a value that would lose
// something that way is written inside a pair of quotes.
std::string storedValue(std::string_view value)
{
    const bool quote = !value.empty() &&
                       (orv::chars::isBlank(value.front(), orv::chars::Blanks::SpacesAndTabs) || orv::chars::isBlank(value.back(), orv::chars::Blanks::SpacesAndTabs) ||
                        (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                         value.back() == value.front()));
    return quote ? "\"" + std::string(value) + "\"" : std::string(value);
}

// True when `section` names `key` itself or one of its sub-keys.
bool isKeyOrSubKey(std::string_view section, std::string_view key)
{
    const auto name = normalizeKey(section);
    if (!name || name->size() < key.size())
        return false;
    const std::string_view head = std::string_view(*name).substr(0, key.size());
    return orv::chars::sameText1252(head, key) && (name->size() == key.size() || (*name)[key.size()] == '\\');
}

// Re-reads the file, lets `change` edit it and stores the result. False when the file cannot be
// read or written, or when `change` reports that there was nothing to do.
template <typename Change>
bool update(const std::filesystem::path& file, Change&& change)
{
    if (file.empty())
        return false;
    try {
        bool done = false;
        orv::ini::updateFile(file, [&](IniDocument& doc) { done = change(doc); });
        return done;
    } catch (const EOrvanto&) {
        // The key store answers failures with false, as the registry calls it stands in for.
        return false;
    }
}

// The file as a document to read. A file that cannot be read (missing, a folder or FIFO in its place,
// over the settings size limit) reads as empty: the registry calls it stands in for answer "not
// found", not an error.
IniDocument readable(const std::filesystem::path& file)
{
    try {
        return orv::ini::loadForReading(file);
    } catch (const EOrvanto&) {
        return {};
    }
}

} // namespace

KeyStore::KeyStore(Root root) : m_file(fileOf(root)) {}

KeyStore::KeyStore(std::filesystem::path file) : m_file(std::move(file)) {}

std::filesystem::path KeyStore::fileOf(Root root)
{
    if (root == Root::Machine)
        return orv::paths::machineSettingsFolder() / storeFileName;
    const auto folder = orv::paths::appDataFolder();
    return folder.empty() ? std::filesystem::path{} : folder / storeFileName;
}

bool KeyStore::KeyExists(std::string_view key) const
{
    const auto name = normalizeKey(key);
    if (!name)
        return false;
    for (const auto& section : readable(m_file).sections())
        if (isKeyOrSubKey(section, *name))
            return true;
    return false;
}

bool KeyStore::ValueExists(std::string_view key, std::string_view name) const
{
    return ReadString(key, name).has_value();
}

std::optional<AnsiString> KeyStore::ReadString(std::string_view key, std::string_view name) const
{
    const auto section = normalizeKey(key);
    const auto valueName = storedName(name);
    if (!section || !valueName)
        return std::nullopt;
    return readable(m_file).value(*section, *valueName);
}

bool KeyStore::WriteString(std::string_view key, std::string_view name, std::string_view value)
{
    const auto section = normalizeKey(key);
    const auto valueName = storedName(name);
    if (!section || !valueName || hasLineBreak(value))
        return false;
    return update(m_file, [&](IniDocument& doc) {
        doc.setValue(*section, *valueName, storedValue(value));
        return true;
    });
}

bool KeyStore::DeleteValue(std::string_view key, std::string_view name)
{
    const auto section = normalizeKey(key);
    const auto valueName = storedName(name);
    if (!section || !valueName)
        return false;
    return update(m_file, [&](IniDocument& doc) {
        bool removed = false;
        // A hand-edited file may repeat a name; none of the copies may come back.
        while (doc.removeKey(*section, *valueName))
            removed = true;
        return removed;
    });
}

bool KeyStore::DeleteKey(std::string_view key)
{
    const auto name = normalizeKey(key);
    if (!name)
        return false;
    return update(m_file, [&](IniDocument& doc) {
        bool removed = false;
        for (const auto& section : doc.sections())
            if (isKeyOrSubKey(section, *name))
                while (doc.removeSection(section))
                    removed = true;
        return removed;
    });
}
