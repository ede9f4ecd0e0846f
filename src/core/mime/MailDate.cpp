#include "MailDate.h"

#include "DaylightSaving.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace orv::mime {
namespace {

constexpr std::array<std::string_view, 7> dayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ZoneName {
    std::string_view name;
    int minutes;
};
// The zone names RFC 2822 still reads; every other name (military letters included) means UTC.
constexpr std::array<ZoneName, 10> zoneNames{{{"UT", 0},
                                              {"GMT", 0},
                                              {"EST", -300},
                                              {"EDT", -240},
                                              {"CST", -360},
                                              {"CDT", -300},
                                              {"MST", -420},
                                              {"MDT", -360},
                                              {"PST", -480},
                                              {"PDT", -420}}};

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allAlpha(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (!isAlpha(c))
            return false;
    return true;
}

// A short run of digits as a number; nothing for anything else.
std::optional<int> number(std::string_view s, std::size_t maxDigits)
{
    if (s.size() > maxDigits)
        return std::nullopt;
    return orv::chars::digitsValue(s);
}

// The index of a name among `names` by its first three letters (full names too: "March").
template <std::size_t N>
std::optional<int> nameIndex(std::string_view token, const std::array<std::string_view, N>& names)
{
    if (token.size() < 3 || !allAlpha(token))
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (orv::chars::sameText1252(token.substr(0, 3), names[i]))
            return static_cast<int>(i);
    return std::nullopt;
}

// The text without comments, ',' taken as a blank and the blanks around ':' removed, cut into words.
std::vector<std::string_view> tokens(std::string_view text, std::string& storage)
{
    storage.clear();
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && depth > 0) {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (depth == 0) {
            if (c == ':') {
                while (!storage.empty() && storage.back() == ' ')
                    storage.pop_back();
                storage.push_back(':');
                while (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t'))
                    ++i;
            } else {
                const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
                storage.push_back(blank ? ' ' : c);
            }
        }
    }
    std::vector<std::string_view> out;
    std::string_view rest(storage);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find(' ');
        out.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    return out;
}

std::optional<TDateTime> timeOfDay(std::string_view token)
{
    int parts[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        const std::size_t colon = token.find(':');
        const std::optional<int> v = number(token.substr(0, colon), 2);
        if (!v)
            return std::nullopt;
        parts[count++] = *v;
        if (colon == std::string_view::npos)
            break;
        token.remove_prefix(colon + 1);
    }
    if (count < 2)
        return std::nullopt;
    // A leap second is read as the last second of the minute.
    TDateTime t = 0;
    if (!orv::dt::TryEncodeTime(parts[0], parts[1], parts[2] == 60 ? 59 : parts[2], 0, t))
        return std::nullopt;
    return t;
}

// The offset of a zone token in minutes, east positive; UTC for names we do not know.
std::optional<int> zoneMinutes(std::string_view token)
{
    if (token.size() == 5 && (token[0] == '+' || token[0] == '-') && orv::chars::isDigitsAscii(token.substr(1))) {
        const int hours = *orv::chars::digitsValue(token.substr(1, 2));
        const int minutes = *orv::chars::digitsValue(token.substr(3, 2));
        if (minutes > 59)
            return std::nullopt;
        const int total = hours * 60 + minutes;
        return token[0] == '-' ? -total : total;
    }
    if (!allAlpha(token))
        return std::nullopt;
    for (const ZoneName& z : zoneNames)
        if (orv::chars::sameText1252(token, z.name))
            return z.minutes;
    return 0;
}

} // namespace

TDateTime UTCToLocalAt(TDateTime utc)
{
    // The offset is a function of local time: take it at the local time the first guess gives, so
    // that instants just after a change of offset come out right. Half a millisecond keeps an
    // instant that falls on the change itself from reading as just before it through rounding.
    constexpr TDateTime halfMillisecond = 0.5 / orv::dt::MSecsPerDay;
    const TDateTime guess = utc + orv::dt::UTCOffset(utc);
    return utc + orv::dt::UTCOffset(guess + halfMillisecond);
}

AnsiString DateTimeToInternetStr(TDateTime value)
{
    // Years 1 to 9999, as TDateTime encodes them; anything else names no date to write.
    if (!(value >= -693593.0 && value < 2958466.0))
        return {};
    const orv::dt::DateParts d = orv::dt::DecodeDate(value);
    const orv::dt::TimeParts t = orv::dt::DecodeTime(value);
    const long offset = std::lround(orv::dt::UTCOffset(value) * 1440.0);
    const long absOffset = std::labs(offset);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld",
                  std::string(dayNames[static_cast<std::size_t>(orv::dt::DayOfWeek(value) - 1)]).c_str(), d.day,
                  std::string(monthNames[static_cast<std::size_t>(d.month - 1)]).c_str(), d.year, t.hour, t.min,
                  t.sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return buf;
}

bool InternetStrToDateTime(std::string_view text, TDateTime& out)
{
    std::string storage;
    const std::vector<std::string_view> words = tokens(text, storage);
    std::size_t i = 0;
    if (i < words.size() && nameIndex(words[i], dayNames))
        ++i;
    if (words.size() - i < 4)
        return false;
    // The form of mbox "From " lines and of asctime(): "Thu Jan  1 00:00:00 1970", month before
    // day, year last, never a zone (the time is UTC).
    if (const std::optional<int> month = nameIndex(words[i], monthNames)) {
        const std::optional<int> day = number(words[i + 1], 2);
        const std::optional<TDateTime> time = timeOfDay(words[i + 2]);
        const std::optional<int> year = words[i + 3].size() == 4 ? number(words[i + 3], 4) : std::nullopt;
        TDateTime date = 0;
        if (!day || !year || !time || words.size() - i > 4 ||
            !orv::dt::TryEncodeDate(*year, *month + 1, *day, date))
            return false;
        out = UTCToLocalAt(date + *time);
        return true;
    }
    const std::optional<int> day = number(words[i], 2);
    const std::optional<int> month = nameIndex(words[i + 1], monthNames);
    std::optional<int> year = number(words[i + 2], 4);
    const std::optional<TDateTime> time = timeOfDay(words[i + 3]);
    if (!day || !month || !year || !time)
        return false;
    // Obsolete years: two digits are 1950-2049, three digits count from 1900.
    if (words[i + 2].size() == 2)
        *year += *year < 50 ? 2000 : 1900;
    else if (words[i + 2].size() == 3)
        *year += 1900;
    int zone = 0;
    if (words.size() - i > 4) {
        const std::optional<int> z = zoneMinutes(words[i + 4]);
        if (!z)
            return false;
        zone = *z;
    }
    TDateTime date = 0;
    if (!orv::dt::TryEncodeDate(*year, *month + 1, *day, date))
        return false;
    out = UTCToLocalAt(date + *time - zone / 1440.0);
    return true;
}

} // namespace orv::mime
