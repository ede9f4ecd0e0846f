#pragma once

#include "CoverPages.h"
#include "FormGeneric.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QPushButton;

// "Proprietà" of a rectangle or a line of the cover designer: the pen's width and colour, and the
// rectangle's size or the line's length. OK writes into the element given.
class TFrmDlRprPropLine : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlRprPropLine(orv::fax::TCampoMF& Element, QWidget* AOwner);

    QLineEdit* edTratto = nullptr;
    QPushButton* btColore = nullptr;
    QLabel* shColore = nullptr;
    QLabel* lbLarghezza = nullptr;
    QLineEdit* edLarghezza = nullptr;
    QLabel* lbAltezza = nullptr;
    QLineEdit* edAltezza = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btColoreClick();
    void btOKClick();

private:
    orv::fax::TCampoMF& m_element;
    QColor m_colour;
};
