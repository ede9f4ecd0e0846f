/*
 * Moves bytes over a connected socket under one absolute deadline, and asks the kernel who is at
 * the other end. sendAll and receiveFrame share a pattern: waitReady polls, a call that cannot
 * block moves what it can, and the loop repeats, so a peer that trickles bytes cannot stretch the
 * total time. readFrame decides before each wait whether the bytes collected so far are a whole
 * frame.
 */
#include "FaxSocket.h"

#include "FaxJobMessage.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace orv::faxmon {

namespace {

// Waits until `fd` is ready for `events`; false when the deadline passed or poll failed.
bool waitReady(int fd, short events, Deadline deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        // The cap keeps the count within poll's int. With 90 s left this waits 60 s, gets 0, and
        // loops for the remaining 30.
        const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        // A hang-up or socket error also counts as ready; the send or recv that follows reports
        // it.
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool sendAll(int fd, std::string_view bytes, Deadline deadline)
{
    while (!bytes.empty()) {
        if (!waitReady(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // process. MSG_DONTWAIT sends a stale readiness back to waitReady as EAGAIN rather than
        // blocking past the deadline.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> receiveFrame(int fd, Deadline deadline)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const FrameRead frame = readFrame(bytes);
        if (frame.state == FrameRead::State::Invalid)
            return std::nullopt;
        if (frame.state == FrameRead::State::Complete)
            return std::string(frame.body);
        if (!waitReady(fd, POLLIN, deadline))
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // One frame per connection: bytes beyond the longest frame are never kept.
        if (bytes.size() > 4 + maxFrameBody)
            return std::nullopt;
    }
}

std::optional<uid_t> peerUid(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

} // namespace orv::faxmon
