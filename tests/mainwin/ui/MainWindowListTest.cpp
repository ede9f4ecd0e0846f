/*
 * Drives the main window's message list against a test database and checks which messages it
 * lists, which commands it enables, how rows open and drag, and how a long folder is read in
 * pieces. The checks run in a callback given to onNormalWindow: the callback picks a folder or
 * builds a tree node, then compares the grid, status text and menu items with the stored rows.
 * Service doubles and a replaceable commands object record what the list asks of the rest of the
 * program. Tests that change rows through s_db put them back with their own statements, so an
 * early exit between the two leaves the change in place.
 */
#include "MainWindowFixture.h"

namespace {

// Stands in for the window in the commands the list starts on its rows while it lives; what the
// test leaves unset still goes to the window.
class ListCommandsStandIn final : public IMsgListCommands {
public:
    // SetCommands hands back the commands that were in place, so one call both installs this
    // object and yields the reference to forward to. The two hooks are declared above the
    // references, so they are already constructed when *this is handed over.
    explicit ListCommandsStandIn(TMsgListPanel& list) : m_list(list), m_window(list.SetCommands(*this)) {}
    // Puts the earlier commands back. The guard must therefore end before the list does, and
    // nested guards must end in reverse order.
    ~ListCommandsStandIn() { m_list.SetCommands(m_window); }
    // A copy would restore the window's commands on its own destruction while the first guard
    // still counts on being installed.
    ListCommandsStandIn(const ListCommandsStandIn&) = delete;
    ListCommandsStandIn& operator=(const ListCommandsStandIn&) = delete;

    // An empty hook tests as false, and the call then goes to the window. A test sets only the
    // hook it wants to watch.
    std::function<void()> PrepareNuovoDone;
    std::function<bool(int Row)> ToggleDone;

    void PrepareNuovo() override { PrepareNuovoDone ? PrepareNuovoDone() : m_window.PrepareNuovo(); }
    bool ToggleMsgProcessed(int Row) override
    {
        // The result of the hook, or of the window, goes back to the list unchanged.
        return ToggleDone ? ToggleDone(Row) : m_window.ToggleMsgProcessed(Row);
    }

private:
    TMsgListPanel& m_list;
    IMsgListCommands& m_window;
};

// The same commands are checked on a folder with two messages and on one with none, so a command
// that ignores the folder's contents fails one of the two halves.
TEST_F(MainWindowList, AFolderListsItsMessagesAndAnEmptyOneOffersNoCommand)
{
    // Declaration order matters here: `registered` is destroyed first, while the services and the
    // editor it refers to still exist.
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // A command without a handler stays disabled whatever the rules say, so the handlers must
        // be there before the enabled states can show what the rules decide.
        handleEveryCommand(w);
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("2 messaggi presenti (di cui 1 da leggere)"));
        EXPECT_FALSE(w.List->grListMsg->GetCellID(4, 1).isEmpty());
        for (const char* on : {"mnvcFileOpen", "mnvcFileSaveAs", "mnvcFileStampa", "mnvcFileExportEMail",
                               "mnvcMsgSpostaIn", "mnvcMsgCopiaIn", "mnvcMsgInstradaSposta", "mnvcMsgInstradaCopia",
                               "mnvcMsgAddToRubrica", "mnvcMsgAddInstrada", "mnvcMsgSetVirtualFolders",
                               "mnvcMsgElimina", "btMsgElimina", "btStampa"})
            EXPECT_TRUE(item(w, on)->isEnabled()) << on;
        // This item is hidden in an ordinary folder and appears only where the list gathers
        // messages from elsewhere, such as folder 24 or a case node below.
        EXPECT_FALSE(w.mnvcMsgGoToRealMsg->isVisible());
        EXPECT_EQ(w.List->grListMsg->contextMenuPolicy(), Qt::CustomContextMenu);
        EXPECT_TRUE(w.Preview->pnHeader->isEnabled());

        // The account folder itself holds nothing.
        ASSERT_TRUE(selectFolder(w, 1));
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 0);
        EXPECT_EQ(w.StatusText->text(), QString());
        for (const char* off : {"mnvcFileOpen", "mnvcFileSaveAs", "mnvcFileStampa", "mnvcFileExportSMS",
                                "mnvcMsgRispondi", "mnvcMsgScanVirus", "mnvcMsgSpostaIn", "mnvcMsgElimina",
                                "btMsgElimina", "btStampa", "btViewZoomIn"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        for (const char* hidden : {"mnvcMsgReinviaFax", "mnvcMsgRispondiSMS", "mnvcMsgNewEMailFromBozza",
                                   "mnvcMsgGoToRealMsg", "mnvcViewZoom", "mnvcViewRotate90All"})
            EXPECT_FALSE(item(w, hidden)->isVisible()) << hidden;
        // With no message to act on, a right click must not open the pop-up menu, whereas the
        // filled folder above uses the custom menu policy.
        EXPECT_EQ(w.List->grListMsg->contextMenuPolicy(), Qt::PreventContextMenu);
        EXPECT_FALSE(w.Preview->pnHeader->isEnabled());
        // The blank row an empty list keeps is not shown selected.
        EXPECT_TRUE(w.List->grListMsg->selectionModel()->selectedIndexes().isEmpty());
        int folder = 0;
        int msg = 0;
        // A folder is selected, but without a row there is no current message, so the call reports
        // false.
        EXPECT_FALSE(w.List->GetCurrentMsg(folder, msg));

        // One message takes the singular wording, and with none to read the part in brackets is
        // left out.
        ASSERT_TRUE(selectFolder(w, 13));
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("1 messaggio presente"));
        checkKeyboard(w);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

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
        // The pop-up items get their states when the menu is about to open, so this call must come
        // before the sweep over the actions.
        w.List->PopupMenuListMsgPopup();
        // Checks an implication for each command action in the window: if it is enabled, it has a
        // handler. Disabled actions pass without one.
        for (TCommandAction* a : w.findChildren<TCommandAction*>())
            EXPECT_TRUE(!a->isEnabled() || a->HasHandler()) << a->objectName().toStdString();
        // Once they are there, the next state change enables it.
        qobject_cast<TCommandAction*>(item(w, "mnvcMsgAddToRubrica"))->SetAvailable({});
        ASSERT_TRUE(selectFolder(w, 13));
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_TRUE(item(w, "mnvcMsgAddToRubrica")->isEnabled());
    });
}

// The second argument of LoadMsgList is the ID of the message to make current. An ID that is not
// in the folder falls back to the first row.
TEST_F(MainWindowList, TheAskedMessageBecomesCurrentElseTheFirstRow)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        EXPECT_EQ(currentMsg(w), 1);
        w.List->LoadMsgList(2, 2);
        EXPECT_EQ(currentMsg(w), 2);
        const int second = w.List->grListMsg->Row();
        // No message in the folder has ID 999, so the selection lands on row 1 instead of staying
        // on message 2.
        w.List->LoadMsgList(2, 999);
        EXPECT_EQ(w.List->grListMsg->Row(), 1);

        // A title click sorts on the column and keeps the message.
        w.List->LoadMsgList(2, 2);
        const int before = w.List->grListMsg->Row();
        EXPECT_EQ(before, second);
        w.List->grListMsgTitleClick(colOf(w, MsgListCol::Subject));
        EXPECT_NE(w.List->MsgListOrder(), DefaultMsgListOrder);
        EXPECT_EQ(currentMsg(w), 2);
        w.List->grListMsgTitleClick(colOf(w, MsgListCol::Subject));
        EXPECT_EQ(currentMsg(w), 2);
        // After two title clicks the message is back on the row it had under the default order.
        // The folder has two rows: if `before` is 1, the check rules out row 2 and leaves 1, and
        // the other way round.
        EXPECT_NE(w.List->grListMsg->Row(), before == 1 ? 2 : 1);

        // Without a selected node there is no current message, whatever the list shows.
        w.Tree->treeCartelle->setCurrentItem(nullptr);
        int folder = 0;
        int msg = 0;
        EXPECT_FALSE(w.List->GetCurrentMsg(folder, msg));
    });
}

TEST_F(MainWindowList, AFolderTheUserMayNotReadIsSaidSoWhenAMessageInItWasAsked)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        // Asking for message 3 in a folder this user may not read lists nothing and tells her why.
        w.List->LoadMsgList(22, 3);
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 0);
        EXPECT_EQ(boxes.lastText(), "Permessi insufficienti per accedere alla cartella contenente il messaggio richiesto");
        const std::size_t shown = boxes.textsUtf8().size();
        // With -1 no message is asked for, so the same refusal stays silent: the number of boxes
        // must not grow, though the list is empty again.
        w.List->LoadMsgList(22, -1);
        EXPECT_EQ(boxes.textsUtf8().size(), shown);
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 0);
        // In the internal mail she reads her own account's messages only.
        ASSERT_TRUE(selectFolder(w, 7));
        EXPECT_EQ(listedIDs(w), std::vector<int>{5});
    });
}

// Each double keeps what it was asked to show, so the sizes of the records prove both that the
// right window was used and that it was opened just once.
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
        // The message in this folder goes to the fax viewer, which must start at its first page,
        // counted from 0, at zoom 1.0.
        ASSERT_TRUE(selectFolder(w, 12));
        ASSERT_TRUE(w.mnvcFileOpen->isEnabled());
        w.mnvcFileOpen->trigger();
        ASSERT_EQ(viewer.shown.size(), 1u);
        EXPECT_EQ(viewer.shown[0].ID, 7);
        EXPECT_EQ(viewer.shown[0].zoom, 1.0);
        EXPECT_EQ(viewer.shown[0].page, 0);

        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        w.mnvcFileOpen->trigger();
        ASSERT_EQ(editor.shown.size(), 1u);
        EXPECT_TRUE(editor.shown[0].Opened);
        EXPECT_EQ(editor.shown[0].FolderID, 2);
        EXPECT_EQ(editor.shown[0].EditKind, 0);
        EXPECT_EQ(editor.shown[0].MsgID, 1);
        EXPECT_EQ(editor.shown[0].Msg.ID, 1);
        EXPECT_EQ(editor.shown[0].Msg.MsgFrom, "l.ferrari@edilnord.example");

        // An SMS shows its text as the body; a double click opens like the menu.
        ASSERT_TRUE(selectFolder(w, 17));
        // The click aims at the sender column because a press in the first column toggles the
        // processed flag instead.
        QTest::mouseDClick(w.List->grListMsg->viewport(), Qt::LeftButton, {}, cellPoint(w, 1, colOf(w, MsgListCol::From)));
        // The e-mail above was the first entry, so a size of 2 means the double click opened one
        // window, not two.
        ASSERT_EQ(editor.shown.size(), 2u);
        EXPECT_EQ(editor.shown[1].MsgID, 10);
        EXPECT_NE(editor.shown[1].Msg.TextBody.find("appuntamento"), std::string::npos);

        // A saved draft comes back into the list.
        ASSERT_TRUE(selectFolder(w, 23));
        // The draft goes to the draft editor and not to the message editor. Afterwards message 12
        // must be current in the list again.
        w.mnvcFileOpen->trigger();
        EXPECT_EQ(drafts.edited, std::vector<std::int32_t>{12});
        EXPECT_EQ(currentMsg(w), 12);
    });
}

// Only the message editor is registered here, so the fax in folder 12 and the draft in folder 23
// have no window to open in.
TEST_F(MainWindowList, AKindWithoutItsWindowCannotBeOpened)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        EXPECT_FALSE(w.mnvcFileOpen->isEnabled());
        w.List->PopupMenuListMsgPopup();
        EXPECT_FALSE(w.List->popmnListMsgApri->isEnabled());
        // Opens the row directly, past the disabled menu item. The list must refuse here too,
        // which the empty record at the end of the test confirms.
        w.List->grListMsgRowSelection();
        ASSERT_TRUE(selectFolder(w, 23));
        EXPECT_FALSE(w.mnvcFileOpen->isEnabled());
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_TRUE(w.mnvcFileOpen->isEnabled());
        w.List->PopupMenuListMsgPopup();
        EXPECT_TRUE(w.List->popmnListMsgApri->isEnabled());
    });
    EXPECT_EQ(editor.shown.size(), 0u);
}

// pressAndDrag returns the dragged data, or nullopt when the press started no drag. Each step
// changes one condition, so the order of the steps carries the test.
TEST_F(MainWindowList, ADragCarriesTheSelectedMessages)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        const int from = colOf(w, MsgListCol::From);
        const int first = w.List->MsgList()[0].ID;
        // A press with Ctrl held belongs to selecting rows and starts no drag. The selection is
        // cleared next so that it cannot affect the plain drag that follows.
        EXPECT_EQ(pressAndDrag(w, 1, from, Qt::ControlModifier), std::nullopt);
        w.List->grListMsg->ClearSelection();
        // With no other row selected, the pressed row travels alone, as its ID in plain decimal
        // digits.
        EXPECT_EQ(pressAndDrag(w, 1, from), QByteArray::number(first));
        w.List->grListMsg->ToggleSelectAll();
        // Pressing a row that is already part of the selection carries the whole selection, not
        // just that row.
        const std::optional<QByteArray> both = pressAndDrag(w, 1, from);
        ASSERT_TRUE(both);
        EXPECT_EQ(orv::mainwin::DecodeDragIDs(both->toStdString()).size(), 2u);
        w.List->grListMsg->ClearSelection();

        // Just after opening a row the next press only selects.
        w.List->grListMsgRowSelection();
        EXPECT_EQ(editor.shown.size(), 1u);
        // The block lasts for a single press: this one starts no drag, and the same gesture
        // repeated on the next line carries the message again.
        EXPECT_EQ(pressAndDrag(w, 1, from), std::nullopt);
        EXPECT_EQ(pressAndDrag(w, 1, from), QByteArray::number(first));

        // The first column toggles the processed flag through its hook.
        std::vector<int> toggled;
        ListCommandsStandIn commands(*w.List);
        commands.ToggleDone = [&](int row) {
            toggled.push_back(row);
            // The hook writes the flag itself, and the list then has to recount. The status text
            // loses its "di cui 1 da leggere" part, which shows that a true result makes the list
            // bring its totals up to date.
            s_db->exec("UPDATE Messaggi SET InElaborazione = ' ' WHERE IDCartella = 2");
            return true;
        };
        EXPECT_EQ(pressAndDrag(w, 2, 0), std::nullopt);
        EXPECT_EQ(toggled, std::vector<int>{2});
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("2 messaggi presenti"));
        s_db->exec("UPDATE Messaggi SET InElaborazione = 'S' WHERE ID = 1");

        // Nothing is dragged out of a virtual folder.
        ASSERT_TRUE(selectFolder(w, 24));
        EXPECT_EQ(pressAndDrag(w, 1, from), std::nullopt);
    });
}

// The pop-up menu takes its states from the matching items of the main menu each time it opens, so
// every change in this test is followed by another PopupMenuListMsgPopup call.
TEST_F(MainWindowList, ThePopUpMenuFollowsTheMessagesMenu)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        int prepared = 0;
        ListCommandsStandIn commands(*w.List);
        commands.PrepareNuovoDone = [&] { ++prepared; };
        w.List->PopupMenuListMsgPopup();
        // One opening of the menu asks for the preparation exactly once.
        EXPECT_EQ(prepared, 1);
        EXPECT_EQ(w.List->popmnListMsgSelectAll->text(), QStringLiteral("Se&leziona tutto"));
        EXPECT_TRUE(w.List->popmnListMsgSelectAll->isEnabled());
        // The pop-up menus' open and print items read as the list's own.
        for (const char* name : {"popmnListMsgApri", "popmnDHTMLEdApri", "popmnFaxApri"})
            EXPECT_EQ(item(w, name)->text(), QStringLiteral("Apri")) << name;
        EXPECT_EQ(item(w, "popmnListMsgStampa")->text(), QStringLiteral("Stampa"));
        EXPECT_TRUE(item(w, "popmnListMsgSpostaIn")->isEnabled());
        EXPECT_FALSE(item(w, "popmnListMsgGoToRealMsg")->isVisible());
        EXPECT_FALSE(item(w, "popmnListMsgReinviaFax")->isVisible());
        // Disables only the main menu's item. The pop-up counterpart must follow at the next
        // opening, which proves that it copies that state and does not work it out from the
        // folder.
        item(w, "mnvcMsgSpostaIn")->setEnabled(false);
        w.List->PopupMenuListMsgPopup();
        EXPECT_FALSE(item(w, "popmnListMsgSpostaIn")->isEnabled());
        w.List->popmnListMsgSelectAll->trigger();
        EXPECT_EQ(w.List->grListMsg->GetSelectedCount(), 2);
        w.List->PopupMenuListMsgPopup();
        // With every row selected the same item offers to clear the selection, so its caption
        // changes at the next opening.
        EXPECT_EQ(w.List->popmnListMsgSelectAll->text(), QStringLiteral("Dese&leziona tutto"));

        ASSERT_TRUE(selectFolder(w, 24));
        w.List->PopupMenuListMsgPopup();
        EXPECT_TRUE(item(w, "popmnListMsgGoToRealMsg")->isVisible());
        EXPECT_FALSE(item(w, "popmnListMsgSpostaIn")->isEnabled());
    });
}

// A fixture name of its own makes these tests a separate suite. Each of them changes stored
// messages before or while the list shows them.
class MainWindowListChanges : public MainWindowStart {};

TEST_F(MainWindowListChanges, ARefreshKeepsTheCurrentMessage)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 2);
        const int row = w.List->grListMsg->Row();
        // Dated a day ahead, the new message sorts first in the default order, newest on top.
        // Message 2 therefore moves down one row, and the 'S' flag raises the count to read from 1
        // to 2.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione) "
                   "VALUES (100, 2, 'P', 'nuovo@cliente.example', NOW(), NOW() + INTERVAL 1 DAY, 'S')");
        w.List->RefreshMsgList(true);
        EXPECT_EQ(currentMsg(w), 2);
        EXPECT_EQ(w.List->grListMsg->Row(), row + 1);
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("3 messaggi presenti (di cui 2 da leggere)"));
        // With false the refresh does not hold on to message 2 and goes to the first row, which is
        // the new message 100.
        w.List->RefreshMsgList(false);
        EXPECT_EQ(currentMsg(w), 100);
        s_db->exec("DELETE FROM Messaggi WHERE ID = 100");
        // Asked to keep a message that has just been deleted, the refresh falls back to row 1.
        w.List->RefreshMsgList(true);
        EXPECT_EQ(w.List->grListMsg->Row(), 1);
    });
}

TEST_F(MainWindowListChanges, AVirtualFolderOmitsWhatWentToATrash)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 24));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7}));
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("2 messaggi presenti"));
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isVisible());
        EXPECT_FALSE(item(w, "mnvcMsgSpostaIn")->isEnabled());
        // Moves the message itself and leaves the virtual folder's own data alone, so the list
        // must notice the trash from where the message now lies.
        s_db->exec("UPDATE Messaggi SET IDCartella = 15 WHERE ID = 7");
        w.List->RefreshMsgList(true);
        EXPECT_EQ(listedIDs(w), std::vector<int>{1});
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("1 messaggio presente"));
        s_db->exec("UPDATE Messaggi SET IDCartella = 12 WHERE ID = 7");
    });
}

TEST_F(MainWindowListChanges, AUserReadingOnlyFaxLinesSeesOnlyTheFaxes)
{
    // Archivio gets a fax and an e-mail; she may read the fax line there, not the mail account.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
               " Creazione, Modifica, Eliminazione) SELECT 21, MsgTipo, IDAccount, ' ', 'S', ' ', ' ', ' '"
               " FROM Messaggi WHERE ID = 7");
    // Same entry as the one above but without the 'S' for Lettura, taken from message 1.
    // Inheritance is blank in both, so the refusal rests on this entry. Type and account are
    // copied from the messages, so the test names no account ID.
    s_db->exec("INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
               " Creazione, Modifica, Eliminazione) SELECT 21, MsgTipo, IDAccount, ' ', ' ', ' ', ' ', ' '"
               " FROM Messaggi WHERE ID = 1");
    // Both messages now lie in the same folder, so only the account entries can explain why one is
    // listed and the other is not.
    s_db->exec("UPDATE Messaggi SET IDCartella = 21 WHERE ID IN (1, 7)");
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 21));
        EXPECT_EQ(listedIDs(w), std::vector<int>{7});
    });
    s_db->exec("UPDATE Messaggi SET IDCartella = 2 WHERE ID = 1");
    s_db->exec("UPDATE Messaggi SET IDCartella = 12 WHERE ID = 7");
    s_db->exec("DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 21");
}

TEST_F(MainWindowListChanges, ACaseNodeListsItsMessagesFromEveryFolder)
{
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1' WHERE ID IN (1, 7, 10)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        // The node carries the two case keys, Testo1 matching LumaqIDDB and Testo2 matching
        // LumaqIDPra as written above. The node data passes to AddDataNode by move, so it must be
        // filled in first.
        auto data = std::make_unique<TDataNode>();
        data->Tipo = 'P';
        data->Testo1 = "A1";
        data->Testo2 = "P1";
        QTreeWidgetItem* node = AddDataNode(w.Tree->treeCartelle, nullptr, QStringLiteral("Pratica P1"), {}, std::move(data));
        w.Tree->treeCartelle->setCurrentItem(node);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7, 10}));
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isVisible());
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isEnabled());
        // Each command has a handler by now, so these are disabled by the rules for a case node
        // and not for want of one.
        for (const char* off : {"mnvcMsgSpostaIn", "mnvcMsgCopiaIn", "mnvcMsgElimina", "mnvcMsgRispondi"})
            EXPECT_FALSE(item(w, off)->isEnabled()) << off;
        EXPECT_FALSE(item(w, "mnvcMsgReinviaFax")->isVisible());
        EXPECT_EQ(pressAndDrag(w, 1, colOf(w, MsgListCol::From)), std::nullopt);
        // Starts at -1 so that the 0 expected below proves the call wrote it: a case node gives a
        // current message but no folder of its own.
        int folder = -1;
        int msg = 0;
        EXPECT_TRUE(w.List->GetCurrentMsg(folder, msg));
        EXPECT_EQ(folder, 0);
        // A refresh must gather the messages by case again, and not by the folder number 0.
        w.List->RefreshMsgList(true);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7, 10}));
    });
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '' WHERE ID IN (1, 7, 10)");
}

// On a case node a message lying in a trash folder is marked as such, and the case line names the
// folder the message lies in.
TEST_F(MainWindowListChanges, ACaseNodeMarksATrashedMessageAndNamesItsFolder)
{
    // Message 1 gets the case keys and moves to folder 5 in one statement, so it belongs to the
    // case and lies in the trash when the window starts.
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1', IDCartella = 5 WHERE ID = 1");
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S'");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        auto data = std::make_unique<TDataNode>();
        data->Tipo = 'P';
        data->Testo1 = "A1";
        data->Testo2 = "P1";
        QTreeWidgetItem* node = AddDataNode(w.Tree->treeCartelle, nullptr, QStringLiteral("Pratica P1"), {}, std::move(data));
        w.Tree->treeCartelle->setCurrentItem(node);
        ASSERT_EQ(listedIDs(w), (std::vector<int>{1}));
        ASSERT_EQ(w.Preview->CurrentMsg().ID, 1);
        EXPECT_EQ(w.Preview->edHeaderSubject->text(),
                  QStringLiteral("(MESSAGGIO CESTINATO) - Offerta ristrutturazione uffici"));
        // isVisibleTo asks whether the field would show along with the window, so the answer does
        // not depend on the window being on screen.
        EXPECT_TRUE(w.Preview->edHeaderLumaqPra->isVisibleTo(&w));
        EXPECT_EQ(w.Preview->lbHeaderLumaqPra->text(), QStringLiteral("Cartella:"));
        // The folder is named by its full path, with a single backslash between the levels.
        EXPECT_EQ(w.Preview->edHeaderLumaqPra->text(), QStringLiteral("Posta elettronica\\Cestino"));

        // In the trash folder itself the subject stands as it is.
        ASSERT_TRUE(selectFolder(w, 5));
        w.List->LoadMsgList(5, 1);
        ASSERT_EQ(w.Preview->CurrentMsg().ID, 1);
        EXPECT_EQ(w.Preview->edHeaderSubject->text(), QStringLiteral("Offerta ristrutturazione uffici"));
        // In a real folder the same line goes back to its case caption, so the label must be reset
        // when the view leaves the case node.
        EXPECT_EQ(w.Preview->lbHeaderLumaqPra->text(), QStringLiteral("Pratica LQ:"));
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
    // The expected order comes from the database with both sort keys. IDs 1038 and 1039 share
    // minute 519, so the ID decides and 1039 comes first. Here idAt(1) is 1039 and idAt(33) is
    // 1007.
    const std::vector<std::optional<std::string>> ordered =
        s_db->column("SELECT ID FROM Messaggi WHERE IDCartella = 22 ORDER BY DTRxTx DESC, ID DESC");
    // Grid rows count from 1 and the vector from 0. Both at() and value() throw on a bad row or a
    // NULL, so a wrong row cannot pass unnoticed.
    const auto idAt = [&](int row) { return std::stoi(ordered.at(static_cast<std::size_t>(row - 1)).value()); };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Must be set before the folder is selected. The first page ends at row 5, between IDs
        // 1035 and 1034, which share a minute, so reading on by time alone would lose or repeat a
        // message. Chunks of 7 then end at rows 12, 19, 26, 33 and 40.
        w.List->MsgListFirstChunk = 5;
        w.List->MsgListChunk = 7;
        // Runs `step` from the event loop right after the count that follows the first page, before
        // the next chunk: calls queued from the loop run in the order they were queued.
        const auto afterCount = [&](const std::function<void()>& step) {
            bool ran = false;
            QTimer::singleShot(0, &w, [&] {
                ran = true;
                EXPECT_TRUE(w.List->MsgListCounted());
                EXPECT_TRUE(w.List->MsgListReading());
                EXPECT_EQ(w.List->MsgListReadCount(), 5u);
                step();
            });
            // A failed ASSERT inside a lambda leaves only the lambda, so the test body goes on
            // after it.
            ASSERT_TRUE(orv::test::waitUntil([&] { return ran; }));
        };
        ASSERT_TRUE(selectFolder(w, 22));
        // The first page is there before the folder is counted; the count then sizes the list.
        EXPECT_FALSE(w.List->MsgListCounted());
        EXPECT_TRUE(w.List->MsgListReading());
        EXPECT_EQ(w.List->MsgListReadCount(), 5u);
        // Until the count arrives the grid is only as long as what was read, and the status line
        // stays empty rather than show a partial total.
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 5);
        EXPECT_TRUE(w.StatusText->text().isEmpty());
        EXPECT_FALSE(w.List->grListMsg->GetCellID(MsgListCol::Subject, 5).isEmpty());
        afterCount([&] {
            // The grid has its full length while only 5 rows are read. Of the IDs 1000 to 1039,
            // the 10 divisible by 4 carry the 'S' flag.
            EXPECT_EQ(w.List->grListMsg->RecordCount(), 40);
            EXPECT_EQ(w.StatusText->text(), QStringLiteral("40 messaggi presenti (di cui 10 da leggere)"));
        });
        ASSERT_TRUE(orv::test::waitUntil([&] { return !w.List->MsgListReading(); }));
        EXPECT_EQ(w.List->MsgListReadCount(), 40u);
        // Comparing each position catches a message skipped or read twice where two chunks meet.
        for (int row = 1; row <= 40; ++row)
            ASSERT_EQ(w.List->MsgList()[static_cast<std::size_t>(row - 1)].ID, idAt(row)) << row;
        // The rows on screen that were drawn empty have their texts now.
        EXPECT_EQ(w.List->grListMsg->GetCellID(MsgListCol::Subject, 6),
                  QStringLiteral("Offerta ") + QString::number(idAt(6)));

        // A message beyond the first chunk: the read completes before it is selected.
        w.List->LoadMsgList(22, idAt(33));
        // No event loop runs between the two calls, so LoadMsgList itself must have finished the
        // read before returning.
        EXPECT_FALSE(w.List->MsgListReading());
        EXPECT_EQ(w.List->grListMsg->Row(), 33);
        EXPECT_EQ(currentMsg(w), idAt(33));

        EXPECT_TRUE(w.List->MsgListCounted());

        // Moving to a row not read yet reads the rest first.
        w.List->LoadMsgList(22, -1);
        afterCount([&] {
            ASSERT_EQ(w.List->grListMsg->RecordCount(), 40);
            // Only 5 rows are read at this point. The move to row 20 must complete the read at
            // once, or the current message could not be known.
            w.List->grListMsg->GoToRow(20, 1);
            EXPECT_FALSE(w.List->MsgListReading());
            EXPECT_EQ(currentMsg(w), idAt(20));
        });

        // A rebuild drops the read that was running.
        w.List->LoadMsgList(22, -1);
        ASSERT_TRUE(w.List->MsgListReading());
        ASSERT_TRUE(selectFolder(w, 2));
        bool passed = false;
        // One pass of the event loop gives a step left over from the dropped read its chance to
        // run. The list must still hold only the messages of folder 2.
        QTimer::singleShot(0, &w, [&] { passed = true; });
        ASSERT_TRUE(orv::test::waitUntil([&] { return passed; }));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 2}));
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 2);

        // Messages gone while the list was read: the list becomes what was read.
        ASSERT_TRUE(selectFolder(w, 22));
        afterCount([&] {
            ASSERT_EQ(w.List->grListMsg->RecordCount(), 40);
            // Rows 30, 31 and 40 lie past the 5 already read but are included in the count of 40.
            // The read therefore ends with 37, and the grid and status text must shrink to match.
            s_db->exec("DELETE FROM Messaggi WHERE ID IN (" + std::to_string(idAt(30)) + ", " +
                       std::to_string(idAt(31)) + ", " + std::to_string(idAt(40)) + ")");
        });
        ASSERT_TRUE(orv::test::waitUntil([&] { return !w.List->MsgListReading(); }));
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 37);
        EXPECT_EQ(w.List->MsgList().size(), 37u);
        // Only the start of the text is compared, because the deleted messages change the number
        // still to read as well: ID 1000 carried the flag.
        EXPECT_TRUE(w.StatusText->text().startsWith(QStringLiteral("37 messaggi presenti")));

        // Messages filed below the read part while the list was read: the list grows to show them.
        w.List->LoadMsgList(22, -1);
        afterCount([&] {
            // Both are dated before all the others, so they sort last and fall in the part not
            // read yet. The count taken before was 37, and the read finds 39. The older one, 1100,
            // ends up at the very bottom.
            s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx)"
                       " VALUES (1100, 22, 'P', 'a@example.it', 'Vecchia 1', '2025-01-01', '2025-01-01'),"
                       " (1101, 22, 'P', 'b@example.it', 'Vecchia 2', '2025-01-02', '2025-01-02')");
        });
        ASSERT_TRUE(orv::test::waitUntil([&] { return !w.List->MsgListReading(); }));
        EXPECT_EQ(w.List->grListMsg->RecordCount(), 39);
        EXPECT_EQ(w.List->MsgList().size(), 39u);
        EXPECT_EQ(w.List->MsgList().back().ID, 1100);
        EXPECT_TRUE(w.StatusText->text().startsWith(QStringLiteral("39 messaggi presenti")));
    });
    // Deletes by folder and not by ID range, so the two messages added later, 1100 and 1101, go as
    // well.
    s_db->exec("DELETE FROM Messaggi WHERE IDCartella = 22");
}

} // namespace
