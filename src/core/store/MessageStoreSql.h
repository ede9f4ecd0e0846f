#pragma once

// Pieces of the message store's statements, shared by its source files.

#include "MySqlLayer.h"

namespace orv::store {

// A one-letter column: a blank when empty.
[[nodiscard]] inline AnsiString letterOrBlank(const AnsiString& text)
{
    return text.empty() ? AnsiString(" ") : text;
}

} // namespace orv::store
