#pragma once

#include "BXDialogs.h"
#include "FormGeneric.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The background picture of the message: a file typed or chosen. The caller reads edFileName
// after OK; an empty name takes the picture away.
class TFrmBgImmagine : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmBgImmagine(QWidget* AOwner = nullptr);

    QLabel* lbFileName = nullptr;
    QLineEdit* edFileName = nullptr;
    QPushButton* btSfoglia = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btSfogliaClick();
    // Refuses a name that is not a picture this program can show.
    void btConfermaClick();

    // The file types offered by "Sfoglia".
    static const QString PictureFilter;

private:
    TBXOpenDialog m_openDialog;
};
