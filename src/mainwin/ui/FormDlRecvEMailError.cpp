/*
 * Shows the details of one e-mail of a POP account and offers two actions on it: asking for its
 * deletion from the server, or saving it to a file. The constructor keeps the account and header,
 * which the save handler later turns into a server request using the state of the check boxes.
 * Deletion is not carried out here: after two confirmations the dialog closes with a result code
 * for its caller to act on. Saving leaves the dialog open whether it succeeds or fails, so the
 * user can still retry, delete or close.
 */
#include "FormDlRecvEMailError.h"

#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "FetchSendProgress.h"
#include "FileHelpers.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

TFrmDlRecvEMailError::TFrmDlRecvEMailError(std::int32_t account, QWidget* AOwner, const TParamsEMailHeader& header)
    : TFrmGenericDialog(AOwner), SaveDialog(std::make_unique<TBXSaveDialog>(this)), m_account(account),
      m_header(header)
{
    setObjectName(QStringLiteral("FrmDlRecvEMailError"));
    setWindowTitle(QStringLiteral("Dettagli e-mail"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    edMsg = new QPlainTextEdit(this);
    edMsg->setObjectName(QStringLiteral("edMsg"));
    edMsg->setReadOnly(true);
    edMsg->setAccessibleName(QStringLiteral("Dettagli"));
    edMsg->setPlainText(orv::text::fromWin1252(orv::mainwin::RecvEMailErrorText(header)));
    edMsg->setMinimumSize(380, 110);
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina dal server POP"));
    btSave = orv::ui::namedButton(this, "btSave", QStringLiteral("&Salva e-mail in un file"));
    edNoEMailHeaderUID =
        orv::ui::namedCheckBox(this, "edNoEMailHeaderUID", QStringLiteral("I&dentifica e-mail solo in base a UIDL"));
    edScanEMailVirus =
        orv::ui::namedCheckBox(this, "edScanEMailVirus", QStringLiteral("Scansione e-mail con anti&virus"));
    edScanEMailVirus->setChecked(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Chiudi"));
    // Enter triggers the harmless choice, not the deletion.
    btAnnulla->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edMsg, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(btElimina);
    commands->addWidget(btSave);
    commands->addStretch(1);
    layout->addLayout(commands);
    layout->addWidget(edNoEMailHeaderUID);
    layout->addWidget(edScanEMailVirus);
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(btAnnulla);
    layout->addLayout(closing);
    orv::ui::tabOrder({edMsg, btElimina, btSave, edNoEMailHeaderUID, edScanEMailVirus, btAnnulla});

    SaveDialog->DefaultExt = QStringLiteral(".eml");
    SaveDialog->Filter = QStringLiteral("posta elettronica (*.eml)|*.eml");

    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    connect(btSave, &QPushButton::clicked, this, orv::ui::guarded([this] { btSaveClick(); }));
    // Closing ends with the rejected result, which the caller can tell apart from the ResultAbort
    // of a confirmed deletion.
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlRecvEMailError::reject);
    edMsg->setFocus();
}

TFrmDlRecvEMailError::~TFrmDlRecvEMailError() = default;

// Any answer other than Yes, to either question, returns with the dialog still open and nothing
// requested.
void TFrmDlRecvEMailError::btEliminaClick()
{
    if (AppMessageBox("ATTENZIONE: eliminare definitivamente questa e-mail dal server POP pur non avendola scaricata "
                      "negli archivi di " + orv::app::applicationTitle() + "?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    if (AppMessageBox("Confermare veramente l'eliminazione di questa e-mail?", MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    done(ResultAbort);
}

void TFrmDlRecvEMailError::btSaveClick()
{
    // The subject becomes the proposed file name, so it is trimmed and then passed through
    // MakeSafeFileName: " Offerta " goes in as "Offerta". The user can still change the name in
    // the dialog.
    SaveDialog->FileName = orv::text::fromWin1252(MakeSafeFileName(orv::chars::trim(m_header.SUBJECT)));
    if (!SaveDialog->Execute())
        return;
    // The check box is read at the moment of saving, so a retry with the other setting builds a
    // new request.
    const AnsiString packed =
        ParamsEMailHeaderToText(orv::mainwin::PopRequestHeader(m_header, edNoEMailHeaderUID->isChecked()));
    AnsiString text;
    AnsiString data;
    bool ok = false;
    {
        // The inner block ends the busy cursor before any message box below appears.
        HourglassCursor busy;
        ok = SaveEMailFromPOP(m_account, packed, edScanEMailVirus->isChecked(), text, data);
    }
    // On failure, text holds the message to show, and returning here keeps data from being written
    // to the chosen file.
    if (!ok) {
        AppMessageBox(text, MsgBoxFlags::Error, this);
        return;
    }
    const std::filesystem::path file = SaveDialog->FileName.toStdString();
    try {
        SaveStringToFile(data, file);
    } catch (const EOrvanto& e) {
        // The mail is still on the server: the user can choose another place.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return;
    }
    AppMessageBox("File \"" + orv::text::toWin1252(SaveDialog->FileName) + "\" salvato con successo",
                  MsgBoxFlags::Information, this);
}
