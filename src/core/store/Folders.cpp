/*
 * Answers questions about rows of Cartelle by climbing parent links, and deletes folders by
 * descending child links, on the connection the caller passes in. GetFolderKind turns the row read
 * by readFolderRow into a kind and a parent, and the account and trash searches climb with that
 * pair. CanDeleteFolder only checks; DeleteSubFolders clears the tree below a folder, calling
 * DeleteFolder for each one, which in turn calls DeleteAccountRefs for each account filed there.
 * Both walks record the IDs they pass, so a loop of parents ends in an exception.
 */
#include "Folders.h"

#include "AppMessageBox.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"

#include <set>
#include <vector>

namespace {

const char* const folderGone = "Cartella eliminata da un altro utente.";

// The kinds CanDeleteFolder refuses to delete singly but tolerates, when they hold no messages,
// under an account folder. 'C', 'V' and ' ' are outside the group.
bool isStandardSubFolder(char kind)
{
    return kind == 'I' || kind == 'O' || kind == 'S' || kind == 'T';
}

// The first column of every row, as integers.
std::vector<std::int32_t> collectIDs(TMySQLClient* conn, const AnsiString& sql, std::string_view column)
{
    // The list is complete before it is returned, so callers can delete the very rows it came from
    // while they loop over it. A null result gives an empty list.
    std::vector<std::int32_t> ids;
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        ids.push_back(FieldAsInteger(res, column));
    return ids;
}

// A damaged tree must not send a walk round for ever: the folder met twice is named.
[[noreturn]] void raiseFolderLoop(TMySQLClient* conn, std::int32_t folderID)
{
    // Read with the quiet routine, so a row that is gone leaves the name empty and the error still
    // carries the ID.
    const auto row = readFolderRow(conn, folderID);
    throw EOrvanto("La struttura delle cartelle è danneggiata: la cartella \"" + (row ? row->Nome : AnsiString()) +
                   "\" (ID = " + std::to_string(folderID) +
                   ") risulta contenuta in se stessa. Correggere la cartella superiore prima di proseguire.");
}

// The nearest account folder from `folderID` upwards (the folder itself included); 0 when the
// chain ends first. `seen` holds the folders already walked.
std::int32_t accountFolderFrom(TMySQLClient* conn, std::int32_t folderID, std::set<std::int32_t>& seen)
{
    // A missing folder reports parent 0, which ends the climb just as the top level does. With 12
    // (' ') under 10 ('C'), the first pass moves to 10 and the second returns 10.
    while (folderID > 0) {
        if (!seen.insert(folderID).second)
            raiseFolderLoop(conn, folderID);
        std::int32_t parentID = 0;
        if (GetFolderKind(conn, folderID, parentID) == 'C')
            return folderID;
        folderID = parentID;
    }
    return 0;
}

// Children go before their parent. With 5 > 9 > 12, a call for 5 recurses through 9 to 12, deletes
// 12's messages and then 12, then does the same for 9; 5 stays. Were 9 deleted first, a stop
// halfway would leave 12 pointing to a parent that no longer exists.
void deleteSubFolders(TMySQLClient* conn, std::int32_t folderID, std::set<std::int32_t>& path)
{
    if (!path.insert(folderID).second)
        raiseFolderLoop(conn, folderID);
    for (const std::int32_t child : collectIDs(conn, "SELECT ID FROM Cartelle WHERE IDParent = " + sqlInt(folderID), "ID")) {
        deleteSubFolders(conn, child, path);
        // Messages go first because DeleteFolder leaves them alone: they would keep an IDCartella
        // that leads nowhere.
        for (const std::int32_t msgID : collectIDs(conn, "SELECT ID FROM Messaggi WHERE IDCartella = " + sqlInt(child), "ID"))
            DeleteMail(conn, msgID);
        DeleteFolder(conn, child);
    }
    // Taken out on the way back up, so the set holds just the chain from the starting folder to
    // the current one, and meeting an ID again means a folder lies inside itself.
    path.erase(folderID);
}

} // namespace

std::optional<TFolderRow> readFolderRow(TMySQLClient* conn, std::int32_t folderID, TFolderReadWait wait)
{
    const AnsiString sql = "SELECT ID, Nome, IDParent, Tipo FROM Cartelle WHERE ID = " + sqlInt(folderID);
    const auto res = wait == TFolderReadWait::AsRead ? BXMySQLRead(conn, sql, FolderReadRefused)
                                                     : BXMySQLQuery(conn, sql, KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TFolderRow row;
    row.ID = FieldAsInteger(res, "ID");
    row.Nome = FieldAsString(res, "Nome");
    row.IDParent = FieldAsInteger(res, "IDParent");
    row.Tipo = FieldAsChar(res, "Tipo");
    return row;
}

char GetFolderKind(TMySQLClient* conn, std::int32_t folderID, std::int32_t& parentID, TFolderReadWait wait)
{
    // Cleared before any return, so a caller that climbs by this value stops when the folder is
    // missing.
    parentID = 0;
    if (folderID <= 0)
        return ' ';
    const auto row = readFolderRow(conn, folderID, wait);
    if (!row) {
        AppMessageBox(folderGone, MsgBoxFlags::Error);
        return ' ';
    }
    parentID = row->IDParent;
    return row->Tipo;
}

std::int32_t FindSubFolderOfKind(TMySQLClient* conn, std::int32_t folderID, char kind)
{
    const auto res = BXMySQLQuery(
        conn, "SELECT ID FROM Cartelle WHERE IDParent = " + sqlInt(folderID) + " AND Tipo = " + sqlLetter(kind), KeepResult::Yes);
    // No match and several matches both give -1: with two folders of the kind there is no telling
    // which one is meant.
    if (!res || res->rowCount() != 1)
        return -1;
    return FieldAsInteger(res, "ID");
}

void ReportFolderGone()
{
    AppMessageBox(folderGone, MsgBoxFlags::Error);
}

std::int32_t GetSubFolderOfKind(TMySQLClient* conn, std::int32_t folderID, char kind)
{
    const std::int32_t id = FindSubFolderOfKind(conn, folderID, kind);
    if (id < 0)
        ReportFolderGone();
    return id;
}

std::int32_t GetAccountFolder(TMySQLClient* conn, std::int32_t folderID)
{
    std::set<std::int32_t> seen;
    return accountFolderFrom(conn, folderID, seen);
}

bool GetTrashFolder(TMySQLClient* conn, std::int32_t folderID, TTrashTarget& target)
{
    target = TTrashTarget{};
    std::int32_t parentID = 0;
    target.Kind = GetFolderKind(conn, folderID, parentID);
    if (target.Kind == 'T' || target.Kind == 'V')
        return true;

    // The standard sub-folders hang right under their account folder.
    std::int32_t accountFolder = parentID;
    if (target.Kind == ' ') {
        // The climb starts at the parent, so the folder itself is entered beforehand. With 7 under
        // 9 and 9 under 7, it visits 9 and raises on coming back to 7.
        std::set<std::int32_t> seen{folderID};
        accountFolder = accountFolderFrom(conn, parentID, seen);
        if (accountFolder == 0) {
            target.Kind = 'T';
            target.DeleteForGood = true;
            return true;
        }
    }
    // For an inbox 12 under account folder 10, this looks for the 'T' folder whose parent is 10. A
    // result of -1 stays in TrashID and makes the return value false.
    target.TrashID = GetSubFolderOfKind(conn, accountFolder, 'T');
    return target.TrashID > 0;
}

bool CanDeleteFolder(TMySQLClient* conn, std::int32_t folderID, AnsiString& reason)
{
    reason.clear();
    std::int32_t parentID = 0;
    const char kind = GetFolderKind(conn, folderID, parentID);
    const AnsiString id = sqlInt(folderID);

    if (isStandardSubFolder(kind)) {
        reason = "Questa cartella non può essere eliminata singolarmente.";
        return false;
    }

    if (kind == 'V') {
        // The join with Messaggi counts just the entries whose message still exists; a leftover
        // row in MsgVirtualFolders does not block the deletion.
        if (CountRows(conn, "SELECT Messaggi.ID FROM Messaggi INNER JOIN MsgVirtualFolders ON Messaggi.ID = "
                            "MsgVirtualFolders.IDMsg WHERE MsgVirtualFolders.IDCartella = " + id) > 0) {
            reason = "Questa cartella contiene dei messaggi: impossibile eliminare.\r\n"
                     "\r\n"
                     "ATTENZIONE:\r\n"
                     "essendo una cartella virtuale gli eventuali messaggi cestinati qui presenti NON sono visualizzati,\r\n"
                     "per individuarli andare in Cerca messaggi e togliere spunta a \"Escludi messaggi cestinati\"\r\n"
                     "e selezionare \"solo in cartelle virtuali\"\r\n"
                     "(gli eventuali messaggi cestinati sono barrati da una doppia riga grigia orizzontale).";
            return false;
        }
    } else if (orv::store::folderHoldsMessages(conn, folderID)) {
        reason = "Questa cartella contiene dei messaggi: impossibile eliminare.";
        return false;
    }

    const auto subFolders = BXMySQLQuery(conn, "SELECT ID, Tipo FROM Cartelle WHERE IDParent = " + id, KeepResult::Yes);
    for (; subFolders && !subFolders->eof(); subFolders->next()) {
        // An account folder may keep its standard sub-folders as long as they are empty. Any other
        // child, or any child at all under another kind of folder, refuses the deletion at once.
        if (kind == 'C' && isStandardSubFolder(FieldAsChar(subFolders, "Tipo"))) {
            if (orv::store::folderHoldsMessages(conn, FieldAsInteger(subFolders, "ID"))) {
                reason = "Questa cartella contiene sottocartelle in cui sono presenti dei messaggi: impossibile eliminare.";
                return false;
            }
            continue;
        }
        reason = "Questa cartella contiene sottocartelle create da utente: impossibile eliminare.";
        return false;
    }

    if (kind == 'C') {
        struct AccountTable {
            const char* table;
            const char* text;
        };
        static constexpr AccountTable accounts[] = {
            {"IndirizziEMail", "Sono presenti degli account e-mail in questa cartella: eliminare prima tali account."},
            {"IndirizziFax", "Sono presenti degli account fax in questa cartella: eliminare prima tali account."},
            {"IndirizziSMS", "Sono presenti degli account SMS in questa cartella: eliminare prima tali account."},
        };
        // One row is enough to refuse, hence LIMIT 1. DeleteFolder makes no such check and deletes
        // the accounts it finds, so this is where the user is stopped.
        for (const AccountTable& a : accounts)
            if (CountRows(conn, AnsiString("SELECT ID FROM ") + a.table + " WHERE IDCartella = " + id + " LIMIT 1") > 0) {
                reason = a.text;
                return false;
            }
    }
    return true;
}

void DeleteFolder(TMySQLClient* conn, std::int32_t folderID)
{
    // Accounts and rights that are in no folder carry folder 0: never take them for this one's.
    if (folderID <= 0)
        return;
    const AnsiString id = sqlInt(folderID);
    struct AccountTable {
        const char* table;
        char kind;
    };
    // These letters are account kinds, not folder kinds: 'S' is an SMS account here but the sent
    // folder in Cartelle.Tipo.
    static constexpr AccountTable accounts[] = {{"IndirizziEMail", 'P'}, {"IndirizziFax", 'F'}, {"IndirizziSMS", 'S'}};
    // The references are removed while the account rows still exist, since their IDs are read from
    // those rows.
    for (const AccountTable& a : accounts) {
        for (const std::int32_t accountID :
             collectIDs(conn, AnsiString("SELECT ID FROM ") + a.table + " WHERE IDCartella = " + id, "ID"))
            DeleteAccountRefs(conn, a.kind, accountID);
        BXMySQLQuery(conn, AnsiString("DELETE FROM ") + a.table + " WHERE IDCartella = " + id);
    }

    // PermessiAccount rows are reached only through the ID of their PermessiCartelle row, so they
    // must go before it.
    for (const std::int32_t rightsID : collectIDs(conn, "SELECT ID FROM PermessiCartelle WHERE IDCartella = " + id, "ID"))
        BXMySQLQuery(conn, "DELETE FROM PermessiAccount WHERE IDPermessiCartelle = " + sqlInt(rightsID));
    BXMySQLQuery(conn, "DELETE FROM PermessiCartelle WHERE IDCartella = " + id);

    // Users and automatic replies outlive the folder, so their reference is set to 0; routing
    // rules that name it in either column are deleted whole.
    BXMySQLQuery(conn, "UPDATE Utenti SET IDCartellaRecvd = 0 WHERE IDCartellaRecvd = " + id);
    BXMySQLQuery(conn, "DELETE FROM Instradamenti WHERE IDCartella = " + id);
    BXMySQLQuery(conn, "DELETE FROM Instradamenti WHERE IDCartellaOrig = " + id);
    BXMySQLQuery(conn, "DELETE FROM MsgVirtualFolders WHERE IDCartella = " + id);
    BXMySQLQuery(conn, "UPDATE AutoResponses SET IDCartellaSent = 0 WHERE IDCartellaSent = " + id);

    // Last, so that an exception in an earlier statement leaves the folder in place and the
    // deletion can be run again.
    BXMySQLQuery(conn, "DELETE FROM Cartelle WHERE ID = " + id);
}

void DeleteSubFolders(TMySQLClient* conn, std::int32_t folderID)
{
    // Top-level folders have parent 0: "the children of 0" would be the whole tree.
    if (folderID <= 0)
        return;
    // One step other workstations cannot enter: no message filed and no folder created in a
    // sub-folder between the look at its contents and its deletion.
    TMySQLTableLocks locks(conn, AnsiString("LOCK TABLES Cartelle WRITE, ") + DeleteMailTables + ", " +
                                     FolderReferenceTables);
    // Starts empty because the recursive routine enters folderID itself, which also catches a
    // descendant that leads back to the starting folder.
    std::set<std::int32_t> path;
    deleteSubFolders(conn, folderID, path);
    locks.release();
}

void DeleteAccountRefs(TMySQLClient* conn, char kind, std::int32_t accountID)
{
    const AnsiString id = sqlInt(accountID);
    // An ID is unique only within its own account table: e-mail account 3 and fax account 3 can
    // both exist, so the kind must be part of the condition.
    const AnsiString ofAccount = "TipoAccount = " + sqlLetter(kind) + " AND IDAccount = " + id;
    // This column has no kind beside it. Without the test, deleting fax account 3 would clear the
    // default of users whose e-mail account is 3.
    if (kind == 'P')
        BXMySQLQuery(conn, "UPDATE Utenti SET IDAccountEMailDef = 0 WHERE IDAccountEMailDef = " + id);

    // Collected before the next statement deletes the rows that link the account to its folder
    // rights; afterwards those rights could not be found.
    const std::vector<std::int32_t> rights =
        collectIDs(conn, "SELECT IDPermessiCartelle FROM PermessiAccount WHERE " + ofAccount, "IDPermessiCartelle");
    BXMySQLQuery(conn, "DELETE FROM PermessiAccount WHERE " + ofAccount);
    for (const std::int32_t rightsID : rights)
        BXMySQLQuery(conn, "DELETE FROM PermessiCartelle WHERE ID = " + sqlInt(rightsID));

    BXMySQLQuery(conn, "DELETE FROM Instradamenti WHERE " + ofAccount);
    BXMySQLQuery(conn, "DELETE FROM AutoResponses WHERE " + ofAccount);

    // Both tables are matched by account ID alone, so they are touched for e-mail accounts only.
    if (kind == 'P') {
        BXMySQLQuery(conn, "DELETE FROM EMailUID WHERE IDAccount = " + id);
        BXMySQLQuery(conn, "DELETE FROM EMailTemplates WHERE IDAccount = " + id);
    }
}
