#include "ListViewItems.h"

#include "TextQt.h"

#include <QHeaderView>
#include <QTreeWidget>

AnsiString TreeItemCaption(const QTreeWidgetItem* item)
{
    return item ? orv::chars::trim(orv::text::toWin1252(item->text(0))) : AnsiString();
}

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

void ShowWholeItemTexts(QTreeView* tree)
{
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
}
