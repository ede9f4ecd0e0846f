#pragma once

#include <QString>

class QWidget;

// Whether `fileName` names a picture this program can show (the file is there and decodes as an
// image); when it does not, says so in an error box that names it.
bool AcceptPictureFile(const QString& fileName, QWidget* owner);
