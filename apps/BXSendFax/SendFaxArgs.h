#pragma once

#include "FaxMonSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line of the send-fax program, as the fax printer's session agent writes it: the
// document name, the spool file and the page count, three separate arguments.

struct TSendFaxArgs {
    std::string DocumentName;  // the job's title, UTF-8 as the printing system gave it
    std::string SpoolFile;
    std::int32_t NumPages = 0;
};

// The largest page count taken from the command line.
inline constexpr std::int32_t MaxSendFaxPages = 10000;

// A plain decimal number from 0 to MaxSendFaxPages; 0 for anything else.
[[nodiscard]] std::int32_t ParsePageCount(std::string_view text);

// The three arguments (without the program's own name); nothing unless there are exactly three.
[[nodiscard]] std::optional<TSendFaxArgs> ParseSendFaxArgs(const std::vector<std::string>& args);

// Why the spool file must not be used, nothing when it may: it must be "FAXnnnn.PSD" directly in
// this user's spool folder <SpoolPathName>/<uid>, a regular file of this user, not a link.
[[nodiscard]] std::optional<std::string> SpoolFileRefusal(const TSendFaxArgs& args,
                                                          const orv::faxmon::FaxMonSettings& settings);

// Writes the spool file's pending mark again, so that the session agent offers the fax at its next
// start. False (nothing written) when the folder or the mark cannot be had.
bool RequeueSpoolFile(const TSendFaxArgs& args, const orv::faxmon::FaxMonSettings& settings);
