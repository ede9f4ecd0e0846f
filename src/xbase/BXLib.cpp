/*
 * Converts between the raw texts of xBase records and the forms the program shows or computes
 * with: padded strings, "yyyymmdd" dates, fixed-point amounts, file names and document keys. Most
 * routines are pure functions that build on a few shared ones, such as decodeDbfDate for dates and
 * RoundCurr for amounts. The table routines at the end pass through to the KT engine. The field
 * setters among them depend on the global AppendUpdateState, which must be non-zero before they
 * are called.
 */
#include "BXLib.h"

#include "KTCdx.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "TextChars.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* invalidDate = "Data non valida.";

struct DbfDate {
    int year = 0, month = 0, day = 0;
};

// The parts of a valid date; false for blanks or anything that is not a real day.
bool decodeDbfDate(std::string_view text, DbfDate& out)
{
    // A wrong length raises, while a text of 8 characters that is no date returns false. Callers
    // that must fail on both turn the false into the same message themselves.
    if (text.size() != 8)
        throw EOrvanto(invalidDate);
    if (!orv::chars::isDigitsAscii(text))
        return false;
    // The results are dereferenced unchecked, which relies on the digit test above having passed.
    out = {*orv::chars::digitsValue(text.substr(0, 4)), *orv::chars::digitsValue(text.substr(4, 2)),
           *orv::chars::digitsValue(text.substr(6, 2))};
    TDateTime unused = 0;
    // The calendar decides here: "20230229" consists of digits but is refused. The encoded value
    // itself is not needed.
    return orv::dt::TryEncodeDate(out.year, out.month, out.day, unused);
}

AnsiString twoDigits(int v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Serves years and also the four decimals of an amount: 50 becomes "0050".
AnsiString fourDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
}

std::string_view baseName(std::string_view path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void requireRecordOpen()
{
    if (AppendUpdateState == 0)
        throw EOrvanto("Errato uso di Append/UpdateStart");
}

} // namespace

// ---- texts ------------------------------------------------------------------------------------

AnsiString CopyBufStr(std::span<const unsigned char> buffer, int start, int count)
{
    if (count < 0)
        return {};
    // `start` is checked first, so that the subtraction cannot wrap around. With 10 bytes and
    // start 8, a count of 2 passes and 3 raises.
    if (start < 0 || static_cast<std::size_t>(start) > buffer.size()
        || static_cast<std::size_t>(count) > buffer.size() - static_cast<std::size_t>(start))
        throw EOrvanto("Parametro non valido in CopyBufStr.");
    return AnsiString(reinterpret_cast<const char*>(buffer.data()) + start, static_cast<std::size_t>(count));
}

AnsiString RJustChar(std::string_view text, int width, char fill)
{
    text = orv::chars::trimLeftBlanks(text, orv::chars::Blanks::Spaces);
    // A negative or too small width gives no filling and cuts nothing. "  42" at width 5 with '0'
    // becomes "00042".
    const int missing = width - static_cast<int>(text.size());
    return missing > 0 ? AnsiString(static_cast<std::size_t>(missing), fill) + AnsiString(text) : AnsiString(text);
}

AnsiString RJust(std::string_view text, int width)
{
    return RJustChar(text, width, ' ');
}

AnsiString LJust(std::string_view text, int width)
{
    AnsiString out(orv::chars::trimRightBlanks(text, orv::chars::Blanks::Spaces));
    if (static_cast<int>(out.size()) < width)
        out.append(static_cast<std::size_t>(width) - out.size(), ' ');
    return out;
}

int IndexOfStr(const std::vector<AnsiString>& list, std::string_view text)
{
    const auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void SortStrings(std::vector<AnsiString>& list, std::vector<int>* parallel)
{
    // Checked before anything moves, so a mismatch leaves both lists as they were.
    if (parallel != nullptr && parallel->size() != list.size())
        throw EOrvanto("Parametro non valido in SortStrings.");
    std::vector<AnsiString> keys;
    // The keys are computed once and must be swapped together with the texts, or later comparisons
    // would use the key of another entry.
    keys.reserve(list.size());
    for (const AnsiString& s : list)
        keys.push_back(KTUpperCP(ktexpr::codePageWindows1252, s));
    // Insertion sort: stable, and the lists are short.
    for (std::size_t i = 1; i < list.size(); ++i) {
        // The strict comparison leaves equal keys in their order, which makes the sort stable.
        for (std::size_t j = i; j > 0 && keys[j] < keys[j - 1]; --j) {
            std::swap(keys[j], keys[j - 1]);
            std::swap(list[j], list[j - 1]);
            if (parallel != nullptr)
                std::swap((*parallel)[j], (*parallel)[j - 1]);
        }
    }
}

void AddStr(std::vector<AnsiString>& list, const AnsiString& text)
{
    list.push_back(text);
}

int StrToIntZero(std::string_view text)
{
    const AnsiString trimmed = KTTrimBoth(text);
    std::string_view digits = trimmed;
    // from_chars takes no plus sign; the Windows conversion did.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be consumed: "12a" gives 0, and so does "99999999999", which does not
    // fit an int.
    if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty())
        return 0;
    return value;
}

AnsiString FileExt(std::string_view fileName)
{
    // The folder is cut off first, so a dot in it does not count: "a.b/c" has no extension. For
    // ".abc" the whole name is the extension.
    const std::string_view name = baseName(fileName);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? AnsiString{} : AnsiString(name.substr(dot));
}

AnsiString FileNameNoExt(std::string_view fileName)
{
    // Only the length of the extension is used, so the folder stays in the result: "a/b.txt" gives
    // "a/b".
    const std::size_t extension = FileExt(fileName).size();
    return AnsiString(fileName.substr(0, fileName.size() - extension));
}

AnsiString MakeDocKey(std::string_view prefix, std::string_view code)
{
    if (prefix.empty() || code.empty())
        return {};
    // "A123" gives the prefix followed by "0000000123". A code of one character gives ten zeros,
    // and a number longer than 10 characters is not cut.
    return AnsiString(prefix) + RJustChar(KTTrimBoth(code.substr(1)), 10, '0');
}

// ---- xBase dates ------------------------------------------------------------------------------

bool IsValidDBFDate(std::string_view text)
{
    DbfDate unused;
    return decodeDbfDate(text, unused);
}

AnsiString DBFDateToText(std::string_view text)
{
    if (text.empty() || text == "        ")
        return {};
    DbfDate d;
    if (!decodeDbfDate(text, d))
        throw EOrvanto(invalidDate);
    return twoDigits(d.day) + "/" + twoDigits(d.month) + "/" + fourDigits(d.year);
}

TDateTime DBFDateToDateTime(std::string_view text)
{
    DbfDate d;
    TDateTime out = 0;
    if (!decodeDbfDate(text, d) || !orv::dt::TryEncodeDate(d.year, d.month, d.day, out))
        throw EOrvanto(invalidDate);
    return out;
}

AnsiString DateTimeToDBFDate(TDateTime date)
{
    const orv::dt::DateParts d = orv::dt::DecodeDate(date);
    return fourDigits(d.year) + twoDigits(d.month) + twoDigits(d.day);
}

AnsiString LastDayOfMonthDBF(std::string_view text)
{
    if (!IsValidDBFDate(text))
        throw EOrvanto(invalidDate);
    // Tries the day numbers downwards and lets the date check choose: "20240210" fails with 31 and
    // 30 and gives "20240229". In 2023 the 29th fails as well, leaving 28.
    const AnsiString month(text.substr(0, 6));
    for (const char* day : {"31", "30", "29"}) {
        if (IsValidDBFDate(month + day))
            return month + day;
    }
    return month + "28";
}

// ---- amounts ----------------------------------------------------------------------------------

TCurrency RoundCurr(int decimals, TCurrency value)
{
    if (value == 0 || decimals >= 4)
        return value;
    // The factor is 10^(4 - decimals), the weight of the last digit kept: 100 for two decimals. A
    // negative `decimals` counts as 0.
    TCurrency factor = 1;
    for (int i = std::max(decimals, 0); i < 4; ++i)
        factor *= 10;
    // Integer arithmetic decides on the first dropped digit exactly, as scaling by 10^decimals x 10
    // and truncating does, without the errors of binary fractions.
    const TCurrency kept = value / factor;
    // C++ division truncates toward zero, so the digit carries the sign of the value and negative
    // amounts round as positive ones do. At two decimals 123450 keeps 1234 and drops a 5, giving
    // 123500; -123450 gives -123500.
    const TCurrency firstDropped = (value % factor) / (factor / 10);
    const TCurrency rounded = firstDropped >= 5 ? kept + 1 : firstDropped <= -5 ? kept - 1 : kept;
    return rounded * factor;
}

AnsiString FormatAmount(int decimals, TCurrency value)
{
    decimals = std::max(decimals, 0);
    const TCurrency rounded = RoundCurr(decimals, value);
    const bool negative = rounded < 0;
    // The magnitude as digits with its 4 decimals; unsigned so that the smallest value has one too.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(rounded) : static_cast<std::uint64_t>(rounded);
    const AnsiString integer = std::to_string(magnitude / currencyScale);
    // With two decimals -12345678 was rounded to -12345700, so the integer part is "1234" and the
    // fraction "5700", cut to "57": the result is "-1.234,57".
    AnsiString fraction = fourDigits(static_cast<int>(magnitude % currencyScale));
    if (decimals < 4)
        fraction.resize(static_cast<std::size_t>(decimals));
    else
        fraction.append(static_cast<std::size_t>(decimals - 4), '0');

    AnsiString out = negative ? "-" : "";
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // A dot goes in where the digits still to come are a multiple of three, but not in front
        // of the first.
        if (i > 0 && (integer.size() - i) % 3 == 0)
            out.push_back('.');
        out.push_back(integer[i]);
    }
    if (!fraction.empty())
        out += "," + fraction;
    return out;
}

AnsiString AmountText(std::string_view currency, std::string_view importanceMark, AmountStyle style,
                      TCurrency value)
{
    // The unrounded value is tested: 0,40 lire is not zero and shows as "£ 0".
    if (value == 0) {
        const bool important = importanceMark == "S";
        if (style == AmountStyle::Long)
            return important ? "Indeterminabile importante" : "Indeterminabile";
        return important ? "Indeterm. imp." : "Indeterm.";
    }
    if (currency == "E")
        return "€ " + FormatAmount(2, value);
    return "£ " + FormatAmount(0, value);
}

// ---- files ------------------------------------------------------------------------------------

bool IsValidFileName(std::string_view path)
{
    std::string_view name = baseName(path);
    // Only the last extension is removed, so "COM1.txt" is judged as "COM1".
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    if (name.size() < 3)
        return true;
    const AnsiString head = KTUpperCP(0, name.substr(0, 3));
    if (head != "COM" && head != "CON" && head != "LPT" && head != "PRN")
        return true;
    // The fourth character decides: "CON" and "COM1" are refused, "CONTO" passes.
    return name.size() >= 4 && name[3] != ' ' && !(name[3] >= '0' && name[3] <= '9');
}

// ---- tables -----------------------------------------------------------------------------------

void SelectTag(TKTTable* table, const AnsiString& tag)
{
    (void)KTSelectTag(table, tag);
}

bool SeekTag(TKTTable* table, const AnsiString& tag, const AnsiString& key)
{
    // The tag comes first, because the seek names no index and works on the selected one.
    SelectTag(table, tag);
    return KTSeek(table, " " + key) == 0;
}

void SetFieldStr(TKTTable* table, const AnsiString& field, const AnsiString& text)
{
    // Checked before the engine is touched, so a call outside an append or update changes no
    // field.
    requireRecordOpen();
    KTPutStr(table, field, text);
}

void SetFieldInt(TKTTable* table, const AnsiString& field, std::int32_t value)
{
    requireRecordOpen();
    KTPutInt(table, field, value);
}

void SetFieldDateTime(TKTTable* table, const AnsiString& field, TDateTime value)
{
    requireRecordOpen();
    const int n = KTFieldNumber(table, field);
    if (n < 0)
        throw EOrvanto("Campo " + field + " non trovato.");
    // Eight bytes are written whatever the field says: a shorter field would spill into the next.
    if (KTFieldLen(table, n) < 8)
        throw EOrvanto("Campo " + field + " troppo corto per una data e ora.");
    // The bytes are copied through an integer and written lowest first by shifting, so the stored
    // order does not depend on the machine.
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char* out = KTFieldPtr(table, n);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
    // The bytes went straight into the field's memory, so the change is reported to the engine
    // here.
    KTSetChanged(table, true);
}
