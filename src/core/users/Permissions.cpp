/*
 * Works out which rights a user has on a folder, account by account, and lists the accounts of
 * each kind. LeggiPermessiCartella loads one folder's record with its account rows, and
 * CalcolaPermessiAccount reduces such a record to four rights for one account without using the
 * database. LeggiAccountTipo builds the list for one kind and, when asked, uses both functions to
 * keep only the accounts in whose outbox the user may create. LeggiAccount calls it for one kind
 * or for e-mail, fax and SMS in turn.
 */
#include "Permissions.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "MySqlLayer.h"

#include <string>

namespace {

bool granted(const std::unique_ptr<TMySQLResult>& res, std::string_view column)
{
    // Any value other than an upper-case S denies the right.
    return FieldAsChar(res, column) == 'S';
}

// A message's kind letter stands for the account kind it was written with: a draft is checked
// against the rows of the account that will send it.
char accountKindOf(std::string_view kind)
{
    if (kind.empty())
        return '\0';
    switch (kind.front()) {
    case 'B': return 'P';
    case 'U': return 'S';
    default: return kind.front();
    }
}

// The one outbox of an account folder, 0 when there is none (or more than one). Quiet: an account
// whose folder lost its outbox is just left out of the lists.
int outboxOf(TMySQLClient* conn, int accountFolder)
{
    auto res = BXMySQLQuery(conn,
                            "SELECT ID FROM Cartelle WHERE IDParent = " + sqlInt(accountFolder) + " AND Tipo = 'O'",
                            KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return 0;
    return FieldAsInteger(res, "ID");
}

// The select text ends after the table name, so that LeggiAccountTipo can append its conditions
// and its order.
struct KindQuery {
    const char* select;
    const char* addressColumn;
};

// An unknown kind returns false and leaves `out` untouched, so the caller must not use it then.
bool kindQuery(char kind, KindQuery& out)
{
    switch (kind) {
    case 'F':
        out = {"SELECT ID, Organization, Fax, AlterFax, IDCartella, Interno, IDAccountMaster FROM IndirizziFax", "Fax"};
        return true;
    case 'P':
        out = {"SELECT ID, NomeMittente, Indirizzo, IDCartella, Interno, IDAccountMaster FROM IndirizziEMail",
               "Indirizzo"};
        return true;
    case 'S':
        out = {"SELECT ID, Organization, SMS, IDCartella, Interno, IDAccountMaster FROM IndirizziSMS", "SMS"};
        return true;
    default:
        return false;
    }
}

} // namespace

// True means exactly one row exists for this user and folder. With no row or with several, `out`
// is left at its defaults and the result is false, so rights of an earlier call never survive in a
// reused record.
bool LeggiPermessiCartella(TMySQLClient* conn, std::string_view userId, int folderId, WithDescriptions descriptions,
                           TArPermessiCartelleEle& out)
{
    out = TArPermessiCartelleEle{};
    const int user = UserIDFromText(userId);
    bool found = false;
    {
        auto res = BXMySQLQuery(conn,
                                "SELECT ID, Lettura, Creazione, Modifica, Eliminazione FROM PermessiCartelle "
                                "WHERE IDUtente = " + sqlInt(user) + " AND IDCartella = " + sqlInt(folderId),
                                KeepResult::Yes);
        if (res && res->rowCount() == 1) {
            out.ID = FieldAsInteger(res, "ID");
            out.Lettura = granted(res, "Lettura");
            out.Creazione = granted(res, "Creazione");
            out.Modifica = granted(res, "Modifica");
            out.Eliminazione = granted(res, "Eliminazione");
            found = true;
        }
    }
    // The account rows hang on the ID of the folder's row, so without a positive ID there is
    // nothing more to read.
    if (out.ID <= 0)
        return found;

    auto res = BXMySQLQuery(conn,
                            "SELECT TipoAccount, IDAccount, EreditaPermessi, Lettura, Creazione, Modifica, "
                            "Eliminazione FROM PermessiAccount WHERE IDPermessiCartelle = " + sqlInt(out.ID) +
                                " ORDER BY TipoAccount, IDAccount",
                            KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TArPermessiAccountEle a;
        a.TipoAccount = FieldAsChar(res, "TipoAccount");
        a.IDAccount = FieldAsInteger(res, "IDAccount");
        a.EreditaPermessi = granted(res, "EreditaPermessi");
        a.Lettura = granted(res, "Lettura");
        a.Creazione = granted(res, "Creazione");
        a.Modifica = granted(res, "Modifica");
        a.Eliminazione = granted(res, "Eliminazione");
        out.Accounts.push_back(std::move(a));
    }
    // Each description costs a call per account; callers that only need the rights pass
    // WithDescriptions::No, as LeggiAccountTipo does.
    if (descriptions == WithDescriptions::Yes) {
        for (auto& a : out.Accounts)
            a.Descrizione = GetAccountDescription(conn, a.TipoAccount, a.IDAccount, WithFolder::Yes);
    }
    return found;
}

// Sets only the four rights and clears the description; the kind, the ID and the inherit flag in
// `out` stay as the caller left them. All rights start as false, so every early return without a
// match denies everything.
void CalcolaPermessiAccount(const TArPermessiCartelleEle* folder, std::string_view kind, int accountId,
                            TArPermessiAccountEle& out)
{
    out.Lettura = out.Creazione = out.Modifica = out.Eliminazione = false;
    out.Descrizione.clear();
    if (!folder)
        return;

    const auto takeFolderRights = [&] {
        out.Lettura = folder->Lettura;
        out.Creazione = folder->Creazione;
        out.Modifica = folder->Modifica;
        out.Eliminazione = folder->Eliminazione;
    };
    // Without account rows the folder's rights hold for every account, whatever its kind. A single
    // row changes that: if only e-mail account 3 is listed, account 4 gets no rights even when the
    // folder grants them all.
    if (folder->Accounts.empty()) {
        takeFolderRights();
        return;
    }
    const char accountKind = accountKindOf(kind);
    if (accountKind == '\0')
        return;
    for (const auto& a : folder->Accounts) {
        if (a.TipoAccount != accountKind || a.IDAccount != accountId)
            continue;
        // An inheriting row takes the folder's rights, and its own four flags are ignored.
        if (a.EreditaPermessi) {
            takeFolderRights();
        } else {
            out.Lettura = a.Lettura;
            out.Creazione = a.Creazione;
            out.Modifica = a.Modifica;
            out.Eliminazione = a.Eliminazione;
        }
        // The first matching row decides; later rows for the same account are not looked at.
        return;
    }
}

TArAccount LeggiAccountTipo(TMySQLClient* conn, int folderId, std::string_view userId, char kind,
                            const TAccountListOptions& options)
{
    TArAccount accounts;
    KindQuery q;
    if (!kindQuery(kind, q))
        return accounts;
    // The user matters only for the outbox filter; without it `userId` is not even converted.
    const int user = options.OnlyWithOutboxCreate ? UserIDFromText(userId) : 0;

    std::string conditions;
    // The first condition opens with WHERE and later ones with AND, so any mix of options gives a
    // valid statement. E-mail in folder 12 without disabled accounts gives " WHERE
    // DisableSendFetch <> 'S' AND IDCartella = 12".
    const auto addCondition = [&](const std::string& c) {
        conditions += conditions.empty() ? " WHERE " : " AND ";
        conditions += c;
    };
    if (kind == 'P' && !options.IncludeDisabled)
        addCondition("DisableSendFetch <> 'S'");
    if (options.ExcludeSendOnly)
        addCondition("Interno <> 'S'");
    // A folder of 0 or less means all folders, which is how LeggiAccount calls this.
    if (folderId > 0)
        addCondition("IDCartella = " + sqlInt(folderId));
    const std::string order = options.OrderByFolder
                                  ? " ORDER BY IDCartella, Predefinito DESC, " + std::string(q.addressColumn)
                                  : " ORDER BY Predefinito DESC, " + std::string(q.addressColumn);

    auto res = BXMySQLQuery(conn, q.select + conditions + order, KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TArAccountEle a;
        a.TipoAccount = kind;
        a.ID = FieldAsInteger(res, "ID");
        a.IDCartella = FieldAsInteger(res, "IDCartella");
        // An e-mail account gets a name only when its Interno is 'I'; for the others it stays
        // empty.
        if (kind == 'P')
            a.Nome = FieldAsChar(res, "Interno") == 'I' ? FieldAsString(res, "NomeMittente") : AnsiString();
        else
            a.Nome = FieldAsString(res, "Organization");
        // Both addresses are taken from the result's current row, so they must be read before the
        // loop moves on.
        a.IndirizzoCartella = GetAccountAddress(conn, kind, res.get(), WithFolder::Yes);
        a.Indirizzo = GetAccountAddress(conn, kind, res.get(), WithFolder::No);
        accounts.push_back(std::move(a));
    }

    // When UserHasPermRows returns false the list goes back unfiltered, even though the outbox
    // filter was asked for.
    if (!options.OnlyWithOutboxCreate || !UserHasPermRows(conn, user))
        return accounts;
    const std::string userText = std::to_string(user);
    std::erase_if(accounts, [&](const TArAccountEle& a) {
        // An account without a folder, or whose folder does not have exactly one outbox, is
        // dropped before any rights are read.
        const int outbox = a.IDCartella > 0 ? outboxOf(conn, a.IDCartella) : 0;
        if (outbox <= 0)
            return true;
        // The return value can be ignored, because a record that was not found comes back reset.
        // The rights are those on the outbox, not on the account's own folder.
        TArPermessiCartelleEle record;
        (void)LeggiPermessiCartella(conn, userText, outbox, WithDescriptions::No, record);
        TArPermessiAccountEle rights;
        // TipoAccount is a single char with no NUL after it, so the view needs the explicit length
        // 1.
        CalcolaPermessiAccount(&record, std::string_view(&a.TipoAccount, 1), a.ID, rights);
        return !rights.Creazione;
    });
    return accounts;
}

// Disabled accounts are included whatever `options` says; its other settings pass through
// unchanged. Only the first letter of `kind` counts, and an unknown letter gives an empty list
// rather than all kinds.
TArAccount LeggiAccount(TMySQLClient* conn, std::string_view userId, std::string_view kind,
                        const TAccountListOptions& options)
{
    TAccountListOptions all = options;
    all.IncludeDisabled = true;
    if (!kind.empty())
        return LeggiAccountTipo(conn, 0, userId, kind.front(), all);
    TArAccount accounts;
    // The kinds follow one another as e-mail, fax, SMS, and each block is sorted on its own. With
    // OrderByFolder the same folder can therefore appear once in each block.
    for (const char k : {'P', 'F', 'S'}) {
        auto some = LeggiAccountTipo(conn, 0, userId, k, all);
        accounts.insert(accounts.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return accounts;
}
