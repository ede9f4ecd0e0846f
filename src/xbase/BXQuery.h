#pragma once

// The conditional query over the case-file product's tables: the record numbers that satisfy a list
// of field conditions and an optional filter expression, reading as few records as possible. The
// conditions are mapped onto the key of an index tag and scanned as key ranges; what the key cannot
// answer is tested record by record. The tags used here follow that product's convention: the first
// key part is the one-character deletion mark, blank for live records.

#include "KTTypes.h"

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

// A comparison value: null, text (Windows-1252), integer or number. A date is a "yyyymmdd" text or
// a TDateTime.
using TSelectValue = std::variant<std::monostate, AnsiString, std::int64_t, double>;

// Kinds of comparison value.
enum : std::uint8_t {
    teText = 0,
    teMemo = 1,       // the memo text of the field
    teInteger = 2,
    teNumber = 3,     // with decimals, rounded to the field's
    teEqualOnly = 4,  // text allowed only with equality
    teData = 7,       // date, "yyyymmdd" (eight blanks: no date)
};

// Operators; 2 and 4 are read as 1 and 3, 0 removes the condition.
enum : std::uint8_t {
    opNone = 0,
    opEqual = 1,
    opNotEqual = 3,
    opEmpty = 5,
    opNotEmpty = 6,
    opContains = 7,
    opNotContains = 8,
    opBeginsWith = 9,
    opNotBeginsWith = 10,
    opLess = 11,
    opLessEqual = 12,
    opGreater = 13,
    opGreaterEqual = 14,
    opBetween = 15,       // Value1 <= field <= Value2
    opContainedIn = 16,   // the field text occurs in the value
};

// One condition.
struct TSelectCondEle {
    std::uint8_t Kind = teText;
    AnsiString FieldName;         // any case; upper-cased by the query
    TSelectValue Value1;
    TSelectValue Value2;          // opBetween only
    std::int32_t Reserved = 0;
    std::uint8_t Operator = opNone;
    bool Used = false;            // set while the key is planned
    // False: an alternative (OR) to the other conditions on the same field; true: required with them.
    bool AndSameField = false;
    // Conditions with the same non-blank mark are alternatives to each other, across fields; they
    // never become key ranges.
    char GroupMark = ' ';
};
using TSelectCond = std::vector<TSelectCondEle>;

// Fills `recnos` with the numbers of the live records of `table` that satisfy `conditions` and, when
// not empty, `filterExpression` (an xBase logical expression), in the order of `tagName`'s key; at
// most `maxCount` of them when it is positive. Returns their count. Impossible combinations give an
// empty result; wrong conditions and tags raise EOrvanto with Italian texts. The handle is left on
// the last record tested, or blank.
int QueryDBF(TKTTable* table, const AnsiString& tagName, const TSelectCond& conditions,
             std::vector<std::int32_t>& recnos, std::string_view filterExpression = {}, int maxCount = 0);

// The condition list that the front ends below build up, one per program.
[[nodiscard]] TSelectCond& SelectConds();
// Appends a teText / teData condition (alternative, unmarked) to SelectConds().
void AddSelectCond(const AnsiString& fieldName, std::uint8_t op, const TSelectValue& value1,
                   const TSelectValue& value2 = {});
void AddSelectCondData(const AnsiString& fieldName, std::uint8_t op, const TSelectValue& value1,
                       const TSelectValue& value2 = {});
// QueryDBF with SelectConds(), no filter and no limit; the list is empty afterwards, also when the
// query fails.
int RunQueryDBF(TKTTable* table, const AnsiString& tagName, std::vector<std::int32_t>& recnos);
// Resets element `i`: teText, no field, null values, opNone, blank mark.
void ClearSelectCondEle(TSelectCond& list, std::size_t i);

namespace ktquery {
// How many records the query has read (KTGo) in this process, for tests that prove a query was
// answered from the index alone.
[[nodiscard]] std::uint64_t recordsRead();
} // namespace ktquery
