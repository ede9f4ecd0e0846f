#pragma once

// The main window: created with the program's arguments, it runs the start sequence once when it
// is first shown (server, database, login), then either lives as the normal window with the
// folder tree, the message list and the tray icon, or carries out the one task of its start mode
// and closes, which ends the program. It is a frame of parts: the tree, the list, the preview and
// one controller per group of commands, each owning its own state and reaching the frame through
// its public controls and IMainCommandHost. The frame keeps the start, the server's pushes, the
// tray, the list's work in progress and the command states.

#include "FormGeneric.h"
#include "MsgDelete.h"
#include "MsgListModel.h"
#include "ServerConnection.h"
#include "MsgListRules.h"
#include "PreviewRules.h"
#include "StartRequest.h"
#include "FetchSendProgress.h"
#include "BFSMsg.h"
#include "FormMainList.h"
#include "FormMainPreview.h"
#include "MainCommandHost.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <memory>
#include <string>
#include <vector>

namespace orv::services {
class TScanClosedEvent;
}

class HourglassCursor;
class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeWidget;
class QWidget;
class QEvent;
struct TDataNode;
class TBXPrintDialog;
class TBXTrayIcon;
class TPipeServer;
class TFrmFetchSendProgress;
class TrayShell;
class TMainAdminTools;
class TMainCompose;
class TMainFaxSms;
class TMainSendReceive;
class TMainTools;
class TMainMsgCommands;
class TFolderTreePanel;
class TMainViews;

class TFrmMain : public TFrmGeneric,
                 public IServerPushHandler,
                 private IPreviewHost,
                 private IMsgListHost,
                 private IMsgListCommands,
                 private IMainCommandHost {
    Q_OBJECT
public:
    // `args`: the command line without the program name (UTF-8).
    explicit TFrmMain(std::vector<std::string> args, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Controls (object names as given).
    QMenu* mnFile = nullptr;
    QAction* mnvcFileLogin = nullptr;
    QAction* mnvcFileUtenti = nullptr;
    QAction* mnvcFileTerminali = nullptr;
    QAction* mnvcFileEsci = nullptr;
    QAction* mnvcFileOpen = nullptr;
    QAction* mnvcFileSaveAs = nullptr;
    QAction* mnvcFileStampa = nullptr;
    QAction* mnvcFileImportEMail = nullptr;
    QAction* mnvcFileImportFax = nullptr;
    QAction* mnvcFileExportEMail = nullptr;
    QAction* mnvcFileExportFax = nullptr;
    QAction* mnvcFileExportSMS = nullptr;
    QMenu* mnView = nullptr;
    QMenu* mnvcViewZoomMenu = nullptr;   // the submenu of mnvcViewZoom
    QAction* mnvcViewZoom = nullptr;
    QMenu* mnMsg = nullptr;
    QAction* mnvcMsgRispondi = nullptr;
    QAction* mnvcMsgElimina = nullptr;
    QAction* mnvcMsgGoToRealMsg = nullptr;
    QAction* mnvcMsgSelectAll = nullptr;
    QAction* mnvcMsgSpostaIn = nullptr;
    QAction* mnvcMsgCopiaIn = nullptr;
    QAction* mnvcMsgInstradaSposta = nullptr;
    QAction* mnvcMsgInstradaCopia = nullptr;
    QAction* mnvcMsgSetLumaqPra = nullptr;
    QAction* btStampa = nullptr;
    QAction* btMsgElimina = nullptr;
    QAction* btMsgSetLumaqPra = nullptr;
    QMenu* mnTools = nullptr;
    QAction* mnvcToolsSearchMsg = nullptr;
    QAction* mnvcToolsRubriche = nullptr;
    QAction* mnvcToolsCovers = nullptr;
    QAction* mnvcToolsImportDB = nullptr;
    QAction* mnvcToolsOVKill = nullptr;
    QAction* mnvcToolsSMSSrvRestart = nullptr;
    QAction* mnvcToolsCompactDB = nullptr;
    QAction* mnvcToolsBackupDB = nullptr;
    QAction* mnvcToolsRegenEMailSentAddr = nullptr;
    QAction* mnvcToolsOptions = nullptr;
    QAction* mnvcToolsDeleteMsgBatch = nullptr;
    QAction* mnvcToolsSetMsgFromEx = nullptr;
    QAction* mnvcToolsSetLumaqIDLQ = nullptr;   // shown while the Lumaq link is active
    QAction* mnvcToolsCodaFax = nullptr;
    QAction* mnvcToolsSearchMsgVirtualFolders = nullptr;
    QMenu* mnHelp = nullptr;
    QAction* mnvcHelpAbout = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QSplitter* pnMain = nullptr;      // tree | list and preview
    QSplitter* SplitterUpDown = nullptr;
    QLabel* StatusText = nullptr;     // the first panel of the status bar

    // The parts the window is made of; each says in its header what it owns.
    TFolderTreePanel* Tree = nullptr;       // the folder tree (object name "pnTree")
    TMsgListPanel* List = nullptr;          // the message list over the preview (object name "pnUp")
    TMainPreviewPane* Preview = nullptr;    // the preview pane under the list (object name "pnDown")
    TMainCompose* Compose = nullptr;        // "&Nuovo", drafts, replies and forwards by e-mail
    TMainFaxSms* FaxSms = nullptr;          // new faxes and SMS, their resends and forwards
    TMainSendReceive* SendReceive = nullptr;    // the send/receive items
    TMainMsgCommands* MsgCommands = nullptr;    // move, copy, delete and the commands on a message
    TMainViews* Views = nullptr;            // saving, printing, zoom, turns, tool and status bars
    TMainTools* Tools = nullptr;            // "&Strumenti" and the message files of "&File"
    TMainAdminTools* AdminTools = nullptr;  // the administration tools of "&Strumenti"

    // Chooses where a document or attachment is saved (proposed name in, empty when cancelled);
    // tests install their own. The default asks with the save dialog.
    std::function<QString(const QString& proposed, const QString& defaultExt, const QString& filter)> ChooseSaveFile;
    // How long a deletion or a move out of an outbox waits for the server (settable for tests).
    int MsgDeleteTimeoutMs = orv::mainwin::MsgDeleteTimeoutMs;
    QMenu* popmnTray = nullptr;
    QAction* popmnTrayRestore = nullptr;
    QAction* popmnTrayClose = nullptr;
    QTimer* TimerTrayIcon = nullptr;
    // Takes again the server's notices that another workstation's hold kept from being taken
    // (interval settable for tests).
    QTimer* TimerOwedPushes = nullptr;

    // The start request and its mode, once the start sequence has read them.
    [[nodiscard]] const orv::mainwin::TStartRequest& StartRequest() const noexcept { return m_start; }
    [[nodiscard]] orv::mainwin::TStartMode StartMode() const noexcept { return m_start.StartMode; }
    [[nodiscard]] bool LumaqActive() const noexcept override { return m_lumaqActive; }
    [[nodiscard]] TSrvConnection& ServerConnection() noexcept { return *m_srv; }
    [[nodiscard]] TBXTrayIcon* TrayIcon() const noexcept { return m_tray; }

    // The start sequence (runs once, on the first showing).
    void FormActivate();

    void SetStatusText(const QString& text) override;
    void CloseChildWindows();
    // The commands of row `Row` once it is current; the preview, when installed, fills the rest.
    void ShowMsgPreview(int Row) override;

    // Enables the commands by the command table (after login) or disables them all (before).
    void EnableCommands(bool loggedIn);

    void mnvcFileLoginClick();
    void mnvcFileUtentiClick();
    void mnvcFileTerminaliClick();
    void mnvcFileEsciClick();
    void mnvcHelpAboutClick();
    void TimerTrayIconTimer();
    void popmnTrayRestoreClick();
    void popmnTrayCloseClick();

    void HandleServerPush(const TSrvMessage& message) override;


    // --- Server pushes, notification bar and send/receive progress ------------------------------
    QWidget* pnRefreshMsg = nullptr;
    QListWidget* ListBoxRefreshMsg = nullptr;
    QPushButton* btpnRefreshMsgChiudi = nullptr;
    QMenu* PopupMenuRefreshMsg = nullptr;
    QAction* popmnRefreshMsgClear = nullptr;
    QAction* mnvcViewRefreshMsg = nullptr;
    QTimer* TimerFormProgress = nullptr;
    // The progress window's closing delays (settable for tests): after the end of the work, and
    // after the window itself closed.
    int ProgressCloseDelayMs = 3500;
    int ProgressClosedDelayMs = 10;
    // Shows the balloons of new messages; null: the tray icon's. Tests put a fake here.
    TrayShell* BalloonShell = nullptr;

    // The progress window; null while none is open.
    [[nodiscard]] TFrmFetchSendProgress* FetchSendProgress() const;
    void ShowFetchSendProgress();
    void ArmProgressClose();
    void TimerFormProgressTimer();
    void mnvcViewRefreshMsgClick();
    void btpnRefreshMsgChiudiClick();
    void popmnRefreshMsgClearClick();
    // A new login: the bar is emptied and hidden, the progress window freed.
    void ResetServerNotices();


    // --- What the search windows, the preview and the menus use ---------------------------------
    // Selects folder `folderID` in the tree (refilling it when another is selected) and lists it
    // positioned on message `msgID`, with the focus on the list: where a search window sends the
    // user.
    void ShowMsgInFolder(std::int32_t msgID, std::int32_t folderID);
    // "&Messaggi" opening: the send/receive items rebuilt, then the "Nuovo" items prepared.
    void mnMsgClick();

protected:
    void customEvent(QEvent* event) override;
    // What a notice posted to the window (a child window closed, the progress window's requests)
    // has it do; empty for an event that is no such notice.
    std::function<void()> noticeWork(QEvent* event);
    // The modeless scan window closed: it is freed here, and the list reloaded when messages went.
    void scanWindowClosed(bool changed, const QPointer<QObject>& window);
    // A push of the server, handled.
    void handleServerPush(const TSrvMessage& message);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the message list asks of the window, and the commands it starts on its rows.
    [[nodiscard]] const TDataNode* ListNode() const override;
    [[nodiscard]] const TDataNode* NodeShowing(int folderID) const override;
    void ShowListEmpty(bool empty) override;
    void ApplyCommandStates(const std::vector<orv::mainwin::TItemState>& states) override;
    [[nodiscard]] int CurrentFaxPage() const override;
    [[nodiscard]] bool MsgDeleteEnabled() const override;
    void PrepareNuovo() override;
    bool ToggleMsgProcessed(int Row) override;

    void buildMenus();
    void buildBody();
    // The preview emptied (while the list's work is in progress).
    void clearPreview();
    [[nodiscard]] orv::mainwin::TPreviewCommandInput previewCommandInput(const TArIDMsgEle& ele);
    // What the preview pane asks of the window.
    QString PreviewSaveFile(const QString& proposed, const QString& defaultExt, const QString& filter) override;
    std::unique_ptr<TBXPrintDialog> PreviewPrintDialog() override;
    QString SwapStatusText(const QString& text) override;
    // FormDestroy.
    void FormDestroy();
    // The start steps; false when the program is to close.
    bool connectServer();
    bool connectDatabase();
    bool login();
    bool runMode();
    void openNormalWindow();
    void runViewEml();
    void runNewEMail();
    void runNewFaxOrSms();
    void runOpenLinked();
    // Shows the options dialog when there is one; false when there is none or it was cancelled.
    bool offerOptions();
    void showLumaqHeader();
    void fillTree(int selectID);
    void quitProgram();

    std::vector<std::string> m_args;
    orv::mainwin::TStartRequest m_start;
    std::unique_ptr<TSrvConnection> m_srv;
    TPipeServer* m_pipe = nullptr;
    TBXTrayIcon* m_tray = nullptr;
    bool m_activated = false;
    // The splitter sizes to set once the window is maximised (the tree's width, the upper
    // panel's height when one is stored).
    struct TPanelSizes {
        int Up = 0;
        int Tree = 0;
    };
    std::optional<TPanelSizes> m_panelSizes;
    void applyPanelSizes();
    bool m_destroyed = false;
    // While a read waits for another workstation (ReadWaitNotice): the hourglass, and the status
    // text that the waiting text replaced.
    void showReadWait(bool waiting);
    std::unique_ptr<HourglassCursor> m_readWaitHourglass;
    QString m_statusBeforeReadWait;
    // A close asked for while the preview waited for its page: done once the wait ends.
    bool m_closeAfterPreviewWait = false;
    bool m_lumaqActive = false;
    bool m_loggedIn = false;
    bool m_normalWindow = false;
    int m_accountID = 0;
    // Server pushes (MainPushes.cpp).
    void buildRefreshMsgBar();
    void handleRefresh(const TSrvMessage& message);
    void handleTransferEnd(const TSrvMessage& message, bool fetch);
    void reportUnknownPush(const AnsiString& name);
    void showNotice(const AnsiString& text);
    void freeProgressWindow();
    // A push is no request of the user's: a read or change of `work` that another workstation held
    // up is said in the status bar and the error log, never in a box, and the push is owed: taken
    // again, in order with those that follow it, once the database answers (`message` again, or,
    // without one, the list's read that was all that was left of it).
    void takePush(const std::optional<TSrvMessage>& message, const std::function<void()>& work);
    // The list read again for a push; a refusal leaves that read owed.
    void refreshListForPush();
    void owePush(const std::optional<TSrvMessage>& message);
    // Takes the owed pushes in order; what is refused again stays owed, with what follows it.
    void takeOwedPushes();
    [[nodiscard]] bool pushesOwed() const noexcept { return !m_owedPushes.empty() || m_owedListRead; }
    std::vector<TSrvMessage> m_owedPushes;
    bool m_owedListRead = false;
    QPointer<TFrmFetchSendProgress> m_progress;
    bool m_progressFinished = false;
    bool m_unknownBoxPending = false;
    bool m_connectionLossShown = false;
    orv::mainwin::TNoticeLines m_notices;
    // What the command controllers ask of the window.
    [[nodiscard]] bool LoggedIn() const override { return m_loggedIn; }
    [[nodiscard]] bool NormalWindow() const override { return m_normalWindow; }
    [[nodiscard]] const TDataNode* SelectedNode() const override;
    void ReloadOutboxList() override;
    void ShowInRefilledTree(std::int32_t folderID, std::int32_t msgID) override;
    [[nodiscard]] std::unique_ptr<TBXPrintDialog> NewPrintDialog() override;
    [[nodiscard]] bool HasPrinter() override;
};
