#pragma once

// The start of every windowed program (the main program, the send-fax program, the file-manager
// verb, the per-user clean-up), so that each gets the same application object, texts and handlers.

#include "AnsiString.h"
#include "AppExceptionHandler.h"

#include <QString>

namespace orv::ui {

// What a windowed program is called.
struct ProgramNames {
    AnsiString title;         // captions of its message boxes, the title of its error-log lines
    AnsiString logName;       // its error log is <logName>LogErr.txt; empty: the default name
    QString qtName;           // Qt's application name; empty: the executable's name
    QString desktopFileName;  // the desktop entry its windows belong to; empty: none
};

// Gives the program its title and error log. A program that may write its error log before it has
// windows (a command line checked first) calls it at once; WindowedProgram does it as well.
void nameProgram(const ProgramNames& names);

// The application object of a windowed program, with what every one of them needs, in this order:
// a private runtime folder when the session has none (ssh, su), the global exception handler
// (TOrvApplication), Qt's texts in Italian, message boxes on the screen, and the program's names.
// `argc` and `argv` are what Qt sees: a program whose arguments are documents hands it its own name
// only, so that a document called "-platform" stays a document.
class WindowedProgram {
public:
    WindowedProgram(int& argc, char** argv, const ProgramNames& names);
    WindowedProgram(const WindowedProgram&) = delete;
    WindowedProgram& operator=(const WindowedProgram&) = delete;

    [[nodiscard]] TOrvApplication& application() noexcept { return m_app; }

private:
    // Runs before the application object exists; returns `argc`.
    static int& beforeApplication(int& argc);

    TOrvApplication m_app;
};

} // namespace orv::ui
