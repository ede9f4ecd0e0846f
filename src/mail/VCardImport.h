#pragma once

// Business cards found in e-mail attachments offered to the address book: what the import asks the
// database (a contact of the same name, the names of the chosen book and group). The card itself
// becomes the contact editor's request through the address book's one card mapping
// (VCardToContatto).

#include "AnsiString.h"

#include <cstdint>
#include <optional>

class TMySQLClient;

namespace orv::mail {

// The name of the book holding a contact whose display name is exactly `name`; nothing when none
// does (or the contact lies in no book).
[[nodiscard]] std::optional<AnsiString> BookOfContactNamed(TMySQLClient* conn, const AnsiString& name);

// The label above the editor's tabs for a new contact of `bookId` (`groupId` 0) or of the group.
[[nodiscard]] AnsiString NewContactParentLabel(TMySQLClient* conn, std::int32_t bookId, std::int32_t groupId);

// "Contatto di nome "<name>" già presente nella rubrica "<book>"." and the question to go on.
[[nodiscard]] AnsiString DuplicateCardQuestion(const AnsiString& name, const AnsiString& book);

} // namespace orv::mail
