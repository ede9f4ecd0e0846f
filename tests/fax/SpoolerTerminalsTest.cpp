// Spoolers of several workstations on one queue at the same moment, each a process of its own.
#include "Spooler.h"

#include "FakePrintQueues.h"
#include "TempHome.h"
#include "TestClient.h"
#include "Terminals.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace orv::fax;

// Faxes queued twice: odd ones by two rows that name no terminal, even ones for two terminals of
// two workstations. Three workstations run a spooler.
constexpr int queuedFaxes = 24;
// A fax that one spooler had to leave in the first pass because another was busy with it comes up
// again in the second. The second pass also shows that rows already printed are not printed again.
constexpr int spoolerPasses = 2;
// Looked up by the index of the terminal process, so there must be as many names as routines
// started below. PCTRE has no terminal of its own.
const char* const spoolerComputers[] = {"PCUNO", "PCDUE", "PCTRE"};

void fillTwiceQueuedFaxes(orv::test::TestDatabase& db)
{
    // The image is binary and has to be escaped to stand in the SQL text. The computer names
    // differ in case from those the spoolers use, which must not matter.
    db.exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (1, '" +
            EscapeSqlText(orv::test::makeTiff({orv::test::normalPage(1)})) + "');"
            "INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('TERMUNO', 'pcuno'), ('TERMDUE', 'PCDUE');"
            "UPDATE Sistema SET VersioneDBSpooler = '1.8.3';"
            "CREATE TABLE SpoolerJobs (Computer VARCHAR(20) NOT NULL, Jobs INT NOT NULL) ENGINE=InnoDB");
    // Fax n gets rows 2n and 2n + 1: fax 3 has rows 6 and 7 without a terminal, fax 4 has rows 8
    // for TERMUNO and 9 for TERMDUE. The messages all share the one stored image.
    for (int fax = 1; fax <= queuedFaxes; ++fax) {
        const std::string id = std::to_string(fax);
        const bool terminals = fax % 2 == 0;
        db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, MsgTo, DTCreato, DTRxTx, IDFax, RecvdSent) VALUES (" + id +
                ", 'F', '0612345678', 'Studio Bianchi', '2026-12-01 10:15:00', '2026-12-01 10:20:30', 1, 'R');"
                "INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, Tipo, NumPages, ParamsStampante) "
                "VALUES (" + std::to_string(2 * fax) + ", " + id + ", NOW(), 'R', ' ', '" + (terminals ? "TERMUNO" : "") +
                "', 'F', 0, ''), (" + std::to_string(2 * fax + 1) + ", " + id + ", NOW(), 'R', ' ', '" +
                (terminals ? "TERMDUE" : "") + "', 'F', 0, '')");
    }
}

// One workstation's spooler: a few passes over the queue, begun together with the others'.
ORV_TERMINAL_ROUTINE(SpoolerOfWorkstation)
{
    const orv::test::TempHome home;
    const orv::test::DbSettings settings = orv::test::DbSettings::fromEnvironment();
    orv::test::writeMachineAccount(home, settings);
    orv::test::writeFile(home.etc() / "OVSpooler.ini", "[ParametriGenerali]\r\nServerHost=" + settings.host +
                                                           "\r\nOrvantoNomeDB=" + terminal.database() + "\r\n");
    orv::test::ScopedFakePrinting printing;
    TPrinterCaps caps;
    caps.Papers = {{"iso_a4_210x297mm", a4Paper()}};
    caps.DefaultPaper = "iso_a4_210x297mm";
    // Leaves "Sala" as the only queue, with known paper, so that each spooler has one printer able
    // to take the job parameters.
    printing.state->queues.clear();
    printing.addQueue("Sala", caps);

    const std::string computer = spoolerComputers[terminal.index()];
    TSpooler::Config config;
    config.SettingsFile = home.etc() / "OVSpooler.ini";
    config.LogFolder = home.root();
    config.ComputerName = computer;
    TSpooler spooler(config);
    for (int pass = 0; pass < spoolerPasses; ++pass) {
        terminal.step();
        int interval = 0;
        if (!spooler.ElaboraCodaFax(interval))
            throw std::runtime_error("the spooler stopped");
    }
    // Losing a fax to another spooler is normal and must not be logged, so a single line here is a
    // failure.
    const std::string log = orv::test::readFile(spooler.logFile());
    if (!log.empty())
        throw std::runtime_error("the spooler logged: " + log);
    // The fake jobs exist only in this process; the shared table carries their number to the test.
    const auto conn = orv::test::connectTerminal(terminal);
    BXMySQLQuery(conn.get(), "INSERT INTO SpoolerJobs (Computer, Jobs) VALUES (" + sqlText(computer) + ", " +
                                 sqlInt(static_cast<int>(printing.state->jobs.size())) + ")");
}

TEST(SpoolerTerminals, FaxQueuedTwiceIsPrintedOnceBySpoolersAtOnce)
{
    orv::test::TestDatabase db;
    fillTwiceQueuedFaxes(db);

    orv::test::expectTerminalsClean(orv::test::runTerminals(db, {"SpoolerOfWorkstation", "SpoolerOfWorkstation", "SpoolerOfWorkstation"}));

    // 48 rows must all be marked while the jobs add up to 24. A higher sum means a fax printed
    // twice, a lower one a fax marked without printing. How the jobs divide among the computers
    // depends on timing and is only shown on failure.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CodaFax WHERE Stampato <> 'S'"), "0");
    EXPECT_EQ(db.scalar("SELECT SUM(Jobs) FROM SpoolerJobs"), std::to_string(queuedFaxes))
        << "jobs by computer: " << db.scalar("SELECT GROUP_CONCAT(Computer, '=', Jobs) FROM SpoolerJobs");
}

} // namespace
