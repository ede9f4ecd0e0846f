#pragma once

#include "FormGeneric.h"
#include "Permissions.h"
#include "Users.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TMySQLClient;

// The editor of one program user: name, password, signature, default e-mail account, the folder
// for messages routed to him by hand, department. On OK of a new user the caller's ID receives the
// new ID; when the edited user is gone it receives -1 and the editor does not open.
class TFrmEdUtenti : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdUtenti(QWidget* AOwner, orv::users::TEditMode EditMode, int& UserID, TMySQLClient* conn);
    ~TFrmEdUtenti() override;

    // Rejected at once when the edited user was gone.
    int exec() override;

    QTabWidget* pcUtente = nullptr;
    QLineEdit* edNome = nullptr;
    QLineEdit* edPassword = nullptr;
    QLineEdit* edConfermaPassword = nullptr;
    QPlainTextEdit* edFirmaTesto = nullptr;
    QLabel* imgFirma = nullptr;
    QPushButton* btSfoglia = nullptr;
    QPushButton* btSvuota = nullptr;
    QComboBox* cbAccountEMailDef = nullptr;
    QCheckBox* cbCannotTypeSMSNumber = nullptr;
    QCheckBox* cbLumaqActive = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QPushButton* btAssegnaCartella = nullptr;
    QPushButton* btNessunaCartella = nullptr;
    QLineEdit* edReparto = nullptr;
    QLineEdit* edRepartoFax = nullptr;
    QLineEdit* edRepartoTel = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btSfogliaClick();
    // Loads the picture file into the signature (what "Sfoglia" does after its file dialog).
    void LoadPicture(const QString& file);
    void btSvuotaClick();
    void btAssegnaCartellaClick();
    void btNessunaCartellaClick();
    // OK: checks and writes; true when the editor closed.
    bool FormCloseQuery();
    void reject() override;

    [[nodiscard]] int ReceiveFolder() const noexcept { return m_receiveFolder; }

private:
    void fill(const TUtente& user);
    void showPicture();
    void markChosenFolder();

    TMySQLClient* m_conn;
    orv::users::TEditMode m_mode;
    int& m_userId;
    bool m_loaded = true;
    TUtente m_user;
    int m_receiveFolder = 0;
    bool m_changed = false;
    bool m_textChanged = false;
    bool m_passwordEdited = false;
    bool m_linkClicked = false;
    TArAccount m_accounts;
    QString m_lastFolder;
};
