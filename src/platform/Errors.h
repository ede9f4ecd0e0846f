#pragma once

#include <stdexcept>
#include <string>

// Windows-1252 bytes, the string of the whole core (database, server protocol, INI files).
using AnsiString = std::string;

// Every failure the program reports to the user: the text is a complete Italian sentence in
// Windows-1252, technical detail after it.
class EOrvanto : public std::runtime_error {
public:
    explicit EOrvanto(const AnsiString& message) : std::runtime_error(message) {}
    [[nodiscard]] AnsiString message() const { return what(); }
};
