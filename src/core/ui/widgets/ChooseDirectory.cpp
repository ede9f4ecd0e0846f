/*
 * Runs a modal folder dialog and returns the one path picked in it.
 */
#include "ChooseDirectory.h"

#include "BXDialogs.h"

#include <QFileDialog>
#include <QWidget>

QString ChooseDirectory(const QString& startDir, QWidget* owner)
{
    QFileDialog dialog(owner ? owner->window() : nullptr, QStringLiteral("Selezionare una cartella"),
                       startDir.isEmpty() ? DocumentsFolder() : startDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty string, where indexing an empty list would be invalid.
    return dialog.selectedFiles().value(0);
}
