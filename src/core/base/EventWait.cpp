#include "EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

namespace orv::events {

namespace {

// Whether `type` is the user's input to a window: a key, a click, the wheel, a shortcut.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// Holds the user's input during the waits that hold it. The event loop keeps back what comes from
// the window system, but not what was posted (a key posted to a widget is no spontaneous event):
// that is taken here, kept in order and posted again once the outermost holding wait is over, so
// no window routine runs in the middle of the one that waits. A wait that delivers input (a modal
// window inside a holding wait) lets it through while it runs.
class InputHolder : public QObject {
public:
    static InputHolder& instance()
    {
        static InputHolder holder;
        return holder;
    }

    void enter(UserInput input)
    {
        if (m_waits.empty())
            if (QCoreApplication* app = QCoreApplication::instance())
                app->installEventFilter(this);
        m_waits.push_back(input);
    }
    void leave()
    {
        m_waits.pop_back();
        if (!m_waits.empty())
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        releaseKept();
    }
    void holdWork() { ++m_workHolds; }
    void letWorkGo()
    {
        --m_workHolds;
        releaseKept();
    }
    // Keeps `work` for after the outermost holding wait and HoldingWork; false when none is under way.
    bool keep(QObject* context, std::function<void()>& work)
    {
        if (m_workHolds == 0 && std::find(m_waits.begin(), m_waits.end(), UserInput::Held) == m_waits.end())
            return false;
        m_kept.emplace_back(KeptWork(QPointer(context), std::move(work)));
        return true;
    }

private:
    // What was kept, once no wait and no HoldingWork keeps it any longer.
    void releaseKept()
    {
        if (!m_waits.empty() || m_workHolds > 0)
            return;
        // In the order they came, after everything the wait left queued. Kept work is looked at
        // again when its turn comes: a holding wait begun meanwhile keeps it once more.
        for (Kept& kept : std::exchange(m_kept, {})) {
            if (auto* input = std::get_if<KeptInput>(&kept)) {
                if (input->first)
                    QCoreApplication::postEvent(input->first, input->second.release());
            } else if (auto& later = std::get<KeptWork>(kept); later.first) {
                QMetaObject::invokeMethod(
                    later.first.data(),
                    [context = later.first, work = std::move(later.second)]() mutable {
                        runAfterWaits(context, std::move(work));
                    },
                    Qt::QueuedConnection);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_waits.empty() || m_waits.back() != UserInput::Held || !isUserInput(event->type()))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken by the receiver, as far as the shortcuts know: the key press itself is kept
            // and tries the shortcuts again when it comes back.
            event->accept();
            return true;
        }
        if (event->type() != QEvent::Shortcut)
            m_kept.emplace_back(KeptInput(QPointer(watched), std::unique_ptr<QEvent>(event->clone())));
        return true;
    }

public:
    [[nodiscard]] bool held() const { return !m_waits.empty() && m_waits.back() == UserInput::Held; }

private:
    using KeptInput = std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>;
    using KeptWork = std::pair<QPointer<QObject>, std::function<void()>>;
    using Kept = std::variant<KeptInput, KeptWork>;
    std::vector<UserInput> m_waits;
    int m_workHolds = 0;
    std::vector<Kept> m_kept;
};

// Takes part in the holding of input for the time of one wait.
class HoldingInput {
public:
    explicit HoldingInput(UserInput input) { InputHolder::instance().enter(input); }
    ~HoldingInput() { InputHolder::instance().leave(); }
    HoldingInput(const HoldingInput&) = delete;
    HoldingInput& operator=(const HoldingInput&) = delete;
};

} // namespace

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
    {
        const HoldingInput holding(m_input);
        m_loop->exec(m_input == UserInput::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    }
    // Nothing of ours quit the loop: only the program's exit ends every loop of the thread (and
    // makes every loop started after it return at once).
    return m_end.value_or(WaitEnd::Leaving);
}

HoldingWork::HoldingWork()
{
    InputHolder::instance().holdWork();
}

HoldingWork::~HoldingWork()
{
    InputHolder::instance().letWorkGo();
}

bool inputHeld()
{
    return InputHolder::instance().held();
}

void runAfterWaits(QObject* context, std::function<void()> work)
{
    if (!context || InputHolder::instance().keep(context, work))
        return;
    work();
}

WaitEnd leaveIfLeaving(WaitEnd end)
{
    if (end == WaitEnd::Leaving)
        throw EProgramLeaving();
    return end;
}

void letWindowsCatchUp()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    const HoldingInput holding(UserInput::Held);
    // A round trip to the window system, with the events before and after it: the requests to
    // close and repaint go out, and the exposures they cause come back and are painted.
    QGuiApplication::sync();
}

void letEventsThrough()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace orv::events
