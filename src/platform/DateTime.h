#pragma once

#include <functional>

// A date and time as the whole system stores and computes it: days since 30 December 1899, the
// fraction being the time of day, in local wall-clock time. Before day zero the fraction still
// counts forwards from midnight: -1.25 is 29 December 1899, 06:00.
using TDateTime = double;

namespace orv::dt {

inline constexpr double MSecsPerDay = 86'400'000.0;

[[nodiscard]] bool IsLeapYear(int year) noexcept;
[[nodiscard]] int DaysInMonth(int year, int month) noexcept;

// False (and `out` untouched) for a day, month or year that does not exist (years 1..9999).
[[nodiscard]] bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept;
// False for hours > 23, minutes or seconds > 59, milliseconds > 999.
[[nodiscard]] bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) noexcept;
[[nodiscard]] bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                                     TDateTime& out) noexcept;

struct DateParts { int year = 0, month = 0, day = 0; };
struct TimeParts { int hour = 0, min = 0, sec = 0, msec = 0; };
[[nodiscard]] DateParts DecodeDate(TDateTime value) noexcept;
// Rounded to the nearest millisecond.
[[nodiscard]] TimeParts DecodeTime(TDateTime value) noexcept;
// 1 = Sunday ... 7 = Saturday.
[[nodiscard]] int DayOfWeek(TDateTime value) noexcept;

// Seconds since the Unix epoch (UTC) <-> local wall-clock time of this machine's zone.
[[nodiscard]] TDateTime FromUnixLocal(long long unixSeconds, int msec = 0) noexcept;
[[nodiscard]] long long ToUnixLocal(TDateTime value) noexcept;

// The current local date and time. Tests replace the clock with ScopedClock (tests/support).
[[nodiscard]] TDateTime Now();
[[nodiscard]] TDateTime Today();

// Installs a replacement for Now(); an empty function restores the real clock.
void SetClockForTests(std::function<TDateTime()> clock);

} // namespace orv::dt
