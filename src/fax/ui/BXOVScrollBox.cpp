/*
 * Routes key events: one that the owner's handler takes is accepted and stops here; any other gets
 * QScrollArea's own handling, as when no handler is set.
 */
#include "BXOVScrollBox.h"

#include <QKeyEvent>

TBXOVScrollBox::TBXOVScrollBox(QWidget* parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TBXOVScrollBox::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown && OnKeyDown(event)) {
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void TBXOVScrollBox::keyReleaseEvent(QKeyEvent* event)
{
    if (OnKeyUp && OnKeyUp(event)) {
        event->accept();
        return;
    }
    QScrollArea::keyReleaseEvent(event);
}
