#include "ScreenFit.h"

#include "BXVLStringGrid.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// A scroll area that asks for its whole content (Qt's asks for at most 36 by 24 lines), with room
// for the scroll bar beside it, so that on a screen too short for the content its fields keep
// their width; it asks again whenever the content's layout changes (shown or hidden parts).
class ScrollingPart : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return content->sizeHint().expandedTo(content->minimumSizeHint()) + QSize(frame + bar, frame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

namespace orv::ui {

QScrollArea* scrollingPart(QWidget* content)
{
    // Made in the content's window, so that moving the content into it keeps the content's place
    // in the window's Tab order (a widget that changes window goes to the end, after the buttons).
    auto* area = new ScrollingPart(content->parentWidget());
    area->setObjectName(content->objectName().isEmpty() ? QStringLiteral("ScrollingPart")
                                                        : content->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // It grows as its content would, no more: beside a list, the list takes the room left.
    area->setSizePolicy(content->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? QSizePolicy::Preferred
                                                                                        : content->sizePolicy().horizontalPolicy(),
                        content->sizePolicy().verticalPolicy() == QSizePolicy::Fixed ? QSizePolicy::Preferred
                                                                                      : content->sizePolicy().verticalPolicy());
    // Tab goes through the fields, never stops at the area: the area scrolls to the field it reaches.
    area->setFocusPolicy(Qt::NoFocus);
    // On a screen narrower than the content it scrolls sideways too, rather than squeeze its fields.
    content->setMinimumWidth(std::max(content->minimumWidth(), content->sizeHint().width()));
    area->setWidget(content);
    return area;
}

int fitPaneSize(int wanted, int total, int minFirst, int minSecond) noexcept
{
    total = std::max(total, 0);
    minFirst = std::max(minFirst, 0);
    minSecond = std::max(minSecond, 0);
    if (minFirst + minSecond > total) {
        const long long both = static_cast<long long>(minFirst) + minSecond;
        return both > 0 ? static_cast<int>(static_cast<long long>(total) * minFirst / both) : 0;
    }
    return std::clamp(wanted, minFirst, total - minSecond);
}

QSize fitClientSize(QSize wanted, const QRect& available, const QMargins& frame) noexcept
{
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    return wanted.boundedTo(room);
}

QMargins windowFrame(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    if (window.isVisible() && outer != inner)
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    const QStyle* style = window.style() ? window.style() : QApplication::style();
    const int border = std::max(4, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    const int title = std::max({style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                                window.fontMetrics().height() * 2, 24});
    return {border, title + border, border, border};
}

QSize fitToScreen(const QWidget& window, QSize wanted)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return wanted;
    return fitClientSize(wanted, screen->availableGeometry(), windowFrame(window));
}

void keepOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // Before it is shown the window has no frame yet: the one it will get counts already, or the
    // window would open past the edge by its width.
    const QRect outer = window.isVisible() ? window.frameGeometry()
                                           : QRect(window.pos(), window.size().grownBy(windowFrame(window)));
    QPoint at = outer.topLeft();
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
    if (at != outer.topLeft())
        window.move(at);
}

void placeOver(QWidget& window, const QWidget* owner)
{
    window.resize(fitToScreen(window, window.size()));
    if (const QWidget* over = owner ? owner->window() : nullptr; over && over->isVisible())
        window.move(over->frameGeometry().center() - window.rect().center());
    keepOnScreen(window);
}

void placeCascaded(QWidget& window, const QWidget& previous)
{
    const QScreen* screen = previous.screen() ? previous.screen() : window.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const int step = std::max(windowFrame(previous).top(), 24);
    const QRect before = previous.isVisible() ? previous.frameGeometry()
                                              : QRect(previous.pos(), previous.size().grownBy(windowFrame(previous)));
    const QSize outer = window.size().grownBy(windowFrame(window));
    QPoint at = before.topLeft() + QPoint(step, step);
    if (!room.contains(QRect(at, outer)))
        at = room.topLeft();
    window.move(at);
    keepOnScreen(window);
}

int titleBarWidth(const QWidget& window)
{
    const QString title = window.windowTitle();
    if (title.isEmpty())
        return 0;
    QFont bold = window.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // A margin over what the window check asks for: window managers differ in their bars.
    return metrics.horizontalAdvance(title) + 4 * (metrics.height() + 10);
}

// A window never opens larger than the free area of its screen. Where the screen is narrower than
// the columns of its grids need, those grids scroll sideways (their minimum down to about one
// column, so that the panes beside them may share the room) instead of
// pushing the window (and the buttons beside or under them) past the screen's edge; on a screen
// wide enough nothing changes. True when the window had to be made smaller.
bool fitWindowToScreen(QWidget& window)
{
    if (!window.screen())
        return false;
    const QSize room = fitToScreen(window, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // What the layouts need once `changed` changed its minimum: each layout between it and the window
    // is done again at once, rather than on the events Qt posts for it.
    const auto layoutNeeds = [&window](QWidget* changed) {
        for (QWidget* up = changed; up && up != &window; up = up->parentWidget()) {
            up->updateGeometry();
            if (QLayout* layout = up->parentWidget() ? up->parentWidget()->layout() : nullptr) {
                layout->invalidate();
                layout->activate();
            }
        }
        return window.minimumSizeHint();
    };
    int excess = layoutNeeds(nullptr).width() - room.width();
    for (TBXVLStringGrid* grid : window.findChildren<TBXVLStringGrid*>()) {
        if (excess <= 0)
            break;
        if (grid->KeepsColumnsVisible() && grid->isVisibleTo(&window) && grid->LimitKeptWidth(0) > 0)
            excess = layoutNeeds(grid).width() - room.width();
    }
    // A minimum the window set itself (its design size, or what its layout needed before) gives way
    // to the screen as far as the layout allows.
    const QSize least = window.minimumSize().boundedTo(room).expandedTo(window.minimumSizeHint());
    if (least != window.minimumSize())
        window.setMinimumSize(least);
    // The title shows whole where the screen has room for it; a dialog of fixed size widens too.
    const QMargins frame = windowFrame(window);
    const int titled = std::min(titleBarWidth(window) - frame.left() - frame.right(), room.width());
    if (titled > window.maximumWidth())
        window.setMaximumWidth(titled);
    const QSize fitted = window.size().expandedTo(QSize(titled, 0)).boundedTo(room).expandedTo(least);
    if (fitted == window.size())
        return false;
    window.resize(fitted);
    return true;
}

} // namespace orv::ui
