// The main window's export of the selected messages as files and the conversion of old Lumaq
// links.

#include "FormMain.h"

#include "AdminTools.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "BXVLStringGrid.h"
#include "ChooseDirectory.h"
#include "CurrentUser.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "KeptStatus.h"
#include "ListViewItems.h"
#include "LumaqLinkConversion.h"
#include "MainCommands.h"
#include "MySqlLayer.h"
#include "ServerRequests.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QTreeWidget>

using orv::mainwin::TExportKind;

// --- Export ----------------------------------------------------------------------------------------

void TFrmMain::mnvcFileExportEMailClick() { exportMessages(TExportKind::EMail); }
void TFrmMain::mnvcFileExportFaxClick() { exportMessages(TExportKind::Fax); }
void TFrmMain::mnvcFileExportSMSClick() { exportMessages(TExportKind::SMS); }

void TFrmMain::exportMessages(TExportKind kind)
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* item = treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!conn || !node || node->Tipo == FolderKindAccount)
        return;
    List->completeRead();
    const TVLArrayInteger selected = RowsToMsgIDs(List->MsgList(), CommandRows(*List->grListMsg));
    if (selected.empty())
        return;
    std::vector<std::int32_t> ids;
    {
        HourglassCursor hourglass;
        ids = ExportableMessages(conn, kind, selected);
    }
    if (ids.empty()) {
        AppMessageBox(ExportNothingText(kind), MsgBoxFlags::Warning, this);
        return;
    }
    const char tipo = static_cast<char>(node->Tipo);
    const auto path = ImportFolderPathText(tipo, TreeItemCaption(item), TreeItemCaption(item->parent()))
                          .value_or(TreeItemCaption(item));
    QString chosen = ChooseDirectory(QString(), this);
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    const AnsiString folder = orv::text::toWin1252(chosen);
    if (AppMessageBox(ExportQuestion(kind, ids.size(), path, folder), MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TExportResult result;
    {
        HourglassCursor hourglass;
        const KeptStatus status(*this);
        result = ExportMessages(conn, kind, ids, chosen.toStdString(), [this](std::size_t i, std::size_t n) {
            SetStatusText(orv::text::fromWin1252(ExportStatusText(i, n)));
        });
    }
    AppMessageBox(ExportDoneText(kind, result, folder), MsgBoxFlags::Information, this);
}

// --- Messaging-server tools ------------------------------------------------------------------------

// --- Old Lumaq links ---------------------------------------------------------------------------------

void TFrmMain::mnvcToolsSetLumaqIDLQClick()
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    orv::services::ICaseFileLink* link = orv::services::appServices().CaseFileLink;
    if (!conn || !link || !m_lumaqActive)
        return;
    if (!CurrUserIsAdmin)
        AppMessageBox(LumaqConvertNotAdminText, MsgBoxFlags::Warning, this);
    if (AppMessageBox(LumaqConvertQuestion, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TLumaqConversion result;
    {
        HourglassCursor hourglass;
        const KeptStatus status(*this);
        result = ConvertLumaqLinks(conn, *link, m_start.parenthwnd, [this](bool verification, std::size_t i, std::size_t n) {
            SetStatusText(orv::text::fromWin1252(LumaqConvertStatusText(verification, i, n)));
        });
    }
    if (result.NoArchives) {
        AppMessageBox(LumaqNoArchivesText, MsgBoxFlags::Error, this);
        return;
    }
    if (!result.Failed()) {
        List->RefreshMsgList(true);
        if (result.Verification)
            AppMessageBox(LumaqNothingToConvertText, MsgBoxFlags::Warning, this);
        else
            AppMessageBox(LumaqConvertDoneText, MsgBoxFlags::Information, this);
        return;
    }
    if (!result.Error.empty())
        AppMessageBox(LumaqConvertFailedText(result.FailedAt, result.Count, result.Error), MsgBoxFlags::Error, this);
    if (result.FailedFolder <= 0)
        return;
    if (CurrUserIsAdmin)
        AppMessageBox(LumaqPositionAdminText, MsgBoxFlags::Error, this);
    else
        AppMessageBox(LumaqPositionUserText, MsgBoxFlags::Warning, this);
    // The message that ended the run becomes the current one of its folder's list.
    refillTopLevel(result.FailedFolder, false);
    const TDataNode* node = SelectedNode();
    List->LoadMsgList(node && node->ID == result.FailedFolder && node->Tipo != NodeKindCase ? result.FailedFolder : 0,
                result.FailedMsgID);
    List->grListMsg->setFocus();
}
