// UninstallOV: removes what Orvanto keeps in the folders of the user who runs it (product keys,
// mail-client registration, copies of the desktop entry and, when asked, the configuration
// files). The programs themselves go with the packages.

#include "AppInfo.h"
#include "AppMessageBoxQt.h"
#include "FormUninstallOV.h"
#include "Paths.h"
#include "QtItalian.h"

#include <QApplication>

int main(int argc, char** argv)
{
    orv::app::setApplicationTitle("Uninstall OV");
    orv::app::setProgramName("UninstallOV");
    orv::paths::ensureRuntimeFolder();
    QApplication app(argc, argv);
    orv::ui::loadQtItalianTexts();
    orv::ui::installQtMessageBox();
    TFormUninstallOV form;
    form.show();
    QObject::connect(&form, &QDialog::finished, &app, &QApplication::quit);
    return app.exec();
}
