#pragma once

#include "CoverPages.h"
#include "FormGeneric.h"

#include <QColor>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Proprietà" of a text element of the cover designer: its text (with the cover variables), the
// alignment, font and colour, the box's size and whether it grows downwards. OK writes into the
// element given.
class TFrmDlRprPropText : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlRprPropText(orv::fax::TCampoMF& Element, QWidget* AOwner);

    QLineEdit* edTesto = nullptr;
    QComboBox* edAllineamento = nullptr;
    QPushButton* btFont = nullptr;
    QPushButton* btColore = nullptr;
    QLabel* shColore = nullptr;
    QLineEdit* edLarghezza = nullptr;
    QLineEdit* edAltezza = nullptr;
    QCheckBox* edEspandi = nullptr;
    QComboBox* edVariabili = nullptr;
    QPushButton* btAggiungiVariabile = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btFontClick();
    void btColoreClick();
    // Inserts "@@<NAME>@@" of the chosen variable at the caret of the text.
    void btAggiungiVariabileClick();
    void btOKClick();

    // The font as the dialog will write it (the font dialog's result); false with a message when
    // the family cannot be stored.
    bool TakeFont(const QFont& font);

private:
    orv::fax::TCampoMF& m_element;
    orv::fax::TRprFont m_font;
    QColor m_colour;
};
