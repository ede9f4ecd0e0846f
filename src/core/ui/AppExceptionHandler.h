#pragma once

#include <QApplication>

#include <exception>

// The handler of every exception that no caller catches. On the first call only: sets
// FatalErrorShown, shows the message (MsgBoxFlags::Error), writes it to the error log and asks the
// application to quit with status 1. Later calls do nothing: the program is already ending.
void AppExceptionHandler(const std::exception& error);
// For exceptions that are not std::exception.
void AppExceptionHandlerUnknown();

// The application object of windowed programs: every exception that escapes an event handler ends
// in AppExceptionHandler instead of terminating the process.
class TOrvApplication : public QApplication {
public:
    TOrvApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
