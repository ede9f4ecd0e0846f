/*
 * Drives the main window through its menus, toolbar and message list against a test database, then
 * checks the files, print jobs, database rows and other windows that result. Each test does its
 * work in a lambda that onNormalWindow calls with the window; most select a folder, load one
 * message by folder and message ID, and trigger an action. Scripted answers stand in for the save
 * and print dialogs, and message boxes are gathered in `boxes` for comparison. Services are set up
 * and registered before the window opens. Database changes made through s_db outlast the lambda,
 * so several tests undo theirs after it.
 */
#include "MainWindowFixture.h"

namespace {

// --- Views, saving and printing -------------------------------------------------------------------

class MainWindowViews : public MainWindowStart {};

// The save dialog as a user answers it: each proposal is recorded and the file chosen is the
// proposal's extension added to `base`.
struct SaveAnswer {
    // One call of the dialog. The fields stand in the order of the callback's arguments, because
    // the entry is built by position.
    struct Asked {
        QString proposed, ext, filter;
    };
    // Grows over a whole test, so the second save is entry 1 and not a fresh entry 0.
    std::vector<Asked> asked;
    // Full path without extension. It is read when the dialog is asked, so it can be changed
    // between one save and the next.
    fs::path base;
    // The callback keeps a pointer to this object, which must therefore outlive every save made
    // through the window.
    void install(TFrmMain& w)
    {
        w.ChooseSaveFile = [this](const QString& proposed, const QString& ext, const QString& filter) {
            asked.push_back({proposed, ext, filter});
            // Plain concatenation: a base ending in "mail" with ".eml" gives "mail.eml", so the
            // extension has to bring its own dot.
            return QString::fromStdString(base.string()) + ext;
        };
    }
};

TEST_F(MainWindowViews, SaveAsWritesEachKindAsItsFile)
{
    const ThreePageFaxGuard fax(*s_db);
    const auto conn = orv::test::connectClient(*s_db);
    // The expected bytes are read straight from the database over a separate connection,
    // independently of the window's save.
    const AnsiString source = ReadMailText(conn.get(), 1);
    // An empty source would make the later comparison with the saved file prove nothing.
    ASSERT_FALSE(source.empty());
    SaveAnswer save;
    const fs::path out = home.dataHome() / "salvati";
    fs::create_directories(out);
    // A failed ASSERT inside the lambda returns from the lambda alone, so the UPDATE that restores
    // the SMS text after it still runs.
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        save.install(w);
        // An e-mail: its stored source, byte for byte, under its subject.
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        save.base = out / "mail";
        w.mnvcFileSaveAs->trigger();
        // The size is asserted, not just expected, because the next lines index the entry.
        ASSERT_EQ(save.asked.size(), 1u);
        EXPECT_EQ(save.asked[0].proposed, QStringLiteral("Offerta ristrutturazione uffici"));
        EXPECT_EQ(save.asked[0].ext, QStringLiteral(".eml"));
        EXPECT_EQ(save.asked[0].filter, QStringLiteral("*.eml|*.eml"));
        EXPECT_EQ(orv::test::readFile(out / "mail.eml"), source);

        // A fax: every page of cover and document in one TIFF, under no proposed name.
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        save.base = out / "fax";
        w.mnvcFileSaveAs->trigger();
        ASSERT_EQ(save.asked.size(), 2u);
        EXPECT_EQ(save.asked[1].proposed, QString());
        EXPECT_EQ(save.asked[1].ext, QStringLiteral(".tiff"));
        orv::fax::TBXTiffImg saved;
        int pages = 0;
        EXPECT_TRUE(orv::fax::LoadTiffImg(orv::test::readFile(out / "fax.tiff"), pages, saved));
        // One cover page plus the three pages of the document.
        EXPECT_EQ(pages, 4);

        // An SMS: its text file, whose text keeps its line break.
        s_db->exec("UPDATE Messaggi SET Attachments = 'Ritiro merce\r\nalle 15' WHERE ID = 10");
        ASSERT_TRUE(selectFolder(w, 17));
        w.List->LoadMsgList(17, 10);
        save.base = out / "sms";
        w.mnvcFileSaveAs->trigger();
        ASSERT_EQ(save.asked.size(), 3u);
        EXPECT_EQ(save.asked[2].ext, QStringLiteral(".txt"));
        const std::string text = orv::test::readFile(out / "sms.txt");
        // The match spans the last header line, the empty line after it and the whole body, so a
        // lost or doubled line break in between fails the test.
        EXPECT_NE(text.find("Flash:   No\r\n\r\nRitiro merce\r\nalle 15"), std::string::npos) << text;

        // A file that cannot be written: its text, and the window goes on.
        save.base = out / "missing" / "sms";
        w.mnvcFileSaveAs->trigger();
        // The count runs from the start of the test, so one box also means that the three earlier
        // saves raised none.
        EXPECT_EQ(boxes.count(), 1u);
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_TRUE(w.isVisible());
    });
    // Puts the SMS text back for other tests. The doubled apostrophe is SQL's escape for one, and
    // CONVERT passes the accented text on as latin1.
    s_db->exec("UPDATE Messaggi SET Attachments = CONVERT('Confermo l''appuntamento di lunedì alle 15. Grazie, "
               "Paolo Esposito' USING latin1) WHERE ID = 10");
}

TEST_F(MainWindowViews, PrintingAReceivedFaxMarksItsQueueRowsWithEveryPage)
{
    // Replaces the print system for the test: the jobs sent and the queues offered can be read and
    // changed through its state.
    orv::test::ScopedFakePrinting printing;
    const ThreePageFaxGuard fax(*s_db);
    s_db->exec("UPDATE Messaggi SET RecvdSent = 'R' WHERE ID = 200");
    // Three queue rows that differ in Tipo alone, so the outcome shows which types printing marks.
    s_db->exec("INSERT INTO CodaFax (ID, IDMsg, Stato, Stampato, Tipo) VALUES (50, 200, 'R', ' ', 'F'),"
               " (51, 200, 'R', ' ', 'C'), (52, 200, 'R', ' ', 'R')");
    int asked = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Answers the print dialog and counts in `asked` how often it came up. It stays in scope
        // for both print attempts below.
        const orv::test::ScriptedPrinterChoice dialogs([&](QWidget*) { return confirmedPrintDialog(&asked); });
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        // The list's "Stampa" runs the File item.
        w.List->PopupMenuListMsgPopup();
        item(w, "popmnListMsgStampa")->trigger();
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(printing.state->jobs[0].title, "OrvantoFax");
        // Both conditions must hold for a row to be listed. Rows 50 and 51 are marked with all
        // four pages, while 52, of type 'R', is left out and so stayed unmarked.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM CodaFax WHERE Stampato = 'S' AND "
                               "NumPages = 4"),
                  "50,51");

        // Without a print queue: said, and nothing is asked or printed.
        printing.state->queues.clear();
        printing.state->defaultQueue.clear();
        w.btStampa->trigger();
        // Still 1 from the first print: the missing queue is noticed before the dialog would open.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(boxes.textsUtf8(),
                  std::vector<std::string>{"Nessuna stampante definita per questo sistema: impossibile stampare."});
    });
    s_db->exec("DELETE FROM CodaFax WHERE ID IN (50, 51, 52)");
}

TEST_F(MainWindowViews, AnEMailAndAnSmsArePrintedThroughTheDialog)
{
    orv::test::ScopedFakePrinting printing;
    // Counts across both prints, so it stands at 2 after the second.
    int asked = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        const orv::test::ScriptedPrinterChoice dialogs([&](QWidget*) { return confirmedPrintDialog(&asked); });
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        w.mnvcFileStampa->trigger();
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(printing.state->jobs[0].queue, "Ufficio");
        EXPECT_EQ(printing.state->jobs[0].title, "Orvanto - E-mail");
        // Laid out in the hidden print control, header above the preview's body.
        ASSERT_NE(w.Views->DHTMLEditPrint, nullptr);
        EXPECT_FALSE(w.Views->DHTMLEditPrint->isVisible());
        // The cast is unchecked and relies on the test setup having supplied the fake control,
        // whose html field keeps the page it was given.
        const QString printed = static_cast<orv::test::FakeHtmlEditControl*>(w.Views->DHTMLEditPrint)->html;
        EXPECT_TRUE(printed.contains(QStringLiteral("Offerta ristrutturazione uffici"))) << printed.toStdString();

        ASSERT_TRUE(selectFolder(w, 17));
        w.List->LoadMsgList(17, 10);
        // The SMS goes through the toolbar button, where the e-mail used the File menu item, so
        // both ways in are covered.
        w.btStampa->trigger();
        EXPECT_EQ(asked, 2);
        ASSERT_EQ(printing.state->jobs.size(), 2u);
        EXPECT_EQ(printing.state->jobs[1].title, "Orvanto - SMS");
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Tells whether the first checked item of the menu carries this percentage in its data. The search
// ends at that item: with 75 checked, asking for 100 gives false at once. A menu with nothing
// checked gives false too.
bool zoomChecked(QMenu* menu, int percent)
{
    for (QAction* a : menu->actions())
        if (a->isCheckable() && a->isChecked())
            return a->data().toInt() == percent;
    return false;
}

// True when no checkable item is checked, which includes an empty menu.
bool noZoomChecked(QMenu* menu)
{
    // actions() returns a list by value; keeping one copy makes begin and end belong to the same
    // list.
    const QList<QAction*> items = menu->actions();
    return std::none_of(items.begin(), items.end(), [](QAction* a) { return a->isCheckable() && a->isChecked(); });
}

TEST_F(MainWindowViews, TheZoomMovesByStepsAndTheMenusCheckIt)
{
    const ThreePageFaxGuard fax(*s_db);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        // The page size at 100 % is the reference for the larger and smaller images below.
        const QSize at100 = w.Preview->FaxPageImage().size();
        EXPECT_DOUBLE_EQ(w.Preview->Zoom(), 1.0);
        // Runs the handler that brings the check marks up to date; without it the menu could still
        // show an earlier zoom.
        w.Views->mnvcViewZoomClick();
        EXPECT_TRUE(zoomChecked(w.mnvcViewZoomMenu, 100));

        item(w, "mnvcViewZoom200")->trigger();
        EXPECT_DOUBLE_EQ(w.Preview->Zoom(), 2.0);
        EXPECT_GT(w.Preview->FaxPageImage().width(), at100.width());
        // Nothing above 200 %.
        item(w, "btViewZoomIn")->trigger();
        EXPECT_DOUBLE_EQ(w.Preview->Zoom(), 2.0);
        w.Views->PopupMenuFaxPopup();
        EXPECT_TRUE(zoomChecked(w.Views->PopupMenuFax, 200));

        // Starting from 2.0, each click goes one step down. The last value appears twice because a
        // further click at 0.25 changes nothing.
        for (const double expected : {1.5, 1.0, 0.75, 0.5, 0.25, 0.25}) {
            item(w, "btViewZoomOut")->trigger();
            EXPECT_DOUBLE_EQ(w.Preview->Zoom(), expected);
        }
        EXPECT_LT(w.Preview->FaxPageImage().width(), at100.width());
        // A menu item jumps straight to its value, here from 0.25 to 0.75 without passing 0.5.
        item(w, "popmnFaxZoom75")->trigger();
        EXPECT_DOUBLE_EQ(w.Preview->Zoom(), 0.75);
        w.Views->mnvcViewZoomClick();
        EXPECT_TRUE(zoomChecked(w.mnvcViewZoomMenu, 75));

        // Another message starts at 100 %.
        w.List->LoadMsgList(14, 8);
        EXPECT_DOUBLE_EQ(w.Preview->Zoom(), 1.0);
        w.Views->PopupMenuFaxPopup();
        EXPECT_TRUE(zoomChecked(w.Views->PopupMenuFax, 100));
        EXPECT_FALSE(noZoomChecked(w.Views->PopupMenuFax));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Returns a visible fax viewer, or null when there is none. A viewer kept hidden for later use is
// passed over. With several open, the one returned depends on Qt's order of top-level widgets, so
// callers needing a particular one must exclude the others.
TFrmViewFax* shownViewer()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TFrmViewFax*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

TEST_F(MainWindowViews, TurningEveryPageIsStoredAndAViewerClosedAfterATurnReloadsTheList)
{
    const ThreePageFaxGuard fax(*s_db);
    // Declared before the registration, so that it is destroyed after it and no registered pointer
    // outlives its service.
    TFaxViewerService viewers;
    AppServices services;
    services.FaxViewer = &viewers;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        const QSize before = w.Preview->FaxPageImage().size();
        item(w, "mnvcViewRotate90All")->trigger();
        // A quarter turn swaps width and height.
        EXPECT_EQ(w.Preview->FaxPageImage().size(), before.transposed());
        // One character for each page, so three pages turned by 90 degrees read "111"; the
        // one-page cover below reads "1".
        EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 10"), "111");
        EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 2"), "1");
        // The page alone, back the other way.
        item(w, "mnvcViewRotate270")->trigger();
        EXPECT_EQ(w.Preview->FaxPageImage().size(), before);
        EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 10"), " 11");

        // The fax opened in its viewer, turned there and closed: the list comes back on it, with
        // what was filed meanwhile.
        w.mnvcFileOpen->trigger();
        TFrmViewFax* viewer = nullptr;
        // The predicate stores the viewer as it polls, so the pointer is set once the wait
        // succeeds.
        ASSERT_TRUE(orv::test::waitUntil([&] { return (viewer = shownViewer()) != nullptr; }));
        // Inserted behind the window's back while the viewer is open: the row can show up in the
        // list after a reload, which is what the wait below looks for.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, IDAccount) VALUES "
                   "(331, 14, 'F', '021234', '2026-12-01', '2026-12-01', 1)");
        // The turn comes before the close, since it is a turned fax whose closing is tested here.
        QTest::mouseClick(viewer->btRotate90, Qt::LeftButton);
        viewer->close();
        EXPECT_TRUE(orv::test::waitUntil([&] { return listedCount(w, 331) == 1; }));
        // The reload keeps the message that was current instead of moving to the new row.
        EXPECT_EQ(currentMsg(w), 200);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 331");
}

// Two viewers open on a fax: the first closed stays, hidden, for the next fax; the second closed is
// freed through the notice it posts to the main window.
TEST_F(MainWindowViews, AViewerThatIsNotKeptIsFreedByItsNotice)
{
    const ThreePageFaxGuard fax(*s_db);
    TFaxViewerService viewers;
    AppServices services;
    services.FaxViewer = &viewers;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        w.mnvcFileOpen->trigger();
        // A QPointer becomes null when its object is deleted, which is how the test tells a freed
        // viewer from a hidden one.
        QPointer<TFrmViewFax> first;
        ASSERT_TRUE(orv::test::waitUntil([&] { return (first = shownViewer()) != nullptr; }));
        w.mnvcFileOpen->trigger();
        QPointer<TFrmViewFax> second;
        // Skips the first viewer explicitly, as both are visible at this point.
        ASSERT_TRUE(orv::test::waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<TFrmViewFax*>(top); v && v != first && v->isVisible())
                    second = v;
            return !second.isNull();
        }));
        // The order decides the outcome: the viewer closed first is the one kept, and the next one
        // finds that place taken.
        first->close();
        second->close();
        // The deletion happens through the event loop, so it has to be waited for and is not yet
        // certain when close() returns.
        EXPECT_TRUE(orv::test::waitUntil([&] { return second.isNull(); }));
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(viewers.readyViewer(), first.data());
        EXPECT_FALSE(first->isVisible());
    });
}

// The name chosen for a fax's document may be a link to a file elsewhere: the saved document
// replaces the link, and the file it pointed to stays as it was.
TEST_F(MainWindowViews, ASavedFaxDocumentReplacesALinkNeverWritesThroughIt)
{
    const ThreePageFaxGuard fax(*s_db);
    TFaxAttach document;
    document.FileName = "offerta.tif";
    document.IDFax = 10;
    document.NumPages = 3;
    // The attachment list is stored as text in the message row; escaping keeps a quote in it from
    // ending the SQL literal.
    s_db->exec("UPDATE Messaggi SET Attachments = '" + EscapeSqlText(FaxAttachToText({document})) +
               "' WHERE ID = 200");
    const fs::path elsewhere = home.root() / "altrove" / "importante";
    orv::test::writeFile(elsewhere, "da non perdere");
    const fs::path chosen = home.root() / "offerta.tiff";
    // The link exists before the save and points to a file with known content, so a write through
    // it would show.
    fs::create_symlink(elsewhere, chosen);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        ASSERT_EQ(w.Preview->lvFaxAttach->count(), 1);
        // Current row and selection are separate states in a Qt list, so both are set.
        w.Preview->lvFaxAttach->setCurrentRow(0);
        w.Preview->lvFaxAttach->item(0)->setSelected(true);
        // Ignores the proposal and returns the link's own path, extension included.
        w.ChooseSaveFile = [&](const QString&, const QString&, const QString&) {
            return QString::fromStdString(chosen.string());
        };
        w.Preview->popmnFaxAttachSave->trigger();
    });
    EXPECT_EQ(orv::test::readFile(elsewhere), "da non perdere");
    // symlink_status looks at the entry itself. A check that followed links would report a regular
    // file even if the link were still there.
    EXPECT_EQ(fs::symlink_status(chosen).type(), fs::file_type::regular);
    // "II*" opens a little-endian TIFF. On failure the size is printed instead of the binary
    // content.
    EXPECT_TRUE(orv::test::readFile(chosen).starts_with("II*")) << orv::test::readFile(chosen).size();
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// A new login leaves nothing read under the rights of the user before: the search window with its
// rows, the virus scan, the fax viewers (that of an attached document too), the progress window
// and the preview are gone, and the restricted user who logs in sees only her own list.
TEST_F(MainWindowViews, ANewLoginLeavesNothingOfThePreviousUser)
{
    const ThreePageFaxGuard fax(*s_db);
    // "Archivio\Fornitori" (22) is not hers.
    s_db->exec("UPDATE Messaggi SET IDCartella = 22 WHERE ID = 200");
    TFaxViewerService viewers;
    TSearchWindowService search;
    TScanWindowService scan;
    AppServices services;
    services.FaxViewer = &viewers;
    services.Search = &search;
    services.Scan = &scan;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 22));
        w.List->LoadMsgList(22, 200);
        // These two checks make sure the forbidden fax really is on show before the login;
        // otherwise its absence afterwards would mean nothing.
        ASSERT_EQ(currentMsg(w), 200);
        ASSERT_FALSE(w.Preview->FaxPageImage().isNull());
        w.mnvcFileOpen->trigger();
        QPointer<TFrmViewFax> viewer;
        ASSERT_TRUE(orv::test::waitUntil([&] { return (viewer = shownViewer()) != nullptr; }));
        TFaxAttach document;
        document.FileName = "offerta.tif";
        document.IDFax = 10;
        // Opens a second viewer, for the attached document, beside the one showing the message
        // itself.
        viewers.ShowFaxAttach(w.Preview->CurrentMsg(), document, &w);
        search.OpenSearch(22, false, &w);
        QPointer<TFrmSearchMsg> searchWindow = search.window();
        ASSERT_TRUE(searchWindow);
        // Every kind, once the window has set its own choices on showing.
        ASSERT_TRUE(orv::test::waitUntil([&] {
            // The criteria are set again on every poll, because the window may still overwrite
            // them with its own. The loop ends once the search has found message 200.
            searchWindow->edTipoMessaggio->setCurrentIndex(0);
            searchWindow->edStatoMessaggio->setCurrentIndex(0);
            searchWindow->rbTutteCartelle->setChecked(true);
            searchWindow->edMsgSubject->setText(QStringLiteral("Offerta"));
            searchWindow->btTrova->click();
            const TArIDMsg& found = searchWindow->Result();
            return std::any_of(found.begin(), found.end(), [](const TArIDMsgEle& e) { return e.ID == 200; });
        }));
        scan.OpenScan({}, 22, true, &w);
        QPointer<TFrmScanEMail> scanWindow = scan.window();
        ASSERT_TRUE(scanWindow);
        w.ShowFetchSendProgress();
        QPointer<TFrmFetchSendProgress> progress = w.FetchSendProgress();
        ASSERT_TRUE(progress);
        // Collects both viewers while they are visible; afterwards each may be either freed or
        // hidden, and the guarded pointers cover both cases.
        std::vector<QPointer<TFrmViewFax>> faxWindows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<TFrmViewFax*>(top); v && v->isVisible())
                faxWindows.emplace_back(v);
        ASSERT_EQ(faxWindows.size(), 2u);

        // Prepares the login before the menu item runs it.
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        // If the user had not changed, the checks that follow would be examining the old session.
        ASSERT_EQ(CurrUserName, "Giulia Bianchi");
        // Off the screen at once, freed once the event loop has them.
        for (QWidget* gone : std::initializer_list<QWidget*>{searchWindow, scanWindow, faxWindows[0], faxWindows[1]})
            EXPECT_TRUE(gone == nullptr || !gone->isVisible());
        // The viewers are left out of this wait, since one of them may be kept hidden and would
        // never become null.
        EXPECT_TRUE(orv::test::waitUntil([&] { return !searchWindow && !scanWindow && !progress; }));
        EXPECT_EQ(search.window(), nullptr);
        EXPECT_EQ(scan.window(), nullptr);
        // A viewer kept for the next fax holds none.
        for (const QPointer<TFrmViewFax>& v : faxWindows)
            EXPECT_TRUE(!v || (!v->isVisible() && v->Msg.ID == 0 && v->PageCount == 0));
        EXPECT_EQ(shownViewer(), nullptr);
        // Her own list, and a preview of what she may read.
        EXPECT_EQ(listedCount(w, 200), 0);
        // Neither the message nor its fax may remain in the preview, so both IDs are checked.
        EXPECT_NE(w.Preview->CurrentMsg().ID, 200);
        EXPECT_NE(w.Preview->CurrentMsg().IDFax, 10);
        const TDataNode* node = NodeData(w.Tree->treeCartelle->currentItem());
        EXPECT_TRUE(node == nullptr || node->ID != 22);
        // The folder is gone from the tree altogether, not just no longer selected.
        EXPECT_EQ(folderNode(w.Tree->treeCartelle, 22), nullptr);
    });
}

TEST_F(MainWindowViews, ToolBarAndStatusBarFollowTheirItems)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Both items must start checked, because each trigger below flips the state it finds.
        for (QAction* a : {w.Views->mnvcViewToolBar, w.Views->mnvcViewStatusBar}) {
            EXPECT_TRUE(a->isChecked());
            EXPECT_TRUE(a->isEnabled());
        }
        EXPECT_TRUE(w.ToolBar1->isVisible());
        EXPECT_TRUE(w.statusBar()->isVisible());
        w.Views->mnvcViewToolBar->trigger();
        EXPECT_FALSE(w.Views->mnvcViewToolBar->isChecked());
        EXPECT_FALSE(w.ToolBar1->isVisible());
        w.Views->mnvcViewToolBar->trigger();
        EXPECT_TRUE(w.Views->mnvcViewToolBar->isChecked());
        EXPECT_TRUE(w.ToolBar1->isVisible());
        // Hiding and showing again leaves the toolbar docked at the top.
        EXPECT_EQ(w.toolBarArea(w.ToolBar1), Qt::TopToolBarArea);

        w.Views->mnvcViewStatusBar->trigger();
        EXPECT_FALSE(w.Views->mnvcViewStatusBar->isChecked());
        EXPECT_FALSE(w.statusBar()->isVisible());
        w.Views->mnvcViewStatusBar->trigger();
        EXPECT_TRUE(w.statusBar()->isVisible());
    });
}

TEST_F(MainWindowViews, TheToolsItemsAndTheWarnings)
{
    // Stands in for the print queue window and records the owner of each request, so both the
    // number of calls and the parent passed can be checked.
    struct QueueDouble : orv::services::IFaxPrintQueue {
        std::vector<QWidget*> owners;
        void OpenFaxPrintQueue(QWidget* owner) override { owners.push_back(owner); }
    } queue;
    AppServices services;
    services.FaxPrintQueue = &queue;
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Placed, and enabled once logged in.
        const QList<QAction*> tools = w.mnTools->actions();
        // indexOf gives -1 for an item not in the menu. That can't equal a neighbour's index plus
        // one, which is at least 0, so the check also proves the item is there.
        EXPECT_EQ(tools.indexOf(w.mnvcToolsSearchMsgVirtualFolders), tools.indexOf(w.mnvcToolsSearchMsg) + 1);
        EXPECT_EQ(tools.indexOf(w.mnvcToolsCodaFax), tools.indexOf(w.mnvcToolsCovers) + 1);
        EXPECT_TRUE(w.mnvcToolsCodaFax->isEnabled());
        EXPECT_TRUE(w.mnvcToolsSearchMsgVirtualFolders->isEnabled());
        // The print queue window comes from its subsystem, over the main window.
        w.mnvcToolsCodaFax->trigger();
        EXPECT_EQ(queue.owners, std::vector<QWidget*>{&w});

        // "Ricalcola campo mittente" stays hidden; triggered, it asks first.
        EXPECT_FALSE(w.mnvcToolsSetMsgFromEx->isVisible());
        // Emptied first, so that a recalculated sender is visible as a change.
        s_db->exec("UPDATE Messaggi SET MsgFromEx = '' WHERE ID = 1");
        boxes.answer(MsgBoxAnswer::IDNO);
        w.mnvcToolsSetMsgFromEx->trigger();
        // Answering No leaves the field empty.
        EXPECT_EQ(s_db->scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 1"), "");
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSetMsgFromEx->trigger();
        EXPECT_EQ(s_db->scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 1"), "Luca Ferrari");
        // The question answered No, the question answered Yes, and the closing message: entry 0 is
        // the first question and entry 2 the completion.
        ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
        EXPECT_EQ(boxes.shown()[2].text, "Ricalcolo del campo mittente completato.");
        EXPECT_EQ(boxes.shown()[2].flags, MsgBoxFlags::Information);
        // Cleared so that the list compared next holds the warnings alone.
        boxes.clear();

        // Four calls but two texts: 'P' and 'F' each give a warning, while the unknown type 'X'
        // passes silently through both methods.
        w.Compose->WarnChooseAccountFolder('P');
        w.Compose->WarnNoAccountInFolder('F');
        w.Compose->WarnChooseAccountFolder('X');
        w.Compose->WarnNoAccountInFolder('X');
        EXPECT_EQ(boxes.textsUtf8(),
                  (std::vector<std::string>{
                      "Scegliere una cartella in cui sono presenti degli account di posta elettronica.",
                      "Nessun account di tipo fax rintracciabile: impossibile spedire da questa cartella."}));
        for (const auto& b : boxes.shown())
            EXPECT_EQ(b.flags, MsgBoxFlags::Warning);

        checkKeyboard(w);
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
    });
}

} // namespace
