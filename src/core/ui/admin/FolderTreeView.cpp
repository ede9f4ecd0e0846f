/*
 * Builds the folder tree from the database, draws its icons and reads folders back from it.
 * FillFolderTree empties the tree or one node, lets a TreeFiller add the levels that
 * LoadFolderLevel returns, and finally selects a node. Every node added here is a TDataNodeItem
 * that owns its TDataNode. A node also stores two image indexes, and a property of the tree
 * decides which pictures these indexes stand for. The functions at the end climb from a node to
 * the top to find a path or an account.
 */
#include "FolderTreeView.h"

#include "CaseText.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "ListViewItems.h"
#include "SharedHelpers.h"
#include "ToolBarIcons.h"
#include "qt/TextQt.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <array>
#include <functional>
#include <set>

namespace {

// The indexes are stored beside the finished icon, so that SetTreeImages can draw the icons again
// without asking the database.
constexpr int imageRole = Qt::UserRole + 1;
constexpr int selectedImageRole = Qt::UserRole + 2;

constexpr const char* treeImagesProperty = "orvTreeImages";
constexpr int iconSize = 16;

QIcon themeIcon(QStyle::StandardPixmap which)
{
    return orv::ui::StandardIcon(which);
}

// A 16-pixel picture at the screen's density, drawn by `paint` over `base`.
QPixmap drawn(const QIcon& base, QIcon::Mode mode, const std::function<void(QPainter&)>& paint)
{
    // At a ratio of 2 the pixmap has 32 x 32 real pixels, while the painter still works in 16 x 16
    // coordinates; the drawing functions need not know the density.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap out(QSize(iconSize, iconSize) * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    base.paint(&painter, QRect(0, 0, iconSize, iconSize), Qt::AlignCenter, mode);
    if (paint)
        paint(painter);
    return out;
}

// Like the other marks, it stays in the lower right of the picture, so that the folder beneath
// remains recognisable.
void drawTick(QPainter& p)
{
    p.setPen(QPen(QColor(0, 140, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(8, 11), QPointF(10.5, 14), QPointF(15, 7.5)});
}

void drawPadlock(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 0), 1.4));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree: 180 * 16 is a half circle, from three o'clock over
    // the top, which forms the shackle.
    p.drawArc(QRectF(9.5, 6.5, 5, 6), 0, 180 * 16);
    p.setBrush(QColor(220, 170, 0));
    p.drawRect(QRectF(8.5, 9.5, 7, 6));
}

void drawNoEntry(QPainter& p)
{
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(200, 0, 0));
    p.drawEllipse(QRectF(8, 8, 8, 8));
    p.setPen(QPen(Qt::white, 1.8));
    p.drawLine(QPointF(9.8, 12), QPointF(14.2, 12));
}

// y grows downwards. Pointing down, the shaft runs from 7 to 15 and the head starts at 12;
// pointing up, it runs from 15 to 7 and the head starts at 10.
void drawArrow(QPainter& p, bool down)
{
    p.setPen(QPen(QColor(0, 90, 170), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal top = down ? 7 : 15;
    const qreal tip = down ? 15 : 7;
    p.drawLine(QPointF(12, top), QPointF(12, tip));
    p.drawPolyline(QPolygonF{QPointF(9, down ? tip - 3 : tip + 3), QPointF(12, tip), QPointF(15, down ? tip - 3 : tip + 3)});
}

// A node that is part of a multiple selection: the same picture, framed.
void drawSelectionFrame(QPainter& p)
{
    // The inset is half the pen's width, so the whole stroke stays inside: the right edge lies at
    // 0.75 + 14.5 = 15.25, and half the pen brings it to 16.
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.75, 0.75, iconSize - 1.5, iconSize - 1.5));
}

// Pairs such as 2 and 3 share one picture, so selecting the node changes nothing; 0 and 1 differ,
// as closed and open folder. 0 is drawn by the default branch.
QPixmap kindPixmap(int index)
{
    switch (index) {
    case 1: return drawn(themeIcon(QStyle::SP_DirOpenIcon), QIcon::Normal, {});
    case 2: case 3: return drawn(themeIcon(QStyle::SP_DirClosedIcon), QIcon::Normal, [](QPainter& p) { drawArrow(p, true); });
    case 4: case 5: return drawn(themeIcon(QStyle::SP_DirClosedIcon), QIcon::Normal, [](QPainter& p) { drawArrow(p, false); });
    case 6: case 7: return drawn(themeIcon(QStyle::SP_DirClosedIcon), QIcon::Normal, drawTick);
    case 8: case 9: return drawn(themeIcon(QStyle::SP_TrashIcon), QIcon::Normal, {});
    case 10: return drawn(themeIcon(QStyle::SP_FileDialogContentsView), QIcon::Normal, {});
    case 11: return drawn(themeIcon(QStyle::SP_FileDialogDetailedView), QIcon::Normal, {});
    default: return drawn(themeIcon(QStyle::SP_DirClosedIcon), QIcon::Normal, {});
    }
}

QPixmap rightsPixmap(int index)
{
    const QIcon folder = themeIcon(QStyle::SP_DirClosedIcon);
    // Each of these is the framed twin of the index one below it, so both share a case.
    const bool inSelection = index == 1 || index == 3 || index == 9;
    switch (index) {
    case 0: case 1: // access granted (a public address book: open to everybody)
        return drawn(folder, QIcon::Normal, [inSelection](QPainter& p) {
            drawTick(p);
            if (inSelection)
                drawSelectionFrame(p);
        });
    case 2: case 3: // private to this user
        return drawn(folder, QIcon::Normal, [inSelection](QPainter& p) {
            drawPadlock(p);
            if (inSelection)
                drawSelectionFrame(p);
        });
    case 8: case 9: // no access
        return drawn(folder, QIcon::Disabled, [inSelection](QPainter& p) {
            drawNoEntry(p);
            if (inSelection)
                drawSelectionFrame(p);
        });
    default:
        return kindPixmap(index);
    }
}

// Only 0 and 8 have a meaning of their own here; the others look as in a tree of folder kinds.
QPixmap choicePixmap(int index)
{
    switch (index) {
    case 0: return drawn(themeIcon(QStyle::SP_DirClosedIcon), QIcon::Normal, drawTick);   // the chosen folder
    case 8: return drawn(themeIcon(QStyle::SP_DirClosedIcon), QIcon::Normal, {});         // any other
    default: return kindPixmap(index);
    }
}

QPixmap imagePixmap(int index, TTreeImages meaning)
{
    // An index outside 0 to 11, such as -1 or 12, is treated as 0 before the meaning is applied.
    const int at = index >= 0 && index <= 11 ? index : 0;
    switch (meaning) {
    case TTreeImages::Rights: return rightsPixmap(at);
    case TTreeImages::Choice: return choicePixmap(at);
    case TTreeImages::FolderKinds: break;
    }
    return kindPixmap(at);
}

// Adds folder levels to a tree during one FillFolderTree call. The viewer is taken once, so all
// levels are loaded for the same user, and the set of met folders lasts for this one fill.
class TreeFiller {
public:
    TreeFiller(TMySQLClient* conn, QTreeWidget* tree, const TFolderTreeFill& fill)
        : m_conn(conn), m_tree(tree), m_fill(fill), m_viewer(TFolderViewer::current()) {}

    // Adds the folders below `parentId` under `parent` (the top level when null).
    void fillLevel(QTreeWidgetItem* parent, int parentId)
    {
        // The entry's data is moved into the new node; the text, images and expand flag are read
        // from the entry itself.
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
        // insert().second is false for an ID met before. If folder 5 contains 7 and 7 contains 5,
        // the second node for 5 is added but not filled, and the recursion ends. Virtual folders
        // and nodes without data are not filled either.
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
    // A reference to the caller's options, which must outlive the filler.
    const TFolderTreeFill& m_fill;
    TFolderViewer m_viewer;
    std::set<int> m_met;   // folders already filled: a loop of parents ends there
};

// Looks at direct children only, or at the top level when `parent` is null.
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

// Finds only nodes already loaded: a folder below a level that was never filled gives null.
QTreeWidgetItem* firstNodeWithId(QTreeWidget* tree, int id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (const TDataNode* data = NodeData(*it); data && data->ID == id)
            return *it;
    }
    return nullptr;
}

} // namespace

// The type is checked before the cast, since a tree may hold plain items too. The pointer still
// belongs to the node, and is null once FreeTreeNodeData has released the data.
TDataNode* NodeData(const QTreeWidgetItem* node)
{
    if (!node || node->type() != TDataNodeItem::ItemType)
        return nullptr;
    return static_cast<const TDataNodeItem*>(node)->Data.get();
}

// The new item takes over `data`, and the tree or the parent takes over the item; the returned
// pointer is valid only until the node is deleted.
TDataNodeItem* AddDataNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text, TNodeImages images,
                           std::unique_ptr<TDataNode> data)
{
    auto* item = new TDataNodeItem(std::move(data));
    item->setText(0, text);
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    // Once in the tree, so that the icon follows what the tree's indexes mean.
    SetNodeImages(item, images);
    return item;
}

// A node that is in no tree gets the FolderKinds pictures, because TreeImages answers so for null.
void SetNodeImages(QTreeWidgetItem* node, TNodeImages images)
{
    node->setData(0, imageRole, images.image);
    node->setData(0, selectedImageRole, images.selected);
    node->setIcon(0, FolderTreeIcon(images, TreeImages(node->treeWidget())));
}

// The property is set first, so that nodes added later follow the new meaning; those already there
// are redrawn from their stored indexes.
void SetTreeImages(QTreeWidget* tree, TTreeImages meaning)
{
    tree->setProperty(treeImagesProperty, static_cast<int>(meaning));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        (*it)->setIcon(0, FolderTreeIcon(NodeImages(*it), meaning));
}

TTreeImages TreeImages(const QTreeWidget* tree)
{
    if (tree == nullptr)
        return TTreeImages::FolderKinds;
    const QVariant meaning = tree->property(treeImagesProperty);
    return meaning.isValid() ? static_cast<TTreeImages>(meaning.toInt()) : TTreeImages::FolderKinds;
}

// A node whose indexes were never set gives 0 for both, the value of toInt() on an empty QVariant.
TNodeImages NodeImages(const QTreeWidgetItem* node)
{
    return {node->data(0, imageRole).toInt(), node->data(0, selectedImageRole).toInt()};
}

// Both pictures go into one icon, so the view itself switches to the second when the node is
// selected.
QIcon FolderTreeIcon(TNodeImages images, TTreeImages meaning)
{
    QIcon icon;
    icon.addPixmap(imagePixmap(images.image, meaning), QIcon::Normal);
    icon.addPixmap(imagePixmap(images.selected, meaning), QIcon::Selected);
    return icon;
}

// Releases the data but leaves the node in the tree; NodeData returns null for it from then on.
void FreeTreeNodeData(QTreeWidgetItem* node)
{
    if (node && node->type() == TDataNodeItem::ItemType)
        static_cast<TDataNodeItem*>(node)->Data.reset();
}

// With a node, only its children are deleted and the node itself stays; with null the whole tree
// is emptied.
void ClearTreeNodes(QTreeWidget* tree, QTreeWidgetItem* node)
{
    if (node) {
        // Each node owns its data, so deleting the nodes frees it.
        qDeleteAll(node->takeChildren());
        return;
    }
    tree->clear();
}

// Refills one node, or the whole tree when `node` is null. The rest depends on `fill`: every
// level, the top level plus the way to SelectID, or one level only. All this happens with the
// signals blocked; the final selection is made after the block, so that its handlers meet a
// finished tree. Pointers to the nodes replaced here are invalid afterwards.
void FillFolderTree(TMySQLClient* conn, QTreeWidget* tree, QTreeWidgetItem* node, const TFolderTreeFill& fill)
{
    QTreeWidgetItem* chosen = nullptr;
    {
        // The tree's signals stay quiet while nodes come and go: the expanding handlers would
        // refill the nodes being built, the change handlers would load a folder half shown.
        const QSignalBlocker quiet(tree);
        // A node without data has no folder ID to load from. The return comes before the clearing,
        // so its children stay.
        const TDataNode* nodeData = node ? NodeData(node) : nullptr;
        if (node && !nodeData)
            return;
        ClearTreeNodes(tree, node);
        ShowWholeItemTexts(tree);

        TreeFiller filler(conn, tree, fill);
        // 0 is the parent ID of the top level.
        filler.fillLevel(node, nodeData ? nodeData->ID : 0);
        if (node) {
            if (fill.WholeTree)
                for (int i = 0; i < node->childCount(); ++i)
                    filler.fillWhole(node->child(i));
            // A node that shows no expander hides its children from the view: one that now has
            // some (a new sub-folder) gets it back, one found empty on opening loses it.
            node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                                 : QTreeWidgetItem::DontShowIndicator);
        } else if (fill.WholeTree) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                filler.fillWhole(tree->topLevelItem(i));
        } else if (fill.SelectID != -1) {
            QTreeWidgetItem* parent = nullptr;
            // Goes down one level per turn, so the ancestors must come from the top. With
            // ancestors 3 and 8, the children of 3 are loaded, 8 is found among them, and its
            // children follow. The loop stops at an ancestor that the tree does not show.
            for (const int ancestor : FolderAncestors(conn, fill.SelectID)) {
                parent = childWithId(tree, parent, ancestor);
                if (!parent)
                    break;
                filler.fillLevel(parent, ancestor);
            }
        }

        // -1 asks for no selection. A folder that is not in the tree is replaced by the first
        // top-level node, which is null in an empty tree.
        if (fill.SelectID != -1) {
            chosen = firstNodeWithId(tree, fill.SelectID);
            if (!chosen)
                chosen = tree->topLevelItem(0);
        }
        // The case node needs both archive and ID. It is added behind the folders at the top
        // level, and SelectCaseNode takes precedence over SelectID.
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
    // The signals work again here, so the handlers of the selection run once, for the final node.
    if (chosen && tree->currentItem() != chosen)
        tree->setCurrentItem(chosen);
}

// Climbs from the folder to the top and puts each name in front: "B" below "A" gives first "B",
// then "A\B". The result is empty when the folder is not loaded in the tree.
AnsiString GetFolderPathFromTree(QTreeWidget* tree, int folderId)
{
    AnsiString path;
    for (QTreeWidgetItem* item = firstNodeWithId(tree, folderId); item; item = item->parent()) {
        const AnsiString name = TreeItemCaption(item);
        path = path.empty() ? name : name + "\\" + path;
    }
    return path;
}

// The search starts with the current node itself, so an account folder finds its own ID; -1 means
// no account above it or no current node.
int GetSelectedAccountFolder(QTreeWidget* tree)
{
    for (QTreeWidgetItem* item = tree->currentItem(); item; item = item->parent()) {
        if (const TDataNode* data = NodeData(item); data && data->Tipo == FolderKindAccount)
            return data->ID;
    }
    return -1;
}

// Goes from the current node to its account folder, then to that account's outbox, and reads the
// current user's record for it. `out` is reset first, so a false for a missing account or outbox
// leaves no old rights in it.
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
