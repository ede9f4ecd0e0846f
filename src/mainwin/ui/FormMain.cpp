/*
 * The main window is assembled from a folder tree, a message list, a preview and several helper
 * objects that carry out the menu commands; this class makes them, connects them and passes calls
 * between them. The constructor leaves the commands disabled, and the first show queues
 * FormActivate, which connects to the server and the database, logs in and runs the start mode.
 * The normal mode keeps the window open, while the other modes carry out one task and close it.
 * Actions are found by object name when their state is set, so the names are part of the program's
 * logic. FormDestroy takes the whole down in a fixed order and stores the user's settings.
 */
#include "FormMain.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "IAddressBook.h"
#include "IFaxViewer.h"
#include "IInputDDT.h"
#include "IMailClientQuestion.h"
#include "IMsgComposer.h"
#include "IMsgEditor.h"
#include "IOptionsDialog.h"
#include "IScanWindow.h"
#include "ISearchWindow.h"
#include "ISmsDraftEditor.h"
#include "IStoredMsgOpener.h"
#include "BXVLStringGrid.h"
#include "CommandAction.h"
#include "CurrentUser.h"
#include "EditorTempFile.h"
#include "EditorView.h"
#include "ErrorLog.h"
#include "FileHelpers.h"
#include "Folders.h"
#include "FolderTreeView.h"
#include "FormDlAbout.h"
#include "FormMainAdminTools.h"
#include "FormMainCompose.h"
#include "FormMainFaxSms.h"
#include "FormMainSendReceive.h"
#include "FormMainTools.h"
#include "FormMainMsgCommands.h"
#include "FormMainTreePanel.h"
#include "FormMainViews.h"
#include "FormMainList.h"
#include "FormDlLogin.h"
#include "FormTerminali.h"
#include "FormUtenti.h"
#include "HourglassCursor.h"
#include "IdMessage.h"
#include "InstancePipe.h"
#include "ItalianDates.h"
#include "LocalSettings.h"
#include "LumaqLib.h"
#include "MailBodies.h"
#include "MailClient.h"
#include "MainCaption.h"
#include "MainCommands.h"
#include "MainToolBarIcons.h"
#include "MsgListGrid.h"
#include "MsgListRules.h"
#include "MsgPreview.h"
#include "BXDialogs.h"
#include "MySqlLayer.h"
#include "OrvantoIcon.h"
#include "Paths.h"
#include "Processes.h"
#include "PrintQueues.h"
#include "PromptBoxes.h"
#include "ScopedFlag.h"
#include "ScreenFit.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"
#include "SendDialogs.h"
#include "SistemaOptions.h"
#include "StartModes.h"
#include "Terminals.h"
#include "TextQt.h"
#include "TrayIcon.h"

#include <QAction>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::mainwin;
using orv::chars::trim;
using orv::itdate::FormatDateTime;
using orv::services::appServices;
using orv::services::TService;

namespace {

// The ".eml" files the viewer takes: larger ones are not messages a user reads.
constexpr std::uintmax_t MaxEmlBytes = 256u * 1024u * 1024u;

// The folder tree's width when the user has not stored one.
constexpr int DesignTreeWidth = 220;

} // namespace

// The order of the steps matters. The menus come before the body, because the preview is given the
// open command, and the application-wide event filter comes after the body, because eventFilter()
// uses Tree without testing it. EnableCommands(false) needs both the named actions and the tool
// bar.
TFrmMain::TFrmMain(std::vector<std::string> args, QWidget* parent)
    : TFrmGeneric(parent), m_args(std::move(args)), m_srv(std::make_unique<TSrvConnection>())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(orv::text::fromWin1252(orv::app::applicationTitle()));
    setWindowIcon(OrvantoIcon());
    resize(900, 600);

    // The screen's scale.
    InitScreenScale();
    // Many menu lambdas use List or MsgCommands, which do not exist yet. That works because they
    // read the members when an item is triggered, not when it is made.
    buildMenus();
    buildBody();
    Tree->BuildMenus();
    buildRefreshMsgBar();
    Views = new TMainViews(*this, *this);
    Compose = new TMainCompose(*this, *this);
    FaxSms = new TMainFaxSms(*this, *this);
    MsgCommands = new TMainMsgCommands(*this, *this);
    SetMainToolBarIcons(ToolBar1);
    // One filter on the application sees the tree's keys.
    qApp->installEventFilter(this);
    List->writeTitleRow();
    // Nothing can be used until a login succeeds.
    EnableCommands(false);
    ApplyCommandStates(orv::mainwin::MsgListCommandStates(true, false));
    // Commands that no rule switches (the resend choices) and that nothing carries out start
    // disabled too. Those with a handler are left alone: a hidden action reads as disabled, and
    // disabling it outright would keep it so once a rule shows it again.
    for (TCommandAction* a : findChildren<TCommandAction*>())
        if (!a->HasHandler())
            a->setEnabled(false);
    showLumaqHeader();
    // Items of tools that are not offered.
    mnvcToolsDeleteMsgBatch->setVisible(false);
    mnvcToolsSetMsgFromEx->setVisible(false);
    CaptionSet = false;
    // The editor's work file of this process.
    (void)orv::mail::EditorTempHtmlFile();
    // The settings of this user.
    InitIniFileName();
    LeggiParametriLocali();
    // The list's column layout, when the user changed it.
    const AnsiString cols = LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "grListMsgCols", "");
    // At most 255 characters of the stored layout are used: an entry of 300 loses its last 45, a
    // shorter one is passed on whole. An empty entry leaves the grid's own columns.
    if (!cols.empty())
        List->grListMsg->SetColsLayout(cols.substr(0, 255));
    // Set before FormActivate opens the connection, so that the first push already finds its
    // receiver.
    m_srv->setPushHandler(this);
    // Every window's list read that waits for another workstation shows it here.
    ReadWaitNotice() = [this](bool waiting) { showReadWait(waiting); };
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    // The notice is shared by every window and its lambda holds `this`; it is emptied first so
    // that a list read during the rest of the destruction cannot call into this window.
    ReadWaitNotice() = {};
    FormDestroy();
}

// Relies on its calls coming in pairs. The call with true saves the status text and the one with
// false puts it back; a second true in between would save the waiting text itself, which would
// then remain in the status bar.
void TFrmMain::showReadWait(bool waiting)
{
    if (waiting) {
        m_readWaitHourglass = std::make_unique<HourglassCursor>();
        m_statusBeforeReadWait = SwapStatusText(QStringLiteral("In attesa di un'altra postazione..."));
        // The window cannot paint while it waits: the node the user chose and its empty list are
        // painted now.
        List->ShowReadWaiting();
        Tree->treeCartelle->viewport()->repaint();
    } else {
        SetStatusText(m_statusBeforeReadWait);
        m_readWaitHourglass.reset();
    }
}

// Items are made in two ways. Some are connected here to a method of this window or of a helper
// object; the others are bare TCommandAction objects whose name is what another part uses to find
// and connect them. EnableCommands and ApplyCommandStates skip names they do not find, so a
// misspelt name gives no error, only an item that is no longer switched.
void TFrmMain::buildMenus()
{
    // An item of `menu` whose command `call` runs in the context of `receiver`.
    const auto itemOn = [](QObject* receiver, QMenu* menu, const char* name, const QString& text,
                           std::function<void()> call) {
        auto* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        // With `receiver` as the context object, Qt removes the connection when that object is
        // destroyed, so the lambda is not run on a part that is gone.
        connect(a, &QAction::triggered, receiver, orv::ui::guarded(std::move(call)));
        return a;
    };
    const auto action = [this, itemOn](QMenu* menu, const char* name, const QString& text, void (TFrmMain::*slot)()) {
        return itemOn(this, menu, name, text, [this, slot] { (this->*slot)(); });
    };
    // Created before the first tool item, because the helper below copies this pointer into each
    // item's lambda.
    Tools = new TMainTools(*this, *this);
    const auto tool = [this, itemOn](QMenu* menu, const char* name, const QString& text, void (TMainTools::*slot)()) {
        return itemOn(Tools, menu, name, text, [part = Tools, slot] { (part->*slot)(); });
    };
    mnFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    // The commands on messages are made with the menu, whichever part of the window carries them
    // out, so that the list can set their states before that part connects them.
    const auto item = [this](QMenu* menu, const char* name, const QString& text) -> QAction* {
        auto* a = new TCommandAction(text, menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        a->Placed();
        return a;
    };
    mnvcFileOpen =
        itemOn(this, mnFile, "mnvcFileOpen", QStringLiteral("&Apri"), [this] { List->grListMsgRowSelection(); });
    mnvcFileSaveAs = item(mnFile, "mnvcFileSaveAs", QStringLiteral("Sal&va con nome"));
    mnvcFileStampa = item(mnFile, "mnvcFileStampa", QStringLiteral("&Stampa"));
    mnFile->addSeparator();
    mnvcFileImportEMail = tool(mnFile, "mnvcFileImportEMail", QStringLiteral("&Importa e-mail"),
                                 &TMainTools::mnvcFileImportEMailClick);
    mnvcFileImportFax =
        tool(mnFile, "mnvcFileImportFax", QStringLiteral("Importa fax"), &TMainTools::mnvcFileImportFaxClick);
    mnvcFileExportEMail = tool(mnFile, "mnvcFileExportEMail", QStringLiteral("Esp&orta e-mail come files *.eml"),
                                 &TMainTools::mnvcFileExportEMailClick);
    mnvcFileExportFax = tool(mnFile, "mnvcFileExportFax", QStringLiteral("Esporta fax come files *.tiff"),
                               &TMainTools::mnvcFileExportFaxClick);
    mnvcFileExportSMS = tool(mnFile, "mnvcFileExportSMS", QStringLiteral("Esporta SMS come files *.txt"),
                               &TMainTools::mnvcFileExportSMSClick);
    mnFile->addSeparator();
    mnvcFileLogin = action(mnFile, "mnvcFileLogin", QStringLiteral("&Login"), &TFrmMain::mnvcFileLoginClick);
    mnvcFileUtenti = action(mnFile, "mnvcFileUtenti", QStringLiteral("&Utenti"), &TFrmMain::mnvcFileUtentiClick);
    mnvcFileTerminali =
        action(mnFile, "mnvcFileTerminali", QStringLiteral("&Terminali"), &TFrmMain::mnvcFileTerminaliClick);
    mnFile->addSeparator();
    mnvcFileEsci = action(mnFile, "mnvcFileEsci", QStringLiteral("&Esci"), &TFrmMain::mnvcFileEsciClick);

    mnView = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    mnView->setObjectName(QStringLiteral("mnView"));
    mnvcViewZoomMenu = mnView->addMenu(QStringLiteral("&Zoom"));
    mnvcViewZoom = mnvcViewZoomMenu->menuAction();
    // A submenu is switched through its menuAction(), the QAction that a search by name can
    // return, so the name goes there and not on the menu.
    mnvcViewZoom->setObjectName(QStringLiteral("mnvcViewZoom"));
    // Name and caption both come from the number: 25 gives the item "mnvcViewZoom25" with the text
    // "25%". The temporary string lives until the call to item() has ended, so its c_str() stays
    // valid for that call.
    for (const int percent : {25, 50, 75, 100, 150, 200})
        item(mnvcViewZoomMenu, ("mnvcViewZoom" + std::to_string(percent)).c_str(),
             QString::number(percent) + QLatin1Char('%'));
    item(mnView, "mnvcViewRotate180", QStringLiteral("&Capovolgi pagina"));
    item(mnView, "mnvcViewRotate180All", QStringLiteral("Capovolgi &tutto"));
    item(mnView, "mnvcViewRotate90", QStringLiteral("Ruota pagina a destra"));
    item(mnView, "mnvcViewRotate90All", QStringLiteral("Ruota tutto a destra"));
    item(mnView, "mnvcViewRotate270", QStringLiteral("Ruota pagina a sinistra"));
    item(mnView, "mnvcViewRotate270All", QStringLiteral("Ruota tutto a sinistra"));

    mnMsg = menuBar()->addMenu(QStringLiteral("&Messaggi"));
    mnMsg->setObjectName(QStringLiteral("mnMsg"));
    mnvcMsgRispondi = item(mnMsg, "mnvcMsgRispondi", QStringLiteral("&Rispondi"));
    item(mnMsg, "mnvcMsgRispondiATutti", QStringLiteral("Rispondi a &tutti"));
    item(mnMsg, "mnvcMsgInoltra", QStringLiteral("&Inoltra"));
    item(mnMsg, "mnvcMsgInoltraEMailAsAttach", QStringLiteral("Inoltra e-mail come allegato"));
    item(mnMsg, "mnvcMsgNewEMailFromBozza", QStringLiteral("Crea nuova e-mail da bozza"));
    item(mnMsg, "mnvcMsgNewSMSFromBozza", QStringLiteral("Crea nuovo SMS da bozza"));
    mnMsg->addSeparator();
    QMenu* resend = mnMsg->addMenu(QStringLiteral("Reinvia &fax"));
    resend->menuAction()->setObjectName(QStringLiteral("mnvcMsgReinviaFaxAuto"));
    item(resend, "mnvcMsgReinviaFaxAutoNow", QStringLiteral("subito"));
    item(resend, "mnvcMsgReinviaFaxAutoByTTS", QStringLiteral("secondo la pianificazione"));
    item(resend, "mnvcMsgReinviaFaxAutoByTTS2", QStringLiteral("secondo una nuova pianificazione"));
    item(mnMsg, "mnvcMsgReinviaFax", QStringLiteral("Reinvia fax al n&umero"));
    item(mnMsg, "mnvcMsgInoltraFax", QStringLiteral("Inoltra fax al numero"));
    item(mnMsg, "mnvcMsgInoltraFaxByEMail", QStringLiteral("Inoltra fa&x per e-mail"));
    // M goes to the virus scan, which gives C to "Ri&cevi".
    item(mnMsg, "mnvcMsgStampaRappFax", QStringLiteral("Stam&pa rapporto fax"));
    item(mnMsg, "mnvcMsgSetFaxSender", QStringLiteral("Rinomina mittente fax"));
    item(mnMsg, "mnvcMsgSetFaxSubject", QStringLiteral("Imposta descrizione/oggetto fax"));
    item(mnMsg, "mnvcMsgRispondiSMS", QStringLiteral("Rispondi a SMS"));
    item(mnMsg, "mnvcMsgReinviaSMSAuto", QStringLiteral("Reinvia SMS"));
    item(mnMsg, "mnvcMsgReinviaSMS", QStringLiteral("Reinvia SMS al numero"));
    item(mnMsg, "mnvcMsgInoltraSMS", QStringLiteral("Inoltra SMS al numero"));
    item(mnMsg, "mnvcMsgInoltraSMSByEMail", QStringLiteral("Inoltra SMS per e-mail"));
    item(mnMsg, "mnvcMsgSetSMSSender", QStringLiteral("Rinomina mittente SMS"));
    mnMsg->addSeparator();
    // Its usual letter C goes to "Ri&cevi", which has no other free.
    item(mnMsg, "mnvcMsgScanVirus", QStringLiteral("Scansione e-&mail con anti-virus"));
    mnvcMsgSpostaIn = itemOn(this, mnMsg, "mnvcMsgSpostaIn", QStringLiteral("&Sposta nella cartella"),
                             [this] { MsgCommands->mnvcMsgSpostaInClick(); });
    mnvcMsgCopiaIn = itemOn(this, mnMsg, "mnvcMsgCopiaIn", QStringLiteral("C&opia nella cartella"),
                            [this] { MsgCommands->mnvcMsgCopiaInClick(); });
    mnvcMsgInstradaSposta = itemOn(this, mnMsg, "mnvcMsgInstradaSposta", QStringLiteral("Instrada (sposta)"),
                                   [this] { MsgCommands->mnvcMsgInstradaSpostaClick(); });
    mnvcMsgInstradaCopia = itemOn(this, mnMsg, "mnvcMsgInstradaCopia", QStringLiteral("Instrada in copia"),
                                  [this] { MsgCommands->mnvcMsgInstradaCopiaClick(); });
    item(mnMsg, "mnvcMsgAddToRubrica", QStringLiteral("Aggiungi mittente in Rubrica"));
    item(mnMsg, "mnvcMsgAddInstrada", QStringLiteral("Aggiungi regola di instradamento"));
    item(mnMsg, "mnvcMsgSetVirtualFolders", QStringLiteral("Assegna cartelle virtuali"));
    mnvcMsgGoToRealMsg = item(mnMsg, "mnvcMsgGoToRealMsg", QStringLiteral("Vai al messaggio nella sua cartella"));
    mnvcMsgSetLumaqPra = item(mnMsg, "mnvcMsgSetLumaqPra", QStringLiteral("Collega a Lumaq"));
    mnMsg->addSeparator();
    mnvcMsgSelectAll = itemOn(this, mnMsg, "mnvcMsgSelectAll", QStringLiteral("Se&leziona tutto"),
                              [this] { List->mnvcMsgSelectAllClick(); });
    mnvcMsgElimina = item(mnMsg, "mnvcMsgElimina", QStringLiteral("&Elimina"));
    connect(mnvcMsgElimina, &QAction::triggered, this, orv::ui::guarded([this] { MsgCommands->mnvcMsgEliminaClick(); }));
    // Run at each opening, because the send, receive and new-message entries and the caption of
    // "select all" depend on the state at that moment.
    connect(mnMsg, &QMenu::aboutToShow, this, orv::ui::guarded([this] {
        mnMsgClick();
        mnvcMsgSelectAll->setText(List->SelectAllCaption());
    }));

    mnTools = menuBar()->addMenu(QStringLiteral("&Strumenti"));
    mnTools->setObjectName(QStringLiteral("mnTools"));
    mnvcToolsSearchMsg =
        tool(mnTools, "mnvcToolsSearchMsg", QStringLiteral("Cerca &messaggi"), &TMainTools::mnvcToolsSearchMsgClick);
    mnvcToolsRubriche =
        tool(mnTools, "mnvcToolsRubriche", QStringLiteral("&Rubrica"), &TMainTools::mnvcToolsRubricheClick);
    mnvcToolsCovers =
        tool(mnTools, "mnvcToolsCovers", QStringLiteral("&Copertine fax"), &TMainTools::mnvcToolsCoversClick);
    mnTools->addSeparator();
    mnvcToolsDeleteMsgBatch = mnTools->addAction(QStringLiteral("Cancella msg batch"));
    mnvcToolsDeleteMsgBatch->setObjectName(QStringLiteral("mnvcToolsDeleteMsgBatch"));
    mnvcToolsSetMsgFromEx = mnTools->addAction(QStringLiteral("Ricalcola campo mittente"));
    mnvcToolsSetMsgFromEx->setObjectName(QStringLiteral("mnvcToolsSetMsgFromEx"));
    AdminTools = new TMainAdminTools(*this);
    const auto adminTool = [this, itemOn](QMenu* menu, const char* name, const QString& text,
                                          void (TMainAdminTools::*slot)()) {
        return itemOn(AdminTools, menu, name, text, [part = AdminTools, slot] { (part->*slot)(); });
    };
    mnvcToolsSMSSrvRestart = adminTool(mnTools, "mnvcToolsSMSSrvRestart", QStringLiteral("Riavvia server SMS"),
                                       &TMainAdminTools::mnvcToolsSMSSrvRestartClick);
    mnvcToolsCompactDB = adminTool(mnTools, "mnvcToolsCompactDB", QStringLiteral("Comp&attazione archivi"),
                                   &TMainAdminTools::mnvcToolsCompactDBClick);
    mnvcToolsBackupDB = adminTool(mnTools, "mnvcToolsBackupDB", QStringLiteral("Copia arc&hivi"),
                                  &TMainAdminTools::mnvcToolsBackupDBClick);
    mnvcToolsSetLumaqIDLQ = tool(mnTools, "mnvcToolsSetLumaqIDLQ", QStringLiteral("Aggiorna collegamenti pratiche LQ"),
                                   &TMainTools::mnvcToolsSetLumaqIDLQClick);
    mnvcToolsRegenEMailSentAddr =
        adminTool(mnTools, "mnvcToolsRegenEMailSentAddr", QStringLiteral("Rigenera elenco indirizzi email inviate"),
                  &TMainAdminTools::mnvcToolsRegenEMailSentAddrClick);
    mnvcToolsImportDB = tool(mnTools, "mnvcToolsImportDB", QStringLiteral("Importa archivi"),
                               &TMainTools::mnvcToolsImportDBClick);
    mnvcToolsImportDB->setVisible(false);
    connect(mnTools, &QMenu::aboutToShow, this, orv::ui::guarded([this] { Tools->mnToolsClick(); }));
    mnvcToolsOVKill = tool(mnTools, "mnvcToolsOVKill", QStringLiteral("Ria&vvia il server di Orvanto"),
                             &TMainTools::mnvcToolsOVKillClick);
    mnTools->addSeparator();
    mnvcToolsOptions =
        tool(mnTools, "mnvcToolsOptions", QStringLiteral("&Opzioni"), &TMainTools::mnvcToolsOptionsClick);

    // Tools items that later windows carry out.
    const auto placed = [this](QAction* before, const char* name, const QString& caption) {
        // A null `before` makes insertAction() append, so an item whose expected neighbour is
        // absent still gets into the menu, at its end.
        auto* a = new TCommandAction(caption, mnTools);
        a->setObjectName(QString::fromLatin1(name));
        mnTools->insertAction(before, a);
        a->Placed();
        SetCommandEnabled(a, false);
        return a;
    };
    // The positions are taken from this one copy of the list, made before either insertion, so the
    // first insertion does not shift the second. Search is at 0, the address book at 1, the covers
    // at 2 and a separator at 3: the virtual folder search goes before the item at 1, directly
    // under the search, and the fax queue before the separator at 3.
    const QList<QAction*> tools = mnTools->actions();
    const int searchAt = static_cast<int>(tools.indexOf(mnvcToolsSearchMsg));
    mnvcToolsSearchMsgVirtualFolders = placed(tools.value(searchAt + 1), "mnvcToolsSearchMsgVirtualFolders",
                                              QStringLiteral("Cerca messaggi in cartelle virtuali"));
    connect(mnvcToolsSearchMsgVirtualFolders, &QAction::triggered, this,
            orv::ui::guarded([this] { Tools->mnvcToolsSearchMsgVirtualFoldersClick(); }));
    const int coversAt = static_cast<int>(tools.indexOf(mnvcToolsCovers));
    mnvcToolsCodaFax = placed(tools.value(coversAt + 1), "mnvcToolsCodaFax", QStringLiteral("Co&da di stampa fax"));
    connect(mnvcToolsCodaFax, &QAction::triggered, this, orv::ui::guarded([this] { Tools->mnvcToolsCodaFaxClick(); }));
    // This action was made without a handler further up; its click is connected here, although the
    // constructor hides the item.
    connect(mnvcToolsSetMsgFromEx, &QAction::triggered, this,
            orv::ui::guarded([this] { Tools->mnvcToolsSetMsgFromExClick(); }));

    mnHelp = menuBar()->addMenu(QStringLiteral("&?"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    mnvcHelpAbout =
        action(mnHelp, "mnvcHelpAbout", QStringLiteral("Informazioni su..."), &TFrmMain::mnvcHelpAboutClick);

    ToolBar1 = addToolBar(QStringLiteral("Pulsanti"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->addAction(mnvcToolsSearchMsg);
    ToolBar1->addAction(mnvcToolsRubriche);
    ToolBar1->addSeparator();
    const auto button = [this](const char* name, const QString& text) -> QAction* {
        auto* a = new TCommandAction(text, ToolBar1);
        a->setObjectName(QString::fromLatin1(name));
        ToolBar1->addAction(a);
        a->Placed();
        return a;
    };
    btStampa = button("btStampa", QStringLiteral("Stampa"));
    btMsgElimina = button("btMsgElimina", QStringLiteral("Elimina"));
    // The button calls the same method as the menu item, so both delete under the same rules.
    connect(btMsgElimina, &QAction::triggered, this, orv::ui::guarded([this] { MsgCommands->mnvcMsgEliminaClick(); }));
    btMsgSetLumaqPra = button("btMsgSetLumaqPra", QStringLiteral("Collega a Lumaq"));
    button("btViewZoomIn", QStringLiteral("Aumenta zoom"));
    button("btViewZoomOut", QStringLiteral("Diminuisci zoom"));
    button("btViewRotate180", QStringLiteral("Capovolgi pagina"));
    SendReceive = new TMainSendReceive(*this, *this);
    // Tool buttons take no focus: the keyboard reaches the same commands through the menus.
    for (QWidget* w : ToolBar1->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);

    popmnTray = new QMenu(this);
    popmnTray->setObjectName(QStringLiteral("popmnTray"));
    popmnTrayRestore = action(popmnTray, "popmnTrayRestore", QStringLiteral("Ripristina"),
                              &TFrmMain::popmnTrayRestoreClick);
    popmnTrayClose =
        action(popmnTray, "popmnTrayClose", QStringLiteral("Chiudi"), &TFrmMain::popmnTrayCloseClick);

    TimerTrayIcon = new QTimer(this);
    TimerTrayIcon->setObjectName(QStringLiteral("TimerTrayIcon"));
    // One try a second: the timer runs until TimerTrayIconTimer() gets the icon into the
    // notification area. It is started by openNormalWindow(), so a start for a single task shows
    // no tray icon.
    TimerTrayIcon->setInterval(1000);
    connect(TimerTrayIcon, &QTimer::timeout, this, orv::ui::guarded([this] { TimerTrayIconTimer(); }));
}

// Fills in the parts of the menu that are not fixed: the send and receive entries, then those for
// new messages.
void TFrmMain::mnMsgClick()
{
    SendReceive->rebuildSendReceive();
    Compose->mnvcMsgNuovoClick();
}

// The tree stands on the left; on the right a second splitter holds the list above the preview.
// The panels announce what the user did through signals, and the lambdas here pass it to the part
// that carries it out.
void TFrmMain::buildBody()
{
    pnMain = new QSplitter(Qt::Horizontal, this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    // Keeps the user from dragging a pane down to nothing, from where it would be hard to find
    // again.
    pnMain->setChildrenCollapsible(false);
    setCentralWidget(pnMain);

    Tree = new TFolderTreePanel(*this, *this, pnMain);

    SplitterUpDown = new QSplitter(Qt::Vertical, pnMain);
    SplitterUpDown->setObjectName(QStringLiteral("SplitterUpDown"));
    SplitterUpDown->setChildrenCollapsible(false);

    // The list panel (object name "pnUp").
    List = new TMsgListPanel(*this, *this, SplitterUpDown);
    connect(List, &TMsgListPanel::deleteRequested, this, [this](bool definitive) {
        orv::ui::runGuarded([&] {
            MsgCommands->DeleteSelectedMsgs(definitive);
            return true;
        });
    });
    // The drag begins in the list but is dropped on the tree, so the tree's drop handler is told
    // when it is over.
    connect(List, &TMsgListPanel::dragEnded, this, [this] { Tree->TreeDrop->grListMsgEndDrag(); });

    Preview = new TMainPreviewPane(*this, SplitterUpDown);
    Preview->SetOpenCommand(mnvcFileOpen);
    connect(Preview, &TMainPreviewPane::openRequested, this, [this] { List->grListMsgRowSelection(); });
    connect(Preview, &TMainPreviewPane::messageChanged, this,
            [this](int msgID) { List->LoadMsgList(List->ListFolder(), msgID); });
    connect(SplitterUpDown, &QSplitter::splitterMoved, Preview,
            orv::ui::guarded([this] { Preview->SplitterAttachMoved(); }));
    // Kept in a member so that the dialog can be replaced by another way of choosing a name. An
    // empty result stands for a cancelled dialog, and callers have to test for it.
    ChooseSaveFile = [this](const QString& proposed, const QString& defaultExt, const QString& filter) {
        TBXSaveDialog dialog(this);
        dialog.FileName = proposed;
        dialog.DefaultExt = defaultExt;
        dialog.Filter = filter;
        return dialog.Execute() ? dialog.FileName : QString();
    };

    // With factors 0 and 1, width gained by the window goes to the right side and the tree keeps
    // its own.
    pnMain->setStretchFactor(0, 0);
    pnMain->setStretchFactor(1, 1);
    // Once the user moved a splitter, the panels keep what the user gave them.
    for (QSplitter* splitter : {pnMain, SplitterUpDown})
        connect(splitter, &QSplitter::splitterMoved, this, [this] { m_panelSizes.reset(); });
    // 220 and 680 add up to the 900 pixels of the window's first width, and 330 and 270 to its
    // height of 600. QSplitter scales them to the space really there, so in effect they are
    // proportions.
    pnMain->setSizes({DesignTreeWidth, 680});
    SplitterUpDown->setSizes({330, 270});

    StatusText = new QLabel(statusBar());
    StatusText->setObjectName(QStringLiteral("StatusText"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusText, 1);

    setTabOrder(Tree->treeCartelle, List->grListMsg);
    Preview->ChainTabOrder(List->grListMsg);
}

// Visible and Enabled are both optional: one without a value leaves that side of the action as it
// is, so a rule can hide an item without deciding whether it is enabled. Names with no action in
// this window are skipped.
void TFrmMain::ApplyCommandStates(const std::vector<orv::mainwin::TItemState>& states)
{
    for (const orv::mainwin::TItemState& s : states) {
        auto* a = findChild<QAction*>(QString::fromLatin1(s.Item));
        if (!a)
            continue;
        if (s.Visible)
            a->setVisible(*s.Visible);
        if (s.Enabled)
            SetCommandEnabled(a, *s.Enabled);
    }
}

const TDataNode* TFrmMain::SelectedNode() const
{
    return Tree->SelectedNode();
}

// Does nothing unless the list now shows an outbox, so a caller need not know what the user is
// looking at. The current message is noted first and handed to the reload; 0 stands for none.
void TFrmMain::ReloadOutboxList()
{
    if (List->ListKind() != FolderKindOutbox || List->ListFolder() <= 0)
        return;
    int folder = 0;
    int msgID = 0;
    if (!List->GetCurrentMsg(folder, msgID))
        msgID = 0;
    List->LoadMsgList(List->ListFolder(), msgID);
}

// The selected node is preferred; otherwise the first match in tree order is taken. Case nodes are
// passed over, as their ID could equal a folder's number without meaning that folder. The result
// belongs to the tree and is gone once the nodes are cleared; null means that no node shows the
// folder.
const TDataNode* TFrmMain::NodeShowing(int folderID) const
{
    if (const TDataNode* node = SelectedNode(); node && node->Tipo != NodeKindCase && node->ID == folderID)
        return node;
    for (QTreeWidgetItemIterator it(Tree->treeCartelle); *it; ++it)
        if (const TDataNode* node = NodeData(*it); node && node->Tipo != NodeKindCase && node->ID == folderID)
            return node;
    return nullptr;
}

// Gathers everything the command rules depend on, so that the rules themselves need no access to
// the window.
TPreviewCommandInput TFrmMain::previewCommandInput(const TArIDMsgEle& ele)
{
    TPreviewCommandInput in;
    in.MsgTipo = ele.MsgTipo;
    in.NodeKind = List->ListKind();
    in.LumaqActive = m_lumaqActive;
    const orv::services::TService opener = MsgOpenService(ele.MsgTipo);
    // A message type can have no opening service at all, or one that is not installed; both
    // disable opening.
    in.OpenerInstalled = opener != orv::services::TService::None && orv::services::hasService(opener);
    in.SendDialogs = orv::fax::SendDialogs() != nullptr;
    in.ReadDenied = ele.ReadDenied;
    in.HasRecords = List->grListMsg->RecordCount() > 0;
    const int selected = List->grListMsg->GetSelectedCount();
    // The previewed row counts even when no row is marked: 0 selected gives 1, while 3 selected
    // gives 3.
    in.SelectedRows = selected > 0 ? selected : 1;
    return in;
}

// `Row` counts from 1 and the vector from 0, so row 1 is element 0, and with five rows a request
// for row 6 is refused. Each way out after that sets the command states and either shows or clears
// the preview, so the menus do not go on describing the message shown before.
void TFrmMain::ShowMsgPreview(int Row)
{
    if (!List->rowRead(Row) || static_cast<std::size_t>(Row) > List->MsgListRows().size())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TPreviewCommandInput in = previewCommandInput(List->MsgListRows()[static_cast<std::size_t>(Row - 1)]);
    if (!List->MsgListRows()[static_cast<std::size_t>(Row - 1)].Loaded) {
        // The list reads its rows (as a list read, told as one); a row it could not load (gone, or
        // held by another workstation) shows nothing.
        in.MsgTipo = '\0';
        ApplyCommandStates(PreviewCommandStates(in));
        clearPreview();
        return;
    }
    // Returns before LoadCurrentMsg(), so the content of a message the user may not read is not
    // fetched. The type stays in `in`, and the rules decide by ReadDenied.
    if (in.ReadDenied) {
        ApplyCommandStates(PreviewCommandStates(in));
        clearPreview();
        return;
    }

    HourglassCursor hourglass;
    Preview->LoadCurrentMsg(List->MsgListRows()[static_cast<std::size_t>(Row - 1)].ID);
    // The row's element may have moved while the message was read: take it again.
    TArIDMsgEle& ele = List->MsgListRows()[static_cast<std::size_t>(Row - 1)];
    if (Preview->CurrentMsg().MsgTipo.empty()) {
        // Deleted meanwhile: its row says so at the next paint.
        in.MsgTipo = '\0';
        ApplyCommandStates(PreviewCommandStates(in));
        clearPreview();
        return;
    }
    TMsgPreviewContext context;
    context.ListKind = List->ListKind();
    context.LumaqActive = m_lumaqActive;
    context.SkipDecode = List->BackspaceHeld();
    // The rights are collected only if the preview asks for them, which spares the extra reads for
    // the other messages.
    if (PreviewNeedsRights(conn, List->ListKind())) {
        const TDataNode* node = SelectedNode();
        // Points into the node itself without copying, so the tree must not be refilled before
        // GatherMsgPreview() has used it. It is null when nothing is selected or the node carries
        // no rights.
        context.FolderRights = node && node->Permessi ? &*node->Permessi : nullptr;
        TArPermessiCartelleEle outbox;
        if (LeggiPermessiInUscita(conn, Tree->treeCartelle, outbox))
            context.OutboxRights = outbox;
        context.SelectedAccountFolder = GetSelectedAccountFolder(Tree->treeCartelle);
    }
    TMsgPreview view = GatherMsgPreview(conn, Preview->CurrentMsg(), ele, context, in);
    Preview->ShowPreview(view);
    // Applied after GatherMsgPreview() has been given `in`, so the states are worked out from the
    // input as it stands once the preview is built.
    ApplyCommandStates(PreviewCommandStates(in));
    // Last: the box waits for the user, and what comes meanwhile (a push, a window that closed)
    // finds the window showing the message whole.
    if (view.ShowsBody && !view.DecodeError.empty())
        AppMessageBox(view.DecodeError, MsgBoxFlags::Error, Preview);
}

void TFrmMain::clearPreview()
{
    Preview->Clear();
}

QString TFrmMain::PreviewSaveFile(const QString& proposed, const QString& defaultExt, const QString& filter)
{
    return ChooseSaveFile(proposed, defaultExt, filter);
}

std::unique_ptr<TBXPrintDialog> TFrmMain::NewPrintDialog()
{
    return PrintDialogFor(this);
}

// Tells the user by itself when there is no printer, so callers test the result and need no
// message of their own.
bool TFrmMain::HasPrinter()
{
    if (!orv::fax::printQueues().queueNames().empty())
        return true;
    AppMessageBox("Nessuna stampante definita per questo sistema: impossibile stampare.", MsgBoxFlags::Error, this);
    return false;
}

// Null means that printing cannot go on and that the user already knows why.
std::unique_ptr<TBXPrintDialog> TFrmMain::PreviewPrintDialog()
{
    return HasPrinter() ? NewPrintDialog() : nullptr;
}

// Returns the text it replaced, so that a caller can put it back when its work is done, as
// showReadWait() does.
QString TFrmMain::SwapStatusText(const QString& text)
{
    QString before = StatusText->text();
    SetStatusText(text);
    return before;
}

const TDataNode* TFrmMain::ListNode() const
{
    return SelectedNode();
}

// Only an empty list clears the header fields; otherwise they keep their text until a row is
// previewed.
void TFrmMain::ShowListEmpty(bool empty)
{
    Preview->ShowListEmpty(empty, m_lumaqActive);
    if (!empty)
        return;
    clearPreview();
    for (QLineEdit* e : {Preview->edHeaderFrom, Preview->edHeaderTo, Preview->edHeaderSubject, Preview->edHeaderLumaqPra})
        e->clear();
}

int TFrmMain::CurrentFaxPage() const
{
    return Preview->GetCurrentFaxPage();
}

bool TFrmMain::MsgDeleteEnabled() const
{
    return mnvcMsgElimina->isEnabled();
}

bool TFrmMain::ToggleMsgProcessed(int Row)
{
    return MsgCommands->ToggleMsgProcessed(Row);
}

void TFrmMain::PrepareNuovo()
{
    Compose->mnvcMsgNuovoClick();
}

// The filter sits on the application and so receives the events of all its objects. The comparison
// with the tree comes first, which keeps the key handling away from the others. Returning true
// consumes the key, and the tree then does not act on it as well.
bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (Tree->treeCartelle && watched == Tree->treeCartelle && event->type() == QEvent::KeyPress &&
        orv::ui::runGuarded([&] { return Tree->treeCartelleKeyDown(static_cast<QKeyEvent*>(event)->key()); }))
        return true;
    return TFrmGeneric::eventFilter(watched, event);
}

// --- Commands and status ---------------------------------------------------------------------------

void TFrmMain::EnableCommands(bool loggedIn)
{
    // Administrator rights count only together with a login, so a flag left from an earlier user
    // cannot enable anything while nobody is logged in.
    const bool isAdmin = loggedIn && CurrUserIsAdmin;
    for (const TMainCommand& command : MainCommands())
        if (auto* a = findChild<QAction*>(QString::fromLatin1(command.Item)))
            SetCommandEnabled(a, CommandEnabled(command, loggedIn, isAdmin));
    ToolBar1->setEnabled(loggedIn);
}

// Repaints at once because callers often go straight into blocking work, and the event loop would
// not draw the label until that work was over.
void TFrmMain::SetStatusText(const QString& text)
{
    StatusText->setText(text);
    StatusText->repaint();
}

// Used both when another user logs in and when the window is destroyed. A provider that is not
// installed is a null pointer and is skipped.
void TFrmMain::CloseChildWindows()
{
    // Nothing read under the rights of the user who leaves stays reachable: the send/receive
    // entries of their accounts, the message the preview holds, and every window opened meanwhile.
    SendReceive->clearSendReceive();
    Preview->ForgetCurrentMsg();
    // The windows of the other subsystems close themselves through their providers; the modal
    // ones of this window are closed by their own event loops.
    const auto& services = appServices();
    if (auto* e = services.Editor)
        e->CloseEditors();
    if (auto* v = services.FaxViewer)
        v->CloseFaxViewers();
    if (auto* a = services.AddressBook)
        a->CloseAddressBook();
    if (auto* s = services.Scan)
        s->CloseScan();
    if (auto* s = services.Search)
        s->CloseSearch();
    freeProgressWindow();
    // Catches the remaining modeless windows whose direct parent is this one; hidden windows and
    // the children of other windows are left alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->parentWidget() == this && !w->isModal())
            w->close();
}

void TFrmMain::mnvcFileEsciClick() { close(); }

void TFrmMain::mnvcFileUtentiClick()
{
    if (!CurrUserIsAdmin) {
        AppMessageBox("Gli utenti sono visualizzabili e modificabili solo con i diritti di Amministratore.",
                      MsgBoxFlags::Error, this);
        return;
    }
    TFrmUtenti window(this, SharedMySQLClient());
    window.exec();
}

void TFrmMain::mnvcFileTerminaliClick() { orv::ui::runTerminalsEntry(*m_srv, this); }

// Until the dialog succeeds nothing of the present session is touched, so cancelling leaves the
// user where they were. Afterwards the windows of the previous user are closed, the commands are
// set for the new user's rights and the tree is filled again.
void TFrmMain::mnvcFileLoginClick()
{
    LoginDialogOptions options;
    // What the user leaving has written is settled while they are still logged in: the new user
    // neither decides on it nor stores it under their own rights.
    options.beforeLogin = [] {
        auto* editors = appServices().Editor;
        return !editors || editors->SettleEditorsBeforeLogin();
    };
    int account = 0;
    if (!ShowLoginDialog(this, options, account))
        return;
    // The case archives of this computer may have changed since the last login.
    RefreshArchiviList();
    // Noted before the tree is rebuilt, since fillTree() uses this ID to return to the same
    // folder. A node of kind 'P' leaves the value remembered earlier.
    if (const TDataNode* node = NodeData(Tree->treeCartelle->currentItem()); node && node->Tipo != 'P')
        ParametriLocali.IDCurrCartella = node->ID;
    CloseChildWindows();
    clearPreview();
    ResetServerNotices();
    EnableCommands(true);
    // Read again because the setting belongs to the user, not to the computer; the header fields
    // and commands that follow it are switched right after.
    m_lumaqActive = ReadLumaqActive(SharedMySQLClient());
    showLumaqHeader();
    fillTree(ParametriLocali.IDCurrCartella);
}





void TFrmMain::mnvcHelpAboutClick()
{
    TFrmDlAbout about(this);
    about.exec();
}


// --- Tray --------------------------------------------------------------------------------------------

void TFrmMain::TimerTrayIconTimer()
{
    // The icon object and its connections are made at the first tick only; later ticks merely
    // repeat Add(). This matters at system start, when the notification area may appear after this
    // program.
    if (!m_tray) {
        m_tray = new TBXTrayIcon(OrvantoIcon(), this);
        m_tray->icon().setToolTip(orv::text::fromWin1252(orv::app::applicationTitle()));
        m_tray->icon().setContextMenu(popmnTray);
        connect(&m_tray->icon(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick)
                        orv::ui::runGuarded([this] { popmnTrayRestoreClick(); return true; });
                });
        // Decided at each opening, as the option can change while the program runs. A window that
        // stays in the taskbar needs no restore entry.
        connect(popmnTray, &QMenu::aboutToShow, this,
                [this] { popmnTrayRestore->setVisible(!ParametriLocali.ShowAppInTaskbar); });
    }
    if (m_tray->Add())
        TimerTrayIcon->stop();
}

// Does nothing while the window is visible, so a double click on the icon does not maximise a
// window the user has made smaller. Otherwise showNormal() first ends the hidden or minimised
// state, and then the window is maximised and brought to the front.
void TFrmMain::popmnTrayRestoreClick()
{
    if (!isHidden() && !isMinimized())
        return;
    showNormal();
    showMaximized();
    raise();
    activateWindow();
}

void TFrmMain::popmnTrayCloseClick() { close(); }

void TFrmMain::changeEvent(QEvent* event)
{
    TFrmGeneric::changeEvent(event);
    // Minimising hides the window into the tray, but only while the icon shows: without a
    // notification area the window would be lost.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray && m_tray->icon().isVisible() &&
        !ParametriLocali.ShowAppInTaskbar)
        QTimer::singleShot(0, this, [this] {
            // Tested again because this runs after the state change has been dealt with, and the
            // window may have been restored in between.
            if (isMinimized())
                hide();
        });
}

// --- Start sequence ---------------------------------------------------------------------------------

void TFrmMain::showEvent(QShowEvent* event)
{
    TFrmGeneric::showEvent(event);
    // A show event also comes each time the window returns from the tray; the flag makes the start
    // sequence run once. It is raised before the call is queued, so a second show cannot queue
    // another. FormDestroy() reads it too, to tell whether the program ever got started.
    if (!m_activated) {
        m_activated = true;
        // After the window is on screen, like the activation the sequence is tied to.
        QTimer::singleShot(0, this, [this] { orv::ui::runGuarded([this] { FormActivate(); return true; }); });
    }
}

void TFrmMain::quitProgram()
{
    close();
}

// False stands both for a cancelled dialog and for a missing options module. The callers treat the
// two alike and give up, which keeps their retry loops from running forever.
bool TFrmMain::offerOptions()
{
    auto* options = appServices().Options;
    return options && options->ShowOptionsDialog(this);
}

// Each step needs the one before: the address for the connections, the database for the version
// check and the login, the login for the mode. The connection and login methods tell the user
// themselves when they fail, so here it is enough to return.
void TFrmMain::FormActivate()
{
    // The start request.
    m_start = ParseStartArguments(m_args);
    AskStartPrompts(m_start, nullptr);
    m_lumaqActive = false;
    // A local object, so the attachments of the start request are deleted on every way out, and
    // not before runMode() has returned, since the editor or composer may need them until then.
    // The exception is caught inside because one leaving a destructor during unwinding would end
    // the program.
    struct DeleteAttachments {
        TFrmMain* w;
        ~DeleteAttachments()
        {
            try {
                DeleteStartAttachments(w->m_start, orv::paths::privateTempFolder());
            } catch (const EOrvanto&) {
                // No private folder: nothing of ours to delete.
            }
        }
    } cleanup{this};

    // Tested before connecting, so a mode whose module is missing fails at once. The run functions
    // then use their provider pointers without testing them and depend on this check.
    if (!orv::services::hasService(ServiceForMode(m_start.StartMode))) {
        AppMessageBox(ServiceMissingText, MsgBoxFlags::Error, this);
        quitProgram();
        return;
    }
    // Nothing shown yet.
    ClearTreeNodes(Tree->treeCartelle, nullptr);
    for (QLabel* l : {Preview->lbHeaderFrom, Preview->lbHeaderTo, Preview->lbHeaderSubject, Preview->lbHeaderLumaqPra})
        l->setVisible(false);
    for (QLineEdit* e : {Preview->edHeaderFrom, Preview->edHeaderTo, Preview->edHeaderSubject, Preview->edHeaderLumaqPra}) {
        e->clear();
        e->setVisible(false);
    }
    // A server address.
    if (trim(ParametriLocali.DatabaseHost).empty()) {
        AppMessageBox("Nessun indirizzo TCP/IP del server trovato: è necessario digitarlo per poter proseguire.",
                      MsgBoxFlags::Warning, this);
        // The address is tested again after the dialog, since the user can confirm it with the
        // field still blank. Because of trim(), an address made of spaces counts as missing.
        if (!offerOptions() || trim(ParametriLocali.DatabaseHost).empty()) {
            quitProgram();
            return;
        }
    }
    // The database is not tried when the messaging server could not be reached.
    if (!connectServer() || !connectDatabase())
        return;
    // The versions.
    CheckDatabaseVersion(SharedMySQLClient());
    LeggiPartic(SharedMySQLClient());
    LeggiTerminalCode();
    // A mode that needs no login goes straight on to its task.
    if (ModeNeedsLogin(m_start.StartMode) && !login())
        return;
    runMode();
}

// The time limit is taken from the settings in each round, so what the user changes in the options
// applies to the next try. The loop ends with a connection, with a fatal error or when the user
// declines the options.
bool TFrmMain::connectServer()
{
    // The messaging server, offering the options after each failure.
    for (;;) {
        AnsiString error;
        if (SrvConnectMain(ParametriLocali.ConnectTimeoutMs, *m_srv, error))
            break;
        // The user has been told about the fatal error already, so neither a second box nor the
        // options are shown.
        if (FatalErrorShown)
            return false;
        AppMessageBox(error, MsgBoxFlags::Error, this);
        if (!offerOptions()) {
            quitProgram();
            return false;
        }
    }
    // Looked at after the loop, because the options may have changed it. The list then reads in
    // pages of 18 rows: 50 messages take three pages, of 18, 18 and 14.
    if (ParametriLocali.SpeedAccess) {
        SkipConnectionCheck = true;
        List->grListMsg->ForcePaging = true;
        List->grListMsg->PageSize = 18;
    }
    WriteSpoolerSettings();
    return true;
}

// Works like connectServer(): host, database name and time limit are read again in each round, so
// a correction made in the options counts at once. On giving up, the shared connection is released
// before the window closes.
bool TFrmMain::connectDatabase()
{
    for (;;) {
        AnsiString error;
        if (ConnectDefaultDatabase(SharedMySQLClientSlot(), ParametriLocali.ConnectTimeoutMs,
                                   ParametriLocali.DatabaseHost, error, ParametriLocali.DatabaseName))
            return true;
        AppMessageBox(error, MsgBoxFlags::Error, this);
        if (!offerOptions()) {
            DisconnectDatabase(SharedMySQLClientSlot());
            quitProgram();
            return false;
        }
    }
}

// A start linked to a case first tries to take over the login of a copy that is already running.
// The dialog function is called in either case and learns through alreadyLoggedIn whether a user
// is in place.
bool TFrmMain::login()
{
    const bool linked = !m_start.iddb.empty() || !m_start.idlq.empty();
    // Becomes true only if the login was taken over and that user has the Lumaq connection active.
    // A user taken over without it leaves this false, so the dialog is not told that the login is
    // settled.
    bool already = false;
    if (linked && LoginFromRunningInstance(this, HandOffCaller::MainProgram))
        already = ReadLumaqActive(SharedMySQLClient());
    LoginDialogOptions options;
    options.alreadyLoggedIn = already;
    const TStartMode mode = m_start.StartMode;
    // A sender account is needed just for new messages. The account chosen comes back in
    // m_accountID, which runNewEMail() and runNewFaxOrSms() use afterwards.
    options.accountChoice = mode == TStartMode::NewEMail || mode == TStartMode::NewFax || mode == TStartMode::NewSMS;
    options.accountKind = ModeAccountKind(mode);
    options.senderAddress = m_start.fromaddress;
    if (!ShowLoginDialog(this, options, m_accountID)) {
        quitProgram();
        return false;
    }
    m_loggedIn = true;
    RefreshArchiviList();
    m_lumaqActive = ReadLumaqActive(SharedMySQLClient());
    // Tested after the dialog as well, because the user chosen there may not have the connection,
    // and a linked start cannot do its work without it.
    if (linked && !m_lumaqActive) {
        AppMessageBox("L'utente selezionato non ha attivato la connessione con Lumaq.", MsgBoxFlags::Error, this);
        quitProgram();
        return false;
    }
    return true;
}

// Only the normal mode returns from inside the switch and leaves the window open. The others break
// out to quitProgram() once their task is over, whether it succeeded or not.
bool TFrmMain::runMode()
{
    switch (m_start.StartMode) {
    case TStartMode::Normal: {
        auto* question = appServices().MailClientQuestion;
        // The question is put only if its module is present, the program is not the default yet
        // and the user has not asked to be left alone. Its two answers are independent: a user can
        // register the program and silence the question together.
        if (question && !IsDefaultMailClient() && !GetNoCheckMailClient()) {
            const auto answer = question->AskMailClientDefault(this);
            if (answer.Register)
                SetOVMailClientDefault(orv::app::applicationTitle(),
                                       orv::text::toWin1252(QCoreApplication::applicationFilePath()));
            if (answer.NoRepeat)
                SetNoCheckMailClient();
        }
        openNormalWindow();
        return true;
    }
    case TStartMode::ViewEml:
        SetEditorStartMode(TEditorStart::ShowEml);
        runViewEml();
        break;
    case TStartMode::NewEMail:
        SetEditorStartMode(TEditorStart::Compose);
        runNewEMail();
        break;
    case TStartMode::NewFax:
    case TStartMode::NewSMS: runNewFaxOrSms(); break;
    case TStartMode::OpenLinked:
        SetEditorStartMode(TEditorStart::LinkedDocument);
        runOpenLinked();
        break;
    }
    quitProgram();
    return true;
}

// Shows a message file without any database record. The file is checked, loaded and decoded into a
// request, and each failure has its own message and returns, after which runMode() closes the
// program.
void TFrmMain::runViewEml()
{
    const fs::path file(m_start.EmlPath);
    const AnsiString shown = orv::text::toWin1252(QString::fromStdString(m_start.EmlPath));
    std::error_code ec;
    // This overload reports a missing or unreadable file through `ec` and throws nothing, so the
    // failure can be told in the user's words.
    const auto size = fs::file_size(file, ec);
    if (ec) {
        AppMessageBox("Impossibile leggere il messaggio \"" + shown + "\": il file non esiste o non è leggibile.",
                      MsgBoxFlags::Error, this);
        return;
    }
    // Tested before loading, so an oversized file does not fill the memory. The limit is 256 *
    // 1024 * 1024 = 268435456 bytes: a file of exactly that size is still opened, one byte more is
    // refused.
    if (size > MaxEmlBytes) {
        AppMessageBox("Il messaggio \"" + shown + "\" è troppo grande per essere visualizzato (oltre 256 MB).",
                      MsgBoxFlags::Error, this);
        return;
    }
    orv::services::TMsgEditorRequest request;
    {
        SetStatusText(QStringLiteral("Caricamento messaggio in corso..."));
        // Ends with this block, before the editor opens; ShowModal() holds this function for as
        // long as the user reads, and the hourglass would stay on with it.
        HourglassCursor hourglass;
        AnsiString text;
        try {
            text = LoadStringFromFile(file);
        } catch (const EOrvanto&) {
            SetStatusText({});
            AppMessageBox("Impossibile leggere il messaggio \"" + shown + "\": il file non è leggibile.",
                          MsgBoxFlags::Error, this);
            return;
        }
        TBFSMsg& msg = request.Msg;
        ClearBFSMsg(msg);
        // A blank file is not an error: there is nothing to decode, and the editor gets the
        // cleared record.
        if (!trim(text).empty()) {
            msg.Msg = text;
            TIdMessage idMsg;
            AnsiString tidyError;
            DecodeMailBody(idMsg, msg, tidyError);
            msg.MsgFrom = idMsg.From.Text();
            msg.MsgTo = idMsg.Recipients.EMailAddresses();
            msg.MsgCc = idMsg.CCList.EMailAddresses();
            msg.MsgSubject = idMsg.Subject;
            // Zero means that the message gave no date. Formatting it would show a made-up day, so
            // the field stays empty.
            if (idMsg.Date != 0)
                msg.DTRxTx = FormatDateTime("dd-mm-yyyy hh:nn:ss", idMsg.Date);
            msg.ReadOnly = true;
        }
        SetStatusText({});
    }
    request.Opened = true;
    Compose->EditorClosed(appServices().Editor->ShowModal(request, this));
}

// The record starts from the command line, then takes its sender from the account chosen at login.
// The editor needs an outbox to store into, so without the account or its folder of kind 'O' no
// editor is opened and the program ends.
void TFrmMain::runNewEMail()
{
    TMySQLClient* conn = SharedMySQLClient();
    orv::services::TMsgEditorRequest request;
    request.Msg = StartEMailRecord(m_start);
    const auto account = GetEMailAccountSender(conn, m_accountID);
    if (!account)
        return;
    request.Msg.MsgFrom = account->Indirizzo;
    request.Msg.IDAccount = m_accountID;
    const int outbox = GetSubFolderOfKind(conn, account->IDCartella, 'O');
    if (outbox < 1)
        return;
    request.EditKind = 1;
    // When the user confirms the input, recipients, subject and text are emptied and the
    // parameters decide the kind of edit; sender and account stay. Without the module, or after a
    // cancel, the record keeps what the start request gave.
    if (SaldoriaMode) {
        if (auto* ddt = appServices().InputDDT) {
            if (const auto params = ddt->InputDDT(this)) {
                request.EditKind = ApplyDDTParams(*params);
                request.Msg.MsgTo.clear();
                request.Msg.MsgCc.clear();
                request.Msg.MsgSubject.clear();
                request.Msg.TextBody.clear();
            }
        }
    }
    request.FolderID = outbox;
    Compose->EditorClosed(appServices().Editor->ShowModal(request, this));
}

// The two requests are filled separately because they draw on different parts of the start
// request: a fax takes the attachments as its documents, while an SMS has none and takes its text
// from the subject.
void TFrmMain::runNewFaxOrSms()
{
    const bool fax = m_start.StartMode == TStartMode::NewFax;
    auto* composer = appServices().Composer;
    if (fax) {
        orv::services::TNewFaxRequest r;
        r.AccountID = m_accountID;
        for (const TAttachListEle& a : m_start.Attachments)
            r.Documents.push_back(a.SourcePath);
        r.Destinations = StartDestinations(m_start, true);
        r.LumaqIDDB = m_start.iddb;
        r.LumaqIDPra = m_start.idpra;
        r.ParentHwnd = m_start.parenthwnd;
        composer->NewFax(r, this);
    } else {
        orv::services::TNewSmsRequest r;
        r.AccountID = m_accountID;
        r.Text = m_start.subject;
        r.Destinations = StartDestinations(m_start, false);
        r.LumaqIDDB = m_start.iddb;
        r.LumaqIDPra = m_start.idpra;
        composer->NewSMS(r, this);
    }
}

// The record has to be found before the right can be checked, as the folder is known only from it.
// The right is tested here because the request comes from outside and has not passed through the
// tree, where a folder would have to be selected first.
void TFrmMain::runOpenLinked()
{
    TLinkedMsg linked;
    if (!FindLinkedMessage(SharedMySQLClient(), m_start.idlq, linked)) {
        AppMessageBox(LinkedMsgNotFoundText, MsgBoxFlags::Error, this);
        return;
    }
    if (!CurrentUserMayRead(SharedMySQLClient(), linked.FolderID)) {
        AppMessageBox("Non si dispone del diritto di lettura sulla cartella del messaggio richiesto.",
                      MsgBoxFlags::Error, this);
        return;
    }
    appServices().StoredMsgOpener->OpenStoredMsg(linked.ID, linked.FolderID, linked.MsgTipo, this);
}

// A change of m_lumaqActive becomes visible only through this call, so it has to follow wherever
// the value is read anew for an open window.
void TFrmMain::showLumaqHeader()
{
    for (QAction* a : {mnvcMsgSetLumaqPra, btMsgSetLumaqPra, mnvcToolsSetLumaqIDLQ})
        a->setVisible(m_lumaqActive);
    Preview->lbHeaderLumaqPra->setVisible(m_lumaqActive);
    Preview->edHeaderLumaqPra->setVisible(m_lumaqActive);
}

void TFrmMain::fillTree(int selectID)
{
    Tree->refillTopLevel(selectID, false);
}

// Opens the window for lasting use: commands, hand-off server, tree, an optional linked message,
// tray icon and finally the stored pane sizes.
void TFrmMain::openNormalWindow()
{
    // Raised first because FormDestroy() goes by it when it decides whether the current folder and
    // the pane sizes are to be stored.
    m_normalWindow = true;
    EnableCommands(true);
    // The hand-off server for copies started later.
    if (!ParametriLocali.NoNamedPipes) {
        m_pipe = new TPipeServer(this);
        m_pipe->start();
    }
    showLumaqHeader();
    fillTree(ParametriLocali.IDCurrCartella);
    // Positioned on a linked message.
    if (!m_start.idlq.empty()) {
        // The tree is filled a second time with the linked folder selected, and the list is then
        // loaded on the message itself. A message that is missing and one the user may not read
        // give the same text, and both end the program.
        TLinkedMsg linked;
        if (FindLinkedMessage(SharedMySQLClient(), m_start.idlq, linked) &&
            CurrentUserMayRead(SharedMySQLClient(), linked.FolderID)) {
            fillTree(linked.FolderID);
            List->LoadMsgList(linked.FolderID, linked.ID);
        } else {
            AppMessageBox(LinkedMsgNotFoundText, MsgBoxFlags::Error, this);
            quitProgram();
            return;
        }
    }
    List->writeTitleRow();
    TimerTrayIcon->start();
    Tree->treeCartelle->setFocus();
    showMaximized();
    // A missing entry reads as 0. For the height this means keeping the split from buildBody(),
    // since applyPanelSizes() acts only on a value above 0; for the tree it means the designed
    // width of 220.
    const int up = LocalIniFile().ReadInteger(TLocalIniFile::SectionParametri, "FormMain_pnUpHeight", 0);
    const int tree = LocalIniFile().ReadInteger(TLocalIniFile::SectionParametri, "FormMain_pnTreeWidth", 0);
    // Without a stored width the tree keeps its designed one: the first layouts, done before the
    // window is maximised, squeeze it to its minimum, and the list panel then takes all the growth.
    m_panelSizes = TPanelSizes{up, tree > 0 ? tree : DesignTreeWidth};
    applyPanelSizes();
}

// Does nothing once m_panelSizes is empty, that is, after the sizes have been settled or the user
// has moved a splitter.
void TFrmMain::applyPanelSizes()
{
    if (!m_panelSizes)
        return;
    // Sizes stored on another screen or scale leave each pane room for what it must show: the
    // list its titles and a few rows, the preview its header fields and a few lines of text.
    const int line = fontMetrics().lineSpacing();
    if (m_panelSizes->Up > 0) {
        // The handle lies between the panes and belongs to neither, so it is taken off first. With
        // a height of 700 and a handle of 5, 695 remain; a list height of 400 then leaves 295 to
        // the preview.
        const int total = SplitterUpDown->height() - SplitterUpDown->handleWidth();
        const int up = orv::ui::fitPaneSize(m_panelSizes->Up, total, 3 * line,
                                            Preview->pnHeader->sizeHint().height() + 3 * line);
        // The second size is kept at 1 or more, as the difference can reach zero or less while the
        // window is still very small.
        SplitterUpDown->setSizes({up, std::max(1, total - up)});
    }
    const int width = pnMain->width() - pnMain->handleWidth();
    // The limits follow the font and not fixed pixels: with a line spacing of 16 they come to 128
    // for the tree and 320 for the right side.
    const int tree = orv::ui::fitPaneSize(m_panelSizes->Tree, width, 8 * line, 20 * line);
    pnMain->setSizes({tree, std::max(1, width - tree)});
}

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    TFrmGeneric::resizeEvent(event);
    // The window manager maximises after the request, with a resize of its own: the panel sizes
    // are set again until the window has its maximised size.
    if (m_panelSizes) {
        applyPanelSizes();
        // After this the stored sizes have done their work, and later resizing is left to the
        // stretch factors.
        if (isMaximized())
            m_panelSizes.reset();
    }
}

// --- End ---------------------------------------------------------------------------------------------

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // The preview is waiting for its page: the window closes as soon as the wait ends, never under
    // it (leaving the program would end that wait, and every one after it, as if the page had not
    // answered).
    if (Preview->PageBusy()) {
        event->ignore();
        // The old value of the flag shows whether a close is already waiting, so clicking close
        // several times registers one callback. The callback clears the flag before it calls
        // close(), which lets a new page wait begun meanwhile postpone the closing once more.
        if (!std::exchange(m_closeAfterPreviewWait, true))
            Preview->AfterPageWait([this] {
                if (std::exchange(m_closeAfterPreviewWait, false))
                    close();
            });
        return;
    }
    // The base class may refuse, and then the program goes on. Once accepted, the event loop is
    // ended explicitly, since a window hidden in the tray or other open windows could keep it from
    // ending by itself; the exit code is 1 after a fatal error.
    TFrmGeneric::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::exit(FatalErrorShown ? 1 : 0);
}

// The order is what makes this work: input and new requests stop first, the current folder is read
// while the tree still has its nodes, windows close while the connections stand, and the settings
// are written last. The flag turns a second call into a no-op.
void TFrmMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    qApp->removeEventFilter(this);
    // Deleted by hand, ahead of Qt's deletion of children, so that a copy started now cannot hand
    // its request to a window that is being taken down.
    delete m_pipe;
    m_pipe = nullptr;
    TimerTrayIcon->stop();
    if (m_tray)
        m_tray->Remove();
    // The folder to come back to, only from the normal window.
    if (m_normalWindow) {
        QTreeWidgetItem* current = Tree->treeCartelle->currentItem();
        const TDataNode* node = NodeData(current);
        // An empty tree or no selection stores 0, meaning no folder; a node of kind 'P' keeps the
        // folder remembered before.
        if (!current || Tree->treeCartelle->topLevelItemCount() == 0)
            ParametriLocali.IDCurrCartella = 0;
        else if (node && node->Tipo != 'P')
            ParametriLocali.IDCurrCartella = node->ID;
    }
    // Must come before the two disconnects, as a window that closes may still need the database or
    // the server.
    CloseChildWindows();
    DisconnectDatabase(SharedMySQLClientSlot());
    SrvDisconnectMain(*m_srv);
    // Hidden first so that the tree is not painted while its nodes are being removed.
    Tree->treeCartelle->hide();
    ClearTreeNodes(Tree->treeCartelle, nullptr);
    // The settings; a copy that only showed a file leaves them alone.
    try {
        // Without m_activated the window was never shown and the start sequence never ran, so
        // there is nothing to store.
        if (m_start.StartMode != TStartMode::ViewEml && m_activated) {
            DeleteTempFiles();
            // Without a login the ID is empty, and the user stored by an earlier session remains
            // the one remembered.
            if (!CurrUserID.empty()) {
                ParametriLocali.IDCurrUser = CurrUserID;
                ParametriLocali.NomeCurrUser = CurrUserName;
            }
            // A start for a single task had no folder tree in use, so it keeps the stored current
            // folder and does not replace it.
            SalvaParametriLocali(m_normalWindow ? TCurrentFolder::Save : TCurrentFolder::Keep);
            LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "grListMsgCols", List->grListMsg->GetColsLayout());
            // The sizes are stored only from a maximised window because openNormalWindow() applies
            // them to a maximised one; those of a smaller window would not fit there. value(0)
            // gives 0 for a missing pane, which is read back as no stored size.
            if (m_normalWindow && isMaximized()) {
                LocalIniFile().WriteInteger(TLocalIniFile::SectionParametri, "FormMain_pnUpHeight",
                                            SplitterUpDown->sizes().value(0));
                LocalIniFile().WriteInteger(TLocalIniFile::SectionParametri, "FormMain_pnTreeWidth",
                                            pnMain->sizes().value(0));
            }
        } else if (m_start.StartMode == TStartMode::ViewEml && m_activated) {
            // The list is shared with the other copies, whose files may still be in use.
            if (CountProcesses("Orvanto.exe", 1) == 1)
                DeleteTempFiles();
        }
    } catch (const EOrvanto& e) {
        // Logged and not shown or passed on: this runs from the destructor, and the work file
        // below still has to be removed.
        WriteErrorLog(e.what());
    }
    // Outside the try block and for every start mode, since the constructor prepares this
    // process's work file whatever the mode.
    orv::mail::RemoveEditorTempHtmlFile();
}
