/*
 * Paints the icon from fixed coordinates, once for each size, and gathers the pixmaps in one
 * QIcon.
 */
#include "OrvantoIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The drawing on a 64 x 64 grid, scaled to `size`.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, and the corners outside the rounded tile are never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 0.5: the 60-unit tile becomes 30 pixels wide, and the pen's width
    // shrinks with it.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(10, 18, 44, 30), 3, 3);
    QPen flap(QColor(0x1f, 0x5f, 0xa8), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(flap);
    p.setBrush(Qt::NoBrush);
    QPainterPath v;
    v.moveTo(12, 21);
    v.lineTo(32, 36);
    v.lineTo(52, 21);
    p.drawPath(v);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf5, 0x8a, 0x1f));
    p.drawEllipse(QPointF(50, 16), 8, 8);
    return pixmap;
}

} // namespace

QIcon OrvantoIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}
