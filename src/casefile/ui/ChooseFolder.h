#pragma once

#include <QString>

class QWidget;

// Asks the user for a folder, starting at `root`, with the caption "Scegli cartella". False when
// cancelled (`folder` is then left as it was).
bool ChooseFolder(QWidget* parent, const QString& root, QString& folder);
