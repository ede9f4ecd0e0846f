#pragma once

#include "FormGeneric.h"

class QCheckBox;
class QLabel;
class QPushButton;

// Confirms a change of the message's text format (HTML or plain text). The caller sets lbMsg1 and
// lbMsg2 and reads edSaveAsDefault after OK. "Annulla" has the focus, so a hasty Enter changes
// nothing.
class TFrmChangeTextFormat : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmChangeTextFormat(QWidget* AOwner = nullptr);

    QLabel* lbMsg1 = nullptr;
    QLabel* lbMsg2 = nullptr;
    QCheckBox* edSaveAsDefault = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
};
