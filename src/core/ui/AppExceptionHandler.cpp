/*
 * Turns an exception that escapes an event handler into one message, one log entry and a request
 * to quit, with notify as the catching point.
 */
#include "AppExceptionHandler.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "ErrorLog.h"

namespace {

void handleFatal(const AnsiString& message)
{
    // exchange sets the flag before the message box opens, so a further exception raised while it
    // is shown returns here.
    if (FatalErrorShown.exchange(true))
        return;
    AppMessageBox(message, MsgBoxFlags::Error);
    WriteErrorLog(message);
    QCoreApplication::exit(1);
}

} // namespace

void AppExceptionHandler(const std::exception& error)
{
    handleFatal(error.what());
}

void AppExceptionHandlerUnknown()
{
    handleFatal("Errore sconosciuto.");
}

TOrvApplication::TOrvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TOrvApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        AppExceptionHandler(e);
    } catch (...) {
        AppExceptionHandlerUnknown();
    }
    return false;
}
