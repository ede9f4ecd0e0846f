/*
 * Presents four mutually exclusive filters and leaves the choice in the radio group. Both buttons
 * just close the dialog, so it stores no result of its own and the caller has to read the index
 * while the dialog object still exists.
 */
#include "FormDlFiltraExtRub.h"

#include "BXRadioGroup.h"
#include "NamedControls.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmDlFiltraExtRub::TFrmDlFiltraExtRub(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlFiltraExtRub"));
    setWindowTitle(QStringLiteral("Filtra rubrica esterna"));

    // The position in this list is the number the caller reads, so inserting or moving an entry
    // changes the meaning of the later indexes.
    edTipoExtRub = new TBXRadioGroup(QString(),
                                     {QStringLiteral("c&ompleta"), QStringLiteral("solo contatti con &e-mail"),
                                      QStringLiteral("solo contatti con &fax"),
                                      QStringLiteral("solo contatti con ce&llulare")},
                                     this);
    edTipoExtRub->setObjectName(QStringLiteral("edTipoExtRub"));
    // Preselecting an entry means that confirming at once gives 0, the unfiltered book.
    edTipoExtRub->SetItemIndex(0);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edTipoExtRub);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edTipoExtRub->Button(0), edTipoExtRub->Button(1), edTipoExtRub->Button(2),
                       edTipoExtRub->Button(3), btConferma, btAnnulla});

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlFiltraExtRub::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlFiltraExtRub::reject);
    edTipoExtRub->Button(0)->setFocus();
}
