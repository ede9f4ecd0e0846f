// The send-fax program's command line and spool file, checked before any window: the program run as
// the session agent runs it, without a screen.
#include "FaxJobMessage.h"
#include "FileModes.h"
#include "PendingFaxes.h"
#include "SendFaxArgs.h"
#include "TempHome.h"
#include "Waits.h"
#include "SourcePath.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
namespace fm = orv::faxmon;

struct PagesCase {
    const char* text;
    std::int32_t pages;
};

class PageCount : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PageCount, IsADecimalUpToTenThousandElseZero)
{
    EXPECT_EQ(ParsePageCount(GetParam().text), GetParam().pages) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, PageCount, ::testing::Values(
    PagesCase{"12", 12}, PagesCase{"0", 0}, PagesCase{"007", 7}, PagesCase{"10000", 10000},
    PagesCase{"10001", 0}, PagesCase{"x", 0}, PagesCase{"abc", 0}, PagesCase{"-1", 0}, PagesCase{"-3", 0},
    PagesCase{"+5", 0}, PagesCase{" 5", 0}, PagesCase{"", 0}, PagesCase{"99999999999", 0}, PagesCase{"1e3", 0}));

// A spool folder of this user under a fresh home, named by faxmon.conf.
class SendFaxProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        spoolRoot = home.root() / "spool";
        folder = spoolRoot / std::to_string(::getuid());
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        orv::test::writeFile(home.etc() / "faxmon.conf", "SpoolPathName=" + spoolRoot.string() + "\n");
        ::chmod((home.etc() / "faxmon.conf").c_str(), 0644);
        spool = folder / "FAX0000.PSD";
        orv::test::writeFile(spool, "%!PS\n");
    }

    // Runs the program without a screen; its exit code. `byModes`: it opens files by their modes,
    // also when the tests run as root.
    int run(const QStringList& args, bool byModes = false)
    {
        QProcess process;
        if (byModes)
            process.setChildProcessModifier(orv::test::bindFileModesInChild);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(orv::test::buildPath(BXSENDFAX_PROGRAM)), args);
        EXPECT_TRUE(process.waitForFinished(static_cast<int>(orv::test::patience().count())));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    [[nodiscard]] std::string errorLog() const
    {
        std::error_code ec;
        const fs::path log = home.stateHome() / "Orvanto" / "OrvantoLogErr.txt";
        return fs::exists(log, ec) ? orv::test::readFile(log) : std::string();
    }

    // The request of the mark FAX0000.SPI that leaves the fax for the agent's next start.
    [[nodiscard]] std::optional<fm::FaxJobRequest> pendingRequest() const
    {
        const std::string mark = orv::test::readFile(folder / "FAX0000.SPI");
        const auto frame = fm::readFrame(mark);
        if (frame.state != fm::FrameRead::State::Complete)
            return std::nullopt;
        return fm::decodeFaxJobRequest(frame.body);
    }

    static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

    orv::test::TempHome home;
    fs::path spoolRoot, folder, spool;
};

struct RefusedCase {
    const char* name;
    // The arguments; "{spool}" stands for the good spool file, "{folder}" for the user's folder.
    std::vector<const char*> args;
    bool logged;  // a line naming the file goes to the error log
};

class SendFaxRefusal : public SendFaxProgram, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SendFaxRefusal, EndsWithZeroLeavingTheFileAlone)
{
    // Prepared for the cases that name them.
    orv::test::writeFile(home.root() / "FAX0001.PSD", "outside");
    fs::create_symlink(spool, folder / "FAX0002.PSD");
    orv::test::writeFile(folder / "notes.PSD", "x");
    fs::create_directory(folder / "FAX0003.PSD");
    ::mkfifo((folder / "FAX0004.PSD").c_str(), 0600);

    QStringList args;
    for (const char* a : GetParam().args) {
        QString arg = QString::fromUtf8(a);
        arg.replace(QStringLiteral("{spool}"), q(spool));
        arg.replace(QStringLiteral("{folder}"), q(folder));
        arg.replace(QStringLiteral("{home}"), q(home.root()));
        args << arg;
    }
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(orv::test::readFile(spool), "%!PS\n");
    EXPECT_FALSE(fs::exists(folder / "FAX0000.SPI"));
    const std::string log = errorLog();
    if (GetParam().logged) {
        EXPECT_NE(log.find(args.at(1).toStdString()), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SendFaxRefusal, ::testing::Values(
    RefusedCase{"no_arguments", {}, false},
    RefusedCase{"two_arguments", {"Documento", "{spool}"}, false},
    RefusedCase{"four_arguments", {"Documento", "{spool}", "1", "altro"}, false},
    RefusedCase{"missing_file", {"Documento", "{folder}/FAX0005.PSD", "1"}, true},
    RefusedCase{"outside_the_spool_folder", {"Documento", "{home}/FAX0001.PSD", "1"}, true},
    RefusedCase{"dot_dot", {"Documento", "{folder}/../FAX0000.PSD", "1"}, true},
    RefusedCase{"link", {"Documento", "{folder}/FAX0002.PSD", "1"}, true},
    RefusedCase{"wrong_name", {"Documento", "{folder}/notes.PSD", "1"}, true},
    RefusedCase{"a_folder", {"Documento", "{folder}/FAX0003.PSD", "1"}, true},
    RefusedCase{"a_fifo", {"Documento", "{folder}/FAX0004.PSD", "1"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoScreenCase {
    const char* name;
    const char* pages;
    std::uint32_t expected;
};

class SendFaxNoScreen : public SendFaxProgram, public ::testing::WithParamInterface<NoScreenCase> {};

TEST_P(SendFaxNoScreen, LogsAndLeavesTheFaxWaitingForTheAgent)
{
    EXPECT_EQ(run({QStringLiteral("Offerta Rossi"), q(spool), QString::fromLatin1(GetParam().pages)}), 1);
    EXPECT_NE(errorLog().find("BXSendFax"), std::string::npos) << errorLog();
    EXPECT_NE(errorLog().find("Nessuno schermo disponibile: fax non inviato."), std::string::npos) << errorLog();
    EXPECT_EQ(orv::test::readFile(spool), "%!PS\n");
    const auto request = pendingRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->documentName, "Offerta Rossi");
    EXPECT_EQ(request->spoolPath, spool.string());
    EXPECT_EQ(request->pages, GetParam().expected);
}

// A user outside the group that reads the machine settings: the cause is logged (no screen to show
// it on) and the fax waits, spool file and mark, for the agent's next start in a session where the
// user has joined the group.
TEST_F(SendFaxProgram, UnreadableMachineSettingsAreLoggedAndTheFaxWaits)
{
    orv::test::writeUnreadableFile(home.etc() / "machine.ini", "[Database]\r\nUser=OrvantoUser\r\n");
    EXPECT_EQ(run({QStringLiteral("Offerta Rossi"), q(spool), QStringLiteral("2")}, true), 1);
    const std::string log = errorLog();
    EXPECT_NE(log.find((home.etc() / "machine.ini").string()), std::string::npos) << log;
    EXPECT_NE(log.find("deve far parte del gruppo \"orvanto\""), std::string::npos) << log;
    EXPECT_EQ(orv::test::readFile(spool), "%!PS\n");
    const auto request = pendingRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->spoolPath, spool.string());
    EXPECT_EQ(request->pages, 2u);
}

INSTANTIATE_TEST_SUITE_P(Pages, SendFaxNoScreen, ::testing::Values(
    NoScreenCase{"twelve", "12", 12}, NoScreenCase{"not_a_number", "x", 0}, NoScreenCase{"negative", "-1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
