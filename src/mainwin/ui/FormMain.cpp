#include "FormMain.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "ErrorLog.h"
#include "FileHelpers.h"
#include "Folders.h"
#include "FolderTreeView.h"
#include "FormDlLogin.h"
#include "FormFaxCovers.h"
#include "FormTerminali.h"
#include "FormUtenti.h"
#include "HourglassCursor.h"
#include "IdMessage.h"
#include "InstancePipe.h"
#include "ItalianDates.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "MailClient.h"
#include "MainCaption.h"
#include "MainCommands.h"
#include "MySqlLayer.h"
#include "OrvantoIcon.h"
#include "Paths.h"
#include "Processes.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"
#include "SistemaOptions.h"
#include "StartModes.h"
#include "Terminals.h"
#include "TextQt.h"
#include "TrayIcon.h"

#include <QAction>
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
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace orv::mainwin;
using namespace orv::str;
using orv::itdate::FormatDateTime;
using orv::services::appServices;
using orv::services::TService;

namespace {

QString q(const AnsiString& text) { return orv::text::fromWin1252(text); }

// The ".eml" files the viewer takes: larger ones are not messages a user reads.
constexpr std::uintmax_t MaxEmlBytes = 256u * 1024u * 1024u;

// The grid's eight columns: identifiers 0..7, design widths.
constexpr int ListColWidths[8] = {12, 17, 12, 105, 173, 150, 154, 105};

// Creates "BX<random>.html" in the private temporary folder exclusively; empty when it cannot.
std::string makeTempHtmlFile()
{
    try {
        const fs::path folder = orv::paths::privateTempFolder();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path file =
                folder / ("BX" + std::to_string(QRandomGenerator::global()->bounded(2147483647)) + ".html");
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                return file.string();
            }
        }
    } catch (const EOrvanto&) {
        // No private folder: the preview then has no file to write to, nothing else depends on it.
    }
    return {};
}

} // namespace

TFrmMain::TFrmMain(std::vector<std::string> args, QWidget* parent)
    : TFrmGeneric(parent), m_args(std::move(args)), m_srv(std::make_unique<TSrvConnection>())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(q(orv::app::applicationTitle()));
    setWindowIcon(OrvantoIcon());
    resize(900, 600);

    // The screen's scale.
    InitScreenScale();
    buildMenus();
    buildBody();
    writeTitleRow();
    // Nothing can be used until a login succeeds.
    EnableCommands(false);
    // Items of tools that are not offered.
    mnvcToolsDeleteMsgBatch->setVisible(false);
    mnvcToolsSetMsgFromEx->setVisible(false);
    CaptionSet = false;
    // The preview's work file.
    m_tempHtmlFile = makeTempHtmlFile();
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
    mnvcFileLogin = action(mnFile, "mnvcFileLogin", QStringLiteral("&Login"), &TFrmMain::mnvcFileLoginClick);
    mnvcFileUtenti = action(mnFile, "mnvcFileUtenti", QStringLiteral("&Utenti"), &TFrmMain::mnvcFileUtentiClick);
    mnvcFileTerminali =
        action(mnFile, "mnvcFileTerminali", QStringLiteral("&Terminali"), &TFrmMain::mnvcFileTerminaliClick);
    mnFile->addSeparator();
    mnvcFileEsci = action(mnFile, "mnvcFileEsci", QStringLiteral("&Esci"), &TFrmMain::mnvcFileEsciClick);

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
    mnvcToolsOVKill = action(mnTools, "mnvcToolsOVKill", QStringLiteral("Ria&vvia il server di Orvanto"),
                             &TFrmMain::mnvcToolsOVKillClick);
    mnTools->addSeparator();
    mnvcToolsOptions =
        action(mnTools, "mnvcToolsOptions", QStringLiteral("&Opzioni"), &TFrmMain::mnvcToolsOptionsClick);

    ToolBar1 = addToolBar(QStringLiteral("Pulsanti"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->addAction(mnvcToolsSearchMsg);
    ToolBar1->addAction(mnvcToolsRubriche);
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
                    if (const TDataNode* node = NodeData(current))
                        LoadMsgList(node->ID, -1);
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
    upLayout->addWidget(grListMsg);

    pnDown = new QWidget(SplitterUpDown);
    pnDown->setObjectName(QStringLiteral("pnDown"));
    auto* downLayout = new QVBoxLayout(pnDown);
    downLayout->setContentsMargins(0, 0, 0, 0);
    pnHeader = new QWidget(pnDown);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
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
    downLayout->addStretch(1);

    pnMain->setStretchFactor(0, 0);
    pnMain->setStretchFactor(1, 1);
    pnMain->setSizes({220, 680});
    SplitterUpDown->setSizes({330, 270});

    StatusText = new QLabel(statusBar());
    StatusText->setObjectName(QStringLiteral("StatusText"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(StatusText, 1);

    setTabOrder(treeCartelle, grListMsg);
    setTabOrder(grListMsg, edHeaderFrom);
    setTabOrder(edHeaderFrom, edHeaderTo);
    setTabOrder(edHeaderTo, edHeaderSubject);
    setTabOrder(edHeaderSubject, edHeaderLumaqPra);
}

// --- Commands and status ---------------------------------------------------------------------------

void TFrmMain::EnableCommands(bool loggedIn)
{
    const bool isAdmin = loggedIn && CurrUserIsAdmin;
    for (const TMainCommand& command : MainCommands())
        if (auto* a = findChild<QAction*>(QString::fromLatin1(command.Item)))
            a->setEnabled(CommandEnabled(command, loggedIn, isAdmin));
    ToolBar1->setEnabled(loggedIn);
}

void TFrmMain::SetStatusText(const QString& text)
{
    StatusText->setText(text);
    StatusText->repaint();
}

void TFrmMain::CloseChildWindows()
{
    // The windows of the later subsystems close themselves through their providers; the modal
    // ones of this window are closed by their own event loops.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->parentWidget() == this && !w->isModal())
            w->close();
}

void TFrmMain::LoadMsgList(int folderID, int msgID)
{
    (void)folderID;
    (void)msgID;
    grListMsg->SetRecordCount(0, -1, false);
    writeTitleRow();
}

void TFrmMain::writeTitleRow()
{
    static const char* titles[8] = {"", "", "", "Ricezione/Invio", "Da", "A", "Oggetto", "Creazione"};
    for (int id = 0; id < 8; ++id)
        grListMsg->SetCellID(id, 0, titles[id]);
    // The design widths are minimums: a title never shows cut, whatever the font and scale.
    const QFontMetrics metrics = grListMsg->horizontalHeader()->fontMetrics();
    for (int col = 0; col < grListMsg->ColCount(); ++col) {
        const int needed = metrics.horizontalAdvance(grListMsg->Cells(col, 0)) + 2 * metrics.averageCharWidth();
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
    if (const TDataNode* node = NodeData(treeCartelle->currentItem()); node && node->Tipo != 'P')
        ParametriLocali.IDCurrCartella = node->ID;
    CloseChildWindows();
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

void TFrmMain::HandleServerPush(const TSrvMessage& message)
{
    // The reactions to the server's pushes come with the message list and the progress window.
    (void)message;
}

// --- Tray --------------------------------------------------------------------------------------------

void TFrmMain::TimerTrayIconTimer()
{
    if (!m_tray) {
        m_tray = new TBXTrayIcon(OrvantoIcon(), this);
        m_tray->icon().setToolTip(q(orv::app::applicationTitle()));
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
    case TStartMode::ViewEml: runViewEml(); break;
    case TStartMode::NewEMail: runNewEMail(); break;
    case TStartMode::NewFax:
    case TStartMode::NewSMS: runNewFaxOrSms(); break;
    case TStartMode::OpenLinked: runOpenLinked(); break;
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
    appServices().Editor->ShowModal(request, this);
}

void TFrmMain::runNewEMail()
{
    TMySQLClient* conn = SharedMySQLClient();
    orv::services::TMsgEditorRequest request;
    request.Msg = StartEMailRecord(m_start);
    const auto account = BXMySQLQuery(conn, "SELECT * FROM IndirizziEMail WHERE ID = " + sqlInt(m_accountID),
                                      KeepResult::Yes);
    if (!account || account->rowCount() != 1)
        return;
    const int folder = FieldAsInteger(account, "IDCartella");
    request.Msg.MsgFrom = GetAccountAddress(conn, 'P', account.get(), WithFolder::No);
    request.Msg.IDAccount = m_accountID;
    const int outbox = GetSubFolderOfKind(conn, folder, 'O');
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
    appServices().Editor->ShowModal(request, this);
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
    lbHeaderLumaqPra->setVisible(m_lumaqActive);
    edHeaderLumaqPra->setVisible(m_lumaqActive);
    pnHeader->setMinimumHeight(m_headerMinHeight + (m_lumaqActive ? edHeaderLumaqPra->sizeHint().height() : 0));
}

void TFrmMain::fillTree(int selectID)
{
    TFolderTreeFill fill;
    fill.SelectID = selectID;
    fill.WholeTree = selectID == 0;
    fill.ShowVirtual = true;
    fill.CaseArchive = m_start.iddb;
    fill.CaseID = m_start.idpra;
    FillFolderTree(SharedMySQLClient(), treeCartelle, nullptr, fill);
    if (treeCartelle->topLevelItemCount() == 0)
        LoadMsgList(0, -1);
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
    m_headerMinHeight = pnHeader->sizeHint().height();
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
    if (up > 0)
        SplitterUpDown->setSizes({up, std::max(1, SplitterUpDown->height() - up)});
    if (tree > 0)
        pnMain->setSizes({tree, std::max(1, pnMain->width() - tree)});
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
    if (!m_tempHtmlFile.empty()) {
        std::error_code ec;
        fs::remove(m_tempHtmlFile, ec);
    }
}
