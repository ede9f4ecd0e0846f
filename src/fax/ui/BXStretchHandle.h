#pragma once

#include "CoverHandles.h"

#include <QColor>
#include <QGraphicsObject>
#include <QList>
#include <QRect>

class QGraphicsRectItem;
class TBXReportControl;

// The selection handles of the cover designer: one item above the element controls, spanning the
// controls attached to it, with small squares to size a single control. A press inside an attached
// control (or on a square) drags; a press elsewhere is not the handles' and reaches the item below,
// since the handles' shape covers only the attached controls and their squares. Arrow keys move
// the controls one pixel, Shift with an arrow sizes a single control, Delete and Enter (or a double
// click) are reported to the designer.
class TBXStretchHandle : public QGraphicsObject {
    Q_OBJECT
public:
    enum { Type = UserType + 68 };

    TBXStretchHandle();

    [[nodiscard]] int type() const override { return Type; }

    // Attaches a control of the same scene; an attached one changes nothing, one of another
    // scene first detaches every control. The handles show, come to the front and take the focus.
    void Attach(TBXReportControl* Control, bool FixedWidth, bool FixedHeight);
    void Detach(TBXReportControl* Control);
    // Detaches every control and unlocks.
    void DetachAll();
    void BringChildrenToFront();
    void SendChildrenToBack();
    [[nodiscard]] int ChildCount() const { return static_cast<int>(m_children.size()); }
    // None for a negative index or when nothing is attached; an index past the last throws
    // std::out_of_range.
    [[nodiscard]] TBXReportControl* Children(int Index) const;
    [[nodiscard]] bool Attached() const { return !m_children.isEmpty(); }
    [[nodiscard]] bool IsAttached(const TBXReportControl* Control) const;
    [[nodiscard]] bool FixedWidth() const noexcept { return m_fixedWidth; }
    [[nodiscard]] bool FixedHeight() const noexcept { return m_fixedHeight; }

    QColor Color = Qt::black;
    QColor SecondaryColor = QColor(0x80, 0x80, 0x80);
    bool Locked = false;
    Qt::CursorShape DragCursor = Qt::SizeAllCursor;
    [[nodiscard]] int GridX() const noexcept { return m_gridX; }
    [[nodiscard]] int GridY() const noexcept { return m_gridY; }
    void SetGridX(int Step) { m_gridX = orv::fax::handles::ClampGrid(Step); }
    void SetGridY(int Step) { m_gridY = orv::fax::handles::ClampGrid(Step); }
    [[nodiscard]] bool SnapToGrid() const noexcept { return m_gridX > 1 || m_gridY > 1; }
    void SetSnapToGrid(bool Snap);

    // The bounds the handles take (their squares half outside the controls).
    [[nodiscard]] QRect Bounds() const noexcept { return m_bounds; }
    // The dotted rectangle shown while dragging; empty when not dragging.
    [[nodiscard]] QRect RubberBand() const;

    [[nodiscard]] QRectF boundingRect() const override;
    [[nodiscard]] QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // After a drag (also one that moved nothing) or a key that moved or sized the controls.
    void ChildrenMoved();
    void DoubleClicked();
    void DeletePressed();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] std::vector<QRect> childRects() const;
    void refreshBounds();
    void toRest();
    [[nodiscard]] QRect surface() const;
    // Moves and sizes the controls by the change of the bounds; false when nothing moved.
    bool moveChildren(const QRect& from, const QRect& to);

    QList<TBXReportControl*> m_children;
    bool m_fixedWidth = false;
    bool m_fixedHeight = false;
    int m_gridX = 1;
    int m_gridY = 1;
    QRect m_bounds;
    bool m_dragging = false;
    orv::fax::handles::THandle m_active = orv::fax::handles::THandle::Move;
    QPoint m_origin;
    QRect m_dragBounds;
    QGraphicsRectItem* m_band = nullptr;
};
