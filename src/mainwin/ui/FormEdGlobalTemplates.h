#pragma once

#include "FormGeneric.h"

#include <array>

class QPushButton;
class QTabWidget;
class TMySQLClient;
class TTemplateListPanel;

// The global e-mail templates ("Modelli globali e-mail"): the new-message, reply and forward
// templates of account 0, offered with every account's own. OK stores the kinds that changed, all
// of them or, when that fails, none: the window then stays open with the changes.
class TFrmEdGlobalTemplates : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdGlobalTemplates(QWidget* AOwner, TMySQLClient* conn);

    QTabWidget* pcTemplates = nullptr;
    TTemplateListPanel* pnTemplateNewMsg = nullptr;
    TTemplateListPanel* pnTemplateRisposta = nullptr;
    TTemplateListPanel* pnTemplateInoltro = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btOKClick();
    // Cancel, Escape and the close button: after changes, asks first.
    void reject() override;

private:
    [[nodiscard]] std::array<TTemplateListPanel*, 3> panels() const;

    TMySQLClient* m_conn;
};
