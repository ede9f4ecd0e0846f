/*
 * Tests the window that lists a folder's e-mail, fax and SMS accounts, and the dialogs that edit
 * one fax or SMS line. LineWindows opens the line dialogs on prepared rows, with the process-wide
 * rule editors replaced by a scripted one, and reads the saved columns back. AccountsWindow works
 * on the list, where hooks on the window stand in for the kind chooser and the editor. Both build
 * on RoutingOffice, and answers to questions are queued on boxes before the click that asks them.
 */
#include "FormAccounts.h"
#include "FormEdIndirizziLinee.h"

#include "AccountRulePanels.h"
#include "BXVLStringGrid.h"
#include "RoutingEditorsFixture.h"
#include "RoutingRuleGrids.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

namespace {

using orv::test::passesWindowCheck;

::testing::AssertionResult passesLineCheck(QWidget& dialog)
{
    // One place for the check that the line dialogs share when opened by an administrator; a
    // dialog expecting a particular first focus calls passesWindowCheck itself.
    return passesWindowCheck(dialog);
}

// The rule editors as a user who adds one routing rule and confirms.
class RuleAdder final : public IRoutingRuleEditors {
public:
    // Appends to the caller's own list and returns true, as a confirmed editor would. The index is
    // taken after the insertion, so it points at the new rule: 0 for a list that was empty.
    bool editInstradamento(QWidget*, const TInstradamentoEditRequest&, TArInstradamenti& rules,
                           int& rowIndex) override
    {
        TInstradamento rule;
        rule.MsgFrom = "cliente";
        rule.IDCartella = 17;
        rule.Editable = true;
        rules.push_back(rule);
        rowIndex = static_cast<int>(rules.size()) - 1;
        return true;
    }
    // Acts as a user who cancels: the list and the index stay as they were.
    bool editAutoResponse(QWidget*, const TAutoResponseEditRequest&, TArAutoResponses&, int&) override
    {
        return false;
    }
};

// The rule editors are a process-wide setting, so the fixture puts its own in place for each test
// and restores the previous one afterwards.
class LineWindows : public RoutingOffice {
protected:
    LineWindows() : m_previous(orv::routing::setRuleEditors(&editors))
    {
        db.exec("UPDATE Sistema SET LastID_IndFax = 2, LastID_IndSMS = 1;"
                "UPDATE IndirizziFax SET Telefono = '0600', StampaFaxRicevuto = 'S', ComputerSpoolerRecv = 'PC1',"
                " StampaFaxInviato = 'x' WHERE ID = 1;"
                "INSERT INTO IndirizziFax (ID, IDCartella, Organization, Interno, IDAccountMaster, AlterFax)"
                " VALUES (3, 20, 'Per Rossi', 'I', 1, '');"
                "UPDATE Sistema SET LastID_IndFax = 3");
    }
    // Runs before the members are destroyed, so the process-wide pointer never refers to a dead
    // RuleAdder.
    ~LineWindows() override { orv::routing::setRuleEditors(m_previous); }

    // The columns are pasted in as SQL, so a comparison can be asked for too and reads as 1 when
    // true. CONCAT_WS skips NULL values: a NULL column shortens the result instead of leaving an
    // empty place between the bars.
    std::string line(const char* table, std::int32_t id, const std::string& columns)
    {
        return db.scalar(std::string("SELECT CONCAT_WS('|', ") + columns + ") FROM " + table + " WHERE ID = " +
                         std::to_string(id));
    }
    // Asks the tab rather than the page widget, so it also works before the dialog is shown. A
    // page that is not in the tab widget counts as not shown.
    static bool shown(const TFrmEdLinea& d, QWidget* page) { return d.pcPagine->isTabVisible(d.pcPagine->indexOf(page)); }

    RuleAdder editors;

private:
    // What was installed before this fixture; it is only put back, not owned.
    IRoutingRuleEditors* m_previous;
};

TEST_F(LineWindows, FaxLineOpensFilledAndSavesWhatWasTyped)
{
    std::int32_t id = 1;
    TFrmEdIndirizziFax dialog(' ', nullptr, 0, id, true, 0, conn.get());
    EXPECT_TRUE(passesLineCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Linee Fax: modifica"));
    EXPECT_EQ(dialog.edFax->text(), QStringLiteral("0612345"));
    EXPECT_TRUE(dialog.edStampaFaxRicevuto->isChecked());
    EXPECT_FALSE(dialog.edStampaFaxInviato->isChecked());   // 'x' reads as not set
    // isHidden tells whether the field itself was hidden. Before show(), isVisible would be false
    // for every field and prove nothing.
    EXPECT_TRUE(dialog.edAlterFax->isHidden());
    EXPECT_EQ(dialog.focusWidget(), dialog.edOrganization);
    dialog.show();
    dialog.edTelefono->setFocus();
    // The field already holds 0600; selecting it makes the typed text replace it instead of
    // joining it.
    dialog.edTelefono->selectAll();
    QTest::keyClicks(dialog.edTelefono, QStringLiteral(" 0699 "));
    dialog.edRapportoInvioFax->click();
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The typed number is stored without its blanks and the clicked box as S. StampaFaxInviato
    // keeps its 'x', although the dialog showed it as unticked: a box the user did not touch is
    // not written back.
    EXPECT_EQ(line("IndirizziFax", 1, "Telefono, RapportoInvioFax, StampaFaxInviato, StampaFaxRicevuto, Fax"),
              "0699|S|x|S|0612345");
}

TEST_F(LineWindows, RedirectedFaxLineShowsItsMasterAndNoRuleTabs)
{
    std::int32_t id = 3;
    TFrmEdIndirizziFax dialog('I', nullptr, 0, id, true, 1, conn.get());
    EXPECT_TRUE(passesLineCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Linee Fax: modifica (account con solo invio rediretto)"));
    EXPECT_EQ(dialog.edFax->text(), QStringLiteral("0612345"));
    EXPECT_FALSE(dialog.edFax->isEnabled());
    EXPECT_FALSE(dialog.btScegliStampante->isEnabled());
    EXPECT_FALSE(dialog.edAlterFax->isHidden());
    EXPECT_FALSE(shown(dialog, dialog.tsInstradamenti));
    EXPECT_FALSE(shown(dialog, dialog.tsAutoResp));
    dialog.show();
    dialog.edAlterFax->setFocus();
    QTest::keyClicks(dialog.edAlterFax, QStringLiteral("0655"));
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Each 1 is a comparison that holds: the master's number and settings seen in the dialog were
    // not copied into the redirected line.
    EXPECT_EQ(line("IndirizziFax", 3, "AlterFax, Fax = '', Telefono = '', StampaFaxRicevuto = ' '"), "0655|1|1|1");
}

TEST_F(LineWindows, NonAdministratorChangesOnlyTheRules)
{
    loginAs(1);
    {
        // A redirected line has no rule pages, and this user does not get the general page either,
        // so nothing is left to change and the confirm button is off.
        std::int32_t id = 3;
        TFrmEdIndirizziFax dialog('I', nullptr, 0, id, true, 1, conn.get());
        EXPECT_FALSE(shown(dialog, dialog.tsDatiGenerali));
        EXPECT_FALSE(dialog.btConferma->isEnabled());
    }
    const std::string before = line("IndirizziFax", 1, "Organization, Telefono, StampaFaxInviato");
    std::int32_t id = 1;
    TFrmEdIndirizziFax dialog(' ', nullptr, 0, id, true, 0, conn.get());
    // With the general page gone, the tab bar is the first thing that can take the focus.
    EXPECT_TRUE(passesWindowCheck(dialog, {.firstFocus = QStringLiteral("tbPagine")}));
    EXPECT_FALSE(shown(dialog, dialog.tsDatiGenerali));
    EXPECT_EQ(dialog.pcPagine->currentWidget(), dialog.tsInstradamenti);
    dialog.show();
    // The scripted editor only adds the rule to the dialog's list; confirming is what stores it,
    // as kind F, account 1, sender cliente.
    dialog.pnInstrada->btNuovoClick();
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(line("IndirizziFax", 1, "Organization, Telefono, StampaFaxInviato"), before);
    EXPECT_EQ(db.scalar("SELECT CONCAT(TipoAccount, IDAccount, MsgFrom) FROM Instradamenti"), "F1cliente");
}

TEST_F(LineWindows, NewSMSLineRefusalsKeepTheDialogOpen)
{
    // The constructor takes the id by reference. For a new line it overwrites whatever came in,
    // here -5, with 0, and a successful save puts the new number there.
    std::int32_t id = -5;
    TFrmEdIndirizziSMS dialog(' ', nullptr, 40, id, false, 0, conn.get());
    EXPECT_TRUE(passesLineCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Linee per l'invio di SMS: inserimento"));
    EXPECT_EQ(id, 0);
    dialog.show();
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "La linea SMS è un campo obbligatorio.");
    EXPECT_EQ(dialog.focusWidget(), dialog.edSMS);
    // This number already belongs to the SMS line the office starts with, so the second refusal is
    // about a duplicate, not a missing value.
    QTest::keyClicks(dialog.edSMS, QStringLiteral("3331234567"));
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "La linea SMS 3331234567' risulta già presente.");
    dialog.edSMS->clear();
    QTest::keyClicks(dialog.edSMS, QStringLiteral("3330000000"));
    dialog.edModemName->setFocus();
    dialog.edModemName->setText(QStringLiteral("Ω"));
    // QLineEdit::setText clears the modified flag, so it is set afterwards to make the text look
    // typed by a user.
    dialog.edModemName->setModified(true);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_NE(boxes.lastText().find("Nome modem"), AnsiString::npos);
    EXPECT_FALSE(dialog.isHidden());
    dialog.edModemName->clear();
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The refused attempts used up no number: the counter stood at 1, so the first line saved is
    // 2. Its folder, 40, is the one given to the constructor.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(line("IndirizziSMS", 2, "IDCartella, SMS, Interno = ' '"), "40|3330000000|1");
}

TEST_F(LineWindows, ALineGoneBeforeOpeningClosesWithMinusOne)
{
    // No line has this number. The constructor itself reports the loss and sets the id to -1, so a
    // caller can tell before showing the dialog.
    std::int32_t id = 99;
    TFrmEdIndirizziSMS dialog(' ', nullptr, 0, id, true, 0, conn.get());
    EXPECT_EQ(id, -1);
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
}

// --- The list ---------------------------------------------------------------------------------------

class AccountsWindow : public RoutingOffice {
protected:
    // Replaces the kind chooser and the editors with a user who picks `interno` and confirms an
    // editor that writes a new fax line.
    void scriptNewFax(TFrmAccounts& window, const char* number)
    {
        window.ChooseKind = [](char, char& interno, std::int32_t& master) {
            interno = ' ';
            master = 0;
            return true;
        };
        // Saves a real row, so the window has something to find when it reloads, and hands back
        // its number as an editor would. The lambda keeps the pointer to the number, not a copy,
        // so the text must outlive the click; the callers pass literals.
        window.EditAccount = [this, number](char, char, std::int32_t& id, bool, std::int32_t) {
            orv::accounts::TFaxLineSave save;
            save.Line.IDCartella = 40;
            save.Line.Fax = number;
            (void)orv::accounts::SalvaIndirizzoFax(conn.get(), save);
            id = save.Line.ID;
            return true;
        };
    }
    // Gives "-" when the folder has no default fax line. Two defaults would read like "3,4", so
    // comparing with a single number also proves there is just one.
    std::string defaults(int folder)
    {
        return db.scalar("SELECT IFNULL(GROUP_CONCAT(ID), '-') FROM IndirizziFax WHERE Predefinito = 'S' AND "
                         "IDCartella = " + std::to_string(folder));
    }
};

TEST_F(AccountsWindow, TabsListTheFolderAndTheAdministratorManagesThem)
{
    TFrmAccounts window(20, "Bianchi", nullptr, conn.get());
    EXPECT_TRUE(passesWindowCheck(window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Proprietà di \"Bianchi\""));
    EXPECT_EQ(window.grEmail->RowCount(), 4);   // heading and three accounts
    EXPECT_TRUE(window.tab(0).Rows.Accounts[2].DisableSendFetch);
    EXPECT_EQ(window.tab(1).Rows.Cells[0], (std::vector<AnsiString>{"Bianchi", "0698765", "      Sì"}));
    EXPECT_TRUE(window.tab(1).btPredefinito->isEnabled());
    window.pcPagine->setCurrentIndex(1);
    EXPECT_TRUE(passesWindowCheck(window));
}

TEST_F(AccountsWindow, NewAccountsTakeTheDefaultOnlyWhenThereIsNone)
{
    db.exec("UPDATE Sistema SET LastID_IndFax = 2");
    TFrmAccounts window(40, "Senza uscita", nullptr, conn.get());
    // The counter starts at 2, so the two new lines become 3 and 4. The folder has no default when
    // 3 arrives, so 3 takes it; 4 finds one and leaves it alone, but becomes the current row.
    scriptNewFax(window, "0640001");
    window.btNuovoClick(1);
    scriptNewFax(window, "0640002");
    window.btNuovoClick(1);
    EXPECT_EQ(defaults(40), "3");
    ASSERT_EQ(window.tab(1).Rows.Accounts.size(), 2u);
    EXPECT_EQ(window.currentAccount(1)->ID, 4);

    // The default moves from 3 to 4 rather than being added. Deleting 4 then passes it back to 3,
    // so the folder is not left without one.
    window.btPredefinitoClick(1);
    EXPECT_EQ(defaults(40), "4");
    boxes.answer(MsgBoxAnswer::IDYES);
    window.btEliminaClick(1);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della linea fax \" 0640002\"?");
    EXPECT_EQ(defaults(40), "3");
    EXPECT_EQ(window.tab(1).Rows.Accounts.size(), 1u);
}

TEST_F(AccountsWindow, MessagesAskAndNoKeepsTheAccount)
{
    db.exec("INSERT INTO Messaggi (ID, MsgTipo, IDAccount, IDCartella) VALUES (1, 'S', 1, 21)");
    TFrmAccounts window(20, "Bianchi", nullptr, conn.get());
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
    window.btEliminaClick(2);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Confermare eliminazione della linea SMS \"Cellulare 3331234567\"?");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM IndirizziSMS"), "1");
}

TEST_F(AccountsWindow, RestrictedUserChangesButNeitherCreatesNorDeletes)
{
    // This user sees no e-mail account and one fax line of the folder. Changing that line is
    // allowed, while the loop checks on all three pages that new, delete and default are off.
    loginAs(3);
    TFrmAccounts window(20, "Bianchi", nullptr, conn.get());
    EXPECT_TRUE(passesWindowCheck(window));
    EXPECT_EQ(window.tab(0).Rows.Accounts.size(), 0u);
    ASSERT_EQ(window.tab(1).Rows.Accounts.size(), 1u);
    EXPECT_TRUE(window.tab(1).btVaria->isEnabled());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(window.tab(i).btNuovo->isEnabled());
        EXPECT_FALSE(window.tab(i).btElimina->isEnabled());
        EXPECT_FALSE(window.tab(i).btPredefinito->isEnabled());
    }
}

TEST_F(AccountsWindow, KindChooserOffersMastersOfOtherFolders)
{
    TFrmDlTipoAccInterno dialog(AccountKindFax, nullptr, 20, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog));
    EXPECT_EQ(dialog.rgTipoAccInterno->title(), QStringLiteral(" nuovo account fax "));
    EXPECT_FALSE(dialog.rbInterno->isEnabled());
    EXPECT_FALSE(dialog.edAccountMaster->isEnabled());
    // Folder 20 has a fax line of its own, 0698765, but it is not offered: the only master comes
    // from another folder.
    ASSERT_EQ(dialog.Masters().size(), 1u);
    EXPECT_EQ(dialog.Masters()[0].Text, "Studio Rossi 0612345");
    dialog.show();
    dialog.rbRediretto->click();
    EXPECT_TRUE(dialog.edAccountMaster->isEnabled());
    EXPECT_FALSE(dialog.FormCloseQuery());
    EXPECT_EQ(boxes.lastText(), "Selezionare un account tra quelli in elenco");
    dialog.edAccountMaster->setCurrentIndex(0);
    EXPECT_TRUE(dialog.FormCloseQuery());
    EXPECT_EQ(dialog.Interno, 'I');
    EXPECT_EQ(dialog.IDAccountMaster, 1);
}

} // namespace
