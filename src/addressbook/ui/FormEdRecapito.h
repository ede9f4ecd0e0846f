#pragma once

#include "FormGeneric.h"
#include "Recapiti.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// One delivery address of the contact editor: its kind (phones only), the address, a note and
// whether it goes with sends to a whole book, group or list. OK writes address, note and automatic
// flag into the record in place; the caller takes the kind from TipoScelto().
class TFrmEdRecapito : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `mode` 0 insert, 1 edit; `tipoLista` names the list: TipoRecapito::EMail, ::Web, or any
    // phone kind for the phone lists.
    TFrmEdRecapito(int mode, QWidget* AOwner, TRecapito& recapito, int tipoLista);

    QComboBox* edTipo = nullptr;
    QLabel* lbRecapito = nullptr;
    QLineEdit* edRecapito = nullptr;
    QPlainTextEdit* edNote = nullptr;
    QCheckBox* edAutomatico = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The kind chosen: e-mail and web are fixed, phones come from the list (0-4).
    [[nodiscard]] int TipoScelto() const;

    void btOKClick();
    // Cancel, Escape and the close button: after a change, asks first.
    void reject() override;

private:
    TRecapito& m_recapito;
    int m_tipoLista;
    bool m_changed = false;
};

// The longest address and note the dialog takes.
inline constexpr int MaxRecapito = 200;
inline constexpr int MaxNoteRecapito = 100;
