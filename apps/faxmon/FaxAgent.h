#pragma once

#include "FaxJobMessage.h"
#include "FaxMonSettings.h"
#include "UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// The session agent's side: listens on the user's socket, takes the jobs the backend (root) hands
// on, and starts the send-fax program for each, as the user and in the user's session.
namespace orv::faxmon {

struct ListenResult {
    UniqueFd fd;                // listening, when it could be had
    bool otherAgent = false;    // another agent of this user already answers on the socket
};

// Binds <RuntimeRoot>/<uid>/orvanto-fax.sock for the calling user. The folder must be this user's
// and not a link; a socket left behind by an agent that died is replaced. Raises EOrvanto.
[[nodiscard]] ListenResult listenAgentSocket(const FaxMonSettings& settings);

// Whether the request names a spool file the program may be given: "FAXnnnn.PSD" directly in this
// user's spool folder <SpoolPathName>/<uid>, a regular file of this user, not a link. The reason
// when not.
[[nodiscard]] std::optional<std::string> refusalOf(const FaxJobRequest& request, const FaxMonSettings& settings);

// Starts `program` (found on PATH when it names no folder) with the document name, the spool file
// and the page count as its three arguments, without a shell, in a process group of its own, its
// standard input on /dev/null. The reason when it could not be started.
[[nodiscard]] std::optional<std::string> startFaxProgram(const std::string& program, const FaxJobRequest& request);

// Serves one accepted connection: only root (the backend) may hand on jobs; a partial or oversized
// message closes the connection without an answer. Settings are read again from `etcFolder` for
// every request. The program is started only when this call removes the job's pending mark
// (PendingFaxes.h); a mark already gone means the job was started from the folder at start-up, and
// the answer is yes without a second start. The agent ignores SIGCHLD, so started programs never
// linger as zombies.
void serveAgentConnection(int connection, const std::filesystem::path& etcFolder,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace orv::faxmon
