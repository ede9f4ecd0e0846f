/*
 * Builds a dialog with a plain text field for HTML source, a check box for script removal and two
 * buttons that end it through accept() or reject(). The code only collects the input: the text and
 * the check box state stay in the controls, and no processing happens here.
 */
#include "FormDlInsertTextHTML.h"

#include "NamedControls.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmDlInsertTextHTML::TFrmDlInsertTextHTML(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlInsertTextHTML"));
    setWindowTitle(QStringLiteral("Inserisci testo HTML"));

    edHTML = new QPlainTextEdit(this);
    edHTML->setObjectName(QStringLiteral("edHTML"));
    edHTML->setLineWrapMode(QPlainTextEdit::NoWrap);
    edHTML->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edHTML->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo, as in every other field of a dialog.
    edHTML->setTabChangesFocus(true);
    edHTML->setMinimumSize(420, 240);
    edRemoveTagScript = orv::ui::namedCheckBox(this, "edRemoveTagScript",
                                               QStringLiteral("&Rimuovi gli eventuali script contenuti nel testo"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    // Enter reaches the default button from the check box, while inside the text field it starts a
    // new line.
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edHTML, 1);
    layout->addWidget(edRemoveTagScript);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    // Each call links one pair, so the calls must run in chain order.
    setTabOrder(edHTML, edRemoveTagScript);
    setTabOrder(edRemoveTagScript, btConferma);
    setTabOrder(btConferma, btAnnulla);
    edHTML->setFocus();

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlInsertTextHTML::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlInsertTextHTML::reject);
}
