/*
 * Builds a dialog with two radio groups, one for alignment and one for list style, and leaves the
 * chosen indexes in them for the caller to read. The constructor does all the work: it creates the
 * controls, lays them out, chains the tab order and connects the buttons straight to accept and
 * reject. Nothing is validated or copied on confirmation.
 */
#include "FormDlParagraph.h"

#include "BXRadioGroup.h"
#include "NamedControls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFrmDlParagraph::TFrmDlParagraph(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlParagraph"));
    setWindowTitle(QStringLiteral("Formato paragrafo"));

    edAlign = new TBXRadioGroup(QStringLiteral(" Allineamento "),
                                {QStringLiteral("a &sinistra"), QStringLiteral("&centrato "), QStringLiteral("a &destra")},
                                this);
    edAlign->setObjectName(QStringLiteral("edAlign"));
    // -1 leaves the group without a selection, so "nothing chosen" stays distinct from an explicit
    // left, which is index 0.
    edAlign->SetItemIndex(-1);
    edElenchi = new TBXRadioGroup(QStringLiteral(" Elenchi puntati e numerati "),
                                  {QStringLiteral("elenco &numerato"), QStringLiteral("&elenco puntato"),
                                   QStringLiteral("ness&uno")},
                                  this);
    edElenchi->setObjectName(QStringLiteral("edElenchi"));
    edElenchi->SetItemIndex(2);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* groups = new QHBoxLayout;
    groups->addWidget(edAlign);
    groups->addWidget(edElenchi);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    // previous carries the last radio button over from one group to the next, so Tab runs through
    // buttons 0 to 2 of edAlign, then 0 to 2 of edElenchi, then Conferma and Annulla. It is null
    // only for the very first button, which has no predecessor.
    QWidget* previous = nullptr;
    for (TBXRadioGroup* group : {edAlign, edElenchi}) {
        for (int i = 0; i < group->Count(); ++i) {
            if (previous)
                setTabOrder(previous, group->Button(i));
            previous = group->Button(i);
        }
    }
    setTabOrder(previous, btConferma);
    setTabOrder(btConferma, btAnnulla);
    edAlign->Button(0)->setFocus();

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlParagraph::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlParagraph::reject);
}
