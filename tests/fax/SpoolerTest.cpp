/*
 * Checks the spooler that takes rows from the fax queue table and prints them. The first half
 * needs only a temporary home: settings, log lines, computer and lock names. The second half
 * queues rows in a test database, calls ElaboraCodaFax once for each pass, and compares three
 * things: the stored state of the rows, the jobs caught by the fake queues, and the log. Settings
 * are read again in every pass, so a test can change them between passes. One spooler object
 * serves all the passes of a test, since it remembers which troubles it has already logged.
 */
#include "Spooler.h"

#include "CupsStandIns.h"
#include "FakePrintQueues.h"
#include "FaxJobPrint.h"
#include "FileModes.h"
#include "MySqlLayer.h"
#include "ScopedClock.h"
#include "SourcePath.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextChars.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orv::fax;

// Counts how often `needle` stands in `text`.
std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    // The search resumes one character further on, so overlapping finds count too: "aa" stands
    // twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// --- Settings, log and names ----------------------------------------------------------------------

class SpoolerFiles : public ::testing::Test {
protected:
    // Builds a new spooler at each call, with nothing remembered from an earlier one. The settings
    // file need not exist yet, as it is read later.
    [[nodiscard]] TSpooler spooler() const
    {
        TSpooler::Config config;
        config.SettingsFile = home.etc() / "OVSpooler.ini";
        config.LogFolder = home.root();
        config.ComputerName = "questopc";
        config.LogToStandardError = false;
        // A fixed time lets the log test compare whole lines.
        config.Clock = [] { return orv::test::dateTimeAt(2026, 12, 16, 4, 5, 6); };
        return TSpooler(config);
    }
    // Replaces the whole file and adds the section header, so each call must give every key the
    // test depends on.
    void writeSettings(const std::string& lines) const
    {
        orv::test::writeFile(home.etc() / "OVSpooler.ini", "[ParametriGenerali]\r\n" + lines);
    }
    [[nodiscard]] std::string log() const { return orv::test::readFile(home.root() / SpoolerLogFileName); }

    orv::test::TempHome home;
};

struct IntervalCase {
    const char* name;
    const char* lines;
    int interval;
};

// Gives the settings tests their parameter without repeating the fixture: each case writes its own
// line and reads it back.
class SpoolerIntervals : public SpoolerFiles, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(SpoolerIntervals, FollowTheSettingsRules)
{
    writeSettings(GetParam().lines);
    TSpooler s = spooler();
    TSpoolerSettings settings;
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_EQ(settings.IntervalloVerifica, GetParam().interval);
}

// The limit is exactly 5000: 4999 is not raised to it but replaced by 30000, like text or a
// negative number. Too long a wait is cut to a day, 24 * 60 * 60 * 1000 = 86400000 milliseconds.
INSTANTIATE_TEST_SUITE_P(Settings, SpoolerIntervals, ::testing::Values(
    IntervalCase{"missing", "", 30000},
    IntervalCase{"below_five_seconds", "IntervalloVerifica=4000\r\n", 30000},
    IntervalCase{"at_the_limit", "IntervalloVerifica=4999\r\n", 30000},
    IntervalCase{"five_seconds", "IntervalloVerifica=5000\r\n", 5000},
    IntervalCase{"not_a_number", "IntervalloVerifica=spesso\r\n", 30000},
    IntervalCase{"negative", "IntervalloVerifica=-10000\r\n", 30000},
    IntervalCase{"over_a_day", "IntervalloVerifica=2000000000\r\n", 86400000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolerFiles, SettingsGiveTheDatabaseAndTheDefaultPrinter)
{
    writeSettings("ServerHost=db.ufficio\r\nOrvantoNomeDB=Archivio\r\nOrvantoSocketPort=47999\r\n"
                  "NomeStampante=Sala\r\nNumCopie=3\r\nOrientHorz=S\r\nFronteRetro=1\r\n");
    TSpooler s = spooler();
    TSpoolerSettings settings;
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_EQ(settings.ServerHost, "db.ufficio");
    EXPECT_EQ(settings.OrvantoNomeDB, "Archivio");
    EXPECT_EQ(settings.OrvantoSocketPort, 47999);
    EXPECT_EQ(settings.Stampante.NomeStampante, "Sala");
    EXPECT_EQ(settings.Stampante.NumCopie, 3);
    EXPECT_TRUE(settings.Stampante.OrientHorz);
    EXPECT_EQ(settings.Stampante.FronteRetro, 1);
}

// The commented settings file that the spooler package installs: as shipped every value is the
// default; each example line made active is read as its comment says.
TEST_F(SpoolerFiles, PackagedExampleNamesTheSectionAndEveryKey)
{
    const std::string example =
        orv::test::readFile(orv::test::sourcePath("packaging/orvanto-spooler/OVSpooler.ini"));
    // A missing settings file also reads as defaults, so without this check the comparisons that
    // follow could pass with no example at all.
    ASSERT_FALSE(example.empty());
    orv::test::writeFile(home.etc() / "OVSpooler.ini", example);
    TSpooler s = spooler();
    TSpoolerSettings settings;
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_EQ(settings.ServerHost, "");
    EXPECT_EQ(settings.Stampante, TParamsStampante{});

    // Every commented "Key=value" line made active.
    std::string active;
    std::size_t keys = 0;
    for (std::size_t at = 0; at < example.size();) {
        // A last line without a line end gives npos, which the minimum turns into the end of the
        // text; the loop then stops because the next start lies past it.
        const std::size_t end = std::min(example.find('\n', at), example.size());
        std::string line = example.substr(at, end - at);
        // Only ";Key=value" is made active: a letter right after the semicolon and no blank before
        // the equals sign. A sentence such as "; Name of the server" fails at its second
        // character. When there is no blank, find gives npos, which is greater than every
        // position. The cast is needed because isalpha is undefined for negative characters.
        if (line.size() > 1 && line[0] == ';' && std::isalpha(static_cast<unsigned char>(line[1])) &&
            line.find('=') != std::string::npos && line.find(' ') > line.find('=')) {
            line.erase(0, 1);
            ++keys;
        }
        active += line + "\n";
        at = end + 1;
    }
    orv::test::writeFile(home.etc() / "OVSpooler.ini", active);
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    // As many as the values compared below, so a key added to the packaged file without a check
    // here fails the test.
    EXPECT_EQ(keys, 11u);
    EXPECT_EQ(settings.ServerHost, "192.168.1.10");
    EXPECT_EQ(settings.OrvantoNomeDB, "Orvanto");
    EXPECT_EQ(settings.OrvantoSocketPort, 47110);
    EXPECT_EQ(settings.IntervalloVerifica, 30000);
    EXPECT_EQ(settings.TimeOutConnectCli, 20000);
    EXPECT_EQ(settings.Stampante.NomeStampante, "Ufficio");
    EXPECT_EQ(settings.Stampante.NumCopie, 1);
    EXPECT_FALSE(settings.Stampante.OrientHorz);
    EXPECT_EQ(settings.Stampante.FormatoFoglio, "iso_a4_210x297mm");
    EXPECT_EQ(settings.Stampante.Alimentazione, "tray-1");
    EXPECT_EQ(settings.Stampante.FronteRetro, 0);
}

TEST_F(SpoolerFiles, ShortConnectionTimeOutKeepsThePreviousOne)
{
    TSpooler s = spooler();
    // The same object goes through all three reads. 8000 is taken, then 3000 and a word are
    // refused and leave 8000 in place; with a new object each time, keeping the old value would
    // look the same as going back to the default.
    TSpoolerSettings settings;
    writeSettings("TimeOutConnectCli=8000\r\n");
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_EQ(settings.TimeOutConnectCli, 8000);
    writeSettings("TimeOutConnectCli=3000\r\n");
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_EQ(settings.TimeOutConnectCli, 8000);
    writeSettings("TimeOutConnectCli=niente\r\n");
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_EQ(settings.TimeOutConnectCli, 8000);
}

TEST_F(SpoolerFiles, MissingSettingsGiveDefaults)
{
    TSpooler s = spooler();
    TSpoolerSettings settings;
    // A value left from an earlier read must not survive when the file is missing. That is no
    // error either: the read succeeds and nothing is logged.
    settings.ServerHost = "resto";
    ASSERT_TRUE(s.LeggiParametriSpooler(settings));
    EXPECT_TRUE(settings.ServerHost.empty());
    EXPECT_EQ(settings.OrvantoNomeDB, "Orvanto");
    EXPECT_EQ(settings.TimeOutConnectCli, 20000);
    EXPECT_TRUE(log().empty());
}

TEST_F(SpoolerFiles, RefusedSettingsFileSkipsThePass)
{
    // Two files that cannot be accepted: a folder in place of the file, and one of more than
    // 1100000 characters. The folder of the first round has to be removed before the second can
    // write a file there.
    for (const bool folder : {true, false}) {
        std::filesystem::remove_all(home.etc() / "OVSpooler.ini");
        if (folder)
            std::filesystem::create_directories(home.etc() / "OVSpooler.ini");
        else
            orv::test::writeFile(home.etc() / "OVSpooler.ini", "[ParametriGenerali]\r\n" + std::string(1100000, ';'));
        TSpooler s = spooler();
        TSpoolerSettings settings;
        EXPECT_FALSE(s.LeggiParametriSpooler(settings));
        int interval = 0;
        // The pass answers true, meaning go on, and asks to be called again after the default
        // interval, so a corrected file is picked up without a restart.
        EXPECT_TRUE(s.ElaboraCodaFax(interval));
        EXPECT_EQ(interval, 30000);
    }
    // Two rounds with two reads each, one direct and one inside the pass, and each read logs the
    // file name once.
    EXPECT_EQ(occurrences(log(), "OVSpooler.ini"), 4u) << log();
}

TEST_F(SpoolerFiles, LogLineCarriesTimeVersionAndOneLine)
{
    TSpooler s = spooler();
    // The \r\n inside the message comes out as two dashes, so that one message stays on one line
    // of the log.
    s.ScriviLogErr("prima riga\r\nseconda riga");
    s.ScriviLogErr("Perché");
    EXPECT_EQ(log(), "16/12/2026 - 04:05:06  (Versione 1.8.3) prima riga--seconda riga\n"
                     "16/12/2026 - 04:05:06  (Versione 1.8.3) Perché\n");
}

TEST_F(SpoolerFiles, LogThatCannotBeOpenedDropsTheLine)
{
    TSpooler::Config config;
    // The folder does not exist and must not be created. Logging has to give up quietly, since it
    // is called where another failure is being handled.
    config.LogFolder = home.root() / "manca";
    config.LogToStandardError = false;
    TSpooler s(config);
    s.ScriviLogErr("persa");
    EXPECT_FALSE(std::filesystem::exists(home.root() / "manca"));
}

TEST_F(SpoolerFiles, ComputerNameFromMachineSettingsElseTheHostName)
{
    // With no machine.ini yet this is the host name, without its domain and in capitals. The name
    // set in the file then wins: it is trimmed, put in capitals and cut at 50 characters.
    const AnsiString host = SpoolerComputerName();
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find('.'), std::string::npos);
    EXPECT_EQ(host, orv::chars::upper1252(host));

    orv::test::writeFile(home.etc() / "machine.ini", "[Spooler]\r\nComputerName= ufficio-3 \r\n");
    EXPECT_EQ(SpoolerComputerName(), "UFFICIO-3");
    orv::test::writeFile(home.etc() / "machine.ini", "[Spooler]\r\nComputerName=" + std::string(70, 'x') + "\r\n");
    EXPECT_EQ(SpoolerComputerName(), std::string(50, 'X'));
    EXPECT_EQ(SpoolerFaxLockName("Orvanto", 42), "orvanto.codafax.Orvanto.42");
    // MySQL allows 64 characters for a lock name: 16 of prefix, 37 of database name, a dot and the
    // 10 digits of the largest number make exactly that. The database name is what gets shortened,
    // never the number, or two faxes could share a lock.
    EXPECT_EQ(SpoolerFaxLockName(std::string(64, 'd'), 2147483647),
              "orvanto.codafax." + std::string(37, 'd') + ".2147483647");
}

TEST_F(SpoolerFiles, InvalidPrinterIndexIsLogged)
{
    orv::test::ScopedFakePrinting printing;
    TSpooler s = spooler();
    s.setPrinters({"Ufficio"});
    // With one printer only index 0 is valid; 1 is the first past the end. Both wrong indexes are
    // refused with their number in the log.
    EXPECT_FALSE(s.SetPrinterIndex_NTService(1, {}));
    EXPECT_FALSE(s.SetPrinterIndex_NTService(-1, {}));
    // A queue that cannot tell what it offers cannot take the parameters.
    EXPECT_FALSE(s.SetPrinterIndex_NTService(0, {}));
    EXPECT_NE(log().find("Parametro non valido (1) in SetPrinterIndex_NTService."), std::string::npos) << log();
    EXPECT_NE(log().find("Parametro non valido (-1) in SetPrinterIndex_NTService."), std::string::npos);
    EXPECT_NE(log().find("Errore durante impostazione stampante: stampa non effettuata."), std::string::npos);
}

// --- Passes ---------------------------------------------------------------------------------------

// Fax rows: 1 a two-page document, 2 bytes that are no TIFF. Messages: 10 and 11 fax 1, 12 fax 2.
// Terminals: TERM0001 printed by this computer, TERM0002 by another, TERM'3 by this one.
class SpoolerPasses : public SpoolerFiles {
protected:
    // The database is made once for the suite and shared by its tests, as these rows do not
    // change. SpoolerStops inherits this function and gets a database of its own when its suite
    // starts.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        const auto fax = [](int id, const std::string& tiff) {
            s_db->exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (" + std::to_string(id) + ", '" + EscapeSqlText(tiff) + "')");
        };
        fax(1, orv::test::makeTiff({orv::test::normalPage(1), orv::test::normalPage(2)}));
        // Plain text in place of an image, for the tests where the pages of message 12 cannot be
        // read.
        fax(2, "questo non è un fax");
        for (const auto& [id, doc] : {std::pair{10, 1}, std::pair{11, 1}, std::pair{12, 2}})
            s_db->exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, MsgTo, DTCreato, DTRxTx, IDFax) VALUES (" +
                       std::to_string(id) + ", 'F', '0612345678', 'Studio Bianchi', '2026-12-01 10:15:00', "
                       "'2026-12-01 10:20:30', " + std::to_string(doc) + ")");
        // One name is in small letters and one in capitals, and both mean this computer. The
        // apostrophe in TERM'3 shows whether terminal names are escaped when they go into a query.
        s_db->exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('TERM0001', 'questopc'), "
                   "('TERM0002', 'ALTROPC'), ('TERM''3', 'QUESTOPC')");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        // The database outlives the test, so the queue and the version, which tests change, are
        // put back here. Whatever else a test adds to it must be removed by that test.
        s_db->exec("DELETE FROM CodaFax");
        s_db->exec("UPDATE Sistema SET VersioneDBSpooler = '1.8.3'");
        orv::test::writeMachineAccount(home, s_db->settings());
        writeSettings("ServerHost=" + s_db->settings().host + "\r\nOrvantoNomeDB=" + s_db->name() + "\r\n");
        TPrinterCaps caps;
        caps.Papers = {{"iso_a4_210x297mm", a4Paper()}};
        caps.DefaultPaper = "iso_a4_210x297mm";
        // The order of the queues matters: where nothing names a printer, the first one other than
        // BXFaxPrinter is taken, here "Sala".
        printing.state->queues.clear();
        printing.addQueue("BXFaxPrinter", caps);
        printing.addQueue("Sala", caps);
        printing.addQueue("Ufficio", caps);
    }

    // Queues row `id` of message `idMsg`.
    static void queue(int id, int idMsg, char stato, char tipo, const std::string& terminal = "",
                      const std::string& params = "")
    {
        // A row starts unmarked and with 0 pages, which stored() shows as "- 0"; that value later
        // means the spooler did not touch it.
        s_db->exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, Tipo, NumPages, "
                   "ParamsStampante) VALUES (" + std::to_string(id) + ", " + std::to_string(idMsg) +
                   ", NOW(), '" + stato + "', ' ', '" + EscapeSqlText(terminal) + "', '" + tipo + "', 0, '" +
                   EscapeSqlText(params) + "')");
    }
    // "S" or "-" and the page count of row `id`, or "gone".
    static std::string stored(int id)
    {
        // A deleted row gives no result and becomes "gone", so a test can tell it from one still
        // waiting.
        const auto rows = s_db->column("SELECT CONCAT(IF(Stampato = 'S', 'S', '-'), ' ', NumPages) FROM CodaFax "
                                       "WHERE ID = " + std::to_string(id));
        return rows.empty() ? "gone" : rows[0].value_or("NULL");
    }
    // Runs one pass and returns whether the spooler wants to go on; the interval is handed out
    // only to a test that asks for it.
    bool pass(int* interval = nullptr)
    {
        int dummy = 0;
        return m_spooler.ElaboraCodaFax(interval != nullptr ? *interval : dummy);
    }
    std::vector<orv::test::PrintedJob>& jobs() { return printing.state->jobs; }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::ScopedFakePrinting printing;
    // Declared after the fake printing, so it is built later and destroyed earlier than the queues
    // it uses.
    TSpooler m_spooler = spooler();
};

TEST_F(SpoolerPasses, PrintsOnTheDefaultPrinterAndMarksTheRow)
{
    queue(1, 10, 'R', 'F');
    int interval = 0;
    EXPECT_TRUE(pass(&interval));
    EXPECT_EQ(interval, 30000);
    // Marked as printed, with the two pages of fax 1. The mark is what keeps the second pass from
    // printing it again.
    EXPECT_EQ(stored(1), "S 2");
    ASSERT_EQ(jobs().size(), 1u);
    // The first printer that is not the fax printer.
    EXPECT_EQ(jobs()[0].queue, "Sala");
    EXPECT_TRUE(log().empty()) << log();
    EXPECT_TRUE(pass());
    EXPECT_EQ(jobs().size(), 1u);
}

struct StopCase {
    const char* name;
    const char* text;
    bool goesOn;
};

// Each case spoils one condition and queues one good row, so what stops the printing is that
// condition alone.
class SpoolerStops : public SpoolerPasses, public ::testing::WithParamInterface<StopCase> {
protected:
    // The case name selects what is spoiled. A name without a branch here would arrange nothing,
    // and the row would simply print, so the names in the table and in this chain must agree.
    void arrange()
    {
        const std::string name = GetParam().name;
        queue(1, 10, 'R', 'F');
        if (name == "no_printer")
            printing.state->queues.clear();
        else if (name == "only_the_fax_printer")
            std::erase_if(printing.state->queues, [](const auto& q) { return q.first != "BXFaxPrinter"; });
        else if (name == "no_server_host")
            writeSettings("ServerHost= \r\n");
        else if (name == "other_version")
            s_db->exec("UPDATE Sistema SET VersioneDBSpooler = '1.7.0'");
        else if (name == "database_unreachable")
            writeSettings("ServerHost=" + s_db->settings().host + "\r\nOrvantoNomeDB=orvtest_inesistente\r\n");
        else if (name == "printing_system_fails")
            printing.state->lookupFailure = "Servizio di stampa non raggiungibile";
        else if (name == "print_service_down")
            printing.state->serviceDown = "Connessione rifiutata";
        else if (name == "machine_settings_unreadable") {
            orv::test::writeUnreadableFile(home.etc() / "machine.ini", "[Database]\r\nUser=OrvantoUser\r\n");
            modes.emplace();
        }
    }

    // A member and not a local of arrange(), because it has to last until the pass has run.
    std::optional<orv::test::ScopedFileModesBind> modes;
};

TEST_P(SpoolerStops, OrGoesOnAsTheCaseDemands)
{
    arrange();
    EXPECT_EQ(pass(), GetParam().goesOn);
    // Exactly one log line, and the row is neither marked nor deleted, so the fax can print once
    // the trouble is over.
    EXPECT_EQ(occurrences(log(), GetParam().text), 1u) << log();
    EXPECT_EQ(stored(1), "- 0");
    EXPECT_TRUE(jobs().empty());
}

// False ends the spooler: no printer, no usable printer, or a database of another version. The
// rest answer true, as a server, a service or a file may be back by the next pass.
INSTANTIATE_TEST_SUITE_P(Failures, SpoolerStops, ::testing::Values(
    StopCase{"no_printer", "Nessuna stampante installata nel sistema: impossibile continuare.", false},
    StopCase{"only_the_fax_printer", "Nessuna stampante utilizzabile installata nel sistema: impossibile continuare.", false},
    StopCase{"no_server_host", "Nessun indirizzo TCP/IP del server specificato.", true},
    StopCase{"other_version", "Versione del database lato spooler (1.7.0) differente da quella prevista (1.8.3): "
                              "impossibile continuare.", false},
    StopCase{"database_unreachable", "orvtest_inesistente", true},
    StopCase{"printing_system_fails", "Servizio di stampa non raggiungibile", true},
    // Stopped or restarting: the next pass asks again; only a service that answers stops it.
    StopCase{"print_service_down", "Il servizio di stampa non risponde: Connessione rifiutata", true},
    StopCase{"machine_settings_unreadable", "deve far parte del gruppo \"orvanto\"", true}),
    [](const auto& info) { return std::string(info.param.name); });

// CUPS stopped: its socket refuses, then is gone. The log says so once, with the connection's own
// error rather than a stale one, and once when the service answers again; passes in between add
// nothing, and the queue waits.
TEST_F(SpoolerPasses, APrintServiceOutageIsLoggedOnceWithItsCauseAndItsEnd)
{
    queue(1, 10, 'R', 'F');
    const auto socket = home.root() / "cups.sock";
    const std::string down = "Il servizio di stampa non risponde (" + socket.string() + "): ";
    {
        const orv::test::ScopedCupsServer server(socket.string());
        // The real CUPS queues take the place of the fake ones, which are kept in this variable
        // and must be put back before the later passes, as those count on printing.state.
        auto fake = setPrintQueues(makeCupsPrintQueues());
        {
            // The socket file exists but nobody accepts connections, which gives "Connection
            // refused" for three passes. It goes away with this scope, so the pass after it meets
            // another error.
            const orv::test::LocalSocket refusing(socket, false);
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(pass());
        }
        EXPECT_TRUE(pass()); // the socket is gone now
        setPrintQueues(std::move(fake));
    }
    EXPECT_EQ(occurrences(log(), down + "Connection refused"), 1u) << log();
    // Counts without the cause: the change from a refused connection to a missing socket is the
    // same outage and adds no line.
    EXPECT_EQ(occurrences(log(), "Il servizio di stampa non risponde"), 1u) << log();
    EXPECT_EQ(log().find("Bad file descriptor"), std::string::npos) << log();
    EXPECT_EQ(stored(1), "- 0");

    // The first pass after the outage logs the recovery and prints the waiting row; the second
    // must add nothing.
    EXPECT_TRUE(pass());
    EXPECT_TRUE(pass());
    EXPECT_EQ(occurrences(log(), "Il servizio di stampa risponde di nuovo."), 1u) << log();
    EXPECT_EQ(stored(1), "S 2");

    // A second outage is a new one.
    printing.state->serviceDown = "No such file or directory";
    EXPECT_TRUE(pass());
    EXPECT_TRUE(pass());
    EXPECT_EQ(occurrences(log(), "Il servizio di stampa non risponde"), 2u) << log();
}

TEST_F(SpoolerPasses, RowPrinterGoneGivesTheDefault)
{
    writeSettings("ServerHost=" + s_db->settings().host + "\r\nOrvantoNomeDB=" + s_db->name() +
                  "\r\nNomeStampante=ufficio\r\nNumCopie=4\r\n");
    // The missing printer discards all the parameters of the row, not just the name: it prints
    // with the 4 copies of the default "ufficio" and not with its own 2. The second row keeps its
    // 2 copies, and "SALA" finds "Sala" whatever the case.
    queue(1, 10, 'R', 'F', "", "NomeStampante=Sparita\r\nNumCopie=2\r\n");
    queue(2, 11, 'R', 'F', "", "NomeStampante=SALA\r\nNumCopie=2\r\n");
    EXPECT_TRUE(pass());
    ASSERT_EQ(jobs().size(), 2u);
    EXPECT_EQ(jobs()[0].queue, "Ufficio");
    EXPECT_EQ(jobs()[0].options.Copies, 4);
    EXPECT_EQ(jobs()[1].queue, "Sala");
    EXPECT_EQ(jobs()[1].options.Copies, 2);
    EXPECT_EQ(stored(1), "S 2");
    EXPECT_EQ(stored(2), "S 2");
}

TEST_F(SpoolerPasses, TwoRowsOnOnePrinterKeepTheirOwnCopies)
{
    queue(1, 10, 'R', 'F', "TERM0001", "NomeStampante=Sala\r\nNumCopie=3\r\n");
    queue(2, 11, 'R', 'F', "TERM'3", "NomeStampante=Sala\r\nNumCopie=1\r\nOrientHorz=S\r\n");
    // A report, for the message whose fax cannot be read: it prints all the same, because it does
    // not need the pages. The copies 3, 1 and 2 show that no row inherits the setting of the one
    // before it on the same printer.
    queue(3, 12, 'S', 'R', "TERM0001", "NomeStampante=Sala\r\nNumCopie=2\r\n");
    EXPECT_TRUE(pass());
    ASSERT_EQ(jobs().size(), 3u);
    EXPECT_EQ(jobs()[0].options.Copies, 3);
    EXPECT_EQ(jobs()[1].options.Copies, 1);
    EXPECT_EQ(jobs()[2].options.Copies, 2);
    EXPECT_EQ(jobs()[2].title, "OrvantoRapportoFax");
    for (const auto& job : jobs())
        EXPECT_EQ(job.queue, "Sala");
}

TEST_F(SpoolerPasses, AnotherComputersTerminalIsLeftAlone)
{
    queue(1, 10, 'R', 'F', "TERM0002");
    EXPECT_TRUE(pass());
    // The row belongs to the other computer's spooler, so leaving it is no failure and nothing is
    // logged.
    EXPECT_EQ(stored(1), "- 0");
    EXPECT_TRUE(jobs().empty());
    EXPECT_TRUE(log().empty()) << log();
}

TEST_F(SpoolerPasses, TwoSpoolerRowsForOneTerminalNameNoComputer)
{
    // With two different computers for one terminal the row cannot be assigned, so it is treated
    // like one without a terminal and this spooler prints it.
    s_db->exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('TERMDOPP', 'ALTROPC'), "
               "('TERMDOPP', 'TERZOPC')");
    queue(1, 10, 'R', 'F', "TERMDOPP");
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "S 2");
    // SetUp does not clean this table, so the rows would otherwise stay for the tests that follow.
    s_db->exec("DELETE FROM CodTermSpooler WHERE CodTerminale = 'TERMDOPP'");
}

// Whether the row names a terminal or not: one spooler at a time prints a fax.
TEST_F(SpoolerPasses, RowWaitsWhileAnotherSpoolerHoldsTheLockOfItsFax)
{
    queue(1, 10, 'R', 'F');
    queue(2, 11, 'R', 'F', "TERM0001");
    // Named locks in MySQL belong to a connection, so a second one plays the other spooler. The
    // lock carries the message number, 10 or 11, not the row number, and a wait of 0 makes
    // GET_LOCK answer at once.
    const auto other = orv::test::connectClient(*s_db);
    const auto lock = [&](int msg) { return "'orvanto.codafax." + s_db->name() + "." + std::to_string(msg) + "'"; };
    for (const int msg : {10, 11})
        EXPECT_EQ(LookupInteger(other.get(), "SELECT GET_LOCK(" + lock(msg) + ", 0) AS L", "L"), 1);
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "- 0");
    EXPECT_EQ(stored(2), "- 0");
    EXPECT_TRUE(jobs().empty());
    for (const int msg : {10, 11})
        (void)BXMySQLQuery(other.get(), "SELECT RELEASE_LOCK(" + lock(msg) + ")", KeepResult::Yes);
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "S 2");
    EXPECT_EQ(stored(2), "S 2");
    EXPECT_EQ(jobs().size(), 2u);
    // Released after printing: another spooler can take them again.
    for (const int msg : {10, 11})
        EXPECT_EQ(LookupInteger(other.get(), "SELECT GET_LOCK(" + lock(msg) + ", 0) AS L", "L"), 1);
}

// Printing marks every row of the fax queued by then; a row queued afterwards (a routing rule's
// print of a fax moved later) is a request of its own, printed once and not left in the queue.
TEST_F(SpoolerPasses, ARowQueuedAfterItsFaxPrintedIsPrintedOnce)
{
    queue(1, 10, 'R', 'F');
    // Same message and state as row 1, but another type and a terminal: one job covers both, and
    // this row is marked without printing.
    queue(2, 10, 'R', 'N', "TERM0001");
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "S 2");
    EXPECT_EQ(stored(2), "S 2");
    EXPECT_EQ(jobs().size(), 1u);

    // The marked rows of the same message must not count as an answer to this new one.
    queue(3, 10, 'R', 'F');
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(3), "S 2");
    EXPECT_EQ(jobs().size(), 2u);
    EXPECT_TRUE(pass());
    EXPECT_EQ(jobs().size(), 2u);
}

TEST_F(SpoolerPasses, VanishedMessageAndFailedJobAreDeleted)
{
    // There is no message 999, so the row could never print and is removed instead of being tried
    // at every pass. The same goes for row 2, the pages of a fax in state F.
    queue(1, 999, 'R', 'F');
    queue(2, 10, 'F', 'F');
    queue(3, 10, 'F', 'R');
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "gone");
    EXPECT_EQ(stored(2), "gone");
    // The report of the failed send still prints.
    EXPECT_EQ(stored(3), "S 2");
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].title, "OrvantoRapportoFax");
}

TEST_F(SpoolerPasses, UnavailablePagesStayQueuedAndAreLoggedOnce)
{
    queue(1, 12, 'R', 'F');
    EXPECT_TRUE(pass());
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "- 0");
    EXPECT_TRUE(jobs().empty());
    // Two passes meet the same unreadable fax, but the second one finds it already logged; the row
    // itself stays queued.
    EXPECT_EQ(occurrences(log(), faxPagesUnavailable), 1u) << log();
    EXPECT_NE(log().find("Lavoro 1 della coda fax (messaggio 12) non stampato"), std::string::npos) << log();
}

TEST_F(SpoolerPasses, RefusedJobIsLoggedAndPrintedAtALaterPass)
{
    queue(1, 10, 'R', 'F');
    queue(2, 11, 'R', 'R');
    printing.state->refusal = "Coda sospesa";
    EXPECT_TRUE(pass());
    EXPECT_TRUE(pass());
    // Two rows over two passes could give four lines, but two are expected: a repeated refusal is
    // not logged again.
    EXPECT_EQ(occurrences(log(), "Coda sospesa"), 2u) << log();
    EXPECT_EQ(stored(1), "- 0");
    EXPECT_EQ(stored(2), "- 0");
    // Once the queue accepts jobs, the rows print without being queued anew, because a refusal
    // left them unmarked.
    printing.state->refusal.reset();
    EXPECT_TRUE(pass());
    EXPECT_EQ(stored(1), "S 2");
    EXPECT_EQ(stored(2), "S 2");
}

TEST_F(SpoolerPasses, FaxQueuedForTwoTerminalsPrintsOnceAndMarksBoth)
{
    queue(1, 10, 'R', 'F', "TERM0001");
    // Alone, this row would wait for the other computer. Here the job printed for row 1 answers it
    // as well, so it is marked and the other spooler will not print the fax a second time.
    queue(2, 10, 'R', 'F', "TERM0002");
    queue(3, 10, 'R', 'N', "TERM'3");
    // Another state of the same message is another job.
    queue(4, 10, 'S', 'F', "TERM0002");
    EXPECT_TRUE(pass());
    EXPECT_EQ(jobs().size(), 1u);
    EXPECT_EQ(stored(1), "S 2");
    EXPECT_EQ(stored(2), "S 2");
    EXPECT_EQ(stored(3), "S 2");
    EXPECT_EQ(stored(4), "- 0");
}

} // namespace
