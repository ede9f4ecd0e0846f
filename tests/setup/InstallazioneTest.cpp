/*
 * These tests check what configuring the package does: EseguiInstallazione records the program
 * folder in the machine KeyStore and, depending on mode and options, creates the fax queue through
 * lpadmin. ScriptedCups supplies the answers of the printing system and logs the commands, while
 * SetupMessages gathers the text meant for the administrator. Its scripted fields stay as set, so
 * a test that runs the code twice changes them in between to mimic the effect of the first run.
 * The later tests take the helpers one at a time: argument parsing, queue listing and removal,
 * message formatting, folder lookup and shell quoting.
 */
#include "FaxPrinterQueue.h"
#include "Installazione.h"
#include "KeyStore.h"
#include "SetupLib.h"

#include "FileHelpers.h"
#include "ScriptedCups.h"
#include "TempHome.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orv::setup;

namespace {

// Compared as a whole, so the order of the words counts too. The PPD path must stay equal to the
// one the table test puts in opzioni.ppd, and the advice in the cups_down row spells out the same
// command.
const Argv expectedQueueCommand{"lpadmin", "-p", "BXFaxPrinter", "-E", "-v", "bxfax:/",
                                "-P", "/usr/share/ppd/orvanto/BXFaxPrinter.ppd",
                                "-o", "printer-is-shared=false", "-o", "printer-op-policy=authenticated",
                                "-o", "pdftops-renderer-default=pdftops"};

struct InstallCase {
    const char* name;
    ModoConfigurazione modo;
    bool stampanteFax;
    bool schedulerRunning;
    const char* devices;
    int lpadminExit;
    // ScriptedCups hands this out only when lpadminExit is not zero.
    const char* lpadminErrors;
    // Counts attempts, not successes: the two lpadmin_error rows expect 1 although the command
    // fails.
    int queuesCreated;          // lpadmin calls expected
    const char* messagePart;    // a piece the message must hold; nullptr: no message at all
};

// In the lpadmin_error rows the final line break is dropped and a full stop is added only if
// missing: "permesso negato\n" is shown as "permesso negato.", while "server.\n" keeps its single
// stop. The bxfaxprinter row shows that queue names are compared without regard to case.
const InstallCase installCases[] = {
    {"first_install_creates_the_queue", ModoConfigurazione::Prima, true, true, "", 0, "", 1, nullptr},
    {"first_install_beside_other_queues", ModoConfigurazione::Prima, true, true,
     "device for Ufficio: ipp://stampante/ipp/print\n", 0, "", 1, nullptr},
    {"reconfigure_without_queue_creates_it", ModoConfigurazione::Riconfigura, true, true, "", 0, "", 1, nullptr},
    {"reconfigure_keeps_our_queue", ModoConfigurazione::Riconfigura, true, true,
     "device for BXFaxPrinter: bxfax:/\n", 0, "", 0, nullptr},
    {"queue_of_another_device_kept_with_a_warning", ModoConfigurazione::Prima, true, true,
     "device for bxfaxprinter: ipp://altro/ipp/print\n", 0, "", 0,
     "La stampante \"bxfaxprinter\" esiste già sul dispositivo \"ipp://altro/ipp/print\" e non è stata modificata"},
    {"upgrade_leaves_the_queue_alone", ModoConfigurazione::Aggiornamento, true, true, "", 0, "", 0, nullptr},
    {"main_package_touches_no_queue", ModoConfigurazione::Prima, false, true, "", 0, "", 0, nullptr},
    {"cups_down_says_how_to_do_it_later", ModoConfigurazione::Prima, true, false, "", 0, "", 0,
     "ATTENZIONE: Errore durante l'installazione della stampante \"BXFaxPrinter\".\n"
     "Il servizio di stampa non risponde.\n"
     "Avviare il servizio di stampa (CUPS) e ripetere l'operazione con \"dpkg-reconfigure orvanto-fax-printer\", "
     "altrimenti sarà necessario installarla manualmente con:\n"
     "lpadmin -p BXFaxPrinter -E -v bxfax:/ -P /usr/share/ppd/orvanto/BXFaxPrinter.ppd -o printer-is-shared=false "
     "-o printer-op-policy=authenticated -o pdftops-renderer-default=pdftops\n"},
    {"lpadmin_error_shown_as_received", ModoConfigurazione::Prima, true, true, "", 1,
     "lpadmin: Impossibile copiare il file PPD: permesso negato\n", 1,
     "\"BXFaxPrinter\".\nlpadmin: Impossibile copiare il file PPD: permesso negato.\nAvviare il servizio"},
    {"lpadmin_error_ending_in_a_full_stop", ModoConfigurazione::Prima, true, true, "", 1,
     "lpadmin: Unable to connect to server.\n", 1, "\nlpadmin: Unable to connect to server.\nAvviare"},
};

class EseguiInstallazioneTable : public ::testing::TestWithParam<InstallCase> {
protected:
    orv::test::TempHome home;
};

TEST_P(EseguiInstallazioneTable, QueueMessagesAndExePath)
{
    const InstallCase& c = GetParam();
    ScriptedCups cups;
    cups.schedulerRunning = c.schedulerRunning;
    cups.devices = c.devices;
    cups.lpadminExit = c.lpadminExit;
    cups.lpadminErrors = c.lpadminErrors;
    SetupMessages messages;

    OpzioniInstallazione opzioni;
    opzioni.modo = c.modo;
    opzioni.stampanteFax = c.stampanteFax;
    opzioni.ppd = "/usr/share/ppd/orvanto/BXFaxPrinter.ppd";
    // A failed queue never fails the package's configure.
    EXPECT_EQ(EseguiInstallazione(opzioni, cups), 0);

    const auto created = cups.lpadminCalls();
    // Fatal, so that a wrong count is reported before the individual commands are compared.
    ASSERT_EQ(created.size(), static_cast<std::size_t>(c.queuesCreated));
    for (const Argv& call : created)
        EXPECT_EQ(call, expectedQueueCommand);
    // An upgrade, or the package without the fax printer, must not even ask lpstat; an empty
    // lpadminCalls() alone would not show that.
    if (c.modo == ModoConfigurazione::Aggiornamento || !c.stampanteFax) {
        EXPECT_TRUE(cups.calls.empty());
    }
    if (c.messagePart) {
        EXPECT_NE(messages.text.find(orv::text::win1252ToUtf8(c.messagePart)), std::string::npos) << messages.text;
    } else {
        EXPECT_EQ(messages.text, "");
    }

    // Checked for every row: the program folder is recorded on upgrades, without the fax printer
    // and after a failed lpadmin alike.
    const KeyStore machine(KeyStore::Root::Machine);
    // Confirms that the machine store lies in the temporary etc folder and not in the system's
    // own.
    EXPECT_EQ(machine.fileName(), home.etc() / "registry.ini");
    EXPECT_EQ(machine.ReadString("Software\\Brennix Software\\Orvanto", "ExePath"), "/usr/lib/orvanto");
}

INSTANTIATE_TEST_SUITE_P(Casi, EseguiInstallazioneTable, ::testing::ValuesIn(installCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EseguiInstallazioneRuns, SecondConfigureCreatesNoSecondQueue)
{
    orv::test::TempHome home;
    ScriptedCups cups;
    SetupMessages messages;
    OpzioniInstallazione opzioni;
    opzioni.stampanteFax = true;
    opzioni.ppd = "/usr/share/ppd/orvanto/BXFaxPrinter.ppd";
    EXPECT_EQ(EseguiInstallazione(opzioni, cups), 0);
    // ScriptedCups does not add a queue when lpadmin succeeds, so the test has to do it between
    // the runs.
    cups.devices = "device for BXFaxPrinter: bxfax:/\n"; // what the first run left
    opzioni.modo = ModoConfigurazione::Riconfigura;
    EXPECT_EQ(EseguiInstallazione(opzioni, cups), 0);
    // calls is never cleared, so one lpadmin call covers both runs: the first made the queue, the
    // second found it.
    EXPECT_EQ(cups.lpadminCalls().size(), 1u);
    EXPECT_EQ(messages.text, "");
}

TEST(EseguiInstallazioneRuns, PpdPathWithBlanksIsQuotedInTheAdvice)
{
    orv::test::TempHome home;
    ScriptedCups cups;
    // The advice with the full command is printed when the queue could not be made; a silent
    // scheduler is the simplest way to get there.
    cups.schedulerRunning = false;
    SetupMessages messages;
    OpzioniInstallazione opzioni;
    opzioni.stampanteFax = true;
    opzioni.ppd = "/srv/radice prova/usr/share/ppd/orvanto/BXFaxPrinter.ppd";
    EXPECT_EQ(EseguiInstallazione(opzioni, cups), 0);
    // The surrounding " -P " and " -o " show that the quotes enclose exactly the whole path.
    EXPECT_NE(messages.text.find(" -P '/srv/radice prova/usr/share/ppd/orvanto/BXFaxPrinter.ppd' -o "),
              std::string::npos)
        << messages.text;
}

TEST(EseguiInstallazioneRuns, ExePathThatCannotBeWrittenIsAWarningOnly)
{
    orv::test::TempHome home;
    std::filesystem::create_directories(home.etc());
    // A directory of that name makes writing the file fail even for root, which mere permissions
    // would not.
    std::filesystem::create_directories(home.etc() / "registry.ini"); // a folder where the file goes
    ScriptedCups cups;
    SetupMessages messages;
    EXPECT_EQ(EseguiInstallazione(OpzioniInstallazione{}, cups), 0);
    EXPECT_NE(messages.text.find("Impossibile scrivere la cartella del programma"), std::string::npos)
        << messages.text;
}

struct ModeCase {
    const char* azione;
    const char* precedente;
    bool riconfigura;
    ModoConfigurazione modo;
};

TEST(ModoDaArgomenti, FromTheMaintainerScriptArguments)
{
    // An empty previous version means a first installation and any other an upgrade, even to the
    // same version. The third and fourth rows differ only in the flag, which turns "configure"
    // into a reconfiguration; the last row gets there through the action alone.
    const ModeCase cases[] = {
        {"configure", "", false, ModoConfigurazione::Prima},
        {"configure", "1.8.2-1", false, ModoConfigurazione::Aggiornamento},
        {"configure", "1.8.3-1", false, ModoConfigurazione::Aggiornamento}, // reinstallation
        {"configure", "1.8.3-1", true, ModoConfigurazione::Riconfigura},    // dpkg-reconfigure
        {"reconfigure", "1.8.3-1", false, ModoConfigurazione::Riconfigura},
    };
    for (const ModeCase& c : cases)
        EXPECT_EQ(modoDaArgomenti(c.azione, c.precedente, c.riconfigura), c.modo)
            << c.azione << " " << c.precedente << " " << c.riconfigura;
}

TEST(FaxPrinterQueues, ListFindAndRemove)
{
    ScriptedCups cups;
    // Four lines but three queues: the last line does not have the lpstat form and must be skipped
    // without spoiling the rest.
    cups.devices = "device for Ufficio: ipp://stampante.local/ipp/print\n"
                   "device for BXFaxPrinter: bxfax:/\n"
                   "device for Copia-Fax: BXFAX:/\n"
                   "una riga che non c'entra\n";
    const auto queues = LeggiCodeStampa(cups);
    ASSERT_TRUE(queues);
    ASSERT_EQ(queues->size(), 3u);
    // The device holds a colon of its own, so the line has to be split after the queue name and
    // not at the last colon.
    EXPECT_EQ((*queues)[0].device, "ipp://stampante.local/ipp/print");
    EXPECT_TRUE(EsisteStampante("bxfaxprinter", cups));
    EXPECT_FALSE(EsisteStampante("Altra", cups));

    // Another queue still prints on the backend: it is named, and the backend must stay.
    SetupMessages messages;
    // Copia-Fax is the obstacle: its "BXFAX:/" counts as the same backend despite the capitals.
    // BXFaxPrinter, our own queue, does not block the removal.
    EXPECT_FALSE(RimuoviMonitorFax(cups));
    EXPECT_EQ(messages.text, orv::text::win1252ToUtf8(
                                 "Orvanto: ATTENZIONE: la porta BXFAX: è ancora utilizzata dalla stampante \"Copia-Fax\": "
                                 "è necessario prima impostare tale stampante su un'altra porta.\n"));

    cups.devices = "device for BXFaxPrinter: bxfax:/\n";
    EXPECT_TRUE(RimuoviMonitorFax(cups));
    cups.schedulerRunning = false;
    EXPECT_FALSE(LeggiCodeStampa(cups));
    EXPECT_FALSE(EsisteStampante("BXFaxPrinter", cups));
    // With the scheduler down no queue can be listed, so none is named and the answer is true.
    // Callers cannot tell this from a backend known to be free.
    EXPECT_TRUE(RimuoviMonitorFax(cups));
    // An empty devices makes "lpstat -v" exit with 1, so its exit code alone must not be taken for
    // a scheduler that is down.
    cups.schedulerRunning = true;
    cups.devices = "";
    ASSERT_TRUE(LeggiCodeStampa(cups)); // no queue at all is an empty list, not a silent scheduler
    EXPECT_TRUE(LeggiCodeStampa(cups)->empty());
}

TEST(FaxPrinterQueues, DeleteAndAdd)
{
    ScriptedCups cups;
    // An empty name is refused before any command is started.
    EXPECT_FALSE(EliminaStampante("", cups));
    EXPECT_TRUE(cups.calls.empty());
    EXPECT_TRUE(EliminaStampante("BXFaxPrinter", cups));
    EXPECT_EQ(cups.calls.back(), (Argv{"lpadmin", "-x", "BXFaxPrinter"}));
    cups.lpadminExit = 1;
    EXPECT_FALSE(EliminaStampante("BXFaxPrinter", cups));

    cups.lpadminErrors = "lpadmin: The printer or class does not exist.\r\n";
    // Starts with stale text to show that the call replaces it on failure and clears it on
    // success.
    AnsiString error = "vecchio";
    EXPECT_EQ(AggiungiStampante("BXFaxPrinter", "/x.ppd", error, cups), -2);
    // The line ending, here CR LF, is cut from lpadmin's error text.
    EXPECT_EQ(error, "lpadmin: The printer or class does not exist.");
    cups.lpadminExit = 0;
    EXPECT_EQ(AggiungiStampante("BXFaxPrinter", "/x.ppd", error, cups), 0);
    EXPECT_EQ(error, "");
}

TEST(SetupMessage, LinesInUtf8WithTheCaption)
{
    SetupMessages messages;
    EXPECT_EQ(MessaggioSetup("Prima riga\r\nSeconda è qui"), 1);
    MessaggioSetup("Testo", "ERRORE", MB_SETUP_ERROR);
    // The first call gives no caption and gets "Orvanto". CR LF becomes a plain line feed, each
    // message ends with one, and è, the Windows-1252 byte E8, comes out as C3 A8.
    EXPECT_EQ(messages.text, "Orvanto: Prima riga\nSeconda \xC3\xA8 qui\nERRORE: Testo\n");
}

TEST(SetupFolder, ExePathElseThePackagesFolder)
{
    orv::test::TempHome home;
    AnsiString folder;
    LeggiCartellaInstallazione(folder);
    // Nothing is stored in the fresh home yet, so this is the default folder.
    EXPECT_EQ(folder, "/usr/lib/orvanto");
    KeyStore machine(KeyStore::Root::Machine);
    ASSERT_TRUE(machine.WriteString("Software\\Brennix Software\\Orvanto", "ExePath", "/opt/orvanto"));
    // The stored value takes effect at once, so the lookup cannot rest on the result of the first
    // call.
    LeggiCartellaInstallazione(folder);
    EXPECT_EQ(folder, "/opt/orvanto");
}

TEST(SetupCommandLine, WordsQuotedOnlyWhereAShellWouldSplitThem)
{
    // Inside single quotes an apostrophe cannot be escaped, so the word is closed, \' is added and
    // the quotes reopen: /a b/it's.ppd becomes '/a b/it'\''s.ppd'. The word x=y needs no quotes.
    EXPECT_EQ(commandLine({"lpadmin", "-p", "BXFaxPrinter", "-P", "/a b/it's.ppd", "-o", "x=y"}),
              "lpadmin -p BXFaxPrinter -P '/a b/it'\\''s.ppd' -o x=y");
}

} // namespace
