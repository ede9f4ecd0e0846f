#pragma once

#include "CoverPages.h"

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QRect>
#include <QString>

class QGraphicsScene;

// The representative of one cover element on the design surface: a rectangle of the surface that
// paints the element as it will print (texts through the cover renderer), with a frame marking
// its box. Presses reach it through the designer's scene, which selects it.
class TBXReportControl : public QGraphicsItem {
public:
    enum { Type = UserType + 67 };

    // `Transparent` is fixed at creation: a transparent control does not paint its background.
    TBXReportControl(int ElementId, bool Transparent);

    [[nodiscard]] int type() const override { return Type; }
    [[nodiscard]] int ElementId() const noexcept { return m_elementId; }

    // Where the control lies on the surface, in pixels.
    [[nodiscard]] QRect Bounds() const noexcept { return m_bounds; }
    void SetBounds(const QRect& Bounds);

    // Takes what it shows from the element (its rectangle given apart) and the hint.
    void UpdateFromElement(const orv::fax::TCampoMF& Element, const QRect& Bounds, const QString& Hint);

    // 0 left, 1 right, 2 centred.
    int Align = 0;
    int PenWidth = 1;
    QColor PenColor = Qt::black;
    // Only the filled background (a line).
    bool HideContent = false;
    QString Text;
    [[nodiscard]] bool Transparent() const noexcept { return m_transparent; }
    QImage Picture;
    bool Stretch = false;
    QColor Color = Qt::white;

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    int m_elementId;
    bool m_transparent;
    QRect m_bounds;
    orv::fax::TCampoMF m_campo;   // the text element drawn through the renderer
};

// Stacking of the controls on a scene: above every control, or below every one.
[[nodiscard]] qreal FrontZ(const QGraphicsScene* scene);
[[nodiscard]] qreal BackZ(const QGraphicsScene* scene);
