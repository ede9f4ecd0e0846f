/*
 * Turns Windows paths into local ones. PathMap normalises its roots when built, and toLocal brings
 * each path to the same backslash form before comparing. The part below the matching root then
 * goes through appendNames, which asks childNoCase for the names one by one, so a lookup may read
 * several folders on disk.
 */
#include "WindowsPaths.h"

#include "IniFile.h"
#include "Paths.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace orv::winpath {

namespace {

// "/" and "\" both as "\", runs of separators kept (a share begins with two).
std::string withBackslashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string withoutTrailingSeparators(std::string s)
{
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    return s;
}

// Appends the "\"-separated names of `rest` below `base`, each found without regard to case.
fs::path appendNames(fs::path base, std::string_view rest)
{
    std::size_t pos = 0;
    // The test is <= because the last name ends at rest.size() and pos then becomes one more,
    // which stops the loop. Empty names, from a leading or doubled separator, add nothing.
    while (pos <= rest.size()) {
        const std::size_t end = std::min(rest.find('\\', pos), rest.size());
        const std::string_view name = rest.substr(pos, end - pos);
        if (!name.empty() && name != ".")
            base = name == ".." ? base / ".." : childNoCase(base, name);
        pos = end + 1;
    }
    return base;
}

} // namespace

PathMap::PathMap(const std::vector<std::pair<std::string, std::string>>& entries)
{
    for (const auto& [root, local] : entries) {
        // Dropping the trailing separator lets toLocal expect one right after the root: "C:\" is
        // kept as "C:", and in "C:\a" the next character is the backslash.
        std::string key = withoutTrailingSeparators(withBackslashes(orv::chars::trimBlanks(root, orv::chars::Blanks::SpacesAndTabs)));
        const std::string target = orv::text::win1252ToUtf8(orv::chars::trimBlanks(local, orv::chars::Blanks::SpacesAndTabs));
        if (key.empty() || target.empty() || target.front() != '/')
            continue;
        m_entries.push_back(Entry{std::move(key), fs::path(target)});
    }
    // toLocal takes the first root that matches, so "C:\Lumaq\Archivi" must come before
    // "C:\Lumaq". Being stable, the sort lets the earlier of two equal roots win.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.root.size() > b.root.size(); });
}

PathMap PathMap::fromMachineSettings()
{
    const IniDocument doc = orv::ini::loadForReading(orv::paths::machineSettingsFolder() / "machine.ini");
    return PathMap(doc.entries("PathMap"));
}

std::optional<fs::path> PathMap::toLocal(std::string_view windowsPath) const
{
    const std::string path = withBackslashes(orv::chars::trimBlanks(windowsPath, orv::chars::Blanks::SpacesAndTabs));
    // A NUL would end the name early in system calls. Rejecting empty paths here also makes
    // given.front() below valid.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    for (const Entry& e : m_entries) {
        if (path.size() < e.root.size() || !orv::chars::sameText1252(std::string_view(path).substr(0, e.root.size()), e.root))
            continue;
        if (path.size() > e.root.size() && path[e.root.size()] != '\\')
            continue; // "C:\Lumaq" is no root of "C:\Lumaq2"
        return appendNames(e.local, std::string_view(path).substr(e.root.size()));
    }
    // A local absolute path begins with "/"; "\" alone in front is the root of some Windows drive and two
    // separators a Windows share, which only the map knows.
    const std::string_view given = orv::chars::trimBlanks(windowsPath, orv::chars::Blanks::SpacesAndTabs);
    if (given.front() == '/' && (path.size() == 1 || path[1] != '\\'))
        return appendNames(fs::path("/"), path);
    return std::nullopt;
}

std::optional<fs::path> toLocalPath(std::string_view windowsPath)
{
    // Reads the settings file on every call; for many paths, keep one PathMap and call toLocal on
    // it.
    return PathMap::fromMachineSettings().toLocal(windowsPath);
}

fs::path childNoCase(const fs::path& folder, std::string_view name)
{
    const fs::path exact = folder / orv::text::win1252ToUtf8(name);
    std::error_code ec;
    // The link itself is examined, so a link whose target is missing still counts as the exact
    // name.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    // A folder that cannot be listed, or fails part way, ends the search without an exception and
    // the exact name is returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (orv::chars::sameText1252(orv::text::utf8ToWin1252(it->path().filename().string()), name))
            return it->path();
    }
    return exact;
}

} // namespace orv::winpath
