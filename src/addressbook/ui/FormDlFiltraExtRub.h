#pragma once

#include "FormGeneric.h"

class QPushButton;
class TBXRadioGroup;

// "Filtra rubrica esterna": which contacts of an external book to import. The caller sets the
// caption ("Filtra rubrica " and the book's name) and reads edTipoExtRub->ItemIndex() after OK:
// 0 all, 1 with e-mail, 2 with fax, 3 with mobile.
class TFrmDlFiltraExtRub : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlFiltraExtRub(QWidget* AOwner);

    TBXRadioGroup* edTipoExtRub = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
};
