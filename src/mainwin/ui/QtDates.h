#pragma once

#include "DateTime.h"

#include <QDate>
#include <QTime>

// The bridge between the program's date-times and the date and time pickers of the windows.
namespace orv::qtdates {

[[nodiscard]] QDate toQDate(TDateTime value);
[[nodiscard]] QTime toQTime(TDateTime value);
// The date at midnight; 0 for an invalid date.
[[nodiscard]] TDateTime fromQDate(const QDate& date);
// The time of day as a fraction of a day.
[[nodiscard]] TDateTime fromQTime(const QTime& time);

} // namespace orv::qtdates
