#include "MainWindowFixture.h"

#include "HeldRows.h"

#include <QScrollBar>

// The message list never reads from its painting, and a long folder scrolled while another
// workstation holds the messages is told once and leaves a window that answers.

namespace {

constexpr int heldListFolder = 22;   // "Fornitori"

// `count` messages in "Fornitori", numbered from 1000, the newest the highest; gone again with the
// guard.
struct LongFolder {
    LongFolder(orv::test::TestDatabase& db, int count) : db(db)
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, InElaborazione)"
                " SELECT seq, 22, 'P', CONCAT('fornitore', seq, '@example.it'), CONCAT('Offerta ', seq),"
                " TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE, TIMESTAMP('2026-01-01') + INTERVAL seq MINUTE,"
                " IF(seq % 4 = 0, 'S', ' ') FROM seq_1000_to_" + std::to_string(999 + count));
    }
    ~LongFolder() { db.exec("DELETE FROM Messaggi WHERE IDCartella = 22"); }
    orv::test::TestDatabase& db;
};

// The messages table held as a table-locked step of another workstation holds it, until the test
// lets it go.
ORV_TERMINAL_ROUTINE(HoldTheMessagesOfALongFolder)
{
    orv::test::holdTablesUntilReleased(terminal, "LOCK TABLES Messaggi WRITE");
}

// The rows the list shows, top to bottom.
std::pair<int, int> rowsOnScreen(const TFrmMain& w)
{
    const TBXVLStringGrid* grid = w.List->grListMsg;
    return {grid->TopRow(), std::min(grid->TopRow() + grid->VisibleRowCount() - 1, grid->RecordCount())};
}

// Lets the event loop run what was queued up to now.
void passTheEventLoop(TFrmMain& w)
{
    bool passed = false;
    QTimer::singleShot(0, &w, [&] { passed = true; });
    ASSERT_TRUE(orv::test::waitUntil([&] { return passed; }));
}

} // namespace

class MainWindowListHeld : public MainWindowStart {};

// Rows on screen whose attributes have not come yet are painted empty, with no statement, and come
// after the paint in one page read.
TEST_F(MainWindowListHeld, APaintReadsNothingAndTheRowsItFoundUnloadedComeInOnePage)
{
    const LongFolder folder(*s_db, 300);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, heldListFolder));
        ASSERT_TRUE(waitUntil([&] { return !w.List->MsgListReading(); }));
        const auto [top, last] = rowsOnScreen(w);
        ASSERT_GT(last, top);
        for (int row = top; row <= last; ++row) {
            TArIDMsgEle& ele = w.List->MsgListRows()[static_cast<std::size_t>(row - 1)];
            ASSERT_TRUE(ele.Loaded) << row;
            InitIDMsgEle(ele, ele.ID);   // as a row whose page has not come yet
        }
        std::vector<std::string> sent;
        SharedMySQLClient()->setStatementTrace([&](std::string_view sql) { sent.emplace_back(sql); });
        w.List->grListMsg->viewport()->repaint();
        EXPECT_EQ(sent, std::vector<std::string>{});

        const auto allLoaded = [&, top = top, last = last] {
            for (int row = top; row <= last; ++row)
                if (!w.List->MsgList()[static_cast<std::size_t>(row - 1)].Loaded)
                    return false;
            return true;
        };
        EXPECT_TRUE(waitUntil(allLoaded));
        SharedMySQLClient()->setStatementTrace({});
        const auto pages = std::count_if(sent.begin(), sent.end(), [](const std::string& sql) {
            return sql.find("FROM Messaggi WHERE ID IN (") != std::string::npos;
        });
        EXPECT_EQ(pages, 1) << ::testing::PrintToString(sent);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Another workstation holds the messages past the read's bound while the user goes to the end of a
// long folder and drags the scroll bar: one refusal, told as a read; the window answers, and once
// the other workstation is done the list reads its rows when the user turns to it again.
TEST_F(MainWindowListHeld, ALongFolderScrolledBehindAHeldTableIsToldOnceAndTheWindowAnswers)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    constexpr int messages = 3000;
    const LongFolder folder(*s_db, messages);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        TBXVLStringGrid* grid = w.List->grListMsg;
        ASSERT_TRUE(selectFolder(w, heldListFolder));
        ASSERT_TRUE(waitUntil([&] { return !w.List->MsgListReading() && grid->RecordCount() == messages; }));
        orv::test::whileRowsHeld(*s_db, "HoldTheMessagesOfALongFolder", [&] {
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
            grid->viewport()->repaint();
            passTheEventLoop(w);
        });
        ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_EQ(boxes.lastText(), MsgListReadRefused);
        EXPECT_EQ(w.StatusText->text(), orv::text::fromWin1252(MsgListReadRefused));
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_EQ(grid->Row(), messages);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        boxes.clear();

        // The user turns to the list again: the last message's row comes, with its preview.
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return w.List->MsgList().back().Loaded; }));
        EXPECT_EQ(grid->GetCellID(MsgListCol::Subject, messages), QStringLiteral("Offerta 1000"));
        EXPECT_EQ(currentMsg(w), 1000);
        // Another folder opens with its own rows.
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}
