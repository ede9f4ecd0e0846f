/*
 * Builds a small modal form with one list of destinations and two buttons, and lets the confirm
 * button close it with an accepted result once an entry is selected.
 */
#include "FormDlSpostaContatto.h"

#include "AppMessageBox.h"
#include "NamedControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFrmDlSpostaContatto::TFrmDlSpostaContatto(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlSpostaContatto"));
    setWindowTitle(QStringLiteral("Sposta contatto"));

    edSpostaIn = new QComboBox(this);
    edSpostaIn->setObjectName(QStringLiteral("edSpostaIn"));
    // At least 36 average characters wide, so the list is usable while still empty;
    // AdjustToContents then lets longer targets widen it.
    edSpostaIn->setMinimumWidth(edSpostaIn->fontMetrics().averageCharWidth() * 36);
    edSpostaIn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* fields = new QFormLayout;
    fields->addRow(orv::ui::buddyLabel(this, QStringLiteral("&Sposta in"), edSpostaIn), edSpostaIn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({edSpostaIn, btConferma, btAnnulla});

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlSpostaContatto::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlSpostaContatto::reject);
    edSpostaIn->setFocus();
}

void TFrmDlSpostaContatto::btConfermaClick()
{
    // An empty list, or one without a selection, has index -1. The dialog then stays open with the
    // focus back on the list, so an accepted result implies a selected row.
    if (edSpostaIn->currentIndex() < 0) {
        AppMessageBox("Specificare uno degli elementi in elenco.", MsgBoxFlags::Error, this);
        edSpostaIn->setFocus();
        return;
    }
    accept();
}
