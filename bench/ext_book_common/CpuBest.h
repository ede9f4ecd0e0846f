#pragma once

// Timing of the external-book benchmarks: processor time of this process, best of three runs.

#include <algorithm>
#include <ctime>
#include <functional>

inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The best time of three runs of `run`; `check` gets the last run's result.
inline double best(const std::function<long long()>& run, long long& check)
{
    double bestTime = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double start = cpuSeconds();
        check = run();
        bestTime = std::min(bestTime, cpuSeconds() - start);
    }
    return bestTime;
}
