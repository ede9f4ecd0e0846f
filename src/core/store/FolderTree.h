#pragma once

// The folder tree as every tree view of the program shows it, without widgets: the data each node
// carries, the icons of the folder kinds, the folders of one level as a user may see them, and the
// small folder routines built on the Cartelle table (sub-folder lists, shortened paths).

#include "Errors.h"
#include "Permissions.h"
#include "VLArrays.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;

// The data of one node of a folder tree (address-book trees use it too), owned by the node.
struct TDataNode {
    std::int32_t Tipo = 0;          // the kind letter ('P' on the case-file node)
    std::int32_t ID = 0;            // folder ID; 0 on the case-file node
    std::int32_t IDParent = 0;      // the parent folder's ID, 0 at the top level
    std::int32_t RefData = 0;       // not used by folder trees
    // The current user's record for the folder, kept only while folder permissions are in force.
    std::optional<TArPermessiCartelleEle> Permessi;
    AnsiString Testo1;              // case-file node: archive ID
    AnsiString Testo2;              // case-file node: case ID
    AnsiString Testo3;
    AnsiString Testo4;
};

// Kind letters of Cartelle.Tipo and of the tree nodes.
inline constexpr char FolderKindUser = ' ';
inline constexpr char FolderKindAccount = 'C';
inline constexpr char FolderKindInbox = 'I';
inline constexpr char FolderKindOutbox = 'O';
inline constexpr char FolderKindSent = 'S';
inline constexpr char FolderKindTrash = 'T';
inline constexpr char FolderKindVirtual = 'V';
inline constexpr char NodeKindCase = 'P';

// Image indexes of a node in the tree's image list (0..11), shown normally and when selected.
struct TNodeImages {
    int image = 0;
    int selected = 1;
};
[[nodiscard]] TNodeImages FolderImages(char kind);

// Who looks at the tree: a restricted user sees only the folders that have a row for him.
struct TFolderViewer {
    AnsiString UserID;
    bool Restricted = false;
    // The current user (CurrUserID, CurrUserHasPermRows).
    [[nodiscard]] static TFolderViewer current();
};

// One folder of a level as its node shows it.
struct TFolderLevelEntry {
    AnsiString Text;            // " " + Nome + " "
    TNodeImages Images;
    TDataNode Data;             // Tipo, ID, IDParent and, for a restricted viewer, the record
    bool HasExpandButton = false;
};

// The children of `parentId` (0: the top level) by Ordine, Nome, leaving out the folders the viewer
// may not see and, unless `showVirtual`, virtual folders. A virtual folder never gets an expand
// button; another gets one with `wholeTree`, else only when it has a sub-folder in the database.
[[nodiscard]] std::vector<TFolderLevelEntry> LoadFolderLevel(TMySQLClient* conn, int parentId,
                                                             const TFolderViewer& viewer, bool showVirtual,
                                                             bool wholeTree);

// The ancestors of a folder, the top-level one first, the folder itself not included. The walk
// stops at a parent of 0, at a missing folder and at a folder met twice (a loop of parents).
[[nodiscard]] TVLArrayInteger FolderAncestors(TMySQLClient* conn, int folderId);

// Appends the IDs of every folder below `folderId`: its children by ID, then each child's own list
// built the same way. A folder met twice (a loop of parents) ends that branch.
void GetSubFolderIDs(TMySQLClient* conn, int folderId, TVLArrayInteger& ids);
// Appends the IDs of every folder below `folderId` in tree order: each child (by Ordine, Nome)
// followed at once by its own descendants. A folder met twice ends that branch.
void GetSubFolderIDsInOrder(TMySQLClient* conn, int folderId, TVLArrayInteger& ids);

// A folder path ("a\b\c") short enough for a label: unchanged up to 40 characters; else the first
// part, "\...\" and the last part, or "...\" and the last part when it has at most two parts.
[[nodiscard]] AnsiString ShortenPath(std::string_view path);
