#pragma once

#include "FormGeneric.h"
#include "RoutingRuleGrids.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBXRadioGroup;
class TMySQLClient;

// "Instradamenti:": one routing rule of a folder or an account: sender, subject or content, the
// destination folder chosen in the tree, move or copy and, for fax rules, automatic printing.
// Works on the caller's list: on OK the rule is appended (row index -1) or overwritten at the row
// index, which then points at it.
class TFrmEdInstradamenti : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdInstradamenti(QWidget* AOwner, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                        int& rowIndex, TMySQLClient* conn);
    ~TFrmEdInstradamenti() override;

    QLabel* lbMsgFrom = nullptr;
    QLineEdit* edMsgFrom = nullptr;
    QLabel* lbMsgSubject = nullptr;
    QLineEdit* edMsgSubject = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QPushButton* btAssegnaCartella = nullptr;
    TBXRadioGroup* rgTipoInstrada = nullptr;
    QCheckBox* edStampa = nullptr;
    QLabel* lbComputerSpooler = nullptr;
    QLineEdit* edComputerSpooler = nullptr;
    QPushButton* btScegliStampante = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The chosen destination (0 none) and the printer parameters text.
    [[nodiscard]] std::int32_t Destination() const noexcept { return m_destination; }
    [[nodiscard]] const AnsiString& ParamsStampante() const noexcept { return m_params; }

    void btAssegnaCartellaClick();
    void edStampaClick();
    void btScegliStampanteClick();
    // OK: false (the dialog stays, the user told) when the rule is refused.
    bool FormCloseQuery();
    void reject() override;

private:
    void FormCreate();
    void treeCartelleExpanding(QTreeWidgetItem* node);
    void markDestination();

    TMySQLClient* m_conn;
    TInstradamentoEditRequest m_request;
    TArInstradamenti& m_rules;
    int& m_rowIndex;
    std::int32_t m_destination = 0;
    AnsiString m_params;
    bool m_modified = false;
    bool m_textEdited = false;
};
