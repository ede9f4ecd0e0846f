// The preview on its real HTML page: a key pressed and a close asked for while the page loads.

#include "MainWindowFixture.h"

#include "AppExceptionHandler.h"
#include "HtmlEditCommands.h"
#include "HtmlEditControl.h"
#include "MailText.h"
#include "SqlLiterals.h"
#include "WebEngineHtmlEditControl.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <utility>
#include <vector>

// A namespace of its own: the test files of this program are compiled together.
namespace preview_load {

// Logs in as the administrator, then runs `check` on the normal window once it is up; a check
// that fails closes it.
void onNormalWindow(std::function<void(TFrmMain&)> check)
{
    loginAs("Amministratore");
    bool checked = false;
    whenNormalWindow([&checked, check](TFrmMain& w) {
        checked = true;
        check(w);
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(checked);
}

// Two HTML mails in the inbox (folder 2), each with a word of its own.
class MainWindowPreviewLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
        for (const auto& [id, word] : {std::pair{401, "Primavera"}, std::pair{402, "Autunno"}})
            addHtmlMail(id, 2, word, std::string("<html><body><p>") + word + "</p></body></html>");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    // A received HTML mail `id` (401 to 409, dated 2030-01-01 to 09) in folder `folder`, its source
    // in MsgBlob id + 100.
    static void addHtmlMail(int id, int folder, const std::string& subject, const std::string& html)
    {
        const std::string blob = std::to_string(id + 100);
        const std::string day = "'2030-01-0" + std::to_string(id - 400) + "'";
        const std::string text = orv::test::mail({"From: news@esempio.example", "Subject: " + subject,
                                                  "Content-Type: text/html; charset=\"utf-8\"", "", html});
        s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (" + blob + ", '" + EscapeSqlText(text) + "')");
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, "
                   "ReadOnly, IDAccount, RecvdSent) VALUES (" + std::to_string(id) + ", " + std::to_string(folder) +
                   ", 'P', 'news@esempio.example', '" + EscapeSqlText(subject) + "', " + day + ", " + day + ", " +
                   blob + ", 'S', 1, 'R')");
    }

    void SetUp() override
    {
        m_previous = TMainPreviewPane::MakeHtmlControl;
        TMainPreviewPane::MakeHtmlControl = nullptr;  // the real page
        orv::sim::SimDatabase simDb;
        simDb.account = orv::test::testAccount(s_db->settings());
        simDb.host = s_db->settings().host;
        simDb.name = s_db->name();
        sim = std::make_unique<orv::sim::OrvSrvSim>(simDb);
        orv::test::writeMachineAccount(home, s_db->settings());
        orv::test::writeFile(home.etc() / "Orvanto.ini",
                             "[ParametriGenerali]\r\nServerAddr=" + s_db->settings().host +
                                 "\r\nOrvantoSocketPort=" + std::to_string(sim->port()) +
                                 "\r\nOrvantoNomeDB=" + s_db->name() + "\r\n");
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = false;
        CurrUserHasPermRows = false;
        FatalErrorShown = false;
        orv::app::setApplicationTitle("Orvanto");
    }
    void TearDown() override
    {
        TMainPreviewPane::MakeHtmlControl = m_previous;
        FatalErrorShown = false;
    }

    static QString previewText(TFrmMain& w) { return w.Preview->DHTMLEdit1->bodyText().trimmed(); }
    static orv::htmledit::WebEngineHtmlEditControl& page(TFrmMain& w)
    {
        return dynamic_cast<orv::htmledit::WebEngineHtmlEditControl&>(*w.Preview->DHTMLEdit1);
    }
    // The preview's page neither loads nor is waited for.
    static bool settled(TFrmMain& w) { return !page(w).isLoading() && !page(w).isBusy(); }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    std::unique_ptr<orv::sim::OrvSrvSim> sim;
    std::function<orv::htmledit::HtmlEditControl*(QWidget*)> m_previous;
};

TEST_F(MainWindowPreviewLoad, TheWindowClosedDuringALoadClosesQuietly)
{
    onNormalWindow([&](TFrmMain& w) {
        w.List->LoadMsgList(2, 401);
        EXPECT_EQ(previewText(w), QStringLiteral("Primavera"));
        // The close is asked for while the next message's page loads.
        QMetaObject::invokeMethod(&w, [&w] { w.close(); }, Qt::QueuedConnection);
        w.List->LoadMsgList(2, 402);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// A Down key that reaches the list while the preview's page loads moves on to the next row once
// that load is over: the page answers in its own time, no box shows, and list and preview end on
// the same message.
TEST_F(MainWindowPreviewLoad, ADownKeyDuringALoadMovesOnOnceTheLoadIsOver)
{
    onNormalWindow([&](TFrmMain& w) {
        TBXVLStringGrid* grid = w.List->grListMsg;
        w.List->LoadMsgList(2, 402);
        ASSERT_EQ(previewText(w), QStringLiteral("Autunno"));
        const int first = grid->Row();
        ASSERT_EQ(w.List->MsgList()[static_cast<std::size_t>(first)].ID, 401) << "401 follows 402";
        grid->setFocus();
        // The key comes while the page of the same message loads again.
        QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        w.List->LoadMsgList(2, 402);
        EXPECT_TRUE(orv::test::waitUntil([&] {
            return grid->Row() == first + 1 && previewText(w) == QStringLiteral("Primavera") &&
                   !w.Preview->DHTMLEdit1->isBusy();
        })) << grid->Row() << " " << previewText(w).toStdString();
        EXPECT_EQ(w.Preview->edHeaderSubject->text(), QStringLiteral("Primavera"));
        w.close();
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// The program leaving from elsewhere than the window's close (the end of the session, say) while
// a command of the preview waits for the page that loads (printing reads the body from it): the
// wait ends, nothing more of the command is done and no box says that the page did not answer.
TEST_F(MainWindowPreviewLoad, TheProgramLeavingDuringALoadSaysNothing)
{
    loginAs("Amministratore");
    bool waited = false;
    bool previewEnded = false;
    whenNormalWindow([&](TFrmMain& w) {
        w.List->LoadMsgList(2, 401);
        ASSERT_EQ(previewText(w), QStringLiteral("Primavera"));
        // From the event loop, as a key or a click starts it (whose handler the program guards).
        QMetaObject::invokeMethod(&w, orv::ui::guarded([&w, &previewEnded] {
            w.List->LoadMsgList(2, 402);
            (void)w.Preview->DHTMLEdit1->bodyHtml();
            previewEnded = true;
        }), Qt::QueuedConnection);
        QMetaObject::invokeMethod(qApp, [&w, &waited] {
            waited = w.Preview->DHTMLEdit1->isBusy();
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(waited) << "the program left while the page loaded";
    EXPECT_FALSE(previewEnded);
    EXPECT_FALSE(FatalErrorShown);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// A right-click on the preview while the next message's page loads, and the menu request of the
// page as it comes: the menu of that very request comes once the load is over (it asks the new page
// what is under the mouse), at its point, and the load ends complete, never held up until its
// time-out by the menu's questions. `ask` asks for the menu at a point of the page while it loads
// and gives the point of the control that the request names.
void menuDuringALoad(const std::function<QPoint(TFrmMain&, QPoint)>& ask, MessageBoxRecorder& boxes)
{
    onNormalWindow([&](TFrmMain& w) {
        auto& control = dynamic_cast<orv::htmledit::WebEngineHtmlEditControl&>(*w.Preview->DHTMLEdit1);
        QMenu* menu = w.Preview->PopupMenuDHTMLEd;
        // The menu requests the control made, with whether the page was loading then, and for each
        // menu shown whether it was.
        std::vector<std::pair<QPoint, bool>> requests;
        std::vector<bool> menus;
        QObject::connect(&control, &orv::htmledit::HtmlEditControl::contextMenuRequested, &w,
                         [&](QPoint at) { requests.emplace_back(at, control.isLoading()); });
        QObject::connect(menu, &QMenu::aboutToShow, &w, [&] { menus.push_back(control.isLoading()); });
        const auto settled = [&] { return !control.isLoading() && !control.isBusy(); };
        w.List->LoadMsgList(2, 401);
        ASSERT_TRUE(orv::test::waitUntil([&] { return settled() && control.inputWidget(); }));
        QSignalSpy finished(&control, &orv::htmledit::HtmlEditControl::loadFinished);
        w.List->LoadMsgList(2, 402);
        ASSERT_TRUE(control.isLoading());
        const QPoint named = ask(w, QPoint(5, 5));
        ASSERT_TRUE(orv::test::waitUntil([&] { return finished.count() > 0 && settled() && menu->isVisible(); },
                                         2 * orv::test::patience()))
            << finished.count() << " loads ended, " << requests.size() << " requests, menu shown "
            << menu->isVisible();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(finished.at(0).at(0).toBool()) << "the load ended by its time-out";
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().first, named);
        EXPECT_FALSE(requests.front().second) << "the menu was asked for while the page loaded";
        EXPECT_EQ(menus, std::vector<bool>{false});
        menu->close();
        EXPECT_EQ(w.Preview->DHTMLEdit1->bodyText().trimmed(), QStringLiteral("Autunno"));
        w.close();
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPreviewLoad, TheMenuOfARightClickDuringALoadComesAndTheLoadEnds)
{
    menuDuringALoad(
        [](TFrmMain& w, QPoint point) {
            QWidget* input = page(w).inputWidget();
            const QPointF at(point);
            QMouseEvent press(QEvent::MouseButtonPress, at, input->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, input->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(input, &press);
            QCoreApplication::sendEvent(input, &release);
            return page(w).mapFromGlobal(input->mapToGlobal(point));
        },
        boxes);
}

TEST_F(MainWindowPreviewLoad, TheMenuAskedForByThePageDuringALoadComesAndTheLoadEnds)
{
    menuDuringALoad(
        [](TFrmMain& w, QPoint at) {
            emit page(w).view()->customContextMenuRequested(at);
            return page(w).view()->mapTo(&page(w), at);
        },
        boxes);
}

// A received mail whose body nests DIVs 20,000 deep, as anyone can send one (ten times deeper, its
// page is too slow to answer any question in time; loading it would take minutes here, so the
// control's time-out is cut instead). A right-click on its preview, "Copia url", "Copia" and
// "Seleziona tutto" ask the page nothing and wait for nothing: the menu comes, the commands reach
// the page, the program goes on without a word.
TEST_F(MainWindowPreviewLoad, TheMenuOfADeeplyNestedMailAsksThePageNothing)
{
    constexpr int depth = 20000;
    std::string body = "<html><body style=\"margin:0\"><a href=\"https://esempio.example/offerta\" "
                       "style=\"display:block;height:40px\">Offerta</a>";
    for (int i = 0; i < depth; ++i)
        body += "<div>";
    body += "Profondo";
    for (int i = 0; i < depth; ++i)
        body += "</div>";
    body += "</body></html>";
    // In an archive folder of its own: the other cases list the inbox.
    addHtmlMail(403, 22, "Profondo", body);
    // The body may take long to load on a slow machine; the questions never get that long.
    TMainPreviewPane::MakeHtmlControl = [](QWidget* parent) {
        auto* control = new orv::htmledit::WebEngineHtmlEditControl(parent);
        control->setLoadTimeout(2 * orv::test::patience());
        control->setScriptTimeout(orv::test::patience());
        return control;
    };
    onNormalWindow([&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 22));
        w.List->LoadMsgList(22, 403);
        ASSERT_EQ(w.Preview->CurrentMsg().ID, 403);
        ASSERT_TRUE(orv::test::waitUntil([&] { return settled(w) && page(w).inputWidget(); },
                                         3 * orv::test::patience()));
        // The page has done with laying the body out: it answers.
        EXPECT_TRUE(previewText(w).endsWith(QStringLiteral("Profondo")));
        // From here on any question to the page runs out of time.
        page(w).setScriptTimeout(std::chrono::milliseconds(1));
        QMenu* menu = w.Preview->PopupMenuDHTMLEd;
        QWidget* input = page(w).inputWidget();
        const auto rightClick = [input](QPointF at) {
            QCoreApplication::postEvent(input, new QMouseEvent(QEvent::MouseButtonPress, at, input->mapToGlobal(at),
                                                               Qt::RightButton, Qt::RightButton, Qt::NoModifier));
            QCoreApplication::postEvent(input, new QMouseEvent(QEvent::MouseButtonRelease, at, input->mapToGlobal(at),
                                                               Qt::RightButton, Qt::NoButton, Qt::NoModifier));
        };

        // On the link: the menu offers its address.
        rightClick(QPointF(10, 10));
        ASSERT_TRUE(orv::test::waitUntil([&] { return menu->isVisible() || FatalErrorShown; }));
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_TRUE(w.Preview->popmnDHTMLEdCopyURL->isEnabled());
        EXPECT_EQ(w.Preview->PreviewUrl(), QStringLiteral("https://esempio.example/offerta"));
        menu->close();
        w.Preview->popmnDHTMLEdCopyURL->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://esempio.example/offerta"));

        // Below it, on the nested text: no address; "Seleziona tutto" reaches the page, and the menu
        // of a right-click on the selected text then has "Copia", which takes the whole text.
        const QPointF onText(10, 48);
        rightClick(onText);
        ASSERT_TRUE(orv::test::waitUntil([&] { return menu->isVisible() || FatalErrorShown; }));
        EXPECT_FALSE(w.Preview->popmnDHTMLEdCopyURL->isEnabled());
        menu->close();
        w.Preview->popmnDHTMLEdSelectAll->trigger();
        EXPECT_FALSE(FatalErrorShown);
        ASSERT_TRUE(orv::test::waitUntil([&] {
            return page(w).queryStatus(orv::htmledit::cmdCopy) == orv::htmledit::statusEnabled;
        }, 2 * orv::test::patience())) << "the page did not select its text";
        rightClick(onText);
        ASSERT_TRUE(orv::test::waitUntil([&] { return menu->isVisible() || FatalErrorShown; }));
        ASSERT_TRUE(w.Preview->popmnDHTMLEdCopy->isEnabled());
        menu->close();
        w.Preview->popmnDHTMLEdCopy->trigger();
        EXPECT_TRUE(orv::test::waitUntil(
            [&] { return QApplication::clipboard()->text().contains(QStringLiteral("Profondo")); },
            2 * orv::test::patience()));
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_TRUE(w.isVisible());
        w.close();
    });
    EXPECT_FALSE(FatalErrorShown);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// "Copia url" copies a link as the page holds it, with what a sender's mailer left undone repaired:
// a relative link stays as written (the page would make it a path into its own temporary file), a
// quoted-printable "=3D" left in the HTML is undone, an "&amp;" written as "&amp;amp;" stays the
// "&amp;" the page holds, a right-click on a picture offers the link around it, and letters of any
// script are copied as they are.
TEST_F(MainWindowPreviewLoad, CopiaUrlCopiesTheLinkAsTheMailWroteIt)
{
    const std::string body = QStringLiteral(
        "<html><body style=\"margin:0\">"
        "<a style=\"display:block;height:16px\" href=\"listino/prezzi.html\">Listino</a>"
        "<a style=\"display:block;height:16px\" href=\"https://esempio.example/?a=1&amp;amp;b=2\">Offerta</a>"
        "<a href=3D\"https://esempio.example/promo?c=3D3\"><img style=\"display:block\" width=30 height=16 src=\"\"></a>"
        "<a style=\"display:block;height:16px\" href=\"https://пример.example/日本?q=日本&amp;amp;d=3D4\">Esteri</a>"
        "<p style=\"margin:0;height:16px\">Fine</p></body></html>").toUtf8().toStdString();
    addHtmlMail(404, 22, "Collegamenti", body);
    onNormalWindow([&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 22));
        w.List->LoadMsgList(22, 404);
        ASSERT_EQ(w.Preview->CurrentMsg().ID, 404);
        ASSERT_TRUE(orv::test::waitUntil([&] { return settled(w) && page(w).inputWidget(); }));
        ASSERT_GT(page(w).inputWidget()->height(), 80);
        QMenu* menu = w.Preview->PopupMenuDHTMLEd;
        const struct {
            QPoint at;
            QString url;   // empty: "Copia url" stays disabled
        } clicks[] = {{QPoint(10, 8), QStringLiteral("listino/prezzi.html")},
                      {QPoint(10, 24), QStringLiteral("https://esempio.example/?a=1&amp;b=2")},
                      {QPoint(15, 40), QStringLiteral("https://esempio.example/promo?c=3")},
                      {QPoint(10, 56), QStringLiteral("https://пример.example/日本?q=日本&amp;d=4")},
                      {QPoint(10, 72), QString()}};
        for (const auto& click : clicks) {
            QTest::mouseClick(page(w).inputWidget(), Qt::RightButton, {}, click.at);
            ASSERT_TRUE(orv::test::waitUntil([&] { return menu->isVisible(); })) << click.at.y();
            EXPECT_EQ(w.Preview->popmnDHTMLEdCopyURL->isEnabled(), !click.url.isEmpty()) << click.at.y();
            menu->close();
            if (click.url.isEmpty())
                continue;
            QApplication::clipboard()->clear();
            w.Preview->popmnDHTMLEdCopyURL->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), click.url) << click.at.y();
        }
        w.close();
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 404");
    s_db->exec("DELETE FROM MsgBlob WHERE ID = 504");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// What the window is told while the preview's page loads: the close of an e-mail editor (which
// lists the draft it saved), the close of a fax viewer that turned a page of the message shown,
// a push of the server that the list changed. None of them reloads the list inside a wait for the
// page; the preview ends on the message of the list's current row, and tree, list, status bar and
// preview show what they show when that message is chosen calmly.
struct NoticeCase {
    const char* name;
    std::function<void(TFrmMain&, orv::sim::OrvSrvSim&)> tell;
    int shownAfter;  // the message current at the end
    friend void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }
};

class PreviewLoadNotices : public MainWindowPreviewLoad, public ::testing::WithParamInterface<NoticeCase> {
protected:
    // Lists the inbox on 402, then on 401, and tells the case's notice while 401's page loads:
    // as it starts loading, or just before a command of the preview that then waits for that page
    // (printing reads the body from it). Then checks where everything ended.
    void run(bool fromCommand)
    {
        const NoticeCase& c = GetParam();
        onNormalWindow([&](TFrmMain& w) {
            ASSERT_TRUE(selectFolder(w, 2));
            w.List->LoadMsgList(2, 402);
            ASSERT_TRUE(orv::test::waitUntil([&] { return settled(w); }));
            const auto shown = [&] {
                const TDataNode* node = NodeData(w.Tree->treeCartelle->currentItem());
                int folder = 0;
                int msg = 0;
                if (!w.List->GetCurrentMsg(folder, msg))
                    msg = -1;
                return std::tuple{node ? node->ID : -1, msg, w.Preview->CurrentMsg().ID,
                                  w.Preview->edHeaderSubject->text(), previewText(w), w.StatusText->text()};
            };

            // Each reload of the list: whether the preview's page loaded or was waited for then,
            // and whether the command had ended.
            struct Reload {
                bool loading;
                bool waiting;
                bool commandOver;
            };
            std::vector<Reload> reloads;
            bool commandOver = !fromCommand;
            bool commandWaited = false;
            const auto watch = QObject::connect(w.List->grListMsg->model(), &QAbstractItemModel::modelReset, &w, [&] {
                reloads.push_back({page(w).isLoading(), page(w).isBusy(), commandOver});
            });
            QObject::connect(&page(w), &orv::htmledit::HtmlEditControl::idle, &w, [&] { commandWaited = true; });
            if (fromCommand) {
                // The command right after the list started the next page; the notice comes while
                // it waits.
                w.List->LoadMsgList(2, 401);
                ASSERT_TRUE(page(w).isLoading());
                c.tell(w, *sim);
                orv::ui::runGuarded([&] {
                    (void)w.Preview->DHTMLEdit1->bodyHtml();
                    return true;
                });
                commandOver = true;
            } else {
                // Told as soon as the next page starts loading.
                QObject::connect(page(w).view()->page(), &QWebEnginePage::loadStarted, &w,
                                 [&] { c.tell(w, *sim); }, Qt::SingleShotConnection);
                w.List->LoadMsgList(2, 401);
            }
            ASSERT_TRUE(orv::test::waitUntil([&] { return reloads.size() >= 2 && commandOver && settled(w); }))
                << reloads.size();
            QObject::disconnect(watch);
            if (fromCommand)
                EXPECT_TRUE(commandWaited) << "the command did not wait for the page";
            else
                EXPECT_TRUE(reloads[1].loading) << "the notice came after the page had loaded";
            // The first reload is the list's own, on 401.
            for (std::size_t i = 0; i < reloads.size(); ++i) {
                EXPECT_FALSE(reloads[i].waiting) << "reload " << i << " ran inside a wait for the page";
                EXPECT_TRUE(i == 0 || reloads[i].commandOver) << "reload " << i << " ran inside the command";
            }
            const auto after = shown();
            EXPECT_EQ(std::get<1>(after), c.shownAfter);
            EXPECT_EQ(std::get<2>(after), c.shownAfter);
            const QString word = c.shownAfter == 401 ? QStringLiteral("Primavera") : QStringLiteral("Autunno");
            EXPECT_EQ(std::get<3>(after), word);
            EXPECT_EQ(std::get<4>(after), word);

            // What the same message shows when chosen calmly.
            w.List->LoadMsgList(2, c.shownAfter);
            ASSERT_TRUE(orv::test::waitUntil([&] { return settled(w); }));
            EXPECT_EQ(after, shown());
            w.close();
        });
        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    }
};

TEST_P(PreviewLoadNotices, ReloadTheListOutsideThePagesWaitAndEndOnTheCurrentRow)
{
    run(false);
}

// The same told while a command of the preview waits for the page: it is kept until the command
// is over.
TEST_P(PreviewLoadNotices, ToldWhileACommandWaitsForThePageRunAfterTheCommand)
{
    run(true);
}

INSTANTIATE_TEST_SUITE_P(
    Notices, PreviewLoadNotices,
    ::testing::Values(
        NoticeCase{"EditorClosed",
                   [](TFrmMain& w, orv::sim::OrvSrvSim&) {
                       // A draft saved in the inbox and the editor cancelled: the list goes to it.
                       TEditorCloseReport report;
                       report.ModalResult = 2;
                       report.EditKind = 5;
                       report.Saved = true;
                       report.FolderID = 2;
                       report.Msg.ID = 402;
                       QCoreApplication::postEvent(&w, new TEditorClosedEvent(report, nullptr));
                   },
                   402},
        NoticeCase{"FaxViewerClosed",
                   [](TFrmMain& w, orv::sim::OrvSrvSim&) {
                       QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(401, true, nullptr));
                   },
                   401},
        NoticeCase{"ServerPush", [](TFrmMain&, orv::sim::OrvSrvSim& sim) { sim.push({"REFRESH", 0, 3, ""}); }, 401}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

} // namespace preview_load
