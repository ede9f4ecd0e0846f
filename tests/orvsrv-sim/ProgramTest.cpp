#include "LocalSettings.h"
#include "ServerConnection.h"
#include "ServerRequests.h"

#include "Waits.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString arg(const char* text)
{
    return QString::fromLatin1(text);
}

// The one-shot connections wait for the program as long as a slow machine needs.
orv::srv::Timeouts patientTimeouts()
{
    orv::srv::Timeouts t = orv::srv::timeouts();
    t.connect = orv::test::patienceMs();
    return t;
}

// The stand-in program on a free port, as scripts/run.sh starts it.
class Program : public ::testing::Test {
protected:
    void start(const QStringList& extra)
    {
        process.start(arg(ORVSRV_SIM_PROGRAM), QStringList{arg("--port"), arg("0"), arg("--db-name"), arg("")} + extra);
        ASSERT_TRUE(process.waitForStarted(orv::test::patienceMs()));
        ASSERT_TRUE(process.waitForReadyRead(orv::test::patienceMs()));
        const std::string line = process.readLine().toStdString();
        const auto colon = line.rfind(':', line.find(','));
        ASSERT_NE(colon, std::string::npos) << line;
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

    QProcess process;
    TParametriLocali saved;
    orv::srv::ScopedTimeouts waits{patientTimeouts()};
};

TEST_F(Program, HelpListsTheOptions)
{
    QProcess help;
    help.start(arg(ORVSRV_SIM_PROGRAM), QStringList{arg("--help")});
    ASSERT_TRUE(help.waitForFinished(orv::test::patienceMs()));
    EXPECT_EQ(help.exitCode(), 0);
    const std::string text = help.readAllStandardOutput().toStdString();
    for (const char* option : {"--port", "--db-name", "--db-password-file", "--reply", "push NAME"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST_F(Program, ScriptedReplyAndPushFromStandardInput)
{
    start({arg("--reply"), arg("OV_KILL=err:Fermo per manutenzione")});
    AnsiString text;
    EXPECT_FALSE(OVKill(text));
    EXPECT_EQ(text, "Fermo per manutenzione");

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
        if (!sincePush.isValid() || sincePush.elapsed() >= 50) {
            process.write("push REFRESH 12 1 Avviso per tutti\n");
            sincePush.start();
        }
        return !seen.messages.empty();
    }));
    EXPECT_TRUE(seen.messages[0].header.is("REFRESH"));
    EXPECT_EQ(seen.messages[0].header.p1, 12);
    EXPECT_EQ(seen.messages[0].payload, "Avviso per tutti");
}

TEST_F(Program, RefusesUnknownOptions)
{
    QProcess bad;
    bad.start(arg(ORVSRV_SIM_PROGRAM), QStringList{arg("--porta"), arg("1")});
    ASSERT_TRUE(bad.waitForFinished(orv::test::patienceMs()));
    EXPECT_EQ(bad.exitCode(), 2);
}

} // namespace
