#include "ListGridKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

TListGridKeys::TListGridKeys(QWidget* grid, std::function<void()> deleteRows)
    : QObject(grid), m_grid(grid), m_deleteRows(std::move(deleteRows))
{
    grid->installEventFilter(this);
}

bool TListGridKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_grid)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (m_deleteRows)
                m_deleteRows();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (m_dialogDefault)
            m_dialogDefault->setDefault(false);
        break;
    case QEvent::FocusOut:
        if (m_dialogDefault)
            m_dialogDefault->setDefault(true);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
