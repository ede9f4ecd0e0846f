/*
 * Ties a list grid and its three buttons to the same commands. A button's click goes straight to
 * its guarded command, while a chosen row or the Delete key first passes a check that the matching
 * button is enabled. The key object sits on the grid as an event filter and also follows its
 * focus, switching the default flag of the dialog's button when one was set.
 */
#include "ListGridKeys.h"

#include "AppExceptionHandler.h"
#include "BXVLStringGrid.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <utility>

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
            // The key is consumed even when no command was given, so the grid itself never handles
            // a plain Delete.
            if (m_deleteRows)
                m_deleteRows();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // Focus changes are only observed: they go on to the base filter and still reach the grid.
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

TListGridKeys* orv::ui::wireListCommands(TBXVLStringGrid* grid, QObject* context, QPushButton* btNuovo,
                                         std::function<void()> nuovo, QPushButton* btVaria,
                                         std::function<void()> varia, QPushButton* btElimina,
                                         std::function<void()> elimina)
{
    // Each command runs only while its button says it may.
    const auto whenEnabled = [](QPushButton* button, std::function<void()> command) {
        return [button, command = std::move(command)] {
            if (button->isEnabled())
                runGuarded([&command] {
                    command();
                    return true;
                });
        };
    };
    // varia and elimina are copied into these two handlers; the click connections below move them
    // away, so they have to come last.
    grid->OnRowSelection = [change = whenEnabled(btVaria, varia)](TBXVLStringGrid*) { change(); };
    auto* keys = new TListGridKeys(grid, whenEnabled(btElimina, elimina));
    // A disabled button emits no click, so these need no check of their own. The connections end
    // when context is destroyed.
    QObject::connect(btNuovo, &QPushButton::clicked, context, guarded(std::move(nuovo)));
    QObject::connect(btVaria, &QPushButton::clicked, context, guarded(std::move(varia)));
    QObject::connect(btElimina, &QPushButton::clicked, context, guarded(std::move(elimina)));
    return keys;
}
