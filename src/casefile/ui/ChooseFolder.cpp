#include "ChooseFolder.h"

#include <QFileDialog>

bool ChooseFolder(QWidget* parent, const QString& root, QString& folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("Scegli cartella"), root);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}
