#pragma once

#include "FaxJobMessage.h"
#include "FaxMonSettings.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Faxes waiting for their user's session agent. Before the backend hands a job on it writes the
// mark "FAXnnnn.SPI" beside the spool file "FAXnnnn.PSD": the request's frame. Whoever removes the
// mark starts the send-fax program for it, so a fax starts once however the agent learns of it (the
// backend's hand-off, or the agent's look at its folder when it starts).
namespace orv::faxmon {

// "FAXnnnn.SPI" for the spool file "FAXnnnn.PSD".
[[nodiscard]] std::string pendingMarkName(std::string_view spoolName);

// Writes the mark of the spool file `spoolName` in the open spool folder: created exclusively (an
// existing mark or a link there fails), mode 0600, given to the user. Raises EOrvanto.
void writePendingMark(int folderFd, const std::string& spoolName, const FaxJobRequest& request, uid_t uid, gid_t gid);

// Removes the mark of `spoolName`; true only for the one caller that removed it.
[[nodiscard]] bool claimPendingMark(int folderFd, const std::string& spoolName);

// What a mark asks for. `request` is the one the mark holds when it is a regular file of `uid`, not
// a link, whole and naming exactly its own spool file; otherwise the spool file beside it with an
// empty document name and 0 pages, `problem` saying why.
struct PendingFax {
    std::string spoolName;
    FaxJobRequest request;
    std::string problem;  // Windows-1252, for the log; empty when the mark was read
};
[[nodiscard]] PendingFax readPendingMark(int folderFd, const std::string& folderPath, const std::string& markName,
                                         uid_t uid);

// The marks of the open folder, in name order.
[[nodiscard]] std::vector<std::string> pendingMarkNames(int folderFd);

// The agent's look at its folder when it starts: every mark of <SpoolPathName>/<uid> of the calling
// user, in name order. A mark without its spool file is removed; one whose spool file is refused
// (refusalOf) is removed with its spool file; otherwise the mark is claimed and the program started
// (a start that fails removes the spool file). Each problem goes to `log`.
void takePendingFaxes(const FaxMonSettings& settings, const std::function<void(const std::string&)>& log);

} // namespace orv::faxmon
