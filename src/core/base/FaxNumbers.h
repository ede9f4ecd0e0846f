#pragma once

#include "Errors.h"

#include <array>
#include <string_view>
#include <vector>

// Fax job states, fax error codes and the rules for fax numbers. Pure text functions.

using TArFaxNumbers = std::vector<AnsiString>;

// The Italian text of a job state letter of Messaggi.JobStatus; empty for any other character
// (the comparison is exact: lower case has no text).
[[nodiscard]] AnsiString JobStateText(char state);

// The errors the messaging server reports as codes 1-10 in JobErrMsg, indexed by code - 1: what
// each code means, and what users are shown.
extern const std::array<const char*, 10> FaxErrorCodeMeanings;
extern const std::array<const char*, 10> FaxErrorCodeTexts;

// Splits `text` at every `separator`, trimming the pieces and dropping the empty ones; with
// `normalise` each piece becomes its NormaliseFaxNumber form and empty results are dropped.
// True when at least one number remains.
bool SplitFaxNumbers(std::string_view text, std::string_view separator, bool normalise,
                     TArFaxNumbers& numbers);
// The trimmed text is not empty and holds only the digits 0-9.
[[nodiscard]] bool IsAllDigits(std::string_view text);
// No letters, a non-empty normal form, and with a leading '+' at least two digits after it.
[[nodiscard]] bool IsValidFaxNumber(std::string_view text);
// The digits of the trimmed number, a leading '+' written as "00". May be empty.
[[nodiscard]] AnsiString NormaliseFaxNumber(std::string_view text);
// The normal form with "00" + country code in place of one trunk zero, unless it already starts
// with "00"; empty when the number has no digits.
[[nodiscard]] AnsiString AddInternationalPrefix(std::string_view number, std::string_view countryCode);

// A number typed by hand for a fax or a mobile: at least one number between the `separator`s, and
// every one of them valid (IsValidFaxNumber). The normal form drops letters, so "02 ABC 1234"
// would otherwise be sent to "021234", a number the user never typed.
[[nodiscard]] bool IsValidFaxNumberList(std::string_view text, std::string_view separator);
// The refusal of such a number: "Numero di fax non corretto: "<text>"."; for a mobile (kind 2 of
// Recapiti.Tipo) "cellulare" in place of "fax".
[[nodiscard]] AnsiString WrongNumberText(int tipoRecapito, std::string_view text);
