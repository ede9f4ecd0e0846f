/*
 * Runs each window as a local object on the shared database client, so it is destroyed before the
 * call returns. The rule editors are handed the caller's list and row index and give true just for
 * an accepted dialog; the folder-rules window reports no result.
 */
#include "RoutingRuleEditors.h"

#include "FormEdAutoResponses.h"
#include "FormEdInstradamenti.h"
#include "FormInstradamentiCartella.h"
#include "MySqlLayer.h"

bool TRoutingRuleEditors::editInstradamento(QWidget* owner, const TInstradamentoEditRequest& request,
                                            TArInstradamenti& rules, int& rowIndex)
{
    TFrmEdInstradamenti editor(owner, request, rules, rowIndex, SharedMySQLClient());
    return editor.exec() == QDialog::Accepted;
}

bool TRoutingRuleEditors::editAutoResponse(QWidget* owner, const TAutoResponseEditRequest& request,
                                           TArAutoResponses& rules, int& rowIndex)
{
    TFrmEdAutoResponses editor(owner, request, rules, rowIndex, SharedMySQLClient());
    return editor.exec() == QDialog::Accepted;
}

void TFolderRulesWindow::OpenFolderRules(std::int32_t folderID, const AnsiString& folderName, QWidget* owner)
{
    TFrmInstradamentiCartella window(folderID, owner, folderName, SharedMySQLClient());
    window.exec();
}
