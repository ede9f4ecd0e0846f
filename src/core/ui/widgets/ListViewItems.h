#pragma once

// Items of list views (attachment lists and the like).

class QTreeWidget;

// Scrolls ListView by whole rows until item Index is fully visible (as the top row when it lay
// above, as the last row when below), then makes it the only selected item and the current one.
void SelectListViewItem(QTreeWidget* ListView, int Index);
