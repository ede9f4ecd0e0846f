#pragma once

#include "FormGeneric.h"
#include "MailBodies.h"

#include <cstdint>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TBXSaveDialog;

// "Dettagli e-mail": the identification of a message the messaging server could not fetch from a
// POP3 mailbox, with the commands to delete it from the mailbox (the caller sends the request when
// the dialog ends with ResultAbort) or to save it into a ".eml" file without importing it.
class TFrmDlRecvEMailError : public TFrmGenericDialog {
    Q_OBJECT
public:
    // The user confirmed twice that the message is to be deleted from the mailbox.
    static constexpr int ResultAbort = 3;

    TFrmDlRecvEMailError(std::int32_t account, QWidget* AOwner, const TParamsEMailHeader& header);
    ~TFrmDlRecvEMailError() override;

    QPlainTextEdit* edMsg = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btSave = nullptr;
    QCheckBox* edNoEMailHeaderUID = nullptr;
    QCheckBox* edScanEMailVirus = nullptr;
    QPushButton* btAnnulla = nullptr;
    // The file chooser of "&Salva e-mail in un file"; tests put a scripted one in its place.
    std::unique_ptr<TBXSaveDialog> SaveDialog;

    void btEliminaClick();
    void btSaveClick();

private:
    std::int32_t m_account;
    TParamsEMailHeader m_header;
};
