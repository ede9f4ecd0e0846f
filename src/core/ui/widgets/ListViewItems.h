#pragma once

// Items of list views and trees (attachment lists, folder and book trees and the like).

#include "AnsiString.h"

class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// The caption (first column) of a tree item as Windows-1252 text without blanks at either end;
// empty for no item.
[[nodiscard]] AnsiString TreeItemCaption(const QTreeWidgetItem* item);

// Scrolls ListView by whole rows until item Index is fully visible (as the top row when it lay
// above, as the last row when below), then makes it the only selected item and the current one.
void SelectListViewItem(QTreeWidget* ListView, int Index);

// A tree whose one column is as wide as its longest item: a name longer than the tree is wide is
// reached with the sideways scroll bar instead of being cut short.
void ShowWholeItemTexts(QTreeView* tree);

// The width `tree` needs to show every item whole without a sideways scroll bar: the widest item
// with its indentation (items in closed branches too), the frame, and the upright scroll bar when
// it shows.
[[nodiscard]] int WholeItemsWidth(const QTreeView* tree);

// Shows `node` as the place a drag would drop on, in the colours of a selected item, and takes
// the mark off the node that had it; null takes it off only. The tree keeps one mark at a time.
void MarkDropTarget(QTreeWidget* tree, QTreeWidgetItem* node);

// Whether `node` shows the drop mark.
[[nodiscard]] bool IsMarkedDropTarget(const QTreeWidgetItem* node);
