/*
 * Drives the main window's commands as a user would, against a database and a simulated server:
 * imports, moving and copying, deletion, and send and receive. Each test opens the window for a
 * named user with onNormalWindow and does its work in the callback, where the window exists.
 * Answers to message boxes and handlers for modal dialogs are set before the command that brings
 * them up, because the command returns only when it is over. The outcome is read from four places:
 * the rows in the database, the list shown, the recorded boxes and the requests that reached the
 * server.
 */
#include "MainWindowFixture.h"

namespace {

// --- Imports and moving messages ---------------------------------------------------------------------

struct ImportDouble : IImportWindows {
    struct Call {
        char kind;   // 'P' e-mail, 'F' fax, 'D' another installation's archive
        std::int32_t folder;
        std::string path;
    };
    // In the order the calls came, so a test can check by position which command led to which
    // import.
    std::vector<Call> calls;
    // Like the two below, it opens no window and reports success, leaving the call itself as the
    // only trace.
    bool ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget*) override
    {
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
    // Only the import entry is filled. The double is declared before the registration, so it is
    // still alive when that ends.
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
        // A disabled action ignores trigger(), so this holds whether the command is greyed out or
        // refuses the folder by itself.
        w.mnvcFileImportEMail->trigger();
        EXPECT_TRUE(imports.calls.empty());
        ASSERT_TRUE(selectFolder(w, 2));
        w.mnvcFileImportEMail->trigger();
        ASSERT_TRUE(selectFolder(w, 22));
        w.mnvcFileImportFax->trigger();
        ASSERT_EQ(imports.calls.size(), 2u);
        EXPECT_EQ(imports.calls[0].kind, 'P');
        EXPECT_EQ(imports.calls[0].folder, 2);
        EXPECT_EQ(imports.calls[0].path, "Posta elettronica\\In entrata");
        EXPECT_EQ(imports.calls[1].kind, 'F');
        EXPECT_EQ(imports.calls[1].folder, 22);
        // The fax import is given the folder's name alone, whereas the archive import further down
        // gets "Archivio\Fornitori" for the same folder 22.
        EXPECT_EQ(imports.calls[1].path, "Fornitori");

        // "Importa archivi" shows only when the administrator holds Ctrl and Shift.
        w.Tools->KeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
        // The item's visibility is settled when the menu is about to show. The signal is emitted
        // by hand after each change of keys; changing the function alone would leave the item as
        // it was.
        emit w.mnTools->aboutToShow();
        EXPECT_FALSE(w.mnvcToolsImportDB->isVisible());
        w.Tools->KeyboardModifiers = [] { return Qt::ControlModifier | Qt::ShiftModifier; };
        emit w.mnTools->aboutToShow();
        EXPECT_TRUE(w.mnvcToolsImportDB->isVisible());
        EXPECT_TRUE(w.mnvcToolsImportDB->isEnabled());
        ASSERT_TRUE(selectFolder(w, 2));
        // Folder 2 is refused with a box and no import is called. The count of three below, after
        // the trigger on folder 22, confirms that this one left no entry.
        w.mnvcToolsImportDB->trigger();
        EXPECT_EQ(boxes.lastText(), "Cartella destinazione di tipo non valido");
        ASSERT_TRUE(selectFolder(w, 22));
        w.mnvcToolsImportDB->trigger();
        ASSERT_EQ(imports.calls.size(), 3u);
        EXPECT_EQ(imports.calls[2].kind, 'D');
        EXPECT_EQ(imports.calls[2].folder, 22);
        EXPECT_EQ(imports.calls[2].path, "Archivio\\Fornitori");
        // With the pretended keys gone, the item must hide again the next time the menu shows.
        w.Tools->KeyboardModifiers = {};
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
        // The same two keys that reveal the item to the administrator, so it is the user that
        // keeps it hidden here.
        w.Tools->KeyboardModifiers = [] { return Qt::ControlModifier | Qt::ShiftModifier; };
        emit w.mnTools->aboutToShow();
        EXPECT_FALSE(w.mnvcToolsImportDB->isVisible());
        // She may create messages in the SMS inbox, not import into an account folder.
        ASSERT_TRUE(selectFolder(w, 17));
        // The two imports are judged separately: on the same folder 17 the e-mail command is
        // enabled and the fax command is not.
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
        // Loads folder 2 with message 1 as the current one, which is the message the commands
        // below act on.
        w.List->LoadMsgList(2, 1);
        ASSERT_EQ(currentMsg(w), 1);
        EXPECT_EQ(w.mnvcMsgSpostaIn->text(), QStringLiteral("&Sposta nella cartella"));
        EXPECT_EQ(w.mnvcMsgCopiaIn->text(), QStringLiteral("C&opia nella cartella"));
        EXPECT_EQ(w.mnvcMsgInstradaSposta->text(), QStringLiteral("Instrada (sposta)"));
        EXPECT_EQ(w.mnvcMsgInstradaCopia->text(), QStringLiteral("Instrada in copia"));
        for (QAction* a : {w.mnvcMsgSpostaIn, w.mnvcMsgCopiaIn, w.mnvcMsgInstradaSposta, w.mnvcMsgInstradaCopia})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

        // Cancelled: nothing moves.
        bool opened = false;
        // Must come before the trigger, which blocks while the dialog is open. The flag shows that
        // the dialog really appeared, since an unchanged list alone would also fit a command that
        // did nothing.
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            opened = true;
            d.btAnnulla->click();
        });
        w.mnvcMsgInstradaCopia->trigger();
        EXPECT_TRUE(opened);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));

        // Copied into Clienti from the list's menu, then moved into Fornitori.
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            d.treeCartelle->setCurrentItem(folderNode(d.treeCartelle, 23));
            d.btConferma->click();
        });
        item(w, "popmnListMsgCopiaIn")->trigger();
        // The copy has an ID the test does not know, so it is looked up by folder and subject.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = 23 AND MsgSubject = "
                               "'Offerta ristrutturazione uffici'"),
                  "1");
        // Copying leaves the original in place and current, so the move below acts on message 1
        // again.
        EXPECT_EQ(currentMsg(w), 1);
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            // The last destination is offered again.
            const TDataNode* chosen = NodeData(d.treeCartelle->currentItem());
            // The pointer is tested first, so a dialog that opens with nothing chosen fails the
            // check without stopping the handler, which must still close the dialog.
            EXPECT_TRUE(chosen && chosen->ID == 23);
            d.treeCartelle->setCurrentItem(folderNode(d.treeCartelle, 22));
            d.btConferma->click();
        });
        w.mnvcMsgSpostaIn->trigger();
        // A move keeps the message's ID and changes only its folder. The list loses the row, and
        // the next one, message 2, becomes current.
        EXPECT_EQ(s_db->scalar("SELECT IDCartella FROM Messaggi WHERE ID = 1"), "22");
        EXPECT_EQ(listedIDs(w), (std::vector<int>{2}));
        EXPECT_EQ(currentMsg(w), 2);
    });
    // Undoes the move and the copy: message 1 goes back to folder 2, and folder 23 keeps only
    // message 12.
    s_db->exec("UPDATE Messaggi SET IDCartella = 2 WHERE ID = 1");
    s_db->exec("DELETE FROM Messaggi WHERE IDCartella = 23 AND ID <> 12");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Another workstation holds a message of the folder inside its transaction: the move waits for
// the folder's tables under the hourglass with the status bar saying what goes on, then tells the
// change as not made and moves nothing; the status bar and the cursor are as before.
TEST_F(MainWindowCommands, AMoveHeldUpByAnotherWorkstationShowsThatItWaitsAndIsTold)
{
    const orv::test::ShortLockWaits shortWaits;
    // A second connection plays the other workstation. Locks belong to a connection, so the
    // window's own client could not hold itself up.
    const auto other = orv::test::connectClient(*s_db);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        ASSERT_EQ(currentMsg(w), 1);
        const QString statusBefore = w.StatusText->text();
        // Kept in a pointer so that the transaction can be ended at a chosen moment, after the
        // move has given up.
        auto held = std::make_unique<TMySQLTransaction>(other.get());
        // The row held is message 2, while the move is for message 1. The open transaction still
        // keeps the whole table from being locked, so the move waits at LOCK TABLES and not at a
        // row.
        ASSERT_EQ(CountRows(other.get(), "SELECT ID FROM Messaggi WHERE ID = 2 FOR UPDATE"), 1);

        QString statusWhileWaiting;
        bool hourglassWhileWaiting = false;
        // The trace gets the text of the statements run by the window's client and lets the test
        // look at the window in the middle of the move. Comparing at position 0 only is a "starts
        // with" test, so other statements are passed over.
        SharedMySQLClient()->setStatementTrace([&](std::string_view sql) {
            if (sql.rfind("LOCK TABLES", 0) != 0)
                return;
            statusWhileWaiting = w.StatusText->text();
            // Qt gives null when no override cursor is set, hence the check before its shape is
            // read.
            const QCursor* cursor = QGuiApplication::overrideCursor();
            hourglassWhileWaiting = cursor && cursor->shape() == Qt::WaitCursor;
        });
        whenModal<TFrmDlSpostaMsg>([&](TFrmDlSpostaMsg& d) {
            d.treeCartelle->setCurrentItem(folderNode(d.treeCartelle, 22));
            d.btConferma->click();
        });
        w.mnvcMsgSpostaIn->trigger();
        // The trace refers to local variables of this callback, so it is taken off before they go
        // out of scope.
        SharedMySQLClient()->setStatementTrace({});
        EXPECT_TRUE(other->inTransaction());   // told while the other workstation still held
        // Ends the other transaction only after the refusal has been seen, so the move cannot have
        // failed for another reason or gone through late.
        held.reset();

        EXPECT_EQ(statusWhileWaiting, QStringLiteral("Spostamento messaggi in corso..."));
        EXPECT_TRUE(hourglassWhileWaiting);
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(), ModificaNonFatta);
        EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
        // The text is compared with the one saved before the move, and the cursor must be null
        // again: a failed move has to clean up as a finished one does.
        EXPECT_EQ(w.StatusText->text(), statusBefore);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(s_db->scalar("SELECT IDCartella FROM Messaggi WHERE ID = 1"), "2");
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));
        // The expected error is dropped here, so that the check after the window has closed sees
        // only boxes raised later.
        boxes.clear();
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// --- Deleting ------------------------------------------------------------------------------------

// How the deletion is asked for, on which rows, and what it asks and sends.
TEST_F(MainWindowDelete, AsksAndHasTheServerDeleteAsTheFolderWants)
{
    enum class How { Menu, Key, ShiftKey, Button };
    struct Case {
        const char* name;
        const char* user;
        int folder;
        std::vector<int> ids;   // the rows deleted: the current one, or all selected when several
        How how;
        std::string question;
        // One entry for each message sent: its ID, a letter that goes with the folder ('I' for
        // folder 2, 'O' for folder 8, 'T' for folder 22), the trash folder or 0, and 1 for a
        // definitive deletion.
        std::vector<std::array<int, 4>> sent;
        std::vector<std::string> afterwards;   // boxes after the question
    };
    addMail(9001, 2);
    addMail(9011, 22);
    addMail(9002, 2);
    // The message stays in folder 2 and gets a reference in virtual folder 24, next to those of
    // messages 1 and 7.
    s_db->exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (9002, 24)");
    // Giulia works with her own account only in the internal outbox; account 2 she may only read.
    addMail(9020, 8, 3);
    addMail(9021, 8, 2);
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura, "
               "Creazione, Modifica, Eliminazione) VALUES (8, 'P', 2, ' ', 'S', ' ', ' ', ' ')");
    // With Shift, folder 2 still names its trash 5 but sets the last number to 1. Folder 22 has no
    // trash, so 0 is sent and the question warns that the deletion is final. The virtual folder
    // sends nothing, since only references go. In the outbox 9020 is sent with trash 10, while
    // 9021 is held back for lack of the right and leads to a second box after the question.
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
        // Requests and boxes are emptied for each case, so the comparisons below cover this
        // deletion alone. The answer is set in advance because the question comes up during the
        // command.
        sim->clearRequests();
        boxes.clear();
        boxes.answer(MsgBoxAnswer::IDYES);
        onNormalWindow(c.user, [&](TFrmMain& w) {
            ASSERT_TRUE(selectFolder(w, c.folder));
            w.List->LoadMsgList(c.folder, c.ids.front());
            // Several rows are selected with "select all", so such a case must list everything the
            // folder shows to that user. The count below fails if another row has slipped in.
            if (c.ids.size() > 1) {
                w.List->mnvcMsgSelectAllClick();
                ASSERT_EQ(w.List->grListMsg->GetSelectedCount(), static_cast<int>(c.ids.size()));
            }
            ASSERT_TRUE(w.mnvcMsgElimina->isEnabled());
            // The menu, the tool button and the two keys must all lead to the same command. The
            // keys are sent to the grid itself, since that is where a user presses them.
            switch (c.how) {
            case How::Menu: w.mnvcMsgElimina->trigger(); break;
            case How::Button: w.btMsgElimina->trigger(); break;
            case How::Key: QTest::keyClick(w.List->grListMsg, Qt::Key_Delete); break;
            case How::ShiftKey: QTest::keyClick(w.List->grListMsg, Qt::Key_Delete, Qt::ShiftModifier); break;
            }
            // An ASSERT, because front() on an empty list is undefined and would hide the real
            // failure.
            ASSERT_FALSE(boxes.shown().empty());
            EXPECT_EQ(boxes.shown().front().text, AnsiString(c.question));
            EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::YesNo);
            std::vector<std::string> after;
            // Starts at 1 to leave out the question, which was checked above.
            for (std::size_t i = 1; i < boxes.shown().size(); ++i)
                after.push_back(boxes.shown()[i].text);
            EXPECT_EQ(after, c.afterwards);
            EXPECT_EQ(deletions(), c.sent);
            // The guard must be free again once the command returns, or the next deletion would be
            // refused as still in progress.
            EXPECT_FALSE(orv::mainwin::TMsgOperationGuard::running());
            // The list shows what is left.
            for (const TArIDMsgEle& e : w.List->MsgList())
                EXPECT_TRUE(e.ID == 9021 || std::find(c.ids.begin(), c.ids.end(), e.ID) == c.ids.end()) << e.ID;
        });
    }
    // The stand-in did what the server does (a definitive deletion deletes, though a trash is
    // named); a virtual folder lost only its references.
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = 9001"), "0");
    // 9011 was sent without the definitive mark, but with no trash to go to the row itself is
    // gone.
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = 9011"), "0");
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM MsgVirtualFolders WHERE IDCartella = 24"), "0");
    // These three were deleted from the virtual folder, and the messages themselves are all still
    // there.
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID IN (1, 7, 9002)"), "3");
    // The allowed message moved to trash 10, and the denied one stayed in the outbox although both
    // were selected.
    EXPECT_EQ(folderOf(9020), "10");
    EXPECT_EQ(folderOf(9021), "8");
}

// A second deletion while the first waits for the server is refused; the first goes on.
TEST_F(MainWindowDelete, ASecondDeletionWhileOneWaitsIsRefused)
{
    addMail(9001, 2);
    orv::sim::SimScript silent;
    silent.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    // The silence holds for one request only; a later MSGDELETE is answered as usual.
    sim->scriptOnce("MSGDELETE", silent);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 9001);
        bool tried = false;
        // The program's events run while the first waits (the user's keys wait for its end): a
        // deletion asked for from one of them is refused.
        QTimer second;
        QObject::connect(&second, &QTimer::timeout, [&] {
            // Until the request has reached the server the first deletion is not yet waiting for
            // it, so the timer simply tries again 10 ms later.
            if (sim->requests("MSGDELETE").empty())
                return;
            // Stopped before the second command, so that a further tick cannot start a third one
            // while this is being handled.
            second.stop();
            w.mnvcMsgElimina->trigger();
            tried = true;
            // Sends the reply that the silent server held back. The first deletion is still
            // waiting for it and would otherwise run into its time-out.
            sim->push({"RETURN_OK", orv::srv::CodeMsgDelete, 0, {}});
        });
        second.start(10);
        w.mnvcMsgElimina->trigger();
        EXPECT_TRUE(tried);
        // Only the first deletion reached the server; the second was turned away before sending
        // anything.
        EXPECT_EQ(deletions().size(), 1u);
        // One question and one refusal. The second deletion is stopped before it asks for
        // confirmation, so a single prepared answer is enough.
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
    // Two answers, as the deletion that times out and the one after it each ask for confirmation.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 9001);
        // Shortened to 300 ms so that the test does not sit through the usual wait. It is raised
        // again before the second deletion, which has to succeed even on a slow machine.
        w.MsgDeleteTimeoutMs = 300;
        try {
            // Called directly and not through the action, so the exception reaches this catch
            // without passing through Qt's signal handling.
            w.MsgCommands->DeleteSelectedMsgs(false);
            ADD_FAILURE() << "no time-out";
        } catch (const EOrvanto& e) {
            EXPECT_EQ(AnsiString(e.what()), "Errore di timeout: il server non risponde.");
        }
        // The guard must be released on the way out through the exception as well; if it stayed
        // set, the deletion below would be refused.
        EXPECT_FALSE(orv::mainwin::TMsgOperationGuard::running());
        EXPECT_EQ(folderOf(9001), "2");
        w.List->LoadMsgList(2, 9001);
        w.MsgDeleteTimeoutMs = orv::test::patienceMs();
        w.mnvcMsgElimina->trigger();
        // The request that got no answer is recorded too, so the same message appears twice. Only
        // the second one moved it to trash 5.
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
    std::string s;
    for (const QAction* a : menu->actions()) {
        // An item with a Tag and no sub-menu gives "Posta elettronica/1"; one with a sub-menu and
        // no Tag gives "Posta interna [Tutti gli account/2, ...]". Whole menus can thus be
        // compared as one string, order included.
        s += (s.empty() ? "" : ", ") + a->text().toStdString();
        if (a->data().isValid())
            s += "/" + std::to_string(a->data().toInt());
        // The function calls itself for the inner menu, so any depth is written out with nested
        // brackets.
        if (const QMenu* sub = a->menu<QMenu*>())
            s += " [" + sendFetchShape(sub) + "]";
    }
    return s;
}

QAction* sendFetchItem(const QMenu* menu, const QString& text)
{
    // Looks only at the menu's own items, not inside sub-menus, and gives null when no caption
    // matches exactly. An access-key mark (&) in a caption would count as part of it.
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST_F(MainWindowStart, OpeningMessagesBuildsTheSendReceiveItemsAndAClickSends)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // The sub-menus are built when the menu is about to show, so the signal must come before
        // anything below looks at them.
        emit w.mnMsg->aboutToShow();
        // An ASSERT, because a missing sub-menu would be dereferenced in the comparison that
        // follows.
        ASSERT_NE(w.SendReceive->mnvcMsgInviaRicevi->menu<QMenu*>(), nullptr);
        EXPECT_EQ(sendFetchShape(w.SendReceive->mnvcMsgInviaRicevi->menu<QMenu*>()),
                  "Tutte le cartelle/-1, Posta elettronica/1, Posta interna [Tutti gli account/2, "
                  "mario.rossi@orvanto/3, giulia.bianchi@orvanto/4]");
        // Internal accounts fetch nothing: only the folder of the external one is left.
        ASSERT_NE(w.SendReceive->mnvcMsgRicevi->menu<QMenu*>(), nullptr);
        EXPECT_EQ(sendFetchShape(w.SendReceive->mnvcMsgRicevi->menu<QMenu*>()), "Posta elettronica/1");
        // Each of the three has a letter of its own (the window check below holds them apart).
        for (const QAction* a : {w.SendReceive->mnvcMsgInviaRicevi, w.SendReceive->mnvcMsgInvia, w.SendReceive->mnvcMsgRicevi})
            EXPECT_TRUE(a->text().contains(u'&')) << a->text().toStdString();

        sendFetchItem(w.SendReceive->mnvcMsgInviaRicevi->menu<QMenu*>(), QStringLiteral("Posta elettronica"))->trigger();
        sendFetchItem(w.SendReceive->mnvcMsgRicevi->menu<QMenu*>(), QStringLiteral("Posta elettronica"))->trigger();
        // The tool button offers the same entries under it; its pop-up sends and receives.
        w.SendReceive->btMsgInviaRicevi->trigger();
        // The trigger has already returned while the pop-up is still open, so the test can pick an
        // item from it and must close it itself.
        EXPECT_TRUE(w.SendReceive->PopupMenuInviaRicevi->isVisible());
        EXPECT_EQ(sendFetchShape(w.SendReceive->PopupMenuInviaRicevi), sendFetchShape(w.SendReceive->mnvcMsgInviaRicevi->menu<QMenu*>()));
        sendFetchItem(w.SendReceive->PopupMenuInviaRicevi, QStringLiteral("Tutte le cartelle"))->trigger();
        w.SendReceive->PopupMenuInviaRicevi->close();
        // The requests arrive at the server after the clicks have returned, so the test waits for
        // the third before comparing.
        ASSERT_TRUE(orv::test::waitUntil([&] { return sim->requests("SENDFETCH").size() >= 3; }));
        std::vector<std::array<int, 2>> sent;
        for (const orv::sim::SimRequest& r : sim->requests("SENDFETCH"))
            sent.push_back({r.param(1), r.param(2)});
        // The first number is the Tag of "Posta elettronica", the second is 2 for send and receive
        // and 0 for receive only. "Tutte le cartelle" has the Tag -1, but what is sent for it is
        // again folder 1 with 2.
        EXPECT_EQ(sent, (std::vector<std::array<int, 2>>{{1, 2}, {1, 0}, {1, 2}}));
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

} // namespace
