#include "MainWindowFixture.h"

#include "Folders.h"
#include "HeldRows.h"
#include "MessageStore.h"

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

// The tables a sub-tree deletion locks (the folders with the messages and the rows that refer to
// a folder), held as it holds them.
std::string subTreeDeletionLocks()
{
    return std::string("LOCK TABLES Cartelle WRITE, ") + DeleteMailTables + ", " + FolderReferenceTables;
}

// Let go once a read of this workstation has waited twice as long as a change waits in these tests.
ORV_TERMINAL_ROUTINE(HoldFoldersPastAChangesWait)
{
    orv::test::holdTablesUntilReleased(terminal, subTreeDeletionLocks(), std::chrono::seconds(2));
}

ORV_TERMINAL_ROUTINE(HoldFoldersUntilReleased)
{
    orv::test::holdTablesUntilReleased(terminal, subTreeDeletionLocks());
}

// Let go once a connection has waited longer than any change waits, in these tests or not (the
// stand-in server's own connection may have been made before the test shortened the waits).
ORV_TERMINAL_ROUTINE(HoldMessagesPastEveryChangesWait)
{
    orv::test::holdTablesUntilReleased(terminal, "LOCK TABLES Messaggi WRITE",
                                       interactiveLockWait + std::chrono::seconds(2));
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

// Lets the window draw the list it shows, so that the rows on screen are read before another
// workstation holds the tables: what these tests watch is the reads a click or a push makes.
bool listDrawn(TFrmMain& w)
{
    return waitUntil([&] {
        return std::all_of(w.List->MsgList().begin(), w.List->MsgList().end(),
                           [](const TArIDMsgEle& e) { return e.Loaded; });
    });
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

class MainWindowReadWait : public MainWindowDelete {};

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
// it waits add no box, and say in the status bar that they are postponed. Once the other
// workstation is done, they are taken and list the folder's rows.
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
            EXPECT_EQ(w.StatusText->text(), orv::text::fromWin1252(MsgListReadRefused));
            // Taken while the messages are still held: their reads of the list are owed.
            EXPECT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 2; }));

            ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
            EXPECT_EQ(boxes.lastText(), MsgListReadRefused);
            EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
            ASSERT_TRUE(treeNode(w));
            EXPECT_EQ(treeNode(w)->ID, sent);
            EXPECT_EQ(w.List->ListFolder(), sent);
            EXPECT_EQ(listedIDs(w), std::vector<int>{});
            EXPECT_EQ(w.List->grListMsg->RecordCount(), 0);
            EXPECT_EQ(w.StatusText->text(), orv::text::fromWin1252(MsgListUpdatePostponed));
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        });

        // Once the other workstation is done, the owed reads list the folder's rows.
        EXPECT_TRUE(waitUntil([&] { return listedIDs(w) == sentIDs; }));
        EXPECT_EQ(w.List->grListMsg->RecordCount(), static_cast<int>(sentIDs.size()));
        EXPECT_NE(w.StatusText->text(), orv::text::fromWin1252(MsgListUpdatePostponed));
        boxes.clear();
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// A folder click behind another workstation's sub-tree deletion, held longer than a change waits
// and shorter than a read does: the folder's own row waits as a read, and the folder opens with
// its rows once the deletion is done, with no box.
TEST_F(MainWindowReadWait, AFolderClickBehindASubTreeDeletionWaitsAsAReadAndOpensTheFolder)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1));
    const std::vector<int> sentIDs = idsOfFolder(*s_db, sent);
    ASSERT_FALSE(sentIDs.empty());
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, inbox));
        ASSERT_FALSE(listedIDs(w).empty());
        ASSERT_TRUE(listDrawn(w));
        // The node is in view before the other workstation's step begins, as when a user clicks it.
        QTreeWidgetItem* sentNode = folderNode(w.Tree->treeCartelle, sent);
        ASSERT_TRUE(sentNode);
        WatchReadWaits watch(w);
        orv::test::whileRowsHeld(*s_db, "HoldFoldersPastAChangesWait",
                                 [&] { w.Tree->treeCartelle->setCurrentItem(sentNode); });

        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
        EXPECT_TRUE(watch.seen.told);
        EXPECT_EQ(watch.seen.rows, 0);   // the inbox's rows went before the first read
        EXPECT_EQ(watch.seen.selectedNode, sent);
        ASSERT_TRUE(treeNode(w));
        EXPECT_EQ(treeNode(w)->ID, sent);
        EXPECT_EQ(w.List->ListFolder(), sent);
        EXPECT_EQ(listedIDs(w), sentIDs);
        EXPECT_EQ(w.List->grListMsg->RecordCount(), static_cast<int>(sentIDs.size()));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Held past the read's wait: the click is told once, as a read of the folders; the tree shows the
// folder clicked and the list is that folder's, empty, never the inbox's rows.
TEST_F(MainWindowReadWait, AFolderClickHeldPastAReadsWaitIsToldAsAReadWithAnEmptyList)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    const std::vector<int> sentIDs = idsOfFolder(*s_db, sent);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, inbox));
        ASSERT_FALSE(listedIDs(w).empty());
        ASSERT_TRUE(listDrawn(w));
        QTreeWidgetItem* sentNode = folderNode(w.Tree->treeCartelle, sent);
        ASSERT_TRUE(sentNode);
        orv::test::whileRowsHeld(*s_db, "HoldFoldersUntilReleased", [&] {
            w.Tree->treeCartelle->setCurrentItem(sentNode);
            ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
            EXPECT_EQ(boxes.lastText(), FolderReadRefused);
            EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
            ASSERT_TRUE(treeNode(w));
            EXPECT_EQ(treeNode(w)->ID, sent);
            EXPECT_EQ(w.List->ListFolder(), sent);
            EXPECT_EQ(listedIDs(w), std::vector<int>{});
            EXPECT_EQ(w.List->grListMsg->RecordCount(), 0);
            EXPECT_EQ(w.StatusText->text(), orv::text::fromWin1252(FolderReadRefused));
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        });
        w.List->RefreshMsgList(false);
        EXPECT_EQ(listedIDs(w), sentIDs);
        boxes.clear();
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// A workstation left on the inbox while another holds the messages: the server's notice of a new
// mail cannot be taken then, and is said to be postponed, not as a read that failed; once the
// other workstation is done the mail is listed and noticed, without anyone touching the window.
TEST_F(MainWindowReadWait, ANoticeTheHoldKeptOutIsTakenOnceTheHoldEnds)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, inbox));
        ASSERT_TRUE(listDrawn(w));
        const std::vector<int> before = listedIDs(w);
        addMail(9301, inbox);   // filed by the server; its notice comes during the hold
        orv::test::whileRowsHeld(*s_db, "HoldMessagesUntilReleased", [&] {
            sim->push({"REFRESH", 9301, 1, ""});
            EXPECT_TRUE(waitUntil(
                [&] { return w.StatusText->text() == orv::text::fromWin1252(MsgListUpdatePostponed); }));
            EXPECT_EQ(listedIDs(w), before);
        });

        EXPECT_TRUE(waitUntil([&] { return listedIDs(w) == idsOfFolder(*s_db, inbox); }));
        const std::vector<int> after = listedIDs(w);
        EXPECT_TRUE(std::binary_search(after.begin(), after.end(), 9301));
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 1);
        EXPECT_NE(w.StatusText->text(), orv::text::fromWin1252(MsgListUpdatePostponed));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// The server's deletion turned away by another workstation's hold on the messages is told as every
// refused change is, not with the server's technical text; the message stays where it was.
TEST_F(MainWindowReadWait, ADeletionTheHoldTurnsAwayIsToldAsARefusedChange)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1));
    addMail(9311, inbox);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, inbox));
        w.List->LoadMsgList(inbox, 9311);
        ASSERT_EQ(currentMsg(w), 9311);
        ASSERT_TRUE(listDrawn(w));
        orv::test::whileRowsHeld(*s_db, "HoldMessagesPastEveryChangesWait",
                                 [&] { w.MsgCommands->DeleteSelectedMsgs(false); });
        EXPECT_EQ(deletions().size(), 1u);
        EXPECT_EQ(folderOf(9311), std::to_string(inbox));
        EXPECT_EQ(currentMsg(w), 9311);
    });
    EXPECT_EQ(boxes.textsUtf8(),
              (std::vector<std::string>{"Confermare eliminazione del messaggio selezionato?",
                                        orv::text::fromWin1252(ModificaNonFatta).toStdString()}));
}

// The rest of a long folder is read from the event loop. A chunk still to come when the question
// of a deletion is answered waits for the deletion: no statement of the list goes out between the
// answer and the server's deletion, and the list is whole afterwards.
TEST_F(MainWindowReadWait, AChunkPendingAtTheAnswerOfADeletionRunsAfterIt)
{
    for (int id = 9321; id <= 9324; ++id)
        addMail(id, inbox);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.List->MsgListFirstChunk = 1;
        w.List->MsgListChunk = 1;
        ASSERT_TRUE(selectFolder(w, inbox));
        const int deleted = currentMsg(w);
        ASSERT_TRUE(w.List->MsgListReading());   // the rest is to come from the event loop
        std::vector<std::string> beforeTheDeletion;
        SharedMySQLClient()->setStatementTrace([&](std::string_view sql) {
            if (boxes.count() == 1 && sim->requests("MSGDELETE").empty())
                beforeTheDeletion.emplace_back(sql);
        });
        w.MsgCommands->DeleteSelectedMsgs(false);
        EXPECT_EQ(beforeTheDeletion, std::vector<std::string>{});
        EXPECT_TRUE(waitUntil([&] { return !w.List->MsgListReading() && w.List->MsgListCounted(); }));
        SharedMySQLClient()->setStatementTrace({});
        EXPECT_EQ(deletions().size(), 1u);
        EXPECT_EQ(folderOf(deleted), "5");
        EXPECT_EQ(listedIDs(w), idsOfFolder(*s_db, inbox));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Confermare eliminazione del messaggio selezionato?"});
}
