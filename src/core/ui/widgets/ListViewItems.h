#pragma once

// Items of list views and trees (attachment lists, folder and book trees and the like).

#include "AnsiString.h"

class QTreeWidget;
class QTreeWidgetItem;

// The caption (first column) of a tree item as Windows-1252 text without blanks at either end;
// empty for no item.
[[nodiscard]] AnsiString TreeItemCaption(const QTreeWidgetItem* item);

// Scrolls ListView by whole rows until item Index is fully visible (as the top row when it lay
// above, as the last row when below), then makes it the only selected item and the current one.
void SelectListViewItem(QTreeWidget* ListView, int Index);
