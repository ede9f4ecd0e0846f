/*
 * Implements the clock interface with the standard steady clock and a blocking thread sleep.
 */
#include "KTClock.h"

#include <thread>

namespace {

class SteadyClock final : public KTClock {
public:
    [[nodiscard]] std::chrono::steady_clock::time_point now() const override
    {
        return std::chrono::steady_clock::now();
    }
    void sleepFor(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

} // namespace

KTClock& systemKTClock()
{
    // Constructed once, on the first call, even when threads race here.
    static SteadyClock clock;
    return clock;
}
