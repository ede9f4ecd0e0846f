/*
 * Works out a zone's standard offset and daylight period for a year, and uses them to test and
 * shift date-times. Queries by date take the year from the date, ask the installed rules for it
 * and compare the date with the two wall-clock bounds. The rules come from Qt's zone data or from
 * Windows-style month and weekday rules. Date-times and offsets count in days, so an hour is 1/24.
 */
#include "DaylightSaving.h"

#include "Errors.h"

#include <QDateTime>
#include <cmath>
#include <mutex>

namespace orv::dt {
namespace {

constexpr TDateTime oneHour = 1.0 / 24.0;

std::mutex rulesMutex;
std::shared_ptr<const TimeZoneRules> installedRules;

// Returns a shared copy, so the rules stay alive for the caller even if another thread replaces
// them meanwhile. The Qt rules are created when none are installed.
std::shared_ptr<const TimeZoneRules> currentRules()
{
    std::lock_guard lock(rulesMutex);
    if (!installedRules)
        installedRules = std::make_shared<QtTimeZoneRules>();
    return installedRules;
}

std::optional<TDSTInfo> infoForDate(TDateTime x)
{
    return currentRules()->DSTInfo(DecodeDate(x).year);
}

// The start belongs to the period and the end does not, so equal bounds mean no daylight time.
bool inDaylightPeriod(const TDSTInfo& info, TDateTime x)
{
    return info.DaylightStart <= x && x < info.StandardStart;
}

std::optional<TDateTime> startOfYear(int year)
{
    TDateTime out = 0;
    if (!TryEncodeDate(year, 1, 1, out))
        return std::nullopt;
    return out;
}

// A UTC instant moved by `offsetSeconds` and read as a wall-clock date-time.
std::optional<TDateTime> wallClock(const QDateTime& utc, int offsetSeconds)
{
    // The shifted value is still labelled UTC, so its date and time parts come out without a
    // second zone conversion.
    const QDateTime shifted = utc.addSecs(offsetSeconds);
    const QDate d = shifted.date();
    const QTime t = shifted.time();
    TDateTime out = 0;
    if (!TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), out))
        return std::nullopt;
    return out;
}

// Throws unless month is 1 to 12, weekday 0 to 6, week 1 to 5 and the time encodable;
// TransitionDate relies on these ranges.
void checkRule(const TSystemTime& rule)
{
    TDateTime time = 0;
    if (rule.wMonth < 1 || rule.wMonth > 12 || rule.wDayOfWeek < 0 || rule.wDayOfWeek > 6 || rule.wDay < 1 ||
        rule.wDay > 5 || !TryEncodeTime(rule.wHour, rule.wMinute, rule.wSecond, rule.wMilliseconds, time))
        throw EOrvanto("Regola del fuso orario non valida: mese " + std::to_string(rule.wMonth) + ", giorno " +
                       std::to_string(rule.wDay) + ", giorno della settimana " + std::to_string(rule.wDayOfWeek) +
                       ".");
}

} // namespace

std::optional<TDSTInfo> QtTimeZoneRules::DSTInfo(int year) const
{
    const QTimeZone zone = m_zone ? *m_zone : QTimeZone::systemTimeZone();
    const std::optional<TDateTime> yearStart = startOfYear(year);
    const std::optional<TDateTime> nextYearStart = startOfYear(year + 1);
    // A following year that cannot be encoded is not an error here; it is needed only when
    // daylight time lasts past December.
    if (!zone.isValid() || !yearStart)
        return std::nullopt;
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);

    TDSTInfo info;
    // Qt gives seconds east of UTC; 3600 / 86400 is 1/24 of a day.
    info.Offset = zone.standardTimeOffset(from) / 86400.0;
    info.DaylightStart = *yearStart;
    info.StandardStart = *yearStart;   // no daylight time unless the year has some
    if (!zone.hasDaylightTime())
        return info;

    std::optional<QTimeZone::OffsetData> start;
    std::optional<QTimeZone::OffsetData> end;
    // The state one second before the year, so that the first transition is judged as a change
    // from it.
    bool daylight = zone.isDaylightTime(from.addSecs(-1));
    // Stopping one second short leaves a change at the next New Year to that year's own query.
    for (const QTimeZone::OffsetData& t : zone.transitions(from, to.addSecs(-1))) {
        const bool nowDaylight = t.daylightTimeOffset != 0;
        // Only changes of the daylight state count, and the first start wins. With ends in January
        // and October and a start in March, the October end replaces the January one.
        if (nowDaylight && !daylight && !start)
            start = t;
        // The end that follows the start when the year has one; else (southern hemisphere) the
        // year's first end, which comes before the start.
        else if (!nowDaylight && daylight && (!end || (start && end->atUtc < start->atUtc)))
            end = t;
        daylight = nowDaylight;
    }
    // A zone that has daylight time but no change this year keeps the equal bounds set above.
    if (!start && !end)
        return info;

    // For Italy in 2024 the start at 01:00 UTC on 31 March reads 02:00 with one hour added, and
    // the end at 01:00 UTC on 27 October reads 03:00 with two.
    if (start) {
        // The wall-clock time at which the clocks jump, read in the standard time still in force.
        const std::optional<TDateTime> at = wallClock(start->atUtc, start->standardTimeOffset);
        if (!at)
            return std::nullopt;
        info.DaylightStart = *at;
        info.Offset = start->standardTimeOffset / 86400.0;
    }
    // An end without a start leaves DaylightStart at 1 January, so the period runs from New Year
    // to that end.
    if (end) {
        // ... and at which they go back, read in the daylight time that ends there.
        const std::optional<TDateTime> at = wallClock(end->atUtc, zone.offsetFromUtc(end->atUtc.addSecs(-1)));
        if (!at)
            return std::nullopt;
        info.StandardStart = *at;
    } else if (nextYearStart) {
        info.StandardStart = *nextYearStart;   // daylight time lasts to the end of the year
    }
    return info;
}

WindowsTimeZoneRules::WindowsTimeZoneRules(const TTimeZoneInformation& info) : m_info(info)
{
    // Month 0 in both dates means no daylight time. If either has a month, both must be valid, so
    // a half-filled pair is refused here instead of failing in a later query.
    if (info.StandardDate.wMonth != 0 || info.DaylightDate.wMonth != 0) {
        checkRule(info.StandardDate);
        checkRule(info.DaylightDate);
    }
}

std::optional<TDSTInfo> WindowsTimeZoneRules::DSTInfo(int year) const
{
    const std::optional<TDateTime> yearStart = startOfYear(year);
    if (!yearStart)
        return std::nullopt;
    TDSTInfo info;
    // Bias is the minutes to add to local time to reach UTC, hence the sign change: -60 gives
    // +1/24.
    info.Offset = -m_info.Bias / 1440.0;
    // Testing one date is enough, since the constructor accepts a zero month only in both.
    if (m_info.StandardDate.wMonth == 0) {
        info.DaylightStart = *yearStart;
        info.StandardStart = *yearStart;
    } else {
        info.DaylightStart = TransitionDate(year, m_info.DaylightDate);
        info.StandardStart = TransitionDate(year, m_info.StandardDate);
    }
    return info;
}

// Installing null brings back the Qt rules at the next query.
void SetTimeZoneRules(std::shared_ptr<const TimeZoneRules> rules)
{
    std::lock_guard lock(rulesMutex);
    installedRules = std::move(rules);
}

// Finds the wDay-th given weekday of the month, where 5 means the last one, and adds the time of
// day.
TDateTime TransitionDate(int year, const TSystemTime& rule)
{
    checkRule(rule);
    TDateTime first = 0;
    TDateTime time = 0;
    // checkRule has already passed the month and time, so only the year can fail here.
    if (!TryEncodeDate(year, rule.wMonth, 1, first) ||
        !TryEncodeTime(rule.wHour, rule.wMinute, rule.wSecond, rule.wMilliseconds, time))
        throw EOrvanto("Anno non valido per la regola del fuso orario: " + std::to_string(year) + ".");
    // Whole day numbers first, the time of day added once: no rounding creeps in.
    const auto weekday = [](double day) { return DayOfWeek(day) - 1; };   // 0 = Sunday
    double day = first;
    // Searching back from the month's end works whether the weekday occurs four or five times. For
    // the last Sunday of March 2024 it starts on the 31st, already a Sunday.
    if (rule.wDay == 5) {
        day = first + DaysInMonth(year, rule.wMonth) - 1;
        while (weekday(day) != rule.wDayOfWeek)
            day -= 1;
    } else {
        while (weekday(day) != rule.wDayOfWeek)
            day += 1;
        // For the second Sunday of March 2024 the search goes from Friday 1 to Sunday 3, then adds
        // 7 days to reach the 10th. Week 4 ends by the 28th at the latest, so it stays within the
        // month.
        day += 7.0 * (rule.wDay - 1);
    }
    return day + time;
}

bool GetDSTInfo(int year, TDateTime& daylightStart, TDateTime& standardStart, TDateTime& offset)
{
    const std::optional<TDSTInfo> info = currentRules()->DSTInfo(year);
    // On failure the three output arguments keep their old values.
    if (!info)
        return false;
    daylightStart = info->DaylightStart;
    standardStart = info->StandardStart;
    offset = info->Offset;
    return true;
}

bool IsDaylightSavingTime(TDateTime x)
{
    const std::optional<TDSTInfo> info = infoForDate(x);
    return info && inDaylightPeriod(*info, x);
}

// Moves x by an hour when its own daylight state differs from wasDST: 10:00 in winter with wasDST
// true becomes 09:00, and 10:00 in summer with it false becomes 11:00.
TDateTime CorrectDSTOffset(bool wasDST, TDateTime x)
{
    const bool dst = IsDaylightSavingTime(x);
    if (wasDST && !dst)
        return x - oneHour;
    if (dst && !wasDST)
        return x + oneHour;
    return x;
}

TDateTime UTCOffset(TDateTime x)
{
    const std::optional<TDSTInfo> info = infoForDate(x);
    // Without rules for the year the offset is 0, so UTCToLocalTime returns its argument
    // unchanged.
    if (!info)
        return 0;
    return inDaylightPeriod(*info, x) ? info->Offset + oneHour : info->Offset;
}

TDateTime UTCToLocalTime(TDateTime x)
{
    return x + UTCOffset(x);
}

} // namespace orv::dt
