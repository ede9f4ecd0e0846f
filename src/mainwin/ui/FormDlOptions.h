#pragma once

#include "FormGeneric.h"
#include "OptionsRules.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TBXRadioGroup;
class TMySQLClient;

// The options of the program: this user's settings on this workstation (kept in ParametriLocali,
// written when the program ends) and, for the administrator, the system-wide options of the
// Sistema row with the administration dialogs behind them.
class TFrmDlOptions : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `conn` may be null or closed: the global tab is then disabled and left alone.
    TFrmDlOptions(QWidget* AOwner, TMySQLClient* conn);

    QTabWidget* pcOptions = nullptr;
    // Impostazioni locali
    QLabel* lbCodiceTerminale = nullptr;
    std::array<QLineEdit*, 4> edTCPIP{};
    QLineEdit* edServerURL = nullptr;
    QPushButton* btOVMailClientDefault = nullptr;
    QComboBox* edFontNameBox = nullptr;
    QComboBox* edFontSizeBox = nullptr;
    QCheckBox* edOnlyDefaultTemplate = nullptr;
    QCheckBox* edNoGlobalTemplates = nullptr;
    QCheckBox* edAutoCompleteAddrRub = nullptr;
    QCheckBox* edAutoCompleteAddrSentEMail = nullptr;
    QCheckBox* edShowAppInTaskbar = nullptr;
    // Impostazioni globali
    QLineEdit* edMaxSizeEMailMsg = nullptr;
    QLineEdit* edAutoFetchOre = nullptr;
    QLineEdit* edAutoFetchMinuti = nullptr;
    QCheckBox* edAlwaysExtEMailTransport = nullptr;
    QLineEdit* edDaysServerStoreMsg = nullptr;
    QCheckBox* edNoPasswdLoginSendFax = nullptr;
    QCheckBox* edNoPasswdLoginMailto = nullptr;
    QCheckBox* edScanEMailVirus = nullptr;
    QCheckBox* edSetReadToDeletedMsg = nullptr;
    QLineEdit* edFaxPrefissoCentr = nullptr;
    QPushButton* btFaxPrefissoCentr = nullptr;
    TBXRadioGroup* edPrefixSMSText = nullptr;
    QLabel* lbServerDateTime = nullptr;
    QPushButton* btServerDateTime = nullptr;
    QLineEdit* edMinAfterMidnightBackup = nullptr;
    QLabel* lbLastBackupDate = nullptr;
    QPushButton* btTemplatesNewMsg = nullptr;
    QPushButton* btTemplateDDT = nullptr;
    QPushButton* btTemplateFattura = nullptr;
    QPushButton* btSaldoriaFornitori = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // OK: true when the dialog may close. Raises when the Sistema row is gone (a fatal condition
    // left to the program's handler).
    [[nodiscard]] bool ConfirmOptions();

    void btOVMailClientDefaultClick();
    void btFaxPrefissoCentrClick();
    void btServerDateTimeClick();
    void btTemplatesNewMsgClick();
    void btTemplateClick(orv::options::TSistemaTemplate which);
    void btSaldoriaFornitoriClick();

private:
    QWidget* buildLocalTab();
    QWidget* buildGlobalTab();
    [[nodiscard]] bool connected() const;
    void showServerTime();
    void fillGlobal(const orv::options::TSistemaOptions& o);
    void fillLocal();
    void showPrefixes();
    [[nodiscard]] orv::options::TSistemaOptions collectGlobal() const;

    TMySQLClient* m_conn;
    orv::options::TOpenedHosts m_opened;
    orv::options::TSistemaOptions m_sistema;
    std::vector<AnsiString> m_prefissi;
    std::vector<QWidget*> m_globalControls;
};

// Shows the options modally; true when they were confirmed.
bool ShowOptionsDialog(QWidget* owner);

// Edits a template kept in the Sistema row in the HTML editor and stores it on OK; false when
// cancelled or when no editor is registered.
bool EditSistemaTemplate(TMySQLClient* conn, orv::options::TSistemaTemplate which, QWidget* owner);
