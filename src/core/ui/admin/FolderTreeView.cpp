#include "FolderTreeView.h"

#include "CaseText.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "SharedHelpers.h"
#include "qt/TextQt.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <array>
#include <set>

namespace {

constexpr int imageRole = Qt::UserRole + 1;
constexpr int selectedImageRole = Qt::UserRole + 2;

QPixmap imagePixmap(int index)
{
    static constexpr std::array<QStyle::StandardPixmap, 12> images{
        QStyle::SP_DirClosedIcon,      QStyle::SP_DirOpenIcon,          // folders
        QStyle::SP_ArrowDown,          QStyle::SP_ArrowDown,            // inbox
        QStyle::SP_ArrowUp,            QStyle::SP_ArrowUp,              // outbox
        QStyle::SP_DialogApplyButton,  QStyle::SP_DialogApplyButton,    // sent
        QStyle::SP_TrashIcon,          QStyle::SP_TrashIcon,            // trash
        QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogDetailedView}; // virtual, case
    const auto at = index >= 0 && index < static_cast<int>(images.size()) ? index : 0;
    return QApplication::style()->standardIcon(images[static_cast<std::size_t>(at)]).pixmap(16, 16);
}

class TreeFiller {
public:
    TreeFiller(TMySQLClient* conn, QTreeWidget* tree, const TFolderTreeFill& fill)
        : m_conn(conn), m_tree(tree), m_fill(fill), m_viewer(TFolderViewer::current()) {}

    // Adds the folders below `parentId` under `parent` (the top level when null).
    void fillLevel(QTreeWidgetItem* parent, int parentId)
    {
        for (auto& entry : LoadFolderLevel(m_conn, parentId, m_viewer, m_fill.ShowVirtual, m_fill.WholeTree)) {
            auto* item = AddDataNode(m_tree, parent, orv::text::fromWin1252(entry.Text), entry.Images,
                                     std::make_unique<TDataNode>(std::move(entry.Data)));
            item->setChildIndicatorPolicy(entry.HasExpandButton ? QTreeWidgetItem::ShowIndicator
                                                                : QTreeWidgetItem::DontShowIndicator);
        }
    }

    // Fills every level below `item`; a node left without children loses its expand button.
    void fillWhole(QTreeWidgetItem* item)
    {
        const TDataNode* data = NodeData(item);
        if (!data || data->Tipo == FolderKindVirtual || !m_met.insert(data->ID).second)
            return;
        fillLevel(item, data->ID);
        for (int i = 0; i < item->childCount(); ++i)
            fillWhole(item->child(i));
        if (item->childCount() == 0)
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }

private:
    TMySQLClient* m_conn;
    QTreeWidget* m_tree;
    const TFolderTreeFill& m_fill;
    TFolderViewer m_viewer;
    std::set<int> m_met;   // folders already filled: a loop of parents ends there
};

QTreeWidgetItem* childWithId(QTreeWidget* tree, QTreeWidgetItem* parent, int id)
{
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
        if (const TDataNode* data = NodeData(child); data && data->ID == id)
            return child;
    }
    return nullptr;
}

QTreeWidgetItem* firstNodeWithId(QTreeWidget* tree, int id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (const TDataNode* data = NodeData(*it); data && data->ID == id)
            return *it;
    }
    return nullptr;
}

} // namespace

TDataNode* NodeData(const QTreeWidgetItem* node)
{
    if (!node || node->type() != TDataNodeItem::ItemType)
        return nullptr;
    return static_cast<const TDataNodeItem*>(node)->Data.get();
}

TDataNodeItem* AddDataNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text, TNodeImages images,
                           std::unique_ptr<TDataNode> data)
{
    auto* item = new TDataNodeItem(std::move(data));
    item->setText(0, text);
    SetNodeImages(item, images);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

void SetNodeImages(QTreeWidgetItem* node, TNodeImages images)
{
    node->setData(0, imageRole, images.image);
    node->setData(0, selectedImageRole, images.selected);
    node->setIcon(0, FolderTreeIcon(images));
}

TNodeImages NodeImages(const QTreeWidgetItem* node)
{
    return {node->data(0, imageRole).toInt(), node->data(0, selectedImageRole).toInt()};
}

QIcon FolderTreeIcon(TNodeImages images)
{
    QIcon icon;
    icon.addPixmap(imagePixmap(images.image), QIcon::Normal);
    icon.addPixmap(imagePixmap(images.selected), QIcon::Selected);
    return icon;
}

void FreeTreeNodeData(QTreeWidgetItem* node)
{
    if (node && node->type() == TDataNodeItem::ItemType)
        static_cast<TDataNodeItem*>(node)->Data.reset();
}

void ClearTreeNodes(QTreeWidget* tree, QTreeWidgetItem* node)
{
    if (node) {
        // Each node owns its data, so deleting the nodes frees it.
        qDeleteAll(node->takeChildren());
        return;
    }
    tree->clear();
}

void FillFolderTree(TMySQLClient* conn, QTreeWidget* tree, QTreeWidgetItem* node, const TFolderTreeFill& fill)
{
    QTreeWidgetItem* chosen = nullptr;
    {
        // The tree's signals stay quiet while nodes come and go: the expanding handlers would
        // refill the nodes being built, the change handlers would load a folder half shown.
        const QSignalBlocker quiet(tree);
        const TDataNode* nodeData = node ? NodeData(node) : nullptr;
        if (node && !nodeData)
            return;
        ClearTreeNodes(tree, node);

        TreeFiller filler(conn, tree, fill);
        filler.fillLevel(node, nodeData ? nodeData->ID : 0);
        if (node && fill.WholeTree) {
            for (int i = 0; i < node->childCount(); ++i)
                filler.fillWhole(node->child(i));
            if (node->childCount() == 0)
                node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        } else if (!node && fill.WholeTree) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                filler.fillWhole(tree->topLevelItem(i));
        } else if (!node && fill.SelectID != -1) {
            QTreeWidgetItem* parent = nullptr;
            for (const int ancestor : FolderAncestors(conn, fill.SelectID)) {
                parent = childWithId(tree, parent, ancestor);
                if (!parent)
                    break;
                filler.fillLevel(parent, ancestor);
            }
        }

        if (fill.SelectID != -1) {
            chosen = firstNodeWithId(tree, fill.SelectID);
            if (!chosen)
                chosen = tree->topLevelItem(0);
        }
        if (!fill.CaseArchive.empty() && !fill.CaseID.empty()) {
            auto data = std::make_unique<TDataNode>();
            data->Tipo = NodeKindCase;
            data->Testo1 = fill.CaseArchive;
            data->Testo2 = fill.CaseID;
            const AnsiString text = " Pratica LQ: " + GetPraticaText(fill.CaseArchive, fill.CaseID) + " ";
            auto* caseNode = AddDataNode(tree, nullptr, orv::text::fromWin1252(text), FolderImages(NodeKindCase),
                                         std::move(data));
            caseNode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            if (fill.SelectCaseNode)
                chosen = caseNode;
        }
        // Open the way to the chosen node now, while expanding is quiet: selecting it later must
        // not expand (and so refill) its ancestors.
        for (QTreeWidgetItem* up = chosen ? chosen->parent() : nullptr; up; up = up->parent())
            up->setExpanded(true);
    }
    if (chosen && tree->currentItem() != chosen)
        tree->setCurrentItem(chosen);
}

AnsiString GetFolderPathFromTree(QTreeWidget* tree, int folderId)
{
    AnsiString path;
    for (QTreeWidgetItem* item = firstNodeWithId(tree, folderId); item; item = item->parent()) {
        const AnsiString name = orv::str::trim(orv::text::toWin1252(item->text(0)));
        path = path.empty() ? name : name + "\\" + path;
    }
    return path;
}

int GetSelectedAccountFolder(QTreeWidget* tree)
{
    for (QTreeWidgetItem* item = tree->currentItem(); item; item = item->parent()) {
        if (const TDataNode* data = NodeData(item); data && data->Tipo == FolderKindAccount)
            return data->ID;
    }
    return -1;
}

bool LeggiPermessiInUscita(TMySQLClient* conn, QTreeWidget* tree, TArPermessiCartelleEle& out)
{
    out = TArPermessiCartelleEle{};
    const int accountFolder = GetSelectedAccountFolder(tree);
    if (accountFolder <= 0)
        return false;
    const int outbox = GetSubFolderOfKind(conn, accountFolder, FolderKindOutbox);
    if (outbox <= 0)
        return false;
    return LeggiPermessiCartella(conn, CurrUserID, outbox, WithDescriptions::No, out);
}
