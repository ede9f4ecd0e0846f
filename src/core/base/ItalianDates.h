#pragma once

#include "DateTime.h"
#include "Errors.h"

#include <array>
#include <string_view>

// The program's date conventions: Italian names, "-" between date parts, ":" between time parts,
// two-digit years in the current century. Fixed here so that the machine's locale never changes
// what the program writes or reads.
namespace orv::itdate {

// Sunday first, as DayOfWeek counts.
inline constexpr std::array<const char*, 7> LongDayNames = {
    "domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"};
inline constexpr std::array<const char*, 7> ShortDayNames = {"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
inline constexpr std::array<const char*, 12> LongMonthNames = {
    "gennaio", "febbraio", "marzo", "aprile", "maggio", "giugno",
    "luglio", "agosto", "settembre", "ottobre", "novembre", "dicembre"};
inline constexpr std::array<const char*, 12> ShortMonthNames = {
    "gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"};
inline constexpr char DateSeparator = '-';
inline constexpr char TimeSeparator = ':';

// A year written with two digits (0-99) taken in the century of today's date; other years as given.
[[nodiscard]] int ExpandTwoDigitYear(int year);

// Formats `value` by a pattern: d dd ddd dddd (day, names), m mm mmm mmmm (month, names), yy yyyy,
// h hh, n nn (minutes), s ss, z zzz; "m" right after an hour is minutes too; text in double or
// single quotes is copied. Every other character, "/" and ":" included, is copied as written.
[[nodiscard]] AnsiString FormatDateTime(std::string_view pattern, TDateTime value);

} // namespace orv::itdate
