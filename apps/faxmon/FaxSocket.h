#pragma once

#include "UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Blocking exchanges on the agent's socket, each bounded by a deadline on the monotonic clock.
namespace orv::faxmon {

using Deadline = std::chrono::steady_clock::time_point;

// Writes all of `bytes`; false on an error, a closed peer or when the deadline passes.
[[nodiscard]] bool sendAll(int fd, std::string_view bytes, Deadline deadline);
// One frame's body. Nothing when the peer closes before the frame is whole, sends more than the
// frame size allows, an error occurs or the deadline passes.
[[nodiscard]] std::optional<std::string> receiveFrame(int fd, Deadline deadline);

// The user id of the process at the other end of a connected local socket.
[[nodiscard]] std::optional<uid_t> peerUid(int fd);

} // namespace orv::faxmon
