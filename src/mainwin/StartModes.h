#pragma once

// The parts of the start sequence that need no window: what each start mode needs, the checks on
// the database, the linked message of the case-file product, and the values a mode hands to the
// windows of the other subsystems (through the registry of services).

#include "AppServices.h"
#include "IInputDDT.h"
#include "IMsgComposer.h"
#include "BFSMsg.h"
#include "StartRequest.h"
#include "Users.h"

#include <cstdint>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

// Said when a start mode needs a window this installation lacks; the program then closes.
inline constexpr const char* ServiceMissingText = "Funzione non disponibile in questa installazione.";
inline constexpr const char* LinkedMsgNotFoundText = "Impossibile trovare il messaggio richiesto.";

// The provider a start mode cannot do without (None for the normal window).
[[nodiscard]] orv::services::TService ServiceForMode(TStartMode mode) noexcept;
// Whether the mode logs a user in (modes 1 and 5 of old started without; 5 now needs one too).
[[nodiscard]] bool ModeNeedsLogin(TStartMode mode) noexcept;
// The account kind the login asks for: 'F' fax, 'S' SMS, else 'P'.
[[nodiscard]] char ModeAccountKind(TStartMode mode) noexcept;

// Raises EOrvanto with DatabaseVersionError's text unless the database has this program's version.
void CheckDatabaseVersion(TMySQLClient* conn);

// The message linked to the case-file document `idlq`.
struct TLinkedMsg {
    std::int32_t ID = 0;
    std::int32_t FolderID = 0;
    char MsgTipo = ' ';
};
// False unless exactly one message carries the link and its ID is above 0.
[[nodiscard]] bool FindLinkedMessage(TMySQLClient* conn, const AnsiString& idlq, TLinkedMsg& out);
// Whether the current user may read the folder: always for the administrator and for users
// without folder permissions, else by the user's row for the folder.
[[nodiscard]] bool CurrentUserMayRead(TMySQLClient* conn, std::int32_t folderID);
// Whether the current user may read messages of kind `kind` (a message or account kind letter) of
// account `accountID` in the folder: as above, narrowed by the account's rights; an account ID of 0
// or less takes the folder's right.
[[nodiscard]] bool CurrentUserMayReadAccount(TMySQLClient* conn, std::int32_t folderID, char kind,
                                             std::int32_t accountID);
// Utenti.LumaqActive of the current user is "S".
using ::ReadLumaqActive;

// The recipient of a fax or SMS start request: none when `account` is blank; else the first number
// of `account` (separated by ";") or the trimmed text as it came, the trimmed contact name, and
// for a fax the trimmed recipient block.
[[nodiscard]] std::vector<orv::services::TComposeDest> StartDestinations(const TStartRequest& request, bool fax);

// Puts the delivery-note / invoice values into the customer variables and returns the editor's
// composition kind: 9 for an invoice, 8 for a delivery note.
int ApplyDDTParams(const orv::services::TDDTParams& params);

// The record of a new e-mail of mode 2 (without the account's sender, which the window reads).
[[nodiscard]] TBFSMsg StartEMailRecord(const TStartRequest& request);

} // namespace orv::mainwin
