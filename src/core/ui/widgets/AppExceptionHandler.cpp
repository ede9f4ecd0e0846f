#include "AppExceptionHandler.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "ErrorLog.h"
#include "EventWait.h"
#include "MySqlLayer.h"

#include <utility>

namespace {

orv::ui::IFatalErrorHandler* fatalStandIn = nullptr;

void handleFatal(const AnsiString& message)
{
    if (fatalStandIn) {
        fatalStandIn->fatal(message);
        return;
    }
    if (FatalErrorShown.exchange(true))
        return;
    AppMessageBox(message, MsgBoxFlags::Error);
    WriteErrorLog(message);
    // Queued, so that an exception raised before the event loop runs still ends the program as
    // soon as the loop starts (a direct exit() without a running loop would be forgotten).
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace

void AppExceptionHandler(const std::exception& error)
{
    // A change the server turned away to end a wait between workstations was undone by it (and
    // what the routine had begun by its transaction guard on the way here): the user is told and the
    // program goes on. That holds for a routine that has no repeat of its own as well. What the
    // windows are told while the box shows (a push of the server that would read or change the
    // same data again, and wait again) comes after it: one box at a time. A step whose session the
    // server dropped is told the same way: the connection comes back at the next statement.
    if (IsRefusedChange(error) || dynamic_cast<const EMySqlRefused*>(&error)) {
        const orv::events::HoldingWork afterTheBox;
        AppMessageBox(ShownErrorText(error), MsgBoxFlags::Error);
        return;
    }
    handleFatal(error.what());
}

void AppExceptionHandlerUnknown()
{
    handleFatal("Errore sconosciuto.");
}

namespace {

// Settings that must be made before the application object exists: the HTML edit control (Qt
// WebEngine) shares its GL contexts with the windows.
int& beforeApplication(int& argc)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}

} // namespace

TOrvApplication::TOrvApplication(int& argc, char** argv) : QApplication(beforeApplication(argc), argv) {}

namespace orv::ui {

IFatalErrorHandler* setFatalErrorHandler(IFatalErrorHandler* handler) noexcept
{
    return std::exchange(fatalStandIn, handler);
}

bool runGuarded(const std::function<bool()>& call)
{
    try {
        return call();
    } catch (const orv::events::EProgramLeaving&) {
        // The program is leaving: what was under way ends here, without a word.
    } catch (const std::exception& e) {
        AppExceptionHandler(e);
    } catch (...) {
        AppExceptionHandlerUnknown();
    }
    return false;
}

bool tellRefusedChange(QWidget* owner, const std::function<void()>& change)
{
    try {
        change();
    } catch (const EMySqlRefused& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, owner);
        return false;
    }
    return true;
}

std::function<void()> guarded(std::function<void()> command)
{
    return [command = std::move(command)] {
        runGuarded([&command] {
            command();
            return true;
        });
    };
}

} // namespace orv::ui

bool TOrvApplication::notify(QObject* receiver, QEvent* event)
{
    return orv::ui::runGuarded([&] { return QApplication::notify(receiver, event); });
}
