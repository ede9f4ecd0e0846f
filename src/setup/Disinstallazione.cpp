#include "Disinstallazione.h"

#include "FolderFiles.h"
#include "KeyStore.h"
#include "MailClient.h"
#include "Paths.h"
#include "SetupLib.h"
#include "TextChars.h"
#include "Win1252.h"
#include "WholeFile.h"
#include "XdgFiles.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <string>
#include <system_error>

namespace orv::setup {
namespace {

namespace fs = std::filesystem;
using orv::files::Folder;

constexpr std::size_t maxEntryBytes = 1u << 20;

// A path as the messages show it.
std::string shown(const fs::path& path)
{
    return orv::text::utf8ToWin1252(path.string());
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

// Whether the entry `name` of `folder` is a desktop entry that starts one of our programs, or a
// link to one of our packaged entries; read through the folder, a link never followed.
bool isOurEntryIn(const Folder& folder, const std::string& name)
{
    const auto type = folder.typeOf(name);
    if (type == fs::file_type::symlink)
        return isOurPackagedEntry(folder.linkTarget(name));
    if (type != fs::file_type::regular)
        return false;
    std::string text;
    if (folder.readFile(name, maxEntryBytes, text) != orv::fileio::ReadStatus::Read)
        return false;
    const auto exec = orv::xdg::KeyFile::parse(text).value("Desktop Entry", "Exec");
    if (!exec)
        return false;
    const auto argv = orv::xdg::splitExec(orv::xdg::unescapeValue(*exec));
    return argv && !argv->empty() && isOurProgram(argv->front());
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

// What the clean-up touches: a folder of the user's, reached one component at a time without
// following a link, from the home folder (itself taken as it is) or, for a folder set outside it,
// from the root, so that nothing is ever changed through a link on the way. Why a folder was
// refused is added to `restati`; a folder that does not exist is nothing to do.
class CartelleUtente {
public:
    explicit CartelleUtente(std::vector<std::string>& restati)
        : m_restati(restati), m_homePath(fs::path(homeFolder()).lexically_normal()), m_root(Folder::open("/"))
    {
        if (m_homePath.is_absolute())
            m_home = Folder::open(m_homePath);
    }

    // `path` opened, or closed when it is missing or refused (the reason then said once).
    [[nodiscard]] Folder apri(const fs::path& path)
    {
        const fs::path wanted = path.lexically_normal();
        if (!wanted.is_absolute())
            return Folder();
        const fs::path relative = wanted.lexically_relative(m_homePath);
        if (m_home.isOpen() && !relative.empty() && *relative.begin() != "..")
            return esito(m_home.openBelow(relative == "." ? fs::path() : relative), wanted);
        return esito(m_root.openBelow(wanted.relative_path()), wanted);
    }
    // The folder `name` of `parent` (the folder `parentPath`, already open), the same way.
    [[nodiscard]] Folder apriIn(const Folder& parent, const fs::path& parentPath, const std::string& name)
    {
        return parent.isOpen() ? esito(parent.openBelow(name), (parentPath / name).lexically_normal()) : Folder();
    }

    // Whether `path` was refused (a missing folder is not).
    [[nodiscard]] bool rifiutata(const fs::path& path) const
    {
        for (const fs::path& p : m_rifiutate)
            if (p == path.lexically_normal())
                return true;
        return false;
    }

private:
    Folder esito(Folder folder, const fs::path& path)
    {
        if (!folder.isOpen() && folder.error() != ENOENT)
            rifiuta(path, folder.error());
        return folder;
    }

    void rifiuta(const fs::path& path, int error)
    {
        if (rifiutata(path))
            return;
        m_rifiutate.push_back(path);
        std::string why;
        switch (error) {
        case ELOOP:
            why = "il percorso passa per un collegamento simbolico";
            break;
        case ENOTDIR:
            why = "il percorso non porta a una cartella";
            break;
        default:
            why = "impossibile aprire la cartella";
            break;
        }
        m_restati.push_back(shown(path) + " (" + why + ": non è stato toccato nulla)");
    }

    std::vector<std::string>& m_restati;
    fs::path m_homePath;
    Folder m_root;
    Folder m_home;
    std::vector<fs::path> m_rifiutate;
};

// Why a file could not be removed, as the user is told.
std::string motivo(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "accesso negato";
    case EROFS:
        return "disco in sola lettura";
    case EISDIR:
        return "è una cartella";
    case EBUSY:
        return "in uso";
    default:
        return "errore " + std::to_string(error);
    }
}

// Removes the file or link `name` of `folder` (never a folder, never what a link points to);
// what stays is named with the reason.
void rimuoviFile(const Folder& folder, const fs::path& folderPath, const std::string& name,
                 std::vector<std::string>& restati)
{
    const int error = folder.removeFile(name);
    if (error != 0 && error != ENOENT)
        restati.push_back(shown(folderPath / name) + " (impossibile rimuoverlo: " + motivo(error) + ")");
}

// Removes the copies of our desktop entry from the user's menu and desktop folders.
void eliminaCollegamenti(CartelleUtente& cartelle, std::vector<std::string>& restati)
{
    for (const fs::path& path : {orv::paths::xdgDataHome() / "applications", cartellaDesktop()}) {
        if (path.empty())
            continue;
        const Folder folder = cartelle.apri(path);
        for (const std::string& name : folder.names())
            if (fs::path(name).extension() == ".desktop" && isOurEntryIn(folder, name))
                rimuoviFile(folder, path, name, restati);
    }
}

fs::path cartellaDati(const fs::path& config)
{
    return config / "Brennix Software" / "Orvanto";
}

// The product keys: the user's key store is in the data folder, read and rewritten only when that
// folder was reached safely; a store left without any key is our file alone.
void removeProductKeys(const Folder& dati, const fs::path& datiPath, std::vector<std::string>& restati)
{
    constexpr const char* store = "registry.ini";
    const auto type = dati.typeOf(store);
    if (type == fs::file_type::not_found)
        return;
    if (type != fs::file_type::regular) {
        restati.push_back(shown(datiPath / store) + " (non è un file: non è stato toccato)");
        return;
    }
    KeyStore user(datiPath / store);
    if (user.KeyExists(ProductKey) && !user.DeleteKey(ProductKey))
        restati.push_back(shown(datiPath / store) + " (impossibile rimuovere le chiavi di Orvanto)");
    std::string text;
    if (dati.readFile(store, maxEntryBytes, text) == orv::fileio::ReadStatus::Read && orv::chars::trim(text).empty())
        rimuoviFile(dati, datiPath, store, restati);
}

void removeConfigurationFiles(const Folder& config, const Folder& brennix, const Folder& dati, const fs::path& datiPath,
                              std::vector<std::string>& restati)
{
    if (!dati.isOpen())
        return;
    if (dati.typeOf("Orvanto.ini") != fs::file_type::not_found) {
        if (dati.typeOf("Orvanto.ini") == fs::file_type::directory)
            restati.push_back(shown(datiPath / "Orvanto.ini") + " (è una cartella: non è stata toccata)");
        else
            rimuoviFile(dati, datiPath, "Orvanto.ini", restati);
    }
    for (const std::string& name : dati.names()) {
        const std::string extension = fs::path(name).extension().string();
        if (extension.size() != 4 || orv::chars::lowerAscii(extension) != ".rub" ||
            dati.typeOf(name) == fs::file_type::directory)
            continue;
        rimuoviFile(dati, datiPath, name, restati);
    }
    // The folder, then "Brennix Software", when each is a real folder with nothing else of
    // anybody's left in it; a folder that still holds files stays as it is.
    (void)brennix.removeEmptyFolder("Orvanto");
    (void)config.removeEmptyFolder("Brennix Software");
}

} // namespace

fs::path CartellaDatiUtente()
{
    std::vector<std::string> ignored;
    CartelleUtente cartelle(ignored);
    const fs::path folder = cartellaDati(orv::paths::xdgConfigHome());
    return cartelle.apri(folder).isOpen() ? folder : fs::path();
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
    return isOurEntryIn(Folder::open(file.parent_path()), file.filename().string());
}

EsitoPulizia PuliziaUtente(bool fileConfigurazione)
{
    EsitoPulizia esito;
    CartelleUtente cartelle(esito.restati);
    const fs::path configPath = orv::paths::xdgConfigHome();
    const Folder config = cartelle.apri(configPath);
    const Folder brennix = cartelle.apriIn(config, configPath, "Brennix Software");
    const Folder dati = cartelle.apriIn(brennix, configPath / "Brennix Software", "Orvanto");
    removeProductKeys(dati, cartellaDati(configPath), esito.restati);
    // The registration lives in the configuration folder and the menu folder: changed only where
    // both are reached without a link on the way.
    const fs::path menuPath = orv::paths::xdgDataHome() / "applications";
    (void)cartelle.apri(menuPath);
    if (cartelle.rifiutata(configPath) || cartelle.rifiutata(menuPath)) {
        esito.restati.push_back("Registrazione di Orvanto come programma di posta (non rimossa)");
    } else {
        try {
            orv::mailclient::unregisterDefault(orv::mailclient::Scope::User, MailClientTitle);
        } catch (const std::exception& e) {
            esito.restati.push_back(e.what());
        }
    }
    eliminaCollegamenti(cartelle, esito.restati);
    if (fileConfigurazione)
        removeConfigurationFiles(config, brennix, dati, cartellaDati(configPath), esito.restati);
    return esito;
}

} // namespace orv::setup

void EliminaCollegamenti(std::vector<std::string>& restati)
{
    orv::setup::CartelleUtente cartelle(restati);
    orv::setup::eliminaCollegamenti(cartelle, restati);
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
