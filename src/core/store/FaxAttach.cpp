/*
 * Turns a fax's document list into fixed-size text blocks and back. Writing and reading share one
 * set of offsets and go through a matching pair of counted-field helpers, so a layout change must
 * reach both. Temporary file, document data and kind are not carried, so a list read back has them
 * at their defaults.
 */
#include "FaxAttach.h"

#include "SharedHelpers.h"

#include <algorithm>
#include <limits>

namespace {

// Field layout of one block: a count byte, then the field.
constexpr std::size_t idOffset = 0;
constexpr std::size_t idSize = 10;
constexpr std::size_t nameOffset = 11;
constexpr std::size_t nameSize = 255;
constexpr std::size_t pagesOffset = 267;
constexpr std::size_t pagesSize = 4;
// Each field starts after the previous count byte and field: 0 + 1 + 10 = 11, 11 + 1 + 255 = 267,
// and 267 + 1 + 4 = 272.
static_assert(pagesOffset + 1 + pagesSize == FaxAttachBlockSize);

// `text` right-aligned with blanks in `width` characters; a longer text keeps its first `width`.
AnsiString rightAligned(const AnsiString& text, std::size_t width)
{
    if (text.size() >= width)
        return text.substr(0, width);
    return AnsiString(width - text.size(), ' ') + text;
}

void putCounted(AnsiString& block, std::size_t offset, std::size_t size, std::string_view value)
{
    // No field is wider than 255, so the count fits its single byte.
    const std::size_t n = std::min(value.size(), size);
    block[offset] = static_cast<char>(n);
    std::copy_n(value.begin(), n, block.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

std::string_view getCounted(std::string_view block, std::size_t offset, std::size_t size)
{
    // Without the unsigned cast, a count above 127 could turn negative where char is signed.
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(block[offset]), size);
    return block.substr(offset + 1, n);
}

std::int32_t toInt32OrZero(std::string_view text)
{
    std::int64_t value = 0;
    // Parsed in 64 bits so that 3000000000 is seen as out of range and gives 0 instead of
    // wrapping.
    if (!orv::str::toInt64(text, value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

std::string_view withoutFolder(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

void ClearFaxAttach(TFaxAttach& attach)
{
    attach = TFaxAttach{};
}

AnsiString FaxAttachToText(const TArFaxAttach& list)
{
    AnsiString out;
    out.reserve(list.size() * FaxAttachBlockSize);
    for (const TFaxAttach& a : list) {
        AnsiString block(FaxAttachBlockSize, '\0');
        putCounted(block, idOffset, idSize, rightAligned(std::to_string(a.IDFax), idSize));
        putCounted(block, nameOffset, nameSize, withoutFolder(a.FileName));
        putCounted(block, pagesOffset, pagesSize, rightAligned(std::to_string(a.NumPages), pagesSize));
        out += block;
    }
    return out;
}

TArFaxAttach FaxAttachFromText(std::string_view text)
{
    // 600 bytes make two documents; the last 56 bytes are not read.
    TArFaxAttach list(FaxAttachCount(text));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string_view block = text.substr(i * FaxAttachBlockSize, FaxAttachBlockSize);
        TFaxAttach& a = list[i];
        a.IDFax = toInt32OrZero(getCounted(block, idOffset, idSize));
        a.FileName = AnsiString(getCounted(block, nameOffset, nameSize));
        a.NumPages = toInt32OrZero(getCounted(block, pagesOffset, pagesSize));
    }
    return list;
}
