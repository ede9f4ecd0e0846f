#pragma once

// The e-mail addresses each user has written to (table EMailSentAddresses), from which the e-mail
// editor completes addresses: added after every sent e-mail, rebuilt on request from the sent
// e-mails the user may read.

#include "Errors.h"

#include <functional>
#include <string_view>

class QWidget;
class TMySQLClient;
struct TIdEmailAddressItem;

// The form an address is remembered in: the display name, in double quotes when it holds more
// than words (a comma, a dot, a bracket ...), then the address in angle brackets; the address alone
// without a name. Empty for a piece that is no address (no "@", blanks or control characters in
// it) and for one longer than the column's 255 characters, which could never be found again.
[[nodiscard]] AnsiString SentAddressText(const TIdEmailAddressItem& item);

// Remembers every address of an address-list text (a To, Cc or Bcc value) for the current user,
// once each. Never raises: a text that does not parse or a refused statement leaves what was
// stored so far.
void AddEMailSentAddresses(TMySQLClient* conn, std::string_view addressList) noexcept;

// Progress of a rebuild, one text per message.
using TRebuildProgress = std::function<void(const AnsiString& text)>;

// Rebuilds the current user's remembered addresses from the To, Cc and Bcc of every sent e-mail
// outside the trash folders that the user may read, from 1 January of `year` when it is above 0,
// else from all. A year that gives no date shows an error box (owner `owner`) and changes nothing;
// returns false then. The old rows go and the new ones come in one transaction: a failure raises
// and leaves the old rows.
bool RebuildEMailSentAddresses(TMySQLClient* conn, int year, const TRebuildProgress& progress = {},
                               QWidget* owner = nullptr);
