#pragma once

// The main program's routing-rule and automatic-reply editors behind IRoutingRuleEditors, and the
// folder-rules window behind the registry, both on the shared database connection.

#include "IFolderRulesWindow.h"
#include "RoutingRuleGrids.h"

class TRoutingRuleEditors final : public IRoutingRuleEditors {
public:
    bool editInstradamento(QWidget* owner, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                           int& rowIndex) override;
    bool editAutoResponse(QWidget* owner, const TAutoResponseEditRequest& request, TArAutoResponses& rules,
                          int& rowIndex) override;
};

class TFolderRulesWindow final : public orv::services::IFolderRulesWindow {
public:
    void OpenFolderRules(std::int32_t folderID, const AnsiString& folderName, QWidget* owner) override;
};
