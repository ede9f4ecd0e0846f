#pragma once

#include <QAction>
#include <QPointer>

// A command of the main window's menus and tool bar that the message list's rules switch on and
// off, though what carries it out may not be connected yet. While nothing is connected the command
// stays disabled whatever the rules say: an enabled command that does nothing leaves the user
// guessing.
class TCommandAction : public QAction {
    Q_OBJECT
public:
    // `main`: the menu item this one repeats (a pop-up menu's twin), whose handler it runs.
    TCommandAction(const QString& text, QObject* parent, QAction* main = nullptr);

    // Call once the command is placed in its menu or tool bar: the connections they make to show
    // it are not handlers.
    void Placed();
    // True when triggering the command does something.
    [[nodiscard]] bool HasHandler() const;

private:
    QPointer<QAction> m_main;
    int m_placedReceivers = 0;
};

// Enables `a` as asked; a command without handler stays disabled.
void SetCommandEnabled(QAction* a, bool enabled);
