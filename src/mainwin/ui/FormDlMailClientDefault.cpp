/*
 * Asks whether the program should become the default mail program and reports the answer as the
 * dialog's result. It registers and stores nothing itself: the caller acts on the result and reads
 * edNoRepeatQuestion, which is available after either answer.
 */
#include "FormDlMailClientDefault.h"

#include "AppInfo.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmDlMailClientDefault::TFrmDlMailClientDefault(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlMailClientDefault"));
    setWindowTitle(QStringLiteral("Imposta e-mail client predefinito"));

    auto* text = new QLabel(orv::text::fromWin1252(orv::app::applicationTitle()) +
                                QStringLiteral(" non risulta essere il programma predefinito per gestire la posta "
                                               "elettronica: si desidera impostarlo adesso?"),
                            this);
    text->setObjectName(QStringLiteral("lbDomanda"));
    text->setWordWrap(true);
    // A wrapping label could otherwise be squeezed very narrow; measuring in average characters
    // lets the width follow the font.
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 52);
    edNoRepeatQuestion =
        orv::ui::namedCheckBox(this, "edNoRepeatQuestion", QStringLiteral("Non ripetere più questa &domanda"));
    btSi = orv::ui::namedButton(this, "btSi", QStringLiteral("&Sì"));
    btSi->setDefault(true);
    btNo = orv::ui::namedButton(this, "btNo", QStringLiteral("&No"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(edNoRepeatQuestion);
    // Yes and No close the dialog as OK and Cancel do.
    auto* buttons = new QDialogButtonBox(this);
    // The roles let Qt place the two buttons in the platform's order. The box's own accepted and
    // rejected signals stay unconnected, as each button is connected directly below.
    buttons->addButton(btSi, QDialogButtonBox::YesRole);
    buttons->addButton(btNo, QDialogButtonBox::NoRole);
    layout->addWidget(buttons);
    orv::ui::tabOrder({edNoRepeatQuestion, btSi, btNo});

    connect(btSi, &QPushButton::clicked, this, &TFrmDlMailClientDefault::accept);
    connect(btNo, &QPushButton::clicked, this, &TFrmDlMailClientDefault::reject);
    // Sì is both default and focused, so Enter answers yes.
    btSi->setFocus();
}
