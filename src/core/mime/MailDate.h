#pragma once

#include "DateTime.h"
#include "Errors.h"

#include <string_view>

// The "Date" header of Internet mail (RFC 2822) and the local wall-clock time it stands for. The
// offsets come from the zone rules of orv::dt, so a date is read and written with the offset local
// time has at that instant (daylight time counted), not with today's.
namespace orv::mime {

// "Tue, 5 Mar 2024 14:03:09 +0100": English day and month names, the local time and its offset
// from UTC at that time. Empty for a value outside the years 1 to 9999.
[[nodiscard]] AnsiString DateTimeToInternetStr(TDateTime value);

// A Date header, obsolete forms included (two-digit years, zone names, comments, no day name, no
// seconds), as local time. A missing or unknown zone counts as UTC. False (and `out` untouched)
// when the text is no date.
[[nodiscard]] bool InternetStrToDateTime(std::string_view text, TDateTime& out);

// The local wall-clock time of a UTC instant, with the offset in force at that instant.
[[nodiscard]] TDateTime UTCToLocalAt(TDateTime utc);

} // namespace orv::mime
