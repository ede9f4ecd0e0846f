#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The dynamic arrays every list of the program is made of: texts (Windows-1252 bytes) and 32-bit
// identifiers or row numbers, with the three linear searches owners use on them.
using TVLArrayString = std::vector<std::string>;
using TVLArrayInteger = std::vector<std::int32_t>;

// Index of the first element equal to `text` (case-sensitive), -1 when none.
[[nodiscard]] int VLIndexStr(const TVLArrayString& items, const std::string& text);
// Index of the first element equal to `text` once both have a..z put in upper case (other bytes,
// accented letters included, compare as they are), -1 when none.
[[nodiscard]] int VLIndexText(const TVLArrayString& items, const std::string& text);
// Index of the first element equal to `value`, -1 when none.
[[nodiscard]] int VLIndexInt(const TVLArrayInteger& items, std::int32_t value);

// Replaces every 1-based row number of `Rows` by the value at that row of `Values`; rows outside
// `Values` are dropped, so Rows becomes empty when Values is empty.
void RowsToIDs(const TVLArrayInteger& Values, TVLArrayInteger& Rows);
