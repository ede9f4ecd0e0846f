/*
 * Edits one user's folder, account and address-book rights in memory, then writes them to the
 * database in one go. The model holds a record per folder and, while several folders are selected,
 * a separate list of the account rows they share, so each edit has to update both the records and
 * that list. Nothing here touches the database until the save, which takes the model's folders and
 * the book list, works out which folders need a row, and replaces what was stored.
 */
#include "UserPermissions.h"

#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "Users.h"

#include <algorithm>
#include <cassert>
#include <set>

namespace {

// Copies the four flags only, so the record keeps its stored ID and its account rows.
void setRights(TArPermessiCartelleEle& record, const TDiritti& rights)
{
    record.Lettura = rights.Lettura;
    record.Creazione = rights.Creazione;
    record.Modifica = rights.Modifica;
    record.Eliminazione = rights.Eliminazione;
}

// The kind is part of the key: e-mail account 5 and fax account 5 are different accounts.
bool sameAccount(const TArPermessiAccountEle& a, const TArPermessiAccountEle& b)
{
    return a.TipoAccount == b.TipoAccount && a.IDAccount == b.IDAccount;
}

void removeAccount(TArPermessiAccount& rows, const TArPermessiAccountEle& account)
{
    std::erase_if(rows, [&account](const TArPermessiAccountEle& r) { return sameAccount(r, account); });
}

} // namespace

bool GrantsAnything(const TArPermessiCartelleEle& record)
{
    // An account row counts even with all its flags off, because it still has to be stored under a
    // folder row.
    return record.Lettura || record.Creazione || record.Modifica || record.Eliminazione || !record.Accounts.empty();
}

int FindAccountRow(const TArPermessiAccount& rows, char kind, int id)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].TipoAccount == kind && rows[i].IDAccount == id)
            return static_cast<int>(i);
    return -1;
}

void PutAccountRow(TArPermessiAccount& rows, const TArPermessiAccountEle& row)
{
    const int at = FindAccountRow(rows, row.TipoAccount, row.IDAccount);
    if (at >= 0)
        rows[static_cast<std::size_t>(at)] = row;
    else
        rows.push_back(row);
}

// Rows can only drop out or lose flags here, never gain any. If one side has Lettura and Modifica
// and the other only Lettura, the result has Lettura alone. Order and Descrizione come from
// `common`.
void MergeAccountRows(TArPermessiAccount& common, const TArPermessiAccount& rows)
{
    TArPermessiAccount kept;
    for (const TArPermessiAccountEle& c : common) {
        const int at = FindAccountRow(rows, c.TipoAccount, c.IDAccount);
        if (at < 0)
            continue;
        const TArPermessiAccountEle& r = rows[static_cast<std::size_t>(at)];
        TArPermessiAccountEle both = c;
        both.EreditaPermessi = c.EreditaPermessi && r.EreditaPermessi;
        both.Lettura = c.Lettura && r.Lettura;
        both.Creazione = c.Creazione && r.Creazione;
        both.Modifica = c.Modifica && r.Modifica;
        both.Eliminazione = c.Eliminazione && r.Eliminazione;
        kept.push_back(std::move(both));
    }
    common = std::move(kept);
}

// --- TPermessiCartelleModel ------------------------------------------------------------------------

int TPermessiCartelleModel::AddFolder(int id, int parent, TArPermessiCartelleEle record)
{
    // Parents must be added before their children; Descendants and PlanFolderRows both follow
    // these indexes.
    assert(parent < static_cast<int>(m_folders.size()));
    m_folders.push_back({id, parent, std::move(record)});
    return static_cast<int>(m_folders.size()) - 1;
}

std::vector<int> TPermessiCartelleModel::Descendants(int index) const
{
    // Entries come in tree order, so the folders below `index` are the run of entries after it
    // whose chain of parents reaches it.
    std::vector<int> below;
    std::vector<bool> inside(m_folders.size(), false);
    inside.at(static_cast<std::size_t>(index)) = true;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < m_folders.size(); ++i) {
        const int parent = m_folders[i].Parent;
        // The first entry whose parent is outside the subtree ends it. With parents -1, 0, 1, 0
        // for entries 0 to 3, the descendants of 1 are just 2: entry 3 hangs from 0, which is not
        // marked, so the loop stops.
        if (parent < 0 || !inside[static_cast<std::size_t>(parent)])
            break;
        inside[i] = true;
        below.push_back(static_cast<int>(i));
    }
    return below;
}

void TPermessiCartelleModel::AddToSelection(int index)
{
    // Adding a folder again changes nothing, so the selection holds no duplicates.
    if (std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end())
        return;
    m_selection.push_back(index);
    const TArPermessiAccount& rows = record(index).Accounts;
    // The test is on the selection's size and not on an empty m_common: once two folders turn out
    // to share no account, the common list must stay empty instead of being refilled from the next
    // folder.
    if (m_selection.size() == 1)
        m_common = rows;
    else
        MergeAccountRows(m_common, rows);
}

void TPermessiCartelleModel::ClearSelection()
{
    m_selection.clear();
    m_common.clear();
}

const TArPermessiAccount& TPermessiCartelleModel::ShownRows(int index) const
{
    return HasSelection() ? m_common : Folder(index).Permessi.Accounts;
}

// Replaces rights and account rows below `index` outright; nothing of the old records is merged
// in.
void TPermessiCartelleModel::CopyToDescendants(int index)
{
    const TArPermessiCartelleEle source = record(index);
    for (const int below : Descendants(index)) {
        TArPermessiCartelleEle& target = record(below);
        // The ID belongs to the target folder's own stored row, so it is put back after the whole
        // record is overwritten.
        const std::int32_t storedId = target.ID;
        target = source;
        target.ID = storedId;
    }
}

void TPermessiCartelleModel::SetRights(int index, const TDiritti& rights, bool subFolders)
{
    // `subFolders` has no effect while a selection exists. The common rows need no update, since
    // they hold account rows and not folder rights.
    if (HasSelection()) {
        for (const int selected : m_selection)
            setRights(record(selected), rights);
        return;
    }
    setRights(record(index), rights);
    if (subFolders)
        CopyToDescendants(index);
}

bool TPermessiCartelleModel::StoreAccountRow(int index, int editRow, const TArPermessiAccountEle& row,
                                             bool subFolders, AnsiString& error)
{
    TArPermessiAccount& shown = HasSelection() ? m_common : record(index).Accounts;
    const int existing = FindAccountRow(shown, row.TipoAccount, row.IDAccount);
    // Two rows for one account would leave the folder's rights to whichever is read first.
    if (existing >= 0 && existing != editRow) {
        error = "Account \"" + row.Descrizione + "\" già presente.";
        return false;
    }
    if (editRow >= 0 && static_cast<std::size_t>(editRow) < shown.size())
        shown[static_cast<std::size_t>(editRow)] = row;
    else
        shown.push_back(row);

    if (HasSelection()) {
        // The duplicate check saw only the common rows, so a selected folder may already have its
        // own row for this account. PutAccountRow overwrites that row instead of adding a second
        // one.
        for (const int selected : m_selection)
            PutAccountRow(record(selected).Accounts, row);
    } else if (subFolders) {
        CopyToDescendants(index);
    }
    return true;
}

void TPermessiCartelleModel::DeleteAccountRows(int index, const std::vector<int>& rows)
{
    const TArPermessiAccount& shown = ShownRows(index);
    // The accounts are copied out first because `shown` refers to the live list: the first removal
    // would shift the remaining indexes. Row numbers out of range are skipped.
    TArPermessiAccount doomed;
    for (const int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < shown.size())
            doomed.push_back(shown[static_cast<std::size_t>(row)]);
    for (const TArPermessiAccountEle& account : doomed) {
        if (HasSelection()) {
            for (const int selected : m_selection)
                removeAccount(record(selected).Accounts, account);
            removeAccount(m_common, account);
        } else {
            removeAccount(record(index).Accounts, account);
        }
    }
}

// --- Address books --------------------------------------------------------------------------------

std::vector<TRubricaPermesso> LeggiPermessiRubriche(TMySQLClient* conn, int userId)
{
    const AnsiString user = sqlInt(userId);
    // The two counts are subqueries, so a book that several users keep private still gives a
    // single result row.
    const auto res = BXMySQLQuery(
        conn,
        "SELECT Rubriche.ID, Rubriche.Nome,"
        " (SELECT COUNT(*) FROM PermessiRubriche P WHERE P.IDRubrica = Rubriche.ID AND P.IDUtente = " + user +
            ") AS Proprie,"
            " (SELECT COUNT(*) FROM PermessiRubriche P WHERE P.IDRubrica = Rubriche.ID AND P.IDUtente <> " + user +
            ") AS Altrui"
            " FROM Rubriche ORDER BY Rubriche.Nome",
        KeepResult::Yes);
    std::vector<TRubricaPermesso> books;
    for (; res && !res->eof(); res->next()) {
        TRubricaPermesso book;
        book.ID = FieldAsInteger(res, "ID");
        book.Nome = FieldAsString(res, "Nome");
        book.AltriUtenti = FieldAsInteger(res, "Altrui") > 0;
        // The user's own row wins. With Proprie 1 and Altrui 2 the state is "S", while AltriUtenti
        // stays true so that clearing the check box later can give "" instead of " ".
        if (FieldAsInteger(res, "Proprie") > 0)
            book.Stato = "S";
        else if (book.AltriUtenti && userId != AdministratorID)
            book.Stato = "";
        else
            book.Stato = " ";
        books.push_back(std::move(book));
    }
    return books;
}

// Changes the state in memory only; SalvaPermessiUtente stores it.
void SetRubricaPrivata(TRubricaPermesso& book, bool privata, bool administrator)
{
    if (privata)
        book.Stato = "S";
    else
        book.Stato = book.AltriUtenti && !administrator ? "" : " ";
}

int RubricaImage(const TRubricaPermesso& book)
{
    if (book.Stato == "S")
        return 2;
    return book.Stato == " " ? 0 : 8;
}

// --- Saving ---------------------------------------------------------------------------------------------

std::vector<int> PlanFolderRows(const std::vector<TPermFolder>& folders)
{
    std::vector<int> plan;
    std::set<int> written;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!GrantsAnything(folders[i].Permessi))
            continue;
        if (written.insert(static_cast<int>(i)).second)
            plan.push_back(static_cast<int>(i));
        // A restricted user reaches a folder only through its parents' nodes: each of them needs a
        // row, with its own rights (none unless granted there).
        for (int up = folders[i].Parent; up >= 0; up = folders[static_cast<std::size_t>(up)].Parent)
            if (written.insert(up).second)
                plan.push_back(up);
    }
    return plan;
}

void SalvaPermessiUtente(TMySQLClient* conn, int userId, const std::vector<TPermFolder>& folders,
                         const std::vector<TRubricaPermesso>& books)
{
    const AnsiString user = sqlInt(userId);
    const bool administrator = userId == AdministratorID;
    // The administrator is unrestricted, so his plan is empty and the save leaves his folder rows
    // alone. For another user, an empty plan stores no folder rows, and a user without any counts
    // as unrestricted.
    const std::vector<int> plan = administrator ? std::vector<int>() : PlanFolderRows(folders);
    // LOCK TABLES would commit the transaction: every ID is drawn before it opens.
    std::vector<int> ids;
    ids.reserve(plan.size());
    // One ID per planned row: ids[i] belongs to plan[i], and the inserts below rely on that
    // pairing.
    for (std::size_t i = 0; i < plan.size(); ++i)
        ids.push_back(NextCounter(conn, "LastID_PermessiCartelle"));

    // All or nothing: a restricted user whose rows were deleted but not yet written again would
    // have no rows at all, which means access to every folder. Saves of several users' rights at
    // once can hold each other up; the server then undoes one of them, which runs again whole, with
    // the same IDs (the undone rows never were).
    RepeatRefusedChange(conn, [&] {
        // Opened inside the repeated function, so each run starts its own transaction and deletes
        // the old rows again before inserting.
        TMySQLTransaction transaction(conn);
        // Only this user's rows go, so books that other users keep private stay private to them.
        BXMySQLQuery(conn, "DELETE FROM PermessiRubriche WHERE IDUtente = " + user);
        if (!administrator) {
            orv::users::DeleteFolderRights(conn, userId);
            for (std::size_t i = 0; i < plan.size(); ++i) {
                const TPermFolder& folder = folders[static_cast<std::size_t>(plan[i])];
                const TArPermessiCartelleEle& r = folder.Permessi;
                const AnsiString id = sqlInt(ids[i]);
                BXMySQLQuery(conn, "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione,"
                                   " Modifica, Eliminazione) VALUES (" + id + ", " + user + ", " + sqlInt(folder.ID) +
                                       ", " + sqlFlag(r.Lettura) + ", " + sqlFlag(r.Creazione) + ", " +
                                       sqlFlag(r.Modifica) + ", " + sqlFlag(r.Eliminazione) + ")");
                // Account rows refer to the folder row by the ID drawn earlier, so no generated
                // key has to be read back.
                for (const TArPermessiAccountEle& a : r.Accounts) {
                    BXMySQLQuery(conn, "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount,"
                                       " EreditaPermessi, Lettura, Creazione, Modifica, Eliminazione) VALUES (" + id +
                                           ", " + sqlLetter(a.TipoAccount) + ", " + sqlInt(a.IDAccount) + ", " +
                                           sqlFlag(a.EreditaPermessi) + ", " + sqlFlag(a.Lettura) + ", " +
                                           sqlFlag(a.Creazione) + ", " + sqlFlag(a.Modifica) + ", " +
                                           sqlFlag(a.Eliminazione) + ")");
                }
            }
        }
        // Outside the administrator test, because the administrator can have private books too.
        // States " " and "" store nothing for this user.
        for (const TRubricaPermesso& book : books)
            if (book.Stato == "S")
                BXMySQLQuery(conn, "INSERT INTO PermessiRubriche (IDUtente, IDRubrica) VALUES (" + user + ", " +
                                       sqlInt(book.ID) + ")");
        transaction.Commit();
    });
}
