#pragma once

#include <QString>

class QWidget;

// Lets the user pick a folder, starting at `startDir` (empty: the documents folder), in a dialog
// titled "Selezionare una cartella" hung on `owner`'s window; empty when cancelled.
[[nodiscard]] QString ChooseDirectory(const QString& startDir, QWidget* owner = nullptr);
