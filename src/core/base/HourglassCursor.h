#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

// The hourglass for the time of a scope, where there is a screen to show it on: waits of the core
// run in windowed programs and in programs without a screen alike.
class HourglassCursor {
public:
    HourglassCursor() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~HourglassCursor() { end(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;

    // The normal cursor again before the scope ends (before a box that reports the outcome).
    void end()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
        m_shown = false;
    }
    // Takes every hourglass off at once, before an error box that ends the window's work: the
    // user must be able to answer it. The guards still open put nothing back.
    static void endAll()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_shown;
};
