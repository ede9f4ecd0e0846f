/*
 * Loads the program's local settings from an ini file into one global record, saves them back, and
 * keeps in the same file a list of temporary files to delete. Two files stand behind this: the
 * user's own and the installation's copy, which is read while the user has none and seeds the
 * user's file at the first real change. InitIniFileName sets both paths and has to run first;
 * LeggiParametriLocali then fills ParametriLocali. Writes to the user's settings go through
 * TLocalIniFile::update, while the spooler's separate file is written directly.
 */
#include "LocalSettings.h"

#include "MySqlLayer.h"
#include "Paths.h"
#include "TextChars.h"

#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

TParametriLocali ParametriLocali;

namespace {

constexpr const char* settingsFileName = "Orvanto.ini";
constexpr const char* spoolerFileName = "OVSpooler.ini";
constexpr const char* section = TLocalIniFile::SectionParametri;
constexpr const char* tempFiles = TLocalIniFile::SectionTempFiles;

// Shared by the free functions below; InitIniFileName replaces it with an object that knows its
// two paths, so that call comes before any load or save.
TLocalIniFile localIni;

// Something is there, even a link that leads nowhere.
bool isPresent(const std::filesystem::path& file)
{
    // symlink_status does not follow a link, and the error_code form does not throw. A status that
    // cannot be read, for instance for lack of access rights, is not not_found and so counts as
    // present.
    std::error_code ec;
    return !file.empty() &&
           std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found;
}

// A hand-edited file may repeat a key; none of the copies may come back as the value.
void removeAll(IniDocument& doc, std::string_view sectionName, std::string_view key)
{
    while (doc.removeKey(sectionName, key)) {
    }
}

// The path of a TempFiles line: everything before the last "=" (the value is always "T", a path
// may hold "="), blanks trimmed. Nothing for a line without "=".
std::optional<std::string> tempFilePath(std::string_view line)
{
    // Searching from the right keeps "=" inside the path: "C:\a=b.tmp=T" gives "C:\a=b.tmp".
    const auto eq = line.rfind('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return std::string(orv::chars::trimBlanks(line.substr(0, eq), orv::chars::Blanks::SpacesAndTabs));
}

class SettingsReader {
public:
    // Holds one loaded document, so all settings of a load come from the same state of the file.
    explicit SettingsReader(IniDocument doc) : m_doc(std::move(doc)) {}

    [[nodiscard]] AnsiString text(std::string_view key, std::string_view defaultValue = {}) const
    {
        auto v = m_doc.value(section, key);
        // The default replaces only a key that is not found; a value found empty is returned
        // empty.
        return v ? std::move(*v) : AnsiString(defaultValue);
    }
    [[nodiscard]] int integer(std::string_view key, int defaultValue) const
    {
        const auto v = m_doc.value(section, key);
        // Text that is no integer gives the default too, just like a missing key.
        return v ? orv::ini::parseInteger(*v).value_or(defaultValue) : defaultValue;
    }
    // On only for exactly "S".
    [[nodiscard]] bool flag(std::string_view key, bool defaultValue = false) const
    {
        // The default counts only when the key is missing: with a default of true, a stored "N" or
        // even "s" reads as off.
        return text(key, defaultValue ? "S" : "") == "S";
    }

private:
    IniDocument m_doc;
};

TParametriLocali readSettings(const SettingsReader& ini)
{
    TParametriLocali p;
    p.ServerAddr = ini.text("ServerAddr");
    p.ServerURL = ini.text("ServerURL");
    // The address wins over the URL, and the old ServerHost key is consulted only when both are
    // empty. With ServerAddr empty and ServerURL "db.local", the host is "db.local" and ServerAddr
    // stays empty.
    p.DatabaseHost = !p.ServerAddr.empty() ? p.ServerAddr : p.ServerURL;
    if (p.DatabaseHost.empty()) {
        // Older installations named the server machine ServerHost.
        p.DatabaseHost = ini.text("ServerHost");
        // Carries the old value over: the next save removes ServerHost and writes ServerAddr, so
        // without this copy the server name would be lost.
        p.ServerAddr = p.DatabaseHost;
    }
    p.MsgServerAddr = ini.text("ServerAddrOVSrv");
    // Has to come after the ServerHost fallback above, so that the message server inherits that
    // address as well. A value of blanks alone counts as not set.
    if (orv::chars::trimBlanks(p.MsgServerAddr, orv::chars::Blanks::SpacesAndTabs).empty())
        p.MsgServerAddr = p.ServerAddr;
    p.MsgServerURL = ini.text("ServerURLOVSrv");
    if (orv::chars::trimBlanks(p.MsgServerURL, orv::chars::Blanks::SpacesAndTabs).empty())
        p.MsgServerURL = p.ServerURL;

    p.IDCurrUser = ini.text("IDCurrUser");
    p.NomeCurrUser = ini.text("NomeCurrUser");
    p.IDCurrCartella = ini.integer("IDCurrCartella", 0);
    p.IDCurrRubrica = ini.integer("IDCurrRubrica", 0);
    p.NomeCurrRubrica = ini.text("NomeCurrRubrica");
    p.TipoCurrRubrica = ini.integer("TipoCurrRubrica", 0);
    p.FileCurrRubrica = ini.text("FileCurrRubrica");
    p.EmailTextFormatPlain = orv::chars::sameText1252(ini.text("EmailTextFormat"), "T");
    p.FontNameTextFormat = ini.text("FontNameTextFormat", TParametriLocali::DefaultFontNameTextFormat);
    p.FontSizeTextFormat = ini.integer("FontSizeTextFormat", TParametriLocali::DefaultFontSizeTextFormat);
    p.OnlyDefaultTemplate = ini.flag("OnlyDefaultTemplate");
    p.GNoGlobalTemplates = ini.flag("GNoGlobalTemplates");
    p.AutoCompleteAddr_Rubriche = ini.flag("AutoCompleteAddr_Rubriche", true);
    p.AutoCompleteAddr_SentEMail = ini.flag("AutoCompleteAddr_SentEMail", true);
    p.ShowAppInTaskbar = ini.flag("ShowAppInTaskbar");

    p.ServerSocketPort = ini.integer("OrvantoSocketPort", TParametriLocali::DefaultServerSocketPort);
    // A port no socket can use would only fail later with a less clear message.
    if (p.ServerSocketPort < 1 || p.ServerSocketPort > 65535)
        p.ServerSocketPort = TParametriLocali::DefaultServerSocketPort;
    p.DatabaseName = ini.text("OrvantoNomeDB", TParametriLocali::DefaultDatabaseName);
    p.SpeedAccess = ini.flag("SpeedAccess");
    const int timeout = ini.integer("TimeOutConnectCli", 0);
    // Shorter timeouts are not honoured: 4999 gives the default, 5000 is kept as it is.
    p.ConnectTimeoutMs = timeout > 4999 ? timeout : TParametriLocali::DefaultConnectTimeoutMs;
    p.NoNamedPipes = ini.flag("NoNamedPipes");
    return p;
}

// Changes only the keys named here. Others that readSettings knows, such as OrvantoSocketPort,
// OrvantoNomeDB, TimeOutConnectCli and the message server's, keep what the file holds, so changing
// them in ParametriLocali alone does not store them.
void writeSettings(IniDocument& doc, const TParametriLocali& p, TCurrentFolder folder)
{
    // A removed key reads back as its default, so values equal to the default need no line. The
    // condition passed for a key must therefore match the default readSettings uses for it.
    const auto setOrRemove = [&](const char* key, bool write, std::string_view value) {
        if (write)
            doc.setValue(section, key, value);
        else
            removeAll(doc, section, key);
    };
    removeAll(doc, section, "ServerHost");
    doc.setValue(section, "ServerAddr", p.ServerAddr);
    setOrRemove("ServerURL", !p.ServerURL.empty(), p.ServerURL);

    doc.setValue(section, "IDCurrUser", p.IDCurrUser);
    doc.setValue(section, "NomeCurrUser", p.NomeCurrUser);
    // Unless the caller asks to save it, the folder stored earlier stays in the file.
    if (folder == TCurrentFolder::Save)
        doc.setValue(section, "IDCurrCartella", std::to_string(p.IDCurrCartella));
    doc.setValue(section, "IDCurrRubrica", std::to_string(p.IDCurrRubrica));
    doc.setValue(section, "NomeCurrRubrica", p.NomeCurrRubrica);
    doc.setValue(section, "TipoCurrRubrica", std::to_string(p.TipoCurrRubrica));
    setOrRemove("FileCurrRubrica", !p.FileCurrRubrica.empty(), p.FileCurrRubrica);

    doc.setValue(section, "EmailTextFormat", p.EmailTextFormatPlain ? "T" : "H");
    // Name and size are stored as a pair: changing the size alone writes the name too, and both
    // keys go once both are back at their defaults.
    const bool ownFont = p.FontNameTextFormat != TParametriLocali::DefaultFontNameTextFormat ||
                         p.FontSizeTextFormat != TParametriLocali::DefaultFontSizeTextFormat;
    setOrRemove("FontNameTextFormat", ownFont, p.FontNameTextFormat);
    setOrRemove("FontSizeTextFormat", ownFont, std::to_string(p.FontSizeTextFormat));

    setOrRemove("OnlyDefaultTemplate", p.OnlyDefaultTemplate, "S");
    setOrRemove("GNoGlobalTemplates", p.GNoGlobalTemplates, "S");
    setOrRemove("ShowAppInTaskbar", p.ShowAppInTaskbar, "S");
    // These two are on by default, the reverse of the flags above, so only the off state is
    // written.
    setOrRemove("AutoCompleteAddr_Rubriche", !p.AutoCompleteAddr_Rubriche, "N");
    setOrRemove("AutoCompleteAddr_SentEMail", !p.AutoCompleteAddr_SentEMail, "N");
}

} // namespace

TLocalIniFile::TLocalIniFile(std::filesystem::path userFile, std::filesystem::path installFile)
    : m_userFile(std::move(userFile)), m_installFile(std::move(installFile))
{
}

std::filesystem::path TLocalIniFile::fileName() const
{
    // The installation's copy is chosen only if it exists or there is no user path at all. With
    // neither file present the user's path is returned.
    if (m_userFile.empty() || (!isPresent(m_userFile) && isPresent(m_installFile)))
        return m_installFile;
    return m_userFile;
}

IniDocument TLocalIniFile::read() const
{
    return orv::ini::loadForReading(fileName());
}

AnsiString TLocalIniFile::ReadString(std::string_view sectionName, std::string_view key,
                                     std::string_view defaultValue) const
{
    // Each call loads the file again, so it sees what was written since the last one; reading many
    // keys is cheaper through one document, as LeggiParametriLocali does.
    auto v = read().value(sectionName, key);
    return v ? std::move(*v) : AnsiString(defaultValue);
}

int TLocalIniFile::ReadInteger(std::string_view sectionName, std::string_view key, int defaultValue) const
{
    const auto v = read().value(sectionName, key);
    return v ? orv::ini::parseInteger(*v).value_or(defaultValue) : defaultValue;
}

void TLocalIniFile::WriteString(std::string_view sectionName, std::string_view key, std::string_view value)
{
    update([&](IniDocument& doc) { doc.setValue(sectionName, key, value); });
}

void TLocalIniFile::WriteInteger(std::string_view sectionName, std::string_view key, int value)
{
    WriteString(sectionName, key, std::to_string(value));
}

void TLocalIniFile::DeleteKey(std::string_view sectionName, std::string_view key)
{
    update([&](IniDocument& doc) { removeAll(doc, sectionName, key); });
}

// Applies `change` to the user's file, creating that file from the installation's copy when it is
// missing. The installation's copy itself is never written here. Raises EOrvanto when there is no
// user path.
void TLocalIniFile::update(const std::function<void(IniDocument&)>& change)
{
    if (m_userFile.empty())
        throw EOrvanto("Impossibile salvare le impostazioni: la cartella dei dati dell'utente non è "
                       "disponibile.");
    if (isPresent(m_userFile)) {
        orv::ini::updateFile(m_userFile, change);
        return;
    }
    // The installation's copy becomes the user's file; its temporary files are not the user's.
    IniDocument doc = orv::ini::loadForReading(m_installFile);
    while (doc.removeSection(tempFiles)) {
    }
    // Taken after the temporary-file sections are dropped, so that dropping them does not count as
    // a change. If `change` alters nothing, no user file is created and reads go on using the
    // installation's copy.
    const std::string before = doc.serialize();
    change(doc);
    const std::string after = doc.serialize();
    if (after != before)
        orv::ini::replaceFileAtomically(m_userFile, after);
}

TLocalIniFile& LocalIniFile()
{
    return localIni;
}

std::filesystem::path GetAppDataFolder()
{
    return orv::paths::appDataFolder();
}

void InitIniFileName()
{
    const auto folder = GetAppDataFolder();
    // Without a data folder the user path stays empty: reads then use the installation's copy, and
    // update raises an error.
    localIni = TLocalIniFile(folder.empty() ? std::filesystem::path{} : folder / settingsFileName,
                             orv::paths::machineSettingsFolder() / settingsFileName);
}

void LeggiParametriLocali()
{
    // Replaces the whole record, so changes made to ParametriLocali but not yet saved are lost.
    ParametriLocali = readSettings(SettingsReader(localIni.read()));
}

void SalvaParametriLocali(TCurrentFolder folder)
{
    localIni.update([&](IniDocument& doc) { writeSettings(doc, ParametriLocali, folder); });
}

void AddTempFile(const std::filesystem::path& file)
{
    AddTempFiles({file});
}

void AddTempFiles(const std::vector<std::filesystem::path>& files)
{
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        std::string path = file.string();
        // The path must come back from tempFilePath exactly as it went in: a line break would
        // split its line, and blanks at either end would be trimmed away, so a different file
        // would be looked for. All paths are checked before the file is touched, so one bad name
        // registers none of them.
        if (path.empty() || path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
            orv::chars::trimBlanks(path, orv::chars::Blanks::SpacesAndTabs).size() != path.size())
            throw EOrvanto("Impossibile registrare il file temporaneo \"" + path +
                           "\" per l'eliminazione: nome non valido.");
        paths.push_back(std::move(path));
    }
    // Leaves before update, which would raise an error without a user folder even though there is
    // nothing to store.
    if (paths.empty())
        return;
    localIni.update([&](IniDocument& doc) {
        auto lines = doc.sectionLines(tempFiles);
        std::unordered_set<std::string> listed;
        for (const auto& line : lines)
            if (auto path = tempFilePath(line))
                listed.insert(std::move(*path));
        auto at = lines.end();
        // Steps back over blank lines at the end of the section, so new entries follow the last
        // filled line and the spacing before the next section is kept.
        while (at != lines.begin() && orv::chars::trimBlanks(*(at - 1), orv::chars::Blanks::SpacesAndTabs).empty())
            --at;
        std::vector<std::string> added;
        // insert reports false for a path already listed as well as for one repeated within this
        // call, so each path gets at most one new line.
        for (const std::string& path : paths)
            if (listed.insert(path).second)
                added.push_back(path + "=T");
        if (added.empty())
            return;
        lines.insert(at, added.begin(), added.end());
        doc.setSectionLines(tempFiles, lines);
    });
}

// Deletes the listed files and rewrites the list with what could not be deleted. The files are
// removed inside the update callback, before the shortened list is stored.
void DeleteTempFiles()
{
    // The list lives only in the user's own file.
    if (!isPresent(localIni.userFileName()))
        return;
    localIni.update([](IniDocument& doc) {
        if (!doc.hasSection(tempFiles))
            return;
        std::vector<std::string> kept;
        for (auto& line : doc.sectionLines(tempFiles)) {
            const auto path = tempFilePath(line);
            // A line without "=" names no file and is kept untouched.
            if (!path) {
                kept.push_back(std::move(line));
                continue;
            }
            // An entry with no path, or whose file is already gone, is dropped from the list.
            if (path->empty() || !isPresent(*path))
                continue;
            std::error_code ec;
            // Does not throw; the check below decides whether it worked. A link is removed itself,
            // not its target, and a folder that is not empty stays and remains listed.
            std::filesystem::remove(*path, ec);
            if (isPresent(*path))
                kept.push_back(std::move(line));  // tried again at the next start
        }
        doc.setSectionLines(tempFiles, kept);
    });
}

std::filesystem::path SpoolerIniFileName()
{
    return orv::paths::machineSettingsFolder() / spoolerFileName;
}

// Passes the server settings on to the spooler's own ini file in the machine-wide folder. The
// result is false when an EOrvanto stops the update; other exceptions reach the caller.
bool WriteSpoolerSettings(const TParametriLocali& settings)
{
    const auto file = SpoolerIniFileName();
    try {
        orv::ini::updateFile(file, [&](IniDocument& doc) {
            // Stores the host already resolved by readSettings, so the spooler's file needs no
            // address, URL and old-key fallback of its own.
            doc.setValue(section, "ServerHost", settings.DatabaseHost);
            // The default port is stored by leaving the key out, which also clears an earlier
            // different port; the database name below works the same way.
            if (settings.ServerSocketPort == TParametriLocali::DefaultServerSocketPort)
                removeAll(doc, section, "OrvantoSocketPort");
            else
                doc.setValue(section, "OrvantoSocketPort", std::to_string(settings.ServerSocketPort));
            if (settings.DatabaseName == TParametriLocali::DefaultDatabaseName)
                removeAll(doc, section, "OrvantoNomeDB");
            else
                doc.setValue(section, "OrvantoNomeDB", settings.DatabaseName);
        });
        return true;
    } catch (const EOrvanto&) {
        // The file belongs to the installation: users who may not write it simply leave it as it is.
        return false;
    }
}

TDateTime ServerNow(TMySQLClient* conn)
{
    const auto res = BXMySQLQuery(conn, "SELECT NOW() AS DT1", KeepResult::Yes);
    TDateTime now = 0;
    // Without a result, a row or a date that parses, the function falls back to this machine's
    // clock, so the time returned may differ from the server's.
    if (res && !res->eof() && ParseSqlDateTime(FieldAsString(res, "DT1"), now))
        return now;
    return orv::dt::Now();
}

TDateTime ServerNow()
{
    return ServerNow(SharedMySQLClient());
}
