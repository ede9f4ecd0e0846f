#include "FormMain.h"

#include "EditorServices.h"
#include "EditorView.h"
#include "FormDHTMLEd.h"
#include "StoredMsgOpener.h"
#include "TemplateEditor.h"

#include "BXDialogs.h"
#include "ErrorLog.h"
#include "FileModes.h"
#include "FormDlRecvEMailError.h"
#include "FormDlSpostaMsg.h"
#include "FormEdCartelle.h"
#include "FormDlInputBox.h"
#include "RoutingRuleGrids.h"
#include "FormFetchSendProgress.h"
#include "FormSearchMsg.h"
#include "FormSearchMsgVirtualFolders.h"
#include "FormViewFax.h"
#include "HtmlDocCharsets.h"
#include "SendReceiveRun.h"
#include "TrayRecord.h"
#include "WindowCheck.h"
#include "MsgDelete.h"

#include "AppInfo.h"
#include "AppServices.h"
#include "BXVLStringGrid.h"
#include "CommandAction.h"
#include "BXLibFolders.h"
#include "CaseText.h"
#include "LumaqLib.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "FormDlAbout.h"
#include "FormDlLogin.h"
#include "FormFaxCovers.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MailClient.h"
#include "MessageBoxRecorder.h"
#include "MsgListRules.h"
#include "MySqlLayer.h"
#include "OrvSrvSim.h"
#include "OrvantoMain.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"
#include "Waits.h"
#include "WindowDriving.h"
#include "WindowCheck.h"
#include "FakeHtmlEditControl.h"
#include "BXTiffLib.h"
#include "FormViewFax.h"
#include "SqlLiterals.h"
#include "Accounts.h"
#include "FaxNumbers.h"
#include "MailText.h"
#include "FakePrintQueues.h"
#include "MessageStore.h"
#include "ScriptedPrintDialog.h"
#include "FaxSubmit.h"
#include "FormDlInviaFileFax.h"
#include "FormDlInviaSMS.h"
#include "MainMsgComposer.h"
#include "BXRadioGroup.h"
#include "CaseFileLinkDouble.h"
#include "FormDlScegliAnnoStart.h"
#include "FormScanEMail.h"
#include "ScanWindowService.h"
#include "SearchWindowService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QPointer>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QListWidget>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using orv::test::MessageBoxRecorder;
using orv::test::whenModal;
using namespace orv::services;

// --- Doubles of the later subsystems' windows ----------------------------------------------------

struct EditorDouble : IMsgEditor {
    // Modal and modeless requests land here in the order they came, so a test reads kind, folder
    // and message from the request instead of looking at a window.
    std::vector<TMsgEditorRequest> shown;
    TEditorCloseReport ShowModal(const TMsgEditorRequest& request, QWidget*) override
    {
        shown.push_back(request);
        // The modal caller waits for a report. Everything but the outcome keeps its default, so
        // the report names no stored or sent message.
        TEditorCloseReport report;
        report.Outcome = TEditorOutcome::Ok;
        return report;
    }
    void OpenModeless(const TMsgEditorRequest& request, QWidget*) override { shown.push_back(request); }
};

struct OpenerDouble : IStoredMsgOpener {
    // Just the message ID is kept; the other arguments are ignored, so a test that cares for them
    // needs another double.
    std::vector<std::int32_t> opened;
    void OpenStoredMsg(std::int32_t msgID, std::int32_t, char, QWidget*) override { opened.push_back(msgID); }
};

struct ComposerDouble : IMsgComposer {
    std::vector<TNewFaxRequest> faxes;
    std::vector<TNewSmsRequest> sms;
    bool NewFax(const TNewFaxRequest& request, QWidget*) override
    {
        // The request is copied before true is returned, since the caller's object need not live
        // on after the call.
        faxes.push_back(request);
        return true;
    }
    bool NewSMS(const TNewSmsRequest& request, QWidget*) override
    {
        sms.push_back(request);
        return true;
    }
};

struct MailClientDouble : IMailClientQuestion {
    int asked = 0;
    TMailClientAnswer AskMailClientDefault(QWidget*) override
    {
        ++asked;
        // The second value is the user's wish not to be asked again: after one such answer
        // GetNoCheckMailClient() is expected to be true and `asked` to stay at 1.
        return {false, true};
    }
};

struct OptionsDouble : IOptionsDialog {
    int shown = 0;
    bool ShowOptionsDialog(QWidget*) override
    {
        ++shown;
        // False stands for a dialog left without confirming, so a start that needs settings from
        // it has to give up.
        return false;
    }
};

// Runs `act` every 10 ms until it returns true; after 20 s without, the test fails. The returned
// timer may be deleted to stop waiting for a window that is not to come.
QPointer<QTimer> whenReady(std::function<bool()> act)
{
    // The timer has no parent. It deletes itself after `act` succeeded or time ran out, or the
    // caller deletes it through the returned QPointer, which is null once the timer has gone.
    // Since it is driven by whatever event loop is running, it also reaches modal dialogs that the
    // program opens inside RunOrvanto.
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        // Measured before `act` runs, because `act` may itself take long, for instance a whole
        // series of checks on a window; that time must not count as waiting. A tick past the limit
        // still tries `act` once, but reports the failure whatever it returns.
        const bool late = started->elapsed() > 20000;
        if (act() || late) {
            if (late)
                ADD_FAILURE() << "the awaited window did not come";
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return timer;
}

// Logs in as `user` through the login dialog once it shows; with no user, cancels it.
QPointer<QTimer> loginAs(const char* user, bool* seen = nullptr)
{
    return whenReady([user, seen] {
        // Another modal window on top, or a login dialog that is not on screen yet, means trying
        // again at the next tick rather than failing.
        auto* dialog = qobject_cast<TFrmDlLogin*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        if (seen)
            *seen = true;
        // No user means pressing the cancel button. The timer is finished after that, so a second
        // login in the same run needs another loginAs.
        if (!user) {
            dialog->btAnnulla->click();
            return true;
        }
        // The name is decoded from Windows-1252 before it is looked up among the entries. A user
        // the office does not have gives -1 and is reported here, where the name is known, rather
        // than by some later check.
        const int index = dialog->edUtente->findText(orv::text::fromWin1252(user));
        EXPECT_GE(index, 0) << user;
        dialog->edUtente->setCurrentIndex(index);
        // The account login of the composing modes: the first account when none is preselected.
        if (auto* account = dialog->findChild<QComboBox*>(QStringLiteral("edAccount")))
            if (account->currentIndex() < 0 && account->count() > 0)
                account->setCurrentIndex(0);
        dialog->btConferma->click();
        return true;
    });
}

TFrmMain* mainWindow()
{
    // Returns the first top-level TFrmMain, visible or not; null before the program has made its
    // window and after it has gone. Callers that need a usable window test more than the pointer.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TFrmMain*>(w))
            return m;
    return nullptr;
}

// Once the normal window is up (File enabled), runs `check` on it.
void whenNormalWindow(std::function<void(TFrmMain&)> check)
{
    whenReady([check] {
        TFrmMain* w = mainWindow();
        // The window exists before the start is over. The exit item being enabled and no modal
        // window standing in front are taken together as the sign that the login is done and
        // checks may begin.
        if (!w || !w->mnvcFileEsci->isEnabled() || QApplication::activeModalWidget())
            return false;
        check(*w);
        return true;
    });
}

QStringList topLevelTexts(QTreeWidget* tree)
{
    // Blanks around the shown names are cut, so the comparison depends on the names and their
    // order alone.
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0).trimmed();
    return out;
}

QTreeWidgetItem* topLevel(QTreeWidget* tree, const QString& text)
{
    // Searches the top level only and expands nothing; folderNode below is the one that goes down
    // into the tree. Null means that the user does not see such a node, which some tests expect.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).trimmed() == text)
            return tree->topLevelItem(i);
    return nullptr;
}

// The window check of the main window: accelerators unique in the menu bar and within each menu,
// no literal "&" shown, focus on the folder tree, then the message list.
void checkKeyboard(TFrmMain& w)
{
    // Gives the character after the first "&" in lower case, or a null QChar without one: "&Apri"
    // yields 'a', "Se&leziona tutto" yields 'l'. An "&" at the very end counts as none.
    const auto accel = [](const QString& text) -> QChar {
        const int at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    std::set<QChar> bar;
    for (QAction* menuAction : w.menuBar()->actions()) {
        // A menu of the bar must have a key of its own. Items inside a menu may go without one,
        // which is why the null key is an error here and simply passed over below.
        const QChar key = accel(menuAction->text());
        EXPECT_FALSE(key.isNull()) << menuAction->text().toStdString();
        EXPECT_TRUE(bar.insert(key).second) << "menu bar: " << menuAction->text().toStdString();
        std::map<QChar, QString> items;
        for (QAction* item : menuAction->menu()->actions()) {
            // Hidden items are left out: two items may share a key as long as no more than one of
            // them is visible at the moment of the check.
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QChar k = accel(item->text());
            if (!k.isNull()) {
                const auto [at, added] = items.emplace(k, item->text());
                EXPECT_TRUE(added) << "menu item: " << item->text().toStdString() << " and " << at->second.toStdString();
            }
            EXPECT_FALSE(item->text().contains(QStringLiteral("&&")));
        }
    }
    // Row 0 of the grid holds the titles, so each column must be at least as wide as its own title
    // in the header's font.
    const QFontMetrics metrics = w.grListMsg->horizontalHeader()->fontMetrics();
    for (int col = 0; col < w.grListMsg->ColCount(); ++col)
        EXPECT_GE(w.grListMsg->ColWidths(col), metrics.horizontalAdvance(w.grListMsg->Cells(col, 0)))
            << w.grListMsg->Cells(col, 0).toStdString();
    EXPECT_EQ(w.focusWidget(), w.treeCartelle);
    // Follows the focus chain as Tab would, passing over widgets that are hidden or do not take
    // Tab. The walk also stops when it is back at the tree, so it ends even if nothing else
    // qualifies; the comparison then fails.
    QWidget* next = w.treeCartelle->nextInFocusChain();
    while (next && next != w.treeCartelle && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, w.grListMsg);
}

// --- The start on a demo office --------------------------------------------------------------------

class MainWindowStart : public ::testing::Test {
protected:
    // googletest calls this once for each suite, so the tests of one derived fixture share a
    // database while the next fixture begins with new demo data. That is why a test must undo its
    // own changes but need not care about other suites.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
        // The preview renders nothing here; the WebEngine control has tests of its own.
        TFrmMain::MakeHtmlControl = [](QWidget* parent) { return new orv::test::FakeHtmlEditControl(parent); };
    }
    // Releasing the pointer here keeps two suites from holding a database at the same time.
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        // The simulator works on the same database as the program under the same account, because
        // it carries requests out: a deletion it is asked for really moves or removes the row, and
        // tests then read the result.
        orv::sim::SimDatabase simDb;
        simDb.account = orv::test::testAccount(s_db->settings());
        simDb.host = s_db->settings().host;
        simDb.name = s_db->name();
        sim = std::make_unique<orv::sim::OrvSrvSim>(simDb);
        orv::test::writeMachineAccount(home, s_db->settings());
        // Must follow the making of the simulator: the port written to the settings is the one it
        // listens on.
        writeSettings(s_db->settings().host, sim->port());
        // These are globals of the process. Left as the test before set them, they would describe
        // a user who has logged in before the program has even started.
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = false;
        CurrUserHasPermRows = false;
        FatalErrorShown = false;
        orv::app::setApplicationTitle("Orvanto");
    }
    void TearDown() override
    {
        FatalErrorShown = false;
        // Puts back both version columns whichever of them a test changed; with another version in
        // the table the next start would be refused.
        s_db->exec("UPDATE Sistema SET VersioneDBServer = '1.8.3', VersioneDBClient = '1.8.3'");
    }

    // The installation's Orvanto.ini (what scripts/run.sh writes).
    void writeSettings(const std::string& host, int port)
    {
        // An empty host leaves the ServerAddr line out altogether. That is how the tests build an
        // installation whose server address is not known yet.
        std::string text = "[ParametriGenerali]\r\n";
        if (!host.empty())
            text += "ServerAddr=" + host + "\r\n";
        text += "OrvantoSocketPort=" + std::to_string(port) + "\r\nOrvantoNomeDB=" + s_db->name() + "\r\n";
        orv::test::writeFile(home.etc() / "Orvanto.ini", text);
    }

    // The file of the logged-in person, as opposed to Orvanto.ini under etc(), which belongs to
    // the installation and is written by writeSettings. Its absence after a run means that the run
    // stored nothing.
    [[nodiscard]] fs::path userSettings() const { return home.configHome() / "Brennix Software" / "Orvanto" / "Orvanto.ini"; }

    // Static because SetUpTestSuite and TearDownTestSuite, which are static, make and release it;
    // the other members are made anew for each test.
    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    // googletest builds a new fixture object for each test, so settings, logs and files written
    // under this home by one test are not found by the next.
    orv::test::TempHome home;
    // Takes the place of the program's message boxes: it keeps the text and flags of each and
    // hands out the answers a test has queued with answer(). Answers must be queued before the
    // command that asks is triggered.
    MessageBoxRecorder boxes;
    // Rebuilt in each SetUp, so its list of received requests begins empty; clearRequests()
    // empties it when one test starts the program several times.
    std::unique_ptr<orv::sim::OrvSrvSim> sim;
};

// The lambda runs in the middle of RunOrvanto and holds what can be seen while the window is up.
// What the program writes when it ends is checked after RunOrvanto has returned, when the files
// are complete.
TEST_F(MainWindowStart, AsAdministratorShowsTheOfficeAndExitWritesTheSettings)
{
    // Registered by pointer, so it has to outlive `registered`. Without it mnvcToolsOptions,
    // expected enabled below, would have no window to open.
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    loginAs("Amministratore");
    // Set by the callback and checked after the run: a callback that is never called would leave
    // all its expectations unevaluated, and the test would pass for nothing.
    bool checked = false;
    whenNormalWindow([&](TFrmMain& w) {
        checked = true;
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Amministratore"))) << w.windowTitle().toStdString();
        EXPECT_EQ(topLevelTexts(w.treeCartelle),
                  (QStringList{QStringLiteral("Archivio"), QStringLiteral("Fax"),
                               QStringLiteral("Posta elettronica"), QStringLiteral("Posta interna"),
                               QStringLiteral("SMS"), QStringLiteral("Da evadere")}));
        // The first argument is a column ID, not a position, and row 0 is the title row, so the
        // captions are found wherever the columns stand.
        EXPECT_EQ(w.grListMsg->GetCellID(3, 0), QStringLiteral("Ricezione/Invio"));
        EXPECT_EQ(w.grListMsg->GetCellID(4, 0), QStringLiteral("Da"));
        EXPECT_EQ(w.grListMsg->GetCellID(5, 0), QStringLiteral("A"));
        EXPECT_EQ(w.grListMsg->GetCellID(6, 0), QStringLiteral("Oggetto"));
        EXPECT_EQ(w.grListMsg->GetCellID(7, 0), QStringLiteral("Creazione"));
        for (QAction* a : {w.mnvcFileLogin, w.mnvcFileUtenti, w.mnvcFileTerminali, w.mnvcFileEsci,
                           w.mnvcToolsOVKill, w.mnvcToolsOptions, w.mnvcToolsCovers, w.mnvcHelpAbout})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        bool aboutShown = false;
        // Armed before the trigger: the about box is modal, so trigger() does not return until
        // this callback has pressed its button, and `aboutShown` can be checked on the line after.
        whenModal<TFrmDlAbout>([&aboutShown](TFrmDlAbout& about) {
            aboutShown = true;
            about.btChiudi->click();
        });
        w.mnvcHelpAbout->trigger();
        EXPECT_TRUE(aboutShown);
        bool coversShown = false;
        whenModal<TFrmFaxCovers>([&coversShown](TFrmFaxCovers& covers) {
            coversShown = true;
            covers.btEsci->click();
        });
        w.mnvcToolsCovers->trigger();
        EXPECT_TRUE(coversShown);
        // No provider of these in this installation.
        EXPECT_FALSE(w.mnvcToolsRubriche->isEnabled());
        EXPECT_FALSE(w.mnvcToolsSearchMsg->isEnabled());
        EXPECT_FALSE(w.mnvcToolsDeleteMsgBatch->isVisible());
        EXPECT_TRUE(w.isMaximized());
        // Without stored sizes the folder tree keeps the width it was designed with, as far as the
        // list beside it, which shows all its columns, leaves room.
        const int room = w.pnMain->width() - w.pnMain->widget(1)->minimumSizeHint().width();
        // Say the splitter is 1000 wide: if the list needs 850, room is 150 and a tree of 150 will
        // do; if the list needs 700, room is 300 and the designed 200 is the least accepted.
        EXPECT_GE(w.pnMain->sizes().value(0), std::min(200, room)) << w.pnMain->sizes().value(0);
        EXPECT_TRUE(MailtoRewriting());
        checkKeyboard(w);
        w.mnvcFileEsci->trigger();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    // The program has closed its connection; the server sees it closed a moment later.
    EXPECT_TRUE(orv::test::waitUntil([&] { return sim->persistentClients() == 0; })) << sim->persistentClients();
    ASSERT_TRUE(fs::exists(userSettings()));
    const std::string ini = orv::test::readFile(userSettings());
    // The name is the one that writeSettings put into the installation's file, so it must have
    // found its way into the user's own file.
    EXPECT_NE(ini.find("OrvantoNomeDB=" + s_db->name()), std::string::npos) << ini;
    EXPECT_NE(ini.find("grListMsgCols="), std::string::npos) << ini;
    // Looked for as one string across the line break: ID and name must be written next to each
    // other and in this order.
    EXPECT_NE(ini.find("IDCurrUser=0\r\nNomeCurrUser=Amministratore"), std::string::npos) << ini;
    // The spooler finds the same database: port and name differ from the defaults here.
    const std::string spooler = orv::test::readFile(home.etc() / "OVSpooler.ini");
    EXPECT_NE(spooler.find("ServerHost=" + s_db->settings().host), std::string::npos) << spooler;
    EXPECT_NE(spooler.find("OrvantoSocketPort=" + std::to_string(sim->port())), std::string::npos) << spooler;
    EXPECT_NE(spooler.find("OrvantoNomeDB=" + s_db->name()), std::string::npos) << spooler;
}

// Works with a user who has rights on part of the folders only: some nodes are absent, some
// commands disabled, and one command stays enabled but refuses with a message.
TEST_F(MainWindowStart, ARestrictedUserSeesHerFoldersAndMayNotOpenTheUsers)
{
    loginAs("Giulia Bianchi");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Giulia Bianchi")));
        QTreeWidgetItem* archive = topLevel(w.treeCartelle, QStringLiteral("Archivio"));
        ASSERT_NE(archive, nullptr);
        // Expanding is needed before counting, since levels of the tree are filled when they are
        // opened; a count of 0 on a node never opened would prove nothing.
        w.treeCartelle->expandItem(archive);
        EXPECT_EQ(archive->childCount(), 0);   // Fornitori and Clienti are not hers
        EXPECT_EQ(topLevel(w.treeCartelle, QStringLiteral("Da evadere")), nullptr);
        EXPECT_FALSE(w.mnvcToolsOVKill->isEnabled());
        // Enabled even for her: the right is checked when the item is triggered, and the refusal
        // is a message box, not a disabled item.
        EXPECT_TRUE(w.mnvcFileUtenti->isEnabled());
        EXPECT_FALSE(w.mnvcToolsOptions->isEnabled());
        w.mnvcFileUtenti->trigger();
        EXPECT_EQ(boxes.lastText(),
                  "Gli utenti sono visualizzabili e modificabili solo con i diritti di Amministratore.");
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
}

TEST_F(MainWindowStart, LoggingInAgainRedoesTheUsersItemsAndCaseField)
{
    // The case field belongs to users whose LumaqActive is 'S'. Setting it for user 2 alone makes
    // the field's visibility differ between the two logins of this test.
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 2");
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsOVKill->isEnabled());
        EXPECT_FALSE(w.edHeaderLumaqPra->isVisibleTo(&w));
        // The login item opens the same modal dialog as the start, so its answer is armed first.
        // When trigger() returns the new user is in place and title, items and case field can be
        // checked.
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Giulia Bianchi")));
        EXPECT_FALSE(w.mnvcToolsOVKill->isEnabled());
        EXPECT_TRUE(w.edHeaderLumaqPra->isVisibleTo(&w));
        EXPECT_TRUE(w.lbHeaderLumaqPra->isVisibleTo(&w));
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    // Clears the flag for all users, not just user 2, so that later tests in the suite start from
    // the same state.
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    // The user stored for the next start is the one of the second login, not the one who started
    // the program.
    EXPECT_NE(orv::test::readFile(userSettings()).find("NomeCurrUser=Giulia Bianchi"), std::string::npos);
}

// Each login reads the case archives of this computer again: one added or removed since the program
// started is seen without starting it again.
TEST_F(MainWindowStart, EachLoginReadsTheCaseArchivesAgain)
{
    // The list of archives is read from this file in the user data folder. The test first removes
    // it and refreshes, so that nothing from an earlier state of the process is counted.
    const fs::path startIni = GetUserDataFolder() / "LQStart.INI";
    fs::remove(startIni);
    RefreshArchiviList();
    // The one archive named has a folder that does not exist, so it lands among the rejected: 1
    // after the first login, and 0 once the file is gone and the second login has read the list
    // again.
    orv::test::writeFile(startIni, "[DBPaths]\r\nUno=" + (home.root() / "nessun-archivio").string() + "\r\n");
    // Counting the reasons is enough here; the other lists have to be passed because the call
    // fills all five.
    const auto rejected = [] {
        TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
        GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
        return rejReasons.size();
    };
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_EQ(rejected(), 1u);
        fs::remove(startIni);
        loginAs("Mario Rossi");
        w.mnvcFileLogin->trigger();
        EXPECT_EQ(rejected(), 0u);
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    // The list is global to the process, so it is brought in line with the removed file for the
    // tests that follow.
    RefreshArchiviList();
}

// Each start offers the workstation's last user: a restricted user who logged in is offered at the
// next start, confirms as offered, and is offered again at the start after.
TEST_F(MainWindowStart, TheLoginOffersTheLastUser)
{
    // The first run only leaves its user behind in the settings; the loop then looks at what two
    // more starts make of it.
    loginAs("Giulia Bianchi");
    whenNormalWindow([](TFrmMain& w) { w.close(); });
    ASSERT_EQ(RunOrvanto({}), 0);
    for (int start = 1; start <= 2; ++start) {
        // A new process: nobody is logged in yet.
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = false;
        CurrUserHasPermRows = false;
        QString offered;
        // loginAs would select a user and so hide what the dialog proposed. This callback takes
        // down the entry and confirms it as it stands.
        whenReady([&offered] {
            auto* dialog = qobject_cast<TFrmDlLogin*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return false;
            offered = dialog->edUtente->currentText();
            dialog->btConferma->click();
            return true;
        });
        whenNormalWindow([](TFrmMain& w) { w.close(); });
        EXPECT_EQ(RunOrvanto({}), 0);
        EXPECT_EQ(offered.toStdString(), "Giulia Bianchi") << "start " << start;
        // Confirming without a choice must really log the offered user in; the dialog showing the
        // right name alone would not prove that.
        EXPECT_EQ(CurrUserName, "Giulia Bianchi") << "start " << start;
    }
}

TEST_F(MainWindowStart, TheMailClientQuestionIsAskedUntilTheUserSaysNoMore)
{
    MailClientDouble question;
    AppServices services;
    services.MailClientQuestion = &question;
    ScopedAppServices registered(services);
    // Two full starts: the answer given in the first, "do not ask again", has to survive in the
    // settings and keep the second start quiet.
    for (int run = 0; run < 2; ++run) {
        loginAs("Mario Rossi");
        whenNormalWindow([](TFrmMain& w) { w.close(); });
        EXPECT_EQ(RunOrvanto({}), 0);
    }
    EXPECT_EQ(question.asked, 1);
    EXPECT_TRUE(GetNoCheckMailClient());
}

// The counterpart of the restricted user's test: the same node that has no children for her has
// two for the administrator.
TEST_F(MainWindowStart, AnAdministratorSeesTheRestOfTheArchive)
{
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        QTreeWidgetItem* archive = topLevel(w.treeCartelle, QStringLiteral("Archivio"));
        ASSERT_NE(archive, nullptr);
        w.treeCartelle->expandItem(archive);
        EXPECT_EQ(archive->childCount(), 2);
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
}

TEST_F(MainWindowStart, NoServerAddressWithoutOptionsCloses)
{
    // No ServerAddr line is written and no options window is registered, so the program can
    // neither connect nor ask. It must say so once and end with 0.
    writeSettings("", sim->port());
    EXPECT_EQ(RunOrvanto({}), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(),
              "Nessun indirizzo TCP/IP del server trovato: è necessario digitarlo per poter proseguire.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Warning);
    // Nothing asked of the server and no shared database client: the start ended before any
    // connection was tried.
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST_F(MainWindowStart, NoServerAddressWithTheOptionsCancelledCloses)
{
    // The same missing address, but now with an options window. The double returns false, as a
    // cancelled dialog does, so the start still ends, after one showing and without a second
    // message.
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    writeSettings("", sim->port());
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_EQ(options.shown, 1);
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(MainWindowStart, ARefusedServerShowsItsErrorAndCloses)
{
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    // The socket is opened to obtain a port number and closed again, so that nobody listens on
    // that port: the connection is refused at once rather than running into a time-out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    writeSettings(s_db->settings().host, port);
    EXPECT_EQ(RunOrvanto({}), 0);
    // ASSERT rather than EXPECT, because the next line reads the first box and would reach past
    // the end of an empty list.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(options.shown, 1);   // offered once, cancelled
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST_F(MainWindowStart, AnotherDatabaseVersionEndsTheProgram)
{
    // The program expects 1.8.3. TearDown restores both version columns, so the test does not do
    // it itself.
    s_db->exec("UPDATE Sistema SET VersioneDBServer = '1.8.2'");
    // The exit code is 1 here, while starts given up by the user or for want of an address return
    // 0.
    EXPECT_EQ(RunOrvanto({}), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Versione del database lato server (1.8.2) differente da quella prevista (1.8.3): "
                                "impossibile continuare.");
    EXPECT_TRUE(orv::test::readFile(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt").find("1.8.2") !=
                std::string::npos);
}

// A user outside the group that reads the machine settings is told so before any window, and the
// cause stays in the error log.
TEST_F(MainWindowStart, UnreadableMachineSettingsEndTheProgramNamingTheGroup)
{
    // The file exists but cannot be read, which is a different case from a missing one: the
    // message has to name the group and the log has to name the file.
    orv::test::writeUnreadableFile(home.etc() / "machine.ini", "[Database]\r\nUser=OrvantoUser\r\n");
    const orv::test::ScopedFileModesBind modes;
    EXPECT_EQ(RunOrvanto({}), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("deve far parte del gruppo \"orvanto\""), std::string::npos) << boxes.lastText();
    const std::string log = orv::test::readFile(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt");
    EXPECT_NE(log.find((home.etc() / "machine.ini").string()), std::string::npos) << log;
    // The settings are needed to connect, so the program must have stopped before it reached the
    // server.
    EXPECT_EQ(sim->persistentClients(), 0);
}

TEST_F(MainWindowStart, ACancelledLoginCloses)
{
    bool seen = false;
    // A null user makes loginAs press the cancel button. `seen` tells a cancelled login from a
    // start in which the dialog never came.
    loginAs(nullptr, &seen);
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(CurrUserID.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowStart, AModeWithoutItsWindowSaysSoAndConnectsNothing)
{
    // The mailto mode needs an editor and none is registered. The program is expected to find that
    // out first: one message, no request to the server and no lasting connection.
    EXPECT_EQ(RunOrvanto({"/mailurl:mailto:anna@studio.it"}), 0);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Funzione non disponibile in questa installazione."});
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(sim->persistentClients(), 0);
}

TEST_F(MainWindowStart, AnEmlFileOpensWithoutLoginAndLeavesTheSettings)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    const fs::path eml = home.root() / "posta.eml";
    orv::test::writeFile(eml, "From: Anna <anna@studio.it>\r\nTo: mario@studio.it\r\nSubject: Preventivo\r\n"
                              "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\nBuongiorno.\r\n");
    bool loginSeen = false;
    // Stands by for a login that must not come, ready to cancel it so that the run could not hang.
    QPointer<QTimer> watch = loginAs(nullptr, &loginSeen);
    EXPECT_EQ(RunOrvanto({"/eml:" + eml.string()}), 0);
    // With no login the timer is still waiting: it would report a failure after 20 s and it writes
    // to the local `loginSeen`. If it had already gone, the QPointer would be null and delete
    // would do nothing.
    delete watch.data();
    EXPECT_FALSE(loginSeen);
    ASSERT_EQ(editor.shown.size(), 1u);
    const TMsgEditorRequest& r = editor.shown[0];
    // Opened marks a message to be shown as it is; for a message being written, as in the mailto
    // test further down, it is false.
    EXPECT_TRUE(r.Opened);
    EXPECT_EQ(r.Msg.MsgSubject, "Preventivo");
    EXPECT_NE(r.Msg.MsgFrom.find("anna@studio.it"), std::string::npos);
    EXPECT_EQ(r.Msg.MsgTo, "mario@studio.it");
    EXPECT_TRUE(r.Msg.ReadOnly);
    EXPECT_FALSE(r.Msg.DTRxTx.empty());
    // A normal run writes this file when it ends. Showing a file from disk needs no user, so it
    // must leave none of his settings behind.
    EXPECT_FALSE(fs::exists(userSettings()));
}

TEST_F(MainWindowStart, AMissingEmlFileIsReported)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    // The path leads nowhere: the editor must not be opened on an empty message, and the one box
    // has to name the file.
    EXPECT_EQ(RunOrvanto({"/eml:/non/esiste.eml"}), 0);
    EXPECT_TRUE(editor.shown.empty());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.lastText().find("/non/esiste.eml"), std::string::npos);
}

TEST_F(MainWindowStart, ALinkedMessageNeedsTheReadRightOnItsFolder)
{
    OpenerDouble opener;
    AppServices services;
    services.StoredMsgOpener = &opener;
    ScopedAppServices registered(services);
    // The link must be active for the user who asks; user 2 is the restricted one used below.
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    // The two rows differ where it matters: folder 22 is closed to her, 21 is open. Each is found
    // again by its LumaqIDLQ, which the request carries.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, LumaqIDLQ) VALUES"
               " (9001, 22, 'P', 'ABCDEFGH0000000001'), (9002, 21, 'P', 'ABCDEFGH0000000002')");
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000001"}), 0);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Non si dispone del diritto di lettura sulla cartella del messaggio richiesto."});

    // The recorder adds up over several runs, so it is emptied between them and each expectation
    // names the boxes of one run.
    boxes.clear();
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000002"}), 0);
    // Just the second message: the first request was refused before the opener was called.
    EXPECT_EQ(opener.opened, std::vector<std::int32_t>{9002});

    boxes.clear();
    loginAs("Giulia Bianchi");
    // The whole text, quotes included, is looked up as one ID. No message has it, so the request
    // ends with "not found" and opens nothing.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCD' OR ''='"}), 0);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Impossibile trovare il messaggio richiesto."});
    // Messages first, then the flag; both are shared with the tests that follow.
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (9001, 9002)");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
}

TEST_F(MainWindowStart, AMailtoLinkComposesFromTheChosenAccount)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    loginAs("Mario Rossi");
    // The address and body are percent-encoded: %40 must become an at sign and %0D%0A a line
    // break, so that the body arrives as two lines.
    EXPECT_EQ(RunOrvanto({"/mailurl:mailto:anna%40cliente.example?subject=Preventivo&body=uno%0D%0Adue"}), 0);
    ASSERT_EQ(editor.shown.size(), 1u);
    const TMsgEditorRequest& r = editor.shown[0];
    EXPECT_FALSE(r.Opened);
    // EditKind 1 also comes with a new e-mail started from the main window, so a mailto link is
    // expected to take the same way into the editor.
    EXPECT_EQ(r.EditKind, 1);
    EXPECT_EQ(r.Msg.MsgTo, "anna@cliente.example");
    EXPECT_EQ(r.Msg.MsgSubject, "Preventivo");
    EXPECT_EQ(r.Msg.TextBody, "uno\r\ndue");
    EXPECT_FALSE(r.Msg.MsgFrom.empty());
    // The ID goes into the two queries below; without a real account they would find nothing and
    // the comparison would mean little.
    ASSERT_GT(r.Msg.IDAccount, 0);
    const std::string accountFolder =
        s_db->scalar("SELECT IDCartella FROM IndirizziEMail WHERE ID = " + std::to_string(r.Msg.IDAccount));
    // The mail has to be filed in the account folder's own child of Tipo 'O', looked up in the
    // database rather than written here as a number.
    EXPECT_EQ(std::to_string(r.FolderID),
              s_db->scalar("SELECT ID FROM Cartelle WHERE Tipo = 'O' AND IDParent = " + accountFolder));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowStart, LumaqFaxAndSmsRequestsReachTheComposer)
{
    ComposerDouble composer;
    AppServices services;
    services.Composer = &composer;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    loginAs("Mario Rossi");
    // Two numbers are passed with a semicolon between them. The first is kept, its blank removed,
    // giving "061234"; the second is dropped, hence one destination. The case ID "12X" is cut to
    // "12".
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&idpra=12X&tipoaccount=F&account=06 1234;02 5678"
                          "&nomecontatto=Rossi&destinatario=Via Roma"}),
              0);
    ASSERT_EQ(composer.faxes.size(), 1u);
    const TNewFaxRequest& fax = composer.faxes[0];
    EXPECT_EQ(fax.AccountID, 1);
    ASSERT_EQ(fax.Destinations.size(), 1u);
    EXPECT_EQ(fax.Destinations[0].Number, "061234");
    EXPECT_EQ(fax.Destinations[0].Label, "Rossi");
    EXPECT_EQ(fax.Destinations[0].Recipient, "Via Roma");
    EXPECT_EQ(fax.LumaqIDDB, "A1");
    EXPECT_EQ(fax.LumaqIDPra, "12");

    loginAs("Mario Rossi");
    // In an SMS request the subject serves as the text. The blank in the number goes as it does
    // for a fax, and without "destinatario" the recipient stays empty.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&tipoaccount=S&account=333 1234567&subject=A domani"}), 0);
    ASSERT_EQ(composer.sms.size(), 1u);
    EXPECT_EQ(composer.sms[0].Text, "A domani");
    EXPECT_EQ(composer.sms[0].Destinations.at(0).Number, "3331234567");
    EXPECT_EQ(composer.sms[0].Destinations.at(0).Recipient, "");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");

    loginAs("Mario Rossi");
    // The flag has been cleared meanwhile, so the request is answered with a message; the composer
    // still holds the one SMS of the run before.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&tipoaccount=S&account=333"}), 0);
    EXPECT_EQ(composer.sms.size(), 1u);
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"L'utente selezionato non ha attivato la connessione con Lumaq."});
}

// --- The message list -------------------------------------------------------------------------------

struct FaxViewerDouble : IFaxViewer {
    // What the program passed for a whole fax: its message, the zoom and the page to begin with.
    struct Shown {
        std::int32_t ID;
        double zoom;
        int page;
    };
    std::vector<Shown> shown;
    void ShowFaxViewer(const TBFSMsg& msg, double zoom, int page, QWidget*) override
    {
        // The program shows a fax message through this call and a document attached to a fax
        // through ShowFaxAttach. They are kept apart, so a test can tell which way was taken.
        shown.push_back({msg.ID, zoom, page});
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> attachments;  // the fax, its document
    void ShowFaxAttach(const TBFSMsg& msg, const TFaxAttach& attach, QWidget*) override
    {
        attachments.emplace_back(msg.ID, attach.IDFax);
    }
};

struct SmsDraftDouble : ISmsDraftEditor {
    std::vector<std::int32_t> edited;
    bool EditSMSDraft(std::int32_t msgID, QWidget*) override
    {
        // True means that the draft was saved; the list is then expected to be read again with the
        // draft as its current row.
        edited.push_back(msgID);
        return true;
    }
    // Nothing returned stands for a new draft that was cancelled. SmsNewDraftDouble, further down,
    // is the one that supplies a draft.
    std::optional<TNewSMSDraft> NewSMSDraft(QWidget*) override { return std::nullopt; }
};

// The node of folder `id` in `tree`, filling the levels above it as a user expanding them would.
QTreeWidgetItem* folderNode(QTreeWidget* tree, int id)
{
    // Searches depth first and expands a node before counting its children, because a level does
    // not exist until it is opened. Nodes on the way stay expanded afterwards, which matters to
    // tests that measure positions. Case nodes, of Tipo 'P', are passed over, since their ID is
    // not compared with folders.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
        if (const TDataNode* node = NodeData(item); node && node->Tipo != 'P' && node->ID == id)
            return item;
        tree->expandItem(item);
        for (int i = 0; i < item->childCount(); ++i)
            if (QTreeWidgetItem* found = find(item->child(i)))
                return found;
        return nullptr;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = find(tree->topLevelItem(i)))
            return found;
    return nullptr;
}

// Selects the node of folder `id` of the main window's tree.
bool selectFolder(TFrmMain& w, int id)
{
    // Making the node current is what loads the folder's list, so callers can check the rows right
    // after this returns.
    if (QTreeWidgetItem* found = folderNode(w.treeCartelle, id)) {
        w.treeCartelle->setCurrentItem(found);
        return true;
    }
    // Both a recorded failure, which names the folder, and false, so that the caller's ASSERT_TRUE
    // ends its callback before it works on the wrong folder.
    ADD_FAILURE() << "no node shows folder " << id;
    return false;
}

std::vector<int> listedIDs(const TFrmMain& w)
{
    // Sorted by ID, so that expectations do not depend on the order of the list; tests about the
    // order read MsgList() itself.
    std::vector<int> ids;
    for (const TArIDMsgEle& e : w.MsgList())
        ids.push_back(e.ID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

int currentMsg(TFrmMain& w)
{
    int folder = 0;
    int msg = 0;
    // -1 when no message is current, a value that no message has.
    return w.GetCurrentMsg(folder, msg) ? msg : -1;
}

QAction* item(TFrmMain& w, const char* name)
{
    // Found by object name, since many items are not members of the window that a test could
    // reach. A wrong name is reported here with the name itself.
    auto* a = w.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// Connects a stand-in handler to every command that nothing carries out yet, as its later part
// will, so that the list's rules alone decide the states.
void handleEveryCommand(TFrmMain& w)
{
    for (TCommandAction* a : w.findChildren<TCommandAction*>()) {
        // A window its handler needs counts as provided too.
        a->SetAvailable({});
        // A command with a real handler keeps it. The others get an empty one, so they can be
        // enabled by the rules but do nothing when triggered.
        if (!a->HasHandler())
            QObject::connect(a, &QAction::triggered, &w, [] {});
    }
}

int colOf(const TFrmMain& w, int id)
{
    // Columns have an ID and a position, and the grid's cells are addressed by position. -1 means
    // that the column is not in the grid.
    for (int pos = 0; pos < w.grListMsg->ColCount(); ++pos)
        if (w.grListMsg->GetColID(pos) == id)
            return pos;
    return -1;
}

// The middle of the cell at grid row `row` (from 1) and column position `col`, in the viewport.
QPoint cellPoint(const TFrmMain& w, int row, int col)
{
    // The grid counts the title row as 0 while its model begins with the first message, so grid
    // row 1 is model row 0.
    const QRect r = w.grListMsg->visualRect(w.grListMsg->model()->index(row - 1, col));
    return r.center();
}

// Presses at the cell and moves the mouse past the drag distance; the data of the drag that
// started, if one did. A drag that runs is ended by releasing the button.
std::optional<QByteArray> pressAndDrag(TFrmMain& w, int row, int col, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* viewport = w.grListMsg->viewport();
    const QPoint from = cellPoint(w, row, col);
    // The pointer has to travel further than Qt's drag distance, otherwise the move would still
    // count as part of a click; 10 pixels more leave no doubt.
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 10, 0);
    std::optional<QByteArray> data;
    // A drag runs an event loop of its own inside the mouse move below, so its data has to be
    // taken and its end brought about from a timer. The release is what ends that loop.
    QPointer<QTimer> release = whenReady([&] {
        auto* drag = w.findChild<QDrag*>(QStringLiteral("MsgListDrag"));
        if (!drag)
            return false;
        data = drag->mimeData()->data(QString::fromLatin1(orv::mainwin::MsgIDsMimeType));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        return true;
    });
    QTest::mousePress(viewport, Qt::LeftButton, modifiers, from);
    QTest::mouseMove(viewport, to);
    // The drag object outlives its run until the event loop comes back.
    if (auto* drag = w.findChild<QDrag*>(QStringLiteral("MsgListDrag")); drag && !data)
        data = drag->mimeData()->data(QString::fromLatin1(orv::mainwin::MsgIDsMimeType));
    // Drag objects that are still waiting to be deleted lose their name, so that the next call
    // does not find an old drag and report its data as its own.
    for (QDrag* d : w.findChildren<QDrag*>())
        d->setObjectName({});
    // If no drag started, the timer is still waiting. It refers to locals of this function and
    // would report a failure after 20 s, so it has to go before the function returns.
    if (release)
        delete release.data();
    // Also needed when no drag ran: the button pressed above would otherwise still be down for the
    // next mouse action.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    return data;
}

// Runs the normal window logged in as `user` and runs `check` on it, then closes it.
void onNormalWindow(const char* user, std::function<void(TFrmMain&)> check)
{
    loginAs(user);
    bool checked = false;
    // The references captured here stay valid because RunOrvanto, called below, does not return
    // before the callback has run.
    whenNormalWindow([&](TFrmMain& w) {
        checked = true;
        check(w);
        // An ASSERT that fails inside `check` leaves only `check`, so the window is closed all the
        // same and the run comes to its end.
        w.close();
    });
    // The program must end normally here. Tests that expect another exit code call loginAs,
    // whenNormalWindow and RunOrvanto themselves.
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(checked);
}

class MainWindowList : public MainWindowStart {};

// Compares a folder with messages, an account folder that holds none and a folder with a single
// one, looking at the rows, the status line and the state of the commands.
TEST_F(MainWindowList, AFolderListsItsMessagesAndAnEmptyOneOffersNoCommand)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));
        // Folder 2 holds two messages of which one is unread; the part in brackets disappears when
        // none is, as in folder 13 below.
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("2 messaggi presenti (di cui 1 da leggere)"));
        EXPECT_FALSE(w.grListMsg->GetCellID(4, 1).isEmpty());
        // Commands without a real handler have been given an empty one above, so what is enabled
        // here follows from the folder, the message and the rights alone.
        for (const char* on : {"mnvcFileOpen", "mnvcFileSaveAs", "mnvcFileStampa", "mnvcFileExportEMail",
                               "mnvcMsgSpostaIn", "mnvcMsgCopiaIn", "mnvcMsgInstradaSposta", "mnvcMsgInstradaCopia",
                               "mnvcMsgAddToRubrica", "mnvcMsgAddInstrada", "mnvcMsgSetVirtualFolders",
                               "mnvcMsgElimina", "btMsgElimina", "btStampa"})
            EXPECT_TRUE(item(w, on)->isEnabled()) << on;
        // Going to the real message makes sense where the list shows a message that lies
        // elsewhere, in a virtual folder or on a case node, not in its own folder.
        EXPECT_FALSE(w.mnvcMsgGoToRealMsg->isVisible());
        EXPECT_EQ(w.grListMsg->contextMenuPolicy(), Qt::CustomContextMenu);
        EXPECT_TRUE(w.pnHeader->isEnabled());

        // The account folder itself holds nothing.
        ASSERT_TRUE(selectFolder(w, 1));
        EXPECT_EQ(w.grListMsg->RecordCount(), 0);
        EXPECT_EQ(w.StatusText->text(), QString());
        // Two groups are told apart: commands that stay in sight but cannot be used, and further
        // down those that vanish because they belong to another kind of message.
        for (const char* off : {"mnvcFileOpen", "mnvcFileSaveAs", "mnvcFileStampa", "mnvcFileExportSMS",
                                "mnvcMsgRispondi", "mnvcMsgScanVirus", "mnvcMsgSpostaIn", "mnvcMsgElimina",
                                "btMsgElimina", "btStampa", "btViewZoomIn"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        for (const char* hidden : {"mnvcMsgReinviaFax", "mnvcMsgRispondiSMS", "mnvcMsgNewEMailFromBozza",
                                   "mnvcMsgGoToRealMsg", "mnvcViewZoom", "mnvcViewRotate90All"})
            EXPECT_FALSE(item(w, hidden)->isVisible()) << hidden;
        EXPECT_EQ(w.grListMsg->contextMenuPolicy(), Qt::PreventContextMenu);
        EXPECT_FALSE(w.pnHeader->isEnabled());
        // The blank row an empty list keeps is not shown selected.
        EXPECT_TRUE(w.grListMsg->selectionModel()->selectedIndexes().isEmpty());
        int folder = 0;
        int msg = 0;
        // The empty list keeps a blank row; it must not be taken for a message.
        EXPECT_FALSE(w.GetCurrentMsg(folder, msg));

        ASSERT_TRUE(selectFolder(w, 13));
        // One message has a wording of its own, in the singular.
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("1 messaggio presente"));
        checkKeyboard(w);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Here handleEveryCommand is left out on purpose: a command must stay off, whatever the rules say,
// as long as nothing can carry it out.
TEST_F(MainWindowList, ACommandNothingCarriesOutStaysDisabled)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // The rules allow this on the rows shown, but the windows it opens are not provided.
        for (const char* off : {"mnvcMsgAddToRubrica", "popmnListMsgAddToRubrica"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        // Those that are carried out follow the rules.
        for (const char* on : {"mnvcMsgSpostaIn", "mnvcMsgCopiaIn", "popmnListMsgSpostaIn", "mnvcFileExportEMail"})
            EXPECT_TRUE(item(w, on)->isEnabled()) << on;
        // Prepares the pop-up menu as opening it would, so that its items are covered by the loop
        // below too.
        w.PopupMenuListMsgPopup();
        // The rule for the whole window: an enabled command has a handler. A command added without
        // one is caught here by its object name.
        for (TCommandAction* a : w.findChildren<TCommandAction*>())
            EXPECT_TRUE(!a->isEnabled() || a->HasHandler()) << a->objectName().toStdString();
        // Once they are there, the next state change enables it.
        qobject_cast<TCommandAction*>(item(w, "mnvcMsgAddToRubrica"))->SetAvailable({});
        // Being available does not change the item by itself. Going to another folder and back
        // makes the window work its states out again.
        ASSERT_TRUE(selectFolder(w, 13));
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_TRUE(item(w, "mnvcMsgAddToRubrica")->isEnabled());
    });
}

// The second argument of LoadMsgList names the message wanted. If it is not in the folder the
// first row becomes current, never an empty choice.
TEST_F(MainWindowList, TheAskedMessageBecomesCurrentElseTheFirstRow)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        EXPECT_EQ(currentMsg(w), 1);
        w.LoadMsgList(2, 2);
        EXPECT_EQ(currentMsg(w), 2);
        const int second = w.grListMsg->Row();
        // No message has the ID 999, so the fallback to row 1 is what is seen.
        w.LoadMsgList(2, 999);
        EXPECT_EQ(w.grListMsg->Row(), 1);

        // A title click sorts on the column and keeps the message.
        w.LoadMsgList(2, 2);
        const int before = w.grListMsg->Row();
        EXPECT_EQ(before, second);
        // Sorting moves the rows but not the choice. The second click turns the order round: with
        // two rows, message 2 goes from one to the other, so its row must differ from the one
        // before.
        w.grListMsgTitleClick(colOf(w, MsgListCol::Subject));
        EXPECT_NE(w.MsgListOrder(), DefaultMsgListOrder);
        EXPECT_EQ(currentMsg(w), 2);
        w.grListMsgTitleClick(colOf(w, MsgListCol::Subject));
        EXPECT_EQ(currentMsg(w), 2);
        EXPECT_NE(w.grListMsg->Row(), before == 1 ? 2 : 1);

        // Without a selected node there is no current message, whatever the list shows.
        w.treeCartelle->setCurrentItem(nullptr);
        int folder = 0;
        int msg = 0;
        EXPECT_FALSE(w.GetCurrentMsg(folder, msg));
    });
}

// The restricted user has no right to read folder 22. Silence or a message depends on whether a
// particular message in it was wanted.
TEST_F(MainWindowList, AFolderTheUserMayNotReadIsSaidSoWhenAMessageInItWasAsked)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        w.LoadMsgList(22, 3);
        EXPECT_EQ(w.grListMsg->RecordCount(), 0);
        EXPECT_EQ(boxes.lastText(), "Permessi insufficienti per accedere alla cartella contenente il messaggio richiesto");
        const std::size_t shown = boxes.textsUtf8().size();
        // -1 asks for the folder without naming a message: the list is empty again, but no further
        // box may appear, hence the count taken before.
        w.LoadMsgList(22, -1);
        EXPECT_EQ(boxes.textsUtf8().size(), shown);
        EXPECT_EQ(w.grListMsg->RecordCount(), 0);
        // In the internal mail she reads her own account's messages only.
        ASSERT_TRUE(selectFolder(w, 7));
        EXPECT_EQ(listedIDs(w), std::vector<int>{5});
    });
}

// Each kind of message has a window of its own: the viewer for a fax, the editor for e-mail and
// SMS, the draft editor for an SMS draft. The doubles show which one was chosen.
TEST_F(MainWindowList, EachKindOpensInItsWindow)
{
    EditorDouble editor;
    FaxViewerDouble viewer;
    SmsDraftDouble drafts;
    AppServices services;
    services.Editor = &editor;
    services.FaxViewer = &viewer;
    services.SmsDraftEditor = &drafts;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        ASSERT_TRUE(w.mnvcFileOpen->isEnabled());
        w.mnvcFileOpen->trigger();
        ASSERT_EQ(viewer.shown.size(), 1u);
        EXPECT_EQ(viewer.shown[0].ID, 7);
        // A fax opened from the list starts at its natural size and with page 0.
        EXPECT_EQ(viewer.shown[0].zoom, 1.0);
        EXPECT_EQ(viewer.shown[0].page, 0);

        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        w.mnvcFileOpen->trigger();
        ASSERT_EQ(editor.shown.size(), 1u);
        EXPECT_TRUE(editor.shown[0].Opened);
        EXPECT_EQ(editor.shown[0].FolderID, 2);
        // EditKind 0 goes with an opened message; new mail, replies and drafts carry other values
        // in the composing tests.
        EXPECT_EQ(editor.shown[0].EditKind, 0);
        EXPECT_EQ(editor.shown[0].MsgID, 1);
        EXPECT_EQ(editor.shown[0].Msg.ID, 1);
        EXPECT_EQ(editor.shown[0].Msg.MsgFrom, "l.ferrari@edilnord.example");

        // An SMS shows its text as the body; a double click opens like the menu.
        ASSERT_TRUE(selectFolder(w, 17));
        QTest::mouseDClick(w.grListMsg->viewport(), Qt::LeftButton, {}, cellPoint(w, 1, colOf(w, MsgListCol::From)));
        ASSERT_EQ(editor.shown.size(), 2u);
        // ASSERT, because the next lines read the second request; the first came from the e-mail
        // opened above.
        EXPECT_EQ(editor.shown[1].MsgID, 10);
        EXPECT_NE(editor.shown[1].Msg.TextBody.find("appuntamento"), std::string::npos);

        // A saved draft comes back into the list.
        ASSERT_TRUE(selectFolder(w, 23));
        // The double reports the draft as saved, so the list is read again and must come back with
        // draft 12 as its current row.
        w.mnvcFileOpen->trigger();
        EXPECT_EQ(drafts.edited, std::vector<std::int32_t>{12});
        EXPECT_EQ(currentMsg(w), 12);
    });
}

// Only the editor is registered: a fax and an SMS draft have nothing to open them, while an e-mail
// does. Menu item and pop-up item must agree in each case.
TEST_F(MainWindowList, AKindWithoutItsWindowCannotBeOpened)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        EXPECT_FALSE(w.mnvcFileOpen->isEnabled());
        w.PopupMenuListMsgPopup();
        EXPECT_FALSE(w.popmnListMsgApri->isEnabled());
        // Opens the current row as a double click would. On this fax it must do nothing; the empty
        // list of editor requests at the end confirms it.
        w.grListMsgRowSelection();
        ASSERT_TRUE(selectFolder(w, 23));
        EXPECT_FALSE(w.mnvcFileOpen->isEnabled());
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_TRUE(w.mnvcFileOpen->isEnabled());
        w.PopupMenuListMsgPopup();
        EXPECT_TRUE(w.popmnListMsgApri->isEnabled());
    });
    EXPECT_EQ(editor.shown.size(), 0u);
}

// pressAndDrag returns the data that a drag carried, or nothing when no drag began; the cases
// below go through both.
TEST_F(MainWindowList, ADragCarriesTheSelectedMessages)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        const int from = colOf(w, MsgListCol::From);
        const int first = w.MsgList()[0].ID;
        // With Ctrl held a press adds to the selection and must not begin a drag; the selection it
        // makes is cleared before the next try.
        EXPECT_EQ(pressAndDrag(w, 1, from, Qt::ControlModifier), std::nullopt);
        w.grListMsg->ClearSelection();
        // The data is the message ID in decimal digits; several IDs are put together and taken
        // apart again by DecodeDragIDs.
        EXPECT_EQ(pressAndDrag(w, 1, from), QByteArray::number(first));
        w.grListMsg->ToggleSelectAll();
        const std::optional<QByteArray> both = pressAndDrag(w, 1, from);
        ASSERT_TRUE(both);
        EXPECT_EQ(orv::mainwin::DecodeDragIDs(both->toStdString()).size(), 2u);
        w.grListMsg->ClearSelection();

        // Just after opening a row the next press only selects.
        w.grListMsgRowSelection();
        // The row was opened in the editor. The press that follows is treated as part of that
        // double click and starts nothing; the one after it drags again.
        EXPECT_EQ(editor.shown.size(), 1u);
        EXPECT_EQ(pressAndDrag(w, 1, from), std::nullopt);
        EXPECT_EQ(pressAndDrag(w, 1, from), QByteArray::number(first));

        // The first column toggles the processed flag through its hook.
        std::vector<int> toggled;
        w.MsgListHooks.ToggleMsgProcessed = [&](int row) {
            toggled.push_back(row);
            // The hook stands for the real flip of the flag. Clearing the column makes the status
            // line lose its "to read" part, which shows that the list took notice of the hook's
            // answer.
            s_db->exec("UPDATE Messaggi SET InElaborazione = ' ' WHERE IDCartella = 2");
            return true;
        };
        EXPECT_EQ(pressAndDrag(w, 2, 0), std::nullopt);
        // Row 2 was pressed and 2 is what the hook received: it is told the grid row, counted from
        // 1, not the message ID.
        EXPECT_EQ(toggled, std::vector<int>{2});
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("2 messaggi presenti"));
        // Message 1 is the unread one of this folder in the demo data; later tests count on it.
        s_db->exec("UPDATE Messaggi SET InElaborazione = 'S' WHERE ID = 1");

        // Nothing is dragged out of a virtual folder.
        ASSERT_TRUE(selectFolder(w, 24));
        EXPECT_EQ(pressAndDrag(w, 1, from), std::nullopt);
        // The hook refers to locals of this callback, so it is removed before they go.
        w.MsgListHooks = {};
    });
}

// The pop-up menu takes the states of its items from the Messages menu when it is prepared, so the
// test changes one side and looks at the other.
TEST_F(MainWindowList, ThePopUpMenuFollowsTheMessagesMenu)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        int prepared = 0;
        w.MsgListHooks.PrepareNuovo = [&] { ++prepared; };
        w.PopupMenuListMsgPopup();
        // Preparing the pop-up runs the hook exactly once.
        EXPECT_EQ(prepared, 1);
        EXPECT_EQ(w.popmnListMsgSelectAll->text(), QStringLiteral("Se&leziona tutto"));
        EXPECT_TRUE(w.popmnListMsgSelectAll->isEnabled());
        // The pop-up menus' open and print items read as the list's own.
        for (const char* name : {"popmnListMsgApri", "popmnDHTMLEdApri", "popmnFaxApri"})
            EXPECT_EQ(item(w, name)->text(), QStringLiteral("Apri")) << name;
        EXPECT_EQ(item(w, "popmnListMsgStampa")->text(), QStringLiteral("Stampa"));
        EXPECT_TRUE(item(w, "popmnListMsgSpostaIn")->isEnabled());
        EXPECT_FALSE(item(w, "popmnListMsgGoToRealMsg")->isVisible());
        EXPECT_FALSE(item(w, "popmnListMsgReinviaFax")->isVisible());
        // Switches the menu's item off by hand. The pop-up item must follow at the next
        // preparation, which shows that it copies the state instead of working it out again.
        item(w, "mnvcMsgSpostaIn")->setEnabled(false);
        w.PopupMenuListMsgPopup();
        EXPECT_FALSE(item(w, "popmnListMsgSpostaIn")->isEnabled());
        w.popmnListMsgSelectAll->trigger();
        EXPECT_EQ(w.grListMsg->GetSelectedCount(), 2);
        // With everything selected the same item offers the opposite, so its caption has to change
        // at the next preparation.
        w.PopupMenuListMsgPopup();
        EXPECT_EQ(w.popmnListMsgSelectAll->text(), QStringLiteral("Dese&leziona tutto"));

        ASSERT_TRUE(selectFolder(w, 24));
        w.PopupMenuListMsgPopup();
        EXPECT_TRUE(item(w, "popmnListMsgGoToRealMsg")->isVisible());
        EXPECT_FALSE(item(w, "popmnListMsgSpostaIn")->isEnabled());
        // The hook counts in a local variable of this callback and must not outlive it.
        w.MsgListHooks = {};
    });
}

class MainWindowListChanges : public MainWindowStart {};

TEST_F(MainWindowListChanges, ARefreshKeepsTheCurrentMessage)
{
    // Newest messages stand first. Each refresh below is preceded by a change made directly in the
    // database, behind the window's back.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 2);
        const int row = w.grListMsg->Row();
        // Dated a day ahead, so the new message goes to the top and pushes the current one a row
        // down; being unread, it raises both numbers of the status line.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione) "
                   "VALUES (100, 2, 'P', 'nuovo@cliente.example', NOW(), NOW() + INTERVAL 1 DAY, 'S')");
        w.RefreshMsgList(true);
        EXPECT_EQ(currentMsg(w), 2);
        EXPECT_EQ(w.grListMsg->Row(), row + 1);
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("3 messaggi presenti (di cui 2 da leggere)"));
        // True keeps the current message. With false the list starts afresh on its first row,
        // which is now message 100.
        w.RefreshMsgList(false);
        EXPECT_EQ(currentMsg(w), 100);
        s_db->exec("DELETE FROM Messaggi WHERE ID = 100");
        w.RefreshMsgList(true);
        // The message that was current has been deleted, so there is nothing to keep and the first
        // row is taken.
        EXPECT_EQ(w.grListMsg->Row(), 1);
    });
}

// A virtual folder holds references. Message 7 keeps its reference here but moves to a trash
// folder, and a trashed message must not be listed.
TEST_F(MainWindowListChanges, AVirtualFolderOmitsWhatWentToATrash)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 24));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7}));
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("2 messaggi presenti"));
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isVisible());
        EXPECT_FALSE(item(w, "mnvcMsgSpostaIn")->isEnabled());
        s_db->exec("UPDATE Messaggi SET IDCartella = 15 WHERE ID = 7");
        w.RefreshMsgList(true);
        EXPECT_EQ(listedIDs(w), std::vector<int>{1});
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("1 messaggio presente"));
        // Back to its own folder; 12 is where the demo data has it and where other tests look for
        // it.
        s_db->exec("UPDATE Messaggi SET IDCartella = 12 WHERE ID = 7");
    });
}

TEST_F(MainWindowListChanges, AUserReadingOnlyFaxLinesSeesOnlyTheFaxes)
{
    // Archivio gets a fax and an e-mail; she may read the fax line there, not the mail account.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
               " Creazione, Modifica, Eliminazione) SELECT 21, MsgTipo, IDAccount, ' ', 'S', ' ', ' ', ' '"
               " FROM Messaggi WHERE ID = 7");
    // The second row of rights leaves the read column blank, so the e-mail's account is denied in
    // this folder although the folder itself can be seen.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
               " Creazione, Modifica, Eliminazione) SELECT 21, MsgTipo, IDAccount, ' ', ' ', ' ', ' ', ' '"
               " FROM Messaggi WHERE ID = 1");
    // Puts both messages into the same folder; the list then differs by account and kind, not by
    // folder.
    s_db->exec("UPDATE Messaggi SET IDCartella = 21 WHERE ID IN (1, 7)");
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 21));
        EXPECT_EQ(listedIDs(w), std::vector<int>{7});
    });
    s_db->exec("UPDATE Messaggi SET IDCartella = 2 WHERE ID = 1");
    s_db->exec("UPDATE Messaggi SET IDCartella = 12 WHERE ID = 7");
    s_db->exec("DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 21");
}

// A case node is no folder: it gathers messages by the case they are linked to, wherever they lie.
// Commands that need a folder to work on have to be off.
TEST_F(MainWindowListChanges, ACaseNodeListsItsMessagesFromEveryFolder)
{
    // The three messages come from three folders, 2, 12 and 17, and are joined by archive and case
    // ID alone.
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1' WHERE ID IN (1, 7, 10)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        // The node is built by hand because no archive exists here: Tipo 'P' marks a case, Testo1
        // holds its archive and Testo2 the case.
        auto data = std::make_unique<TDataNode>();
        data->Tipo = 'P';
        data->Testo1 = "A1";
        data->Testo2 = "P1";
        QTreeWidgetItem* node = AddDataNode(w.treeCartelle, nullptr, QStringLiteral("Pratica P1"), {}, std::move(data));
        w.treeCartelle->setCurrentItem(node);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7, 10}));
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isVisible());
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isEnabled());
        // Moving, copying, deleting and replying are off, since the list may mix messages of
        // several folders and accounts.
        for (const char* off : {"mnvcMsgSpostaIn", "mnvcMsgCopiaIn", "mnvcMsgElimina", "mnvcMsgRispondi"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        EXPECT_FALSE(item(w, "mnvcMsgReinviaFax")->isVisible());
        EXPECT_EQ(pressAndDrag(w, 1, colOf(w, MsgListCol::From)), std::nullopt);
        // Begins with a value no folder has, so that the 0 expected below is known to have been
        // written by the call.
        int folder = -1;
        int msg = 0;
        EXPECT_TRUE(w.GetCurrentMsg(folder, msg));
        // A message is current, but a case node stands for no folder, which is reported as 0.
        EXPECT_EQ(folder, 0);
        w.RefreshMsgList(true);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7, 10}));
    });
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '' WHERE ID IN (1, 7, 10)");
}

// On a case node a message lying in a trash folder is marked as such, and the case line names the
// folder the message lies in.
TEST_F(MainWindowListChanges, ACaseNodeMarksATrashedMessageAndNamesItsFolder)
{
    // Folder 5 is a trash folder. Unlike a virtual folder, a case node still lists the message
    // there and marks it in the subject.
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1', IDCartella = 5 WHERE ID = 1");
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S'");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        // A case node made by hand, as no archive is set up: Testo1 is the archive and Testo2 the
        // case, the same values as in the message's row.
        auto data = std::make_unique<TDataNode>();
        data->Tipo = 'P';
        data->Testo1 = "A1";
        data->Testo2 = "P1";
        QTreeWidgetItem* node = AddDataNode(w.treeCartelle, nullptr, QStringLiteral("Pratica P1"), {}, std::move(data));
        w.treeCartelle->setCurrentItem(node);
        ASSERT_EQ(listedIDs(w), (std::vector<int>{1}));
        ASSERT_EQ(w.CurrentMsg().ID, 1);
        EXPECT_EQ(w.edHeaderSubject->text(),
                  QStringLiteral("(MESSAGGIO CESTINATO) - Offerta ristrutturazione uffici"));
        EXPECT_TRUE(w.edHeaderLumaqPra->isVisibleTo(&w));
        EXPECT_EQ(w.lbHeaderLumaqPra->text(), QStringLiteral("Cartella:"));
        // On a case node the line under the header says where the message lies, as a path of
        // folder names.
        EXPECT_EQ(w.edHeaderLumaqPra->text(), QStringLiteral("Posta elettronica\\Cestino"));

        // In the trash folder itself the subject stands as it is.
        ASSERT_TRUE(selectFolder(w, 5));
        w.LoadMsgList(5, 1);
        ASSERT_EQ(w.CurrentMsg().ID, 1);
        EXPECT_EQ(w.edHeaderSubject->text(), QStringLiteral("Offerta ristrutturazione uffici"));
        // In a folder the label goes back to naming the case, so the same field serves two
        // purposes.
        EXPECT_EQ(w.lbHeaderLumaqPra->text(), QStringLiteral("Pratica LQ:"));
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '', IDCartella = 2 WHERE ID = 1");
}

TEST_F(MainWindowListChanges, ALongFolderIsReadInChunksAndFillsIn)
{
    // 40 messages in "Fornitori", two by two at the same minute: the order needs the ID too.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, InElaborazione)"
               " SELECT seq, 22, 'P', CONCAT('fornitore', seq, '@example.it'), CONCAT('Offerta ', seq),"
               " TIMESTAMP('2026-01-01') + INTERVAL (seq DIV 2) MINUTE,"
               " TIMESTAMP('2026-01-01') + INTERVAL (seq DIV 2) MINUTE, IF(seq % 4 = 0, 'S', ' ')"
               " FROM seq_1000_to_1039");
    // The expected order is read from the database with the ID as second key. Two messages share
    // each minute, so without it their order would be open and could change from one chunk to the
    // next.
    const std::vector<std::optional<std::string>> ordered =
        s_db->column("SELECT ID FROM Messaggi WHERE IDCartella = 22 ORDER BY DTRxTx DESC, ID DESC");
    // Rows count from 1 and the vector from 0.
    const auto idAt = [&](int row) { return std::stoi(ordered.at(static_cast<std::size_t>(row - 1)).value()); };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Small chunks make the stages visible: a first page of 5, then 40 - 5 = 35 messages in
        // five chunks of 7.
        w.MsgListFirstChunk = 5;
        w.MsgListChunk = 7;
        // Runs `step` from the event loop right after the count that follows the first page, before
        // the next chunk: calls queued from the loop run in the order they were queued.
        const auto afterCount = [&](const std::function<void()>& step) {
            // Set from inside the timer's callback and waited for below, so the step has certainly
            // run before the test goes on.
            bool ran = false;
            QTimer::singleShot(0, &w, [&] {
                ran = true;
                EXPECT_TRUE(w.MsgListCounted());
                EXPECT_TRUE(w.MsgListReading());
                EXPECT_EQ(w.MsgListReadCount(), 5u);
                step();
            });
            ASSERT_TRUE(orv::test::waitUntil([&] { return ran; }));
        };
        // The first page is read at once. Counting the folder and reading the rest are left to the
        // event loop, which is why the next lines see a list of 5 that has not been counted yet.
        ASSERT_TRUE(selectFolder(w, 22));
        // The first page is there before the folder is counted; the count then sizes the list.
        EXPECT_FALSE(w.MsgListCounted());
        EXPECT_TRUE(w.MsgListReading());
        EXPECT_EQ(w.MsgListReadCount(), 5u);
        EXPECT_EQ(w.grListMsg->RecordCount(), 5);
        EXPECT_TRUE(w.StatusText->text().isEmpty());
        EXPECT_FALSE(w.grListMsg->GetCellID(MsgListCol::Subject, 5).isEmpty());
        afterCount([&] {
            EXPECT_EQ(w.grListMsg->RecordCount(), 40);
            EXPECT_EQ(w.StatusText->text(), QStringLiteral("40 messaggi presenti (di cui 10 da leggere)"));
        });
        // Lets the event loop read the remaining chunks; the rows are compared one by one
        // afterwards.
        ASSERT_TRUE(orv::test::waitUntil([&] { return !w.MsgListReading(); }));
        EXPECT_EQ(w.MsgListReadCount(), 40u);
        // ASSERT stops at the first wrong row, since one row out of place would make the ones
        // after it fail too.
        for (int row = 1; row <= 40; ++row)
            ASSERT_EQ(w.MsgList()[static_cast<std::size_t>(row - 1)].ID, idAt(row)) << row;
        // The rows on screen that were drawn empty have their texts now.
        EXPECT_EQ(w.grListMsg->GetCellID(MsgListCol::Subject, 6),
                  QStringLiteral("Offerta ") + QString::number(idAt(6)));

        // A message beyond the first chunk: the read completes before it is selected.
        w.LoadMsgList(22, idAt(33));
        // Row 33 lies outside the first page of 5. The message can be selected only when its row
        // is known, so the read is finished on the spot instead of being left to the event loop.
        EXPECT_FALSE(w.MsgListReading());
        EXPECT_EQ(w.grListMsg->Row(), 33);
        EXPECT_EQ(currentMsg(w), idAt(33));

        EXPECT_TRUE(w.MsgListCounted());

        // Moving to a row not read yet reads the rest first.
        w.LoadMsgList(22, -1);
        afterCount([&] {
            ASSERT_EQ(w.grListMsg->RecordCount(), 40);
            w.grListMsg->GoToRow(20, 1);
            // Row 20 was shown but not read. Moving there must complete the read first, so that
            // the current message is the one that belongs to that row.
            EXPECT_FALSE(w.MsgListReading());
            EXPECT_EQ(currentMsg(w), idAt(20));
        });

        // A rebuild drops the read that was running.
        w.LoadMsgList(22, -1);
        // Makes sure that a read is really under way before it is interrupted; otherwise the next
        // lines would prove nothing.
        ASSERT_TRUE(w.MsgListReading());
        ASSERT_TRUE(selectFolder(w, 2));
        bool passed = false;
        // One turn of the event loop gives a step left over from the dropped read the chance to
        // arrive. The list of folder 2 must not change through it.
        QTimer::singleShot(0, &w, [&] { passed = true; });
        ASSERT_TRUE(orv::test::waitUntil([&] { return passed; }));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));
        EXPECT_EQ(w.grListMsg->RecordCount(), 2);

        // Messages gone while the list was read: the list becomes what was read.
        ASSERT_TRUE(selectFolder(w, 22));
        afterCount([&] {
            ASSERT_EQ(w.grListMsg->RecordCount(), 40);
            // Rows 30, 31 and 40 lie beyond the first page and go after the count said 40. The
            // list ends with what was really read: 40 - 3 = 37.
            s_db->exec("DELETE FROM Messaggi WHERE ID IN (" + std::to_string(idAt(30)) + ", " +
                       std::to_string(idAt(31)) + ", " + std::to_string(idAt(40)) + ")");
        });
        ASSERT_TRUE(orv::test::waitUntil([&] { return !w.MsgListReading(); }));
        EXPECT_EQ(w.grListMsg->RecordCount(), 37);
        EXPECT_EQ(w.MsgList().size(), 37u);
        EXPECT_TRUE(w.StatusText->text().startsWith(QStringLiteral("37 messaggi presenti")));

        // Messages filed below the read part while the list was read: the list grows to show them.
        w.LoadMsgList(22, -1);
        afterCount([&] {
            // Both are older than the rest and so belong below the part already read. The count
            // still says 37, and the list has to grow to 39 with the oldest, 1100, at its end.
            s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx)"
                       " VALUES (1100, 22, 'P', 'a@example.it', 'Vecchia 1', '2025-01-01', '2025-01-01'),"
                       " (1101, 22, 'P', 'b@example.it', 'Vecchia 2', '2025-01-02', '2025-01-02')");
        });
        ASSERT_TRUE(orv::test::waitUntil([&] { return !w.MsgListReading(); }));
        EXPECT_EQ(w.grListMsg->RecordCount(), 39);
        EXPECT_EQ(w.MsgList().size(), 39u);
        EXPECT_EQ(w.MsgList().back().ID, 1100);
        EXPECT_TRUE(w.StatusText->text().startsWith(QStringLiteral("39 messaggi presenti")));
    });
    // Empties the whole folder, which the demo data leaves without messages.
    s_db->exec("DELETE FROM Messaggi WHERE IDCartella = 22");
}

// --- The preview ------------------------------------------------------------------------------------

class MainWindowPreview : public MainWindowStart {};

orv::test::FakeHtmlEditControl& fakeHtml(TFrmMain& w)
{
    // The cast holds because SetUpTestSuite made the control. A test that puts another control in
    // place, as the tree tests do, must derive it from the same fake.
    return *static_cast<orv::test::FakeHtmlEditControl*>(w.DHTMLEdit1);
}

QStringList itemTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Asks whether the widget would show along with the main window, so the answer does not depend on
// the main window being on the screen at that moment.
bool shown(TFrmMain& w, QWidget* widget) { return widget->isVisibleTo(&w); }

// A fax of three document pages and one cover page, each TIFF joined from the demo's faxes.
void addThreePageFax(orv::test::TestDatabase& db, TMySQLClient* conn)
{
    using namespace orv::fax;
    // Fax 1 has two pages and fax 2 has one. Both are loaded as TIFF images and joined into one
    // document of three pages.
    const AnsiString two = LookupBytes(conn, "SELECT FaxTIFF FROM Fax WHERE ID = 1", "FaxTIFF");
    const AnsiString one = LookupBytes(conn, "SELECT FaxTIFF FROM Fax WHERE ID = 2", "FaxTIFF");
    TBXTiffImg a, b;
    int pagesA = 0, pagesB = 0;
    ASSERT_TRUE(LoadTiffImg(two, pagesA, a));
    ASSERT_TRUE(LoadTiffImg(one, pagesB, b));
    // If the demo faxes ever had other page counts, this would stop the helper before it stored a
    // fax that the tests misread.
    ASSERT_EQ(pagesA + pagesB, 3);
    TBXTiffImg joined;
    int pages = 0;
    // The images are passed by pointer, so `a` and `b` must stay alive until the join has copied
    // their pages.
    ASSERT_TRUE(JoinTiffImages(joined, pages, {{&a, pagesA}, {&b, pagesB}}));
    // The TIFF is binary and goes into the statement as text, so it has to be escaped.
    db.exec("INSERT INTO Fax (ID, FaxTIFF, RotateTIFFInfo) VALUES (10, '" + EscapeSqlText(joined.bytes()) + "', '')");
    // The message uses the joined fax 10 as its document and the one-page fax 2 as its cover,
    // which makes 3 pages + 1 of cover.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgSubject, DTCreato, DTRxTx, "
            "ReadOnly, IDAccount, IDFax, IDFaxCover, JobStatus, RecvdSent) VALUES (200, 14, 'F', '0212345678', "
            "'0224811599', 'Offerta', '2026-12-14 10:00:00', '2026-12-14 10:00:00', 'S', 1, 10, 2, ' ', 'S')");
}

TEST_F(MainWindowPreview, AnEMailShowsItsBodyAndAttachmentsAndKeepsItsPriorityInStep)
{
    // The row is given a priority its mail does not have and a recipient line of 1200 characters,
    // to see the first corrected and the second cut.
    s_db->exec("UPDATE Messaggi SET Priority = 'B', MsgTo = REPEAT('x', 1200) WHERE ID = 1");
    const std::string html = orv::test::mail({
        "From: news@esempio.example",
        "Subject: Novita",
        "Content-Type: text/html; charset=\"utf-8\"",
        "",
        "<html><body><p>Offerte</p><img src=\"https://traccia.example/p.png\"></body></html>",
    });
    // The second mail is HTML with a picture from elsewhere, the case in which the preview has to
    // hold remote content back.
    s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (51, '" + EscapeSqlText(html) + "')");
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, "
               "ReadOnly, IDAccount, RecvdSent) VALUES (301, 2, 'P', 'news@esempio.example', 'Novita', "
               "'2026-12-01', '2026-12-01', 51, 'S', 1, 'R')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        EXPECT_EQ(w.CurrentMsg().ID, 1);
        EXPECT_EQ(w.pnMsgPages->currentWidget(), w.DHTMLEdit1);
        // The preview shows the mail for reading only, and begins without remote content until the
        // user asks for it.
        EXPECT_TRUE(fakeHtml(w).browse);
        EXPECT_FALSE(fakeHtml(w).remote);
        EXPECT_NE(fakeHtml(w).html.indexOf(QStringLiteral("<BODY"), 0, Qt::CaseInsensitive), -1);
        EXPECT_TRUE(shown(w, w.pnAttachment));
        EXPECT_TRUE(shown(w, w.lvAttach));
        EXPECT_FALSE(shown(w, w.pnFaxPages));
        EXPECT_EQ(itemTexts(w.lvAttach), QStringList{QStringLiteral("computo_118-2026.txt (441 bytes)")});
        EXPECT_TRUE(w.edHeaderFrom->text().startsWith(QStringLiteral("Luca Ferrari")));
        // Of the 1200 characters the field shows 1000 followed by dots; a very long list of
        // recipients must not fill the header.
        EXPECT_EQ(w.edHeaderTo->text(), QString(1000, QLatin1Char('x')) + QStringLiteral(" ...."));
        EXPECT_EQ(w.edHeaderSubject->text(), QStringLiteral("Offerta ristrutturazione uffici"));
        // The row said "low", the mail says nothing: the column follows the mail.
        EXPECT_EQ(s_db->scalar("SELECT Priority FROM Messaggi WHERE ID = 1"), "");
        // An e-mail can be answered but not sent again as a fax, so the second command is not
        // merely disabled but out of sight.
        EXPECT_TRUE(item(w, "mnvcMsgRispondi")->isEnabled());
        EXPECT_FALSE(item(w, "mnvcMsgReinviaFax")->isVisible());

        // Remote content held back: the bar offers it for this message only.
        w.LoadMsgList(2, 301);
        EXPECT_TRUE(fakeHtml(w).html.contains(QStringLiteral("traccia.example")));
        // The fake control loads nothing, so it cannot notice a picture by itself. The signal is
        // sent by hand on the next line, and only then may the bar appear.
        EXPECT_FALSE(shown(w, w.pnRemoteContent));
        emit w.DHTMLEdit1->remoteContentBlocked();
        EXPECT_TRUE(shown(w, w.pnRemoteContent));
        // The button loads the same message again with remote content allowed, and the bar, having
        // done its work, goes.
        w.btRemoteContent->click();
        EXPECT_TRUE(fakeHtml(w).remote);
        EXPECT_FALSE(shown(w, w.pnRemoteContent));
        w.LoadMsgList(2, 2);
        // The permission was for one message: the next one starts with remote content held back
        // again.
        EXPECT_FALSE(fakeHtml(w).remote);
        EXPECT_FALSE(shown(w, w.pnAttachment));
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
    });
    // Message 1 gets its recipient back; its priority was already corrected by the preview itself.
    s_db->exec("UPDATE Messaggi SET MsgTo = '\"Studio Martini S.r.l.\" <info@studiomartini.example>' WHERE ID = 1");
    s_db->exec("DELETE FROM Messaggi WHERE ID = 301");
    s_db->exec("DELETE FROM MsgBlob WHERE ID = 51");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Notes the main window's status text each time a message box shows.
class StatusAtBox : public MessageBoxRecorder {
public:
    // Keeps a reference to the window, so it must not outlive the callback that is given that
    // window.
    explicit StatusAtBox(TFrmMain& w) : m_w(w) {}
    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override
    {
        // Taken before the box is recorded, while the command that shows it is still at work;
        // afterwards the status line has its old text again.
        statuses.push_back(m_w.StatusText->text());
        return MessageBoxRecorder::show(text, flags, owner);
    }
    QStringList statuses;

private:
    TFrmMain& m_w;
};

TEST_F(MainWindowPreview, SavingAnAttachmentSaysSoWhileItWrites)
{
    // A save that fails and one that succeeds. Both must leave the status line as they found it.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        ASSERT_EQ(w.lvAttach->count(), 1);
        w.lvAttach->setCurrentRow(0);
        w.lvAttach->item(0)->setSelected(true);
        const QString before = w.StatusText->text();
        QString file;
        // `file` is captured by reference, so changing the variable changes what the next save is
        // told; the proposal is ignored here.
        w.ChooseSaveFile = [&](const QString&, const QString&, const QString&) { return file; };
        // A folder that is not there: the failure is said while the status still names the file.
        file = QString::fromStdString((home.root() / "manca" / "computo.txt").string());
        StatusAtBox statuses(w);
        w.popmnAttachSave->trigger();
        // The box appeared in this recorder, made inside the callback, not in the fixture's: while
        // it exists it receives the boxes.
        ASSERT_EQ(statuses.statuses.size(), 1);
        EXPECT_EQ(statuses.statuses.front(), QStringLiteral("Scrittura di \"") + file + QStringLiteral("\" in corso..."));
        EXPECT_EQ(w.StatusText->text(), before);

        file = QString::fromStdString((home.root() / "computo.txt").string());
        // The folder exists this time. The count below stays at 1, so the successful save shows no
        // box of its own.
        w.popmnAttachSave->trigger();
        EXPECT_EQ(statuses.count(), 1u);
        EXPECT_FALSE(orv::test::readFile(home.root() / "computo.txt").empty());
        EXPECT_EQ(w.StatusText->text(), before);
    });
}

TEST_F(MainWindowPreview, CopiaUrlTakesTheLinkAroundAPicture)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        auto& html = fakeHtml(w);
        // The fake control says what lies under the pointer: a picture, and around it the link it
        // belongs to. The address has to be taken from the parent, as the picture itself has none.
        html.pointElement = QStringLiteral("<img src=\"cid:logo\">");
        // The link is written as some mails really have it, with "3D" left behind by
        // quoted-printable after the equals sign and "&amp;" for "&". Both must be gone from the
        // address that is copied.
        html.pointParent = QStringLiteral("<a href=3D\"https://esempio.example/offerta?a=1&amp;b=2\"><img></a>");
        w.DHTMLEdit1ShowContextMenu(QPoint(5, 5));
        EXPECT_EQ(w.PreviewUrl(), QStringLiteral("https://esempio.example/offerta?a=1&b=2"));
        EXPECT_TRUE(w.popmnDHTMLEdCopyURL->isEnabled());
        // The context menu was really opened, so it is hidden before the next step.
        w.PopupMenuDHTMLEd->hide();
        w.popmnDHTMLEdCopyURL->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://esempio.example/offerta?a=1&b=2"));

        html.pointElement = QStringLiteral("<span>testo</span>");
        w.DHTMLEdit1ShowContextMenu(QPoint(5, 5));
        // A plain piece of text under the pointer: the parent still names the link of before, yet
        // there is nothing to copy, since only a picture takes its parent's link.
        EXPECT_FALSE(w.popmnDHTMLEdCopyURL->isEnabled());
        w.PopupMenuDHTMLEd->hide();
    });
}

TEST_F(MainWindowPreview, ASourceThatDoesNotDecodeIsSaidAndThePreviewStaysUsable)
{
    // A multipart mail with 10001 tiny parts stands for a source that the program cannot decode.
    std::string text = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < 10001; ++i)
        text += "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    text += "--b--\r\n";
    s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (50, '" + EscapeSqlText(text) + "')");
    // Priority 'A' is stored in the row, to see further down that a mail which did not decode
    // leaves it alone.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, "
               "ReadOnly, IDAccount, RecvdSent, Priority) VALUES (300, 23, 'P', 'x@example.it', 'Rotto', "
               "'2026-12-01', '2026-12-01', 50, 'S', 1, 'R', 'A')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 23));
        w.LoadMsgList(23, 300);
        // The header comes from the row of the list, not from the mail's source, so it is shown
        // although the source cannot be read.
        EXPECT_EQ(w.edHeaderSubject->text(), QStringLiteral("Rotto"));
        EXPECT_FALSE(shown(w, w.pnAttachment));
    });
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Impossibile decodificare il testo del messaggio selezionato."});
    // Nothing decoded, nothing to bring in step.
    EXPECT_EQ(s_db->scalar("SELECT Priority FROM Messaggi WHERE ID = 300"), "A");
    // Message first, then its source; both IDs are this test's own.
    s_db->exec("DELETE FROM Messaggi WHERE ID = 300");
    s_db->exec("DELETE FROM MsgBlob WHERE ID = 50");
}

TEST_F(MainWindowPreview, AFaxShowsItsPagesAsThumbnailsFromTheFirstDocumentPage)
{
    // A client of its own, since the fax is made before the program has opened its connection.
    const auto conn = orv::test::connectClient(*s_db);
    addThreePageFax(*s_db, conn.get());
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        // For a fax the preview changes to the page area; the HTML control belongs to e-mail.
        EXPECT_EQ(w.pnMsgPages->currentWidget(), w.ScrollBoxFax);
        EXPECT_FALSE(w.FaxPageImage().isNull());
        EXPECT_EQ(w.edHeaderSubject->text(), QStringLiteral("fax di 3 pagine + 1 di copertina - Offerta"));
        EXPECT_TRUE(shown(w, w.pnAttachment));
        EXPECT_TRUE(shown(w, w.pnFaxPages));
        // The left panel holds thumbnails and attached documents; this fax has no documents, so
        // their part stays hidden.
        EXPECT_FALSE(shown(w, w.pnFaxAttach));
        EXPECT_EQ(itemTexts(w.ListBoxFaxPages), (QStringList{QStringLiteral("Copertina"), QStringLiteral("Pagina 1"),
                                                             QStringLiteral("Pagina 2"), QStringLiteral("Pagina 3")}));
        // The cover stands first in the list but is not where the preview begins: page 1, the
        // first page of the document, is current.
        EXPECT_EQ(w.GetCurrentFaxPage(), 1);
        EXPECT_TRUE(item(w, "mnvcViewZoom")->isVisible());
        EXPECT_TRUE(item(w, "mnvcMsgStampaRappFax")->isVisible());
        // A sent fax keeps the rename in sight, unusable.
        EXPECT_TRUE(item(w, "mnvcMsgSetFaxSender")->isVisible());
        EXPECT_FALSE(item(w, "mnvcMsgSetFaxSender")->isEnabled());

        // Painting makes the thumbnails once; a new width drops them.
        w.ListBoxFaxPages->viewport()->repaint();
        // Drawing the list is what makes the thumbnails, so the grab comes after the repaint and
        // shows them finished.
        const QImage first = w.ListBoxFaxPages->grab().toImage();
        EXPECT_FALSE(first.isNull());
        const int itemHeight = w.ListBoxFaxPages->item(0)->sizeHint().height();
        // The height of an entry follows from the width of the list, by the same function that the
        // program uses.
        EXPECT_EQ(itemHeight, orv::mainwin::FaxPageItemHeight(w.ListBoxFaxPages->viewport()->width()));
        // setSizes() does not send the splitterMoved signal that a user's drag would send, so the
        // handler is called by hand three lines on.
        w.SplitterAttach->setSizes({w.SplitterAttach->sizes().value(0) + 40, w.SplitterAttach->sizes().value(1) - 40});
        QApplication::processEvents();
        w.SplitterAttachMoved();
        EXPECT_EQ(w.ListBoxFaxPages->item(0)->sizeHint().height(),
                  orv::mainwin::FaxPageItemHeight(w.ListBoxFaxPages->viewport()->width()));

        // The keys of the page area.
        QScrollBar* down = w.ScrollBoxFax->verticalScrollBar();
        QScrollBar* across = w.ScrollBoxFax->horizontalScrollBar();
        down->setValue(0);
        QTest::keyClick(w.ScrollBoxFax, Qt::Key_PageDown);
        // It moves 40 % of the range unless the panel already shows the page's end.
        const int expected = w.ScrollBoxFax->height() - 58 < down->maximum() ? static_cast<int>(down->maximum() * 0.4) : 0;
        // With a scroll range of 1000 one PageDown lands at 400; with the end of the page already
        // in view it stays at 0. Both can happen, depending on the size of the screen.
        EXPECT_EQ(down->value(), expected);
        QTest::keyClick(w.ScrollBoxFax, Qt::Key_PageUp);
        EXPECT_EQ(down->value(), 0);
        // End and Home work along the width of the page here, PageUp and PageDown along its
        // height.
        QTest::keyClick(w.ScrollBoxFax, Qt::Key_End);
        EXPECT_EQ(across->value(), across->maximum());
        QTest::keyClick(w.ScrollBoxFax, Qt::Key_Home);
        EXPECT_EQ(across->value(), 0);

        // Another page chosen.
        w.ListBoxFaxPages->setCurrentRow(3);
        // Row 3 of the list is page 3 of the document, because the cover takes row 0.
        EXPECT_EQ(w.GetCurrentFaxPage(), 3);
        EXPECT_FALSE(w.FaxPageImage().isNull());

        // One page without documents: no left panel.
        w.LoadMsgList(14, 8);
        EXPECT_EQ(w.pnMsgPages->currentWidget(), w.ScrollBoxFax);
        // Message 8 has one page, no cover and no documents: there is nothing to choose from, so
        // the whole left panel goes.
        EXPECT_FALSE(shown(w, w.pnAttachment));
        EXPECT_EQ(w.edHeaderSubject->text(), QStringLiteral("fax di 1 pagina - Conferma d'ordine"));
        // Without a cover the first document page is number 0, not 1.
        EXPECT_EQ(w.GetCurrentFaxPage(), 0);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 200");
    s_db->exec("DELETE FROM Fax WHERE ID = 10");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPreview, AFaxDocumentOpensInTheRegisteredFaxViewer)
{
    const auto conn = orv::test::connectClient(*s_db);
    addThreePageFax(*s_db, conn.get());
    // An attached document is stored with its original path and with the ID of the fax that holds
    // its pages; the list must show the file name alone, also with a path written in the Windows
    // way.
    TFaxAttach doc;
    doc.FileName = "C:\\Documenti\\listino.pdf";
    doc.IDFax = 77;
    doc.NumPages = 2;
    s_db->exec("UPDATE Messaggi SET Attachments = '" + EscapeSqlText(FaxAttachToText({doc})) + "' WHERE ID = 200");
    FaxViewerDouble viewer;
    AppServices services;
    services.FaxViewer = &viewer;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        ASSERT_TRUE(shown(w, w.pnFaxAttach));
        ASSERT_EQ(w.lvFaxAttach->count(), 1);
        EXPECT_EQ(w.lvFaxAttach->item(0)->text(), QStringLiteral("listino.pdf"));
        // The key goes to the list of documents, so it is given the focus and a current row first.
        w.lvFaxAttach->setFocus();
        w.lvFaxAttach->setCurrentRow(0);
        QTest::keyClick(w.lvFaxAttach, Qt::Key_Return);
        using Shown = std::vector<std::pair<std::int32_t, std::int32_t>>;
        EXPECT_EQ(viewer.attachments, (Shown{{200, 77}}));
        // The context menu's item must do the same as Enter: the same fax, the same document, a
        // second entry.
        w.popmnFaxAttachApri->trigger();
        EXPECT_EQ(viewer.attachments, (Shown{{200, 77}, {200, 77}}));
        // A document goes through ShowFaxAttach; the call for a whole fax must not be used for it.
        EXPECT_TRUE(viewer.shown.empty());

        // Without a fax viewer in the program the document stays closed.
        AppServices none;
        // A second registration inside the first hides the viewer for as long as this object
        // lives. The fixture's services come back when the callback ends.
        ScopedAppServices missing(none);
        QTest::keyClick(w.lvFaxAttach, Qt::Key_Return);
        EXPECT_EQ(viewer.attachments.size(), 2u);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 200");
    s_db->exec("DELETE FROM Fax WHERE ID = 10");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPreview, FaxStatusLines)
{
    // The same message goes through several states of its job. The list is loaded again after each
    // change in the database, since the header shows what was read.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // A failed copy: its error and the failure.
        ASSERT_TRUE(selectFolder(w, 13));
        w.LoadMsgList(13, 9);
        EXPECT_TRUE(shown(w, w.edHeaderFailed));
        EXPECT_EQ(w.edHeaderFailed->text(), QStringLiteral("Invio fax fallito: riprovare ad inviare o eliminare"));
        EXPECT_TRUE(shown(w, w.edHeaderFaxJobErrMsg));
        EXPECT_EQ(w.edHeaderFaxJobErrMsg->text(), orv::text::fromWin1252(FaxErrorText("1")));

        // Dialling again, and waiting for its time within either kind of window.
        s_db->exec("UPDATE Messaggi SET RecvdSent = ' ', JobStatus = 'R', JobTotDials = 2, JobErrMsg = '1' "
                   "WHERE ID = 9");
        w.LoadMsgList(13, 9);
        // Two calls have been made, so the one going on is the third: JobTotDials + 1.
        EXPECT_EQ(w.edHeaderFaxJobStatus->text(), orv::text::fromWin1252(JobStateText('R') + "  (tentativo n° 3)"));
        EXPECT_FALSE(shown(w, w.edHeaderFaxJobErrMsg));
        EXPECT_FALSE(shown(w, w.edHeaderFailed));
        // With TipoJobTTS 2 the two values are times of day in milliseconds: 32,400,000 is 9 hours
        // and 63,000,000 is 17.5 hours, shown as 09:00 and 17:30.
        s_db->exec("UPDATE Messaggi SET JobStatus = 'P', JobTotDials = 1, JobErrMsg = '', TipoJobTTS = 2, "
                   "JobTTS1 = 32400000, JobTTS2 = 63000000, JobTTS3 = 0, JobTTS4 = 0 WHERE ID = 9");
        w.LoadMsgList(13, 9);
        // One call made and now waiting: the number is that of the calls already done, in the
        // singular.
        EXPECT_EQ(w.edHeaderFaxJobStatus->text(), orv::text::fromWin1252(JobStateText('P') + " - fatto 1 tentativo"));
        EXPECT_EQ(w.edHeaderFaxJobTTS->text(), QStringLiteral("dalle 09:00 alle 17:30 (tutti i giorni)"));
        // With TipoJobTTS 1 a day number stands before each time, so the window runs from one day
        // to another; the two day numbers follow each other and so do the days shown.
        s_db->exec("UPDATE Messaggi SET TipoJobTTS = 1, JobTTS1 = 739965, JobTTS2 = 32400000, JobTTS3 = 739966, "
                   "JobTTS4 = 63000000 WHERE ID = 9");
        w.LoadMsgList(13, 9);
        EXPECT_EQ(w.edHeaderFaxJobTTS->text(), QStringLiteral("dal 15-12-2026 09:00 al 16-12-2026 17:30"));
        // Days beyond any calendar: no window.
        // The header's status fields stand at the right of its lines: Tab reads them line by line.
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
        s_db->exec("UPDATE Messaggi SET JobTTS3 = 2000000000 WHERE ID = 9");
        // The end day is now beyond anything a calendar can show. The field is left out instead of
        // showing half a window.
        w.LoadMsgList(13, 9);
        EXPECT_FALSE(shown(w, w.edHeaderFaxJobTTS));
    });
    // The failed fax as the demo data has it; the message itself stays in the database.
    s_db->exec("UPDATE Messaggi SET RecvdSent = 'F', JobStatus = ' ', JobTotDials = 3, JobErrMsg = '1', "
               "TipoJobTTS = 0, JobTTS1 = 0, JobTTS2 = 0, JobTTS3 = 0, JobTTS4 = 0 WHERE ID = 9");
}

TEST_F(MainWindowPreview, AMessageDeletedMeanwhileEmptiesThePreview)
{
    // The row is renumbered instead of deleted, so the list still shows message 1 while the
    // database has none, as after a deletion on another workstation.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        EXPECT_TRUE(shown(w, w.pnAttachment));
        s_db->exec("UPDATE Messaggi SET ID = 901 WHERE ID = 1");
        // Asks for the preview of the current row again, the moment at which the message turns out
        // to be gone.
        w.ShowMsgPreview(w.grListMsg->Row());
        EXPECT_EQ(w.edHeaderFrom->text(), QString());
        EXPECT_FALSE(shown(w, w.pnAttachment));
        // The wait cursor set while loading has to be taken back on this way out too.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        s_db->exec("UPDATE Messaggi SET ID = 1 WHERE ID = 901");
    });
}

} // namespace

namespace {

// The start-up hands the core the case-file link and the case texts of Lumaq.
TEST(StartUp, RegistersTheCaseFileLink)
{
    // Runs RegisterServices alone, without a main window. The home keeps the archive list from
    // finding settings of the machine the test runs on.
    const orv::test::TempHome home;
    RefreshArchiviList();
    // Begins with nothing registered, so whatever is found below was put there by
    // RegisterServices.
    const orv::services::ScopedAppServices none{orv::services::AppServices{}};
    // The template editor is a process-wide pointer outside AppServices, so the old one is kept
    // here and put back once the new one has been checked.
    ITemplateEditor* previousTemplates = orv::templates::setTemplateEditor(nullptr);
    RegisterServices();
    // The e-mail editor: stored messages, linked documents and template texts.
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::Editor));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::StoredMsgOpener));
    // The type is checked and not merely the presence: the null set above must have been replaced
    // by the program's own service.
    EXPECT_NE(dynamic_cast<TTemplateEditorService*>(orv::templates::templateEditor()), nullptr);
    orv::templates::setTemplateEditor(previousTemplates);
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::CaseFileLink));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::BookPicker));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::RecipientPicker));
    // The SMS drafts of the list ("&Apri" on a 'U' row) open in the SMS dialog.
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::SmsDraftEditor));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::Accounts));
    // The link is used on the following lines, so the test cannot go on without it.
    ASSERT_NE(orv::services::appServices().CaseFileLink, nullptr);
    AnsiString iddb, dcmid;
    // 17 characters are refused as a link ID; the IDs in the linked messages of these tests have
    // 18.
    EXPECT_FALSE(orv::services::appServices().CaseFileLink->SplitDocLinkID(std::string(17, 'A'), iddb, dcmid));
    // No archive configured: the case text names the missing archive instead of staying empty.
    EXPECT_EQ(GetPraticaText("AB12CD34", "P1"), "<archivi di Lumaq con ID=AB12CD34 non ritrovati>");
    // Takes back the last global that RegisterServices has set, the source of the case texts.
    SetCaseTextSource(nullptr);
    RefreshArchiviList();
}

} // namespace

// --- Server pushes, notification bar and send/receive progress -----------------------------------

namespace {

using orv::test::fetchEnd;
using orv::test::fetchProgress;
using orv::test::pushSendReceiveRun;
using orv::test::sendEnd;
using orv::test::sendProgress;
using orv::test::waitUntil;

std::vector<TFrmFetchSendProgress*> progressWindows()
{
    // Hidden windows are left out, because one that is closed but not yet freed is still among the
    // top-level widgets.
    std::vector<TFrmFetchSendProgress*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TFrmFetchSendProgress*>(w); p && p->isVisible())
            out.push_back(p);
    return out;
}

// How often message `id` is in the list.
long listedCount(const TFrmMain& w, int id)
{
    // A count and not a yes or no, so that a message listed twice after a reload would be noticed.
    const std::vector<int> ids = listedIDs(w);
    return std::count(ids.begin(), ids.end(), id);
}

QStringList rowTexts(const TFrmFetchSendProgress& p)
{
    QStringList out;
    for (int i = 0; i < p.grAccount->count(); ++i)
        out << p.grAccount->item(i)->text();
    return out;
}

QStringList barLines(const TFrmMain& w)
{
    QStringList out;
    // Newest line first, as the bar shows them; tests therefore compare from the front.
    for (int i = 0; i < w.ListBoxRefreshMsg->count(); ++i)
        out << w.ListBoxRefreshMsg->item(i)->text();
    return out;
}

// The error log's lines that hold `text`.
int logLinesWith(const std::string& text)
{
    // Counts occurrences of the text, moving on by one character after each find. A text that
    // stands once in each line gives the number of lines.
    const std::string log = orv::test::readFile(orv::app::errorLogFile());
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// Opens the progress window with `run` and waits until it shows `rows` rows.
TFrmFetchSendProgress* openProgress(TFrmMain& w, orv::sim::OrvSrvSim& sim, const std::vector<orv::sim::SimMessage>& run,
                                    int rows)
{
    // The messages go out in one push, as a server would report a run. The window opens by itself
    // when the first arrives, so the test just waits for its rows.
    pushSendReceiveRun(sim, run);
    EXPECT_TRUE(waitUntil([&] { return w.FetchSendProgress() && w.FetchSendProgress()->grAccount->count() == rows; }));
    // Null if the window never came; callers check it before use.
    return w.FetchSendProgress();
}

// The save dialog as a user answers it: the given file, or cancelled when none is given.
class ScriptedSaveDialog : public TBXSaveDialog {
public:
    // An empty choice stands for a cancelled dialog.
    explicit ScriptedSaveDialog(std::optional<fs::path> file) : m_file(std::move(file)) {}
    QString proposed;

protected:
    bool TaskModalDialog() override
    {
        // At this point FileName still holds the name the program proposes; it is taken down
        // before the answer overwrites it.
        proposed = FileName;
        if (!m_file)
            return false;
        FileName = QString::fromStdString(m_file->string());
        return true;
    }

private:
    std::optional<fs::path> m_file;
};

struct TrayShellFake : TrayShell {
    std::vector<std::pair<std::string, std::string>> balloons;
    bool modify(const TNotifyIconData& data) override
    {
        // The tray record is also changed for other reasons. A balloon is a change that carries
        // the info flag and a text that is not empty.
        if ((data.uFlags & NIF_INFO) && data.szInfo[0])
            balloons.emplace_back(data.szInfoTitle, data.szInfo);
        return true;
    }
};

class MainWindowPushes : public MainWindowStart {
protected:
    void SetUp() override
    {
        // The base comes first: it sets up the home in which the log file lies.
        MainWindowStart::SetUp();
        clearLog();
    }
    static void clearLog()
    {
        // The error code keeps a missing file from being an error; tests that count log lines need
        // to begin with none.
        std::error_code ec;
        fs::remove(orv::app::errorLogFile(), ec);
    }
    // Short closing delays; the window check on the first progress window.
    static void quick(TFrmMain& w)
    {
        // The time the window stays after the last end and the time after its closing are cut to
        // milliseconds, so that tests can wait for it to go.
        w.ProgressCloseDelayMs = 50;
        w.ProgressClosedDelayMs = 10;
    }
};

TEST_F(MainWindowPushes, TwoAccountsShareOneWindowAndItGoesWhenBothEnded)
{
    // One progress window serves all accounts at work. It may go only when the last of them has
    // ended, and the summary has to wait as long.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        ASSERT_TRUE(selectFolder(w, 2));
        TFrmFetchSendProgress* p =
            openProgress(w, *sim, {fetchProgress(1, -1, "Ricezione in corso"), sendProgress(2, -1, "Invio in corso")}, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(progressWindows().size(), 1u);
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Controllo messaggi"));
        EXPECT_EQ(rowTexts(*p), (QStringList{QStringLiteral("Ricezione in corso"), QStringLiteral("Invio in corso")}));
        EXPECT_EQ(p->grAccount->currentRow(), 0);
        EXPECT_TRUE(orv::test::passesWindowCheck(*p, {.firstFocus = QStringLiteral("grAccount")}));
        EXPECT_EQ(p->btAnnulla->text(), QStringLiteral("&Annulla"));

        // One click asks for both accounts to be stopped, in the order of the rows. The requests
        // are sent without waiting for an answer, so the window stays usable and says that the
        // stop is under way.
        p->btAnnulla->click();
        ASSERT_TRUE(waitUntil([&] { return sim->requests("SENDFETCHSTOP").size() == 2; }));
        const auto stops = sim->requests("SENDFETCHSTOP");
        EXPECT_EQ(stops[0].param(1), 1);
        EXPECT_EQ(stops[1].param(1), 2);
        EXPECT_FALSE(stops[0].blocking);
        EXPECT_TRUE(p->lbAnnullaInCorso->isVisible());

        pushSendReceiveRun(*sim, {fetchEnd(1, 3, "Ricevuti 3 messaggi")});
        // A status of 3 is the number of messages received by the account that has ended.
        ASSERT_TRUE(waitUntil([&] { return p->RowStatus(1) == 3; }));
        // Account 2 is still at work, so there is no summary yet and the window is still the same
        // one.
        EXPECT_EQ(w.StatusText->text().contains(QStringLiteral("messaggi ricevuti")), false);
        EXPECT_EQ(w.FetchSendProgress(), p);

        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (300, 2, 'P', 'nuovo@cliente.example', NOW(), NOW(), 'S', 1)");
        pushSendReceiveRun(*sim, {sendEnd(2, 0)});
        // The second end closes the window after the short delays set by quick().
        ASSERT_TRUE(waitUntil([&] { return w.FetchSendProgress() == nullptr; }));
        // The totals of both accounts in one line: 3 received by the first, none sent by the
        // second.
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("0 messaggi inviati, 3 messaggi ricevuti"));
        // Message 300 was filed while the run went on. The list must have been read again at the
        // end, and show it once.
        EXPECT_EQ(listedCount(w, 300), 1);
        EXPECT_TRUE(w.isVisible());
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 300");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPushes, StuckWorkIsKilledOnlyAfterTwoYesAndTheWindowStays)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        // Three accounts with different outcomes. The numbers decide how the text of a row is put
        // together: the first is the server's text with the account added, the others are wordings
        // of the program.
        TFrmFetchSendProgress* p = openProgress(
            w, *sim, {fetchProgress(1, -11, "Impossibile collegarsi"), fetchProgress(2, -3, "(bloccato)"),
                      fetchProgress(3, -10)},
            3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(rowTexts(*p),
                  (QStringList{QStringLiteral("Impossibile collegarsi per \"info@studiomartini.example\""),
                               QStringLiteral("Invio o ricezione GIA' in esecuzione per \"mario.rossi@orvanto\" (bloccato)"),
                               QStringLiteral("Invio o ricezione già in esecuzione per \"giulia.bianchi@orvanto\" ")}));
        // The first row is current and cannot be killed. The button appears when the second row,
        // the blocked one, is chosen.
        EXPECT_FALSE(p->btKillThread->isVisible());
        p->grAccount->setCurrentRow(1);
        EXPECT_TRUE(p->btKillThread->isVisible());

        // Yes to the warning, no to the second question: nothing is sent and the window is not
        // held.
        boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
        p->btKillThread->click();
        EXPECT_EQ(boxes.count(), 2u);
        EXPECT_FALSE(p->Hold());

        boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
        p->btKillThread->click();
        // Both questions answered with yes: now the request goes out, for account 2, the one of
        // the chosen row.
        ASSERT_TRUE(waitUntil([&] { return sim->requests("SENDFETCHKILL").size() == 1; }));
        EXPECT_EQ(sim->requests("SENDFETCHKILL")[0].param(1), 2);
        // A kill leaves the window on hold, so that it will not close by itself when the run ends.
        EXPECT_TRUE(p->Hold());

        pushSendReceiveRun(*sim, {fetchEnd(1, 0), fetchEnd(2, 0), sendEnd(3, 0)});
        ASSERT_TRUE(waitUntil([&] { return w.StatusText->text() == QStringLiteral("0 messaggi inviati, 0 messaggi ricevuti"); }));
        // Armed, yet held: the ticks leave it.
        QPointer<TFrmFetchSendProgress> held = p;
        // The tick is called by hand instead of waiting for the timer; after two of them the held
        // window must still be there.
        w.TimerFormProgressTimer();
        w.TimerFormProgressTimer();
        EXPECT_TRUE(held);
        EXPECT_EQ(w.FetchSendProgress(), p);
        // The user closes it.
        p->close();
        // Closing by the user is the one way left, and it frees the window as well.
        ASSERT_TRUE(waitUntil([&] { return !held; }));
    });
    // Still one request in all, so the first attempt really sent nothing.
    EXPECT_EQ(sim->requests("SENDFETCHKILL").size(), 1u);
    const AnsiString first = "ATTENZIONE\r\nQuesta funzionalità consente la brusca interruzione dell'operazione "
                             "selezionata:\r\nsi deve proseguire solo se si è sicuri che tale operazione sia "
                             "veramente bloccata. Proseguire?";
    const AnsiString second = "Interrompere veramente l'operazione selezionata?";
    std::vector<AnsiString> shown;
    for (const auto& b : boxes.shown()) {
        shown.push_back(b.text);
        EXPECT_EQ(b.flags, MsgBoxFlags::YesNo);
    }
    // Two attempts with two questions each, in the same order.
    EXPECT_EQ(shown, (std::vector<AnsiString>{first, second, first, second}));
}

TEST_F(MainWindowPushes, AnUnfetchedMailIsDeletedOrSavedFromItsDetails)
{
    // What the server reports of a mail it could not fetch: keys and values line by line. The
    // subject holds characters that cannot stand in a file name.
    const AnsiString header = "UIDL=u-77\r\nDATE=ieri\r\nFROM=a@fornitore.example\r\nSUBJECT=Fattura: 12/A?\r\nSIZE=2048";
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 54 bytes, counting the zero and the byte after it. The saved file must hold them all.
    const AnsiString mail = std::string("From: a@fornitore.example\r\nSubject: Fattura\r\n\r\ncorpo\0\xff", 54);
    orv::sim::SimScript save;
    save.data = mail;
    // The answer names the size of the mail beside the data itself.
    save.answer.p1 = static_cast<std::int32_t>(mail.size());
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        // The first account ends with the header of the mail, the second with an empty one;
        // without a header there are no details to show, and the button must be missing on that
        // row.
        TFrmFetchSendProgress* p = openProgress(
            w, *sim, {fetchProgress(1, -1, "Ricezione"), fetchEnd(1, -8, "Errore nel download ", header),
                      fetchProgress(2, -1), fetchEnd(2, -8, "Errore", AnsiString())},
            2);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(waitUntil([&] { return p->RowStatus(2) == -8; }));
        EXPECT_EQ(rowTexts(*p).value(0), QStringLiteral("Errore nel download"));
        EXPECT_TRUE(p->btViewMsgDetails->isVisible());
        p->grAccount->setCurrentRow(1);
        EXPECT_FALSE(p->btViewMsgDetails->isVisible());
        // Back to the row with details, since the button worked below belongs to the current row.
        p->grAccount->setCurrentRow(0);

        const fs::path saved = home.root() / "fattura.eml";
        struct Run {
            bool uidlOnly;
            const char* action;
        };
        // Six visits to the same dialog: deleting by full header or by UIDL alone, saving, saving
        // with an error from the server, saving to a place that cannot be written, and leaving.
        for (const Run run : {Run{false, "delete"}, Run{true, "delete"}, Run{false, "save"}, Run{false, "saveError"},
                              Run{false, "unwritable"}, Run{false, "cancel"}}) {
            SCOPED_TRACE(run.action);
            boxes.clear();
            const std::string action = run.action;
            bool shown = false;
            whenModal<TFrmDlRecvEMailError>([&](TFrmDlRecvEMailError& d) {
                shown = true;
                // While its details are open the progress window is held, so the dialog does not
                // lose the window under it.
                EXPECT_TRUE(p->Hold());
                if (action == "delete" && !run.uidlOnly) {
                    EXPECT_TRUE(orv::test::passesWindowCheck(d, {.firstFocus = QStringLiteral("edMsg"),
                                                                 .defaultButton = QStringLiteral("btAnnulla")}));
                    EXPECT_EQ(d.edMsg->toPlainText(),
                              QStringLiteral("UIDL: u-77\nData: ieri\nDa: a@fornitore.example\nOggetto: Fattura: "
                                             "12/A?\nDimensione: 2048 bytes (2,00 KB)"));
                }
                // Ticked, the request identifies the mail by its UIDL alone; otherwise sender and
                // subject go along.
                d.edNoEMailHeaderUID->setChecked(run.uidlOnly);
                if (action == "delete") {
                    // Deleting asks twice. The dialog closes by itself afterwards, so the callback
                    // ends here without pressing cancel.
                    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
                    d.btElimina->click();
                    return;
                }
                if (action != "cancel") {
                    // The "manca" folder does not exist, which makes the file impossible to
                    // create; the other saves go to a place that can be written.
                    auto dialog = std::make_unique<ScriptedSaveDialog>(
                        action == "unwritable" ? home.root() / "manca" / "x.eml" : saved);
                    // The dialog takes ownership of the chooser in the next line; the plain
                    // pointer is kept to read the proposal afterwards and is valid as long as the
                    // dialog exists.
                    ScriptedSaveDialog* chooser = dialog.get();
                    d.SaveDialog = std::move(dialog);
                    if (action == "saveError") {
                        orv::sim::SimScript refused;
                        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
                        refused.answer.text = "Messaggio non trovato sul server";
                        // Scripted for the next request of this name only, so the other runs get
                        // their own answer.
                        sim->scriptOnce("SAVE_POP_EMAIL", refused);
                    } else {
                        sim->scriptOnce("SAVE_POP_EMAIL", save);
                    }
                    d.btSave->click();
                    // The subject "Fattura: 12/A?" turned into a file name: colon and question
                    // mark become underscores, the slash a hyphen.
                    EXPECT_EQ(chooser->proposed, QStringLiteral("Fattura_ 12-A_"));
                }
                // After a save, successful or not, the dialog stays open, so it is closed here.
                d.btAnnulla->click();
            });
            std::error_code ec;
            fs::remove(saved, ec);
            // Requests of the run before are dropped, so that each run can count on finding just
            // its own.
            sim->clearRequests();
            p->btViewMsgDetails->click();
            EXPECT_TRUE(shown);
            // The hold ends with the dialog, whichever way it was left.
            EXPECT_FALSE(p->Hold());
            if (action == "delete") {
                ASSERT_TRUE(waitUntil([&] { return sim->requests("DEL_POP_EMAIL").size() == 1; }));
                const auto del = sim->requests("DEL_POP_EMAIL")[0];
                EXPECT_EQ(del.param(1), 1);
                EXPECT_FALSE(del.blocking);
                EXPECT_EQ(del.payload, run.uidlOnly ? AnsiString("UIDL=u-77")
                                                    : AnsiString("UIDL=u-77\r\nFROM=a@fornitore.example\r\nSUBJECT=Fattura: 12/A?"));
                EXPECT_EQ(boxes.count(), 2u);
            } else if (action == "save") {
                // Byte for byte what the server sent, with the zero byte in it.
                EXPECT_EQ(orv::test::readFile(saved), mail);
                const auto asked = sim->requests("SAVE_POP_EMAIL");
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0].param(1), 1);
                EXPECT_EQ(asked[0].param(3), 1);
                EXPECT_EQ(asked[0].payload, "UIDL=u-77\r\nFROM=a@fornitore.example\r\nSUBJECT=Fattura: 12/A?");
                EXPECT_EQ(boxes.textsUtf8(),
                          std::vector<std::string>{"File \"" + saved.string() + "\" salvato con successo"});
            } else if (action == "saveError") {
                EXPECT_FALSE(fs::exists(saved));
                ASSERT_EQ(boxes.count(), 1u);
                // The server's reason has to stand at the very beginning of the box; rfind with
                // position 0 tests just that.
                EXPECT_EQ(boxes.textsUtf8()[0].rfind("Messaggio non trovato sul server", 0), 0u) << boxes.textsUtf8()[0];
            } else if (action == "unwritable") {
                ASSERT_EQ(boxes.count(), 1u);
                EXPECT_EQ(boxes.textsUtf8()[0].rfind("Impossibile creare il file", 0), 0u) << boxes.textsUtf8()[0];
            } else {
                EXPECT_EQ(boxes.count(), 0u);
            }
        }
        // None of the failed saves may have counted as a fatal error of the program.
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(FatalErrorShown);
    });
}

TEST_F(MainWindowPushes, ADroppedConnectionIsSaidOnceAndFreesTheWindow)
{
    // The connection goes while an account is still marked as working. No end will ever be
    // reported for it, so the window must be freed in another way.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        QPointer<TFrmFetchSendProgress> p = openProgress(w, *sim, {fetchProgress(1, -1, "Ricezione")}, 1);
        ASSERT_TRUE(p);
        sim->dropClients();
        // The test waits until the program itself has noticed the loss, not merely until the
        // server has closed.
        ASSERT_TRUE(waitUntil([&] { return !w.ServerConnection().isConnected(); }));
        w.TimerFormProgress->setInterval(10);
        // Arming the close starts the timer that removes the window; with an interval of 10 ms
        // that is soon done.
        w.ArmProgressClose();
        ASSERT_TRUE(waitUntil([&] { return !p; }));
        // The window has gone by now. Arming and ticking once more must do nothing.
        w.ArmProgressClose();
        w.TimerFormProgressTimer();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(FatalErrorShown);
        // Said once and logged once, although several parts of the program notice the lost
        // connection.
        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Connessione con il server interrotta."});
        EXPECT_EQ(logLinesWith("Connessione con il server interrotta."), 1);
    });
}

TEST_F(MainWindowPushes, UnknownNamesAreLoggedEachAndShownOnce)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Two names that the program does not know, sent together: both must be in the log, but
        // only the first is shown.
        sim->pushAll({{"BOGUS", 1, 2, "x"}, {"ALTRO", 0, 0, ""}});
        ASSERT_TRUE(waitUntil([&] { return boxes.count() >= 1 && logLinesWith("ALTRO") == 1; }));
        // Nothing else is on its way: a round trip to the stand-in settles the stream.
        ASSERT_TRUE(waitUntil([&] { return logLinesWith("Unknown command \"BOGUS\".") == 1; }));
        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Unknown command \"BOGUS\"."});
        EXPECT_TRUE(w.isVisible());
    });
}

TEST_F(MainWindowPushes, RefreshReloadsWhatIsShownAndWritesTheBar)
{
    // Stands for the system tray, so that balloons are recorded rather than shown.
    TrayShellFake tray;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Set on the window itself and pointing to a local declared outside the callback, so it
        // remains valid until the window has gone.
        w.BalloonShell = &tray;
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        // Fixes the clock of the program's own database session, so that the time written into the
        // bar's lines is known. It has to be that connection: the setting holds for one session.
        BXMySQLQuery(SharedMySQLClient(), "SET timestamp = UNIX_TIMESTAMP('2026-12-15 09:05:00')");
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (310, 2, 'P', 'a@cliente.example', NOW(), NOW(), 'S', 1),"
                   " (311, 12, 'F', '021234', NOW(), NOW(), 'S', 1)");
        // Event 1 says that message 310 has arrived. The program looks the message up itself to
        // name its kind and folder.
        sim->push({"REFRESH", 310, 1, ""});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 1; }));
        EXPECT_EQ(barLines(w), QStringList{QStringLiteral(
                                   "    15/12/26 - 09:05: arrivato messaggio e-mail (instradato in Posta elettronica\\In entrata)")});
        // The bar is hidden while it is empty and opens with its first line; the View item
        // follows.
        EXPECT_TRUE(w.pnRefreshMsg->isVisible());
        EXPECT_TRUE(w.mnvcViewRefreshMsg->isChecked());
        // One line high: the bar takes no room from the list beyond its newest line.
        const int line = w.ListBoxRefreshMsg->fontMetrics().lineSpacing();
        EXPECT_GE(w.ListBoxRefreshMsg->viewport()->height(), line);
        EXPECT_LT(w.ListBoxRefreshMsg->viewport()->height(), 2 * line);
        EXPECT_LE(w.pnRefreshMsg->height(), std::max(w.ListBoxRefreshMsg->height(),
                                                     w.btpnRefreshMsgChiudi->sizeHint().height()));
        // The message went into the folder on show, so the list was read again. With the window in
        // view there is no need for a balloon.
        EXPECT_EQ(listedCount(w, 310), 1);
        EXPECT_TRUE(tray.balloons.empty());

        // Elsewhere: the line only.
        sim->push({"REFRESH", 311, 1, ""});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 2; }));
        EXPECT_EQ(barLines(w).value(0),
                  QStringLiteral("    15/12/26 - 09:05: arrivato messaggio fax (instradato in Fax\\In entrata)"));
        // The tool tip repeats the newest line without the blanks in front of it.
        EXPECT_EQ(w.ListBoxRefreshMsg->toolTip(),
                  QStringLiteral("15/12/26 - 09:05: arrivato messaggio fax (instradato in Fax\\In entrata)"));
        // The fax went to another folder: the bar tells of it, the list on show is left alone.
        EXPECT_EQ(listedCount(w, 311), 0);

        // Event 3 reloads the list, a vanished message changes nothing, a notice for all and one
        // about an account the administrator reads.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (312, 2, 'P', 'b@cliente.example', NOW(), NOW(), 'S', 1)");
        sim->pushAll({{"REFRESH", 0, 3, ""}, {"REFRESH", 9999, 1, ""}, {"REFRESH", 0, 2, "Avviso\r\na tutti"},
                      {"REFRESH", 2, 4, "Casella quasi piena"}});
        // Four pushes but two new lines, 2 + 2 = 4: the reload and the message that does not exist
        // add none.
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 4; }));
        EXPECT_EQ(listedCount(w, 312), 1);
        // Newest first. The line break in the notice has become two blanks, since an entry of the
        // bar is a single line.
        EXPECT_EQ(barLines(w).mid(0, 2),
                  (QStringList{QStringLiteral("    Casella quasi piena"), QStringLiteral("    Avviso  a tutti")}));

        // Minimised: a balloon too.
        w.showMinimized();
        sim->push({"REFRESH", 0, 2, "Nel vassoio"});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 5; }));
        // None before, one now: the balloon comes only while the window is minimised, and has the
        // program's title above the text.
        ASSERT_EQ(tray.balloons.size(), 1u);
        EXPECT_EQ(tray.balloons[0], (std::pair<std::string, std::string>{"Orvanto 1.8.3 D", "Nel vassoio"}));
        w.showMaximized();

        // The hundred-and-first line pushes out the oldest.
        std::vector<orv::sim::SimMessage> many;
        // There are 5 lines already, so 95 more make exactly 100, the most the bar holds; the
        // oldest, about the e-mail, is still there.
        for (int i = 1; i <= 95; ++i)
            many.push_back({"REFRESH", 0, 2, "riga " + std::to_string(i)});
        sim->pushAll(many);
        ASSERT_TRUE(waitUntil([&] { return barLines(w).value(0) == QStringLiteral("    riga 95"); }));
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 100);
        EXPECT_TRUE(barLines(w).back().contains(QStringLiteral("e-mail")));
        sim->push({"REFRESH", 0, 2, "riga 96"});
        ASSERT_TRUE(waitUntil([&] { return barLines(w).value(0) == QStringLiteral("    riga 96"); }));
        // One more line and the count stays at 100: the e-mail's line has been pushed out and the
        // fax's is now the last.
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 100);
        EXPECT_TRUE(barLines(w).back().contains(QStringLiteral("fax")));

        // Clearing asks first.
        boxes.answer(MsgBoxAnswer::IDNO);
        w.popmnRefreshMsgClear->trigger();
        // Answered with no, the bar keeps its lines. The next try is answered with yes.
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 100);
        boxes.answer(MsgBoxAnswer::IDYES);
        w.popmnRefreshMsgClear->trigger();
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 0);
        // Emptying the bar also takes the tool tip away, hides the panel and unticks the View
        // item.
        EXPECT_TRUE(w.ListBoxRefreshMsg->toolTip().isEmpty());
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        EXPECT_FALSE(w.mnvcViewRefreshMsg->isChecked());
        EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Confermare lo svuotamento della barra di segnalazione?",
                                                               "Confermare lo svuotamento della barra di segnalazione?"}));
        // The View item and the panel's button.
        w.mnvcViewRefreshMsg->trigger();
        EXPECT_TRUE(w.pnRefreshMsg->isVisible());
        // The panel's own button and the View item must stay in step, whichever of them is used.
        w.btpnRefreshMsgChiudi->click();
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        EXPECT_FALSE(w.mnvcViewRefreshMsg->isChecked());
        // Gives the session its real clock back.
        BXMySQLQuery(SharedMySQLClient(), "SET timestamp = DEFAULT");
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (310, 311, 312)");
}

TEST_F(MainWindowPushes, ARestrictedUserIsToldOnlyOfWhatSheMayRead)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        // One message goes into a folder she may not see, the other into the internal inbox under
        // her own account, number 3.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (320, 22, 'P', 'a@cliente.example', NOW(), NOW(), 'S', 1),"
                   " (321, 7, 'P', 'mario.rossi@orvanto', NOW(), NOW(), 'S', 3)");
        // Folder 22 and Mario's account are not hers; her own account's inbox is.
        sim->pushAll({{"REFRESH", 320, 1, ""}, {"REFRESH", 2, 4, "Casella di Mario"}, {"REFRESH", 321, 1, ""},
                      {"REFRESH", 3, 4, "Casella di Giulia"}});
        // Four pushes, two lines: the message in folder 22 and the notice about the other user's
        // account are left out without a word.
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 2; }));
        EXPECT_EQ(barLines(w).value(0), QStringLiteral("    Casella di Giulia"));
        EXPECT_TRUE(barLines(w).value(1).endsWith(QStringLiteral(": arrivato messaggio e-mail (instradato in Posta interna\\In entrata)")));
        // A new login empties the bar.
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        // The lines were written under the rights of the earlier login, so a new login drops them
        // even if the same user logs in again.
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 0);
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        EXPECT_FALSE(w.mnvcViewRefreshMsg->isChecked());
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (320, 321)");
}

TEST_F(MainWindowPushes, AViewerClosedAfterATurnReloadsTheListOnItsMessage)
{
    // A fax viewer reports its closing to the main window by an event: the message it showed, and
    // whether pages were turned.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        w.LoadMsgList(12, 7);
        ASSERT_EQ(currentMsg(w), 7);
        // Filed behind the window's back; whether it is in the list tells if the list has been
        // read again.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (330, 12, 'F', '021234', NOW(), NOW(), 'S', 1)");
        QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(7, false, nullptr));
        QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(8, true, nullptr));
        // Delivers the two events at once. One is about the current message but without a turn,
        // the other about another message, so neither reloads the list.
        QCoreApplication::sendPostedEvents(&w);
        EXPECT_EQ(listedCount(w, 330), 0);
        QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(7, true, nullptr));
        QCoreApplication::sendPostedEvents(&w);
        EXPECT_EQ(listedCount(w, 330), 1);
        // The reload keeps the message that the viewer showed as the current one.
        EXPECT_EQ(currentMsg(w), 7);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 330");
}


// --- Views, saving and printing -------------------------------------------------------------------

class MainWindowViews : public MainWindowStart {};

// The three-page fax with its cover page (message 200) for one test, gone again afterwards with
// the turns stored meanwhile.
struct ThreePageFaxGuard {
    explicit ThreePageFaxGuard(orv::test::TestDatabase& db) : db(db)
    {
        // A client of its own, needed for the moment of making the fax; the destructor works
        // through the database object.
        const auto conn = orv::test::connectClient(db);
        addThreePageFax(db, conn.get());
    }
    ~ThreePageFaxGuard()
    {
        db.exec("DELETE FROM Messaggi WHERE ID = 200");
        db.exec("DELETE FROM Fax WHERE ID = 10");
        // Fax 2 belongs to the demo data and stays; turning all pages also turns the cover, so
        // that mark is cleared.
        db.exec("UPDATE Fax SET RotateTIFFInfo = '' WHERE ID = 2");
    }
    // A reference, so the guard must go before the database does; in a test it lives on the stack.
    orv::test::TestDatabase& db;
};

// The save dialog as a user answers it: each proposal is recorded and the file chosen is the
// proposal's extension added to `base`.
struct SaveAnswer {
    // What the program asked for: the proposed name, the extension and the filter of the dialog.
    struct Asked {
        QString proposed, ext, filter;
    };
    std::vector<Asked> asked;
    fs::path base;
    void install(TFrmMain& w)
    {
        // The function refers to this object, which therefore has to outlive the window's use of
        // it; tests declare it before the run.
        w.ChooseSaveFile = [this](const QString& proposed, const QString& ext, const QString& filter) {
            asked.push_back({proposed, ext, filter});
            // With the base "out/mail" and the extension ".eml" the file is "out/mail.eml". The
            // folder is not made here: a base in a missing folder is how a failing save is staged.
            return QString::fromStdString(base.string()) + ext;
        };
    }
};

std::unique_ptr<TBXPrintDialog> confirmedPrintDialog(int* asked)
{
    auto dialog = std::make_unique<orv::test::ScriptedPrintDialog>();
    // Counts how often the dialog was shown and confirms it unchanged. The counter is the caller's
    // and must outlive the dialog.
    dialog->answer = [asked](orv::test::ScriptedPrintDialog&) {
        ++*asked;
        return true;
    };
    return dialog;
}

TEST_F(MainWindowViews, SaveAsWritesEachKindAsItsFile)
{
    // Declared before the run, so the fax is there when the folder is listed and goes only after
    // the program has ended.
    const ThreePageFaxGuard fax(*s_db);
    const auto conn = orv::test::connectClient(*s_db);
    // The stored source is read over a separate connection before the start, to be compared with
    // the file.
    const AnsiString source = ReadMailText(conn.get(), 1);
    ASSERT_FALSE(source.empty());
    SaveAnswer save;
    const fs::path out = home.dataHome() / "salvati";
    fs::create_directories(out);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        save.install(w);
        // An e-mail: its stored source, byte for byte, under its subject.
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        save.base = out / "mail";
        // The proposed name is the subject, and the file must have the same bytes as the stored
        // source.
        w.mnvcFileSaveAs->trigger();
        ASSERT_EQ(save.asked.size(), 1u);
        EXPECT_EQ(save.asked[0].proposed, QStringLiteral("Offerta ristrutturazione uffici"));
        EXPECT_EQ(save.asked[0].ext, QStringLiteral(".eml"));
        EXPECT_EQ(save.asked[0].filter, QStringLiteral("*.eml|*.eml"));
        EXPECT_EQ(orv::test::readFile(out / "mail.eml"), source);

        // A fax: every page of cover and document in one TIFF, under no proposed name.
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        save.base = out / "fax";
        w.mnvcFileSaveAs->trigger();
        ASSERT_EQ(save.asked.size(), 2u);
        // This fax has a subject, yet no name is proposed for it.
        EXPECT_EQ(save.asked[1].proposed, QString());
        EXPECT_EQ(save.asked[1].ext, QStringLiteral(".tiff"));
        orv::fax::TBXTiffImg saved;
        int pages = 0;
        EXPECT_TRUE(orv::fax::LoadTiffImg(orv::test::readFile(out / "fax.tiff"), pages, saved));
        // One file with 4 pages: the cover and the three pages of the document.
        EXPECT_EQ(pages, 4);

        // An SMS: its text file, whose text keeps its line break.
        s_db->exec("UPDATE Messaggi SET Attachments = 'Ritiro merce\r\nalle 15' WHERE ID = 10");
        ASSERT_TRUE(selectFolder(w, 17));
        w.LoadMsgList(17, 10);
        save.base = out / "sms";
        w.mnvcFileSaveAs->trigger();
        ASSERT_EQ(save.asked.size(), 3u);
        EXPECT_EQ(save.asked[2].ext, QStringLiteral(".txt"));
        const std::string text = orv::test::readFile(out / "sms.txt");
        // The saved SMS is a short header, a blank line and the text with its line break kept.
        EXPECT_NE(text.find("Flash:   No\r\n\r\nRitiro merce\r\nalle 15"), std::string::npos) << text;

        // A file that cannot be written: its text, and the window goes on.
        save.base = out / "missing" / "sms";
        w.mnvcFileSaveAs->trigger();
        // The failure is one box. It is not a fatal error, and the window goes on working.
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_TRUE(w.isVisible());
    });
    // The text of the demo SMS again. It is stored in Latin-1, hence the conversion of the
    // accented letter.
    s_db->exec("UPDATE Messaggi SET Attachments = CONVERT('Confermo l''appuntamento di lunedì alle 15. Grazie, "
               "Paolo Esposito' USING latin1) WHERE ID = 10");
}

TEST_F(MainWindowViews, PrintingAReceivedFaxMarksItsQueueRowsWithEveryPage)
{
    orv::test::ScopedFakePrinting printing;
    const ThreePageFaxGuard fax(*s_db);
    // Queue rows are marked for received faxes; as made by the helper the fax is a sent one.
    s_db->exec("UPDATE Messaggi SET RecvdSent = 'R' WHERE ID = 200");
    // Three rows of the print queue for the same fax, differing in Tipo. Printing the fax settles
    // those with 'F' and 'C'; the one with 'R' waits for the report, which another test prints.
    s_db->exec("INSERT INTO CodaFax (ID, IDMsg, Stato, Stampato, Tipo) VALUES (50, 200, 'R', ' ', 'F'),"
               " (51, 200, 'R', ' ', 'C'), (52, 200, 'R', ' ', 'R')");
    int asked = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The real print dialog would wait for a user, so the window is given one that confirms by
        // itself.
        w.MakePrintDialog = [&](QWidget*) { return confirmedPrintDialog(&asked); };
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        // The list's "Stampa" runs the File item.
        w.PopupMenuListMsgPopup();
        item(w, "popmnListMsgStampa")->trigger();
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(printing.state->jobs[0].title, "OrvantoFax");
        // Marked rows also get the number of pages printed, 4 with the cover; row 52 is not among
        // them.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM CodaFax WHERE Stampato = 'S' AND "
                               "NumPages = 4"),
                  "50,51");

        // Without a print queue: said, and nothing is asked or printed.
        printing.state->queues.clear();
        printing.state->defaultQueue.clear();
        // The queue list is empty now. The program must say so before it opens the dialog, so
        // `asked` stays at 1 and there is no second job.
        w.btStampa->trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(boxes.textsUtf8(),
                  std::vector<std::string>{"Nessuna stampante definita per questo sistema: impossibile stampare."});
    });
    s_db->exec("DELETE FROM CodaFax WHERE ID IN (50, 51, 52)");
}

TEST_F(MainWindowViews, AnEMailAndAnSmsArePrintedThroughTheDialog)
{
    // Replaces the print system, so jobs are recorded with their queue and title instead of
    // reaching a printer.
    orv::test::ScopedFakePrinting printing;
    int asked = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.MakePrintDialog = [&](QWidget*) { return confirmedPrintDialog(&asked); };
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        w.mnvcFileStampa->trigger();
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        // The dialog was confirmed unchanged, so the job goes to the default queue.
        EXPECT_EQ(printing.state->jobs[0].queue, "Ufficio");
        EXPECT_EQ(printing.state->jobs[0].title, "Orvanto - E-mail");
        // Laid out in the hidden print control, header above the preview's body.
        ASSERT_NE(w.DHTMLEditPrint, nullptr);
        EXPECT_FALSE(w.DHTMLEditPrint->isVisible());
        // The print control was made by the same factory as the preview, so the cast to the fake
        // holds and its document can be read.
        const QString printed = static_cast<orv::test::FakeHtmlEditControl*>(w.DHTMLEditPrint)->html;
        EXPECT_TRUE(printed.contains(QStringLiteral("Offerta ristrutturazione uffici"))) << printed.toStdString();

        ASSERT_TRUE(selectFolder(w, 17));
        w.LoadMsgList(17, 10);
        // The tool button must lead to the same command as the File item, now for an SMS.
        w.btStampa->trigger();
        EXPECT_EQ(asked, 2);
        ASSERT_EQ(printing.state->jobs.size(), 2u);
        EXPECT_EQ(printing.state->jobs[1].title, "Orvanto - SMS");
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

bool zoomChecked(QMenu* menu, int percent)
{
    // Finds the first ticked item and compares the percentage stored with it; without a ticked
    // item the answer is false, like a wrong one.
    for (QAction* a : menu->actions())
        if (a->isCheckable() && a->isChecked())
            return a->data().toInt() == percent;
    return false;
}

bool noZoomChecked(QMenu* menu)
{
    // Tells "nothing is ticked" apart from "another step is ticked", which zoomChecked cannot do.
    const QList<QAction*> items = menu->actions();
    return std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isCheckable() && a->isChecked(); });
}

TEST_F(MainWindowViews, TheZoomMovesByStepsAndTheMenusCheckIt)
{
    const ThreePageFaxGuard fax(*s_db);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        // The size of the page at 100 % is the measure for the larger and smaller pictures below.
        const QSize at100 = w.FaxPageImage().size();
        EXPECT_DOUBLE_EQ(w.Zoom(), 1.0);
        // Called as when the submenu opens: the tick is set then, not at each change of the zoom.
        w.mnvcViewZoomClick();
        EXPECT_TRUE(zoomChecked(w.mnvcViewZoomMenu, 100));

        item(w, "mnvcViewZoom200")->trigger();
        EXPECT_DOUBLE_EQ(w.Zoom(), 2.0);
        EXPECT_GT(w.FaxPageImage().width(), at100.width());
        // Nothing above 200 %.
        item(w, "btViewZoomIn")->trigger();
        EXPECT_DOUBLE_EQ(w.Zoom(), 2.0);
        w.PopupMenuFaxPopup();
        EXPECT_TRUE(zoomChecked(w.PopupMenuFax, 200));

        // From 200 % down the steps are 150, 100, 75, 50 and 25. The last value is expected twice,
        // because at 25 % a further step changes nothing.
        for (const double expected : {1.5, 1.0, 0.75, 0.5, 0.25, 0.25}) {
            item(w, "btViewZoomOut")->trigger();
            EXPECT_DOUBLE_EQ(w.Zoom(), expected);
        }
        EXPECT_LT(w.FaxPageImage().width(), at100.width());
        item(w, "popmnFaxZoom75")->trigger();
        EXPECT_DOUBLE_EQ(w.Zoom(), 0.75);
        w.mnvcViewZoomClick();
        EXPECT_TRUE(zoomChecked(w.mnvcViewZoomMenu, 75));

        // Another message starts at 100 %.
        w.LoadMsgList(14, 8);
        // The zoom belongs to the message on show. Another one, even of the same folder, begins at
        // its natural size again.
        EXPECT_DOUBLE_EQ(w.Zoom(), 1.0);
        w.PopupMenuFaxPopup();
        EXPECT_TRUE(zoomChecked(w.PopupMenuFax, 100));
        EXPECT_FALSE(noZoomChecked(w.PopupMenuFax));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TFrmViewFax* shownViewer()
{
    // Viewers are top-level windows of their own. A closed one may be kept hidden for later use,
    // so only a visible one counts.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TFrmViewFax*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

TEST_F(MainWindowViews, TurningEveryPageIsStoredAndAViewerClosedAfterATurnReloadsTheList)
{
    const ThreePageFaxGuard fax(*s_db);
    // The program's real viewer service, not a double: the test needs the windows and the events
    // they send.
    TFaxViewerService viewers;
    AppServices services;
    services.FaxViewer = &viewers;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        const QSize before = w.FaxPageImage().size();
        item(w, "mnvcViewRotate90All")->trigger();
        // A quarter turn exchanges width and height.
        EXPECT_EQ(w.FaxPageImage().size(), before.transposed());
        // One character for each page of the document; the cover is another fax and has its own
        // mark, checked in the next line.
        EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 10"), "111");
        EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 2"), "1");
        // The page alone, back the other way.
        item(w, "mnvcViewRotate270")->trigger();
        // 270 degrees added to the 90 of before make a full turn, so this page is back at its
        // first size.
        EXPECT_EQ(w.FaxPageImage().size(), before);
        // The first place is blank, meaning not turned, and the other two keep their 1: the
        // command worked on the current page alone.
        EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 10"), " 11");

        // The fax opened in its viewer, turned there and closed: the list comes back on it, with
        // what was filed meanwhile.
        w.mnvcFileOpen->trigger();
        TFrmViewFax* viewer = nullptr;
        ASSERT_TRUE(orv::test::waitUntil([&] { return (viewer = shownViewer()) != nullptr; }));
        // A message filed while the viewer is open. It will show in the list if the closing of the
        // viewer makes the list load again.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, IDAccount) VALUES "
                   "(331, 14, 'F', '021234', '2026-12-01', '2026-12-01', 1)");
        // Without a turn the closing would not reload the list, so a page has to be turned in the
        // viewer first.
        QTest::mouseClick(viewer->btRotate90, Qt::LeftButton);
        viewer->close();
        EXPECT_TRUE(orv::test::waitUntil([&] { return listedCount(w, 331) == 1; }));
        // The list was read again and is still on the fax that was viewed.
        EXPECT_EQ(currentMsg(w), 200);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 331");
}

// Two viewers open on a fax: the first closed stays, hidden, for the next fax; the second closed is
// freed through the notice it posts to the main window.
TEST_F(MainWindowViews, AViewerThatIsNotKeptIsFreedByItsNotice)
{
    const ThreePageFaxGuard fax(*s_db);
    TFaxViewerService viewers;
    AppServices services;
    services.FaxViewer = &viewers;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        w.mnvcFileOpen->trigger();
        // A QPointer becomes null when its window is deleted, which is exactly what is asked about
        // at the end.
        QPointer<TFrmViewFax> first;
        ASSERT_TRUE(orv::test::waitUntil([&] { return (first = shownViewer()) != nullptr; }));
        w.mnvcFileOpen->trigger();
        QPointer<TFrmViewFax> second;
        ASSERT_TRUE(orv::test::waitUntil([&] {
            // Takes a visible viewer other than the first. Opening the same fax again must give a
            // second window, not bring the first one forward.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<TFrmViewFax*>(top); v && v != first && v->isVisible())
                    second = v;
            return !second.isNull();
        }));
        // The order matters: the viewer closed first is kept for reuse, and with one kept already
        // the second has no place.
        first->close();
        second->close();
        EXPECT_TRUE(orv::test::waitUntil([&] { return second.isNull(); }));
        ASSERT_FALSE(first.isNull());
        // Kept but not shown: hidden it is ready for the next fax, and the service names it as
        // such.
        EXPECT_EQ(viewers.readyViewer(), first.data());
        EXPECT_FALSE(first->isVisible());
    });
}

// The name chosen for a fax's document may be a link to a file elsewhere: the saved document
// replaces the link, and the file it pointed to stays as it was.
TEST_F(MainWindowViews, ASavedFaxDocumentReplacesALinkNeverWritesThroughIt)
{
    const ThreePageFaxGuard fax(*s_db);
    // A document attached to the fax; its pages lie under fax 10, the one the guard has made.
    TFaxAttach document;
    document.FileName = "offerta.tif";
    document.IDFax = 10;
    document.NumPages = 3;
    s_db->exec("UPDATE Messaggi SET Attachments = '" + EscapeSqlText(FaxAttachToText({document})) +
               "' WHERE ID = 200");
    const fs::path elsewhere = home.root() / "altrove" / "importante";
    orv::test::writeFile(elsewhere, "da non perdere");
    const fs::path chosen = home.root() / "offerta.tiff";
    // The chosen name exists already, as a link to a file that has nothing to do with the fax.
    fs::create_symlink(elsewhere, chosen);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        ASSERT_EQ(w.lvFaxAttach->count(), 1);
        w.lvFaxAttach->setCurrentRow(0);
        // Saving works on the selected entries, so the row is made current and selected as well.
        w.lvFaxAttach->item(0)->setSelected(true);
        w.ChooseSaveFile = [&](const QString&, const QString&, const QString&) {
            return QString::fromStdString(chosen.string());
        };
        w.popmnFaxAttachSave->trigger();
    });
    // The file behind the link still has its old content.
    EXPECT_EQ(orv::test::readFile(elsewhere), "da non perdere");
    // symlink_status looks at the name itself without following a link, so this tells that the
    // link was replaced by a real file.
    EXPECT_EQ(fs::symlink_status(chosen).type(), fs::file_type::regular);
    // "II*" is the beginning of a TIFF file in little-endian order: the content is the document,
    // not an empty file.
    EXPECT_TRUE(orv::test::readFile(chosen).starts_with("II*")) << orv::test::readFile(chosen).size();
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// A new login leaves nothing read under the rights of the user before: the search window with its
// rows, the virus scan, the fax viewers (that of an attached document too), the progress window
// and the preview are gone, and the restricted user who logs in sees only her own list.
TEST_F(MainWindowViews, ANewLoginLeavesNothingOfThePreviousUser)
{
    const ThreePageFaxGuard fax(*s_db);
    // "Archivio\Fornitori" (22) is not hers.
    s_db->exec("UPDATE Messaggi SET IDCartella = 22 WHERE ID = 200");
    // Real windows throughout, since the test is about what they hold and whether they are freed.
    TFaxViewerService viewers;
    TSearchWindowService search;
    TScanWindowService scan;
    AppServices services;
    services.FaxViewer = &viewers;
    services.Search = &search;
    services.Scan = &scan;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 22));
        w.LoadMsgList(22, 200);
        // The administrator sees the message in a folder that the next user may not open; from
        // here on all the windows are filled with it.
        ASSERT_EQ(currentMsg(w), 200);
        ASSERT_FALSE(w.FaxPageImage().isNull());
        w.mnvcFileOpen->trigger();
        QPointer<TFrmViewFax> viewer;
        ASSERT_TRUE(orv::test::waitUntil([&] { return (viewer = shownViewer()) != nullptr; }));
        TFaxAttach document;
        document.FileName = "offerta.tif";
        document.IDFax = 10;
        // A second viewer, on an attached document rather than on the fax itself. It takes another
        // way through the service and must be closed as well.
        viewers.ShowFaxAttach(w.CurrentMsg(), document, &w);
        search.OpenSearch(22, false, &w);
        QPointer<TFrmSearchMsg> searchWindow = search.window();
        ASSERT_TRUE(searchWindow);
        // Every kind, once the window has set its own choices on showing.
        ASSERT_TRUE(orv::test::waitUntil([&] {
            // The fields are set again at each round, because the window makes its own choices
            // when it appears and could overwrite an earlier setting.
            searchWindow->edTipoMessaggio->setCurrentIndex(0);
            searchWindow->edStatoMessaggio->setCurrentIndex(0);
            searchWindow->rbTutteCartelle->setChecked(true);
            searchWindow->edMsgSubject->setText(QStringLiteral("Offerta"));
            searchWindow->btTrova->click();
            const TArIDMsg& found = searchWindow->Result();
            return std::any_of(found.begin(), found.end(), [](const TArIDMsgEle& e) { return e.ID == 200; });
        }));
        // No single messages are named; folder 22 and the flag for all folders make up the order
        // for the scan.
        scan.OpenScan({}, 22, true, &w);
        QPointer<TFrmScanEMail> scanWindow = scan.window();
        ASSERT_TRUE(scanWindow);
        w.ShowFetchSendProgress();
        QPointer<TFrmFetchSendProgress> progress = w.FetchSendProgress();
        ASSERT_TRUE(progress);
        std::vector<QPointer<TFrmViewFax>> faxWindows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TFrmViewFax*>(top); v && v->isVisible())
                faxWindows.emplace_back(v);
        // The fax and its document, each in its own window; checked now, so that an empty list
        // could not make the checks below pass.
        ASSERT_EQ(faxWindows.size(), 2u);

        // The new login happens while all these windows are open.
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        ASSERT_EQ(CurrUserName, "Giulia Bianchi");
        // Off the screen at once, freed once the event loop has them.
        for (QWidget* gone : std::initializer_list<QWidget*>{searchWindow, scanWindow, faxWindows[0], faxWindows[1]})
            EXPECT_TRUE(gone == nullptr || !gone->isVisible());
        // Waits for the deletion, which the event loop carries out; the windows must not merely be
        // hidden.
        EXPECT_TRUE(orv::test::waitUntil([&] { return !searchWindow && !scanWindow && !progress; }));
        EXPECT_EQ(search.window(), nullptr);
        EXPECT_EQ(scan.window(), nullptr);
        // A viewer kept for the next fax holds none.
        for (const QPointer<TFrmViewFax>& v : faxWindows)
            EXPECT_TRUE(!v || (!v->isVisible() && v->Msg.ID == 0 && v->PageCount == 0));
        EXPECT_EQ(shownViewer(), nullptr);
        // Her own list, and a preview of what she may read.
        EXPECT_EQ(listedCount(w, 200), 0);
        // The preview counts too: it must show neither the message nor its fax any longer.
        EXPECT_NE(w.CurrentMsg().ID, 200);
        EXPECT_NE(w.CurrentMsg().IDFax, 10);
        const TDataNode* node = NodeData(w.treeCartelle->currentItem());
        EXPECT_TRUE(node == nullptr || node->ID != 22);
        // Searched with folderNode, which opens the levels on the way: the folder is absent from
        // the new tree, not just hidden in a closed branch.
        EXPECT_EQ(folderNode(w.treeCartelle, 22), nullptr);
    });
}

TEST_F(MainWindowViews, ToolBarAndStatusBarFollowTheirItems)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Both bars begin shown and their items ticked, so a first trigger always hides.
        for (QAction* a : {w.mnvcViewToolBar, w.mnvcViewStatusBar}) {
            EXPECT_TRUE(a->isChecked());
            EXPECT_TRUE(a->isEnabled());
        }
        EXPECT_TRUE(w.ToolBar1->isVisible());
        EXPECT_TRUE(w.statusBar()->isVisible());
        w.mnvcViewToolBar->trigger();
        EXPECT_FALSE(w.mnvcViewToolBar->isChecked());
        EXPECT_FALSE(w.ToolBar1->isVisible());
        w.mnvcViewToolBar->trigger();
        EXPECT_TRUE(w.mnvcViewToolBar->isChecked());
        EXPECT_TRUE(w.ToolBar1->isVisible());
        // A bar taken away and brought back must return to the top and not to some other edge.
        EXPECT_EQ(w.toolBarArea(w.ToolBar1), Qt::TopToolBarArea);

        w.mnvcViewStatusBar->trigger();
        EXPECT_FALSE(w.mnvcViewStatusBar->isChecked());
        EXPECT_FALSE(w.statusBar()->isVisible());
        w.mnvcViewStatusBar->trigger();
        EXPECT_TRUE(w.statusBar()->isVisible());
    });
}

TEST_F(MainWindowViews, TheToolsItemsAndTheWarnings)
{
    // A double defined on the spot, used by this test alone: it records over which window the
    // print queue was opened.
    struct QueueDouble : orv::services::IFaxPrintQueue {
        std::vector<QWidget*> owners;
        void OpenFaxPrintQueue(QWidget* owner) override { owners.push_back(owner); }
    } queue;
    AppServices services;
    services.FaxPrintQueue = &queue;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Placed, and enabled once logged in.
        const QList<QAction*> tools = w.mnTools->actions();
        // The position is compared relative to the neighbouring item, so other items added to the
        // menu do not matter.
        EXPECT_EQ(tools.indexOf(w.mnvcToolsSearchMsgVirtualFolders), tools.indexOf(w.mnvcToolsSearchMsg) + 1);
        EXPECT_EQ(tools.indexOf(w.mnvcToolsCodaFax), tools.indexOf(w.mnvcToolsCovers) + 1);
        EXPECT_TRUE(w.mnvcToolsCodaFax->isEnabled());
        EXPECT_TRUE(w.mnvcToolsSearchMsgVirtualFolders->isEnabled());
        // The print queue window comes from its subsystem, over the main window.
        w.mnvcToolsCodaFax->trigger();
        // The main window is passed as owner, and the queue was opened once.
        EXPECT_EQ(queue.owners, std::vector<QWidget*>{&w});

        // "Ricalcola campo mittente" stays hidden; triggered, it asks first.
        EXPECT_FALSE(w.mnvcToolsSetMsgFromEx->isVisible());
        // An emptied field shows whether the recalculation has run: it stays empty after a no and
        // holds the sender's name after a yes.
        s_db->exec("UPDATE Messaggi SET MsgFromEx = '' WHERE ID = 1");
        boxes.answer(MsgBoxAnswer::IDNO);
        w.mnvcToolsSetMsgFromEx->trigger();
        EXPECT_EQ(s_db->scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 1"), "");
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSetMsgFromEx->trigger();
        EXPECT_EQ(s_db->scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 1"), "Luca Ferrari");
        // Two questions and the closing notice make three boxes; the no produced nothing more.
        ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
        EXPECT_EQ(boxes.shown()[2].text, "Ricalcolo del campo mittente completato.");
        EXPECT_EQ(boxes.shown()[2].flags, MsgBoxFlags::Information);
        boxes.clear();

        w.WarnChooseAccountFolder('P');
        w.WarnNoAccountInFolder('F');
        // 'X' is no kind of account: the two calls with it say nothing, so two texts remain and
        // not four.
        w.WarnChooseAccountFolder('X');
        w.WarnNoAccountInFolder('X');
        EXPECT_EQ(boxes.textsUtf8(),
                  (std::vector<std::string>{
                      "Scegliere una cartella in cui sono presenti degli account di posta elettronica.",
                      "Nessun account di tipo fax rintracciabile: impossibile spedire da questa cartella."}));
        for (const auto& b : boxes.shown())
            EXPECT_EQ(b.flags, MsgBoxFlags::Warning);

        checkKeyboard(w);
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
    });
}

} // namespace

// --- Imports and moving messages ---------------------------------------------------------------------

namespace {

struct ImportDouble : IImportWindows {
    struct Call {
        char kind;   // 'P' e-mail, 'F' fax, 'D' another installation's archive
        std::int32_t folder;
        std::string path;
    };
    // One list for the three ways to import; `kind` tells which was used, so the order between
    // them is checked as well.
    std::vector<Call> calls;
    bool ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget*) override
    {
        // The path is what the import window shows as its target, so it is kept along with the
        // folder's ID.
        calls.push_back({'P', folderID, folderPath});
        return true;
    }
    bool ImportFax(std::int32_t folderID, const AnsiString& folderPath, QWidget*) override
    {
        calls.push_back({'F', folderID, folderPath});
        return true;
    }
    bool ImportDB(std::int32_t folderID, const AnsiString& folderPath, QWidget*) override
    {
        calls.push_back({'D', folderID, folderPath});
        return true;
    }
};

class MainWindowCommands : public MainWindowStart {};

TEST_F(MainWindowCommands, TheImportsOpenThroughTheRegistryOnTheSelectedFolder)
{
    ImportDouble imports;
    AppServices services;
    services.Import = &imports;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        EXPECT_EQ(w.mnvcFileImportEMail->text(), QStringLiteral("&Importa e-mail"));
        EXPECT_EQ(w.mnvcFileImportFax->text(), QStringLiteral("Importa fax"));
        EXPECT_EQ(w.mnvcToolsImportDB->text(), QStringLiteral("Importa archivi"));
        EXPECT_TRUE(w.mnvcFileImportEMail->isEnabled());
        EXPECT_TRUE(w.mnvcFileImportFax->isEnabled());

        // An account folder names no place to import into.
        ASSERT_TRUE(selectFolder(w, 1));
        // The item is enabled, but an account folder is no place for messages, so triggering it
        // reaches no import window.
        w.mnvcFileImportEMail->trigger();
        EXPECT_TRUE(imports.calls.empty());
        ASSERT_TRUE(selectFolder(w, 2));
        w.mnvcFileImportEMail->trigger();
        ASSERT_TRUE(selectFolder(w, 22));
        w.mnvcFileImportFax->trigger();
        ASSERT_EQ(imports.calls.size(), 2u);
        EXPECT_EQ(imports.calls[0].kind, 'P');
        EXPECT_EQ(imports.calls[0].folder, 2);
        // The path is built from the names of the folders, with a backslash between them.
        EXPECT_EQ(imports.calls[0].path, "Posta elettronica\\In entrata");
        EXPECT_EQ(imports.calls[1].kind, 'F');
        EXPECT_EQ(imports.calls[1].folder, 22);
        // For messages the path of a folder under "Archivio" leaves that first name out; the
        // import of whole archives further down passes it in full.
        EXPECT_EQ(imports.calls[1].path, "Fornitori");

        // "Importa archivi" shows only when the administrator holds Ctrl and Shift.
        w.KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
        // The menu is not really opened; sending its signal is enough to have the items worked
        // out. Ctrl alone must not show the item.
        emit w.mnTools->aboutToShow();
        EXPECT_FALSE(w.mnvcToolsImportDB->isVisible());
        w.KeyboardModifiers = [] { return Qt::ControlModifier | Qt::ShiftModifier; };
        emit w.mnTools->aboutToShow();
        EXPECT_TRUE(w.mnvcToolsImportDB->isVisible());
        EXPECT_TRUE(w.mnvcToolsImportDB->isEnabled());
        ASSERT_TRUE(selectFolder(w, 2));
        // Folder 2 belongs to an account. The window of the import is not opened; a message
        // refuses the target instead.
        w.mnvcToolsImportDB->trigger();
        EXPECT_EQ(boxes.lastText(), "Cartella destinazione di tipo non valido");
        ASSERT_TRUE(selectFolder(w, 22));
        w.mnvcToolsImportDB->trigger();
        // The refused try is not counted, so this is the third call.
        ASSERT_EQ(imports.calls.size(), 3u);
        EXPECT_EQ(imports.calls[2].kind, 'D');
        EXPECT_EQ(imports.calls[2].folder, 22);
        EXPECT_EQ(imports.calls[2].path, "Archivio\\Fornitori");
        // Without the two keys the item is hidden again at the next opening: it depends on the
        // keys at that moment and not on an earlier look.
        w.KeyboardModifiers = {};
        emit w.mnTools->aboutToShow();
        EXPECT_FALSE(w.mnvcToolsImportDB->isVisible());
    });
}

TEST_F(MainWindowCommands, ARestrictedUserNeverSeesTheArchiveImport)
{
    ImportDouble imports;
    AppServices services;
    services.Import = &imports;
    ScopedAppServices registered(services);
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        // The keys alone are not enough: the user must be the administrator as well.
        w.KeyboardModifiers = [] { return Qt::ControlModifier | Qt::ShiftModifier; };
        emit w.mnTools->aboutToShow();
        EXPECT_FALSE(w.mnvcToolsImportDB->isVisible());
        // She may create messages in the SMS inbox, not import into an account folder.
        ASSERT_TRUE(selectFolder(w, 17));
        // The two import items are judged by different rights: in this folder she may add an
        // e-mail but not a fax.
        EXPECT_TRUE(w.mnvcFileImportEMail->isEnabled());
        EXPECT_FALSE(w.mnvcFileImportFax->isEnabled());
        ASSERT_TRUE(selectFolder(w, 1));
        EXPECT_FALSE(w.mnvcFileImportEMail->isEnabled());
    });
}

TEST_F(MainWindowCommands, MoveAndCopyGoThroughTheMoveDialog)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        ASSERT_EQ(currentMsg(w), 1);
        // The captions are compared with their "&", so a changed accelerator is noticed too.
        EXPECT_EQ(w.mnvcMsgSpostaIn->text(), QStringLiteral("&Sposta nella cartella"));
        EXPECT_EQ(w.mnvcMsgCopiaIn->text(), QStringLiteral("C&opia nella cartella"));
        EXPECT_EQ(w.mnvcMsgInstradaSposta->text(), QStringLiteral("Instrada (sposta)"));
        EXPECT_EQ(w.mnvcMsgInstradaCopia->text(), QStringLiteral("Instrada in copia"));
        for (QAction* a : {w.mnvcMsgSpostaIn, w.mnvcMsgCopiaIn, w.mnvcMsgInstradaSposta, w.mnvcMsgInstradaCopia})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

        // Cancelled: nothing moves.
        bool opened = false;
        // The first dialog is cancelled; the flag shows that it came up at all, since nothing else
        // changes.
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            opened = true;
            d.btAnnulla->click();
        });
        w.mnvcMsgInstradaCopia->trigger();
        EXPECT_TRUE(opened);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));

        // Copied into Clienti from the list's menu, then moved into Fornitori.
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            // The dialog has a tree of its own, so the target is looked for there. folderNode
            // fills its levels just as it does in the main window.
            d.treeCartelle->setCurrentItem(folderNode(d.treeCartelle, 23));
            d.btConferma->click();
        });
        item(w, "popmnListMsgCopiaIn")->trigger();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = 23 AND MsgSubject = "
                               "'Offerta ristrutturazione uffici'"),
                  "1");
        // Copying leaves the message where it was and the list on it.
        EXPECT_EQ(currentMsg(w), 1);
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            // The last destination is offered again.
            const TDataNode* chosen = NodeData(d.treeCartelle->currentItem());
            // The dialog remembers where the copy went. The test then chooses another folder, so
            // the move really depends on the new choice.
            EXPECT_TRUE(chosen && chosen->ID == 23);
            d.treeCartelle->setCurrentItem(folderNode(d.treeCartelle, 22));
            d.btConferma->click();
        });
        w.mnvcMsgSpostaIn->trigger();
        EXPECT_EQ(s_db->scalar("SELECT IDCartella FROM Messaggi WHERE ID = 1"), "22");
        // The moved message has left the list, and the one that remains becomes current.
        EXPECT_EQ(listedIDs(w), (std::vector<int>{2}));
        EXPECT_EQ(currentMsg(w), 2);
    });
    s_db->exec("UPDATE Messaggi SET IDCartella = 2 WHERE ID = 1");
    // The copy got an ID the test does not know, so everything in the folder but the demo draft 12
    // is removed.
    s_db->exec("DELETE FROM Messaggi WHERE IDCartella = 23 AND ID <> 12");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}


// --- Deleting ------------------------------------------------------------------------------------

class MainWindowDelete : public MainWindowStart {
protected:
    void TearDown() override
    {
        // IDs from 9000 up belong to the tests. The references of the virtual folder 24 are
        // rebuilt from nothing, because one test removes them through the program.
        s_db->exec("DELETE FROM Messaggi WHERE ID >= 9000; DELETE FROM MsgVirtualFolders WHERE IDMsg >= 9000;"
                   "DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 8 AND IDAccount = 2;"
                   "DELETE FROM MsgVirtualFolders WHERE IDCartella = 24;"
                   "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 24), (7, 24)");
        MainWindowStart::TearDown();
    }

    // An e-mail of account `account` in folder `folder`.
    static void addMail(int id, int folder, int account = 1)
    {
        // A received, finished e-mail, not open for editing. Account 1 is the default; the tests
        // about rights pass another one.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
                   "IDAccount, InElaborazione, RecvdSent) VALUES (" + std::to_string(id) + ", " +
                   std::to_string(folder) + ", 'P', 'cliente@esempio.it', 'Da eliminare', '2026-12-13', '2026-12-13', "
                   "'S', " + std::to_string(account) + ", ' ', 'R')");
    }

    // Offsets 16 to 31 of each "MSGDELETE" the stand-in received.
    [[nodiscard]] std::vector<std::array<int, 4>> deletions() const
    {
        // Each entry reads as message, a letter, trash folder and a flag. {9001, 'I', 5, 1} is
        // message 9001 with trash 5 named but to be deleted for good; the same with 0 at the end
        // goes to that trash.
        std::vector<std::array<int, 4>> out;
        for (const orv::sim::SimRequest& r : sim->requests("MSGDELETE"))
            out.push_back({r.param(1), r.param(2), r.param(3), r.param(4)});
        return out;
    }

    [[nodiscard]] static std::string folderOf(int id)
    {
        // Read from the database rather than from the list, so it tells what really happened to
        // the message.
        return s_db->scalar("SELECT IDCartella FROM Messaggi WHERE ID = " + std::to_string(id));
    }
};

// How the deletion is asked for, on which rows, and what it asks and sends.
TEST_F(MainWindowDelete, AsksAndHasTheServerDeleteAsTheFolderWants)
{
    // The four ways a user can ask for a deletion; each case below uses another one.
    enum class How { Menu, Key, ShiftKey, Button };
    struct Case {
        const char* name;
        const char* user;
        int folder;
        std::vector<int> ids;   // the rows deleted: the current one, or all selected when several
        // Shift+Delete is the one that asks for a definitive deletion, and the text of the
        // question has to say so.
        How how;
        std::string question;
        // Empty for a virtual folder: removing references does not involve the server.
        std::vector<std::array<int, 4>> sent;
        std::vector<std::string> afterwards;   // boxes after the question
    };
    addMail(9001, 2);
    addMail(9011, 22);
    addMail(9002, 2);
    // Gives the virtual folder a third reference, to a message of the test's own.
    s_db->exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (9002, 24)");
    // Giulia works with her own account only in the internal outbox; account 2 she may only read.
    addMail(9020, 8, 3);
    addMail(9021, 8, 2);
    // The right to read is given and the right to delete left blank, so the second of her two
    // messages has to stay.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura, "
               "Creazione, Modifica, Eliminazione) VALUES (8, 'P', 2, ' ', 'S', ' ', ' ', ' ')");
    const std::vector<Case> cases = {
        {"shift_delete_with_a_trash", "Amministratore", 2, {9001}, How::ShiftKey,
         "Confermare eliminazione del messaggio selezionato?\r\n(ATTENZIONE: ELIMINAZIONE DEFINITIVA)",
         {{9001, 'I', 5, 1}}, {}},
        {"plain_folder_outside_accounts", "Amministratore", 22, {9011}, How::Key,
         "ATTENZIONE: Il cestino non è presente per questa cartella e quindi l'eliminazione è definitiva.\r\n"
         "Confermare eliminazione del messaggio selezionato?",
         {{9011, 'T', 0, 0}}, {}},
        {"three_rows_of_a_virtual_folder", "Amministratore", 24, {1, 7, 9002}, How::Menu,
         "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 3 messaggi selezionati dalla cartella "
         "virtuale?\r\n(Verranno comunque rimossi solo i riferimenti ai messaggi)",
         {}, {}},
        {"a_delete_denied_row", "Giulia Bianchi", 8, {9020, 9021}, How::Button,
         "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 2 messaggi selezionati?",
         {{9020, 'O', 10, 0}},
         {"Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run one after the other in the same fixture, so what the last one left behind
        // is dropped first.
        sim->clearRequests();
        boxes.clear();
        boxes.answer(MsgBoxAnswer::IDYES);
        onNormalWindow(c.user, [&](TFrmMain& w) {
            ASSERT_TRUE(selectFolder(w, c.folder));
            w.LoadMsgList(c.folder, c.ids.front());
            // For several messages the whole folder is selected. The cases are built so that their
            // folder holds exactly the rows meant.
            if (c.ids.size() > 1) {
                w.mnvcMsgSelectAllClick();
                ASSERT_EQ(w.grListMsg->GetSelectedCount(), static_cast<int>(c.ids.size()));
            }
            ASSERT_TRUE(w.mnvcMsgElimina->isEnabled());
            switch (c.how) {
            case How::Menu: w.mnvcMsgElimina->trigger(); break;
            case How::Button: w.btMsgElimina->trigger(); break;
            // The key goes to the list itself, not to a menu item.
            case How::Key: QTest::keyClick(w.grListMsg, Qt::Key_Delete); break;
            case How::ShiftKey: QTest::keyClick(w.grListMsg, Qt::Key_Delete, Qt::ShiftModifier); break;
            }
            ASSERT_FALSE(boxes.shown().empty());
            EXPECT_EQ(boxes.shown().front().text, AnsiString(c.question));
            EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::YesNo);
            // Everything after the question: usually nothing, and in the case with the denied row
            // one notice after the others have been dealt with.
            std::vector<std::string> after;
            for (std::size_t i = 1; i < boxes.shown().size(); ++i)
                after.push_back(boxes.shown()[i].text);
            EXPECT_EQ(after, c.afterwards);
            EXPECT_EQ(deletions(), c.sent);
            // The mark of a deletion under way must be gone, otherwise the next one would be
            // refused.
            EXPECT_FALSE(orv::mainwin::TMsgOperationGuard::running());
            // The list shows what is left.
            for (const TArIDMsgEle& e : w.MsgList())
                EXPECT_TRUE(e.ID == 9021 || std::find(c.ids.begin(), c.ids.end(), e.ID) == c.ids.end()) << e.ID;
        });
    }
    // The stand-in did what the server does (a definitive deletion deletes, though a trash is
    // named); a virtual folder lost only its references.
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = 9001"), "0");
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = 9011"), "0");
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM MsgVirtualFolders WHERE IDCartella = 24"), "0");
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID IN (1, 7, 9002)"), "3");
    // Her own message went to the trash named in the request, folder 10; the other one is where it
    // was.
    EXPECT_EQ(folderOf(9020), "10");
    EXPECT_EQ(folderOf(9021), "8");
}

// A second deletion while the first waits for the server is refused; the first goes on.
TEST_F(MainWindowDelete, ASecondDeletionWhileOneWaitsIsRefused)
{
    addMail(9001, 2);
    orv::sim::SimScript silent;
    // The server takes the request and says nothing, so the program stays in its wait and the test
    // can act during it.
    silent.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    sim->scriptOnce("MSGDELETE", silent);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 9001);
        bool tried = false;
        whenReady([&] {
            // Waits until the first request has arrived. A key sent earlier could come before the
            // first deletion had begun.
            if (sim->requests("MSGDELETE").empty())
                return false;
            // Events run while the first waits: the key reaches the list again.
            QTest::keyClick(w.grListMsg, Qt::Key_Delete);
            tried = true;
            // Sends the confirmation late and by hand, so that the first deletion can come to its
            // end.
            sim->push({"RETURN_OK", orv::srv::CodeMsgDelete, 0, {}});
            return true;
        });
        w.mnvcMsgElimina->trigger();
        EXPECT_TRUE(tried);
        // One request only: the second attempt was refused before anything was sent. Its message
        // is the second box, after the question of the first.
        EXPECT_EQ(deletions().size(), 1u);
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[1].text,
                  "Prima di proseguire è necessario completare l'operazione di cancellazione ancora in corso.");
        EXPECT_FALSE(orv::mainwin::TMsgOperationGuard::running());
    });
}

// A server that stays silent ends the deletion with the time-out text; the next one runs.
TEST_F(MainWindowDelete, SilenceEndsAtTheTimeOutAndTheNextDeletionRuns)
{
    addMail(9001, 2);
    orv::sim::SimScript silent;
    silent.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    sim->scriptOnce("MSGDELETE", silent);
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 9001);
        // A short limit, so that the test does not have to wait for the usual one.
        w.MsgDeleteTimeoutMs = 300;
        try {
            // Called directly and not through the menu item, so that the exception reaches this
            // try block.
            w.DeleteSelectedMsgs(false);
            ADD_FAILURE() << "no time-out";
        } catch (const EOrvanto& e) {
            EXPECT_EQ(AnsiString(e.what()), "Errore di timeout: il server non risponde.");
        }
        // The exception must have released the mark on its way, or the second attempt would be
        // refused.
        EXPECT_FALSE(orv::mainwin::TMsgOperationGuard::running());
        EXPECT_EQ(folderOf(9001), "2");
        w.LoadMsgList(2, 9001);
        // The second attempt is answered. It gets a generous limit again, so that a slow machine
        // does not cause another time-out.
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        w.mnvcMsgElimina->trigger();
        // Two equal requests. The last value is 0, an ordinary deletion, so the message ends in
        // trash folder 5.
        EXPECT_EQ(deletions(), (std::vector<std::array<int, 4>>{{9001, 'I', 5, 0}, {9001, 'I', 5, 0}}));
        EXPECT_EQ(folderOf(9001), "5");
    });
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Confermare eliminazione del messaggio selezionato?",
                                                           "Confermare eliminazione del messaggio selezionato?"}));
}

// --- Send and receive -------------------------------------------------------------------------------

// The captions and Tags of a menu's items, sub-menus in brackets.
std::string sendFetchShape(const QMenu* menu)
{
    // Writes a menu as one line, for instance "Posta elettronica/1" for an item with the number 1,
    // and a submenu in brackets after its title. A test can then compare the whole structure at
    // once.
    std::string s;
    for (const QAction* a : menu->actions()) {
        s += (s.empty() ? "" : ", ") + a->text().toStdString();
        // Titles of submenus carry no number, and none is invented for them.
        if (a->data().isValid())
            s += "/" + std::to_string(a->data().toInt());
        if (const QMenu* sub = a->menu<QMenu*>())
            s += " [" + sendFetchShape(sub) + "]";
    }
    return s;
}

QAction* sendFetchItem(const QMenu* menu, const QString& text)
{
    // Looks at one level only; items inside a submenu are not found.
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST_F(MainWindowStart, OpeningMessagesBuildsTheSendReceiveItemsAndAClickSends)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The entries are built when the menu is about to open, so the signal is sent before they
        // are read.
        emit w.mnMsg->aboutToShow();
        ASSERT_NE(w.mnvcMsgInviaRicevi->menu<QMenu*>(), nullptr);
        // A folder with one account is an item of its own. One with several becomes a submenu with
        // an entry for all of them, so that a single account can be chosen.
        EXPECT_EQ(sendFetchShape(w.mnvcMsgInviaRicevi->menu<QMenu*>()),
                  "Tutte le cartelle/-1, Posta elettronica/1, Posta interna [Tutti gli account/2, "
                  "mario.rossi@orvanto/3, giulia.bianchi@orvanto/4]");
        // Internal accounts fetch nothing: only the folder of the external one is left.
        ASSERT_NE(w.mnvcMsgRicevi->menu<QMenu*>(), nullptr);
        EXPECT_EQ(sendFetchShape(w.mnvcMsgRicevi->menu<QMenu*>()), "Posta elettronica/1");

        sendFetchItem(w.mnvcMsgInviaRicevi->menu<QMenu*>(), QStringLiteral("Posta elettronica"))->trigger();
        sendFetchItem(w.mnvcMsgRicevi->menu<QMenu*>(), QStringLiteral("Posta elettronica"))->trigger();
        // The tool button offers the same entries under it; its pop-up sends and receives.
        w.btMsgInviaRicevi->trigger();
        // The button does not start anything by itself; it offers the entries first.
        EXPECT_TRUE(w.PopupMenuInviaRicevi->isVisible());
        EXPECT_EQ(sendFetchShape(w.PopupMenuInviaRicevi), sendFetchShape(w.mnvcMsgInviaRicevi->menu<QMenu*>()));
        sendFetchItem(w.PopupMenuInviaRicevi, QStringLiteral("Tutte le cartelle"))->trigger();
        // The pop-up was really opened, and triggering an entry from code does not close it.
        w.PopupMenuInviaRicevi->close();
        ASSERT_TRUE(orv::test::waitUntil([&] { return sim->requests("SENDFETCH").size() >= 3; }));
        std::vector<std::array<int, 2>> sent;
        for (const orv::sim::SimRequest& r : sim->requests("SENDFETCH"))
            sent.push_back({r.param(1), r.param(2)});
        // Account first, then what is to be done: 2 for sending and receiving, 0 for receiving
        // alone.
        EXPECT_EQ(sent, (std::vector<std::array<int, 2>>{{1, 2}, {1, 0}, {1, 2}}));
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

} // namespace

// --- The e-mail editor of the program ------------------------------------------------------------

namespace {

TFrmDHTMLEd* openEditor()
{
    // The editor is a window of its own and has to be looked for among the top-level ones; closed
    // ones are skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TFrmDHTMLEd*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

class MainWindowEditor : public MainWindowStart {
protected:
    void SetUp() override
    {
        // The services are filled in after the base has set up its part. They are registered by
        // each test, for as long as that test wants them.
        MainWindowStart::SetUp();
        // The editor has a factory of its own for the HTML control, apart from the one of the main
        // window.
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new orv::test::FakeHtmlEditControl(parent); };
        services.Editor = &editor;
        services.StoredMsgOpener = &opener;
    }
    void TearDown() override
    {
        // The factory is static and would otherwise stay in place for the suites that follow.
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
        // Opening an .eml file sets a start mode that is global to the process, so it is put back
        // to normal.
        SetEditorStartMode(TEditorStart::Normal);
        MainWindowStart::TearDown();
    }

    // The real services: these tests look at the editor's window itself, where the others use
    // EditorDouble.
    TMsgEditorService editor;
    TStoredMsgOpenerService opener;
    AppServices services;
};

TEST_F(MainWindowEditor, AnEMailOpenedFromTheListShowsInTheViewerAndIsFreedWhenItCloses)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        // The viewer opens beside the main window and does not block it, so the test simply goes
        // on and finds it.
        w.mnvcFileOpen->trigger();
        QPointer<TFrmDHTMLEd> viewer = openEditor();
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->EditMsg.ReadOnly);
        EXPECT_EQ(viewer->EditMsg.ID, 1);
        EXPECT_TRUE(viewer->edFrom->text().contains(QStringLiteral("l.ferrari@edilnord.example")));
        EXPECT_TRUE(viewer->edFrom->isReadOnly());
        // Without a parent it is independent of the main window, and can for instance stand behind
        // it.
        EXPECT_EQ(viewer->parentWidget(), nullptr);
        viewer->mnvcFileExit->trigger();
        // Closing is not enough: the window must also be deleted, which happens once the event
        // loop gets to it.
        EXPECT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    });
}

TEST_F(MainWindowEditor, AnEmlFileShowsInTheViewerAndTheProgramEndsWithIt)
{
    ScopedAppServices registered(services);
    const fs::path eml = home.root() / "posta.eml";
    orv::test::writeFile(eml, "From: Anna <anna@studio.it>\r\nTo: mario@studio.it\r\nSubject: Preventivo\r\n"
                              "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\nBuongiorno.\r\n");
    bool seen = false;
    // Here the viewer is modal, since there is no main window beside it. It therefore has to be
    // handled by a callback armed before the run.
    orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& viewer) {
        seen = true;
        EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Preventivo"));
        EXPECT_TRUE(viewer.EditMsg.ReadOnly);
        EXPECT_TRUE(viewer.pnFrom->isVisibleTo(&viewer));
        // A mail read from a file has no blind copies to show, so that line is left out.
        EXPECT_FALSE(viewer.pnBCc->isVisibleTo(&viewer));
        EXPECT_TRUE(static_cast<orv::test::FakeHtmlEditControl&>(*viewer.DHTMLEdit1)
                        .html.contains(QStringLiteral("Buongiorno.")));
        viewer.mnvcFileExit->trigger();
    });
    // Returns once the viewer has been closed: the viewer is all there is to the program in this
    // mode.
    EXPECT_EQ(RunOrvanto({"/eml:" + eml.string()}), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(openEditor(), nullptr);
    // A file shown by itself leaves no layout behind.
    EXPECT_FALSE(fs::exists(userSettings()));
}

TEST_F(MainWindowEditor, ALinkedEMailOpensInTheViewer)
{
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    // The message lies in folder 21, which the restricted user may read, and is marked read-only,
    // so it opens for viewing.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgSubject, MsgFrom, LumaqIDLQ, ReadOnly) VALUES"
               " (9003, 21, 'P', 'Sollecito', 'anna@studio.it', 'ABCDEFGH0000000003', 'S')");
    bool seen = false;
    // In this mode too the viewer is modal, as the program ends when it closes.
    orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& viewer) {
        seen = true;
        EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Sollecito"));
        EXPECT_EQ(viewer.EditMsg.ID, 9003);
        EXPECT_TRUE(viewer.EditMsg.ReadOnly);
        viewer.mnvcFileExit->trigger();
    });
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000003"}), 0);
    EXPECT_TRUE(seen);
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9003");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
}

// --- The folder tree -------------------------------------------------------------------------------

// A preview that waits for its page in a nested event loop, as the WebEngine control does: keys
// pressed meanwhile are handled inside that wait.
class WaitingHtmlEditControl : public orv::test::FakeHtmlEditControl {
public:
    using FakeHtmlEditControl::FakeHtmlEditControl;
    static inline bool waits = false;   // off while the window starts
    bool loadHtml(const QString& document, bool allowRemote = false) override
    {
        // Handles pending events in the middle of loading. Keys already queued therefore change
        // the tree while the preview of an earlier node is still being built.
        if (waits)
            QCoreApplication::processEvents();
        return FakeHtmlEditControl::loadHtml(document, allowRemote);
    }
};

// Counts the key presses that reached a widget.
class KeyCounter : public QObject {
public:
    // Counting is needed because the keys are only posted: the test has to know when all of them
    // have been handled.
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // Returning false lets the event go on to the widget, so counting changes nothing.
        return false;
    }
};

class MainWindowTree : public MainWindowDelete {};

TEST_F(MainWindowTree, QuickKeysLeaveTreeListStatusAndPreviewOnOneNode)
{
    // The factory is static, so the old one is kept and put back at the end of the test.
    const auto previous = TFrmMain::MakeHtmlControl;
    TFrmMain::MakeHtmlControl = [](QWidget* parent) { return new WaitingHtmlEditControl(parent); };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QTreeWidget* tree = w.treeCartelle;
        // All branches closed and the first node current, so that the keys start from a known
        // place.
        tree->collapseAll();
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->setFocus();
        // Everything that must agree: the node, the rows of the list, the status line and two
        // header fields of the preview.
        const auto shown = [&] {
            const TDataNode* node = NodeData(tree->currentItem());
            return std::tuple{node ? node->ID : -1, listedIDs(w), w.StatusText->text(), w.edHeaderFrom->text(),
                              w.edHeaderSubject->text()};
        };
        KeyCounter keys;
        tree->installEventFilter(&keys);
        // Switched on only now, because the nested handling of events would disturb the start of
        // the window.
        WaitingHtmlEditControl::waits = true;
        // Pressed faster than the list and the preview follow.
        for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down}) {
            // Posted and not sent, so that all the keys are waiting before the first is handled,
            // as when a user types faster than the window follows.
            QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        }
        // All four keys handled and no change of the list still outstanding.
        ASSERT_TRUE(orv::test::waitUntil([&] { return keys.presses == 4 && !w.ListChangePending(); }))
            << keys.presses << " " << w.ListChangePending();
        // A few more rounds for work that was queued at the very last moment.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        tree->removeEventFilter(&keys);
        WaitingHtmlEditControl::waits = false;
        const auto settled = shown();
        // What the node shows when chosen calmly.
        QTreeWidgetItem* node = tree->currentItem();
        // Goes to another node and back without haste; what is shown then is what the quick keys
        // should have led to.
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
        tree->setCurrentItem(node);
        EXPECT_EQ(settled, shown());
        // If the keys had not moved the selection at all, both sides would agree as well; this
        // rules that out.
        EXPECT_NE(std::get<0>(settled), NodeData(tree->topLevelItem(0))->ID);
    });
    TFrmMain::MakeHtmlControl = previous;
}

TEST_F(MainWindowTree, TheMenuFollowsTheNodeAndTheDeleteKeyDeletesMessagesNotTheFolder)
{
    addMail(9101, 22);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The window is told which keys are held. Without this it would ask the real keyboard.
        w.KeyboardModifiers = [] { return Qt::KeyboardModifiers(); };
        ASSERT_TRUE(selectFolder(w, 2));
        // Prepares the folder menu as opening it would.
        w.mnCartelleClick();
        for (const char* off : {"mnvcCartelleNuovaSotto", "mnvcCartelleVaria", "mnvcCartelleElimina"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        // No window of a folder's rules is registered here.
        EXPECT_FALSE(item(w, "mnvcCartelleProperties")->isEnabled());
        EXPECT_FALSE(item(w, "mnvcCartelleSvuotaCestino")->isVisible());
        EXPECT_FALSE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        // A new sub-folder of an inbox, or editing it, does nothing.
        w.EditingCartelleClick(TFrmMain::TFolderEditing::NewSubFolder);
        // Called directly, past the disabled items. No dialog may open, since nothing here would
        // close it.
        w.EditingCartelleClick(TFrmMain::TFolderEditing::Edit);

        ASSERT_TRUE(selectFolder(w, 5));
        w.mnCartelleClick();
        // Folder 5 is a trash folder, so the command to empty it comes into sight; elsewhere it is
        // hidden.
        EXPECT_TRUE(item(w, "mnvcCartelleSvuotaCestino")->isVisible());

        ASSERT_TRUE(selectFolder(w, 22));
        w.KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
        w.mnCartelleClick();
        EXPECT_TRUE(item(w, "mnvcCartelleElimina")->isEnabled());
        // The deletion of a whole branch needs the administrator and both keys, which are reported
        // as held here.
        EXPECT_TRUE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        w.treeCartelle->setFocus();
        // With the focus on the tree the key could be taken to mean the folder. It must delete the
        // current message of the list and leave the folder alone.
        QTest::keyClick(w.treeCartelle, Qt::Key_Delete);
        ASSERT_EQ(deletions().size(), 1u);
        EXPECT_EQ(deletions()[0][0], 9101);
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = 22"), "1");
        checkKeyboard(w);
    });
    EXPECT_EQ(boxes.textsUtf8().size(), 1u);
}

TEST_F(MainWindowTree, AManualRoutingFolderAsksAndNoKeepsEverything)
{
    // The new folder is entered as the place where the administrator's mail is routed by hand,
    // which is the reason for a second question.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9200, 'Smistamento', 21, ' ', '9');"
               "UPDATE Utenti SET IDCartellaRecvd = 9200 WHERE Nome = 'Amministratore'");
    // Two attempts with two answers each: yes and then no keeps the folder, yes and yes removes
    // it.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 9200));
        w.popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = 9200"), "1");
        ASSERT_TRUE(selectFolder(w, 9200));
        w.popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = 9200"), "0");
        // After the deletion the parent, folder 21, is selected, and the list shows that folder as
        // well.
        EXPECT_EQ(NodeData(w.treeCartelle->currentItem())->ID, 21);
        EXPECT_EQ(w.MsgListSelection().Folder, 21);
    });
    s_db->exec("UPDATE Utenti SET IDCartellaRecvd = 0; DELETE FROM Cartelle WHERE ID = 9200");
    const auto texts = boxes.textsUtf8();
    ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Confermare eliminazione della cartella \"Smistamento\"?");
    // The second question names the user who would lose the routing folder.
    EXPECT_NE(texts[1].find("instradamento manuale per l'utente \"Amministratore\"."), std::string::npos) << texts[1];
}

TEST_F(MainWindowTree, EmptyingTheTrashDeletesEachMessageThroughTheServer)
{
    addMail(9301, 5);
    addMail(9302, 5);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The server has to confirm each message, so the limit for waiting is set generously.
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        ASSERT_TRUE(selectFolder(w, 5));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{9301, 9302}));
        w.mnvcCartelleSvuotaCestinoClick();
        // Two messages, two requests; the folder is not emptied in one go.
        EXPECT_EQ(deletions().size(), 2u);
        // 'T' is the letter used for deletions that are final, here because the messages are in
        // the trash already.
        for (const auto& d : deletions())
            EXPECT_EQ(d[1], 'T');
        EXPECT_TRUE(listedIDs(w).empty());
    });
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{
                                     "Confermare svuotamento cestino?\r\n(ATTENZIONE: eliminazione definitiva)"}));
}

// --- Dropping messages onto the tree, properties, scan and search of a folder ----------------------

// The middle of the node of folder `id` in the tree's viewport, among the nodes filled so far.
QPoint folderPoint(QTreeWidget* tree, int id)
{
    // Goes through the nodes that exist and opens nothing, so the folder has to be in an opened
    // branch. A node out of view would give a point that is of no use.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const TDataNode* node = NodeData(*it); node && node->Tipo != 'P' && node->ID == id)
            return tree->visualItemRect(*it).center();
    ADD_FAILURE() << "no node shows folder " << id;
    return {};
}

// Confirms every move dialog that opens, remembering the folder it offered.
class MoveDialogWatch {
public:
    MoveDialogWatch()
    {
        // Checks every 10 ms whether a move dialog is in front. The timer also runs while the
        // dialog has its own event loop, which is what makes it possible to confirm it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TFrmDlSpostaMsg*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            const TDataNode* offered = NodeData(d->treeCartelle->currentItem());
            // The folder that the dialog proposes, or -1 for none, is noted before the
            // confirmation.
            offers.push_back(offered ? offered->ID : -1);
            d->btConferma->click();
        });
        m_timer.start(10);
    }
    std::vector<int> offers;

private:
    QTimer m_timer;
};

TEST_F(MainWindowTree, OnlyTheListDropsOnlyOnAFolderThatTakesMessagesAndTheMoveDialogOpensOnIt)
{
    // A folder that will be removed from the database while the tree still shows it.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9500, 'Provvisoria', 21, ' ', '9')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QTreeWidget* tree = w.treeCartelle;
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        ASSERT_EQ(currentMsg(w), 1);
        // Every node dropped on in sight.
        tree->collapseAll();
        // The two branches that hold the targets are opened, and the tree is scrolled to the top
        // so that the nodes have a place in the viewport.
        tree->expandItem(topLevel(tree, QStringLiteral("Posta elettronica")));
        tree->expandItem(topLevel(tree, QStringLiteral("Archivio")));
        tree->scrollToTop();
        // The same data that a drag from the list would carry: the ID of the current message. It
        // belongs to the test here.
        const std::unique_ptr<QMimeData> data(w.MsgListDragData());
        const QPoint on22 = folderPoint(tree, 22);
        MoveDialogWatch dialogs;

        // A drag from another window or program is refused, whatever it carries.
        QDragEnterEvent enter(on22, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
        // The event is sent to the tree as Qt would send it for a foreign drag. It carries the
        // right data and is refused all the same.
        QApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(on22), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
        // No known source is the same as a foreign one.
        EXPECT_FALSE(w.treeCartelleDragOver(nullptr, on22.x(), on22.y()));

        // From the list: not onto the folder listed, an account folder, a virtual folder, nor a
        // folder another workstation removed meanwhile.
        s_db->exec("DELETE FROM Cartelle WHERE ID = 9500");
        for (const auto& [folder, taken] :
             std::vector<std::pair<int, bool>>{{2, false}, {1, false}, {24, false}, {9500, false}, {22, true}}) {
            // Asked while the pointer moves over each node: 2 is the folder on show, 1 belongs to
            // an account, 24 is virtual, 9500 has been removed. Only 22 may take the message.
            const QPoint at = folderPoint(tree, folder);
            EXPECT_EQ(w.treeCartelleDragOver(w.grListMsg, at.x(), at.y()), taken) << folder;
        }
        // Nor data naming other messages than those the move acts on, or no list of IDs at all.
        for (const char* other : {"2", "1,2", "1,", "uno", ""}) {
            // The target is fine and the source too, but the list of IDs does not match the one
            // message of the move, or cannot be read at all.
            QMimeData wrong;
            wrong.setData(QString::fromLatin1(orv::mainwin::MsgIDsMimeType), QByteArray(other));
            EXPECT_FALSE(w.treeCartelleDragDrop(w.grListMsg, &wrong, on22.x(), on22.y())) << other;
        }
        w.grListMsgEndDrag();
        // Ending the drag after all the refusals has opened no dialog, and the message has not
        // moved.
        EXPECT_TRUE(dialogs.offers.empty());
        EXPECT_EQ(folderOf(1), "2");

        // Taken: the move dialog opens on the drop folder, and the list loses the moved message.
        EXPECT_TRUE(w.treeCartelleDragDrop(w.grListMsg, data.get(), on22.x(), on22.y()));
        // The end of the drag belongs to the sequence: drop first, then this. The outcome is
        // looked at only after both.
        w.grListMsgEndDrag();
        EXPECT_EQ(dialogs.offers, std::vector<int>{22});
        EXPECT_EQ(folderOf(1), "22");
        EXPECT_EQ(listedIDs(w), std::vector<int>{2});
        EXPECT_EQ(currentMsg(w), 2);
        // No timer for opening or scrolling may go on once the drag is over.
        EXPECT_FALSE(w.TimerTreeDragOpen->isActive());
        EXPECT_FALSE(w.TimerScrollTree->isActive());
    });
    s_db->exec("UPDATE Messaggi SET IDCartella = 2 WHERE ID = 1");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowTree, ADragCarriesTheCurrentRowWhenTheSelectionLeavesItOut)
{
    addMail(9401, 2);
    addMail(9402, 2);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // Four rows, two of the demo and two of the test: the row numbers used below must exist.
        ASSERT_EQ(w.MsgList().size(), 4u);
        const int from = colOf(w, MsgListCol::From);
        // Turns a grid row, counted from 1, into the ID text that the drag is expected to carry.
        const auto idOf = [&](int row) { return QByteArray::number(w.MsgList()[static_cast<std::size_t>(row - 1)].ID); };
        w.grListMsg->ToggleRowSelection(2);
        w.grListMsg->ToggleRowSelection(3);
        // Rows 2 and 3 are selected, but row 1 is pressed: the pressed one is meant, so it goes
        // alone and the selection is given up.
        EXPECT_EQ(pressAndDrag(w, 1, from), idOf(1));
        EXPECT_EQ(w.grListMsg->GetSelectedCount(), 0);
        // A selection holding the row pressed is dragged whole.
        w.grListMsg->ToggleRowSelection(1);
        w.grListMsg->ToggleRowSelection(4);
        // Both selected rows travel, in the order of the list, with a comma between their IDs.
        EXPECT_EQ(pressAndDrag(w, 4, from), idOf(1) + "," + idOf(4));
    });
}

TEST_F(MainWindowTree, ADragRestingOnAFolderOpensItAndNearAnEdgeScrollsTheTree)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QTreeWidget* tree = w.treeCartelle;
        // Qt's own opening and scrolling during a drag are switched off, so that they do not
        // interfere with the timers of the window.
        EXPECT_EQ(tree->autoExpandDelay(), -1);
        EXPECT_FALSE(tree->hasAutoScroll());
        ASSERT_TRUE(selectFolder(w, 2));
        // A tree of a few lines' height, longer than it shows.
        tree->expandAll();
        // About four lines high, while all the branches are open: the tree has to be longer than
        // its window for scrolling to have any effect.
        tree->setMaximumHeight(tree->visualItemRect(tree->topLevelItem(0)).height() * 4 + 2 * tree->frameWidth());
        QScrollBar* bar = tree->verticalScrollBar();
        // At least two steps of scrolling are needed, one in each direction from position 1.
        ASSERT_TRUE(orv::test::waitUntil([&] { return bar->maximum() >= 2; })) << bar->maximum();
        bar->setValue(1);
        const int height = tree->viewport()->height();

        // Five pixels above the lower edge: near enough to start scrolling downwards.
        w.treeCartelleDragOver(w.grListMsg, 5, height - 5);
        EXPECT_TRUE(w.TimerScrollTree->isActive());
        EXPECT_EQ(w.TimerScrollTree->interval(), 300);
        // The timer's ticks are the handler's calls below.
        w.TimerScrollTree->stop();
        // One tick, one step: from 1 to 2.
        w.TimerScrollTreeTimer();
        EXPECT_EQ(bar->value(), 2);
        w.treeCartelleDragOver(w.grListMsg, 5, 3);
        EXPECT_TRUE(w.TimerScrollTree->isActive());
        w.TimerScrollTree->stop();
        // Near the upper edge it goes the other way: two ticks bring it from 2 to 0.
        w.TimerScrollTreeTimer();
        w.TimerScrollTreeTimer();
        EXPECT_EQ(bar->value(), 0);
        // In the middle of the tree the scrolling ends.
        w.treeCartelleDragOver(w.grListMsg, 5, height / 2);
        EXPECT_FALSE(w.TimerScrollTree->isActive());
        w.grListMsgEndDrag();
        tree->setMaximumHeight(QWIDGETSIZE_MAX);
        // The new height takes effect in the event loop; positions measured before would be those
        // of the small tree.
        ASSERT_TRUE(orv::test::waitUntil([&] { return tree->viewport()->height() > height; }));

        // Resting on a collapsed folder with sub-folders opens it; moving on starts the wait again.
        tree->collapseAll();
        tree->scrollToTop();
        QTreeWidgetItem* archive = topLevel(tree, QStringLiteral("Archivio"));
        QTreeWidgetItem* mail = topLevel(tree, QStringLiteral("Posta elettronica"));
        ASSERT_TRUE(archive && mail);
        // The points are taken after everything has been closed, since each open branch would
        // shift the nodes below it.
        const QPoint onArchive = tree->visualItemRect(archive).center();
        const QPoint onMail = tree->visualItemRect(mail).center();
        EXPECT_TRUE(w.treeCartelleDragOver(w.grListMsg, onArchive.x(), onArchive.y()));
        EXPECT_TRUE(w.TimerTreeDragOpen->isActive());
        EXPECT_EQ(w.TimerTreeDragOpen->interval(), 2000);
        // An account folder takes no messages, and leaving the first node has stopped its wait.
        EXPECT_FALSE(w.treeCartelleDragOver(w.grListMsg, onMail.x(), onMail.y()));
        EXPECT_FALSE(w.TimerTreeDragOpen->isActive());
        w.treeCartelleDragOver(w.grListMsg, onArchive.x(), onArchive.y());
        EXPECT_TRUE(w.TimerTreeDragOpen->isActive());
        // Two seconds would be long for a test, so the timer is stopped and its handler called.
        w.TimerTreeDragOpen->stop();
        w.TimerTreeDragOpenTimer();
        EXPECT_TRUE(archive->isExpanded());
        // Opening fills the node as well: the administrator sees two folders in it.
        EXPECT_EQ(archive->childCount(), 2);
        EXPECT_FALSE(mail->isExpanded());
        w.grListMsgEndDrag();
        EXPECT_FALSE(w.TimerTreeDragOpen->isActive());
        EXPECT_FALSE(w.TimerScrollTree->isActive());
    });
}

struct AccountsWindowDouble : IAccountsWindow {
    // Folder and name as passed; the name is what the window would show in its title.
    std::vector<std::pair<int, std::string>> opened;
    void OpenAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget*) override
    {
        opened.emplace_back(folderID, folderName);
    }
};

struct FolderRulesDouble : IFolderRulesWindow {
    std::vector<std::pair<int, std::string>> opened;
    void OpenFolderRules(std::int32_t folderID, const AnsiString& folderName, QWidget*) override
    {
        opened.emplace_back(folderID, folderName);
    }
};

struct FolderScanDouble : IScanWindow {
    // The messages chosen, the folder, and whether all folders are meant. The first is empty when
    // a whole folder is to be scanned.
    std::vector<std::tuple<std::vector<std::int32_t>, int, bool>> opened;
    void OpenScan(const std::vector<std::int32_t>& ids, std::int32_t folder, bool allFolders, QWidget*) override
    {
        opened.emplace_back(ids, folder, allFolders);
    }
    bool ScanModal(const std::vector<std::int32_t>&, QWidget*) override { return false; }
};

struct FolderSearchDouble : ISearchWindow {
    std::vector<std::pair<int, bool>> opened;
    void OpenSearch(std::int32_t folderID, bool everywhere, QWidget*) override { opened.emplace_back(folderID, everywhere); }
};

TEST_F(MainWindowTree, PropertiesScanAndSearchOpenTheirWindowsOnTheSelectedFolder)
{
    AccountsWindowDouble accounts;
    FolderRulesDouble rules;
    FolderScanDouble scan;
    FolderSearchDouble search;
    AppServices services;
    services.Accounts = &accounts;
    services.FolderRules = &rules;
    services.Scan = &scan;
    services.Search = &search;
    {
        // The inner block ends this registration before the second half of the test registers
        // fewer windows.
        ScopedAppServices registered(services);
        onNormalWindow("Amministratore", [&](TFrmMain& w) {
            ASSERT_TRUE(selectFolder(w, 1));
            // The same item opens two different windows: accounts for an account folder, rules for
            // a plain one. The two doubles show which one was used.
            ASSERT_TRUE(item(w, "popmnTreeProperties")->isEnabled());
            item(w, "popmnTreeProperties")->trigger();
            ASSERT_TRUE(selectFolder(w, 22));
            w.mnCartelleClick();
            ASSERT_TRUE(item(w, "mnvcCartelleProperties")->isEnabled());
            item(w, "mnvcCartelleProperties")->trigger();
            ASSERT_TRUE(item(w, "popmnTreeScanVirus")->isEnabled());
            item(w, "popmnTreeScanVirus")->trigger();
            ASSERT_TRUE(w.mnvcToolsScanVirus->isEnabled());
            w.mnvcToolsScanVirus->trigger();
            item(w, "popmnTreeCercaMsg")->trigger();
            w.mnvcToolsSearchMsg->trigger();
            // A virtual folder has neither properties nor a scan.
            ASSERT_TRUE(selectFolder(w, 24));
            // The windows are registered and yet the items are off: here it is the folder that
            // does not allow them.
            EXPECT_FALSE(item(w, "popmnTreeProperties")->isEnabled());
            EXPECT_FALSE(item(w, "popmnTreeScanVirus")->isEnabled());
            w.treeCartelle->setFocus();
            checkKeyboard(w);
        });
    }
    EXPECT_EQ(accounts.opened, (std::vector<std::pair<int, std::string>>{{1, "Posta elettronica"}}));
    EXPECT_EQ(rules.opened, (std::vector<std::pair<int, std::string>>{{22, "Fornitori"}}));
    using Scan = std::tuple<std::vector<std::int32_t>, int, bool>;
    // The command on the folder passes false, the one in the Tools menu true for all folders, and
    // each names folder 22; neither names messages.
    EXPECT_EQ(scan.opened, (std::vector<Scan>{{{}, 22, false}, {{}, 22, true}}));
    // The search makes the same difference between the folder's menu and the Tools menu.
    EXPECT_EQ(search.opened, (std::vector<std::pair<int, bool>>{{22, false}, {22, true}}));

    // Without their windows the items are off.
    AppServices some;
    // Of the four windows only the one for the rules is left, so properties work for folder 22 but
    // not for an account folder.
    some.FolderRules = &rules;
    ScopedAppServices registered(some);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 1));
        EXPECT_FALSE(item(w, "popmnTreeProperties")->isEnabled());
        EXPECT_FALSE(item(w, "popmnTreeScanVirus")->isEnabled());
        EXPECT_FALSE(item(w, "popmnTreeCercaMsg")->isEnabled());
        EXPECT_FALSE(w.mnvcToolsScanVirus->isEnabled());
        ASSERT_TRUE(selectFolder(w, 22));
        EXPECT_TRUE(item(w, "popmnTreeProperties")->isEnabled());
    });
}

TEST_F(MainWindowTree, ANewTopLevelFolderIsSelectedAndASubTreeGoesAfterTwoQuestions)
{
    // Two answers for the two questions before a whole branch goes; creating the folder asks
    // nothing.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    int made = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The editor for folders is the real one: its name field is filled in and its button
        // pressed.
        orv::test::whenModal<TFrmEdCartelle>([](TFrmEdCartelle& editor) {
            orv::test::fill(editor.edNome, QStringLiteral("Pratiche 2026"));
            editor.btOK->click();
        });
        w.EditingCartelleClick(TFrmMain::TFolderEditing::NewFolder);
        const TDataNode* node = NodeData(w.treeCartelle->currentItem());
        ASSERT_TRUE(node);
        // The database gives the ID, so it is read from the selected node and used for everything
        // that follows.
        made = node->ID;
        EXPECT_EQ(std::to_string(made), s_db->scalar("SELECT ID FROM Cartelle WHERE Nome = 'Pratiche 2026'"));
        EXPECT_EQ(w.MsgListSelection().Folder, made);

        // Two levels below the new folder, put straight into the database. The tree does not know
        // of them, and the deletion must find them nevertheless.
        s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9601, 'Primo', " +
                   std::to_string(made) + ", ' ', '9'), (9602, 'Secondo', 9601, ' ', '9')");
        // Ctrl alone does not bring the command into sight; both keys are needed.
        w.KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
        w.mnCartelleClick();
        EXPECT_FALSE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        w.KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
        w.mnCartelleClick();
        ASSERT_TRUE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        item(w, "mnvcCartelleDeleteSubTree")->trigger();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID IN (9601, 9602)"), "0");
        // The branch below goes, the folder itself stays and remains selected without children.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = " + std::to_string(made)), "1");
        ASSERT_TRUE(w.treeCartelle->currentItem());
        EXPECT_EQ(NodeData(w.treeCartelle->currentItem())->ID, made);
        EXPECT_EQ(w.treeCartelle->currentItem()->childCount(), 0);
    });
    s_db->exec("DELETE FROM Cartelle WHERE ID IN (9601, 9602) OR Nome = 'Pratiche 2026'");
    EXPECT_EQ(boxes.textsUtf8(),
              (std::vector<std::string>{
                  "Confermare eliminazione dell'intero SOTTOALBERO della cartella \"Pratiche 2026\"?",
                  "ATTENZIONE:\r\nconfermare VERAMENTE l'eliminazione dell'intero SOTTOALBERO della cartella "
                  "\"Pratiche 2026\"?",
                  "Eliminazione sottoalbero completata con successo."}));

    // Never to another user, whatever is held down.
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 21));
        w.KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
        w.mnCartelleClick();
        EXPECT_FALSE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
    });
}

// Under a folder without sub-folders and under one with some alike, the new folder shows at once.
TEST_F(MainWindowTree, ANewSubFolderShowsUnderItsParentSelected)
{
    // The first parent has no sub-folders yet, the second has some. The tree must show the new
    // node in both cases.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        for (const int parent : {22, 21}) {
            SCOPED_TRACE(parent);
            const QString name = QStringLiteral("Nuova sotto %1").arg(parent);
            ASSERT_TRUE(selectFolder(w, parent));
            orv::test::whenModal<TFrmEdCartelle>([&](TFrmEdCartelle& editor) {
                orv::test::fill(editor.edNome, name);
                editor.btOK->click();
            });
            // The dialog runs inside this call, so the folder exists when it returns.
            w.EditingCartelleClick(TFrmMain::TFolderEditing::NewSubFolder);
            const std::string made =
                s_db->scalar("SELECT ID FROM Cartelle WHERE Nome = '" + name.toStdString() + "'");
            QTreeWidgetItem* current = w.treeCartelle->currentItem();
            ASSERT_TRUE(current && NodeData(current));
            EXPECT_EQ(std::to_string(NodeData(current)->ID), made);
            ASSERT_TRUE(current->parent());
            EXPECT_EQ(NodeData(current->parent())->ID, parent);
            // An empty rectangle would mean that the node lies in a closed branch; it has to be
            // really visible.
            EXPECT_FALSE(w.treeCartelle->visualItemRect(current).isEmpty());
            // The list has followed the selection to the new folder.
            EXPECT_EQ(std::to_string(w.MsgListSelection().Folder), made);
        }
    });
    s_db->exec("DELETE FROM Cartelle WHERE Nome LIKE 'Nuova sotto%'");
}

TEST_F(MainWindowTree, EmptyingATrashSkipsTheDeniedAndStopsAtARefusal)
{
    // Giulia may delete in the internal trash with her own account only.
    for (int id = 9701; id <= 9710; ++id)
        addMail(id, 10, id == 9703 || id == 9707 ? 2 : 3);
    // For account 2 the right to read is given and the right to delete withheld; that is the
    // account of messages 9703 and 9707.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura, "
               "Creazione, Modifica, Eliminazione) VALUES (10, 'P', 2, ' ', 'S', ' ', ' ', ' ')");
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        ASSERT_TRUE(selectFolder(w, 10));
        ASSERT_EQ(w.MsgList().size(), 10u);
        w.mnvcCartelleSvuotaCestinoClick();
        // Ten messages less the two denied ones: 8 requests. The denied ones are skipped, and the
        // rest is not given up because of them.
        EXPECT_EQ(deletions().size(), 8u);
        for (const auto& d : deletions())
            EXPECT_EQ(d[1], 'T');
        EXPECT_EQ(listedIDs(w), (std::vector<int>{9703, 9707}));
    });
    s_db->exec("DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 10 AND IDAccount = 2");
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[1].text, "Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.");
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Warning);

    // The server refuses the first: nothing after it goes, and it is the message shown.
    boxes.clear();
    for (int id = 9711; id <= 9713; ++id)
        addMail(id, 5);
    // The server will answer the first request with an error.
    orv::sim::SimScript refused;
    refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
    refused.answer.text = "Messaggio in uso.";
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        ASSERT_TRUE(selectFolder(w, 5));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{9711, 9712, 9713}));
        // The order of the list decides which message is asked for first, so it is read from
        // there.
        const int first = w.MsgList()[0].ID;
        sim->scriptOnce("MSGDELETE", refused);
        // The simulator still has the requests of the first half, so the difference is counted.
        const std::size_t before = deletions().size();
        w.mnvcCartelleSvuotaCestinoClick();
        // One request and no more: a refusal by the server ends the run, unlike a missing right.
        EXPECT_EQ(deletions().size(), before + 1);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{9711, 9712, 9713}));
        EXPECT_EQ(currentMsg(w), first);
    });
}

TEST_F(MainWindowTree, AnAccountFolderGoesWithItsEmptyStandardFoldersAndStaysWhileOneHoldsMail)
{
    // An account folder with its four standard folders, distinguished by their Tipo.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9810, 'Studio B', 0, 'C', '9'),"
               " (9811, 'In entrata', 9810, 'I', '1'), (9812, 'In uscita', 9810, 'O', '2'),"
               " (9813, 'Inviati', 9810, 'S', '3'), (9814, 'Cestino', 9810, 'T', '4')");
    // One mail in the inbox is enough to keep the whole account folder.
    addMail(9815, 9811);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 9810));
        w.popmnTreeEliminaClick();
        // All five are still there: the check comes before the first deletion, so nothing is
        // removed halfway.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID BETWEEN 9810 AND 9814"), "5");
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(),
                  "Questa cartella contiene sottocartelle in cui sono presenti dei messaggi: impossibile eliminare.");
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);

        s_db->exec("DELETE FROM Messaggi WHERE ID = 9815");
        boxes.answer(MsgBoxAnswer::IDYES);
        // Selected again, because the first attempt was made with a mail that has gone in the
        // meantime.
        ASSERT_TRUE(selectFolder(w, 9810));
        w.popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID BETWEEN 9810 AND 9814"), "0");
        EXPECT_FALSE(topLevel(w.treeCartelle, QStringLiteral("Studio B")));
    });
    s_db->exec("DELETE FROM Cartelle WHERE ID BETWEEN 9810 AND 9814");
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della cartella \"Studio B\"?");
}

// --- Export and administration tools -----------------------------------------------------------

class MainWindowTools : public MainWindowStart {};

// A second compaction asked for while the first waits is refused and sends nothing; stopping the
// wait ends it and frees the command; an error answer shows its text.
TEST_F(MainWindowTools, CompactionWaitsCanBeLeftAndAreNotDoubled)
{
    // The server never answers the first request, so that the wait lasts until the user ends it.
    orv::sim::SimScript silent;
    silent.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    sim->scriptOnce("COMPACTDB", silent);
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsCompactDB->isEnabled());
        const QString statusBefore = w.StatusText->text();
        bool tried = false;
        whenReady([&] {
            // Waits for the request to arrive. By then the program is in its wait, with the small
            // window open.
            if (sim->requests("COMPACTDB").empty())
                return false;
            // Events run while the first waits: the command is asked for again.
            w.mnvcToolsCompactDB->trigger();
            tried = true;
            // The waiting window is looked for by name among the children of the main window.
            auto* waiting = w.findChild<QDialog*>(QStringLiteral("FrmAttesaServer"));
            EXPECT_NE(waiting, nullptr);
            if (waiting) {
                EXPECT_TRUE(orv::test::passesWindowCheck(*waiting, {.firstFocus = QStringLiteral("btSmetti")}));
                // Ends the wait from inside; the trigger() further down then returns.
                waiting->findChild<QPushButton*>(QStringLiteral("btSmetti"))->click();
            }
            return true;
        });
        w.mnvcToolsCompactDB->trigger();
        EXPECT_TRUE(tried);
        EXPECT_EQ(sim->requests("COMPACTDB").size(), 1u);
        // The first question, the refusal of the second start, and the note that the server
        // carries on. The second start did not even get to its question.
        ASSERT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(boxes.shown()[0].text, "Confermare la compattazione degli archivi di " +
                                             orv::app::applicationTitle() + "?");
        EXPECT_EQ(boxes.shown()[1].text, "Prima di proseguire è necessario completare l'operazione di "
                                         "compattazione archivi ancora in corso.");
        EXPECT_EQ(boxes.shown()[2].text,
                  "La compattazione degli archivi prosegue sul server: il suo esito non sarà comunicato.");
        EXPECT_EQ(w.StatusText->text(), statusBefore);

        // Free again: the next one runs, and the server's refusal is shown.
        orv::sim::SimScript refused;
        // The command is free again: this time it reaches the server and is answered with an
        // error.
        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
        refused.answer.text = "Archivi in uso.";
        sim->scriptOnce("COMPACTDB", refused);
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsCompactDB->trigger();
        EXPECT_EQ(sim->requests("COMPACTDB").size(), 2u);
        EXPECT_EQ(boxes.lastText(), "Archivi in uso.");
        // The backup answers at once.
        boxes.answer(MsgBoxAnswer::IDYES);
        // No script is set for the copy, so the simulator confirms it at once.
        w.mnvcToolsBackupDB->trigger();
        EXPECT_EQ(boxes.lastText(), "Copia archivi completata con successo.");
    });
}

// A connection that drops while a backup waits ends the wait with "Connessione con il server
// interrotta.", which ends the program as every unexpected error does; the busy flag goes with it,
// so the next run's backup is asked for, not refused.
TEST_F(MainWindowTools, ADroppedConnectionEndsTheBackupWait)
{
    orv::sim::SimScript dropped;
    // The server cuts the connection in place of an answer.
    dropped.answer.kind = orv::sim::SimAnswer::Kind::Drop;
    sim->scriptOnce("BACKUPDB", dropped);
    // The login and the callback are set up here directly, since onNormalWindow expects the
    // program to end with 0.
    loginAs("Amministratore");
    bool ran = false;
    whenNormalWindow([&](TFrmMain& w) {
        ran = true;
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsBackupDB->trigger();
        // The waiting window must not be left standing after the connection has gone.
        EXPECT_EQ(w.findChild<QDialog*>(QStringLiteral("FrmAttesaServer")), nullptr);
    });
    // A lost connection during this wait is an unexpected error, so the program ends with 1.
    EXPECT_EQ(RunOrvanto({}), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(sim->requests("BACKUPDB").size(), 1u);
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[1].text, "Connessione con il server interrotta.");

    // The mark of a fatal error is global; the second run has to begin without it.
    FatalErrorShown = false;
    boxes.clear();
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // No is enough: the question appearing at all shows that the command is not considered
        // busy any more.
        boxes.answer(MsgBoxAnswer::IDNO);
        w.mnvcToolsBackupDB->trigger();
    });
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Confermare la copia degli archivi di " + orv::app::applicationTitle() + "?"});
}

TEST_F(MainWindowTools, OnlyTheAdministratorCompactsAndBacksUp)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        EXPECT_FALSE(w.mnvcToolsCompactDB->isEnabled());
        EXPECT_FALSE(w.mnvcToolsBackupDB->isEnabled());
        // Some tools remain open to her, so the two above are withheld one by one and not together
        // with the whole menu.
        EXPECT_TRUE(w.mnvcToolsSMSSrvRestart->isEnabled());
        EXPECT_TRUE(w.mnvcToolsRegenEMailSentAddr->isEnabled());
    });
}

// The selected faxes of the list go to the chosen folder as numbered TIFF files.
TEST_F(MainWindowTools, ExportWritesTheChosenKindIntoTheChosenFolder)
{
    // Inside the fixture's home: a second one would take the program's settings away.
    const QString target = orv::text::fromWin1252(AnsiString((home.root() / "esportati").string()));
    ASSERT_TRUE(QDir().mkpath(target));
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // An SMS export of a folder without SMS says so and asks nothing.
        w.grListMsg->ToggleSelectAll();
        // Two e-mails are selected. The export of SMS finds none among them and ends with a
        // message before it asks for a folder.
        w.mnvcFileExportSMS->trigger();
        EXPECT_EQ(boxes.lastText(), "Nessun SMS selezionato da esportare.");
        const std::size_t before = boxes.shown().size();
        // The dialog for the folder is modal and opens inside the trigger below, so its answer is
        // queued beforehand.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            orv::test::acceptFile(*dialog, target);
        });
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcFileExportEMail->trigger();
        // A question and a closing message, counted from the boxes already shown.
        ASSERT_EQ(boxes.shown().size(), before + 2) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_TRUE(boxes.shown()[before].text.starts_with("Confermare esportazione delle e-mail selezionate ("));
        EXPECT_TRUE(boxes.lastText().starts_with("Esportati ")) << boxes.lastText();
        // The files are numbered from 1 with six digits.
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/000001.eml")));
    });
}

// The SMS service restart asks first and says how it went; a failure carries the server's reason.
// The status line is back as it was afterwards.
TEST_F(MainWindowTools, TheSMSServiceRestartSaysHowItWent)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        // Kept to see that the text shown during the wait is taken back, whatever the outcome.
        const QString statusBefore = w.StatusText->text();
        boxes.answer(MsgBoxAnswer::IDNO);
        w.mnvcToolsSMSSrvRestart->trigger();
        // After the no, nothing has reached the server.
        EXPECT_TRUE(sim->requests("SMSSRVRESTART").empty());
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSMSSrvRestart->trigger();
        EXPECT_EQ(sim->requests("SMSSRVRESTART").size(), 1u);
        orv::sim::SimScript refused;
        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
        refused.answer.text = "Servizio SMS non installato";
        // The second restart will fail with a reason of the server's own.
        sim->scriptOnce("SMSSRVRESTART", refused);
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSMSSrvRestart->trigger();
        EXPECT_EQ(sim->requests("SMSSRVRESTART").size(), 2u);
        EXPECT_EQ(w.StatusText->text(), statusBefore);
    });
    const auto& shown = boxes.shown();
    // Five boxes: a question answered with no, a question and its success, a question and its
    // failure.
    ASSERT_EQ(shown.size(), 5u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(shown[0].text, "Questa operazione serve per riavviare il server per la gestione degli SMS, ed è "
                             "necessaria quando si ricollegano o si riattivano uno o più dei telefoni cellulari "
                             "dedicati all'invio ed alla ricezione degli SMS.\r\nConfermare?");
    EXPECT_EQ(shown[0].flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(shown[2].text, "Riavvio server per la gestione degli SMS completato con successo.");
    EXPECT_EQ(shown[2].flags, MsgBoxFlags::Information);
    // The server's reason comes first, followed by what the user can do instead.
    EXPECT_EQ(shown[4].text, "Servizio SMS non installato:\r\nè necessario riavviare manualmente il server per la "
                             "gestione degli SMS.");
    EXPECT_EQ(shown[4].flags, MsgBoxFlags::Error);
}

// The sent-address list is rebuilt from the year chosen in the dialog (all years without one); the
// dialog cancelled asks nothing.
TEST_F(MainWindowTools, TheSentAddressesAreRebuiltFromTheChosenYear)
{
    // An older sent mail, to tell a rebuild from a given year from one over all years.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgTo, DTCreato, DTRxTx, IDAccount, RecvdSent)"
               " VALUES (9400, 4, 'P', 'vecchio@cliente.example', '2020-05-05', '2020-05-05 10:00:00', 1, 'S')");
    // Looks at the entries of user 0, the administrator, and compares with LIKE, since the stored
    // text may hold more than the bare address.
    const auto kept = [](const char* address) {
        return s_db->scalar(std::string("SELECT COUNT(*) FROM EMailSentAddresses WHERE IDUtente = 0 AND Indirizzo "
                                        "LIKE '%") + address + "%'");
    };
    // Arms the dialog for the next command only, so it is called before each rebuild.
    const auto chooseYear = [](const QString& year) {
        whenModal<TFrmDlScegliAnnoStart>([year](TFrmDlScegliAnnoStart& d) {
            orv::test::fill(d.edAnnoStart, year);
            d.btOK->click();
        });
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        const QString statusBefore = w.StatusText->text();
        whenModal<TFrmDlScegliAnnoStart>([](TFrmDlScegliAnnoStart& d) { d.btAnnulla->click(); });
        w.mnvcToolsRegenEMailSentAddr->trigger();
        // The cancelled dialog ends the command before any question.
        EXPECT_EQ(boxes.count(), 0u);

        chooseYear(QStringLiteral("2021"));
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsRegenEMailSentAddr->trigger();
        EXPECT_EQ(kept("a.colombo@edilnord.example"), "1");
        // The older mail lies before the chosen year, so its address is not in the list.
        EXPECT_EQ(kept("vecchio@cliente.example"), "0");
        EXPECT_EQ(w.StatusText->text(), statusBefore);

        chooseYear(QString());
        boxes.answer(MsgBoxAnswer::IDYES);
        // An empty year stands for all years; now the older address must be there too.
        w.mnvcToolsRegenEMailSentAddr->trigger();
        EXPECT_EQ(kept("a.colombo@edilnord.example"), "1");
        EXPECT_EQ(kept("vecchio@cliente.example"), "1");
    });
    // The list of addresses did not exist for this user before, so it is emptied as a whole.
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9400; DELETE FROM EMailSentAddresses WHERE IDUtente = 0");
    EXPECT_EQ(boxes.textsUtf8(),
              (std::vector<std::string>{
                  "ATTENZIONE:\r\nrigenerare l'elenco degli indirizzi delle e-mail inviate a partire dall'anno "
                  "2021\r\nper l'utente \"Amministratore\"?",
                  "Rigenerazione completata",
                  "ATTENZIONE:\r\nrigenerare l'elenco degli indirizzi delle e-mail inviate\r\nper l'utente "
                  "\"Amministratore\"?",
                  "Rigenerazione completata"}));
}

// "Aggiorna collegamenti pratiche LQ" shows only while the user's Lumaq link is active; a user
// other than the administrator is warned first; no archive on this computer ends it at once.
TEST_F(MainWindowTools, TheLumaqConversionShowsWithTheLinkAndNeedsAnArchive)
{
    orv::test::CaseFileLinkDouble link;
    AppServices services;
    services.CaseFileLink = &link;
    ScopedAppServices registered(services);
    // User 1 has the link, the restricted user does not; the item is visible or hidden
    // accordingly.
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1' WHERE ID = 1");
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) { EXPECT_FALSE(w.mnvcToolsSetLumaqIDLQ->isVisible()); });
    // The warning has to be confirmed first, then the question itself.
    boxes.answer({MsgBoxAnswer::IDOK, MsgBoxAnswer::IDYES});
    onNormalWindow("Mario Rossi", [&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsSetLumaqIDLQ->isVisible());
        ASSERT_TRUE(w.mnvcToolsSetLumaqIDLQ->isEnabled());
        w.mnvcToolsSetLumaqIDLQ->trigger();
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '' WHERE ID = 1");
    // Without an archive the run ends before the first message; the double was not asked to file
    // any.
    EXPECT_TRUE(link.filed.empty());
    const auto& shown = boxes.shown();
    ASSERT_EQ(shown.size(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(shown[0].text, "ATTENZIONE:\r\nper visualizzare correttamente gli eventuali errori\r\nè consigliato "
                             "eseguire questa procedura come Amministratore.");
    EXPECT_EQ(shown[0].flags, MsgBoxFlags::Warning);
    EXPECT_EQ(shown[1].text,
              "ATTENZIONE:\r\neseguire la conversione dei messaggi collegati a Lumaq secondo il nuovo formato?");
    EXPECT_EQ(shown[2].text, "Nessuna cartella archivi di Lumaq configurata su questo computer: impossibile "
                             "effettuare l'operazione");
    EXPECT_EQ(shown[2].flags, MsgBoxFlags::Error);
}

// A failure on the third of five messages ends the run there: its text, then the tree and the list
// on that message. Once nothing fails, the list keeps its row and the run says it is done.
TEST_F(MainWindowTools, ALumaqConversionFailureSelectsTheMessage)
{
    orv::test::CaseFileLinkDouble link;
    // One archive with the ID that the messages carry, so that they can be converted.
    link.archives = {{"/srv/lq/studio", "/srv/lq/studio/Documenti", "A1"}};
    // The failure is tied to message 3, the third of the five in the order of their IDs.
    link.failures[3] = "Pratica non trovata";
    AppServices services;
    services.CaseFileLink = &link;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 0");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1' WHERE ID IN (1, 2, 3, 7, 8)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        checkKeyboard(w);
        // The run begins from a folder that has nothing to do with the failure, to see that the
        // selection really moves.
        ASSERT_TRUE(selectFolder(w, 12));
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSetLumaqIDLQ->trigger();
        // Message 3 lies in folder 4: the tree, the list and the current message all go there.
        EXPECT_EQ(NodeData(w.treeCartelle->currentItem())->ID, 4);
        EXPECT_EQ(w.MsgListSelection().Folder, 4);
        EXPECT_EQ(currentMsg(w), 3);
        // The status line tells of the list shown, no longer of the run.
        EXPECT_FALSE(w.StatusText->text().startsWith(QStringLiteral("Conversione"))) << w.StatusText->text().toStdString();

        // With the cause removed the second run goes through to the end and leaves the selection
        // where it is.
        link.failures.clear();
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSetLumaqIDLQ->trigger();
        EXPECT_EQ(NodeData(w.treeCartelle->currentItem())->ID, 4);
        EXPECT_EQ(currentMsg(w), 3);
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '' WHERE ID IN (1, 2, 3, 7, 8)");
    std::vector<std::int32_t> filed;
    for (const auto& call : link.filed)
        filed.push_back(call.msgID);
    // The first run stopped at 3. The second begins again with 1 and goes through all five.
    EXPECT_EQ(filed, (std::vector<std::int32_t>{1, 2, 3, 1, 2, 3, 7, 8}));
    EXPECT_EQ(link.filed.front().docFolder, "/srv/lq/studio/Documenti");
    const auto& shown = boxes.shown();
    // A question and two messages for the failed run, a question and one message for the
    // successful one.
    ASSERT_EQ(shown.size(), 5u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(shown[1].text, "Messaggio 3 di 5\r\n\r\nPratica non trovata");
    EXPECT_EQ(shown[1].flags, MsgBoxFlags::Error);
    EXPECT_EQ(shown[2].text, "Ora ci si posiziona sul messaggio che ha causato l'errore.");
    EXPECT_EQ(shown[4].text, "Operazione completata con successo");
    EXPECT_EQ(shown[4].flags, MsgBoxFlags::Information);
}

// The scan window opened from the main window reports itself closed to it: the main window frees it
// and, when messages went from it, reloads its list.
TEST_F(MainWindowTools, AClosedScanWindowIsFreedAndAChangeReloadsTheList)
{
    TScanWindowService scan;
    AppServices services;
    services.Scan = &scan;
    ScopedAppServices registered(services);
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
               "IDAccount, InElaborazione, RecvdSent) VALUES"
               " (9501, 22, 'P', 'cliente@esempio.it', 'Primo', '2026-12-13', '2026-12-13 10:00:00', 'S', 1, ' ', 'R'),"
               " (9502, 22, 'P', 'cliente@esempio.it', 'Secondo', '2026-12-13', '2026-12-13 11:00:00', 'S', 1, ' ', 'R')");
    // The scan runs in the event loop, so its end has to be waited for. The text of the label is
    // checked too, because a scan that has not begun is not running either.
    const auto scanned = [](TFrmScanEMail& s) {
        return orv::test::waitUntil(
            [&] { return !s.Scanning() && s.lbNumMsgScan->text().contains(QStringLiteral("scandito/i")); });
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 22));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{9501, 9502}));
        // Nothing found: closing frees the window and leaves the list.
        w.grListMsg->ToggleSelectAll();
        // Two selected messages go to the scan window.
        item(w, "mnvcMsgScanVirus")->trigger();
        QPointer<TFrmScanEMail> first = scan.window();
        ASSERT_TRUE(first);
        ASSERT_TRUE(scanned(*first));
        EXPECT_EQ(first->ScannedCount(), 2);
        first->btChiudi->click();
        // Closing posts a notice to the main window, which deletes the window; that takes a turn
        // of the event loop.
        ASSERT_TRUE(orv::test::waitUntil([&] { return !first; }));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{9501, 9502}));

        // One found and deleted for good from the window: the list loses it once the window closes.
        orv::sim::SimScript found;
        // The server answers a scan of an infected message with OK and the name of what was found;
        // an empty text would mean that nothing was.
        found.answer.kind = orv::sim::SimAnswer::Kind::Ok;
        found.answer.text = "EICAR-Test";
        sim->scriptOnce("SCAN_MSG", found);
        item(w, "mnvcMsgScanVirus")->trigger();
        QPointer<TFrmScanEMail> second = scan.window();
        ASSERT_TRUE(second);
        ASSERT_TRUE(scanned(*second));
        // The script holds for one request, so one of the two messages is reported and the other
        // is not.
        ASSERT_EQ(second->Infected().size(), 1u);
        // Which of the two it was depends on the order of the scan, so the ID is taken from the
        // result.
        const int gone = second->Infected()[0].IDMsg;
        boxes.answer(MsgBoxAnswer::IDYES);
        second->btElimina->click();
        // This is what the window will report when it closes, and what makes the main window read
        // its list again.
        ASSERT_TRUE(second->MsgsChanged());
        second->btChiudi->click();
        ASSERT_TRUE(orv::test::waitUntil([&] { return !second; }));
        ASSERT_TRUE(orv::test::waitUntil([&] { return listedIDs(w).size() == 1; }));
        EXPECT_NE(listedIDs(w).front(), gone);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (9501, 9502)");
}

// --- Commands on the current message ------------------------------------------------------------------

struct BookPickerDouble : IBookPicker {
    // Empty stands for a chooser that was cancelled; a test sets it before the command.
    std::optional<TBookChoice> choice;
    int asked = 0;
    std::optional<TBookChoice> ScegliRubrica(QWidget*) override
    {
        ++asked;
        return choice;
    }
};

struct ContactEditorDouble : IContactEditor {
    std::vector<TContactEditRequest> requests;
    bool EditContatto(const TContactEditRequest& request, std::int32_t&, QWidget*) override
    {
        requests.push_back(request);
        // False stands for an editor left without saving. The request alone is of interest.
        return false;
    }
};

struct ScanDouble : IScanWindow {
    std::vector<std::vector<std::int32_t>> opened;
    std::vector<std::int32_t> folders;
    void OpenScan(const std::vector<std::int32_t>& ids, std::int32_t folder, bool, QWidget*) override
    {
        // Messages and folder are kept in two lists with the same order.
        opened.push_back(ids);
        folders.push_back(folder);
    }
    bool ScanModal(const std::vector<std::int32_t>&, QWidget*) override { return false; }
};

struct CaseLinkDouble : ICaseFileLink {
    int linked = 0;
    bool CollegaMsgPratica(TBFSMsg&, const std::vector<AnsiString>&, const AnsiString&, AnsiString&,
                           std::vector<AnsiString>&, QWidget*) override
    {
        // The one call these tests look at is counted; the others of the interface answer with
        // nothing or false.
        ++linked;
        return true;
    }
    bool ArchiviaMsgInPratica(const TBFSMsg&, const AnsiString&, const AnsiString&, AnsiString&, const AnsiString&,
                              const AnsiString&) override
    {
        return false;
    }
    bool AggiornaDataDocPratica(const TBFSMsg&, const AnsiString&, AnsiString&) override { return false; }
    void GetArchiviList(std::vector<AnsiString>&, std::vector<AnsiString>&, std::vector<AnsiString>&,
                        std::vector<AnsiString>&, std::vector<AnsiString>&) override
    {
    }
    bool LoadArchivioTabs(const AnsiString&, bool&, AnsiString&, std::vector<TCaseCodeTable>&) override { return false; }
    bool DeleteDCMRec(const AnsiString&, const AnsiString&, const std::vector<AnsiString>&,
                      const std::vector<AnsiString>&, const AnsiString&, AnsiString&) override
    {
        return false;
    }
    AnsiString GetMsgLinkText(const AnsiString&, const AnsiString&) override { return {}; }
    bool SplitDocLinkID(const AnsiString&, AnsiString&, AnsiString&) override { return false; }
};

// Records what the rule editor was opened on and, confirmed, adds the rule a user would type.
class RuleEditorsDouble final : public IRoutingRuleEditors {
public:
    // Puts itself in place of the rule editors and remembers those of before; its life is
    // therefore the time of its validity.
    RuleEditorsDouble() : m_previous(orv::routing::setRuleEditors(this)) {}
    // Gives the earlier editors back, so that nothing points to this object any more.
    ~RuleEditorsDouble() override { orv::routing::setRuleEditors(m_previous); }
    bool editInstradamento(QWidget*, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                           int& rowIndex) override
    {
        requests.push_back(request);
        // The rule that a user would make from the proposal: the same sender, sent to folder 22.
        TInstradamento rule;
        rule.MsgFrom = request.MsgFrom;
        rule.IDCartella = 22;
        rules.push_back(rule);
        // The caller has to know which rule is the new one; it was added at the end.
        rowIndex = static_cast<int>(rules.size()) - 1;
        return true;
    }
    bool editAutoResponse(QWidget*, const TAutoResponseEditRequest&, TArAutoResponses&, int&) override { return false; }
    std::vector<TInstradamentoEditRequest> requests;

private:
    IRoutingRuleEditors* m_previous;
};

class MainWindowMsgCommands : public MainWindowStart {};

TEST_F(MainWindowMsgCommands, TheSenderGoesToTheChosenBookOnceAKnownAddressIsConfirmed)
{
    BookPickerDouble picker;
    // A choice is a book, a group in it and the kind of contact.
    picker.choice = TBookChoice{1, 1, ' '};
    ContactEditorDouble editor;
    AppServices services;
    services.BookPicker = &picker;
    services.ContactEditor = &editor;
    ScopedAppServices registered(services);
    // The address is already in a book, so there is a question to be answered. The fax number
    // further down is not, and asks nothing.
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        ASSERT_TRUE(item(w, "mnvcMsgAddToRubrica")->isEnabled());
        item(w, "mnvcMsgAddToRubrica")->trigger();
        ASSERT_EQ(editor.requests.size(), 1u);
        const TContactEditRequest& mail = editor.requests[0];
        EXPECT_EQ(mail.BookID, 1);
        EXPECT_EQ(mail.GroupID, 1);
        // The title names the group, because the contact goes into a group; without a group, as
        // below, it names the book.
        EXPECT_EQ(mail.ParentLabel, "Contatto del gruppo \"Clienti\"");
        ASSERT_EQ(mail.Recapiti.size(), 1u);
        // The kind of address follows from the message: 5 for an e-mail, 1 for a fax.
        EXPECT_EQ(mail.Recapiti[0].Tipo, 5);
        EXPECT_EQ(mail.Recapiti[0].Side, ' ');
        EXPECT_EQ(mail.Recapiti[0].Recapito, "l.ferrari@edilnord.example");

        // A fax's number no contact holds: no question, a fax address in the book itself.
        picker.choice = TBookChoice{2, 0, 'X'};
        ASSERT_TRUE(selectFolder(w, 12));
        w.LoadMsgList(12, 7);
        item(w, "popmnListMsgAddToRubrica")->trigger();
        ASSERT_EQ(editor.requests.size(), 2u);
        EXPECT_EQ(editor.requests[1].Recapiti.at(0).Tipo, 1);
        EXPECT_EQ(editor.requests[1].Recapiti.at(0).Recapito, "0224811599");
        EXPECT_EQ(editor.requests[1].Kind, 'X');
        EXPECT_EQ(editor.requests[1].ParentLabel, "Contatto della rubrica \"Contatti personali\"");

        // The chooser cancelled: no editor.
        picker.choice.reset();
        item(w, "mnvcMsgAddToRubrica")->trigger();
        // The chooser was asked a third time, but as it gave nothing the editor was not opened
        // again.
        EXPECT_EQ(picker.asked, 3);
        EXPECT_EQ(editor.requests.size(), 2u);

        // Without a chooser the command cannot be used.
        AppServices noPicker = services;
        noPicker.BookPicker = nullptr;
        // Hides the chooser until the end of the callback.
        ScopedAppServices without(noPicker);
        // The state of the command is worked out when the list is loaded, so the list is loaded
        // again.
        w.LoadMsgList(12, 7);
        EXPECT_FALSE(item(w, "mnvcMsgAddToRubrica")->isEnabled());
    });
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Recapito già presente nel contatto di nome \"Luca Ferrari\" della rubrica "
                                     "\"Rubrica dello studio\".\r\nProseguire comunque?");
}

TEST_F(MainWindowMsgCommands, ARuleFromAFaxHidesTheSubjectAndIsStoredRedirectedAccountsRefuse)
{
    RuleEditorsDouble editors;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        w.LoadMsgList(12, 7);
        ASSERT_TRUE(item(w, "mnvcMsgAddInstrada")->isEnabled());
        // The rule editor is opened with what the message offers: its kind, account, folder and
        // sender.
        item(w, "mnvcMsgAddInstrada")->trigger();
        ASSERT_EQ(editors.requests.size(), 1u);
        const TInstradamentoEditRequest& r = editors.requests[0];
        EXPECT_EQ(r.Kind, 'F');
        EXPECT_EQ(r.AccountID, 1);
        EXPECT_EQ(r.SourceFolder, 12);
        EXPECT_EQ(r.SelectFolder, 12);
        // The field for the subject is left out when a rule is made from a fax.
        EXPECT_FALSE(r.ShowSubject);
        EXPECT_EQ(r.Caption, "Instradamenti fax di \"Studio Martini S.r.l.\": inserimento");
        EXPECT_EQ(r.MsgFrom, "0224811599");
        // Added beside the account's copy rule for the same sender, which stays.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(Copia ORDER BY Copia) FROM Instradamenti WHERE TipoAccount = 'F' "
                               "AND IDAccount = 1 AND MsgFrom = '0224811599' AND IDCartella = 22"),
                  ",S");

        // Marks the fax line as one that only sends through another. Rules on it would have no
        // effect, so the command refuses and names the account to use.
        s_db->exec("UPDATE IndirizziFax SET Interno = 'I' WHERE ID = 1");
        item(w, "mnvcMsgAddInstrada")->trigger();
        // Still one request: the refusal came before the editor.
        EXPECT_EQ(editors.requests.size(), 1u);
        s_db->exec("UPDATE IndirizziFax SET Interno = ' ' WHERE ID = 1");
    });
    // Removes the rule made by the test and spares the copy rule of the demo data.
    s_db->exec("DELETE FROM Instradamenti WHERE TipoAccount = 'F' AND IDAccount = 1 AND MsgFrom = '0224811599' "
               "AND Copia <> 'S'");
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{
                                     "Il messaggio selezionato appartiene ad un account con solo invio rediretto: "
                                     "impostare gli instradamenti sull'account esterno ad esso collegato."}));
}

TEST_F(MainWindowMsgCommands, RenamingTheSenderForgetsItsContact)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        w.LoadMsgList(12, 7);
        bool asked = false;
        // The dialog offers the present number for editing.
        orv::test::whenModal<TFrmDlInputBox>([&](TFrmDlInputBox& box) {
            asked = true;
            EXPECT_TRUE(orv::test::passesWindowCheck(box));
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Rinomina mittente fax"));
            EXPECT_EQ(box.edValue->text(), QStringLiteral("0224811599"));
            // The blanks at both ends have to go before the name is stored.
            box.edValue->setText(QStringLiteral(" Edilnord centrale "));
            box.btOK->click();
        });
        item(w, "mnvcMsgSetFaxSender")->trigger();
        EXPECT_TRUE(asked);
        // Three fields in one text: the new name, an empty second name, and contact 0. The old
        // contact belonged to the number and no longer fits.
        EXPECT_EQ(s_db->scalar("SELECT CONCAT(MsgFrom, '|', MsgFromEx, '|', IdContattoFrom) FROM Messaggi WHERE ID = 7"),
                  "Edilnord centrale||0");
        EXPECT_EQ(currentMsg(w), 7);

        // A blank name changes nothing.
        orv::test::whenModal<TFrmDlInputBox>([](TFrmDlInputBox& box) {
            box.edValue->setText(QStringLiteral("  "));
            box.btOK->click();
        });
        item(w, "mnvcMsgSetFaxSender")->trigger();
        // The name is still the one of before: a name made of blanks counts as none.
        EXPECT_EQ(s_db->scalar("SELECT MsgFrom FROM Messaggi WHERE ID = 7"), "Edilnord centrale");
    });
    s_db->exec("UPDATE Messaggi SET MsgFrom = '0224811599', MsgFromEx = 'Edilnord S.p.A.', IdContattoFrom = 1 "
               "WHERE ID = 7");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowMsgCommands, DescriptionsSkipTheFaxesWithoutTheModifyRightAndLumaqNeedsIt)
{
    // Giulia Bianchi: in the fax inbox the second fax line's messages may only be read.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
               "IDAccount, RecvdSent) VALUES (300, 12, 'F', '021', 'a', '2026-12-12', '2026-12-12', 'S', 1, 'R'),"
               " (301, 12, 'F', '022', 'b', '2026-12-13', '2026-12-13', 'S', 2, 'R');"
               "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura, "
               "Creazione, Modifica, Eliminazione) VALUES (12, 'F', 1, 'S', ' ', ' ', ' ', ' '),"
               " (12, 'F', 2, ' ', 'S', ' ', ' ', ' ');"
               "UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 2");
    // Counts how often the linking dialog would have been opened.
    CaseLinkDouble link;
    AppServices services;
    services.CaseFileLink = &link;
    ScopedAppServices registered(services);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{7, 300, 301}));
        // The current fax is one she may change; the selection holds all three.
        w.LoadMsgList(12, 300);
        w.grListMsg->ToggleSelectAll();
        ASSERT_TRUE(item(w, "mnvcMsgSetFaxSubject")->isEnabled());
        // For several faxes the dialog says so and begins with an empty field, as the faxes may
        // differ in what they have.
        orv::test::whenModal<TFrmDlInputBox>([](TFrmDlInputBox& box) {
            EXPECT_EQ(box.lbPrompt->text(), QStringLiteral("Descrizione/oggetto (SELEZIONE MULTIPLA)"));
            EXPECT_EQ(box.edValue->text(), QString());
            box.edValue->setText(QStringLiteral("Pratica Rossi"));
            box.btOK->click();
        });
        item(w, "mnvcMsgSetFaxSubject")->trigger();
        // Message 301 belongs to the line she may only read. It is skipped, and the other two are
        // changed.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM Messaggi WHERE MsgSubject = 'Pratica Rossi'"),
                  "7,300");

        // Linking an e-mail she may only read is refused before any dialog.
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        // The command is enabled although she may not change the mail: the right is checked only
        // when the command runs.
        ASSERT_TRUE(item(w, "mnvcMsgSetLumaqPra")->isEnabled());
        item(w, "mnvcMsgSetLumaqPra")->trigger();
        // Refused before any dialog, with the message for a single mail; it is the third box.
        EXPECT_EQ(link.linked, 0);
    });
    // All the rights in folder 12 were made by this test, so they can be removed together.
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (300, 301); DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 12;"
               "UPDATE Messaggi SET MsgSubject = '' WHERE ID = 7; UPDATE Utenti SET LumaqActive = ' '");
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[0].text, "ATTENZIONE: SELEZIONE MULTIPLA\r\nConfermare l'impostazione della "
                                     "descrizione/oggetto dei 3 fax selezionati a \"Pratica Rossi\"?");
    EXPECT_EQ(boxes.shown()[1].text, "Per uno o più dei messaggi selezionati non è stato possibile eseguire "
                                     "l'impostazione\r\nper mancanza del permesso di modifica nella cartella in cui "
                                     "si trovano tali messaggi.");
    EXPECT_EQ(boxes.shown()[2].text, "Per il messaggio selezionato non è possibile eseguire l'assegnazione\r\nper "
                                     "mancanza del permesso di modifica nella cartella in cui si trova tale messaggio.");
}

TEST_F(MainWindowMsgCommands, TheFaxReportPrintsOneJobAndMarksTheReportRows)
{
    orv::test::ScopedFakePrinting printing;
    const ThreePageFaxGuard fax(*s_db);
    // Only a received fax has a print queue of its own, so the fax is turned into one.
    s_db->exec("UPDATE Messaggi SET RecvdSent = 'R' WHERE ID = 200");
    s_db->exec("INSERT INTO CodaFax (ID, IDMsg, Stato, Stampato, Tipo) VALUES (60, 200, 'R', ' ', 'R'),"
               " (61, 200, 'R', ' ', 'F')");
    int asked = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.MakePrintDialog = [&](QWidget*) { return confirmedPrintDialog(&asked); };
        ASSERT_TRUE(selectFolder(w, 14));
        w.LoadMsgList(14, 200);
        ASSERT_TRUE(item(w, "mnvcMsgStampaRappFax")->isEnabled());
        item(w, "mnvcMsgStampaRappFax")->trigger();
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(printing.state->jobs[0].title, "OrvantoRapportoFax");
        // Row 60, of Tipo 'R', is marked as printed with 4 pages. Row 61 is for the fax itself and
        // stays as it was: the counterpart of the test that prints the fax.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(CONCAT(ID, ':', Stampato = 'S', ':', NumPages) ORDER BY ID) "
                               "FROM CodaFax WHERE IDMsg = 200"),
                  "60:1:4,61:0:0");
    });
    s_db->exec("DELETE FROM CodaFax WHERE ID IN (60, 61)");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowMsgCommands, FromAVirtualFolderToTheMessagesOwnFolderAndTheScanOfTheSelection)
{
    ScanDouble scan;
    AppServices services;
    services.Scan = &scan;
    ScopedAppServices registered(services);
    // A reference into a folder that goes while the list shows it.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9900, 'Temporanea', 21, ' ', '9');"
               "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
               "IDAccount) VALUES (310, 9900, 'P', 'a@b.example', 'orfano', '2026-12-01', '2026-12-01', 'S', 1);"
               "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (310, 24)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The virtual folder shows messages from elsewhere. From each, the command should lead to
        // the folder where it really lies.
        ASSERT_TRUE(selectFolder(w, 24));
        w.LoadMsgList(24, 7);
        ASSERT_EQ(currentMsg(w), 7);
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isVisible());
        ASSERT_TRUE(w.mnvcMsgGoToRealMsg->isEnabled());
        w.mnvcMsgGoToRealMsg->trigger();
        EXPECT_EQ(NodeData(w.treeCartelle->currentItem())->ID, 12);
        EXPECT_EQ(w.MsgListSelection().Folder, 12);
        EXPECT_EQ(currentMsg(w), 7);
        // The keyboard follows as well: the list has the focus, ready for the message.
        EXPECT_EQ(w.focusWidget(), w.grListMsg);

        // The message's folder deleted by another user after the list was shown.
        ASSERT_TRUE(selectFolder(w, 24));
        w.LoadMsgList(24, 310);
        ASSERT_EQ(currentMsg(w), 310);
        // The list still shows the message while its folder is already gone.
        s_db->exec("DELETE FROM Cartelle WHERE ID = 9900");
        w.mnvcMsgGoToRealMsg->trigger();
        // After the message about the deleted folder everything is as before: node, rows and
        // current message.
        EXPECT_EQ(NodeData(w.treeCartelle->currentItem())->ID, 24);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7, 310}));
        EXPECT_EQ(currentMsg(w), 310);

        // The scan takes the selected e-mails of the list and its folder.
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        ASSERT_TRUE(item(w, "mnvcMsgScanVirus")->isEnabled());
        // Passes the messages that are selected and the folder on show, not all that the folder
        // holds.
        item(w, "popmnListMsgScanVirus")->trigger();
        ASSERT_EQ(scan.opened.size(), 1u);
        EXPECT_EQ(scan.opened[0], (std::vector<std::int32_t>{1}));
        EXPECT_EQ(scan.folders[0], 2);
    });
    s_db->exec("DELETE FROM MsgVirtualFolders WHERE IDMsg = 310; DELETE FROM Messaggi WHERE ID = 310");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Cartella eliminata da un altro utente."});
}

} // namespace

// --- Composing e-mail from the main window -----------------------------------------------------------

namespace {

struct SmsNewDraftDouble : ISmsDraftEditor {
    bool EditSMSDraft(std::int32_t, QWidget*) override { return false; }
    // Returns a finished draft at once, so that storing it and finding it in the list can be
    // tested without a dialog.
    std::optional<TNewSMSDraft> NewSMSDraft(QWidget*) override { return TNewSMSDraft{"Promemoria", "Chiamare", true}; }
};

class MainWindowCompose : public MainWindowStart {
protected:
    void SetUp() override
    {
        // The services are filled in here but registered in each test, whose object then decides
        // how long they hold.
        MainWindowStart::SetUp();
        services.Editor = &editor;
        services.SmsDraftEditor = &drafts;
    }

    EditorDouble editor;
    SmsNewDraftDouble drafts;
    AppServices services;
};

// With one account there is nothing to choose, so the menu item has no submenu and opens the
// editor itself; with several, each is offered.
TEST_F(MainWindowCompose, OneAccountOpensTheEditorAtOnceAndTwoAreOffered)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 1));
        emit w.mnMsg->aboutToShow();
        EXPECT_EQ(w.mnvcMsgNuovoEmail->menu<QMenu*>(), nullptr);
        w.mnvcMsgNuovoEmail->trigger();
        w.btMsgNuovoEmail->trigger();
        ASSERT_EQ(editor.shown.size(), 2u);
        // The menu item and the button must give the same result: a new mail of account 1, to be
        // filed in its outbox, folder 3.
        for (const TMsgEditorRequest& r : editor.shown) {
            EXPECT_FALSE(r.Opened);
            EXPECT_EQ(r.EditKind, 1);
            EXPECT_EQ(r.FolderID, 3);
            EXPECT_EQ(r.Msg.IDAccount, 1);
        }
        // The internal accounts' folder has two: the button offers both under it.
        ASSERT_TRUE(selectFolder(w, 6));
        w.btMsgNuovoEmail->trigger();
        EXPECT_TRUE(w.PopupMenuNuovoMsg->isVisible());
        ASSERT_EQ(w.PopupMenuNuovoMsg->actions().size(), 2);
        // The second entry is account 3; its mail goes into the outbox of the internal accounts,
        // folder 8.
        w.PopupMenuNuovoMsg->actions().at(1)->trigger();
        w.PopupMenuNuovoMsg->close();
        ASSERT_EQ(editor.shown.size(), 3u);
        EXPECT_EQ(editor.shown.back().Msg.IDAccount, 3);
        EXPECT_EQ(editor.shown.back().FolderID, 8);
        // A plain folder has no account to send from.
        ASSERT_TRUE(selectFolder(w, 21));
        w.btMsgNuovoEmail->trigger();
        // The plain folder led to a message, not to an editor.
        EXPECT_EQ(editor.shown.size(), 3u);
    });
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Scegliere una cartella in cui sono presenti degli account di posta elettronica."});
}

TEST_F(MainWindowCompose, RepliesAndForwardsCarryTheMessageAndItsFile)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The folder for files to be forwarded is moved into the test's home, where they can be
        // looked at and vanish with it.
        w.ForwardFolder = home.root() / "inoltri";
        fs::create_directories(w.ForwardFolder);
        ASSERT_TRUE(selectFolder(w, 2));
        w.LoadMsgList(2, 1);
        emit w.mnMsg->aboutToShow();
        // The folder's one account is the message's: the reply items run it themselves.
        ASSERT_EQ(w.mnvcMsgRispondi->menu<QMenu*>(), nullptr);
        // The item carries the number of its account when there is no submenu that could carry it.
        EXPECT_EQ(w.mnvcMsgRispondi->data().toInt(), 1);
        // Account 1 and kind 2: the request names the message to be answered and the outbox of the
        // account.
        w.ReplyOrForwardEMail(1, 2);
        ASSERT_EQ(editor.shown.size(), 1u);
        EXPECT_EQ(editor.shown[0].EditKind, 2);
        EXPECT_EQ(editor.shown[0].MsgID, 1);
        EXPECT_EQ(editor.shown[0].FolderID, 3);
        // Done twice with the same mail, to see what happens when the file name is already taken.
        w.mnvcMsgInoltraEMailAsAttachClick(1);
        w.mnvcMsgInoltraEMailAsAttachClick(1);
        ASSERT_EQ(editor.shown.size(), 3u);
        const TAttachList& lent = editor.shown[2].Msg.AttachList;
        ASSERT_EQ(lent.size(), 1u);
        // The first forward has the plain name, so the second gets "(2)" added; neither file
        // replaces the other.
        EXPECT_EQ(lent[0].FileName, "Offerta ristrutturazione uffici(2).eml");
        // The file was made for this one mail, so it is marked to be removed after use.
        EXPECT_TRUE(lent[0].DeleteAfterUse);
        EXPECT_EQ(editor.shown[2].Msg.MsgSubject, "Offerta ristrutturazione uffici");
        EXPECT_TRUE(fs::exists(w.ForwardFolder / "Offerta ristrutturazione uffici.eml"));
        // An account deleted meanwhile is said so.
        w.ReplyOrForwardEMail(99, 4);
        // No editor for an account that does not exist; a message explains why.
        EXPECT_EQ(editor.shown.size(), 3u);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{
                                     "Account messaggio non ritrovato: probabilmente eliminato da un altro utente."});
}

TEST_F(MainWindowCompose, DraftsGoOnlyWhereTheyCanStay)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // An account folder and an outbox are not places where a draft can stay. Each refusal has
        // its own text, and the editor is not opened.
        ASSERT_TRUE(selectFolder(w, 1));
        w.mnvcMsgNewBozzaEMailClick();
        ASSERT_TRUE(selectFolder(w, 3));
        w.mnvcMsgNewBozzaSMSClick();
        EXPECT_TRUE(editor.shown.empty());
        ASSERT_TRUE(selectFolder(w, 22));
        w.mnvcMsgNewBozzaEMailClick();
        ASSERT_EQ(editor.shown.size(), 1u);
        // Kind 5 is a draft, filed in the folder itself and not in the outbox of an account.
        EXPECT_EQ(editor.shown[0].EditKind, 5);
        EXPECT_EQ(editor.shown[0].FolderID, 22);
        EXPECT_EQ(editor.shown[0].Msg.HtmlBody, "<HTML><BODY><DIV></BODY></HTML>");
        w.mnvcMsgNewBozzaSMSClick();
        int folder = 0;
        int msg = 0;
        // The new SMS draft must be the current message, otherwise its ID could not be known here.
        ASSERT_TRUE(w.GetCurrentMsg(folder, msg));
        EXPECT_EQ(folder, 22);
        // 'U' is the kind of an SMS draft, in contrast to 'S' for a real SMS.
        EXPECT_EQ(s_db->scalar("SELECT MsgTipo FROM Messaggi WHERE ID = " + std::to_string(msg)), "U");
        s_db->exec("DELETE FROM Messaggi WHERE ID = " + std::to_string(msg));
    });
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Selezionare una sottocartella di \"Posta elettronica\".",
                                                           "Selezionare una cartella differente da \"In uscita\"."}));
}

TEST_F(MainWindowCompose, ASentEditorHasTheOutboxSentAndTheListOnItsMessage)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // What an editor reports when it closes: how it ended, what kind of mail it was and the
        // message as it was stored.
        TEditorCloseReport report;
        report.ModalResult = 1;
        report.EditKind = 1;
        report.FolderID = 2;
        report.Msg.ID = 2;
        report.Msg.IDAccount = 1;
        report.Msg.MsgTo = "nuovo.cliente@esempio.example";
        // Still marked as being worked on, so it is not to be sent yet.
        report.Msg.InElaborazione = true;
        TEditorClosedEvent inProgress(report, nullptr);
        // Sent directly, which is why it may be a local object; it has been handled when this
        // returns.
        QCoreApplication::sendEvent(&w, &inProgress);
        report.Msg.InElaborazione = false;
        // A posted event belongs to Qt and is deleted there, so it has to be made with new.
        QCoreApplication::postEvent(&w, new TEditorClosedEvent(report, nullptr));
        ASSERT_TRUE(orv::test::waitUntil([&] { return !sim->requests("SENDFETCH").empty(); }));
        // One request for two reports: the mail still being worked on has sent nothing.
        EXPECT_EQ(sim->requests("SENDFETCH").size(), 1u);
        EXPECT_EQ(sim->requests("SENDFETCH")[0].param(1), 1);
        EXPECT_EQ(sim->requests("SENDFETCH")[0].param(2), 1);
        // The list stands on the message that the editor has reported.
        EXPECT_EQ(currentMsg(w), 2);
        // The recipient of the mail sent has been added to the known addresses.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM EMailSentAddresses WHERE Indirizzo = "
                              "'nuovo.cliente@esempio.example'"),
                  "1");
    });
}

} // namespace

// --- Composing faxes and SMS from the main window -----------------------------------------------------

namespace {

using orv::mainwin::TFaxResendTiming;
using orv::sim::SimScript;

// Folders of their own, so that selecting everything takes only the rows of a test.
constexpr int FaxTestFolder = 9800;
// Matches the literal 9801 in the statements below, which have to be changed together with it.
constexpr int SmsTestFolder = 9801;

class MainWindowFaxSms : public MainWindowStart {
protected:
    void SetUp() override
    {
        MainWindowStart::SetUp();
        // Both folders are plain ones under "Archivio", without accounts; the faxes and SMS in
        // them name their line themselves.
        s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9800, 'Prove fax', 21, ' ', '9'), "
                   "(9801, 'Prove SMS', 21, ' ', '9')");
    }
    void TearDown() override
    {
        // Static hooks that refer to locals of a test; left in place they would be called with
        // those locals gone.
        TFrmMain::RunFaxDialog = nullptr;
        TFrmMain::RunSmsDialog = nullptr;
        // Also takes what the program itself has filed in folder 18; the demo's own messages have
        // IDs up to 12.
        s_db->exec("DELETE FROM Messaggi WHERE IDCartella IN (9800, 9801) OR (IDCartella = 18 AND ID > 12)");
        s_db->exec("DELETE FROM Cartelle WHERE ID IN (9800, 9801)");
        s_db->exec("DELETE FROM IndirizziFax WHERE ID > 1");
        MainWindowStart::TearDown();
    }

    // A fax of fax line `line` in the test folder.
    void insertFax(int id, const char* to, int line, char recvdSent, const std::array<int, 5>& window = {},
                   int cover = 0)
    {
        // `window` stands for the five time columns: the kind first, then the four values. All
        // zero means that the fax goes at once. Document 1 is used for each fax, and `cover` 0
        // means none.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgBCc, DTCreato, DTRxTx, IDAccount, "
                   "IDFax, IDFaxCover, RecvdSent, TipoJobTTS, JobTTS1, JobTTS2, JobTTS3, JobTTS4) VALUES ("
                   + std::to_string(id) + ", 9800, 'F', '0212345678', '" + to + "', 'Prova', NOW(), NOW(), "
                   + std::to_string(line) + ", 1, " + std::to_string(cover) + ", '" + recvdSent + "', "
                   + std::to_string(window[0]) + ", " + std::to_string(window[1]) + ", " + std::to_string(window[2])
                   + ", " + std::to_string(window[3]) + ", " + std::to_string(window[4]) + ")");
    }
    void insertSms(int id, const char* to, char recvdSent)
    {
        // The text of an SMS is stored in the Attachments column, its description in the subject.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgBCc, MsgSubject, Attachments, "
                   "DTCreato, DTRxTx, IDAccount, RecvdSent) VALUES (" + std::to_string(id) + ", 9801, 'S', "
                   "'3351234567', '" + to + "', 'Prova', 'Promemoria', 'Ci vediamo domani', NOW(), NOW(), 1, '"
                   + recvdSent + "')");
    }
    // The texts shown, as passed (Windows-1252, as the literals here are compiled).
    [[nodiscard]] std::vector<AnsiString> shownTexts() const
    {
        // Unlike textsUtf8() these are not converted, so they can be compared with literals of
        // this file.
        std::vector<AnsiString> texts;
        for (const auto& b : boxes.shown())
            texts.push_back(b.text);
        return texts;
    }
    [[nodiscard]] bool exists(int id) const
    {
        // Asked of the database, since the list on show may not have been read again yet.
        return s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = " + std::to_string(id)) == "1";
    }
};

// A fax dialog confirmed with `number` as its one destination and no new cover.
std::function<bool(TFrmDlInviaFileFax&)> confirmFaxTo(const char* number, int* calls = nullptr)
{
    // The returned function takes the place of a user at the dialog. It keeps just the two
    // pointers, so `number` and `calls` must live as long as it is used.
    return [number, calls](TFrmDlInviaFileFax& d) {
        if (calls)
            ++*calls;
        d.Destinatari.assign({{number, "Prova", "", ""}}, orv::fax::TDestListStyle::LabelDashNumber);
        // -1 means that no new cover was chosen, which leaves a resent fax with the one it had.
        d.ChosenCover = -1;
        // A new fax has no document yet, so document 1 of the demo is used; a resent one keeps its
        // own.
        if (d.MainDoc.IDFax <= 0)
            d.MainDoc.IDFax = 1;
        return true;
    };
}

TEST_F(MainWindowFaxSms, OneLineOpensTheDialogAtOnceTwoAreOfferedAndNoFolderWarns)
{
    int dialogs = 0;
    // Looks at the dialog and cancels it, so no fax goes out and opening it can simply be counted.
    TFrmMain::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        ++dialogs;
        EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("Studio Martini S.r.l.")));
        EXPECT_TRUE(d.edRapportoInvioFax->isChecked());
        return false;
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 11));
        emit w.mnMsg->aboutToShow();
        EXPECT_EQ(w.mnvcMsgNuovoFax->menu<QMenu*>(), nullptr);
        ASSERT_TRUE(w.mnvcMsgNuovoFax->isEnabled());
        w.mnvcMsgNuovoFax->trigger();
        w.btMsgNuovoFax->trigger();
        EXPECT_EQ(dialogs, 2);
        // A second line is added while the window is open. The button must notice it at the next
        // click, not just at the start.
        s_db->exec("INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax) VALUES (2, 11, 'Filiale', '0298765')");
        w.btMsgNuovoFax->trigger();
        EXPECT_TRUE(w.PopupMenuNuovoMsg->isVisible());
        ASSERT_EQ(w.PopupMenuNuovoMsg->actions().size(), 2);
        // Nothing is chosen, so the number of dialogs stays at 2.
        w.PopupMenuNuovoMsg->close();
        ASSERT_TRUE(selectFolder(w, 21));
        // A plain folder without lines: fax and SMS each have their own warning.
        w.btMsgNuovoFax->trigger();
        w.btMsgNuovoSMS->trigger();
        EXPECT_EQ(dialogs, 2);
    });
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{
                                     "Scegliere una cartella in cui sono presenti degli account di tipo fax.",
                                     "Scegliere una cartella in cui sono presenti degli account di tipo SMS."}));
}

TEST_F(MainWindowFaxSms, ASecondFaxWhileTheFirstWaitsForTheServerIsRefused)
{
    int dialogs = 0;
    // Counts its calls through `dialogs`, so a second dialog would be noticed.
    const auto confirm = confirmFaxTo("0612345", &dialogs);
    TFrmMain* window = nullptr;
    TFrmMain::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        // The second start comes while the server has not answered the first.
        QTimer::singleShot(100, window, [&] { window->mnvcMsgNuovoFaxClick(1); });
        // Confirms the first fax, which then waits for the server while the timer set above runs.
        return confirm(d);
    };
    SimScript late;
    // The answer comes after 1500 ms and the second start after 100, so it falls well inside the
    // wait.
    late.answer.delayMs = 1500;
    sim->scriptOnce("FAXJOB_NEW", late);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        window = &w;
        ASSERT_TRUE(selectFolder(w, 11));
        EXPECT_TRUE(w.NewFax(1, {}, {}, {}, {}, {}, {}));
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(sim->requests("FAXJOB_NEW").size(), 1u);
        // The mark must be gone at the end, or no further fax could be sent.
        EXPECT_FALSE(orv::fax::TSendingGuard::busy(orv::fax::TSendKind::Fax));
    });
    EXPECT_EQ(shownTexts(), std::vector<AnsiString>{"Prima di proseguire è necessario completare l'operazione "
                                                   "di invio fax ancora in corso."});
}

TEST_F(MainWindowFaxSms, AFailedFaxResentToItsNumberGoesWithItsCoverAndIsDeleted)
{
    // Two failed faxes to the same number, each with cover 2: one will go to its own number again,
    // the other to a different one.
    insertFax(120, "0612345", 1, 'F', {}, 2);
    insertFax(121, "0612345", 1, 'F', {}, 2);
    TFrmMain::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        // The dialog for sending again begins with the number of the fax.
        EXPECT_EQ(d.edFaxNumber->text(), QStringLiteral("0612345"));
        EXPECT_EQ(d.windowTitle().left(11), QStringLiteral("Reinvia fax"));
        return confirmFaxTo("0612345")(d);
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, FaxTestFolder));
        w.LoadMsgList(FaxTestFolder, 120);
        w.mnvcMsgReinviaFaxClick();
        const auto jobs = sim->requests("FAXJOB_NEW");
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].param(1), 1);
        // 2 is the cover of the old fax; it goes along although the dialog has chosen none.
        EXPECT_EQ(jobs[0].param(2), 2);
        EXPECT_EQ(jobs[0].param(5), 1);
        // The fax has now gone to the number it had failed for, so the failed copy is no longer
        // needed.
        EXPECT_FALSE(exists(120));
        // To another number the failed fax stays.
        TFrmMain::RunFaxDialog = confirmFaxTo("0699999");
        w.LoadMsgList(FaxTestFolder, 121);
        w.mnvcMsgReinviaFaxClick();
        EXPECT_EQ(sim->requests("FAXJOB_NEW").size(), 2u);
        // It went to another number, so what failed for the first one is still open.
        EXPECT_TRUE(exists(121));
        // A forward goes from an account of the selected folder: this one has none.
        w.mnvcMsgInoltraFaxClick();
        // A line deleted meanwhile sends nothing.
        s_db->exec("UPDATE Messaggi SET IDAccount = 99 WHERE ID = 121");
        // The line of the fax does not exist any more; the count of requests stays at 2 and the
        // fax is kept.
        w.mnvcMsgReinviaFaxClick();
        EXPECT_EQ(sim->requests("FAXJOB_NEW").size(), 2u);
        EXPECT_TRUE(exists(121));
    });
    EXPECT_EQ(shownTexts(), (std::vector<AnsiString>{
                                "Nessun account di tipo fax rintracciabile: impossibile spedire da questa cartella.",
                                "L'account fax di questo messaggio non risulta più presente: impossibile reinviarlo."}));
}

TEST_F(MainWindowFaxSms, AutomaticResendsSkipMissingLinesAndDamagedWindows)
{
    // Day 740000 is in 2027; 10:00 to 12:00.
    insertFax(122, "0611111", 1, 'S', {2, 36'000'000, 43'200'000, 0, 0});
    // The end lies before the beginning: 43,200,000 ms is 12:00 and 36,000,000 is 10:00. Such a
    // window cannot be used.
    insertFax(123, "0622222", 1, 'S', {2, 43'200'000, 36'000'000, 0, 0});
    insertFax(124, "0633333", 99, 'F');
    // A window with a first day and time but without an end, which is allowed.
    insertFax(126, "0644444", 1, 'F', {1, 740000, 36'000'000, 0, 0});
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx) "
               "VALUES (125, 9800, 'P', 'a@esempio.example', NOW(), NOW())");
    int dialogs = 0;
    // Sending again automatically must not open a dialog; if it did, this would count it and
    // cancel.
    TFrmMain::RunFaxDialog = [&](TFrmDlInviaFileFax&) { return ++dialogs, false; };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, FaxTestFolder));
        w.grListMsg->ToggleSelectAll();
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::BySchedule);
        auto jobs = sim->requests("FAXJOB_NEW");
        // Of the four faxes, 122 and 126 go. 123 has the damaged window, 124 no line, and the
        // e-mail among them is not counted at all.
        ASSERT_EQ(jobs.size(), 2u);
        std::map<int, std::array<int, 5>> windows;
        for (const auto& j : jobs)
            windows[j.param(10) == 2 ? 122 : 126] = {j.param(10), j.param(11), j.param(12), j.param(13), j.param(14)};
        EXPECT_EQ(windows[122], (std::array<int, 5>{2, 36'000'000, 43'200'000, 0, 0}));
        EXPECT_EQ(windows[126], (std::array<int, 5>{1, 740000, 36'000'000, 0, 0}));
        // Once sent again, a failed fax is removed and one that had been sent is kept. The one
        // without a line is still there as well.
        EXPECT_FALSE(exists(126));
        EXPECT_TRUE(exists(122));
        EXPECT_TRUE(exists(124));

        sim->clearRequests();
        w.LoadMsgList(FaxTestFolder, 122);
        w.grListMsg->ToggleSelectAll();
        boxes.answer(MsgBoxAnswer::IDYES);
        // Sent at once, the windows do not matter: of the three faxes left, 123 now goes too and
        // just the one without a line remains.
        w.mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::Now);
        jobs = sim->requests("FAXJOB_NEW");
        ASSERT_EQ(jobs.size(), 2u);
        // Kind 0: no window, although both faxes have one stored.
        for (const auto& j : jobs)
            EXPECT_EQ(j.param(10), 0);
        // Nothing of the kind selected.
        w.LoadMsgList(FaxTestFolder, 125);
        w.mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::NewSchedule);
        // Neither of the two runs nor the last call, which found no fax, has opened a dialog.
        EXPECT_EQ(dialogs, 0);
    });
    EXPECT_EQ(shownTexts(),
              (std::vector<AnsiString>{
                  "Confermare il reinvio dei 4 fax selezionati?",
                  "Uno o più fax non sono stati reinviati poiché il relativo account fax non risulta più presente.",
                  "Pianificazione del fax non valida: fax non reinviato.\r\n",
                  "Confermare il reinvio dei 3 fax selezionati?",
                  "Uno o più fax non sono stati reinviati poiché il relativo account fax non risulta più presente.",
                  "Nessun fax selezionato da reinviare."}));
}

TEST_F(MainWindowFaxSms, SmsRepliesResendsAndDrafts)
{
    // One failed and one sent SMS, to see which of them stays after both have been sent again.
    insertSms(130, "3471112222", 'F');
    insertSms(131, "3473334444", 'S');
    std::vector<std::pair<int, QString>> dialogs;  // mode and number
    // Notes how the dialog was opened and cancels it, so that nothing is sent from here.
    TFrmMain::RunSmsDialog = [&](TFrmDlInviaSMS& d, int mode) {
        dialogs.emplace_back(mode, d.edSMSNumber->text());
        // Mode 2 comes with a draft, whose text must already be in the dialog.
        if (mode == 2) {
            EXPECT_TRUE(d.edTesto->toPlainText().startsWith(QStringLiteral("Lo Studio Martini")));
        }
        return false;
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 17));
        w.LoadMsgList(17, 10);
        w.mnvcMsgRispondiSMSClick();
        ASSERT_TRUE(selectFolder(w, 23));
        w.LoadMsgList(23, 12);
        w.mnvcMsgNewSMSFromBozzaClick(1);
        ASSERT_EQ(dialogs.size(), 2u);
        // Answering an SMS opens the dialog in mode 0 with the number of its sender.
        EXPECT_EQ(dialogs[0], (std::pair<int, QString>{0, QStringLiteral("3334445566")}));
        EXPECT_EQ(dialogs[1].first, 2);

        ASSERT_TRUE(selectFolder(w, SmsTestFolder));
        w.grListMsg->ToggleSelectAll();
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcMsgReinviaSMSAutoClick();
        // Both go out without a dialog, after a single question for the two.
        EXPECT_EQ(sim->requests("SMSJOB_NEW").size(), 2u);
        // As with faxes, the failed one is removed once it has been sent again; the sent one is
        // kept.
        EXPECT_FALSE(exists(130));
        EXPECT_TRUE(exists(131));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Confermare il reinvio dei 2 SMS selezionati?"});
}

TEST_F(MainWindowFaxSms, ACaseFileFaxRequestSendsAndCloses)
{
    // The program's real composer, so the request goes all the way to the server; just the dialog
    // is replaced.
    TMainMsgComposer composer;
    AppServices services;
    services.Composer = &composer;
    ScopedAppServices registered(services);
    std::vector<AnsiString> numbers;
    TFrmMain::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        // The numbers are read from the dialog, where the request must have put them, with the
        // blank already removed.
        for (const auto& dest : d.Destinatari.dests())
            numbers.push_back(dest.Number);
        d.ChosenCover = -1;
        d.MainDoc.IDFax = 1;
        return true;
    };
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    loginAs("Mario Rossi");
    // The program ends by itself once the fax has been handed over; no window has to be closed.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&idpra=12X&tipoaccount=F&account=06 1234&nomecontatto=Rossi"}), 0);
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    EXPECT_EQ(numbers, std::vector<AnsiString>{"061234"});
    const auto jobs = sim->requests("FAXJOB_NEW");
    // A single job for a single number.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].param(5), 1);
}

TEST_F(MainWindowFaxSms, ACaseFileSmsRequestOpensTheRealDialogSendsAndCloses)
{
    TMainMsgComposer composer;
    AppServices services;
    services.Composer = &composer;
    ScopedAppServices registered(services);
    bool shown = false;
    // Uses the real dialog, so the way through its fields and its button is covered too.
    orv::test::whenModal<TFrmDlInviaSMS>([&](TFrmDlInviaSMS& d) {
        shown = true;
        const auto dests = d.Destinations.dests();
        EXPECT_EQ(dests.size(), 1u);
        // Guards against an empty list: the number of destinations was only an EXPECT, so the test
        // goes on after a failure.
        EXPECT_EQ(dests.empty() ? AnsiString() : dests.front().Number, "3471112222");
        EXPECT_EQ(d.edDescrizione->text(), QStringLiteral("Udienza"));
        d.edTesto->setPlainText(QStringLiteral("Udienza rinviata a lunedì"));
        d.btConferma->click();
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    loginAs("Mario Rossi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&idpra=12X&tipoaccount=S&account=347 111 2222&nomecontatto=Rossi"
                          "&subject=Udienza"}),
              0);
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    EXPECT_TRUE(shown);
    const auto jobs = sim->requests("SMSJOB_NEW");
    ASSERT_EQ(jobs.size(), 1u);
    // The job names the stored SMS, which holds the destination, the description and the text.
    const std::string id = std::to_string(jobs[0].param(1));
    // Kind, number and description in one text. The blanks of the number in the request are gone.
    EXPECT_EQ(s_db->scalar("SELECT CONCAT(MsgTipo, '|', MsgTo, '|', MsgSubject) FROM Messaggi WHERE ID = " + id),
              "S|3471112222|Udienza");
    // The text is compared up to the accented letter, since the stored bytes of that letter depend
    // on the character set.
    EXPECT_NE(s_db->scalar("SELECT Attachments FROM Messaggi WHERE ID = " + id).find("Udienza rinviata a luned"),
              std::string::npos);
    s_db->exec("DELETE FROM Messaggi WHERE ID = " + id);
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

TEST_F(MainWindowFaxSms, ANewScheduleChosenInTheRealDialogGoesWithEveryResentFax)
{
    // One failed and one sent fax, for the same reason as before: only the first may vanish
    // afterwards.
    insertFax(140, "0655555", 1, 'F');
    insertFax(141, "0666666", 1, 'S');
    bool shown = false;
    orv::test::whenModal<TFrmDlInviaFileFax>([&](TFrmDlInviaFileFax& d) {
        shown = true;
        // The dialog serves for several faxes at once, says how many in its title and opens on the
        // page for the time.
        EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral(" (2 fax selezionati)"))) << d.windowTitle().toStdString();
        EXPECT_EQ(d.tbpFax->currentWidget(), d.tabJobTTS);
        // Button 2 is the window that holds for each day; its two fields are times without a date.
        d.rgTipoJobTTS->Button(2)->click();
        d.edJobTTS1->setText(QStringLiteral("09:00"));
        d.edJobTTS2->setText(QStringLiteral("11:30"));
        d.btConferma->click();
        // If the dialog refused the times it would stay open and the run would never end, so it is
        // closed after the failure has been recorded.
        if (d.isVisible()) {
            ADD_FAILURE() << "the dialog refused the schedule";
            d.reject();
        }
    });
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, FaxTestFolder));
        w.grListMsg->ToggleSelectAll();
        // The dialog comes once and its time then holds for all the selected faxes.
        w.mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::NewSchedule);
    });
    EXPECT_TRUE(shown);
    const auto jobs = sim->requests("FAXJOB_NEW");
    ASSERT_EQ(jobs.size(), 2u);
    // 9 hours are 32,400,000 ms and 11.5 hours are 41,400,000; both jobs must carry the same
    // window.
    for (const auto& j : jobs)
        EXPECT_EQ((std::array<int, 5>{j.param(10), j.param(11), j.param(12), j.param(13), j.param(14)}),
                  (std::array<int, 5>{2, 32'400'000, 41'400'000, 0, 0}));
    // The failed fax went again to its own number: it goes; the sent one stays.
    EXPECT_FALSE(exists(140));
    EXPECT_TRUE(exists(141));
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

} // namespace

TEST_F(MainWindowList, TheFirstColumnFlipsTheProcessedFlag)
{
    // Dated two days ahead, so that it stands in row 1; its flag is set to begin with.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione) "
               "VALUES (109, 2, 'F', '0612345', NOW(), NOW() + INTERVAL 2 DAY, 'S')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        ASSERT_EQ(w.MsgList()[0].ID, 109);
        const int state = colOf(w, MsgListCol::State);
        // A press in the state column flips the flag and is not the beginning of a drag.
        EXPECT_EQ(pressAndDrag(w, 1, state), std::nullopt);
        // The query turns anything but 'S' into "-", so it does not matter how the cleared flag is
        // stored.
        EXPECT_EQ(s_db->scalar("SELECT IF(InElaborazione = 'S', 'S', '-') FROM Messaggi WHERE ID = 109"), "-");
        // The list's own copy has changed too, and the cell is empty, without the folder being
        // read again by the test.
        EXPECT_FALSE(w.MsgList()[0].Unread);
        EXPECT_EQ(w.grListMsg->Cells(state, 1), QString());
        // The same press again brings the flag and the text in the cell back.
        EXPECT_EQ(pressAndDrag(w, 1, state), std::nullopt);
        EXPECT_EQ(s_db->scalar("SELECT IF(InElaborazione = 'S', 'S', '-') FROM Messaggi WHERE ID = 109"), "S");
        EXPECT_EQ(w.grListMsg->Cells(state, 1), QStringLiteral("Bozza (in elaborazione)"));
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 109");
}

// The search window's closing report: with a message and a folder the tree and the list go there;
// without them a list is reloaded only when the search changed messages.
TEST_F(MainWindowTree, TheSearchWindowsReportPositionsTreeAndList)
{
    // A message in the trash folder 5, where the window does not stand after the login.
    addMail(9321, 5);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The report names the message first and then its folder; false says that the search has
        // changed nothing.
        QCoreApplication::postEvent(&w, new TSearchClosedEvent(9321, 5, false, nullptr));
        int folder = 0;
        int msg = 0;
        EXPECT_TRUE(orv::test::waitUntil([&] {
            // The report is a posted event, and the tree and the list move when it is handled, so
            // the place is asked for until it is right.
            QApplication::processEvents();
            return w.GetCurrentMsg(folder, msg) && folder == 5 && msg == 9321;
        }));
        // A report without a place leaves the list where it is.
        QCoreApplication::postEvent(&w, new TSearchClosedEvent(0, 0, true, nullptr));
        QApplication::processEvents();
        // The list was to be read again because messages had changed, but tree and list have kept
        // their place.
        EXPECT_TRUE(w.GetCurrentMsg(folder, msg));
        EXPECT_EQ(folder, 5);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9321");
}

// The search by virtual folders: "&Vai" shows the message in the virtual folder it was found
// through.
TEST_F(MainWindowTree, GoingToAMessageFoundInAVirtualFolderShowsItThere)
{
    addMail(9322, 2);
    // The virtual folder is new and holds a reference to the message, whose real place is folder
    // 2.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9400, 'Da rivedere', 0, 'V', '9');"
               "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (9322, 9400)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(w.mnvcToolsSearchMsgVirtualFolders->isEnabled());
        bool found = false;
        // The search by virtual folders is a modal window, so all the work in it is done by a
        // callback armed before the trigger.
        orv::test::whenModal<TFrmSearchMsgVirtualFolders>([&](TFrmSearchMsgVirtualFolders& s) {
            EXPECT_TRUE(orv::test::passesWindowCheck(
                s, {.firstFocus = QStringLiteral("edVirtualFolder"), .defaultButton = QStringLiteral("btTrova")}));
            s.edVirtualFolder->setText(QStringLiteral("Da rivedere"));
            s.btTrova->click();
            // One result and a button that can be pressed. If not, the window is left by the other
            // button, so that the run goes on and the failure is reported below.
            found = s.Result().size() == 1 && s.btVai->isEnabled();
            (found ? s.btVai : s.btEsci)->click();
        });
        w.mnvcToolsSearchMsgVirtualFolders->trigger();
        EXPECT_TRUE(found);
        int folder = 0;
        int msg = 0;
        EXPECT_TRUE(orv::test::waitUntil([&] {
            QApplication::processEvents();
            // The message is shown in the virtual folder 9400 and not in folder 2, where it lies.
            return w.GetCurrentMsg(folder, msg) && folder == 9400 && msg == 9322;
        }));
    });
    s_db->exec("DELETE FROM MsgVirtualFolders WHERE IDMsg = 9322; DELETE FROM Cartelle WHERE ID = 9400;"
               " DELETE FROM Messaggi WHERE ID = 9322");
}

// --- The window at its own size and narrower ---------------------------------------------------------

namespace {

// Needs a real screen size to work with, so the expectations are written in relation to the screen
// and to the fonts rather than as fixed pixels.
class MainWindowSize : public MainWindowStart {};

// Restored to its own size, and at 800 pixels, the window shows every column title and folder
// name whole and the splitter beside the tree moves both ways; maximized, "Oggetto" takes the room.
TEST_F(MainWindowSize, AtItsOwnSizeAndAt800PixelsEverythingShowsAndTheSplitterMoves)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // The window manager's maximizing comes after the request.
        ASSERT_TRUE(waitUntil([&] { return w.width() >= w.screen()->availableGeometry().width() - 20; }));
        QApplication::processEvents();
        QHeaderView* titles = w.grListMsg->horizontalHeader();
        const int subject = colOf(w, MsgListCol::Subject);
        const int created = colOf(w, MsgListCol::DTCreato);
        // The width of all the columns but the subject; with the subject's own width it must fill
        // the list exactly, without a gap or a scroll bar.
        int others = 0;
        for (int c = 0; c < w.grListMsg->ColCount(); ++c)
            others += c == subject ? 0 : titles->sectionSize(c);
        EXPECT_EQ(titles->sectionSize(subject), w.grListMsg->viewport()->width() - others);
        // With room beyond the design widths, the others keep theirs and "Oggetto" takes the rest.
        if (titles->sectionSize(subject) > w.grListMsg->ColWidths(subject)) {
            EXPECT_EQ(titles->sectionSize(created),
                      std::max(w.grListMsg->ColWidths(created), titles->sectionSizeHint(created)));
        } else {
            EXPECT_LT(w.screen()->availableGeometry().width(), 1200);   // only a small screen leaves none
        }

        w.showNormal();
        ASSERT_TRUE(waitUntil([&] { return !w.isMaximized(); }));
        // First the size that the window has by itself, then 800 pixels; the height is 600 both
        // times.
        for (const int width : {w.width(), 800}) {
            w.resize(width, 600);
            ASSERT_TRUE(waitUntil([&] { return w.width() == width; })) << w.width();
            QApplication::processEvents();
            EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true})) << width;
            // The sizes are those at rest. The splitter is moved 60 pixels each way from here and
            // put back at the end.
            const QList<int> sizes = w.pnMain->sizes();
            EXPECT_GE(sizes.value(0), 200) << width;
            w.pnMain->setSizes({sizes.value(0) + 60, sizes.value(1) - 60});
            // The tree has taken all 60 pixels, so neither side has reached a limit that would
            // stop the splitter.
            EXPECT_EQ(w.pnMain->sizes().value(0), sizes.value(0) + 60) << width;
            w.pnMain->setSizes({sizes.value(0) - 60, sizes.value(1) + 60});
            EXPECT_EQ(w.pnMain->sizes().value(0), sizes.value(0) - 60) << width;
            w.pnMain->setSizes(sizes);
        }
        // The window goes back to being maximized before it closes, so it ends in the state in
        // which it began.
        w.showMaximized();
        ASSERT_TRUE(waitUntil([&] { return w.isMaximized(); }));
    });
}

// Panel sizes stored on a larger screen (or at half the scale) leave the preview its header
// fields and the list its rows on this one.
TEST_F(MainWindowSize, StoredPanelSizesAreFittedToTheScreen)
{
    // The user's settings file does not exist before the first run, and neither does its folder.
    fs::create_directories(userSettings().parent_path());
    // The user's file is made from the installation's, with two sizes added that no ordinary
    // screen can hold. The program reads them at the start and has to cut them down.
    orv::test::writeFile(userSettings(), orv::test::readFile(home.etc() / "Orvanto.ini") +
                                             "FormMain_pnUpHeight=5000\r\nFormMain_pnTreeWidth=5000\r\n");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The window manager's maximizing comes after the request.
        ASSERT_TRUE(waitUntil([&] { return w.width() >= w.screen()->availableGeometry().width() - 20; }));
        QApplication::processEvents();
        // The height of a line of text is the measure, so the limits below hold for any font and
        // scale.
        const int line = w.fontMetrics().lineSpacing();
        for (QLineEdit* field : {w.edHeaderFrom, w.edHeaderTo, w.edHeaderSubject}) {
            EXPECT_GE(field->height(), field->sizeHint().height()) << field->objectName().toStdString();
            // The lower edge of the field, counted from the top of the preview, must lie within
            // the preview: the field is in sight and not cut off.
            EXPECT_LE(field->mapTo(w.pnDown, QPoint(0, field->height())).y(), w.pnDown->height());
        }
        // At least two lines for the list and the width of ten for its side of the splitter,
        // although the stored sizes would leave neither.
        EXPECT_GE(w.grListMsg->height(), 2 * line);
        EXPECT_GE(w.pnMain->sizes().value(1), 10 * line);
    });
}

// Each tool button shows a picture, with its caption as its hint.
TEST_F(MainWindowSize, ToolButtonsShowPictures)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        int buttons = 0;
        for (QAction* a : w.ToolBar1->actions()) {
            // Separators are actions too, but have neither a picture nor a hint.
            if (a->isSeparator())
                continue;
            ++buttons;
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
            EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        }
        // A lower limit and not an exact number, so that a new button needs no change here, while
        // an empty bar would still be noticed.
        EXPECT_GE(buttons, 12);
        EXPECT_EQ(w.ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);
    });
}

} // namespace
