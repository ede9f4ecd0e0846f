#pragma once

#include "AnsiString.h"

#include <stdexcept>

// Every failure the program reports to the user: the text is a complete Italian sentence in
// Windows-1252, technical detail after it.
class EOrvanto : public std::runtime_error {
public:
    explicit EOrvanto(const AnsiString& message) : std::runtime_error(message) {}
    [[nodiscard]] AnsiString message() const { return what(); }
};
