#pragma once

// Folder trees on QTreeWidget: nodes that own their TDataNode, filled from the database level by
// level (deeper levels when a node is expanded), and the routines that read folders and rights
// back from a tree.

#include "FolderTree.h"

#include <QIcon>
#include <QTreeWidgetItem>

#include <memory>

class QTreeWidget;
class TMySQLClient;

// A tree node with the data it owns; the data goes with the node.
class TDataNodeItem : public QTreeWidgetItem {
public:
    static constexpr int ItemType = QTreeWidgetItem::UserType + 1;
    explicit TDataNodeItem(std::unique_ptr<TDataNode> data = {})
        : QTreeWidgetItem(ItemType), Data(std::move(data)) {}

    std::unique_ptr<TDataNode> Data;
};

// The node's data; null for a node without any.
[[nodiscard]] TDataNode* NodeData(const QTreeWidgetItem* node);

// Adds a node under `parent` (at the top level when null) with its text, images and data.
TDataNodeItem* AddDataNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text, TNodeImages images,
                           std::unique_ptr<TDataNode> data);

// What the image indexes of a tree say. A folder tree shows the folder kinds (0/1 folder, 2/3
// inbox, 4/5 outbox, 6/7 sent, 8/9 trash, 10/11 virtual folder or case). The windows that edit
// rights reuse the indexes for what a node grants: 0 access, 2 private to this user, 8 no access
// (1, 3, 9: the same, part of a multiple selection); the user editor's folder choice uses 0 for
// the chosen folder and 8 for the others. The indexes stay; only the pictures follow the meaning.
enum class TTreeImages { FolderKinds, Rights, Choice };
// Sets what the indexes of `tree` mean and redraws the icons of its nodes.
void SetTreeImages(QTreeWidget* tree, TTreeImages meaning);
[[nodiscard]] TTreeImages TreeImages(const QTreeWidget* tree);

// The node's image indexes (0..11): the icon shown normally and the one shown while selected.
void SetNodeImages(QTreeWidgetItem* node, TNodeImages images);
[[nodiscard]] TNodeImages NodeImages(const QTreeWidgetItem* node);
[[nodiscard]] QIcon FolderTreeIcon(TNodeImages images, TTreeImages meaning = TTreeImages::FolderKinds);

// Frees the node's data; nothing for a node without data.
void FreeTreeNodeData(QTreeWidgetItem* node);
// Deletes every descendant of `node` with its data; with none, every node of the tree.
void ClearTreeNodes(QTreeWidget* tree, QTreeWidgetItem* node);

// What FillFolderTree fills and selects.
struct TFolderTreeFill {
    int SelectID = -1;              // folder to select; -1 for none
    bool SelectCaseNode = false;    // select the case-file node instead
    AnsiString CaseArchive{};       // both non-empty add the case-file node at the end
    AnsiString CaseID{};
    bool ShowVirtual = false;
    bool WholeTree = false;         // every level at once instead of one
};

// Replaces the children of `node` (the whole top level when null) with the folders below it that
// the current user may see. Without WholeTree only one level is filled, plus, at the top level, the
// path down to SelectID; the tree view fills a node's children when the node is expanded. Selects
// SelectID's node (else the first node) or the case node; that selection fires the tree's change
// signal, nothing else does.
void FillFolderTree(TMySQLClient* conn, QTreeWidget* tree, QTreeWidgetItem* node, const TFolderTreeFill& fill);

// "a\b\c": the trimmed texts of the folder's node and its ancestors, root first; empty when no node
// of the tree shows the folder.
[[nodiscard]] AnsiString GetFolderPathFromTree(QTreeWidget* tree, int folderId);
// The folder ID of the nearest account folder at or above the current node; -1 when none.
[[nodiscard]] int GetSelectedAccountFolder(QTreeWidget* tree);
// The current user's record for the outbox of GetSelectedAccountFolder; false when there is no
// account folder, no outbox (the user is told) or no row for the user.
bool LeggiPermessiInUscita(TMySQLClient* conn, QTreeWidget* tree, TArPermessiCartelleEle& out);
