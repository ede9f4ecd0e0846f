/*
 * Tests the spooler service at three levels: its loop inside the test process, the built daemon as
 * a child process, and the systemd unit that starts it. The loop calls a pass function that sets
 * the next interval in milliseconds and returns whether to go on; it ends when Stop is called or a
 * pass returns false. The program tests stand in for the print service with a socket in a
 * temporary home and judge the daemon by its log, its standard error and its exit status.
 */
#include "OVSpoolerSrv.h"

#include "CupsStandIns.h"
#include "PdfTools.h"
#include "TempHome.h"
#include "Waits.h"
#include "SourcePath.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

static_assert(TOVSpoolerSrv::WaitStep <= 100ms, "a stop must end a wait within 100 ms");

class SpoolerLoop : public ::testing::Test {
protected:
    [[nodiscard]] orv::fax::TSpooler::Config config() const
    {
        orv::fax::TSpooler::Config c;
        c.SettingsFile = home.etc() / "OVSpooler.ini";
        c.LogFolder = home.root();
        c.ComputerName = "QUESTOPC";
        c.LogToStandardError = false;
        return c;
    }
    [[nodiscard]] std::string log() const
    {
        return orv::test::readFile(home.root() / orv::fax::SpoolerLogFileName);
    }

    // Must stay above `spooler`, whose initialiser calls config(), which reads the paths of
    // `home`; members are built in the order of declaration.
    orv::test::TempHome home;
    orv::fax::TSpooler spooler{config()};
};

// Runs the loop on a thread of its own for the test's life.
class LoopThread {
public:
    explicit LoopThread(TOVSpoolerSrv& service)
        : m_thread([this, &service] {
              m_result = service.ServiceExecute();
              // Set after the result, so a test that has seen done() reads the final value from
              // result().
              m_done = true;
          })
    {
    }
    // Waits for ServiceExecute to return, so the loop must have been told to stop by then.
    // Declaring this object after the service makes it go first, and the thread never outlives the
    // service it uses.
    ~LoopThread() { m_thread.join(); }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] bool result() const { return m_result; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_result{false};
    // Declared last, because the thread starts at once and writes to both flags above, which must
    // already exist.
    std::thread m_thread;
};

TEST_F(SpoolerLoop, StopEndsALongWait)
{
    TOVSpoolerSrv service(spooler, [](int& interval) {
        interval = 3600000;
        return true;
    });
    LoopThread loop(service);
    // Waits for the first pass to be counted, so that Stop meets a loop that has its hour's
    // interval.
    ASSERT_TRUE(orv::test::waitUntil([&] { return service.Passes() == 1; }));
    const auto asked = std::chrono::steady_clock::now();
    service.Stop();
    ASSERT_TRUE(orv::test::waitUntil([&] { return loop.done(); }));
    // The hour's wait was cut short: the loop looks at the flag every WaitStep.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, orv::test::patience());
    // A stop asked from outside gives true, unlike a pass that returns false, and it must not
    // start another pass.
    EXPECT_TRUE(loop.result());
    EXPECT_EQ(service.Passes(), 1);
}

TEST_F(SpoolerLoop, PassExceptionIsLoggedAndTheNextPassRuns)
{
    // Atomic because the loop's thread counts while the test's thread reads.
    std::atomic<int> calls{0};
    TOVSpoolerSrv service(spooler, [&](int& interval) {
        // Set before the throw, so the failed pass asks for no wait either and the next ones
        // follow quickly.
        interval = 0;
        if (++calls == 1)
            throw std::runtime_error("Connessione perduta durante la stampa");
        return true;
    });
    LoopThread loop(service);
    // The first call throws, so a third one shows that the loop kept going and not just that it
    // retried once.
    ASSERT_TRUE(orv::test::waitUntil([&] { return calls >= 3; }));
    service.Stop();
    ASSERT_TRUE(orv::test::waitUntil([&] { return loop.done(); }));
    EXPECT_TRUE(loop.result());
    // The leading bracket closes the prefix of a log line; with the newline at the end, the
    // exception's text must be the whole message.
    EXPECT_NE(log().find(") Connessione perduta durante la stampa\n"), std::string::npos) << log();
}

TEST_F(SpoolerLoop, PassThatSaysStopEndsTheLoop)
{
    TOVSpoolerSrv service(spooler, [](int& interval) {
        interval = 5000;
        return false;
    });
    // Called on the test's own thread, as the first pass ends the loop. The result is false, to
    // tell this end from a stop.
    EXPECT_FALSE(service.ServiceExecute());
    EXPECT_EQ(service.Passes(), 1);
}

// --- The program ----------------------------------------------------------------------------------

class SpoolerProgram : public SpoolerLoop {
protected:
    // Starts the daemon with this home's etc folder, a log folder of its own and the print service
    // at `cupsServer`.
    void start(QProcess& program, const std::string& cupsServer)
    {
        std::filesystem::create_directories(logs());
        orv::test::writeFile(home.etc() / "OVSpooler.ini", "[ParametriGenerali]\r\nIntervalloVerifica=5000\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without either display variable the daemon has to run with no screen, as it does under
        // systemd.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The CUPS library takes its server from this variable, so the daemon talks to the test's
        // socket and not to the machine's printers.
        env.insert(QStringLiteral("CUPS_SERVER"), QString::fromStdString(cupsServer));
        // The variable systemd sets for a unit with LogsDirectory; here it keeps the program's log
        // apart from the one of the loop tests.
        env.insert(QStringLiteral("LOGS_DIRECTORY"), QString::fromStdString(logs().string()));
        program.setProcessEnvironment(env);
        program.start(QString::fromStdString(orv::test::buildPath(OVSPOOLER_PROGRAM)), {});
        ASSERT_TRUE(program.waitForStarted(orv::test::patienceMs()));
    }
    [[nodiscard]] std::filesystem::path logs() const { return home.root() / "log"; }
    [[nodiscard]] std::string programLog() const
    {
        return orv::test::readFile(logs() / orv::fax::SpoolerLogFileName);
    }
};

TEST_F(SpoolerProgram, EndsOnSigtermWithStatusZero)
{
    // A print service that fails every request: each pass logs it and the daemon goes on.
    orv::test::IppStatusServer cups(home.root() / "cups.sock", 0x0500);
    QProcess program;
    start(program, cups.path());
    // The first log line shows that the daemon is past its start and has met the failing service;
    // only then is the signal sent.
    ASSERT_TRUE(orv::test::waitUntil([&] { return !programLog().empty(); })) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(orv::test::patienceMs()));
    // A process killed by an unhandled SIGTERM would report a crash exit, so this shows that the
    // daemon caught the signal and ended by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The log line is on standard error too, for the journal.
    const std::string err = program.readAllStandardError().toStdString();
    // Keeps the newline. Were there none, npos + 1 would wrap to 0 and the line be empty, which
    // the pattern below rejects.
    const std::string first = programLog().substr(0, programLog().find('\n') + 1);
    EXPECT_NE(err.find(first), std::string::npos) << err;
    // Day, month and four-digit year, a hyphen, the time, two blanks and the version in brackets.
    // The version is written out, so a new one must be entered here too.
    EXPECT_TRUE(std::regex_search(first, std::regex(R"(^\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d  \(Versione 1\.8\.3\) )")))
        << first;
}

// A print service that does not answer (stopped, restarting) fails a pass and the daemon waits for
// it; once it answers, with no queue at all, the daemon stops on purpose.
TEST_F(SpoolerProgram, WaitsForThePrintServiceAndStopsWhenItAnswersWithoutPrinters)
{
    // Only a path so far: nothing listens there until the server is created further down, which is
    // how the service seems to be stopped.
    const auto socket = home.root() / "cups.sock";
    QProcess program;
    start(program, socket.string());
    ASSERT_TRUE(orv::test::waitUntil([&] {
        return programLog().find("Il servizio di stampa non risponde") != std::string::npos;
    })) << programLog() << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    // The message of the final stop must not appear while the service is merely silent.
    EXPECT_EQ(programLog().find("impossibile continuare"), std::string::npos) << programLog();

    // The daemon is already running and finds this server at a later pass, without being
    // restarted.
    const orv::test::IppStatusServer cups(socket, 0x0000);
    ASSERT_TRUE(program.waitForFinished(orv::test::patienceMs())) << programLog();
    // The same status as in the unit's RestartPreventExitStatus, so systemd does not start the
    // daemon again when there is no printer to serve.
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_NE(programLog().find("Nessuna stampante installata nel sistema: impossibile continuare."), std::string::npos)
        << programLog();
}

TEST(SpoolerUnit, PassesSystemdVerification)
{
    if (!orv::test::onPath("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The unit as installed, its program at the built one.
    std::string unit = orv::test::readFile(orv::test::buildPath(OVSPOOLER_UNIT));
    ASSERT_FALSE(unit.empty());
    // Each entry ends in a newline, so a setting with anything after the expected value does not
    // match.
    for (const char* line : {"Description=Spooler coda fax\n", "User=ovspooler\n", "Group=orvanto\n", "Restart=on-failure\n",
                             "RestartPreventExitStatus=1\n",
                             "Environment=QT_QPA_PLATFORM=offscreen\n", "LogsDirectory=orvanto\n",
                             "NoNewPrivileges=yes\n", "ProtectSystem=strict\n", "ProtectHome=yes\n", "PrivateTmp=yes\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    // The verification also checks that the program exists, and the installed path need not be
    // there on a machine that only builds.
    unit = std::regex_replace(unit, std::regex("ExecStart=[^\n]*"), "ExecStart=" + orv::test::buildPath(OVSPOOLER_PROGRAM));
    orv::test::TempHome home;
    // The tool puts the unit's file name before its remarks, and the last check searches for this
    // very name.
    const auto file = home.root() / "OVSpoolerSrv.service";
    orv::test::writeFile(file, unit);
    QProcess verify;
    verify.start(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QString::fromStdString(file.string())});
    ASSERT_TRUE(verify.waitForFinished(orv::test::patienceMs()));
    const std::string out = verify.readAllStandardError().toStdString() + verify.readAllStandardOutput().toStdString();
    // Without a running systemd (a container) the tool cannot load units at all.
    if (out.find("System has not been booted with systemd") != std::string::npos ||
        out.find("Failed to initialize manager") != std::string::npos)
        GTEST_SKIP() << out;
    EXPECT_EQ(verify.exitCode(), 0) << out;
    // The tool can remark on a unit and still exit with 0, so its output must not mention the unit
    // either.
    EXPECT_EQ(out.find("OVSpoolerSrv.service:"), std::string::npos) << out;
}

} // namespace
