#pragma once

// Dragging contacts from the address-book window's grid onto a node of its book tree. It owns the
// drag's state: the pending press on the grid, the node a drop would go to (shown marked), the node
// that opens while a drag rests on it (with its timer) and the scrolling near the tree's edges
// (with its timer). It asks the window through IBookDropHost; a drop taken ends in the window's
// move command, which takes the drop node with TakeDropTarget.

#include <QObject>
#include <QPoint>

class QMouseEvent;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TBXVLStringGrid;

// What the drag asks of the window it sits in.
class IBookDropHost {
public:
    // Whether contacts may be moved now (the move command is enabled).
    [[nodiscard]] virtual bool CanMoveContacts() const = 0;
    // Moves the dragged contacts to the drop node (the move command with its dialog).
    virtual void MoveDroppedContacts() = 0;

protected:
    ~IBookDropHost() = default;
};

class TBookTreeDrop : public QObject {
    Q_OBJECT
public:
    // `tree` takes the contacts dragged from `grid`.
    TBookTreeDrop(IBookDropHost& host, QTreeWidget* tree, TBXVLStringGrid* grid, QObject* parent);

    // While a drag rests on a node the node opens; near the top or bottom edge the tree scrolls.
    QTimer* TimerTreeDragOpen = nullptr;
    QTimer* TimerScrollTree = nullptr;
    // The accepted drop node, the node the open timer expands, the scroll direction, and a row
    // selection that keeps the next mouse press from starting a drag.
    QTreeWidgetItem* DropTarget = nullptr;
    QTreeWidgetItem* DragOpenNode = nullptr;
    bool ScrollDown = false;
    bool RowSelectedNow = false;

    // A press on the grid that may start a drag.
    void grContattiMouseDown(QMouseEvent* event);
    // A drag from `source` is over `pos` of the tree's viewport: `accept` when a drop there would
    // be taken.
    void TreeRubricheDragOver(const QPoint& pos, const QObject* source, bool& accept);
    // The drag from the grid ended; after a drop that was taken the contacts move.
    void grContattiEndDrag(bool dropped);
    void TimerTreeDragOpenTimer();
    void TimerScrollTreeTimer();

    // A row was chosen in the grid: the press that may follow belongs to the same gesture.
    void RowChosen();
    // The drop node, forgotten once taken; null when none.
    QTreeWidgetItem* TakeDropTarget();
    // Forgets drag nodes inside `node`'s subtree (the whole tree when null) before it is rebuilt.
    void forgetDragNodes(QTreeWidgetItem* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startContactDrag();

    IBookDropHost& m_host;
    QTreeWidget* m_tree;
    TBXVLStringGrid* m_grid;
    QObject* m_treeViewport;
    QObject* m_gridViewport;
    QPoint m_dragStart;
    bool m_dragPending = false;
    bool m_dropped = false;
};
