/*
 * Builds the uninstall window in code and runs the removal of one user's files from it. The
 * constructor creates the widgets, lays them out and ties each button to its action. The uninstall
 * button leads to two questions, one call of PuliziaUtente and the boxes that report its result.
 * The window deletes nothing itself: what stayed behind comes back from that call.
 */
#include "FormUninstallOV.h"

#include "AppMessageBox.h"
#include "Disinstallazione.h"
#include "HourglassCursor.h"
#include "OrvantoIcon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormUninstallOV::TFormUninstallOV(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FormUninstallOV"));
    setWindowTitle(QStringLiteral("Orvanto"));
    setWindowIcon(OrvantoIcon());

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(OrvantoIcon().pixmap(64, 64));
    lbDisinstallazione = new QLabel(QStringLiteral("Disintallazione di Orvanto"), this);
    lbDisinstallazione->setObjectName(QStringLiteral("lbDisinstallazione"));
    QFont big = lbDisinstallazione->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lbDisinstallazione->setFont(big);

    btUninstall = new QPushButton(QStringLiteral("&Disinstalla"), this);
    btUninstall->setObjectName(QStringLiteral("btUninstall"));
    // Enter presses this button too; the handler still asks before any step runs.
    btUninstall->setDefault(true);
    btEsci = new QPushButton(QStringLiteral("&Esci"), this);
    btEsci->setObjectName(QStringLiteral("btEsci"));

    auto* top = new QHBoxLayout;
    top->addWidget(imgLogo);
    top->addSpacing(12);
    top->addWidget(lbDisinstallazione, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btUninstall);
    buttons->addWidget(btEsci);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    setTabOrder(btUninstall, btEsci);
    btUninstall->setFocus();
    // With `this` as context Qt drops the connection when the window is destroyed, so the captured
    // pointer is not used after that.
    connect(btUninstall, &QPushButton::clicked, this, [this] { btUninstallClick(); });
    connect(btEsci, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormUninstallOV::btUninstallClick()
{
    // Any answer but yes returns with the window still open, so the user can try again or leave
    // with btEsci.
    if (AppMessageBox("Confermare la disinstallazione di Orvanto?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // Asked before the first step, because PuliziaUtente takes the answer as its argument;
    // anything but yes passes false.
    const bool fileConfigurazione =
        AppMessageBox("Rimuovere anche i files di configurazione di Orvanto relativi a questo utente?\r\n"
                      "(Tali files potrebbero servire per una eventuale reinstallazione di Orvanto.)",
                      MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
    // The hourglass for the time of the steps, back to normal before any closing box.
    HourglassCursor wait;
    const orv::setup::EsitoPulizia esito = orv::setup::PuliziaUtente(fileConfigurazione);
    wait.end();

    if (esito.tuttoRimosso()) {
        AppMessageBox("Disinstallazione completata con successo.", MsgBoxFlags::Information, this);
    } else {
        // One line per item that stayed, in the order of the result.
        AnsiString text = "Non è stato possibile rimuovere:";
        for (const AnsiString& left : esito.restati)
            text += "\r\n" + left;
        AppMessageBox(text, MsgBoxFlags::Warning, this);
    }
    // The programs stay until the packages go: only the administrator can remove those.
    AppMessageBox("Per rimuovere il programma dal computer l'amministratore deve disinstallare i pacchetti di Orvanto.",
                  MsgBoxFlags::Warning, this);
    // The window closes as accepted even when something stayed; the warning has named it by then.
    accept();
}
