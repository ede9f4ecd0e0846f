/*
 * Converts between calendar dates, clock times, Unix seconds and TDateTime, a double whose whole
 * part counts days from 30 December 1899 and whose fraction is the time of day. Dates pass through
 * a day count from 1970-01-01, shifted by dayZeroFromEpoch. Before day zero the number is negative
 * but its fraction still counts forward from midnight. Today is derived from Now, so a clock set
 * for tests drives both.
 */
#include "DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace orv::dt {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) noexcept
{
    // Years run from March here, so January and February belong to the year before and a leap day
    // comes last.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives (153 * 0 + 2) / 5 + 0 = 0, 1 January gives (153 * 10 + 2)
    // / 5 + 0 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr DateParts civilFromDays(long long z) noexcept
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days before dividing by 365: day 1460, the leap day ending the
    // fourth year, gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    return DateParts{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// This is -25569, so 1 January 1970 encodes as 25569.
constexpr long long dayZeroFromEpoch = daysFromCivil(1899, 12, 30);

std::mutex clockMutex;
std::function<TDateTime()> testClock;

} // namespace

bool IsLeapYear(int year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) noexcept
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The check also keeps month - 1 inside the table.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                              dayZeroFromEpoch);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) noexcept
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    out = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& out) noexcept
{
    TDateTime date = 0;
    TDateTime time = 0;
    // Both parts go to locals first, so out is untouched when either is refused.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time))
        return false;
    // The time moves away from zero on negative days: 29 December 1899 at 06:00 is -1 - 0.25 =
    // -1.25.
    out = date < 0 ? date - time : date + time;
    return true;
}

DateParts DecodeDate(TDateTime value) noexcept
{
    // Round to the millisecond first, so 23:59:59.9996 belongs to the next day like its time does.
    const TimeParts t = DecodeTime(value);
    long long days = static_cast<long long>(std::trunc(value));
    // A true midnight has fraction 0, so a zero time beside a fraction above 0.5 means DecodeTime
    // rounded up to 24:00: 1.999999999 belongs to day 2.
    if (t.hour == 0 && t.min == 0 && t.sec == 0 && t.msec == 0 && std::abs(value - std::trunc(value)) > 0.5)
        days += value < 0 ? -1 : 1;
    return civilFromDays(days + dayZeroFromEpoch);
}

TimeParts DecodeTime(TDateTime value) noexcept
{
    double frac = std::abs(value - std::trunc(value));
    auto ms = static_cast<long long>(std::llround(frac * MSecsPerDay));
    // Rounding can reach a full day; the hour must stay below 24, and DecodeDate carries the day.
    if (ms >= static_cast<long long>(MSecsPerDay))
        ms = 0;
    TimeParts t;
    t.msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.sec = static_cast<int>(ms % 60);
    ms /= 60;
    t.min = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

int DayOfWeek(TDateTime value) noexcept
{
    // Day zero (30 December 1899) was a Saturday.
    const long long days = static_cast<long long>(std::floor(value));
    // Sunday is 1 and Saturday 7: day 0 gives 13 % 7 + 1 = 7. The added 7 offsets the negative
    // remainder of days before zero.
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime FromUnixLocal(long long unixSeconds, int msec) noexcept
{
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm local {};
    ::localtime_r(&t, &local);
    TDateTime out = 0;
    // A local time that cannot be encoded gives 0, the same value as day zero.
    if (!TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, msec, out))
        return 0;
    return out;
}

long long ToUnixLocal(TDateTime value) noexcept
{
    const DateParts d = DecodeDate(value);
    const TimeParts t = DecodeTime(value);
    std::tm local {};
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = t.hour;
    local.tm_min = t.min;
    local.tm_sec = t.sec;
    // Leaves it to mktime to decide whether daylight saving applies on that date. The milliseconds
    // are dropped.
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

TDateTime Now()
{
    {
        std::lock_guard lock(clockMutex);
        // The test clock runs with clockMutex held, so it must not call Now, Today or
        // SetClockForTests itself.
        if (testClock)
            return testClock();
    }
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return FromUnixLocal(ms / 1000, static_cast<int>(ms % 1000));
}

TDateTime Today()
{
    return std::floor(Now());
}

void SetClockForTests(std::function<TDateTime()> clock)
{
    std::lock_guard lock(clockMutex);
    testClock = std::move(clock);
}

} // namespace orv::dt
