/*
 * Lays out items in wrapping lines, using one routine, arrange, both to measure and to place. Qt
 * asks heightForWidth for the height a width needs, then setGeometry positions the items by the
 * same rules, so the two agree as long as the size hints do not change in between.
 */
#include "FlowBar.h"

#include <QWidget>

#include <algorithm>

TFlowBar::TFlowBar(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so it takes them out and deletes them until takeAt returns null.
TFlowBar::~TFlowBar()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TFlowBar::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int TFlowBar::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* TFlowBar::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* TFlowBar::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations TFlowBar::expandingDirections() const
{
    return {};
}

bool TFlowBar::hasHeightForWidth() const
{
    return true;
}

int TFlowBar::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowBar::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowBar::sizeHint() const
{
    // The preferred size is one unwrapped line: widths of 40 and 50 with spacing 6 give 96.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (width > 0 ? m_spacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TFlowBar::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowBar::arrange(const QRect& rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Lines of items; each line's items share its height and are centred in it.
    QList<QList<QLayoutItem*>> lines(1);
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // In an area 100 wide with spacing 6, items of 40 and 50 fill 96; a third of 30 would
        // reach 132 and wraps. The x > 0 test keeps an item wider than the area from leaving an
        // empty line before it.
        if (x > 0 && x + m_spacing + w > area.width()) {
            lines.append(QList<QLayoutItem*>());
            x = 0;
        }
        x += (x > 0 ? m_spacing : 0) + w;
        lines.last().append(item);
    }
    int y = area.top();
    for (const auto& line : lines) {
        int lineHeight = 0;
        for (const QLayoutItem* item : line)
            lineHeight = std::max(lineHeight, item->sizeHint().height());
        if (place) {
            int left = area.left();
            for (QLayoutItem* item : line) {
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(left, y + (lineHeight - hint.height()) / 2), hint));
                left += hint.width() + m_spacing;
            }
        }
        y += lineHeight + m_spacing;
    }
    // Removes the spacing added after the last line: heights 20 and 30 with spacing 6 give 62 - 6
    // = 56.
    return y - m_spacing - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
