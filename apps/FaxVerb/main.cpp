#include "AppInfo.h"
#include "AppMessageBoxQt.h"
#include "FaxVerb.h"
#include "Paths.h"
#include "QtItalian.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    orv::app::setApplicationTitle("FaxVerb");
    orv::app::setProgramName("FaxVerb");
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Without a display the texts go to standard error, where the fallback box writes them.
    if (!orv::paths::hasDisplay())
        return orv::fax::FaxVerbRun(args, std::cout);
    // Qt sees only the program's name: a document called "-platform" is a document.
    int qtArgc = 1;
    // A display without a runtime folder (ssh -X): a private one instead of Qt's warning.
    orv::paths::ensureRuntimeFolder();
    QApplication app(qtArgc, argv);
    orv::ui::loadQtItalianTexts();
    orv::ui::installQtMessageBox();
    return orv::fax::FaxVerbRun(args, std::cout);
}
