/*
 * Drives the main window's menu commands on the message current in the list and checks what each
 * asks, opens, stores or prints. A test puts recording doubles in place of the address book, rule
 * editor, scan and case file services, then works inside the callback given to onNormalWindow: it
 * selects a folder, loads the list on a message and triggers a menu item. Results are read from
 * the doubles and straight from the database, and the recorded message boxes are compared once the
 * window has gone. The tests write to the shared s_db, so each one puts back or deletes the rows
 * it touched that would otherwise remain.
 */
#include "MainWindowFixture.h"

namespace {

// --- Commands on the current message ------------------------------------------------------------------

struct BookPickerDouble : IBookPicker {
    // An empty optional plays the user cancelling the chooser, and a value is returned as the
    // choice on each call until the test changes it.
    std::optional<TBookChoice> choice;
    // Counts cancelled calls too, so a test can tell "asked and cancelled" from "not asked".
    int asked = 0;
    std::optional<TBookChoice> ScegliRubrica(QWidget*) override
    {
        ++asked;
        return choice;
    }
};

// Keeps a copy of each request and returns false without touching the integer output, so no test
// here goes on to a contact that was saved.
struct ContactEditorDouble : IContactEditor {
    std::vector<TContactEditRequest> requests;
    bool EditContatto(const TContactEditRequest& request, std::int32_t&, QWidget*) override
    {
        requests.push_back(request);
        return false;
    }
};

struct ScanDouble : IScanWindow {
    // Grows in step with `folders`: entry i of both comes from the same OpenScan call.
    std::vector<std::vector<std::int32_t>> opened;
    std::vector<std::int32_t> folders;
    void OpenScan(const std::vector<std::int32_t>& ids, std::int32_t folder, bool, QWidget*) override
    {
        opened.push_back(ids);
        folders.push_back(folder);
    }
    bool ScanModal(const std::vector<std::int32_t>&, QWidget*) override { return false; }
};

// Counts the attempts to link a message to a case file. The other methods are stubs that return
// false or nothing and leave their output arguments alone.
struct CaseLinkDouble : ICaseFileLink {
    int linked = 0;
    bool CollegaMsgPratica(TBFSMsg&, const std::vector<AnsiString>&, const AnsiString&, AnsiString&,
                           std::vector<AnsiString>&, QWidget*) override
    {
        ++linked;
        return true;
    }
    bool ArchiviaMsgInPratica(const TBFSMsg&, const AnsiString&, const AnsiString&, AnsiString&, const AnsiString&,
                              const AnsiString&) override
    {
        return false;
    }
    bool AggiornaDataDocPratica(const TBFSMsg&, const AnsiString&, AnsiString&) override { return false; }
    void GetArchiviList(std::vector<AnsiString>&, std::vector<AnsiString>&, std::vector<AnsiString>&,
                        std::vector<AnsiString>&, std::vector<AnsiString>&) override
    {
    }
    bool LoadArchivioTabs(const AnsiString&, bool&, AnsiString&, std::vector<TCaseCodeTable>&) override { return false; }
    bool DeleteDCMRec(const AnsiString&, const AnsiString&, const std::vector<AnsiString>&,
                      const std::vector<AnsiString>&, const AnsiString&, AnsiString&) override
    {
        return false;
    }
    AnsiString GetMsgLinkText(const AnsiString&, const AnsiString&) override { return {}; }
    bool SplitDocLinkID(const AnsiString&, AnsiString&, AnsiString&) override { return false; }
};

// Records what the rule editor was opened on and, confirmed, adds the rule a user would type.
class RuleEditorsDouble final : public IRoutingRuleEditors {
public:
    // Installs itself as the program's rule editor and keeps the one it replaces, which the
    // destructor puts back. It therefore has to be declared outside the window's run and outlive
    // it.
    RuleEditorsDouble() : m_previous(orv::routing::setRuleEditors(this)) {}
    ~RuleEditorsDouble() override { orv::routing::setRuleEditors(m_previous); }
    bool editInstradamento(QWidget*, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                           int& rowIndex) override
    {
        requests.push_back(request);
        TInstradamento rule;
        rule.MsgFrom = request.MsgFrom;
        // The test's query looks for the stored rule by this same folder number, so the two must
        // change together.
        rule.IDCartella = 22;
        rules.push_back(rule);
        // Points the caller at the rule just appended: with two rules before the call the size is
        // now 3 and the index 2.
        rowIndex = static_cast<int>(rules.size()) - 1;
        // True stands for a confirmed dialog; the test then expects the new rule in the
        // Instradamenti table.
        return true;
    }
    bool editAutoResponse(QWidget*, const TAutoResponseEditRequest&, TArAutoResponses&, int&) override { return false; }
    std::vector<TInstradamentoEditRequest> requests;

private:
    IRoutingRuleEditors* m_previous;
};

class MainWindowMsgCommands : public MainWindowStart {};

TEST_F(MainWindowMsgCommands, TheSenderGoesToTheChosenBookOnceAKnownAddressIsConfirmed)
{
    BookPickerDouble picker;
    // The first two values come back in the request as BookID and GroupID. With a group the label
    // names the group; the later choice with group 0 gets a label naming the book.
    picker.choice = TBookChoice{1, 1, ' '};
    ContactEditorDouble editor;
    AppServices services;
    services.BookPicker = &picker;
    services.ContactEditor = &editor;
    // Declared after the doubles and the services it registers, so it is destroyed before them and
    // the registration does not outlast what it points to.
    ScopedAppServices registered(services);
    // The single answer prepared for the whole test: only the e-mail's sender is already known to
    // a contact and raises the question.
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        ASSERT_TRUE(item(w, "mnvcMsgAddToRubrica")->isEnabled());
        item(w, "mnvcMsgAddToRubrica")->trigger();
        ASSERT_EQ(editor.requests.size(), 1u);
        // A reference into the vector. The next request is added with push_back, which may move
        // the elements, so the checks after that index `requests` afresh.
        const TContactEditRequest& mail = editor.requests[0];
        EXPECT_EQ(mail.BookID, 1);
        EXPECT_EQ(mail.GroupID, 1);
        EXPECT_EQ(mail.ParentLabel, "Contatto del gruppo \"Clienti\"");
        ASSERT_EQ(mail.Recapiti.size(), 1u);
        // An e-mail address is handed over with Tipo 5, the fax number further down with Tipo 1.
        EXPECT_EQ(mail.Recapiti[0].Tipo, 5);
        EXPECT_EQ(mail.Recapiti[0].Side, ' ');
        EXPECT_EQ(mail.Recapiti[0].Recapito, "l.ferrari@edilnord.example");

        // A fax's number no contact holds: no question, a fax address in the book itself.
        picker.choice = TBookChoice{2, 0, 'X'};
        ASSERT_TRUE(selectFolder(w, 12));
        w.List->LoadMsgList(12, 7);
        item(w, "popmnListMsgAddToRubrica")->trigger();
        ASSERT_EQ(editor.requests.size(), 2u);
        EXPECT_EQ(editor.requests[1].Recapiti.at(0).Tipo, 1);
        EXPECT_EQ(editor.requests[1].Recapiti.at(0).Recapito, "0224811599");
        EXPECT_EQ(editor.requests[1].Kind, 'X');
        EXPECT_EQ(editor.requests[1].ParentLabel, "Contatto della rubrica \"Contatti personali\"");

        // The chooser cancelled: no editor.
        picker.choice.reset();
        item(w, "mnvcMsgAddToRubrica")->trigger();
        // Two choices and this cancelled one make three calls, while the editor stays at two
        // requests.
        EXPECT_EQ(picker.asked, 3);
        EXPECT_EQ(editor.requests.size(), 2u);

        // Without a chooser the command cannot be used.
        AppServices noPicker = services;
        noPicker.BookPicker = nullptr;
        // Lives to the end of the callback and so ends before the outer registration, in reverse
        // order of their making.
        ScopedAppServices without(noPicker);
        w.List->LoadMsgList(12, 7);
        EXPECT_FALSE(item(w, "mnvcMsgAddToRubrica")->isEnabled());
    });
    // Three triggers gave one box. The assertion also guards the access to the first entry below.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Recapito già presente nel contatto di nome \"Luca Ferrari\" della rubrica "
                                     "\"Rubrica dello studio\".\r\nProseguire comunque?");
}

TEST_F(MainWindowMsgCommands, ARuleFromAFaxHidesTheSubjectAndIsStoredRedirectedAccountsRefuse)
{
    RuleEditorsDouble editors;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        w.List->LoadMsgList(12, 7);
        ASSERT_TRUE(item(w, "mnvcMsgAddInstrada")->isEnabled());
        item(w, "mnvcMsgAddInstrada")->trigger();
        ASSERT_EQ(editors.requests.size(), 1u);
        const TInstradamentoEditRequest& r = editors.requests[0];
        // Kind and AccountID are taken from the fax itself, and its folder 12 serves both as
        // source and as the folder preselected.
        EXPECT_EQ(r.Kind, 'F');
        EXPECT_EQ(r.AccountID, 1);
        EXPECT_EQ(r.SourceFolder, 12);
        EXPECT_EQ(r.SelectFolder, 12);
        EXPECT_FALSE(r.ShowSubject);
        EXPECT_EQ(r.Caption, "Instradamenti fax di \"Studio Martini S.r.l.\": inserimento");
        EXPECT_EQ(r.MsgFrom, "0224811599");
        // Added beside the account's copy rule for the same sender, which stays.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(Copia ORDER BY Copia) FROM Instradamenti WHERE TipoAccount = 'F' "
                               "AND IDAccount = 1 AND MsgFrom = '0224811599' AND IDCartella = 22"),
                  ",S");

        // Marks the account as redirected directly in the database while the window is open. The
        // next trigger must take notice and stop before the editor, so the request count stays at
        // 1.
        s_db->exec("UPDATE IndirizziFax SET Interno = 'I' WHERE ID = 1");
        item(w, "mnvcMsgAddInstrada")->trigger();
        EXPECT_EQ(editors.requests.size(), 1u);
        s_db->exec("UPDATE IndirizziFax SET Interno = ' ' WHERE ID = 1");
    });
    // The condition on Copia removes only the rule added here; the account's copy rule has the
    // same sender and must survive for other tests.
    s_db->exec("DELETE FROM Instradamenti WHERE TipoAccount = 'F' AND IDAccount = 1 AND MsgFrom = '0224811599' "
               "AND Copia <> 'S'");
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{
                                     "Il messaggio selezionato appartiene ad un account con solo invio rediretto: "
                                     "impostare gli instradamenti sull'account esterno ad esso collegato."}));
}

TEST_F(MainWindowMsgCommands, RenamingTheSenderForgetsItsContact)
{
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        w.List->LoadMsgList(12, 7);
        // Shows that the dialog really came up: without it, a command that opened nothing would
        // skip the expectations inside the handler unnoticed.
        bool asked = false;
        // Set up before the trigger, because the modal dialog holds the trigger call until it is
        // closed.
        orv::test::whenModal<TFrmDlInputBox>([&](TFrmDlInputBox& box) {
            asked = true;
            EXPECT_TRUE(orv::test::passesWindowCheck(box));
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Rinomina mittente fax"));
            EXPECT_EQ(box.edValue->text(), QStringLiteral("0224811599"));
            // The spaces at both ends are deliberate: the stored name is expected without them.
            box.edValue->setText(QStringLiteral(" Edilnord centrale "));
            box.btOK->click();
        });
        item(w, "mnvcMsgSetFaxSender")->trigger();
        EXPECT_TRUE(asked);
        // CONCAT gives NULL if any part is NULL, so "Edilnord centrale||0" also proves that
        // MsgFromEx was emptied rather than set to NULL, with the contact id back at 0.
        EXPECT_EQ(s_db->scalar("SELECT CONCAT(MsgFrom, '|', MsgFromEx, '|', IdContattoFrom) FROM Messaggi WHERE ID = 7"),
                  "Edilnord centrale||0");
        EXPECT_EQ(currentMsg(w), 7);

        // A blank name changes nothing.
        orv::test::whenModal<TFrmDlInputBox>([](TFrmDlInputBox& box) {
            box.edValue->setText(QStringLiteral("  "));
            box.btOK->click();
        });
        item(w, "mnvcMsgSetFaxSender")->trigger();
        EXPECT_EQ(s_db->scalar("SELECT MsgFrom FROM Messaggi WHERE ID = 7"), "Edilnord centrale");
    });
    // Restores all three columns, since renaming cleared the extended name and the contact as well
    // as replacing the sender.
    s_db->exec("UPDATE Messaggi SET MsgFrom = '0224811599', MsgFromEx = 'Edilnord S.p.A.', IdContattoFrom = 1 "
               "WHERE ID = 7");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowMsgCommands, DescriptionsSkipTheFaxesWithoutTheModifyRightAndLumaqNeedsIt)
{
    // Giulia Bianchi: in the fax inbox the second fax line's messages may only be read.
    s_db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
               "IDAccount, RecvdSent) VALUES (300, 12, 'F', '021', 'a', '2026-12-12', '2026-12-12', 'S', 1, 'R'),"
               " (301, 12, 'F', '022', 'b', '2026-12-13', '2026-12-13', 'S', 2, 'R');"
               "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura, "
               "Creazione, Modifica, Eliminazione) VALUES (12, 'F', 1, 'S', ' ', ' ', ' ', ' '),"
               " (12, 'F', 2, ' ', 'S', ' ', ' ', ' ');"
               "UPDATE Utenti SET LumaqActive = 'S' WHERE ID = 2");
    CaseLinkDouble link;
    AppServices services;
    services.CaseFileLink = &link;
    ScopedAppServices registered(services);
    boxes.answer(MsgBoxAnswer::IDYES);
    onNormalWindow("Giulia Bianchi", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 12));
        ASSERT_EQ(listedIDs(w), (std::vector<int>{7, 300, 301}));
        // The current fax is one she may change; the selection holds all three.
        w.List->LoadMsgList(12, 300);
        // Selects 7, 300 and 301. Fax 301 belongs to account 2, for which the rows above grant
        // reading alone; 300 belongs to account 1, which inherits the folder's rights.
        w.List->grListMsg->ToggleSelectAll();
        ASSERT_TRUE(item(w, "mnvcMsgSetFaxSubject")->isEnabled());
        orv::test::whenModal<TFrmDlInputBox>([](TFrmDlInputBox& box) {
            EXPECT_EQ(box.lbPrompt->text(), QStringLiteral("Descrizione/oggetto (SELEZIONE MULTIPLA)"));
            // With several faxes selected the box starts empty, although the current one, 300, has
            // the subject "a".
            EXPECT_EQ(box.edValue->text(), QString());
            box.edValue->setText(QStringLiteral("Pratica Rossi"));
            box.btOK->click();
        });
        item(w, "mnvcMsgSetFaxSubject")->trigger();
        // The command is applied in part: 7 and 300 take the text and 301 is left out, which the
        // second box reports afterwards.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM Messaggi WHERE MsgSubject = 'Pratica Rossi'"),
                  "7,300");

        // Linking an e-mail she may only read is refused before any dialog.
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        // The item is enabled even though the right is lacking: the refusal comes when the command
        // runs, so the test has to trigger it.
        ASSERT_TRUE(item(w, "mnvcMsgSetLumaqPra")->isEnabled());
        item(w, "mnvcMsgSetLumaqPra")->trigger();
        EXPECT_EQ(link.linked, 0);
    });
    s_db->exec("DELETE FROM Messaggi WHERE ID IN (300, 301); DELETE FROM PermessiAccount WHERE IDPermessiCartelle = 12;"
               "UPDATE Messaggi SET MsgSubject = '' WHERE ID = 7; UPDATE Utenti SET LumaqActive = ' '");
    // On a mismatch the texts of the boxes are printed, as the count alone would not tell which
    // one is missing or extra.
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    // The question counts the whole selection, 3 faxes, before those without the right are
    // skipped.
    EXPECT_EQ(boxes.shown()[0].text, "ATTENZIONE: SELEZIONE MULTIPLA\r\nConfermare l'impostazione della "
                                     "descrizione/oggetto dei 3 fax selezionati a \"Pratica Rossi\"?");
    EXPECT_EQ(boxes.shown()[1].text, "Per uno o più dei messaggi selezionati non è stato possibile eseguire "
                                     "l'impostazione\r\nper mancanza del permesso di modifica nella cartella in cui "
                                     "si trovano tali messaggi.");
    EXPECT_EQ(boxes.shown()[2].text, "Per il messaggio selezionato non è possibile eseguire l'assegnazione\r\nper "
                                     "mancanza del permesso di modifica nella cartella in cui si trova tale messaggio.");
}

TEST_F(MainWindowMsgCommands, TheFaxReportPrintsOneJobAndMarksTheReportRows)
{
    // Declared ahead of the window's run so that the recorded jobs can be inspected while printing
    // is diverted from a real printer.
    orv::test::ScopedFakePrinting printing;
    const ThreePageFaxGuard fax(*s_db);
    s_db->exec("UPDATE Messaggi SET RecvdSent = 'R' WHERE ID = 200");
    // Two queue rows for the same fax that differ only in Tipo: the report must mark row 60, of
    // type 'R', and leave row 61, of type 'F', untouched.
    s_db->exec("INSERT INTO CodaFax (ID, IDMsg, Stato, Stampato, Tipo) VALUES (60, 200, 'R', ' ', 'R'),"
               " (61, 200, 'R', ' ', 'F')");
    int asked = 0;
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        // Must stay alive across the trigger, which asks for the printer through it; `asked`
        // counts those dialogs.
        const orv::test::ScriptedPrinterChoice dialogs([&](QWidget*) { return confirmedPrintDialog(&asked); });
        ASSERT_TRUE(selectFolder(w, 14));
        w.List->LoadMsgList(14, 200);
        ASSERT_TRUE(item(w, "mnvcMsgStampaRappFax")->isEnabled());
        item(w, "mnvcMsgStampaRappFax")->trigger();
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(printing.state->jobs.size(), 1u);
        EXPECT_EQ(printing.state->jobs[0].title, "OrvantoRapportoFax");
        // Each row reads as id, printed flag and pages. Row 60 gives "60:1:4" because Stampato
        // became 'S' and NumPages was written, while "61:0:0" shows neither changed.
        EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(CONCAT(ID, ':', Stampato = 'S', ':', NumPages) ORDER BY ID) "
                               "FROM CodaFax WHERE IDMsg = 200"),
                  "60:1:4,61:0:0");
    });
    s_db->exec("DELETE FROM CodaFax WHERE ID IN (60, 61)");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MainWindowMsgCommands, FromAVirtualFolderToTheMessagesOwnFolderAndTheScanOfTheSelection)
{
    ScanDouble scan;
    AppServices services;
    services.Scan = &scan;
    ScopedAppServices registered(services);
    // A reference into a folder that goes while the list shows it.
    s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (9900, 'Temporanea', 21, ' ', '9');"
               "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, DTCreato, DTRxTx, ReadOnly, "
               "IDAccount) VALUES (310, 9900, 'P', 'a@b.example', 'orfano', '2026-12-01', '2026-12-01', 'S', 1);"
               "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (310, 24)");
    onNormalWindow("Amministratore", [&](TFrmMain& w) {
        ASSERT_TRUE(selectFolder(w, 24));
        w.List->LoadMsgList(24, 7);
        // Message 7 is listed in folder 24 by reference only; its own folder is 12, where the
        // command has to lead.
        ASSERT_EQ(currentMsg(w), 7);
        EXPECT_TRUE(w.mnvcMsgGoToRealMsg->isVisible());
        ASSERT_TRUE(w.mnvcMsgGoToRealMsg->isEnabled());
        w.mnvcMsgGoToRealMsg->trigger();
        // Tree, list, current message and keyboard focus have to move together; checking one alone
        // would miss a half-made jump.
        EXPECT_EQ(NodeData(w.Tree->treeCartelle->currentItem())->ID, 12);
        EXPECT_EQ(w.List->MsgListSelection().Folder, 12);
        EXPECT_EQ(currentMsg(w), 7);
        EXPECT_EQ(w.focusWidget(), w.List->grListMsg);

        // The message's folder deleted by another user after the list was shown.
        ASSERT_TRUE(selectFolder(w, 24));
        w.List->LoadMsgList(24, 310);
        ASSERT_EQ(currentMsg(w), 310);
        // Deleted only after the list was loaded, so the window still shows message 310 and meets
        // the missing folder when the command runs.
        s_db->exec("DELETE FROM Cartelle WHERE ID = 9900");
        w.mnvcMsgGoToRealMsg->trigger();
        // A failed jump leaves everything in place: same folder in the tree, same three rows, same
        // current message.
        EXPECT_EQ(NodeData(w.Tree->treeCartelle->currentItem())->ID, 24);
        EXPECT_EQ(listedIDs(w), (std::vector<int>{1, 7, 310}));
        EXPECT_EQ(currentMsg(w), 310);

        // The scan takes the selected e-mails of the list and its folder.
        ASSERT_TRUE(selectFolder(w, 2));
        w.List->LoadMsgList(2, 1);
        ASSERT_TRUE(item(w, "mnvcMsgScanVirus")->isEnabled());
        // Triggered from the other menu's item, while the enabled state was checked on the main
        // one, so both are covered.
        item(w, "popmnListMsgScanVirus")->trigger();
        ASSERT_EQ(scan.opened.size(), 1u);
        EXPECT_EQ(scan.opened[0], (std::vector<std::int32_t>{1}));
        EXPECT_EQ(scan.folders[0], 2);
    });
    // Folder 9900 needs no clean-up here, as the test itself has already deleted it.
    s_db->exec("DELETE FROM MsgVirtualFolders WHERE IDMsg = 310; DELETE FROM Messaggi WHERE ID = 310");
    // Exactly one box, from the jump to the deleted folder; the successful jump and the scan say
    // nothing.
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{"Cartella eliminata da un altro utente."});
}

} // namespace
