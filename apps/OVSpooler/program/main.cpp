#include "AppInfo.h"
#include "OVSpoolerSrv.h"
#include "Paths.h"

#include <QGuiApplication>

#include <cstdlib>

// The fax print spooler daemon (systemd unit OVSpoolerSrv). It draws fax pages and reports with Qt's
// painter and fonts, so it needs a GUI application object, but never a display.
int main(int, char** argv)
{
    orv::app::setApplicationTitle("OVSpooler");
    orv::app::setProgramName("OVSpooler");
    orv::fax::TSpooler spooler;
    TOVSpoolerSrv service(spooler);
    installStopSignals(service);

    orv::paths::ensureRuntimeFolder();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt sees only the program's name.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    return service.ServiceExecute() ? EXIT_SUCCESS : EXIT_FAILURE;
}
