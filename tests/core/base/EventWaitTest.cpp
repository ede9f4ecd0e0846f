#include "EventWait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// What a window is told while one of its routines waits with input held runs after the outermost
// such wait, in order with the keys held meanwhile, also when told inside a modal window's wait on
// top; outside such waits it runs at once; for a window that has gone, never.
TEST(RunAfterWaits, WorkToldDuringAHoldingWaitRunsAfterItInOrderWithTheKeys)
{
    KeyLog log;
    std::vector<std::string> order;
    const auto work = [&order](std::string name) { return [&order, name] { order.push_back(name); }; };

    orv::events::runAfterWaits(&log, work("at once"));
    EXPECT_EQ(order, std::vector<std::string>{"at once"});
    order.clear();

    auto gone = std::make_unique<QObject>();
    bool answered = false;
    std::vector<std::string> duringWait;
    std::vector<int> keysDuringWait;
    QTimer::singleShot(5ms, [&] {
        QCoreApplication::postEvent(&log, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        orv::events::runAfterWaits(&log, work("editor closed"));
        orv::events::runAfterWaits(gone.get(), work("window gone"));
        QTimer::singleShot(5ms, [&] {
            // A modal window over the waiting routine: keys reach it, the work still waits.
            NestedWait modal(UserInput::Delivered);
            QCoreApplication::postEvent(&log, new QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
            orv::events::runAfterWaits(&log, work("server push"));
            EXPECT_EQ(modal.run([&] { return log.keys.size() == 1; }, 5ms, patience), WaitEnd::Done);
            gone.reset();
            duringWait = order;
            keysDuringWait = log.keys;
            answered = true;
        });
    });
    NestedWait held(UserInput::Held);
    EXPECT_EQ(held.run([&] { return answered; }, 5ms, patience), WaitEnd::Done);
    EXPECT_EQ(duringWait, std::vector<std::string>{});
    EXPECT_EQ(keysDuringWait, std::vector<int>{Qt::Key_Up});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"editor closed", "server push"}));
    EXPECT_EQ(log.keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down}));

    // Kept once more by a holding wait that begins before its turn comes.
    order.clear();
    bool again = false;
    QTimer::singleShot(5ms, [&] {
        orv::events::runAfterWaits(&log, work("fax viewer closed"));
        again = true;
    });
    NestedWait first(UserInput::Held);
    EXPECT_EQ(first.run([&] { return again; }, 5ms, patience), WaitEnd::Done);
    bool secondDone = false;
    QTimer::singleShot(20ms, [&] { secondDone = true; });
    NestedWait second(UserInput::Held);
    EXPECT_EQ(second.run([&] { return secondDone; }, 5ms, patience), WaitEnd::Done);
    EXPECT_EQ(order, std::vector<std::string>{}) << "ran inside the second wait";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, std::vector<std::string>{"fax viewer closed"});
}

// While a box tells the outcome of a routine's wait (HoldingWork), what the window is told comes
// after the box, also when a holding wait begins and ends while it shows; keys reach the box.
TEST(RunAfterWaits, WorkToldWhileABoxHoldsItRunsOnceTheBoxIsAnswered)
{
    KeyLog log;
    std::vector<std::string> order;
    const auto work = [&order](std::string name) { return [&order, name] { order.push_back(name); }; };
    {
        const orv::events::HoldingWork box;
        orv::events::runAfterWaits(&log, work("first push"));
        {
            NestedWait server(UserInput::Held);
            QTimer::singleShot(5ms, [&] { orv::events::runAfterWaits(&log, work("second push")); });
            bool told = false;
            QTimer::singleShot(10ms, [&] { told = true; });
            EXPECT_EQ(server.run([&] { return told; }, 5ms, patience), WaitEnd::Done);
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(order, std::vector<std::string>{}) << "ran while the box showed";
        // The box's own loop: the user's keys reach it.
        QCoreApplication::postEvent(&log, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        NestedWait answer(UserInput::Delivered);
        EXPECT_EQ(answer.run([&] { return log.keys.size() == 1; }, 5ms, patience), WaitEnd::Done);
        EXPECT_EQ(order, std::vector<std::string>{});
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"first push", "second push"}));
    orv::events::runAfterWaits(&log, work("later"));
    EXPECT_EQ(order.back(), "later");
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
