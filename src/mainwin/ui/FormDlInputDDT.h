#pragma once

#include "IInputDDT.h"
#include "Fornitori.h"
#include "FormGeneric.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TBXRadioGroup;
class TMySQLClient;

// The supplier and the numbers and dates of a delivery note or an invoice, asked before a new
// e-mail of the customer-specific installations ("Inserimento parametri ddt / fattura").
class TFrmDlInputDDT : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlInputDDT(QWidget* AOwner, TMySQLClient* conn);

    // What the user confirmed (texts trimmed); the delivery note's fields only for a delivery note,
    // the invoice's only for an invoice.
    [[nodiscard]] orv::services::TDDTParams Params() const;

    QComboBox* edFornitore = nullptr;
    TBXRadioGroup* edTipoParams = nullptr;
    QLineEdit* edNumSpunta = nullptr;
    QDateEdit* edDataSpunta = nullptr;
    QLineEdit* edNumDDT = nullptr;
    QDateEdit* edDataDDT = nullptr;
    QLineEdit* edNumFattura = nullptr;
    QDateEdit* edDataFattura = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btOKClick();

private:
    // Shows the fields of the chosen kind.
    void edTipoParamsClick();

    TArFornitori m_fornitori;
    QLabel* m_lbNumSpunta = nullptr;
    QLabel* m_lbNumDDT = nullptr;
    QLabel* m_lbDataDDT = nullptr;
    QLabel* m_lbNumFattura = nullptr;
    QLabel* m_lbDataFattura = nullptr;
};
