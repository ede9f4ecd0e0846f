#include "FormMain.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "AppServices.h"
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
#include "FormDlLogin.h"
#include "FormFaxCovers.h"
#include "FormTerminali.h"
#include "FormUtenti.h"
#include "HourglassCursor.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditControl.h"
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
#include "MySqlLayer.h"
#include "OrvantoIcon.h"
#include "Paths.h"
#include "Processes.h"
#include "ScopedFlag.h"
#include "ScreenFit.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"
#include "SistemaOptions.h"
#include "StartModes.h"
#include "Terminals.h"
#include "TextQt.h"
#include "TrayIcon.h"

#include <QAction>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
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
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>


#include <algorithm>
#include <filesystem>
#include <limits>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::mainwin;
using orv::chars::trim;
using orv::itdate::FormatDateTime;
using orv::services::appServices;
using orv::services::TService;

namespace {

// The select-all item's caption: it undoes a selection while there is one. Its Alt letter is not
// the "e" of "&Elimina" in the same menus, which would only move between the two items.
QString selectAllCaption(const TBXVLStringGrid& grid)
{
    return grid.GetSelectedCount() > 0 ? QStringLiteral("Dese&leziona tutto") : QStringLiteral("Se&leziona tutto");
}

// The ".eml" files the viewer takes: larger ones are not messages a user reads.
constexpr std::uintmax_t MaxEmlBytes = 256u * 1024u * 1024u;

// The grid's eight columns: identifiers 0..7, design widths.
// The folder tree's width when the user has not stored one.
constexpr int DesignTreeWidth = 220;

constexpr int ListColWidths[8] = {12, 17, 12, 105, 173, 150, 154, 105};

} // namespace

TFrmMain::TFrmMain(std::vector<std::string> args, QWidget* parent)
    : TFrmGeneric(parent), m_args(std::move(args)), m_srv(std::make_unique<TSrvConnection>())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(orv::text::fromWin1252(orv::app::applicationTitle()));
    setWindowIcon(OrvantoIcon());
    resize(900, 600);

    // The screen's scale.
    InitScreenScale();
    // Links in the editor keep the user in it (see SetMailtoRewriting).
    SetMailtoRewriting(IsWindows10OrLater());
    buildMenus();
    buildBody();
    buildMessageMenus();
    buildFolderMenus();
    buildRefreshMsgBar();
    buildViewCommands();
    buildComposeCommands();
    buildFaxSmsCommands();
    buildMsgCommands();
    SetMainToolBarIcons(ToolBar1);
    wireMsgList();
    wireProcessedFlag();
    writeTitleRow();
    // Nothing can be used until a login succeeds.
    EnableCommands(false);
    applyStates(orv::mainwin::MsgListCommandStates(true, false));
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
    if (!cols.empty())
        grListMsg->SetColsLayout(cols.substr(0, 255));
    m_srv->setPushHandler(this);
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    FormDestroy();
}

void TFrmMain::buildMenus()
{
    const auto action = [this](QMenu* menu, const char* name, const QString& text, void (TFrmMain::*slot)()) {
        auto* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    mnFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    // The commands on messages that later parts carry out exist from the start, so that the list
    // can set their states.
    const auto item = [this](QMenu* menu, const char* name, const QString& text) -> QAction* {
        auto* a = new TCommandAction(text, menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        a->Placed();
        return a;
    };
    mnvcFileOpen = action(mnFile, "mnvcFileOpen", QStringLiteral("&Apri"), &TFrmMain::grListMsgRowSelection);
    mnvcFileSaveAs = item(mnFile, "mnvcFileSaveAs", QStringLiteral("Sal&va con nome"));
    mnvcFileStampa = item(mnFile, "mnvcFileStampa", QStringLiteral("&Stampa"));
    mnFile->addSeparator();
    mnvcFileImportEMail = action(mnFile, "mnvcFileImportEMail", QStringLiteral("&Importa e-mail"),
                                 &TFrmMain::mnvcFileImportEMailClick);
    mnvcFileImportFax =
        action(mnFile, "mnvcFileImportFax", QStringLiteral("Importa fax"), &TFrmMain::mnvcFileImportFaxClick);
    mnvcFileExportEMail = action(mnFile, "mnvcFileExportEMail", QStringLiteral("Esp&orta e-mail come files *.eml"),
                                 &TFrmMain::mnvcFileExportEMailClick);
    mnvcFileExportFax = action(mnFile, "mnvcFileExportFax", QStringLiteral("Esporta fax come files *.tiff"),
                               &TFrmMain::mnvcFileExportFaxClick);
    mnvcFileExportSMS = action(mnFile, "mnvcFileExportSMS", QStringLiteral("Esporta SMS come files *.txt"),
                               &TFrmMain::mnvcFileExportSMSClick);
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
    mnvcViewZoom->setObjectName(QStringLiteral("mnvcViewZoom"));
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
    item(mnMsg, "mnvcMsgStampaRappFax", QStringLiteral("Sta&mpa rapporto fax"));
    item(mnMsg, "mnvcMsgSetFaxSender", QStringLiteral("Rinomina mittente fax"));
    item(mnMsg, "mnvcMsgSetFaxSubject", QStringLiteral("Imposta descrizione/oggetto fax"));
    item(mnMsg, "mnvcMsgRispondiSMS", QStringLiteral("Rispondi a SMS"));
    item(mnMsg, "mnvcMsgReinviaSMSAuto", QStringLiteral("Reinvia SMS"));
    item(mnMsg, "mnvcMsgReinviaSMS", QStringLiteral("Reinvia SMS al numero"));
    item(mnMsg, "mnvcMsgInoltraSMS", QStringLiteral("Inoltra SMS al numero"));
    item(mnMsg, "mnvcMsgInoltraSMSByEMail", QStringLiteral("Inoltra SMS per e-mail"));
    item(mnMsg, "mnvcMsgSetSMSSender", QStringLiteral("Rinomina mittente SMS"));
    mnMsg->addSeparator();
    item(mnMsg, "mnvcMsgScanVirus", QStringLiteral("S&cansione e-mail con anti-virus"));
    mnvcMsgSpostaIn = action(mnMsg, "mnvcMsgSpostaIn", QStringLiteral("&Sposta nella cartella"),
                             &TFrmMain::mnvcMsgSpostaInClick);
    mnvcMsgCopiaIn =
        action(mnMsg, "mnvcMsgCopiaIn", QStringLiteral("C&opia nella cartella"), &TFrmMain::mnvcMsgCopiaInClick);
    mnvcMsgInstradaSposta = action(mnMsg, "mnvcMsgInstradaSposta", QStringLiteral("Instrada (sposta)"),
                                   &TFrmMain::mnvcMsgInstradaSpostaClick);
    mnvcMsgInstradaCopia = action(mnMsg, "mnvcMsgInstradaCopia", QStringLiteral("Instrada in copia"),
                                  &TFrmMain::mnvcMsgInstradaCopiaClick);
    item(mnMsg, "mnvcMsgAddToRubrica", QStringLiteral("Aggiungi mittente in Rubrica"));
    item(mnMsg, "mnvcMsgAddInstrada", QStringLiteral("Aggiungi regola di instradamento"));
    item(mnMsg, "mnvcMsgSetVirtualFolders", QStringLiteral("Assegna cartelle virtuali"));
    mnvcMsgGoToRealMsg = item(mnMsg, "mnvcMsgGoToRealMsg", QStringLiteral("Vai al messaggio nella sua cartella"));
    mnvcMsgSetLumaqPra = item(mnMsg, "mnvcMsgSetLumaqPra", QStringLiteral("Collega a Lumaq"));
    mnMsg->addSeparator();
    mnvcMsgSelectAll =
        action(mnMsg, "mnvcMsgSelectAll", QStringLiteral("Se&leziona tutto"), &TFrmMain::mnvcMsgSelectAllClick);
    mnvcMsgElimina = item(mnMsg, "mnvcMsgElimina", QStringLiteral("&Elimina"));
    connect(mnvcMsgElimina, &QAction::triggered, this, orv::ui::guarded([this] { mnvcMsgEliminaClick(); }));
    connect(mnMsg, &QMenu::aboutToShow, this, orv::ui::guarded([this] {
        mnMsgClick();
        mnvcMsgSelectAll->setText(selectAllCaption(*grListMsg));
    }));

    mnTools = menuBar()->addMenu(QStringLiteral("&Strumenti"));
    mnTools->setObjectName(QStringLiteral("mnTools"));
    mnvcToolsSearchMsg =
        action(mnTools, "mnvcToolsSearchMsg", QStringLiteral("Cerca &messaggi"), &TFrmMain::mnvcToolsSearchMsgClick);
    mnvcToolsRubriche =
        action(mnTools, "mnvcToolsRubriche", QStringLiteral("&Rubrica"), &TFrmMain::mnvcToolsRubricheClick);
    mnvcToolsCovers =
        action(mnTools, "mnvcToolsCovers", QStringLiteral("&Copertine fax"), &TFrmMain::mnvcToolsCoversClick);
    mnTools->addSeparator();
    mnvcToolsDeleteMsgBatch = mnTools->addAction(QStringLiteral("Cancella msg batch"));
    mnvcToolsDeleteMsgBatch->setObjectName(QStringLiteral("mnvcToolsDeleteMsgBatch"));
    mnvcToolsSetMsgFromEx = mnTools->addAction(QStringLiteral("Ricalcola campo mittente"));
    mnvcToolsSetMsgFromEx->setObjectName(QStringLiteral("mnvcToolsSetMsgFromEx"));
    mnvcToolsSMSSrvRestart = action(mnTools, "mnvcToolsSMSSrvRestart", QStringLiteral("Riavvia server SMS"),
                                    &TFrmMain::mnvcToolsSMSSrvRestartClick);
    mnvcToolsCompactDB = action(mnTools, "mnvcToolsCompactDB", QStringLiteral("Comp&attazione archivi"),
                                &TFrmMain::mnvcToolsCompactDBClick);
    mnvcToolsBackupDB =
        action(mnTools, "mnvcToolsBackupDB", QStringLiteral("Copia arc&hivi"), &TFrmMain::mnvcToolsBackupDBClick);
    mnvcToolsSetLumaqIDLQ = action(mnTools, "mnvcToolsSetLumaqIDLQ", QStringLiteral("Aggiorna collegamenti pratiche LQ"),
                                   &TFrmMain::mnvcToolsSetLumaqIDLQClick);
    mnvcToolsRegenEMailSentAddr =
        action(mnTools, "mnvcToolsRegenEMailSentAddr", QStringLiteral("Rigenera elenco indirizzi email inviate"),
               &TFrmMain::mnvcToolsRegenEMailSentAddrClick);
    mnvcToolsImportDB = action(mnTools, "mnvcToolsImportDB", QStringLiteral("Importa archivi"),
                               &TFrmMain::mnvcToolsImportDBClick);
    mnvcToolsImportDB->setVisible(false);
    connect(mnTools, &QMenu::aboutToShow, this, orv::ui::guarded([this] { mnToolsClick(); }));
    mnvcToolsOVKill = action(mnTools, "mnvcToolsOVKill", QStringLiteral("Ria&vvia il server di Orvanto"),
                             &TFrmMain::mnvcToolsOVKillClick);
    mnTools->addSeparator();
    mnvcToolsOptions =
        action(mnTools, "mnvcToolsOptions", QStringLiteral("&Opzioni"), &TFrmMain::mnvcToolsOptionsClick);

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
    connect(btMsgElimina, &QAction::triggered, this, orv::ui::guarded([this] { mnvcMsgEliminaClick(); }));
    btMsgSetLumaqPra = button("btMsgSetLumaqPra", QStringLiteral("Collega a Lumaq"));
    button("btViewZoomIn", QStringLiteral("Aumenta zoom"));
    button("btViewZoomOut", QStringLiteral("Diminuisci zoom"));
    button("btViewRotate180", QStringLiteral("Capovolgi pagina"));
    buildSendReceive();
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
    TimerTrayIcon->setInterval(1000);
    connect(TimerTrayIcon, &QTimer::timeout, this, orv::ui::guarded([this] { TimerTrayIconTimer(); }));
}

void TFrmMain::buildBody()
{
    pnMain = new QSplitter(Qt::Horizontal, this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    pnMain->setChildrenCollapsible(false);
    setCentralWidget(pnMain);

    pnTree = new QWidget(pnMain);
    pnTree->setObjectName(QStringLiteral("pnTree"));
    auto* treeLayout = new QVBoxLayout(pnTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeCartelle = new QTreeWidget(pnTree);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    treeCartelle->setAccessibleName(QStringLiteral("Cartelle"));
    treeLayout->addWidget(treeCartelle);
    connect(treeCartelle, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                orv::ui::runGuarded([&] {
                    treeCartelleChange(current);
                    return true;
                });
            });
    connect(treeCartelle, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        orv::ui::runGuarded([&] {
            if (item->childCount() == 0 && SharedMySQLClient())
                FillFolderTree(SharedMySQLClient(), treeCartelle, item, TFolderTreeFill{});
            return true;
        });
    });

    SplitterUpDown = new QSplitter(Qt::Vertical, pnMain);
    SplitterUpDown->setObjectName(QStringLiteral("SplitterUpDown"));
    SplitterUpDown->setChildrenCollapsible(false);

    pnUp = new QWidget(SplitterUpDown);
    pnUp->setObjectName(QStringLiteral("pnUp"));
    auto* upLayout = new QVBoxLayout(pnUp);
    upLayout->setContentsMargins(0, 0, 0, 0);
    grListMsg = new TBXVLStringGrid(pnUp);
    grListMsg->setObjectName(QStringLiteral("grListMsg"));
    grListMsg->setAccessibleName(QStringLiteral("Messaggi"));
    grListMsg->SetColCount(8);
    grListMsg->ColIDs.clear();
    for (int c = 0; c < 8; ++c) {
        grListMsg->ColIDs.push_back(c);
        grListMsg->SetColWidths(c, ListColWidths[c]);
    }
    grListMsg->SetColMoving(true);
    // "Oggetto" takes the width a larger window gives; a narrow one takes room from every column.
    grListMsg->SetFillColumn(MsgListCol::Subject);
    grListMsg->KeepColumnsVisible();
    upLayout->addWidget(grListMsg);

    pnDown = new QWidget(SplitterUpDown);
    pnDown->setObjectName(QStringLiteral("pnDown"));
    auto* downLayout = new QVBoxLayout(pnDown);
    downLayout->setContentsMargins(0, 0, 0, 0);
    pnHeader = new QWidget(pnDown);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
    // The fields keep their height: a low preview pane shrinks the body, never them.
    pnHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* header = new QGridLayout(pnHeader);
    const auto headerRow = [this, header](int row, QLabel*& label, QLineEdit*& field, const QString& caption,
                                          const char* labelName, const char* fieldName) {
        label = new QLabel(caption, pnHeader);
        label->setObjectName(QString::fromLatin1(labelName));
        field = new QLineEdit(pnHeader);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setReadOnly(true);
        label->setBuddy(field);
        header->addWidget(label, row, 0);
        header->addWidget(field, row, 1);
    };
    headerRow(0, lbHeaderFrom, edHeaderFrom, QStringLiteral("Da:"), "lbHeaderFrom", "edHeaderFrom");
    headerRow(1, lbHeaderTo, edHeaderTo, QStringLiteral("A:"), "lbHeaderTo", "edHeaderTo");
    headerRow(2, lbHeaderSubject, edHeaderSubject, QStringLiteral("Oggetto:"), "lbHeaderSubject",
              "edHeaderSubject");
    headerRow(3, lbHeaderLumaqPra, edHeaderLumaqPra, QStringLiteral("Pratica LQ:"), "lbHeaderLumaqPra",
              "edHeaderLumaqPra");
    header->setColumnStretch(1, 1);
    downLayout->addWidget(pnHeader);
    buildPreview(pnDown);

    pnMain->setStretchFactor(0, 0);
    pnMain->setStretchFactor(1, 1);
    // Once the user moved a splitter, the panels keep what the user gave them.
    for (QSplitter* splitter : {pnMain, SplitterUpDown})
        connect(splitter, &QSplitter::splitterMoved, this, [this] { m_panelSizes.reset(); });
    pnMain->setSizes({DesignTreeWidth, 680});
    SplitterUpDown->setSizes({330, 270});

    StatusText = new QLabel(statusBar());
    StatusText->setObjectName(QStringLiteral("StatusText"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusText, 1);

    setTabOrder(treeCartelle, grListMsg);
    // The header is read row by row: each line's status field at its right follows its field.
    setTabOrder(grListMsg, edHeaderFrom);
    setTabOrder(edHeaderFrom, edHeaderFaxJobStatus);
    setTabOrder(edHeaderFaxJobStatus, edHeaderTo);
    setTabOrder(edHeaderTo, edHeaderFaxJobErrMsg);
    setTabOrder(edHeaderFaxJobErrMsg, edHeaderSubject);
    setTabOrder(edHeaderSubject, edHeaderFaxJobTTS);
    setTabOrder(edHeaderFaxJobTTS, edHeaderLumaqPra);
    setTabOrder(edHeaderLumaqPra, edHeaderFailed);
    setTabOrder(edHeaderFailed, lvAttach);
    setTabOrder(lvAttach, ListBoxFaxPages);
    setTabOrder(ListBoxFaxPages, lvFaxAttach);
    setTabOrder(lvFaxAttach, btRemoteContent);
    setTabOrder(btRemoteContent, DHTMLEdit1);
    setTabOrder(DHTMLEdit1, ScrollBoxFax);
}

// --- Message list --------------------------------------------------------------------------------

void TFrmMain::buildMessageMenus()
{
    PopupMenuListMsg = new QMenu(this);
    PopupMenuListMsg->setObjectName(QStringLiteral("PopupMenuListMsg"));
    const auto twin = [this](QMenu* menu, const char* mainName, const char* twinName, const QString& text) {
        auto* main = findChild<QAction*>(QString::fromLatin1(mainName));
        // The twin does what its main item does, once that has a handler.
        auto* a = new TCommandAction(text.isEmpty() && main ? main->text() : text, menu, main);
        a->setObjectName(QString::fromLatin1(twinName));
        menu->addAction(a);
        a->Placed();
        return a;
    };
    popmnListMsgApri = twin(PopupMenuListMsg, "mnvcFileOpen", "popmnListMsgApri", QStringLiteral("Apri"));
    twin(PopupMenuListMsg, "mnvcFileStampa", "popmnListMsgStampa", QStringLiteral("Stampa"));
    PopupMenuListMsg->addSeparator();
    for (const orv::mainwin::TTwinItem& t : orv::mainwin::MsgListTwinItems()) {
        const std::string_view name = t.Main;
        if (name == "mnvcFileOpen" || name == "mnvcFileStampa" || name == "mnvcMsgReinviaFaxAutoByTTS" ||
            name == "mnvcMsgElimina")
            continue;
        if (name == "mnvcMsgReinviaFaxAuto") {
            QMenu* sub = PopupMenuListMsg->addMenu(QStringLiteral("Reinvia &fax"));
            sub->menuAction()->setObjectName(QString::fromLatin1(t.Twin));
            twin(sub, "mnvcMsgReinviaFaxAutoNow", "popmnListMsgReinviaFaxAutoNow", {});
            twin(sub, "mnvcMsgReinviaFaxAutoByTTS", "popmnListMsgReinviaFaxAutoByTTS", {});
            twin(sub, "mnvcMsgReinviaFaxAutoByTTS2", "popmnListMsgReinviaFaxAutoByTTS2", {});
            continue;
        }
        twin(PopupMenuListMsg, t.Main, t.Twin, {});
    }
    PopupMenuListMsg->addSeparator();
    popmnListMsgSelectAll = PopupMenuListMsg->addAction(QStringLiteral("Se&leziona tutto"));
    popmnListMsgSelectAll->setObjectName(QStringLiteral("popmnListMsgSelectAll"));
    connect(popmnListMsgSelectAll, &QAction::triggered, this, orv::ui::guarded([this] { mnvcMsgSelectAllClick(); }));
    twin(PopupMenuListMsg, "mnvcMsgElimina", "popmnListMsgElimina", {});
    connect(PopupMenuListMsg, &QMenu::aboutToShow, this, orv::ui::guarded([this] { PopupMenuListMsgPopup(); }));
}

void TFrmMain::wireMsgList()
{
    InitImageListMsgTipo(ImageListMsgTipo);
    InitImageListgrListMsg(ImageListgrListMsg);
    grListMsg->OnLoadPage = [this](TBXVLStringGrid*, int first, int last) {
        orv::ui::runGuarded([&] {
            grListMsgLoadPage(first, last);
            return true;
        });
    };
    grListMsg->OnDrawCell = [this](TBXVLStringGrid* grid, int col, int row, QPainter& canvas, const QRect& rect,
                                   bool selected) {
        orv::ui::runGuarded([&] {
            if (TMySQLClient* conn = SharedMySQLClient(); conn && rowRead(row))
                DrawMsgListCell(conn, grid, col, row, ImageListMsgTipo, ImageListgrListMsg, m_listKind, m_msgList,
                                canvas, rect, selected);
            return true;
        });
    };
    grListMsg->OnCellDrawn = [this](TBXVLStringGrid* grid, int col, int row, bool selected) {
        return SharedMySQLClient() && rowRead(row) && MsgListCellDrawn(grid, col, row, m_listKind, m_msgList, selected);
    };
    grListMsg->OnCellBold = [this](TBXVLStringGrid* grid, int col, int row) {
        return MsgListCellBold(grid, col, row, m_listKind, m_msgList);
    };
    grListMsg->OnRowChange = [this](TBXVLStringGrid*, int row) {
        orv::ui::runGuarded([&] {
            grListMsgSelectCell(row);
            return true;
        });
    };
    grListMsg->OnTitleClick = [this](TBXVLStringGrid*, int col) {
        orv::ui::runGuarded([&] {
            grListMsgTitleClick(col);
            return true;
        });
    };
    grListMsg->OnRowSelection = [this](TBXVLStringGrid*) {
        orv::ui::runGuarded([&] {
            grListMsgRowSelection();
            return true;
        });
    };
    grListMsg->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(grListMsg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuListMsg->popup(grListMsg->viewport()->mapToGlobal(at));
    });
    // One filter on the application sees the list's mouse and the Backspace key, whose state Qt
    // does not report on demand (held while a row is selected, it skips decoding the source).
    qApp->installEventFilter(this);
}

void TFrmMain::applyStates(const std::vector<orv::mainwin::TItemState>& states)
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

const TDataNode* TFrmMain::selectedNode() const
{
    return NodeData(treeCartelle->currentItem());
}

const TDataNode* TFrmMain::nodeShowing(int folderID) const
{
    if (const TDataNode* node = selectedNode(); node && node->Tipo != NodeKindCase && node->ID == folderID)
        return node;
    for (QTreeWidgetItemIterator it(treeCartelle); *it; ++it)
        if (const TDataNode* node = NodeData(*it); node && node->Tipo != NodeKindCase && node->ID == folderID)
            return node;
    return nullptr;
}

bool TFrmMain::computeListRights() const
{
    return m_listKind == NodeKindCase && CurrUserHasPermRows;
}

void TFrmMain::LoadMsgList(int FolderID, int MsgID)
{
    const TListWork work(*this);
    HourglassCursor hourglass;
    TMySQLClient* conn = SharedMySQLClient();
    const TDataNode* selected = selectedNode();
    char kind = ' ';
    if (FolderID > 0 && conn) {
        std::int32_t parent = 0;
        kind = GetFolderKind(conn, FolderID, parent);
    } else if (selected) {
        kind = static_cast<char>(selected->Tipo);
        FolderID = selected->ID;
    }
    std::optional<orv::mainwin::TListSelection> query;
    if (conn && (FolderID > 0 || selected)) {
        orv::mainwin::TListRights rights;
        rights.InForce = CurrUserHasPermRows && kind != NodeKindCase;
        if (rights.InForce)
            if (const TDataNode* node = nodeShowing(FolderID); node && node->Permessi)
                rights.Record = &*node->Permessi;
        const AnsiString archive = kind == NodeKindCase && selected ? selected->Testo1 : AnsiString();
        const AnsiString caseID = kind == NodeKindCase && selected ? selected->Testo2 : AnsiString();
        query = orv::mainwin::MsgListSelection(kind, FolderID, archive, caseID, rights);
        if (!query && FolderID > 0 && MsgID > 0)
            AppMessageBox("Permessi insufficienti per accedere alla cartella contenente il messaggio richiesto",
                          MsgBoxFlags::Error, this);
    }
    m_listKind = kind;
    m_listFolder = FolderID;
    m_msgList.clear();
    m_read = TListRead{{}, {}, 0, false, true, m_read.Generation + 1};
    int selectRow = 1;
    const auto rowOf = [&](int msgID) {
        for (std::size_t i = 0; i < m_read.Count; ++i)
            if (m_msgList[i].ID == msgID)
                return static_cast<int>(i) + 1;
        return 0;
    };
    if (query && orv::mainwin::MsgListReadsInChunks(kind, m_order)) {
        // The first screen comes before the rest of a long folder. Counting a long folder costs
        // the server as much as reading its IDs, so the count comes from the event loop once the
        // first page is painted, and sizes the list then. A folder that fits in the first chunk
        // needs no count.
        m_read.Selection = *query;
        m_read.Active = true;
        if (readChunk(std::max(1, MsgListFirstChunk)))
            m_read.Counted = false;
        if (MsgID > 0) {
            selectRow = rowOf(MsgID);
            if (selectRow == 0 && m_read.Active) {
                readChunk(std::numeric_limits<std::int32_t>::max());
                selectRow = rowOf(MsgID);
            }
        }
        if (!m_read.Active) {
            m_msgList.resize(m_read.Count);
            m_read.Counted = true;   // everything is read: no count needed
        }
        selectRow = std::max(selectRow, 1);
    } else if (query) {
        m_msgList = orv::mainwin::readMsgListIDs(conn, orv::mainwin::MsgListIDQuery(*query), m_order);
        m_read.Count = m_msgList.size();
        if (MsgID > 0)
            if (const int row = rowOf(MsgID); row > 0)
                selectRow = row;
    }
    const int count = static_cast<int>(m_msgList.size());
    SetMsgListTitleImages(grListMsg, ImageListgrListMsg, m_listKind);
    {
        // The grid reports the new current row once; this routine previews it below.
        const orv::ScopedFlag building(m_buildingList);
        grListMsg->SetRecordCount(count, selectRow, true);
    }
    const bool empty = count == 0;
    applyStates(orv::mainwin::MsgListCommandStates(empty, m_lumaqActive));
    // The header's labels show while there is a message to preview; its fields are emptied with
    // an empty list.
    for (QLabel* l : {lbHeaderFrom, lbHeaderTo, lbHeaderSubject})
        l->setVisible(!empty);
    if (m_lumaqActive)
        lbHeaderLumaqPra->setVisible(!empty);
    if (!empty)
        for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject})
            e->setVisible(true);
    pnHeader->setEnabled(!empty);
    DHTMLEdit1->setEnabled(!empty);
    if (empty)
        clearPreview();
    if (empty) {
        for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject, edHeaderLumaqPra})
            e->clear();
        grListMsg->setContextMenuPolicy(Qt::PreventContextMenu);
    } else {
        grListMsg->setContextMenuPolicy(Qt::CustomContextMenu);
        ShowMsgPreview(grListMsg->Row());
    }
    if (m_read.Counted)
        UpdateListStatus(FolderID, count);
    else
        SetStatusText({});   // the folder's number is not known yet
    if (m_read.Active) {
        const unsigned generation = m_read.Generation;
        QTimer::singleShot(0, this, [this, generation] { readNextChunk(generation); });
    }
}

bool TFrmMain::readChunk(std::int64_t limit)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || !m_read.Active)
        return false;
    const std::int64_t got =
        orv::mainwin::readMsgListChunk(conn, m_read.Selection, m_read.Last, limit, m_msgList, m_read.Count);
    if (got < limit)
        m_read.Active = false;
    return m_read.Active;
}

void TFrmMain::countRead()
{
    m_read.Counted = true;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    const int total = orv::mainwin::countMsgList(conn, m_read.Selection);
    if (static_cast<std::size_t>(std::max(0, total)) > m_msgList.size()) {
        m_msgList.resize(static_cast<std::size_t>(total));
        const bool wasBuilding = std::exchange(m_buildingList, true);
        grListMsg->SetRecordCount(total, grListMsg->Row(), true);
        m_buildingList = wasBuilding;
    }
    UpdateListStatus(m_listFolder, static_cast<int>(m_msgList.size()));
}

void TFrmMain::finishRead()
{
    if (m_read.Active)
        return;
    m_read.Counted = true;
    if (m_read.Count == m_msgList.size() && grListMsg->RecordCount() == static_cast<int>(m_read.Count))
        return;
    // The folder changed while it was read: the list becomes what was read, messages filed
    // meanwhile included.
    m_msgList.resize(m_read.Count);
    const int current = grListMsg->Row();
    const bool wasBuilding = std::exchange(m_buildingList, true);
    grListMsg->SetRecordCount(static_cast<int>(m_read.Count), current, true);
    m_buildingList = wasBuilding;
    if (m_msgList.empty())
        applyStates(orv::mainwin::MsgListCommandStates(true, m_lumaqActive));
    UpdateListStatus(m_listFolder, static_cast<int>(m_msgList.size()));
}

void TFrmMain::readNextChunk(unsigned generation)
{
    if (generation != m_read.Generation || !m_read.Active)
        return;
    if (!m_read.Counted) {
        orv::ui::runGuarded([&] {
            countRead();
            return true;
        });
        QTimer::singleShot(0, this, [this, generation] { readNextChunk(generation); });
        return;
    }
    orv::ui::runGuarded([&] {
        const std::size_t before = m_read.Count;
        const bool more = readChunk(std::max(1, MsgListChunk));
        // Rows on screen that were drawn empty get their texts.
        const int top = grListMsg->TopRow();
        const int first = std::max<int>(top, static_cast<int>(before) + 1);
        const int last = std::min<int>(top + grListMsg->VisibleRowCount(), static_cast<int>(m_read.Count));
        if (first <= last) {
            grListMsgLoadPage(first, last);
            grListMsg->viewport()->update();
        }
        if (more)
            QTimer::singleShot(0, this, [this, generation] { readNextChunk(generation); });
        else
            finishRead();
        return true;
    });
}

void TFrmMain::completeRead()
{
    if (!m_read.Active)
        return;
    HourglassCursor hourglass;
    const std::size_t before = m_read.Count;
    readChunk(std::numeric_limits<std::int32_t>::max());
    const int top = grListMsg->TopRow();
    const int first = std::max<int>(top, static_cast<int>(before) + 1);
    const int last = std::min<int>(top + grListMsg->VisibleRowCount(), static_cast<int>(m_read.Count));
    if (first <= last)
        grListMsgLoadPage(first, last);
    finishRead();
    grListMsg->viewport()->update();
}

void TFrmMain::RefreshMsgList(bool KeepCurrent)
{
    const TDataNode* node = selectedNode();
    if (!node)
        return;
    int folder = 0;
    int msg = -1;
    if (!KeepCurrent || !GetCurrentMsg(folder, msg))
        msg = -1;
    LoadMsgList(node->ID, msg);
}

bool TFrmMain::GetCurrentMsg(int& FolderID, int& MsgID)
{
    const TDataNode* node = selectedNode();
    int row = grListMsg->Row();
    if (node && !rowRead(row) && m_read.Active) {
        completeRead();
        row = grListMsg->Row();
    }
    if (m_msgList.empty() || row < 1 || static_cast<std::size_t>(row) > m_msgList.size() || !node)
        return false;
    FolderID = node->ID;
    MsgID = m_msgList[static_cast<std::size_t>(row - 1)].ID;
    return true;
}

void TFrmMain::UpdateListStatus(int FolderID, int Count)
{
    int pending = 0;
    if (Count > 0 && m_listKind != FolderKindAccount && FolderID > 0)
        if (TMySQLClient* conn = SharedMySQLClient())
            pending = orv::mainwin::countMsgListPending(conn, FolderID);
    SetStatusText(orv::text::fromWin1252(orv::mainwin::MsgListStatusText(m_listKind, Count, pending)));
}

void TFrmMain::grListMsgLoadPage(int IndIni, int IndFin)
{
    // Rows whose ID has not come yet stay empty until their chunk does.
    IndFin = std::min<int>(IndFin, static_cast<int>(m_read.Count));
    if (IndIni > IndFin)
        return;
    if (TMySQLClient* conn = SharedMySQLClient())
        LoadMsgListPage(conn, IndIni, IndFin, m_order, m_listKind == NodeKindCase, computeListRights(), grListMsg,
                        m_msgList);
}

void TFrmMain::grListMsgSelectCell(int Row)
{
    if (m_buildingList)
        return;
    if (m_listWork > 0) {
        m_previewPending = true;
        return;
    }
    if (!rowRead(Row))
        completeRead();
    ShowMsgPreview(Row);
}

void TFrmMain::grListMsgTitleClick(int ACol)
{
    int folder = 0;
    int msg = 0;
    if (!GetCurrentMsg(folder, msg))
        return;
    if (SetMsgListOrder(grListMsg, ACol, m_order, m_sortCode))
        LoadMsgList(m_listKind == NodeKindCase ? 0 : folder, msg);
}

void TFrmMain::grListMsgRowSelection()
{
    m_dragArmed = false;
    m_rowJustSelected = true;
    int folder = 0;
    int msgID = 0;
    if (!GetCurrentMsg(folder, msgID))
        return;
    const TArIDMsgEle& ele = m_msgList[static_cast<std::size_t>(grListMsg->Row() - 1)];
    if (ele.ReadDenied)
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    auto& services = appServices();
    TBFSMsg msg;
    std::int32_t msgFolder = folder;
    {
        HourglassCursor hourglass;
        LeggiBFSMsg(conn, msgID, msg, msgFolder);
    }
    // Gone meanwhile: its row shows so at the next paint.
    if (msg.ID == 0)
        return;
    const char kind = msg.MsgTipo.empty() ? '\0' : msg.MsgTipo[0];
    switch (kind) {
    case 'B':
    case 'P':
    case 'S': {
        if (!services.Editor)
            return;
        services.Editor->OpenModeless(StoredMsgEditorRequest(std::move(msg), msgID, msgFolder), this);
        break;
    }
    case 'F':
        if (services.FaxViewer)
            services.FaxViewer->ShowFaxViewer(msg, 1.0, GetCurrentFaxPage(), this);
        break;
    case 'U':
        if (services.SmsDraftEditor && services.SmsDraftEditor->EditSMSDraft(msgID, this))
            LoadMsgList(folder, msgID);
        break;
    default: break;
    }
}

void TFrmMain::PopupMenuListMsgPopup()
{
    if (MsgListHooks.PrepareNuovo)
        MsgListHooks.PrepareNuovo();
    for (const orv::mainwin::TTwinItem& t : orv::mainwin::MsgListTwinItems()) {
        auto* main = findChild<QAction*>(QString::fromLatin1(t.Main));
        auto* twin = PopupMenuListMsg->findChild<QAction*>(QString::fromLatin1(t.Twin));
        if (!twin) {
            // A submenu's action belongs to the main window, not to the pop-up menu.
            for (QAction* a : PopupMenuListMsg->actions())
                if (a->objectName() == QString::fromLatin1(t.Twin))
                    twin = a;
        }
        if (!main || !twin)
            continue;
        if (t.CopyVisible)
            twin->setVisible(main->isVisible());
        if (t.CopyEnabled && (!t.CopyVisible || main->isVisible()))
            twin->setEnabled(main->isEnabled());
    }
    const int selected = grListMsg->GetSelectedCount();
    popmnListMsgSelectAll->setText(selectAllCaption(*grListMsg));
    popmnListMsgSelectAll->setEnabled(selected >= 0);
}

void TFrmMain::mnvcMsgSelectAllClick()
{
    completeRead();
    grListMsg->ToggleSelectAll();
}

QMimeData* TFrmMain::MsgListDragData()
{
    TVLArrayInteger rows = grListMsg->GetSelectedRows();
    if (rows.empty())
        rows.push_back(grListMsg->Row());
    if (m_read.Active && std::any_of(rows.begin(), rows.end(), [this](int row) { return !rowRead(row); }))
        completeRead();
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(orv::mainwin::MsgIDsMimeType),
                  QByteArray::fromStdString(orv::mainwin::EncodeDragIDs(RowsToMsgIDs(m_msgList, rows))));
    return data;
}

void TFrmMain::startListDrag()
{
    m_dragArmed = false;
    listDragTakesCurrentRow();
    // The list is the drag's source: the folder tree takes drops from it alone.
    auto* drag = new QDrag(grListMsg);
    drag->setObjectName(QStringLiteral("MsgListDrag"));
    drag->setMimeData(MsgListDragData());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    drag->deleteLater();
    grListMsgEndDrag();
}

void TFrmMain::grListMsgMouseDown(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    orv::mainwin::TListPress press;
    press.Empty = m_msgList.empty();
    press.Ctrl = event->modifiers() & Qt::ControlModifier;
    press.LeftButton = event->button() == Qt::LeftButton;
    const int modelRow = grListMsg->rowAt(at.y());
    press.Row = modelRow < 0 ? -1 : modelRow + 1;
    press.Col = grListMsg->columnAt(at.x());
    press.ColID = press.Col < 0 ? -1 : grListMsg->GetColID(press.Col);
    press.RecordCount = grListMsg->RecordCount();
    press.Visible = press.Row >= grListMsg->TopRow() && press.Row <= grListMsg->TopRow() + grListMsg->VisibleRowCount();
    if (press.Row >= 1 && static_cast<std::size_t>(press.Row) <= m_msgList.size())
        press.ReadDenied = m_msgList[static_cast<std::size_t>(press.Row - 1)].ReadDenied;
    press.RowJustSelected = m_rowJustSelected;
    press.NodeKind = m_listKind;
    const orv::mainwin::TListPressAction action = orv::mainwin::MsgListPress(press);
    if (!press.Empty && !press.Ctrl && !press.ReadDenied)
        m_rowJustSelected = false;
    m_dragArmed = action.StartDrag;
    m_dragFrom = at;
    if (action.ToggleProcessed && MsgListHooks.ToggleMsgProcessed && MsgListHooks.ToggleMsgProcessed(press.Row))
        UpdateListStatus(m_listFolder, grListMsg->RecordCount());
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress)
            m_backspaceHeld = true;
        else if (!key->isAutoRepeat())
            m_backspaceHeld = false;
    } else if (type == QEvent::ApplicationDeactivate) {
        m_backspaceHeld = false;
    }
    if (grListMsg && watched == grListMsg && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (orv::ui::runGuarded([&] { return grListMsgKeyDown(key->key(), key->modifiers()); }))
            return true;
    }
    if (treeCartelle && watched == treeCartelle && type == QEvent::KeyPress &&
        orv::ui::runGuarded([&] { return treeCartelleKeyDown(static_cast<QKeyEvent*>(event)->key()); }))
        return true;
    if (ScrollBoxFax && watched == ScrollBoxFax && type == QEvent::KeyPress &&
        ScrollBoxFaxKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (Image1 && watched == Image1 && type == QEvent::MouseButtonPress)
        ScrollBoxFax->setFocus();
    if (ListBoxFaxPages && watched == ListBoxFaxPages->viewport() && type == QEvent::Resize) {
        orv::ui::runGuarded([&] {
            SplitterAttachMoved();
            return true;
        });
    }
    if (grListMsg && watched == grListMsg->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            orv::ui::runGuarded([&] {
                grListMsgMouseDown(static_cast<QMouseEvent*>(event));
                return true;
            });
        } else if (type == QEvent::MouseMove && m_dragArmed) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton)) {
                m_dragArmed = false;
            } else if ((move->position().toPoint() - m_dragFrom).manhattanLength() >=
                       QApplication::startDragDistance()) {
                startListDrag();
                return true;
            }
        } else if (type == QEvent::MouseButtonRelease) {
            m_dragArmed = false;
        }
    }
    return TFrmGeneric::eventFilter(watched, event);
}

// --- Commands and status ---------------------------------------------------------------------------

void TFrmMain::EnableCommands(bool loggedIn)
{
    const bool isAdmin = loggedIn && CurrUserIsAdmin;
    for (const TMainCommand& command : MainCommands())
        if (auto* a = findChild<QAction*>(QString::fromLatin1(command.Item)))
            SetCommandEnabled(a, CommandEnabled(command, loggedIn, isAdmin));
    ToolBar1->setEnabled(loggedIn);
}

void TFrmMain::SetStatusText(const QString& text)
{
    StatusText->setText(text);
    StatusText->repaint();
}

void TFrmMain::CloseChildWindows()
{
    // Nothing read under the rights of the user who leaves stays reachable: the send/receive
    // entries of their accounts, the message the preview holds, and every window opened meanwhile.
    clearSendReceive();
    forgetCurrentMsg();
    // The windows of the later subsystems close themselves through their providers; the modal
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
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->parentWidget() == this && !w->isModal())
            w->close();
}


void TFrmMain::writeTitleRow()
{
    static const char* titles[8] = {"", "", "", "Ricezione/Invio", "Da", "A", "Oggetto", "Creazione"};
    for (int id = 0; id < 8; ++id)
        grListMsg->SetCellID(id, 0, titles[id]);
    // The design widths are minimums: a title never shows cut, whatever the font and scale.
    const QFontMetrics metrics = grListMsg->horizontalHeader()->fontMetrics();
    // The dates too: an unread row shows them in bold, and a cut time is of no use.
    QFont bold = grListMsg->font();
    bold.setBold(true);
    const int dateWidth =
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("00-00-0000 00:00:00")) + 2 * metrics.averageCharWidth();
    for (int col = 0; col < grListMsg->ColCount(); ++col) {
        int needed = metrics.horizontalAdvance(grListMsg->Cells(col, 0)) + 2 * metrics.averageCharWidth();
        const int id = grListMsg->GetColID(col);
        if (id == MsgListCol::DTRxTx || id == MsgListCol::DTCreato)
            needed = std::max(needed, dateWidth);
        if (!grListMsg->Cells(col, 0).isEmpty() && grListMsg->ColWidths(col) < needed)
            grListMsg->SetColWidths(col, needed);
    }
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

void TFrmMain::mnvcFileLoginClick()
{
    LoginDialogOptions options;
    int account = 0;
    if (!ShowLoginDialog(this, options, account))
        return;
    // The case archives of this computer may have changed since the last login.
    RefreshArchiviList();
    if (const TDataNode* node = NodeData(treeCartelle->currentItem()); node && node->Tipo != 'P')
        ParametriLocali.IDCurrCartella = node->ID;
    CloseChildWindows();
    clearPreview();
    ResetServerNotices();
    EnableCommands(true);
    m_lumaqActive = ReadLumaqActive(SharedMySQLClient());
    showLumaqHeader();
    fillTree(ParametriLocali.IDCurrCartella);
}

void TFrmMain::mnvcToolsSearchMsgClick()
{
    if (auto* s = appServices().Search) {
        const TDataNode* node = NodeData(treeCartelle->currentItem());
        s->OpenSearch(node ? node->ID : -1, true, this);
    }
}

void TFrmMain::mnvcToolsCoversClick()
{
    TFrmFaxCovers covers(this, SharedMySQLClient());
    covers.exec();
}

void TFrmMain::mnvcToolsRubricheClick()
{
    if (auto* a = appServices().AddressBook)
        a->OpenAddressBook(this);
}

void TFrmMain::mnvcToolsOptionsClick()
{
    if (auto* o = appServices().Options)
        o->ShowOptionsDialog(this);
}

void TFrmMain::mnvcHelpAboutClick()
{
    TFrmDlAbout about(this);
    about.exec();
}

void TFrmMain::mnvcToolsOVKillClick()
{
    const AnsiString t = orv::app::applicationTitle();
    const AnsiString question =
        "ATTENZIONE: si sta per riavviare il server di " + t + ".\r\n" +
        "Accertarsi prima che nessun altro terminale stia usando " + t + ".\r\n" +
        "Inoltre dato che anche questa sessione di " + t + " sarà automaticamente terminata " +
        "è consigliato chiudere tutte le sue eventuali finestre aperte eccetto quella principale.\r\n" +
        "Attendere poi circa un minuto prima di eseguire nuovamente " + t + ".\r\n" + "Proseguire comunque?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    AnsiString text;
    bool ok = false;
    {
        HourglassCursor hourglass;
        ok = OVKill(text);
    }
    if (ok)
        close();
    else
        AppMessageBox(text + ":\r\nè necessario riavviare manualmente il server di " + t, MsgBoxFlags::Error, this);
}

// --- Tray --------------------------------------------------------------------------------------------

void TFrmMain::TimerTrayIconTimer()
{
    if (!m_tray) {
        m_tray = new TBXTrayIcon(OrvantoIcon(), this);
        m_tray->icon().setToolTip(orv::text::fromWin1252(orv::app::applicationTitle()));
        m_tray->icon().setContextMenu(popmnTray);
        connect(&m_tray->icon(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::DoubleClick)
                        orv::ui::runGuarded([this] { popmnTrayRestoreClick(); return true; });
                });
        connect(popmnTray, &QMenu::aboutToShow, this,
                [this] { popmnTrayRestore->setVisible(!ParametriLocali.ShowAppInTaskbar); });
    }
    if (m_tray->Add())
        TimerTrayIcon->stop();
}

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
            if (isMinimized())
                hide();
        });
}

// --- Start sequence ---------------------------------------------------------------------------------

void TFrmMain::showEvent(QShowEvent* event)
{
    TFrmGeneric::showEvent(event);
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

bool TFrmMain::offerOptions()
{
    auto* options = appServices().Options;
    return options && options->ShowOptionsDialog(this);
}

void TFrmMain::FormActivate()
{
    // The start request.
    m_start = ParseStartArguments(m_args);
    m_lumaqActive = false;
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

    if (!orv::services::hasService(ServiceForMode(m_start.StartMode))) {
        AppMessageBox(ServiceMissingText, MsgBoxFlags::Error, this);
        quitProgram();
        return;
    }
    // Nothing shown yet.
    ClearTreeNodes(treeCartelle, nullptr);
    for (QLabel* l : {lbHeaderFrom, lbHeaderTo, lbHeaderSubject, lbHeaderLumaqPra})
        l->setVisible(false);
    for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject, edHeaderLumaqPra}) {
        e->clear();
        e->setVisible(false);
    }
    // A server address.
    if (trim(ParametriLocali.DatabaseHost).empty()) {
        AppMessageBox("Nessun indirizzo TCP/IP del server trovato: è necessario digitarlo per poter proseguire.",
                      MsgBoxFlags::Warning, this);
        if (!offerOptions() || trim(ParametriLocali.DatabaseHost).empty()) {
            quitProgram();
            return;
        }
    }
    if (!connectServer() || !connectDatabase())
        return;
    // The versions.
    CheckDatabaseVersion(SharedMySQLClient());
    LeggiPartic(SharedMySQLClient());
    LeggiTerminalCode();
    if (ModeNeedsLogin(m_start.StartMode) && !login())
        return;
    runMode();
}

bool TFrmMain::connectServer()
{
    // The messaging server, offering the options after each failure.
    for (;;) {
        AnsiString error;
        if (SrvConnectMain(ParametriLocali.ConnectTimeoutMs, *m_srv, error))
            break;
        if (FatalErrorShown)
            return false;
        AppMessageBox(error, MsgBoxFlags::Error, this);
        if (!offerOptions()) {
            quitProgram();
            return false;
        }
    }
    if (ParametriLocali.SpeedAccess) {
        SkipConnectionCheck = true;
        grListMsg->ForcePaging = true;
        grListMsg->PageSize = 18;
    }
    WriteSpoolerSettings();
    return true;
}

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

bool TFrmMain::login()
{
    const bool linked = !m_start.iddb.empty() || !m_start.idlq.empty();
    bool already = false;
    if (linked && LoginFromRunningInstance(this, HandOffCaller::MainProgram))
        already = ReadLumaqActive(SharedMySQLClient());
    LoginDialogOptions options;
    options.alreadyLoggedIn = already;
    const TStartMode mode = m_start.StartMode;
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
    if (linked && !m_lumaqActive) {
        AppMessageBox("L'utente selezionato non ha attivato la connessione con Lumaq.", MsgBoxFlags::Error, this);
        quitProgram();
        return false;
    }
    return true;
}

bool TFrmMain::runMode()
{
    switch (m_start.StartMode) {
    case TStartMode::Normal: {
        auto* question = appServices().MailClientQuestion;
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

void TFrmMain::runViewEml()
{
    const fs::path file(m_start.EmlPath);
    const AnsiString shown = orv::text::toWin1252(QString::fromStdString(m_start.EmlPath));
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        AppMessageBox("Impossibile leggere il messaggio \"" + shown + "\": il file non esiste o non è leggibile.",
                      MsgBoxFlags::Error, this);
        return;
    }
    if (size > MaxEmlBytes) {
        AppMessageBox("Il messaggio \"" + shown + "\" è troppo grande per essere visualizzato (oltre 256 MB).",
                      MsgBoxFlags::Error, this);
        return;
    }
    orv::services::TMsgEditorRequest request;
    {
        SetStatusText(QStringLiteral("Caricamento messaggio in corso..."));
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
        if (!trim(text).empty()) {
            msg.Msg = text;
            TIdMessage idMsg;
            AnsiString tidyError;
            DecodeMailBody(idMsg, msg, tidyError);
            msg.MsgFrom = idMsg.From.Text();
            msg.MsgTo = idMsg.Recipients.EMailAddresses();
            msg.MsgCc = idMsg.CCList.EMailAddresses();
            msg.MsgSubject = idMsg.Subject;
            if (idMsg.Date != 0)
                msg.DTRxTx = FormatDateTime("dd-mm-yyyy hh:nn:ss", idMsg.Date);
            msg.ReadOnly = true;
        }
        SetStatusText({});
    }
    request.Opened = true;
    EditorClosed(appServices().Editor->ShowModal(request, this));
}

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
    EditorClosed(appServices().Editor->ShowModal(request, this));
}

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

void TFrmMain::showLumaqHeader()
{
    for (QAction* a : {mnvcMsgSetLumaqPra, btMsgSetLumaqPra, mnvcToolsSetLumaqIDLQ})
        a->setVisible(m_lumaqActive);
    lbHeaderLumaqPra->setVisible(m_lumaqActive);
    edHeaderLumaqPra->setVisible(m_lumaqActive);
}

void TFrmMain::fillTree(int selectID)
{
    refillTopLevel(selectID, false);
}

void TFrmMain::openNormalWindow()
{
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
        TLinkedMsg linked;
        if (FindLinkedMessage(SharedMySQLClient(), m_start.idlq, linked) &&
            CurrentUserMayRead(SharedMySQLClient(), linked.FolderID)) {
            fillTree(linked.FolderID);
            LoadMsgList(linked.FolderID, linked.ID);
        } else {
            AppMessageBox(LinkedMsgNotFoundText, MsgBoxFlags::Error, this);
            quitProgram();
            return;
        }
    }
    writeTitleRow();
    TimerTrayIcon->start();
    treeCartelle->setFocus();
    showMaximized();
    const int up = LocalIniFile().ReadInteger(TLocalIniFile::SectionParametri, "FormMain_pnUpHeight", 0);
    const int tree = LocalIniFile().ReadInteger(TLocalIniFile::SectionParametri, "FormMain_pnTreeWidth", 0);
    // Without a stored width the tree keeps its designed one: the first layouts, done before the
    // window is maximised, squeeze it to its minimum, and the list panel then takes all the growth.
    m_panelSizes = TPanelSizes{up, tree > 0 ? tree : DesignTreeWidth};
    applyPanelSizes();
}

void TFrmMain::applyPanelSizes()
{
    if (!m_panelSizes)
        return;
    // Sizes stored on another screen or scale leave each pane room for what it must show: the
    // list its titles and a few rows, the preview its header fields and a few lines of text.
    const int line = fontMetrics().lineSpacing();
    if (m_panelSizes->Up > 0) {
        const int total = SplitterUpDown->height() - SplitterUpDown->handleWidth();
        const int up = orv::ui::fitPaneSize(m_panelSizes->Up, total, 3 * line,
                                            pnHeader->sizeHint().height() + 3 * line);
        SplitterUpDown->setSizes({up, std::max(1, total - up)});
    }
    const int width = pnMain->width() - pnMain->handleWidth();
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
        if (isMaximized())
            m_panelSizes.reset();
    }
}

// --- End ---------------------------------------------------------------------------------------------

void TFrmMain::closeEvent(QCloseEvent* event)
{
    TFrmGeneric::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::exit(FatalErrorShown ? 1 : 0);
}

void TFrmMain::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    qApp->removeEventFilter(this);
    delete m_pipe;
    m_pipe = nullptr;
    TimerTrayIcon->stop();
    if (m_tray)
        m_tray->Remove();
    // The folder to come back to, only from the normal window.
    if (m_normalWindow) {
        QTreeWidgetItem* current = treeCartelle->currentItem();
        const TDataNode* node = NodeData(current);
        if (!current || treeCartelle->topLevelItemCount() == 0)
            ParametriLocali.IDCurrCartella = 0;
        else if (node && node->Tipo != 'P')
            ParametriLocali.IDCurrCartella = node->ID;
    }
    CloseChildWindows();
    DisconnectDatabase(SharedMySQLClientSlot());
    SrvDisconnectMain(*m_srv);
    treeCartelle->hide();
    ClearTreeNodes(treeCartelle, nullptr);
    // The settings; a copy that only showed a file leaves them alone.
    try {
        if (m_start.StartMode != TStartMode::ViewEml && m_activated) {
            DeleteTempFiles();
            if (!CurrUserID.empty()) {
                ParametriLocali.IDCurrUser = CurrUserID;
                ParametriLocali.NomeCurrUser = CurrUserName;
            }
            SalvaParametriLocali(m_normalWindow ? TCurrentFolder::Save : TCurrentFolder::Keep);
            LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "grListMsgCols", grListMsg->GetColsLayout());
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
        WriteErrorLog(e.what());
    }
    orv::mail::RemoveEditorTempHtmlFile();
}
