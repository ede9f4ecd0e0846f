/*
 * Runs the simulator as a separate process and checks it from outside: its options, exit codes,
 * standard input commands and answers over TCP. The fixture starts it on a free port, reads that
 * port from the first line it prints and writes it into the global ParametriLocali, where the
 * client calls look for the server. A test that talks to the server must therefore call start()
 * before anything else, and TearDown() puts the global back and kills the process. Tests of
 * options and of failing starts launch their own short-lived process instead and wait for it to
 * finish.
 */
#include "LocalSettings.h"
#include "ServerConnection.h"
#include "ServerFrames.h"
#include "ServerRecords.h"
#include "ServerRequests.h"

#include "Waits.h"
#include "SourcePath.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString arg(const char* text)
{
    return QString::fromLatin1(text);
}

// The one-shot connections wait for the program as long as a slow machine needs.
orv::srv::Timeouts patientTimeouts()
{
    // Starting from the values in force changes the connect limit alone; the others stay as they
    // are.
    orv::srv::Timeouts t = orv::srv::timeouts();
    t.connect = orv::test::patienceMs();
    return t;
}

// The stand-in program on a free port, as scripts/run.sh starts it.
class Program : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so the number is known only from the program's
    // first output line. A failed ASSERT leaves this method but not the test that called it.
    void start(const QStringList& extra)
    {
        process.start(QString::fromStdString(orv::test::buildPath(ORVSRV_SIM_PROGRAM)), QStringList{arg("--port"), arg("0"), arg("--db-name"), arg("")} + extra);
        ASSERT_TRUE(process.waitForStarted(orv::test::patienceMs()));
        ASSERT_TRUE(process.waitForReadyRead(orv::test::patienceMs()));
        const std::string line = process.readLine().toStdString();
        const auto colon = line.rfind(':', line.find(','));
        ASSERT_NE(colon, std::string::npos) << line;
        // The copy must be taken before the two assignments below, since TearDown() writes it back
        // for the tests that follow in the same process.
        saved = ParametriLocali;
        ParametriLocali.MsgServerAddr = "127.0.0.1";
        ParametriLocali.ServerSocketPort = std::stoi(line.substr(colon + 1));
    }
    void TearDown() override
    {
        ParametriLocali = saved;
        process.kill();
        process.waitForFinished(orv::test::patienceMs());
    }

    // Writes a line to the program's standard input and waits for `expected` on `channel`.
    std::string command(const char* line, QProcess::ProcessChannel channel, const std::string& expected)
    {
        // QProcess only queues the bytes here; with no event loop running, the waits in the loop
        // below are what send them.
        process.write(line);
        process.setReadChannel(channel);
        std::string seen;
        // At most 300 waits of 100 ms, so about 30 seconds. Output is gathered in `seen` because
        // the expected words may arrive split over two reads. When time runs out the text so far
        // is returned, so the caller has to search it again to tell success from failure.
        for (int i = 0; i < 300 && seen.find(expected) == std::string::npos; ++i) {
            process.waitForReadyRead(100);
            seen += process.readAll().toStdString();
        }
        return seen;
    }

    QProcess process;
    TParametriLocali saved;
    // Lives as long as the fixture, so the longer connect limit is already set when a test body
    // begins.
    orv::srv::ScopedTimeouts waits{patientTimeouts()};
};

TEST_F(Program, HelpListsTheOptions)
{
    // A process of its own, since --help prints and exits; the fixture's `process` is not started
    // in this test.
    QProcess help;
    help.start(QString::fromStdString(orv::test::buildPath(ORVSRV_SIM_PROGRAM)), QStringList{arg("--help")});
    ASSERT_TRUE(help.waitForFinished(orv::test::patienceMs()));
    EXPECT_EQ(help.exitCode(), 0);
    const std::string text = help.readAllStandardOutput().toStdString();
    // The last entry is a standard input command, so the help has to cover those as well as the
    // options.
    for (const char* option : {"--port", "--db-name", "--db-password-file", "--reply", "push NAME"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST_F(Program, ScriptedReplyAndPushFromStandardInput)
{
    // The scripted reply has the form NAME=err:TEXT. OVKill must then return false and hand back
    // the text after "err:" unchanged.
    start({arg("--reply"), arg("OV_KILL=err:Fermo per manutenzione")});
    AnsiString text;
    EXPECT_FALSE(OVKill(text));
    EXPECT_EQ(text, "Fermo per manutenzione");

    // Keeps a copy of each pushed message. It is declared before `connection`, so it is destroyed
    // after it and the pointer given to setPushHandler stays valid for the connection's whole
    // life.
    struct Seen : IServerPushHandler {
        std::vector<TSrvMessage> messages;
        void HandleServerPush(const TSrvMessage& m) override { messages.push_back(m); }
    } seen;
    TSrvConnection connection;
    connection.setPushHandler(&seen);
    AnsiString error;
    ASSERT_TRUE(SrvConnectMain(orv::test::patienceMs(), connection, error)) << error;
    // The program may not have accepted the connection yet, and a push before that reaches nobody:
    // push again now and then until one arrives.
    QElapsedTimer sincePush;
    ASSERT_TRUE(orv::test::waitUntil([&] {
        // The timer is invalid until its first start, so the first round pushes at once and later
        // ones at least 50 ms apart. Several copies may arrive, which is why the checks below look
        // at the first message and not at the count.
        if (!sincePush.isValid() || sincePush.elapsed() >= 50) {
            // After the name come the two numbers, here 12 and 1, and the rest of the line is the
            // payload with its spaces kept.
            process.write("push REFRESH 12 1 Avviso per tutti\n");
            sincePush.start();
        }
        return !seen.messages.empty();
    }));
    EXPECT_TRUE(seen.messages[0].header.is("REFRESH"));
    EXPECT_EQ(seen.messages[0].header.p1, 12);
    EXPECT_EQ(seen.messages[0].payload, "Avviso per tutti");
}

class BadOptions : public ::testing::TestWithParam<std::vector<const char*>> {};

// Needs no server: the program must stop by itself with exit code 2, which sets a bad command line
// apart from the code 1 of an unreachable database.
TEST_P(BadOptions, AreRefusedByName)
{
    QStringList args;
    for (const char* a : GetParam())
        args << arg(a);
    QProcess bad;
    bad.start(QString::fromStdString(orv::test::buildPath(ORVSRV_SIM_PROGRAM)), args);
    ASSERT_TRUE(bad.waitForFinished(orv::test::patienceMs()));
    EXPECT_EQ(bad.exitCode(), 2);
    const std::string text = bad.readAllStandardError().toStdString();
    EXPECT_NE(text.find("unknown option --"), std::string::npos) << text;
}

// The unknown option stands first, last and before valid ones, so its place must not matter.
// "--porta" also shows that a longer word beginning with "--port" is not taken for it.
INSTANTIATE_TEST_SUITE_P(Program, BadOptions,
                         ::testing::Values(std::vector<const char*>{"--porta", "1"},
                                           std::vector<const char*>{"--port", "0", "--verbose"},
                                           std::vector<const char*>{"--verbose", "--port", "0"}));

TEST_F(Program, SaysPlainlyWhenTheDatabaseCannotBeReached)
{
    QProcess noDb;
    // Port 1 on the loopback: nothing listens there.
    noDb.start(QString::fromStdString(orv::test::buildPath(ORVSRV_SIM_PROGRAM)), QStringList{arg("--port"), arg("0"), arg("--db-host"), arg("127.0.0.1"),
                                                    arg("--db-port"), arg("1"), arg("--db-name"), arg("Orvanto")});
    ASSERT_TRUE(noDb.waitForFinished(orv::test::patienceMs()));
    // The message must repeat the name, host and port given as options, so that a wrong setting
    // can be seen from the error alone.
    EXPECT_EQ(noDb.exitCode(), 1);
    const std::string text = noDb.readAllStandardError().toStdString();
    EXPECT_NE(text.find("cannot reach the database Orvanto on 127.0.0.1:1"), std::string::npos) << text;
}

TEST_F(Program, AnswersAnUnknownCommandWithAnError)
{
    start({});
    // A bare socket carries the request here, so the answer is checked as it comes off the wire.
    QTcpSocket socket;
    socket.connectToHost(QString::fromLatin1("127.0.0.1"), static_cast<quint16>(ParametriLocali.ServerSocketPort));
    ASSERT_TRUE(socket.waitForConnected(30000));
    const AnsiString wire = TSrvRequest("NONESISTE").toWire();
    socket.write(wire.data(), static_cast<qint64>(wire.size()));
    // Hands over exactly `count` bytes or fails. TCP may deliver an answer in pieces, so it waits
    // until enough are buffered, giving up when 30 seconds pass without new data or the connection
    // closes. The waiting also sends what socket.write() queued.
    const orv::srv::ReceiveExactly receive = [&socket](AnsiString& out, std::int32_t count) {
        while (socket.bytesAvailable() < count)
            if (!socket.waitForReadyRead(30000))
                return false;
        const QByteArray bytes = socket.read(count);
        out.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return true;
    };
    std::int32_t p1 = 0;
    AnsiString text;
    // An error answer makes the reader return false and leaves the server's sentence in `text`; a
    // broken connection would return false too, so the text is what tells them apart.
    EXPECT_FALSE(orv::srv::readBlockingAnswer(receive, p1, text));
    EXPECT_EQ(text, "Comando sconosciuto: NONESISTE");
}

TEST_F(Program, StandardInputCommandsAnswerPlainly)
{
    start({});
    // No client has connected yet, so the list of requests must be reported as empty, on standard
    // output; the complaints below go to standard error.
    EXPECT_NE(command("requests\n", QProcess::StandardOutput, "nessuna richiesta").find("nessuna richiesta"),
              std::string::npos);
    // No numbers, one number, and words in place of numbers: each gets the usage line, and the
    // same process goes on to answer the next command.
    for (const char* line : {"push REFRESH\n", "push REFRESH 1\n", "push REFRESH uno due\n"})
        EXPECT_NE(command(line, QProcess::StandardError, "usage: push NAME P1 P2").find("usage: push NAME P1 P2"),
                  std::string::npos)
            << line;
    EXPECT_NE(command("spingi\n", QProcess::StandardError, "unknown command spingi").find("unknown command spingi"),
              std::string::npos);
}

} // namespace
