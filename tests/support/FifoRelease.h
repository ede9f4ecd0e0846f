#pragma once

// A FIFO put where a file should be: code that opens it for reading and waits for a writer would
// hold its window for ever.

#include "Waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace orv::test {

// Runs `work` (which must not throw) beside the test; whether it ended by itself within the
// patience. A reader still waiting on `fifo` is then released, a writer opening and closing it, so
// that the test goes on to report.
[[nodiscard]] inline bool endsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool ended = waitUntil([&] { return done.load(); });
    while (!done) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        (void)waitUntil([&] { return done.load(); }, std::chrono::milliseconds(100));
    }
    worker.join();
    return ended;
}

} // namespace orv::test
