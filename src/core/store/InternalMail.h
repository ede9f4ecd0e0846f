#pragma once

// Delivery of mail sent from an internal account to the system's own e-mail accounts: the clients
// write the recipient's copy themselves, sharing the stored text of the sender's copy, and file it
// where the recipient's routing rules say.

#include "Accounts.h"
#include "Errors.h"

#include <array>
#include <cstdint>
#include <string_view>

class TMySQLClient;
struct TBFSMsg;

// Where an account's routing rules put a message it receives.
struct TInternalRoute {
    std::int32_t Destination = -1;                // folder of the delivered row; below 1: none
    std::array<std::int32_t, 4> CopyFolders{};    // folders that get a copy; 0: unused
};

// The routing rules of e-mail accounts, as the message handling applies them. Until those are
// installed nothing is routed: everything lands in the inbox and nothing is copied.
class IInternalMailRouting {
public:
    virtual ~IInternalMailRouting() = default;
    // The rules of e-mail account `accountID` applied to a message from `sender` about `subject`,
    // with `inbox` (-1 when it is gone) as the folder when no rule matches.
    [[nodiscard]] virtual TInternalRoute route(TMySQLClient* conn, std::int32_t accountID, const AnsiString& sender,
                                               const AnsiString& subject, std::int32_t inbox) = 0;
    // Files copies of message `msgID`, which lies in `finalFolder`, into each copy folder that is
    // set and differs from it.
    virtual void copyToFolders(TMySQLClient* conn, std::int32_t msgID, std::int32_t finalFolder,
                               const std::array<std::int32_t, 4>& copyFolders) = 0;
};

namespace orv {
// Installs the routing (not owned) and returns the previous one; nullptr restores the default,
// which routes nothing.
IInternalMailRouting* setInternalMailRouting(IInternalMailRouting* routing) noexcept;
// The installed routing, or the default.
[[nodiscard]] IInternalMailRouting& internalMailRouting() noexcept;
} // namespace orv

enum class DeliveryOutcome {
    NotInternal,  // the address is none of the system's accounts: nothing written, send it out
    Delivered,    // a row was written in the recipient's folders
    NoFolder,     // the account's inbox is gone and no rule files the mail elsewhere: nothing
                  // written, the sender must keep its copy to send again
};

struct TInternalDelivery {
    DeliveryOutcome Outcome = DeliveryOutcome::NotInternal;
    std::int32_t NewMsgID = 0;  // the delivered row; 0 unless Delivered
};

// Where one recipient's copy would go, found without writing anything: whether the address is one
// of the system's accounts, the account, and the folders its rules choose. Outcome Delivered here
// means "has a destination"; nothing is written until WriteInternalMail.
struct TInternalTarget {
    DeliveryOutcome Outcome = DeliveryOutcome::NotInternal;
    std::int32_t AccountID = 0;
    std::int32_t Inbox = -1;     // the account's inbox; -1 when it is gone
    TInternalRoute Route;
};

// Resolves `recipient` against `accounts` (CercaAccountInterno) and the account's routing rules.
// Quiet: a missing inbox is reported only through the outcome.
[[nodiscard]] TInternalTarget ResolveInternalMail(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                                  const TArAccountInterni& accounts,
                                                  IInternalMailRouting& routing = orv::internalMailRouting());

// Writes the copy that `target` (resolved as Delivered) describes and files its rule copies; gives
// the new row's ID.
[[nodiscard]] std::int32_t WriteInternalMail(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                             const TInternalTarget& target, std::int32_t idMsgBlob,
                                             std::string_view dtCreato,
                                             IInternalMailRouting& routing = orv::internalMailRouting());

// Delivers one copy of the e-mail `msg` (as sent, before it is escaped) to the account of
// `recipient` if that is one of `accounts` (CercaAccountInterno). The row is received and unread,
// shares the stored text `idMsgBlob` of the sender's copy, and keeps the sender's creation time
// `dtCreato` ("yyyy-mm-dd hh:nn:ss"). The caller announces the new row with "BROADCAST". A gone
// inbox is told to the user ("Cartella eliminata da un altro utente.").
[[nodiscard]] TInternalDelivery DeliverInternalMail(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                                    const TArAccountInterni& accounts, std::int32_t idMsgBlob,
                                                    std::string_view dtCreato,
                                                    IInternalMailRouting& routing = orv::internalMailRouting());
