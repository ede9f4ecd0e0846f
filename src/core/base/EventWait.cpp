#include "EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace orv::events {

NestedWait::NestedWait(UserInput input) : m_input(input), m_loop(std::make_unique<QEventLoop>()) {}

NestedWait::~NestedWait() = default;

QObject* NestedWait::receiver() const
{
    return m_loop.get();
}

void NestedWait::recheck()
{
    if (!m_end && m_done && m_done()) {
        m_end = WaitEnd::Done;
        m_loop->quit();
    }
}

void NestedWait::end()
{
    if (!m_end) {
        m_end = WaitEnd::Ended;
        m_loop->quit();
    }
}

WaitEnd NestedWait::run(std::function<bool()> done, std::optional<std::chrono::milliseconds> tick,
                        std::optional<std::chrono::milliseconds> timeout)
{
    m_done = std::move(done);
    if (m_end)
        return *m_end;
    if (m_done && m_done())
        return WaitEnd::Done;
    QTimer ticks;
    if (tick) {
        QObject::connect(&ticks, &QTimer::timeout, m_loop.get(), [this] { recheck(); });
        ticks.start(*tick);
    }
    QTimer deadline;
    if (timeout) {
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, m_loop.get(), [this] {
            if (!m_end) {
                m_end = WaitEnd::TimedOut;
                m_loop->quit();
            }
        });
        deadline.start(*timeout);
    }
    m_loop->exec(m_input == UserInput::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    return m_end.value_or(WaitEnd::Ended);
}

void letEventsThrough()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace orv::events
