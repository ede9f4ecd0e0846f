/*
 * Writes folders, their standard sub-folders and their permission rows, and prepares what the
 * folder editor shows. Creating and converting follow one order: check the name, draw every
 * counter ID, then open a transaction, lock the existing folder row concerned, insert and commit.
 * An exception before the commit leaves the new rows unwritten. The insert helpers take IDs drawn
 * beforehand, so they can share the caller's transaction, while the describing functions only
 * read.
 */
#include "FolderEditing.h"

#include "CurrentUser.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

const char* const folderGoneText = "Cartella eliminata da un altro utente.";

struct StandardSubFolder {
    const char* name;
    char kind;
    char order;
};
// The position in this table pairs a sub-folder with its ID in TStandardSubFolderIDs, so both must
// keep the same order and length.
constexpr std::array<StandardSubFolder, 4> standardSubFolders{{
    {"In entrata", FolderKindInbox, '1'},
    {"In uscita", FolderKindOutbox, '2'},
    {"Inviati", FolderKindSent, '3'},
    {"Cestino", FolderKindTrash, '4'},
}};

// Escapes the name itself, so callers pass it raw; an already escaped name would be stored with
// its escape characters.
void insertFolderRow(TMySQLClient* conn, int id, std::string_view name, int parentId, char kind, char order)
{
    BXMySQLQuery(conn, "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (" + sqlInt(id) + ", '" +
                           EscapeSqlText(name) + "', " + sqlInt(parentId) + ", " + sqlLetter(kind) + ", " +
                           sqlLetter(order) + ")");
}

// A PermessiCartelle row of the parent, to be copied to a new sub-folder.
struct ParentRow {
    // Kept because the parent's PermessiAccount rows hang on this row ID and are copied through
    // it.
    int id = 0;
    int userId = 0;
    TFolderRightLetters rights;
};

// The rows come in a fixed order, and CreateFolder relies on their positions to match each one
// with its newly drawn ID.
std::vector<ParentRow> readFolderRows(TMySQLClient* conn, int folderId)
{
    std::vector<ParentRow> rows;
    const auto res = BXMySQLQuery(conn,
                                  "SELECT ID, IDUtente, Lettura, Creazione, Modifica, Eliminazione FROM PermessiCartelle "
                                  "WHERE IDCartella = " + sqlInt(folderId) + " ORDER BY ID",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        ParentRow row;
        row.id = FieldAsInteger(res, "ID");
        row.userId = FieldAsInteger(res, "IDUtente");
        row.rights = {FieldAsChar(res, "Lettura"), FieldAsChar(res, "Creazione"), FieldAsChar(res, "Modifica"),
                      FieldAsChar(res, "Eliminazione")};
        rows.push_back(row);
    }
    return rows;
}

// The folder's kind, read under a lock so that no one deletes or changes it before the transaction
// ends; nothing when it is gone. The lock is the writing kind: the transaction writes Cartelle
// next, and a reading lock raised to a writing one waits behind another workstation's pending
// table lock while that lock waits for this transaction (the server ends that with a deadlock).
std::optional<char> lockedFolderKind(TMySQLClient* conn, int folderId)
{
    const auto res = BXMySQLQuery(conn, "SELECT Tipo FROM Cartelle WHERE ID = " + sqlInt(folderId) + " FOR UPDATE",
                                  KeepResult::Yes);
    // No row means the folder was deleted; callers turn the empty result into their own error.
    // CreateFolder needs only the existence, ConvertToAccountFolder also the letter.
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    return FieldAsChar(res, "Tipo");
}

// Turns CheckFolderName's message into an exception, so callers stop before they draw an ID or
// send a statement.
AnsiString checkedName(std::string_view typed)
{
    AnsiString name;
    const AnsiString error = CheckFolderName(typed, name);
    if (!error.empty())
        throw EOrvanto(error);
    return name;
}

} // namespace

// Must run before a transaction is opened, because drawing from a counter would commit it.
TStandardSubFolderIDs DrawStandardSubFolderIDs(TMySQLClient* conn)
{
    TStandardSubFolderIDs ids{};
    for (int& id : ids)
        id = NextCounter(conn, "LastID_Cartelle");
    return ids;
}

void InsertStandardSubFolders(TMySQLClient* conn, int accountFolderId, const TStandardSubFolderIDs& ids)
{
    // ids[0] goes to "In entrata" and ids[3] to "Cestino". Nothing is committed here, so the four
    // rows stand or fall with the caller's transaction.
    for (std::size_t i = 0; i < standardSubFolders.size(); ++i) {
        const StandardSubFolder& sub = standardSubFolders[i];
        insertFolderRow(conn, ids[i], sub.name, accountFolderId, sub.kind, sub.order);
    }
}

void CreateStandardSubFolders(TMySQLClient* conn, int accountFolderId)
{
    const TStandardSubFolderIDs ids = DrawStandardSubFolderIDs(conn);
    // The transaction is opened inside the lambda and the IDs are drawn outside it, so a repeated
    // run starts a fresh transaction and reuses the same IDs.
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        InsertStandardSubFolders(conn, accountFolderId, ids);
        transaction.Commit();
    });
}

// Draws its own ID, so it does not belong inside an open transaction; there, draw the ID first and
// call InsertFolderPermissionRow.
int InsertFolderPermission(TMySQLClient* conn, int userId, int folderId, const TFolderRightLetters& rights)
{
    const int id = NextCounter(conn, "LastID_PermessiCartelle");
    InsertFolderPermissionRow(conn, id, userId, folderId, rights);
    return id;
}

void InsertFolderPermissionRow(TMySQLClient* conn, int id, int userId, int folderId, const TFolderRightLetters& rights)
{
    BXMySQLQuery(conn, "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, "
                       "Eliminazione) VALUES (" + sqlInt(id) + ", " + sqlInt(userId) + ", " + sqlInt(folderId) + ", " +
                           sqlLetter(rights.Lettura) + ", " + sqlLetter(rights.Creazione) + ", " + sqlLetter(rights.Modifica) +
                           ", " + sqlLetter(rights.Eliminazione) + ")");
}

// `folderRowId` is the ID of a PermessiCartelle row, which stands for one user on one folder, and
// not the ID of the folder.
void InsertAccountPermission(TMySQLClient* conn, int folderRowId, char accountKind, int accountId,
                             const TAccountRightLetters& flags)
{
    BXMySQLQuery(conn, "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, "
                       "Lettura, Creazione, Modifica, Eliminazione) VALUES (" + sqlInt(folderRowId) + ", " +
                           sqlLetter(accountKind) + ", " + sqlInt(accountId) + ", " + sqlLetter(flags.EreditaPermessi) +
                           ", " + sqlLetter(flags.Lettura) + ", " + sqlLetter(flags.Creazione) + ", " +
                           sqlLetter(flags.Modifica) + ", " + sqlLetter(flags.Eliminazione) + ")");
}

void CopyAccountPermissions(TMySQLClient* conn, int IDPermessiCartelleFrom, int IDPermessiCartelleTo)
{
    // The new rows are inserted without an ID and need no counter, which lets this copy run within
    // CreateFolder's transaction. Rows already below the target stay, so a second call would add
    // the same ones again.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT TipoAccount, IDAccount, EreditaPermessi, Lettura, Creazione, Modifica, "
                                  "Eliminazione FROM PermessiAccount WHERE IDPermessiCartelle = " +
                                      sqlInt(IDPermessiCartelleFrom) + " ORDER BY ID_AUTO",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        const TAccountRightLetters flags{FieldAsChar(res, "EreditaPermessi"), FieldAsChar(res, "Lettura"),
                                         FieldAsChar(res, "Creazione"), FieldAsChar(res, "Modifica"),
                                         FieldAsChar(res, "Eliminazione")};
        InsertAccountPermission(conn, IDPermessiCartelleTo, FieldAsChar(res, "TipoAccount"),
                                FieldAsInteger(res, "IDAccount"), flags);
    }
}

AnsiString CheckFolderName(std::string_view typed, AnsiString& name)
{
    // Blanks at the ends are removed before the tests: a name of blanks alone counts as empty, and
    // blanks around a name of 200 do not push it over the limit.
    AnsiString trimmed = orv::chars::trim(typed);
    if (trimmed.empty())
        return "Il nome è un campo obbligatorio.";
    if (trimmed.size() > MaxFolderNameLength)
        return "Il nome della cartella non può superare i " + std::to_string(MaxFolderNameLength) + " caratteri.";
    if (trimmed.find('\\') != AnsiString::npos)
        return "Il nome della cartella non può contenere il carattere \\.";
    // `name` is assigned only once every test has passed; on an error the caller's text keeps its
    // old value.
    name = std::move(trimmed);
    return {};
}

int CreateFolder(TMySQLClient* conn, const TNewFolder& folder, const TFolderViewer& creator)
{
    // Checked first, so that a bad name raises before any counter moves.
    const AnsiString name = checkedName(folder.Nome);
    // A negative parent is stored as 0, the same value as for any other top-level folder.
    const int parentId = folder.IDParent > 0 ? folder.IDParent : 0;
    char kind = FolderKindUser;
    // As characters '1' to '4' sort before '9', and '9' before 'V', which gives siblings their
    // order in the tree.
    char order = '9';
    if (folder.Kind == TFolderKindOption::Account) {
        kind = FolderKindAccount;
    } else if (folder.Kind == TFolderKindOption::Virtual) {
        kind = FolderKindVirtual;
        order = 'V';
    }

    // What the new folder's rights come from, read before the IDs are drawn.
    std::vector<ParentRow> inherited;
    const bool inherit = parentId > 0 && folder.InheritPermissions;
    if (inherit)
        inherited = readFolderRows(conn, parentId);
    // The two sources of rights exclude each other: copied rows take precedence, and the creator's
    // own row is added only when nothing is to be inherited. An unrestricted creator without
    // inheritance gets no row at all.
    const bool ownRow = !inherit && creator.Restricted;
    const int creatorId = ownRow ? UserIDFromText(creator.UserID) : 0;

    // Counters lock table Sistema, which would commit an open transaction: every ID first.
    const int folderId = NextCounter(conn, "LastID_Cartelle");
    TStandardSubFolderIDs subIds{};
    if (kind == FolderKindAccount)
        subIds = DrawStandardSubFolderIDs(conn);
    std::vector<int> rowIds;
    // One ID per permission row to be written. An account folder that inherits three rows draws 1
    // + 4 + 3 = 8 IDs in all; a plain folder of an unrestricted creator draws one.
    const std::size_t rowCount = inherit ? inherited.size() : (ownRow ? 1 : 0);
    for (std::size_t i = 0; i < rowCount; ++i)
        rowIds.push_back(NextCounter(conn, "LastID_PermessiCartelle"));

    // Everything the lambda uses from outside is only read, so each run works from the same IDs
    // and rows.
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        // The lock comes before the first insert, so the parent cannot vanish between this test
        // and the commit and leave the new folder without one.
        if (parentId > 0 && !lockedFolderKind(conn, parentId))
            throw EOrvanto(folderGoneText);
        insertFolderRow(conn, folderId, name, parentId, kind, order);
        if (kind == FolderKindAccount)
            InsertStandardSubFolders(conn, folderId, subIds);
        if (inherit) {
            // rowIds[i] was drawn for inherited[i]. The folder row is written first, then the
            // account rows of the parent's row are copied below the new ID.
            for (std::size_t i = 0; i < inherited.size(); ++i) {
                InsertFolderPermissionRow(conn, rowIds[i], inherited[i].userId, folderId, inherited[i].rights);
                CopyAccountPermissions(conn, inherited[i].id, rowIds[i]);
            }
        } else if (ownRow) {
            // A default TFolderRightLetters holds 'S' four times, which grants every right. rowIds
            // has exactly one entry in this case.
            InsertFolderPermissionRow(conn, rowIds.front(), creatorId, folderId, TFolderRightLetters{});
        }
        transaction.Commit();
    });
    return folderId;
}

void RenameFolder(TMySQLClient* conn, int folderId, std::string_view name)
{
    // A single statement needs no transaction. The name is checked while the text is being built,
    // so a bad one raises before anything is sent. Kind and sort key stay as they are.
    BXMySQLQuery(conn, "UPDATE Cartelle SET Nome = '" + EscapeSqlText(checkedName(name)) + "' WHERE ID = " +
                           sqlInt(folderId));
}

void ConvertToAccountFolder(TMySQLClient* conn, int folderId, std::string_view name)
{
    const AnsiString checked = checkedName(name);
    // Drawn before the kind is known, because the test needs the transaction's lock; a refused
    // conversion leaves these four IDs unused.
    const TStandardSubFolderIDs subIds = DrawStandardSubFolderIDs(conn);

    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        const std::optional<char> kind = lockedFolderKind(conn, folderId);
        if (!kind)
            throw EOrvanto(folderGoneText);
        // Tested again under the lock, since the folder may have changed after the editor showed
        // it. Without this test, two users converting the same folder would give it two sets of
        // standard sub-folders.
        if (*kind != FolderKindUser)
            throw EOrvanto("Il tipo della cartella è stato modificato da un altro utente: la cartella non è stata "
                           "convertita.");
        // Ordine is not touched: an account folder uses the same '9' that CreateFolder gives a
        // user folder.
        BXMySQLQuery(conn, "UPDATE Cartelle SET Nome = '" + EscapeSqlText(checked) + "', Tipo = " +
                               sqlLetter(FolderKindAccount) + " WHERE ID = " + sqlInt(folderId));
        InsertStandardSubFolders(conn, folderId, subIds);
        transaction.Commit();
    });
}

TFolderEditorView DescribeFolderEdit(TMySQLClient* conn, int folderId, bool isAdmin)
{
    TFolderEditorView view;
    // Off from the start, so that the missing folder and every kind but the user folder leave with
    // the group disabled; only the last test turns it on.
    view.KindEnabled = false;
    const std::optional<TFolderRow> row = readFolderRow(conn, folderId);
    if (!row) {
        view.Found = false;
        return view;
    }
    view.Nome = row->Nome;
    view.Tipo = row->Tipo;
    switch (row->Tipo) {
    case FolderKindUser: view.KindIndex = static_cast<int>(TFolderKindOption::User); break;
    case FolderKindAccount: view.KindIndex = static_cast<int>(TFolderKindOption::Account); break;
    case FolderKindVirtual: view.KindIndex = static_cast<int>(TFolderKindOption::Virtual); break;
    case FolderKindInbox:
    case FolderKindOutbox:
    case FolderKindSent:
    case FolderKindTrash: view.KindVisible = false; break;
    // An unknown letter selects no option, but the group stays visible.
    default: view.KindIndex = -1; break;
    }
    // The message query comes last, so it runs only for an administrator looking at a user folder.
    if (row->Tipo == FolderKindUser && isAdmin && !orv::store::folderHoldsMessages(conn, folderId)) {
        view.KindEnabled = true;
        view.VirtualOptionEnabled = false;
    }
    return view;
}

TFolderEditorView DescribeNewFolder(TMySQLClient* conn, int parentId, bool isAdmin)
{
    TFolderEditorView view;
    if (parentId > 0) {
        const std::optional<TFolderRow> parent = readFolderRow(conn, parentId);
        // A parent deleted in the meantime gives empty quotes here; CreateFolder is what refuses
        // it.
        view.ParentText = "Nuova sottocartella di \"" + (parent ? parent->Nome : AnsiString()) + "\"";
        view.InheritVisible = true;
    }
    // The virtual option stays open to everyone.
    if (!isAdmin)
        view.AccountOptionEnabled = false;
    return view;
}
