#pragma once

#include "DateTime.h"

#include <atomic>
#include <stdexcept>

namespace orv::test {

// A moment for a test's fixed clock or data; an impossible date throws, which fails the test.
inline TDateTime dateTimeAt(int year, int month, int day, int hour = 0, int min = 0, int sec = 0, int ms = 0)
{
    TDateTime value = 0;
    if (!orv::dt::TryEncodeDateTime(year, month, day, hour, min, sec, ms, value))
        throw std::invalid_argument("no such date and time");
    return value;
}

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
