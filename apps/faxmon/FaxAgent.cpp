/*
 * Gives a user's agent its listening socket and answers the jobs that arrive on it.
 * listenAgentSocket yields the descriptor; serveAgentConnection then takes one accepted connection
 * through the peer check, one frame, decoding, the settings, refusalOf, the claim of the pending
 * mark and startFaxProgram, and replies with the outcome. Refusals travel as optional strings in
 * which nothing means yes, so a step stops the job by returning a sentence. No state is kept in
 * memory between calls: settings and folders are looked up anew each time.
 */
#include "FaxAgent.h"

#include "Errors.h"
#include "FaxSocket.h"
#include "PendingFaxes.h"
#include "SpoolFiles.h"
#include "SystemErrors.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace orv::faxmon {

namespace {

std::string withReason(std::string sentence, int error)
{
    return sentence + " " + orv::syserr::reason(error);
}

} // namespace

ListenResult listenAgentSocket(const FaxMonSettings& settings)
{
    const uid_t me = ::getuid();
    const auto folder = joinFolder(settings.RuntimeRoot, std::to_string(me));
    // O_PATH gives a handle that serves only as an anchor for fstat and the calls relative to a
    // folder. Everything below goes through it, so a folder renamed or replaced in the meantime is
    // not picked up halfway.
    UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        throw EOrvanto(orv::syserr::withFile("Impossibile aprire la cartella di sessione dell'utente.", folder,
                                             orv::syserr::reason(errno)));
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != me)
        throw EOrvanto(orv::syserr::withFile("La cartella di sessione non appartiene all'utente.", folder,
                                             "proprietario " + std::to_string(st.st_uid)));

    const std::string socketName(agentSocketName);
    // bind() and connect() take only a path, so the name is resolved inside the opened folder by
    // way of /proc; `dir` must stay open until bind() is done.
    const std::string address = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + socketName;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The test is >= because the ending NUL needs a place too: with the 108 bytes of sun_path on
    // Linux, the longest address is 107 characters.
    if (address.size() >= sizeof sa.sun_path)
        throw EOrvanto("Indirizzo del socket dell'agente fax troppo lungo.");
    std::memcpy(sa.sun_path, address.c_str(), address.size() + 1);

    ListenResult result;
    // bind() fails on a name that exists, whatever is behind it, so an existing entry is first
    // tried with connect(). If that succeeds another agent is alive, and the result goes back
    // without a listening descriptor.
    if (::fstatat(dir.get(), socketName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (S_ISSOCK(st.st_mode) && probe.valid()
            && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
            result.otherAgent = true;
            return result;
        }
        // Left behind by an agent that is gone (or not a socket at all): ours now.
        ::unlinkat(dir.get(), socketName.c_str(), 0);
    }
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        throw EOrvanto(withReason("Impossibile creare il socket dell'agente fax.", errno));
    // The mask acts when bind() creates the socket file, which gets mode 0700, so other ordinary
    // users cannot connect. It holds for the whole process, so it is put back at once.
    const mode_t old = ::umask(077);
    const int bound = ::bind(sock.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // Kept here because later calls may change errno before the message is built.
    const int bindError = errno;
    ::umask(old);
    if (bound != 0)
        throw EOrvanto(orv::syserr::withFile("Impossibile aprire il socket dell'agente fax.", folder / socketName,
                                             orv::syserr::reason(bindError)));
    // When the queue is full, a blocking connect() waits; handOffToAgent limits that wait with a
    // send timeout.
    if (::listen(sock.get(), 16) != 0)
        throw EOrvanto(withReason("Impossibile mettere in ascolto il socket dell'agente fax.", errno));
    result.fd = std::move(sock);
    return result;
}

// Goes from the text of the path to the file itself, so nothing on disk is touched for a path
// outside the user's folder. serveAgentConnection relies on the prefix test when it cuts the file
// name out of the path.
std::optional<std::string> refusalOf(const FaxJobRequest& request, const FaxMonSettings& settings)
{
    const uid_t me = ::getuid();
    const auto folder = joinFolder(settings.SpoolPathName, std::to_string(me));
    // The closing slash matters: without it, user 1000 would also match the folder of user 10001.
    // The comparison is of plain text, so another spelling of the same folder does not match.
    const std::string prefix = folder.string() + "/";
    const std::string_view path = request.spoolPath;
    if (!path.starts_with(prefix))
        return "Il file di spool non si trova nella cartella di spool dell'utente: " + request.spoolPath;
    const std::string name(path.substr(prefix.size()));
    if (!isSpoolFileName(name))
        return "Il nome del file di spool non è valido: " + request.spoolPath;

    UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return orv::syserr::withFile("Impossibile aprire la cartella di spool dell'utente.", folder,
                                     orv::syserr::reason(errno));
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != me)
        return orv::syserr::withFile("La cartella di spool non appartiene all'utente.", folder,
                                     "proprietario " + std::to_string(st.st_uid));
    // A link is described as itself and not as its target, so it fails the test for a regular file
    // below. From here on `st` describes the file, no longer the folder.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return orv::syserr::withFile("Il file di spool non è disponibile.", request.spoolPath, orv::syserr::reason(errno));
    if (!S_ISREG(st.st_mode))
        return "Il file di spool non è un file normale: " + request.spoolPath;
    if (st.st_uid != me)
        return orv::syserr::withFile("Il file di spool non appartiene all'utente.", request.spoolPath,
                                     "proprietario " + std::to_string(st.st_uid));
    return std::nullopt;
}

// Returns once the program is launched and does not wait for it, so the reason covers only a
// failed start, not how the program ends.
std::optional<std::string> startFaxProgram(const std::string& program, const FaxJobRequest& request)
{
    if (program.empty())
        return std::string("Nessun programma di invio fax configurato (ExtAppName).");
    // Needs a name of its own: argv holds bare pointers, and one into a temporary would dangle by
    // the time of the spawn.
    const std::string pages = std::to_string(request.pages);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(request.documentName.c_str()),
                            const_cast<char*>(request.spoolPath.c_str()), const_cast<char*>(pages.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // Only descriptor 0 is replaced; standard output and error stay those of the agent.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The program gets the signal handling of a fresh process, not the agent's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec. With the agent's ignored SIGCHLD handed down, the
    // program could not collect the exit status of its own children.
    for (const int sig : {SIGCHLD, SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGXFSZ})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child leader of a new group numbered by its own pid, so a signal sent to
    // the agent's group does not reach it.
    posix_spawnattr_setpgroup(&attr, 0);
    // An attribute set above takes effect only with its flag here; a further one needs its flag as
    // well.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const bool searchPath = program.find('/') == std::string::npos;
    const int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                              : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number instead of setting errno.
    if (rc != 0)
        return orv::syserr::withFile("Impossibile avviare il programma di invio fax.", program, orv::syserr::reason(rc));
    return std::nullopt;
}

void serveAgentConnection(int connection, const std::filesystem::path& etcFolder, std::chrono::milliseconds timeout)
{
    // One fixed point in time is shared by receiving and answering, so a peer that sends slowly
    // uses up the time left for the reply.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    const auto peer = peerUid(connection);
    if (!peer || *peer != 0) {
        // Only the backend, which runs as root, hands on jobs; anyone else gets a plain no.
        (void)sendAll(connection, encodeFaxJobReply({false, "Richiesta non accettata: mittente non autorizzato."}),
                      deadline);
        return;
    }
    const auto body = receiveFrame(connection, deadline);
    if (!body)
        return;
    const auto request = decodeFaxJobRequest(*body);
    if (!request) {
        (void)sendAll(connection, encodeFaxJobReply({false, "Richiesta non valida."}), deadline);
        return;
    }
    // One copy serves the whole request, so that refusalOf and the claim below work on the same
    // spool folder even if the settings change meanwhile.
    const FaxMonSettings settings = readFaxMonSettings(etcFolder);
    std::optional<std::string> refusal = refusalOf(*request, settings);
    if (!refusal) {
        // The mark beside the spool file decides who starts the fax: the one that removes it. When it
        // is gone, the look at the folder at start-up took the fax already.
        const auto folder = joinFolder(settings.SpoolPathName, std::to_string(::getuid()));
        // refusalOf found nothing wrong, so the path is known to begin with this folder and a
        // slash; the + 1 skips that slash.
        const std::string name = request->spoolPath.substr(folder.string().size() + 1);
        UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir.valid())
            refusal = orv::syserr::withFile("Impossibile aprire la cartella di spool dell'utente.", folder,
                                            orv::syserr::reason(errno));
        else if (claimPendingMark(dir.get(), name))
            refusal = startFaxProgram(settings.ExtAppName, *request);
        else if (errno != ENOENT)
            refusal = orv::syserr::withFile("Impossibile eliminare il contrassegno del fax in attesa.",
                                            folder / pendingMarkName(name), orv::syserr::reason(errno));
    }
    (void)sendAll(connection, encodeFaxJobReply({!refusal, refusal.value_or(std::string())}), deadline);
}

} // namespace orv::faxmon
