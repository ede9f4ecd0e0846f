/*
 * Hands one spooled job to a user's agent over its Unix socket and turns each outcome into a
 * HandOffResult. The checks go from the outside in: the folder, the socket file, the connection,
 * the process at the other end; only then is the request sent and one reply frame awaited. Where
 * nobody is there the result is NoAgent, and where something is there but wrong or silent it is
 * Refused. Nothing is retried here.
 */
#include "FaxHandOff.h"

#include "FaxSocket.h"
#include "SpoolFiles.h"
#include "SystemErrors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace orv::faxmon {

namespace {

// For the cases where nobody is there: no folder, no socket file, or a connect() that finds no
// listener.
HandOffResult noAgent(std::string reason)
{
    return {HandOffResult::Kind::NoAgent, std::move(reason)};
}

// For everything else, including trouble on this side such as a socket() that fails.
HandOffResult refused(std::string reason)
{
    return {HandOffResult::Kind::Refused, std::move(reason)};
}

} // namespace

HandOffResult handOffToAgent(const FaxMonSettings& settings, uid_t uid, const FaxJobRequest& request,
                             std::chrono::milliseconds timeout)
{
    // Fixed before the first check, so time spent connecting comes off what is left for sending
    // and for the reply.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    const auto folder = joinFolder(settings.RuntimeRoot, std::to_string(uid));
    UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // No folder is no session; a link or a file in its place is someone's doing, never waited on.
    if (!dir.valid() && errno != ENOENT)
        return refused(orv::syserr::withFile("La cartella di sessione dell'utente non è una cartella.", folder,
                                             orv::syserr::reason(errno)));
    // Only ENOENT gets this far, as the test above has returned for other errors.
    if (!dir.valid())
        return noAgent(orv::syserr::withFile("La cartella di sessione dell'utente non è disponibile.", folder,
                                             orv::syserr::reason(errno)));
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != uid)
        return refused(orv::syserr::withFile("La cartella di sessione non appartiene all'utente del lavoro.", folder,
                                             "proprietario " + std::to_string(st.st_uid)));
    const std::string socketName(agentSocketName);
    if (::fstatat(dir.get(), socketName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return noAgent(orv::syserr::withFile("L'agente fax della sessione non è in esecuzione.", folder / socketName,
                                             orv::syserr::reason(errno)));
    // `st` was filled again by fstatat, so this is the owner of the socket file, not of the
    // folder.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != uid)
        return refused(orv::syserr::withFile("Il socket dell'agente fax non appartiene all'utente del lavoro.",
                                             folder / socketName, "proprietario " + std::to_string(st.st_uid)));

    // Through the folder already checked, so that no link swapped in afterwards can redirect us;
    // this also keeps the address short whatever the folder's length.
    const std::string address = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + socketName;
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (address.size() >= sizeof sa.sun_path)
        return refused("Indirizzo del socket dell'agente fax troppo lungo.");
    std::memcpy(sa.sun_path, address.c_str(), address.size() + 1);
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return refused("Impossibile creare un socket: " + orv::syserr::reason(errno));
    // A listener whose queue is full would hold connect() forever.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    // Whole seconds and the remaining microseconds go in separately: 1500 ms becomes 1 and 500000.
    // Both at zero would mean no limit at all, so the timeout must be above zero. On Linux the
    // send timeout also bounds connect().
    timeval tv{static_cast<time_t>(secs.count()),
               static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(timeout - secs).count())};
    ::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        const int error = errno;
        // ECONNREFUSED means that the file is there but nobody listens, as after an agent that
        // died; ENOENT, that the name vanished since the look above. Other errors, such as EAGAIN
        // when the timeout runs out on a full queue, do not show that the agent is gone.
        if (error == ECONNREFUSED || error == ENOENT)
            return noAgent(orv::syserr::withFile("L'agente fax della sessione non è in esecuzione.", folder / socketName,
                                                 orv::syserr::reason(error)));
        return refused(orv::syserr::withFile("Impossibile collegarsi all'agente fax della sessione.", folder / socketName,
                                             orv::syserr::reason(error)));
    }
    // The file's owner tells who made the socket, not who answers on it. This has to come before
    // the send, since the request carries the document name and the path.
    const auto peer = peerUid(sock.get());
    if (!peer || *peer != uid)
        return refused("Il processo in ascolto sul socket dell'agente fax non è dell'utente del lavoro.");

    if (!sendAll(sock.get(), encodeFaxJobRequest(request), deadline))
        return refused("Impossibile inviare il lavoro all'agente fax della sessione.");
    // No reply does not prove that nothing was started: the agent launches the program first and
    // answers afterwards.
    const auto body = receiveFrame(sock.get(), deadline);
    if (!body)
        return refused("L'agente fax della sessione non ha risposto.");
    const auto reply = decodeFaxJobReply(*body);
    if (!reply)
        return refused("Risposta non valida dall'agente fax della sessione.");
    if (!reply->accepted)
        return refused("L'agente fax della sessione ha rifiutato il lavoro: " + reply->reason);
    return {HandOffResult::Kind::Accepted, {}};
}

} // namespace orv::faxmon
