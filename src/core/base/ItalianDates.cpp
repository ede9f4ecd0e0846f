/*
 * Writes a date-time as text by walking a pattern once from left to right: quoted text and unknown
 * characters are copied, and each run of one pattern letter becomes a number or an Italian name.
 * The value is decoded once before the walk, runOf measures each run and appendNumber writes the
 * digits. Completing a two-digit year is separate and reads the clock.
 */
#include "ItalianDates.h"

#include <cstdio>

namespace orv::itdate {

int ExpandTwoDigitYear(int year)
{
    if (year < 0 || year > 99)
        return year;
    const int currentYear = orv::dt::DecodeDate(orv::dt::Now()).year;
    // The integer division drops the last two digits: in 2024 the base is 2000, so 99 gives 2099
    // and not 1999.
    return currentYear / 100 * 100 + year;
}

namespace {

void appendNumber(AnsiString& out, int value, int digits)
{
    char buf[16];
    // The width is a minimum: 7 gives "7" with one digit and "07" with two, while 15 stays "15"
    // with either.
    std::snprintf(buf, sizeof buf, "%0*d", digits, value);
    out += buf;
}

std::size_t runOf(std::string_view p, std::size_t i)
{
    // Setting bit 0x20 puts an ASCII letter in lower case, so "Mm" counts as one run of two. The
    // caller guarantees that i is inside the pattern.
    const char c = static_cast<char>(p[i] | 0x20);
    std::size_t n = 1;
    while (i + n < p.size() && static_cast<char>(p[i + n] | 0x20) == c)
        ++n;
    return n;
}

} // namespace

AnsiString FormatDateTime(std::string_view pattern, TDateTime value)
{
    const orv::dt::DateParts date = orv::dt::DecodeDate(value);
    const orv::dt::TimeParts time = orv::dt::DecodeTime(value);
    AnsiString out;
    bool afterHour = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '"' || c == '\'') {
            const std::size_t close = pattern.find(c, i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        const char lower = static_cast<char>(c | 0x20);
        if (lower != 'd' && lower != 'm' && lower != 'y' && lower != 'h' && lower != 'n' && lower != 's' &&
            lower != 'z') {
            out.push_back(c);
            ++i;
            continue;
        }
        const std::size_t n = runOf(pattern, i);
        i += n;
        switch (lower) {
        case 'd':
            if (n == 1 || n == 2)
                appendNumber(out, date.day, static_cast<int>(n));
            else if (n == 3)
                out += ShortDayNames[static_cast<std::size_t>(orv::dt::DayOfWeek(value) - 1)];
            else
                out += LongDayNames[static_cast<std::size_t>(orv::dt::DayOfWeek(value) - 1)];
            break;
        case 'm':
            if (afterHour && n <= 2)
                appendNumber(out, time.min, static_cast<int>(n));
            else if (n <= 2)
                appendNumber(out, date.month, static_cast<int>(n));
            else if (n == 3)
                out += ShortMonthNames[static_cast<std::size_t>(date.month - 1)];
            else
                out += LongMonthNames[static_cast<std::size_t>(date.month - 1)];
            break;
        case 'y':
            if (n <= 2)
                appendNumber(out, date.year % 100, 2);
            else
                appendNumber(out, date.year, 4);
            break;
        case 'h':
            appendNumber(out, time.hour, n >= 2 ? 2 : 1);
            break;
        case 'n':
            appendNumber(out, time.min, n >= 2 ? 2 : 1);
            break;
        case 's':
            appendNumber(out, time.sec, n >= 2 ? 2 : 1);
            break;
        case 'z':
            appendNumber(out, time.msec, n >= 3 ? 3 : 1);
            break;
        }
        // Quoted text and separators leave by continue before this line, so in "hh:mm" the flag
        // outlives the colon and mm gives minutes. In "hh:nn mm" the n run clears it and mm gives
        // the month.
        afterHour = lower == 'h';
    }
    return out;
}

} // namespace orv::itdate
