#pragma once

// Property values as the contact sources of other mail programs hand them over: a tag (identifier
// and type, with the published numbers of those programs' property set) and a value of that type.
// A source that lacks a property passes an error value; a value whose kind does not fit its tag's
// type counts as missing. Only what the contact readers use is modelled.

#include "DateTime.h"
#include "Errors.h"
#include "VLArrays.h"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

// Property types (low 16 bits of a tag).
namespace PropType {
inline constexpr std::uint16_t PT_SHORT = 0x0002;
inline constexpr std::uint16_t PT_LONG = 0x0003;
inline constexpr std::uint16_t PT_FLOAT = 0x0004;
inline constexpr std::uint16_t PT_DOUBLE = 0x0005;
inline constexpr std::uint16_t PT_ERROR = 0x000A;
inline constexpr std::uint16_t PT_BOOLEAN = 0x000B;
inline constexpr std::uint16_t PT_STRING8 = 0x001E;
inline constexpr std::uint16_t PT_SYSTIME = 0x0040;
inline constexpr std::uint16_t PT_BINARY = 0x0102;
inline constexpr std::uint16_t PT_MV_STRING8 = 0x101E;
inline constexpr std::uint16_t MV_FLAG = 0x1000;
} // namespace PropType

[[nodiscard]] constexpr std::uint32_t PropTag(std::uint16_t id, std::uint16_t type) noexcept
{
    return (static_cast<std::uint32_t>(id) << 16) | type;
}
[[nodiscard]] constexpr std::uint16_t PropTypeOf(std::uint32_t tag) noexcept
{
    return static_cast<std::uint16_t>(tag & 0xFFFFu);
}
[[nodiscard]] constexpr std::uint16_t PropIdOf(std::uint32_t tag) noexcept
{
    return static_cast<std::uint16_t>(tag >> 16);
}

// The tags of a contact row, in the order every reader requests them.
namespace PropTags {
inline constexpr std::uint32_t PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr std::uint32_t PR_ENTRYID = 0x0FFF0102;
inline constexpr std::uint32_t PR_DISPLAY_NAME = 0x3001001E;
inline constexpr std::uint32_t PR_DISPLAY_NAME_PREFIX = 0x3A45001E;
inline constexpr std::uint32_t PR_GIVEN_NAME = 0x3A06001E;
inline constexpr std::uint32_t PR_MIDDLE_NAME = 0x3A44001E;
inline constexpr std::uint32_t PR_SURNAME = 0x3A11001E;
inline constexpr std::uint32_t PR_INITIALS = 0x3A0A001E;
inline constexpr std::uint32_t PR_GENERATION = 0x3A05001E;
inline constexpr std::uint32_t PR_NICKNAME = 0x3A4F001E;
inline constexpr std::uint32_t PR_CONTACT_EMAIL_ADDRESSES = 0x3A56101E;
inline constexpr std::uint32_t PR_CONTACT_DEFAULT_ADDRESS_INDEX = 0x3A550003;
inline constexpr std::uint32_t PR_EMAIL_ADDRESS = 0x3003001E;
inline constexpr std::uint32_t PR_PERSONAL_HOME_PAGE = 0x3A50001E;
inline constexpr std::uint32_t PR_BUSINESS_HOME_PAGE = 0x3A51001E;
inline constexpr std::uint32_t PR_PRIMARY_TELEPHONE_NUMBER = 0x3A1A001E;
inline constexpr std::uint32_t PR_COMPANY_MAIN_PHONE_NUMBER = 0x3A57001E;
inline constexpr std::uint32_t PR_HOME_TELEPHONE_NUMBER = 0x3A09001E;
inline constexpr std::uint32_t PR_HOME2_TELEPHONE_NUMBER = 0x3A2F001E;
inline constexpr std::uint32_t PR_HOME_FAX_NUMBER = 0x3A25001E;
inline constexpr std::uint32_t PR_BUSINESS_TELEPHONE_NUMBER = 0x3A08001E;
inline constexpr std::uint32_t PR_BUSINESS2_TELEPHONE_NUMBER = 0x3A1B001E;
inline constexpr std::uint32_t PR_BUSINESS_FAX_NUMBER = 0x3A24001E;
inline constexpr std::uint32_t PR_PAGER_TELEPHONE_NUMBER = 0x3A21001E;
inline constexpr std::uint32_t PR_MOBILE_TELEPHONE_NUMBER = 0x3A1C001E;
inline constexpr std::uint32_t PR_HOME_ADDRESS_STREET = 0x3A5D001E;
inline constexpr std::uint32_t PR_HOME_ADDRESS_POSTAL_CODE = 0x3A5B001E;
inline constexpr std::uint32_t PR_HOME_ADDRESS_CITY = 0x3A59001E;
inline constexpr std::uint32_t PR_HOME_ADDRESS_STATE_OR_PROVINCE = 0x3A5C001E;
inline constexpr std::uint32_t PR_HOME_ADDRESS_COUNTRY = 0x3A5A001E;
inline constexpr std::uint32_t PR_STREET_ADDRESS = 0x3A29001E;
inline constexpr std::uint32_t PR_POSTAL_CODE = 0x3A2A001E;
inline constexpr std::uint32_t PR_LOCALITY = 0x3A27001E;
inline constexpr std::uint32_t PR_STATE_OR_PROVINCE = 0x3A28001E;
inline constexpr std::uint32_t PR_COUNTRY = 0x3A26001E;
inline constexpr std::uint32_t PR_COMPANY_NAME = 0x3A16001E;
inline constexpr std::uint32_t PR_TITLE = 0x3A17001E;
inline constexpr std::uint32_t PR_DEPARTMENT_NAME = 0x3A18001E;
inline constexpr std::uint32_t PR_OFFICE_LOCATION = 0x3A19001E;
inline constexpr std::uint32_t PR_PROFESSION = 0x3A46001E;
inline constexpr std::uint32_t PR_GOVERNMENT_ID_NUMBER = 0x3A07001E;
inline constexpr std::uint32_t PR_SPOUSE_NAME = 0x3A48001E;
inline constexpr std::uint32_t PR_CHILDRENS_NAMES = 0x3A58101E;
inline constexpr std::uint32_t PR_GENDER = 0x3A4D0002;
inline constexpr std::uint32_t PR_BIRTHDAY = 0x3A420040;
inline constexpr std::uint32_t PR_WEDDING_ANNIVERSARY = 0x3A410040;
inline constexpr std::uint32_t PR_COMMENT = 0x3004001E;
inline constexpr std::uint32_t PR_BODY = 0x1000001E;
// The address book's own 32-bit property: value 2 means "use the company's addresses first".
inline constexpr std::uint32_t PR_WAB_USE_COMPANY = 0x80110003;
inline constexpr std::uint32_t PR_MESSAGE_CLASS = 0x001A001E;
} // namespace PropTags

// Object types of container rows and contact rows.
namespace MapiObjectType {
inline constexpr std::int32_t MAPI_ABCONT = 4;
inline constexpr std::int32_t MAPI_MAILUSER = 6;
inline constexpr std::int32_t MAPI_DISTLIST = 8;
} // namespace MapiObjectType

// The number of columns of a contact row, and the tags in their order.
inline constexpr std::size_t ContactPropCount = 50;
[[nodiscard]] const std::array<std::uint32_t, ContactPropCount>& ContactPropTags() noexcept;

// A 64-bit file time: 100-nanosecond steps since 1601-01-01 00:00 UTC.
struct TMapiFileTime {
    std::uint64_t Value = 0;
};
// Bytes of a binary property (entry IDs): one character per byte.
struct TMapiBinary {
    AnsiString Bytes;
};
// The error value of a property the source could not give.
struct TMapiError {
    std::int32_t Code = 0;
};

using TMapiValue = std::variant<TMapiError, std::int16_t, std::int32_t, bool, float, double, AnsiString,
                                TMapiFileTime, TMapiBinary, TVLArrayString>;

// One property of a row.
struct TMapiProp {
    std::uint32_t Tag = PropTag(0, PropType::PT_ERROR);
    TMapiValue Value;

    // The value when it is of the kind its tag's type names; null otherwise.
    [[nodiscard]] const std::int16_t* asShort() const noexcept;
    [[nodiscard]] const std::int32_t* asLong() const noexcept;
    [[nodiscard]] const AnsiString* asString8() const noexcept;
    [[nodiscard]] const TMapiFileTime* asSysTime() const noexcept;
    [[nodiscard]] const TMapiBinary* asBinary() const noexcept;
    [[nodiscard]] const TVLArrayString* asMultiString8() const noexcept;
};
using TMapiRow = std::vector<TMapiProp>;

// The property `tag` as a source reports a missing one: the error type in place of the tag's own.
[[nodiscard]] TMapiProp MissingProp(std::uint32_t tag, std::int32_t code = 0x8004010F);

// A file time as local date-time: UTC by the 100-ns count, then local by the zone's offset at that
// moment (daylight time included). Nothing for a time outside the years 1601-9999.
[[nodiscard]] std::optional<TDateTime> MAPITimeToDateTime(std::uint64_t fileTime);

// The value as text, by its type: integers and booleans in decimal, floating point as decimal text,
// 8-bit strings unchanged, a date-time as "yyyy-mm-dd" of its local date (empty when the file time's
// upper 32 bits are zero or it has no date); errors, binaries and multi-valued types give "".
[[nodiscard]] AnsiString PropToText(const TMapiProp& prop);
// The texts of a multi-valued 8-bit string property; empty for any other type.
[[nodiscard]] TVLArrayString ReadMultiStringProp(const TMapiProp& prop);
