#pragma once

// The figures every benchmark prints: elapsed milliseconds on the monotonic clock, and the median
// of its runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace orv::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The middle value (the upper one of an even count); 0 when there is none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace orv::bench
