#pragma once

#include <QPoint>
#include <QRect>

#include <vector>

// The rules of the selection handles of the cover designer, without widgets: where the handles
// lie around the selected controls, which handle a point touches, and where a drag or an arrow key
// takes the controls. Pixels of the design surface.
namespace orv::fax::handles {

// What a press or a drag acts on.
enum class THandle { Move = 0, TopLeft, TopRight, BottomLeft, BottomRight, Top, Left, Bottom, Right };

// Side of a handle square.
inline constexpr int handleSize = 5;
// Least width and height a drag leaves.
inline constexpr int minSide = 5;
// Grid steps the handles snap to.
inline constexpr int minGrid = 1;
inline constexpr int maxGrid = 32;

// The handles' bounds: the union of the controls grown by 2 pixels left and top, 3 right and
// bottom (the squares stand half outside the controls). An empty rectangle for no control.
[[nodiscard]] QRect HandleBounds(const std::vector<QRect>& Controls);

// The handle under `Point` (relative to the bounds' top-left corner) for a single control whose
// handles span `Bounds`: a corner within 5 pixels unless a side is fixed; the top and bottom middles
// (3 pixels either side of the middle, 5 from the edge) unless the height is fixed; the left and
// right middles unless the width is fixed. Elsewhere Move.
[[nodiscard]] THandle HitTest(const QRect& Bounds, QPoint Point, bool FixedWidth, bool FixedHeight);

// The squares painted for the controls (their bounds each), relative to `Bounds`' top-left corner:
// four corners around every control; for a single control also the middles, without the handles a
// fixed side does not have.
[[nodiscard]] std::vector<QRect> HandleSquares(const QRect& Bounds, const std::vector<QRect>& Controls,
                                               bool FixedWidth, bool FixedHeight);

// The bounds after dragging `Handle` from `Origin` to `Pointer` (both clamped to `Area`, the
// surface): the edges the handle moves follow the pointer, snapped down to multiples of the grid;
// Move moves left and top together; width and height never go below 5.
[[nodiscard]] QRect DraggedBounds(const QRect& Bounds, THandle Handle, QPoint Origin, QPoint Pointer, int GridX,
                                  int GridY, const QRect& Area);

// A control attached to handles that went from `From` to `To`: it moves and grows by the same
// differences in left, top, width and height (a side stays at least 1 pixel).
[[nodiscard]] QRect FollowBounds(const QRect& Control, const QRect& From, const QRect& To);

// Arrow keys: one pixel left, right, up or down (Qt key codes); any other key none.
[[nodiscard]] QPoint ArrowStep(int Key);

// Shift with an arrow key resizes a single control by one pixel: right and left change the width
// (unless it is fixed), down and up the height (unless fixed); a side stays at least 5 pixels.
[[nodiscard]] QRect KeyResized(const QRect& Control, int Key, bool FixedWidth, bool FixedHeight);

// A grid step as the handles keep it: 1 to 32.
[[nodiscard]] int ClampGrid(int Step);

} // namespace orv::fax::handles
