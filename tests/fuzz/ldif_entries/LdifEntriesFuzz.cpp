// LDIF files from anywhere: whatever the bytes (folded lines, Base64 that is no Base64, comments,
// entries without end), the walk ends, hands on only what it counts, and every record it hands on
// has a sex letter of the column's three and a birthday that is empty or a real "yyyy-mm-dd" date.
#include "LdifReader.h"

#include "DateTime.h"
#include "TextChars.h"
#include "TextLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool storedDate(const AnsiString& date)
{
    if (date.empty())
        return true;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            const char c = date[starts[p] + i];
            if (!orv::chars::isDigitAscii(c))
                return false;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    TDateTime d = 0;
    return orv::dt::TryEncodeDate(parts[0], parts[1], parts[2], d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const AnsiString text = ExchangeFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    int handed = 0;
    const int count = ReadLdif(text, [&](const TArContattiEle& rec) {
        if (rec.Sesso != ' ' && rec.Sesso != 'F' && rec.Sesso != 'M')
            std::abort();
        if (!storedDate(rec.Compleanno))
            std::abort();
        ++handed;
    });
    if (count != handed)
        std::abort();
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(text, pos, line);) {
        AnsiString value;
        const int attr = ParseLdifLine(line, value);
        if (attr < -1 || attr > 41 || (attr == -1 && !value.empty()))
            std::abort();
    }
    return 0;
}
