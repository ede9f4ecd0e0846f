// The preview on its real HTML page: a key pressed and a close asked for while the page loads.

#include "MainWindowFixture.h"

#include "AppExceptionHandler.h"
#include "HtmlEditControl.h"
#include "MailText.h"
#include "SqlLiterals.h"

#include <QKeyEvent>

// A namespace of its own: the test files of this program are compiled together.
namespace preview_load {

// Logs in as the administrator, then runs `check` on the normal window once it is up.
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
        for (const auto& [id, word] : {std::pair{401, "Primavera"}, std::pair{402, "Autunno"}}) {
            const std::string blob = std::to_string(id + 100);
            const std::string text = orv::test::mail({
                "From: news@esempio.example",
                std::string("Subject: ") + word,
                "Content-Type: text/html; charset=\"utf-8\"",
                "",
                std::string("<html><body><p>") + word + "</p></body></html>",
            });
            s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (" + blob + ", '" + EscapeSqlText(text) + "')");
            s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, "
                       "IDMsgBlob, ReadOnly, IDAccount, RecvdSent) VALUES (" + std::to_string(id) +
                       ", 2, 'P', 'news@esempio.example', '" + word + "', '2030-01-0" + std::to_string(id - 400) +
                       "', '2030-01-0" + std::to_string(id - 400) + "', " + blob + ", 'S', 1, 'R')");
        }
    }
    static void TearDownTestSuite() { s_db.reset(); }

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
// the preview's page loads: the wait ends, nothing more of the preview is done and no box says
// that the page did not answer.
TEST_F(MainWindowPreviewLoad, TheProgramLeavingDuringALoadSaysNothing)
{
    loginAs("Amministratore");
    bool waited = false;
    bool previewEnded = false;
    whenNormalWindow([&](TFrmMain& w) {
        w.List->LoadMsgList(2, 401);
        ASSERT_EQ(previewText(w), QStringLiteral("Primavera"));
        // From the event loop, as a key or a push starts it (whose handler the program guards).
        QMetaObject::invokeMethod(&w, orv::ui::guarded([&w, &previewEnded] {
            w.List->LoadMsgList(2, 402);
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

} // namespace preview_load
