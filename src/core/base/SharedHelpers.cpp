/*
 * Converts between raw text and the forms the program stores or shows: integers, CR-separated
 * lists, sizes, times of day and names with addresses. The functions keep no state, and the
 * parsing ones report bad input by their result. Case-blind searching rests on the Windows-1252
 * folding of orv::chars, which maps byte to byte, so positions stay valid in the original text.
 * The list, size and address functions build on the trimming and search helpers, and
 * FormatEMailRecipient is a thin layer over FormatNameAddress.
 */
#include "SharedHelpers.h"

#include "TextChars.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace orv::str {

// Leaves `value` untouched when it returns false.
bool toInt64(std::string_view text, std::int64_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    std::uint64_t v = 0;
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX);
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before the multiplication, so v never passes INT64_MAX and the negation below
        // cannot overflow. After 922337203685477580 a final 7 is accepted and an 8 refused.
        if (v > (limit - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

bool containsText(std::string_view text, std::string_view needle)
{
    // An empty needle is found in every text here, unlike in findText.
    return orv::chars::upper1252(text).find(orv::chars::upper1252(needle)) != AnsiString::npos;
}

std::size_t findText(std::string_view text, std::string_view needle, std::size_t from)
{
    using orv::chars::upper1252;
    // The size test also protects the unsigned subtraction in the loop bound, which would wrap
    // round for a needle longer than the text.
    if (needle.empty() || needle.size() > text.size())
        return std::string_view::npos;
    const char first = upper1252(needle.front());
    // Comparing one byte first spares the full comparison at most positions. A `from` past the
    // last possible start skips the loop and gives npos.
    for (std::size_t i = from; i <= text.size() - needle.size(); ++i)
        if (upper1252(text[i]) == first && orv::chars::sameText1252(text.substr(i, needle.size()), needle))
            return i;
    return std::string_view::npos;
}

AnsiString replaceText(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return AnsiString(text);
    // Case folding keeps every byte in place, so positions found in the upper-case copy hold in
    // the text itself.
    const AnsiString upperText = orv::chars::upper1252(text);
    const AnsiString upperFrom = orv::chars::upper1252(from);
    AnsiString out;
    std::size_t done = 0;
    for (std::size_t at = upperText.find(upperFrom); at != AnsiString::npos;
         at = upperText.find(upperFrom, done)) {
        // Copies from the original text, so what is not replaced keeps its case. The search
        // resumes after the match in the source, never inside `to`: replacing "x" by "xx" in
        // "aXbx" gives "axxbxx" and ends.
        out.append(text, done, at - done);
        out.append(to);
        done = at + from.size();
    }
    out.append(text, done, AnsiString::npos);
    return out;
}

} // namespace orv::str

AnsiString JoinCRLines(const std::vector<AnsiString>& lines)
{
    AnsiString out;
    for (const AnsiString& line : lines) {
        const AnsiString t = orv::chars::trim(line);
        if (t.empty())
            continue;
        if (!out.empty())
            out.push_back('\r');
        out += t;
    }
    return out;
}

void SplitCRLines(std::string_view text, bool keepMarkers, std::vector<AnsiString>& out)
{
    out.clear();
    std::size_t start = 0;
    // A text that ends in CR brings start to text.size(), which is still a valid place to search
    // from; the empty last piece is then dropped.
    while (start <= text.size()) {
        const std::size_t cr = text.find('\r', start);
        const std::size_t end = cr == std::string_view::npos ? text.size() : cr;
        AnsiString piece = orv::chars::trim(text.substr(start, end - start));
        // Blank pieces go before the marker test, so an empty entry in `out` can only come from a
        // marker: "a\r\rVuoto\rb" gives "a", "" and "b" when markers are not kept.
        if (!piece.empty()) {
            if (!keepMarkers && orv::str::containsText(piece, "vuoto"))
                piece.clear();
            out.push_back(std::move(piece));
        }
        if (cr == std::string_view::npos)
            break;
        start = cr + 1;
    }
}

AnsiString PadLeft(std::string_view text, int width)
{
    AnsiString t = orv::chars::trim(text);
    // The sign is tested before the cast, since a negative width would become a huge unsigned one.
    if (width > 0 && t.size() < static_cast<std::size_t>(width))
        t.insert(0, static_cast<std::size_t>(width) - t.size(), ' ');
    return t;
}

AnsiString FormatByteSize(std::int64_t bytes)
{
    char buf[64];
    if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%lld bytes", static_cast<long long>(bytes));
    else if (bytes >= 1048576)
        std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    else
        std::snprintf(buf, sizeof buf, "%.2f KB", static_cast<double>(bytes) / 1024.0);
    AnsiString out(buf);
    // snprintf follows the C locale, which the program never changes: its point becomes a comma.
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out;
}

AnsiString FormatNumberWithName(const AnsiString& number, const AnsiString& name)
{
    AnsiString out;
    AppendNumberWithName(out, number, name);
    return out;
}

void AppendNumberWithName(AnsiString& out, std::string_view number, std::string_view name)
{
    // The name is trimmed only for this test; below it is written with its blanks.
    if (orv::chars::trimBlanks(name).empty()) {
        out += number;
        return;
    }
    out += name;
    out += " <";
    out += number;
    out += '>';
}

namespace {

// A character a display name may hold without quotes (RFC 5322 atom text and blanks; bytes above
// ASCII are left to the header encoder).
bool atomNameChar(unsigned char c)
{
    if (c >= 0x80 || c == ' ' || orv::chars::isDigitAscii(static_cast<char>(c)) ||
        orv::chars::upperAscii(static_cast<char>(c)) != orv::chars::lowerAscii(static_cast<char>(c)))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendQuotedEscaped(AnsiString& out, std::string_view name)
{
    out += '"';
    for (const char c : name) {
        // The backslash is escaped as well as the quote, otherwise one at the end of the name
        // would escape the closing quote.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

} // namespace

AnsiString FormatNameAddress(std::string_view name, std::string_view address, TNameQuoting quoting)
{
    if (orv::chars::isBlankText(name))
        return AnsiString(address);
    AnsiString out;
    switch (quoting) {
    case TNameQuoting::AsIs:
        out = name;
        break;
    case TNameQuoting::WhenNeeded:
        // One character outside the atom set, such as the comma in "Ufficio, Roma", puts the whole
        // name in quotes.
        if (std::all_of(name.begin(), name.end(), [](char c) { return atomNameChar(static_cast<unsigned char>(c)); }))
            out = name;
        else
            appendQuotedEscaped(out, name);
        break;
    case TNameQuoting::Always:
        appendQuotedEscaped(out, name);
        break;
    case TNameQuoting::Apostrophes: {
        std::string_view n = orv::chars::trimBlanks(name);
        if (!n.empty() && n.front() == '"')
            n = orv::chars::trimBlanks(n.substr(1));
        // Each end is handled by itself, and n is tested again because the first step may have
        // emptied it: a name made of one quote comes out as "".
        if (!n.empty() && n.back() == '"')
            n = orv::chars::trimBlanks(n.substr(0, n.size() - 1));
        out = '"';
        for (const char c : n)
            out += c == '"' ? '\'' : c;
        out += '"';
        break;
    }
    }
    out += " <";
    out += address;
    out += '>';
    return out;
}

AnsiString FormatEMailRecipient(const AnsiString& name, const AnsiString& address)
{
    // The name is dropped here, so no "name <>" without an address is ever produced.
    if (orv::chars::isBlankText(address))
        return address;
    return FormatNameAddress(name, address, TNameQuoting::Apostrophes);
}

AnsiString FormatTimeOfDay(std::int32_t msecs)
{
    constexpr std::int64_t day = 86'400'000;
    // Wraps values outside one day, negative ones included: -60000 becomes 86340000 and prints
    // "23:59". Seconds are cut off, not rounded.
    std::int64_t t = msecs % day;
    if (t < 0)
        t += day;
    const int minutes = static_cast<int>(t / 60'000);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    return buf;
}

bool ParseTimeOfDay(std::string_view text, std::int32_t& msecs)
{
    AnsiString t(text);
    // Brings "0930" to the same layout as "09:30", so the fixed positions below serve both forms.
    if (t.size() == 4)
        t.insert(2, 1, ':');
    if (t.size() != 5)
        return false;
    std::int64_t hours = 0, minutes = 0;
    if (!orv::str::toInt64(std::string_view(t).substr(0, 2), hours) ||
        !orv::str::toInt64(std::string_view(t).substr(3, 2), minutes))
        return false;
    // The lower bounds matter because toInt64 accepts a sign: "-1:30" parses as hour -1 and is
    // refused here.
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return false;
    // 09:30 is 570 minutes, or 34200000; the largest result, 86340000 for 23:59, fits in 32 bits.
    msecs = static_cast<std::int32_t>((hours * 60 + minutes) * 60'000);
    return true;
}
