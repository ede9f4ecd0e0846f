#include "Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>
#include <string>

namespace orv::test {

std::chrono::milliseconds patience()
{
    static const std::chrono::milliseconds value = [] {
        if (const char* text = std::getenv("ORV_TEST_PATIENCE_MS")) {
            char* end = nullptr;
            const long ms = std::strtol(text, &end, 10);
            if (end != text && *end == '\0' && ms > 0 && ms <= 3'600'000)
                return std::chrono::milliseconds(ms);
        }
        return std::chrono::milliseconds(60'000);
    }();
    return value;
}

int patienceMs()
{
    return static_cast<int>(patience().count());
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return condition();
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Objects given to deleteLater() go only when the loop runs them: a test that waits
            // for a connection's end must see them gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Another thread or process does the work meanwhile: no spinning.
        QThread::msleep(2);
    }
}

} // namespace orv::test
