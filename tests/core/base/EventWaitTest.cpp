#include "EventWait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using orv::events::NestedWait;
using orv::events::UserInput;
using orv::events::WaitEnd;

namespace {

// Long enough never to be reached on a slow machine by a wait that ends otherwise.
constexpr auto patience = 60s;

TEST(NestedWait, EndsWhenASignalFindsTheConditionMet)
{
    bool replied = false;
    QTimer reply;
    reply.setSingleShot(true);
    QObject::connect(&reply, &QTimer::timeout, [&] { replied = true; });
    NestedWait wait(UserInput::Held);
    // Connected after the handler that takes the reply, as the server wait is.
    wait.recheckOn(&reply, &QTimer::timeout);
    reply.start(10ms);
    EXPECT_EQ(wait.run([&] { return replied; }, std::nullopt, patience), WaitEnd::Done);
}

TEST(NestedWait, TheTickLooksWhereNoSignalTells)
{
    bool stopped = false;
    QTimer::singleShot(10ms, [&] { stopped = true; });
    NestedWait wait(UserInput::Delivered);
    EXPECT_EQ(wait.run([&] { return stopped; }, 5ms, patience), WaitEnd::Done);
}

TEST(NestedWait, AConditionMetAlreadyRunsNoEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    NestedWait wait(UserInput::Held);
    EXPECT_EQ(wait.run([] { return true; }, 1ms, patience), WaitEnd::Done);
    EXPECT_FALSE(ran);
    QTimer::singleShot(0, [&] { ran = true; });
    NestedWait other(UserInput::Held);
    EXPECT_EQ(other.run([&] { return ran; }, 1ms, patience), WaitEnd::Done);
}

TEST(NestedWait, TimesOutWhenNothingComes)
{
    NestedWait wait(UserInput::Held);
    EXPECT_EQ(wait.run([] { return false; }, 5ms, 30ms), WaitEnd::TimedOut);
}

TEST(NestedWait, EndsWhenItsSenderGoesOrSignals)
{
    auto* window = new QObject;
    QTimer::singleShot(10ms, [window] { delete window; });
    NestedWait gone(UserInput::Delivered);
    gone.endOn(window, &QObject::objectNameChanged);
    EXPECT_EQ(gone.run({}, std::nullopt, patience), WaitEnd::Ended);

    QObject closing;
    QTimer::singleShot(10ms, [&closing] { closing.setObjectName(QStringLiteral("chiusa")); });
    NestedWait closed(UserInput::Delivered);
    closed.endOn(&closing, &QObject::objectNameChanged);
    EXPECT_EQ(closed.run({}, std::nullopt, patience), WaitEnd::Ended);
}

TEST(NestedWait, AnEndBeforeTheRunReturnsAtOnce)
{
    QObject sender;
    NestedWait wait(UserInput::Held);
    wait.endOn(&sender, &QObject::objectNameChanged);
    sender.setObjectName(QStringLiteral("subito"));
    EXPECT_EQ(wait.run([] { return false; }, std::nullopt, patience), WaitEnd::Ended);
}

// Records the keys it receives.
class KeyLog : public QObject {
public:
    std::vector<int> keys;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(e)->key());
        return QObject::event(e);
    }
};

// Keys posted to a window during a wait that holds input come after it, in order; during one that
// delivers input they come at once.
TEST(NestedWait, HeldKeysComeAfterTheWaitInOrder)
{
    KeyLog log;
    const auto post = [&log](int key) {
        QCoreApplication::postEvent(&log, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    };
    bool answered = false;
    std::vector<int> duringWait;
    QTimer::singleShot(20ms, [&] {
        duringWait = log.keys;
        answered = true;
    });
    post(Qt::Key_Down);
    post(Qt::Key_Up);
    NestedWait held(UserInput::Held);
    EXPECT_EQ(held.run([&] { return answered; }, 5ms, patience), WaitEnd::Done);
    EXPECT_EQ(duringWait, std::vector<int>{});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(log.keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Up}));

    post(Qt::Key_Return);
    NestedWait delivered(UserInput::Delivered);
    EXPECT_EQ(delivered.run([&] { return log.keys.size() == 3; }, 5ms, patience), WaitEnd::Done);
}

// The program's exit, asked for from anywhere, ends a running wait as leaving, and every wait
// started after it at once; its caller raises EProgramLeaving. Once the program's loop has
// returned, waits work again (a test program runs several).
TEST(NestedWait, TheProgramsExitEndsEveryWaitAsLeaving)
{
    std::vector<WaitEnd> ends;
    bool raised = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(10ms, [] { QCoreApplication::exit(3); });
        NestedWait running(UserInput::Held);
        ends.push_back(running.run([] { return false; }, std::nullopt, patience));
        NestedWait after(UserInput::Delivered);
        ends.push_back(after.run([] { return false; }, 5ms, patience));
        try {
            (void)orv::events::leaveIfLeaving(ends.back());
        } catch (const orv::events::EProgramLeaving&) {
            raised = true;
        }
    });
    EXPECT_EQ(QCoreApplication::exec(), 3);
    EXPECT_EQ(ends, (std::vector{WaitEnd::Leaving, WaitEnd::Leaving}));
    EXPECT_TRUE(raised);
    EXPECT_EQ(orv::events::leaveIfLeaving(WaitEnd::TimedOut), WaitEnd::TimedOut);

    NestedWait later(UserInput::Held);
    EXPECT_EQ(later.run([] { return false; }, 5ms, 30ms), WaitEnd::TimedOut);
}

} // namespace
