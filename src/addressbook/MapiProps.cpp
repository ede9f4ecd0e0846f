/*
 * Reads tagged property values as typed pointers, as text or as local date-times. A value is used
 * only when the type in the low half of its tag and the kind held by the variant agree; otherwise
 * the typed readers give null and the text is empty. File times pass through MAPITimeToDateTime,
 * which counts in whole milliseconds since 1601 and converts to a date only at the end, and
 * PropToText builds its date text on that. The file also holds the ordered list of tags for a
 * contact row.
 */
#include "MapiProps.h"

#include "DaylightSaving.h"
#include "MySqlLayer.h"

#include <charconv>
#include <cmath>

namespace {

// The pointer refers into `prop` itself, so it is valid only while that property exists and keeps
// its value. The tag is checked first, then std::get_if gives null if the variant holds another
// kind.
template <typename T>
const T* valueOfType(const TMapiProp& prop, std::uint16_t type) noexcept
{
    if (PropTypeOf(prop.Tag) != type)
        return nullptr;
    return std::get_if<T>(&prop.Value);
}

// std::to_chars ignores the locale, so the decimal separator is a point everywhere. Floating-point
// values get the shortest text that reads back as the same value: 0.1f gives "0.1".
template <typename T>
AnsiString decimal(T value)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? AnsiString(buf, end) : AnsiString();
}

constexpr std::int64_t msPerDay = 86'400'000;
// A file time counts steps of 100 nanoseconds, so 10,000 of them make one millisecond.
constexpr std::int64_t ticksPerMs = 10'000;
// Day number (days since 1899-12-30) of 1601-01-01, where file times begin.
constexpr std::int64_t fileTimeEpochDay = -109'205;
// Day number of 10000-01-01: no date-time reaches it.
constexpr std::int64_t endOfYear9999Day = 2'958'466;

// The date-time of `ms` milliseconds since 1601-01-01 00:00; nothing past 9999.
std::optional<TDateTime> fromEpochMs(std::int64_t ms)
{
    // Adding a zone offset near the start of 1601 can make the count negative. Division would then
    // round towards zero and pick the wrong day.
    if (ms < 0)
        return std::nullopt;
    // Whole days moved to the date-time's own origin: 1970-01-01 is day 134,774 since 1601, and
    // 134,774 - 109,205 = 25,569.
    const std::int64_t day = ms / msPerDay + fileTimeEpochDay;
    if (day >= endOfYear9999Day)
        return std::nullopt;
    std::int64_t rest = ms % msPerDay;
    // The day number decodes on its own: a negative date-time keeps the time of day as a
    // separate, forward-counting fraction, so the two are joined by the encoder.
    const auto date = orv::dt::DecodeDate(static_cast<TDateTime>(day));
    // The remainder is peeled from the smallest unit up: 45,296,789 ms leaves 789 ms, then 56 s,
    // and the remaining 754 minutes split into 12:34.
    const int msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    const int sec = static_cast<int>(rest % 60);
    rest /= 60;
    TDateTime out = 0;
    if (!orv::dt::TryEncodeDateTime(date.year, date.month, date.day, static_cast<int>(rest / 60),
                                    static_cast<int>(rest % 60), sec, msec, out))
        return std::nullopt;
    return out;
}

} // namespace

const std::array<std::uint32_t, ContactPropCount>& ContactPropTags() noexcept
{
    using namespace PropTags;
    // A static array, so the returned reference stays valid. The order is that of the columns in a
    // row. Surplus entries fail to compile, but a shortfall would silently leave zero tags at the
    // end, so ContactPropCount must change together with the list.
    static const std::array<std::uint32_t, ContactPropCount> tags{
        PR_OBJECT_TYPE,
        PR_ENTRYID,
        PR_DISPLAY_NAME,
        PR_DISPLAY_NAME_PREFIX,
        PR_GIVEN_NAME,
        PR_MIDDLE_NAME,
        PR_SURNAME,
        PR_INITIALS,
        PR_GENERATION,
        PR_NICKNAME,
        PR_CONTACT_EMAIL_ADDRESSES,
        PR_CONTACT_DEFAULT_ADDRESS_INDEX,
        PR_EMAIL_ADDRESS,
        PR_PERSONAL_HOME_PAGE,
        PR_BUSINESS_HOME_PAGE,
        PR_PRIMARY_TELEPHONE_NUMBER,
        PR_COMPANY_MAIN_PHONE_NUMBER,
        PR_HOME_TELEPHONE_NUMBER,
        PR_HOME2_TELEPHONE_NUMBER,
        PR_HOME_FAX_NUMBER,
        PR_BUSINESS_TELEPHONE_NUMBER,
        PR_BUSINESS2_TELEPHONE_NUMBER,
        PR_BUSINESS_FAX_NUMBER,
        PR_PAGER_TELEPHONE_NUMBER,
        PR_MOBILE_TELEPHONE_NUMBER,
        PR_HOME_ADDRESS_STREET,
        PR_HOME_ADDRESS_POSTAL_CODE,
        PR_HOME_ADDRESS_CITY,
        PR_HOME_ADDRESS_STATE_OR_PROVINCE,
        PR_HOME_ADDRESS_COUNTRY,
        PR_STREET_ADDRESS,
        PR_POSTAL_CODE,
        PR_LOCALITY,
        PR_STATE_OR_PROVINCE,
        PR_COUNTRY,
        PR_COMPANY_NAME,
        PR_TITLE,
        PR_DEPARTMENT_NAME,
        PR_OFFICE_LOCATION,
        PR_PROFESSION,
        PR_GOVERNMENT_ID_NUMBER,
        PR_SPOUSE_NAME,
        PR_CHILDRENS_NAMES,
        PR_GENDER,
        PR_BIRTHDAY,
        PR_WEDDING_ANNIVERSARY,
        PR_COMMENT,
        PR_BODY,
        PR_WAB_USE_COMPANY,
        PR_MESSAGE_CLASS,
    };
    return tags;
}

// This and the accessors below each pair one property type with the one C++ type that carries it;
// a pairing that disagrees with how a source fills the variant would give null.
const std::int16_t* TMapiProp::asShort() const noexcept
{
    return valueOfType<std::int16_t>(*this, PropType::PT_SHORT);
}

const std::int32_t* TMapiProp::asLong() const noexcept
{
    return valueOfType<std::int32_t>(*this, PropType::PT_LONG);
}

const AnsiString* TMapiProp::asString8() const noexcept
{
    return valueOfType<AnsiString>(*this, PropType::PT_STRING8);
}

const TMapiFileTime* TMapiProp::asSysTime() const noexcept
{
    return valueOfType<TMapiFileTime>(*this, PropType::PT_SYSTIME);
}

const TMapiBinary* TMapiProp::asBinary() const noexcept
{
    return valueOfType<TMapiBinary>(*this, PropType::PT_BINARY);
}

const TVLArrayString* TMapiProp::asMultiString8() const noexcept
{
    return valueOfType<TVLArrayString>(*this, PropType::PT_MV_STRING8);
}

TMapiProp MissingProp(std::uint32_t tag, std::int32_t code)
{
    // Keeps the identifier and replaces only the type: 0x3001001E becomes 0x3001000A. The typed
    // accessors then return null and PropToText returns "", with no special check by the caller.
    return {PropTag(PropIdOf(tag), PropType::PT_ERROR), TMapiError{code}};
}

std::optional<TDateTime> MAPITimeToDateTime(std::uint64_t fileTime)
{
    const auto utcMs = static_cast<std::int64_t>(fileTime / ticksPerMs);   // below 2^60: no overflow
    // The UTC moment is needed as a date-time first, because the zone offset depends on the date.
    const std::optional<TDateTime> utc = fromEpochMs(utcMs);
    if (!utc)
        return std::nullopt;
    // UTCToLocalTime adds the offset to the date-time itself, which moves dates before 1899-12-30
    // the wrong way (their fraction counts forwards); the offset is added to the count instead.
    const auto offsetMs = static_cast<std::int64_t>(std::llround(orv::dt::UTCOffset(*utc) * orv::dt::MSecsPerDay));
    // The shifted count is converted afresh, so a change of day comes out right: one hour ahead of
    // UTC adds 3,600,000 ms, and 23:30 becomes 00:30 on the next day.
    const std::optional<TDateTime> local = fromEpochMs(utcMs + offsetMs);
    if (!local || orv::dt::DecodeDate(*local).year < 1601)
        return std::nullopt;
    return local;
}

// The tag's type selects the case and std::get_if confirms the stored kind. A mismatch leaves the
// switch and ends at the empty text, the same result as for a missing property.
AnsiString PropToText(const TMapiProp& prop)
{
    switch (PropTypeOf(prop.Tag)) {
    case PropType::PT_SHORT:
        if (const auto* v = std::get_if<std::int16_t>(&prop.Value))
            return decimal(*v);
        break;
    case PropType::PT_BOOLEAN:
        if (const auto* v = std::get_if<bool>(&prop.Value))
            return *v ? "1" : "0";
        break;
    case PropType::PT_LONG:
        if (const auto* v = std::get_if<std::int32_t>(&prop.Value))
            return decimal(*v);
        break;
    case PropType::PT_FLOAT:
        // Infinity and NaN are left out, since to_chars would write them as words and not as a
        // number.
        if (const auto* v = std::get_if<float>(&prop.Value); v && std::isfinite(*v))
            return decimal(*v);
        break;
    case PropType::PT_DOUBLE:
        if (const auto* v = std::get_if<double>(&prop.Value); v && std::isfinite(*v))
            return decimal(*v);
        break;
    case PropType::PT_STRING8:
        if (const auto* v = std::get_if<AnsiString>(&prop.Value))
            return *v;
        break;
    case PropType::PT_SYSTIME:
        // Upper bits of zero mean less than 2^32 steps, about 429 seconds after the start of 1601;
        // this treats a zero or nearly zero time as no date.
        if (const auto* v = std::get_if<TMapiFileTime>(&prop.Value); v && (v->Value >> 32) != 0) {
            if (const auto local = MAPITimeToDateTime(v->Value))
                return FormatSqlDate(*local);
        }
        break;
    default:
        break;
    }
    return {};
}

TVLArrayString ReadMultiStringProp(const TMapiProp& prop)
{
    // Returns a copy of the list, so the result does not depend on the property's lifetime.
    if (const auto* v = prop.asMultiString8())
        return *v;
    return {};
}
