// UninstallOV: removes what Orvanto keeps in the folders of the user who runs it (product keys,
// mail-client registration, copies of the desktop entry and, when asked, the configuration
// files). The programs themselves go with the packages.

#include "FormUninstallOV.h"
#include "WindowedProgram.h"

int main(int argc, char** argv)
{
    orv::ui::WindowedProgram program(argc, argv, {"Uninstall OV", "UninstallOV", {}, {}});
    TFormUninstallOV form;
    form.show();
    QObject::connect(&form, &QDialog::finished, &program.application(), &QApplication::quit);
    return QApplication::exec();
}
