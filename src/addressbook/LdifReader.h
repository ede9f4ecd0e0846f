#pragma once

// Contacts out of LDIF files (the LDAP Data Interchange Format) as two mail clients write them: the
// attribute names understood, what each does to an exchange record, and the walk through the entries
// that hands every person entry on. Texts are Windows-1252 bytes.

#include "ExchangeRecords.h"

#include <filesystem>
#include <functional>
#include <string_view>

// The attribute number of a trimmed line (0-41) with its decoded value in `value`; -1 (and an empty
// value) for a comment ("#...") or a line whose attribute is not understood. Names are compared
// ignoring case.
[[nodiscard]] int ParseLdifLine(std::string_view line, AnsiString& value);

// A value as written after the attribute name's colon: one beginning with a second ":" is Base64 of
// UTF-8 text and comes back in Windows-1252 ("?" for what it lacks), trimmed; Base64 that does not
// decode gives an empty value. Any other value comes back as it is.
[[nodiscard]] AnsiString DecodeLdifValue(std::string_view value);

// Walks the entries of an LDIF text: each from its "dn:" line to the next empty line or "dn:" line.
// A line starting with one blank continues the line before it. Every entry marked as a person
// ("objectclass: person") goes to `onContact` as a record, birthday as "yyyy-mm-dd" (empty when not
// a valid date); other entries are dropped. An exception from `onContact` ends the walk. Returns the
// number of entries handed on.
int ReadLdif(std::string_view text, const std::function<void(const TArContattiEle&)>& onContact);
// The same for a file (ReadExchangeFile rules); raises EOrvanto when the file cannot be read.
int ReadLdifFile(const std::filesystem::path& file, const std::function<void(const TArContattiEle&)>& onContact);
