#include "FormMainTreeDrop.h"

#include "AppExceptionHandler.h"
#include "FolderTree.h"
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

// Hands the drag events of the tree's viewport to the drop's handlers. Qt's own handling of
// drops on an item view (its auto-expansion and auto-scrolling among them) never sees them.
class TTreeDropFilter : public QObject {
public:
    TTreeDropFilter(TFolderTreeDrop& form, QObject* list, QObject* parent)
        : QObject(parent), m_form(form), m_list(list)
    {
    }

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
            const bool fromList = drag->source() == m_list;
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
    TFolderTreeDrop& m_form;
    QObject* m_list;
};

} // namespace

TFolderTreeDrop::TFolderTreeDrop(IFolderDropHost& host, QTreeWidget* tree, QObject* list, QObject* parent)
    : QObject(parent), m_host(host), m_tree(tree), m_list(list)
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
    m_tree->setAutoExpandDelay(-1);
    m_tree->setAutoScroll(false);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->setAcceptDrops(true);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->viewport()->installEventFilter(new TTreeDropFilter(*this, m_list, this));
}

bool TFolderTreeDrop::treeCartelleDragOver(QObject* Source, int X, int Y)
{
    m_dropFolderID = 0;
    // The folder that would take the drop shows it.
    const auto mark =
        qScopeGuard([&] { MarkDropTarget(m_tree, m_dropFolderID ? m_tree->itemAt(X, Y) : nullptr); });
    if (Source != m_list || m_tree->topLevelItemCount() == 0)
        return false;

    // Near the top or bottom edge the tree scrolls; a timer already running keeps its pace.
    const int height = m_tree->viewport()->height();
    if (Y <= 9 || Y >= height - 10) {
        m_scrollDown = Y > 9;
        if (!TimerScrollTree->isActive())
            TimerScrollTree->start();
    } else {
        TimerScrollTree->stop();
    }

    // Resting on one node opens it; moving to another starts the wait again.
    QTreeWidgetItem* node = m_tree->itemAt(X, Y);
    if (!TimerTreeDragOpen->isActive()) {
        m_dragOpenNode = QPersistentModelIndex();
        if (node) {
            m_dragOpenNode = QPersistentModelIndex(m_tree->indexFromItem(node));
            TimerTreeDragOpen->start();
        }
    } else if (!node || m_tree->indexFromItem(node) != QModelIndex(m_dragOpenNode)) {
        TimerTreeDragOpen->stop();
        m_dragOpenNode = QPersistentModelIndex();
    }

    const TDataNode* target = NodeData(node);
    const TDataNode* source = m_host.DropSourceNode();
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

void TFolderTreeDrop::treeCartelleDragLeave()
{
    TimerTreeDragOpen->stop();
    TimerScrollTree->stop();
    m_dragOpenNode = QPersistentModelIndex();
    m_dropFolderID = 0;
    m_dropKindSeen = {};
    MarkDropTarget(m_tree, nullptr);
}

bool TFolderTreeDrop::treeCartelleDragDrop(QObject* Source, const QMimeData* data, int X, int Y)
{
    m_dropTaken = false;
    // The kind is read again: the folder may have changed while the drag went on.
    m_dropKindSeen = {};
    if (!data || !treeCartelleDragOver(Source, X, Y))
        return false;
    const std::vector<std::int32_t> dropped =
        orv::mainwin::DecodeDragIDs(data->data(QString::fromLatin1(orv::mainwin::MsgIDsMimeType)).toStdString());
    if (dropped.empty() || dropped != m_host.DropMsgIDs()) {
        m_dropFolderID = 0;
        return false;
    }
    m_dropTaken = true;
    return true;
}

void TFolderTreeDrop::TimerTreeDragOpenTimer()
{
    TimerTreeDragOpen->stop();
    QTreeWidgetItem* node = m_dragOpenNode.isValid() ? m_tree->itemFromIndex(m_dragOpenNode) : nullptr;
    if (node && !node->isExpanded() &&
        (node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator))
        m_tree->expandItem(node);
}

void TFolderTreeDrop::TimerScrollTreeTimer()
{
    m_tree->verticalScrollBar()->triggerAction(m_scrollDown ? QAbstractSlider::SliderSingleStepAdd
                                                                  : QAbstractSlider::SliderSingleStepSub);
}

void TFolderTreeDrop::grListMsgEndDrag()
{
    TimerTreeDragOpen->stop();
    TimerScrollTree->stop();
    m_dragOpenNode = QPersistentModelIndex();
    m_dropKindSeen = {};
    MarkDropTarget(m_tree, nullptr);
    const std::int32_t dropFolder = std::exchange(m_dropFolderID, 0);
    if (std::exchange(m_dropTaken, false) && dropFolder > 0)
        emit dropped(dropFolder);
}
