/*
 * Keeps a command disabled while triggering it would do nothing, judging by the receivers
 * connected to its signal or, for a twin, by the main command.
 */
#include "CommandAction.h"

TCommandAction::TCommandAction(const QString& text, QObject* parent, QAction* main)
    : QAction(text, parent), m_main(main)
{
    if (main)
        connect(this, &QAction::triggered, main, &QAction::trigger);
}

bool TCommandAction::HasHandler() const
{
    if (m_available && !m_available())
        return false;
    if (m_main) {
        const auto* main = qobject_cast<const TCommandAction*>(m_main.data());
        // A main item that is a plain QAction cannot be asked, so it counts as having a handler.
        return !main || main->HasHandler();
    }
    // With 2 receivers counted by Placed(), a third one connected later makes this true.
    return receivers(SIGNAL(triggered(bool))) > m_placedReceivers;
}

void TCommandAction::SetAvailable(std::function<bool()> available) { m_available = std::move(available); }

void TCommandAction::Placed() { m_placedReceivers = receivers(SIGNAL(triggered(bool))); }

void SetCommandEnabled(QAction* a, bool enabled)
{
    const auto* command = qobject_cast<const TCommandAction*>(a);
    a->setEnabled(enabled && (!command || command->HasHandler()));
}
