#pragma once

// Removal: what the packages' maintainer scripts run while the setup program is still there (the
// fax printer queue, the machine's mail-client registration), and the steps a user runs for
// their own folders with UninstallOV (product keys, mail-client registration, copies of our
// desktop entry, configuration files). Packaged files are the packages' alone: nothing here
// deletes one.

#include "FaxPrinterQueue.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orv::setup {

struct OpzioniRimozione {
    // The fax printer package is being removed: the queue BXFaxPrinter goes.
    bool stampanteFax = false;
};

// The title the main program registers itself under as the desktop's mail program.
inline constexpr const char* MailClientTitle = "Orvanto";

// The user's data folder: $XDG_CONFIG_HOME/Brennix Software/Orvanto (not created). Empty unless
// it is a folder inside the home folder reached from there without a link anywhere on the way.
[[nodiscard]] std::filesystem::path CartellaDatiUtente();
// Orvanto.ini in that folder; empty with no folder.
[[nodiscard]] std::filesystem::path FileImpostazioni();
// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs when it is "$HOME/..." (a folder
// inside the home folder), else ~/Desktop.
[[nodiscard]] std::filesystem::path cartellaDesktop();

// Whether the desktop entry `file` starts one of our programs (Orvanto or UninstallOV, by bare
// name or by their installed paths); a link counts when it points to one of our packaged entries.
[[nodiscard]] bool isOurDesktopEntry(const std::filesystem::path& file);

// What the user's clean-up could not remove or refused to touch: each path with the reason,
// Windows-1252 like every message.
struct EsitoPulizia {
    std::vector<std::string> restati;
    [[nodiscard]] bool tuttoRimosso() const { return restati.empty(); }
};

// The steps for the user who runs it: the product keys of the user's key store, the user's
// mail-client registration, our desktop entries in the user's menu and desktop folders and, with
// `fileConfigurazione`, Orvanto.ini and every "*.rub" file of the data folder, then that folder
// and "Brennix Software" when each is a real, empty folder. Every folder is reached from the home
// folder one component at a time and worked on through its descriptor: a folder outside the home,
// or reached through a link anywhere on the way, is left untouched and named with the reason
// (the registration too, when its folders are such); links inside are removed, never followed.
[[nodiscard]] EsitoPulizia PuliziaUtente(bool fileConfigurazione);

} // namespace orv::setup

// Removes the copies of our desktop entry from the user's menu and desktop folders; the paths
// that stayed are added to `restati`.
void EliminaCollegamenti(std::vector<std::string>& restati);

// Runs the removal step of a package. Always 0: a failing prerm would leave the package half
// removed for what the printing system alone can fix; the messages say what to do by hand.
int EseguiRimozione(const orv::setup::OpzioniRimozione& opzioni,
                    orv::setup::CupsCommands& cups = orv::setup::realCupsCommands());
