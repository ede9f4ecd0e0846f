#pragma once

#include "FormGeneric.h"
#include "Terminals.h"

class QLineEdit;
class QPushButton;

// The row editor of the terminals window: code, description and spooler computer of one terminal.
// OK checks the row and writes it into the caller's list and spooler names; in insert mode the
// caller's index receives the appended row.
class TFrmEdTerminali : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdTerminali(QWidget* AOwner, orv::terminals::TEditMode EditMode, TArComputerSpooler& ComputerSpooler,
                    TArTerminali& Terminali, int& Index);

    QLineEdit* edCodice = nullptr;
    QLineEdit* edDescr = nullptr;
    QLineEdit* edComputerSpooler = nullptr;
    QPushButton* btAssegnaCodice = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btAssegnaCodiceClick();
    void btOKClick();
    // Cancel, Escape and the close button: after changes to code or description, asks first.
    void reject() override;

private:
    void edCodiceEdited(const QString& text);

    orv::terminals::TEditMode m_mode;
    TArComputerSpooler& m_spoolers;
    TArTerminali& m_list;
    int& m_index;
    bool m_changed = false;
};
