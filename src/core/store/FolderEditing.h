#pragma once

// Creating, renaming and converting folders with the rows that come with them: the four standard
// sub-folders of an account folder and the permission rows a new folder copies from its parent
// (or grants its restricted creator). Every creation and conversion is all or nothing: the counter
// IDs are drawn first, then the rows are written in one transaction.
//
// Sort keys (Cartelle.Ordine): the standard sub-folders '1' to '4', ordinary folders '9', virtual
// folders 'V', so that siblings list standard, ordinary, then virtual folders.

#include "Errors.h"
#include "FolderTree.h"

#include <array>
#include <cstddef>
#include <string_view>

class TMySQLClient;

// The four rights of a PermessiCartelle row as stored letters ('S' granted).
struct TFolderRightLetters {
    char Lettura = 'S';
    char Creazione = 'S';
    char Modifica = 'S';
    char Eliminazione = 'S';
};

// The five flags of a PermessiAccount row as stored letters.
struct TAccountRightLetters {
    char EreditaPermessi = ' ';
    char Lettura = ' ';
    char Creazione = ' ';
    char Modifica = ' ';
    char Eliminazione = ' ';
};

// --- Standard sub-folders ---------------------------------------------------------------------------

// IDs for "In entrata", "In uscita", "Inviati" and "Cestino", in that order.
using TStandardSubFolderIDs = std::array<int, 4>;

// Draws the four IDs from LastID_Cartelle, in the order of the sub-folders.
[[nodiscard]] TStandardSubFolderIDs DrawStandardSubFolderIDs(TMySQLClient* conn);
// Inserts the four sub-folders under the account folder with the given IDs (no counter is touched,
// so it may run inside a transaction).
void InsertStandardSubFolders(TMySQLClient* conn, int accountFolderId, const TStandardSubFolderIDs& ids);
// Draws the IDs, then inserts the four sub-folders in one transaction.
void CreateStandardSubFolders(TMySQLClient* conn, int accountFolderId);

// --- Permission rows -----------------------------------------------------------------------------------

// Inserts a PermessiCartelle row with a new ID from LastID_PermessiCartelle; returns that ID.
int InsertFolderPermission(TMySQLClient* conn, int userId, int folderId, const TFolderRightLetters& rights);
// The same row with an ID drawn beforehand (inside a transaction).
void InsertFolderPermissionRow(TMySQLClient* conn, int id, int userId, int folderId,
                               const TFolderRightLetters& rights);
// Inserts one PermessiAccount row below the folder row `folderRowId`.
void InsertAccountPermission(TMySQLClient* conn, int folderRowId, char accountKind, int accountId,
                             const TAccountRightLetters& flags);
// Copies every PermessiAccount row of one folder row to another (kind, account and flags).
void CopyAccountPermissions(TMySQLClient* conn, int IDPermessiCartelleFrom, int IDPermessiCartelleTo);

// --- Names -------------------------------------------------------------------------------------------

inline constexpr std::size_t MaxFolderNameLength = 200;

// Checks a typed folder name. On success returns an empty text and puts the trimmed name in
// `name`; otherwise returns the message for the user. "\" separates the parts of folder paths,
// so a name may not contain it.
[[nodiscard]] AnsiString CheckFolderName(std::string_view typed, AnsiString& name);

// --- Creating and changing folders ---------------------------------------------------------------------

// The options of the kind group, in their order.
enum class TFolderKindOption { User = 0, Account = 1, Virtual = 2 };

struct TNewFolder {
    AnsiString Nome;                // as CheckFolderName gives it
    int IDParent = 0;               // 0 or less: a top-level folder
    TFolderKindOption Kind = TFolderKindOption::User;
    bool InheritPermissions = false;    // copy every row of the parent (only with a parent)
};

// Creates the folder and returns its ID: with an account folder its four standard sub-folders;
// with a parent and InheritPermissions a copy of each PermessiCartelle row of the parent (every
// user) with its PermessiAccount rows; otherwise, for a restricted creator, one row granting him
// every right. The folder ID, the sub-folder IDs and the permission IDs are drawn in that order,
// then everything is written in one transaction. A parent that is gone raises EOrvanto
// ("Cartella eliminata da un altro utente.") and writes nothing. A bad name raises EOrvanto.
int CreateFolder(TMySQLClient* conn, const TNewFolder& folder, const TFolderViewer& creator);

// Writes the folder's new name (checked by CheckFolderName, else EOrvanto).
void RenameFolder(TMySQLClient* conn, int folderId, std::string_view name);

// Turns a user folder into an account folder with the new name and adds its four standard
// sub-folders, in one transaction. A folder that is gone, or is no longer a user folder, raises
// EOrvanto and changes nothing.
void ConvertToAccountFolder(TMySQLClient* conn, int folderId, std::string_view name);

// --- What the editor shows ----------------------------------------------------------------------------

enum class TFolderEditMode { New, Edit };

struct TFolderEditorView {
    bool Found = true;              // edit mode: false when the folder is gone
    AnsiString Nome;                // edit mode: the stored name
    char Tipo = FolderKindUser;     // edit mode: the stored kind
    int KindIndex = 0;              // the option shown; -1 none
    bool KindVisible = true;
    bool KindEnabled = true;
    bool AccountOptionEnabled = true;
    bool VirtualOptionEnabled = true;
    AnsiString ParentText;          // new mode with a parent: "Nuova sottocartella di "..."", else empty
    bool InheritVisible = false;    // new mode with a parent
};

// Edit mode: the folder's name and kind. The kind group is hidden for the standard sub-folders;
// only the administrator may turn a user folder that holds no message into an account folder, so
// only for him is the group enabled then (with the virtual option off).
[[nodiscard]] TFolderEditorView DescribeFolderEdit(TMySQLClient* conn, int folderId, bool isAdmin);
// New mode: the parent's label and the inheritance box when there is a parent; only the
// administrator may choose an account folder.
[[nodiscard]] TFolderEditorView DescribeNewFolder(TMySQLClient* conn, int parentId, bool isAdmin);
