/*
 * Reads, marks, deletes and saves a folder's accounts in the IndirizziEMail, IndirizziFax and
 * IndirizziSMS tables, the kind letter picking the table through AccountTable. The listing drops
 * accounts the current user's rights hide. A deletion takes two calls: CanDeleteAccount only gives
 * a verdict, and EliminaAccount deletes without asking it again, then sees that the folder keeps a
 * default. Fax and SMS lines share one path: the Salva functions blank the fields the line's kind
 * does not use and hand their checks and statements to saveLine, which writes in one transaction.
 */
#include "AccountLists.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <functional>

namespace orv::accounts {

namespace {

AnsiString tableOf(char kind)
{
    return AccountTable(kind);
}

// Looks up the subfolder of letter `subKind` under the account's folder and reads the user's
// rights on the account there. Either the create or the change right is enough to see it; a folder
// without such a subfolder grants nothing.
bool rightsLetSee(TMySQLClient* conn, char kind, std::int32_t accountID, std::int32_t folderID, char subKind)
{
    const std::int32_t sub = GetSubFolderOfKind(conn, folderID, subKind);
    if (sub <= 0)
        return false;
    const TArPermessiAccountEle rights = RuleFolderRights(conn, kind, accountID, sub);
    return rights.Creazione || rights.Modifica;
}

// The IDs of the rows `sql` returns (column ID).
std::vector<std::int32_t> ids(TMySQLClient* conn, const AnsiString& sql)
{
    std::vector<std::int32_t> out;
    // A missing result gives the same empty list as no rows: heldByAnother then reads the value as
    // free, and EnsureDefaultAccount finds nothing to mark.
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    if (!res)
        return out;
    // The column is looked up once, before the loop, and each row is then read by index.
    const int column = GetFieldIndex(res.get(), "ID");
    for (; !res->eof(); res->next())
        out.push_back(FieldIntegerAt(res.get(), column));
    return out;
}

// Another line (ID 1 or more, not `lineID`) among the rows `sql` returns.
bool heldByAnother(TMySQLClient* conn, const AnsiString& sql, std::int32_t lineID)
{
    // With lineID 7, rows {7} are the line itself and give false, while {7, 12} give true. A new
    // line passes 0, so a single row {7} already counts as another's.
    for (const std::int32_t id : ids(conn, sql))
        if (id >= 1 && id != lineID)
            return true;
    return false;
}

// The refusals of a line's own fields, in the order the user meets them; None when it may be
// written. `lineID` is the changed line, 0 for a new one.
using TLineChecks = std::function<TLineSaveOutcome(std::int32_t lineID)>;

// Builds the outcome that stops a save; `field` tells the editor which input the message is about.
TLineSaveOutcome refused(TLineField field, AnsiString message)
{
    return {TSaveResult::Refused, field, std::move(message)};
}

// The flow both line editors share: checks before a new line's ID is drawn (so that a refusal
// spends none), then, in one transaction, the changed line locked (gone: Vanished), the checks
// again against a line written meanwhile, the row, and the rule lists.
template <typename Row>
TLineSaveOutcome saveLine(TMySQLClient* conn, char kind, TLineSave<Row>& save, const char* counter,
                          const TLineChecks& checks, const std::function<AnsiString(const Row&)>& update,
                          const std::function<AnsiString(const Row&)>& insert)
{
    // A new line needs its row even when General is not set. A changed line without General writes
    // only its rules and replies, so its own fields are neither checked nor updated.
    const bool writeRow = save.General || !save.Edit;
    // Taken before a new line gets its ID, so the second round of checks still runs with 0,
    // exactly like the first.
    const std::int32_t checkedID = save.Edit ? save.Line.ID : 0;
    if (!save.Edit) {
        // Here Saved means only that the checks found no objection; nothing has been written yet.
        if (TLineSaveOutcome out = checks(0); out.Result != TSaveResult::Saved)
            return out;
        // Drawn outside the lambda below, so running that body again keeps the same ID instead of
        // drawing another. A refusal by the second checks does leave this ID unused.
        save.Line.ID = NextCounter(conn, counter);
    }

    // The early returns in this body all come before its first write, so Vanished and Refused
    // leave the tables untouched. A database error raised later leaves before Commit.
    return RepeatRefusedChange(conn, [&]() -> TLineSaveOutcome {
        TMySQLTransaction transaction(conn);
        // The lock is taken even when only rules or replies are saved, so they are not attached to
        // a line that someone else has deleted.
        if (save.Edit && CountRows(conn, "SELECT ID FROM " + tableOf(kind) + " WHERE ID = " +
                                             sqlInt(save.Line.ID) + " FOR UPDATE") != 1)
            return {TSaveResult::Vanished, TLineField::None, RecordGoneText()};
        if (writeRow) {
            if (TLineSaveOutcome out = checks(checkedID); out.Result != TSaveResult::Saved)
                return out;
            BXMySQLQuery(conn, save.Edit ? update(save.Line) : insert(save.Line));
        }
        // Both lists are keyed by the line's ID, so they come after the ID is settled and the row
        // written. A list that is not set is skipped, leaving the stored one as it is.
        if (save.Rules)
            SalvaInstradamenti(conn, kind, save.Line.ID, *save.Rules, 0);
        if (save.Replies)
            SalvaAutoResponses(conn, kind, save.Line.ID, *save.Replies);
        transaction.Commit();
        return {};
    });
}

} // namespace

// The names are joined into SQL without quoting, so they must stay fixed literals. An unknown kind
// raises here, before a statement can be formed, and the fallback branches of the functions below
// rely on that.
const char* AccountTable(char kind)
{
    switch (kind) {
    case AccountKindEMail:
        return "IndirizziEMail";
    case AccountKindFax:
        return "IndirizziFax";
    case AccountKindSMS:
        return "IndirizziSMS";
    default:
        throw EOrvanto("Tipo di account non valido.");
    }
}

// The administrator and users without permission rows see every account and cost no query. For the
// others the 'O' subfolder is consulted only when the 'I' one grants nothing.
bool CanSeeAccount(TMySQLClient* conn, char kind, std::int32_t accountID, std::int32_t folderID)
{
    if (CurrUserIsAdmin || !CurrUserHasPermRows)
        return true;
    return rightsLetSee(conn, kind, accountID, folderID, 'I') || rightsLetSee(conn, kind, accountID, folderID, 'O');
}

const char* DefaultMark() noexcept
{
    return "      Sì";
}

// Accounts and Cells grow together, so index n in one is index n in the other; a row must be
// skipped before either is touched. E-mail and fax rows have three cells, SMS rows four, with the
// modem name before the default mark.
TAccountListTab LeggiAccountCartella(TMySQLClient* conn, char kind, std::int32_t folderID)
{
    TAccountListTab tab;
    const AnsiString folder = sqlInt(folderID);
    AnsiString sql;
    switch (kind) {
    case AccountKindEMail:
        sql = "SELECT * FROM IndirizziEMail WHERE IDCartella = " + folder + " ORDER BY Indirizzo, ID";
        break;
    case AccountKindFax:
        sql = "SELECT * FROM IndirizziFax WHERE IDCartella = " + folder + " ORDER BY Organization, ID";
        break;
    default:
        sql = "SELECT * FROM " + tableOf(kind) + " WHERE IDCartella = " + folder + " ORDER BY Organization, ID";
        break;
    }
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    if (!res)
        return tab;
    for (; !res->eof(); res->next()) {
        TCartellaAccountEle account;
        account.ID = FieldAsInteger(res, "ID");
        // Rights are checked row by row, so a restricted user costs extra lookups for each account
        // in the folder.
        if (!CanSeeAccount(conn, kind, account.ID, folderID))
            continue;
        account.Interno = FieldAsChar(res, "Interno");
        account.IDAccountMaster = FieldAsInteger(res, "IDAccountMaster");
        // The kind is tested first, so the column is read only from e-mail rows; for the other
        // kinds the flag is false.
        account.DisableSendFetch = kind == AccountKindEMail && FieldAsChar(res, "DisableSendFetch") == 'S';
        const AnsiString address = GetAccountAddress(conn, kind, res.get(), WithFolder::No);
        const AnsiString mark = FieldAsChar(res, "Predefinito") == 'S' ? DefaultMark() : "";
        std::vector<AnsiString> cells;
        if (kind == AccountKindEMail)
            cells = {FieldAsString(res, "NomeMittente"), address, mark};
        else if (kind == AccountKindFax)
            cells = {FieldAsString(res, "Organization"), address, mark};
        else
            cells = {FieldAsString(res, "Organization"), address, FieldAsString(res, "ModemName"), mark};
        tab.Accounts.push_back(account);
        tab.Cells.push_back(std::move(cells));
    }
    return tab;
}

// Does nothing when the folder already has a default or has no accounts. Otherwise the first row
// returned is marked; the query sets no order, so callers cannot count on which one it is.
void EnsureDefaultAccount(TMySQLClient* conn, char kind, std::int32_t folderID)
{
    const AnsiString table = tableOf(kind);
    const AnsiString folder = sqlInt(folderID);
    if (CountRows(conn, "SELECT ID FROM " + table + " WHERE IDCartella = " + folder + " AND Predefinito = 'S'") > 0)
        return;
    const std::vector<std::int32_t> rows = ids(conn, "SELECT ID FROM " + table + " WHERE IDCartella = " + folder);
    if (!rows.empty())
        BXMySQLQuery(conn, "UPDATE " + table + " SET Predefinito = 'S' WHERE ID = " + sqlInt(rows.front()));
}

// Clearing must come before setting: the other way round, the folder-wide UPDATE would wipe the
// new mark too. The account must belong to `folderID`, since the second UPDATE goes by ID alone.
// The transaction keeps the folder from being left without a default between the two.
void ImpostaPredefinito(TMySQLClient* conn, char kind, std::int32_t folderID, std::int32_t accountID)
{
    const AnsiString table = tableOf(kind);
    TMySQLTransaction transaction(conn);
    BXMySQLQuery(conn, "UPDATE " + table + " SET Predefinito = ' ' WHERE IDCartella = " + sqlInt(folderID));
    BXMySQLQuery(conn, "UPDATE " + table + " SET Predefinito = 'S' WHERE ID = " + sqlInt(accountID));
    transaction.Commit();
}

// Hard refusals come before the question, so the user is not asked to confirm a deletion that
// would then be refused. Nothing is changed here.
TDeleteCheck CanDeleteAccount(TMySQLClient* conn, char kind, std::int32_t accountID, char interno)
{
    const AnsiString id = sqlInt(accountID);
    // Only external accounts are offered as masters by LeggiAccountMaster, so the search for
    // redirected accounts is skipped for the other kinds. One match is enough, hence LIMIT 1.
    if (interno == ExternalAccount &&
        CountRows(conn, "SELECT ID FROM " + tableOf(kind) + " WHERE Interno = 'I' AND IDAccountMaster = " + id +
                            " LIMIT 1") > 0)
        return {TDeleteVerdict::Refused,
                "Sono presenti degli account che sono rediretti su questo: impossibile eliminare."};
    // Automatic forwards send through an e-mail account, so fax and SMS lines skip this test. The
    // rule found may belong to an account of another kind, whose letter is in TipoAccount.
    if (kind == AccountKindEMail) {
        const auto res = BXMySQLQuery(
            conn, "SELECT TipoAccount, IDAccount FROM AutoResponses WHERE IDAccountEMailSend = " + id + " LIMIT 1",
            KeepResult::Yes);
        if (res && !res->eof()) {
            // Refused also when the line owning the forward is gone: the forward would otherwise
            // send through a deleted account.
            const char owner = FieldAsChar(res, "TipoAccount");
            AnsiString description = GetAccountDescription(conn, owner, FieldAsInteger(res, "IDAccount"), WithFolder::Yes);
            // Fax and SMS owners get a prefix to tell them from e-mail accounts, which are shown
            // as they are.
            if (!description.empty())
                description = (owner == AccountKindFax ? "FAX " : owner == AccountKindSMS ? "SMS " : "") + description;
            const AnsiString rest = "sono presenti delle regole di inoltro automatico per e-mail che utilizzano "
                                    "questo account e-mail: è necessario prima eliminare tali regole oppure "
                                    "impostarle su un differente account e-mail.";
            // Without a description the sentence starts at `rest`, so its first letter is
            // replaced: "sono presenti..." becomes "Sono presenti...". With one, `rest` continues
            // "Nell'account ..." in lower case.
            return {TDeleteVerdict::Refused,
                    description.empty() ? "S" + rest.substr(1) : "Nell'account " + description + " " + rest};
        }
    }
    // Messages do not block the deletion; they only lose their link to the account, so the choice
    // is left to the user.
    if (orv::store::accountHoldsMessages(conn, kind, accountID))
        return {TDeleteVerdict::Ask,
                "Sono presenti dei messaggi relativi a questo account. Se si prosegue nell'eliminazione tali "
                "messaggi pur rimanendo presenti non saranno più riconducibili a nessun account, anche se "
                "reinserito successivamente. Proseguire comunque?"};
    return {};
}

// The caller must have settled CanDeleteAccount's verdict first. References go before the row, and
// the default is checked last, when the deleted row no longer counts: if 4 was the default and
// only 9 remains, 9 gets the mark. One transaction covers the three steps.
void EliminaAccount(TMySQLClient* conn, char kind, std::int32_t folderID, std::int32_t accountID)
{
    TMySQLTransaction transaction(conn);
    DeleteAccountRefs(conn, kind, accountID);
    BXMySQLQuery(conn, "DELETE FROM " + tableOf(kind) + " Where ID = " + sqlInt(accountID));
    EnsureDefaultAccount(conn, kind, folderID);
    transaction.Commit();
}

// Lists the accounts a redirected one may point to: external ones only, so a redirect cannot lead
// to another redirect, and from other folders only.
std::vector<TAccountMaster> LeggiAccountMaster(TMySQLClient* conn, char kind, std::int32_t folderID)
{
    const AnsiString folder = sqlInt(folderID);
    AnsiString sql;
    if (kind == AccountKindEMail)
        sql = "SELECT ID, NomeMittente, Indirizzo FROM IndirizziEMail WHERE Interno = ' ' AND IDCartella <> " +
              folder + " ORDER BY Indirizzo";
    else if (kind == AccountKindFax)
        sql = "SELECT ID, Organization, Fax FROM IndirizziFax WHERE Interno = ' ' AND IDCartella <> " + folder +
              " ORDER BY Fax";
    else
        sql = "SELECT ID, Organization, SMS FROM " + tableOf(kind) + " WHERE Interno = ' ' AND IDCartella <> " +
              folder + " ORDER BY SMS";
    std::vector<TAccountMaster> masters;
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    if (!res)
        return masters;
    for (; !res->eof(); res->next()) {
        TAccountMaster master;
        master.ID = FieldAsInteger(res, "ID");
        if (kind == AccountKindEMail)
            master.Text = FormatEMailRecipient(FieldAsString(res, "NomeMittente"), FieldAsString(res, "Indirizzo"));
        else
            master.Text = orv::chars::trim(FieldAsString(res, "Organization")) + " " +
                          FieldAsString(res, kind == AccountKindFax ? "Fax" : "SMS");
        masters.push_back(std::move(master));
    }
    return masters;
}

// --- Lines ------------------------------------------------------------------------------------------

std::optional<TIndirizzoFax> LeggiIndirizzoFax(TMySQLClient* conn, std::int32_t id)
{
    // Anything but exactly one row gives nothing, so the caller can tell a deleted line from one
    // with empty fields.
    const auto res = BXMySQLQuery(conn, "SELECT * FROM IndirizziFax WHERE ID = " + sqlInt(id), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TIndirizzoFax row;
    row.ID = FieldAsInteger(res, "ID");
    row.IDCartella = FieldAsInteger(res, "IDCartella");
    row.Organization = FieldAsString(res, "Organization");
    row.Fax = FieldAsString(res, "Fax");
    row.AlterFax = FieldAsString(res, "AlterFax");
    row.Telefono = FieldAsString(res, "Telefono");
    row.RapportoInvioFax = FieldAsChar(res, "RapportoInvioFax");
    row.StampaFaxInviato = FieldAsChar(res, "StampaFaxInviato");
    row.StampaFaxRicevuto = FieldAsChar(res, "StampaFaxRicevuto");
    row.ComputerSpoolerRecv = FieldAsString(res, "ComputerSpoolerRecv");
    row.ParamsStampanteRecv = FieldAsBytes(res, "ParamsStampanteRecv");
    row.Interno = FieldAsChar(res, "Interno");
    row.IDAccountMaster = FieldAsInteger(res, "IDAccountMaster");
    return row;
}

std::optional<TIndirizzoSMS> LeggiIndirizzoSMS(TMySQLClient* conn, std::int32_t id)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM IndirizziSMS WHERE ID = " + sqlInt(id), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TIndirizzoSMS row;
    row.ID = FieldAsInteger(res, "ID");
    row.IDCartella = FieldAsInteger(res, "IDCartella");
    row.Organization = FieldAsString(res, "Organization");
    row.SMS = FieldAsString(res, "SMS");
    row.ModemName = FieldAsString(res, "ModemName");
    row.Interno = FieldAsChar(res, "Interno");
    row.IDAccountMaster = FieldAsInteger(res, "IDAccountMaster");
    return row;
}

// Keeps the stored letter when the box still says the same, so opening and saving does not rewrite
// it: 'N' unchecked stays 'N', 'N' checked becomes 'S', and 'S' unchecked becomes a blank.
char FlagLetter(char stored, bool checked) noexcept
{
    if (checked == (stored == 'S'))
        return stored;
    return checked ? 'S' : ' ';
}

TLineSaveOutcome SalvaIndirizzoFax(TMySQLClient* conn, TFaxLineSave& save)
{
    TIndirizzoFax& line = save.Line;
    // The kind only steers the blanking and the checks; the INSERT stores line.Interno as it came.
    const char kind = EditedKind(line.Interno);
    // Blanking works on the caller's `save.Line` and comes before the checks, which read the line
    // by reference and must see what will be stored. A redirected line loses its own number and
    // receiving settings; any other line loses AlterFax.
    if (save.General || !save.Edit) {
        if (kind == RedirectedAccount) {
            line.Fax.clear();
            line.Telefono.clear();
            line.ComputerSpoolerRecv.clear();
            line.StampaFaxRicevuto = ' ';
        } else {
            line.AlterFax.clear();
        }
    }
    const auto checks = [&](std::int32_t lineID) -> TLineSaveOutcome {
        if (kind != RedirectedAccount && line.Fax.empty())
            return refused(TLineField::Number, "Il fax è un campo obbligatorio.");
        // An empty number is not searched for, so many redirected lines can exist side by side
        // without being taken for duplicates.
        if (!line.Fax.empty() &&
            heldByAnother(conn, "SELECT ID FROM IndirizziFax WHERE Fax = " + sqlText(line.Fax), lineID))
            return refused(TLineField::Number, "La linea fax " + line.Fax +
                                                   (save.Edit ? "' risulta già utilizzata." : "' risulta già presente."));
        return {};
    };
    // Folder, kind and master are absent from the UPDATE: they are set by the INSERT and stay
    // fixed when a line is edited.
    const auto update = [](const TIndirizzoFax& r) -> AnsiString {
        return "UPDATE IndirizziFax SET Organization = " + sqlText(r.Organization) + ", Fax = " + sqlText(r.Fax) +
               ", AlterFax = " + sqlText(r.AlterFax) + ", Telefono = " + sqlText(r.Telefono) +
               ", RapportoInvioFax = " + sqlLetter(r.RapportoInvioFax) +
               ", StampaFaxInviato = " + sqlLetter(r.StampaFaxInviato) +
               ", StampaFaxRicevuto = " + sqlLetter(r.StampaFaxRicevuto) +
               ", ComputerSpoolerRecv = " + sqlText(r.ComputerSpoolerRecv) +
               ", ParamsStampanteRecv = " + sqlText(r.ParamsStampanteRecv) + " WHERE ID = " + sqlInt(r.ID);
    };
    const auto insert = [](const TIndirizzoFax& r) -> AnsiString {
        return "INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax, AlterFax, Telefono, RapportoInvioFax, "
               "StampaFaxInviato, StampaFaxRicevuto, ComputerSpoolerRecv, ParamsStampanteRecv, Interno, "
               "IDAccountMaster) VALUES(" +
               sqlInt(r.ID) + ", " + sqlInt(r.IDCartella) + ", " + sqlText(r.Organization) + ", " + sqlText(r.Fax) +
               ", " + sqlText(r.AlterFax) + ", " + sqlText(r.Telefono) + ", " + sqlLetter(r.RapportoInvioFax) + ", " +
               sqlLetter(r.StampaFaxInviato) + ", " + sqlLetter(r.StampaFaxRicevuto) + ", " +
               sqlText(r.ComputerSpoolerRecv) + ", " + sqlText(r.ParamsStampanteRecv) + ", " + sqlLetter(r.Interno) +
               ", " + sqlInt(r.IDAccountMaster) + ")";
    };
    return saveLine<TIndirizzoFax>(conn, AccountKindFax, save, "LastID_IndFax", checks, update, insert);
}

// Follows the fax save, but only a redirected line has fields to blank; no SMS field is reserved
// for redirected lines.
TLineSaveOutcome SalvaIndirizzoSMS(TMySQLClient* conn, TSMSLineSave& save)
{
    TIndirizzoSMS& line = save.Line;
    const char kind = EditedKind(line.Interno);
    if ((save.General || !save.Edit) && kind == RedirectedAccount) {
        line.SMS.clear();
        line.ModemName.clear();
    }
    const auto checks = [&](std::int32_t lineID) -> TLineSaveOutcome {
        if (kind != RedirectedAccount && line.SMS.empty())
            return refused(TLineField::Number, "La linea SMS è un campo obbligatorio.");
        // The modem is checked before the number, so when both are taken the user hears about the
        // modem first. An empty modem name is allowed on several lines.
        if (!line.ModemName.empty() &&
            heldByAnother(conn, "SELECT ID FROM IndirizziSMS WHERE ModemName = " + sqlText(line.ModemName), lineID))
            return refused(TLineField::ModemName, "Nome modem '" + line.ModemName + "' già utilizzato.");
        if (!line.SMS.empty() &&
            heldByAnother(conn, "SELECT ID FROM IndirizziSMS WHERE SMS = " + sqlText(line.SMS), lineID))
            return refused(TLineField::Number, "La linea SMS " + line.SMS +
                                                   (save.Edit ? "' risulta già utilizzata." : "' risulta già presente."));
        return {};
    };
    const auto update = [](const TIndirizzoSMS& r) -> AnsiString {
        return "UPDATE IndirizziSMS SET Organization = " + sqlText(r.Organization) + ", SMS = " + sqlText(r.SMS) +
               ", ModemName = " + sqlText(r.ModemName) + " WHERE ID = " + sqlInt(r.ID);
    };
    const auto insert = [](const TIndirizzoSMS& r) -> AnsiString {
        return "INSERT INTO IndirizziSMS (ID, IDCartella, Organization, SMS, ModemName, Interno, IDAccountMaster) "
               "VALUES(" +
               sqlInt(r.ID) + ", " + sqlInt(r.IDCartella) + ", " + sqlText(r.Organization) + ", " + sqlText(r.SMS) +
               ", " + sqlText(r.ModemName) + ", " + sqlLetter(r.Interno) + ", " + sqlInt(r.IDAccountMaster) + ")";
    };
    return saveLine<TIndirizzoSMS>(conn, AccountKindSMS, save, "LastID_IndSMS", checks, update, insert);
}

} // namespace orv::accounts
