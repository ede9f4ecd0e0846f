/*
 * Files the recipient's copy of a message sent to one of the system's own accounts. Resolving
 * settles the account, its inbox and the folders its rules choose; writing then inserts the row,
 * and DeliverInternalMail runs the two in that order. The same routing object serves both halves:
 * it picks the destination before the insert and files the copies after it, once the new ID
 * exists. The installed routing is shared state, one atomic pointer, and a null there stands for
 * the built-in routing that leaves everything in the inbox.
 */
#include "InternalMail.h"

#include "BFSMsg.h"
#include "Folders.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <atomic>

namespace {

class NoRouting final : public IInternalMailRouting {
public:
    TInternalRoute route(TMySQLClient*, std::int32_t, const AnsiString&, const AnsiString&, std::int32_t inbox) override
    {
        TInternalRoute r;
        r.Destination = inbox;
        return r;
    }
    void copyToFolders(TMySQLClient*, std::int32_t, std::int32_t, const std::array<std::int32_t, 4>&) override {}
};

// Holds no data, so callers can share it, and lives as long as the program, so a reference to it
// can be kept.
NoRouting noRouting;
std::atomic<IInternalMailRouting*> installedRouting{nullptr};

} // namespace

namespace orv {

IInternalMailRouting* setInternalMailRouting(IInternalMailRouting* routing) noexcept
{
    // Swap and read are one atomic step, so the caller gets exactly the routing it replaced and
    // can put it back later.
    return installedRouting.exchange(routing);
}

IInternalMailRouting& internalMailRouting() noexcept
{
    // Loaded once into a local: testing and then loading again could meet a null set by another
    // thread in between.
    IInternalMailRouting* r = installedRouting.load();
    return r ? *r : noRouting;
}

} // namespace orv

TInternalTarget ResolveInternalMail(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                    const TArAccountInterni& accounts, IInternalMailRouting& routing)
{
    TInternalTarget target;
    const int index = CercaAccountInterno(recipient, accounts);
    if (index < 0)
        return target;
    target.AccountID = accounts[static_cast<std::size_t>(index)].ID;
    const std::int32_t accountFolder = GetEMailAccountFolder(conn, target.AccountID);
    // A missing inbox does not end the search, because a rule may still name another folder.
    target.Inbox = FindSubFolderOfKind(conn, accountFolder, 'I');
    target.Route = routing.route(conn, target.AccountID, msg.MsgFrom, msg.MsgSubject, target.Inbox);
    // With Inbox -1, a rule that chooses folder 42 still gives Delivered; the default routing
    // hands back -1 and gives NoFolder.
    target.Outcome = target.AccountID > 0 && target.Route.Destination > 0 ? DeliveryOutcome::Delivered
                                                                           : DeliveryOutcome::NoFolder;
    return target;
}

std::int32_t WriteInternalMail(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                               const TInternalTarget& target, std::int32_t idMsgBlob, std::string_view dtCreato,
                               IInternalMailRouting& routing)
{
    // Changed on a copy, since the caller's message is still the sender's. The recipient's row
    // names this recipient alone and no blind copies.
    TBFSMsg row = msg;
    row.MsgTo = AnsiString(recipient);
    row.MsgBCc.clear();
    row.IDAccount = target.AccountID;
    row.MessageID.clear();
    row.ConfermaLettura = " ";
    if (row.Priority.empty())
        row.Priority = " ";
    // Trimmed before escaping, so that a trailing line break is dropped rather than stored.
    for (AnsiString* text : {&row.MsgFrom, &row.MsgTo, &row.MsgCc, &row.MsgBCc, &row.MsgSubject})
        *text = orv::chars::trim(*text);
    const TBFSMsgSqlTexts literal = EscapeBFSMsgText(row);

    const std::int32_t newID = NextCounter(conn, "LastID_Msg");
    BXMySQLQuery(conn,
                 "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgCc, MsgBCc, MsgSubject, DTCreato, "
                 "DTRxTx, IDMsgBlob, Attachments, InElaborazione, ReadOnly, SplitMsg, IDAccount, RecvdSent, Priority, "
                 "MessageID, ConfermaLettura) VALUES(" +
                     sqlInt(newID) + ", " + sqlInt(target.Route.Destination) + ", 'P', " + literal.MsgFrom + ", " +
                     literal.MsgTo + ", " + literal.MsgCc + ", " + literal.MsgBCc + ", " + literal.MsgSubject + ", " +
                     sqlText(dtCreato) + ", NOW(), " + sqlInt(idMsgBlob) + ", " + literal.Attachments + ", " +
                     "'S', 'S', ' ', " + sqlInt(target.AccountID) + ", 'R', " + sqlText(row.Priority) + ", '', " +
                     sqlText(row.ConfermaLettura) + ")");
    // Runs after the insert because the copies are made from the row newID.
    routing.copyToFolders(conn, newID, target.Route.Destination, target.Route.CopyFolders);
    return newID;
}

TInternalDelivery DeliverInternalMail(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                      const TArAccountInterni& accounts, std::int32_t idMsgBlob,
                                      std::string_view dtCreato, IInternalMailRouting& routing)
{
    const TInternalTarget target = ResolveInternalMail(conn, msg, recipient, accounts, routing);
    if (target.Outcome == DeliveryOutcome::NotInternal)
        return {};
    // Tests the inbox rather than the outcome, so the report is made even when a rule found
    // another folder.
    if (target.Inbox <= 0)
        ReportFolderGone();
    if (target.Outcome != DeliveryOutcome::Delivered)
        return {DeliveryOutcome::NoFolder, 0};
    return {DeliveryOutcome::Delivered, WriteInternalMail(conn, msg, recipient, target, idMsgBlob, dtCreato, routing)};
}
