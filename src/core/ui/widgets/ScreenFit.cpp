#include "ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace orv::ui {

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

} // namespace orv::ui
