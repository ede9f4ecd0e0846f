#pragma once

// Dropping messages from the main window's list onto a folder of the tree. It owns the drag's
// state: the folder a drop would go to, the folder that opens while a drag rests on it (with its
// timer), the scrolling near the tree's edges (with its timer) and the stored kind of the folder
// under the drag. It asks the window through IFolderDropHost and says a taken drop with `dropped`.

#include <QObject>
#include <QPersistentModelIndex>

#include <cstdint>
#include <optional>
#include <vector>

class QMimeData;
class QTimer;
class QTreeWidget;
struct TDataNode;

// What the drop asks of the window it sits in.
class IFolderDropHost {
public:
    // The node whose list is shown (the drag's source folder); null when none.
    [[nodiscard]] virtual const TDataNode* DropSourceNode() const = 0;
    // The messages the move will act on: the selected rows' (the current row's when none).
    [[nodiscard]] virtual std::vector<std::int32_t> DropMsgIDs() = 0;

protected:
    ~IFolderDropHost() = default;
};

class TFolderTreeDrop : public QObject {
    Q_OBJECT
public:
    // `tree` takes drops that come from `list`.
    TFolderTreeDrop(IFolderDropHost& host, QTreeWidget* tree, QObject* list, QObject* parent);

    // While a drag rests on a folder the folder opens; near the top or bottom edge the tree scrolls.
    QTimer* TimerTreeDragOpen = nullptr;
    QTimer* TimerScrollTree = nullptr;
    // A drag from `Source` is over (X, Y) of the tree's viewport: true when a drop there would be
    // taken (only the window's message list drags onto a folder that takes messages).
    bool treeCartelleDragOver(QObject* Source, int X, int Y);
    // The drag left the tree: no scrolling, no opening, no drop folder.
    void treeCartelleDragLeave();
    // A drop at (X, Y) carrying `data`: taken when the drag over that place is and the data names
    // exactly the messages the move will act on (the list may have changed during the drag).
    bool treeCartelleDragDrop(QObject* Source, const QMimeData* data, int X, int Y);
    void TimerTreeDragOpenTimer();
    void TimerScrollTreeTimer();
    // The drag from the list ended: after a drop that was taken, `dropped` names the drop folder.
    void grListMsgEndDrag();

signals:
    // A drop was taken on folder `folderID`: the move dialog is to open on it.
    void dropped(std::int32_t folderID);

private:
    IFolderDropHost& m_host;
    QTreeWidget* m_tree;
    QObject* m_list;
    std::int32_t m_dropFolderID = 0;
    QPersistentModelIndex m_dragOpenNode;
    bool m_scrollDown = false;
    bool m_dropTaken = false;
    struct TDropKindSeen {
        std::int32_t Folder = 0;
        std::optional<char> Kind;
    } m_dropKindSeen;
};
