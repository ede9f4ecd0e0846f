/*
 * Lays a selection frame over the attached controls and moves or resizes them by mouse and
 * keyboard. A press records the handle and the starting point, moves redraw only the rubber band,
 * and the release changes the controls and emits ChildrenMoved. Arrow keys change them at once.
 * The frame's bounds are derived from the controls and recomputed after each change; with no
 * control left, the item goes back to a hidden, disabled rest state.
 */
#include "BXStretchHandle.h"

#include "BXReportControl.h"

#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <stdexcept>
#include <string>

namespace h = orv::fax::handles;

namespace {

// The handles stay above every control.
constexpr qreal handlesZ = 1e12;

QPoint scenePoint(const QPointF& p)
{
    // A plain cast would round toward zero and put -0.5 in pixel 0; floor gives -1.
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

Qt::CursorShape cursorFor(h::THandle handle)
{
    switch (handle) {
    case h::THandle::TopLeft:
    case h::THandle::BottomRight: return Qt::SizeFDiagCursor;
    case h::THandle::TopRight:
    case h::THandle::BottomLeft: return Qt::SizeBDiagCursor;
    case h::THandle::Top:
    case h::THandle::Bottom: return Qt::SizeVerCursor;
    case h::THandle::Left:
    case h::THandle::Right: return Qt::SizeHorCursor;
    case h::THandle::Move: break;
    }
    return Qt::ArrowCursor;
}

} // namespace

TBXStretchHandle::TBXStretchHandle()
{
    setFlag(ItemIsFocusable);
    setAcceptHoverEvents(true);
    setZValue(handlesZ);
    m_band = new QGraphicsRectItem(this);
    QPen dotted(Qt::black);
    dotted.setStyle(Qt::DotLine);
    dotted.setWidth(1);
    m_band->setPen(dotted);
    // Leaves the mouse to the handle while the band lies on top of it.
    m_band->setAcceptedMouseButtons(Qt::NoButton);
    m_band->setVisible(false);
    toRest();
}

void TBXStretchHandle::toRest()
{
    prepareGeometryChange();
    m_bounds = QRect(0, 0, 24, 24);
    setPos(m_bounds.topLeft());
    setVisible(false);
    setEnabled(false);
    // Ends a running drag too, so a later move or release finds nothing to apply.
    m_dragging = false;
    m_band->setVisible(false);
}

void TBXStretchHandle::SetSnapToGrid(bool Snap)
{
    // A grid of 1 stands for no snapping, so the drag code needs no separate case.
    m_gridX = m_gridY = Snap ? 8 : 1;
}

std::vector<QRect> TBXStretchHandle::childRects() const
{
    std::vector<QRect> rects;
    rects.reserve(static_cast<std::size_t>(m_children.size()));
    for (const TBXReportControl* c : m_children)
        rects.push_back(c->Bounds());
    return rects;
}

void TBXStretchHandle::refreshBounds()
{
    if (m_children.isEmpty()) {
        toRest();
        return;
    }
    prepareGeometryChange();
    m_bounds = h::HandleBounds(childRects());
    setPos(m_bounds.topLeft());
    update();
}

bool TBXStretchHandle::IsAttached(const TBXReportControl* Control) const
{
    return m_children.contains(const_cast<TBXReportControl*>(Control));
}

void TBXStretchHandle::Attach(TBXReportControl* Control, bool FixedWidth, bool FixedHeight)
{
    // Attaching a control again changes nothing, not even the fixed sides.
    if (!Control || IsAttached(Control))
        return;
    // The selection lies within one scene, so a control from another one first drops the old
    // selection and takes the handle along.
    if (Control->scene() != scene()) {
        DetachAll();
        if (scene())
            scene()->removeItem(this);
        if (Control->scene())
            Control->scene()->addItem(this);
    }
    // The flags of the control attached last hold for the whole selection.
    m_fixedWidth = FixedWidth;
    m_fixedHeight = FixedHeight;
    m_children.append(Control);
    setVisible(true);
    // Must come before setFocus(): a disabled item takes no focus.
    setEnabled(true);
    refreshBounds();
    setFocus(Qt::OtherFocusReason);
}

void TBXStretchHandle::Detach(TBXReportControl* Control)
{
    if (m_children.removeAll(Control) > 0)
        refreshBounds();
}

void TBXStretchHandle::DetachAll()
{
    m_children.clear();
    // The lock ends with the selection here; Detach() leaves it as it is.
    Locked = false;
    toRest();
}

void TBXStretchHandle::BringChildrenToFront()
{
    if (Locked)
        return;
    // Each control goes above those raised before it, so the last attached ends on top: with the
    // highest at 5, two controls get 6 and 7.
    for (TBXReportControl* c : m_children)
        c->setZValue(FrontZ(c->scene()));
    setFocus(Qt::OtherFocusReason);
}

void TBXStretchHandle::SendChildrenToBack()
{
    if (Locked)
        return;
    // Runs backwards so that the selection keeps the same order as when raised: with the lowest at
    // 0, the second of two controls gets -1 and the first -2.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        (*it)->setZValue(BackZ((*it)->scene()));
    setFocus(Qt::OtherFocusReason);
}

TBXReportControl* TBXStretchHandle::Children(int Index) const
{
    // A negative index or an empty selection gives null; only an index past the end of a non-empty
    // list throws.
    if (Index < 0 || m_children.isEmpty())
        return nullptr;
    if (Index >= m_children.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return m_children.at(Index);
}

QRect TBXStretchHandle::RubberBand() const
{
    return m_dragging ? m_dragBounds : QRect();
}

QRect TBXStretchHandle::surface() const
{
    return scene() ? scene()->sceneRect().toAlignedRect() : QRect();
}

QRectF TBXStretchHandle::boundingRect() const
{
    return QRectF(0, 0, m_bounds.width(), m_bounds.height());
}

QPainterPath TBXStretchHandle::shape() const
{
    // With the default odd-even rule, overlapping rectangles would leave holes that miss the
    // mouse. The shape covers each control with a margin of 2 pixels plus the handle squares, so
    // presses in the gaps between controls reach what lies below.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRect& c : childRects())
        path.addRect(QRectF(c.adjusted(-2, -2, 2, 2).translated(-m_bounds.topLeft())));
    for (const QRect& s : h::HandleSquares(m_bounds, childRects(), m_fixedWidth, m_fixedHeight))
        path.addRect(QRectF(s));
    return path;
}

void TBXStretchHandle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QColor colour = m_children.size() == 1 ? Color : SecondaryColor;
    for (const QRect& s : h::HandleSquares(m_bounds, childRects(), m_fixedWidth, m_fixedHeight))
        painter->fillRect(s, colour);
}

bool TBXStretchHandle::moveChildren(const QRect& from, const QRect& to)
{
    if (Locked || from == to)
        return false;
    // Callers pass m_bounds itself as `from`, by reference, so refreshBounds() has to wait until
    // every control has followed.
    for (TBXReportControl* c : m_children)
        c->SetBounds(h::FollowBounds(c->Bounds(), from, to));
    refreshBounds();
    emit ChildrenMoved();
    return true;
}

void TBXStretchHandle::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (!Locked) {
        // Only a single control can be resized; a press on several always moves them. When locked,
        // the press is accepted but starts no drag.
        m_active = m_children.size() == 1
            ? h::HitTest(m_bounds, scenePoint(event->scenePos()) - m_bounds.topLeft(), m_fixedWidth, m_fixedHeight)
            : h::THandle::Move;
        m_origin = scenePoint(event->scenePos());
        m_dragging = true;
        m_dragBounds = m_bounds;
    }
    event->accept();
}

void TBXStretchHandle::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Always worked out from the bounds and the point at the press, not from the last step, so
    // rounding to the grid does not add up.
    m_dragBounds = h::DraggedBounds(m_bounds, m_active, m_origin, scenePoint(event->scenePos()), m_gridX, m_gridY, surface());
    // The band is a child item and needs local coordinates: bounds at 100,50 dragged to 108,50 put
    // it at 8,0.
    m_band->setRect(QRectF(m_dragBounds.translated(-m_bounds.topLeft())));
    m_band->setVisible(true);
    if (m_active == h::THandle::Move)
        setCursor(DragCursor);
}

void TBXStretchHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRect to = h::DraggedBounds(m_bounds, m_active, m_origin, scenePoint(event->scenePos()), m_gridX, m_gridY, surface());
    // Cleared before the controls move, so RubberBand() is already empty for the receivers of
    // ChildrenMoved.
    m_dragging = false;
    m_band->setVisible(false);
    unsetCursor();
    // A click without a move still ends like a drag: the designer brings the selection to the front.
    if (!moveChildren(m_bounds, to))
        emit ChildrenMoved();
    setFocus(Qt::MouseFocusReason);
}

void TBXStretchHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The release that follows a double click then finds no drag and emits no further
    // ChildrenMoved.
    m_dragging = false;
    m_band->setVisible(false);
    event->accept();
    emit DoubleClicked();
}

void TBXStretchHandle::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_dragging)
        return;
    if (Locked) {
        setCursor(Qt::ForbiddenCursor);
        return;
    }
    if (m_children.size() != 1) {
        unsetCursor();
        return;
    }
    setCursor(cursorFor(h::HitTest(m_bounds, scenePoint(event->scenePos()) - m_bounds.topLeft(), m_fixedWidth, m_fixedHeight)));
}

void TBXStretchHandle::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Lets the arrows and Enter of the numeric keypad count like the others.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QPoint step = h::ArrowStep(key);
    if (!step.isNull() && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        // Accepted although nothing moves, so the key does not travel on and scroll the view.
        if (Locked || m_children.isEmpty()) {
            event->accept();
            return;
        }
        if (mods == Qt::ShiftModifier) {
            // Shift with an arrow resizes a single control; with several it is taken without
            // effect.
            if (m_children.size() == 1) {
                TBXReportControl* c = m_children.front();
                const QRect sized = h::KeyResized(c->Bounds(), key, m_fixedWidth, m_fixedHeight);
                if (sized != c->Bounds()) {
                    c->SetBounds(sized);
                    refreshBounds();
                    emit ChildrenMoved();
                }
            }
        } else {
            // Key steps do not use the grid, and nothing is emitted when the bounds stay the same.
            moveChildren(m_bounds, m_bounds.translated(step));
        }
        event->accept();
        return;
    }
    // Deletes nothing itself: the receiver of the signal decides what happens to the controls.
    if (mods == Qt::NoModifier && key == Qt::Key_Delete) {
        event->accept();
        emit DeletePressed();
        return;
    }
    if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        emit DoubleClicked();
        return;
    }
    event->ignore();
}
