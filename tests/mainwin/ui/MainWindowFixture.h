#pragma once

// What the main window's tests share: the doubles of the later subsystems' windows, the start on
// the demo office (MainWindowStart) and the helpers that drive its folder tree and message list.
// The fixtures whose suites span files stand outside the anonymous namespace, so that every file
// names the same class.

#include "FormMain.h"
#include "FormMainCompose.h"
#include "FormMainFaxSms.h"
#include "FormMainSendReceive.h"
#include "FormMainTools.h"
#include "FormMainMsgCommands.h"
#include "FormMainTreePanel.h"
#include "FormMainViews.h"

#include "EditorServices.h"
#include "EditorView.h"
#include "FormDHTMLEd.h"
#include "StoredMsgOpen.h"
#include "TemplateEditor.h"

#include "BXDialogs.h"
#include "ErrorLog.h"
#include "EventWait.h"
#include "EventLoopChecks.h"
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
#include "IAccountsWindow.h"
#include "IBookPicker.h"
#include "ICaseFileLink.h"
#include "IContactEditor.h"
#include "IFaxPrintQueue.h"
#include "IFaxViewer.h"
#include "IFolderRulesWindow.h"
#include "IImportWindows.h"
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
#include "BXLibFolders.h"
#include "CaseText.h"
#include "LumaqLib.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "FormDlAbout.h"
#include "FormDlLogin.h"
#include "FormDlScegliStampanteSpoolerLow.h"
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
#include "SendDialogsService.h"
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
using orv::mainwin::TFaxResendTiming;
using orv::sim::SimScript;
using orv::test::fetchEnd;
using orv::test::fetchProgress;
using orv::test::pushSendReceiveRun;
using orv::test::sendEnd;
using orv::test::sendProgress;
using orv::test::waitUntil;

// --- Doubles of the later subsystems' windows ----------------------------------------------------

struct EditorDouble : IMsgEditor {
    std::vector<TMsgEditorRequest> shown;
    TEditorCloseReport ShowModal(const TMsgEditorRequest& request, QWidget*) override
    {
        shown.push_back(request);
        TEditorCloseReport report;
        report.Outcome = TEditorOutcome::Ok;
        return report;
    }
    void OpenModeless(const TMsgEditorRequest& request, QWidget*) override { shown.push_back(request); }
};

struct OpenerDouble : IStoredMsgOpener {
    std::vector<std::int32_t> opened;
    void OpenStoredMsg(std::int32_t msgID, std::int32_t, char, QWidget*) override { opened.push_back(msgID); }
};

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
        return {false, true};
    }
};

struct OptionsDouble : IOptionsDialog {
    int shown = 0;
    bool ShowOptionsDialog(QWidget*) override
    {
        ++shown;
        return false;
    }
};

// Runs `act` every 10 ms until it returns true (EventLoopChecks.h): after the tests' patience
// without, the test fails and every window that shows is closed, so that the program's run ends.
// The returned timer may be deleted to stop waiting for a window that is not to come. Like the
// user's keys and clicks, `act` waits while the program waits with input held (a page that loads).
inline QPointer<QTimer> whenReady(std::function<bool()> act, std::string what = "the awaited window")
{
    return orv::test::whenWindow([act] { return !orv::events::inputHeld() && act(); }, std::move(what),
                                 orv::test::WhenLate::AllWindows);
}

// Logs in as `user` through the login dialog once it shows; with no user, cancels it.
inline QPointer<QTimer> loginAs(const char* user, bool* seen = nullptr)
{
    return whenReady([user, seen] {
        auto* dialog = qobject_cast<TFrmDlLogin*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        if (seen)
            *seen = true;
        if (!user) {
            dialog->btAnnulla->click();
            return true;
        }
        const int index = dialog->edUtente->findText(orv::text::fromWin1252(user));
        EXPECT_GE(index, 0) << user;
        dialog->edUtente->setCurrentIndex(index);
        // The account login of the composing modes: the first account when none is preselected.
        if (auto* account = dialog->findChild<QComboBox*>(QStringLiteral("edAccount")))
            if (account->currentIndex() < 0 && account->count() > 0)
                account->setCurrentIndex(0);
        dialog->btConferma->click();
        return true;
    }, "the login dialog");
}

inline TFrmMain* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TFrmMain*>(w))
            return m;
    return nullptr;
}

// Once the normal window is up (File enabled), runs `check` on it; a check that fails closes it.
inline void whenNormalWindow(std::function<void(TFrmMain&)> check)
{
    whenReady(
        [check] {
            TFrmMain* w = mainWindow();
            if (!w || !w->mnvcFileEsci->isEnabled() || QApplication::activeModalWidget())
                return false;
            // Whatever fails in the check, the window closes and the program's run returns.
            orv::test::checkClosing(*w, [&] { check(*w); });
            return true;
        },
        "the normal main window");
}

inline QStringList topLevelTexts(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0).trimmed();
    return out;
}

inline QTreeWidgetItem* topLevel(QTreeWidget* tree, const QString& text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).trimmed() == text)
            return tree->topLevelItem(i);
    return nullptr;
}

// The window check of the main window: accelerators unique in the menu bar and within each menu,
// no literal "&" shown, focus on the folder tree, then the message list.
inline void checkKeyboard(TFrmMain& w)
{
    const auto accel = [](const QString& text) -> QChar {
        const int at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    std::set<QChar> bar;
    for (QAction* menuAction : w.menuBar()->actions()) {
        const QChar key = accel(menuAction->text());
        EXPECT_FALSE(key.isNull()) << menuAction->text().toStdString();
        EXPECT_TRUE(bar.insert(key).second) << "menu bar: " << menuAction->text().toStdString();
        std::map<QChar, QString> items;
        for (QAction* item : menuAction->menu()->actions()) {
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
    const QFontMetrics metrics = w.List->grListMsg->horizontalHeader()->fontMetrics();
    for (int col = 0; col < w.List->grListMsg->ColCount(); ++col)
        EXPECT_GE(w.List->grListMsg->ColWidths(col), metrics.horizontalAdvance(w.List->grListMsg->Cells(col, 0)))
            << w.List->grListMsg->Cells(col, 0).toStdString();
    EXPECT_EQ(w.focusWidget(), w.Tree->treeCartelle);
    QWidget* next = w.Tree->treeCartelle->nextInFocusChain();
    while (next && next != w.Tree->treeCartelle && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, w.List->grListMsg);
}

// --- The start on a demo office --------------------------------------------------------------------

} // namespace

class MainWindowStart : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
        // The preview renders nothing here; the WebEngine control has tests of its own.
        TMainPreviewPane::MakeHtmlControl = [](QWidget* parent) { return new orv::test::FakeHtmlEditControl(parent); };
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        orv::sim::SimDatabase simDb;
        simDb.account = orv::test::testAccount(s_db->settings());
        simDb.host = s_db->settings().host;
        simDb.name = s_db->name();
        sim = std::make_unique<orv::sim::OrvSrvSim>(simDb);
        orv::test::writeMachineAccount(home, s_db->settings());
        writeSettings(s_db->settings().host, sim->port());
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
        s_db->exec("UPDATE Sistema SET VersioneDBServer = '1.8.3', VersioneDBClient = '1.8.3'");
    }

    // The installation's Orvanto.ini (what scripts/run.sh writes).
    void writeSettings(const std::string& host, int port)
    {
        std::string text = "[ParametriGenerali]\r\n";
        if (!host.empty())
            text += "ServerAddr=" + host + "\r\n";
        text += "OrvantoSocketPort=" + std::to_string(port) + "\r\nOrvantoNomeDB=" + s_db->name() + "\r\n";
        orv::test::writeFile(home.etc() / "Orvanto.ini", text);
    }

    [[nodiscard]] fs::path userSettings() const { return home.configHome() / "Brennix Software" / "Orvanto" / "Orvanto.ini"; }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    std::unique_ptr<orv::sim::OrvSrvSim> sim;
};

namespace {

// --- The message list -------------------------------------------------------------------------------

struct FaxViewerDouble : IFaxViewer {
    struct Shown {
        std::int32_t ID;
        double zoom;
        int page;
    };
    std::vector<Shown> shown;
    void ShowFaxViewer(const TBFSMsg& msg, double zoom, int page, QWidget*) override
    {
        shown.push_back({msg.ID, zoom, page});
    }
    std::vector<std::int32_t> shownModal;
    void ShowFaxViewerModal(const TBFSMsg& msg) override { shownModal.push_back(msg.ID); }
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
        edited.push_back(msgID);
        return true;
    }
    std::optional<TNewSMSDraft> NewSMSDraft(QWidget*) override { return std::nullopt; }
};

// The node of folder `id` in `tree`, filling the levels above it as a user expanding them would.
inline QTreeWidgetItem* folderNode(QTreeWidget* tree, int id)
{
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
inline bool selectFolder(TFrmMain& w, int id)
{
    if (QTreeWidgetItem* found = folderNode(w.Tree->treeCartelle, id)) {
        w.Tree->treeCartelle->setCurrentItem(found);
        return true;
    }
    ADD_FAILURE() << "no node shows folder " << id;
    return false;
}

inline std::vector<int> listedIDs(const TFrmMain& w)
{
    std::vector<int> ids;
    for (const TArIDMsgEle& e : w.List->MsgList())
        ids.push_back(e.ID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

inline int currentMsg(TFrmMain& w)
{
    int folder = 0;
    int msg = 0;
    return w.List->GetCurrentMsg(folder, msg) ? msg : -1;
}

inline QAction* item(TFrmMain& w, const char* name)
{
    auto* a = w.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

// Connects a stand-in handler to every command that nothing carries out yet, as its later part
// will, so that the list's rules alone decide the states.
inline void handleEveryCommand(TFrmMain& w)
{
    for (TCommandAction* a : w.findChildren<TCommandAction*>()) {
        // A window its handler needs counts as provided too.
        a->SetAvailable({});
        if (!a->HasHandler())
            QObject::connect(a, &QAction::triggered, &w, [] {});
    }
}

inline int colOf(const TFrmMain& w, int id)
{
    for (int pos = 0; pos < w.List->grListMsg->ColCount(); ++pos)
        if (w.List->grListMsg->GetColID(pos) == id)
            return pos;
    return -1;
}

// The middle of the cell at grid row `row` (from 1) and column position `col`, in the viewport.
inline QPoint cellPoint(const TFrmMain& w, int row, int col)
{
    const QRect r = w.List->grListMsg->visualRect(w.List->grListMsg->model()->index(row - 1, col));
    return r.center();
}

// Presses at the cell and moves the mouse past the drag distance; the data of the drag that
// started, if one did. A drag that runs is ended by releasing the button.
inline std::optional<QByteArray> pressAndDrag(TFrmMain& w, int row, int col, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* viewport = w.List->grListMsg->viewport();
    const QPoint from = cellPoint(w, row, col);
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 10, 0);
    std::optional<QByteArray> data;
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
    for (QDrag* d : w.findChildren<QDrag*>())
        d->setObjectName({});
    if (release)
        delete release.data();
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    return data;
}

// Runs the normal window logged in as `user` and runs `check` on it, then closes it.
inline void onNormalWindow(const char* user, std::function<void(TFrmMain&)> check)
{
    loginAs(user);
    bool checked = false;
    whenNormalWindow([&](TFrmMain& w) {
        checked = true;
        check(w);
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(checked);
}

} // namespace

class MainWindowList : public MainWindowStart {};

namespace {

// A fax of three document pages and one cover page, each TIFF joined from the demo's faxes.
inline void addThreePageFax(orv::test::TestDatabase& db, TMySQLClient* conn)
{
    using namespace orv::fax;
    const AnsiString two = LookupBytes(conn, "SELECT FaxTIFF FROM Fax WHERE ID = 1", "FaxTIFF");
    const AnsiString one = LookupBytes(conn, "SELECT FaxTIFF FROM Fax WHERE ID = 2", "FaxTIFF");
    TBXTiffImg a, b;
    int pagesA = 0, pagesB = 0;
    ASSERT_TRUE(LoadTiffImg(two, pagesA, a));
    ASSERT_TRUE(LoadTiffImg(one, pagesB, b));
    ASSERT_EQ(pagesA + pagesB, 3);
    TBXTiffImg joined;
    int pages = 0;
    ASSERT_TRUE(JoinTiffImages(joined, pages, {{&a, pagesA}, {&b, pagesB}}));
    db.exec("INSERT INTO Fax (ID, FaxTIFF, RotateTIFFInfo) VALUES (10, '" + EscapeSqlText(joined.bytes()) + "', '')");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgSubject, DTCreato, DTRxTx, "
            "ReadOnly, IDAccount, IDFax, IDFaxCover, JobStatus, RecvdSent) VALUES (200, 14, 'F', '0212345678', "
            "'0224811599', 'Offerta', '2026-12-14 10:00:00', '2026-12-14 10:00:00', 'S', 1, 10, 2, ' ', 'S')");
}

// How often message `id` is in the list.
inline long listedCount(const TFrmMain& w, int id)
{
    const std::vector<int> ids = listedIDs(w);
    return std::count(ids.begin(), ids.end(), id);
}

// The three-page fax with its cover page (message 200) for one test, gone again afterwards with
// the turns stored meanwhile.
struct ThreePageFaxGuard {
    explicit ThreePageFaxGuard(orv::test::TestDatabase& db) : db(db)
    {
        const auto conn = orv::test::connectClient(db);
        addThreePageFax(db, conn.get());
    }
    ~ThreePageFaxGuard()
    {
        db.exec("DELETE FROM Messaggi WHERE ID = 200");
        db.exec("DELETE FROM Fax WHERE ID = 10");
        db.exec("UPDATE Fax SET RotateTIFFInfo = '' WHERE ID = 2");
    }
    orv::test::TestDatabase& db;
};

inline std::unique_ptr<TBXPrintDialog> confirmedPrintDialog(int* asked)
{
    auto dialog = std::make_unique<orv::test::ScriptedPrintDialog>();
    dialog->answer = [asked](orv::test::ScriptedPrintDialog&) {
        ++*asked;
        return true;
    };
    return dialog;
}

} // namespace

class MainWindowDelete : public MainWindowStart {
protected:
    void TearDown() override
    {
        s_db->exec("DELETE FROM Messaggi WHERE ID >= 9000; DELETE FROM MsgVirtualFolders WHERE IDMsg >= 9000;"
                   "DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 8 AND IDAccount = 2;"
                   "DELETE FROM MsgVirtualFolders WHERE IDCartella = 24;"
                   "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 24), (7, 24)");
        MainWindowStart::TearDown();
    }

    // An e-mail of account `account` in folder `folder`.
    static void addMail(int id, int folder, int account = 1)
    {
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
                   "IDAccount, InElaborazione, RecvdSent) VALUES (" + std::to_string(id) + ", " +
                   std::to_string(folder) + ", 'P', 'cliente@esempio.it', 'Da eliminare', '2026-12-13', '2026-12-13', "
                   "'S', " + std::to_string(account) + ", ' ', 'R')");
    }

    // Offsets 16 to 31 of each "MSGDELETE" the stand-in received.
    [[nodiscard]] std::vector<std::array<int, 4>> deletions() const
    {
        std::vector<std::array<int, 4>> out;
        for (const orv::sim::SimRequest& r : sim->requests("MSGDELETE"))
            out.push_back({r.param(1), r.param(2), r.param(3), r.param(4)});
        return out;
    }

    [[nodiscard]] static std::string folderOf(int id)
    {
        return s_db->scalar("SELECT IDCartella FROM Messaggi WHERE ID = " + std::to_string(id));
    }
};

class MainWindowTree : public MainWindowDelete {};

