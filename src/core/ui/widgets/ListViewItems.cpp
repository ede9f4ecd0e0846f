#include "ListViewItems.h"

#include <QTreeWidget>

void SelectListViewItem(QTreeWidget* ListView, int Index)
{
    QTreeWidgetItem* item = ListView->topLevelItem(Index);
    if (!item)
        return;
    const QRect shown = ListView->viewport()->rect();
    const QRect at = ListView->visualItemRect(item);
    if (at.top() < shown.top())
        ListView->scrollToItem(item, QAbstractItemView::PositionAtTop);
    else if (at.bottom() > shown.bottom())
        ListView->scrollToItem(item, QAbstractItemView::PositionAtBottom);
    ListView->clearSelection();
    ListView->setCurrentItem(item);
    item->setSelected(true);
}
