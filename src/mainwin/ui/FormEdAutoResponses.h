#pragma once

#include "FormGeneric.h"
#include "Permissions.h"
#include "RoutingEditors.h"
#include "RoutingRuleGrids.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TBXRadioGroup;
class TMySQLClient;

// "Risposte automatiche:": one automatic reply or forward of an account: when it applies (sender,
// subject or content), what it does (reply text, recipients of a forward, the e-mail account that
// forwards a fax or SMS) and where the sent replies go. Works on the caller's list like the
// routing-rule editor.
class TFrmEdAutoResponses : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdAutoResponses(QWidget* AOwner, const TAutoResponseEditRequest& request, TArAutoResponses& rules,
                        int& rowIndex, TMySQLClient* conn);

    QCheckBox* edAbilita = nullptr;
    TBXRadioGroup* edTipoRisposta = nullptr;
    QLabel* lbMsgFrom = nullptr;
    QLineEdit* edMsgFrom = nullptr;
    QLabel* lbMsgFromHelp1 = nullptr;
    QLabel* lbMsgFromHelp2 = nullptr;
    QLabel* lbMsgSubject = nullptr;
    QLineEdit* edMsgSubject = nullptr;
    QLabel* lbMsgSubjectHelp = nullptr;
    QPushButton* btTestoRisposta = nullptr;
    QLabel* lbTestoRispostaSMS = nullptr;
    QPlainTextEdit* edTestoRispostaSMS = nullptr;
    QLabel* lbInoltraTo = nullptr;
    QLineEdit* edInoltraTo = nullptr;
    QLabel* lbInoltraToHelp = nullptr;
    QCheckBox* edSplitMsg = nullptr;
    QCheckBox* edFwdInSubject = nullptr;
    QCheckBox* edNoResent = nullptr;
    QCheckBox* edNoSenderOrig = nullptr;
    QLabel* lbAccountEMailSend = nullptr;
    QComboBox* edAccountEMailSend = nullptr;
    QLabel* lbCartellaSent = nullptr;
    QLineEdit* edCartellaSent = nullptr;
    QPushButton* btCartellaSent = nullptr;
    QPushButton* btCartellaDefault = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The reply subject and text being edited (e-mail replies).
    [[nodiscard]] const AnsiString& OggettoRisposta() const noexcept { return m_subject; }
    [[nodiscard]] const AnsiString& TestoRisposta() const noexcept { return m_text; }
    // The chosen sent folder; 0 the account's own.
    [[nodiscard]] std::int32_t CartellaSent() const noexcept { return m_sentFolder; }

    void edTipoRispostaClick();
    void btTestoRispostaClick();
    void btCartellaSentClick();
    void btCartellaDefaultClick();
    // OK: false (the dialog stays) when the rule is refused.
    bool FormCloseQuery();
    void reject() override;

private:
    void FormCreate();
    void applyVisibility();
    [[nodiscard]] orv::routing::TReplyType replyType() const;
    void showSentFolder();

    TMySQLClient* m_conn;
    TAutoResponseEditRequest m_request;
    TArAutoResponses& m_rules;
    int& m_rowIndex;
    AnsiString m_subject;
    AnsiString m_text;
    std::int32_t m_defaultSent = 0;
    std::int32_t m_sentFolder = 0;
    TArAccount m_accounts;
    bool m_modified = false;
    bool m_textEdited = false;
};
