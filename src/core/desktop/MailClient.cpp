#include "MailClient.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "IniFile.h"
#include "KeyStore.h"
#include "Processes.h"
#include "Win1252.h"
#include "WholeFile.h"
#include "XdgFiles.h"

#include <algorithm>
#include <unistd.h>

namespace orv::mailclient {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view programKey = "Software\\Brennix Software\\Orvanto";
constexpr std::string_view noCheckValue = "NoCheckMailClient";
constexpr std::string_view defaultsGroup = "Default Applications";
constexpr std::string_view removedGroup = "Removed Associations";
constexpr std::string_view mailtoType = "x-scheme-handler/mailto";
constexpr std::string_view emlType = "message/rfc822";

struct ScopeFiles {
    fs::path applications;  // folder of the desktop entries
    fs::path mimeApps;      // the mimeapps.list written
    KeyStore::Root keys;
};

ScopeFiles filesOf(Scope scope)
{
    if (scope == Scope::Machine)
        return {orv::xdg::dataDirs().front() / "applications", orv::xdg::configDirs().front() / "mimeapps.list",
                KeyStore::Root::Machine};
    return {orv::xdg::dataHome() / "applications", orv::xdg::configHome() / "mimeapps.list", KeyStore::Root::User};
}

// Whether a file could be created or replaced in `folder` (replacing means writing a new file
// beside it and renaming): the folder, or the first of its parents that exists, is a folder we
// may write into.
bool canWriteInto(fs::path folder)
{
    std::error_code ec;
    while (!folder.empty()) {
        const auto status = fs::status(folder, ec);
        if (status.type() != fs::file_type::not_found)
            return fs::is_directory(status) && ::access(folder.c_str(), W_OK | X_OK) == 0;
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            return false;
        folder = folder.parent_path();
    }
    return false;
}

std::string desktopIdBase(const AnsiString& title)
{
    std::string base;
    for (const char c : title) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        base += ok ? c : '_';
    }
    return base.empty() ? std::string("Orvanto") : base;
}

void makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        throw EOrvanto("Impossibile creare la cartella " + orv::text::utf8ToWin1252(folder.string()) + ".");
}

// Re-reads a key file, lets `change` edit it and writes it back when its text changed. A file that
// exists but cannot be read is never replaced: the lines of others in it would be lost.
template <typename Change>
void updateKeyFile(const fs::path& file, Change&& change)
{
    std::string before;
    if (const auto bytes = orv::fileio::readWholeFile(file, 64u << 20)) {
        before = *bytes;
    } else {
        std::error_code ec;
        if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
            throw EOrvanto("Impossibile leggere il file " + orv::text::utf8ToWin1252(file.string()) + ".");
    }
    auto doc = orv::xdg::KeyFile::parse(before);
    const std::string unchanged = doc.serialize();
    change(doc);
    const std::string after = doc.serialize();
    // A file the change did not touch stays as it is, line ends included.
    if (after == unchanged)
        return;
    makeFolder(file.parent_path());
    orv::ini::replaceFileAtomically(file, after);
}

// Items as they stand in the file (desktop ids need no escapes).
std::string joinList(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += item + ";";
    return out;
}

// `id` first in the list of the key, the programs named after it kept as the ones to fall back on.
void putFirst(orv::xdg::KeyFile& doc, std::string_view mimeType, const std::string& id)
{
    auto items = orv::xdg::splitList(doc.value(defaultsGroup, mimeType).value_or(std::string()));
    std::erase(items, id);
    items.insert(items.begin(), id);
    doc.setValue(defaultsGroup, mimeType, joinList(items));

    // An association the user removed earlier would keep the desktop from starting the entry.
    if (const auto removed = doc.value(removedGroup, mimeType)) {
        auto left = orv::xdg::splitList(*removed);
        if (std::erase(left, id) > 0) {
            if (left.empty())
                doc.removeKey(removedGroup, mimeType);
            else
                doc.setValue(removedGroup, mimeType, joinList(left));
        }
    }
}

std::string desktopEntry(const AnsiString& title, const AnsiString& programPath, std::string_view switchArg,
                         std::string_view mimeType)
{
    const std::string exec =
        orv::xdg::quoteExecArgument(orv::text::win1252ToUtf8(programPath)) + " " + std::string(switchArg);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + orv::xdg::escapeValue(orv::text::win1252ToUtf8(title)) + "\n"
           "Exec=" + orv::xdg::escapeValue(exec) + "\n"
           "Icon=orvanto\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" + std::string(mimeType) + ";\n";
}

void writeDesktopEntry(const fs::path& folder, const std::string& id, const std::string& text)
{
    makeFolder(folder);
    orv::ini::replaceFileAtomically(folder / id, text);
}

} // namespace

Scope adminScope()
{
    if (!IsUserAdmin())
        return Scope::User;
    const ScopeFiles machine = filesOf(Scope::Machine);
    const bool writable = canWriteInto(machine.applications) && canWriteInto(machine.mimeApps.parent_path()) &&
                          canWriteInto(KeyStore::fileOf(KeyStore::Root::Machine).parent_path());
    return writable ? Scope::Machine : Scope::User;
}

std::string mailtoDesktopId(const AnsiString& title) { return desktopIdBase(title) + "-mailto.desktop"; }

std::string emlDesktopId(const AnsiString& title) { return desktopIdBase(title) + "-eml.desktop"; }

std::string defaultDesktopEntry(std::string_view mimeType)
{
    for (const auto& list : orv::xdg::mimeAppsFiles()) {
        const auto bytes = orv::fileio::readWholeFile(list.file, 1u << 20);
        if (!bytes)
            continue;
        const auto value = orv::xdg::KeyFile::parse(*bytes).value(defaultsGroup, mimeType);
        if (!value)
            continue;
        for (const auto& id : orv::xdg::splitList(*value))
            if (orv::xdg::isDesktopEntryInstalled(orv::xdg::unescapeValue(id)))
                return orv::xdg::unescapeValue(id);
    }
    return {};
}

bool isDefault(const AnsiString& title)
{
    return defaultDesktopEntry(mailtoType) == mailtoDesktopId(title);
}

bool noCheck(Scope scope)
{
    return KeyStore(filesOf(scope).keys).ValueExists(programKey, noCheckValue);
}

bool setNoCheck(Scope scope)
{
    return KeyStore(filesOf(scope).keys).WriteString(programKey, noCheckValue, "");
}

void registerDefault(Scope scope, const AnsiString& title, const AnsiString& programPath)
{
    if (programPath.empty())
        throw EOrvanto("Il percorso del programma da registrare è vuoto.");
    const ScopeFiles files = filesOf(scope);
    const std::string mailtoId = mailtoDesktopId(title);
    const std::string emlId = emlDesktopId(title);

    // Our own entries are rebuilt from scratch each time, so a second registration gives the same
    // files and nothing of an older program path survives.
    writeDesktopEntry(files.applications, mailtoId, desktopEntry(title, programPath, "/mailurl:%u", mailtoType));
    writeDesktopEntry(files.applications, emlId, desktopEntry(title, programPath, "/eml:%f", emlType));

    updateKeyFile(files.mimeApps, [&](orv::xdg::KeyFile& doc) {
        putFirst(doc, mailtoType, mailtoId);
        putFirst(doc, emlType, emlId);
    });

    // Lists read before ours would hide the new defaults: the user's own and the desktop-specific
    // ones beside ours. Registering for the machine drops every default of the user's for the two
    // types, so that the machine's apply to this user.
    bool beforeOurs = true;
    for (const auto& list : orv::xdg::mimeAppsFiles()) {
        if (list.file == files.mimeApps) {
            beforeOurs = false;
            continue;
        }
        const bool sameFolder = list.file.parent_path() == files.mimeApps.parent_path();
        const bool hides = beforeOurs && (list.user || sameFolder);
        if (!hides && !(scope == Scope::Machine && list.user))
            continue;
        updateKeyFile(list.file, [](orv::xdg::KeyFile& doc) {
            doc.removeKey(defaultsGroup, mailtoType);
            doc.removeKey(defaultsGroup, emlType);
        });
    }
}

void unregisterDefault(Scope scope, const AnsiString& title)
{
    const std::vector<std::string> ids = {mailtoDesktopId(title), emlDesktopId(title)};
    std::vector<fs::path> folders;
    if (scope == Scope::Machine) {
        for (const auto& data : orv::xdg::dataDirs())
            folders.push_back(data / "applications");
    } else {
        folders.push_back(filesOf(scope).applications);
    }
    std::string failed;
    const auto note = [&failed](const fs::path& file) {
        failed += (failed.empty() ? "" : ", ") + orv::text::utf8ToWin1252(file.string());
    };
    for (const auto& folder : folders) {
        for (const auto& id : ids) {
            const fs::path entry = folder / id;
            std::error_code ec;
            const auto type = fs::symlink_status(entry, ec).type();
            if (type == fs::file_type::not_found || type == fs::file_type::directory)
                continue;
            if (!fs::remove(entry, ec) || ec)
                note(entry);
        }
    }
    for (const auto& list : orv::xdg::mimeAppsFiles()) {
        if (list.user != (scope == Scope::User))
            continue;
        try {
            updateKeyFile(list.file, [&ids](orv::xdg::KeyFile& doc) {
                for (const std::string_view group : {defaultsGroup, std::string_view("Added Associations")}) {
                    for (const std::string_view type : {mailtoType, emlType}) {
                        const auto value = doc.value(group, type);
                        if (!value)
                            continue;
                        auto items = orv::xdg::splitList(*value);
                        std::size_t removed = 0;
                        for (const auto& id : ids)
                            removed += std::erase(items, id);
                        if (removed == 0)
                            continue;
                        if (items.empty())
                            doc.removeKey(group, type);
                        else
                            doc.setValue(group, type, joinList(items));
                    }
                }
            });
        } catch (const std::exception&) {
            note(list.file);
        }
    }
    if (!failed.empty())
        throw EOrvanto("Impossibile rimuovere la registrazione come programma di posta da: " + failed + ".");
}

} // namespace orv::mailclient

bool IsDefaultMailClient()
{
    return orv::mailclient::isDefault(orv::app::applicationTitle());
}

bool GetNoCheckMailClient()
{
    return orv::mailclient::noCheck(orv::mailclient::adminScope());
}

bool SetNoCheckMailClient()
{
    return orv::mailclient::setNoCheck(orv::mailclient::adminScope());
}

bool SetOVMailClientDefault(const AnsiString& title, const AnsiString& programPath)
{
    try {
        orv::mailclient::registerDefault(orv::mailclient::adminScope(), title, programPath);
        return true;
    } catch (const std::exception& e) {
        AppMessageBox("SetOVMailClientDefault\r\n" + std::string(e.what()), MsgBoxFlags::Error);
        return false;
    }
}

AnsiString GetIEVersion() { return {}; }

bool IsWindows10OrLater() { return true; }
