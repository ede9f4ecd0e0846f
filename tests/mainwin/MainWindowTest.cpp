/*
 * Runs the program from start to exit through RunOrvanto, against a demo database and a simulated
 * server, and checks its windows, message boxes, exit code and settings files. RunOrvanto returns
 * only when the program ends, so a test first arms timers that act from inside its event loop,
 * then calls it and looks at what was left behind. Windows of other subsystems are replaced by
 * doubles that record their requests and are registered through ScopedAppServices. The database is
 * shared by the whole suite, so a test that changes rows has to clear them again, while the home
 * folder, the simulator and the box recorder are new for each test.
 */
#include "FormMain.h"

#include "AppInfo.h"
#include "AppServices.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "FormDlLogin.h"
#include "FormFaxCovers.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MailClient.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "OrvSrvSim.h"
#include "OrvantoMain.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"
#include "WindowDriving.h"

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
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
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
    // Modal and modeless openings land in the same list, so a test sees that the editor was asked
    // for but not in which way.
    std::vector<TMsgEditorRequest> shown;
    TEditorOutcome ShowModal(const TMsgEditorRequest& request, QWidget*) override
    {
        shown.push_back(request);
        // Answers at once, as if the user had confirmed, so no window holds up the run.
        return TEditorOutcome::Ok;
    }
    void OpenModeless(const TMsgEditorRequest& request, QWidget*) override { shown.push_back(request); }
};

struct OpenerDouble : IStoredMsgOpener {
    // Only the message's number is kept; the other arguments are not checked by these tests.
    std::vector<std::int32_t> opened;
    void OpenStoredMsg(std::int32_t msgID, std::int32_t, char, QWidget*) override { opened.push_back(msgID); }
};

// Keeps fax and SMS requests apart and reports success at once, so a test can check what the
// command line was turned into.
struct ComposerDouble : IMsgComposer {
    std::vector<TNewFaxRequest> faxes;
    std::vector<TNewSmsRequest> sms;
    bool NewFax(const TNewFaxRequest& request, QWidget*) override
    {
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
        // This answer ends the asking: the test with two starts expects asked to stay at 1 and
        // GetNoCheckMailClient to be true afterwards.
        return {false, true};
    }
};

struct OptionsDouble : IOptionsDialog {
    int shown = 0;
    bool ShowOptionsDialog(QWidget*) override
    {
        ++shown;
        // False is the dialog cancelled. The start without a usable server then closes instead of
        // trying again, which is why those tests expect shown to be 1.
        return false;
    }
};

// Runs `act` every 10 ms until it returns true; after 20 s without, the test fails. The returned
// timer may be deleted to stop waiting for a window that is not to come.
QPointer<QTimer> whenReady(std::function<bool()> act)
{
    // The timer has no parent and deletes itself when done. The QPointer handed back turns null at
    // that moment, so a caller can delete through it at any time.
    auto* timer = new QTimer;
    // Shared because the lambda outlives this function, and a std::function or slot may copy what
    // it captures.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        // Measured before act runs, so time spent inside act, which may open dialogs of its own,
        // does not count as lateness. An act that succeeds only after the limit still fails the
        // test.
        const bool late = started->elapsed() > 20000;
        if (act() || late) {
            if (late)
                ADD_FAILURE() << "the awaited window did not come";
            timer->stop();
            // Deferred because this code runs inside the timer's own signal; deleting it here
            // would destroy the lambda while it executes.
            timer->deleteLater();
        }
    });
    timer->start(10);
    return timer;
}

// Logs in as `user` through the login dialog once it shows; with no user, cancels it.
QPointer<QTimer> loginAs(const char* user, bool* seen = nullptr)
{
    // Both pointers are kept until the dialog shows, so the name must be a literal or live as
    // long, and seen must outlive the wait.
    return whenReady([user, seen] {
        // Another modal window, or a login not yet visible, only means waiting for the next tick.
        auto* dialog = qobject_cast<TFrmDlLogin*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        // Set before the choice is made, so a test can tell that the dialog came, whether it is
        // then confirmed or cancelled.
        if (seen)
            *seen = true;
        if (!user) {
            dialog->btAnnulla->click();
            return true;
        }
        // The name is given in Windows-1252 and converted for the lookup. An unknown user gives
        // -1; the check is not fatal because ASSERT cannot be used in a lambda that returns a
        // bool.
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

// Looked up afresh on each tick, since the window is created inside RunOrvanto; null means it is
// not there yet.
TFrmMain* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TFrmMain*>(w))
            return m;
    return nullptr;
}

// Once the normal window is up (File enabled), runs `check` on it.
void whenNormalWindow(std::function<void(TFrmMain&)> check)
{
    // The modal check keeps the test from acting while the login or another dialog still covers
    // the window. The timer is not handed back, so this wait cannot be called off: use it only
    // where the window must come.
    whenReady([check] {
        TFrmMain* w = mainWindow();
        if (!w || !w->mnvcFileEsci->isEnabled() || QApplication::activeModalWidget())
            return false;
        // Runs inside the program's event loop. The check has to close the window as its last
        // step, or RunOrvanto does not return.
        check(*w);
        return true;
    });
}

QStringList topLevelTexts(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0).trimmed();
    return out;
}

// Null is a meaningful answer: a test uses it to show that a user does not get a folder at all.
QTreeWidgetItem* topLevel(QTreeWidget* tree, const QString& text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).trimmed() == text)
            return tree->topLevelItem(i);
    return nullptr;
}

// The window check of the main window: accelerators unique in the menu bar and within each menu,
// no literal "&" shown, focus on the folder tree, then the message list.
void checkKeyboard(TFrmMain& w)
{
    // Gives the letter after the first ampersand in lower case, so "&File" and "&fax" clash on f.
    // A text without one, or with it at the very end, gives a null character.
    const auto accel = [](const QString& text) -> QChar {
        const int at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    std::set<QChar> bar;
    for (QAction* menuAction : w.menuBar()->actions()) {
        const QChar key = accel(menuAction->text());
        // Menu bar entries must have an accelerator, while the items inside a menu may go without;
        // only those that have one are compared.
        EXPECT_FALSE(key.isNull()) << menuAction->text().toStdString();
        EXPECT_TRUE(bar.insert(key).second) << "menu bar: " << menuAction->text().toStdString();
        std::set<QChar> items;
        for (QAction* item : menuAction->menu()->actions()) {
            // A hidden item cannot be reached by key, so it may share its letter with a visible
            // one.
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QChar k = accel(item->text());
            if (!k.isNull()) {
                EXPECT_TRUE(items.insert(k).second) << "menu item: " << item->text().toStdString();
            }
            EXPECT_FALSE(item->text().contains(QStringLiteral("&&")));
        }
    }
    const QFontMetrics metrics = w.grListMsg->horizontalHeader()->fontMetrics();
    // Row 0 holds the captions: no column may start narrower than its own title.
    for (int col = 0; col < w.grListMsg->ColCount(); ++col)
        EXPECT_GE(w.grListMsg->ColWidths(col), metrics.horizontalAdvance(w.grListMsg->Cells(col, 0)))
            << w.grListMsg->Cells(col, 0).toStdString();
    // Asks the window for its focus child, which is known even when the desktop has not made the
    // window active.
    EXPECT_EQ(w.focusWidget(), w.treeCartelle);
    QWidget* next = w.treeCartelle->nextInFocusChain();
    // Walks as the Tab key would, past hidden widgets and those that do not take Tab. The focus
    // chain is a ring, so coming back to the tree ends the loop when nothing else qualifies.
    while (next && next != w.treeCartelle && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, w.grListMsg);
}

// --- The start on a demo office --------------------------------------------------------------------

class MainWindowStart : public ::testing::Test {
protected:
    // The schema and demo data are loaded once for the suite; the rows a test changes are
    // therefore seen by the tests after it.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        orv::sim::SimDatabase simDb;
        simDb.account = orv::test::testAccount(s_db->settings());
        simDb.host = s_db->settings().host;
        simDb.name = s_db->name();
        // Must come before writeSettings, because the port is known only once the simulator
        // exists.
        sim = std::make_unique<orv::sim::OrvSrvSim>(simDb);
        orv::test::writeMachineAccount(home, s_db->settings());
        writeSettings(s_db->settings().host, sim->port());
        // These globals outlive a run, as all tests share one process. Without the reset, the user
        // of the previous test would still count as logged in.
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
        // Done here rather than in the version test, so that the expected version is back even
        // when that test fails halfway.
        s_db->exec("UPDATE Sistema SET VersioneDBServer = '1.8.3', VersioneDBClient = '1.8.3'");
    }

    // The installation's Orvanto.ini (what scripts/run.sh writes).
    void writeSettings(const std::string& host, int port)
    {
        std::string text = "[ParametriGenerali]\r\n";
        // An empty host leaves the whole line out, which is how the tests produce an installation
        // without a server address.
        if (!host.empty())
            text += "ServerAddr=" + host + "\r\n";
        text += "OrvantoSocketPort=" + std::to_string(port) + "\r\nOrvantoNomeDB=" + s_db->name() + "\r\n";
        orv::test::writeFile(home.etc() / "Orvanto.ini", text);
    }

    // The user's own settings, apart from the installation's file written above. Whether it exists
    // after a run tells if that run saved anything.
    [[nodiscard]] fs::path userSettings() const { return home.configHome() / "Brennix Software" / "Orvanto" / "Orvanto.ini"; }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    std::unique_ptr<orv::sim::OrvSrvSim> sim;
};

TEST_F(MainWindowStart, AsAdministratorShowsTheOfficeAndExitWritesTheSettings)
{
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    loginAs("Amministratore");
    // The checks run in a timer, so they would be skipped without a word if the window never came;
    // the flag proves that they ran.
    bool checked = false;
    whenNormalWindow([&](TFrmMain& w) {
        checked = true;
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Amministratore"))) << w.windowTitle().toStdString();
        // The comparison includes the order, not just the presence, of the folders.
        EXPECT_EQ(topLevelTexts(w.treeCartelle),
                  (QStringList{QStringLiteral("Archivio"), QStringLiteral("Fax"),
                               QStringLiteral("Posta elettronica"), QStringLiteral("Posta interna"),
                               QStringLiteral("SMS"), QStringLiteral("Da evadere")}));
        EXPECT_EQ(w.grListMsg->GetCellID(3, 0), QStringLiteral("Ricezione/Invio"));
        EXPECT_EQ(w.grListMsg->GetCellID(4, 0), QStringLiteral("Da"));
        EXPECT_EQ(w.grListMsg->GetCellID(5, 0), QStringLiteral("A"));
        EXPECT_EQ(w.grListMsg->GetCellID(6, 0), QStringLiteral("Oggetto"));
        EXPECT_EQ(w.grListMsg->GetCellID(7, 0), QStringLiteral("Creazione"));
        for (QAction* a : {w.mnvcFileLogin, w.mnvcFileUtenti, w.mnvcFileTerminali, w.mnvcFileEsci,
                           w.mnvcToolsOVKill, w.mnvcToolsOptions, w.mnvcToolsCovers})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        bool coversShown = false;
        // Armed before the trigger, because the trigger returns only after the covers window has
        // been closed.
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
        checkKeyboard(w);
        w.mnvcFileEsci->trigger();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    // The program must have given up its standing connection to the server by the time it returns.
    EXPECT_EQ(sim->persistentClients(), 0);
    ASSERT_TRUE(fs::exists(userSettings()));
    const std::string ini = orv::test::readFile(userSettings());
    EXPECT_NE(ini.find("OrvantoNomeDB=" + s_db->name()), std::string::npos) << ini;
    EXPECT_NE(ini.find("grListMsgCols="), std::string::npos) << ini;
    EXPECT_NE(ini.find("IDCurrUser=0\r\nNomeCurrUser=Amministratore"), std::string::npos) << ini;
    // The spooler finds the same database: port and name differ from the defaults here.
    const std::string spooler = orv::test::readFile(home.etc() / "OVSpooler.ini");
    EXPECT_NE(spooler.find("ServerHost=" + s_db->settings().host), std::string::npos) << spooler;
    EXPECT_NE(spooler.find("OrvantoSocketPort=" + std::to_string(sim->port())), std::string::npos) << spooler;
    EXPECT_NE(spooler.find("OrvantoNomeDB=" + s_db->name()), std::string::npos) << spooler;
}

TEST_F(MainWindowStart, ARestrictedUserSeesHerFoldersAndMayNotOpenTheUsers)
{
    loginAs("Giulia Bianchi");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Giulia Bianchi")));
        QTreeWidgetItem* archive = topLevel(w.treeCartelle, QStringLiteral("Archivio"));
        ASSERT_NE(archive, nullptr);
        w.treeCartelle->expandItem(archive);
        EXPECT_EQ(archive->childCount(), 0);   // Fornitori and Clienti are not hers
        EXPECT_EQ(topLevel(w.treeCartelle, QStringLiteral("Da evadere")), nullptr);
        EXPECT_FALSE(w.mnvcToolsOVKill->isEnabled());
        // The item stays enabled for a user without the right; the refusal comes when it is used,
        // as the box below shows.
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
    // User 2 is Giulia Bianchi. The flag is set for her alone, so the case field must appear only
    // after the change of user.
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 2");
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsOVKill->isEnabled());
        // Asks whether the field itself is hidden within the window, whatever the state of the
        // window on screen.
        EXPECT_FALSE(w.edHeaderLumaqPra->isVisibleTo(&w));
        // The new login is modal too, so it is armed first; once the trigger returns, the second
        // user is already in effect.
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Giulia Bianchi")));
        EXPECT_FALSE(w.mnvcToolsOVKill->isEnabled());
        EXPECT_TRUE(w.edHeaderLumaqPra->isVisibleTo(&w));
        EXPECT_TRUE(w.lbHeaderLumaqPra->isVisibleTo(&w));
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    // The settings saved on exit name the last user, not the one who started the program.
    EXPECT_NE(orv::test::readFile(userSettings()).find("NomeCurrUser=Giulia Bianchi"), std::string::npos);
}

TEST_F(MainWindowStart, TheMailClientQuestionIsAskedUntilTheUserSaysNoMore)
{
    MailClientDouble question;
    AppServices services;
    services.MailClientQuestion = &question;
    ScopedAppServices registered(services);
    // Both starts use the same home folder, so the second finds the answer remembered from the
    // first.
    for (int run = 0; run < 2; ++run) {
        loginAs("Mario Rossi");
        whenNormalWindow([](TFrmMain& w) { w.close(); });
        EXPECT_EQ(RunOrvanto({}), 0);
    }
    EXPECT_EQ(question.asked, 1);
    EXPECT_TRUE(GetNoCheckMailClient());
}

TEST_F(MainWindowStart, AnAdministratorSeesTheRestOfTheArchive)
{
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        QTreeWidgetItem* archive = topLevel(w.treeCartelle, QStringLiteral("Archivio"));
        ASSERT_NE(archive, nullptr);
        w.treeCartelle->expandItem(archive);
        // The same folder that opens empty for Giulia Bianchi.
        EXPECT_EQ(archive->childCount(), 2);
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
}

TEST_F(MainWindowStart, NoServerAddressWithoutOptionsCloses)
{
    // Replaces the file SetUp wrote. With no options dialog registered there is no way to enter an
    // address, so the start can only warn and end.
    writeSettings("", sim->port());
    EXPECT_EQ(RunOrvanto({}), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(),
              "Nessun indirizzo TCP/IP del server trovato: è necessario digitarlo per poter proseguire.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Warning);
    // The address is checked before anything is sent to the server.
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST_F(MainWindowStart, NoServerAddressWithTheOptionsCancelledCloses)
{
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    writeSettings("", sim->port());
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_EQ(options.shown, 1);
    // Cancelling the options does not bring the warning up a second time.
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(MainWindowStart, ARefusedServerShowsItsErrorAndCloses)
{
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    // Listening and closing again yields a port of this computer where nobody answers, so the
    // connection is refused at once. The number has to be read before the close, which resets it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    writeSettings(s_db->settings().host, port);
    EXPECT_EQ(RunOrvanto({}), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(options.shown, 1);   // offered once, cancelled
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST_F(MainWindowStart, AnotherDatabaseVersionEndsTheProgram)
{
    s_db->exec("UPDATE Sistema SET VersioneDBServer = '1.8.2'");
    // The one start here that ends with 1. No login is armed, since the versions are compared
    // before a user is asked for.
    EXPECT_EQ(RunOrvanto({}), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Versione del database lato server (1.8.2) differente da quella prevista (1.8.3): "
                                "impossibile continuare.");
    EXPECT_TRUE(orv::test::readFile(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt").find("1.8.2") !=
                std::string::npos);
}

TEST_F(MainWindowStart, ACancelledLoginCloses)
{
    bool seen = false;
    loginAs(nullptr, &seen);
    EXPECT_EQ(RunOrvanto({}), 0);
    // Tells a cancelled login from a start that ended before asking; both would return 0 with no
    // user.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(CurrUserID.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowStart, AModeWithoutItsWindowSaysSoAndConnectsNothing)
{
    // No editor is registered, so the mode is refused before the server is contacted or a login
    // shown.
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
    // Watches for a login that must not come: if one did, it would be cancelled and recorded
    // instead of blocking the run.
    QPointer<QTimer> watch = loginAs(nullptr, &loginSeen);
    EXPECT_EQ(RunOrvanto({"/eml:" + eml.string()}), 0);
    // Otherwise the watch would keep running and report a missing window in some later test. If
    // the timer is already gone the pointer is null, and deleting null does nothing.
    delete watch.data();
    EXPECT_FALSE(loginSeen);
    ASSERT_EQ(editor.shown.size(), 1u);
    const TMsgEditorRequest& r = editor.shown[0];
    EXPECT_TRUE(r.Opened);
    EXPECT_EQ(r.Msg.MsgSubject, "Preventivo");
    EXPECT_NE(r.Msg.MsgFrom.find("anna@studio.it"), std::string::npos);
    EXPECT_EQ(r.Msg.MsgTo, "mario@studio.it");
    EXPECT_TRUE(r.Msg.ReadOnly);
    EXPECT_FALSE(r.Msg.DTRxTx.empty());
    EXPECT_FALSE(fs::exists(userSettings()));
}

TEST_F(MainWindowStart, AMissingEmlFileIsReported)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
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
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    // Two messages that differ in their folder: Giulia Bianchi may read folder 21 but not 22.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, LumaqIDLQ) VALUES"
               " (9001, 22, 'P', 'ABCDEFGH0000000001'), (9002, 21, 'P', 'ABCDEFGH0000000002')");
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000001"}), 0);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Non si dispone del diritto di lettura sulla cartella del messaggio richiesto."});

    // The recorder adds up across runs of one test, so it is emptied before the next. Each run
    // asks for a login again.
    boxes.clear();
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000002"}), 0);
    EXPECT_EQ(opener.opened, std::vector<std::int32_t>{9002});

    boxes.clear();
    loginAs("Giulia Bianchi");
    // The quotes must count as part of the identifier. No message carries such a one, so the
    // answer is "not found" and not some other message.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCD' OR ''='"}), 0);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Impossibile trovare il messaggio richiesto."});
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
    // The address and body are percent-encoded: %40 must arrive as @, and %0D%0A as a line break.
    EXPECT_EQ(RunOrvanto({"/mailurl:mailto:anna%40cliente.example?subject=Preventivo&body=uno%0D%0Adue"}), 0);
    ASSERT_EQ(editor.shown.size(), 1u);
    const TMsgEditorRequest& r = editor.shown[0];
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.EditKind, 1);
    EXPECT_EQ(r.Msg.MsgTo, "anna@cliente.example");
    EXPECT_EQ(r.Msg.MsgSubject, "Preventivo");
    EXPECT_EQ(r.Msg.TextBody, "uno\r\ndue");
    EXPECT_FALSE(r.Msg.MsgFrom.empty());
    // Fatal because the number is used in the queries below.
    ASSERT_GT(r.Msg.IDAccount, 0);
    // The expected folder is worked out from the data: the account's own folder first, then the
    // folder of type O directly beneath it.
    const std::string accountFolder =
        s_db->scalar("SELECT IDCartella FROM IndirizziEMail WHERE ID = " + std::to_string(r.Msg.IDAccount));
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
    // Of the two numbers only the one before the semicolon is used, with its blank removed: "06
    // 1234;02 5678" gives 061234. The case "12X" loses its letter and arrives as 12.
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
    // An SMS has no subject, so the given one becomes its text. With no destinatario in the
    // request the recipient stays empty.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&tipoaccount=S&account=333 1234567&subject=A domani"}), 0);
    ASSERT_EQ(composer.sms.size(), 1u);
    EXPECT_EQ(composer.sms[0].Text, "A domani");
    EXPECT_EQ(composer.sms[0].Destinations.at(0).Number, "3331234567");
    EXPECT_EQ(composer.sms[0].Destinations.at(0).Recipient, "");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");

    loginAs("Mario Rossi");
    // With the flag cleared the same kind of request is refused after the login, and the composer
    // still holds only the earlier message.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&tipoaccount=S&account=333"}), 0);
    EXPECT_EQ(composer.sms.size(), 1u);
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"L'utente selezionato non ha attivato la connessione con Lumaq."});
}

} // namespace
