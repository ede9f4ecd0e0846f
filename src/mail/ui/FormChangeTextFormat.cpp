/*
 * Lays out a question with two texts, a check box and two buttons, and ends in accept or reject.
 * It changes nothing itself: the caller fills the labels before showing it and acts on the result.
 */
#include "FormChangeTextFormat.h"

#include "NamedControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmChangeTextFormat::TFrmChangeTextFormat(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmChangeTextFormat"));
    setWindowTitle(QStringLiteral("Cambio formato del testo del messaggio"));
    // A question about the message in the editor beside it.
    Position = TPosition::OwnerFormCenter;

    lbMsg1 = new QLabel(this);
    lbMsg1->setObjectName(QStringLiteral("lbMsg1"));
    lbMsg1->setWordWrap(true);
    // Plain text keeps a "<" or "&" in the caller's words from being read as markup.
    lbMsg1->setTextFormat(Qt::PlainText);
    // A label that wraps its words can be squeezed very narrow; this width keeps the question
    // readable and holds for the second label too, as both share the column.
    lbMsg1->setMinimumWidth(380);
    lbMsg2 = new QLabel(this);
    lbMsg2->setObjectName(QStringLiteral("lbMsg2"));
    lbMsg2->setWordWrap(true);
    lbMsg2->setTextFormat(Qt::PlainText);
    edSaveAsDefault = orv::ui::namedCheckBox(this, "edSaveAsDefault",
                                             QStringLiteral("&Salva questa impostazione come predefinita"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    // Changing the format loses formatting: "Annulla" takes Enter wherever the focus is; Escape
    // cancels as well.
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));
    // The focus set further down is not enough alone: it moves when the user tabs to the check
    // box, the default button does not.
    btAnnulla->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbMsg1);
    layout->addWidget(lbMsg2);
    layout->addWidget(edSaveAsDefault);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    setTabOrder(edSaveAsDefault, btConferma);
    setTabOrder(btConferma, btAnnulla);
    btAnnulla->setFocus();

    connect(btConferma, &QPushButton::clicked, this, &TFrmChangeTextFormat::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmChangeTextFormat::reject);
}
