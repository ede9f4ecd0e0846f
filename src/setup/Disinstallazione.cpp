#include "Disinstallazione.h"

#include "KeyStore.h"
#include "MailClient.h"
#include "Paths.h"
#include "SetupLib.h"
#include "TextChars.h"
#include "Win1252.h"
#include "WholeFile.h"
#include "XdgFiles.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace orv::setup {
namespace {

namespace fs = std::filesystem;

fs::file_type typeOf(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

// Removes a file or a link (never what it points to); folders are left. True when nothing stays.
bool removeFileOrLink(const fs::path& path)
{
    const auto type = typeOf(path);
    if (type == fs::file_type::not_found)
        return true;
    if (type == fs::file_type::directory)
        return false;
    std::error_code ec;
    fs::remove(path, ec);
    return typeOf(path) == fs::file_type::not_found;
}

// A path as the messages show it.
std::string shown(const fs::path& path)
{
    return orv::text::utf8ToWin1252(path.string());
}

bool isFolder(const fs::path& path)
{
    return typeOf(path) == fs::file_type::directory;
}

// Our programs as a desktop entry's Exec names them.
bool isOurProgram(const std::string& program)
{
    const std::string folder = DefaultProgramFolder;
    static const std::array<std::string, 5> ours = {"Orvanto", "/usr/bin/Orvanto", "UninstallOV",
                                                    folder + "/UninstallOV", folder + "/Orvanto"};
    for (const std::string& name : ours)
        if (program == name)
            return true;
    return false;
}

// Our packaged desktop entries, which a user's link may point to.
bool isOurPackagedEntry(const fs::path& target)
{
    const std::string name = target.filename().string();
    return (name == "orvanto.desktop" || name == "orvanto-uninstall.desktop") &&
           target.parent_path().filename() == "applications";
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

void removeProductKeys(std::vector<std::string>& restati)
{
    KeyStore user(KeyStore::Root::User);
    if (user.KeyExists(ProductKey) && !user.DeleteKey(ProductKey))
        restati.push_back(shown(KeyStore::fileOf(KeyStore::Root::User)));
    // A key store left without any key is our file alone.
    const fs::path file = KeyStore::fileOf(KeyStore::Root::User);
    if (const auto text = orv::fileio::readWholeFile(file, 1u << 20);
        text && orv::chars::trim(*text).empty() && typeOf(file) == fs::file_type::regular)
        removeFileOrLink(file);
}

void removeConfigurationFiles(std::vector<std::string>& restati)
{
    const fs::path folder = CartellaDatiUtente();
    if (folder.empty())
        return;
    const fs::path settings = FileImpostazioni();
    if (!removeFileOrLink(settings))
        restati.push_back(shown(settings));
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path file = it->path();
        if (!orv::chars::lowerAscii(file.extension().string()).ends_with(".rub") ||
            file.extension().string().size() != 4 || isFolder(file))
            continue;
        if (!removeFileOrLink(file))
            restati.push_back(shown(file));
    }
    // The folder, then "Brennix Software", when nothing else of anybody's is left in them.
    fs::remove(folder, ec);
    fs::remove(folder.parent_path(), ec);
}

} // namespace

fs::path CartellaDatiUtente()
{
    const fs::path folder = orv::paths::xdgConfigHome() / "Brennix Software" / "Orvanto";
    return isFolder(folder) ? folder : fs::path();
}

fs::path FileImpostazioni()
{
    const fs::path folder = CartellaDatiUtente();
    return folder.empty() ? fs::path() : folder / "Orvanto.ini";
}

fs::path cartellaDesktop()
{
    const std::string home = homeFolder();
    const fs::path dirs = orv::paths::xdgConfigHome() / "user-dirs.dirs";
    if (const auto text = orv::fileio::readWholeFile(dirs, 1u << 20)) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string trimmed = orv::chars::trim(rest.substr(0, end));
            std::string_view line = trimmed;
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            constexpr std::string_view key = "XDG_DESKTOP_DIR=";
            if (!line.starts_with(key))
                continue;
            line.remove_prefix(key.size());
            if (line.size() < 2 || line.front() != '"' || line.back() != '"')
                continue;
            // Only a folder inside the home folder: a path read from a file never takes the
            // clean-up anywhere else.
            const std::string value(line.substr(1, line.size() - 2));
            if (!home.empty() && value.starts_with("$HOME/") && value.find("..") == std::string::npos &&
                value.find('"') == std::string::npos)
                return fs::path(home) / value.substr(6);
        }
    }
    return home.empty() ? fs::path() : fs::path(home) / "Desktop";
}

bool isOurDesktopEntry(const fs::path& file)
{
    const auto type = typeOf(file);
    if (type == fs::file_type::symlink) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(file, ec);
        return !ec && isOurPackagedEntry(target);
    }
    if (type != fs::file_type::regular)
        return false;
    const auto text = orv::fileio::readWholeFile(file, 1u << 20);
    if (!text)
        return false;
    const auto exec = orv::xdg::KeyFile::parse(*text).value("Desktop Entry", "Exec");
    if (!exec)
        return false;
    const auto argv = orv::xdg::splitExec(orv::xdg::unescapeValue(*exec));
    return argv && !argv->empty() && isOurProgram(argv->front());
}

EsitoPulizia PuliziaUtente(bool fileConfigurazione)
{
    EsitoPulizia esito;
    removeProductKeys(esito.restati);
    try {
        orv::mailclient::unregisterDefault(orv::mailclient::Scope::User, MailClientTitle);
    } catch (const std::exception& e) {
        esito.restati.push_back(e.what());
    }
    EliminaCollegamenti(esito.restati);
    if (fileConfigurazione)
        removeConfigurationFiles(esito.restati);
    return esito;
}

} // namespace orv::setup

void EliminaCollegamenti(std::vector<std::string>& restati)
{
    namespace fs = std::filesystem;
    for (const fs::path& folder : {orv::paths::xdgDataHome() / "applications", orv::setup::cartellaDesktop()}) {
        if (folder.empty())
            continue;
        std::error_code ec;
        if (fs::symlink_status(folder, ec).type() != fs::file_type::directory)
            continue;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path file = it->path();
            if (file.extension() != ".desktop" || !orv::setup::isOurDesktopEntry(file))
                continue;
            std::error_code removeError;
            if (!fs::remove(file, removeError) || removeError)
                restati.push_back(orv::text::utf8ToWin1252(file.string()));
        }
    }
}

namespace {

using namespace orv::setup;

const std::string laterCommand = "lpadmin -x " + std::string(FaxPrinterName);

void rimuoviStampanteFax(CupsCommands& cups)
{
    const auto queues = LeggiCodeStampa(cups);
    if (!queues) {
        MessaggioSetup("Il servizio di stampa non risponde: la stampante \"" + std::string(FaxPrinterName) +
                           "\" non è stata rimossa.\r\nAvviare il servizio di stampa (CUPS) e rimuoverla con:\r\n" +
                           laterCommand,
                       "ATTENZIONE", MB_SETUP_WARNING);
        return;
    }
    if (const auto ours = findQueue(*queues, FaxPrinterName)) {
        if (ours->device != FaxDeviceUri)
            MessaggioSetup("La stampante \"" + ours->name + "\" è sul dispositivo \"" + ours->device +
                               "\" e non è stata rimossa.",
                           "ATTENZIONE", MB_SETUP_WARNING);
        else if (!EliminaStampante(ours->name, cups))
            MessaggioSetup("Impossibile rimuovere la stampante \"" + ours->name +
                               "\".\r\nRimuoverla manualmente con:\r\n" + laterCommand,
                           "ATTENZIONE", MB_SETUP_WARNING);
    }
    // Other queues on the backend are named; they stop printing once it is gone.
    (void)RimuoviMonitorFax(cups);
}

} // namespace

int EseguiRimozione(const OpzioniRimozione& opzioni, CupsCommands& cups)
{
    if (opzioni.stampanteFax) {
        rimuoviStampanteFax(cups);
        return 0;
    }
    try {
        orv::mailclient::unregisterDefault(orv::mailclient::Scope::Machine, MailClientTitle);
    } catch (const std::exception& e) {
        MessaggioSetup(e.what(), "ATTENZIONE", MB_SETUP_WARNING);
    }
    return 0;
}
