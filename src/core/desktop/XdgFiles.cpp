/*
 * Finds the folders and files that decide a desktop's default programs, and reads and edits the
 * text formats kept there. The list functions read the environment anew on each call, and
 * mimeAppsFiles and isDesktopEntryInstalled build their search orders from them. KeyFile holds a
 * file as plain lines, so an edit touches single lines and leaves the others in order. It handles
 * values raw: an Exec argument passes through quoteExecArgument, escapeValue and setValue when
 * written, and through value, unescapeValue and splitExec when read.
 */
#include "XdgFiles.h"

#include "Paths.h"
#include "TextChars.h"
#include "TextLines.h"
#include "WholeFile.h"

#include <algorithm>
#include <cstdlib>

namespace orv::xdg {
namespace {

namespace fs = std::filesystem;

// The parts of `text` between the separators, empty ones included.
std::vector<std::string_view> pieces(std::string_view text, char separator)
{
    // There is one piece more than there are separators: "a::b" gives "a", "" and "b", and an
    // empty text gives one empty piece. The views point into the caller's text, which must outlive
    // them.
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        const auto end = text.find(separator, pos);
        out.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos)
            return out;
        pos = end + 1;
    }
}

// An unset variable and an empty one look the same to callers. The view points into the
// environment's own storage, so it must be used before the variable changes.
std::string_view envText(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::vector<fs::path> folderList(const char* name, std::initializer_list<const char*> fallback)
{
    std::vector<fs::path> out;
    for (const auto item : pieces(envText(name), ':'))
        if (!item.empty() && item.front() == '/')
            out.emplace_back(item);
    // The fallback also applies when the variable is set but holds no absolute path:
    // "share:./data" gives the standard folders.
    if (out.empty())
        for (const char* f : fallback)
            out.emplace_back(f);
    return out;
}

// Blanks around a line or a value; a CR left by a file written on Windows goes with the blanks.
constexpr auto blanks = orv::chars::Blanks::LineBlanks;

// "[Name]" -> "Name"; nothing for any other line.
std::optional<std::string_view> groupOf(std::string_view line)
{
    line = orv::chars::trimBlanks(line, blanks);
    // The length test comes first because front and back may not be called on an empty line.
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return line.substr(1, line.size() - 2);
}

// "key = value" -> key and value; nothing for comments and lines without "=".
std::optional<std::pair<std::string_view, std::string_view>> entryOf(std::string_view line)
{
    const std::string_view t = orv::chars::trimBlanks(line, blanks);
    if (t.empty() || t.front() == '#' || t.front() == '[')
        return std::nullopt;
    // The first "=" divides the line, so a value may hold more of them: "a=b=c" is key "a" with
    // value "b=c".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return std::nullopt;
    const std::string_view key = orv::chars::trimBlanks(t.substr(0, eq), blanks);
    if (key.empty())
        return std::nullopt;
    return std::pair{key, orv::chars::trimBlanks(t.substr(eq + 1), blanks)};
}

// Characters a launcher treats specially unless they are quoted.
constexpr std::string_view reservedInExec = " \t\n\"'\\><~|&;$*?#()`";

} // namespace

fs::path configHome() { return orv::paths::xdgConfigHome(); }

fs::path dataHome() { return orv::paths::xdgDataHome(); }

std::vector<fs::path> configDirs() { return folderList("XDG_CONFIG_DIRS", {"/etc/xdg"}); }

std::vector<fs::path> dataDirs() { return folderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}); }

std::vector<std::string> currentDesktops()
{
    std::vector<std::string> out;
    for (const auto item : pieces(envText("XDG_CURRENT_DESKTOP"), ':')) {
        // The name becomes part of a file name: nothing that could lead elsewhere.
        if (item.empty() || item.find('/') != std::string_view::npos || item.front() == '.')
            continue;
        out.push_back(orv::chars::lowerAscii(item));
    }
    return out;
}

std::vector<MimeAppsFile> mimeAppsFiles()
{
    // With two desktops "A:B" each folder contributes a-mimeapps.list, b-mimeapps.list and
    // mimeapps.list, in that order. Files are listed whether or not they exist, so readers must
    // cope with missing ones.
    std::vector<MimeAppsFile> out;
    const auto desktops = currentDesktops();
    auto addFolder = [&](const fs::path& folder, bool user) {
        for (const auto& d : desktops)
            out.push_back({folder / (d + "-mimeapps.list"), user});
        out.push_back({folder / "mimeapps.list", user});
    };
    addFolder(configHome(), true);
    for (const auto& f : configDirs())
        addFolder(f, false);
    addFolder(dataHome() / "applications", true);
    for (const auto& f : dataDirs())
        addFolder(f / "applications", false);
    return out;
}

bool isDesktopEntryInstalled(std::string_view desktopId)
{
    // The id is appended to a folder path below, so a slash or a leading dot is refused to keep
    // the lookup inside "applications".
    if (desktopId.empty() || desktopId.find('/') != std::string_view::npos || desktopId.front() == '.')
        return false;
    // The user's folder is searched first, so an entry there overrides a system entry with the
    // same id, even when it only says Hidden.
    std::vector<fs::path> folders{dataHome()};
    const auto system = dataDirs();
    folders.insert(folders.end(), system.begin(), system.end());
    for (const auto& folder : folders) {
        const fs::path file = folder / "applications" / std::string(desktopId);
        // With an error code, a folder that cannot be examined counts as having no such file and
        // the search goes on instead of throwing.
        std::error_code ec;
        if (!fs::is_regular_file(file, ec))
            continue;
        // The first entry found is the one in force; "Hidden" marks it as removed.
        const auto text = orv::fileio::readWholeFile(file, 1u << 20);
        // When no text could be read, an empty one is parsed; it has no Hidden key, so the entry
        // counts as installed. Only the exact value "true" hides an entry.
        const auto hidden = KeyFile::parse(text.value_or(std::string())).value("Desktop Entry", "Hidden");
        return !(hidden && *hidden == "true");
    }
    return false;
}

KeyFile KeyFile::parse(std::string_view text)
{
    KeyFile doc;
    doc.m_lines = orv::text::splitLines(text);
    return doc;
}

std::string KeyFile::serialize() const
{
    return orv::text::joinLines(m_lines, "\n");
}

std::optional<std::string> KeyFile::value(std::string_view group, std::string_view key) const
{
    bool inGroup = false;
    bool groupSeen = false;
    for (const auto& line : m_lines) {
        if (const auto g = groupOf(line)) {
            // A repeated group is not valid; its first copy is the one read.
            if (inGroup || groupSeen)
                return std::nullopt;
            inGroup = *g == group;
            groupSeen = inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        if (const auto e = entryOf(line); e && e->first == key)
            return std::string(e->second);
    }
    return std::nullopt;
}

void KeyFile::setValue(std::string_view group, std::string_view key, std::string_view rawValue)
{
    const std::string newLine = std::string(key) + "=" + std::string(rawValue);
    // One past the last non-blank line of the group, where a new key is inserted. For "[A]",
    // "x=1", "", "[B]" it becomes 2, so the new line goes before the blank line that separates the
    // groups.
    std::optional<std::size_t> groupEnd;
    bool inGroup = false;
    bool done = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto g = groupOf(m_lines[i])) {
            // Only the first copy of the group is edited, the same one that value reads.
            if (inGroup)
                break;
            inGroup = *g == group && !groupEnd;
            if (inGroup)
                groupEnd = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        const auto e = entryOf(m_lines[i]);
        if (e && e->first == key) {
            if (!done) {
                m_lines[i] = newLine;
                done = true;
            } else {
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
                // The next line has moved into slot i, and the loop's ++i would skip it. The group
                // header stands before any key, so i is at least 1 here and cannot wrap.
                --i;
                continue;
            }
        }
        if (!orv::chars::trimBlanks(m_lines[i], blanks).empty())
            groupEnd = i + 1;
    }
    if (done)
        return;
    if (groupEnd) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*groupEnd), newLine);
        return;
    }
    // A new group is set off by one empty line, unless the file is empty or already ends with a
    // blank line.
    if (!m_lines.empty() && !orv::chars::trimBlanks(m_lines.back(), blanks).empty())
        m_lines.emplace_back();
    m_lines.push_back("[" + std::string(group) + "]");
    m_lines.push_back(newLine);
}

// Unlike value and setValue, this goes through every copy of the group, so no key survives in a
// repeated one. The group header stays even when nothing is left under it.
bool KeyFile::removeKey(std::string_view group, std::string_view key)
{
    bool inGroup = false;
    bool removed = false;
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (const auto g = groupOf(*it)) {
            inGroup = *g == group;
            ++it;
            continue;
        }
        const auto e = inGroup ? entryOf(*it) : std::nullopt;
        if (e && e->first == key) {
            // erase invalidates the iterator and returns the one for the following line, so the
            // loop must not advance as well.
            it = m_lines.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

std::string escapeValue(std::string_view text)
{
    // Later blanks need no escape: a value of blank, "a", blank, "b" is stored as "\sa b".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case ' ':
            // Blanks at the start of a value are dropped when it is read.
            out += i == 0 ? "\\s" : " ";
            break;
        default: out += c;
        }
    }
    return out;
}

std::string unescapeValue(std::string_view raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const char c = raw[++i];
        switch (c) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += c;
        }
    }
    return out;
}

std::vector<std::string> splitList(std::string_view raw)
{
    std::vector<std::string> out;
    // Empty items are skipped, so the usual closing semicolon adds nothing: "a;;b;" gives "a" and
    // "b".
    for (const auto item : pieces(raw, ';'))
        if (const auto t = orv::chars::trimBlanks(item, blanks); !t.empty())
            out.emplace_back(t);
    return out;
}

std::string quoteExecArgument(std::string_view argument)
{
    // The quotes are written even around an empty argument, because splitExec recognises an empty
    // argument only by them. As an example, 5% $x becomes "5%% \$x" with its quotes.
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    out += '"';
    return out;
}

std::optional<std::vector<std::string>> splitExec(std::string_view exec)
{
    std::vector<std::string> args;
    std::string current;
    // Kept apart from current being empty, since a pair of quotes with nothing between them is
    // still an argument, while repeated blanks are not.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Tested before the quote state, so "%%" becomes one "%" inside quotes too, which undoes
        // the doubling by quoteExecArgument. A "%" at the very end is an error.
        if (c == '%') {
            if (i + 1 == exec.size())
                return std::nullopt;
            const char next = exec[++i];
            if (next == '%')
                current += '%';
            else
                current.append({'%', next});
            inArgument = true;
            continue;
        }
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (i + 1 == exec.size())
                    return std::nullopt;
                const char next = exec[++i];
                // Inside quotes a backslash escapes only these four characters; before any other
                // it is an ordinary character and is kept.
                if (next != '"' && next != '`' && next != '$' && next != '\\')
                    current += '\\';
                current += next;
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ') {
            if (inArgument)
                args.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next
            // argument is collected.
            current.clear();
            inArgument = false;
            continue;
        }
        if (c == '"') {
            // A quote does not end the current argument: a"b c"d is the single argument "ab cd".
            quoted = true;
            inArgument = true;
            continue;
        }
        // Reached only outside quotes, after the blank and the double quote have been dealt with;
        // a tab, a single quote or a backslash here rejects the whole line.
        if (reservedInExec.find(c) != std::string_view::npos)
            return std::nullopt;
        current += c;
        inArgument = true;
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        args.push_back(std::move(current));
    return args;
}

} // namespace orv::xdg
