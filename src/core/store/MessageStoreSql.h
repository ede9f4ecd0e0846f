#pragma once

// Pieces of the message store's statements, shared by its source files.

#include "MySqlLayer.h"

#include <string_view>

namespace orv::store {

// A text value for SQL: escaped, in single quotes.
[[nodiscard]] inline AnsiString sqlText(std::string_view text)
{
    return "'" + EscapeSqlText(text) + "'";
}

// How a flag is stored: "S" or a blank.
[[nodiscard]] inline const char* flagLetter(bool value)
{
    return value ? "S" : " ";
}

// A one-letter column: a blank when empty.
[[nodiscard]] inline AnsiString letterOrBlank(const AnsiString& text)
{
    return text.empty() ? AnsiString(" ") : text;
}

} // namespace orv::store
