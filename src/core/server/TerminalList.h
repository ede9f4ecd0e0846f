#pragma once

#include "Errors.h"

#include <array>
#include <string_view>
#include <vector>

// One terminal (workstation) as the messaging server exchanges it: 59 bytes, in memory and on the
// wire alike.
struct TArTerminaliEle {
    std::array<char, 8> Codice{};  // 8 characters, upper case, no terminator
    std::array<char, 51> Descr{};  // at most 50 characters, zero-terminated

    // The code as text (8 bytes, zeros included when the record has them).
    [[nodiscard]] AnsiString codice() const;
    // The description up to its zero byte; the first 50 bytes when there is none.
    [[nodiscard]] AnsiString descrizione() const;
    // Copies at most 8 bytes, padding with zeros.
    void setCodice(std::string_view code);
    // Copies at most 50 bytes and terminates them.
    void setDescrizione(std::string_view description);
};
static_assert(sizeof(TArTerminaliEle) == 59, "the record is exchanged byte for byte");
using TArTerminali = std::vector<TArTerminaliEle>;

// A 32-bit little-endian count followed by the records; an empty text for an empty list.
[[nodiscard]] AnsiString PackTerminalList(const TArTerminali& list);
// The reverse. An empty text is an empty list (true). A text of 1-3 bytes, a negative count, or
// fewer bytes than the count needs gives an empty list and false; bytes after the last record are
// ignored.
[[nodiscard]] bool UnpackTerminalList(std::string_view text, TArTerminali& list);
