#pragma once

// The timing helpers every benchmark needs: the clock, milliseconds since a start, the median of
// the timed runs.

#include <algorithm>
#include <chrono>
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

} // namespace orv::bench
