#pragma once

// The configure step of the packages: what the Windows installer did after copying the files. The
// packages put the files in place and set owners and modes; their maintainer scripts then run the
// setup program, which records the program folder in the machine key store and, for the fax
// printer package, creates the fax printer queue.

#include "FaxPrinterQueue.h"
#include "SetupLib.h"

#include <filesystem>
#include <string>

namespace orv::setup {

// Why the package is being configured.
enum class ModoConfigurazione {
    Prima,        // first installation (no version configured before)
    Riconfigura,  // dpkg-reconfigure
    Aggiornamento // upgrade or reinstallation over a configured version
};

struct OpzioniInstallazione {
    ModoConfigurazione modo = ModoConfigurazione::Prima;
    // The program folder recorded as ExePath.
    std::string cartella = DefaultProgramFolder;
    // The fax printer package is configured: create the queue on this PPD (first configure and
    // dpkg-reconfigure only, never over an existing queue).
    bool stampanteFax = false;
    std::filesystem::path ppd;
};

// The mode from the maintainer script's arguments: "configure" or "reconfigure" and the version
// configured before (empty on a first installation); dpkg-reconfigure runs "configure" with
// DEBCONF_RECONFIGURE=1 set (`riconfigura`).
[[nodiscard]] ModoConfigurazione modoDaArgomenti(const std::string& azione, const std::string& versionePrecedente,
                                                 bool riconfigura);

// The command that creates the queue later, named in the messages.
inline constexpr const char* ComandoRiconfigura = "dpkg-reconfigure orvanto-fax-printer";

} // namespace orv::setup

// Runs the configure step. Answers the exit status for the maintainer script: 0 also when the
// queue could not be created (the message says how to create it later), since a failed configure
// would leave the package half installed for what the printing system alone can fix.
int EseguiInstallazione(const orv::setup::OpzioniInstallazione& opzioni,
                        orv::setup::CupsCommands& cups = orv::setup::realCupsCommands());
