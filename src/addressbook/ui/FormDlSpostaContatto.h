#pragma once

#include "FormGeneric.h"

class QComboBox;
class QPushButton;

// "Sposta contatto": where to move contacts. The caller fills `edSpostaIn` with the targets,
// preselects one, and moves after OK; confirming without a choice asks for one.
class TFrmDlSpostaContatto : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlSpostaContatto(QWidget* AOwner);

    QComboBox* edSpostaIn = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btConfermaClick();
};
