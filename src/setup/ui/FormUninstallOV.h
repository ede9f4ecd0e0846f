#pragma once

#include "FormGeneric.h"

class QLabel;
class QPushButton;

// The window of UninstallOV: what a user removes of Orvanto from their own folders. The packages'
// files are the administrator's, removed with the packages.
class TFormUninstallOV : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFormUninstallOV(QWidget* AOwner = nullptr);

    QLabel* imgLogo = nullptr;
    QLabel* lbDisinstallazione = nullptr;
    QPushButton* btUninstall = nullptr;
    QPushButton* btEsci = nullptr;

    // Asks for confirmation and whether the configuration files go too, runs the user's steps,
    // says how it went and closes the window. A "no" to the first question changes nothing.
    void btUninstallClick();
};
