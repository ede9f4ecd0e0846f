#include "EventLoopChecks.h"

#include "Waits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <utility>

namespace orv::test {

namespace {

const ::testing::TestInfo* runningTest()
{
    return ::testing::UnitTest::GetInstance()->current_test_info();
}

// Closes the popup menus that are open: each holds the keyboard and mouse until it goes.
void closePopups()
{
    // Bounded: a popup that refuses to close must not hold the caller.
    for (int i = 0; i < 16; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        popup->close();
    }
}

// The windows that `late` names, closed when they show.
void closeShowing(WhenLate late)
{
    closePopups();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        closeWindow(*modal);
        return;
    }
    if (late == WhenLate::AllWindows)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->property("orvTestClosing").toBool())
                closeWindow(*w);
}

} // namespace

int failuresSoFar()
{
    const ::testing::TestInfo* test = runningTest();
    if (!test)
        return 0;
    const ::testing::TestResult& result = *test->result();
    int failures = 0;
    for (int i = 0; i < result.total_part_count(); ++i)
        if (result.GetTestPartResult(i).failed())
            ++failures;
    return failures;
}

void closeWindow(QWidget& window)
{
    closePopups();
    if (!window.isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->reject();
    else
        window.close();
    if (!window.isVisible() || window.property("orvTestClosing").toBool())
        return;
    // A window may put its close off until what it waits for is over (a page that loads); one that
    // still shows a patience later never will.
    window.setProperty("orvTestClosing", true);
    const ::testing::TestInfo* test = runningTest();
    QTimer::singleShot(patience(), &window, [&window, test] {
        if (!window.isVisible() || runningTest() != test)
            return;
        ADD_FAILURE() << "the window " << window.objectName().toStdString() << " did not close";
        window.hide();
        // A hidden dialog's exec() returns by itself; the loop that runs any other window is ended.
        if (!qobject_cast<QDialog*>(&window))
            QCoreApplication::exit(1);
    });
}

void checkClosing(QWidget& window, const std::function<void()>& check)
{
    const int before = failuresSoFar();
    const QPointer<QWidget> guarded(&window);
    try {
        check();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the check ended with an exception: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "the check ended with an exception";
    }
    if (guarded && failuresSoFar() > before && guarded->isVisible())
        closeWindow(*guarded);
}

QPointer<QTimer> whenWindow(std::function<bool()> act, std::string what, WhenLate late)
{
    struct State {
        QElapsedTimer started;
        bool acting = false;
        bool late = false;
    };
    auto state = std::make_shared<State>();
    state->started.start();
    const ::testing::TestInfo* test = runningTest();
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), what = std::move(what), late, test, state] {
        const auto stop = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        // A wait left over from a test that has ended never acts on a later test's windows.
        if (runningTest() != test) {
            stop();
            return;
        }
        if (state->acting)
            return;
        if (!state->late) {
            state->acting = true;
            const bool done = act();
            state->acting = false;
            if (done) {
                stop();
                return;
            }
            if (state->started.elapsed() <= patience().count())
                return;
            ADD_FAILURE() << what << " did not come within " << patience().count() << " ms";
            state->late = true;
        }
        closeShowing(late);
    });
    timer->start(10);
    return timer;
}

} // namespace orv::test
