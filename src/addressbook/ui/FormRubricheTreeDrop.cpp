/*
 * Moves contacts by drag and drop from the grid to the book tree, driven by one event filter on
 * the two viewports. A left press on a grid row arms a drag, and a move far enough from that press
 * starts it. While the blocking drag runs, moves over the tree keep choosing and marking a drop
 * node, and two timers open and scroll the tree. The drop itself only records that it was taken;
 * the contacts move after the drag call has returned, while the drop node is still held for the
 * move command to take.
 */
#include "FormRubricheTreeDrop.h"

#include "AppExceptionHandler.h"
#include "BXVLStringGrid.h"
#include "FolderTreeView.h"
#include "ListViewItems.h"
#include "RubricaModifiche.h"
#include "RubricheComandi.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace {

// What a drag of contacts carries: only the window's grid is ever its source.
const QString contattiMime = QStringLiteral("application/x-orvanto-contatti");

// The edge zones of the tree that scroll it while contacts are dragged over them.
constexpr int scrollZoneTop = 9;
constexpr int scrollZoneBottom = 10;

// A node of the drag as the drop rules read it: kind, ID and the ID of the stored book above it.
TNodoDrop dropNodeOf(QTreeWidgetItem* node)
{
    // A node without data yields the default TNodoDrop, so the drop rules still get a defined
    // value.
    TNodoDrop out;
    const TDataNode* data = NodeData(node);
    if (!data)
        return out;
    out.Kind = data->Tipo;
    out.ID = data->ID;
    // The climb starts at the node itself, so a stored book is its own book. It ends at an
    // external book, leaving IDRubrica at its default.
    for (QTreeWidgetItem* n = node; n; n = n->parent()) {
        const TDataNode* up = NodeData(n);
        if (up && up->Tipo == NodoRubrica::Rubrica) {
            out.IDRubrica = up->ID;
            break;
        }
        if (up && up->Tipo == NodoRubrica::RubricaEsterna)
            break;
    }
    return out;
}

// A node counts as lying within itself, and a null node lies within nothing. Callers that want
// only what is below the root must exclude the root themselves.
bool liesWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* root)
{
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        if (n == root)
            return true;
    return false;
}

} // namespace

TBookTreeDrop::TBookTreeDrop(IBookDropHost& host, QTreeWidget* tree, TBXVLStringGrid* grid, QObject* parent)
    : QObject(parent), m_host(host), m_tree(tree), m_grid(grid), m_treeViewport(tree->viewport()),
      m_gridViewport(grid->viewport())
{
    TimerTreeDragOpen = new QTimer(this);
    TimerTreeDragOpen->setObjectName(QStringLiteral("TimerTreeDragOpen"));
    // This timer is stopped by its own handler and so fires once per start, while the scroll timer
    // repeats every 300 ms until something stops it.
    TimerTreeDragOpen->setInterval(2000);
    TimerScrollTree = new QTimer(this);
    TimerScrollTree->setObjectName(QStringLiteral("TimerScrollTree"));
    TimerScrollTree->setInterval(300);
    connect(TimerTreeDragOpen, &QTimer::timeout, this, &TBookTreeDrop::TimerTreeDragOpenTimer);
    connect(TimerScrollTree, &QTimer::timeout, this, &TBookTreeDrop::TimerScrollTreeTimer);

    // Our own timers open and scroll the tree during a drag, not the view's.
    m_tree->setAutoExpandDelay(-1);
    m_tree->setAutoScroll(false);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    // Mouse and drag events of an item view arrive at its viewport, not at the view, so the
    // filters go there.
    m_treeViewport->installEventFilter(this);
    m_gridViewport->installEventFilter(this);
}

void TBookTreeDrop::RowChosen()
{
    m_dragPending = false;
    RowSelectedNow = true;
    // The zero timer fires once control is back in the event loop. A press that comes later, as a
    // gesture of its own, can therefore start a drag again.
    QTimer::singleShot(0, this, [this] { RowSelectedNow = false; });
}

QTreeWidgetItem* TBookTreeDrop::TakeDropTarget()
{
    return std::exchange(DropTarget, nullptr);
}

void TBookTreeDrop::forgetDragNodes(QTreeWidgetItem* node)
{
    // `node` itself stays; only what lies below it is rebuilt.
    if (!node || (DropTarget != node && liesWithin(DropTarget, node)))
        DropTarget = nullptr;
    if (!node || (DragOpenNode != node && liesWithin(DragOpenNode, node)))
        DragOpenNode = nullptr;
}

// Only arms the drag; the filter still passes the press on, so the grid handles it as usual. Any
// earlier pending press is dropped first, whichever test ends the method.
void TBookTreeDrop::grContattiMouseDown(QMouseEvent* event)
{
    m_dragPending = false;
    if (RowSelectedNow) {
        RowSelectedNow = false;
        return;
    }
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ControlModifier) ||
        !m_host.CanMoveContacts() || m_grid->RecordCount() == 0)
        return;
    const QModelIndex at = m_grid->indexAt(event->position().toPoint());
    if (!at.isValid() || at.column() < 1)
        return;
    m_dragStart = event->position().toPoint();
    m_dragPending = true;
}

// Runs the whole drag: exec returns only after the drop or the cancel, and meanwhile the event
// filter sets DropTarget and m_dropped. Both must be reset before exec, or a cancelled drag could
// end with the result of the one before.
void TBookTreeDrop::startContactDrag()
{
    m_dragPending = false;
    DropTarget = nullptr;
    DragOpenNode = nullptr;
    m_dropped = false;
    auto* drag = new QDrag(m_grid);
    auto* data = new QMimeData;
    // The data is empty on purpose: the format name alone marks the drag, and DragEnter checks for
    // it.
    data->setData(contattiMime, QByteArray());
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
    grContattiEndDrag(m_dropped);
}

void TBookTreeDrop::TreeRubricheDragOver(const QPoint& pos, const QObject* source, bool& accept)
{
    accept = false;
    if (source != m_grid || m_tree->topLevelItemCount() == 0) {
        DropTarget = nullptr;
        MarkDropTarget(m_tree, nullptr);
        return;
    }
    const int height = m_tree->viewport()->height();
    // With a viewport 200 pixels high, y from 0 to 8 scrolls up and y from 191 on scrolls down.
    // The timer is started only when idle, since restarting it on each move would keep putting off
    // its next tick.
    if (pos.y() < scrollZoneTop || pos.y() > height - scrollZoneBottom) {
        ScrollDown = pos.y() > height - scrollZoneBottom;
        if (!TimerScrollTree->isActive())
            TimerScrollTree->start();
    } else {
        TimerScrollTree->stop();
    }
    QTreeWidgetItem* node = m_tree->itemAt(pos);
    // The two seconds count from the moment the pointer reaches a node: moves within the same node
    // leave the timer running, and another node restarts it.
    if (node != DragOpenNode) {
        DragOpenNode = node;
        if (node)
            TimerTreeDragOpen->start();
        else
            TimerTreeDragOpen->stop();
    }
    // The rows that move are those dragged: a selection that leaves out the current row goes.
    if (m_grid->GetSelectedCount() > 0 && !m_grid->IsRowSelected(m_grid->Row()))
        m_grid->ClearSelection();
    // The tree's current node stands for where the contacts come from, the node under the pointer
    // for where they would go.
    accept = node && AccettaDrop(dropNodeOf(m_tree->currentItem()), dropNodeOf(node));
    DropTarget = accept ? node : nullptr;
    MarkDropTarget(m_tree, DropTarget);
}

// Timers and mark are cleared before the move command runs, so neither stays active behind its
// dialog. DropTarget must survive until then because the command fetches it through
// TakeDropTarget; the last line clears it when no move took it.
void TBookTreeDrop::grContattiEndDrag(bool dropped)
{
    TimerTreeDragOpen->stop();
    TimerScrollTree->stop();
    DragOpenNode = nullptr;
    MarkDropTarget(m_tree, nullptr);
    if (dropped && DropTarget)
        m_host.MoveDroppedContacts();
    DropTarget = nullptr;
}

void TBookTreeDrop::TimerTreeDragOpenTimer()
{
    // DragOpenNode is kept, so a node that was opened is not timed again until the pointer has
    // been on something else.
    TimerTreeDragOpen->stop();
    if (DragOpenNode && DragOpenNode->childCount() > 0 && !DragOpenNode->isExpanded())
        m_tree->expandItem(DragOpenNode);
}

void TBookTreeDrop::TimerScrollTreeTimer()
{
    m_tree->verticalScrollBar()->triggerAction(ScrollDown ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
}

bool TBookTreeDrop::eventFilter(QObject* watched, QEvent* event)
{
    // The viewports are told apart by address only: the part outlives the tree and the grid while
    // the window takes its widgets down, and they may still receive events then.
    const QEvent::Type type = event->type();
    if (watched == m_gridViewport) {
        if (type == QEvent::MouseButtonPress) {
            grContattiMouseDown(static_cast<QMouseEvent*>(event));
        } else if (type == QEvent::MouseMove && m_dragPending) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // A release may have gone to another widget, so a move without the left button cancels
            // the pending press. Otherwise the path is measured as horizontal plus vertical
            // distance: with a start distance of 10, going from (50,40) to (54,45) gives 9 and
            // waits, while (55,45) gives 10 and starts the drag.
            if (!(move->buttons() & Qt::LeftButton)) {
                m_dragPending = false;
            } else if ((move->position().toPoint() - m_dragStart).manhattanLength() >=
                       QApplication::startDragDistance()) {
                // This call lasts until the drag is over, so the move command also runs inside the
                // guard. The mouse move is then swallowed and the grid does not act on it.
                orv::ui::runGuarded([this] {
                    startContactDrag();
                    return true;
                });
                return true;
            }
        } else if (type == QEvent::MouseButtonRelease) {
            m_dragPending = false;
        }
        return false;
    }
    if (watched != m_treeViewport)
        return QObject::eventFilter(watched, event);
    switch (type) {
    // Qt sends the later move and drop events only to a widget that accepted the enter, so
    // acceptance here depends on the source alone and the node is judged on each move.
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Only contacts of the window's grid: other programs' drops are never taken.
        if (e->source() == m_grid && e->mimeData()->hasFormat(contattiMime))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        bool accept = false;
        TreeRubricheDragOver(e->position().toPoint(), e->source(), accept);
        if (accept) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        TimerScrollTree->stop();
        TimerTreeDragOpen->stop();
        DropTarget = nullptr;
        MarkDropTarget(m_tree, nullptr);
        return true;
    // The node accepted by the last drag move decides, not the position of this event. The move is
    // left to grContattiEndDrag, so its dialog does not open inside the drag's own event handling.
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        m_dropped = e->source() == m_grid && DropTarget;
        if (m_dropped) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
