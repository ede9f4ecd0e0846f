#include "MainWindowFixture.h"

#include "HeldRows.h"

// Another workstation holds the messages in a table-locked step (a long copy, routing or folder
// deletion) while this one opens a folder: the list waits longer than a change would, shows that it
// waits, and never shows the rows of another folder.

namespace {

// The messages table locked as the program's steps lock it, let go once a read of this workstation
// has waited twice as long as a change waits in these tests (ShortLockWaits: 1 s).
ORV_TERMINAL_ROUTINE(HoldMessagesPastAChangesWait)
{
    orv::test::holdTablesUntilReleased(terminal, "LOCK TABLES Messaggi WRITE", std::chrono::seconds(2));
}

// The same, held until the test says it is done.
ORV_TERMINAL_ROUTINE(HoldMessagesUntilReleased)
{
    orv::test::holdTablesUntilReleased(terminal, "LOCK TABLES Messaggi WRITE");
}

constexpr int inbox = 2;
constexpr int sent = 4;   // "Inviati"

std::vector<int> idsOfFolder(orv::test::TestDatabase& db, int folder)
{
    std::vector<int> ids;
    for (const auto& id : db.column("SELECT ID FROM Messaggi WHERE IDCartella = " + std::to_string(folder)))
        ids.push_back(std::stoi(id.value_or("0")));
    std::sort(ids.begin(), ids.end());
    return ids;
}

const TDataNode* treeNode(const TFrmMain& w)
{
    return NodeData(w.Tree->treeCartelle->currentItem());
}

// What the window shows while a list read waits, taken when the wait is first told.
struct WhileWaiting {
    bool told = false;
    QString status;
    bool hourglass = false;
    int rows = -1;          // in the grid
    int selectedNode = -1;  // the tree's selected node
};

// Wraps the window's ReadWaitNotice for the time of a test: records what shows while a read waits.
class WatchReadWaits {
public:
    explicit WatchReadWaits(TFrmMain& w)
        : m_notice([this, &w, shown = ReadWaitNotice()](bool waiting) {
              shown(waiting);
              if (!waiting || seen.told)
                  return;
              seen.told = true;
              seen.status = w.StatusText->text();
              const QCursor* cursor = QGuiApplication::overrideCursor();
              seen.hourglass = cursor && cursor->shape() == Qt::WaitCursor;
              seen.rows = w.List->grListMsg->RecordCount();
              const QList<QTreeWidgetItem*> selected = w.Tree->treeCartelle->selectedItems();
              if (selected.size() == 1 && NodeData(selected.front()))
                  seen.selectedNode = NodeData(selected.front())->ID;
          })
    {
    }

    WhileWaiting seen;

private:
    orv::test::ScopedReadWaitNotice m_notice;
};

} // namespace

class MainWindowReadWait : public MainWindowStart {};

// Held longer than a change waits, shorter than a read does: the folder opens with its own rows
// once the other workstation is done, with the hourglass and the waiting text meanwhile, and no box.
TEST_F(MainWindowReadWait, AFolderHeldLongerThanAChangeWaitsOpensWithItsRowsAndNoBox)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1));
    const std::vector<int> sentIDs = idsOfFolder(*s_db, sent);
    ASSERT_FALSE(sentIDs.empty());
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, inbox));
        ASSERT_EQ(listedIDs(w), idsOfFolder(*s_db, inbox));
        const QString statusBefore = w.StatusText->text();
        WatchReadWaits watch(w);
        orv::test::whileRowsHeld(*s_db, "HoldMessagesPastAChangesWait", [&] { ASSERT_TRUE(selectFolder(w, sent)); });

        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
        EXPECT_TRUE(watch.seen.told);
        EXPECT_EQ(watch.seen.status, QStringLiteral("In attesa di un'altra postazione..."));
        EXPECT_TRUE(watch.seen.hourglass);
        EXPECT_EQ(watch.seen.rows, 0);   // never the inbox's rows under "Inviati"
        EXPECT_EQ(watch.seen.selectedNode, sent);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        ASSERT_TRUE(treeNode(w));
        EXPECT_EQ(treeNode(w)->ID, sent);
        EXPECT_EQ(w.List->ListFolder(), sent);
        EXPECT_EQ(listedIDs(w), sentIDs);
        EXPECT_EQ(w.List->grListMsg->RecordCount(), static_cast<int>(sentIDs.size()));
        EXPECT_NE(w.StatusText->text(), statusBefore);   // the folder's own count
        EXPECT_NE(w.StatusText->text(), QStringLiteral("In attesa di un'altra postazione..."));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Held longer than a read waits: the read is told once, as a read; the list is that of the folder
// the tree shows, empty, never the rows of the folder before; the refreshes the server pushes while
// it waits add no box, and say in the status bar that the messages could not be read. Once the
// other workstation is done, a refresh lists the folder's rows.
TEST_F(MainWindowReadWait, AFolderHeldLongerThanAReadWaitsIsToldAsAReadAndListsNoOtherFolder)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    const std::vector<int> sentIDs = idsOfFolder(*s_db, sent);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, inbox));
        ASSERT_FALSE(listedIDs(w).empty());
        orv::test::whileRowsHeld(*s_db, "HoldMessagesUntilReleased", [&] {
            // The server's thread sends them while the window reads: they come in during its wait.
            sim->push({"REFRESH", 0, 3, "Primo avviso"});
            sim->push({"REFRESH", 0, 3, "Secondo avviso"});
            ASSERT_TRUE(selectFolder(w, sent));
            // Taken while the messages are still held.
            EXPECT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 2; }));
        });

        ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_EQ(boxes.lastText(), MsgListReadRefused);
        EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
        ASSERT_TRUE(treeNode(w));
        EXPECT_EQ(treeNode(w)->ID, sent);
        EXPECT_EQ(w.List->ListFolder(), sent);
        EXPECT_EQ(listedIDs(w), std::vector<int>{});
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 0);
        EXPECT_EQ(w.StatusText->text(), orv::text::fromWin1252(MsgListReadRefused));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        w.List->RefreshMsgList(false);
        EXPECT_EQ(listedIDs(w), sentIDs);
        boxes.clear();
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}
