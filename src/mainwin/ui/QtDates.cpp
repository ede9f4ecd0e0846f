/*
 * Converts by way of calendar and clock parts, so fractions of a second are dropped in both
 * directions.
 */
#include "QtDates.h"

namespace orv::qtdates {

QDate toQDate(TDateTime value)
{
    const orv::dt::DateParts d = orv::dt::DecodeDate(value);
    return QDate(d.year, d.month, d.day);
}

QTime toQTime(TDateTime value)
{
    const orv::dt::TimeParts t = orv::dt::DecodeTime(value);
    return QTime(t.hour, t.min, t.sec);
}

TDateTime fromQDate(const QDate& date)
{
    TDateTime out = 0;
    if (!date.isValid() || !orv::dt::TryEncodeDate(date.year(), date.month(), date.day(), out))
        return 0;
    return out;
}

TDateTime fromQTime(const QTime& time)
{
    TDateTime out = 0;
    // 0 is also midnight, so the result alone does not tell an invalid time from 00:00:00.
    if (!time.isValid() || !orv::dt::TryEncodeTime(time.hour(), time.minute(), time.second(), 0, out))
        return 0;
    return out;
}

} // namespace orv::qtdates
