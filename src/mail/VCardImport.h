#pragma once

// Business cards found in e-mail attachments offered to the address book: the values a card gives
// the contact editor, and what the import asks the database (a contact of the same name, the names
// of the chosen book and group).

#include "AppServices.h"
#include "Msvcard.h"

#include <optional>

class TMySQLClient;

namespace orv::mail {

// The new contact's editor request made from `card`: the name parts, display name, nickname, the
// home and work addresses, the company, department, position, profession and note as field values;
// every telephone number, e-mail address and web address as a delivery address. Book, group, kind
// and label are left to the caller.
[[nodiscard]] orv::services::TContactEditRequest ContactRequestFromVCard(const TmsVCard& card);

// The name of the book holding a contact whose display name is exactly `name`; nothing when none
// does (or the contact lies in no book).
[[nodiscard]] std::optional<AnsiString> BookOfContactNamed(TMySQLClient* conn, const AnsiString& name);

// The label above the editor's tabs for a new contact of `bookId` (`groupId` 0) or of the group.
[[nodiscard]] AnsiString NewContactParentLabel(TMySQLClient* conn, std::int32_t bookId, std::int32_t groupId);

// "Contatto di nome "<name>" già presente nella rubrica "<book>"." and the question to go on.
[[nodiscard]] AnsiString DuplicateCardQuestion(const AnsiString& name, const AnsiString& book);

} // namespace orv::mail
