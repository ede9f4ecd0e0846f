/*
 * Shows one cover element on the designer's scene. UpdateFromElement() copies the element and
 * derives picture, colours and pen from its type letter; paint() then draws in layers: background,
 * picture, text, and the frame last. The item's position is the top left of its bounds, so
 * painting starts at 0,0. FrontZ() and BackZ() work out stacking values from the controls already
 * on a scene.
 */
#include "BXReportControl.h"

#include "CoverDesign.h"
#include "CoverPictures.h"
#include "CoverRender.h"
#include "TextQt.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

using orv::text::fromWin1252;

TBXReportControl::TBXReportControl(int ElementId, bool Transparent) : m_elementId(ElementId), m_transparent(Transparent)
{
    // Cuts whatever is painted outside the box.
    setFlag(ItemClipsToShape);
    setAcceptHoverEvents(false);
}

void TBXReportControl::SetBounds(const QRect& Bounds)
{
    if (Bounds == m_bounds)
        return;
    // boundingRect() reads m_bounds, so the scene must be told before it changes or its index goes
    // stale. Sizes below 1 pixel are raised to 1.
    prepareGeometryChange();
    m_bounds = QRect(Bounds.topLeft(), QSize(std::max(1, Bounds.width()), std::max(1, Bounds.height())));
    setPos(m_bounds.topLeft());
}

QRectF TBXReportControl::boundingRect() const
{
    return QRectF(0, 0, m_bounds.width(), m_bounds.height());
}

void TBXReportControl::UpdateFromElement(const orv::fax::TCampoMF& e, const QRect& Bounds, const QString& Hint)
{
    using orv::fax::CoverQColor;
    m_campo = e;
    setToolTip(Hint);
    // Everything is reset first because the cases below set only their own fields; a control
    // refreshed with another type would otherwise keep the old picture or pen.
    Picture = QImage();
    Stretch = false;
    Text.clear();
    HideContent = false;
    PenWidth = 1;
    PenColor = Qt::black;
    Color = Qt::white;
    switch (e.Tipo) {
    case 'F':
    case 'G': {
        const AnsiString reason = orv::fax::LoadPictureFromString(Picture, e.Tipo, e.Valore);
        if (!reason.empty())
            setToolTip(Hint + QStringLiteral(": ") + fromWin1252(reason));   // the bytes stay as stored
        Stretch = e.Align == 'S';
        break;
    }
    case 'O':
    case 'V':
        HideContent = true;
        Color = CoverQColor(e.Color);
        break;
    case 'R':
        // Half the font size, rounded down, is the line width: 5 gives 2, and 1 gives 1 through
        // the lower bound.
        PenWidth = std::max(1, e.Font.Size / 2);
        PenColor = CoverQColor(e.Color);
        break;
    case 'T':
        Align = e.Align == 'R' ? 1 : e.Align == 'C' ? 2 : 0;
        Text = fromWin1252(e.Valore);
        break;
    default:
        break;
    }
    SetBounds(Bounds);
    update();
}

void TBXReportControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const int width = m_bounds.width();
    const int height = m_bounds.height();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (!m_transparent && Picture.isNull())
        painter->fillRect(QRect(0, 0, width, height), Color);
    if (HideContent)
        return;
    if (!Picture.isNull()) {
        if (Stretch) {
            painter->drawImage(QRect(0, 0, width, height), Picture);
        } else {
            // The picture keeps its size: cut at the control's edges, or with white beyond it.
            painter->fillRect(QRect(0, 0, width, height), Qt::white);
            painter->drawImage(QPoint(0, 0), Picture, QRect(0, 0, width, height));
        }
    }
    if (m_campo.Tipo == 'T' && !m_campo.Valore.empty()) {
        // The lines as the printer lays them out, drawn by the printer's own code at the
        // surface's resolution; those below the box stay unseen, as on paper without growth.
        orv::fax::TPageMF lines = orv::fax::DesignTextLines(m_campo, m_bounds);
        // Lines are measured in half pixels: a box 30 pixels high ends at 60, so a line starting
        // at 58 stays and one at 60 goes.
        const std::int32_t boxBottom = height * 2;
        std::erase_if(lines, [boxBottom](const orv::fax::TCampoMF& l) { return l.Top >= boxBottom; });
        for (orv::fax::TCampoMF& l : lines)
            l.Height = std::min(l.Height, boxBottom);
        // Keeps the renderer's painter settings away from the frame drawn below.
        painter->save();
        orv::fax::DrawCoverPage(lines, *painter, orv::fax::designDpi, orv::fax::designDpi);
        painter->restore();
    }
    const int w = std::max(1, PenWidth);
    QPen pen(PenColor);
    pen.setWidth(w);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Drawn inward so that a thick pen stays inside the box: at a width of 100, a pen of 3 runs
    // from 2 to 97, a pen of 1 from 0 to 99.
    const QPoint frame[] = {{w - 1, w - 1}, {width - w, w - 1}, {width - w, height - w}, {w - 1, height - w}};
    painter->drawPolygon(frame, 4);
}

namespace {

// Folds the z values of the controls, skipping items of other types however high they lie. The
// first control's value is taken as it is, not compared with `none`: controls at -5 and -3 give a
// front of -2, not 1. A null scene, or one without controls, gives `none`, hence 1 for the front
// and -1 for the back.
template <typename Pick>
qreal controlsZ(const QGraphicsScene* scene, qreal none, Pick pick)
{
    qreal z = none;
    bool any = false;
    if (scene) {
        for (const QGraphicsItem* item : scene->items()) {
            if (item->type() != TBXReportControl::Type)
                continue;
            z = any ? pick(z, item->zValue()) : item->zValue();
            any = true;
        }
    }
    return z;
}

} // namespace

qreal FrontZ(const QGraphicsScene* scene)
{
    return controlsZ(scene, 0, [](qreal a, qreal b) { return std::max(a, b); }) + 1;
}

qreal BackZ(const QGraphicsScene* scene)
{
    return controlsZ(scene, 0, [](qreal a, qreal b) { return std::min(a, b); }) - 1;
}
