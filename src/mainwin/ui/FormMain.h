#pragma once

// The main window: created with the program's arguments, it runs the start sequence once when it
// is first shown (server, database, login), then either lives as the normal window with the
// folder tree, the message list and the tray icon, or carries out the one task of its start mode
// and closes, which ends the program.

#include "FormGeneric.h"
#include "ServerConnection.h"
#include "StartRequest.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeWidget;
class QWidget;
class TBXTrayIcon;
class TBXVLStringGrid;
class TPipeServer;

class TFrmMain : public TFrmGeneric, public IServerPushHandler {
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
    QMenu* mnTools = nullptr;
    QAction* mnvcToolsSearchMsg = nullptr;
    QAction* mnvcToolsRubriche = nullptr;
    QAction* mnvcToolsCovers = nullptr;
    QAction* mnvcToolsOVKill = nullptr;
    QAction* mnvcToolsOptions = nullptr;
    QAction* mnvcToolsDeleteMsgBatch = nullptr;
    QAction* mnvcToolsSetMsgFromEx = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QSplitter* pnMain = nullptr;      // tree | list and preview
    QWidget* pnTree = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QSplitter* SplitterUpDown = nullptr;
    QWidget* pnUp = nullptr;
    TBXVLStringGrid* grListMsg = nullptr;
    QWidget* pnDown = nullptr;
    QWidget* pnHeader = nullptr;
    QLabel* lbHeaderFrom = nullptr;
    QLineEdit* edHeaderFrom = nullptr;
    QLabel* lbHeaderTo = nullptr;
    QLineEdit* edHeaderTo = nullptr;
    QLabel* lbHeaderSubject = nullptr;
    QLineEdit* edHeaderSubject = nullptr;
    QLabel* lbHeaderLumaqPra = nullptr;
    QLineEdit* edHeaderLumaqPra = nullptr;
    QLabel* StatusText = nullptr;     // the first panel of the status bar
    QMenu* popmnTray = nullptr;
    QAction* popmnTrayRestore = nullptr;
    QAction* popmnTrayClose = nullptr;
    QTimer* TimerTrayIcon = nullptr;

    // The start request and its mode, once the start sequence has read them.
    [[nodiscard]] const orv::mainwin::TStartRequest& StartRequest() const noexcept { return m_start; }
    [[nodiscard]] orv::mainwin::TStartMode StartMode() const noexcept { return m_start.StartMode; }
    [[nodiscard]] bool LumaqActive() const noexcept { return m_lumaqActive; }
    [[nodiscard]] TSrvConnection& ServerConnection() noexcept { return *m_srv; }
    [[nodiscard]] TBXTrayIcon* TrayIcon() const noexcept { return m_tray; }

    // The start sequence (runs once, on the first showing).
    void FormActivate();

    void SetStatusText(const QString& text);
    void CloseChildWindows();
    // Rebuilds the message list of `folderID` positioned on `msgID`: for now its title row.
    void LoadMsgList(int folderID, int msgID);
    // Enables the commands by the command table (after login) or disables them all (before).
    void EnableCommands(bool loggedIn);

    void mnvcFileLoginClick();
    void mnvcFileUtentiClick();
    void mnvcFileTerminaliClick();
    void mnvcFileEsciClick();
    void mnvcToolsSearchMsgClick();
    void mnvcToolsRubricheClick();
    void mnvcToolsCoversClick();
    void mnvcToolsOptionsClick();
    void mnvcToolsOVKillClick();
    void TimerTrayIconTimer();
    void popmnTrayRestoreClick();
    void popmnTrayCloseClick();

    void HandleServerPush(const TSrvMessage& message) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildBody();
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
    void writeTitleRow();
    void showLumaqHeader();
    void fillTree(int selectID);
    void quitProgram();

    std::vector<std::string> m_args;
    orv::mainwin::TStartRequest m_start;
    std::unique_ptr<TSrvConnection> m_srv;
    TPipeServer* m_pipe = nullptr;
    TBXTrayIcon* m_tray = nullptr;
    bool m_activated = false;
    bool m_destroyed = false;
    bool m_lumaqActive = false;
    bool m_loggedIn = false;
    bool m_normalWindow = false;
    int m_accountID = 0;
    int m_headerMinHeight = 0;
    std::string m_tempHtmlFile;
};
