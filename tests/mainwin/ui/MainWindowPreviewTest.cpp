/*
 * Runs the real main window against rows of the test database and checks what its preview pane
 * shows for mails and faxes. The tests put rows into `Messaggi`, `MsgBlob` or `Fax`, or change
 * standing ones, then enter the window through `onNormalWindow`, select a folder and load the list
 * on a message ID; that load fills the preview, whose widgets are then read. HTML goes to a fake
 * control, so the checks see what the preview handed over rather than a rendered page. The
 * database outlives a test, so inserted rows are deleted at the end, and IDs such as 200 and 10
 * can be used again. Message boxes land in `boxes`, and an empty list there is part of several
 * results.
 */
#include "MainWindowFixture.h"

namespace {

// --- The preview ------------------------------------------------------------------------------------

class MainWindowPreview : public MainWindowStart {};

orv::test::FakeHtmlEditControl& fakeHtml(TFrmMain& w)
{
    // The downcast is unchecked: it holds as long as the window under test was built with the fake
    // control, and with another control in that place the behaviour would be undefined.
    return *static_cast<orv::test::FakeHtmlEditControl*>(w.Preview->DHTMLEdit1);
}

QStringList itemTexts(const QListWidget* list)
{
    // Texts in row order, so a comparison with a `QStringList` checks order and number as well as
    // content.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// `isVisibleTo` asks whether the widget would show if the window did. A hidden parent between the
// two counts, while the state of the window itself does not, so the result doesn't depend on
// whether the window is on screen.
bool shown(TFrmMain& w, QWidget* widget) { return widget->isVisibleTo(&w); }

TEST_F(MainWindowPreview, AnEMailShowsItsBodyAndAttachmentsAndKeepsItsPriorityInStep)
{
    // Both values differ on purpose from what the preview will show: the mail's source gives no
    // priority, and 1200 characters are more than the recipient line takes.
    s_db->exec("UPDATE Messaggi SET Priority = 'B', MsgTo = REPEAT('x', 1200) WHERE ID = 1");
    const std::string html = orv::test::mail({
        "From: news@esempio.example",
        "Subject: Novita",
        "Content-Type: text/html; charset=\"utf-8\"",
        "",
        "<html><body><p>Offerte</p><img src=\"https://traccia.example/p.png\"></body></html>",
    });
    // The HTML holds quotes, which have to be escaped to stay inside the SQL literal. The blob's
    // ID 51 is what the message row below refers to in `IDMsgBlob`.
    s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (51, '" + EscapeSqlText(html) + "')");
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, "
               "ReadOnly, IDAccount, RecvdSent) VALUES (301, 2, 'P', 'news@esempio.example', 'Novita', "
               "'2026-12-01', '2026-12-01', 51, 'S', 1, 'R')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        handleEveryCommand(w);
        ASSERT_TRUE(selectFolder(w, 2));
        // The second argument is the message the list lands on, and landing on it is what loads
        // the preview. All checks that follow depend on this call.
        w.List->LoadMsgList(2, 1);
        EXPECT_EQ(w.Preview->CurrentMsg().ID, 1);
        EXPECT_EQ(w.Preview->pnMsgPages->currentWidget(), w.Preview->DHTMLEdit1);
        EXPECT_TRUE(fakeHtml(w).browse);
        EXPECT_FALSE(fakeHtml(w).remote);
        // -1 is `indexOf`'s "not found". The search ignores case because a body tag may be written
        // either way.
        EXPECT_NE(fakeHtml(w).html.indexOf(QStringLiteral("<BODY"), 0, Qt::CaseInsensitive), -1);
        EXPECT_TRUE(shown(w, w.Preview->pnAttachment));
        EXPECT_TRUE(shown(w, w.Preview->lvAttach));
        EXPECT_FALSE(shown(w, w.Preview->pnFaxPages));
        EXPECT_EQ(itemTexts(w.Preview->lvAttach), QStringList{QStringLiteral("computo_118-2026.txt (441 bytes)")});
        EXPECT_TRUE(w.Preview->edHeaderFrom->text().startsWith(QStringLiteral("Luca Ferrari")));
        // The 1200 stored characters are cut to 1000 and followed by a blank and four dots, 1005
        // characters in all.
        EXPECT_EQ(w.Preview->edHeaderTo->text(), QString(1000, QLatin1Char('x')) + QStringLiteral(" ...."));
        EXPECT_EQ(w.Preview->edHeaderSubject->text(), QStringLiteral("Offerta ristrutturazione uffici"));
        // The row said "low", the mail says nothing: the column follows the mail.
        EXPECT_EQ(s_db->scalar("SELECT Priority FROM Messaggi WHERE ID = 1"), "");
        EXPECT_TRUE(item(w, "mnvcMsgRispondi")->isEnabled());
        EXPECT_FALSE(item(w, "mnvcMsgReinviaFax")->isVisible());

        // Remote content held back: the bar offers it for this message only.
        w.List->LoadMsgList(2, 301);
        // The picture's address reaches the control unchanged even while remote content is off.
        // What holds it back is the control's `remote` flag, not an edit of the HTML.
        EXPECT_TRUE(fakeHtml(w).html.contains(QStringLiteral("traccia.example")));
        EXPECT_FALSE(shown(w, w.Preview->pnRemoteContent));
        // The fake doesn't load pictures, so the test emits the signal that the control would send
        // on blocking one. Until then the bar has to stay hidden.
        emit w.Preview->DHTMLEdit1->remoteContentBlocked();
        EXPECT_TRUE(shown(w, w.Preview->pnRemoteContent));
        w.Preview->btRemoteContent->click();
        EXPECT_TRUE(fakeHtml(w).remote);
        EXPECT_FALSE(shown(w, w.Preview->pnRemoteContent));
        // Moving to another message takes the permission back: `remote` was true for 301 and must
        // be false for message 2, or one consent would let later mails load remote content too.
        w.List->LoadMsgList(2, 2);
        EXPECT_FALSE(fakeHtml(w).remote);
        EXPECT_FALSE(shown(w, w.Preview->pnAttachment));
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
    });
    // Message 1 belongs to the standing test data, so its recipients are put back, while 301 and
    // its blob are removed altogether.
    s_db->exec("UPDATE Messaggi SET MsgTo = '\"Studio Martini S.r.l.\" <info@studiomartini.example>' WHERE ID = 1");
    s_db->exec("DELETE FROM Messaggi WHERE ID = 301");
    s_db->exec("DELETE FROM MsgBlob WHERE ID = 51");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

// Notes the main window's status text each time a message box shows.
class StatusAtBox : public MessageBoxRecorder {
public:
    explicit StatusAtBox(TFrmMain& w) : m_w(w) {}
    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override
    {
        // The status is read before the recorder deals with the box, because the window puts its
        // old text back once the box has been answered. One entry is added per box.
        statuses.push_back(m_w.StatusText->text());
        return MessageBoxRecorder::show(text, flags, owner);
    }
    QStringList statuses;

private:
    // A plain reference: the recorder has to be destroyed before the window, which holds here
    // because it is a local of the callback that receives the window.
    TFrmMain& m_w;
};

TEST_F(MainWindowPreview, SavingAnAttachmentSaysSoWhileItWrites)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        ASSERT_EQ(w.Preview->lvAttach->count(), 1);
        w.Preview->lvAttach->setCurrentRow(0);
        // The row is made current and selected, the state a user's click would leave, before the
        // menu action runs.
        w.Preview->lvAttach->item(0)->setSelected(true);
        const QString before = w.StatusText->text();
        QString file;
        // `file` is captured by reference, so giving it a new value later changes the answer to
        // the next save without installing the chooser again.
        w.ChooseSaveFile = [&](const QString&, const QString&, const QString&) { return file; };
        // A folder that is not there: the failure is said while the status still names the file.
        file = QString::fromStdString((home.root() / "manca" / "computo.txt").string());
        StatusAtBox statuses(w);
        w.Preview->popmnAttachSave->trigger();
        // An `ASSERT`, because `front()` on an empty list would be undefined if no box had come.
        ASSERT_EQ(statuses.statuses.size(), 1);
        EXPECT_EQ(statuses.statuses.front(), QStringLiteral("Scrittura di \"") + file + QStringLiteral("\" in corso..."));
        // The earlier text must be back after a failed write too, not just after a good one.
        EXPECT_EQ(w.StatusText->text(), before);

        // Second round, into a folder that exists: the file gets written, and the count of boxes
        // stays at the 1 left by the failure.
        file = QString::fromStdString((home.root() / "computo.txt").string());
        w.Preview->popmnAttachSave->trigger();
        EXPECT_EQ(statuses.count(), 1u);
        EXPECT_FALSE(orv::test::readFile(home.root() / "computo.txt").empty());
        EXPECT_EQ(w.StatusText->text(), before);
    });
}

TEST_F(MainWindowPreview, CopiaUrlTakesTheLinkAroundAPicture)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        auto& html = fakeHtml(w);
        // The blanks around the address are there to be trimmed; the checks below expect the bare
        // address, with its `&` untouched.
        html.link = QStringLiteral(" https://esempio.example/offerta?a=1&b=2 ");
        // The handler is called directly instead of by a mouse event. It takes the link from the
        // fake and decides whether the copy action is enabled, so it has to run before either is
        // checked.
        w.Preview->DHTMLEdit1ShowContextMenu(QPoint(5, 5));
        EXPECT_EQ(w.Preview->PreviewUrl(), QStringLiteral("https://esempio.example/offerta?a=1&b=2"));
        EXPECT_TRUE(w.Preview->popmnDHTMLEdCopyURL->isEnabled());
        // The popup is closed by hand so that it doesn't stay open over the next step; its action
        // can be triggered all the same.
        w.Preview->PopupMenuDHTMLEd->hide();
        w.Preview->popmnDHTMLEdCopyURL->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("https://esempio.example/offerta?a=1&b=2"));

        // With no link under the pointer the same handler must disable the action again, or it
        // would offer the address of the previous click.
        html.link.clear();
        w.Preview->DHTMLEdit1ShowContextMenu(QPoint(5, 5));
        EXPECT_FALSE(w.Preview->popmnDHTMLEdCopyURL->isEnabled());
        w.Preview->PopupMenuDHTMLEd->hide();
    });
}

TEST_F(MainWindowPreview, ASourceThatDoesNotDecodeIsSaidAndThePreviewStaysUsable)
{
    // 10001 small parts between a proper opening and closing boundary: just their number is
    // unusual, and the preview answers such a source with its "cannot decode" box.
    std::string text = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < 10001; ++i)
        text += "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    text += "--b--\r\n";
    s_db->exec("INSERT INTO MsgBlob (ID, Msg) VALUES (50, '" + EscapeSqlText(text) + "')");
    // Priority 'A' is stored although the source names none. Had the preview gone on to align the
    // column with the mail, as it does for a readable one, the 'A' would be gone at the end.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, "
               "ReadOnly, IDAccount, RecvdSent, Priority) VALUES (300, 23, 'P', 'x@example.it', 'Rotto', "
               "'2026-12-01', '2026-12-01', 50, 'S', 1, 'R', 'A')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 23));
        w.List->LoadMsgList(23, 300);
        // The source has no Subject line, so this text can come from the row alone: the header is
        // filled even when decoding fails.
        EXPECT_EQ(w.Preview->edHeaderSubject->text(), QStringLiteral("Rotto"));
        EXPECT_FALSE(shown(w, w.Preview->pnAttachment));
    });
    // Comparing the whole list also proves that the box came once and that nothing followed it.
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Impossibile decodificare il testo del messaggio selezionato."});
    // Nothing decoded, nothing to bring in step.
    EXPECT_EQ(s_db->scalar("SELECT Priority FROM Messaggi WHERE ID = 300"), "A");
    s_db->exec("DELETE FROM Messaggi WHERE ID = 300");
    s_db->exec("DELETE FROM MsgBlob WHERE ID = 50");
}

TEST_F(MainWindowPreview, AFaxShowsItsPagesAsThumbnailsFromTheFirstDocumentPage)
{
    const auto conn = orv::test::connectClient(*s_db);
    // Creates message 200 in folder 14 with its fax 10: a cover and three pages. Both are deleted
    // at the end, as the next fax test creates them anew under the same IDs.
    addThreePageFax(*s_db, conn.get());
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        EXPECT_EQ(w.Preview->pnMsgPages->currentWidget(), w.Preview->ScrollBoxFax);
        EXPECT_FALSE(w.Preview->FaxPageImage().isNull());
        EXPECT_EQ(w.Preview->edHeaderSubject->text(), QStringLiteral("fax di 3 pagine + 1 di copertina - Offerta"));
        EXPECT_TRUE(shown(w, w.Preview->pnAttachment));
        EXPECT_TRUE(shown(w, w.Preview->pnFaxPages));
        EXPECT_FALSE(shown(w, w.Preview->pnFaxAttach));
        // The cover takes row 0, so for this fax a row number equals the printed page number.
        EXPECT_EQ(itemTexts(w.Preview->ListBoxFaxPages), (QStringList{QStringLiteral("Copertina"), QStringLiteral("Pagina 1"),
                                                             QStringLiteral("Pagina 2"), QStringLiteral("Pagina 3")}));
        // Page 1, not 0: the preview passes over the cover and opens on the first page of the
        // document itself.
        EXPECT_EQ(w.Preview->GetCurrentFaxPage(), 1);
        EXPECT_TRUE(item(w, "mnvcViewZoom")->isVisible());
        EXPECT_TRUE(item(w, "mnvcMsgStampaRappFax")->isVisible());
        // A sent fax keeps the rename in sight, unusable.
        EXPECT_TRUE(item(w, "mnvcMsgSetFaxSender")->isVisible());
        EXPECT_FALSE(item(w, "mnvcMsgSetFaxSender")->isEnabled());

        // Painting makes the thumbnails once; a new width drops them.
        w.Preview->ListBoxFaxPages->viewport()->repaint();
        const QImage first = w.Preview->ListBoxFaxPages->grab().toImage();
        EXPECT_FALSE(first.isNull());
        const int itemHeight = w.Preview->ListBoxFaxPages->item(0)->sizeHint().height();
        EXPECT_EQ(itemHeight, orv::mainwin::FaxPageItemHeight(w.Preview->ListBoxFaxPages->viewport()->width()));
        // Moves 40 pixels from the right pane to the left one; the sum stays the same, so the
        // splitter has no reason to scale the sizes.
        w.Preview->SplitterAttach->setSizes({w.Preview->SplitterAttach->sizes().value(0) + 40, w.Preview->SplitterAttach->sizes().value(1) - 40});
        // The new width has to pass through the layout first, since the item height is worked out
        // from the viewport's width.
        QApplication::processEvents();
        // `setSizes` doesn't emit the splitter's moved signal, which comes from dragging the
        // handle, so the slot is called by hand.
        w.Preview->SplitterAttachMoved();
        EXPECT_EQ(w.Preview->ListBoxFaxPages->item(0)->sizeHint().height(),
                  orv::mainwin::FaxPageItemHeight(w.Preview->ListBoxFaxPages->viewport()->width()));

        // The keys of the page area.
        QScrollBar* down = w.Preview->ScrollBoxFax->verticalScrollBar();
        QScrollBar* across = w.Preview->ScrollBoxFax->horizontalScrollBar();
        down->setValue(0);
        QTest::keyClick(w.Preview->ScrollBoxFax, Qt::Key_PageDown);
        // It moves 40 % of the range unless the panel already shows the page's end.
        const int expected = w.Preview->ScrollBoxFax->height() - 58 < down->maximum() ? static_cast<int>(down->maximum() * 0.4) : 0;
        EXPECT_EQ(down->value(), expected);
        QTest::keyClick(w.Preview->ScrollBoxFax, Qt::Key_PageUp);
        EXPECT_EQ(down->value(), 0);
        // End and Home act on the horizontal bar, unlike the two page keys, which act on the
        // vertical one.
        QTest::keyClick(w.Preview->ScrollBoxFax, Qt::Key_End);
        EXPECT_EQ(across->value(), across->maximum());
        QTest::keyClick(w.Preview->ScrollBoxFax, Qt::Key_Home);
        EXPECT_EQ(across->value(), 0);

        // Another page chosen.
        w.Preview->ListBoxFaxPages->setCurrentRow(3);
        EXPECT_EQ(w.Preview->GetCurrentFaxPage(), 3);
        EXPECT_FALSE(w.Preview->FaxPageImage().isNull());

        // One page without documents: no left panel.
        w.List->LoadMsgList(14, 8);
        EXPECT_EQ(w.Preview->pnMsgPages->currentWidget(), w.Preview->ScrollBoxFax);
        EXPECT_FALSE(shown(w, w.Preview->pnAttachment));
        EXPECT_EQ(w.Preview->edHeaderSubject->text(), QStringLiteral("fax di 1 pagina - Conferma d'ordine"));
        // This fax has no cover, so 0 is its one page, whereas for message 200 row 0 was the
        // cover.
        EXPECT_EQ(w.Preview->GetCurrentFaxPage(), 0);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 200");
    s_db->exec("DELETE FROM Fax WHERE ID = 10");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPreview, AFaxDocumentOpensInTheRegisteredFaxViewer)
{
    const auto conn = orv::test::connectClient(*s_db);
    addThreePageFax(*s_db, conn.get());
    TFaxAttach doc;
    // The full path is stored, but the list is expected to show the bare file name, `listino.pdf`.
    doc.FileName = "C:\\Documenti\\listino.pdf";
    // 77 differs from the message's 200 and the fax's 10, so the pair the viewer receives shows
    // unmistakably which IDs were passed.
    doc.IDFax = 77;
    doc.NumPages = 2;
    s_db->exec("UPDATE Messaggi SET Attachments = '" + EscapeSqlText(FaxAttachToText({doc})) + "' WHERE ID = 200");
    FaxViewerDouble viewer;
    AppServices services;
    services.FaxViewer = &viewer;
    // Registration lasts as long as this object. `viewer` and `services` are declared before it
    // and so are destroyed after it.
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        ASSERT_TRUE(shown(w, w.Preview->pnFaxAttach));
        ASSERT_EQ(w.Preview->lvFaxAttach->count(), 1);
        EXPECT_EQ(w.Preview->lvFaxAttach->item(0)->text(), QStringLiteral("listino.pdf"));
        w.Preview->lvFaxAttach->setFocus();
        w.Preview->lvFaxAttach->setCurrentRow(0);
        QTest::keyClick(w.Preview->lvFaxAttach, Qt::Key_Return);
        using Shown = std::vector<std::pair<std::int32_t, std::int32_t>>;
        // The pair is the message ID followed by the document's `IDFax`. The Return key adds the
        // first entry and the menu action below an equal second one.
        EXPECT_EQ(viewer.attachments, (Shown{{200, 77}}));
        w.Preview->popmnFaxAttachApri->trigger();
        EXPECT_EQ(viewer.attachments, (Shown{{200, 77}, {200, 77}}));
        EXPECT_TRUE(viewer.shown.empty());

        // Without a fax viewer in the program the document stays closed.
        AppServices none;
        // An empty set of services takes over from the one holding the viewer. The Return key then
        // has nothing to call, and the count stays at 2.
        ScopedAppServices missing(none);
        QTest::keyClick(w.Preview->lvFaxAttach, Qt::Key_Return);
        EXPECT_EQ(viewer.attachments.size(), 2u);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 200");
    s_db->exec("DELETE FROM Fax WHERE ID = 10");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPreview, FaxStatusLines)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // A failed copy: its error and the failure.
        ASSERT_TRUE(selectFolder(w, 13));
        // Row 9 is rewritten several times below while the window is open; loading the list on it
        // again after a change makes the preview read the new values.
        w.List->LoadMsgList(13, 9);
        EXPECT_TRUE(shown(w, w.Preview->edHeaderFailed));
        EXPECT_EQ(w.Preview->edHeaderFailed->text(), QStringLiteral("Invio fax fallito: riprovare ad inviare o eliminare"));
        EXPECT_TRUE(shown(w, w.Preview->edHeaderFaxJobErrMsg));
        EXPECT_EQ(w.Preview->edHeaderFaxJobErrMsg->text(), orv::text::fromWin1252(FaxErrorText("1")));

        // Dialling again, and waiting for its time within either kind of window.
        s_db->exec("UPDATE Messaggi SET RecvdSent = ' ', JobStatus = 'R', JobTotDials = 2, JobErrMsg = '1' "
                   "WHERE ID = 9");
        w.List->LoadMsgList(13, 9);
        // Two calls have been made, so the one now under way is the third: the running attempt is
        // counted in.
        EXPECT_EQ(w.Preview->edHeaderFaxJobStatus->text(), orv::text::fromWin1252(JobStateText('R') + "  (tentativo n° 3)"));
        // `JobErrMsg` still holds '1', yet the line is hidden: while the fax is being sent again,
        // the old error is not shown.
        EXPECT_FALSE(shown(w, w.Preview->edHeaderFaxJobErrMsg));
        EXPECT_FALSE(shown(w, w.Preview->edHeaderFailed));
        s_db->exec("UPDATE Messaggi SET JobStatus = 'P', JobTotDials = 1, JobErrMsg = '', TipoJobTTS = 2, "
                   "JobTTS1 = 32400000, JobTTS2 = 63000000, JobTTS3 = 0, JobTTS4 = 0 WHERE ID = 9");
        w.List->LoadMsgList(13, 9);
        // Here the waiting job counts finished calls, so `JobTotDials` 1 reads as one attempt
        // made, without the extra one of the running state.
        EXPECT_EQ(w.Preview->edHeaderFaxJobStatus->text(), orv::text::fromWin1252(JobStateText('P') + " - fatto 1 tentativo"));
        // Kind 2 is a daily window in milliseconds since midnight: 32400000 / 3600000 = 9 hours,
        // 63000000 / 3600000 = 17.5 hours.
        EXPECT_EQ(w.Preview->edHeaderFaxJobTTS->text(), QStringLiteral("dalle 09:00 alle 17:30 (tutti i giorni)"));
        s_db->exec("UPDATE Messaggi SET TipoJobTTS = 1, JobTTS1 = 739965, JobTTS2 = 32400000, JobTTS3 = 739966, "
                   "JobTTS4 = 63000000 WHERE ID = 9");
        w.List->LoadMsgList(13, 9);
        // Kind 1 pairs a day with a time, twice. Days count from 1 January of year 1 as day 1, so
        // 739965 is 15 December 2026 and 739966 the day after; the times are milliseconds as
        // before.
        EXPECT_EQ(w.Preview->edHeaderFaxJobTTS->text(), QStringLiteral("dal 15-12-2026 09:00 al 16-12-2026 17:30"));
        // Days beyond any calendar: no window.
        // The header's status fields stand at the right of its lines: Tab reads them line by line.
        EXPECT_TRUE(orv::test::passesWindowCheck(w, {.firstFocus = QStringLiteral("treeCartelle"), .programWindow = true}));
        s_db->exec("UPDATE Messaggi SET JobTTS3 = 2000000000 WHERE ID = 9");
        w.List->LoadMsgList(13, 9);
        // Day 2000000000 gives no date, and the whole field is hidden rather than showing half a
        // window.
        EXPECT_FALSE(shown(w, w.Preview->edHeaderFaxJobTTS));
    });
    // Brings the standing row back to its failed state, undoing the three updates made above.
    s_db->exec("UPDATE Messaggi SET RecvdSent = 'F', JobStatus = ' ', JobTotDials = 3, JobErrMsg = '1', "
               "TipoJobTTS = 0, JobTTS1 = 0, JobTTS2 = 0, JobTTS3 = 0, JobTTS4 = 0 WHERE ID = 9");
}

TEST_F(MainWindowPreview, AMessageDeletedMeanwhileEmptiesThePreview)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        EXPECT_TRUE(shown(w, w.Preview->pnAttachment));
        // Changing the ID has the effect of a deletion for the window: its list still holds
        // message 1, and the database no longer finds it. The row itself survives and gets its ID
        // back below.
        s_db->exec("UPDATE Messaggi SET ID = 901 WHERE ID = 1");
        w.ShowMsgPreview(w.List->grListMsg->Row());
        EXPECT_EQ(w.Preview->edHeaderFrom->text(), QString());
        EXPECT_FALSE(shown(w, w.Preview->pnAttachment));
        // Null means that no override cursor is left: a wait cursor has to be taken off on the
        // path where the message isn't found as well.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        s_db->exec("UPDATE Messaggi SET ID = 1 WHERE ID = 901");
    });
}

} // namespace
