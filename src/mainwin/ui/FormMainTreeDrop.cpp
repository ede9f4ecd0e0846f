// Dragging messages from the main window's list onto a folder of the tree: which folder takes a
// drop, the folder that opens while a drag rests on it, the scrolling near the tree's edges, and the
// move that a drop starts.

#include "FormMain.h"

#include "AppExceptionHandler.h"
#include "BXVLStringGrid.h"
#include "FolderTreeRules.h"
#include "FolderTreeView.h"
#include "ListViewItems.h"
#include "MsgListModel.h"
#include "MsgListRules.h"
#include "MySqlLayer.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace {

// Hands the drag events of the tree's viewport to the window's handlers. Qt's own handling of
// drops on an item view (its auto-expansion and auto-scrolling among them) never sees them.
class TTreeDropFilter : public QObject {
public:
    TTreeDropFilter(TFrmMain& form, QObject* parent) : QObject(parent), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const QPoint at = drag->position().toPoint();
            bool taken = false;
            orv::ui::runGuarded([&] {
                taken = m_form.treeCartelleDragOver(drag->source(), at.x(), at.y());
                return true;
            });
            // Entering must be accepted for the moves to come from this window's list; each move
            // then offers the drop or not at its place.
            const bool fromList = drag->source() == m_form.grListMsg;
            if (taken || (event->type() == QEvent::DragEnter && fromList)) {
                drag->setDropAction(Qt::MoveAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            m_form.treeCartelleDragLeave();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QPoint at = drop->position().toPoint();
            bool taken = false;
            orv::ui::runGuarded([&] {
                taken = m_form.treeCartelleDragDrop(drop->source(), drop->mimeData(), at.x(), at.y());
                return true;
            });
            if (taken) {
                drop->setDropAction(Qt::MoveAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    TFrmMain& m_form;
};

} // namespace

void TFrmMain::buildTreeDrop()
{
    TimerTreeDragOpen = new QTimer(this);
    TimerTreeDragOpen->setObjectName(QStringLiteral("TimerTreeDragOpen"));
    TimerTreeDragOpen->setInterval(2000);
    connect(TimerTreeDragOpen, &QTimer::timeout, this, orv::ui::guarded([this] { TimerTreeDragOpenTimer(); }));
    TimerScrollTree = new QTimer(this);
    TimerScrollTree->setObjectName(QStringLiteral("TimerScrollTree"));
    TimerScrollTree->setInterval(300);
    connect(TimerScrollTree, &QTimer::timeout, this, orv::ui::guarded([this] { TimerScrollTreeTimer(); }));

    // The tree opens and scrolls by the timers above, never by Qt's own rules.
    treeCartelle->setAutoExpandDelay(-1);
    treeCartelle->setAutoScroll(false);
    treeCartelle->setDragDropMode(QAbstractItemView::NoDragDrop);
    treeCartelle->setAcceptDrops(true);
    treeCartelle->viewport()->setAcceptDrops(true);
    treeCartelle->viewport()->installEventFilter(new TTreeDropFilter(*this, this));
}

void TFrmMain::listDragTakesCurrentRow()
{
    if (grListMsg->GetSelectedCount() > 1 && !grListMsg->IsRowSelected(grListMsg->Row()))
        grListMsg->ClearSelection();
}

bool TFrmMain::treeCartelleDragOver(QObject* Source, int X, int Y)
{
    m_dropFolderID = 0;
    // The folder that would take the drop shows it.
    const auto mark = qScopeGuard(
        [&] { MarkDropTarget(treeCartelle, m_dropFolderID ? treeCartelle->itemAt(X, Y) : nullptr); });
    if (Source != grListMsg || treeCartelle->topLevelItemCount() == 0)
        return false;

    // Near the top or bottom edge the tree scrolls; a timer already running keeps its pace.
    const int height = treeCartelle->viewport()->height();
    if (Y <= 9 || Y >= height - 10) {
        m_scrollDown = Y > 9;
        if (!TimerScrollTree->isActive())
            TimerScrollTree->start();
    } else {
        TimerScrollTree->stop();
    }

    // Resting on one node opens it; moving to another starts the wait again.
    QTreeWidgetItem* node = treeCartelle->itemAt(X, Y);
    if (!TimerTreeDragOpen->isActive()) {
        m_dragOpenNode = QPersistentModelIndex();
        if (node) {
            m_dragOpenNode = QPersistentModelIndex(treeCartelle->indexFromItem(node));
            TimerTreeDragOpen->start();
        }
    } else if (!node || treeCartelle->indexFromItem(node) != QModelIndex(m_dragOpenNode)) {
        TimerTreeDragOpen->stop();
        m_dragOpenNode = QPersistentModelIndex();
    }

    const TDataNode* target = NodeData(node);
    const TDataNode* source = selectedNode();
    if (!target || !source)
        return false;
    if (target->Tipo == NodeKindCase)
        return false;
    // The folder's kind as stored, read once per folder while the drag moves over it.
    if (m_dropKindSeen.Folder != target->ID) {
        TMySQLClient* conn = SharedMySQLClient();
        m_dropKindSeen = {target->ID, conn ? orv::mainwin::StoredFolderKind(conn, target->ID) : std::nullopt};
    }
    if (!m_dropKindSeen.Kind || !orv::mainwin::DropAccepted(source->ID, target->ID, *m_dropKindSeen.Kind))
        return false;
    m_dropFolderID = target->ID;
    return true;
}

void TFrmMain::treeCartelleDragLeave()
{
    TimerTreeDragOpen->stop();
    TimerScrollTree->stop();
    m_dragOpenNode = QPersistentModelIndex();
    m_dropFolderID = 0;
    m_dropKindSeen = {};
    MarkDropTarget(treeCartelle, nullptr);
}

bool TFrmMain::treeCartelleDragDrop(QObject* Source, const QMimeData* data, int X, int Y)
{
    m_dropTaken = false;
    // The kind is read again: the folder may have changed while the drag went on.
    m_dropKindSeen = {};
    if (!data || !treeCartelleDragOver(Source, X, Y))
        return false;
    const std::vector<std::int32_t> dropped =
        orv::mainwin::DecodeDragIDs(data->data(QString::fromLatin1(orv::mainwin::MsgIDsMimeType)).toStdString());
    if (dropped.empty() || dropped != RowsToMsgIDs(m_msgList, commandRows(*grListMsg))) {
        m_dropFolderID = 0;
        return false;
    }
    m_dropTaken = true;
    return true;
}

void TFrmMain::TimerTreeDragOpenTimer()
{
    TimerTreeDragOpen->stop();
    QTreeWidgetItem* node = m_dragOpenNode.isValid() ? treeCartelle->itemFromIndex(m_dragOpenNode) : nullptr;
    if (node && !node->isExpanded() &&
        (node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator))
        treeCartelle->expandItem(node);
}

void TFrmMain::TimerScrollTreeTimer()
{
    treeCartelle->verticalScrollBar()->triggerAction(m_scrollDown ? QAbstractSlider::SliderSingleStepAdd
                                                                  : QAbstractSlider::SliderSingleStepSub);
}

void TFrmMain::grListMsgEndDrag()
{
    TimerTreeDragOpen->stop();
    TimerScrollTree->stop();
    m_dragOpenNode = QPersistentModelIndex();
    m_dropKindSeen = {};
    MarkDropTarget(treeCartelle, nullptr);
    const std::int32_t dropFolder = std::exchange(m_dropFolderID, 0);
    if (std::exchange(m_dropTaken, false) && dropFolder > 0)
        moveCommand(orv::routing::TMoveMode::Move, dropFolder);
}
