/*
 * Runs the whole program on the demo database and checks which window shows a stored message, an
 * .eml file or a linked document, and what becomes of an e-mail still being written when the user
 * changes. A test registers its services first, then queues the handlers that log in, check and
 * close windows, and only then calls RunOrvanto, which returns when the program ends. Handlers
 * queued later would never meet their window. The database is shared by the tests of a suite, so
 * rows and flags a test changes are put back at its end.
 */
#include "MainWindowFixture.h"

#include "BXTntEdit.h"

namespace {

// --- The e-mail editor of the program ------------------------------------------------------------

TFrmDHTMLEd* openEditor()
{
    // Hidden editors are passed over, so one that was closed but not yet deleted does not count as
    // open. With several visible, the first found is returned.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TFrmDHTMLEd*>(w); editor && editor->isVisible())
            return editor;
    return nullptr;
}

// Puts the real editor and opener services in place, with only the HTML control faked. A test that
// needs more doubles sets them in `services` before it registers.
class MainWindowEditor : public MainWindowStart {
protected:
    void SetUp() override
    {
        MainWindowStart::SetUp();
        // A static hook, so it outlasts the test unless TearDown resets it. Tests that read the
        // body cast DHTMLEdit1 to this fake type and depend on it being set.
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new orv::test::FakeHtmlEditControl(parent); };
        services.Editor = &editor;
        services.StoredMsgOpener = &opener;
    }
    void TearDown() override
    {
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
        // The start mode is not held by the fixture, so it is put back here for whatever test
        // comes next.
        SetEditorStartMode(TEditorStart::Normal);
        MainWindowStart::TearDown();
    }

    // `services` points at these two, which are declared first so that they are destroyed after
    // it.
    TMsgEditorService editor;
    TStoredMsgOpenerService opener;
    AppServices services;
};

TEST_F(MainWindowEditor, AnEMailOpenedFromTheListShowsInTheViewerAndIsFreedWhenItCloses)
{
    ScopedAppServices registered(services);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        w.mnvcFileOpen->trigger();
        // The QPointer turns null when the viewer is destroyed, so the wait at the end proves
        // deletion and not mere hiding. An ASSERT that fails here leaves only this lambda; the
        // main window is still closed.
        QPointer<TFrmDHTMLEd> viewer = openEditor();
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->EditMsg.ReadOnly);
        EXPECT_EQ(viewer->EditMsg.ID, 1);
        EXPECT_TRUE(viewer->edFrom->text().contains(QStringLiteral("l.ferrari@edilnord.example")));
        EXPECT_TRUE(viewer->edFrom->isReadOnly());
        EXPECT_EQ(viewer->parentWidget(), nullptr);
        viewer->mnvcFileExit->trigger();
        EXPECT_TRUE(waitUntil([&] { return viewer.isNull(); }));
    });
}

TEST_F(MainWindowEditor, AnEmlFileShowsInTheViewerAndTheProgramEndsWithIt)
{
    ScopedAppServices registered(services);
    const fs::path eml = home.root() / "posta.eml";
    // The empty line after Date ends the headers. There is no Bcc header, and the Bcc panel is
    // expected to stay hidden.
    orv::test::writeFile(eml, "From: Anna <anna@studio.it>\r\nTo: mario@studio.it\r\nSubject: Preventivo\r\n"
                              "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\nBuongiorno.\r\n");
    bool seen = false;
    orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& viewer) {
        seen = true;
        EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Preventivo"));
        EXPECT_TRUE(viewer.EditMsg.ReadOnly);
        EXPECT_TRUE(viewer.pnFrom->isVisibleTo(&viewer));
        EXPECT_FALSE(viewer.pnBCc->isVisibleTo(&viewer));
        EXPECT_TRUE(static_cast<orv::test::FakeHtmlEditControl&>(*viewer.DHTMLEdit1)
                        .html.contains(QStringLiteral("Buongiorno.")));
        viewer.mnvcFileExit->trigger();
    });
    // No login is queued: the file has to show without a user being asked for.
    EXPECT_EQ(RunOrvanto({"/eml:" + eml.string()}), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(openEditor(), nullptr);
    // A file shown by itself leaves no layout behind.
    EXPECT_FALSE(fs::exists(userSettings()));
}

TEST_F(MainWindowEditor, ALinkedEMailOpensInTheViewer)
{
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    // The test brings its own row, and its LumaqIDLQ is the same key that the start parameter
    // passes below.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgSubject, MsgFrom, LumaqIDLQ, ReadOnly) VALUES"
               " (9003, 21, 'P', 'Sollecito', 'anna@studio.it', 'ABCDEFGH0000000003', 'S')");
    bool seen = false;
    orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& viewer) {
        seen = true;
        EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Sollecito"));
        EXPECT_EQ(viewer.EditMsg.ID, 9003);
        EXPECT_TRUE(viewer.EditMsg.ReadOnly);
        viewer.mnvcFileExit->trigger();
    });
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000003"}), 0);
    EXPECT_TRUE(seen);
    // Only EXPECT checks come before this, so the row and the flags are cleared even after a
    // failed one.
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9003");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
}

// Opened by kind as the list opens it: a linked fax goes to the registered fax viewer, modally.
TEST_F(MainWindowEditor, ALinkedFaxOpensModallyInTheFaxViewer)
{
    // Declared before `registered`, so the double outlives the registration that refers to it.
    FaxViewerDouble faxes;
    services.FaxViewer = &faxes;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgSubject, MsgFrom, LumaqIDLQ) VALUES"
               " (9004, 21, 'F', 'Fattura', '0612345678', 'ABCDEFGH0000000004')");
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000004"}), 0);
    // Comparing the whole list also proves that the fax was opened exactly once.
    EXPECT_EQ(faxes.shownModal, std::vector<std::int32_t>{9004});
    EXPECT_TRUE(faxes.shown.empty());
    EXPECT_EQ(openEditor(), nullptr);
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9004");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
}

// A start request for a case file's document opens the message by its kind, modally: e-mail and
// drafts in the viewer, a fax in the fax viewer, an SMS, sent or draft, in the viewer with its text
// as the body. The SMS dialog of drafts is for the windows that list messages.
struct LinkedKindCase {
    const char* name;
    std::int32_t msgID;
    // The MsgTipo the demo row must already have; the test checks it and does not set it.
    char kind;
    bool inViewer;           // else in the fax viewer
    const char* bodyText;    // what the viewer shows of the body; null: not looked at
    // Lets GoogleTest print a case by its name instead of its raw bytes.
    friend void PrintTo(const LinkedKindCase& c, std::ostream* out) { *out << c.name; }
};

class MainWindowLinkedKind : public MainWindowEditor, public ::testing::WithParamInterface<LinkedKindCase> {};

TEST_P(MainWindowLinkedKind, OpensModallyInTheWindowOfItsKind)
{
    const LinkedKindCase& c = GetParam();
    FaxViewerDouble faxes;
    // Registered only to catch a wrong turn: an SMS draft sent to the SMS dialog would be recorded
    // in `edited`, which must stay empty.
    SmsDraftDouble drafts;
    services.FaxViewer = &faxes;
    services.SmsDraftEditor = &drafts;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    s_db->exec("UPDATE Messaggi SET LumaqIDLQ = 'ABCDEFGH0000000077' WHERE ID = " + std::to_string(c.msgID));
    // Guards the case table against changed demo data: message 12, for example, must still be of
    // kind 'U'.
    ASSERT_EQ(s_db->scalar("SELECT MsgTipo FROM Messaggi WHERE ID = " + std::to_string(c.msgID)), std::string(1, c.kind));
    bool seen = false;
    QString shown;
    if (c.inViewer)
        orv::test::whenModal<TFrmDHTMLEd>([&](TFrmDHTMLEd& viewer) {
            seen = true;
            EXPECT_EQ(viewer.EditMsg.ID, c.msgID);
            // Copied out because the text is compared after the run, when the viewer has closed.
            shown = static_cast<orv::test::FakeHtmlEditControl&>(*viewer.DHTMLEdit1).html;
            viewer.mnvcFileExit->trigger();
        });
    loginAs("Amministratore");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000077"}), 0);
    // Every case uses the same key, so one left behind would make two messages match in the next
    // case.
    s_db->exec("UPDATE Messaggi SET LumaqIDLQ = '' WHERE ID = " + std::to_string(c.msgID));
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    EXPECT_TRUE(boxes.textsUtf8().empty()) << boxes.lastText();
    EXPECT_TRUE(drafts.edited.empty());
    EXPECT_TRUE(faxes.shown.empty());
    if (c.inViewer) {
        EXPECT_TRUE(seen);
        if (c.bodyText) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.bodyText))) << shown.toStdString();
        }
        EXPECT_TRUE(faxes.shownModal.empty());
    } else {
        EXPECT_FALSE(seen);
        EXPECT_EQ(faxes.shownModal, std::vector<std::int32_t>{c.msgID});
    }
    EXPECT_EQ(openEditor(), nullptr);
}

// The IDs are those of demo messages. SmsDraft, for instance, gives message 12 the key, expects
// the viewer with "sereno Natale" in its body, and expects both the SMS dialog and the fax viewer
// to stay unused.
INSTANTIATE_TEST_SUITE_P(DemoMessages, MainWindowLinkedKind, ::testing::Values(
    LinkedKindCase{"EMail", 1, 'P', true, nullptr},
    LinkedKindCase{"EMailDraft", 4, 'B', true, nullptr},
    LinkedKindCase{"Fax", 7, 'F', false, nullptr},
    LinkedKindCase{"Sms", 10, 'S', true, "appuntamento"},
    LinkedKindCase{"SmsDraft", 12, 'U', true, "sereno Natale"}),
    [](const auto& info) { return std::string(info.param.name); });

// The box that records who was logged in when each question came.
struct UserAtEachBox : MessageBoxRecorder {
    std::vector<AnsiString> users;
    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override
    {
        // Noted before the recorder answers, so entry n is the user at question n, whatever the
        // answer then sets off.
        users.push_back(CurrUserName);
        return MessageBoxRecorder::show(text, flags, owner);
    }
};

// Before another user logs in, the e-mail the user leaving is writing asks its question while its
// writer is still logged in, with Annulla: Annulla keeps the writer logged in and the editor open;
// Sì stores the draft in the writer's own outbox before the new user comes.
TEST_F(MainWindowEditor, ANewLoginFirstSettlesTheEMailBeingWritten)
{
    ScopedAppServices registered(services);
    UserAtEachBox questions;
    onNormalWindow("Mario Rossi", [&](TFrmMain& w) {
        // His own internal account, folder 6.
        ASSERT_TRUE(selectFolder(w, 6));
        w.Compose->mnvcMsgNuovoEmailClick(2);
        QPointer<TFrmDHTMLEd> editor;
        // Being visible is not enough: the fields are filled only once Initialised is set. Each
        // poll looks the editor up again.
        ASSERT_TRUE(waitUntil([&] { return (editor = openEditor()) != nullptr && editor->Initialised; }));
        // The subject doubles as the marker by which the queries below find the draft.
        editor->edSubject->setText(QStringLiteral("Promemoria per Giulia"));
        editor->DHTMLEdit1->setBodyHtml(QStringLiteral("<div>Il preventivo è sul tavolo.</div>"));

        // Answer and login are both queued before the command, since its dialogs have run by the
        // time trigger() returns.
        questions.answer(MsgBoxAnswer::IDCANCEL);
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        ASSERT_EQ(questions.textsUtf8(), std::vector<std::string>{"Salvare le modifiche apportate al messaggio?"});
        EXPECT_EQ(questions.shown().front().flags, MsgBoxFlags::YesNoCancel);
        EXPECT_EQ(questions.users, std::vector<AnsiString>{"Mario Rossi"});
        EXPECT_EQ(CurrUserName, "Mario Rossi");
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Mario Rossi"))) << w.windowTitle().toStdString();
        ASSERT_TRUE(editor && editor->isVisible());
        // Annulla must also leave nothing stored.
        EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Messaggi WHERE MsgSubject = 'Promemoria per Giulia'"), "0");

        questions.clear();
        // `users` belongs to the derived struct, so the recorder's own clear() does not empty it.
        questions.users.clear();
        questions.answer(MsgBoxAnswer::IDYES);
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        ASSERT_EQ(questions.textsUtf8(), std::vector<std::string>{"Salvare le modifiche apportate al messaggio?"});
        // Still Mario, although the next check finds Giulia logged in: the question came before
        // the switch.
        EXPECT_EQ(questions.users, std::vector<AnsiString>{"Mario Rossi"});
        EXPECT_EQ(CurrUserName, "Giulia Bianchi");
        // Deleted or just hidden will do; testing for null first keeps the second half from using
        // a deleted editor.
        EXPECT_TRUE(waitUntil([&] { return editor.isNull() || !editor->isVisible(); }));
        // Mario's internal outbox (under his folder 6).
        EXPECT_EQ(s_db->scalar("SELECT c.IDParent FROM Messaggi m JOIN Cartelle c ON c.ID = m.IDCartella"
                               " WHERE m.MsgSubject = 'Promemoria per Giulia'"),
                  "6");
    });
    // Outside the lambda, so it runs even when an ASSERT ended the check early.
    s_db->exec("DELETE FROM Messaggi WHERE MsgSubject = 'Promemoria per Giulia'");
}

} // namespace
