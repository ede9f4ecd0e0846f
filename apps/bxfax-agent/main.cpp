// bxfax-agent: the printing user's half of the fax printer. The backend runs as root and starts
// nothing; it hands each spool file to this agent, which runs as the user in the user's session and
// starts the send-fax program there.
#include "Errors.h"
#include "FaxAgent.h"
#include "FaxMonSettings.h"
#include "Paths.h"
#include "PendingFaxes.h"
#include "Win1252.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStop(int)
{
    stopRequested = 1;
}

void report(const std::string& text)
{
    const std::string line = "bxfax-agent: " + orv::text::win1252ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

int main()
{
    // Started programs are never waited for: ignoring SIGCHLD lets the system reap them.
    ::signal(SIGCHLD, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, sig);
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    // The stop signals arrive only while waiting, so none is lost between a check and the wait.
    sigset_t waiting;
    ::sigprocmask(SIG_BLOCK, &stops, &waiting);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&waiting, sig);

    const auto etc = orv::paths::machineSettingsFolder();
    orv::faxmon::ListenResult listening;
    try {
        listening = orv::faxmon::listenAgentSocket(orv::faxmon::readFaxMonSettings(etc));
    } catch (const EOrvanto& e) {
        report(e.message());
        return 1;
    }
    if (listening.otherAgent)
        return 0;
    // Listening now, so a job handed on from here is served; what waited before is taken first.
    orv::faxmon::takePendingFaxes(orv::faxmon::readFaxMonSettings(etc), report);

    while (!stopRequested) {
        pollfd p{listening.fd.get(), POLLIN, 0};
        const int rc = ::ppoll(&p, 1, nullptr, &waiting);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            report("Attesa sul socket dell'agente fax non riuscita: " + std::to_string(errno));
            return 1;
        }
        orv::faxmon::UniqueFd connection(::accept4(listening.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid())
            continue;
        orv::faxmon::serveAgentConnection(connection.get(), etc);
    }
    // The socket stays for the next agent to replace; it finds nobody answering there.
    return 0;
}
