/*
 * Drops Alt+letter and Alt+digit key presses aimed at a text field. The filter sits on the
 * application object, so it sees each key before the field does, and returning true ends the key's
 * delivery.
 */
#include "AltLetters.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

class AltLetterGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Ctrl+Alt is AltGr on some keyboards, and writes characters: it passes.
        const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        // Shift and keypad flags were masked out above, so Alt+Shift+P is dropped like Alt+P,
        // while Ctrl+Alt+P leaves two flags and passes.
        if (held != Qt::AltModifier)
            return false;
        const int code = key->key();
        const bool letter = (code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9);
        return letter && isField(watched);
    }

private:
    static bool isField(const QObject* o)
    {
        // A multi-line field gets its keys on itself, not on the page it scrolls.
        return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o)
            || qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o);
    }
};

} // namespace

namespace orv::ui {

void keepAltLettersOutOfFields()
{
    static const QString name = QStringLiteral("AltLetterGuard");
    auto* app = QCoreApplication::instance();
    // The object name marks an installed guard. Without an application nothing is installed, and a
    // later call can still do it.
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    // The application is the parent, so it deletes the guard.
    auto* guard = new AltLetterGuard(app);
    guard->setObjectName(name);
    app->installEventFilter(guard);
}

} // namespace orv::ui
