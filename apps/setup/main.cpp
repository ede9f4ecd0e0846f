// The setup program the packages' maintainer scripts run when they configure:
//   setup [--stampante-fax PPD] configure|reconfigure [VERSIONE-PRECEDENTE]
//   setup remove [--stampante-fax]
// It records the program folder and, with --stampante-fax, creates the fax printer queue on a
// first configure or a dpkg-reconfigure. On removal it undoes the machine's mail-client
// registration or, with --stampante-fax, removes the fax printer queue. Messages go to standard
// error.

#include "Disinstallazione.h"
#include "Installazione.h"
#include "SetupLib.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    MessaggioSetup("uso: setup [--stampante-fax PPD] configure|reconfigure [VERSIONE-PRECEDENTE]\r\n"
                   "     setup remove [--stampante-fax]",
                   "setup", MB_SETUP_ERROR);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "remove") {
        if (args.size() > 2 || (args.size() == 2 && args[1] != "--stampante-fax"))
            return usage();
        return EseguiRimozione(orv::setup::OpzioniRimozione{args.size() == 2});
    }
    orv::setup::OpzioniInstallazione opzioni;
    std::size_t at = 0;
    if (at < args.size() && args[at] == "--stampante-fax") {
        if (at + 1 >= args.size() || args[at + 1].empty())
            return usage();
        opzioni.stampanteFax = true;
        opzioni.ppd = args[at + 1];
        at += 2;
    }
    if (at >= args.size() || (args[at] != "configure" && args[at] != "reconfigure") || args.size() - at > 2)
        return usage();
    const std::string azione = args[at];
    const std::string precedente = at + 1 < args.size() ? args[at + 1] : std::string();
    const char* reconfigure = std::getenv("DEBCONF_RECONFIGURE");
    opzioni.modo = orv::setup::modoDaArgomenti(azione, precedente, reconfigure && std::strcmp(reconfigure, "1") == 0);
    // ExePath names the folder the packages install every program into, whatever it named before.
    return EseguiInstallazione(opzioni);
}
