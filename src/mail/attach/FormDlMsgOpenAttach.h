#pragma once

#include "FormGeneric.h"

class QLabel;
class QPushButton;
class TBXRadioGroup;

// The warning before an attachment is opened: open it or save it. The caller sets lbMsg1 and
// reads rgTipoApertura (0 open, 1 save) after OK.
class TFrmDlMsgOpenAttach : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlMsgOpenAttach(QWidget* AOwner = nullptr);

    QLabel* lbMsg1 = nullptr;
    QLabel* lbMsg2 = nullptr;
    TBXRadioGroup* rgTipoApertura = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
};
