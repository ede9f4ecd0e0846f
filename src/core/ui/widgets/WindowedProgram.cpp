#include "WindowedProgram.h"

#include "AppInfo.h"
#include "AppMessageBoxQt.h"
#include "Paths.h"
#include "QtItalian.h"

namespace orv::ui {

void nameProgram(const ProgramNames& names)
{
    orv::app::setApplicationTitle(names.title);
    if (!names.logName.empty())
        orv::app::setProgramName(names.logName);
}

int& WindowedProgram::beforeApplication(int& argc)
{
    // Sessions without a runtime folder get a private one instead of Qt's warning.
    orv::paths::ensureRuntimeFolder();
    return argc;
}

WindowedProgram::WindowedProgram(int& argc, char** argv, const ProgramNames& names)
    : m_app(beforeApplication(argc), argv)
{
    loadQtItalianTexts();
    // Questions and errors appear as boxes on the screen; without this they would go to standard
    // error and every question would be answered with its default.
    installQtMessageBox();
    if (!names.qtName.isEmpty())
        QApplication::setApplicationName(names.qtName);
    if (!names.desktopFileName.isEmpty())
        QApplication::setDesktopFileName(names.desktopFileName);
    nameProgram(names);
}

} // namespace orv::ui
