#include "MainWindowFixture.h"

namespace {

TEST_F(MainWindowStart, AsAdministratorShowsTheOfficeAndExitWritesTheSettings)
{
    // The services are registered by pointer, so they are declared before `registered` and outlive
    // it. Without the options and covers windows the two Tools items expected enabled below would
    // have nothing to open.
    OptionsDouble options;
    TFaxCoversService covers;
    AppServices services;
    services.Options = &options;
    services.FaxCovers = &covers;
    ScopedAppServices registered(services);
    // This only arms a timer; the dialog it answers appears later, inside RunOrvanto.
    loginAs("Amministratore");
    // Proves after the run that the checks took place: a callback that is never called would leave
    // its expectations unevaluated.
    bool checked = false;
    whenNormalWindow([&](TFrmMain& w) {
        checked = true;
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Amministratore"))) << w.windowTitle().toStdString();
        EXPECT_EQ(topLevelTexts(w.Tree->treeCartelle),
                  (QStringList{QStringLiteral("Archivio"), QStringLiteral("Fax"),
                               QStringLiteral("Posta elettronica"), QStringLiteral("Posta interna"),
                               QStringLiteral("SMS"), QStringLiteral("Da evadere")}));
        // GetCellID takes a column ID and a row, and row 0 is the title row, so the captions are
        // read wherever the columns stand.
        EXPECT_EQ(w.List->grListMsg->GetCellID(3, 0), QStringLiteral("Ricezione/Invio"));
        EXPECT_EQ(w.List->grListMsg->GetCellID(4, 0), QStringLiteral("Da"));
        EXPECT_EQ(w.List->grListMsg->GetCellID(5, 0), QStringLiteral("A"));
        EXPECT_EQ(w.List->grListMsg->GetCellID(6, 0), QStringLiteral("Oggetto"));
        EXPECT_EQ(w.List->grListMsg->GetCellID(7, 0), QStringLiteral("Creazione"));
        for (QAction* a : {w.mnvcFileLogin, w.mnvcFileUtenti, w.mnvcFileTerminali, w.mnvcFileEsci,
                           w.mnvcToolsOVKill, w.mnvcToolsOptions, w.mnvcToolsCovers, w.mnvcHelpAbout})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        bool aboutShown = false;
        // Armed before the trigger, because the about box is modal: trigger() comes back only once
        // the callback has closed it.
        whenModal<TFrmDlAbout>([&aboutShown](TFrmDlAbout& about) {
            aboutShown = true;
            about.btChiudi->click();
        });
        w.mnvcHelpAbout->trigger();
        EXPECT_TRUE(aboutShown);
        bool coversShown = false;
        whenModal<TFrmFaxCovers>([&coversShown](TFrmFaxCovers& covers) {
            coversShown = true;
            covers.btEsci->click();
        });
        w.mnvcToolsCovers->trigger();
        EXPECT_TRUE(coversShown);
        // No provider of these in this installation.
        EXPECT_FALSE(w.mnvcToolsRubriche->isEnabled());
        EXPECT_FALSE(w.mnvcToolsSearchMsg->isEnabled());
        EXPECT_FALSE(w.mnvcToolsDeleteMsgBatch->isVisible());
        EXPECT_TRUE(w.isMaximized());
        // Without stored sizes the folder tree keeps the width it was designed with, as far as the
        // list beside it, which shows all its columns, leaves room.
        const int room = w.pnMain->width() - w.pnMain->widget(1)->minimumSizeHint().width();
        // With a splitter 1000 wide and a list that needs 850, room is 150 and a tree of 150
        // passes; with 300 left over the tree must reach 200.
        EXPECT_GE(w.pnMain->sizes().value(0), std::min(200, room)) << w.pnMain->sizes().value(0);
        EXPECT_TRUE(MailtoRewriting());
        checkKeyboard(w);
        w.mnvcFileEsci->trigger();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    // The program has closed its connection; the server sees it closed a moment later.
    EXPECT_TRUE(orv::test::waitUntil([&] { return sim->persistentClients() == 0; })) << sim->persistentClients();
    ASSERT_TRUE(fs::exists(userSettings()));
    const std::string ini = orv::test::readFile(userSettings());
    EXPECT_NE(ini.find("OrvantoNomeDB=" + s_db->name()), std::string::npos) << ini;
    EXPECT_NE(ini.find("grListMsgCols="), std::string::npos) << ini;
    // The two keys are looked for as one string across the line break, so they must also stand
    // next to each other in this order.
    EXPECT_NE(ini.find("IDCurrUser=0\r\nNomeCurrUser=Amministratore"), std::string::npos) << ini;
    // The spooler finds the same database: port and name differ from the defaults here.
    const std::string spooler = orv::test::readFile(home.etc() / "OVSpooler.ini");
    EXPECT_NE(spooler.find("ServerHost=" + s_db->settings().host), std::string::npos) << spooler;
    EXPECT_NE(spooler.find("OrvantoSocketPort=" + std::to_string(sim->port())), std::string::npos) << spooler;
    EXPECT_NE(spooler.find("OrvantoNomeDB=" + s_db->name()), std::string::npos) << spooler;
}

TEST_F(MainWindowStart, ARestrictedUserSeesHerFoldersAndMayNotOpenTheUsers)
{
    loginAs("Giulia Bianchi");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Giulia Bianchi")));
        QTreeWidgetItem* archive = topLevel(w.Tree->treeCartelle, QStringLiteral("Archivio"));
        ASSERT_NE(archive, nullptr);
        w.Tree->treeCartelle->expandItem(archive);
        EXPECT_EQ(archive->childCount(), 0);   // Fornitori and Clienti are not hers
        EXPECT_EQ(topLevel(w.Tree->treeCartelle, QStringLiteral("Da evadere")), nullptr);
        EXPECT_FALSE(w.mnvcToolsOVKill->isEnabled());
        // The item stays enabled for her; the refusal comes as a message box when it is triggered.
        EXPECT_TRUE(w.mnvcFileUtenti->isEnabled());
        EXPECT_FALSE(w.mnvcToolsOptions->isEnabled());
        w.mnvcFileUtenti->trigger();
        EXPECT_EQ(boxes.lastText(),
                  "Gli utenti sono visualizzabili e modificabili solo con i diritti di Amministratore.");
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
}

TEST_F(MainWindowStart, LoggingInAgainRedoesTheUsersItemsAndCaseField)
{
    // The case field depends on the user's LumaqActive column: user 2 gets it here, while the
    // administrator, user 0, stays without it until the second login.
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 2");
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsOVKill->isEnabled());
        EXPECT_FALSE(w.Preview->edHeaderLumaqPra->isVisibleTo(&w));
        // Armed before the login item is triggered, since the dialog runs inside trigger(); the
        // lines after it already see the new user.
        loginAs("Giulia Bianchi");
        w.mnvcFileLogin->trigger();
        EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("Giulia Bianchi")));
        EXPECT_FALSE(w.mnvcToolsOVKill->isEnabled());
        EXPECT_TRUE(w.Preview->edHeaderLumaqPra->isVisibleTo(&w));
        EXPECT_TRUE(w.Preview->lbHeaderLumaqPra->isVisibleTo(&w));
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    // Clears the flag for all users again, because the tests of this suite share one database.
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    EXPECT_NE(orv::test::readFile(userSettings()).find("NomeCurrUser=Giulia Bianchi"), std::string::npos);
}

// Each login reads the case archives of this computer again: one added or removed since the program
// started is seen without starting it again.
TEST_F(MainWindowStart, EachLoginReadsTheCaseArchivesAgain)
{
    const fs::path startIni = GetUserDataFolder() / "LQStart.INI";
    fs::remove(startIni);
    RefreshArchiviList();
    // The entry names a folder that does not exist, so it is counted as rejected. The first login
    // must find 1; after the file is removed, the second must find 0.
    orv::test::writeFile(startIni, "[DBPaths]\r\nUno=" + (home.root() / "nessun-archivio").string() + "\r\n");
    const auto rejected = [] {
        TStringList paths, docFolders, iddbs, rejIddbs, rejReasons;
        GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
        return rejReasons.size();
    };
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        EXPECT_EQ(rejected(), 1u);
        fs::remove(startIni);
        loginAs("Mario Rossi");
        w.mnvcFileLogin->trigger();
        EXPECT_EQ(rejected(), 0u);
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
    RefreshArchiviList();
}

// Each start offers the workstation's last user: a restricted user who logged in is offered at the
// next start, confirms as offered, and is offered again at the start after.
TEST_F(MainWindowStart, TheLoginOffersTheLastUser)
{
    loginAs("Giulia Bianchi");
    whenNormalWindow([](TFrmMain& w) { w.close(); });
    ASSERT_EQ(RunOrvanto({}), 0);
    for (int start = 1; start <= 2; ++start) {
        // A new process: nobody is logged in yet.
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = false;
        CurrUserHasPermRows = false;
        QString offered;
        // loginAs would pick a user itself. This callback reads the entry and confirms it
        // untouched, so `offered` is what the dialog proposed.
        whenReady([&offered] {
            auto* dialog = qobject_cast<TFrmDlLogin*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return false;
            offered = dialog->edUtente->currentText();
            dialog->btConferma->click();
            return true;
        });
        whenNormalWindow([](TFrmMain& w) { w.close(); });
        EXPECT_EQ(RunOrvanto({}), 0);
        EXPECT_EQ(offered.toStdString(), "Giulia Bianchi") << "start " << start;
        EXPECT_EQ(CurrUserName, "Giulia Bianchi") << "start " << start;
    }
}

TEST_F(MainWindowStart, TheMailClientQuestionIsAskedUntilTheUserSaysNoMore)
{
    // The double answers that the question need not come back, so two runs must leave `asked` at 1
    // and the stored flag set.
    MailClientDouble question;
    AppServices services;
    services.MailClientQuestion = &question;
    ScopedAppServices registered(services);
    for (int run = 0; run < 2; ++run) {
        loginAs("Mario Rossi");
        whenNormalWindow([](TFrmMain& w) { w.close(); });
        EXPECT_EQ(RunOrvanto({}), 0);
    }
    EXPECT_EQ(question.asked, 1);
    EXPECT_TRUE(GetNoCheckMailClient());
}

TEST_F(MainWindowStart, AnAdministratorSeesTheRestOfTheArchive)
{
    loginAs("Amministratore");
    whenNormalWindow([&](TFrmMain& w) {
        QTreeWidgetItem* archive = topLevel(w.Tree->treeCartelle, QStringLiteral("Archivio"));
        ASSERT_NE(archive, nullptr);
        w.Tree->treeCartelle->expandItem(archive);
        EXPECT_EQ(archive->childCount(), 2);
        w.close();
    });
    EXPECT_EQ(RunOrvanto({}), 0);
}

TEST_F(MainWindowStart, NoServerAddressWithoutOptionsCloses)
{
    // An empty host makes writeSettings leave the ServerAddr line out. No options window is
    // registered here, so the program has no way to ask for the address.
    writeSettings("", sim->port());
    EXPECT_EQ(RunOrvanto({}), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(),
              "Nessun indirizzo TCP/IP del server trovato: è necessario digitarlo per poter proseguire.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Warning);
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST_F(MainWindowStart, NoServerAddressWithTheOptionsCancelledCloses)
{
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    writeSettings("", sim->port());
    EXPECT_EQ(RunOrvanto({}), 0);
    // The double returns false, like a dialog left without confirming: one showing and one box,
    // then the program ends normally.
    EXPECT_EQ(options.shown, 1);
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(MainWindowStart, ARefusedServerShowsItsErrorAndCloses)
{
    OptionsDouble options;
    AppServices services;
    services.Options = &options;
    ScopedAppServices registered(services);
    // Listening and closing again yields a port where nobody answers any more, so the connection
    // is refused at once instead of hanging.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    writeSettings(s_db->settings().host, port);
    EXPECT_EQ(RunOrvanto({}), 0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(options.shown, 1);   // offered once, cancelled
    EXPECT_EQ(SharedMySQLClient(), nullptr);
}

TEST_F(MainWindowStart, AnotherDatabaseVersionEndsTheProgram)
{
    s_db->exec("UPDATE Sistema SET VersioneDBServer = '1.8.2'");
    // A version mismatch ends with exit code 1, unlike a cancelled start, which returns 0.
    EXPECT_EQ(RunOrvanto({}), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Versione del database lato server (1.8.2) differente da quella prevista (1.8.3): "
                                "impossibile continuare.");
    EXPECT_TRUE(orv::test::readFile(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt").find("1.8.2") !=
                std::string::npos);
}

// A user outside the group that reads the machine settings is told so before any window, and the
// cause stays in the error log.
TEST_F(MainWindowStart, UnreadableMachineSettingsEndTheProgramNamingTheGroup)
{
    orv::test::writeUnreadableFile(home.etc() / "machine.ini", "[Database]\r\nUser=OrvantoUser\r\n");
    const orv::test::ScopedFileModesBind modes;
    EXPECT_EQ(RunOrvanto({}), 1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("deve far parte del gruppo \"orvanto\""), std::string::npos) << boxes.lastText();
    const std::string log = orv::test::readFile(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt");
    EXPECT_NE(log.find((home.etc() / "machine.ini").string()), std::string::npos) << log;
    EXPECT_EQ(sim->persistentClients(), 0);
}

TEST_F(MainWindowStart, ACancelledLoginCloses)
{
    bool seen = false;
    // With no user loginAs presses the cancel button; `seen` tells that the dialog did come up.
    loginAs(nullptr, &seen);
    EXPECT_EQ(RunOrvanto({}), 0);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(CurrUserID.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowStart, AModeWithoutItsWindowSaysSoAndConnectsNothing)
{
    // No editor is registered, so the mailto mode has no window; the program must notice before it
    // asks the server for anything.
    EXPECT_EQ(RunOrvanto({"/mailurl:mailto:anna@studio.it"}), 0);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Funzione non disponibile in questa installazione."});
    EXPECT_TRUE(sim->requests().empty());
    EXPECT_EQ(sim->persistentClients(), 0);
}

TEST_F(MainWindowStart, AnEmlFileOpensWithoutLoginAndLeavesTheSettings)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    const fs::path eml = home.root() / "posta.eml";
    orv::test::writeFile(eml, "From: Anna <anna@studio.it>\r\nTo: mario@studio.it\r\nSubject: Preventivo\r\n"
                              "Date: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\nBuongiorno.\r\n");
    bool loginSeen = false;
    // Watches for a login that must not come. The timer writes to `loginSeen` and would report a
    // failure after 20 s, so it is deleted as soon as the run is over; if it has already gone, the
    // QPointer is null and delete does nothing.
    QPointer<QTimer> watch = loginAs(nullptr, &loginSeen);
    EXPECT_EQ(RunOrvanto({"/eml:" + eml.string()}), 0);
    delete watch.data();
    EXPECT_FALSE(loginSeen);
    ASSERT_EQ(editor.shown.size(), 1u);
    const TMsgEditorRequest& r = editor.shown[0];
    EXPECT_TRUE(r.Opened);
    EXPECT_EQ(r.Msg.MsgSubject, "Preventivo");
    EXPECT_NE(r.Msg.MsgFrom.find("anna@studio.it"), std::string::npos);
    EXPECT_EQ(r.Msg.MsgTo, "mario@studio.it");
    EXPECT_TRUE(r.Msg.ReadOnly);
    EXPECT_FALSE(r.Msg.DTRxTx.empty());
    EXPECT_FALSE(fs::exists(userSettings()));
}

TEST_F(MainWindowStart, AMissingEmlFileIsReported)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    EXPECT_EQ(RunOrvanto({"/eml:/non/esiste.eml"}), 0);
    EXPECT_TRUE(editor.shown.empty());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.lastText().find("/non/esiste.eml"), std::string::npos);
}

TEST_F(MainWindowStart, ALinkedMessageNeedsTheReadRightOnItsFolder)
{
    OpenerDouble opener;
    AppServices services;
    services.StoredMsgOpener = &opener;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID IN (0, 2)");
    // Two messages differ in their folder: 22 is closed to the restricted user, 21 is open to her.
    // Each request below finds its message by LumaqIDLQ.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, LumaqIDLQ) VALUES"
               " (9001, 22, 'P', 'ABCDEFGH0000000001'), (9002, 21, 'P', 'ABCDEFGH0000000002')");
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000001"}), 0);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Non si dispone del diritto di lettura sulla cartella del messaggio richiesto."});

    // The recorder keeps adding up, so it is emptied to let the next expectation name just the
    // boxes of its own run.
    boxes.clear();
    loginAs("Giulia Bianchi");
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCDEFGH0000000002"}), 0);
    EXPECT_EQ(opener.opened, std::vector<std::int32_t>{9002});

    boxes.clear();
    loginAs("Giulia Bianchi");
    // The quotes belong to the ID and are compared as text; no message has such an ID, so the
    // answer is "not found".
    EXPECT_EQ(RunOrvanto({"/fromlumaq:idlq=ABCD' OR ''='"}), 0);
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Impossibile trovare il messaggio richiesto."});
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (9001, 9002)");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
}

TEST_F(MainWindowStart, AMailtoLinkComposesFromTheChosenAccount)
{
    EditorDouble editor;
    AppServices services;
    services.Editor = &editor;
    ScopedAppServices registered(services);
    loginAs("Mario Rossi");
    // The link is percent-encoded: %40 must arrive as an at sign and %0D%0A as a line break, so
    // the body becomes two lines.
    EXPECT_EQ(RunOrvanto({"/mailurl:mailto:anna%40cliente.example?subject=Preventivo&body=uno%0D%0Adue"}), 0);
    ASSERT_EQ(editor.shown.size(), 1u);
    const TMsgEditorRequest& r = editor.shown[0];
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.EditKind, 1);
    EXPECT_EQ(r.Msg.MsgTo, "anna@cliente.example");
    EXPECT_EQ(r.Msg.MsgSubject, "Preventivo");
    EXPECT_EQ(r.Msg.TextBody, "uno\r\ndue");
    EXPECT_FALSE(r.Msg.MsgFrom.empty());
    ASSERT_GT(r.Msg.IDAccount, 0);
    const std::string accountFolder =
        s_db->scalar("SELECT IDCartella FROM IndirizziEMail WHERE ID = " + std::to_string(r.Msg.IDAccount));
    // The new mail is to be filed in the child of the account's folder whose Tipo is 'O'.
    EXPECT_EQ(std::to_string(r.FolderID),
              s_db->scalar("SELECT ID FROM Cartelle WHERE Tipo = 'O' AND IDParent = " + accountFolder));
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowStart, LumaqFaxAndSmsRequestsReachTheComposer)
{
    ComposerDouble composer;
    AppServices services;
    services.Composer = &composer;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    loginAs("Mario Rossi");
    // Two numbers are passed, separated by a semicolon: the first is kept, without its blank, and
    // the second dropped. The case ID "12X" arrives as "12".
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&idpra=12X&tipoaccount=F&account=06 1234;02 5678"
                          "&nomecontatto=Rossi&destinatario=Via Roma"}),
              0);
    ASSERT_EQ(composer.faxes.size(), 1u);
    const TNewFaxRequest& fax = composer.faxes[0];
    EXPECT_EQ(fax.AccountID, 1);
    ASSERT_EQ(fax.Destinations.size(), 1u);
    EXPECT_EQ(fax.Destinations[0].Number, "061234");
    EXPECT_EQ(fax.Destinations[0].Label, "Rossi");
    EXPECT_EQ(fax.Destinations[0].Recipient, "Via Roma");
    EXPECT_EQ(fax.LumaqIDDB, "A1");
    EXPECT_EQ(fax.LumaqIDPra, "12");

    loginAs("Mario Rossi");
    // For an SMS the subject becomes the text, and the blank in the number goes as it does for a
    // fax.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&tipoaccount=S&account=333 1234567&subject=A domani"}), 0);
    ASSERT_EQ(composer.sms.size(), 1u);
    EXPECT_EQ(composer.sms[0].Text, "A domani");
    EXPECT_EQ(composer.sms[0].Destinations.at(0).Number, "3331234567");
    EXPECT_EQ(composer.sms[0].Destinations.at(0).Recipient, "");
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");

    loginAs("Mario Rossi");
    // With the flag cleared the request is refused with a message, so the composer still holds the
    // one SMS from before.
    EXPECT_EQ(RunOrvanto({"/fromlumaq:iddb=A1&tipoaccount=S&account=333"}), 0);
    EXPECT_EQ(composer.sms.size(), 1u);
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"L'utente selezionato non ha attivato la connessione con Lumaq."});
}

// The start-up hands the core the case-file link and the case texts of Lumaq.
TEST(StartUp, RegistersTheCaseFileLink)
{
    const orv::test::TempHome home;
    RefreshArchiviList();
    const orv::services::ScopedAppServices none{orv::services::AppServices{}};
    // The template editor and the send dialogs are process-wide pointers, not part of AppServices.
    // The old ones are kept and put back, so what RegisterServices installs here does not reach
    // later tests.
    ITemplateEditor* previousTemplates = orv::templates::setTemplateEditor(nullptr);
    orv::fax::ISendDialogs* previousDialogs = orv::fax::SetSendDialogs(nullptr);
    RegisterServices();
    // The fax and SMS send dialogs of the composing commands, the cover list and the printer dialog.
    EXPECT_NE(dynamic_cast<TSendDialogsService*>(orv::fax::SendDialogs()), nullptr);
    orv::fax::SetSendDialogs(previousDialogs);
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::FaxCovers));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::PrinterChoice));
    // The e-mail editor: stored messages, linked documents and template texts.
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::Editor));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::StoredMsgOpener));
    EXPECT_NE(dynamic_cast<TTemplateEditorService*>(orv::templates::templateEditor()), nullptr);
    orv::templates::setTemplateEditor(previousTemplates);
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::CaseFileLink));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::BookPicker));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::RecipientPicker));
    // The SMS drafts of the list ("&Apri" on a 'U' row) open in the SMS dialog.
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::SmsDraftEditor));
    EXPECT_TRUE(orv::services::hasService(orv::services::TService::Accounts));
    ASSERT_NE(orv::services::appServices().CaseFileLink, nullptr);
    AnsiString iddb, dcmid;
    // A link ID of 17 characters is refused; the linked messages used in these tests carry 18.
    EXPECT_FALSE(orv::services::appServices().CaseFileLink->SplitDocLinkID(std::string(17, 'A'), iddb, dcmid));
    // No archive configured: the case text names the missing archive instead of staying empty.
    EXPECT_EQ(GetPraticaText("AB12CD34", "P1"), "<archivi di Lumaq con ID=AB12CD34 non ritrovati>");
    SetCaseTextSource(nullptr);
    RefreshArchiviList();
}

} // namespace
