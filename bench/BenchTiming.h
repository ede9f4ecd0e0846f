#pragma once

// The timing helpers every benchmark needs: the clock, milliseconds since a start, the median of
// the timed runs, the anchor's line and the ratio to it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace orv::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
