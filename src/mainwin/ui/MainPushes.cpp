// The main window's side of the messaging server's pushes: the send/receive progress window and
// its closing, the notices of new and changed messages in the notification bar and the tray, and
// the notices that the progress window and the fax viewer post when they are done.

#include "FormMain.h"
#include "FormMainTreePanel.h"

#include "FormMainCompose.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "IFaxViewer.h"
#include "IMsgEditor.h"
#include "IScanWindow.h"
#include "MainWindowEvents.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "ErrorLog.h"
#include "EventWait.h"
#include "FetchSendProgress.h"
#include "FolderTreeView.h"
#include "Folders.h"
#include "FormFetchSendProgress.h"
#include "FormSearchMsg.h"
#include "FormSearchMsgVirtualFolders.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "MessageRow.h"
#include "Permissions.h"
#include "StartModes.h"
#include "TextQt.h"
#include "TrayIcon.h"
#include "TrayRecord.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

using namespace orv::mainwin;
namespace srv = orv::srv;
namespace services = orv::services;

void TFrmMain::buildRefreshMsgBar()
{
    pnRefreshMsg = new QWidget(List);
    pnRefreshMsg->setObjectName(QStringLiteral("pnRefreshMsg"));
    auto* layout = new QHBoxLayout(pnRefreshMsg);
    layout->setContentsMargins(0, 0, 0, 0);
    ListBoxRefreshMsg = new QListWidget(pnRefreshMsg);
    ListBoxRefreshMsg->setObjectName(QStringLiteral("ListBoxRefreshMsg"));
    ListBoxRefreshMsg->setAccessibleName(QStringLiteral("Barra di segnalazione"));
    ListBoxRefreshMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ListBoxRefreshMsg, 1, Qt::AlignVCenter);
    btpnRefreshMsgChiudi = new QPushButton(QStringLiteral("Chiudi"), pnRefreshMsg);
    btpnRefreshMsgChiudi->setObjectName(QStringLiteral("btpnRefreshMsgChiudi"));
    btpnRefreshMsgChiudi->setAutoDefault(false);
    layout->addWidget(btpnRefreshMsgChiudi, 0, Qt::AlignVCenter);
    // A bar one line high, the newest line on top; the older ones scroll. It shows exactly one
    // line, as high as the list draws it, beside its button: a bar as high as a taller button showed
    // part of the line below. A line longer than a narrow window is reached with the sideways
    // scroll bar, which the bar makes room for under its line.
    ListBoxRefreshMsg->setUniformItemSizes(true);
    const auto fitBar = [this] {
        const int frame = 2 * ListBoxRefreshMsg->frameWidth();
        const QScrollBar* sideways = ListBoxRefreshMsg->horizontalScrollBar();
        const int below = sideways->maximum() > 0 ? sideways->sizeHint().height() : 0;
        const int row = ListBoxRefreshMsg->count() > 0 ? ListBoxRefreshMsg->sizeHintForRow(0)
                                                       : ListBoxRefreshMsg->fontMetrics().lineSpacing() + 2;
        ListBoxRefreshMsg->setFixedHeight(row + frame + below);
    };
    fitBar();
    connect(ListBoxRefreshMsg->horizontalScrollBar(), &QScrollBar::rangeChanged, this, fitBar);
    connect(ListBoxRefreshMsg->model(), &QAbstractItemModel::rowsInserted, this, fitBar);
    pnRefreshMsg->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pnRefreshMsg->setVisible(false);
    if (auto* up = qobject_cast<QVBoxLayout*>(List->layout()))
        up->insertWidget(0, pnRefreshMsg);

    PopupMenuRefreshMsg = new QMenu(this);
    PopupMenuRefreshMsg->setObjectName(QStringLiteral("PopupMenuRefreshMsg"));
    popmnRefreshMsgClear = PopupMenuRefreshMsg->addAction(QStringLiteral("Svuota barra di segnalazione"));
    popmnRefreshMsgClear->setObjectName(QStringLiteral("popmnRefreshMsgClear"));
    connect(popmnRefreshMsgClear, &QAction::triggered, this, orv::ui::guarded([this] { popmnRefreshMsgClearClick(); }));
    connect(ListBoxRefreshMsg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuRefreshMsg->popup(ListBoxRefreshMsg->viewport()->mapToGlobal(at)); });

    mnvcViewRefreshMsg = mnView->addAction(QStringLiteral("Barra di &segnalazione"));
    mnvcViewRefreshMsg->setObjectName(QStringLiteral("mnvcViewRefreshMsg"));
    mnvcViewRefreshMsg->setCheckable(true);
    // The item's own toggle is undone: the handler toggles, as for a click in the menu.
    connect(mnvcViewRefreshMsg, &QAction::triggered, this, orv::ui::guarded([this] {
        mnvcViewRefreshMsg->setChecked(!mnvcViewRefreshMsg->isChecked());
        mnvcViewRefreshMsgClick();
    }));
    connect(btpnRefreshMsgChiudi, &QPushButton::clicked, this, orv::ui::guarded([this] { btpnRefreshMsgChiudiClick(); }));

    TimerFormProgress = new QTimer(this);
    TimerFormProgress->setObjectName(QStringLiteral("TimerFormProgress"));
    TimerFormProgress->setInterval(4000);
    // It may free the progress window: never under one of that window's requests to the server.
    connect(TimerFormProgress, &QTimer::timeout, this, [this] {
        orv::events::runAfterWaits(this, orv::ui::guarded([this] { TimerFormProgressTimer(); }));
    });

    // A notice another workstation kept from being taken is taken again a little later, never in
    // the middle of a routine of the window that waits nor of a step the user started.
    TimerOwedPushes = new QTimer(this);
    TimerOwedPushes->setObjectName(QStringLiteral("TimerOwedPushes"));
    TimerOwedPushes->setSingleShot(true);
    TimerOwedPushes->setInterval(5000);
    connect(TimerOwedPushes, &QTimer::timeout, this, [this] {
        orv::events::runAfterWaits(this, orv::ui::guarded([this] {
            if (pushesOwed())
                takeOwedPushes();
        }));
    });

    setTabOrder(Tree->treeCartelle, ListBoxRefreshMsg);
    setTabOrder(ListBoxRefreshMsg, btpnRefreshMsgChiudi);
    setTabOrder(btpnRefreshMsgChiudi, List->grListMsg);
}

// --- Notification bar ------------------------------------------------------------------------------

void TFrmMain::mnvcViewRefreshMsgClick()
{
    mnvcViewRefreshMsg->setChecked(!mnvcViewRefreshMsg->isChecked());
    if (mnvcViewRefreshMsg->isChecked()) {
        if (ListBoxRefreshMsg->count() > 0) {
            ListBoxRefreshMsg->scrollToTop();
            ListBoxRefreshMsg->clearSelection();
            ListBoxRefreshMsg->setCurrentRow(-1);
        }
        pnRefreshMsg->setVisible(true);
    } else {
        pnRefreshMsg->setVisible(false);
    }
}

void TFrmMain::btpnRefreshMsgChiudiClick()
{
    pnRefreshMsg->setVisible(false);
    mnvcViewRefreshMsg->setChecked(false);
    if (List->grListMsg->isVisible() && List->grListMsg->isEnabled())
        List->grListMsg->setFocus();
}

void TFrmMain::popmnRefreshMsgClearClick()
{
    if (ListBoxRefreshMsg->count() == 0)
        return;
    if (AppMessageBox("Confermare lo svuotamento della barra di segnalazione?", MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    m_notices.clear();
    ListBoxRefreshMsg->clear();
    ListBoxRefreshMsg->setToolTip({});
    // Switched off through the View item, as a user would.
    mnvcViewRefreshMsg->setChecked(true);
    mnvcViewRefreshMsgClick();
}

void TFrmMain::ResetServerNotices()
{
    m_notices.clear();
    ListBoxRefreshMsg->clear();
    ListBoxRefreshMsg->setToolTip({});
    mnvcViewRefreshMsg->setChecked(false);
    pnRefreshMsg->setVisible(false);
    freeProgressWindow();
}

void TFrmMain::showNotice(const AnsiString& text)
{
    const AnsiString hint = m_notices.add(text);
    ListBoxRefreshMsg->clear();
    for (const AnsiString& line : m_notices.lines())
        ListBoxRefreshMsg->addItem(orv::text::fromWin1252(line));
    ListBoxRefreshMsg->scrollToTop();
    ListBoxRefreshMsg->clearSelection();
    ListBoxRefreshMsg->setCurrentRow(-1);
    ListBoxRefreshMsg->setToolTip(orv::text::fromWin1252(hint));
    pnRefreshMsg->setVisible(true);
    mnvcViewRefreshMsg->setChecked(true);
    // Only a user who does not see the window is told through the tray.
    TrayShell* shell = BalloonShell ? BalloonShell : (m_tray && m_tray->icon().isVisible() ? m_tray : nullptr);
    if (shell && (isMinimized() || isHidden())) {
        TNotifyIconData data;
        data.shell = shell;
        const AnsiString title = orv::app::applicationTitle();
        (void)ShowTrayBalloon(title + " " + orv::app::Version, hint, static_cast<int>(NIIF_INFO), 60, data, title,
                              true);
    }
}

// --- Pushes ---------------------------------------------------------------------------------------

void TFrmMain::HandleServerPush(const TSrvMessage& message)
{
    // A push read while a routine of the window waits (the server's reply to it comes on the same
    // connection) is handled once that routine is over.
    orv::events::runAfterWaits(this, orv::ui::guarded([this, message] { handleServerPush(message); }));
}

void TFrmMain::handleServerPush(const TSrvMessage& message)
{
    const TSrvHeader& h = message.header;
    if (h.is(srv::FetchProgress) || h.is(srv::SendProgress)) {
        if (h.p1 <= 0)
            return;
        ShowFetchSendProgress();
        if (m_progress)
            m_progress->SetAccountStatus(h.p1, h.p2, nullptr, message.payload);
    } else if (h.is(srv::FetchEnd)) {
        // The progress takes the end at once; only the list's read can be owed.
        takePush(std::nullopt, [&] { handleTransferEnd(message, true); });
    } else if (h.is(srv::SendEnd)) {
        takePush(std::nullopt, [&] { handleTransferEnd(message, false); });
    } else if (h.is(srv::Refresh)) {
        // The office's notices are for a user: none while nobody has logged in (the login box is
        // open, or a mode that has no user), and none kept for whoever logs in, whose bar starts
        // empty as after any login.
        if (m_loggedIn)
            takePush(message, [&] { handleRefresh(message); });
    } else {
        reportUnknownPush(h.name);
    }
}

void TFrmMain::takePush(const std::optional<TSrvMessage>& message, const std::function<void()>& work)
{
    if (message && pushesOwed()) {
        // Behind the notices still owed: taken in the order they came.
        m_owedPushes.push_back(*message);
        takeOwedPushes();
        return;
    }
    try {
        work();
    } catch (const EMySqlError& e) {
        if (!IsRefusedChange(e))
            throw;
        // The list is in order (that of the tree's node, empty when it could not be read): a box
        // for every push while a workstation holds the messages would only pile up, and the push
        // is taken again once the database answers.
        WriteErrorLog("Avviso del server rimandato: " + AnsiString(e.what()));
        owePush(message);
    }
}

void TFrmMain::refreshListForPush()
{
    try {
        List->RefreshMsgList(true);
    } catch (const EMySqlError& e) {
        if (!IsRefusedChange(e))
            throw;
        WriteErrorLog("Avviso del server rimandato: " + AnsiString(e.what()));
        owePush(std::nullopt);
    }
}

void TFrmMain::owePush(const std::optional<TSrvMessage>& message)
{
    if (message)
        m_owedPushes.push_back(*message);
    else
        m_owedListRead = true;
    SetStatusText(orv::text::fromWin1252(MsgListUpdatePostponed));
    if (!TimerOwedPushes->isActive())
        TimerOwedPushes->start();
}

void TFrmMain::takeOwedPushes()
{
    const std::vector<TSrvMessage> pushes = std::exchange(m_owedPushes, {});
    const bool listRead = std::exchange(m_owedListRead, false);
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        if (pushesOwed()) {
            // Refused again: the database does not answer yet, and the rest waits behind it.
            m_owedPushes.insert(m_owedPushes.end(), pushes.begin() + static_cast<std::ptrdiff_t>(i), pushes.end());
            m_owedListRead = m_owedListRead || listRead;
            return;
        }
        if (m_loggedIn)
            takePush(pushes[i], [&] { handleRefresh(pushes[i]); });
    }
    if (pushesOwed()) {
        m_owedListRead = m_owedListRead || listRead;
        return;
    }
    if (listRead)
        refreshListForPush();
}

void TFrmMain::handleTransferEnd(const TSrvMessage& message, bool fetch)
{
    if (!m_progress)
        return;
    const TSrvHeader& h = message.header;
    TFetchEndPayload end;
    if (fetch)
        end = SplitFetchEnd(message.payload);
    else
        end.Text = message.payload;
    AnsiString totals;
    std::int64_t total = 0;
    const bool stillWorking = m_progress->UpdateAccountProgress(
        h.p1, h.p2, fetch ? TFrmFetchSendProgress::Direction::Receive : TFrmFetchSendProgress::Direction::Send,
        end.HasHeader ? &end.Header : nullptr, end.Text, totals, total);
    if (stillWorking) {
        refreshListForPush();
        return;
    }
    if (fetch || total > 0)
        refreshListForPush();
    ArmProgressClose();
    SetStatusText(orv::text::fromWin1252(totals));
}

void TFrmMain::reportUnknownPush(const AnsiString& name)
{
    ArmProgressClose();
    const AnsiString text = "Unknown command \"" + name + "\".";
    WriteErrorLog(text);
    // A box opened inside the read handler would let the next reads run and stack boxes: one box
    // at a time, shown once the read is over.
    if (m_unknownBoxPending)
        return;
    m_unknownBoxPending = true;
    QTimer::singleShot(0, this, [this, text] {
        orv::ui::runGuarded([&] {
            AppMessageBox(text, MsgBoxFlags::Error, this);
            return true;
        });
        m_unknownBoxPending = false;
    });
}

void TFrmMain::handleRefresh(const TSrvMessage& message)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    std::int32_t msgID = message.header.p1;
    const std::int32_t event = message.header.p2;
    std::int32_t folder = 0;
    char kind = ' ';
    if (event == 4) {
        // A notice about an e-mail account, for those who may read its inbox.
        const int accountFolder = GetEMailAccountFolder(conn, msgID);
        if (accountFolder <= 0)
            return;
        folder = GetSubFolderOfKind(conn, accountFolder, 'I');
        if (folder <= 0 || !CurrentUserMayReadAccount(conn, folder, 'P', msgID))
            return;
        msgID = 0;
    }
    if (msgID > 0) {
        const auto place = orv::store::messagePlace(conn, msgID);
        if (!place)
            return;
        folder = place->IDCartella;
        kind = place->MsgTipo;
        if (!CurrentUserMayReadAccount(conn, folder, kind, place->IDAccount))
            return;
    }
    AnsiString text = message.payload;
    if (event == 1 && text.empty())
        text = NewMessageNotice(ServerNow(conn), kind, GetFolderPath(conn, folder));

    const TDataNode* node = SelectedNode();
    const bool folderShown = node && node->Tipo != 'P' && node->ID == folder;
    const bool listed = msgID > 0 && std::any_of(List->MsgList().begin(), List->MsgList().end(),
                                                  [msgID](const TArIDMsgEle& e) { return e.ID == msgID; });
    // The notice first: a list that another workstation keeps from being read leaves it standing.
    if (!text.empty())
        showNotice(text);
    if (event == 3 || ((event == 1 || event == 2) && folderShown) || listed)
        refreshListForPush();
}

// --- Progress window ------------------------------------------------------------------------------

TFrmFetchSendProgress* TFrmMain::FetchSendProgress() const
{
    return m_progress.data();
}

void TFrmMain::ShowFetchSendProgress()
{
    TimerFormProgress->setInterval(ProgressCloseDelayMs);
    m_progressFinished = false;
    TimerFormProgress->stop();
    if (!m_progress && m_loggedIn && CaptionSet) {
        m_connectionLossShown = false;
        m_progress = new TFrmFetchSendProgress(*m_srv, this);
        m_progress->show();
    }
}

void TFrmMain::ArmProgressClose()
{
    if (!m_progress)
        return;
    TimerFormProgress->start();
    m_progressFinished = true;
}

void TFrmMain::freeProgressWindow()
{
    TimerFormProgress->stop();
    m_progressFinished = false;
    if (m_progress)
        delete m_progress.data();
}

void TFrmMain::TimerFormProgressTimer()
{
    if (!m_progress) {
        TimerFormProgress->stop();
        return;
    }
    if (!m_srv->isConnected()) {
        // No end report will come any more: said once, and the window goes as soon as it may.
        if (!m_connectionLossShown) {
            m_connectionLossShown = true;
            const AnsiString text = "Connessione con il server interrotta.";
            WriteErrorLog(text);
            AppMessageBox(text, MsgBoxFlags::Error, this);
        }
        if (m_progress && !m_progress->Hold())
            freeProgressWindow();
        return;
    }
    if (m_progressFinished && !m_progress->Hold())
        freeProgressWindow();
}

// --- Notices of child windows ---------------------------------------------------------------------

void TFrmMain::customEvent(QEvent* event)
{
    // What the window is told changes the list, the tree or the current message: it waits for the
    // routine of the window that waits for something (a page, the server), and runs after it.
    if (std::function<void()> work = noticeWork(event))
        orv::events::runAfterWaits(this, orv::ui::guarded(std::move(work)));
    else
        TFrmGeneric::customEvent(event);
}

std::function<void()> TFrmMain::noticeWork(QEvent* event)
{
    const auto type = event->type();
    if (type == services::mainWindowEvent(services::EvProgressFinished)) {
        return [this] {
            if (!m_progress)
                return;
            TimerFormProgress->setInterval(ProgressClosedDelayMs);
            TimerFormProgress->start();
            m_progressFinished = true;
            List->RefreshMsgList(true);
        };
    }
    if (type == services::mainWindowEvent(services::EvProgressStop) ||
        type == services::mainWindowEvent(services::EvProgressKill)) {
        const auto* notice = dynamic_cast<TProgressNoticeEvent*>(event);
        if (!notice)
            return [] {};
        const bool stop = type == services::mainWindowEvent(services::EvProgressStop);
        return [this, stop, account = notice->AccountID] {
            TSrvRequest request(stop ? "SENDFETCHSTOP" : "SENDFETCHKILL");
            request.setParam(1, account);
            // No answer comes: the server reports through the progress pushes.
            m_srv->InviaRichiesta(request);
        };
    }
    if (type == services::mainWindowEvent(services::EvFaxViewerClosed)) {
        const auto* closed = dynamic_cast<services::TFaxViewerClosedEvent*>(event);
        if (!closed)
            return [] {};
        return [this, msg = closed->MsgID, rotated = closed->Rotated, viewer = closed->Viewer] {
            if (viewer)
                viewer->deleteLater();
            int folderID = 0;
            int msgID = 0;
            if (rotated && List->GetCurrentMsg(folderID, msgID) && msgID == msg)
                List->LoadMsgList(folderID, msgID);
        };
    }
    if (type == services::mainWindowEvent(services::EvEditorClosed)) {
        const auto* closed = dynamic_cast<services::TEditorClosedEvent*>(event);
        if (!closed)
            return [] {};
        return [this, report = closed->Report, editor = closed->Editor] {
            if (editor)
                editor->deleteLater();
            Compose->EditorClosed(report);
            // A start request ends with its editor.
            if (m_start.StartMode != TStartMode::Normal)
                quitProgram();
        };
    }
    if (type == services::mainWindowEvent(services::EvScanClosed)) {
        const auto* closed = dynamic_cast<services::TScanClosedEvent*>(event);
        if (!closed)
            return [] {};
        return [this, changed = closed->Changed, window = closed->Window] { scanWindowClosed(changed, window); };
    }
    if (type == services::mainWindowEvent(services::EvSearchClosed)) {
        const auto* closed = dynamic_cast<TSearchClosedEvent*>(event);
        if (!closed)
            return [] {};
        return [this, msgID = closed->MsgID, folderID = closed->FolderID, changed = closed->Changed,
                window = closed->Window] {
            if (window)
                window->deleteLater();
            if (msgID > 0 && folderID > 0)
                ShowMsgInFolder(msgID, folderID);
            else if (changed)
                List->RefreshMsgList(true);
        };
    }
    if (type == services::mainWindowEvent(services::EvGoToMessage)) {
        const auto* go = dynamic_cast<TGoToMessageEvent*>(event);
        if (!go)
            return [] {};
        return [this, msgID = go->MsgID, folderID = go->FolderID] {
            if (msgID > 0 && folderID > 0)
                ShowMsgInFolder(msgID, folderID);
        };
    }
    return {};
}
