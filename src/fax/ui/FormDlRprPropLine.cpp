/*
 * Edits the pen and the size of a rectangle or line element in one dialog that adapts to the
 * element's Tipo. A line, 'O' or 'V', shows a single length field, and any other type shows width
 * and height. The colour is kept in m_colour while the dialog is open, and btOKClick writes it to
 * the referenced element together with the numbers, so that element must outlive the dialog.
 */
#include "FormDlRprPropLine.h"

#include "CoverPropFields.h"
#include "CoverRender.h"
#include "NamedControls.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

using orv::ui::buddyLabel;

TFrmDlRprPropLine::TFrmDlRprPropLine(orv::fax::TCampoMF& Element, QWidget* AOwner)
    : TFrmGenericDialog(AOwner), m_element(Element), m_colour(orv::fax::CoverQColor(Element.Color))
{
    setObjectName(QStringLiteral("FrmDlRprPropLine"));
    setWindowTitle(QStringLiteral("Proprietà"));
    const bool line = Element.Tipo == 'O' || Element.Tipo == 'V';

    // These elements keep the pen's width in Font.Size, in tenths of a millimetre: 5 is a pen of
    // 0.5 mm.
    edTratto = orv::fax::ui::numberField(this, "edTratto", Element.Font.Size);
    btColore = orv::ui::namedButton(this, "btColore", QStringLiteral("C&olore"));
    shColore = orv::fax::ui::colourSample(this, "shColore");
    // A line has a length only: the width for a horizontal one, the height for a vertical one.
    edLarghezza = orv::fax::ui::numberField(this, "edLarghezza", Element.Tipo == 'V' ? Element.Height : Element.Width);
    // Created for lines as well, where it stays hidden and btOKClick does not read it.
    edAltezza = orv::fax::ui::numberField(this, "edAltezza", Element.Height);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);
    lbLarghezza = buddyLabel(this, line ? QStringLiteral("&Lunghezza (0.1 mm)") : QStringLiteral("&Larghezza (0.1 mm)"),
                             edLarghezza);
    lbAltezza = buddyLabel(this, QStringLiteral("&Altezza (0.1 mm)"), edAltezza);

    auto* grid = new QGridLayout;
    grid->addWidget(buddyLabel(this, QStringLiteral("Larghezza &tratto (0.1 mm)"), edTratto), 0, 0);
    grid->addWidget(edTratto, 0, 1);
    grid->addWidget(btColore, 0, 2);
    grid->addWidget(shColore, 0, 3);
    grid->addWidget(lbLarghezza, 1, 0);
    grid->addWidget(edLarghezza, 1, 1);
    grid->addWidget(lbAltezza, 2, 0);
    grid->addWidget(edAltezza, 2, 1);
    grid->setColumnStretch(4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    // Hidden before adjustSize below, so that the dialog of a line is sized without the unused
    // row.
    lbAltezza->setVisible(!line);
    edAltezza->setVisible(!line);

    connect(btColore, &QPushButton::clicked, this, &TFrmDlRprPropLine::btColoreClick);
    connect(btOK, &QPushButton::clicked, this, &TFrmDlRprPropLine::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlRprPropLine::reject);

    orv::fax::ui::showColour(shColore, m_colour);
    adjustSize();
    edTratto->setFocus();
}

void TFrmDlRprPropLine::btColoreClick()
{
    if (orv::fax::ui::chooseColour(this, m_colour))
        orv::fax::ui::showColour(shColore, m_colour);
}

void TFrmDlRprPropLine::btOKClick()
{
    orv::fax::TCampoMF& e = m_element;
    orv::fax::ui::readNumber(edTratto, e.Font.Size);
    // Written even when no colour was chosen, so CoverColorValue has to reverse the CoverQColor
    // conversion made in the constructor.
    e.Color = orv::fax::CoverColorValue(m_colour);
    // Must match the field set up in the constructor: for 'V' the length field was filled from
    // Height and goes back there. Typing 450 for a vertical line sets Height to 450 and leaves
    // Width alone.
    if (e.Tipo == 'O')
        orv::fax::ui::readNumber(edLarghezza, e.Width);
    else if (e.Tipo == 'V')
        orv::fax::ui::readNumber(edLarghezza, e.Height);
    else {
        orv::fax::ui::readNumber(edLarghezza, e.Width);
        orv::fax::ui::readNumber(edAltezza, e.Height);
    }
    accept();
}
