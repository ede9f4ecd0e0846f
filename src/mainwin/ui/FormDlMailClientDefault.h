#pragma once

#include "FormGeneric.h"

class QCheckBox;
class QPushButton;

// The offer, at start, to make the program the default mail program. OK ("Sì") or Cancel ("No"),
// and whether the question may come again.
class TFrmDlMailClientDefault : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlMailClientDefault(QWidget* AOwner);

    QPushButton* btSi = nullptr;
    QPushButton* btNo = nullptr;
    QCheckBox* edNoRepeatQuestion = nullptr;
};
