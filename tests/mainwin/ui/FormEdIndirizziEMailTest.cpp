/*
 * Drives the e-mail account dialog against a MySQL test database and checks both what the user
 * sees (tabs, fields, focus, message boxes) and what a confirm leaves in IndirizziEMail and its
 * rule and template tables. The fixture adjusts account 1 and installs a scripted rule editor, so
 * pressing the "new" button of a rule panel adds a rule without a second window. Tests set the
 * answer to a message box before the click that raises it. The account id goes in by reference and
 * is read back afterwards: a fresh id after an insert, -1 when the row is gone.
 */
#include "FormEdIndirizziEMail.h"

#include "AccountRulePanels.h"
#include "BXVLStringGrid.h"
#include "HeldRows.h"
#include "RoutingEditorsFixture.h"
#include "RoutingRuleGrids.h"
#include "TemplateListPanel.h"
#include "TextQt.h"
#include "Waits.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

namespace {

using orv::test::fill;
using orv::test::passesWindowCheck;
using orv::text::fromWin1252;

// The rule editors as a user who adds one rule with the given sender and confirms.
class AddingEditors final : public IRoutingRuleEditors {
public:
    // Becomes MsgFrom of the rules added below. The failing-save test sets it to "boom", the value
    // its trigger refuses.
    const char* sender = "nuova";
    int calls = 0;
    // Starts at -9 because 0 is a value the tests expect: had the editor not been called, a
    // comparison with 0 would still fail.
    std::int32_t sourceFolder = -9;
    std::int32_t replyFolder = -9;

    // Appends to the caller's list and points rowIndex at the new entry, so an empty list gives
    // index 0. Returning true plays the part of OK. Nothing reaches the database here; the rule is
    // stored when the account dialog itself is confirmed.
    bool editInstradamento(QWidget*, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                           int& rowIndex) override
    {
        ++calls;
        sourceFolder = request.SourceFolder;
        TInstradamento rule;
        rule.MsgFrom = sender;
        rule.IDCartella = 17;
        rule.Editable = true;
        rules.push_back(rule);
        rowIndex = static_cast<int>(rules.size()) - 1;
        return true;
    }
    // Same steps as for routing rules, but it notes AccountFolder. For a new account that is the
    // folder the account is created in, while a routing rule started from the same dialog gets 0.
    bool editAutoResponse(QWidget*, const TAutoResponseEditRequest& request, TArAutoResponses& rules,
                          int& rowIndex) override
    {
        ++calls;
        replyFolder = request.AccountFolder;
        TAutoResponse reply;
        reply.Enabled = true;
        reply.MsgFrom = sender;
        reply.TestoRisposta = "Grazie";
        rules.push_back(reply);
        rowIndex = static_cast<int>(rules.size()) - 1;
        return true;
    }
};

// Replaces the program-wide rule editors for the life of one test and gives account 1 values that
// exercise the dialog's conversions. The previous editors are put back at the end, so later tests
// do not call into a destroyed object.
class AccountEditor : public RoutingOffice {
protected:
    // The member editors is declared before m_previous, so it is already constructed when its
    // address is handed over here. Keep that order.
    AccountEditor() : m_previous(orv::routing::setRuleEditors(&editors))
    {
        // LastID_IndEMail = 7 makes 8 the id of the next account. POPPort 0 with SSL on must show
        // as a default port, the interval of 90 minutes must split into hours and minutes, and 0
        // days on the server must show as an empty field.
        db.exec("UPDATE Sistema SET LastID_IndEMail = 7;"
                "UPDATE IndirizziEMail SET ReplyToNome = 'Segreteria', SMTPHost = 'smtp.studio.it',"
                " SMTPUsername = 'rossi', SMTPPassword = 'segreto', SMTPPort = 2525, POPHost = 'pop.studio.it',"
                " POPPassword = 'segreto', POPPort = 0, POPUseSSL = 'S', AutoFetchInterval = 90,"
                " DaysServerStoreMsg = 0 WHERE ID = 1");
    }
    // The body runs before the members are destroyed, so the pointer to editors is withdrawn while
    // that object still exists.
    ~AccountEditor() override { orv::routing::setRuleEditors(m_previous); }

    // Asks for the visibility of the tab, not of the page: a page behind another tab is itself not
    // visible although the user can reach it. A page that is not in the tab widget has index -1
    // and counts as hidden.
    [[nodiscard]] static bool tabShown(const TFrmEdIndirizziEMail& dialog, QWidget* page)
    {
        return dialog.pcPagine->isTabVisible(dialog.pcPagine->indexOf(page));
    }
    // The order is sending, receiving, templates, routing rules, automatic replies. The expected
    // lists in the tests depend on it.
    [[nodiscard]] static std::vector<bool> tabsShown(const TFrmEdIndirizziEMail& d)
    {
        return {tabShown(d, d.tsInvio), tabShown(d, d.tsRicezione), tabShown(d, d.tsModelli),
                tabShown(d, d.tsInstradamenti), tabShown(d, d.tsAutoResp)};
    }
    // Joins the wanted columns with '|' so that one comparison covers several. CONCAT_WS keeps
    // empty strings but skips NULL together with its separator, so '' and NULL give different
    // results. The columns text is pasted into the SQL, which lets a test pass expressions such as
    // POPUseSSL = 'S'.
    std::string account(std::int32_t id, const std::string& columns)
    {
        return db.scalar("SELECT CONCAT_WS('|', " + columns + ") FROM IndirizziEMail WHERE ID = " +
                         std::to_string(id));
    }

    // Protected so that tests can change the sender and read the folders that were passed in.
    AddingEditors editors;

private:
    IRoutingRuleEditors* m_previous;
};

TEST_F(AccountEditor, AdministratorSeesEveryTabFilledFromTheRow)
{
    // The dialog keeps a reference to id and writes to it even after construction, so the variable
    // is declared first and outlives the dialog.
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indirizzi e-mail: modifica"));
    EXPECT_EQ(tabsShown(dialog), (std::vector<bool>{true, true, true, true, true}));
    EXPECT_EQ(dialog.pcPagine->currentWidget(), dialog.tsInvio);
    EXPECT_EQ(dialog.edIndirizzo->text(), QStringLiteral("rossi@studio.it"));
    EXPECT_TRUE(dialog.edIndirizzo->isEnabled());
    EXPECT_EQ(dialog.edReplyToNome->text(), QStringLiteral("Segreteria"));
    EXPECT_EQ(dialog.edSMTPPort->text(), QStringLiteral("2525"));
    // The row holds port 0 with SSL on, and the field shows 995, the standard port for POP3 over
    // SSL. The SMTP port 2525 above is shown as stored.
    EXPECT_EQ(dialog.edPOPPort->text(), QStringLiteral("995"));
    EXPECT_EQ(dialog.edSMTPPassword->echoMode(), QLineEdit::Password);
    // 90 minutes are shown as 1 hour and 30 minutes.
    EXPECT_EQ(dialog.edAutoFetchOre->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.edAutoFetchMinuti->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog.edDaysServerStoreMsg->text(), QString());
    EXPECT_EQ(dialog.pcTemplates->currentIndex(), 0);
    EXPECT_EQ(dialog.focusWidget(), dialog.edNomeMittente);
}

// Clicking an SSL box overwrites the port beside it, even one typed by hand: SMTP goes from 2525
// to 465 when SSL is switched on, POP from 995 to 110 when it is switched off. Changed() is false
// after loading, so filling the fields does not count as an edit.
TEST_F(AccountEditor, SslBoxesSetTheirPortsAndExcludingDisablesTheInterval)
{
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    EXPECT_FALSE(dialog.Changed());
    dialog.edSMTPUseSSL->click();
    EXPECT_EQ(dialog.edSMTPPort->text(), QStringLiteral("465"));
    EXPECT_TRUE(dialog.Changed());
    dialog.pcPagine->setCurrentWidget(dialog.tsRicezione);
    dialog.edPOPUseSSL->click();
    EXPECT_EQ(dialog.edPOPPort->text(), QStringLiteral("110"));
    dialog.edExcludeAutoFetch->click();
    EXPECT_FALSE(dialog.edAutoFetchOre->isEnabled());
    EXPECT_FALSE(dialog.lbAutoFetchMinuti->isEnabled());
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The interval is still 90: excluding the account from automatic fetching disables the fields
    // but keeps their value. The expression POPUseSSL = 'S' yields 0 because the box was switched
    // off.
    EXPECT_EQ(account(1, "SMTPPort, SMTPUseSSL, POPPort, POPUseSSL = 'S', AutoFetchInterval, "
                         "ExcludeAutoFetch, Predefinito"),
              "465|S|110|0|90|S|S");
}

// A value that fails the check must bring the user back to the field that holds it, whatever tab
// is open at that moment.
TEST_F(AccountEditor, PortAbove65535IsRefusedOnItsTab)
{
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    dialog.pcPagine->setCurrentWidget(dialog.tsRicezione);
    fill(dialog.edPOPPort, QStringLiteral("70000"));
    // Leaves the receiving tab on purpose; otherwise the check below that the dialog returned to
    // it would prove nothing.
    dialog.pcPagine->setCurrentWidget(dialog.tsModelli);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.lastText(), "La porta deve essere un numero compreso tra 1 e 65535.");
    EXPECT_EQ(dialog.pcPagine->currentWidget(), dialog.tsRicezione);
    EXPECT_EQ(dialog.focusWidget(), dialog.edPOPPort);
    // The stored 0 is untouched, so the refusal came before any write to the port.
    EXPECT_EQ(account(1, "POPPort"), "0");
}

// The server tabs are hidden from a user who is not an administrator, which makes the templates
// the first page. The replies tab depends on the create right: shown for account 1, hidden for
// account 2 and for a new account in folder 11.
TEST_F(AccountEditor, RestrictedUserSeesNoServersAndRepliesOnlyWithCreate)
{
    loginAs(1);
    {
        std::int32_t id = 1;   // the outbox grants create on account 1 (it inherits the folder's rights)
        TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
        EXPECT_TRUE(passesWindowCheck(dialog, {.firstFocus = QStringLiteral("tbPagine")}));
        EXPECT_EQ(tabsShown(dialog), (std::vector<bool>{false, false, true, true, true}));
        EXPECT_EQ(dialog.pcPagine->currentWidget(), dialog.tsModelli);
        // The widgets have different classes, so the element type is spelled out to let each
        // pointer convert to QWidget*. The object name in the message tells which one failed.
        for (QWidget* w : std::initializer_list<QWidget*>{dialog.edNomeMittente, dialog.edIndirizzo,
                                                          dialog.edReplyToNome, dialog.edReplyToIndirizzo,
                                                          dialog.edOrganization, dialog.edDisableSendFetch})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    {
        std::int32_t id = 2;   // reading only
        TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
        EXPECT_EQ(tabsShown(dialog), (std::vector<bool>{false, false, true, true, false}));
    }
    {
        std::int32_t id = 0;
        TFrmEdIndirizziEMail dialog(' ', nullptr, 11, id, false, 0, conn.get());
        EXPECT_EQ(tabsShown(dialog), (std::vector<bool>{false, false, true, true, false}));
    }
}

// A redirected account only sends, through a master account (here 1). The dialog shows the
// master's address and server as disabled fields and leaves the password empty, while the sender's
// name belongs to the redirected row and can be edited.
TEST_F(AccountEditor, RedirectedShowsTheMasterWithoutItsPasswords)
{
    std::int32_t id = 5;
    TFrmEdIndirizziEMail dialog('I', nullptr, 0, id, true, 1, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indirizzi e-mail: modifica (account con solo invio rediretto)"));
    EXPECT_EQ(tabsShown(dialog), (std::vector<bool>{true, false, true, false, false}));
    EXPECT_EQ(dialog.edIndirizzo->text(), QStringLiteral("rossi@studio.it"));
    EXPECT_EQ(dialog.edSMTPHost->text(), QStringLiteral("smtp.studio.it"));
    EXPECT_EQ(dialog.edSMTPPassword->text(), QString());
    EXPECT_EQ(dialog.edNomeMittente->text(), QStringLiteral("Per Rossi"));
    EXPECT_FALSE(dialog.edIndirizzo->isEnabled());
    EXPECT_FALSE(dialog.lbSMTPHost->isEnabled());
    EXPECT_FALSE(dialog.edConfermaLettura->isEnabled());
    EXPECT_TRUE(dialog.edDisableSendFetch->isEnabled());
    EXPECT_EQ(dialog.edDisableSendFetch->text(), QStringLiteral("&Disabilita invio"));

    dialog.show();
    fill(dialog.edNomeMittente, QStringLiteral("Per Rossi due"));
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // What was shown from the master must not be copied into row 5: address, host and password
    // stay empty and both ports stay 0. Only the link to master 1 ties the two accounts together.
    EXPECT_EQ(account(5, "NomeMittente, Indirizzo, SMTPHost, SMTPPassword, SMTPPort, POPPort, Interno, "
                         "IDAccountMaster"),
              "Per Rossi due||||0|0|I|1");
}

// With the master deleted there is no address to show, and the user could not type one because
// that field is disabled. The save must therefore not insist on it.
TEST_F(AccountEditor, RedirectedOntoAMissingMasterStillSaves)
{
    db.exec("DELETE FROM IndirizziEMail WHERE ID = 1");
    std::int32_t id = 5;
    TFrmEdIndirizziEMail dialog('I', nullptr, 0, id, true, 1, conn.get());
    dialog.show();
    EXPECT_EQ(dialog.edIndirizzo->text(), QString());
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.count(), 0u);
}

// An internal account has no servers, so both server tabs are hidden and the switch that disables
// sending and fetching is off and locked.
TEST_F(AccountEditor, InternalShowsOnlyTemplatesAndRules)
{
    std::int32_t id = 4;
    TFrmEdIndirizziEMail dialog('S', nullptr, 0, id, true, 0, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indirizzi e-mail: modifica (account interno)"));
    EXPECT_EQ(tabsShown(dialog), (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(dialog.pcPagine->currentWidget(), dialog.tsModelli);
    EXPECT_FALSE(dialog.edDisableSendFetch->isEnabled());
    EXPECT_FALSE(dialog.edDisableSendFetch->isChecked());

    dialog.show();
    fill(dialog.edIndirizzo, QStringLiteral("anna bianchi"));
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The typed name is turned into an internal address on saving: the space becomes a dot and a
    // domain is added after it.
    EXPECT_EQ(account(4, "Indirizzo, Interno"), "anna.bianchi@orvanto|S");
}

// Follows an insert to the end: defaults on screen, rules added before the account has an id, then
// the account, its templates and its rules stored under the same new id.
TEST_F(AccountEditor, NewExternalAccountGetsDefaultsTemplatesAndRules)
{
    // -5 is a leftover value the dialog must not use: in insert mode it resets the id to 0 on
    // opening.
    std::int32_t id = -5;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 20, id, false, 0, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indirizzi e-mail: inserimento"));
    EXPECT_EQ(dialog.edSMTPPort->text(), QStringLiteral("25"));
    EXPECT_EQ(dialog.edPOPPort->text(), QStringLiteral("110"));
    dialog.show();
    // The accented letter exists in the Windows-1252 code page, so it must be accepted and come
    // back from the database unchanged.
    fill(dialog.edNomeMittente, QStringLiteral("Nuovo Però"));
    fill(dialog.edIndirizzo, QStringLiteral("nuovo@studio.it"));
    dialog.pcPagine->setCurrentWidget(dialog.tsRicezione);
    // An emptied port is no error; without SSL it is stored as 110.
    fill(dialog.edPOPPort, QString());
    dialog.pcPagine->setCurrentWidget(dialog.tsInstradamenti);
    QTest::mouseClick(dialog.pnInstrada->btNuovo, Qt::LeftButton);
    EXPECT_EQ(editors.sourceFolder, 0);   // a new account has no inbox yet
    dialog.pcPagine->setCurrentWidget(dialog.tsAutoResp);
    QTest::mouseClick(dialog.pnAutoResp->btNuovo, Qt::LeftButton);
    EXPECT_EQ(editors.replyFolder, 20);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // One more than the 7 that the fixture put into LastID_IndEMail.
    EXPECT_EQ(id, 8);
    EXPECT_EQ(account(8, "NomeMittente, Indirizzo, SMTPPort, POPPort, DaysServerStoreMsg, AutoFetchInterval, "
                         "IDCartella"),
              "Nuovo Però|nuovo@studio.it|25|110|0|0|20");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMailTemplates WHERE IDAccount = 8"), "3");
    EXPECT_EQ(db.scalar("SELECT MsgFrom FROM Instradamenti WHERE IDAccount = 8"), "nuova");
    EXPECT_EQ(db.scalar("SELECT MsgFrom FROM AutoResponses WHERE IDAccount = 8"), "nuova");
}

// For an existing account a new routing rule starts from the account's inbox, folder 12 for
// account 1. The second half covers the keyboard in the rule grid.
TEST_F(AccountEditor, RulesStartFromTheAccountsInbox)
{
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    dialog.pcPagine->setCurrentWidget(dialog.tsInstradamenti);
    EXPECT_TRUE(passesWindowCheck(dialog));
    QTest::mouseClick(dialog.pnInstrada->btNuovo, Qt::LeftButton);
    EXPECT_EQ(editors.sourceFolder, 12);
    EXPECT_EQ(dialog.pnInstrada->grid->RecordCount(), 1);

    // Delete on the grid removes the selected rule after asking; Enter there does not confirm.
    dialog.activateWindow();
    // Activation and focus arrive through the event loop, so the test waits for both before it
    // sends the key.
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog.isActiveWindow(); }));
    dialog.pnInstrada->grid->setFocus();
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog.pnInstrada->grid->hasFocus(); }));
    // While the grid has the focus the confirm button gives up its default role, so Enter cannot
    // save the dialog by accident. It gets the role back once the focus moves on.
    EXPECT_FALSE(dialog.btConferma->isDefault());
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(dialog.pnInstrada->grid, Qt::Key_Delete);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della riga selezionata?");
    EXPECT_EQ(dialog.pnInstrada->grid->RecordCount(), 0);
    dialog.btAnnulla->setFocus();
    EXPECT_TRUE(orv::test::waitUntil([&] { return dialog.btConferma->isDefault(); }));
}

// The account row and its rules are saved as one unit: when the database refuses the rule, the
// changed name must not stay behind either.
TEST_F(AccountEditor, AFailingSaveKeepsTheDialogOpenAndWritesNothing)
{
    // Refuses just the sender 'boom', so other inserts into the table still work. The text
    // 'rifiutata' is looked for in the error box below.
    db.exec("CREATE TRIGGER RefuseRule BEFORE INSERT ON Instradamenti FOR EACH ROW "
            "BEGIN IF NEW.MsgFrom = 'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rifiutata'; END IF; END");
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    fill(dialog.edNomeMittente, QStringLiteral("Cambiato"));
    editors.sender = "boom";
    dialog.pcPagine->setCurrentWidget(dialog.tsInstradamenti);
    QTest::mouseClick(dialog.pnInstrada->btNuovo, Qt::LeftButton);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("rifiutata"), AnsiString::npos);
    EXPECT_EQ(dialog.edNomeMittente->text(), QStringLiteral("Cambiato"));
    EXPECT_EQ(account(1, "NomeMittente"), "Mario Rossi");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Instradamenti"), "0");
    EXPECT_EQ(id, 1);
}

ORV_TERMINAL_ROUTINE(HoldAccountReplies)
{
    // Matches the reply inserted by the test below; without such a row there would be nothing for
    // the dialog's save to wait on.
    orv::test::holdRowsUntilReleased(terminal, "AutoResponses", "ID_AUTO", "TipoAccount = 'P' AND IDAccount = 1");
}

// Another workstation holds the account's automatic replies longer than this one waits: the save is
// turned away whole, told with the global handler's words, and the dialog keeps what was typed.
TEST_F(AccountEditor, RepliesHeldElsewhereAreToldAsARefusalAndNothingIsWritten)
{
    db.exec("INSERT INTO AutoResponses (TipoAccount, IDAccount, Enabled, TipoRisposta, MsgFrom) "
            "VALUES ('P', 1, 'S', 'R', 'vecchia')");
    // Set on the connection the dialog uses, because the setting belongs to a session. InnoDB's
    // usual wait of 50 seconds would make the test very slow.
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog));
    dialog.show();
    fill(dialog.edNomeMittente, QStringLiteral("Cambiato"));
    dialog.pcPagine->setCurrentWidget(dialog.tsAutoResp);
    QTest::mouseClick(dialog.pnAutoResp->btNuovo, Qt::LeftButton);
    // The click returns only when the save has ended, so the whole attempt happens while the rows
    // are held.
    orv::test::whileRowsHeld(db, "HoldAccountReplies",
                             [&] { QTest::mouseClick(dialog.btConferma, Qt::LeftButton); });
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(boxes.lastText(), ModificaNonFatta);
    EXPECT_EQ(dialog.edNomeMittente->text(), QStringLiteral("Cambiato"));
    // By default InnoDB undoes just the statement that timed out, not the transaction. The old
    // name here and the single old reply below show that the save rolled back the rest itself.
    EXPECT_EQ(account(1, "NomeMittente"), "Mario Rossi");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(MsgFrom) FROM AutoResponses WHERE IDAccount = 1"), "vecchia");
    EXPECT_EQ(id, 1);
}

// Escape on an untouched dialog closes it without a question. After an edit both the cancel button
// and Escape ask first; No keeps the dialog open, Yes ends it as rejected.
TEST_F(AccountEditor, CancelAsksOnlyAfterAnEdit)
{
    {
        std::int32_t id = 1;
        TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_FALSE(dialog.isVisible());
    }
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    fill(dialog.edOrganization, QStringLiteral("Studio"));
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(dialog.btAnnulla, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    EXPECT_TRUE(dialog.isVisible());
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Account 1 is the default one, so disabling it needs a confirmation when saving. After No nothing
// is stored and the dialog stays open; a second attempt answered with Yes goes through.
TEST_F(AccountEditor, DisablingTheDefaultAccountAsks)
{
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    dialog.edDisableSendFetch->click();
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(),
              "ATTENZIONE: questo indirizzo e-mail risulta essere il predefinito. Disattivarlo comunque?");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(account(1, "DisableSendFetch = 'S'"), "0");
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(account(1, "DisableSendFetch"), "S");
}

// The row can vanish before the dialog opens or while it is open. Both cases show the same
// message, end as rejected and set id to -1, which tells the caller that the record no longer
// exists.
TEST_F(AccountEditor, ARowGoneBeforeOpeningOrBeforeOKClosesWithMinusOne)
{
    {
        std::int32_t id = 99;
        TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
        EXPECT_EQ(id, -1);
        EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
        // exec() has to return at once here; a dialog that opened anyway would block the test.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
    // Empties the recorder so that the count of 1 below covers the second case alone.
    boxes.clear();
    std::int32_t id = 2;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    fill(dialog.edNomeMittente, QStringLiteral("Altro nome"));
    db.exec("DELETE FROM IndirizziEMail WHERE ID = 2");
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(id, -1);
}

// Texts must fit Windows-1252. The Chinese character U+4E2D does not, so the confirm is refused
// with a message naming the field, and the focus goes there.
TEST_F(AccountEditor, TextsOutsideTheCodePageAreRefusedByField)
{
    std::int32_t id = 1;
    TFrmEdIndirizziEMail dialog(' ', nullptr, 0, id, true, 0, conn.get());
    dialog.show();
    fill(dialog.edOrganization, QStringLiteral("Studio \u4e2d"));
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(boxes.lastText().find("Organizzazione"), AnsiString::npos);
    EXPECT_EQ(dialog.focusWidget(), dialog.edOrganization);
}

} // namespace
