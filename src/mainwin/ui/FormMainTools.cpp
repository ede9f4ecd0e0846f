// The main window's export of the selected messages as files and its administration tools: the SMS
// service restart, the compaction and backup of the archives on the messaging server, the rebuild
// of the list of sent addresses and the conversion of old Lumaq links.

#include "FormMain.h"

#include "AdminTools.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "BXVLStringGrid.h"
#include "ChooseDirectory.h"
#include "CurrentUser.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "FormDlScegliAnnoStart.h"
#include "HourglassCursor.h"
#include "KeptStatus.h"
#include "ListViewItems.h"
#include "LumaqLinkConversion.h"
#include "MainCommands.h"
#include "MySqlLayer.h"
#include "ScopedFlag.h"
#include "SentAddressesProgress.h"
#include "ServerRequests.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

using orv::mainwin::TExportKind;

namespace {

// While the messaging server works on the archives: the status text and a way to stop waiting.
class TFrmAttesaServer : public QDialog {
public:
    TFrmAttesaServer(QWidget* owner, const QString& text, std::atomic<bool>& stop) : QDialog(owner)
    {
        setObjectName(QStringLiteral("FrmAttesaServer"));
        setWindowTitle(orv::text::fromWin1252(orv::app::applicationTitle()));
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("lbStato"));
        auto* button = new QPushButton(QStringLiteral("&Smetti di attendere"), this);
        button->setObjectName(QStringLiteral("btSmetti"));
        // Stopping the wait is a choice of its own: Enter pressed by habit does not make it.
        button->setAutoDefault(false);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(button);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addLayout(buttons);
        connect(button, &QPushButton::clicked, this, [&stop] { stop = true; });
        // Closing the window stops the wait the same way.
        connect(this, &QDialog::rejected, this, [&stop] { stop = true; });
    }
};

bool compactionRunning = false;
bool backupRunning = false;

} // namespace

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
    completeRead();
    const TVLArrayInteger selected = RowsToMsgIDs(m_msgList, commandRows(*grListMsg));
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

void TFrmMain::mnvcToolsSMSSrvRestartClick()
{
    using namespace orv::mainwin;
    if (AppMessageBox(SMSRestartQuestion(), MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    AnsiString text;
    bool ok = false;
    {
        HourglassCursor hourglass;
        const KeptStatus status(*this);
        SetStatusText(orv::text::fromWin1252(SMSRestartStatusText));
        ok = SMSSrvRestart(text);
    }
    if (ok)
        AppMessageBox(SMSRestartDoneText, MsgBoxFlags::Information, this);
    else
        AppMessageBox(SMSRestartFailedText(text), MsgBoxFlags::Error, this);
}

void TFrmMain::mnvcToolsCompactDBClick() { runArchiveJob(orv::mainwin::CompactionJob()); }
void TFrmMain::mnvcToolsBackupDBClick() { runArchiveJob(orv::mainwin::BackupJob()); }

void TFrmMain::runArchiveJob(const orv::mainwin::TArchiveJob& job)
{
    using namespace orv::mainwin;
    bool& running = job.Code == CompactionJob().Code ? compactionRunning : backupRunning;
    if (running) {
        AppMessageBox(job.BusyText, MsgBoxFlags::Error, this);
        return;
    }
    if (AppMessageBox(ArchiveJobQuestion(job, orv::app::applicationTitle()), MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    // Set until this ends, however it ends: the events pumped while waiting could start another.
    const orv::ScopedFlag busy(running);
    const KeptStatus status(*this);
    SetStatusText(orv::text::fromWin1252(job.StatusText));
    std::atomic<bool> stop = false;
    TFrmAttesaServer waiting(this, orv::text::fromWin1252(job.StatusText), stop);
    waiting.show();
    // No time-out: a compaction of large archives takes as long as it takes.
    const TSrvConnection::WaitResult result =
        ServerConnection().SendAndWait(job.Code, TSrvRequest(job.Command), {}, std::nullopt, {}, &stop);
    waiting.hide();
    switch (result) {
    case TSrvConnection::WaitResult::Ok:
        AppMessageBox(job.DoneText, MsgBoxFlags::Information, this);
        break;
    case TSrvConnection::WaitResult::Error:
        AppMessageBox(ServerConnection().replyFlags(job.Code).errorText, MsgBoxFlags::Error, this);
        break;
    case TSrvConnection::WaitResult::Stopped:
        AppMessageBox(ArchiveJobLeftText(job), MsgBoxFlags::Information, this);
        break;
    case TSrvConnection::WaitResult::GaveUp:
        break;
    }
}

// --- Sent addresses --------------------------------------------------------------------------------

void TFrmMain::mnvcToolsRegenEMailSentAddrClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    int year = 0;
    {
        TFrmDlScegliAnnoStart dialog(this, conn);
        if (dialog.exec() != QDialog::Accepted)
            return;
        year = dialog.Anno();
    }
    if (AppMessageBox(orv::mainwin::RebuildSentAddressesQuestion(year, CurrUserName), MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    {
        const KeptStatus status(*this);
        if (!RebuildEMailSentAddresses(conn, statusBar(), year, this))
            return;
    }
    AppMessageBox("Rigenerazione completata", MsgBoxFlags::Information, this);
}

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
        RefreshMsgList(true);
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
    const TDataNode* node = selectedNode();
    LoadMsgList(node && node->ID == result.FailedFolder && node->Tipo != NodeKindCase ? result.FailedFolder : 0,
                result.FailedMsgID);
    grListMsg->setFocus();
}
