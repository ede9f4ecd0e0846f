/*
 * Drives the main window through composing, replying, resending, drafting and searching, and
 * checks what comes out on the far side. Most tests select a folder by its ID inside the
 * onNormalWindow callback, run the menu item, button or click method, then read the evidence:
 * requests kept by the editor double, jobs received by the simulated server, rows in the database,
 * and the list of message boxes, which is compared after the window callback has ended. Dialogs
 * are answered by hooks or whenModal callbacks that must be in place before the action that opens
 * them. The database and its folders are shared state, so rows a test inserts are deleted at its
 * end or in TearDown.
 */
#include "MainWindowFixture.h"

namespace {

// --- Composing e-mail from the main window -----------------------------------------------------------

struct SmsNewDraftDouble : ISmsDraftEditor {
    // Declines every edit, so opening an existing SMS draft changes nothing in these tests.
    bool EditSMSDraft(std::int32_t, QWidget*) override { return false; }
    // Answers at once with a filled draft instead of opening a window, which lets the SMS draft
    // command carry on and store a message that the draft test can read back.
    std::optional<TNewSMSDraft> NewSMSDraft(QWidget*) override { return TNewSMSDraft{"Promemoria", "Chiamare", true}; }
};

// Wires an editor double and an SMS draft double into an AppServices object. SetUp does not
// register it: each test does so with a local ScopedAppServices, which ends before the fixture's
// members are destroyed.
class MainWindowCompose : public MainWindowStart {
protected:
    void SetUp() override
    {
        MainWindowStart::SetUp();
        services.Editor = &editor;
        services.SmsDraftEditor = &drafts;
    }

    EditorDouble editor;
    SmsNewDraftDouble drafts;
    // Holds the addresses of the two doubles above. Being declared after them it is destroyed
    // before them, so keep this order.
    AppServices services;
};

TEST_F(MainWindowCompose, OneAccountOpensTheEditorAtOnceAndTwoAreOffered)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 1));
        // The menu is not really opened here, so its signal is emitted by hand to have the items
        // brought up to date for the selected folder before they are inspected.
        emit w.mnMsg->aboutToShow();
        // With one account there is nothing to choose: the item has no submenu and can be
        // triggered itself.
        EXPECT_EQ(w.Compose->mnvcMsgNuovoEmail->menu<QMenu*>(), nullptr);
        w.Compose->mnvcMsgNuovoEmail->trigger();
        w.Compose->btMsgNuovoEmail->trigger();
        // One request from the menu item and one from the button; both ways must ask for the same
        // thing, so the loop checks them alike.
        ASSERT_EQ(editor.shown.size(), 2u);
        for (const TMsgEditorRequest& r : editor.shown) {
            EXPECT_FALSE(r.Opened);
            EXPECT_EQ(r.EditKind, 1);
            // Folder 1 is selected, yet the request names folder 3. The folder of a new message is
            // therefore not simply the selected one; below, folder 6 with account 3 gives 8.
            EXPECT_EQ(r.FolderID, 3);
            EXPECT_EQ(r.Msg.IDAccount, 1);
        }
        // The internal accounts' folder has two: the button offers both under it.
        ASSERT_TRUE(selectFolder(w, 6));
        w.Compose->btMsgNuovoEmail->trigger();
        EXPECT_TRUE(w.Compose->PopupMenuNuovoMsg->isVisible());
        ASSERT_EQ(w.Compose->PopupMenuNuovoMsg->actions().size(), 2);
        // Index 1 is the second account offered, so the request must carry account ID 3. An
        // implementation that took the first account regardless of the choice would fail below.
        w.Compose->PopupMenuNuovoMsg->actions().at(1)->trigger();
        w.Compose->PopupMenuNuovoMsg->close();
        ASSERT_EQ(editor.shown.size(), 3u);
        EXPECT_EQ(editor.shown.back().Msg.IDAccount, 3);
        EXPECT_EQ(editor.shown.back().FolderID, 8);
        // A plain folder has no account to send from.
        ASSERT_TRUE(selectFolder(w, 21));
        w.Compose->btMsgNuovoEmail->trigger();
        // The count stays at 3 because the click in a folder without accounts ends in the message
        // box checked after the callback.
        EXPECT_EQ(editor.shown.size(), 3u);
    });
    // The whole list is compared, so an unexpected extra box fails the test just as a missing one
    // does.
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Scegliere una cartella in cui sono presenti degli account di posta elettronica."});
}

TEST_F(MainWindowCompose, RepliesAndForwardsCarryTheMessageAndItsFile)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Exported messages are written here, under the test's own home directory, and the folder
        // is created before the first forward needs it.
        w.Compose->ForwardFolder = home.root() / "inoltri";
        fs::create_directories(w.Compose->ForwardFolder);
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        emit w.mnMsg->aboutToShow();
        // The folder's one account is the message's: the reply items run it themselves.
        ASSERT_EQ(w.mnvcMsgRispondi->menu<QMenu*>(), nullptr);
        // The item carries the account ID in its data, which is how it can run without a submenu.
        EXPECT_EQ(w.mnvcMsgRispondi->data().toInt(), 1);
        // The first argument is the account and the second the kind of edit: 2 comes back as
        // EditKind, while 99 further down is an account that does not exist.
        w.Compose->ReplyOrForwardEMail(1, 2);
        ASSERT_EQ(editor.shown.size(), 1u);
        EXPECT_EQ(editor.shown[0].EditKind, 2);
        EXPECT_EQ(editor.shown[0].MsgID, 1);
        EXPECT_EQ(editor.shown[0].FolderID, 3);
        // Called twice for the same message on purpose. The first call takes the plain file name,
        // so the second has to find a free one and gets "(2)" before the extension.
        w.Compose->mnvcMsgInoltraEMailAsAttachClick(1);
        w.Compose->mnvcMsgInoltraEMailAsAttachClick(1);
        ASSERT_EQ(editor.shown.size(), 3u);
        // A reference into the vector of requests: it must not be used after another request is
        // added, as growth may move the elements.
        const TAttachList& lent = editor.shown[2].Msg.AttachList;
        ASSERT_EQ(lent.size(), 1u);
        EXPECT_EQ(lent[0].FileName, "Offerta ristrutturazione uffici(2).eml");
        EXPECT_TRUE(lent[0].DeleteAfterUse);
        EXPECT_EQ(editor.shown[2].Msg.MsgSubject, "Offerta ristrutturazione uffici");
        // The first call's file must still be there under its plain name: the second call may not
        // overwrite or rename it.
        EXPECT_TRUE(fs::exists(w.Compose->ForwardFolder / "Offerta ristrutturazione uffici.eml"));
        // An account deleted meanwhile is said so.
        w.Compose->ReplyOrForwardEMail(99, 4);
        EXPECT_EQ(editor.shown.size(), 3u);
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{
                                     "Account messaggio non ritrovato: probabilmente eliminato da un altro utente."});
}

// Tries drafts in three folders. Folder 1 refuses the e-mail draft and folder 3 the SMS draft,
// each with its own box; folder 22 accepts both. The order of the boxes at the end follows the
// order of these two refusals.
TEST_F(MainWindowCompose, DraftsGoOnlyWhereTheyCanStay)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 1));
        w.Compose->mnvcMsgNewBozzaEMailClick();
        ASSERT_TRUE(selectFolder(w, 3));
        w.Compose->mnvcMsgNewBozzaSMSClick();
        // Covers the refused e-mail draft; the refused SMS draft does not pass through this editor
        // and shows in the list of boxes.
        EXPECT_TRUE(editor.shown.empty());
        ASSERT_TRUE(selectFolder(w, 22));
        w.Compose->mnvcMsgNewBozzaEMailClick();
        ASSERT_EQ(editor.shown.size(), 1u);
        EXPECT_EQ(editor.shown[0].EditKind, 5);
        EXPECT_EQ(editor.shown[0].FolderID, 22);
        EXPECT_EQ(editor.shown[0].Msg.HtmlBody, "<HTML><BODY><DIV></BODY></HTML>");
        w.Compose->mnvcMsgNewBozzaSMSClick();
        int folder = 0;
        int msg = 0;
        // The new draft's ID is not known beforehand. It is taken from the list, which must have
        // moved to the stored draft, and then used to check and delete the row.
        ASSERT_TRUE(w.List->GetCurrentMsg(folder, msg));
        EXPECT_EQ(folder, 22);
        EXPECT_EQ(s_db->scalar("SELECT MsgTipo FROM Messaggi WHERE ID = " + std::to_string(msg)), "U");
        s_db->exec("DELETE FROM Messaggi WHERE ID = " + std::to_string(msg));
    });
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Selezionare una sottocartella di \"Posta elettronica\".",
                                                           "Selezionare una cartella differente da \"In uscita\"."}));
}

// Feeds the window the report an editor gives on closing, first for a message still in progress
// and then for a finished one. Just the second may ask the server to send, and it must leave the
// list on message 2 and record the recipient's address.
TEST_F(MainWindowCompose, ASentEditorHasTheOutboxSentAndTheListOnItsMessage)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        TEditorCloseReport report;
        report.ModalResult = 1;
        report.EditKind = 1;
        report.FolderID = 2;
        report.Msg.ID = 2;
        report.Msg.IDAccount = 1;
        report.Msg.MsgTo = "nuovo.cliente@esempio.example";
        report.Msg.InElaborazione = true;
        TEditorClosedEvent inProgress(report, nullptr);
        // sendEvent delivers before it returns, so the event can live on the stack and is fully
        // handled before the flag in the report is changed below.
        QCoreApplication::sendEvent(&w, &inProgress);
        report.Msg.InElaborazione = false;
        // postEvent takes ownership of the event and deletes it after delivery, so this one has to
        // be allocated with new.
        QCoreApplication::postEvent(&w, new TEditorClosedEvent(report, nullptr));
        ASSERT_TRUE(orv::test::waitUntil([&] { return !sim->requests("SENDFETCH").empty(); }));
        // Exactly one request for the two reports: had the in-progress one also asked for sending,
        // there would be two.
        EXPECT_EQ(sim->requests("SENDFETCH").size(), 1u);
        EXPECT_EQ(sim->requests("SENDFETCH")[0].param(1), 1);
        EXPECT_EQ(sim->requests("SENDFETCH")[0].param(2), 1);
        EXPECT_EQ(currentMsg(w), 2);
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM EMailSentAddresses WHERE Indirizzo = "
                              "'nuovo.cliente@esempio.example'"),
                  "1");
    });
}

// --- Composing faxes and SMS from the main window -----------------------------------------------------

// Folders of their own, so that selecting everything takes only the rows of a test.
constexpr int FaxTestFolder = 9800;
// The SQL in SetUp, TearDown and the insert helpers spells out 9800 and 9801, so these constants
// and those statements must change together.
constexpr int SmsTestFolder = 9801;

// Adds two empty folders for fax and SMS rows and replaces the program's send dialogs with an
// object whose static hooks a test may set. With no hook set the real dialog opens, which the
// whenModal tests below rely on.
class MainWindowFaxSms : public MainWindowStart {
protected:
    void SetUp() override
    {
        MainWindowStart::SetUp();
        // Both folders sit under folder 21, which the tests use as a folder without accounts. That
        // is why forwarding a fax from the fax folder finds no line to send from.
        s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9800, 'Prove fax', 21, ' ', '9'), "
                   "(9801, 'Prove SMS', 21, ' ', '9')");
        // The program's own dialogs, scripted where a test sets their hooks.
        previousDialogs = orv::fax::SetSendDialogs(&sendDialogs);
    }
    void TearDown() override
    {
        // The earlier dialogs go back before sendDialogs is destroyed with the fixture, so the
        // program is not left with a pointer to a dead object.
        orv::fax::SetSendDialogs(previousDialogs);
        // The hooks are static and outlive the test, while the lambdas in them refer to its local
        // variables. They must be cleared before another test can call them.
        TSendDialogsService::RunFaxDialog = nullptr;
        TSendDialogsService::RunSmsDialog = nullptr;
        // Folder 18 also collects rows during these tests. IDs up to 12 there are left in place,
        // since other tests count on the messages already present.
        s_db->exec("DELETE FROM Messaggi WHERE IDCartella IN (9800, 9801) OR (IDCartella = 18 AND ID > 12)");
        s_db->exec("DELETE FROM Cartelle WHERE ID IN (9800, 9801)");
        s_db->exec("DELETE FROM IndirizziFax WHERE ID > 1");
        MainWindowStart::TearDown();
    }

    // A fax of fax line `line` in the test folder.
    void insertFax(int id, const char* to, int line, char recvdSent, const std::array<int, 5>& window = {},
                   int cover = 0)
    {
        // The five window values fill TipoJobTTS and JobTTS1 to JobTTS4 in that order; the default
        // is all zeros. recvdSent is 'F' for a failed fax and 'S' for a sent one, which decides
        // whether a resend deletes the row.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgBCc, DTCreato, DTRxTx, IDAccount, "
                   "IDFax, IDFaxCover, RecvdSent, TipoJobTTS, JobTTS1, JobTTS2, JobTTS3, JobTTS4) VALUES ("
                   + std::to_string(id) + ", 9800, 'F', '0212345678', '" + to + "', 'Prova', NOW(), NOW(), "
                   + std::to_string(line) + ", 1, " + std::to_string(cover) + ", '" + recvdSent + "', "
                   + std::to_string(window[0]) + ", " + std::to_string(window[1]) + ", " + std::to_string(window[2])
                   + ", " + std::to_string(window[3]) + ", " + std::to_string(window[4]) + ")");
    }
    void insertSms(int id, const char* to, char recvdSent)
    {
        // The description goes to MsgSubject and the text of the SMS to Attachments, the same
        // columns the case-file SMS test reads back.
        s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgBCc, MsgSubject, Attachments, "
                   "DTCreato, DTRxTx, IDAccount, RecvdSent) VALUES (" + std::to_string(id) + ", 9801, 'S', "
                   "'3351234567', '" + to + "', 'Prova', 'Promemoria', 'Ci vediamo domani', NOW(), NOW(), 1, '"
                   + recvdSent + "')");
    }
    // The texts shown, as passed (Windows-1252, as the literals here are compiled).
    [[nodiscard]] std::vector<AnsiString> shownTexts() const
    {
        std::vector<AnsiString> texts;
        for (const auto& b : boxes.shown())
            texts.push_back(b.text);
        return texts;
    }
    [[nodiscard]] bool exists(int id) const
    {
        return s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = " + std::to_string(id)) == "1";
    }

    TSendDialogsService sendDialogs;
    orv::fax::ISendDialogs* previousDialogs = nullptr;
};

// A fax dialog confirmed with `number` as its one destination and no new cover.
std::function<bool(TFrmDlInviaFileFax&)> confirmFaxTo(const char* number, int* calls = nullptr)
{
    // The pointers are captured, not what they point to: number and calls must outlive the
    // returned function. The callers pass string literals and a local that lives as long as the
    // test.
    return [number, calls](TFrmDlInviaFileFax& d) {
        if (calls)
            ++*calls;
        d.Destinatari.assign({{number, "Prova", "", ""}}, orv::fax::TDestListStyle::LabelDashNumber);
        // -1 means no new cover was chosen, so a resent fax keeps its own: the fax stored with
        // cover 2 is expected to reach the server with 2.
        d.ChosenCover = -1;
        // A resent fax already has its document and keeps it. A new fax has none yet and is given
        // document 1 so that it can be sent.
        if (d.MainDoc.IDFax <= 0)
            d.MainDoc.IDFax = 1;
        return true;
    };
}

TEST_F(MainWindowFaxSms, OneLineOpensTheDialogAtOnceTwoAreOfferedAndNoFolderWarns)
{
    int dialogs = 0;
    TSendDialogsService::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        ++dialogs;
        EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("Studio Martini S.r.l.")));
        EXPECT_TRUE(d.edRapportoInvioFax->isChecked());
        // Returning false cancels the dialog, so this test counts openings without creating any
        // job.
        return false;
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 11));
        emit w.mnMsg->aboutToShow();
        EXPECT_EQ(w.Compose->mnvcMsgNuovoFax->menu<QMenu*>(), nullptr);
        ASSERT_TRUE(w.Compose->mnvcMsgNuovoFax->isEnabled());
        w.Compose->mnvcMsgNuovoFax->trigger();
        w.Compose->btMsgNuovoFax->trigger();
        EXPECT_EQ(dialogs, 2);
        // The second line is added while the window is open and the folder stays selected. The
        // next click must see it, so the lines have to be looked up at the click and not
        // remembered from the selection.
        s_db->exec("INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax) VALUES (2, 11, 'Filiale', '0298765')");
        w.Compose->btMsgNuovoFax->trigger();
        EXPECT_TRUE(w.Compose->PopupMenuNuovoMsg->isVisible());
        ASSERT_EQ(w.Compose->PopupMenuNuovoMsg->actions().size(), 2);
        w.Compose->PopupMenuNuovoMsg->close();
        ASSERT_TRUE(selectFolder(w, 21));
        w.Compose->btMsgNuovoFax->trigger();
        w.Compose->btMsgNuovoSMS->trigger();
        // Still 2: neither the popup with two lines nor the folder without accounts opened a
        // dialog.
        EXPECT_EQ(dialogs, 2);
    });
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{
                                     "Scegliere una cartella in cui sono presenti degli account di tipo fax.",
                                     "Scegliere una cartella in cui sono presenti degli account di tipo SMS."}));
}

TEST_F(MainWindowFaxSms, ASecondFaxWhileTheFirstWaitsForTheServerIsRefused)
{
    int dialogs = 0;
    const auto confirm = confirmFaxTo("0612345", &dialogs);
    // Filled in inside the window callback, before NewFax runs the hook that uses it.
    TFrmMain* window = nullptr;
    TSendDialogsService::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        // The second start comes while the server has not answered the first.
        QTimer::singleShot(100, window, [&] { window->FaxSms->mnvcMsgNuovoFaxClick(1); });
        return confirm(d);
    };
    SimScript late;
    // The answer is held for 1500 ms and the timer fires after 100 ms, so the second start falls
    // within the wait. This works because events are still processed while the first fax waits for
    // the server.
    late.answer.delayMs = 1500;
    sim->scriptOnce("FAXJOB_NEW", late);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        window = &w;
        ASSERT_TRUE(selectFolder(w, 11));
        EXPECT_TRUE(w.FaxSms->NewFax(1, {}, {}, {}, {}, {}, {}));
        // The second start was refused before its dialog: one dialog, one job, and one box at the
        // end.
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(sim->requests("FAXJOB_NEW").size(), 1u);
        // The guard must be released once the first fax is through, or every later fax would be
        // refused.
        EXPECT_FALSE(orv::fax::TSendingGuard::busy(orv::fax::TSendKind::Fax));
    });
    EXPECT_EQ(shownTexts(), std::vector<AnsiString>{"Prima di proseguire è necessario completare l'operazione "
                                                   "di invio fax ancora in corso."});
}

// Checks the three outcomes of a manual resend: to the same number the failed fax is replaced and
// deleted, to another number it is kept, and with its line gone nothing is sent.
TEST_F(MainWindowFaxSms, AFailedFaxResentToItsNumberGoesWithItsCoverAndIsDeleted)
{
    insertFax(120, "0612345", 1, 'F', {}, 2);
    insertFax(121, "0612345", 1, 'F', {}, 2);
    TSendDialogsService::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        EXPECT_EQ(d.edFaxNumber->text(), QStringLiteral("0612345"));
        // "Reinvia fax" is 11 characters long; the rest of the title is not checked here.
        EXPECT_EQ(d.windowTitle().left(11), QStringLiteral("Reinvia fax"));
        return confirmFaxTo("0612345")(d);
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, FaxTestFolder));
        w.List->LoadMsgList(FaxTestFolder, 120);
        w.FaxSms->mnvcMsgReinviaFaxClick();
        const auto jobs = sim->requests("FAXJOB_NEW");
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].param(1), 1);
        // The cover stored with the fax, 2, although the dialog chose no new one.
        EXPECT_EQ(jobs[0].param(2), 2);
        EXPECT_EQ(jobs[0].param(5), 1);
        EXPECT_FALSE(exists(120));
        // To another number the failed fax stays.
        TSendDialogsService::RunFaxDialog = confirmFaxTo("0699999");
        w.List->LoadMsgList(FaxTestFolder, 121);
        w.FaxSms->mnvcMsgReinviaFaxClick();
        EXPECT_EQ(sim->requests("FAXJOB_NEW").size(), 2u);
        EXPECT_TRUE(exists(121));
        // A forward goes from an account of the selected folder: this one has none.
        w.FaxSms->mnvcMsgInoltraFaxClick();
        // A line deleted meanwhile sends nothing.
        s_db->exec("UPDATE Messaggi SET IDAccount = 99 WHERE ID = 121");
        w.FaxSms->mnvcMsgReinviaFaxClick();
        EXPECT_EQ(sim->requests("FAXJOB_NEW").size(), 2u);
        EXPECT_TRUE(exists(121));
    });
    EXPECT_EQ(shownTexts(), (std::vector<AnsiString>{
                                "Nessun account di tipo fax rintracciabile: impossibile spedire da questa cartella.",
                                "L'account fax di questo messaggio non risulta più presente: impossibile reinviarlo."}));
}

// Resends a mixed selection by its stored schedules and then at once. Of the five rows, 122 and
// 126 are sendable, 123 has a damaged window, 124 names a missing line and 125 is not a fax.
TEST_F(MainWindowFaxSms, AutomaticResendsSkipMissingLinesAndDamagedWindows)
{
    // Day 740000 is in 2027; 10:00 to 12:00.
    insertFax(122, "0611111", 1, 'S', {2, 36'000'000, 43'200'000, 0, 0});
    // The same two times the wrong way round, from 12:00 to 10:00, which makes the window invalid.
    insertFax(123, "0622222", 1, 'S', {2, 43'200'000, 36'000'000, 0, 0});
    insertFax(124, "0633333", 99, 'F');
    insertFax(126, "0644444", 1, 'F', {1, 740000, 36'000'000, 0, 0});
    // A message of another type: it is selected with the rest but must not be counted, so the
    // question speaks of 4 faxes, not 5.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx) "
               "VALUES (125, 9800, 'P', 'a@esempio.example', NOW(), NOW())");
    int dialogs = 0;
    // Counts and cancels. Resending by schedule or at once must not open the dialog, so the count
    // is expected to stay 0.
    TSendDialogsService::RunFaxDialog = [&](TFrmDlInviaFileFax&) { return ++dialogs, false; };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, FaxTestFolder));
        w.List->grListMsg->ToggleSelectAll();
        // The answer has to be queued before the click, which shows the question and waits for it.
        boxes.answer(MsgBoxAnswer::IDYES);
        w.FaxSms->mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::BySchedule);
        auto jobs = sim->requests("FAXJOB_NEW");
        ASSERT_EQ(jobs.size(), 2u);
        // The jobs are told apart by the kind of window in param(10): 2 belongs to fax 122 and the
        // other one is filed under 126.
        std::map<int, std::array<int, 5>> windows;
        for (const auto& j : jobs)
            windows[j.param(10) == 2 ? 122 : 126] = {j.param(10), j.param(11), j.param(12), j.param(13), j.param(14)};
        EXPECT_EQ(windows[122], (std::array<int, 5>{2, 36'000'000, 43'200'000, 0, 0}));
        EXPECT_EQ(windows[126], (std::array<int, 5>{1, 740000, 36'000'000, 0, 0}));
        // 126 had failed and went again, so its row goes. 122 had been sent before and stays, and
        // 124 had failed but was not resent, so it stays too.
        EXPECT_FALSE(exists(126));
        EXPECT_TRUE(exists(122));
        EXPECT_TRUE(exists(124));

        // Forgets the first two jobs, so that the count below covers the second round alone.
        sim->clearRequests();
        w.List->LoadMsgList(FaxTestFolder, 122);
        w.List->grListMsg->ToggleSelectAll();
        boxes.answer(MsgBoxAnswer::IDYES);
        w.FaxSms->mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::Now);
        jobs = sim->requests("FAXJOB_NEW");
        // Sending at once ignores the stored windows, so 123 goes now along with 122, while 124
        // still has no line. With 126 deleted, the question counts 3 faxes.
        ASSERT_EQ(jobs.size(), 2u);
        for (const auto& j : jobs)
            EXPECT_EQ(j.param(10), 0);
        // Nothing of the kind selected.
        w.List->LoadMsgList(FaxTestFolder, 125);
        w.FaxSms->mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::NewSchedule);
        EXPECT_EQ(dialogs, 0);
    });
    EXPECT_EQ(shownTexts(),
              (std::vector<AnsiString>{
                  "Confermare il reinvio dei 4 fax selezionati?",
                  "Uno o più fax non sono stati reinviati poiché il relativo account fax non risulta più presente.",
                  "Pianificazione del fax non valida: fax non reinviato.\r\n",
                  "Confermare il reinvio dei 3 fax selezionati?",
                  "Uno o più fax non sono stati reinviati poiché il relativo account fax non risulta più presente.",
                  "Nessun fax selezionato da reinviare."}));
}

// Reply and draft go through the dialog hook, which cancels them; the automatic resend goes
// straight to the server after one question.
TEST_F(MainWindowFaxSms, SmsRepliesResendsAndDrafts)
{
    insertSms(130, "3471112222", 'F');
    insertSms(131, "3473334444", 'S');
    std::vector<std::pair<int, QString>> dialogs;  // mode and number
    TSendDialogsService::RunSmsDialog = [&](TFrmDlInviaSMS& d, int mode) {
        dialogs.emplace_back(mode, d.edSMSNumber->text());
        // Mode 2 is what starting from a draft gives, and the draft's text must already be in the
        // dialog. The reply arrives with mode 0 and the sender's number.
        if (mode == 2) {
            EXPECT_TRUE(d.edTesto->toPlainText().startsWith(QStringLiteral("Lo Studio Martini")));
        }
        return false;
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 17));
        w.List->LoadMsgList(17, 10);
        w.FaxSms->mnvcMsgRispondiSMSClick();
        ASSERT_TRUE(selectFolder(w, 23));
        w.List->LoadMsgList(23, 12);
        w.FaxSms->mnvcMsgNewSMSFromBozzaClick(1);
        ASSERT_EQ(dialogs.size(), 2u);
        EXPECT_EQ(dialogs[0], (std::pair<int, QString>{0, QStringLiteral("3334445566")}));
        EXPECT_EQ(dialogs[1].first, 2);

        ASSERT_TRUE(selectFolder(w, SmsTestFolder));
        w.List->grListMsg->ToggleSelectAll();
        boxes.answer(MsgBoxAnswer::IDYES);
        w.FaxSms->mnvcMsgReinviaSMSAutoClick();
        EXPECT_EQ(sim->requests("SMSJOB_NEW").size(), 2u);
        // As with faxes, the failed SMS is deleted once resent and the one already sent is kept.
        EXPECT_FALSE(exists(130));
        EXPECT_TRUE(exists(131));
    });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Confermare il reinvio dei 2 SMS selezionati?"});
}

// Starts the whole program with a case-file request on the command line. The request must open the
// fax dialog with the destination filled in, send the job and end with exit code 0.
TEST_F(MainWindowFaxSms, ACaseFileFaxRequestSendsAndCloses)
{
    TMainMsgComposer composer;
    AppServices services;
    services.Composer = &composer;
    ScopedAppServices registered(services);
    std::vector<AnsiString> numbers;
    TSendDialogsService::RunFaxDialog = [&](TFrmDlInviaFileFax& d) {
        for (const auto& dest : d.Destinatari.dests())
            numbers.push_back(dest.Number);
        d.ChosenCover = -1;
        d.MainDoc.IDFax = 1;
        return true;
    };
    // The request needs this flag on the user who logs in. The row is shared, so the flag is
    // cleared again after the run.
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    loginAs("Mario Rossi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&idpra=12X&tipoaccount=F&account=06 1234&nomecontatto=Rossi"}), 0);
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    // The space in "06 1234" is removed on the way from the command line to the dialog.
    EXPECT_EQ(numbers, std::vector<AnsiString>{"061234"});
    const auto jobs = sim->requests("FAXJOB_NEW");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].param(5), 1);
}

TEST_F(MainWindowFaxSms, ACaseFileSmsRequestOpensTheRealDialogSendsAndCloses)
{
    TMainMsgComposer composer;
    AppServices services;
    services.Composer = &composer;
    ScopedAppServices registered(services);
    bool shown = false;
    // Registered beforehand because RunOrvanto does not return until the program closes; the
    // callback fills in and confirms the real dialog meanwhile.
    orv::test::whenModal<TFrmDlInviaSMS>([&](TFrmDlInviaSMS& d) {
        shown = true;
        const auto dests = d.Destinations.dests();
        EXPECT_EQ(dests.size(), 1u);
        // The empty check matters because the expectation above does not stop the callback:
        // front() on an empty list would be undefined.
        EXPECT_EQ(dests.empty() ? AnsiString() : dests.front().Number, "3471112222");
        EXPECT_EQ(d.edDescrizione->text(), QStringLiteral("Udienza"));
        d.edTesto->setPlainText(QStringLiteral("Udienza rinviata a lunedì"));
        d.btConferma->click();
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    loginAs("Mario Rossi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&idpra=12X&tipoaccount=S&account=347 111 2222&nomecontatto=Rossi"
                          "&subject=Udienza"}),
              0);
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    EXPECT_TRUE(shown);
    const auto jobs = sim->requests("SMSJOB_NEW");
    ASSERT_EQ(jobs.size(), 1u);
    // The job names the stored SMS, which holds the destination, the description and the text.
    const std::string id = std::to_string(jobs[0].param(1));
    EXPECT_EQ(s_db->scalar("SELECT CONCAT(MsgTipo, '|', MsgTo, '|', MsgSubject) FROM Messaggi WHERE ID = " + id),
              "S|3471112222|Udienza");
    // The search stops before the accented last letter, so the check does not depend on how the
    // column encodes it.
    EXPECT_NE(s_db->scalar("SELECT Attachments FROM Messaggi WHERE ID = " + id).find("Udienza rinviata a luned"),
              std::string::npos);
    s_db->exec("DELETE FROM Messaggi WHERE ID = " + id);
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

// One schedule entered in the real dialog must apply to both selected faxes. No answer is queued,
// because confirming the dialog takes the place of the question and no box may appear.
TEST_F(MainWindowFaxSms, ANewScheduleChosenInTheRealDialogGoesWithEveryResentFax)
{
    insertFax(140, "0655555", 1, 'F');
    insertFax(141, "0666666", 1, 'S');
    bool shown = false;
    orv::test::whenModal<TFrmDlInviaFileFax>([&](TFrmDlInviaFileFax& d) {
        shown = true;
        EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral(" (2 fax selezionati)"))) << d.windowTitle().toStdString();
        EXPECT_EQ(d.tbpFax->currentWidget(), d.tabJobTTS);
        d.rgTipoJobTTS->Button(2)->click();
        d.edJobTTS1->setText(QStringLiteral("09:00"));
        d.edJobTTS2->setText(QStringLiteral("11:30"));
        d.btConferma->click();
        // A dialog still visible after the confirm click has refused the input. Rejecting it ends
        // the modal loop, so the test fails instead of hanging.
        if (d.isVisible()) {
            ADD_FAILURE() << "the dialog refused the schedule";
            d.reject();
        }
    });
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, FaxTestFolder));
        w.List->grListMsg->ToggleSelectAll();
        w.FaxSms->mnvcMsgReinviaFaxAutoClick(TFaxResendTiming::NewSchedule);
    });
    EXPECT_TRUE(shown);
    const auto jobs = sim->requests("FAXJOB_NEW");
    // The times travel as milliseconds from midnight: 09:00 is 9 x 3,600,000 = 32,400,000 and
    // 11:30 is 11.5 x 3,600,000 = 41,400,000.
    ASSERT_EQ(jobs.size(), 2u);
    for (const auto& j : jobs)
        EXPECT_EQ((std::array<int, 5>{j.param(10), j.param(11), j.param(12), j.param(13), j.param(14)}),
                  (std::array<int, 5>{2, 32'400'000, 41'400'000, 0, 0}));
    // The failed fax went again to its own number: it goes; the sent one stays.
    EXPECT_FALSE(exists(140));
    EXPECT_TRUE(exists(141));
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

TEST_F(MainWindowList, TheFirstColumnFlipsTheProcessedFlag)
{
    // Dated two days ahead so that it sorts to the top of the folder, which the first assertion in
    // the callback confirms.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, DTCreato, DTRxTx, InElaborazione) "
               "VALUES (109, 2, 'F', '0612345', NOW(), NOW() + INTERVAL 2 DAY, 'S')");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        ASSERT_EQ(w.List->MsgList()[0].ID, 109);
        const int state = colOf(w, MsgListCol::State);
        // Row 1 of the grid is entry 0 of the list, as row 0 is the header. No value comes back
        // because a press in this column flips the flag and starts no drag.
        EXPECT_EQ(pressAndDrag(w, 1, state), std::nullopt);
        // The IF turns anything but 'S', NULL included, into '-', so the check does not depend on
        // how a cleared flag is stored.
        EXPECT_EQ(s_db->scalar("SELECT IF(InElaborazione = 'S', 'S', '-') FROM Messaggi WHERE ID = 109"), "-");
        EXPECT_FALSE(w.List->MsgList()[0].Unread);
        EXPECT_EQ(w.List->grListMsg->Cells(state, 1), QString());
        EXPECT_EQ(pressAndDrag(w, 1, state), std::nullopt);
        EXPECT_EQ(s_db->scalar("SELECT IF(InElaborazione = 'S', 'S', '-') FROM Messaggi WHERE ID = 109"), "S");
        EXPECT_EQ(w.List->grListMsg->Cells(state, 1), QStringLiteral("Bozza (in elaborazione)"));
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 109");
}

// The search window's closing report: with a message and a folder the tree and the list go there;
// without them a list is reloaded only when the search changed messages.
TEST_F(MainWindowTree, TheSearchWindowsReportPositionsTreeAndList)
{
    addMail(9321, 5);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        QCoreApplication::postEvent(&w, new TSearchClosedEvent(9321, 5, false, nullptr));
        int folder = 0;
        int msg = 0;
        // The posted report is handled in the event loop, so the position is polled until both the
        // folder and the message are the reported ones.
        EXPECT_TRUE(orv::test::waitUntil([&] {
            QApplication::processEvents();
            return w.List->GetCurrentMsg(folder, msg) && folder == 5 && msg == 9321;
        }));
        // A report without a place leaves the list where it is.
        QCoreApplication::postEvent(&w, new TSearchClosedEvent(0, 0, true, nullptr));
        QApplication::processEvents();
        EXPECT_TRUE(w.List->GetCurrentMsg(folder, msg));
        EXPECT_EQ(folder, 5);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9321");
}

// The search by virtual folders: "&Vai" shows the message in the virtual folder it was found
// through.
TEST_F(MainWindowTree, GoingToAMessageFoundInAVirtualFolderShowsItThere)
{
    addMail(9322, 2);
    // The message stays in folder 2 and is merely linked to the virtual folder 9400, so the two
    // ways of showing it can be told apart.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9400, 'Da rivedere', 0, 'V', '9');"
               "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (9322, 9400)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(w.mnvcToolsSearchMsgVirtualFolders->isEnabled());
        bool found = false;
        orv::test::whenModal<TFrmSearchMsgVirtualFolders>([&](TFrmSearchMsgVirtualFolders& s) {
            EXPECT_TRUE(orv::test::passesWindowCheck(
                s, {.firstFocus = QStringLiteral("edVirtualFolder"), .defaultButton = QStringLiteral("btTrova")}));
            s.edVirtualFolder->setText(QStringLiteral("Da rivedere"));
            s.btTrova->click();
            // The outcome is kept and checked after the dialog has closed. Either button ends the
            // modal loop, so a failed search cannot block the test.
            found = s.Result().size() == 1 && s.btVai->isEnabled();
            (found ? s.btVai : s.btEsci)->click();
        });
        w.mnvcToolsSearchMsgVirtualFolders->trigger();
        EXPECT_TRUE(found);
        int folder = 0;
        int msg = 0;
        // Folder 9400 is required here: showing the message in folder 2, where it is stored, would
        // not do.
        EXPECT_TRUE(orv::test::waitUntil([&] {
            QApplication::processEvents();
            return w.List->GetCurrentMsg(folder, msg) && folder == 9400 && msg == 9322;
        }));
    });
    s_db->exec("DELETE FROM MsgVirtualFolders WHERE IDMsg = 9322; DELETE FROM Cartelle WHERE ID = 9400;"
               " DELETE FROM Messaggi WHERE ID = 9322");
}

} // namespace
