/*
 * Checks how fax, SMS and e-mail account lines are saved, listed, given a default and deleted,
 * using a seeded database and reading the tables back with plain SQL. A save goes in as a struct
 * with the line and its optional rules and replies, and comes back as an outcome with a result, a
 * field and a message. Steps inside a test build on rows and IDs left by the steps before them, so
 * their order matters. A second fixture repeats the listing as different users. The current user
 * lives outside the fixtures, so both put the administrator back when a test ends.
 */
#include "AccountLists.h"

#include "AccountOffice.h"
#include "CurrentUser.h"
#include "FolderOffice.h"
#include "MySqlLayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace acc = orv::accounts;

// New lines go to folder 30, which starts without fax lines, so tests on defaults and counts there
// see just the rows they added themselves.
class AccountLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        seedAccountOffice(db);
        conn = orv::test::connectClient(db);
    }
    // Runs before the members are destroyed, so the connection is still open when the
    // administrator is restored.
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    // Joins the requested columns of one row with '|'. CONCAT_WS skips NULL arguments, so a NULL
    // column shortens the result instead of showing as empty. That is why callers ask for
    // comparisons such as "Fax = ''", which yield 1 when the column is really an empty string.
    std::string row(const char* table, std::int32_t id, const std::string& columns)
    {
        return db.scalar(std::string("SELECT CONCAT_WS('|', ") + columns + ") FROM " + table + " WHERE ID = " +
                         std::to_string(id));
    }
    // Lists the default accounts of a folder in ID order. Two defaults would show as "5,6", so
    // comparing with a single ID also proves that there is no second one. GROUP_CONCAT gives NULL
    // when no row matches, which becomes "-".
    std::string defaults(const char* table, int folder)
    {
        return db.scalar(std::string("SELECT IFNULL(GROUP_CONCAT(ID ORDER BY ID), '-') FROM ") + table +
                         " WHERE Predefinito = 'S' AND IDCartella = " + std::to_string(folder));
    }

    // A blank Interno makes an external line. 'I' together with a master ID makes a line
    // redirected to that master.
    acc::TFaxLineSave newFax(const char* number, char interno = ' ', std::int32_t master = 0)
    {
        acc::TFaxLineSave save;
        save.Line.IDCartella = 30;
        save.Line.Organization = "Nuova";
        save.Line.Fax = number;
        save.Line.Interno = interno;
        save.Line.IDAccountMaster = master;
        return save;
    }
    acc::TSMSLineSave newSMS(const char* number, const char* modem)
    {
        acc::TSMSLineSave save;
        save.Line.IDCartella = 30;
        save.Line.SMS = number;
        save.Line.ModemName = modem;
        return save;
    }

    // Declared before conn, so the client is destroyed first and the database it talks to goes
    // last.
    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
};

// --- Line saves -------------------------------------------------------------------------------------

TEST_F(AccountLists, ARedirectedFaxLineStoresOnlyItsSendingSide)
{
    // Fills both the sending and the receiving fields of a line redirected to fax 1. The save must
    // keep the alias, the send report and the print of sent faxes, but blank the number, the
    // telephone, the print of received faxes and the receiving spooler.
    acc::TFaxLineSave save = newFax("0655555", 'I', 1);
    save.Line.AlterFax = "0611111";
    save.Line.Telefono = "0622222";
    save.Line.RapportoInvioFax = 'S';
    save.Line.StampaFaxInviato = 'S';
    save.Line.StampaFaxRicevuto = 'S';
    save.Line.ComputerSpoolerRecv = "PC1";
    ASSERT_EQ(acc::SalvaIndirizzoFax(conn.get(), save).Result, acc::TSaveResult::Saved);
    // The save writes the new ID back into the caller's struct, and the row is looked up by it.
    EXPECT_EQ(save.Line.ID, 5);
    EXPECT_EQ(row("IndirizziFax", 5, "IDCartella, Organization, AlterFax, Fax = '', Telefono = '', "
                                     "RapportoInvioFax, StampaFaxInviato, StampaFaxRicevuto = ' ', "
                                     "ComputerSpoolerRecv = '', Interno, IDAccountMaster"),
              "30|Nuova|0611111|1|1|S|S|1|1|I|1");

    // An external line keeps no alias; without alias a redirected line lists its master's number.
    acc::TFaxLineSave external = newFax("0677777");
    external.Line.AlterFax = "0611111";
    ASSERT_EQ(acc::SalvaIndirizzoFax(conn.get(), external).Result, acc::TSaveResult::Saved);
    EXPECT_EQ(row("IndirizziFax", 6, "AlterFax = '', Fax"), "1|0677777");
    // Folder 20 holds seeded lines without alias. Fax 3 shows 0612345, the number of its master,
    // fax 1, while a line whose master no longer exists shows an empty number instead of dropping
    // out of the list.
    const acc::TAccountListTab tab = acc::LeggiAccountCartella(conn.get(), 'F', 20);
    ASSERT_EQ(tab.Cells.size(), 3u);
    EXPECT_EQ(tab.Cells[0], (std::vector<AnsiString>{"", "0612345", ""}));   // fax 3, blank organisation
    EXPECT_EQ(tab.Cells[1], (std::vector<AnsiString>{"Bianchi", "0699999", ""}));
    EXPECT_EQ(tab.Cells[2], (std::vector<AnsiString>{"Neri", "", ""}));       // master gone
}

TEST_F(AccountLists, NumbersAndModemNamesAreRefusedWhenAnotherLineHasThem)
{
    // One save attempt with the outcome it must give. Field tells which input the refusal is
    // about.
    struct Case {
        const char* number;
        const char* modem;
        acc::TSaveResult result;
        acc::TLineField field;
        const char* message;
    };
    const Case cases[] = {
        {"3339990001", "", acc::TSaveResult::Saved, acc::TLineField::None, ""},
        {"3339990002", "", acc::TSaveResult::Saved, acc::TLineField::None, ""},   // two empty modem names
        {"3339990003", "GSM1", acc::TSaveResult::Saved, acc::TLineField::None, ""},
        {"3339990004", "gsm1", acc::TSaveResult::Refused, acc::TLineField::ModemName,
         "Nome modem 'gsm1' già utilizzato."},
        {"3331234567", "", acc::TSaveResult::Refused, acc::TLineField::Number,
         "La linea SMS 3331234567' risulta già presente."},
        {"", "", acc::TSaveResult::Refused, acc::TLineField::Number, "La linea SMS è un campo obbligatorio."},
    };
    for (const Case& c : cases) {
        acc::TSMSLineSave save = newSMS(c.number, c.modem);
        const acc::TLineSaveOutcome out = acc::SalvaIndirizzoSMS(conn.get(), save);
        EXPECT_EQ(out.Result, c.result) << c.number;
        EXPECT_EQ(out.Field, c.field) << c.number;
        EXPECT_EQ(out.Message, c.message) << c.number;
    }
    // Refusals spend no ID.
    EXPECT_EQ(db.scalar("SELECT LastID_IndSMS FROM Sistema"), "5");

    acc::TSMSLineSave change;
    change.Edit = true;
    change.Line = *acc::LeggiIndirizzoSMS(conn.get(), 3);
    change.Line.SMS = "3339990002";
    acc::TLineSaveOutcome out = acc::SalvaIndirizzoSMS(conn.get(), change);
    EXPECT_EQ(out.Message, "La linea SMS 3339990002' risulta già utilizzata.");
    // The duplicate check must leave out the row being changed, otherwise a line could not be
    // saved again with its number untouched.
    change.Line.SMS = "3339990001";   // its own
    change.Line.ModemName = "Altro";
    EXPECT_EQ(acc::SalvaIndirizzoSMS(conn.get(), change).Result, acc::TSaveResult::Saved);
    EXPECT_EQ(row("IndirizziSMS", 3, "SMS, ModemName"), "3339990001|Altro");

    acc::TFaxLineSave fax = newFax("0612345");
    EXPECT_EQ(acc::SalvaIndirizzoFax(conn.get(), fax).Message, "La linea fax 0612345' risulta già presente.");
    acc::TFaxLineSave faxChange;
    faxChange.Edit = true;
    faxChange.Line = *acc::LeggiIndirizzoFax(conn.get(), 2);
    // A blank Interno makes the line external, so the number set next is one that gets stored and
    // has to be unique.
    faxChange.Line.Interno = ' ';
    faxChange.Line.Fax = "0612345";
    EXPECT_EQ(acc::SalvaIndirizzoFax(conn.get(), faxChange).Message, "La linea fax 0612345' risulta già utilizzata.");
    fax.Line.Fax.clear();
    EXPECT_EQ(acc::SalvaIndirizzoFax(conn.get(), fax).Message, "Il fax è un campo obbligatorio.");
}

TEST_F(AccountLists, WithoutTheGeneralFieldsOnlyTheRulesAreWritten)
{
    // Gives the row an odd flag letter and a telephone number. If the save wrote general fields
    // from the nearly empty struct, or tidied the flag, the comparison with the earlier text would
    // fail.
    db.exec("UPDATE IndirizziFax SET RapportoInvioFax = 'x', Telefono = 'vecchio' WHERE ID = 1");
    const std::string before = row("IndirizziFax", 1, "Organization, Fax, Telefono, RapportoInvioFax");
    acc::TFaxLineSave save;
    save.Edit = true;
    save.General = false;
    save.Line.ID = 1;   // nothing else read: the user does not see the row
    TInstradamento rule;
    rule.MsgFrom = "cliente";
    rule.IDCartella = 12;
    save.Rules = TArInstradamenti{rule};
    ASSERT_EQ(acc::SalvaIndirizzoFax(conn.get(), save).Result, acc::TSaveResult::Saved);
    EXPECT_EQ(row("IndirizziFax", 1, "Organization, Fax, Telefono, RapportoInvioFax"), before);
    // The rule is tied to its account by kind and ID together: 'F', 1 and the sender give
    // "F1cliente".
    EXPECT_EQ(db.scalar("SELECT CONCAT(TipoAccount, IDAccount, MsgFrom) FROM Instradamenti"), "F1cliente");
}

TEST_F(AccountLists, OddFlagLettersAreWrittenBackUnchanged)
{
    // FlagLetter takes the stored letter and the state of the check box. Letters other than 'S'
    // count as off, and the stored one is kept while it agrees with the box. So 'x' survives an
    // unchecked box, becomes 'S' when checked, and 'S' becomes a blank when unchecked.
    EXPECT_EQ(acc::FlagLetter('x', false), 'x');
    EXPECT_EQ(acc::FlagLetter('x', true), 'S');
    EXPECT_EQ(acc::FlagLetter('S', false), ' ');
    EXPECT_EQ(acc::FlagLetter(' ', true), 'S');
}

TEST_F(AccountLists, AFailingSaveWritesNeitherLineNorRules)
{
    // The trigger makes the server reject the insert of number 000, so the failure comes from the
    // database and not from the checks made before writing.
    db.exec("CREATE TRIGGER RefuseLine BEFORE INSERT ON IndirizziSMS FOR EACH ROW "
            "BEGIN IF NEW.SMS = '000' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rifiutata'; END IF; END");
    acc::TSMSLineSave save = newSMS("000", "");
    TInstradamento rule;
    rule.MsgFrom = "x";
    save.Rules = TArInstradamenti{rule};
    TAutoResponse forward;
    forward.Enabled = true;
    forward.TipoRisposta = 'I';
    forward.InoltraTo = "a@b.it";
    save.Replies = TArAutoResponses{forward};
    EXPECT_THROW((void)acc::SalvaIndirizzoSMS(conn.get(), save), EOrvanto);
    // The exception must leave no transaction open, or later work on the same connection would
    // join the failed one.
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM IndirizziSMS"), "2");
    // The two counts are joined as text, so "00" means that neither table has a row.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Instradamenti") + db.scalar("SELECT COUNT(*) FROM AutoResponses"),
              "00");
}

TEST_F(AccountLists, ALineDeletedMeanwhileIsNotWritten)
{
    acc::TFaxLineSave save;
    save.Edit = true;
    save.Line = *acc::LeggiIndirizzoFax(conn.get(), 1);
    TInstradamento rule;
    rule.MsgFrom = "x";
    save.Rules = TArInstradamenti{rule};
    // Removes the row after it was read, as another user might while the dialog is open. The save
    // must report Vanished, without inserting the line again and without leaving rules for an
    // account that is gone.
    db.exec("DELETE FROM IndirizziFax WHERE ID = 1");
    const acc::TLineSaveOutcome out = acc::SalvaIndirizzoFax(conn.get(), save);
    EXPECT_EQ(out.Result, acc::TSaveResult::Vanished);
    EXPECT_EQ(out.Message, "Record eliminato da un altro utente.");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Instradamenti"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM IndirizziFax WHERE ID = 1"), "0");
}

// --- The list ---------------------------------------------------------------------------------------

TEST_F(AccountLists, TheFirstAccountBecomesDefaultAndDeletingMovesIt)
{
    acc::TFaxLineSave first = newFax("0640001");
    ASSERT_EQ(acc::SalvaIndirizzoFax(conn.get(), first).Result, acc::TSaveResult::Saved);
    // Called after each save, as the list would do. The first call makes the only line the
    // default, and the second finds one already set and leaves it alone.
    acc::EnsureDefaultAccount(conn.get(), 'F', 30);
    acc::TFaxLineSave second = newFax("0640002");
    ASSERT_EQ(acc::SalvaIndirizzoFax(conn.get(), second).Result, acc::TSaveResult::Saved);
    acc::EnsureDefaultAccount(conn.get(), 'F', 30);
    EXPECT_EQ(defaults("IndirizziFax", 30), std::to_string(first.Line.ID));

    // Setting a default also takes the flag from the previous one, since defaults() must now
    // return the second ID by itself.
    acc::ImpostaPredefinito(conn.get(), 'F', 30, second.Line.ID);
    EXPECT_EQ(defaults("IndirizziFax", 30), std::to_string(second.Line.ID));
    const acc::TAccountListTab tab = acc::LeggiAccountCartella(conn.get(), 'F', 30);
    ASSERT_EQ(tab.Cells.size(), 2u);
    EXPECT_EQ(tab.Cells[1].back(), "      Sì");

    // Deletes the current default, so the flag has to pass to the line that remains. Deleting the
    // last line then leaves the folder with no default.
    acc::EliminaAccount(conn.get(), 'F', 30, second.Line.ID);
    EXPECT_EQ(defaults("IndirizziFax", 30), std::to_string(first.Line.ID));
    acc::EliminaAccount(conn.get(), 'F', 30, first.Line.ID);
    EXPECT_EQ(defaults("IndirizziFax", 30), "-");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM IndirizziFax WHERE IDCartella = 30"), "0");
}

TEST_F(AccountLists, DeletingIsRefusedWhileSomethingStillUsesTheAccount)
{
    // Fax 1 is the master of redirected lines, which blocks its deletion. Fax 2, passed as
    // redirected, may go.
    acc::TDeleteCheck check = acc::CanDeleteAccount(conn.get(), 'F', 1, ' ');
    EXPECT_EQ(check.Verdict, acc::TDeleteVerdict::Refused);
    EXPECT_EQ(check.Text, "Sono presenti degli account che sono rediretti su questo: impossibile eliminare.");
    EXPECT_EQ(acc::CanDeleteAccount(conn.get(), 'F', 2, 'I').Verdict, acc::TDeleteVerdict::Allowed);

    TAutoResponse forward;
    forward.Enabled = true;
    forward.TipoRisposta = 'I';
    forward.InoltraTo = "x@studio.it";
    forward.IDAccountEMailSend = 6;
    // The forward of fax 2 sends its mail through e-mail account 6, so that account cannot be
    // deleted, and the text names the fax line holding the rule.
    SalvaAutoResponses(conn.get(), 'F', 2, {forward});
    check = acc::CanDeleteAccount(conn.get(), 'P', 6, ' ');
    EXPECT_EQ(check.Verdict, acc::TDeleteVerdict::Refused);
    EXPECT_EQ(check.Text, "Nell'account FAX Bianchi - 0699999 (Bianchi) sono presenti delle regole di inoltro "
                          "automatico per e-mail che utilizzano questo account e-mail: è necessario prima eliminare "
                          "tali regole oppure impostarle su un differente account e-mail.");
    // Plain SQL removes the line but leaves its rule behind. The orphaned rule still blocks the
    // e-mail account, and with no line left to name, the text falls back to a general one.
    db.exec("DELETE FROM IndirizziFax WHERE ID = 2");
    check = acc::CanDeleteAccount(conn.get(), 'P', 6, ' ');
    EXPECT_EQ(check.Verdict, acc::TDeleteVerdict::Refused);
    EXPECT_EQ(check.Text, "Sono presenti delle regole di inoltro automatico per e-mail che utilizzano questo account "
                          "e-mail: è necessario prima eliminare tali regole oppure impostarle su un differente "
                          "account e-mail.");

    db.exec("INSERT INTO Messaggi (ID, MsgTipo, IDAccount, IDCartella) VALUES (1, 'S', 1, 12)");
    check = acc::CanDeleteAccount(conn.get(), 'S', 1, 'I');
    EXPECT_EQ(check.Verdict, acc::TDeleteVerdict::Ask);
    // The first 54 characters are this sentence with its trailing space; the rest of the question
    // is not compared.
    EXPECT_EQ(check.Text.substr(0, 54), "Sono presenti dei messaggi relativi a questo account. ");
    // Messages are matched by kind as well as by account ID, so an SMS message of account 1 does
    // not hold up e-mail account 1.
    EXPECT_EQ(acc::CanDeleteAccount(conn.get(), 'P', 1, 'I').Verdict, acc::TDeleteVerdict::Allowed);
}

TEST_F(AccountLists, MastersAreTheExternalAccountsOfOtherFolders)
{
    // The spaces around the organisation check that the caption is trimmed.
    db.exec("INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax, Interno) VALUES (9, 30, ' Terzi ', '0633', ' ')");
    auto texts = [&](char kind, int folder) {
        std::vector<std::pair<std::int32_t, AnsiString>> out;
        for (const acc::TAccountMaster& m : acc::LeggiAccountMaster(conn.get(), kind, folder))
            out.emplace_back(m.ID, m.Text);
        return out;
    };
    using V = std::vector<std::pair<std::int32_t, AnsiString>>;
    // Asking for folder 11 drops fax 1, which is offered to folder 20, because a folder's own
    // accounts are not offered as masters. Redirected lines are left out too.
    EXPECT_EQ(texts('F', 20), (V{{1, "Studio Rossi 0612345"}, {9, "Terzi 0633"}}));
    EXPECT_EQ(texts('F', 11), (V{{9, "Terzi 0633"}}));
    EXPECT_EQ(texts('P', 11), (V{{6, "\"Esterno\" <esterno@studio.it>"}}));
    EXPECT_EQ(texts('S', 20), (V{{1, "Cellulare 3331234567"}}));
}

class RestrictedAccountList : public orv::test::FolderOffice {
protected:
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    // Reduces the list to its IDs in display order, so one comparison covers both which accounts a
    // user sees and how they are sorted.
    std::vector<std::int32_t> seen(char kind, int folder)
    {
        std::vector<std::int32_t> ids;
        for (const acc::TCartellaAccountEle& a : acc::LeggiAccountCartella(conn.get(), kind, folder).Accounts)
            ids.push_back(a.ID);
        return ids;
    }
};

TEST_F(RestrictedAccountList, SeesOnlyAccountsItMayCreateOrChangeOn)
{
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(seen('P', 11), (V{2, 1}));   // the administrator: ordered by address
    SetCurrentUser(conn.get(), 1, "Rossi");
    EXPECT_EQ(seen('P', 11), (V{1}));      // 1 inherits create on the outbox, 2 reads only
    EXPECT_EQ(seen('F', 11), V{});
    SetCurrentUser(conn.get(), 3, "Terzo");
    EXPECT_EQ(seen('F', 20), (V{2}));
    EXPECT_EQ(seen('S', 20), V{});
    // A user without permission rows is not restricted, unlike users 1 and 3, whose lists above
    // are cut down to what their rows grant.
    SetCurrentUser(conn.get(), 2, "Libero");   // no rows: sees all
    EXPECT_EQ(seen('S', 20), (V{1}));
    const acc::TAccountListTab mail = acc::LeggiAccountCartella(conn.get(), 'P', 20);
    ASSERT_FALSE(mail.Accounts.empty());
    EXPECT_EQ(mail.Accounts[0].ID, 5);   // redirected: no address of its own
    EXPECT_FALSE(mail.Accounts[0].DisableSendFetch);
    EXPECT_TRUE(mail.Accounts[2].DisableSendFetch);   // spento@studio.it, disabled
}

} // namespace
