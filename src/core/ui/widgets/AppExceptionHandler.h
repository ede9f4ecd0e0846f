#pragma once

#include "Errors.h"

#include <QApplication>

#include <exception>
#include <functional>

// The handler of every exception that no caller catches. A change or a read the server turned away
// (EMySqlRefused, EMySqlReadRefused), or a step whose session it dropped (EMySqlConnectionLost), is
// only shown, what the windows are told meanwhile kept until
// the box is answered: nothing of it was written, so the program goes on. Otherwise, on
// the first call only: sets
// FatalErrorShown, shows the message (MsgBoxFlags::Error), writes it to the error log and asks the
// application to quit with status 1 (as soon as its event loop runs). Later calls do nothing: the program is already ending.
void AppExceptionHandler(const std::exception& error);
// For exceptions that are not std::exception.
void AppExceptionHandlerUnknown();

namespace orv::ui {
// What stands in for the fatal handler's box, log line and ending while installed (tests record
// what reached it there). It is told every call, not only the first, and FatalErrorShown stays as
// it was, so the program goes on.
class IFatalErrorHandler {
public:
    virtual ~IFatalErrorHandler() = default;
    virtual void fatal(const AnsiString& message) = 0;
};
// Installs the handler (not owned) and returns the previous one; nullptr restores the program's own.
IFatalErrorHandler* setFatalErrorHandler(IFatalErrorHandler* handler) noexcept;

// Runs `call`; an exception that escapes it goes to AppExceptionHandler and the result is false.
// orv::events::EProgramLeaving (the program left while `call` waited) ends it without a word.
bool runGuarded(const std::function<bool()>& call);
// A window command whose exceptions go to AppExceptionHandler, as from any event.
[[nodiscard]] std::function<void()> guarded(std::function<void()> command);

// Runs a window's change; when the server turned it away (EMySqlRefused: nothing was written) the
// window `owner` tells it with the error icon and the result is false. Other failures pass through.
bool tellRefusedChange(QWidget* owner, const std::function<void()>& change);
} // namespace orv::ui

// The application object of windowed programs: every exception that escapes an event handler ends
// in AppExceptionHandler instead of terminating the process.
class TOrvApplication : public QApplication {
public:
    TOrvApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
