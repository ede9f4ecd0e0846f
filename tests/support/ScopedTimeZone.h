#pragma once

#include "DaylightSaving.h"

#include <memory>

namespace orv::test {

// Central European rules: daylight time from the last Sunday of March at 02:00 to the last Sunday
// of October at 03:00.
inline orv::dt::TTimeZoneInformation centralEurope()
{
    orv::dt::TTimeZoneInformation tz;
    tz.Bias = -60;
    tz.DaylightDate = {3, 0, 5, 2, 0, 0, 0};
    tz.StandardDate = {10, 0, 5, 3, 0, 0, 0};
    return tz;
}

// Replaces the time-zone rules of orv::dt for the lifetime of the object; the system's zone returns
// afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(std::shared_ptr<const orv::dt::TimeZoneRules> rules)
    {
        orv::dt::SetTimeZoneRules(std::move(rules));
    }
    explicit ScopedTimeZone(const orv::dt::TTimeZoneInformation& info)
        : ScopedTimeZone(std::make_shared<orv::dt::WindowsTimeZoneRules>(info))
    {
    }
    explicit ScopedTimeZone(const QTimeZone& zone) : ScopedTimeZone(std::make_shared<orv::dt::QtTimeZoneRules>(zone)) {}
    ~ScopedTimeZone() { orv::dt::SetTimeZoneRules(nullptr); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
};

} // namespace orv::test
