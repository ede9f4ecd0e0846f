/*
 * Checks counting of running programs by name, running a program with captured output, and the
 * administrator test for root. Counting is tried first on real children, copies of sleep under a
 * unique name, and then on a made-up process folder passed as the third argument. The runProgram
 * tests start common command-line tools and compare the exit code, both output streams and the
 * time limit flag.
 */
#include "Processes.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "Waits.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; spawn passes it on so that the children inherit
// the environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A copy of /bin/sleep under a name of our own, so only our children match it.
struct SpawnedCopies {
    std::vector<pid_t> pids;
    // Runs on a failed ASSERT too. The wait collects each killed child, so none stays behind as a
    // zombie.
    ~SpawnedCopies()
    {
        for (const pid_t p : pids) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
    void spawn(const fs::path& program)
    {
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        // Reached only after a successful spawn, because ASSERT_EQ returns from this function on
        // failure. A pid of -1 in the list would make kill signal every process the user may
        // reach.
        pids.push_back(pid);
    }
};

TEST(CountProcesses, CountsRunningCopiesWithTheLimit)
{
    orv::test::TempHome home;
    const fs::path program = home.root() / "OrvTestCopy";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);

    SpawnedCopies copies;
    copies.spawn(program);
    // The kernel shows the new program once exec has happened.
    ASSERT_TRUE(orv::test::waitUntil([] { return CountProcesses("OrvTestCopy", 5) >= 1; }));
    EXPECT_EQ(CountProcesses("orvtestcopy.EXE", 1), 1);
    copies.spawn(program);
    ASSERT_TRUE(orv::test::waitUntil([] { return CountProcesses("OrvTestCopy", 5) >= 2; }));
    // Counting stops as soon as the limit is passed, so the result is at most the limit plus one:
    // two copies with limit 1 give 2, with limit 0 they give 1. A negative limit acts as 0.
    EXPECT_EQ(CountProcesses("OrvTestCopy", 1), 2);
    EXPECT_EQ(CountProcesses("OrvTestCopy", 0), 1);
    EXPECT_EQ(CountProcesses("OrvTestCopy", -3), 1);
    EXPECT_EQ(CountProcesses("NessunProgrammaCosi", 5), 0);
}

TEST(CountProcesses, FakeTableCountsOnlyThisUsersProcesses)
{
    orv::test::TempHome home;
    const fs::path proc = home.root() / "proc";
    auto addProcess = [&](const std::string& pid, const std::string& exe) {
        fs::create_directories(proc / pid);
        // The targets need not exist, since the name is taken from the link's text.
        fs::create_symlink(exe, proc / pid / "exe");
    };
    addProcess("100", "/usr/bin/Orvanto");
    // Linux adds " (deleted)" to this link when the program's file is removed while it runs, as in
    // an update; such a process still counts.
    addProcess("101", "/opt/other/orvanto (deleted)");
    addProcess("102", "/usr/bin/OrvantoX");
    addProcess("self", "/usr/bin/Orvanto");        // not a process number
    fs::create_directories(proc / "103");         // no exe link: a kernel thread
    addProcess("104", "/usr/bin/Orvanto");
    const uid_t other = ::getuid() + 4242;
    if (::getuid() == 0) {
        ASSERT_EQ(::chown((proc / "104").c_str(), other, other), 0);
    }
    // Processes 100 and 101 count in both cases. Only root can give 104 to another user, so it
    // drops out for root (2) and counts for others (3).
    EXPECT_EQ(CountProcesses("Orvanto.exe", 10, proc), ::getuid() == 0 ? 2 : 3);
}

TEST(RunProgram, RunsWithAnArgumentListAndNoShell)
{
    const auto r = orv::proc::runProgram({"printf", "%s|", "a b", "$HOME", "`x`;y"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    // printf repeats its format for each argument, so the bars show where each one ended. A shell
    // would have expanded $HOME and run x.
    EXPECT_EQ(r.output, "a b|$HOME|`x`;y|");
    EXPECT_FALSE(orv::proc::runProgram({"programma-che-non-esiste"}).started);
    const auto slow = orv::proc::runProgram({"sleep", "5"}, std::chrono::milliseconds(50));
    EXPECT_TRUE(slow.timedOut);
}

// Standard error is kept apart from the output when asked for, dropped otherwise; a program that
// fills both pipes beyond their buffers does not stall.
TEST(RunProgram, KeepsStandardErrorApartWhenAsked)
{
    const std::vector<std::string> both{"sh", "-c", "echo fuori; echo errore >&2; exit 3"};
    const auto kept = orv::proc::runProgram(both, std::chrono::seconds(60), 1u << 20, true);
    EXPECT_EQ(kept.exitCode, 3);
    EXPECT_EQ(kept.output, "fuori\n");
    EXPECT_EQ(kept.errors, "errore\n");
    EXPECT_EQ(orv::proc::runProgram(both).errors, "");

    // Standard error is filled first and 200000 bytes exceed the usual 65536 of a Linux pipe. A
    // reader waiting for the end of the output before reading the errors would block the program.
    const auto large = orv::proc::runProgram(
        {"sh", "-c", "head -c 200000 /dev/zero >&2; head -c 200000 /dev/zero"}, std::chrono::seconds(60), 1u << 20,
        true);
    EXPECT_FALSE(large.timedOut);
    EXPECT_EQ(large.errors.size(), 200000u);
    EXPECT_EQ(large.output.size(), 200000u);
}

TEST(IsUserAdmin, RootIsAdmin)
{
    orv::test::TempHome home;
    if (::getuid() != 0)
        GTEST_SKIP() << "the root rule needs root";
    EXPECT_TRUE(IsUserAdmin());
}

} // namespace
