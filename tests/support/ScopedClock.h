#pragma once

#include "DateTime.h"

#include <atomic>

namespace orv::test {

// Replaces orv::dt::Now() for the lifetime of the object with a clock the test sets and moves.
class ScopedClock {
public:
    explicit ScopedClock(TDateTime start) : m_now(start)
    {
        orv::dt::SetClockForTests([this] { return m_now.load(); });
    }
    ~ScopedClock() { orv::dt::SetClockForTests({}); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

    void set(TDateTime now) { m_now = now; }
    void advanceSeconds(double seconds) { m_now = m_now + seconds / 86400.0; }

private:
    std::atomic<TDateTime> m_now;
};

} // namespace orv::test
