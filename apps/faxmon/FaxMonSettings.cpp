/*
 * Turns the fax printer's settings text into a FaxMonSettings value, falling back to the struct's
 * defaults wherever the file or a value cannot be used. readFaxMonSettings loads the bytes through
 * readTrustedFile, which checks owner, mode and size first; parseFaxMonSettings then walks the
 * lines, and a path or number must pass its own check before it replaces a default. Callers get no
 * sign that a default was used.
 */
#include "FaxMonSettings.h"

#include "IniFile.h"
#include "RegularFile.h"
#include "TextChars.h"
#include "TextLines.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

namespace orv::faxmon {

namespace {

// The file holds four short values; anything larger is not ours.
constexpr std::size_t maxSettingsBytes = 64 * 1024;

// Removes one matching pair only: "'a b'" gives "a b", while "'a" stays as it is. The length test
// keeps a lone quote from counting as both ends.
std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

void setPath(std::filesystem::path& target, std::string_view value)
{
    // A relative folder would depend on where CUPS happens to start the backend.
    if (!value.empty() && value.front() == '/')
        target = std::string(value);
}

std::optional<std::string> readTrustedFile(const std::filesystem::path& file)
{
    const orv::files::RegularFileReader in(file);
    if (!in.isOpen())
        return std::nullopt;
    const struct stat& st = in.status();
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0
        || static_cast<std::size_t>(st.st_size) > maxSettingsBytes)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, because the file may grow after its status was taken.
        if (bytes.size() > maxSettingsBytes)
            return std::nullopt;
    }
}

} // namespace

FaxMonSettings parseFaxMonSettings(std::string_view text)
{
    FaxMonSettings settings;
    std::set<std::string> seen;
    for (const std::string& raw : orv::text::splitLines(text)) {
        const std::string_view line = chars::trimBlanks(raw, chars::Blanks::SpacesAndTabs);
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = chars::lowerAscii(chars::trimBlanks(line.substr(0, eq), chars::Blanks::SpacesAndTabs));
        // Blanks go before the quotes do, so blanks inside quotes survive.
        const std::string_view value = unquote(chars::trimBlanks(line.substr(eq + 1), chars::Blanks::SpacesAndTabs));
        // The key counts as seen before its value is checked: "SpoolPathName=tmp" followed by
        // "SpoolPathName=/srv/fax" keeps the default.
        if (!seen.insert(key).second)
            continue;
        if (key == "extappname") {
            settings.ExtAppName = std::string(value);
        } else if (key == "spoolpathname") {
            setPath(settings.SpoolPathName, value);
        } else if (key == "runtimeroot") {
            setPath(settings.RuntimeRoot, value);
        } else if (key == "strangechar") {
            const auto number = orv::ini::parseInteger(value);
            // The 20 repeats the default of StrangeChar in the header, so the two must change
            // together.
            settings.StrangeChar = number && *number >= 0 && *number <= 255 ? static_cast<unsigned>(*number) : 20;
        }
    }
    return settings;
}

FaxMonSettings readFaxMonSettings(const std::filesystem::path& etcFolder)
{
    const auto text = readTrustedFile(etcFolder / settingsFileName);
    return text ? parseFaxMonSettings(*text) : FaxMonSettings{};
}

} // namespace orv::faxmon
