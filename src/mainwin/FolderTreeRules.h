#pragma once

// The rules of the main window's folder tree that need no widgets: which folder commands a node
// allows, the questions asked before a folder is deleted, what a drop of messages may land on and
// the deletions themselves.

#include "MsgListRules.h"
#include "Permissions.h"

#include <cstdint>
#include <optional>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

// What the command states of the selected node depend on.
struct TFolderNodeInput {
    bool HasNode = false;          // a node with data is selected
    char Kind = ' ';               // its kind letter ('P' the case node)
    bool TopLevel = false;         // the node has no parent node
    bool IsAdmin = false;
    bool PermsInForce = false;     // the current user has folder permission rows
    // With permissions in force: the node's own record (for the account rights of imports), the
    // default e-mail account of the account folder above the node (0: none) and the user's record
    // of the folder (null: the user has no row for it).
    const TArPermessiCartelleEle* NodePerms = nullptr;
    std::int32_t DefaultAccount = 0;
    const TArPermessiCartelleEle* FolderRecord = nullptr;
    // The windows of the tree menu that this process has: the account list ("&Proprietà" of an
    // account folder), the routing rules of a folder ("&Proprietà" of the others), the search and
    // the virus scan. A missing one leaves its item disabled.
    bool AccountsWindow = true;
    bool FolderRulesWindow = true;
    bool SearchWindow = true;
    bool ScanWindow = true;
};

// The states of File "&Importa e-mail" and "Importa fax" and of the tree menu's items for the
// selected node. "Sv&uota cestino" is hidden unless the node is a trash the user may empty.
[[nodiscard]] std::vector<TItemState> FolderNodeCommandStates(const TFolderNodeInput& in);

// The items of the "&Cartelle" menu and their twins in the tree menu, in menu order; the twin is
// null for the items that have none.
struct TFolderMenuTwin {
    const char* MenuItem;
    const char* TreeItem;
};
[[nodiscard]] std::vector<TFolderMenuTwin> FolderMenuTwins();

// Whether a drop of messages from folder `source` onto folder `dropFolder` of kind `dropKind` is
// accepted: not on the source itself, an account folder, a virtual folder or the case node.
[[nodiscard]] bool DropAccepted(std::int32_t source, std::int32_t dropFolder, char dropKind) noexcept;
// The kind of folder `folderID` as stored now (another workstation may have changed or removed it
// since the tree was filled); nothing when the folder is gone. Says nothing to the user: a drag
// asks this at every move.
[[nodiscard]] std::optional<char> StoredFolderKind(TMySQLClient* conn, std::int32_t folderID);

// The questions asked before folder `folderID` and its direct sub-folders `subFolders` are deleted,
// in the order they are asked: the users' manual routing folders, then the routing rules, then the
// automatic replies, each first on the folder and then on each sub-folder, from the first row of
// each. A rule or reply whose account and folder are gone names no place and asks nothing.
[[nodiscard]] std::vector<AnsiString> FolderDeleteQuestions(TMySQLClient* conn, std::int32_t folderID,
                                                            const std::vector<std::int32_t>& subFolders);
// The direct sub-folders of the folder.
[[nodiscard]] std::vector<std::int32_t> DirectSubFolders(TMySQLClient* conn, std::int32_t folderID);
// What became of a folder deletion.
enum class TFolderDeletion {
    Deleted,
    Gone,      // another user deleted the folder meanwhile
    Changed,   // another user changed what the deletion was agreed on: nothing was deleted
};
// Deletes the direct sub-folders and then the folder in one step under table locks: a failure
// leaves them all. Nothing is deleted when another user changed what the deletion was agreed on:
// the folder is gone, its sub-folders are others than `subFolders` or have sub-folders of their
// own, or a message was filed in one of them.
[[nodiscard]] TFolderDeletion DeleteFolderAndSubFolders(TMySQLClient* conn, std::int32_t folderID,
                                                        const std::vector<std::int32_t>& subFolders);
// What the user is told when the deletion was refused as Changed.
inline constexpr const char* FolderChangedByOthers =
    "La cartella è stata modificata da un altro utente: l'eliminazione non è stata eseguita.";

// The first outbox below the folder (at any depth) that holds messages; nothing when none does.
// The server may be sending them, so a sub-tree holding one is not deleted.
[[nodiscard]] std::optional<std::int32_t> BusyOutboxBelow(TMySQLClient* conn, std::int32_t folderID);
// "Impossibile eliminare il sottoalbero: ..." naming the outbox's path.
[[nodiscard]] AnsiString BusyOutboxText(const AnsiString& outboxPath);

} // namespace orv::mainwin
