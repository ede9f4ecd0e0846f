#pragma once

#include "FormGeneric.h"

class QDateEdit;
class QPushButton;
class QTimeEdit;
class TMySQLClient;

// Sets the clock of the server machine through the messaging server ("Impostazione data-ora del
// server"), starting from the database server's present time. Closes only when the server took it.
class TFrmDlSetServerDateTime : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlSetServerDateTime(QWidget* AOwner, TMySQLClient* conn);

    QDateEdit* edServerDate = nullptr;
    QTimeEdit* edServerTime = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btOKClick();
};
