#pragma once

// Checks that run inside a window's event loop: a callback while the program's main window runs, or
// while a modal dialog's exec() waits. A failed ASSERT there returns from the callback only; the
// window stays open, the loop that runs it never returns, and the test would hold its run until the
// run's time-out. Here, however such a check ends (a failed ASSERT or EXPECT, an exception, a wait
// that ran out), the window it was given closes when the check failed, so that the test ends,
// failing. A window that never comes fails the test within the tests' patience and, from then on,
// whatever window shows instead is closed.

#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>

class QWidget;

namespace orv::test {

// How many failures the running test has had so far (0 outside a test).
[[nodiscard]] int failuresSoFar();

// Closes `window` as its user would end it: open popup menus first, a dialog rejected, any other
// window closed. A window that still shows a patience later (a close it defers and never carries
// out) is hidden and every event loop ends.
void closeWindow(QWidget& window);

// Runs `check`, a test's checks on `window` from inside the event loop that runs it. When a failure
// arose in it (an exception too, which is reported) and the window still shows, the window closes.
void checkClosing(QWidget& window, const std::function<void()>& check);

// What a wait for a window closes once the window has not come within the tests' patience.
enum class WhenLate {
    ModalWindows,  // the modal window that shows instead (the test waits in its exec())
    AllWindows,    // every window that shows (the test waits in the program's run)
};

// Runs `act` every 10 ms, from whichever event loop runs, while the test that called it runs, until
// it returns true: it found the window it waits for (`what`, for the failure) and acted on it. It is
// not run again from inside itself. After the tests' patience without, the test fails and the
// windows that `late` names are closed whenever they show, until the test ends. The returned timer
// may be deleted to stop waiting for a window that is not to come.
QPointer<QTimer> whenWindow(std::function<bool()> act, std::string what, WhenLate late);

} // namespace orv::test
