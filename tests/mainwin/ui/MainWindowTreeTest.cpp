/*
 * Drives the folder tree of a real main window and checks that the node selected, the message
 * list, the database rows and the message boxes agree after each action. A test puts rows into the
 * shared test database, queues the answers for the questions to come, opens the window as a named
 * user through onNormalWindow and acts inside the lambda. Rows and answers have to be ready before
 * the action that needs them, because a dialog blocks the call that opens it. Message deletions
 * are counted as requests that reached the simulated server, while folders are looked up in the
 * database itself. Rows added to the database are mostly taken out again after the window has
 * closed, so that later tests find the usual folders. Small doubles stand in for the accounts,
 * rules, scan and search windows and record how they were opened.
 */
#include "MainWindowFixture.h"

#include "ListViewItems.h"

namespace {

// --- The folder tree -------------------------------------------------------------------------------

// Counts the key presses that reached a widget.
class KeyCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only presses are counted. The test also posts a release for each key, so counting both
        // would give 8 instead of the 4 it waits for.
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // False lets the event go on to the watched widget, so the tree still acts on every key
        // counted here.
        return false;
    }
};

TEST_F(MainWindowTree, QuickKeysLeaveTreeListStatusAndPreviewOnOneNode)
{
    // The real page: every preview waits for its load, and the keys come meanwhile.
    const auto previous = TMainPreviewPane::MakeHtmlControl;
    // A static member, so the change reaches any preview made until it is put back at the end of
    // the test.
    TMainPreviewPane::MakeHtmlControl = nullptr;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QTreeWidget* tree = w.Tree->treeCartelle;
        // A fixed starting point: with all closed and the first node current, two Downs step
        // between top-level nodes, Right opens the one reached if it has children, and the last
        // Down goes on from there.
        tree->collapseAll();
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->setFocus();
        // One snapshot of everything that has to follow the current node. Comparing whole tuples
        // shows a mix, such as the list of one node beside the preview of another. A node without
        // data counts as -1.
        const auto shown = [&] {
            const TDataNode* node = NodeData(tree->currentItem());
            return std::tuple{node ? node->ID : -1, listedIDs(w), w.StatusText->text(), w.Preview->edHeaderFrom->text(),
                              w.Preview->edHeaderSubject->text()};
        };
        KeyCounter keys;
        tree->installEventFilter(&keys);
        // Pressed faster than the list and the preview follow.
        for (const int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down}) {
            // Posted, not sent: all eight events are in the queue before the tree handles the
            // first. The queue takes ownership of each event and deletes it, so they must come
            // from new.
            QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        }
        // Both conditions are needed. The preview can be idle before the first key has been
        // delivered, and the fourth key can arrive while a page is still loading.
        ASSERT_TRUE(orv::test::waitUntil(
            [&] { return keys.presses == 4 && !w.Preview->PageBusy() && !w.Preview->PageLoading(); }))
            << keys.presses;
        tree->removeEventFilter(&keys);
        const auto settled = shown();
        // What the node shows when chosen calmly.
        QTreeWidgetItem* node = tree->currentItem();
        // Setting the node that is already current would change nothing and load nothing. Going to
        // the last top-level node and back makes the window fill everything again for the same
        // node.
        tree->setCurrentItem(tree->topLevelItem(tree->topLevelItemCount() - 1));
        tree->setCurrentItem(node);
        EXPECT_EQ(settled, shown());
        // Without this the comparison above would also hold if the keys had never moved the
        // selection from the first node.
        EXPECT_NE(std::get<0>(settled), NodeData(tree->topLevelItem(0))->ID);
    });
    // Reached even when an ASSERT fails above, since that returns from the lambda only.
    TMainPreviewPane::MakeHtmlControl = previous;
}

// The menu is refreshed by calling mnCartelleClick after each change of folder or of modifier
// keys; the item states checked are those left by the latest call. One answer is queued for the
// whole test, and the single box counted at the end shows that the disabled commands asked
// nothing.
TEST_F(MainWindowTree, TheMenuFollowsTheNodeAndTheDeleteKeyDeletesMessagesNotTheFolder)
{
    addMail(9101, 22);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Replaces the reading of the real keyboard, so a key held down on the machine running the
        // test cannot change which items show.
        w.Tools->KeyboardModifiers = [] { return Qt::KeyboardModifiers(); };
        ASSERT_TRUE(selectFolder(w, 2));
        w.Tree->mnCartelleClick();
        for (const char* off : {"mnvcCartelleNuovaSotto", "mnvcCartelleVaria", "mnvcCartelleElimina"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        // No window of a folder's rules is registered here.
        EXPECT_FALSE(item(w, "mnvcCartelleProperties")->isEnabled());
        EXPECT_FALSE(item(w, "mnvcCartelleSvuotaCestino")->isVisible());
        EXPECT_FALSE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        // A new sub-folder of an inbox, or editing it, does nothing.
        w.Tree->EditingCartelleClick(TFolderTreePanel::TFolderEditing::NewSubFolder);
        w.Tree->EditingCartelleClick(TFolderTreePanel::TFolderEditing::Edit);

        // Folder 5 is a trash, so the command to empty it appears here and was hidden for the
        // inbox.
        ASSERT_TRUE(selectFolder(w, 5));
        w.Tree->mnCartelleClick();
        EXPECT_TRUE(item(w, "mnvcCartelleSvuotaCestino")->isVisible());

        ASSERT_TRUE(selectFolder(w, 22));
        // Ctrl and Shift together bring out the deletion of a whole sub-tree. The hook is read
        // when the menu is refreshed, so it has to be set before the click.
        w.Tools->KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
        w.Tree->mnCartelleClick();
        EXPECT_TRUE(item(w, "mnvcCartelleElimina")->isEnabled());
        EXPECT_TRUE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        w.Tree->treeCartelle->setFocus();
        // The key goes to the tree while folder 22 is selected, yet it is message 9101 that is
        // deleted; the folder's row must still be there afterwards.
        QTest::keyClick(w.Tree->treeCartelle, Qt::Key_Delete);
        ASSERT_EQ(deletions().size(), 1u);
        EXPECT_EQ(deletions()[0][0], 9101);
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = 22"), "1");
        checkKeyboard(w);
    });
    EXPECT_EQ(boxes.textsUtf8().size(), 1u);
}

// The folder is where Amministratore's received messages are routed, which adds a second question
// to the usual one. The four answers make two rounds: yes then no leaves the row in place, yes
// then yes removes it. Four recorded texts therefore mean that both rounds asked both questions.
TEST_F(MainWindowTree, AManualRoutingFolderAsksAndNoKeepsEverything)
{
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9200, 'Smistamento', 21, ' ', '9');"
               "UPDATE Utenti SET IDCartellaRecvd = 9200 WHERE Nome = 'Amministratore'");
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 9200));
        w.Tree->popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = 9200"), "1");
        ASSERT_TRUE(selectFolder(w, 9200));
        w.Tree->popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = 9200"), "0");
        // With its node gone the selection moves to the parent, folder 21, and the list follows it
        // there.
        EXPECT_EQ(NodeData(w.Tree->treeCartelle->currentItem())->ID, 21);
        EXPECT_EQ(w.List->MsgListSelection().Folder, 21);
    });
    // The update has no condition: it clears the routing folder of every user, not just the one
    // set above.
    s_db->exec("UPDATE Utenti SET IDCartellaRecvd = 0; DELETE FROM Cartelle WHERE ID = 9200");
    const auto texts = boxes.textsUtf8();
    ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Confermare eliminazione della cartella \"Smistamento\"?");
    // Only the part naming the user is looked for, so the rest of the wording may change without
    // breaking this test.
    EXPECT_NE(texts[1].find("instradamento manuale per l'utente \"Amministratore\"."), std::string::npos) << texts[1];
}

// One question covers the whole trash, but each message is its own request: two messages give two
// deletions and an empty list.
TEST_F(MainWindowTree, EmptyingTheTrashDeletesEachMessageThroughTheServer)
{
    addMail(9301, 5);
    addMail(9302, 5);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        ASSERT_TRUE(selectFolder(w, 5));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{9301, 9302}));
        w.Tree->mnvcCartelleSvuotaCestinoClick();
        EXPECT_EQ(deletions().size(), 2u);
        // The second field of a recorded deletion is a character code, here 'T' for both messages.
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
    // Nodes with Tipo 'P' are passed over even when their ID matches, so the number is looked up
    // among the other types only. The first match wins. Its branch must be expanded and scrolled
    // into view by the caller, because a node hidden in a closed branch has an empty rectangle.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const TDataNode* node = NodeData(*it); node && node->Tipo != 'P' && node->ID == id)
            return tree->visualItemRect(*it).center();
    // Marks the test as failed but does not stop it: the caller goes on with the point (0, 0).
    ADD_FAILURE() << "no node shows folder " << id;
    return {};
}

// Confirms every move dialog that opens, remembering the folder it offered.
class MoveDialogWatch {
public:
    // The dialog blocks the code that opens it, so it is confirmed from a timer, which keeps
    // firing inside the dialog's own event loop. Other modal windows are left alone. The lambda
    // holds this, which is sound because the timer is a member and dies with the object.
    MoveDialogWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TFrmDlSpostaMsg*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            // Read before the click, since confirming closes the dialog. A dialog with no folder
            // selected is noted as -1, so it still counts as one that opened.
            const TDataNode* offered = NodeData(d->treeCartelle->currentItem());
            offers.push_back(offered ? offered->ID : -1);
            d->btConferma->click();
        });
        m_timer.start(10);
    }
    std::vector<int> offers;

private:
    QTimer m_timer;
};

// The refused drops come first and the accepted one last, with the same drag data and the same
// point on folder 22. The watcher confirms any move dialog from the start, so one opened by a
// refused drop would show up in its offers and as a changed folder of message 1.
TEST_F(MainWindowTree, OnlyTheListDropsOnlyOnAFolderThatTakesMessagesAndTheMoveDialogOpensOnIt)
{
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9500, 'Provvisoria', 21, ' ', '9')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QTreeWidget* tree = w.Tree->treeCartelle;
        ASSERT_TRUE(selectFolder(w, 2));
        // Loads folder 2 with message 1 current; the drag data made further down names that
        // message.
        w.List->LoadMsgList(2, 1);
        ASSERT_EQ(currentMsg(w), 1);
        // Every node dropped on in sight.
        tree->collapseAll();
        tree->expandItem(topLevel(tree, QStringLiteral("Posta elettronica")));
        tree->expandItem(topLevel(tree, QStringLiteral("Archivio")));
        tree->scrollToTop();
        const std::unique_ptr<QMimeData> data(w.List->MsgListDragData());
        const QPoint on22 = folderPoint(tree, 22);
        MoveDialogWatch dialogs;

        // A drag from another window or program is refused, whatever it carries.
        QDragEnterEvent enter(on22, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, {});
        // Sent straight to the viewport while no drag is running, so the event carries no source
        // widget. The data itself is valid, which leaves the source as the reason for the refusal.
        QApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(on22), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_FALSE(w.Tree->TreeDrop->treeCartelleDragOver(nullptr, on22.x(), on22.y()));

        // From the list: not onto the folder listed, an account folder, a virtual folder, nor a
        // folder another workstation removed meanwhile.
        s_db->exec("DELETE FROM Cartelle WHERE ID = 9500");
        // The tree was filled while 9500 still existed, so its node is in sight although its row
        // is gone: being shown is not enough to take a drop. Only 22 is expected to accept.
        for (const auto& [folder, taken] :
             std::vector<std::pair<int, bool>>{{2, false}, {1, false}, {24, false}, {9500, false}, {22, true}}) {
            const QPoint at = folderPoint(tree, folder);
            EXPECT_EQ(w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, at.x(), at.y()), taken) << folder;
        }
        // Nor data naming other messages than those the move acts on, or no list of IDs at all.
        for (const char* other : {"2", "1,2", "1,", "uno", ""}) {
            // Only "1" would match the message being moved. The values tried are another message,
            // one message too many, a trailing comma, a word and an empty list.
            QMimeData wrong;
            wrong.setData(QString::fromLatin1(orv::mainwin::MsgIDsMimeType), QByteArray(other));
            EXPECT_FALSE(w.Tree->TreeDrop->treeCartelleDragDrop(w.List->grListMsg, &wrong, on22.x(), on22.y())) << other;
        }
        w.Tree->TreeDrop->grListMsgEndDrag();
        // Checked after the drag has ended too, so a refused drop has left no move behind to be
        // carried out at that moment.
        EXPECT_TRUE(dialogs.offers.empty());
        EXPECT_EQ(folderOf(1), "2");

        // Taken: the move dialog opens on the drop folder, and the list loses the moved message.
        EXPECT_TRUE(w.Tree->TreeDrop->treeCartelleDragDrop(w.List->grListMsg, data.get(), on22.x(), on22.y()));
        w.Tree->TreeDrop->grListMsgEndDrag();
        // Exactly one dialog, already on the folder dropped on. Message 1 then leaves the list of
        // folder 2, and message 2, the one that remains, becomes current.
        EXPECT_EQ(dialogs.offers, std::vector<int>{22});
        EXPECT_EQ(folderOf(1), "22");
        EXPECT_EQ(listedIDs(w), std::vector<int>{2});
        EXPECT_EQ(currentMsg(w), 2);
        EXPECT_FALSE(w.Tree->TreeDrop->TimerTreeDragOpen->isActive());
        EXPECT_FALSE(w.Tree->TreeDrop->TimerScrollTree->isActive());
    });
    // Message 1 belongs to the shared data and goes back to its folder for the tests that follow.
    s_db->exec("UPDATE Messaggi SET IDCartella = 2 WHERE ID = 1");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// What a drag carries depends on whether the row pressed is part of the selection. The two added
// messages bring folder 2 to four rows, enough to have rows both inside and outside a selection.
TEST_F(MainWindowTree, ADragCarriesTheCurrentRowWhenTheSelectionLeavesItOut)
{
    addMail(9401, 2);
    addMail(9402, 2);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        ASSERT_EQ(w.List->MsgList().size(), 4u);
        const int from = colOf(w, MsgListCol::From);
        // Rows are numbered from 1 and the vector from 0: row 1 is element 0, row 4 is element 3.
        const auto idOf = [&](int row) { return QByteArray::number(w.List->MsgList()[static_cast<std::size_t>(row - 1)].ID); };
        w.List->grListMsg->ToggleRowSelection(2);
        w.List->grListMsg->ToggleRowSelection(3);
        // Rows 2 and 3 are selected and row 1 is pressed: the drag names row 1 alone, and the old
        // selection is dropped so that it cannot suggest otherwise.
        EXPECT_EQ(pressAndDrag(w, 1, from), idOf(1));
        EXPECT_EQ(w.List->grListMsg->GetSelectedCount(), 0);
        // A selection holding the row pressed is dragged whole.
        w.List->grListMsg->ToggleRowSelection(1);
        w.List->grListMsg->ToggleRowSelection(4);
        // The IDs come in list order, separated by commas, whichever row was pressed: pressing row
        // 4 still gives row 1 first.
        EXPECT_EQ(pressAndDrag(w, 4, from), idOf(1) + "," + idOf(4));
    });
}

// The timers are checked for being started, with their interval, then stopped, and their handlers
// are called by hand. The result does not depend on real time, and no stray tick can add a step.
TEST_F(MainWindowTree, ADragRestingOnAFolderOpensItAndNearAnEdgeScrollsTheTree)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QTreeWidget* tree = w.Tree->treeCartelle;
        // Qt's own opening and scrolling during a drag are off, since both would act beside the
        // two timers tested here.
        EXPECT_EQ(tree->autoExpandDelay(), -1);
        EXPECT_FALSE(tree->hasAutoScroll());
        ASSERT_TRUE(selectFolder(w, 2));
        // A tree of a few lines' height, longer than it shows.
        tree->expandAll();
        // Room for four rows plus the frame above and below: with rows of 20 pixels and a frame of
        // 1, that is 4 * 20 + 2 = 82.
        tree->setMaximumHeight(tree->visualItemRect(tree->topLevelItem(0)).height() * 4 + 2 * tree->frameWidth());
        QScrollBar* bar = tree->verticalScrollBar();
        // The scroll range is updated with the layout, so it has to be waited for. A maximum of at
        // least 2 lets the bar start at 1 and move both ways.
        ASSERT_TRUE(orv::test::waitUntil([&] { return bar->maximum() >= 2; })) << bar->maximum();
        bar->setValue(1);
        const int height = tree->viewport()->height();

        w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, 5, height - 5);
        EXPECT_TRUE(w.Tree->TreeDrop->TimerScrollTree->isActive());
        EXPECT_EQ(w.Tree->TreeDrop->TimerScrollTree->interval(), 300);
        // The timer's ticks are the handler's calls below.
        w.Tree->TreeDrop->TimerScrollTree->stop();
        // Five pixels above the lower edge means down: one tick takes the bar from 1 to 2.
        w.Tree->TreeDrop->TimerScrollTreeTimer();
        EXPECT_EQ(bar->value(), 2);
        w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, 5, 3);
        EXPECT_TRUE(w.Tree->TreeDrop->TimerScrollTree->isActive());
        w.Tree->TreeDrop->TimerScrollTree->stop();
        // Three pixels below the upper edge means up: two ticks take the bar from 2 to 0.
        w.Tree->TreeDrop->TimerScrollTreeTimer();
        w.Tree->TreeDrop->TimerScrollTreeTimer();
        EXPECT_EQ(bar->value(), 0);
        // Away from both edges the scrolling stops by itself, without waiting for the end of the
        // drag.
        w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, 5, height / 2);
        EXPECT_FALSE(w.Tree->TreeDrop->TimerScrollTree->isActive());
        w.Tree->TreeDrop->grListMsgEndDrag();
        tree->setMaximumHeight(QWIDGETSIZE_MAX);
        // The points used below are taken from the rows on screen, so the tree must have its full
        // height back first.
        ASSERT_TRUE(orv::test::waitUntil([&] { return tree->viewport()->height() > height; }));

        // Resting on a collapsed folder with sub-folders opens it; moving on starts the wait again.
        tree->collapseAll();
        tree->scrollToTop();
        QTreeWidgetItem* archive = topLevel(tree, QStringLiteral("Archivio"));
        QTreeWidgetItem* mail = topLevel(tree, QStringLiteral("Posta elettronica"));
        ASSERT_TRUE(archive && mail);
        const QPoint onArchive = tree->visualItemRect(archive).center();
        const QPoint onMail = tree->visualItemRect(mail).center();
        EXPECT_TRUE(w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, onArchive.x(), onArchive.y()));
        EXPECT_TRUE(w.Tree->TreeDrop->TimerTreeDragOpen->isActive());
        EXPECT_EQ(w.Tree->TreeDrop->TimerTreeDragOpen->interval(), 2000);
        // The folder that would take the drop shows it; one that would not, not.
        EXPECT_TRUE(IsMarkedDropTarget(archive));
        // An account folder takes no messages, so moving onto it stops the wait begun on the
        // archive and clears the mark there.
        EXPECT_FALSE(w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, onMail.x(), onMail.y()));
        EXPECT_FALSE(w.Tree->TreeDrop->TimerTreeDragOpen->isActive());
        EXPECT_FALSE(IsMarkedDropTarget(archive) || IsMarkedDropTarget(mail));
        // Back on the archive the timer has to start afresh, although this folder was already
        // rested on before.
        w.Tree->TreeDrop->treeCartelleDragOver(w.List->grListMsg, onArchive.x(), onArchive.y());
        EXPECT_TRUE(w.Tree->TreeDrop->TimerTreeDragOpen->isActive());
        w.Tree->TreeDrop->TimerTreeDragOpen->stop();
        w.Tree->TreeDrop->TimerTreeDragOpenTimer();
        EXPECT_TRUE(archive->isExpanded());
        EXPECT_EQ(archive->childCount(), 2);
        EXPECT_FALSE(mail->isExpanded());
        // Opening the folder does not end the drag over it, so the mark stays until
        // grListMsgEndDrag clears it.
        EXPECT_TRUE(IsMarkedDropTarget(archive));
        w.Tree->TreeDrop->grListMsgEndDrag();
        EXPECT_FALSE(w.Tree->TreeDrop->TimerTreeDragOpen->isActive());
        EXPECT_FALSE(IsMarkedDropTarget(archive));
        EXPECT_FALSE(w.Tree->TreeDrop->TimerScrollTree->isActive());
    });
}

// Keeps the folder and name of each request in the order received, so a test can compare the whole
// list at once. No window opens and the parent widget is ignored.
struct AccountsWindowDouble : IAccountsWindow {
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
    // Message IDs, folder and the flag for all folders, as passed. A scan asked for on a folder
    // comes with no IDs.
    std::vector<std::tuple<std::vector<std::int32_t>, int, bool>> opened;
    void OpenScan(const std::vector<std::int32_t>& ids, std::int32_t folder, bool allFolders, QWidget*) override
    {
        opened.emplace_back(ids, folder, allFolders);
    }
    // Not recorded: a modal scan is simply answered with false.
    bool ScanModal(const std::vector<std::int32_t>&, QWidget*) override { return false; }
};

struct FolderSearchDouble : ISearchWindow {
    std::vector<std::pair<int, bool>> opened;
    void OpenSearch(std::int32_t folderID, bool everywhere, QWidget*) override { opened.emplace_back(folderID, everywhere); }
};

// The same menu item opens a different window according to the node: accounts for an account
// folder, rules for an ordinary one. Selecting 1 and then 22 must leave one call in each double.
TEST_F(MainWindowTree, PropertiesScanAndSearchOpenTheirWindowsOnTheSelectedFolder)
{
    // The services hold plain pointers to these doubles, so they are declared outside the block
    // and outlive the registration.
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
        // The block ends this registration before the smaller set of services is registered
        // further down.
        ScopedAppServices registered(services);
        onNormalWindow("Amministratore", [&](TFrmMain& w) {
            ASSERT_TRUE(selectFolder(w, 1));
            ASSERT_TRUE(item(w, "popmnTreeProperties")->isEnabled());
            item(w, "popmnTreeProperties")->trigger();
            ASSERT_TRUE(selectFolder(w, 22));
            w.Tree->mnCartelleClick();
            ASSERT_TRUE(item(w, "mnvcCartelleProperties")->isEnabled());
            item(w, "mnvcCartelleProperties")->trigger();
            ASSERT_TRUE(item(w, "popmnTreeScanVirus")->isEnabled());
            item(w, "popmnTreeScanVirus")->trigger();
            ASSERT_TRUE(w.Tree->mnvcToolsScanVirus->isEnabled());
            w.Tree->mnvcToolsScanVirus->trigger();
            item(w, "popmnTreeCercaMsg")->trigger();
            w.mnvcToolsSearchMsg->trigger();
            // A virtual folder has neither properties nor a scan.
            ASSERT_TRUE(selectFolder(w, 24));
            EXPECT_FALSE(item(w, "popmnTreeProperties")->isEnabled());
            EXPECT_FALSE(item(w, "popmnTreeScanVirus")->isEnabled());
            w.Tree->treeCartelle->setFocus();
            checkKeyboard(w);
        });
    }
    EXPECT_EQ(accounts.opened, (std::vector<std::pair<int, std::string>>{{1, "Posta elettronica"}}));
    EXPECT_EQ(rules.opened, (std::vector<std::pair<int, std::string>>{{22, "Fornitori"}}));
    using Scan = std::tuple<std::vector<std::int32_t>, int, bool>;
    // The folder's popup item scans folder 22 only, the tools item all folders; the search pair
    // below differs in the same way.
    EXPECT_EQ(scan.opened, (std::vector<Scan>{{{}, 22, false}, {{}, 22, true}}));
    EXPECT_EQ(search.opened, (std::vector<std::pair<int, bool>>{{22, false}, {22, true}}));

    // Without their windows the items are off.
    AppServices some;
    some.FolderRules = &rules;
    ScopedAppServices registered(some);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 1));
        // Rules are registered but accounts are not, so the item is off on account folder 1 and on
        // for folder 22 below: its state depends on the window that this very node would open.
        EXPECT_FALSE(item(w, "popmnTreeProperties")->isEnabled());
        EXPECT_FALSE(item(w, "popmnTreeScanVirus")->isEnabled());
        EXPECT_FALSE(item(w, "popmnTreeCercaMsg")->isEnabled());
        EXPECT_FALSE(w.Tree->mnvcToolsScanVirus->isEnabled());
        ASSERT_TRUE(selectFolder(w, 22));
        EXPECT_TRUE(item(w, "popmnTreeProperties")->isEnabled());
    });
}

// Two answers are queued for three boxes, as the last one only reports success. The folder made
// through the editor is the root of the sub-tree and must survive its deletion.
TEST_F(MainWindowTree, ANewTopLevelFolderIsSelectedAndASubTreeGoesAfterTwoQuestions)
{
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    int made = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Set up before the command, because the command does not return until the editor has
        // closed.
        orv::test::whenModal<TFrmEdCartelle>([](TFrmEdCartelle& editor) {
            orv::test::fill(editor.edNome, QStringLiteral("Pratiche 2026"));
            editor.btOK->click();
        });
        w.Tree->EditingCartelleClick(TFolderTreePanel::TFolderEditing::NewFolder);
        const TDataNode* node = NodeData(w.Tree->treeCartelle->currentItem());
        ASSERT_TRUE(node);
        made = node->ID;
        EXPECT_EQ(std::to_string(made), s_db->scalar("SELECT ID FROM Cartelle WHERE Nome = 'Pratiche 2026'"));
        EXPECT_EQ(w.List->MsgListSelection().Folder, made);

        // Written straight into the database as a chain, made, then 9601, then 9602, so the
        // deletion has to reach two levels down and not just the direct children.
        s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9601, 'Primo', " +
                   std::to_string(made) + ", ' ', '9'), (9602, 'Secondo', 9601, ' ', '9')");
        // Ctrl alone is not enough to show the command; it takes Shift as well.
        w.Tools->KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
        w.Tree->mnCartelleClick();
        EXPECT_FALSE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        w.Tools->KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
        w.Tree->mnCartelleClick();
        ASSERT_TRUE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
        item(w, "mnvcCartelleDeleteSubTree")->trigger();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID IN (9601, 9602)"), "0");
        // Only what lies below goes: the folder keeps its row, stays selected and ends up without
        // children.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID = " + std::to_string(made)), "1");
        ASSERT_TRUE(w.Tree->treeCartelle->currentItem());
        EXPECT_EQ(NodeData(w.Tree->treeCartelle->currentItem())->ID, made);
        EXPECT_EQ(w.Tree->treeCartelle->currentItem()->childCount(), 0);
    });
    // Matches by name as well as by ID, so the folder made in the editor goes too, whatever ID it
    // was given.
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
        w.Tools->KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier); };
        w.Tree->mnCartelleClick();
        EXPECT_FALSE(item(w, "mnvcCartelleDeleteSubTree")->isVisible());
    });
}

// Under a folder without sub-folders and under one with some alike, the new folder shows at once.
TEST_F(MainWindowTree, ANewSubFolderShowsUnderItsParentSelected)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        for (const int parent : {22, 21}) {
            SCOPED_TRACE(parent);
            const QString name = QStringLiteral("Nuova sotto %1").arg(parent);
            ASSERT_TRUE(selectFolder(w, parent));
            orv::test::whenModal<TFrmEdCartelle>([&](TFrmEdCartelle& editor) {
                orv::test::fill(editor.edNome, name);
                editor.btOK->click();
            });
            w.Tree->EditingCartelleClick(TFolderTreePanel::TFolderEditing::NewSubFolder);
            // The ID is given out when the folder is saved, so it is read back by name; the name
            // contains the parent's number and is different in each round.
            const std::string made =
                s_db->scalar("SELECT ID FROM Cartelle WHERE Nome = '" + name.toStdString() + "'");
            QTreeWidgetItem* current = w.Tree->treeCartelle->currentItem();
            ASSERT_TRUE(current && NodeData(current));
            EXPECT_EQ(std::to_string(NodeData(current)->ID), made);
            ASSERT_TRUE(current->parent());
            EXPECT_EQ(NodeData(current->parent())->ID, parent);
            // A node inside a closed branch has an empty rectangle, so this proves that the parent
            // was opened as well.
            EXPECT_FALSE(w.Tree->treeCartelle->visualItemRect(current).isEmpty());
            EXPECT_EQ(std::to_string(w.List->MsgListSelection().Folder), made);
        }
    });
    s_db->exec("DELETE FROM Cartelle WHERE Nome LIKE 'Nuova sotto%'");
}

TEST_F(MainWindowTree, EmptyingATrashSkipsTheDeniedAndStopsAtARefusal)
{
    // Giulia may delete in the internal trash with her own account only.
    for (int id = 9701; id <= 9710; ++id)
        addMail(id, 10, id == 9703 || id == 9707 ? 2 : 3);
    // Account 2 gets reading but no deletion in folder 10. Of the ten messages 9703 and 9707
    // belong to it, so 10 - 2 = 8 requests go out and those two stay listed.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura, "
               "Creazione, Modifica, Eliminazione) VALUES (10, 'P', 2, ' ', 'S', ' ', ' ', ' ')");
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        ASSERT_TRUE(selectFolder(w, 10));
        ASSERT_EQ(w.List->MsgList().size(), 10u);
        w.Tree->mnvcCartelleSvuotaCestinoClick();
        EXPECT_EQ(deletions().size(), 8u);
        for (const auto& d : deletions())
            EXPECT_EQ(d[1], 'T');
        EXPECT_EQ(listedIDs(w), (std::vector<int>{9703, 9707}));
    });
    s_db->exec("DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 10 AND IDAccount = 2");
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    // The missing permission is told once, after the run, not once for each of the two messages
    // skipped.
    EXPECT_EQ(boxes.shown()[1].text, "Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.");
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Warning);

    // The server refuses the first: nothing after it goes, and it is the message shown.
    boxes.clear();
    for (int id = 9711; id <= 9713; ++id)
        addMail(id, 5);
    orv::sim::SimScript refused;
    refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
    refused.answer.text = "Messaggio in uso.";
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        ASSERT_TRUE(selectFolder(w, 5));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{9711, 9712, 9713}));
        const int first = w.List->MsgList()[0].ID;
        // Only one deletion is scripted to fail. If the run went on after it, the later messages
        // would go and the list below would be shorter.
        sim->scriptOnce("MSGDELETE", refused);
        const std::size_t before = deletions().size();
        w.Tree->mnvcCartelleSvuotaCestinoClick();
        // Refused requests are counted too: one more than before means that the second and third
        // messages were not even tried.
        EXPECT_EQ(deletions().size(), before + 1);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{9711, 9712, 9713}));
        EXPECT_EQ(currentMsg(w), first);
    });
}

TEST_F(MainWindowTree, AnAccountFolderGoesWithItsEmptyStandardFoldersAndStaysWhileOneHoldsMail)
{
    // An account folder, type 'C', with its four standard folders of types 'I', 'O', 'S' and 'T':
    // five rows in all, which is the number counted below.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9810, 'Studio B', 0, 'C', '9'),"
               " (9811, 'In entrata', 9810, 'I', '1'), (9812, 'In uscita', 9810, 'O', '2'),"
               " (9813, 'Inviati', 9810, 'S', '3'), (9814, 'Cestino', 9810, 'T', '4')");
    addMail(9815, 9811);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // No answer is queued for this attempt: the mail in 9811 must lead straight to the error,
        // without a question first.
        ASSERT_TRUE(selectFolder(w, 9810));
        w.Tree->popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID BETWEEN 9810 AND 9814"), "5");
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(),
                  "Questa cartella contiene sottocartelle in cui sono presenti dei messaggi: impossibile eliminare.");
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);

        // Removes the only obstacle directly in the database, so the second attempt must look at
        // the messages again and not rely on what the first one found.
        s_db->exec("DELETE FROM Messaggi WHERE ID = 9815");
        boxes.answer(MsgBoxAnswer::IDYES);
        ASSERT_TRUE(selectFolder(w, 9810));
        w.Tree->popmnTreeEliminaClick();
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID BETWEEN 9810 AND 9814"), "0");
        EXPECT_FALSE(topLevel(w.Tree->treeCartelle, QStringLiteral("Studio B")));
    });
    s_db->exec("DELETE FROM Cartelle WHERE ID BETWEEN 9810 AND 9814");
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della cartella \"Studio B\"?");
}

// Another workstation, on a connection of its own, adds a sub-folder while the user answers the
// questions before a deletion.
class SubFolderAddedMeanwhile : public MessageBoxRecorder {
public:
    // The row goes in before the answer is returned, so it is already there when the deletion
    // resumes. The text and the queued answer are then handled by the base class as usual.
    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override
    {
        if (text.starts_with("Questa cartella o una delle sue sottocartelle"))
            other->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9825, 'Fax', 9820, 'I', '5')");
        return MessageBoxRecorder::show(text, flags, owner);
    }
    // Not owned, and to be set before the question appears, since show uses it without checking.
    orv::test::TestDatabase* other = nullptr;
};

// The routing folder set here brings up the second question, and that question triggers the
// insertion. Anything checked before the questions is then out of date, and the deletion must
// notice it and remove nothing.
TEST_F(MainWindowTree, AFolderChangedByAnotherUserDuringTheQuestionsStaysAndTheUserIsTold)
{
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9820, 'Studio C', 0, 'C', '9'),"
               " (9821, 'In entrata', 9820, 'I', '1'), (9822, 'In uscita', 9820, 'O', '2'),"
               " (9823, 'Inviati', 9820, 'S', '3'), (9824, 'Cestino', 9820, 'T', '4');"
               "UPDATE Utenti SET IDCartellaRecvd = 9820 WHERE Nome = 'Amministratore'");
    SubFolderAddedMeanwhile meanwhile;
    meanwhile.other = s_db.get();
    meanwhile.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 9820));
        w.Tree->popmnTreeEliminaClick();
        // Six rows: the five inserted at the start and 9825. None may be missing, so the deletion
        // must not have been carried out in part.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Cartelle WHERE ID BETWEEN 9820 AND 9825"), "6");
        // The tree shows what there is now: the folder, with the sub-folder the other user added.
        QTreeWidgetItem* studio = topLevel(w.Tree->treeCartelle, QStringLiteral("Studio C"));
        ASSERT_TRUE(studio);
        w.Tree->treeCartelle->expandItem(studio);
        bool added = false;
        for (int i = 0; i < studio->childCount(); ++i)
            added = added || NodeData(studio->child(i))->ID == 9825;
        EXPECT_TRUE(added);
    });
    s_db->exec("UPDATE Utenti SET IDCartellaRecvd = 0; DELETE FROM Cartelle WHERE ID BETWEEN 9820 AND 9825");
    // Three texts for two queued answers: the two questions, both answered yes, and the error that
    // follows them.
    const auto texts = meanwhile.textsUtf8();
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Confermare eliminazione della cartella \"Studio C\"?");
    EXPECT_EQ(meanwhile.shown()[2].text,
              "La cartella è stata modificata da un altro utente: l'eliminazione non è stata eseguita.")
        << texts[2];
    EXPECT_EQ(meanwhile.shown()[2].flags, MsgBoxFlags::Error);
}

} // namespace
