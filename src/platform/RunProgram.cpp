/*
 * Starts a program with its output tied to pipes, collects what it writes until the pipes close or
 * the time is up, then reaps it. Everything that can fail before the start returns a result with
 * `started` still false, and the Fd objects close whatever was opened by then. After the start
 * each path goes through waitpid, so no zombie is left behind.
 */
#include "RunProgram.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::proc {
namespace {

// Closes its descriptor at the end of the scope; -1 means there is nothing to close. Code that
// closes it earlier must set it to -1, or the number is closed twice.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         std::size_t maxOutput, bool keepErrors)
{
    ProgramResult result;
    if (argv.empty())
        return result;
    int outFds[2];
    // O_CLOEXEC keeps the pipe ends themselves out of the child; the copies that dup2 makes as 1
    // and 2 do not carry the flag and stay open there.
    if (::pipe2(outFds, O_CLOEXEC) != 0)
        return result;
    Fd outRead{outFds[0]};
    Fd outWrite{outFds[1]};
    Fd errRead;
    Fd errWrite;
    if (keepErrors) {
        int errFds[2];
        if (::pipe2(errFds, O_CLOEXEC) != 0)
            return result;
        errRead.fd = errFds[0];
        errWrite.fd = errFds[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so the program cannot wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
    if (keepErrors)
        posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // A group of its own, so that a time-out ends the helpers it started too (office suites run
    // their work in a child process).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 stands for a new group numbered like the child's pid, which is why kill(-pid) below
    // reaches it.
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outWrite.fd);
    // The write end must be closed here, or this process would itself hold the pipe open and the
    // loop below would not see its end.
    outWrite.fd = -1;
    if (errWrite.fd >= 0) {
        ::close(errWrite.fd);
        errWrite.fd = -1;
    }
    if (rc != 0)
        return result;
    result.started = true;

    // Both pipes are read until the program closes them, so neither fills up and stalls it.
    struct Stream {
        Fd* fd;
        std::string* text;
        bool open;
    };
    Stream streams[2]{{&outRead, &result.output, true}, {&errRead, &result.errors, keepErrors}};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (streams[0].open || streams[1].open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd p[2];
        nfds_t count = 0;
        Stream* polled[2];
        for (Stream& s : streams) {
            if (!s.open)
                continue;
            p[count] = pollfd{s.fd->fd, POLLIN, 0};
            // A closed stream leaves no entry in `p`, so `polled` records which stream each entry
            // belongs to.
            polled[count++] = &s;
        }
        const int ready = ::poll(p, count, static_cast<int>(left.count()));
        // A time-out or an interrupted wait goes back to the deadline check above.
        if (ready <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (p[i].revents == 0)
                continue;
            const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // 0 is the end of the pipe; an error other than an interruption ends the stream as
            // well.
            if (n <= 0) {
                polled[i]->open = false;
                continue;
            }
            std::string& text = *polled[i]->text;
            // The inner minimum keeps the subtraction from wrapping below zero. With a limit of
            // 1000 and 900 bytes stored, a read of 300 adds 100; later reads add nothing but still
            // drain the pipe.
            const auto room = maxOutput - std::min(maxOutput, text.size());
            text.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace orv::proc
