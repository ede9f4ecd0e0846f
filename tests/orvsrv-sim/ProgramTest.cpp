#include "LocalSettings.h"
#include "ServerConnection.h"
#include "ServerRequests.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString arg(const char* text)
{
    return QString::fromLatin1(text);
}

// The stand-in program on a free port, as scripts/run.sh starts it.
class Program : public ::testing::Test {
protected:
    void start(const QStringList& extra)
    {
        process.start(arg(ORVSRV_SIM_PROGRAM), QStringList{arg("--port"), arg("0"), arg("--db-name"), arg("")} + extra);
        ASSERT_TRUE(process.waitForStarted(5000));
        ASSERT_TRUE(process.waitForReadyRead(5000));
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
        process.waitForFinished(5000);
    }

    QProcess process;
    TParametriLocali saved;
};

TEST_F(Program, HelpListsTheOptions)
{
    QProcess help;
    help.start(arg(ORVSRV_SIM_PROGRAM), QStringList{arg("--help")});
    ASSERT_TRUE(help.waitForFinished(5000));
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
    ASSERT_TRUE(SrvConnectMain(3000, connection, error)) << error;
    // The program may not have accepted the connection yet: push until one arrives.
    for (int i = 0; i < 100 && seen.messages.empty(); ++i) {
        process.write("push REFRESH 12 1 Avviso per tutti\n");
        for (int j = 0; j < 10; ++j) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
    ASSERT_FALSE(seen.messages.empty());
    EXPECT_TRUE(seen.messages[0].header.is("REFRESH"));
    EXPECT_EQ(seen.messages[0].header.p1, 12);
    EXPECT_EQ(seen.messages[0].payload, "Avviso per tutti");
}

TEST_F(Program, RefusesUnknownOptions)
{
    QProcess bad;
    bad.start(arg(ORVSRV_SIM_PROGRAM), QStringList{arg("--porta"), arg("1")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
}

} // namespace
