#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

// The one place where a routine waits for events in the middle of its run. Everything else reacts
// to signals and returns to the main loop: a nested wait lets any other handler run inside the
// routine that waits, so it is kept to what must answer at once (a server reply, a dialog result
// a service returns) and, where it can, holds the user's keys and clicks until it ends.
namespace orv::events {

// Whether the keys and clicks of the user reach the program during a wait (a Stop button must) or
// wait for its end, so that no window routine runs in the middle of the one that waits. Held input
// is the window system's and what was posted to a window as well: both come, in order, after the
// outermost holding wait.
enum class UserInput { Held, Delivered };

// How a wait ended: its condition held, its time ran out, one of its end signals came, or the
// program is leaving (QCoreApplication::exit() or quit(), from a window's close, a fatal error or
// the end of the session, ends every event loop at once, and a wait started afterwards ends at
// once too). A wait that ends by the program leaving did not get what it waited for, and its
// caller starts nothing more: it raises EProgramLeaving.
enum class WaitEnd { Done, TimedOut, Ended, Leaving };

// Raised where a wait ended because the program is leaving: it unwinds the routine that waited,
// which then does nothing more, and the handler of uncaught exceptions lets it go without a word.
// It is no std::exception, on purpose: no handler of errors takes it for a failure to report.
class EProgramLeaving {};

// Raises EProgramLeaving when `end` says the program is leaving; gives `end` back otherwise.
WaitEnd leaveIfLeaving(WaitEnd end);

class NestedWait {
public:
    explicit NestedWait(UserInput input);
    ~NestedWait();
    NestedWait(const NestedWait&) = delete;
    NestedWait& operator=(const NestedWait&) = delete;

    // Looks at the condition of run() again each time `sender` emits `signal`.
    template <class Sender, class Signal>
    void recheckOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, receiver(), [this] { recheck(); });
    }
    // Ends the wait (WaitEnd::Ended) when `sender` emits `signal` or goes.
    template <class Sender, class Signal>
    void endOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, receiver(), [this] { end(); });
        QObject::connect(sender, &QObject::destroyed, receiver(), [this] { end(); });
    }

    // Runs events until `done()` holds (looked at first, on every recheck signal and every `tick`
    // when one is given), an end signal comes, or `timeout` passes.
    WaitEnd run(std::function<bool()> done, std::optional<std::chrono::milliseconds> tick = std::nullopt,
                std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Ends a running wait from one of its handlers.
    void end();

private:
    [[nodiscard]] QObject* receiver() const;
    void recheck();

    UserInput m_input;
    std::unique_ptr<QEventLoop> m_loop;
    std::function<bool()> m_done;
    std::optional<WaitEnd> m_end;
};

// Whether a wait that holds the user's input runs now (and no wait that delivers it runs inside).
[[nodiscard]] bool inputHeld();

// Runs `work` at once when no wait that holds the user's input is under way (a window shown
// modally inside one counts as under it) and no HoldingWork lives; otherwise keeps it with the held
// input, in order, and runs it once the outermost holding wait and HoldingWork are over (a holding
// wait begun by then keeps it again).
// Nothing runs when `context` is gone. For what a window is told by others (a child window that
// closed, a push of the server): it changes what the window shows, so it never runs in the middle
// of one of the window's routines that waits.
void runAfterWaits(QObject* context, std::function<void()> work);

// Gives the window system its turn before a step that may keep the thread a while (a change that
// waits on another workstation): what was just asked of it is done and what that changed on the
// screen is drawn, so a box or dialog just answered is gone, with what it covered drawn again, and
// the hourglass shows. Returning from the box is not enough: the window system tells the windows
// below what to draw again only afterwards, and a thread that waits never hears it. The user's
// keys and clicks are held meanwhile, as in a holding wait, and so is what runAfterWaits is given
// (the list's next chunk, a push of the server); a step that nothing of the kind may enter until
// it is over holds HoldingWork for its whole run.
void letWindowsCatchUp();

// While it lives, what runAfterWaits is given is kept as during a holding wait, and runs once it
// and every holding wait are over; the user's input still comes. For a box that tells the outcome
// of a routine's wait: the user answers it, and what others tell the window meanwhile (a push of
// the server that would read again what the routine could not) comes after it, not as more boxes.
// And for a step the user started (a deletion, a move): no read that a timer or a push starts runs
// between the answer to its question and its end.
class HoldingWork {
public:
    HoldingWork();
    ~HoldingWork();
    HoldingWork(const HoldingWork&) = delete;
    HoldingWork& operator=(const HoldingWork&) = delete;
};

// Lets the events that came during long work through once: its progress repaints and its Stop
// button. Only for long work that shows its progress; a wait for one answer uses NestedWait.
void letEventsThrough();

} // namespace orv::events
