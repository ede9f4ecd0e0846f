#include "MainWindowFixture.h"

namespace {

// --- Export and administration tools -----------------------------------------------------------

class MainWindowTools : public MainWindowStart {};

// A second compaction asked for while the first waits is refused and sends nothing; stopping the
// wait ends it and frees the command; an error answer shows its text.
TEST_F(MainWindowTools, CompactionWaitsCanBeLeftAndAreNotDoubled)
{
    orv::sim::SimScript silent;
    silent.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    sim->scriptOnce("COMPACTDB", silent);
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsCompactDB->isEnabled());
        const QString statusBefore = w.StatusText->text();
        bool tried = false;
        whenReady([&] {
            if (sim->requests("COMPACTDB").empty())
                return false;
            // Events run while the first waits: the command is asked for again.
            w.mnvcToolsCompactDB->trigger();
            tried = true;
            auto* waiting = w.findChild<QDialog*>(QStringLiteral("FrmAttesaServer"));
            EXPECT_NE(waiting, nullptr);
            if (waiting) {
                EXPECT_TRUE(orv::test::passesWindowCheck(*waiting, {.firstFocus = QStringLiteral("btSmetti")}));
                waiting->findChild<QPushButton*>(QStringLiteral("btSmetti"))->click();
            }
            return true;
        });
        w.mnvcToolsCompactDB->trigger();
        EXPECT_TRUE(tried);
        EXPECT_EQ(sim->requests("COMPACTDB").size(), 1u);
        ASSERT_EQ(boxes.shown().size(), 3u);
        EXPECT_EQ(boxes.shown()[0].text, "Confermare la compattazione degli archivi di " +
                                             orv::app::applicationTitle() + "?");
        EXPECT_EQ(boxes.shown()[1].text, "Prima di proseguire è necessario completare l'operazione di "
                                         "compattazione archivi ancora in corso.");
        EXPECT_EQ(boxes.shown()[2].text,
                  "La compattazione degli archivi prosegue sul server: il suo esito non sarà comunicato.");
        EXPECT_EQ(w.StatusText->text(), statusBefore);

        // Free again: the next one runs, and the server's refusal is shown.
        orv::sim::SimScript refused;
        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
        refused.answer.text = "Archivi in uso.";
        sim->scriptOnce("COMPACTDB", refused);
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsCompactDB->trigger();
        EXPECT_EQ(sim->requests("COMPACTDB").size(), 2u);
        EXPECT_EQ(boxes.lastText(), "Archivi in uso.");
        // The backup answers at once.
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsBackupDB->trigger();
        EXPECT_EQ(boxes.lastText(), "Copia archivi completata con successo.");
    });
}

// A connection that drops while a backup waits ends the wait with "Connessione con il server
// interrotta.", which ends the program as every unexpected error does; the busy flag goes with it,
// so the next run's backup is asked for, not refused.
TEST_F(MainWindowTools, ADroppedConnectionEndsTheBackupWait)
{
    orv::sim::SimScript dropped;
    dropped.answer.kind = orv::sim::SimAnswer::Kind::Drop;
    sim->scriptOnce("BACKUPDB", dropped);
    loginAs("Amministratore");
    bool ran = false;
    whenNormalWindow([&](TFrmMain& w) {
        ran = true;
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsBackupDB->trigger();
        EXPECT_EQ(w.findChild<QDialog*>(QStringLiteral("FrmAttesaServer")), nullptr);
    });
    EXPECT_EQ(RunOrvanto({}), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(sim->requests("BACKUPDB").size(), 1u);
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[1].text, "Connessione con il server interrotta.");

    FatalErrorShown = false;
    boxes.clear();
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        boxes.answer(MsgBoxAnswer::IDNO);
        w.mnvcToolsBackupDB->trigger();
    });
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Confermare la copia degli archivi di " + orv::app::applicationTitle() + "?"});
}

TEST_F(MainWindowTools, OnlyTheAdministratorCompactsAndBacksUp)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        EXPECT_FALSE(w.mnvcToolsCompactDB->isEnabled());
        EXPECT_FALSE(w.mnvcToolsBackupDB->isEnabled());
        EXPECT_TRUE(w.mnvcToolsSMSSrvRestart->isEnabled());
        EXPECT_TRUE(w.mnvcToolsRegenEMailSentAddr->isEnabled());
    });
}

// The selected faxes of the list go to the chosen folder as numbered TIFF files.
TEST_F(MainWindowTools, ExportWritesTheChosenKindIntoTheChosenFolder)
{
    // Inside the fixture's home: a second one would take the program's settings away.
    const QString target = orv::text::fromWin1252(AnsiString((home.root() / "esportati").string()));
    ASSERT_TRUE(QDir().mkpath(target));
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        // An SMS export of a folder without SMS says so and asks nothing.
        w.List->grListMsg->ToggleSelectAll();
        w.mnvcFileExportSMS->trigger();
        EXPECT_EQ(boxes.lastText(), "Nessun SMS selezionato da esportare.");
        const std::size_t before = boxes.shown().size();
        whenModal<QFileDialog>([&](QFileDialog& dialog) { orv::test::acceptFile(dialog, target); });
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcFileExportEMail->trigger();
        ASSERT_EQ(boxes.shown().size(), before + 2) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_TRUE(boxes.shown()[before].text.starts_with("Confermare esportazione delle e-mail selezionate ("));
        EXPECT_TRUE(boxes.lastText().starts_with("Esportati ")) << boxes.lastText();
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/000001.eml")));
    });
}

// The SMS service restart asks first and says how it went; a failure carries the server's reason.
// The status line is back as it was afterwards.
TEST_F(MainWindowTools, TheSMSServiceRestartSaysHowItWent)
{
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        const QString statusBefore = w.StatusText->text();
        boxes.answer(MsgBoxAnswer::IDNO);
        w.mnvcToolsSMSSrvRestart->trigger();
        EXPECT_TRUE(sim->requests("SMSSRVRESTART").empty());
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSMSSrvRestart->trigger();
        EXPECT_EQ(sim->requests("SMSSRVRESTART").size(), 1u);
        orv::sim::SimScript refused;
        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
        refused.answer.text = "Servizio SMS non installato";
        sim->scriptOnce("SMSSRVRESTART", refused);
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSMSSrvRestart->trigger();
        EXPECT_EQ(sim->requests("SMSSRVRESTART").size(), 2u);
        EXPECT_EQ(w.StatusText->text(), statusBefore);
    });
    const auto& shown = boxes.shown();
    ASSERT_EQ(shown.size(), 5u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(shown[0].text, "Questa operazione serve per riavviare il server per la gestione degli SMS, ed è "
                             "necessaria quando si ricollegano o si riattivano uno o più dei telefoni cellulari "
                             "dedicati all'invio ed alla ricezione degli SMS.\r\nConfermare?");
    EXPECT_EQ(shown[0].flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(shown[2].text, "Riavvio server per la gestione degli SMS completato con successo.");
    EXPECT_EQ(shown[2].flags, MsgBoxFlags::Information);
    EXPECT_EQ(shown[4].text, "Servizio SMS non installato:\r\nè necessario riavviare manualmente il server per la "
                             "gestione degli SMS.");
    EXPECT_EQ(shown[4].flags, MsgBoxFlags::Error);
}

// The sent-address list is rebuilt from the year chosen in the dialog (all years without one); the
// dialog cancelled asks nothing.
TEST_F(MainWindowTools, TheSentAddressesAreRebuiltFromTheChosenYear)
{
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgTo, DTCreato, DTRxTx, IDAccount, RecvdSent)"
               " VALUES (9400, 4, 'P', 'vecchio@cliente.example', '2020-05-05', '2020-05-05 10:00:00', 1, 'S')");
    const auto kept = [](const char* address) {
        return s_db->scalar(std::string("SELECT COUNT(*) FROM EMailSentAddresses WHERE IDUtente = 0 AND Indirizzo "
                                        "LIKE '%") + address + "%'");
    };
    const auto chooseYear = [](const QString& year) {
        whenModal<TFrmDlScegliAnnoStart>([year](TFrmDlScegliAnnoStart& d) {
            orv::test::fill(d.edAnnoStart, year);
            d.btOK->click();
        });
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        const QString statusBefore = w.StatusText->text();
        whenModal<TFrmDlScegliAnnoStart>([](TFrmDlScegliAnnoStart& d) { d.btAnnulla->click(); });
        w.mnvcToolsRegenEMailSentAddr->trigger();
        EXPECT_EQ(boxes.count(), 0u);

        chooseYear(QStringLiteral("2021"));
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsRegenEMailSentAddr->trigger();
        EXPECT_EQ(kept("a.colombo@edilnord.example"), "1");
        EXPECT_EQ(kept("vecchio@cliente.example"), "0");
        EXPECT_EQ(w.StatusText->text(), statusBefore);

        chooseYear(QString());
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsRegenEMailSentAddr->trigger();
        EXPECT_EQ(kept("a.colombo@edilnord.example"), "1");
        EXPECT_EQ(kept("vecchio@cliente.example"), "1");
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID = 9400; DELETE FROM EMailSentAddresses WHERE IDUtente = 0");
    EXPECT_EQ(boxes.textsUtf8(),
              (std::vector<std::string>{
                  "ATTENZIONE:\r\nrigenerare l'elenco degli indirizzi delle e-mail inviate a partire dall'anno "
                  "2021\r\nper l'utente \"Amministratore\"?",
                  "Rigenerazione completata",
                  "ATTENZIONE:\r\nrigenerare l'elenco degli indirizzi delle e-mail inviate\r\nper l'utente "
                  "\"Amministratore\"?",
                  "Rigenerazione completata"}));
}

// "Aggiorna collegamenti pratiche LQ" shows only while the user's Lumaq link is active; a user
// other than the administrator is warned first; no archive on this computer ends it at once.
TEST_F(MainWindowTools, TheLumaqConversionShowsWithTheLinkAndNeedsAnArchive)
{
    orv::test::CaseFileLinkDouble link;
    AppServices services;
    services.CaseFileLink = &link;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 1");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1' WHERE ID = 1");
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) { EXPECT_FALSE(w.mnvcToolsSetLumaqIDLQ->isVisible()); });
    boxes.answer({MsgBoxAnswer::IDOK, MsgBoxAnswer::IDYES});
    onNormalWindow("Mario Rossi", [&](TFrmMain& w) {
        EXPECT_TRUE(w.mnvcToolsSetLumaqIDLQ->isVisible());
        ASSERT_TRUE(w.mnvcToolsSetLumaqIDLQ->isEnabled());
        w.mnvcToolsSetLumaqIDLQ->trigger();
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '' WHERE ID = 1");
    EXPECT_TRUE(link.filed.empty());
    const auto& shown = boxes.shown();
    ASSERT_EQ(shown.size(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(shown[0].text, "ATTENZIONE:\r\nper visualizzare correttamente gli eventuali errori\r\nè consigliato "
                             "eseguire questa procedura come Amministratore.");
    EXPECT_EQ(shown[0].flags, MsgBoxFlags::Warning);
    EXPECT_EQ(shown[1].text,
              "ATTENZIONE:\r\neseguire la conversione dei messaggi collegati a Lumaq secondo il nuovo formato?");
    EXPECT_EQ(shown[2].text, "Nessuna cartella archivi di Lumaq configurata su questo computer: impossibile "
                             "effettuare l'operazione");
    EXPECT_EQ(shown[2].flags, MsgBoxFlags::Error);
}

// A failure on the third of five messages ends the run there: its text, then the tree and the list
// on that message. Once nothing fails, the list keeps its row and the run says it is done.
TEST_F(MainWindowTools, ALumaqConversionFailureSelectsTheMessage)
{
    orv::test::CaseFileLinkDouble link;
    link.archives = {{"/srv/lq/studio", "/srv/lq/studio/Documenti", "A1"}};
    link.failures[3] = "Pratica non trovata";
    AppServices services;
    services.CaseFileLink = &link;
    ScopedAppServices registered(services);
    s_db->exec("UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 0");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'A1', LumaqIDPra = 'P1' WHERE ID IN (1, 2, 3, 7, 8)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        checkKeyboard(w);
        ASSERT_TRUE(selectFolder(w, 12));
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSetLumaqIDLQ->trigger();
        EXPECT_EQ(NodeData(w.Tree->treeCartelle->currentItem())->ID, 4);
        EXPECT_EQ(w.List->MsgListSelection().Folder, 4);
        EXPECT_EQ(currentMsg(w), 3);
        // The status line tells of the list shown, no longer of the run.
        EXPECT_FALSE(w.StatusText->text().startsWith(QStringLiteral("Conversione"))) << w.StatusText->text().toStdString();

        link.failures.clear();
        boxes.answer(MsgBoxAnswer::IDYES);
        w.mnvcToolsSetLumaqIDLQ->trigger();
        EXPECT_EQ(NodeData(w.Tree->treeCartelle->currentItem())->ID, 4);
        EXPECT_EQ(currentMsg(w), 3);
    });
    s_db->exec("UPDATE Utenti SET LumaqActive = ' '");
    s_db->exec("UPDATE Messaggi SET LumaqIDDB = '', LumaqIDPra = '' WHERE ID IN (1, 2, 3, 7, 8)");
    std::vector<std::int32_t> filed;
    for (const auto& call : link.filed)
        filed.push_back(call.msgID);
    EXPECT_EQ(filed, (std::vector<std::int32_t>{1, 2, 3, 1, 2, 3, 7, 8}));
    ASSERT_FALSE(link.filed.empty());
    EXPECT_EQ(link.filed.front().docFolder, "/srv/lq/studio/Documenti");
    const auto& shown = boxes.shown();
    ASSERT_EQ(shown.size(), 5u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(shown[1].text, "Messaggio 3 di 5\r\n\r\nPratica non trovata");
    EXPECT_EQ(shown[1].flags, MsgBoxFlags::Error);
    EXPECT_EQ(shown[2].text, "Ora ci si posiziona sul messaggio che ha causato l'errore.");
    EXPECT_EQ(shown[4].text, "Operazione completata con successo");
    EXPECT_EQ(shown[4].flags, MsgBoxFlags::Information);
}

// The scan window opened from the main window reports itself closed to it: the main window frees it
// and, when messages went from it, reloads its list.
TEST_F(MainWindowTools, AClosedScanWindowIsFreedAndAChangeReloadsTheList)
{
    TScanWindowService scan;
    AppServices services;
    services.Scan = &scan;
    ScopedAppServices registered(services);
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
               "IDAccount, InElaborazione, RecvdSent) VALUES"
               " (9501, 22, 'P', 'cliente@esempio.it', 'Primo', '2026-12-13', '2026-12-13 10:00:00', 'S', 1, ' ', 'R'),"
               " (9502, 22, 'P', 'cliente@esempio.it', 'Secondo', '2026-12-13', '2026-12-13 11:00:00', 'S', 1, ' ', 'R')");
    const auto scanned = [](TFrmScanEMail& s) {
        return orv::test::waitUntil(
            [&] { return !s.Scanning() && s.lbNumMsgScan->text().contains(QStringLiteral("scandito/i")); });
    };
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 22));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{9501, 9502}));
        // Nothing found: closing frees the window and leaves the list.
        w.List->grListMsg->ToggleSelectAll();
        item(w, "mnvcMsgScanVirus")->trigger();
        QPointer<TFrmScanEMail> first = scan.window();
        ASSERT_TRUE(first);
        ASSERT_TRUE(scanned(*first));
        EXPECT_EQ(first->ScannedCount(), 2);
        first->btChiudi->click();
        ASSERT_TRUE(orv::test::waitUntil([&] { return !first; }));
        EXPECT_EQ(listedIDs(w), (std::vector<int>{9501, 9502}));

        // One found and deleted for good from the window: the list loses it once the window closes.
        orv::sim::SimScript found;
        found.answer.kind = orv::sim::SimAnswer::Kind::Ok;
        found.answer.text = "EICAR-Test";
        sim->scriptOnce("SCAN_MSG", found);
        item(w, "mnvcMsgScanVirus")->trigger();
        QPointer<TFrmScanEMail> second = scan.window();
        ASSERT_TRUE(second);
        ASSERT_TRUE(scanned(*second));
        ASSERT_EQ(second->Infected().size(), 1u);
        const int gone = second->Infected()[0].IDMsg;
        boxes.answer(MsgBoxAnswer::IDYES);
        second->btElimina->click();
        ASSERT_TRUE(second->MsgsChanged());
        second->btChiudi->click();
        ASSERT_TRUE(orv::test::waitUntil([&] { return !second; }));
        ASSERT_TRUE(orv::test::waitUntil([&] { return listedIDs(w).size() == 1; }));
        EXPECT_NE(listedIDs(w).front(), gone);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (9501, 9502)");
}

} // namespace
