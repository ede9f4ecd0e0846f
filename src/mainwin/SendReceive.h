#pragma once

// Send and receive: the entries of the "In&via e ricevi", "Invia" and "Ricevi" menus (account
// folders with their e-mail accounts), the menu items they make, and the serving of accounts. An
// external account is served by the messaging server ("SENDFETCH"); an internal one never reaches a
// mail server: its outbox is delivered here into the recipients' internal accounts.

#include "Errors.h"
#include "InternalMail.h"
#include "UserPrompts.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class TMySQLClient;
class TSrvConnection;

namespace orv::mainwin {

// One entry of the send/receive menus: an account folder with its accounts as children, or an
// account. Numero is the running number that serves as the menu items' Tag.
struct TInviaRicevi {
    std::int32_t ID = 0;        // Cartelle.ID of a folder entry, the account's ID of an account entry
    AnsiString Caption;         // the folder's name, or the account's address
    std::int32_t Numero = 0;
    bool Esterno = false;       // the account has a mail server of its own (Interno blank)
    std::vector<TInviaRicevi> Children;
};
using TArInviaRicevi = std::vector<TInviaRicevi>;

// The accounts of one send/receive request.
using TArIDIndirizzi = std::vector<std::int32_t>;

// Send/receive modes.
inline constexpr int SendFetchReceive = 0;
inline constexpr int SendFetchSend = 1;
inline constexpr int SendFetchBoth = 2;

// The Tag of "Tutte le cartelle".
inline constexpr int SendFetchAllFolders = -1;

// Who the menu is built for: with `restricted`, only the accounts that `userId` may read in their
// folder's inbox are listed.
struct TSendFetchUser {
    AnsiString UserID;
    bool Restricted = false;
};
// The current user.
[[nodiscard]] TSendFetchUser CurrentSendFetchUser();

// Fills `list` with the account folders and their accounts of `kind` ('P' e-mail; 'F' and 'S' list
// fax and SMS lines), leaving out folders without accounts the user may serve. E-mail accounts with
// send/receive switched off are left out.
void BuildSendFetchMenu(TMySQLClient* conn, char kind, TArInviaRicevi& list, const TSendFetchUser& user);
inline void BuildSendFetchMenu(TMySQLClient* conn, char kind, TArInviaRicevi& list)
{
    BuildSendFetchMenu(conn, kind, list, CurrentSendFetchUser());
}

// One menu item as the window makes it: caption, Tag, whether a click serves it, and its sub-items.
struct TSendFetchMenuItem {
    AnsiString Caption;
    int Tag = 0;
    bool Handler = false;
    std::vector<TSendFetchMenuItem> Items;
};

// Fills `item` (its caption kept; Tag, handler and sub-items replaced) from `list`: with `addAll`
// the "Tutte le cartelle" and "Tutti gli account" entries, with `externalOnly` only accounts with a
// mail server of their own.
void FillSendFetchItem(TSendFetchMenuItem& item, const TArInviaRicevi& list, bool addAll, bool externalOnly);

// The accounts a chosen Tag stands for: every account for "Tutte le cartelle", all accounts of a
// folder entry, or the one account; none for a Tag that matches no entry.
[[nodiscard]] TArIDIndirizzi SendFetchAccounts(const TArInviaRicevi& list, int tag);

// The mode of a clicked item from the captions of the item and its parents, the item first, up to
// the one right under the menu or pop-up it lies in: "Invia" at the top sends, "Ricevi" receives
// (whichever Alt letter they show), anything else (or nothing: a sender that is not a menu item)
// does both.
[[nodiscard]] int SendFetchMode(const std::vector<AnsiString>& captionsUpward);

// What serving the accounts asks of the messaging server: the "SENDFETCH" request of an external
// account, and the "BROADCAST" that announces a delivered message.
struct TSendFetchHooks {
    std::function<void(std::int32_t accountID, int mode)> Request;
    std::function<void(std::int32_t msgID)> Broadcast;
};

// Serves each account above 0 in order with `mode`: external, redirected and vanished accounts
// through the messaging server; an internal one, when sending, by delivering its outbox here
// (DeliverAndBroadcast for every recipient) and filing each sent row in its sent folder. Gives the
// problems to tell the user, in the order met; database errors raise.
[[nodiscard]] TUserNotices SendFetch(TMySQLClient* conn, const TArIDIndirizzi& ids, int mode,
                                     const TSendFetchHooks& hooks,
                                     IInternalMailRouting& routing = orv::internalMailRouting());

// Writes the copy `target` describes (resolved as Delivered) and announces it; gives its ID.
std::int32_t DeliverAndBroadcast(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                 const TInternalTarget& target, std::int32_t idMsgBlob, std::string_view dtCreato,
                                 const TSendFetchHooks& hooks, IInternalMailRouting& routing);

// Asks the messaging server to serve e-mail account `accountID` with `mode`; no answer is awaited
// (the progress arrives as pushes).
void SendFetchRequest(TSrvConnection& srv, std::int32_t accountID, int mode);

} // namespace orv::mainwin
