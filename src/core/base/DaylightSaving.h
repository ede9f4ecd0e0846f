#pragma once

#include "DateTime.h"

#include <QTimeZone>
#include <memory>
#include <optional>

// Daylight-saving time and the offset from UTC of local time, by the rules that a time zone has for
// a given year. The rules come from a provider: the system's time zone by default, another zone or a
// fixed set of Windows-style rules where a test or a caller installs one.
namespace orv::dt {

// A transition rule in the Windows form: in month `wMonth`, occurrence `wDay` (1-4, 5 = the last)
// of weekday `wDayOfWeek` (0 = Sunday), at the given local time. `wMonth` 0 means "no transition".
struct TSystemTime {
    int wMonth = 0;
    int wDayOfWeek = 0;
    int wDay = 0;
    int wHour = 0;
    int wMinute = 0;
    int wSecond = 0;
    int wMilliseconds = 0;
};

// A zone in the Windows form: UTC = local time + Bias minutes; daylight time shifts by one hour.
struct TTimeZoneInformation {
    int Bias = 0;
    TSystemTime StandardDate;   // end of daylight time, in daylight wall-clock time
    TSystemTime DaylightDate;   // start of daylight time, in standard wall-clock time
};

// The daylight period of one year, [DaylightStart, StandardStart) in local wall-clock time (empty
// for a zone without daylight time), and the standard offset from UTC, east positive, in days.
struct TDSTInfo {
    TDateTime DaylightStart = 0;
    TDateTime StandardStart = 0;
    TDateTime Offset = 0;
};

// Where the rules of a year come from.
class TimeZoneRules {
public:
    virtual ~TimeZoneRules() = default;
    // Nothing when the zone's rules are unknown.
    [[nodiscard]] virtual std::optional<TDSTInfo> DSTInfo(int year) const = 0;
};

// The rules of a zone of the time-zone database; without a zone, the system's zone at each call.
class QtTimeZoneRules final : public TimeZoneRules {
public:
    QtTimeZoneRules() = default;
    explicit QtTimeZoneRules(QTimeZone zone) : m_zone(std::move(zone)) {}
    [[nodiscard]] std::optional<TDSTInfo> DSTInfo(int year) const override;

private:
    std::optional<QTimeZone> m_zone;
};

// Fixed rules in the Windows form, the same every year.
class WindowsTimeZoneRules final : public TimeZoneRules {
public:
    // Throws EOrvanto when a rule names no real month, weekday, occurrence or time.
    explicit WindowsTimeZoneRules(const TTimeZoneInformation& info);
    [[nodiscard]] std::optional<TDSTInfo> DSTInfo(int year) const override;

private:
    TTimeZoneInformation m_info;
};

// Installs the rules every routine below uses; nullptr brings back the system's time zone.
void SetTimeZoneRules(std::shared_ptr<const TimeZoneRules> rules);

// When a rule takes effect in `year`. Throws EOrvanto for a rule that names no real date or time.
[[nodiscard]] TDateTime TransitionDate(int year, const TSystemTime& rule);

// The daylight period and standard offset of `year`; false (and the outputs untouched) when the
// rules are unknown.
[[nodiscard]] bool GetDSTInfo(int year, TDateTime& daylightStart, TDateTime& standardStart, TDateTime& offset);

// Whether daylight time is in force at local time X: start included, end excluded. A period that
// spans the new year (southern hemisphere) never counts.
[[nodiscard]] bool IsDaylightSavingTime(TDateTime x);
// X computed in daylight state `wasDST`, moved by one hour to the state actually in force at X.
[[nodiscard]] TDateTime CorrectDSTOffset(bool wasDST, TDateTime x);
// The offset of local time from UTC at X (east positive, in days): the standard offset, one hour more
// in daylight time; 0 when the rules are unknown.
[[nodiscard]] TDateTime UTCOffset(TDateTime x);
[[nodiscard]] TDateTime UTCToLocalTime(TDateTime x);

} // namespace orv::dt
