/*
 * Checks how the main window reacts to what the server sends unasked, and to a fax viewer closing.
 * The simulated server `sim` pushes messages down the window's connection; the window handles them
 * in its event loop and updates the progress window, the notification bar, the tray or the list.
 * Because this is asynchronous, the tests wait with `waitUntil` for a visible result before they
 * read anything else. In the other direction, clicks become requests that `sim` records and can
 * answer by script. Rows inserted for a test are deleted at its end, and the error log is emptied
 * before each one so that its entries can be counted.
 */
#include "MainWindowFixture.h"

namespace {

// --- Server pushes, notification bar and send/receive progress -----------------------------------

std::vector<TFrmFetchSendProgress*> progressWindows()
{
    std::vector<TFrmFetchSendProgress*> out;
    // Walks the application's top-level widgets, which include hidden ones, so visibility is
    // tested too: a progress window already closed but not yet deleted must not count.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TFrmFetchSendProgress*>(w); p && p->isVisible())
            out.push_back(p);
    return out;
}

QStringList rowTexts(const TFrmFetchSendProgress& p)
{
    QStringList out;
    for (int i = 0; i < p.grAccount->count(); ++i)
        out << p.grAccount->item(i)->text();
    return out;
}

QStringList barLines(const TFrmMain& w)
{
    // Row 0 is the newest line, so `value(0)` is the latest notice and `back()` the oldest.
    QStringList out;
    for (int i = 0; i < w.ListBoxRefreshMsg->count(); ++i)
        out << w.ListBoxRefreshMsg->item(i)->text();
    return out;
}

// The error log's lines that hold `text`.
int logLinesWith(const std::string& text)
{
    // Counts occurrences, so a text found twice in one line counts twice. The search resumes one
    // character further on, which lets overlapping matches count as well: "aa" in "aaa" gives 2.
    const std::string log = orv::test::readFile(orv::app::errorLogFile());
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++n;
    return n;
}

// Opens the progress window with `run` and waits until it shows `rows` rows.
TFrmFetchSendProgress* openProgress(TFrmMain& w, orv::sim::OrvSrvSim& sim, const std::vector<orv::sim::SimMessage>& run,
                                    int rows)
{
    pushSendReceiveRun(sim, run);
    // An `EXPECT`, because gtest's `ASSERT` can't be used in a function that returns a value. On a
    // timeout the result may therefore be null, which is why callers assert on it before using it.
    EXPECT_TRUE(waitUntil([&] { return w.FetchSendProgress() && w.FetchSendProgress()->grAccount->count() == rows; }));
    return w.FetchSendProgress();
}

// The save dialog as a user answers it: the given file, or cancelled when none is given.
class ScriptedSaveDialog : public TBXSaveDialog {
public:
    // An empty optional stands for a user who cancels. Overriding the modal step leaves the rest
    // of the dialog class at work and keeps the test from blocking.
    explicit ScriptedSaveDialog(std::optional<fs::path> file) : m_file(std::move(file)) {}
    QString proposed;

protected:
    bool TaskModalDialog() override
    {
        // The suggestion has to be saved first, since the next lines may overwrite `FileName` with
        // the scripted answer.
        proposed = FileName;
        // Cancelled: `FileName` keeps the suggestion and false tells the caller not to go on.
        if (!m_file)
            return false;
        FileName = QString::fromStdString(m_file->string());
        return true;
    }

private:
    std::optional<fs::path> m_file;
};

struct TrayShellFake : TrayShell {
    std::vector<std::pair<std::string, std::string>> balloons;
    bool modify(const TNotifyIconData& data) override
    {
        // Only calls that carry a balloon text are kept. Changes to the icon or its tip lack the
        // flag, and an empty text with the flag is the shell's way of removing a balloon.
        if ((data.uFlags & NIF_INFO) && data.szInfo[0])
            balloons.emplace_back(data.szInfoTitle, data.szInfo);
        return true;
    }
};

class MainWindowPushes : public MainWindowStart {
protected:
    void SetUp() override
    {
        // The base sets up first and the log is emptied afterwards, so entries written during the
        // set-up don't enter the counts either.
        MainWindowStart::SetUp();
        clearLog();
    }
    static void clearLog()
    {
        // With an error code `remove` doesn't throw, and a log that doesn't exist yet is no error,
        // so the first test needs no special case.
        std::error_code ec;
        fs::remove(orv::app::errorLogFile(), ec);
    }
    // Short closing delays; the window check on the first progress window.
    static void quick(TFrmMain& w)
    {
        // Has to run before the progress window starts to close; with the delays at 50 and 10
        // milliseconds the waits in the tests stay short.
        w.ProgressCloseDelayMs = 50;
        w.ProgressClosedDelayMs = 10;
    }
};

TEST_F(MainWindowPushes, TwoAccountsShareOneWindowAndItGoesWhenBothEnded)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        ASSERT_TRUE(selectFolder(w, 2));
        // Accounts 1 and 2 both report -1, work under way, one receiving and one sending. They
        // have to share one window with a row each.
        TFrmFetchSendProgress* p =
            openProgress(w, *sim, {fetchProgress(1, -1, "Ricezione in corso"), sendProgress(2, -1, "Invio in corso")}, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(progressWindows().size(), 1u);
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Controllo messaggi"));
        EXPECT_EQ(rowTexts(*p), (QStringList{QStringLiteral("Ricezione in corso"), QStringLiteral("Invio in corso")}));
        EXPECT_EQ(p->grAccount->currentRow(), 0);
        EXPECT_TRUE(orv::test::passesWindowCheck(*p, {.firstFocus = QStringLiteral("grAccount")}));
        EXPECT_EQ(p->btAnnulla->text(), QStringLiteral("&Annulla"));

        p->btAnnulla->click();
        // One click must produce a stop request per account, so the test waits for two, and then
        // finds them in row order.
        ASSERT_TRUE(waitUntil([&] { return sim->requests("SENDFETCHSTOP").size() == 2; }));
        const auto stops = sim->requests("SENDFETCHSTOP");
        EXPECT_EQ(stops[0].param(1), 1);
        EXPECT_EQ(stops[1].param(1), 2);
        // The request doesn't wait for an answer, so the window goes on handling the server's
        // pushes while the stop is pending.
        EXPECT_FALSE(stops[0].blocking);
        EXPECT_TRUE(p->lbAnnullaInCorso->isVisible());

        // Account 1 ends with 3 messages received. Account 2 is still at work, so the window has
        // to stay and the summary must not appear yet.
        pushSendReceiveRun(*sim, {fetchEnd(1, 3, "Ricevuti 3 messaggi")});
        ASSERT_TRUE(waitUntil([&] { return p->RowStatus(1) == 3; }));
        EXPECT_EQ(w.StatusText->text().contains(QStringLiteral("messaggi ricevuti")), false);
        EXPECT_EQ(w.FetchSendProgress(), p);

        // The new mail is stored before the last end is pushed: the reload that comes with the end
        // of the run is what should bring it into the list.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (300, 2, 'P', 'nuovo@cliente.example', NOW(), NOW(), 'S', 1)");
        pushSendReceiveRun(*sim, {sendEnd(2, 0)});
        // From here on `p` points to a window that may already be deleted, so the remaining checks
        // go through `w`.
        ASSERT_TRUE(waitUntil([&] { return w.FetchSendProgress() == nullptr; }));
        // The sums cover the whole run: 3 from the ended fetch of account 1, 0 from the send of
        // account 2.
        EXPECT_EQ(w.StatusText->text(), QStringLiteral("0 messaggi inviati, 3 messaggi ricevuti"));
        EXPECT_EQ(listedCount(w, 300), 1);
        EXPECT_TRUE(w.isVisible());
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 300");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
}

TEST_F(MainWindowPushes, StuckWorkIsKilledOnlyAfterTwoYesAndTheWindowStays)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        // Three refusals, one per account. The window composes their texts from the status, the
        // account's name and the server's text; for account 3 no text is given, which leaves the
        // trailing blank seen in the expected row.
        TFrmFetchSendProgress* p = openProgress(
            w, *sim, {fetchProgress(1, -11, "Impossibile collegarsi"), fetchProgress(2, -3, "(bloccato)"),
                      fetchProgress(3, -10)},
            3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(rowTexts(*p),
                  (QStringList{QStringLiteral("Impossibile collegarsi per \"info@studiomartini.example\""),
                               QStringLiteral("Invio o ricezione GIA' in esecuzione per \"mario.rossi@orvanto\" (bloccato)"),
                               QStringLiteral("Invio o ricezione già in esecuzione per \"giulia.bianchi@orvanto\" ")}));
        // The kill button depends on the current row: hidden on row 0 with status -11, shown on
        // row 1 with -3.
        EXPECT_FALSE(p->btKillThread->isVisible());
        p->grAccount->setCurrentRow(1);
        EXPECT_TRUE(p->btKillThread->isVisible());

        // The answers are used up in order, one per box: yes to the warning, no to the second
        // question. Nothing may be sent then, and the window must not be held.
        boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
        p->btKillThread->click();
        EXPECT_EQ(boxes.count(), 2u);
        EXPECT_FALSE(p->Hold());

        boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
        p->btKillThread->click();
        ASSERT_TRUE(waitUntil([&] { return sim->requests("SENDFETCHKILL").size() == 1; }));
        // The parameter is the account of the selected row: row 1 belongs to account 2.
        EXPECT_EQ(sim->requests("SENDFETCHKILL")[0].param(1), 2);
        // After the kill has been sent the window is held, so that the automatic closing at the
        // end of the run passes it by.
        EXPECT_TRUE(p->Hold());

        // Ends all three accounts. The summary in the status text shows that the run was taken as
        // finished, which would normally close the window.
        pushSendReceiveRun(*sim, {fetchEnd(1, 0), fetchEnd(2, 0), sendEnd(3, 0)});
        ASSERT_TRUE(waitUntil([&] { return w.StatusText->text() == QStringLiteral("0 messaggi inviati, 0 messaggi ricevuti"); }));
        // Armed, yet held: the ticks leave it.
        QPointer<TFrmFetchSendProgress> held = p;
        // The timer's slot is called directly, so whether the window survives doesn't depend on
        // how long the test waits.
        w.TimerFormProgressTimer();
        w.TimerFormProgressTimer();
        EXPECT_TRUE(held);
        EXPECT_EQ(w.FetchSendProgress(), p);
        // The user closes it.
        p->close();
        // The `QPointer` turns null once the window is deleted. That may take another turn of the
        // event loop after `close()`, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return !held; }));
    });
    // One request over both rounds: the first, answered no at the second question, sent none.
    EXPECT_EQ(sim->requests("SENDFETCHKILL").size(), 1u);
    const AnsiString first = "ATTENZIONE\r\nQuesta funzionalità consente la brusca interruzione dell'operazione "
                             "selezionata:\r\nsi deve proseguire solo se si è sicuri che tale operazione sia "
                             "veramente bloccata. Proseguire?";
    const AnsiString second = "Interrompere veramente l'operazione selezionata?";
    std::vector<AnsiString> shown;
    for (const auto& b : boxes.shown()) {
        shown.push_back(b.text);
        EXPECT_EQ(b.flags, MsgBoxFlags::YesNo);
    }
    // Two rounds of two questions in the same order; the loop above has checked that each offered
    // yes and no.
    EXPECT_EQ(shown, (std::vector<AnsiString>{first, second, first, second}));
}

TEST_F(MainWindowPushes, AnUnfetchedMailIsDeletedOrSavedFromItsDetails)
{
    // Lines of the form KEY=value, parted by CR LF. The subject contains `:`, `/` and `?`, which
    // Windows doesn't allow in a file name, to test the name proposed on saving.
    const AnsiString header = "UIDL=u-77\r\nDATE=ieri\r\nFROM=a@fornitore.example\r\nSUBJECT=Fattura: 12/A?\r\nSIZE=2048";
    // The body ends in a zero byte and 0xFF. The length 54 is given because a string built from
    // the literal alone would stop at the zero byte; header and body text make 52 characters, and
    // the two odd bytes follow.
    const AnsiString mail = std::string("From: a@fornitore.example\r\nSubject: Fattura\r\n\r\ncorpo\0\xff", 54);
    orv::sim::SimScript save;
    save.data = mail;
    // The answer's first parameter carries the size of the data, 54 here.
    save.answer.p1 = static_cast<std::int32_t>(mail.size());
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        // Both accounts end with -8, but just the first brings the header of the mail that failed.
        // This is what separates the two rows in the checks on the details button.
        TFrmFetchSendProgress* p = openProgress(
            w, *sim, {fetchProgress(1, -1, "Ricezione"), fetchEnd(1, -8, "Errore nel download ", header),
                      fetchProgress(2, -1), fetchEnd(2, -8, "Errore", AnsiString())},
            2);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(waitUntil([&] { return p->RowStatus(2) == -8; }));
        // The pushed text ended in a blank, which the row has dropped.
        EXPECT_EQ(rowTexts(*p).value(0), QStringLiteral("Errore nel download"));
        EXPECT_TRUE(p->btViewMsgDetails->isVisible());
        p->grAccount->setCurrentRow(1);
        EXPECT_FALSE(p->btViewMsgDetails->isVisible());
        p->grAccount->setCurrentRow(0);

        const fs::path saved = home.root() / "fattura.eml";
        struct Run {
            bool uidlOnly;
            const char* action;
        };
        // Six passes over one progress window: two deletions, a good save, a refusal by the
        // server, a path that can't be written and a plain cancel. They share the window and the
        // file name, so state left by one pass is cleared before the next click.
        for (const Run run : {Run{false, "delete"}, Run{true, "delete"}, Run{false, "save"}, Run{false, "saveError"},
                              Run{false, "unwritable"}, Run{false, "cancel"}}) {
            SCOPED_TRACE(run.action);
            boxes.clear();
            const std::string action = run.action;
            bool shown = false;
            // Registered before the click, because `click()` doesn't return until the modal dialog
            // has closed. For the same reason the callback may capture the loop's locals by
            // reference.
            whenModal<TFrmDlRecvEMailError>([&](TFrmDlRecvEMailError& d) {
                shown = true;
                // While the details are open the progress window must be held, or its timer could
                // close it underneath the dialog. The hold is released once the dialog is gone.
                EXPECT_TRUE(p->Hold());
                if (action == "delete" && !run.uidlOnly) {
                    EXPECT_TRUE(orv::test::passesWindowCheck(d, {.firstFocus = QStringLiteral("edMsg"),
                                                                 .defaultButton = QStringLiteral("btAnnulla")}));
                    // The raw keys become labelled lines, and the size is also given in KB with a
                    // decimal comma: 2048 / 1024 = 2,00.
                    EXPECT_EQ(d.edMsg->toPlainText(),
                              QStringLiteral("UIDL: u-77\nData: ieri\nDa: a@fornitore.example\nOggetto: Fattura: "
                                             "12/A?\nDimensione: 2048 bytes (2,00 KB)"));
                }
                d.edNoEMailHeaderUID->setChecked(run.uidlOnly);
                if (action == "delete") {
                    // Deleting asks twice, so two answers are queued; the check for two boxes
                    // after the click makes sure that both were used.
                    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
                    d.btElimina->click();
                    // No cancel click here: the dialog closes by itself after a deletion,
                    // otherwise the click that opened it wouldn't return.
                    return;
                }
                if (action != "cancel") {
                    auto dialog = std::make_unique<ScriptedSaveDialog>(
                        action == "unwritable" ? home.root() / "manca" / "x.eml" : saved);
                    // The dialog takes ownership of the chooser below; this plain pointer stays
                    // good for reading the proposed name while the dialog lives.
                    ScriptedSaveDialog* chooser = dialog.get();
                    d.SaveDialog = std::move(dialog);
                    if (action == "saveError") {
                        orv::sim::SimScript refused;
                        // The server refuses this one request. `scriptOnce` limits the script to a
                        // single answer, so other passes are not affected.
                        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
                        refused.answer.text = "Messaggio non trovato sul server";
                        sim->scriptOnce("SAVE_POP_EMAIL", refused);
                    } else {
                        sim->scriptOnce("SAVE_POP_EMAIL", save);
                    }
                    d.btSave->click();
                    // In the proposed name `:` and `?` become `_` and `/` becomes `-`, so
                    // "Fattura: 12/A?" gives "Fattura_ 12-A_".
                    EXPECT_EQ(chooser->proposed, QStringLiteral("Fattura_ 12-A_"));
                }
                d.btAnnulla->click();
            });
            std::error_code ec;
            // Removes the file of an earlier pass. Without this, the file from the good save would
            // still be there when the refused one is checked for having written nothing.
            fs::remove(saved, ec);
            // Forgets the requests of earlier passes, so that the counts of 1 below refer to this
            // click.
            sim->clearRequests();
            p->btViewMsgDetails->click();
            EXPECT_TRUE(shown);
            EXPECT_FALSE(p->Hold());
            if (action == "delete") {
                // The deletion is sent without waiting for an answer, so the request may reach the
                // server after the dialog has closed.
                ASSERT_TRUE(waitUntil([&] { return sim->requests("DEL_POP_EMAIL").size() == 1; }));
                const auto del = sim->requests("DEL_POP_EMAIL")[0];
                EXPECT_EQ(del.param(1), 1);
                EXPECT_FALSE(del.blocking);
                // With the box ticked the mail is identified by its UIDL alone, otherwise by UIDL,
                // sender and subject together. DATE and SIZE are not sent in either case.
                EXPECT_EQ(del.payload, run.uidlOnly ? AnsiString("UIDL=u-77")
                                                    : AnsiString("UIDL=u-77\r\nFROM=a@fornitore.example\r\nSUBJECT=Fattura: 12/A?"));
                EXPECT_EQ(boxes.count(), 2u);
            } else if (action == "save") {
                // Compares all 54 bytes, so a zero byte that cut the file short or a converted
                // 0xFF would show.
                EXPECT_EQ(orv::test::readFile(saved), mail);
                const auto asked = sim->requests("SAVE_POP_EMAIL");
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_EQ(asked[0].param(1), 1);
                EXPECT_EQ(asked[0].param(3), 1);
                EXPECT_EQ(asked[0].payload, "UIDL=u-77\r\nFROM=a@fornitore.example\r\nSUBJECT=Fattura: 12/A?");
                EXPECT_EQ(boxes.textsUtf8(),
                          std::vector<std::string>{"File \"" + saved.string() + "\" salvato con successo"});
            } else if (action == "saveError") {
                EXPECT_FALSE(fs::exists(saved));
                ASSERT_EQ(boxes.count(), 1u);
                // `rfind` with position 0 can match just at the start, so 0 means "begins with".
                // The rest of the text is left open and printed on failure.
                EXPECT_EQ(boxes.textsUtf8()[0].rfind("Messaggio non trovato sul server", 0), 0u) << boxes.textsUtf8()[0];
            } else if (action == "unwritable") {
                ASSERT_EQ(boxes.count(), 1u);
                EXPECT_EQ(boxes.textsUtf8()[0].rfind("Impossibile creare il file", 0), 0u) << boxes.textsUtf8()[0];
            } else {
                EXPECT_EQ(boxes.count(), 0u);
            }
        }
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(FatalErrorShown);
    });
}

TEST_F(MainWindowPushes, ADroppedConnectionIsSaidOnceAndFreesTheWindow)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        quick(w);
        // A `QPointer`, as the window is expected to be deleted during the test, and a plain
        // pointer couldn't tell.
        QPointer<TFrmFetchSendProgress> p = openProgress(w, *sim, {fetchProgress(1, -1, "Ricezione")}, 1);
        ASSERT_TRUE(p);
        sim->dropClients();
        // The client learns of the drop in its event loop, so the closing is not armed before the
        // connection reports itself closed.
        ASSERT_TRUE(waitUntil([&] { return !w.ServerConnection().isConnected(); }));
        w.TimerFormProgress->setInterval(10);
        // Account 1 never reported its end. With the connection gone no such report can come, so
        // the window has to be let go regardless.
        w.ArmProgressClose();
        ASSERT_TRUE(waitUntil([&] { return !p; }));
        // Arms and ticks once more with no progress window left: neither call may touch the
        // deleted one or bring up a second box.
        w.ArmProgressClose();
        w.TimerFormProgressTimer();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Connessione con il server interrotta."});
        // The log, like the box, must have the loss once, although several steps above come upon
        // the dead connection.
        EXPECT_EQ(logLinesWith("Connessione con il server interrotta."), 1);
    });
}

TEST_F(MainWindowPushes, UnknownNamesAreLoggedEachAndShownOnce)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        sim->pushAll({{"BOGUS", 1, 2, "x"}, {"ALTRO", 0, 0, ""}});
        // Waits for the second name in the log, since it was pushed last. By then the first has
        // been handled too, and a second box would have shown in the comparison below.
        ASSERT_TRUE(waitUntil([&] { return boxes.count() >= 1 && logLinesWith("ALTRO") == 1; }));
        // Nothing else is on its way: a round trip to the stand-in settles the stream.
        ASSERT_TRUE(waitUntil([&] { return logLinesWith("Unknown command \"BOGUS\".") == 1; }));
        EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Unknown command \"BOGUS\"."});
        EXPECT_TRUE(w.isVisible());
    });
}

TEST_F(MainWindowPushes, RefreshReloadsWhatIsShownAndWritesTheBar)
{
    // Declared outside the callback because the window keeps a plain pointer to it, so it must
    // live at least as long as the run.
    TrayShellFake tray;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        w.BalloonShell = &tray;
        ASSERT_TRUE(selectFolder(w, 2));
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        // Fixes the clock of the program's own database session, as `NOW()` follows the session's
        // `timestamp`. The bar's "15/12/26 - 09:05" can then be compared exactly; the default is
        // restored at the end.
        BXMySQLQuery(SharedMySQLClient(), "SET timestamp = UNIX_TIMESTAMP('2026-12-15 09:05:00')");
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (310, 2, 'P', 'a@cliente.example', NOW(), NOW(), 'S', 1),"
                   " (311, 12, 'F', '021234', NOW(), NOW(), 'S', 1)");
        // The first number is the message's ID, the second the event; 1 announces a newly arrived
        // message. Text and folder path in the bar are looked up from the ID, as the push itself
        // has no text.
        sim->push({"REFRESH", 310, 1, ""});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 1; }));
        EXPECT_EQ(barLines(w), QStringList{QStringLiteral(
                                   "    15/12/26 - 09:05: arrivato messaggio e-mail (instradato in Posta elettronica\\In entrata)")});
        EXPECT_TRUE(w.pnRefreshMsg->isVisible());
        EXPECT_TRUE(w.mnvcViewRefreshMsg->isChecked());
        // One line high: the bar takes no room from the list beyond its newest line.
        const int line = w.ListBoxRefreshMsg->fontMetrics().lineSpacing();
        EXPECT_GE(w.ListBoxRefreshMsg->viewport()->height(), line);
        EXPECT_LT(w.ListBoxRefreshMsg->viewport()->height(), 2 * line);
        EXPECT_LE(w.pnRefreshMsg->height(), std::max(w.ListBoxRefreshMsg->height(),
                                                     w.btpnRefreshMsgChiudi->sizeHint().height()));
        // Folder 2 is on display, so its list is reloaded as well. With the window open normally
        // no balloon is wanted.
        EXPECT_EQ(listedCount(w, 310), 1);
        EXPECT_TRUE(tray.balloons.empty());

        // Elsewhere: the line only.
        sim->push({"REFRESH", 311, 1, ""});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 2; }));
        // The newer line goes in at row 0, above the e-mail one.
        EXPECT_EQ(barLines(w).value(0),
                  QStringLiteral("    15/12/26 - 09:05: arrivato messaggio fax (instradato in Fax\\In entrata)"));
        // The tooltip repeats the newest line without its four leading blanks.
        EXPECT_EQ(w.ListBoxRefreshMsg->toolTip(),
                  QStringLiteral("15/12/26 - 09:05: arrivato messaggio fax (instradato in Fax\\In entrata)"));
        EXPECT_EQ(listedCount(w, 311), 0);
        // Two lines: the newest shows whole, the older one is out of sight until scrolled to,
        // never cut in half under it.
        {
            QListWidget& bar = *w.ListBoxRefreshMsg;
            const int shown = bar.viewport()->height();
            const QRect newest = bar.visualItemRect(bar.item(0));
            const QRect older = bar.visualItemRect(bar.item(1));
            EXPECT_TRUE(newest.top() >= 0 && newest.bottom() < shown) << newest.top() << ".." << newest.bottom() << " of " << shown;
            EXPECT_GE(older.top(), shown) << "the older line starts at " << older.top() << " of " << shown;
        }

        // Event 3 reloads the list, a vanished message changes nothing, a notice for all and one
        // about an account the administrator reads.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (312, 2, 'P', 'b@cliente.example', NOW(), NOW(), 'S', 1)");
        sim->pushAll({{"REFRESH", 0, 3, ""}, {"REFRESH", 9999, 1, ""}, {"REFRESH", 0, 2, "Avviso\r\na tutti"},
                      {"REFRESH", 2, 4, "Casella quasi piena"}});
        // Four pushes add two lines, from 2 to 4: event 3 and the unknown ID 9999 write none. The
        // last push writes a line, so reaching 4 means the three before it have been handled.
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 4; }));
        EXPECT_EQ(listedCount(w, 312), 1);
        // A line break would split the entry, so CR and LF each become a blank, which explains the
        // two blanks in "Avviso  a tutti".
        EXPECT_EQ(barLines(w).mid(0, 2),
                  (QStringList{QStringLiteral("    Casella quasi piena"), QStringLiteral("    Avviso  a tutti")}));

        // Minimised: a balloon too.
        w.showMinimized();
        sim->push({"REFRESH", 0, 2, "Nel vassoio"});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 5; }));
        // Exactly one balloon: the notices that came while the window was open left none behind.
        ASSERT_EQ(tray.balloons.size(), 1u);
        EXPECT_EQ(tray.balloons[0], (std::pair<std::string, std::string>{"Orvanto 1.8.3 D", "Nel vassoio"}));
        w.showMaximized();

        // The hundred-and-first line pushes out the oldest.
        std::vector<orv::sim::SimMessage> many;
        // The bar already has 5 lines, so 95 more fill it to exactly 100. The very first, the
        // e-mail line, must still be at the end.
        for (int i = 1; i <= 95; ++i)
            many.push_back({"REFRESH", 0, 2, "riga " + std::to_string(i)});
        sim->pushAll(many);
        ASSERT_TRUE(waitUntil([&] { return barLines(w).value(0) == QStringLiteral("    riga 95"); }));
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 100);
        EXPECT_TRUE(barLines(w).back().contains(QStringLiteral("e-mail")));
        // One more makes 101, so the e-mail line drops out, the count stays at 100, and the fax
        // line that came second is now the oldest.
        sim->push({"REFRESH", 0, 2, "riga 96"});
        ASSERT_TRUE(waitUntil([&] { return barLines(w).value(0) == QStringLiteral("    riga 96"); }));
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 100);
        EXPECT_TRUE(barLines(w).back().contains(QStringLiteral("fax")));

        // Clearing asks first.
        boxes.answer(MsgBoxAnswer::IDNO);
        w.popmnRefreshMsgClear->trigger();
        // After a no the bar is untouched. A yes empties it, clears the tooltip, hides the panel
        // and unticks the View item together.
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 100);
        boxes.answer(MsgBoxAnswer::IDYES);
        w.popmnRefreshMsgClear->trigger();
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 0);
        EXPECT_TRUE(w.ListBoxRefreshMsg->toolTip().isEmpty());
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        EXPECT_FALSE(w.mnvcViewRefreshMsg->isChecked());
        EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Confermare lo svuotamento della barra di segnalazione?",
                                                               "Confermare lo svuotamento della barra di segnalazione?"}));
        // The View item and the panel's button.
        w.mnvcViewRefreshMsg->trigger();
        EXPECT_TRUE(w.pnRefreshMsg->isVisible());
        w.btpnRefreshMsgChiudi->click();
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        EXPECT_FALSE(w.mnvcViewRefreshMsg->isChecked());
        // The client is shared with the rest of the program, so its clock has to run normally
        // again before the session is used further.
        BXMySQLQuery(SharedMySQLClient(), "SET timestamp = DEFAULT");
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (310, 311, 312)");
}

TEST_F(MainWindowPushes, ARestrictedUserIsToldOnlyOfWhatSheMayRead)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (320, 22, 'P', 'a@cliente.example', NOW(), NOW(), 'S', 1),"
                   " (321, 7, 'P', 'mario.rossi@orvanto', NOW(), NOW(), 'S', 3)");
        // Folder 22 and Mario's account are not hers; her own account's inbox is.
        sim->pushAll({{"REFRESH", 320, 1, ""}, {"REFRESH", 2, 4, "Casella di Mario"}, {"REFRESH", 321, 1, ""},
                      {"REFRESH", 3, 4, "Casella di Giulia"}});
        // The last push is one she may read, so once 2 lines are there the refused ones before it
        // have been dealt with and can't arrive late.
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() == 2; }));
        EXPECT_EQ(barLines(w).value(0), QStringLiteral("    Casella di Giulia"));
        // Only the end is compared, because this test leaves the session's clock alone and the
        // time in front varies.
        EXPECT_TRUE(barLines(w).value(1).endsWith(QStringLiteral(": arrivato messaggio e-mail (instradato in Posta interna\\In entrata)")));
        // A new login empties the bar.
        loginAs("Giulia Bianchi");
        // The menu item opens the modal login box and doesn't return before it is answered, so
        // `loginAs` has to be called first.
        w.mnvcFileLogin->trigger();
        EXPECT_EQ(w.ListBoxRefreshMsg->count(), 0);
        EXPECT_FALSE(w.pnRefreshMsg->isVisible());
        EXPECT_FALSE(w.mnvcViewRefreshMsg->isChecked());
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (320, 321)");
}

// While the login box waits nobody is logged in: the office's notices are neither shown (in the
// bar or the tray) nor kept for whoever logs in; the bar holds what arrives after the login.
TEST_F(MainWindowPushes, NoticesWaitForALogin)
{
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
               " VALUES (340, 2, 'P', 'a@cliente.example', NOW(), NOW(), 'S', 1)");
    TrayShellFake tray;
    bool pushed = false;
    bool atLogin = false;
    // Called again and again until it returns true. `pushed` keeps the notices from being sent at
    // each call.
    whenReady([&] {
        auto* dialog = qobject_cast<TFrmDlLogin*>(QApplication::activeModalWidget());
        TFrmMain* w = mainWindow();
        // The dialog or the main window may not exist yet in the first calls; false means "ask
        // again later".
        if (!dialog || !dialog->isVisible() || !w)
            return false;
        if (!pushed) {
            pushed = true;
            w->BalloonShell = &tray;
            // The unknown name, logged as soon as it is handled, comes after the notices: once it
            // is in the log, they have been handled too.
            sim->pushAll({{"REFRESH", 340, 1, ""},
                          {"REFRESH", 0, 2, "Avviso a tutti"},
                          {"REFRESH", 2, 4, "Casella quasi piena"},
                          {"BOGUS", 0, 0, ""}});
        }
        // Polls instead of waiting, which leaves the event loop free to handle the pushes between
        // two calls.
        if (logLinesWith("Unknown command \"BOGUS\".") == 0)
            return false;
        atLogin = true;
        EXPECT_EQ(barLines(*w), QStringList{});
        // `isHidden` looks at the panel's own state. `isVisible` would be false anyway while the
        // main window isn't shown, and so would prove nothing here.
        EXPECT_TRUE(w->pnRefreshMsg->isHidden());
        EXPECT_FALSE(w->mnvcViewRefreshMsg->isChecked());
        EXPECT_TRUE(tray.balloons.empty());
        loginAs("Amministratore");
        return true;
    });
    // A lambda of its own, because a failing `ASSERT` returns from the function it stands in. The
    // caller still gets to close the window, and the program can end.
    const auto afterLogin = [&](TFrmMain& w) {
        // Empty at first: the notices that arrived during the login were dropped, not stored for
        // the new user.
        EXPECT_EQ(barLines(w), QStringList{});
        EXPECT_TRUE(w.pnRefreshMsg->isHidden());
        sim->push({"REFRESH", 0, 2, "Dopo il login"});
        ASSERT_TRUE(waitUntil([&] { return w.ListBoxRefreshMsg->count() > 0; }));
        EXPECT_EQ(barLines(w), QStringList{QStringLiteral("    Dopo il login")});
        EXPECT_TRUE(w.pnRefreshMsg->isVisible());
    };
    bool checked = false;
    whenNormalWindow([&](TFrmMain& w) {
        checked = true;
        afterLogin(w);
        // Takes the fake out before the window closes, so that nothing done while closing goes
        // through it.
        w.BalloonShell = nullptr;
        w.close();
    });
    // Runs the program until the window closes. The callbacks above must be registered before this
    // call, as it doesn't return in between.
    EXPECT_EQ(RunOrvanto({}), 0);
    // The two flags prove that the callbacks ran. Without them the test would pass with none of
    // its checks carried out.
    EXPECT_TRUE(atLogin);
    EXPECT_TRUE(checked);
    s_db->exec("DELETE FROM Messaggi WHERE ID = 340");
}

TEST_F(MainWindowPushes, AViewerClosedAfterATurnReloadsTheListOnItsMessage)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        w.List->LoadMsgList(12, 7);
        ASSERT_EQ(currentMsg(w), 7);
        // The new fax is the probe: it is in the database but not in the list, so its appearance
        // tells whether a reload took place.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione, IDAccount)"
                   " VALUES (330, 12, 'F', '021234', NOW(), NOW(), 'S', 1)");
        // Two events that must not reload: one for the current message 7 without a turn, one with
        // a turn but for message 8. Qt takes ownership of posted events, so they are not deleted
        // here.
        QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(7, false, nullptr));
        QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(8, true, nullptr));
        // Delivers the waiting events at once, so a list that is still unchanged means they were
        // ignored and not merely pending.
        QCoreApplication::sendPostedEvents(&w);
        EXPECT_EQ(listedCount(w, 330), 0);
        // Current message and turn together: now the list is read again, and the selection has to
        // come back to message 7 although a newer row has joined it.
        QCoreApplication::postEvent(&w, new TFaxViewerClosedEvent(7, true, nullptr));
        QCoreApplication::sendPostedEvents(&w);
        EXPECT_EQ(listedCount(w, 330), 1);
        EXPECT_EQ(currentMsg(w), 7);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 330");
}

} // namespace
