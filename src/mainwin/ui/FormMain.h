#pragma once

// The main window: created with the program's arguments, it runs the start sequence once when it
// is first shown (server, database, login), then either lives as the normal window with the
// folder tree, the message list and the tray icon, or carries out the one task of its start mode
// and closes, which ends the program.

#include "FormGeneric.h"
#include "MsgDelete.h"
#include "MsgListModel.h"
#include "ServerConnection.h"
#include "MsgListRules.h"
#include "PreviewRules.h"
#include "RoutingEditors.h"
#include "StartRequest.h"
#include "FetchSendProgress.h"
#include "SendReceive.h"
#include "MessageExport.h"
#include "BFSMsg.h"
#include "BXTiffLib.h"
#include "ComposeCommands.h"
#include "FaxSmsResend.h"
#include "FormMainList.h"
#include "FormMainPreview.h"
#include "FormMainTreeDrop.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv::services {
class TScanClosedEvent;
}

class QAction;
class TFrmDlInviaFileFax;
class TFrmDlInviaSMS;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QEvent;
struct TDataNode;
class TIdMessage;
namespace orv::htmledit {
class HtmlEditControl;
}
class TBXPrintDialog;
class TBXTrayIcon;
class TBXVLStringGrid;
class TPipeServer;
class TFrmFetchSendProgress;
class TrayShell;
class TMainAdminTools;

class TFrmMain : public TFrmGeneric,
                 public IServerPushHandler,
                 private IPreviewHost,
                 private IFolderDropHost,
                 private IMsgListHost,
                 private IMsgListCommands {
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
    QMenu* mnHelp = nullptr;
    QAction* mnvcHelpAbout = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QSplitter* pnMain = nullptr;      // tree | list and preview
    QWidget* pnTree = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QSplitter* SplitterUpDown = nullptr;
    // The message list over the preview (object name "pnUp").
    TMsgListPanel* List = nullptr;
    // The preview pane under the list (object name "pnDown").
    TMainPreviewPane* Preview = nullptr;
    QLabel* StatusText = nullptr;     // the first panel of the status bar

    // Chooses where a document or attachment is saved (proposed name in, empty when cancelled);
    // tests install their own. The default asks with the save dialog.
    std::function<QString(const QString& proposed, const QString& defaultExt, const QString& filter)> ChooseSaveFile;
    // The modifier keys held down now ("Importa archivi" shows with Ctrl and Shift); tests install
    // their own. The default asks the window system.
    std::function<Qt::KeyboardModifiers()> KeyboardModifiers;
    // How long a deletion or a move out of an outbox waits for the server (settable for tests).
    int MsgDeleteTimeoutMs = orv::mainwin::MsgDeleteTimeoutMs;
    QMenu* popmnTray = nullptr;
    QAction* popmnTrayRestore = nullptr;
    QAction* popmnTrayClose = nullptr;
    QTimer* TimerTrayIcon = nullptr;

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
    void mnvcFileImportEMailClick();
    void mnvcFileImportFaxClick();
    void mnToolsClick();
    void mnvcToolsImportDBClick();
    void mnvcMsgSpostaInClick();
    void mnvcMsgCopiaInClick();
    void mnvcMsgInstradaSpostaClick();
    void mnvcMsgInstradaCopiaClick();
    // Moves, copies or routes the selected messages (the current one when none is selected) of
    // `grid`, whose rows are `list`: the destinations come from the move dialog, opened over
    // `owner` on `initialDest` (0: the last destination). `source` 0 looks up each message's own
    // folder. True when at least one destination was processed; `selectID` is then the message to
    // select in the reloaded list.
    bool MoveCopyMsgsDlg(orv::routing::TMoveMode mode, std::int32_t source, std::int32_t initialDest,
                         QWidget* owner, std::int32_t& selectID, TBXVLStringGrid& grid, const TArIDMsg& list);
    // Deletes the selected messages of the list (the current one when none is selected) after the
    // user confirmed: through the server into the account's trash, for good when `definitive` or
    // when there is no trash; in a virtual folder only the references go.
    void DeleteSelectedMsgs(bool definitive);
    void mnvcMsgEliminaClick();
    void mnvcFileUtentiClick();
    void mnvcFileTerminaliClick();
    void mnvcFileEsciClick();
    void mnvcToolsSearchMsgClick();
    void mnvcToolsRubricheClick();
    void mnvcToolsCoversClick();
    void mnvcToolsOptionsClick();
    void mnvcToolsOVKillClick();
    // Export and administration tools (FormMainTools.cpp).
    void mnvcFileExportEMailClick();
    void mnvcFileExportFaxClick();
    void mnvcFileExportSMSClick();
    // "Aggiorna collegamenti pratiche LQ" (FormMainTools.cpp), shown while the Lumaq link is active.
    QAction* mnvcToolsSetLumaqIDLQ = nullptr;
    void mnvcToolsSetLumaqIDLQClick();
    void mnvcHelpAboutClick();
    void TimerTrayIconTimer();
    void popmnTrayRestoreClick();
    void popmnTrayCloseClick();

    void HandleServerPush(const TSrvMessage& message) override;

    // --- The folder tree (FormMainTree.cpp) ---------------------------------------------------
    // A node became the selection: checks that its folder still exists, sets the folder commands
    // and lists its messages.
    void treeCartelleChange(QTreeWidgetItem* Node);
    QMenu* mnCartelle = nullptr;
    QMenu* PopupMenuTree = nullptr;
    void mnCartelleClick();
    // The tree menu opens on `clicked` (right click selects it first).
    void PopupMenuTreePopup(QTreeWidgetItem* clicked);
    enum class TFolderEditing { NewFolder, NewSubFolder, Edit };
    void EditingCartelleClick(TFolderEditing what);
    void popmnTreeEliminaClick();
    void mnvcCartelleDeleteSubTreeClick();
    void popmnTreePropertiesClick();
    void mnvcCartelleSvuotaCestinoClick();
    void mnvcCartelleAggiornaClick();
    // A key pressed in the tree; true when it was used (Delete deletes the listed messages).
    bool treeCartelleKeyDown(int key);
    // "&Scansione e-mail con anti-virus" of the tree menu and of "&Strumenti": the scan window on
    // the selected folder (-1 without one), over every folder from "&Strumenti".
    QAction* mnvcToolsScanVirus = nullptr;
    void mnvcToolsScanVirusClick(bool allFolders);

    // Dragging messages from the list onto a folder; a drop taken opens the move dialog on it.
    TFolderTreeDrop* TreeDrop = nullptr;

    // The administration tools of "&Strumenti".
    TMainAdminTools* AdminTools = nullptr;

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

    // --- Views, saving and printing (FormMainViews.cpp) ----------------------------------------
    QAction* mnvcViewToolBar = nullptr;
    QAction* mnvcViewStatusBar = nullptr;
    QAction* mnvcToolsCodaFax = nullptr;
    // Opens the fax print queue window modally (FormMainCodaFax.cpp).
    void mnvcToolsCodaFaxClick();
    QAction* mnvcToolsSearchMsgVirtualFolders = nullptr;
    // Opens the search by virtual folders modally (FormMainVirtualSearch.cpp).
    void mnvcToolsSearchMsgVirtualFoldersClick();
    // Selects folder `folderID` in the tree (refilling it when another is selected) and lists it
    // positioned on message `msgID`, with the focus on the list: where a search window sends the
    // user.
    void ShowMsgInFolder(std::int32_t msgID, std::int32_t folderID);
    QMenu* PopupMenuFax = nullptr;          // the fax page's pop-up menu
    // The hidden control an e-mail is laid out in for printing; made at the first print.
    orv::htmledit::HtmlEditControl* DHTMLEditPrint = nullptr;
    // Makes the dialog the print commands ask; tests give a scripted one. The default is the
    // system's print dialog.
    std::function<std::unique_ptr<TBXPrintDialog>(QWidget* owner)> MakePrintDialog;
    void mnvcFileSaveAsClick();
    void mnvcFileStampaClick();
    // Checks the zoom item of the current zoom, in the View menu's submenu / in the fax pop-up.
    void mnvcViewZoomClick();
    void PopupMenuFaxPopup();
    // The zoom becomes the item's percentage (none: it stays), then the page is shown at it.
    void mnvcViewZoomPercClick(QAction* item = nullptr);
    void btViewZoomInClick();
    void btViewZoomOutClick();
    void mnvcViewRotate180Click();
    void mnvcViewRotate180AllClick();
    void mnvcViewRotate90Click();
    void mnvcViewRotate90AllClick();
    void mnvcViewRotate270Click();
    void mnvcViewRotate270AllClick();
    void mnvcViewToolBarClick();
    void mnvcViewStatusBarClick();
    void mnvcToolsSetMsgFromExClick();
    // The warnings of the composing commands when the folder offers no account of kind `Kind`
    // ('F', 'P', 'S'; any other letter shows nothing).
    void WarnChooseAccountFolder(char Kind);
    void WarnNoAccountInFolder(char Kind);
    // --- Send and receive -----------------------------------------------------------------------
    QMenu* mnvcMsgInviaRiceviMenu = nullptr;   // the submenus of the three items
    QMenu* mnvcMsgInviaMenu = nullptr;
    QMenu* mnvcMsgRiceviMenu = nullptr;
    QAction* mnvcMsgInviaRicevi = nullptr;
    QAction* mnvcMsgInvia = nullptr;
    QAction* mnvcMsgRicevi = nullptr;
    QAction* btMsgInviaRicevi = nullptr;
    QMenu* PopupMenuInviaRicevi = nullptr;
    // "&Messaggi" opening: the send/receive items rebuilt, then the "Nuovo" items prepared.
    void mnMsgClick();
    // A send/receive item chosen (`sender`: the item; null or another object sends and receives).
    void mnvcMsgInviaRiceviClick(QAction* sender);
    void btMsgInviaRiceviClick();
    // Serves e-mail accounts `ids` with `mode` (0 receive, 1 send, 2 both).
    void SendFetch(const orv::mainwin::TArIDIndirizzi& ids, int mode);
    // The send/receive entries of the last build.
    [[nodiscard]] const orv::mainwin::TArInviaRicevi& InviaRicevi() const noexcept { return m_inviaRicevi; }
    // --- Commands on the current message (FormMainMsgCommands.cpp) ------------------------------
    void mnvcMsgAddToRubricaClick();
    void mnvcMsgAddInstradaClick();
    void mnvcMsgSetVirtualFoldersClick();
    void mnvcMsgGoToRealMsgClick();
    void mnvcMsgSetLumaqPraClick();
    void mnvcMsgSetFaxSenderClick();
    void mnvcMsgSetSMSSenderClick();
    void mnvcMsgSetFaxSubjectClick();
    void mnvcMsgStampaRappFaxClick();
    void mnvcMsgScanVirusClick();

    // --- Composing e-mail (FormMainCompose.cpp) -------------------------------------------------
    // The "&Nuovo" items and tool buttons, the drafts, replies and forwards by e-mail. Items whose
    // accounts are chosen carry the account in their data, or one sub-item per account.
    QAction* mnvcMsgNuovo = nullptr;              // "&Nuovo", with the submenu below
    QMenu* mnvcMsgNuovoMenu = nullptr;
    QAction* mnvcMsgNuovoEmail = nullptr;
    QAction* mnvcMsgNuovoFax = nullptr;
    QAction* mnvcMsgNuovoSMS = nullptr;
    QAction* mnvcMsgNewBozzaEMail = nullptr;
    QAction* mnvcMsgNewBozzaSMS = nullptr;
    QAction* btMsgNuovoEmail = nullptr;
    QAction* btMsgNuovoFax = nullptr;
    QAction* btMsgNuovoSMS = nullptr;
    QMenu* PopupMenuNuovoMsg = nullptr;
    // Where the forwards write the files they attach; empty: the private temporary folder.
    std::filesystem::path ForwardFolder;
    // Rebuilds every account menu (before "&Messaggi", the list's pop-up or a tool button acts).
    void mnvcMsgNuovoClick();
    void btMsgNuovoEmailClick();
    void mnvcMsgNuovoEmailClick(int Tag);
    // A reply (2), a reply to all (3) or a forward (4) of the current e-mail from account `Tag`.
    void ReplyOrForwardEMail(int Tag, int EditKind);
    void mnvcMsgInoltraEMailAsAttachClick(int Tag);
    void mnvcMsgInoltraFaxByEMailClick(int Tag);
    void mnvcMsgInoltraSMSByEMailClick(int Tag);
    // What a forward by e-mail from account `Tag` starts from: the selected account folder and the
    // current message, read. False when there is none (a missing account folder is said).
    bool forwardByEMailSource(int Tag, int& accountFolder, std::int32_t& msgID, TBFSMsg& source);
    // Opens the editor on `record` (a new e-mail of the account) with the case links of `source`.
    void openForwardByEMail(int accountFolder, TBFSMsg record, const TBFSMsg& source, const AnsiString& subject);
    void mnvcMsgNewBozzaEMailClick();
    void mnvcMsgNewBozzaSMSClick();
    void mnvcMsgNewEMailFromBozzaClick(int Tag);
    // Opens the e-mail editor modeless; its close report comes back as EvEditorClosed.
    // `Source`: when composing, the message answered, forwarded or taken as the draft's text.
    void OpenMsgEditor(bool Reading, int FolderID, int EditKind, int MsgID, bool RecordOnly, const TBFSMsg& Msg,
                       const TBFSMsg* Source = nullptr);
    // What follows an editor's closing: the notice of a modeless one, the result of a modal one.
    void EditorClosed(const orv::services::TEditorCloseReport& report);

    // --- Composing faxes and SMS (FormMainFaxSms.cpp) -------------------------------------------
    // New faxes and SMS, the resends and forwards of the current one, the automatic resends of the
    // selected ones. Each holds the fax (or SMS) sending flag from its check to the end of its
    // submission.
    // Runs a send dialog modally, true on OK (a test scripts it); empty: exec().
    static inline std::function<bool(TFrmDlInviaFileFax& dialog)> RunFaxDialog;
    // `mode`: 0 send (resend or forward with a source message), 2 send starting from a draft.
    static inline std::function<bool(TFrmDlInviaSMS& dialog, int mode)> RunSmsDialog;
    // A new fax from fax line `line`: the send-fax dialog with `document` (may be empty), the
    // destinations and attachments, then the submission with the case values. True when sent.
    bool NewFax(std::int32_t line, const AnsiString& document, const AnsiString& idlq, const AnsiString& idpra,
                const AnsiString& iddb, const orv::fax::TArFaxDest& dests, const TArFaxAttach& attachments);
    // A new SMS from SMS line `line`; with `sourceMsg` above 0 the dialog starts from that message
    // (resend, forward, or a draft in mode 2). True when sent.
    bool NewSMS(int mode, std::int32_t sourceMsg, const AnsiString& idlq, const AnsiString& idpra,
                const AnsiString& iddb, const orv::fax::TArFaxDest& dests, bool forward,
                const AnsiString& description, const AnsiString& number, std::int32_t line);
    void mnvcMsgNuovoFaxClick(int Tag);
    void mnvcMsgNuovoSMSClick(int Tag);
    void btMsgNuovoFaxClick();
    void btMsgNuovoSMSClick();
    // Resends (or forwards) the current fax through the send-fax dialog.
    void ResendOrForwardFax(bool forward);
    void mnvcMsgReinviaFaxClick();
    void mnvcMsgInoltraFaxClick();
    void mnvcMsgReinviaFaxAutoClick(orv::mainwin::TFaxResendTiming timing);
    void mnvcMsgRispondiSMSClick();
    void mnvcMsgReinviaSMSClick();
    void mnvcMsgInoltraSMSClick();
    void mnvcMsgReinviaSMSAutoClick();
    void mnvcMsgNewSMSFromBozzaClick(int Tag);

protected:
    void customEvent(QEvent* event) override;
    // The modeless scan window closed: it is freed here, and the list reloaded when messages went.
    void scanWindowClosed(const orv::services::TScanClosedEvent& closed);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFolderMenus();
    // Refills the whole top level (with the start case and virtual folders), selecting `selectID`
    // or the case node; lists nothing when the tree is then empty.
    void refillTopLevel(int selectID, bool selectCaseNode);
    // Refills the children of `parent` (the top level when null), selecting `selectID`.
    void refillChildren(QTreeWidgetItem* parent, int selectID);
    // What the tree's drop asks of the window.
    [[nodiscard]] const TDataNode* DropSourceNode() const override;
    [[nodiscard]] std::vector<std::int32_t> DropMsgIDs() override;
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
    void buildSendReceive();
    // Rebuilds the send/receive entries and the three items from them.
    void rebuildSendReceive();
    // Empties the send/receive entries and the items built from them.
    void clearSendReceive();
    // The three items (and the toolbar's pop-up) from the entries as they are.
    void applySendReceive();
    // "Importa e-mail" and "Importa fax" into the selected folder.
    void importIntoFolder(bool fax);
    void exportMessages(orv::mainwin::TExportKind kind);
    // The rows a command works on: the selected ones, else the current one.
    [[nodiscard]] static TVLArrayInteger commandRows(const TBXVLStringGrid& grid);
    // `initialDest`: the folder the move dialog opens on (0: the last destination).
    void moveCommand(orv::routing::TMoveMode mode, std::int32_t initialDest = 0);
    void buildBody();
    // The preview emptied (while the list's work is in progress).
    void clearPreview();
    [[nodiscard]] orv::mainwin::TPreviewCommandInput previewCommandInput(const TArIDMsgEle& ele);
    // What the preview pane asks of the window.
    QString PreviewSaveFile(const QString& proposed, const QString& defaultExt, const QString& filter) override;
    std::unique_ptr<TBXPrintDialog> PreviewPrintDialog() override;
    QString SwapStatusText(const QString& text) override;
    [[nodiscard]] const TDataNode* selectedNode() const;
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
    orv::mainwin::TArInviaRicevi m_inviaRicevi;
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
    QPointer<TFrmFetchSendProgress> m_progress;
    bool m_progressFinished = false;
    bool m_unknownBoxPending = false;
    bool m_connectionLossShown = false;
    orv::mainwin::TNoticeLines m_notices;
    // Views, saving and printing (FormMainViews.cpp).
    void buildViewCommands();
    void rotateFaxPages(bool allPages, int quarterTurns);
    [[nodiscard]] std::unique_ptr<TBXPrintDialog> newPrintDialog();
    [[nodiscard]] bool hasPrinter();
    void printEMail();
    void printFax();
    void printSMS();
    // Composing (FormMainCompose.cpp).
    void buildComposeCommands();
    // Composing faxes and SMS (FormMainFaxSms.cpp).
    void buildFaxSmsCommands();
    // Shows `button`'s "Nuovo" item: runs it, or its accounts in PopupMenuNuovoMsg under the button.
    void nuovoButtonClick(QAction* button, QAction* item, const std::function<void(int)>& run);
    // When the list shows an outbox, loads it again on the same row.
    void reloadOutboxList();
    // The current message reloaded when its kind is one of `kinds`.
    [[nodiscard]] std::optional<TBFSMsg> currentMsgOfKind(std::string_view kinds);
    // The ids of the rows a command works on whose kind is `kind`, in order.
    [[nodiscard]] std::vector<std::int32_t> selectedIDsOfKind(char kind);
    // Makes `item` carry `entry`; `run` is its command, run with the account chosen.
    void applyAccountEntry(QAction* item, const orv::mainwin::TAccountMenuEntry& entry,
                           const std::function<void(int)>& run, bool provided);
    std::vector<std::pair<QAction*, std::function<void(int)>>> m_accountItems;
    // Commands on the current message (FormMainMsgCommands.cpp).
    void buildMsgCommands();
    // The current message as the preview loaded it; null when there is none.
    [[nodiscard]] TBFSMsg* currentCommandMsg(int& folderID);
    void renameSender(char kind);
};
