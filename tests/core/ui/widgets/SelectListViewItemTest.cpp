/*
 * Checks which row SelectListViewItem leaves at the top, and that it makes the requested item both
 * the current one and the only selected one. The fixture sizes a ten-item tree to a known number
 * of rows; topIndex and fullyVisible then read the scroll position back from the view's geometry.
 */
#include "ListViewItems.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// An attachment list of ten items that shows exactly three full rows.
class ListViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.setColumnCount(2);
        view.setHeaderHidden(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        for (int i = 0; i < 10; ++i)
            view.addTopLevelItem(new QTreeWidgetItem({QStringLiteral("allegato%1.pdf").arg(i + 1)}));
        view.show();
        const int rowHeight = view.visualItemRect(view.topLevelItem(0)).height();
        ASSERT_GT(rowHeight, 0);
        // The first two terms give the height taken by the frame. With rows of 20 px the viewport
        // becomes 70 px: rows 0 to 2 fit whole and row 3 shows 10 px, so selecting row 3 has to
        // scroll.
        view.resize(300, view.height() - view.viewport()->height() + 3 * rowHeight + rowHeight / 2);
        ASSERT_EQ(topIndex(), 0);
    }

    int topIndex() { return view.indexOfTopLevelItem(view.itemAt(QPoint(2, 1))); }
    bool fullyVisible(int index)
    {
        return view.viewport()->rect().contains(view.visualItemRect(view.topLevelItem(index)));
    }

    QTreeWidget view;
};

TEST_F(ListViewFixture, ItemBelowScrollsOneRowAndBecomesTheLastRow)
{
    view.topLevelItem(0)->setSelected(true);
    SelectListViewItem(&view, 3);
    EXPECT_EQ(topIndex(), 1);
    EXPECT_TRUE(fullyVisible(3));
    EXPECT_FALSE(fullyVisible(4));
    EXPECT_EQ(view.currentItem(), view.topLevelItem(3));
    ASSERT_EQ(view.selectedItems().size(), 1);
    EXPECT_EQ(view.selectedItems().front(), view.topLevelItem(3));
}

TEST_F(ListViewFixture, VisibleItemIsOnlySelected)
{
    SelectListViewItem(&view, 3);
    // Rows 1 to 3 are whole by now, so the top row must stay 1.
    SelectListViewItem(&view, 2);
    EXPECT_EQ(topIndex(), 1);
    EXPECT_EQ(view.currentItem(), view.topLevelItem(2));
    ASSERT_EQ(view.selectedItems().size(), 1);
    EXPECT_EQ(view.selectedItems().front(), view.topLevelItem(2));

    SelectListViewItem(&view, 0);   // above: it becomes the top row
    EXPECT_EQ(topIndex(), 0);
    SelectListViewItem(&view, 10);  // no such item: nothing
    EXPECT_EQ(view.currentItem(), view.topLevelItem(0));
}

} // namespace
