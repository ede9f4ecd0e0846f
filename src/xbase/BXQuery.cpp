/*
 * Answers a list of field conditions on a table with the numbers of the matching records, reading
 * as few records as it can. QueryDBF checks the conditions, then planKey turns those on the
 * leading parts of the index key into a fixed prefix and key ranges, which KTSeekRange scans for
 * candidates. What the key cannot express becomes the residual list, which recordPasses tests on
 * each candidate, followed by the filter expression. Conditions come from the caller or from the
 * shared list of SelectConds, which RunQueryDBF empties after use. Different fields combine with
 * AND, conditions on one field with OR unless marked AndSameField.
 */
#include "BXQuery.h"

#include "BXLib.h"
#include "KTCdx.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "TextChars.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Counts the candidates loaded for record tests. It only grows; a query answered from the keys
// alone adds nothing.
std::uint64_t g_recordsRead = 0;

using kt::fail;

AnsiString padRight(AnsiString text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// The ranges of operators rely on the numeric order of the op constants, so a new constant placed
// between them changes what is permitted here. An unknown kind permits nothing.
bool allowed(std::uint8_t kind, std::uint8_t op)
{
    switch (kind) {
    case teText:
        return op == opEqual || op == opNotEqual || (op >= opEmpty && op <= opContainedIn);
    case teMemo:
        return op == opEmpty || op == opNotEmpty || op == opContains;
    case teInteger:
    case teNumber:
        return op == opEqual || op == opNotEqual || (op >= opLess && op <= opBetween);
    case teEqualOnly:
        return op == opEqual;
    case teData:
        return op == opEqual || op == opNotEqual || op == opEmpty || op == opNotEmpty
            || (op >= opLess && op <= opBetween);
    default:
        return false;
    }
}

// The operators that makeRange can express as one stretch of the key; the others have to be tested
// on the record.
bool isRangeOperator(std::uint8_t op)
{
    return op == opEqual || op == opBeginsWith || (op >= opLess && op <= opBetween);
}

// ---- values -----------------------------------------------------------------------------------

AnsiString doubleText(double value)
{
    std::array<char, 64> buf{};
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // with "." in every locale and no exponent.
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return result.ec == std::errc{} ? AnsiString(buf.data(), result.ptr) : AnsiString("0");
}

// The value as text for text and date kinds.
AnsiString plainText(const TSelectValue& value, std::uint8_t kind)
{
    if (const auto* s = std::get_if<AnsiString>(&value))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    // A double is a date-time for teData and a plain number otherwise.
    if (const auto* d = std::get_if<double>(&value))
        return kind == teData ? DateTimeToDBFDate(*d) : doubleText(*d);
    return {};
}

// A decimal text "[-]digits[.digits]" rounded half away from zero to `decimals`, with exactly that
// many decimals and "." as separator. Rounding the shortest decimal form of a double keeps 2.675
// at 2.68, as the user wrote it.
AnsiString roundDecimalText(const AnsiString& text, int decimals)
{
    bool negative = !text.empty() && text.front() == '-';
    const std::string_view body = std::string_view(text).substr(negative || (!text.empty() && text.front() == '+') ? 1 : 0);
    const auto dot = body.find('.');
    std::string integer(body.substr(0, dot));
    std::string fraction = dot == std::string_view::npos ? std::string{} : std::string(body.substr(dot + 1));
    if (integer.empty())
        integer = "0";
    bool roundUp = false;
    if (fraction.size() > static_cast<std::size_t>(decimals)) {
        // Only the first dropped digit decides. 2.675 at two decimals splits into "2" and "675",
        // drops the 5 and raises "267" to "268", which gives "2.68".
        roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
        fraction.resize(static_cast<std::size_t>(decimals));
    }
    fraction.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    std::string digits = integer + fraction;
    if (roundUp) {
        std::size_t i = digits.size();
        // The carry runs over the nines: 9.995 at two decimals turns "999" into "000" and then
        // gets a new leading 1, giving "10.00".
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    // A value that rounds to zero loses its sign: -0.004 at two decimals is "0.00".
    if (digits.find_first_not_of('0') == std::string::npos)
        negative = false;
    // Counted from the right, because the carry may have added a digit in front.
    const std::size_t split = digits.size() - static_cast<std::size_t>(decimals);
    AnsiString out = (negative ? "-" : "") + digits.substr(0, split);
    if (decimals > 0)
        out += "." + digits.substr(split);
    return out;
}

bool isDecimalText(std::string_view s, bool allowFraction)
{
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    bool digit = false, dot = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && allowFraction && !dot)
            dot = true;
        else
            return false;
    }
    // At least one digit is required: ".5" passes, while "-" and "." do not.
    return digit;
}

// The value of a teInteger / teNumber condition as the record holds it: right-justified in the
// field's width, with the field's decimals for teNumber, "." as separator whatever the locale.
AnsiString numericValueText(const TSelectValue& value, const TSelectCondEle& c, int width, int decimals)
{
    AnsiString decimal;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        decimal = std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d))
            fail("Valore non numerico nella condizione sul campo " + c.FieldName + ".");
        decimal = doubleText(*d);
    } else if (const auto* s = std::get_if<AnsiString>(&value)) {
        decimal = KTTrimBoth(*s);
        // A comma is refused, so "12,5" raises the error instead of being read as 12.
        if (!isDecimalText(decimal, true))
            fail("Valore non numerico nella condizione sul campo " + c.FieldName + ".");
    } else {
        fail("Valore non numerico nella condizione sul campo " + c.FieldName + ".");
    }
    // In a field of width 8 with two decimals, 12.5 becomes "   12.50". A teInteger condition is
    // rounded to a whole number whatever decimals the field has.
    return RJust(roundDecimalText(decimal, c.Kind == teInteger ? 0 : decimals), width);
}

// ---- resolved conditions ----------------------------------------------------------------------

struct Condition {
    // A copy, so the changes that normalise and planKey make do not reach the caller's list.
    TSelectCondEle ele;
    int fieldNo = 0;
    int width = 0;
    int decimals = 0;
    AnsiString value1;   // prepared for the record test
    AnsiString value2;
};

bool numericKind(std::uint8_t kind)
{
    return kind == teInteger || kind == teNumber;
}

// A value of `c` as it is compared with the field text of a record.
AnsiString recordValue(const Condition& c, const TSelectValue& value)
{
    if (numericKind(c.ele.Kind))
        return numericValueText(value, c.ele, c.width, c.decimals);
    // Folded with upperAscii exactly as passes folds the field text; the two must stay alike or
    // equal texts would stop matching.
    AnsiString text = orv::chars::upperAscii(plainText(value, c.ele.Kind));
    const std::uint8_t op = c.ele.Operator;
    // Searches and prefixes must stay as typed, since added blanks would have to be found too. The
    // other operators compare the full width: "RM" on a field of 5 becomes "RM" and three blanks.
    const bool unpadded = (op >= opContains && op <= opNotBeginsWith) || op == opContainedIn;
    // A memo has no width: its emptiness is that of its text.
    if (!unpadded && c.ele.Kind != teMemo)
        text = padRight(std::move(text), static_cast<std::size_t>(c.width));
    return text;
}

// ---- key ranges -------------------------------------------------------------------------------

// An end of a range as a point on the key line: the value (blank-padded to the part's width unless
// partial) and where the end lies relative to keys equal to it.
struct Point {
    bool open = false;
    int side = 0;        // 0 lower, 1 upper
    // A view into the TEstremoCond it was made from, which must outlive the point.
    std::string_view value;
    int bias = 0;        // -1 just before, 0 at, +1 just after
};

Point pointOf(const TEstremoCond& e)
{
    // An inclusive end that is not partial keeps bias 0 and lies exactly on its value.
    Point p;
    p.open = e.Open;
    p.side = e.Side;
    p.value = e.Value;
    if (e.Partial)
        p.bias = e.Side == 0 ? -1 : 1;    // before / after every key beginning with the value
    else if (!e.Inclusive)
        p.bias = e.Side == 0 ? 1 : -1;    // just after / just before the value
    return p;
}

int comparePoints(const Point& a, const Point& b)
{
    // An open lower end lies before everything and an open upper end after everything; two open
    // ends of the same side are equal.
    if (a.open || b.open) {
        const int ra = a.open ? (a.side == 0 ? -1 : 1) : 0;
        const int rb = b.open ? (b.side == 0 ? -1 : 1) : 0;
        return ra < rb ? -1 : ra > rb ? 1 : 0;
    }
    const std::size_t n = std::min(a.value.size(), b.value.size());
    if (const int c = a.value.substr(0, n).compare(b.value.substr(0, n)); c != 0)
        return c < 0 ? -1 : 1;
    // Only a partial value can be the shorter one: its bias places it around every longer key that
    // begins with it.
    if (a.value.size() < b.value.size())
        return a.bias < 0 ? -1 : 1;
    // The partial upper end "RO" has bias 1 and so lies after "ROMA", while the partial lower end
    // "RO" lies before it.
    if (a.value.size() > b.value.size())
        return b.bias < 0 ? 1 : -1;
    return a.bias < b.bias ? -1 : a.bias > b.bias ? 1 : 0;
}

int compareEnds(const TEstremoCond& a, const TEstremoCond& b)
{
    return comparePoints(pointOf(a), pointOf(b));
}

bool isEmpty(const TInternalCond& r)
{
    // Equal points are not empty: they hold one value. "Greater than 5" with "less than 5" puts
    // the lower end just after 5 and the upper just before it, which is empty.
    return compareEnds(r.Lower, r.Upper) > 0;
}

bool unbounded(const TInternalCond& r)
{
    return r.Lower.Open && r.Upper.Open;
}

TInternalCond intersect(const TInternalCond& a, const TInternalCond& b)
{
    // The later lower end and the earlier upper end. The result may be empty, which callers test
    // with isEmpty.
    TInternalCond out;
    out.Lower = compareEnds(a.Lower, b.Lower) >= 0 ? a.Lower : b.Lower;
    out.Upper = compareEnds(a.Upper, b.Upper) <= 0 ? a.Upper : b.Upper;
    return out;
}

TEstremoCond makeEnd(int side, const AnsiString& value, bool partial, bool open, bool inclusive)
{
    TEstremoCond e;
    e.Side = side;
    e.Value = open ? AnsiString{} : value;
    e.Partial = partial;
    e.Open = open;
    e.Inclusive = inclusive;
    return e;
}

// A range value: upper-cased, cut to the part's width and, unless a prefix, blank-padded to it.
AnsiString rangeValue(const Condition& c, const TSelectValue& value, std::size_t width, bool partial)
{
    // Folded with the Windows-1252 table, unlike recordValue, because this text is compared with
    // index keys and not with the text passes reads.
    AnsiString text = numericKind(c.ele.Kind) ? numericValueText(value, c.ele, c.width, c.decimals)
                                               : KTUpperCP(ktexpr::codePageWindows1252, plainText(value, c.ele.Kind));
    if (text.size() > width)
        text.resize(width);
    return partial ? text : padRight(std::move(text), width);
}

TInternalCond makeRange(const Condition& c, std::size_t width)
{
    const std::uint8_t op = c.ele.Operator;
    const bool partial = op == opBeginsWith;
    // Call this for range operators alone: any operator without its own case below is built as
    // opBetween.
    const AnsiString v1 = rangeValue(c, c.ele.Value1, width, partial);
    TInternalCond r;
    switch (op) {
    case opEqual:
        r.Lower = makeEnd(0, v1, false, false, true);
        r.Upper = makeEnd(1, v1, false, false, true);
        break;
    case opBeginsWith:
        r.Lower = makeEnd(0, v1, true, false, true);
        r.Upper = makeEnd(1, v1, true, false, true);
        break;
    case opLess:
    case opLessEqual:
        r.Lower = makeEnd(0, {}, false, true, true);
        r.Upper = makeEnd(1, v1, false, false, op == opLessEqual);
        break;
    case opGreater:
    case opGreaterEqual:
        r.Lower = makeEnd(0, v1, false, false, op == opGreaterEqual);
        r.Upper = makeEnd(1, {}, false, true, true);
        break;
    default: // opBetween
        r.Lower = makeEnd(0, v1, false, false, true);
        // Limits given in reverse order are not swapped; they make an empty range, which planKey
        // drops.
        r.Upper = makeEnd(1, rangeValue(c, c.ele.Value2, width, false), false, false, true);
        break;
    }
    return r;
}

bool sameValueBothEnds(const TInternalCond& r, bool partial)
{
    // True when the range is a single value, or a single prefix with `partial`; planKey then
    // appends it to the key prefix.
    return !r.Lower.Open && !r.Upper.Open && r.Lower.Partial == partial && r.Upper.Partial == partial
        && r.Lower.Inclusive && r.Upper.Inclusive && r.Lower.Value == r.Upper.Value;
}

// ---- record tests -----------------------------------------------------------------------------

bool passes(TKTTable* table, const Condition& c)
{
    AnsiString field = orv::chars::upperAscii(c.ele.Kind == teMemo ? KTMemoStr(table, c.fieldNo) : KTFieldStr(table, c.fieldNo));
    const AnsiString& v = c.value1;
    switch (c.ele.Operator) {
    // opEmpty can share the equality test because normalise gave it an empty value, which
    // recordValue padded to the field's width.
    case opEqual:
    case opEmpty:
        return field == v;
    case opNotEqual:
    case opNotEmpty:
        return field != v;
    case opContains:
        return field.find(v) != AnsiString::npos;
    case opNotContains:
        return field.find(v) == AnsiString::npos;
    case opBeginsWith:
        // A field text shorter than the value compares as different, so it does not begin with it.
        return field.compare(0, v.size(), v) == 0;
    case opNotBeginsWith:
        return field.compare(0, v.size(), v) != 0;
    case opLess:
        return field < v;
    case opLessEqual:
        return field <= v;
    case opGreater:
        return field > v;
    case opGreaterEqual:
        return field >= v;
    case opBetween:
        return v <= field && field <= c.value2;
    default: // opContainedIn
        // The search runs the other way round here: the field's text is looked for inside the
        // value.
        return v.find(field) != AnsiString::npos;
    }
}

// Whether `c` is an alternative to the condition before it in the sorted residual list.
bool alternativeToPrevious(const Condition& prev, const Condition& c)
{
    // Conditions with the same non-blank mark are alternatives even on different fields. Unmarked
    // ones are alternatives on the same field, unless AndSameField asks for both.
    if (c.ele.GroupMark != ' ')
        return c.ele.GroupMark == prev.ele.GroupMark;
    return prev.ele.GroupMark == ' ' && prev.ele.FieldName == c.ele.FieldName && !c.ele.AndSameField;
}

bool recordPasses(TKTTable* table, const std::vector<Condition>& residual)
{
    // Each run of alternatives needs one match and every run must pass. For "A or B, and C" a
    // failed A leads to B, and C is tested only if one of them matched. An empty list passes.
    bool groupPassed = true;
    for (std::size_t i = 0; i < residual.size(); ++i) {
        const bool alternative = i > 0 && alternativeToPrevious(residual[i - 1], residual[i]);
        if (!alternative) {
            if (!groupPassed)
                return false;
            groupPassed = passes(table, residual[i]);
        } else if (!groupPassed) {
            groupPassed = passes(table, residual[i]);
        }
    }
    return groupPassed;
}

// ---- the query --------------------------------------------------------------------------------

std::vector<Condition> normalise(TKTTable* table, const TSelectCond& conditions)
{
    std::vector<Condition> out;
    for (const TSelectCondEle& source : conditions) {
        Condition c;
        c.ele = source;
        TSelectCondEle& e = c.ele;
        // Operators 2 and 4 are folded into opEqual and opNotEqual before the check, so the code
        // after this handles one value for each.
        if (e.Operator == 2)
            e.Operator = opEqual;
        else if (e.Operator == 4)
            e.Operator = opNotEqual;
        if (e.Operator == opNone)
            continue;
        // Upper-cased and trimmed because planKey and the sort compare names byte by byte.
        e.FieldName = KTTrimBoth(orv::chars::upperAscii(e.FieldName));
        e.Used = false;
        if (!allowed(e.Kind, e.Operator))
            fail("Tipo di confronto non permesso!");
        // Any value given with these operators is replaced, so the ordinary comparison with blanks
        // can do the test.
        if (e.Operator == opEmpty || e.Operator == opNotEmpty)
            e.Value1 = AnsiString(e.Kind == teData ? "        " : "");
        c.fieldNo = KTFieldNumber(table, e.FieldName);
        if (c.fieldNo < 0)
            fail("Il campo " + e.FieldName + " non appartiene a nessuna tabella in questione!");
        // Date and numeric fields demand their own kinds, since their values must be written in
        // the form the record holds. Other field types are not checked against the kind.
        const char type = KTFieldType(table, c.fieldNo);
        if (type == 'D' && e.Kind != teData)
            fail("Condizione errata sul campo " + e.FieldName + " : usare teData!");
        if (type == 'N' && !numericKind(e.Kind))
            fail("Condizione errata sul campo " + e.FieldName + " : usare un tipo numerico!");
        c.width = KTFieldLen(table, c.fieldNo);
        c.decimals = KTFieldDec(table, c.fieldNo);
        out.push_back(std::move(c));
    }
    return out;
}

// The key parts after the deletion mark, checked against the convention.
TTagFieldsList keyParts(TKTTable* table, const TKTTagFile& tag)
{
    const AnsiString expression = tag.keyExpression();
    TTagFieldsList parts;
    (void)KTAnalyseKeyExpr(table, expression, parts);
    // One part alone would be the mark without any field to search on.
    if (parts.size() < 2)
        fail("Errore nell'espressione tag: \"" + expression + "\"");
    parts.erase(parts.begin());
    // planKey applies a field's conditions at the part that names it, so a second part of that
    // name would apply them twice. Parts without a field name are exempt.
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (!parts[i].FieldName.empty() && parts[i].FieldName == parts[j].FieldName)
                fail("Espressione tag con doppione sul campo " + parts[i].FieldName + ".");
    return parts;
}

struct KeyPlan {
    // Holds the key text every result shares; each value found for a leading part is appended to
    // it.
    AnsiString prefix = " ";              // the live-record mark
    // In ascending order and without overlap; empty when the prefix alone limits the scan.
    std::vector<TInternalCond> ranges;    // on the part after the prefix
    std::size_t rangeWidth = 0;
    bool noResult = false;
};

KeyPlan planKey(const TTagFieldsList& parts, std::vector<Condition>& conds, std::vector<std::size_t>& moved)
{
    // Walks the key from the left while each part is fixed to one value. With a two-character
    // field equal to "RM" followed by an eight-character date between two days, the prefix becomes
    // " RM" and the dates give a range of width 8. Conditions on later parts stay unused and are
    // tested on the record.
    KeyPlan plan;
    for (const TTagFieldsEle& part : parts) {
        // Only a whole field that starts right after the prefix can extend it.
        if (!part.WholeField || part.First != static_cast<int>(plan.prefix.size()) + 1 || part.Last < part.First)
            break;
        // First and Last are 1-based and both belong to the part: 2 to 3 is a width of 2.
        const auto width = static_cast<std::size_t>(part.Last - part.First + 1);
        std::vector<TInternalCond> required, alternatives;
        std::vector<std::size_t> alternativeIndexes;
        bool spoiled = false;
        for (std::size_t i = 0; i < conds.size(); ++i) {
            TSelectCondEle& e = conds[i].ele;
            // Skipped conditions keep Used false, which is how QueryDBF later finds them for the
            // record tests.
            if (e.GroupMark != ' ' || e.FieldName != part.FieldName || e.Kind == teMemo)
                continue;
            // Once marked, a condition must end up in a range or in `moved`, otherwise it would be
            // lost.
            e.Used = true;
            if (!e.AndSameField)
                alternativeIndexes.push_back(i);
            if (isRangeOperator(e.Operator))
                (e.AndSameField ? required : alternatives).push_back(makeRange(conds[i], width));
            else if (e.AndSameField)
                moved.push_back(i);
            else
                spoiled = true;
        }
        // An alternative that no range expresses makes the whole set a record test.
        if (spoiled) {
            // Narrowing the scan to the alternatives that have a range would miss records that
            // match just the other one. The required ranges still apply.
            moved.insert(moved.end(), alternativeIndexes.begin(), alternativeIndexes.end());
            alternatives.clear();
        }

        std::optional<TInternalCond> requiredRange;
        for (const TInternalCond& r : required)
            requiredRange = requiredRange ? intersect(*requiredRange, r) : r;
        // Required conditions that contradict each other, such as above "M" and below "C", end the
        // query without a scan.
        if (requiredRange && isEmpty(*requiredRange)) {
            plan.noResult = true;
            return plan;
        }

        std::vector<TInternalCond> result;
        if (!alternatives.empty()) {
            // Ordered by lower end, so one pass comparing with the last merged range finds every
            // overlap.
            std::stable_sort(alternatives.begin(), alternatives.end(), [](const TInternalCond& a, const TInternalCond& b) {
                return compareEnds(a.Lower, b.Lower) < 0;
            });
            std::vector<TInternalCond> merged{alternatives.front()};
            for (std::size_t i = 1; i < alternatives.size(); ++i) {
                TInternalCond& last = merged.back();
                // 10 to 20 and 15 to 30 become 10 to 30; unmerged, the records from 15 to 20 would
                // be found twice. "Up to 5" and "above 5" share no key and stay two ranges.
                if (compareEnds(alternatives[i].Lower, last.Upper) <= 0) {
                    if (compareEnds(alternatives[i].Upper, last.Upper) > 0)
                        last.Upper = alternatives[i].Upper;
                } else {
                    merged.push_back(alternatives[i]);
                }
            }
            // Alternatives that together cover everything, such as up to 5 or from 3, restrict
            // nothing, so the required range alone remains.
            const bool unrestricted = std::any_of(merged.begin(), merged.end(), unbounded);
            if (!unrestricted) {
                for (const TInternalCond& a : merged) {
                    // Every alternative is cut down to the required range; when nothing is left of
                    // any, no record can match.
                    const TInternalCond r = requiredRange ? intersect(a, *requiredRange) : a;
                    if (!isEmpty(r))
                        result.push_back(r);
                }
                if (result.empty()) {
                    plan.noResult = true;
                    return plan;
                }
            }
        }
        if (result.empty() && requiredRange)
            result.push_back(*requiredRange);

        if (result.size() == 1 && sameValueBothEnds(result.front(), false)) {
            // The value is padded to the part's width, so the prefix now ends where the next part
            // starts and the loop can go on.
            plan.prefix += result.front().Lower.Value;
            continue;
        }
        if (result.size() == 1 && sameValueBothEnds(result.front(), true)) {
            // A "begins with" text leaves the rest of the part free, so no later part can be fixed
            // after it.
            plan.prefix += result.front().Lower.Value;
            break;
        }
        plan.ranges = std::move(result);
        plan.rangeWidth = width;
        break;
    }
    return plan;
}

// The part of `parts` that is exactly the field `name`, or nullptr.
const TTagFieldsEle* wholePart(const TTagFieldsList& parts, const AnsiString& name)
{
    for (const TTagFieldsEle& p : parts)
        if (p.WholeField && p.FieldName == name && p.First > 0 && p.Last >= p.First)
            return &p;
    return nullptr;
}

} // namespace

int QueryDBF(TKTTable* table, const AnsiString& tagName, const TSelectCond& conditions,
             std::vector<std::int32_t>& recnos, std::string_view filterExpression, int maxCount)
{
    // Done before the tag is selected, so a faulty condition is refused while the table's current
    // tag is still unchanged.
    std::vector<Condition> conds = normalise(table, conditions);
    const TKTTagFile& tag = KTSelectTag(table, tagName);
    const TTagFieldsList parts = keyParts(table, tag);

    std::vector<std::size_t> moved;
    const KeyPlan plan = planKey(parts, conds, moved);
    if (plan.noResult) {
        recnos.clear();
        return 0;
    }

    std::vector<Condition> residual;
    // Moved conditions are marked Used and the loop after this takes the unused ones, so none is
    // added twice.
    for (std::size_t i : moved)
        residual.push_back(conds[i]);
    for (const Condition& c : conds)
        if (!c.ele.Used)
            residual.push_back(c);
    // recordPasses compares neighbours only, so alternatives must stand together: by group mark,
    // then by field, with the AndSameField conditions behind the alternatives of their field.
    std::stable_sort(residual.begin(), residual.end(), [](const Condition& a, const Condition& b) {
        if (a.ele.GroupMark != b.ele.GroupMark)
            return static_cast<unsigned char>(a.ele.GroupMark) < static_cast<unsigned char>(b.ele.GroupMark);
        const AnsiString fa = padRight(a.ele.FieldName, 10), fb = padRight(b.ele.FieldName, 10);
        if (fa != fb)
            return fa < fb;
        return !a.ele.AndSameField && b.ele.AndSameField;
    });
    for (Condition& c : residual) {
        // Prepared once here instead of for every candidate.
        c.value1 = recordValue(c, c.ele.Value1);
        if (c.ele.Operator == opBetween)
            c.value2 = recordValue(c, c.ele.Value2);
    }

    // A lone "contains" on a key part is answered by the keys themselves.
    TCDXContiene contains;
    // It must be the only residual condition, because the key filter carries a single text.
    // Clearing the list then spares reading the records, unless there is a filter expression.
    if (residual.size() == 1 && residual.front().ele.Operator == opContains) {
        const Condition& c = residual.front();
        if (const TTagFieldsEle* part = wholePart(parts, c.ele.FieldName)) {
            contains.Active = true;
            contains.First = part->First;
            contains.Last = part->Last;
            contains.Text = KTUpperCP(ktexpr::codePageWindows1252, plainText(c.ele.Value1, c.ele.Kind));
            residual.clear();
        }
    }

    std::vector<unsigned char> filter(4096);
    int filterLength = 0;
    if (KTCompileExpr(table, filterExpression, filter, filterLength) < 0)
        filterLength = 0;
    // Cut to the compiled length, so an empty vector means that there is no filter.
    filter.resize(static_cast<std::size_t>(filterLength));

    const bool recordTests = !residual.empty() || !filter.empty();
    // The scan may stop early only when every candidate is a result. With record tests the first
    // 10 candidates could yield 3 matches, so the limit is applied in the loop below instead.
    const int scanLimit = recordTests ? 0 : std::max(maxCount, 0);
    const TCDXContiene* containsFilter = contains.Active ? &contains : nullptr;
    std::vector<std::int32_t> candidates;
    if (plan.ranges.empty()) {
        KTSeekRange(table, plan.prefix, nullptr, static_cast<int>(plan.prefix.size()), containsFilter, scanLimit,
                    candidates);
    } else {
        // Compared length: a prefix of 3 and a part of 8 make 11.
        const int rangeLength = static_cast<int>(plan.prefix.size() + plan.rangeWidth);
        for (const TInternalCond& range : plan.ranges) {
            int limit = 0;
            if (scanLimit > 0) {
                // What is still wanted after the earlier ranges. The loop stops at zero, because a
                // limit of 0 stands for no limit.
                limit = scanLimit - static_cast<int>(candidates.size());
                if (limit <= 0)
                    break;
            }
            std::vector<std::int32_t> found;
            KTSeekRange(table, plan.prefix, &range, rangeLength, containsFilter, limit, found);
            // The ranges do not overlap and come in ascending order, so the lists are simply
            // joined.
            candidates.insert(candidates.end(), found.begin(), found.end());
        }
    }

    if (!recordTests) {
        recnos = std::move(candidates);
        return static_cast<int>(recnos.size());
    }
    recnos.clear();
    AnsiString result;
    const KTScanReadAhead readAhead(table);
    for (std::int32_t recNo : candidates) {
        // The record must be loaded first: the field tests read the current record and the filter
        // reads its buffer.
        KTGo(table, recNo);
        ++g_recordsRead;
        if (!recordPasses(table, residual))
            continue;
        if (!filter.empty()) {
            // Evaluated last, for records that passed the conditions; "S" is its true.
            KTEvalExpr(ktexpr::codePageWindows1252, table->RecBuf, filter, result);
            if (result != "S")
                continue;
        }
        recnos.push_back(recNo);
        if (maxCount > 0 && recnos.size() >= static_cast<std::size_t>(maxCount))
            break;
    }
    return static_cast<int>(recnos.size());
}

TSelectCond& SelectConds()
{
    // One list for the whole process: conditions added for one query must be run or cleared before
    // those of another are added.
    static TSelectCond list;
    return list;
}

void AddSelectCond(const AnsiString& fieldName, std::uint8_t op, const TSelectValue& value1, const TSelectValue& value2)
{
    TSelectCondEle e;
    // Kind is left at its default; AddSelectCondData changes it afterwards on the entry just
    // added.
    e.FieldName = fieldName;
    e.Operator = op;
    e.Value1 = value1;
    e.Value2 = value2;
    SelectConds().push_back(std::move(e));
}

void AddSelectCondData(const AnsiString& fieldName, std::uint8_t op, const TSelectValue& value1,
                       const TSelectValue& value2)
{
    AddSelectCond(fieldName, op, value1, value2);
    SelectConds().back().Kind = teData;
}

int RunQueryDBF(TKTTable* table, const AnsiString& tagName, std::vector<std::int32_t>& recnos)
{
    // The destructor empties the list even when QueryDBF throws, so a failed query leaves no
    // conditions behind for the next one.
    struct ClearList {
        ~ClearList() { SelectConds().clear(); }
    } clear;
    return QueryDBF(table, tagName, SelectConds(), recnos);
}

void ClearSelectCondEle(TSelectCond& list, std::size_t i)
{
    // The entry is reset and not erased, so the positions of the others stay valid. An index past
    // the end throws std::out_of_range.
    list.at(i) = TSelectCondEle{};
}

std::uint64_t ktquery::recordsRead()
{
    // A running total: the cost of one query is the difference between two calls.
    return g_recordsRead;
}
