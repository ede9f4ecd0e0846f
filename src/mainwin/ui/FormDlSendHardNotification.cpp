/*
 * Asks for the name to put in a read receipt and hands it back in Windows-1252.
 * AskReceiptReaderName() runs the dialog modally, and OK passes through btOKClick(), which accepts
 * a name that is not blank and fits the code page. NomeLettoDa() converts the field afterwards, so
 * its result can be relied on after an accepted OK and not before.
 */
#include "FormDlSendHardNotification.h"

#include "AppMessageBox.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

TFrmDlSendHardNotification::TFrmDlSendHardNotification(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlSendHardNotification"));
    setWindowTitle(QStringLiteral("Invia conferma di lettura"));

    auto* text = new QLabel(QStringLiteral("Il mittente di questo messaggio ha richiesto una risposta per confermare la "
                                           "lettura del messaggio stesso, ed in tale risposta deve essere specificato "
                                           "il nome di chi ha letto questo messaggio"),
                            this);
    text->setObjectName(QStringLiteral("lbSpiegazione"));
    text->setWordWrap(true);
    // A word-wrapped label can shrink to a narrow, tall column; about 60 average characters keep
    // the explanation readable in whatever font is set.
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 60);
    edNomeLettoDa = new QLineEdit(this);
    edNomeLettoDa->setObjectName(QStringLiteral("edNomeLettoDa"));
    // Windows-1252 uses one byte per character, so an accepted name takes at most 50 bytes.
    edNomeLettoDa->setMaxLength(50);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(orv::ui::buddyLabel(this, QStringLiteral("E-mail &letta da"), edNomeLettoDa));
    layout->addWidget(edNomeLettoDa);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edNomeLettoDa, btOK, btAnnulla});

    connect(btOK, &QPushButton::clicked, this, &TFrmDlSendHardNotification::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlSendHardNotification::reject);
    edNomeLettoDa->setFocus();
}

AnsiString TFrmDlSendHardNotification::NomeLettoDa() const
{
    return orv::chars::trim(orv::text::toWin1252(edNomeLettoDa->text()));
}

void TFrmDlSendHardNotification::btOKClick()
{
    // Stays null when the name is acceptable. Blank input is tested first, so one message is shown
    // per attempt.
    const char* refusal = nullptr;
    if (edNomeLettoDa->text().trimmed().isEmpty())
        refusal = "E' necessario indicare il nome di chi ha letto l'e-mail.";
    // The receipt is written in Windows-1252, where anything else would silently become '?'.
    else if (!orv::text::fitsWin1252(edNomeLettoDa->text()))
        refusal = "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto "
                  "latino.";
    if (refusal) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        edNomeLettoDa->setFocus();
        return;
    }
    accept();
}

std::optional<AnsiString> TFrmDlSendHardNotification::AskReceiptReaderName(QWidget* owner)
{
    // The dialog lives on the stack, so the name is taken out before its edit is destroyed. An
    // accepted name is not blank, hence an empty optional is the one sign of a cancel.
    TFrmDlSendHardNotification dialog(owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.NomeLettoDa();
}
