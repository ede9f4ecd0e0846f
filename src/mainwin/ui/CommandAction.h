#pragma once

#include <QAction>
#include <QPointer>

#include <functional>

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
    // Makes the command depend on more than its handler (a window another part provides): while
    // `available` answers false, triggering it would do nothing, so it counts as having none. An
    // empty function: no such dependence.
    void SetAvailable(std::function<bool()> available);

private:
    QPointer<QAction> m_main;
    int m_placedReceivers = 0;
    std::function<bool()> m_available;
};

// Enables `a` as asked; a command without handler stays disabled.
void SetCommandEnabled(QAction* a, bool enabled);
