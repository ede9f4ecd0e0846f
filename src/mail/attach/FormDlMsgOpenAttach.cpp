/*
 * Builds the question asked before an attachment is opened: a label for the caller to fill, a
 * fixed virus warning, a choice between opening and saving, and the confirm and cancel buttons.
 * The buttons only end the dialog with accept or reject, so the choice stays in the radio group,
 * and the caller reads it after exec returns and before the dialog is destroyed.
 */
#include "FormDlMsgOpenAttach.h"

#include "BXRadioGroup.h"
#include "NamedControls.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmDlMsgOpenAttach::TFrmDlMsgOpenAttach(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlMsgOpenAttach"));
    setWindowTitle(QStringLiteral("Avviso apertura allegato"));

    lbMsg1 = new QLabel(this);
    lbMsg1->setObjectName(QStringLiteral("lbMsg1"));
    lbMsg1->setWordWrap(true);
    // The text set here holds an attachment's name; as plain text, a name like "<b>x</b>" is shown
    // letter for letter.
    lbMsg1->setTextFormat(Qt::PlainText);
    lbMsg2 = new QLabel(QStringLiteral("Alcuni file possono contenere virus o danneggiare in altro modo il computer. "
                                       "Accertarsi della provenienza dei file."),
                        this);
    lbMsg2->setObjectName(QStringLiteral("lbMsg2"));
    lbMsg2->setWordWrap(true);
    lbMsg2->setMinimumWidth(360);
    rgTipoApertura = new TBXRadioGroup(QStringLiteral("  Cosa si desidera fare di questo file?  "),
                                       {QStringLiteral("Ap&ri file"), QStringLiteral("&Salva file su disco")}, this);
    rgTipoApertura->setObjectName(QStringLiteral("rgTipoApertura"));
    // Index 1 is saving, so confirming without touching the choice does not open the file.
    rgTipoApertura->SetItemIndex(1);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbMsg1);
    layout->addWidget(lbMsg2);
    layout->addWidget(rgTipoApertura);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    // Each call links one pair and starts from the widget where the last one ended: open, save,
    // confirm, cancel.
    setTabOrder(rgTipoApertura->Button(0), rgTipoApertura->Button(1));
    setTabOrder(rgTipoApertura->Button(1), btConferma);
    setTabOrder(btConferma, btAnnulla);
    rgTipoApertura->Button(1)->setFocus();

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlMsgOpenAttach::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlMsgOpenAttach::reject);
}
