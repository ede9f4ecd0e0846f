#pragma once

#include <chrono>

// The monotonic clock and the pause of the lock retry loops, replaceable so that tests need not
// wait out the real seconds.
class KTClock {
public:
    virtual ~KTClock() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void sleepFor(std::chrono::milliseconds pause) = 0;
};

// The real clock.
[[nodiscard]] KTClock& systemKTClock();
