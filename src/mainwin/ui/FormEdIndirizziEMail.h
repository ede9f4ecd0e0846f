#pragma once

#include "AccountEditors.h"
#include "FormGeneric.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAccountRulesPanel;
class TMySQLClient;
class TTemplateListPanel;

// "Indirizzi e-mail:": creates or changes one e-mail account of a folder with its templates,
// routing rules and automatic replies. Only the administrator changes the identity and the
// servers; other users change templates, rules and, with the right, automatic replies. OK writes
// everything in one transaction; a failure is shown and the dialog stays open with its values.
class TFrmEdIndirizziEMail : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `interno` is the account's kind (' ', 'S' internal, 'I' redirected onto `masterID`);
    // `folderID` the folder of a new account; `accountID` the account to change (`edit`), and
    // afterwards the ID of the account written, or -1 when it was deleted by someone else.
    TFrmEdIndirizziEMail(char interno, QWidget* AOwner, std::int32_t folderID, std::int32_t& accountID, bool edit,
                         std::int32_t masterID, TMySQLClient* conn);

    QLabel* lbNomeMittente = nullptr;
    QLineEdit* edNomeMittente = nullptr;
    QLabel* lbIndirizzo = nullptr;
    QLineEdit* edIndirizzo = nullptr;
    QLabel* lbReplyToNome = nullptr;
    QLineEdit* edReplyToNome = nullptr;
    QLabel* lbReplyToIndirizzo = nullptr;
    QLineEdit* edReplyToIndirizzo = nullptr;
    QLabel* lbOrganization = nullptr;
    QLineEdit* edOrganization = nullptr;
    QCheckBox* edDisableSendFetch = nullptr;

    QTabWidget* pcPagine = nullptr;
    QWidget* tsInvio = nullptr;
    QWidget* tsRicezione = nullptr;
    QWidget* tsModelli = nullptr;
    QWidget* tsInstradamenti = nullptr;
    QWidget* tsAutoResp = nullptr;

    QLabel* lbSMTPHost = nullptr;
    QLineEdit* edSMTPHost = nullptr;
    QLabel* lbSMTPUsername = nullptr;
    QLineEdit* edSMTPUsername = nullptr;
    QLabel* lbSMTPPassword = nullptr;
    QLineEdit* edSMTPPassword = nullptr;
    QLabel* lbSMTPPort = nullptr;
    QLineEdit* edSMTPPort = nullptr;
    QCheckBox* edSMTPUseSSL = nullptr;
    QCheckBox* edConfermaLettura = nullptr;

    QLineEdit* edPOPHost = nullptr;
    QLineEdit* edPOPUsername = nullptr;
    QLineEdit* edPOPPassword = nullptr;
    QLineEdit* edPOPPort = nullptr;
    QCheckBox* edPOPUseSSL = nullptr;
    QLineEdit* edDaysServerStoreMsg = nullptr;
    QLabel* lbAutoFetch = nullptr;
    QLineEdit* edAutoFetchOre = nullptr;
    QLabel* lbAutoFetchOre = nullptr;
    QLineEdit* edAutoFetchMinuti = nullptr;
    QLabel* lbAutoFetchMinuti = nullptr;
    QCheckBox* edExcludeAutoFetch = nullptr;

    QTabWidget* pcTemplates = nullptr;
    TTemplateListPanel* pnTemplateNewMsg = nullptr;
    TTemplateListPanel* pnTemplateRisposta = nullptr;
    TTemplateListPanel* pnTemplateInoltro = nullptr;
    TAccountRulesPanel* pnInstrada = nullptr;
    TAccountRulesPanel* pnAutoResp = nullptr;

    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void edSMTPUseSSLClick();
    void edPOPUseSSLClick();
    void edExcludeAutoFetchClick();
    // OK: checks, then writes everything; false keeps the dialog open.
    bool FormCloseQuery();
    // Cancel, Esc and the close button: after a change, asks first.
    void reject() override;

    // The dialog's general change mark (boxes clicked, ports reset by the SSL boxes).
    [[nodiscard]] bool Changed() const noexcept { return m_changed; }

private:
    void buildControls();
    void open(std::int32_t folderID, std::int32_t masterID);
    void applyKind(std::int32_t masterID);
    void applyRights();
    void showForm(const orv::accounts::TEMailAccountForm& form);
    // The form from the fields; false (the user told, the focus on the field) when a text cannot
    // be kept.
    bool readForm(orv::accounts::TEMailAccountForm& form);
    void refuse(const orv::accounts::TAccountRefusal& refusal);
    void focusFirstField();
    void enableAutoFetch();
    [[nodiscard]] bool anyFieldEdited() const;
    [[nodiscard]] std::array<TTemplateListPanel*, 3> templatePanels() const;
    [[nodiscard]] std::array<QLineEdit*, 16> textFields() const;

    TMySQLClient* m_conn;
    char m_kind;
    bool m_edit;
    std::int32_t* m_accountID;
    std::int32_t m_folder = 0;        // the account's folder
    std::int32_t m_master = 0;
    bool m_changed = false;
};
