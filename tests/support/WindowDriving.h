#pragma once

// Driving windows as a user does: controls found by name, modal windows acted on once they show,
// fields typed into key by key, windows given the keyboard.

#include "Waits.h"

#include "EventLoopChecks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orv::test {

template <typename T>
T* child(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Makes the shown `window` the active one, as a user's click on it does, and waits until it is;
// whether it became active. Keys reach only the active window's focus, and a web page takes typing
// and its editing commands only while its window is active. A window manager, where there is one,
// activates a window as it shows; on an X display without one (xvfb-run, as CI services and package
// builds run window tests) the window has to ask for the input focus itself. The request is made
// again while the window is not active: a window may be made anew under its widget after it shows
// (a web view turns it into an OpenGL window), and what was asked of the old one is lost with it.
[[nodiscard]] inline bool activate(QWidget& window)
{
    QElapsedTimer asked;
    return waitUntil([&] {
        if (window.isActiveWindow())
            return true;
        if (!asked.isValid() || asked.hasExpired(200)) {
            window.activateWindow();
            asked.start();
        }
        return false;
    });
}

// Shows `window` and makes it the active one with a control focused, as a window the user opens
// is; the test fails when it does not become so.
inline void showActive(QWidget& window)
{
    window.show();
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(waitUntil([] { return QApplication::focusWidget() != nullptr; }));
}

// Runs `act` on the first modal window of type T that opens (as a user would, once it shows). When
// a check in `act` fails, the window closes (EventLoopChecks.h); when none comes within the tests'
// patience, the test fails and the modal window that shows instead is closed.
template <typename T>
void whenModal(std::function<void(T&)> act)
{
    whenWindow(
        [act] {
            auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!w)
                return false;
            checkClosing(*w, [&] { act(*w); });
            return true;
        },
        std::string("the modal window ") + T::staticMetaObject.className(), WhenLate::ModalWindows);
}

// Chooses `path` in an open file dialog and accepts it. The name box is written too: the dialog
// leaves a name box that has the focus as it was, and whether it has the focus yet depends on when
// the window was activated.
inline void acceptFile(QFileDialog& files, const QString& path)
{
    files.selectFile(path);
    if (auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QFileInfo(path).fileName());
    QMetaObject::invokeMethod(&files, "accept");
}

// Types `text` into the emptied field, one key event per character (accented and foreign letters
// too, as a keyboard layout or input method delivers them).
inline void fill(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

} // namespace orv::test
