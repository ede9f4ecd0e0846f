#pragma once

// The timing helpers every benchmark needs: the clock, milliseconds since a start, the median of
// the timed runs, the anchor's line and the ratio to it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orv::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A processor-time clock of the kernel (a clockid_t of clock_gettime) as a std::chrono clock.
template <clockid_t Id>
struct KernelCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<KernelCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept
    {
        timespec t{};
        clock_gettime(Id, &t);
        return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
    }
};

// The processor time of this process, every thread of it. A busy machine that takes the processor
// away in the middle of a run slows neither ours nor the anchor timed by it, so their ratio holds
// under load; work handed to other threads (Qt's image scaling may) still counts.
using CpuClock = KernelCpuClock<CLOCK_PROCESS_CPUTIME_ID>;

// The processor time of the calling thread alone: the work of one step, without the time the
// scheduler gave to other programs or to the process's other threads meanwhile.
using ThreadCpuClock = KernelCpuClock<CLOCK_THREAD_CPUTIME_ID>;

inline double msSince(CpuClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(CpuClock::now() - start).count();
}

// The processor time, in seconds, that the process `pid` (every thread of it) has spent running:
// the first figure of each thread's schedstat, kept by the scheduler in nanoseconds. For the
// private database server a benchmark talks to: the server's work for a step, without the time
// its threads waited for a processor or were woken late on a busy machine.
inline double processRunSeconds(long pid)
{
    namespace fs = std::filesystem;
    double total = 0;
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (stat >> ns)
            total += static_cast<double>(ns) / 1e9;
    }
    return total;
}

// The process number written in `pidFile` (the server's @@pid_file); 0 when it cannot be read.
inline long pidFromFile(const std::string& pidFile)
{
    std::ifstream in(pidFile);
    long pid = 0;
    return in >> pid ? pid : 0;
}

// Processor time so far, in ms: this process's (every thread) and the database server's.
inline double workMs(long serverPid)
{
    return std::chrono::duration<double, std::milli>(CpuClock::now().time_since_epoch()).count() +
           1000.0 * processRunSeconds(serverPid);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Prints the anchor's figure and the ratio of `ours` to it; whether the ratio meets the target.
inline bool reportRatio(const char* anchorName, double ours, double theirs, double targetRatio)
{
    const double ratio = ours / theirs;
    const bool met = ratio <= targetRatio;
    std::printf("  anchor (%s) %9.2f ms\n", anchorName, theirs);
    std::printf("  ratio %.2f, target <= %.2f: %s\n", ratio, targetRatio, met ? "met" : "MISSED");
    return met;
}

} // namespace orv::bench
