/*
 * Reads e-mail, fax and SMS accounts from their tables and works out the address, name and folder
 * path to show for them. GetAccountAddress holds the rule for redirected accounts, and the
 * description, the sender and the list of internal accounts go through it so that they agree. It
 * reads the caller's current row, so each query that feeds it has to select the columns it needs.
 * Lookups that find no single row give empty results instead of raising an error here.
 */
#include "Accounts.h"

#include "FaxNumbers.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <cstdint>
#include <set>

namespace {

// The master's address column, or "" when the master row is not exactly one.
AnsiString masterAddress(TMySQLClient* conn, const char* table, const char* column, int masterId)
{
    // The table and column names are pasted in unescaped, so callers pass literals; the number
    // goes through sqlInt.
    return LookupString(conn,
                        AnsiString("SELECT ID, ") + column + " FROM " + table + " WHERE ID = " + sqlInt(masterId),
                        column);
}

} // namespace

AnsiString GetAccountAddress(TMySQLClient* conn, char kind, const TMySQLResult* row, WithFolder withFolder)
{
    const bool redirected = FieldAsChar(row, "Interno") == 'I';
    AnsiString address;
    switch (kind) {
    case AccountKindFax:
        if (!redirected)
            address = FieldAsString(row, "Fax");
        else {
            // The line's own AlterFax wins; the master is queried only when that is empty.
            address = FieldAsString(row, "AlterFax");
            if (address.empty())
                address = masterAddress(conn, "IndirizziFax", "Fax", FieldAsInteger(row, "IDAccountMaster"));
        }
        break;
    case AccountKindEMail:
        // The master's stored column is taken as it stands: a master that is itself redirected is
        // not followed any further.
        address = redirected ? masterAddress(conn, "IndirizziEMail", "Indirizzo", FieldAsInteger(row, "IDAccountMaster"))
                             : FieldAsString(row, "Indirizzo");
        break;
    case AccountKindSMS:
        address = redirected ? masterAddress(conn, "IndirizziSMS", "SMS", FieldAsInteger(row, "IDAccountMaster"))
                             : FieldAsString(row, "SMS");
        break;
    default:
        return {};
    }
    if (!address.empty() && withFolder == WithFolder::Yes) {
        // The folder is that of the account in the row, also when the address came from its
        // master.
        const AnsiString path = GetFolderPath(conn, FieldAsInteger(row, "IDCartella"));
        if (!path.empty())
            address += " (" + path + ")";
    }
    return address;
}

AnsiString GetAccountDescription(TMySQLClient* conn, char kind, int accountId, WithFolder withFolder)
{
    // Each list has to keep the columns GetAccountAddress reads for its kind, IDCartella included,
    // because the same row is handed to it below.
    const char* select = nullptr;
    switch (kind) {
    case AccountKindFax:
        select = "SELECT ID, Organization, Fax, AlterFax, IDCartella, Interno, IDAccountMaster FROM IndirizziFax WHERE ID = ";
        break;
    case AccountKindEMail:
        select = "SELECT ID, NomeMittente, Indirizzo, IDCartella, Interno, IDAccountMaster FROM IndirizziEMail WHERE ID = ";
        break;
    case AccountKindSMS:
        select = "SELECT ID, Organization, SMS, IDCartella, Interno, IDAccountMaster FROM IndirizziSMS WHERE ID = ";
        break;
    default:
        return {};
    }
    const auto res = BXMySQLQuery(conn, AnsiString(select) + sqlInt(accountId), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return {};

    // An ordinary e-mail account leaves the name empty, so its address stands alone.
    AnsiString name;
    if (kind != AccountKindEMail)
        name = FieldAsString(res, "Organization");
    else if (FieldAsChar(res, "Interno") == 'I')
        name = FieldAsString(res, "NomeMittente");

    const AnsiString address = GetAccountAddress(conn, kind, res.get(), withFolder);
    // A redirected account whose master is gone has no address: its name alone, not "name - ".
    if (name.empty())
        return address;
    if (address.empty())
        return name;
    return name + " - " + address;
}

int GetEMailAccountFolder(TMySQLClient* conn, int accountID)
{
    return LookupInteger(conn, "SELECT IDCartella FROM IndirizziEMail WHERE ID = " + sqlInt(accountID), "IDCartella");
}

AnsiString GetEMailAccountIndirizzo(TMySQLClient* conn, int accountID)
{
    // The stored column of this very account: unlike GetEMailAccountSender, it does not go to the
    // master of a redirected one.
    return LookupString(conn, "SELECT ID, Indirizzo FROM IndirizziEMail WHERE ID = " + sqlInt(accountID), "Indirizzo");
}

std::optional<TEMailAccountSender> GetEMailAccountSender(TMySQLClient* conn, int accountID)
{
    // The whole row is read because GetAccountAddress also needs Interno and IDAccountMaster.
    const auto account =
        BXMySQLQuery(conn, "SELECT * FROM IndirizziEMail WHERE ID = " + sqlInt(accountID), KeepResult::Yes);
    if (!account || account->rowCount() != 1)
        return std::nullopt;
    return TEMailAccountSender{FieldAsInteger(account, "IDCartella"),
                               GetAccountAddress(conn, 'P', account.get(), WithFolder::No)};
}

AnsiString GetFolderPath(TMySQLClient* conn, int folderId)
{
    AnsiString path;
    // The folder IDs already visited. Inserting one a second time fails, which ends the loop.
    std::set<int> seen;
    // A damaged tree can point a folder back at one of its descendants; the walk ends there
    // instead of looping for ever.
    while (folderId > 0 && seen.insert(folderId).second) {
        const auto res = BXMySQLQuery(conn, "SELECT Nome, IDParent FROM Cartelle WHERE ID = " + sqlInt(folderId),
                                      KeepResult::Yes);
        if (!res || res->rowCount() != 1)
            break;
        const AnsiString name = FieldAsString(res, "Nome");
        // The walk climbs from the folder to the root, so each name goes in front: "Fax" with
        // parent "Uffici" gives first "Fax", then "Uffici\Fax". If a parent cannot be read, the
        // part gathered so far is returned.
        path = path.empty() ? name : name + "\\" + path;
        folderId = FieldAsInteger(res, "IDParent");
    }
    return path;
}

AnsiString FaxErrorText(std::string_view text)
{
    std::int64_t code = 0;
    // Codes start at 1 and the table at 0, so "1" takes entry 0. The upper bound follows the
    // table's size, and a text that is no number falls through unchanged.
    if (orv::str::toInt64(text, code) && code >= 1 && code <= static_cast<std::int64_t>(FaxErrorCodeTexts.size()))
        return FaxErrorCodeTexts[static_cast<std::size_t>(code - 1)];
    return AnsiString(text);
}

void LeggiAccountInterni(TMySQLClient* conn, InternalAccounts which, TArAccountInterni& accounts)
{
    accounts.clear();
    const char* filter = " WHERE Interno <> 'I'";
    // The setting is read from the database only for AsConfigured. A missing setting is not "S",
    // so it leaves the wider filter in place.
    if (which == InternalAccounts::AsConfigured &&
        LookupString(conn, "SELECT AlwaysExtEMailTransport FROM Sistema", "AlwaysExtEMailTransport") == "S")
        filter = " WHERE Interno = 'S'";
    const auto res = BXMySQLQuery(conn,
                                  AnsiString("SELECT ID, NomeMittente, Indirizzo, Interno, IDAccountMaster FROM IndirizziEMail") +
                                      filter + " ORDER BY Indirizzo",
                                  KeepResult::Yes);
    // A failed query gives no result object, and the list then stays empty.
    for (; res && !res->eof(); res->next()) {
        TAccountInternoEle& account = accounts.emplace_back();
        account.ID = FieldAsInteger(res, "ID");
        account.NomeMittente = FieldAsString(res, "NomeMittente");
        // Both filters leave out redirected accounts, so this reads the row's own Indirizzo
        // without a further query per account. The query selects no IDCartella, which is why the
        // folder must not be asked for here.
        account.Indirizzo = GetAccountAddress(conn, AccountKindEMail, res.get(), WithFolder::No);
    }
}

int CercaAccountInterno(std::string_view address, const TArAccountInterni& accounts)
{
    // The first match wins; in a list filled by LeggiAccountInterni that is the first in address
    // order.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (orv::chars::sameText1252(accounts[i].Indirizzo, address))
            return static_cast<int>(i);
    return -1;
}
