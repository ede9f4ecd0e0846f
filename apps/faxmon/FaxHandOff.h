#pragma once

#include "FaxJobMessage.h"
#include "FaxMonSettings.h"

#include <sys/types.h>

#include <chrono>
#include <string>

// The backend's side of the hand-off: tells the printing user's session agent about a spool file
// and waits for its answer.
namespace orv::faxmon {

struct HandOffResult {
    enum class Kind {
        Accepted,  // the agent started the program, which owns the file now
        NoAgent,   // nobody listens for this user (no session, or the agent is not running)
        Refused,   // the agent, or what answered in its place, said no or gave no valid answer
    };
    Kind kind = Kind::NoAgent;
    std::string reason;  // Windows-1252, for the log
};

// The socket is <RuntimeRoot>/<uid>/orvanto-fax.sock. The backend runs as root, so the folder and
// the socket must belong to `uid`, the folder is opened without following a link, and the process
// that answers must run as `uid`; anything else is refused without sending a byte.
[[nodiscard]] HandOffResult handOffToAgent(const FaxMonSettings& settings, uid_t uid,
                                           const FaxJobRequest& request,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace orv::faxmon
