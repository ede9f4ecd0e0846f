/*
 * Carries out administrative jobs, each asked for from a menu handler and confirmed before it
 * starts. Compaction and backup share one routine, which refuses a second run of the same job,
 * sends the job's command to the messaging server and waits behind a small window until a reply
 * arrives or the user stops waiting. The SMS restart and the rebuild of sent addresses run in a
 * block of their own, so that their status guard has ended before the result is shown.
 */
#include "FormMainAdminTools.h"

#include "AdminTools.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "FormDlScegliAnnoStart.h"
#include "FormMain.h"
#include "HourglassCursor.h"
#include "KeptStatus.h"
#include "MySqlLayer.h"
#include "ScopedFlag.h"
#include "SentAddressesProgress.h"
#include "ServerRequests.h"
#include "TextQt.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <atomic>

namespace {

// While the messaging server works on the archives: the status text and a way to stop waiting.
class TFrmAttesaServer : public QDialog {
public:
    // The window only raises `stop`, which it keeps by reference, so the caller's flag must
    // outlive it. It does not end the wait itself: the waiting code watches the flag and then
    // hides the window.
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

// One flag for each job, outside the class: a backup can start while a compaction is being waited
// for, but not a second compaction.
bool compactionRunning = false;
bool backupRunning = false;

} // namespace

TMainAdminTools::TMainAdminTools(TFrmMain& form) : QObject(&form), m_form(form) {}

void TMainAdminTools::mnvcToolsSMSSrvRestartClick()
{
    using namespace orv::mainwin;
    if (AppMessageBox(SMSRestartQuestion(), MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    // Filled by SMSSrvRestart and used only for the failure message.
    AnsiString text;
    bool ok = false;
    {
        HourglassCursor hourglass;
        const KeptStatus status(m_form);
        m_form.SetStatusText(orv::text::fromWin1252(SMSRestartStatusText));
        ok = SMSSrvRestart(text);
    }
    if (ok)
        AppMessageBox(SMSRestartDoneText, MsgBoxFlags::Information, &m_form);
    else
        AppMessageBox(SMSRestartFailedText(text), MsgBoxFlags::Error, &m_form);
}

void TMainAdminTools::mnvcToolsCompactDBClick() { runArchiveJob(orv::mainwin::CompactionJob()); }
void TMainAdminTools::mnvcToolsBackupDBClick() { runArchiveJob(orv::mainwin::BackupJob()); }

void TMainAdminTools::runArchiveJob(const orv::mainwin::TArchiveJob& job)
{
    using namespace orv::mainwin;
    // A reference, so that the guard below sets the flag itself and not a copy. Any code other
    // than the compaction's falls to the backup's flag, so a third job would need its own choice
    // here.
    bool& running = job.Code == CompactionJob().Code ? compactionRunning : backupRunning;
    if (running) {
        AppMessageBox(job.BusyText, MsgBoxFlags::Error, &m_form);
        return;
    }
    if (AppMessageBox(ArchiveJobQuestion(job, orv::app::applicationTitle()), MsgBoxFlags::YesNo, &m_form) !=
        MsgBoxAnswer::IDYES)
        return;
    // Set until this ends, however it ends: the events pumped while waiting could start another.
    const orv::ScopedFlag busy(running);
    const KeptStatus status(m_form);
    m_form.SetStatusText(orv::text::fromWin1252(job.StatusText));
    // Declared before the window whose handlers refer to it, so that it is destroyed after them.
    std::atomic<bool> stop = false;
    TFrmAttesaServer waiting(&m_form, orv::text::fromWin1252(job.StatusText), stop);
    // Shown without exec(), because control has to go on to SendAndWait, which does the waiting.
    waiting.show();
    // No time-out: a compaction of large archives takes as long as it takes.
    const TSrvConnection::WaitResult result =
        m_form.ServerConnection().SendAndWait(job.Code, TSrvRequest(job.Command), {}, std::nullopt, {}, &stop);
    waiting.hide();
    switch (result) {
    case TSrvConnection::WaitResult::Ok:
        AppMessageBox(job.DoneText, MsgBoxFlags::Information, &m_form);
        break;
    case TSrvConnection::WaitResult::Error:
        // The server's own error text, looked up under the job code the request was sent with.
        AppMessageBox(m_form.ServerConnection().replyFlags(job.Code).errorText, MsgBoxFlags::Error, &m_form);
        break;
    case TSrvConnection::WaitResult::Stopped:
        // Stopping ends the wait only: no request to cancel the job is sent from here.
        AppMessageBox(ArchiveJobLeftText(job), MsgBoxFlags::Information, &m_form);
        break;
    case TSrvConnection::WaitResult::GaveUp:
        break;
    }
}

// --- Sent addresses --------------------------------------------------------------------------------

void TMainAdminTools::mnvcToolsRegenEMailSentAddrClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    int year = 0;
    {
        // The dialog lives only in this block; the year is taken out before it is destroyed.
        TFrmDlScegliAnnoStart dialog(&m_form, conn);
        if (dialog.exec() != QDialog::Accepted)
            return;
        year = dialog.Anno();
    }
    if (AppMessageBox(orv::mainwin::RebuildSentAddressesQuestion(year, CurrUserName), MsgBoxFlags::YesNo, &m_form) !=
        MsgBoxAnswer::IDYES)
        return;
    {
        const KeptStatus status(m_form);
        // A false result leaves without the completion message.
        if (!RebuildEMailSentAddresses(conn, m_form.statusBar(), year, &m_form))
            return;
    }
    AppMessageBox("Rigenerazione completata", MsgBoxFlags::Information, &m_form);
}
