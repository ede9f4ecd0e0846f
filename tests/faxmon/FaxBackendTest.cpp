// The backend run as CUPS runs it, handing jobs to a real session agent running as the printing
// user, which starts a stub of the send-fax program.
#include "FaxPrinterFixture.h"
#include "SourcePath.h"

#include <cups/backend.h>


namespace orv::test {
namespace {

// The header count and the three page comments agree on 3, so a "3" among the stub's arguments
// does not tell which of the two the count was taken from.
const std::string postScript3Pages = "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n%%Page: 1 1\nshowpage\n"
                                     "%%Page: 2 2\nshowpage\n%%Page: 3 3\nshowpage\n%%EOF\n";

class FaxBackend : public FaxPrinterFixture {};

// Run without arguments, a CUPS backend lists its devices on standard output: class, URI, make and
// model, description. The fixture's runBackend() always passes job arguments, so ChildProcess is
// used directly here. No agent is started, so the listing has to work without one.
TEST_F(FaxBackend, WithoutArgumentsNamesItsDevice)
{
    const auto out = home->root() / "discovery.txt";
    ChildProcess::Options options;
    options.outputFile = out;
    ChildProcess backend({orv::test::buildPath(BXFAX_PROGRAM)}, {}, options);
    ASSERT_EQ(backend.wait(), std::optional<int>(CUPS_BACKEND_OK));
    EXPECT_EQ(readFile(out), "direct bxfax:/ \"Unknown\" \"BXFaxMon Faxprinter port\"\n");
}

// Follows one ordinary job from standard input to the stub's arguments, then checks the owner and
// mode of what was left on disk. The tab and the two quotes in the title each become one space:
// the blank before the quote stays, so "Offerta" and "Rossi" end up two spaces apart, and so do
// "Rossi" and "finale".
TEST_F(FaxBackend, HandsTheJobToTheAgentAsTheUsersFile)
{
    startAgent();
    const BackendRun run = runBackend(postScript3Pages, JobOptions::titled("Offerta \"Rossi\"\tfinale"));
    ASSERT_EQ(run.exitCode, CUPS_BACKEND_OK) << run.errors;

    // The stub writes its record in a process of its own, so the backend's exit does not mean that
    // the record is there yet; hence the wait. The size is asserted first because indexing an
    // empty list would be undefined.
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    const std::string path = (userSpoolFolder() / "FAX0000.PSD").string();
    EXPECT_EQ(calls[0], (std::vector<std::string>{"Offerta  Rossi  finale", path, "3"}));
    EXPECT_EQ(readFile(path), postScript3Pages);

    // SetUp makes neither the spool root nor the user's folder, so the owner and mode seen here
    // were set during this run. lstat is used rather than stat so that a symbolic link fails the
    // type check instead of being followed. The mask 07777 keeps the setuid, setgid and sticky
    // bits in the comparison.
    struct stat st {};
    ASSERT_EQ(::lstat(userSpoolFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// CUPS may pass the job as a sixth argument naming a file. Standard input is left empty here, so
// the three pages and the spooled bytes can only have come from the file.
TEST_F(FaxBackend, ReadsTheJobFromAFileArgument)
{
    startAgent();
    const auto job = home->root() / "job.ps";
    writeFile(job, postScript3Pages);
    JobOptions options;
    options.file = job;
    const BackendRun run = runBackend("", options);
    ASSERT_EQ(run.exitCode, CUPS_BACKEND_OK) << run.errors;
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(2), "3");
    EXPECT_EQ(readFile(userSpoolFolder() / "FAX0000.PSD"), postScript3Pages);
}

// One job, the setting it is printed under and the exact bytes expected in the spool file.
struct StrangeCase {
    const char* name;
    const char* strangeChar;  // the setting as written; nullptr: not set
    std::string job;
    std::string spooled;
};

class FaxBackendStrangeChar : public FaxPrinterFixture, public ::testing::WithParamInterface<StrangeCase> {};

// The byte set by StrangeChar is removed only when it is the whole job; in a longer job it is
// ordinary data. Even an emptied job gets its spool file and its start of the stub.
TEST_P(FaxBackendStrangeChar, DropsOnlyALoneStrangeByte)
{
    const StrangeCase& c = GetParam();
    // writeConf() replaces the whole file, so the three keys written by SetUp have to be given
    // again beside StrangeChar.
    std::map<std::string, std::string> conf{{"ExtAppName", stub.string()}, {"SpoolPathName", spoolRoot.string()},
                                            {"RuntimeRoot", runtimeRoot.string()}};
    if (c.strangeChar)
        conf["StrangeChar"] = c.strangeChar;
    writeConf(conf);
    startAgent();
    const BackendRun run = runBackend(c.job);
    ASSERT_EQ(run.exitCode, CUPS_BACKEND_OK) << run.errors;
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // No job in this suite carries a page comment, so the count handed on is 0.
    EXPECT_EQ(calls[0].at(2), "0");
    // The file goes on even when it is left empty.
    EXPECT_EQ(readFile(userSpoolFolder() / "FAX0000.PSD"), c.spooled);
}

// The setting is a decimal byte value: 20 is \x14 and 65 is "A". The value 300 is above 255 and
// falls back to 20; cut down to a byte it would be 300 - 256 = 44, and \x14 would then be kept.
// The zero byte is built with std::string(1, '\0') because the literal "\0" would convert to an
// empty string.
INSTANTIATE_TEST_SUITE_P(Jobs, FaxBackendStrangeChar, ::testing::Values(
    StrangeCase{"default_20_alone", nullptr, "\x14", ""},
    StrangeCase{"set_alone", "65", "A", ""},
    StrangeCase{"two_bytes_kept", nullptr, "\x14\x14", "\x14\x14"},
    StrangeCase{"other_byte_kept", nullptr, "B", "B"},
    StrangeCase{"zero_turns_it_off", "0", std::string(1, '\0'), std::string(1, '\0')},
    StrangeCase{"out_of_range_is_20", "300", "\x14", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A number counts as taken when either extension exists. With 0000 held by a PSD and 0001 by an
// SPI, the job must get FAX0002.PSD, and the older file must keep its contents.
TEST_F(FaxBackend, SkipsNumbersTakenAsPsdOrSpi)
{
    // The agent first: at its start it would clear a mark without its spool file.
    startAgent();
    // The folder must belong to the printing user: the backend refuses one owned by anybody else,
    // and the numbering would never be reached.
    makeUserSpoolFolder();
    writeFile(userSpoolFolder() / "FAX0000.PSD", "old");
    writeFile(userSpoolFolder() / "FAX0001.SPI", "old");
    const BackendRun run = runBackend(postScript3Pages);
    ASSERT_EQ(run.exitCode, CUPS_BACKEND_OK) << run.errors;
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(1), (userSpoolFolder() / "FAX0002.PSD").string());
    EXPECT_EQ(readFile(userSpoolFolder() / "FAX0000.PSD"), "old");
}

// When no number is free the job is cancelled with an error; an existing file is never reused.
TEST_F(FaxBackend, AllNumbersTakenCancelsWithoutWriting)
{
    // The agent first: at its start it would clear the marks without their spool files.
    startAgent();
    makeUserSpoolFolder();
    // Numbers run from 0 to 999 and are written in hex, so the last name is FAX03E7. Even numbers
    // become PSD and odd ones SPI, which makes the search depend on both extensions. A name takes
    // 11 characters and its terminator, within the 16 of the buffer.
    for (int n = 0; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "FAX%04X.%s", n, n % 2 ? "SPI" : "PSD");
        writeFile(userSpoolFolder() / name, "");
    }
    const BackendRun run = runBackend(postScript3Pages);
    EXPECT_EQ(run.exitCode, CUPS_BACKEND_CANCEL);
    EXPECT_NE(run.errors.find("ERROR: "), std::string::npos) << run.errors;
    // A count still at 1000 shows that no file was added or removed, and the sizes below, all
    // still zero, show that no job data went into an existing one.
    EXPECT_EQ(spoolFiles().size(), 1000u);
    for (const auto& entry : fs::directory_iterator(userSpoolFolder()))
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
    EXPECT_TRUE(stubCalls().empty());
}

// The expected path is put together by hand with single slashes, because the stub receives it as
// text. The slash after RuntimeRoot must not part agent and backend either: both have to arrive at
// the same socket.
TEST_F(FaxBackend, TrailingSlashOfTheSpoolRootGivesSingleSlashes)
{
    writeConf({{"ExtAppName", stub.string()}, {"SpoolPathName", spoolRoot.string() + "//"},
               {"RuntimeRoot", runtimeRoot.string() + "/"}});
    startAgent();
    const BackendRun run = runBackend(postScript3Pages);
    ASSERT_EQ(run.exitCode, CUPS_BACKEND_OK) << run.errors;
    const auto calls = waitForStubCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at(1), spoolRoot.string() + "/" + std::to_string(uid) + "/FAX0000.PSD");
}

struct DroppedCase {
    const char* name;
    bool emptyProgram; // ExtAppName empty
    bool badProgram;   // ExtAppName names no program
};

class FaxBackendDropped : public FaxPrinterFixture, public ::testing::WithParamInterface<DroppedCase> {};

// When the program cannot be started the job is lost for good, not kept for a retry:
// CUPS_BACKEND_CANCEL tells CUPS to cancel the job, and no spool file may stay behind for it.
TEST_P(FaxBackendDropped, DeletesTheSpoolFileAndCancels)
{
    const DroppedCase& c = GetParam();
    std::string program = stub.string();
    if (c.emptyProgram)
        program.clear();
    // The bin folder exists, since it holds the stub, so only the program itself is missing.
    if (c.badProgram)
        program = (home->root() / "bin" / "missing").string();
    writeConf({{"ExtAppName", program}, {"SpoolPathName", spoolRoot.string()}, {"RuntimeRoot", runtimeRoot.string()}});
    startAgent();
    const BackendRun run = runBackend(postScript3Pages);
    EXPECT_EQ(run.exitCode, CUPS_BACKEND_CANCEL);
    EXPECT_NE(run.errors.find("ERROR: "), std::string::npos) << run.errors;
    // spoolFiles() also returns an empty list when the folder does not exist, so this holds
    // whether or not the folder was made.
    EXPECT_TRUE(spoolFiles().empty());
    EXPECT_TRUE(stubCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaxBackendDropped, ::testing::Values(
    DroppedCase{"empty_program", true, false},
    DroppedCase{"program_fails_to_start", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// CUPS cancels a running job by sending its backend SIGTERM. The partly written file must go, and
// the agent must never hear of the job.
TEST_F(FaxBackend, CancelledWhilePrintingLeavesNothing)
{
    startAgent();
    // runBackend() would close the input and wait for the end. Here the pipe stays open after two
    // lines, so the backend is still expecting data when the signal comes.
    auto backend = startBackend(JobOptions());
    backend->write("%!PS-Adobe-3.0\n%%Pages: 1\n");
    // The signal must wait for the file: sent earlier, it could end the backend before there was
    // anything to clean up.
    ASSERT_TRUE(waitUntil([&] { return spoolFiles().size() == 1; })) << "no spool file appeared";
    ::kill(backend->pid(), SIGTERM);
    const auto code = backend->wait();
    // wait() gives nothing when the process did not end in time and -1 when a signal killed it.
    // CUPS_BACKEND_CANCEL therefore shows that the backend dealt with SIGTERM and exited by
    // itself.
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, CUPS_BACKEND_CANCEL);
    EXPECT_TRUE(spoolFiles().empty());
    EXPECT_TRUE(stubCalls().empty());
}

TEST_F(FaxBackend, WriteFailureDeletesTheFile)
{
    startAgent();
    JobOptions options;
    // The limit is set as RLIMIT_FSIZE in the child before exec, so the backend inherits it. The
    // job is 262144 bytes, 64 times the limit, so spooling must fail midway. By default, passing
    // the limit raises SIGXFSZ, which kills the process; the exit code expected below rules that
    // out.
    options.fileSizeLimit = 4096;
    const BackendRun run = runBackend(std::string(256 * 1024, 'x'), options);
    EXPECT_EQ(run.exitCode, CUPS_BACKEND_CANCEL);
    EXPECT_NE(run.errors.find("ERROR: "), std::string::npos) << run.errors;
    EXPECT_TRUE(spoolFiles().empty());
    EXPECT_TRUE(stubCalls().empty());
}

// A job that must leave no trace, with its own exit code, because not every such job is an error
// to CUPS.
struct RefusedCase {
    const char* name;
    std::string user;
    std::string title;
    int exitCode;
};

class FaxBackendRefused : public FaxPrinterFixture, public ::testing::WithParamInterface<RefusedCase> {};

// The refusal must come before anything is created: not even the user's folder may exist
// afterwards, nor a folder "0", which is where a job of root would go.
TEST_P(FaxBackendRefused, WritesNothing)
{
    const RefusedCase& c = GetParam();
    startAgent();
    const BackendRun run = runBackend(postScript3Pages, JobOptions::titled(c.title, c.user));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_FALSE(fs::exists(userSpoolFolder()));
    EXPECT_FALSE(fs::exists(spoolRoot / "0"));
    EXPECT_TRUE(stubCalls().empty());
}

// A job with an empty title is dropped quietly and reported as done; the other two are cancelled.
// startBackend() gives the root case a matching AUTH_UID of 0, so that job is refused although it
// is authenticated as its user. For the unknown account there is no uid to look up, and AUTH_UID
// is left out.
INSTANTIATE_TEST_SUITE_P(Jobs, FaxBackendRefused, ::testing::Values(
    RefusedCase{"no_document_name", "nobody", "", CUPS_BACKEND_OK},
    RefusedCase{"no_local_account", "no-such-user-orvanto", "Offerta", CUPS_BACKEND_CANCEL},
    RefusedCase{"root", "root", "Offerta", CUPS_BACKEND_CANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

struct AuthCase {
    const char* name;
    // The text "uid+1" is a placeholder: the parameters are built before SetUp has looked up the
    // real uid. An absent value leaves AUTH_UID out of the environment, while an empty string sets
    // it to nothing.
    std::optional<std::string> authUid;  // "uid+1": another user's uid
};

class FaxBackendAuth : public FaxPrinterFixture, public ::testing::WithParamInterface<AuthCase> {};

// The job's user name is what the client claimed; only the uid CUPS authenticated may have the job.
TEST_P(FaxBackendAuth, CancelsAJobNotAuthenticatedAsItsUser)
{
    const AuthCase& c = GetParam();
    startAgent();
    JobOptions job;
    // An absent optional compares unequal to "uid+1" and is passed on unchanged, so "not set" and
    // "set but empty" stay separate cases.
    job.authUid = c.authUid == "uid+1" ? std::optional<std::string>(std::to_string(uid + 1)) : c.authUid;
    const BackendRun run = runBackend(postScript3Pages, job);
    EXPECT_EQ(run.exitCode, CUPS_BACKEND_CANCEL) << run.errors;
    // rfind with position 0 can match only at the very start, so a result of 0 means that nothing
    // was written before this message. The text between the two tested pieces is not compared.
    EXPECT_EQ(run.errors.rfind("ERROR: Il lavoro non ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("autenticato come il suo utente"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(userSpoolFolder()));
    EXPECT_TRUE(stubCalls().empty());
}

// The whole value has to be a number that fits. Where nobody is uid 65534, a parse stopping at the
// "x" would accept "65534x". The last value is 2^64, one past the largest 64-bit number, so it
// must be refused as out of range rather than reduced to a small uid.
INSTANTIATE_TEST_SUITE_P(Jobs, FaxBackendAuth, ::testing::Values(
    AuthCase{"not_authenticated", std::nullopt},
    AuthCase{"empty", std::string()},
    AuthCase{"another_user", std::string("uid+1")},
    AuthCase{"root", std::string("0")},
    AuthCase{"not_a_number", std::string("65534x")},
    AuthCase{"wraps_to_the_uid", std::string("18446744073709551616")}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderCase {
    const char* name;
    bool link;  // the user's folder is a link to a folder of the user's
};

class FaxBackendFolder : public FaxPrinterFixture, public ::testing::WithParamInterface<FolderCase> {};

// An existing folder is used only if it is a real directory owned by the printing user. In each
// case one of these two conditions fails, and the backend must cancel without repairing or
// following what it found.
TEST_P(FaxBackendFolder, RefusesAFolderNotPlainlyTheUsers)
{
    makeSpoolRoot();
    const fs::path elsewhere = home->root() / "elsewhere";
    fs::create_directories(elsewhere);
    if (GetParam().link) {
        // The link's target has the right owner and mode, which leaves the link itself as the only
        // ground for refusal.
        giveToUser(elsewhere);
        fs::create_directory_symlink(elsewhere, userSpoolFolder());
    } else {
        fs::create_directories(userSpoolFolder());  // root's
    }
    startAgent();
    const BackendRun run = runBackend(postScript3Pages);
    EXPECT_EQ(run.exitCode, CUPS_BACKEND_CANCEL);
    EXPECT_NE(run.errors.find("ERROR: "), std::string::npos) << run.errors;
    // In the link case both lines look at the same folder, since is_empty follows links; in the
    // other case the second looks at root's own folder.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(userSpoolFolder()));
    EXPECT_TRUE(stubCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, FaxBackendFolder, ::testing::Values(
    FolderCase{"another_owner", false},
    FolderCase{"link", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each fault spoils one thing on the way to the socket and leaves something listening, so a
// refusal cannot be put down to a missing agent.
enum class SessionFault { FolderOfRoot, FolderIsALink, SocketOfRoot };

struct SessionCase {
    const char* name;
    SessionFault fault;
};

class FaxBackendSession : public FaxPrinterFixture, public ::testing::WithParamInterface<SessionCase> {};

// What answers in the user's runtime folder must be the user's: the backend says nothing to
// anything else and drops the job.
TEST_P(FaxBackendSession, RefusesAListenerThatIsNotTheUsers)
{
    const fs::path folder = runtimeRoot / std::to_string(uid);
    // Set only in the case where the test itself listens; it stays -1 when a real agent does.
    int listener = -1;
    switch (GetParam().fault) {
    case SessionFault::FolderOfRoot:
        // The agent has to be up before the folder changes hands, because it runs as the printing
        // user and could not enter a folder of root's with mode 0700. Its listening socket
        // outlives the chown, and the backend, being root, could still reach it.
        startAgent();
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
        break;
    case SessionFault::FolderIsALink: {
        startAgent();
        const fs::path moved = runtimeRoot / "moved";
        // Renaming moves the folder with its socket, and the agent goes on listening. The
        // connectable() check below proves that the socket answers through the link, so the link
        // is the reason for the refusal.
        fs::rename(folder, moved);
        fs::create_directory_symlink(moved, folder);
        ASSERT_TRUE(connectable());
        break;
    }
    case SessionFault::SocketOfRoot: {
        // The test runs as root, so this socket belongs to root inside a folder that is properly
        // the user's. It is non-blocking so that the accept at the end returns at once when nobody
        // has connected, instead of hanging the test.
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const std::string path = socketPath().string();
        // Strictly less, because the terminating zero copied below needs a place too.
        ASSERT_LT(path.size(), sizeof sa.sun_path);
        std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        break;
    }
    }
    const BackendRun run = runBackend(postScript3Pages);
    EXPECT_EQ(run.exitCode, CUPS_BACKEND_CANCEL);
    EXPECT_NE(run.errors.find("ERROR: "), std::string::npos) << run.errors;
    EXPECT_TRUE(spoolFiles().empty());
    EXPECT_TRUE(stubCalls().empty());
    if (listener >= 0) {
        // Refused before connecting: no connection waits on the impostor's socket.
        EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
        ::close(listener);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, FaxBackendSession, ::testing::Values(
    SessionCase{"folder_of_root", SessionFault::FolderOfRoot},
    SessionCase{"folder_is_a_link", SessionFault::FolderIsALink},
    SessionCase{"socket_of_root", SessionFault::SocketOfRoot}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orv::test
