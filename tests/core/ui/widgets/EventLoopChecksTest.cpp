// The tests' checks that run inside a window's event loop: a check that fails closes its window, so
// the loop that runs it returns and the test ends instead of holding its run. Each case runs in a
// process of its own (a death test), where its planted failure cannot fail this program.

#include "EventLoopChecks.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

struct FailingCheck {
    const char* name;
    std::function<void()> fail;
};

class EventLoopCheckFails : public ::testing::TestWithParam<FailingCheck> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits with 0 when the loop returned and the window no longer shows.
[[noreturn]] void exitWith(bool closed)
{
    std::exit(closed ? 0 : 2);
}

TEST_P(EventLoopCheckFails, InAModalDialogClosesItAndExecReturns)
{
    EXPECT_EXIT(
        {
            QDialog dialog;
            orv::test::whenModal<QDialog>([](QDialog&) { GetParam().fail(); });
            const int result = dialog.exec();
            exitWith(result == QDialog::Rejected && !dialog.isVisible());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(EventLoopCheckFails, InTheProgramsWindowClosesItAndTheRunReturns)
{
    EXPECT_EXIT(
        {
            QMainWindow window;
            window.show();
            QTimer::singleShot(0, &window,
                               [&window] { orv::test::checkClosing(window, [] { GetParam().fail(); }); });
            QApplication::exec();
            exitWith(!window.isVisible());
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EventLoopCheckFails,
    ::testing::Values(FailingCheck{"assert", [] { ASSERT_TRUE(false) << "planted"; }},
                      FailingCheck{"expect", [] { EXPECT_TRUE(false) << "planted"; }},
                      FailingCheck{"exception", [] { throw std::runtime_error("planted"); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
