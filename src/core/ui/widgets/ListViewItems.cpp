/*
 * Helpers for Qt item views: reading a caption, bringing a row into view, measuring the width the
 * items need and marking a drop target. The drop mark lives in the items themselves, as a flag in
 * a data role of its own beside the two colour roles. No pointer to the marked node is kept that
 * could outlive it.
 */
#include "ListViewItems.h"

#include "TextQt.h"

#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

AnsiString TreeItemCaption(const QTreeWidgetItem* item)
{
    return item ? orv::chars::trim(orv::text::toWin1252(item->text(0))) : AnsiString();
}

void SelectListViewItem(QTreeWidget* ListView, int Index)
{
    QTreeWidgetItem* item = ListView->topLevelItem(Index);
    if (!item)
        return;
    // Both rectangles are in viewport coordinates, so a row above the visible part has a negative
    // top.
    const QRect shown = ListView->viewport()->rect();
    const QRect at = ListView->visualItemRect(item);
    if (at.top() < shown.top())
        ListView->scrollToItem(item, QAbstractItemView::PositionAtTop);
    else if (at.bottom() > shown.bottom())
        ListView->scrollToItem(item, QAbstractItemView::PositionAtBottom);
    ListView->clearSelection();
    ListView->setCurrentItem(item);
    // Whether setCurrentItem also selects depends on the selection mode, hence the explicit call.
    item->setSelected(true);
}

void ShowWholeItemTexts(QTreeView* tree)
{
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    // A stretched last section would fill the tree's width whatever its contents need.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
}

namespace {

// The widest item below `parent` at `depth` levels of indentation, with the items below them.
int widestItem(const QTreeView* tree, const QModelIndex& parent, int depth)
{
    const QAbstractItemModel* model = tree->model();
    int widest = 0;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // With an indentation of 20, an item at depth 2 whose hint is 100 wide counts as 2 * 20 +
        // 100 = 140.
        widest = std::max({widest, depth * tree->indentation() + tree->sizeHintForIndex(index).width(),
                           widestItem(tree, index, depth + 1)});
    }
    return widest;
}

} // namespace

int WholeItemsWidth(const QTreeView* tree)
{
    if (!tree || !tree->model())
        return 0;
    const QScrollBar* upright = tree->verticalScrollBar();
    // Root decoration indents the top-level items by one level too, so the walk then starts at
    // depth 1.
    return widestItem(tree, tree->rootIndex(), tree->rootIsDecorated() ? 1 : 0) + 2 * tree->frameWidth()
           + (upright && upright->isVisible() ? upright->sizeHint().width() : 0);
}

namespace {

constexpr int dropMarkRole = Qt::UserRole + 0x4D4B;   // set on the one node that shows the mark

} // namespace

void MarkDropTarget(QTreeWidget* tree, QTreeWidgetItem* node)
{
    // A node that has the mark already costs no walk over the tree.
    if (!tree || (node && IsMarkedDropTarget(node)))
        return;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // Clearing the roles with an invalid QVariant gives the item the view's own colours back.
        if (!IsMarkedDropTarget(*it))
            continue;
        (*it)->setData(0, dropMarkRole, QVariant());
        (*it)->setData(0, Qt::BackgroundRole, QVariant());
        (*it)->setData(0, Qt::ForegroundRole, QVariant());
    }
    if (!node)
        return;
    // The Active group keeps the mark in full colour even while the window is inactive.
    const QPalette& colours = tree->palette();
    node->setData(0, dropMarkRole, true);
    node->setBackground(0, colours.brush(QPalette::Active, QPalette::Highlight));
    node->setForeground(0, colours.brush(QPalette::Active, QPalette::HighlightedText));
}

bool IsMarkedDropTarget(const QTreeWidgetItem* node)
{
    return node && node->data(0, dropMarkRole).toBool();
}
