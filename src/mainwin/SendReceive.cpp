/*
 * Builds the tree of accounts behind a send/receive menu, turns it into menu entries, maps a
 * chosen entry's tag back to account IDs and runs the transfer for those accounts.
 * BuildSendFetchMenu numbers folders and accounts from one counter, FillSendFetchItem copies the
 * numbers into tags and SendFetchAccounts looks them up again, so the menu and the lookup must use
 * the same list. SendFetch then splits the accounts by their Interno column: those marked "S" have
 * their outbox delivered here, under a named lock, while the others go to the Request hook.
 * Problems met on the way are returned as notices for the caller to show.
 */
#include "SendReceive.h"

#include "Accounts.h"
#include "BFSMsg.h"
#include "CurrentUser.h"
#include "EmailAddress.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "ServerConnection.h"
#include "ServerRecords.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <set>

namespace orv::mainwin {

namespace {

// The account table of a kind and the order of its accounts; only e-mail accounts can have
// send/receive switched off.
struct KindTable {
    // Table and Order are pasted into the SQL text unescaped, so they must stay fixed strings from
    // kindTable.
    const char* Table;
    // ID comes last to settle ties, so that accounts with equal texts keep one order each time the
    // menu is built.
    const char* Order;
    // When false, the query must not name the DisableSendFetch column.
    bool HasDisableSendFetch;
};

// The result points to a static table and stays valid; it is null for any kind other than 'P', 'F'
// or 'S', which leaves the caller's list empty.
const KindTable* kindTable(char kind)
{
    static const KindTable email{"IndirizziEMail", "Predefinito DESC, Indirizzo, ID", true};
    static const KindTable fax{"IndirizziFax", "Predefinito DESC, Fax, ID", false};
    static const KindTable sms{"IndirizziSMS", "Predefinito DESC, SMS, ID", false};
    switch (kind) {
    case 'P':
        return &email;
    case 'F':
        return &fax;
    case 'S':
        return &sms;
    default:
        return nullptr;
    }
}

// An account entry that counts under the external-only flag.
bool accountCounts(const TInviaRicevi& account, bool externalOnly)
{
    return !externalOnly || account.Esterno;
}

// True when at least one account would be shown, so that a folder left empty by the external-only
// flag gets no entry.
bool folderCounts(const TInviaRicevi& folder, bool externalOnly)
{
    for (const TInviaRicevi& a : folder.Children)
        if (accountCounts(a, externalOnly))
            return true;
    return false;
}

TSendFetchMenuItem menuEntry(const AnsiString& caption, int tag, bool handler)
{
    TSendFetchMenuItem e;
    e.Caption = caption;
    e.Tag = tag;
    e.Handler = handler;
    return e;
}

// The accounts of `folder` under `item`.
void fillAccounts(TSendFetchMenuItem& item, const TInviaRicevi& folder, bool addAll, bool externalOnly)
{
    // These point into folder.Children, which must not change while they are in use.
    std::vector<const TInviaRicevi*> accounts;
    for (const TInviaRicevi& a : folder.Children)
        if (accountCounts(a, externalOnly))
            accounts.push_back(&a);
    // A lone account gets no submenu: the item keeps its caption and itself starts that account.
    // The count is taken after filtering, so a folder with one external and one internal account
    // also collapses under externalOnly, and its tag becomes the account's number instead of the
    // folder's.
    if (accounts.size() == 1) {
        item.Tag = accounts.front()->Numero;
        item.Handler = true;
        return;
    }
    if (accounts.empty())
        return;
    // The folder's own number stands for all its accounts when SendFetchAccounts reads the tag
    // back.
    if (addAll)
        item.Items.push_back(menuEntry("Tutti gli account", folder.Numero, true));
    for (const TInviaRicevi* a : accounts)
        item.Items.push_back(menuEntry(a->Caption, a->Numero, true));
}

void appendAccounts(TArIDIndirizzi& ids, const TInviaRicevi& folder)
{
    for (const TInviaRicevi& a : folder.Children)
        ids.push_back(a.ID);
}

// The recipients of a row: the address parts of To, then Cc, then Bcc, in list order, each once
// (case-blind), blanks left out.
std::vector<AnsiString> recipientsOf(const TBFSMsg& msg)
{
    std::vector<AnsiString> out;
    // Shared by the three headers and holding upper-case keys, while the list keeps the first
    // spelling met: To "Anna" with Cc "ANNA, Bruno" gives Anna and Bruno.
    std::set<AnsiString> seen;
    TIdEmailAddressList list;
    for (const AnsiString* header : {&msg.MsgTo, &msg.MsgCc, &msg.MsgBCc}) {
        list.SetEMailAddresses(*header);
        for (const TIdEmailAddressItem& item : list) {
            AnsiString address = orv::chars::trim(item.Address);
            if (address.empty() || !seen.insert(orv::chars::upper1252(address)).second)
                continue;
            out.push_back(std::move(address));
        }
    }
    return out;
}

AnsiString joined(const std::vector<AnsiString>& texts)
{
    AnsiString out;
    for (const AnsiString& t : texts)
        out += (out.empty() ? "" : ", ") + t;
    return out;
}

// Delivers the outbox of internal account `accountID`. Addresses that reached no internal account
// are added to `unreachable`.
void deliverInternalAccount(TMySQLClient* conn, std::int32_t accountID, const TSendFetchHooks& hooks,
                            IInternalMailRouting& routing, std::vector<AnsiString>& unreachable,
                            TUserNotices& notices)
{
    // One workstation at a time delivers an internal account's outbox; the database is in the lock's
    // name, as another office on the same server has accounts with the same IDs.
    const TMySQLNamedLock lock(conn, ServerLockName("deliver", conn->databaseName(), accountID));
    // Checked before the outbox is read, so rows that another workstation is delivering are left
    // to it; the user gets a warning and nothing is changed.
    if (!lock.taken()) {
        notices.push_back({"Invio della posta dell'account \"" + GetEMailAccountIndirizzo(conn, accountID) +
                               "\" in corso da un'altra postazione: riprovare più tardi.",
                           MsgBoxFlags::Warning});
        return;
    }
    const std::int32_t accountFolder = GetEMailAccountFolder(conn, accountID);
    const std::int32_t outbox = GetSubFolderOfKind(conn, accountFolder, 'O');
    const std::int32_t sent = GetSubFolderOfKind(conn, accountFolder, 'S');
    // The folder for sent mail must exist before the first delivery, because each delivered
    // message is filed there afterwards.
    if (CountRows(conn, "SELECT ID FROM Cartelle WHERE ID = " + sqlInt(sent)) != 1)
        return;
    const std::vector<orv::store::TOutboxMail> rows = orv::store::readOutboxMails(conn, outbox, accountID);
    if (rows.empty())
        return;

    // Loaded once for all rows, and only when the outbox holds mail.
    TArAccountInterni accounts;
    LeggiAccountInterni(conn, InternalAccounts::AllButRedirected, accounts);
    for (const orv::store::TOutboxMail& row : rows) {
        const TBFSMsg& msg = row.Msg;
        // Every recipient is resolved before anything is written, so that a row that cannot reach
        // all of them stays whole in the outbox and a later send serves each recipient once.
        std::vector<std::pair<AnsiString, TInternalTarget>> deliveries;
        // Kept per row and merged into unreachable only once the row is filed, so a message that
        // stays in the outbox reports none of its outside addresses.
        std::vector<AnsiString> outside;
        bool blocked = false;
        for (const AnsiString& address : recipientsOf(msg)) {
            const TInternalTarget target = ResolveInternalMail(conn, msg, address, accounts, routing);
            if (target.Outcome == DeliveryOutcome::NotInternal) {
                // An outside address does not hold the message back; it is only reported at the
                // end.
                outside.push_back(address);
            } else if (target.Outcome == DeliveryOutcome::NoFolder) {
                notices.push_back({"Impossibile consegnare il messaggio \"" + msg.MsgSubject + "\" a " + address +
                                       ": la cartella di arrivo dell'account non esiste più. Il messaggio resta "
                                       "nella cartella in uscita.",
                                   MsgBoxFlags::Error});
                blocked = true;
                // With recipients A, B and C where B has no arrival folder, A's queued delivery is
                // dropped unwritten, C is not looked at, and the user gets one notice for the
                // message.
                break;
            } else {
                deliveries.emplace_back(address, target);
            }
        }
        if (blocked)
            continue;
        for (const auto& [address, target] : deliveries)
            (void)DeliverAndBroadcast(conn, msg, address, target, row.IDMsgBlob, msg.DTCreato, hooks, routing);
        // Also reached when no recipient was internal: the message then leaves the outbox with no
        // delivery made, and its addresses appear in the final warning.
        orv::store::fileMessageAsSent(conn, msg.ID, sent);
        if (row.ConfermaLettura == "R") {
            const std::int32_t jobID = orv::store::messageJobID(conn, msg.ID);
            if (jobID > 0)
                orv::store::storeReceiptState(conn, jobID, 'I');
        }
        unreachable.insert(unreachable.end(), outside.begin(), outside.end());
    }
}

} // namespace

TSendFetchUser CurrentSendFetchUser()
{
    TSendFetchUser user;
    user.UserID = CurrUserID;
    // An administrator is not restricted even when permission rows exist, and neither is a user
    // without such rows.
    user.Restricted = CurrUserHasPermRows && !CurrUserIsAdmin;
    return user;
}

void BuildSendFetchMenu(TMySQLClient* conn, char kind, TArInviaRicevi& list, const TSendFetchUser& user)
{
    list.clear();
    const KindTable* table = kindTable(kind);
    if (!table)
        return;
    // The folders are copied out first so that their result goes out of scope before the account
    // queries run on the same connection.
    std::vector<std::pair<std::int32_t, AnsiString>> folders;
    {
        const auto res = BXMySQLQuery(conn, "SELECT * FROM Cartelle WHERE Tipo = 'C' ORDER BY IDParent, Ordine, Nome",
                                      KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            folders.emplace_back(FieldAsInteger(res, "ID"), FieldAsString(res, "Nome"));
    }
    // Folders and accounts share this counter so that one tag identifies either. A folder with two
    // accounts takes 0, 1 and 2, and the next folder takes 3. A folder dropped for lack of
    // readable accounts still uses up its number, so gaps can occur.
    std::int32_t numero = 0;
    const AnsiString kindText(1, kind);
    for (const auto& [folderID, name] : folders) {
        const auto res = BXMySQLQuery(conn,
                                      AnsiString("SELECT * FROM ") + table->Table +
                                          " WHERE IDCartella = " + sqlInt(folderID) +
                                          (table->HasDisableSendFetch ? " AND (DisableSendFetch <> 'S')" : "") +
                                          " ORDER BY " + table->Order,
                                      KeepResult::Yes);
        if (!res || res->rowCount() == 0)
            continue;
        // Meaningful only while hasRights is true; otherwise a null pointer is passed on in its
        // place.
        TArPermessiCartelleEle rights;
        bool hasRights = false;
        // A restricted user's account rights are worked out from the rights on the folder's inbox,
        // read once here for all its accounts.
        if (user.Restricted) {
            // A missing inbox only drops the folder from the menu; the menu is no place to report it.
            const std::int32_t inbox = FindSubFolderOfKind(conn, folderID, 'I');
            if (inbox <= 0)
                continue;
            hasRights = LeggiPermessiCartella(conn, user.UserID, inbox, WithDescriptions::No, rights);
        }
        TInviaRicevi folder;
        folder.ID = folderID;
        folder.Caption = name;
        folder.Numero = numero++;
        for (; !res->eof(); res->next()) {
            const std::int32_t accountID = FieldAsInteger(res, "ID");
            if (user.Restricted) {
                TArPermessiAccountEle effective;
                CalcolaPermessiAccount(hasRights ? &rights : nullptr, kindText, accountID, effective);
                if (!effective.Lettura)
                    continue;
            }
            TInviaRicevi account;
            account.ID = accountID;
            account.Caption = GetAccountAddress(conn, kind, res.get(), WithFolder::No);
            account.Numero = numero++;
            // An Interno that is empty or only blanks marks the account as external.
            account.Esterno = orv::chars::trim(FieldAsString(res, "Interno")).empty();
            folder.Children.push_back(std::move(account));
        }
        // A folder whose accounts were all refused is left out, so each folder in the list has at
        // least one child.
        if (!folder.Children.empty())
            list.push_back(std::move(folder));
    }
}

void FillSendFetchItem(TSendFetchMenuItem& item, const TArInviaRicevi& list, bool addAll, bool externalOnly)
{
    // Tag 0 is also the first folder's number, so Handler, not Tag, tells whether an entry does
    // something.
    item.Tag = 0;
    item.Handler = false;
    item.Items.clear();
    // With a single folder its accounts go straight under the item. The size is that of the whole
    // list, before the external-only filter: two folders of which one counts still show a folder
    // level.
    if (list.size() == 1) {
        if (folderCounts(list.front(), externalOnly))
            fillAccounts(item, list.front(), addAll, externalOnly);
        return;
    }
    for (const TInviaRicevi& folder : list) {
        if (!folderCounts(folder, externalOnly))
            continue;
        // Starts as a plain submenu without a handler; fillAccounts turns it into a direct entry
        // when one account counts.
        TSendFetchMenuItem sub = menuEntry(folder.Caption, folder.Numero, false);
        fillAccounts(sub, folder, addAll, externalOnly);
        item.Items.push_back(std::move(sub));
    }
    // Done after the loop because only then is it known that more than one folder is shown; with
    // one, the entry would add nothing.
    if (addAll && item.Items.size() > 1)
        item.Items.insert(item.Items.begin(), menuEntry("Tutte le cartelle", SendFetchAllFolders, true));
}

// Takes a tag made from this same list. With folder 0 holding accounts 1 and 2, and folder 3
// holding account 4, tag 3 gives the ID of account 4, tag 2 gives one ID, and an unknown tag such
// as 9 gives an empty result.
TArIDIndirizzi SendFetchAccounts(const TArInviaRicevi& list, int tag)
{
    TArIDIndirizzi ids;
    if (tag == SendFetchAllFolders) {
        for (const TInviaRicevi& folder : list)
            appendAccounts(ids, folder);
        return ids;
    }
    for (const TInviaRicevi& folder : list) {
        if (folder.Numero == tag) {
            appendAccounts(ids, folder);
            return ids;
        }
        for (const TInviaRicevi& account : folder.Children)
            if (account.Numero == tag) {
                ids.push_back(account.ID);
                return ids;
            }
    }
    return ids;
}

// The captions run from the chosen entry up to the top, so the last one decides the direction. It
// must equal "Invia" or "Ricevi" exactly, case included; anything else, or no caption, means both.
int SendFetchMode(const std::vector<AnsiString>& captionsUpward)
{
    if (captionsUpward.empty())
        return SendFetchBoth;
    // The menu's own items carry an Alt letter ("I&nvia"); "&&" stands for one "&".
    AnsiString top;
    const AnsiString& shown = captionsUpward.back();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Skips the mark and takes the next character as it is: "I&nvia" becomes "Invia" and
        // "A&&B" becomes "A&B". A lone "&" at the very end is kept.
        if (shown[i] == '&' && i + 1 < shown.size())
            ++i;
        top += shown[i];
    }
    if (top == "Invia")
        return SendFetchSend;
    if (top == "Ricevi")
        return SendFetchReceive;
    return SendFetchBoth;
}

std::int32_t DeliverAndBroadcast(TMySQLClient* conn, const TBFSMsg& msg, std::string_view recipient,
                                 const TInternalTarget& target, std::int32_t idMsgBlob, std::string_view dtCreato,
                                 const TSendFetchHooks& hooks, IInternalMailRouting& routing)
{
    const std::int32_t id = WriteInternalMail(conn, msg, recipient, target, idMsgBlob, dtCreato, routing);
    // The hook may be unset. It runs after the write because it needs the new message's ID.
    if (hooks.Broadcast)
        hooks.Broadcast(id);
    return id;
}

TUserNotices SendFetch(TMySQLClient* conn, const TArIDIndirizzi& ids, int mode, const TSendFetchHooks& hooks,
                       IInternalMailRouting& routing)
{
    TUserNotices notices;
    // Collected over all accounts so that the user gets one warning instead of one for each
    // message.
    std::vector<AnsiString> unreachable;
    for (const std::int32_t id : ids) {
        if (id <= 0)
            continue;
        // Read from the database at this moment, not taken from the menu's list, so a change made
        // since the menu was built counts.
        const AnsiString interno = LookupString(conn, "SELECT Interno FROM IndirizziEMail WHERE ID = " + sqlInt(id), "Interno");
        if (interno != "S") {
            if (hooks.Request)
                hooks.Request(id, mode);
        } else if (mode == SendFetchSend || mode == SendFetchBoth) {
            // An internal account has only this sending side: in receive mode nothing is done for
            // it, as its mail is written into its folders when the sender delivers.
            deliverInternalAccount(conn, id, hooks, routing, unreachable, notices);
        }
    }
    if (!unreachable.empty())
        notices.push_back({"Destinatari non raggiungibili da un account interno: " + joined(unreachable),
                           MsgBoxFlags::Warning});
    return notices;
}

// Only places the request on the connection; the caller gets no result back from here.
void SendFetchRequest(TSrvConnection& srv, std::int32_t accountID, int mode)
{
    TSrvRequest request("SENDFETCH");
    request.setParam(1, accountID);
    request.setParam(2, mode);
    srv.InviaRichiesta(request);
}

} // namespace orv::mainwin
