#pragma once

// What the three xBase benchmarks share: timing, the engine's counted system calls, and the line that
// compares a figure with its anchor from the same run.

#include "KtFile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>

namespace xbbench {

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor time of this thread, user and system: on a machine shared with other work, what a run
// costs is read off it more steadily than off the wall clock. The files are in the page cache, so the
// system calls are processor time too.
inline double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Rate {
    double wall = 0;        // records per second of elapsed time
    double processor = 0;   // records per second of processor time: the figure the ratios use
};

// Runs `body` (which handles `records` records) `times` times and returns the best rates: on a busy
// machine the best run is the one least disturbed by others. The engine's calls of the last run are
// left in `calls`.
template <typename Body>
Rate bestRate(int times, std::uint64_t records, KtFileCalls& calls, Body body)
{
    Rate best;
    for (int i = 0; i < times; ++i) {
        KtFile::resetCalls();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        body();
        const double cpu = threadSeconds() - cpuStart;
        const double seconds = secondsSince(start);
        calls = KtFile::calls();
        if (seconds > 0)
            best.wall = std::max(best.wall, static_cast<double>(records) / seconds);
        if (cpu > 0)
            best.processor = std::max(best.processor, static_cast<double>(records) / cpu);
    }
    return best;
}

inline void printRate(const char* label, const Rate& rate)
{
    std::printf("%-28s %12.0f records/s of processor time, %12.0f records/s elapsed\n", label, rate.processor,
                rate.wall);
}

inline void printCalls(const char* label, const KtFileCalls& calls, std::uint64_t records)
{
    const double n = records > 0 ? static_cast<double>(records) : 1.0;
    std::printf("%-28s read %.4f  write %.4f  lock %.4f  calls/record (%llu, %llu, %llu)\n", label,
                static_cast<double>(calls.reads) / n, static_cast<double>(calls.writes) / n,
                static_cast<double>(calls.locks) / n, static_cast<unsigned long long>(calls.reads),
                static_cast<unsigned long long>(calls.writes), static_cast<unsigned long long>(calls.locks));
}

// Prints the ratio of `rate` to `anchor` (processor time) and whether it meets `target`; false when
// it does not. A negative target prints the ratio only.
inline bool checkRatio(const char* label, const Rate& rate, const Rate& anchor, double target)
{
    const double ratio = anchor.processor > 0 ? rate.processor / anchor.processor : 0;
    if (target < 0) {
        std::printf("ratio %-22s %8.3f (printed only)\n", label, ratio);
        return true;
    }
    const bool met = ratio >= target;
    std::printf("ratio %-22s %8.3f (target %.2f): %s\n", label, ratio, target, met ? "met" : "MISSED");
    return met;
}

} // namespace xbbench
