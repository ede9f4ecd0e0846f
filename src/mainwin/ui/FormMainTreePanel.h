#pragma once

// The folder tree of the main window (the left panel, object name "pnTree"): the tree, its
// loading and refilling, the selection and the folder commands it allows, the "&Cartelle" menu
// and the tree's own menu (new folder, sub-folder, edit, delete, delete a sub-tree, properties,
// empty the trash, refresh, search, virus scan), the Delete key in the tree, and the drop of
// messages onto a folder. It owns the tree's items and those menus; what it needs of the window
// comes through IMainCommandHost and the window's public controls.

#include "FormMainTreeDrop.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class IMainCommandHost;
class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TFrmMain;
struct TDataNode;

class TFolderTreePanel : public QWidget, private IFolderDropHost {
    Q_OBJECT
public:
    TFolderTreePanel(TFrmMain& form, IMainCommandHost& host, QWidget* parent);

    // Controls (object names as given).
    QTreeWidget* treeCartelle = nullptr;
    QMenu* mnCartelle = nullptr;
    QMenu* PopupMenuTree = nullptr;
    // "&Scansione e-mail con anti-virus" of "&Strumenti".
    QAction* mnvcToolsScanVirus = nullptr;
    // Dragging messages from the list onto a folder; a drop taken opens the move dialog on it.
    TFolderTreeDrop* TreeDrop = nullptr;

    // Builds "&Cartelle" into the window's menu bar, the tree's menu, the scan item of
    // "&Strumenti" and the drop from the list (once the window's menus and list exist).
    void BuildMenus();

    // The node selected; null when there is none.
    [[nodiscard]] const TDataNode* SelectedNode() const;
    // A node became the selection: checks that its folder still exists, sets the folder commands
    // and lists its messages.
    void treeCartelleChange(QTreeWidgetItem* Node);
    // Refills the whole top level (with the start case and virtual folders), selecting `selectID`
    // or the case node; lists nothing when the tree is then empty.
    void refillTopLevel(int selectID, bool selectCaseNode);
    // Refills the children of `parent` (the top level when null), selecting `selectID`.
    void refillChildren(QTreeWidgetItem* parent, int selectID);

    void mnCartelleClick();
    // The tree menu opens on `clicked` (right click selects it first).
    void PopupMenuTreePopup(QTreeWidgetItem* clicked);
    enum class TFolderEditing { NewFolder, NewSubFolder, Edit };
    void EditingCartelleClick(TFolderEditing what);
    void popmnTreeEliminaClick();
    void mnvcCartelleDeleteSubTreeClick();
    void popmnTreePropertiesClick();
    void mnvcCartelleSvuotaCestinoClick();
    void mnvcCartelleAggiornaClick();
    // A key pressed in the tree; true when it was used (Delete deletes the listed messages).
    bool treeCartelleKeyDown(int key);
    // The scan window on the selected folder (-1 without one), over every folder from "&Strumenti".
    void mnvcToolsScanVirusClick(bool allFolders);

private:
    // What the drop asks of the tree.
    [[nodiscard]] const TDataNode* DropSourceNode() const override;
    [[nodiscard]] std::vector<std::int32_t> DropMsgIDs() override;

    TFrmMain& m_form;
    IMainCommandHost& m_host;
};
