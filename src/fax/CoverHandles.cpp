/*
 * Computes where selection handles lie and how a drag or an arrow key changes the selected
 * controls, using plain rectangles and no stored state. HandleBounds gives the frame around the
 * selection; HitTest and HandleSquares work in coordinates relative to its top-left corner. A drag
 * runs in two steps: DraggedBounds moves the frame, then FollowBounds applies the frame's change
 * to a control. Most of the arithmetic on edges goes through the 64-bit Edges and returns to a
 * QRect by way of rectOf.
 */
#include "CoverHandles.h"

#include <Qt>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace orv::fax::handles {

namespace {

// Edges as 64-bit values: a damaged layout can put a control near the end of the integer range,
// where growing it by the handles' margin would overflow.
struct Edges {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// Right and bottom are exclusive, x + width and y + height, unlike QRect::right() and bottom(),
// which lie one pixel less. Widths are thus plain differences.
Edges edgesOf(const QRect& r)
{
    return {r.x(), r.y(), static_cast<std::int64_t>(r.x()) + r.width(), static_cast<std::int64_t>(r.y()) + r.height()};
}

int clampInt(std::int64_t v)
{
    // Half the range, so that right and bottom edges stay representable too.
    constexpr std::int64_t limit = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp<std::int64_t>(v, -limit, limit));
}

QRect rectOf(const Edges& e)
{
    // The sides are measured from the clamped left and top, so pulling in a far-off corner does
    // not carry the opposite edge along. Inverted edges give a side of 0.
    const int left = clampInt(e.left);
    const int top = clampInt(e.top);
    return {left, top, clampInt(std::max<std::int64_t>(0, e.right - left)),
            clampInt(std::max<std::int64_t>(0, e.bottom - top))};
}

// Down to a multiple of `grid`, also below zero.
std::int64_t snapDown(std::int64_t v, int grid)
{
    // Clamping the grid to at least 1 also rules out a division by zero. The remainder of a
    // negative value is negative and gets lifted: -3 on a grid of 8 gives -3, then 5, and the
    // result is -8; 13 gives 8.
    const std::int64_t g = ClampGrid(grid);
    std::int64_t r = v % g;
    if (r < 0)
        r += g;
    return v - r;
}

QPoint clampTo(QPoint p, const QRect& area)
{
    // The far edge itself is allowed, one past the last pixel, so an edge can be dragged flush
    // with the end of the area. The area must not have negative sides, as std::clamp needs ordered
    // limits.
    return {std::clamp(p.x(), area.x(), area.x() + area.width()), std::clamp(p.y(), area.y(), area.y() + area.height())};
}

bool near(int value, int middle)
{
    return std::abs(value - middle) <= 3;
}

} // namespace

int ClampGrid(int Step)
{
    return std::clamp(Step, minGrid, maxGrid);
}

QRect HandleBounds(const std::vector<QRect>& Controls)
{
    if (Controls.empty())
        return {};
    Edges u = edgesOf(Controls.front());
    for (const QRect& c : Controls) {
        const Edges e = edgesOf(c);
        u.left = std::min(u.left, e.left);
        u.top = std::min(u.top, e.top);
        u.right = std::max(u.right, e.right);
        u.bottom = std::max(u.bottom, e.bottom);
    }
    // For a control at x 10, 20 wide, the frame runs from 8 to 33. Its left square covers pixels 8
    // to 12, centred on 10, and its right one 28 to 32, centred on 30.
    return rectOf({u.left - 2, u.top - 2, u.right + 3, u.bottom + 3});
}

THandle HitTest(const QRect& Bounds, QPoint Point, bool FixedWidth, bool FixedHeight)
{
    const int w = Bounds.width();
    const int h = Bounds.height();
    const int x = Point.x();
    const int y = Point.y();
    const bool atLeft = x < handleSize;
    const bool atRight = x >= w - handleSize;
    const bool atTop = y < handleSize;
    const bool atBottom = y >= h - handleSize;
    // Corners are tested before middles and so win where the zones overlap. In a frame 10 wide
    // every x counts as left or right, so with no side fixed the top and bottom middles cannot be
    // hit.
    if (!FixedWidth && !FixedHeight) {
        if (atLeft && atTop)
            return THandle::TopLeft;
        if (atRight && atTop)
            return THandle::TopRight;
        if (atLeft && atBottom)
            return THandle::BottomLeft;
        if (atRight && atBottom)
            return THandle::BottomRight;
    }
    if (!FixedHeight && near(x, w / 2)) {
        if (atTop)
            return THandle::Top;
        if (atBottom)
            return THandle::Bottom;
    }
    if (!FixedWidth && near(y, h / 2)) {
        if (atLeft)
            return THandle::Left;
        if (atRight)
            return THandle::Right;
    }
    return THandle::Move;
}

std::vector<QRect> HandleSquares(const QRect& Bounds, const std::vector<QRect>& Controls, bool FixedWidth,
                                 bool FixedHeight)
{
    std::vector<QRect> squares;
    const bool single = Controls.size() == 1;
    for (const QRect& c : Controls) {
        // Each control gets its own frame, shifted so that the squares are relative to the frame
        // of the whole selection.
        const QRect b = HandleBounds({c}).translated(-Bounds.topLeft());
        const int right = b.x() + b.width() - handleSize;
        const int bottom = b.y() + b.height() - handleSize;
        if (!single || (!FixedWidth && !FixedHeight)) {
            for (const QPoint at : {QPoint(b.x(), b.y()), QPoint(right, b.y()), QPoint(b.x(), bottom), QPoint(right, bottom)})
                squares.emplace_back(at, QSize(handleSize, handleSize));
        }
        if (!single)
            continue;
        // Centres the square on the middle HitTest uses: a frame 25 wide has its middle at 12, and
        // the square covers 10 to 14. The two must change together.
        const int midX = b.x() + b.width() / 2 - handleSize / 2;
        const int midY = b.y() + b.height() / 2 - handleSize / 2;
        if (!FixedHeight) {
            squares.emplace_back(QPoint(midX, b.y()), QSize(handleSize, handleSize));
            squares.emplace_back(QPoint(midX, bottom), QSize(handleSize, handleSize));
        }
        if (!FixedWidth) {
            squares.emplace_back(QPoint(b.x(), midY), QSize(handleSize, handleSize));
            squares.emplace_back(QPoint(right, midY), QSize(handleSize, handleSize));
        }
    }
    return squares;
}

QRect DraggedBounds(const QRect& Bounds, THandle Handle, QPoint Origin, QPoint Pointer, int GridX, int GridY,
                    const QRect& Area)
{
    const QPoint from = clampTo(Origin, Area);
    const QPoint to = clampTo(Pointer, Area);
    // The distance is the whole way from Origin, so Bounds must be the frame as it was when the
    // pointer stood there, not the result of an earlier step of the same drag.
    const std::int64_t dx = static_cast<std::int64_t>(to.x()) - from.x();
    const std::int64_t dy = static_cast<std::int64_t>(to.y()) - from.y();
    Edges e = edgesOf(Bounds);
    if (Handle == THandle::Move) {
        const std::int64_t width = e.right - e.left;
        const std::int64_t height = e.bottom - e.top;
        // The left and top edges are snapped and the size is carried over: a left edge of 8
        // dragged by 10 on a grid of 8 goes to 18, then 16.
        e.left = snapDown(e.left + dx, GridX);
        e.top = snapDown(e.top + dy, GridY);
        e.right = e.left + width;
        e.bottom = e.top + height;
        return rectOf(e);
    }
    const bool left = Handle == THandle::TopLeft || Handle == THandle::BottomLeft || Handle == THandle::Left;
    const bool right = Handle == THandle::TopRight || Handle == THandle::BottomRight || Handle == THandle::Right;
    const bool top = Handle == THandle::TopLeft || Handle == THandle::TopRight || Handle == THandle::Top;
    const bool bottom = Handle == THandle::BottomLeft || Handle == THandle::BottomRight || Handle == THandle::Bottom;
    if (left)
        e.left = std::min(snapDown(e.left + dx, GridX), e.right - minSide);
    if (right)
        e.right = std::max(snapDown(e.right + dx, GridX), e.left + minSide);
    if (top)
        e.top = std::min(snapDown(e.top + dy, GridY), e.bottom - minSide);
    if (bottom)
        e.bottom = std::max(snapDown(e.bottom + dy, GridY), e.top + minSide);
    return rectOf(e);
}

QRect FollowBounds(const QRect& Control, const QRect& From, const QRect& To)
{
    const std::int64_t left = static_cast<std::int64_t>(Control.x()) + To.x() - From.x();
    const std::int64_t top = static_cast<std::int64_t>(Control.y()) + To.y() - From.y();
    // A frame is 5 pixels larger than its control, so a frame shrunk from 25 to 5 would leave a
    // control of 20 with width 0; it is kept at 1.
    const std::int64_t width = std::max<std::int64_t>(1, static_cast<std::int64_t>(Control.width()) + To.width() - From.width());
    const std::int64_t height = std::max<std::int64_t>(1, static_cast<std::int64_t>(Control.height()) + To.height() - From.height());
    return rectOf({left, top, left + width, top + height});
}

QPoint ArrowStep(int Key)
{
    switch (Key) {
    case Qt::Key_Left: return {-1, 0};
    case Qt::Key_Right: return {1, 0};
    case Qt::Key_Up: return {0, -1};
    case Qt::Key_Down: return {0, 1};
    default: return {};
    }
}

QRect KeyResized(const QRect& Control, int Key, bool FixedWidth, bool FixedHeight)
{
    const QPoint step = ArrowStep(Key);
    QRect r = Control;
    if (step.x() != 0 && !FixedWidth)
        r.setWidth(std::max(minSide, Control.width() + step.x()));
    // Up has a step of -1 and so reduces the height; the top edge stays in place. A side already
    // below the minimum grows to 5 on either key.
    if (step.y() != 0 && !FixedHeight)
        r.setHeight(std::max(minSide, Control.height() + step.y()));
    if ((step.x() != 0 && FixedWidth) || (step.y() != 0 && FixedHeight))
        return Control;
    return r;
}

} // namespace orv::fax::handles
