#pragma once

// The fax printer path as it runs for real, in a temporary folder: a faxmon.conf, a spool root, a
// runtime root with the printing user's folder, the session agent running as that user, and the
// backend run the way CUPS runs it (root, argv, environment, job on standard input). The printing
// user is "nobody"; the send-fax program is a stub that records its arguments.

#include "FaxJobMessage.h"
#include "FaxMonSettings.h"
#include "FaxSocket.h"
#include "TempHome.h"
#include "Waits.h"
#include "SourcePath.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace orv::test {

namespace fs = std::filesystem;

struct BackendRun {
    int exitCode = -1;   // -1: did not exit normally
    std::string errors;  // what it wrote on standard error (the lines CUPS logs)
};

// A child process started from prepared argv and environment, so that the child does nothing
// between fork and exec that another thread of the test could have left half done.
class ChildProcess {
public:
    struct Options {
        std::optional<uid_t> uid;           // drop to this user (and its group) first
        std::optional<rlim_t> fileSizeLimit;
        bool pipeInput = false;             // standard input from a pipe the test writes
        std::optional<fs::path> errorFile;  // standard error into this file
        std::optional<fs::path> outputFile; // standard output into this file
    };

    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                 const Options& options)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (!extraEnv.contains(entry.substr(0, entry.find('='))))
                env.push_back(entry);
        }
        for (const auto& [name, value] : extraEnv)
            env.push_back(name + "=" + value);
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        int fds[2] = {-1, -1};
        if (options.pipeInput && ::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const int errorFd = options.errorFile
            ? ::open(options.errorFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
        const int outputFd = options.outputFile
            ? ::open(options.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
        gid_t gid = 0;
        if (options.uid) {
            const passwd* pw = ::getpwuid(*options.uid);
            gid = pw ? pw->pw_gid : *options.uid;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            if (options.pipeInput)
                ::dup2(fds[0], 0);
            else {
                const int null = ::open("/dev/null", O_RDONLY);
                ::dup2(null, 0);
            }
            if (errorFd >= 0)
                ::dup2(errorFd, 2);
            if (outputFd >= 0)
                ::dup2(outputFd, 1);
            ::signal(SIGPIPE, SIG_DFL);
            if (options.fileSizeLimit) {
                const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (options.uid && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*options.uid) != 0))
                ::_exit(126);
            // Nothing outlives a test program that died (set after the change of user, which clears it).
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (fds[0] >= 0)
            ::close(fds[0]);
        if (errorFd >= 0)
            ::close(errorFd);
        if (outputFd >= 0)
            ::close(outputFd);
        m_input = fds[1];
    }
    ~ChildProcess()
    {
        closeInput();
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    void write(std::string_view bytes)
    {
        // The child may end before it has read everything: that is an answer, not a reason to die.
        ::signal(SIGPIPE, SIG_IGN);
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_input, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void closeInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    // The exit code once it has ended (-1 when killed by a signal); nothing when it did not end
    // within the tests' patience.
    std::optional<int> wait()
    {
        if (!m_status) {
            int status = 0;
            const bool ended = waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; });
            if (!ended)
                return std::nullopt;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_status;
    }
    [[nodiscard]] bool running()
    {
        int status = 0;
        if (m_status || ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            if (!m_status)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::optional<int> m_status;
};

class FaxPrinterFixture : public ::testing::Test {
protected:
    static constexpr const char* printingUser = "nobody";

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the backend runs as root under CUPS; these tests need root";
        const passwd* pw = ::getpwnam(printingUser);
        ASSERT_NE(pw, nullptr) << "no user " << printingUser;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        home.emplace();
        // The agent runs as the printing user: it must reach the settings and its folders.
        ::chmod(home->root().c_str(), 0755);
        ::chmod(home->etc().c_str(), 0755);
        spoolRoot = home->root() / "spool";
        runtimeRoot = home->root() / "run";
        outFolder = home->root() / "out";
        stub = home->root() / "bin" / "sendfax-stub";
        // Every folder the printing user must enter gets its mode here, whatever the umask of the
        // test's caller: the runtime root as /run/user is, everyone's to enter.
        fs::create_directories(runtimeRoot);
        ASSERT_EQ(::chmod(runtimeRoot.c_str(), 0755), 0);
        fs::create_directories(runtimeRoot / std::to_string(uid));
        giveToUser(runtimeRoot / std::to_string(uid));
        fs::create_directories(outFolder);
        giveToUser(outFolder);
        // Records its arguments, one a line, in a file of its own that appears whole.
        writeFile(stub, "#!/bin/sh\nout=" + outFolder.string() +
                            "\nprintf '%s\\n' \"$@\" > \"$out/.$$\" && mv \"$out/.$$\" \"$out/$$.args\"\n");
        ::chmod(stub.parent_path().c_str(), 0755);
        ::chmod(stub.c_str(), 0755);
        writeConf({{"ExtAppName", stub.string()}, {"SpoolPathName", spoolRoot.string()},
                   {"RuntimeRoot", runtimeRoot.string()}});
        // The agent runs as the printing user, who may be unable to enter the build tree (a checkout
        // in a private folder, such as root's home): it runs from a copy in the test's folder.
        agentProgram = home->root() / "bin" / "bxfax-agent";
        fs::copy_file(orv::test::buildPath(BXFAX_AGENT_PROGRAM), agentProgram, fs::copy_options::overwrite_existing);
        ::chmod(agentProgram.c_str(), 0755);
        for (const auto& [path, access] : {std::pair{agentProgram, X_OK}, std::pair{stub, X_OK},
                                           std::pair{home->etc() / "faxmon.conf", R_OK}})
            ASSERT_TRUE(userCan(path, access))
                << "the printing user " << printingUser << " cannot reach " << path
                << ": a folder above it is closed to other users; set TMPDIR to a folder everyone may enter";
    }

    void TearDown() override
    {
        stopAgent();
    }

    // Whether the printing user may use `path` as `mode` asks (access(2) modes), tried as that user.
    [[nodiscard]] bool userCan(const fs::path& path, int mode) const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(2);
            ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void giveToUser(const fs::path& path, mode_t mode = 0700) const
    {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    void writeConf(const std::map<std::string, std::string>& values)
    {
        std::string text = "# test settings\n";
        for (const auto& [key, value] : values)
            text += key + "=" + value + "\n";
        const auto file = home->etc() / "faxmon.conf";
        writeFile(file, text);
        ::chmod(file.c_str(), 0644);
    }

    [[nodiscard]] fs::path userSpoolFolder() const { return spoolRoot / std::to_string(uid); }

    // The spool root as the fax printer package installs it, everyone's to enter.
    void makeSpoolRoot() const
    {
        fs::create_directories(spoolRoot);
        ASSERT_EQ(::chmod(spoolRoot.c_str(), 0755), 0);
    }
    // The printing user's spool folder as the backend makes it.
    void makeUserSpoolFolder() const
    {
        makeSpoolRoot();
        fs::create_directories(userSpoolFolder());
        giveToUser(userSpoolFolder());
    }

    [[nodiscard]] fs::path socketPath() const { return runtimeRoot / std::to_string(uid) / "orvanto-fax.sock"; }

    void startAgent()
    {
        agent = startAgentProcess();
        ASSERT_TRUE(waitUntil([&] { return !agent->running() || connectable(); })) << "the agent did not start";
        ASSERT_TRUE(agent->running()) << "the agent ended at once";
        // It listens before its look at the folder at start-up and answers only after it: files a
        // test writes from here on are not taken for what waited before the agent.
        ASSERT_TRUE(answersRequests()) << "the agent did not answer";
    }

    // A request the agent refuses, sent and answered; false when it never answers.
    [[nodiscard]] bool answersRequests() const
    {
        const int fd = connectAgent();
        if (fd < 0)
            return false;
        const orv::faxmon::Deadline deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        const bool answered = orv::faxmon::sendAll(fd, orv::faxmon::encodeFrame("?"), deadline) &&
                              orv::faxmon::receiveFrame(fd, deadline).has_value();
        ::close(fd);
        return answered;
    }

    // One more agent process of the user, as a second session would start it.
    [[nodiscard]] std::unique_ptr<ChildProcess> startAgentProcess() const
    {
        ChildProcess::Options options;
        options.uid = uid;
        options.errorFile = home->root() / "agent-errors.txt";
        return std::make_unique<ChildProcess>(std::vector<std::string>{agentProgram.string()},
                                              std::map<std::string, std::string>{{"ORVANTO_ETC", home->etc().string()}},
                                              options);
    }

    void stopAgent()
    {
        if (agent) {
            ::kill(agent->pid(), SIGTERM);
            EXPECT_EQ(agent->wait(), std::optional<int>(0));
            agent.reset();
        }
    }

    // A connection to the agent's socket (as root, as the backend connects); -1 when refused.
    [[nodiscard]] int connectAgent() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const std::string path = socketPath().string();
        if (path.size() >= sizeof sa.sun_path) {
            ::close(fd);
            return -1;
        }
        std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    [[nodiscard]] bool connectable() const
    {
        const int fd = connectAgent();
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    struct JobOptions {
        std::string title = "Offerta Rossi";
        std::string user = printingUser;
        std::optional<fs::path> file;  // the job as a file argument instead of standard input
        std::optional<rlim_t> fileSizeLimit;
        // AUTH_UID, set by CUPS for a job whose client it authenticated; by default the uid of
        // `user`, as a local client of an authenticated queue gets it. Nothing: left out.
        std::optional<std::string> authUid = std::string("user");

        static JobOptions titled(std::string title, std::string user = printingUser)
        {
            JobOptions job;
            job.title = std::move(title);
            job.user = std::move(user);
            return job;
        }
    };

    [[nodiscard]] std::unique_ptr<ChildProcess> startBackend(const JobOptions& job)
    {
        std::vector<std::string> argv{orv::test::buildPath(BXFAX_PROGRAM), "42", job.user, job.title, "1", "media=A4"};
        if (job.file)
            argv.push_back(job.file->string());
        ChildProcess::Options options;
        options.fileSizeLimit = job.fileSizeLimit;
        options.pipeInput = true;
        options.errorFile = home->root() / "backend-errors.txt";
        std::map<std::string, std::string> env{{"ORVANTO_ETC", home->etc().string()},
                                               {"DEVICE_URI", "bxfax:/"},
                                               {"PRINTER", "BXFaxPrinter"},
                                               {"CONTENT_TYPE", "application/postscript"}};
        if (job.authUid == "user") {
            if (const passwd* pw = ::getpwnam(job.user.c_str()))
                env["AUTH_UID"] = std::to_string(pw->pw_uid);
        } else if (job.authUid) {
            env["AUTH_UID"] = *job.authUid;
        }
        return std::make_unique<ChildProcess>(argv, env, options);
    }

    [[nodiscard]] BackendRun runBackend(const std::string& data) { return runBackend(data, JobOptions()); }
    [[nodiscard]] BackendRun runBackend(const std::string& data, const JobOptions& job)
    {
        auto backend = startBackend(job);
        backend->write(data);
        backend->closeInput();
        BackendRun run;
        const auto code = backend->wait();
        EXPECT_TRUE(code.has_value()) << "the backend did not end";
        run.exitCode = code.value_or(-2);
        run.errors = readFile(home->root() / "backend-errors.txt");
        return run;
    }

    // The argument lists the stub was started with so far.
    [[nodiscard]] std::vector<std::vector<std::string>> stubCalls() const
    {
        std::vector<std::vector<std::string>> calls;
        for (const auto& entry : fs::directory_iterator(outFolder)) {
            if (entry.path().extension() != ".args")
                continue;
            std::vector<std::string> args;
            std::string text = readFile(entry.path());
            std::size_t start = 0;
            for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
                args.push_back(text.substr(start, nl - start));
            calls.push_back(args);
        }
        return calls;
    }

    // Waits for the stub's `count`-th start and returns its arguments.
    [[nodiscard]] std::vector<std::vector<std::string>> waitForStubCalls(std::size_t count) const
    {
        EXPECT_TRUE(waitUntil([&] { return stubCalls().size() >= count; })) << "the send-fax stub was not started";
        return stubCalls();
    }

    [[nodiscard]] std::vector<std::string> spoolFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(userSpoolFolder(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<TempHome> home;
    uid_t uid = 0;
    gid_t gid = 0;
    fs::path spoolRoot, runtimeRoot, outFolder, stub, agentProgram;
    std::unique_ptr<ChildProcess> agent;
};

} // namespace orv::test
