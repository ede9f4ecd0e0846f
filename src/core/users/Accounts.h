#pragma once

// The account model shared by every window: e-mail accounts (IndirizziEMail, kind 'P'), fax lines
// (IndirizziFax, 'F') and SMS lines (IndirizziSMS, 'S'). Column Interno is ' ' for an external
// account, 'S' for an internal e-mail account (address "...@orvanto", delivered by the clients
// themselves) and 'I' for a send-only account redirected onto IDAccountMaster, whose address or
// number it shows. Flags are 'S' or a blank; every table keeps IDCartella (the owning account
// folder) and Predefinito (the folder's default account of that kind).

#include "Errors.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;
class TMySQLResult;

// Account kind letters, also the TipoAccount of rules and permissions and the MsgTipo of messages.
inline constexpr char AccountKindEMail = 'P';
inline constexpr char AccountKindFax = 'F';
inline constexpr char AccountKindSMS = 'S';

enum class WithFolder { No, Yes };

// The address (e-mail) or number (fax, SMS) an account shows, from the current row of `row`, which
// holds at least Interno, IDAccountMaster, IDCartella and the kind's address column (for a fax
// line also AlterFax). A redirected account shows its master's (a fax line its AlterFax first);
// empty for another kind letter or a master that is not found. With WithFolder::Yes a non-empty
// address gets " (" + the folder's path + ")" when that path is not empty.
[[nodiscard]] AnsiString GetAccountAddress(TMySQLClient* conn, char kind, const TMySQLResult* row,
                                           WithFolder withFolder);

// "name - address" of an account: the name is Organization for fax and SMS lines and NomeMittente
// for a redirected e-mail account (none for the other e-mail accounts). Just the address when the
// name is blank, just the name when the address is empty; empty when the account is not found or
// the kind letter is another.
[[nodiscard]] AnsiString GetAccountDescription(TMySQLClient* conn, char kind, int accountId,
                                               WithFolder withFolder);

// Of e-mail account `accountID`: its folder (0 when the account is not found) and its stored
// address (empty when it is not found).
[[nodiscard]] int GetEMailAccountFolder(TMySQLClient* conn, int accountID);
[[nodiscard]] AnsiString GetEMailAccountIndirizzo(TMySQLClient* conn, int accountID);

// What a new e-mail of account `accountID` takes from it: the account's folder and its sender
// address (as GetAccountAddress gives it, without folder). Nothing when the account is not found.
struct TEMailAccountSender {
    int IDCartella = 0;
    AnsiString Indirizzo;
};
[[nodiscard]] std::optional<TEMailAccountSender> GetEMailAccountSender(TMySQLClient* conn, int accountID);

// The names of a folder and its ancestors from the root, joined by "\". Stops at a missing folder,
// at a parent of 0 or less, and at a folder already met (a broken tree whose parents form a loop);
// empty for an ID of 0 or less.
[[nodiscard]] AnsiString GetFolderPath(TMySQLClient* conn, int folderId);

// The Italian text of a fax error code as the messaging server writes it in JobErrMsg: a text that
// reads as an integer from 1 to 10 (optional leading blanks and sign, then digits only) gives that
// code's text; anything else comes back unchanged.
[[nodiscard]] AnsiString FaxErrorText(std::string_view text);

// --- E-mail accounts reachable inside the system ---------------------------------------------

// One e-mail account that receives mail inside the system; Indirizzo as GetAccountAddress gives it
// (without folder).
struct TAccountInternoEle {
    std::int32_t ID = 0;
    AnsiString NomeMittente;
    AnsiString Indirizzo;
};
using TArAccountInterni = std::vector<TAccountInternoEle>;

// Which accounts count as reachable without the messaging server.
enum class InternalAccounts {
    // Every account with an address of its own (all but the redirected ones).
    AllButRedirected,
    // As the installation says: only the internal accounts when Sistema.AlwaysExtEMailTransport
    // is "S" (mail to the others then goes out through their servers), else every one with an
    // address of its own.
    AsConfigured,
};

// Fills `accounts` (emptied first) in the order of the address.
void LeggiAccountInterni(TMySQLClient* conn, InternalAccounts which, TArAccountInterni& accounts);

// The index of the first account whose address equals `address` ignoring case (whole texts, no
// trimming); -1 when none does.
[[nodiscard]] int CercaAccountInterno(std::string_view address, const TArAccountInterni& accounts);
