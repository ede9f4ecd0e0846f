/*
 * Carries out a package's configure step: it writes the program folder to the machine key store,
 * then sets up the fax printer queue if the options and the mode call for it. modoDaArgomenti
 * derives that mode from the maintainer script's arguments. A failed write or queue creation
 * becomes a warning and does not change the exit status.
 */
#include "Installazione.h"

#include "KeyStore.h"
#include "SetupLib.h"

namespace orv::setup {

ModoConfigurazione modoDaArgomenti(const std::string& azione, const std::string& versionePrecedente,
                                   bool riconfigura)
{
    // Tested before the version, because a reconfigured package usually has one: "configure" with
    // a non-empty version and `riconfigura` set must give Riconfigura, not Aggiornamento.
    if (azione == "reconfigure" || riconfigura)
        return ModoConfigurazione::Riconfigura;
    return versionePrecedente.empty() ? ModoConfigurazione::Prima : ModoConfigurazione::Aggiornamento;
}

} // namespace orv::setup

namespace {

using namespace orv::setup;

const std::string faxPrinterError =
    "Errore durante l'installazione della stampante \"" + std::string(FaxPrinterName) + "\".\r\n";

// How to create the queue later, the command quoted so that it can be typed as shown.
std::string laterAdvice(const std::filesystem::path& ppd)
{
    return "Avviare il servizio di stampa (CUPS) e ripetere l'operazione con \"" + std::string(ComandoRiconfigura) +
           "\", altrimenti sarà necessario installarla manualmente con:\r\n" +
           commandLine(faxQueueCommand(FaxPrinterName, ppd));
}

void installaStampanteFax(const OpzioniInstallazione& opzioni, CupsCommands& cups)
{
    const auto queues = LeggiCodeStampa(cups);
    if (!queues) {
        MessaggioSetup(faxPrinterError + "Il servizio di stampa non risponde.\r\n" + laterAdvice(opzioni.ppd),
                       "ATTENZIONE", MB_SETUP_WARNING);
        return;
    }
    // The lookup ignores case, so "bxfaxprinter" is found as well, but the device must match
    // exactly: "bxfax:/" returns silently, anything else brings the warning.
    if (const auto existing = findQueue(*queues, FaxPrinterName)) {
        // An administrator's queue of that name stays as it is.
        if (existing->device != FaxDeviceUri)
            MessaggioSetup("La stampante \"" + existing->name + "\" esiste già sul dispositivo \"" +
                               existing->device + "\" e non è stata modificata: i fax si stampano sul dispositivo \"" +
                               FaxDeviceUri + "\".",
                           "ATTENZIONE", MB_SETUP_WARNING);
        return;
    }
    AnsiString error;
    if (AggiungiStampante(FaxPrinterName, opzioni.ppd, error, cups) == 0)
        return;
    std::string text = faxPrinterError;
    // The empty test also guards back(). A full stop is added only where lpadmin's text lacks one.
    if (!error.empty())
        text += error + (error.back() == '.' ? "" : ".") + "\r\n";
    MessaggioSetup(text + laterAdvice(opzioni.ppd), "ATTENZIONE", MB_SETUP_WARNING);
}

} // namespace

int EseguiInstallazione(const OpzioniInstallazione& opzioni, CupsCommands& cups)
{
    KeyStore machine(KeyStore::Root::Machine);
    if (!machine.WriteString(ProductKey, "ExePath", opzioni.cartella))
        MessaggioSetup("Impossibile scrivere la cartella del programma nel file \"" + machine.fileName().string() +
                           "\".",
                       "ATTENZIONE", MB_SETUP_WARNING);
    // An upgrade leaves the queues alone, so one the administrator has deleted does not come back.
    if (opzioni.stampanteFax && opzioni.modo != ModoConfigurazione::Aggiornamento)
        installaStampanteFax(opzioni, cups);
    return 0;
}
