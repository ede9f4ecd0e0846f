/*
 * Checks the rules behind the e-mail account editor, first on plain values and then against a
 * private database. The first half turns a form into a row and back: refusals, the forming of
 * addresses, defaults for ports and intervals, and how odd stored values are shown. The second
 * half saves an account with its templates and rules in one call and reads the tables back to see
 * what was written or left alone. Its fixture prepares the ID counter and the client connection,
 * and afterwards resets the current user, which is shared state.
 */
#include "AccountEditors.h"

#include "CurrentUser.h"
#include "FolderOffice.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace acc = orv::accounts;

// Fills just enough for an external account to be accepted, so a test needs to change only the
// fields it is about.
acc::TEMailAccountForm externalForm(const char* name, const char* address)
{
    acc::TEMailAccountForm form;
    form.NomeMittente = name;
    form.Indirizzo = address;
    form.SMTPPort = "25";
    form.POPPort = "110";
    return form;
}

// --- Checks of OK --------------------------------------------------------------------------------

struct FormCase {
    const char* name;
    // A blank is an external account, 'S' an internal one and 'I' a redirected one, as the case
    // names below show.
    char kind;
    const char* sender;
    const char* address;
    acc::TAccountField field;    // None: accepted
    const char* message;         // the refusal, or the stored address when accepted
};

class FormChecks : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormChecks, RefuseInTheOrderOfTheFormOrFormTheAddress)
{
    const FormCase& c = GetParam();
    const acc::TFormOutcome out = acc::RowFromForm(externalForm(c.sender, c.address), c.kind);
    // A refusal is read both by its field and as a boolean, and the two have to agree: None goes
    // with false.
    EXPECT_EQ(out.Refusal.Field, c.field);
    if (c.field == acc::TAccountField::None) {
        EXPECT_FALSE(out.Refusal);
        EXPECT_EQ(out.Row.Indirizzo, c.message);
    } else {
        EXPECT_TRUE(out.Refusal);
        EXPECT_EQ(out.Refusal.Message, c.message);
    }
}

constexpr const char* internalRefusal =
    "L'indirizzo di account interno non può contenere caratteri speciali come @, <, > o apici.";

// The first case breaks two rules, an empty address and a comma in the name, and so fixes that the
// address is checked first. For internal accounts a typed domain is removed in whatever case and
// the lower-case one added, so x@ORVANTO becomes x@orvanto. "@orvanto" leaves nothing in front of
// the domain and counts as an empty address.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormChecks,
    ::testing::Values(
        FormCase{"empty_address_first", ' ', "a,b", "", acc::TAccountField::Indirizzo,
                 "L'indirizzo è un campo obbligatorio."},
        FormCase{"comma_in_name", ' ', "Rossi, Mario", "rossi@studio.it", acc::TAccountField::NomeMittente,
                 "Nome mittente: carattere , non consentito"},
        FormCase{"first_bad_character_named", ' ', "Mario <Rossi>; \"x\"", "rossi@studio.it",
                 acc::TAccountField::NomeMittente, "Nome mittente: carattere < non consentito"},
        FormCase{"external_kept_as_typed", ' ', "Mario", "Rossi@Studio.it", acc::TAccountField::None,
                 "Rossi@Studio.it"},
        FormCase{"internal_blank_to_dot", 'S', "Mario", "mario rossi", acc::TAccountField::None,
                 "mario.rossi@orvanto"},
        FormCase{"internal_domain_kept_once", 'S', "X", "x@orvanto", acc::TAccountField::None, "x@orvanto"},
        FormCase{"internal_domain_any_case", 'S', "X", "x@ORVANTO", acc::TAccountField::None, "x@orvanto"},
        FormCase{"internal_other_at", 'S', "A", "a@b", acc::TAccountField::Indirizzo, internalRefusal},
        FormCase{"internal_list_separator", 'S', "A", "a,b", acc::TAccountField::Indirizzo, internalRefusal},
        FormCase{"internal_semicolon", 'S', "A", "a;b", acc::TAccountField::Indirizzo, internalRefusal},
        FormCase{"internal_backslash", 'S', "A", "a\\b", acc::TAccountField::Indirizzo, internalRefusal},
        FormCase{"internal_quote", 'S', "A", "d'angelo", acc::TAccountField::Indirizzo, internalRefusal},
        FormCase{"internal_domain_alone", 'S', "A", "@orvanto", acc::TAccountField::Indirizzo,
                 "L'indirizzo è un campo obbligatorio."},
        FormCase{"redirected_needs_no_address", 'I', "Per Rossi", "", acc::TAccountField::None, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountForm, RedirectedKeepsOnlyNameAndFlags)
{
    acc::TEMailAccountForm form = externalForm("Per Rossi", "rossi@studio.it");
    form.ReplyToNome = "R";
    form.ReplyToIndirizzo = "r@studio.it";
    form.Organization = "Studio";
    form.SMTPHost = "smtp.studio.it";
    form.SMTPUsername = "rossi";
    form.SMTPPassword = "segreto";
    form.SMTPUseSSL = true;
    form.ConfermaLettura = true;
    form.POPHost = "pop.studio.it";
    // This port would be refused for an external account. For a redirected one it must be ignored
    // and not checked.
    form.POPPort = "999999";
    form.DaysServerStoreMsg = "30";
    form.AutoFetchOre = "1";
    form.DisableSendFetch = true;
    form.ExcludeAutoFetch = true;
    const acc::TFormOutcome out = acc::RowFromForm(form, 'I');
    ASSERT_FALSE(out.Refusal);
    // The rows are compared whole, so a field that is not set here has to come out with its
    // default, ports and addresses included.
    acc::TIndirizzoEMail expected;
    expected.NomeMittente = "Per Rossi";
    expected.DisableSendFetch = true;
    expected.ExcludeAutoFetch = true;
    EXPECT_EQ(out.Row, expected);
}

struct PortCase {
    const char* typed;
    bool ssl;
    int smtp;   // 0: refused
};

TEST(AccountForm, PortsDefaultByTheSSLBoxAndStopAt65535)
{
    // An empty box takes the default, 25 or 465 with SSL, and so does a 0; a typed 2525 stays even
    // with SSL. 65535 is the last port accepted and 65536 the first refused. The eleven-digit
    // number does not fit in 32 bits and must be refused, not wrapped round to some valid port.
    const PortCase cases[] = {{"", false, 25},   {"", true, 465},      {"0", false, 25},
                              {"2525", true, 2525}, {"65535", false, 65535}, {"65536", false, 0},
                              {"70000", false, 0}, {"99999999999", true, 0}};
    for (const PortCase& c : cases) {
        acc::TEMailAccountForm form = externalForm("M", "m@studio.it");
        form.SMTPPort = c.typed;
        form.SMTPUseSSL = c.ssl;
        const acc::TFormOutcome out = acc::RowFromForm(form, ' ');
        if (c.smtp == 0) {
            EXPECT_EQ(out.Refusal.Field, acc::TAccountField::SMTPPort) << c.typed;
            EXPECT_EQ(out.Refusal.Message, "La porta deve essere un numero compreso tra 1 e 65535.");
        } else {
            EXPECT_FALSE(out.Refusal) << c.typed;
            EXPECT_EQ(out.Row.SMTPPort, c.smtp) << c.typed;
        }
    }
    // The same rules for the other server: 995 is its default with SSL, and a bad number is
    // reported on its own field.
    acc::TEMailAccountForm pop = externalForm("M", "m@studio.it");
    pop.POPPort = "";
    pop.POPUseSSL = true;
    EXPECT_EQ(acc::RowFromForm(pop, ' ').Row.POPPort, 995);
    pop.POPPort = "123456";
    EXPECT_EQ(acc::RowFromForm(pop, ' ').Refusal.Field, acc::TAccountField::POPPort);
}

TEST(AccountForm, IntervalBothWays)
{
    // 1 hour and 30 minutes are 60 + 30 = 90. Text that is not a number counts as 0.
    EXPECT_EQ(acc::AutoFetchMinutes("1", "30"), 90);
    EXPECT_EQ(acc::AutoFetchMinutes("", "x"), 0);
    // A part that is zero is shown blank, so 60 gives "1" and an empty minutes box, and a negative
    // interval leaves both empty. 2147483647 minutes would be 35791394 hours and 7 minutes; the
    // hours box stops at 9999, and the minutes then go to 59 instead of keeping the 7.
    struct {
        std::int32_t stored;
        const char* hours;
        const char* minutes;
    } const shown[] = {{90, "1", "30"}, {60, "1", ""}, {45, "", "45"}, {0, "", ""}, {-30, "", ""},
                       {2147483647, "9999", "59"}};
    for (const auto& s : shown) {
        acc::TIndirizzoEMail row;
        row.AutoFetchInterval = s.stored;
        const acc::TEMailAccountForm form = acc::FormFromRow(row);
        EXPECT_EQ(form.AutoFetchOre, s.hours) << s.stored;
        EXPECT_EQ(form.AutoFetchMinuti, s.minutes) << s.stored;
    }
}

TEST(AccountForm, RowsWrittenByOthersShowWhatTheFieldsCanHold)
{
    // A stored port outside the range is shown as the default for its SSL setting: 999999 with SSL
    // as 465, 0 without it as 110. Days are capped at 9999, and a negative number is shown blank.
    acc::TIndirizzoEMail row;
    row.SMTPPort = 999999;
    row.SMTPUseSSL = true;
    row.POPPort = 0;
    row.DaysServerStoreMsg = 123456;
    EXPECT_EQ(acc::FormFromRow(row).SMTPPort, "465");
    EXPECT_EQ(acc::FormFromRow(row).POPPort, "110");
    EXPECT_EQ(acc::FormFromRow(row).DaysServerStoreMsg, "9999");
    row.DaysServerStoreMsg = -4;
    EXPECT_EQ(acc::FormFromRow(row).DaysServerStoreMsg, "");
    // A kind the editor does not know is edited as an external account.
    EXPECT_EQ(acc::EditedKind('X'), ' ');
    EXPECT_EQ(acc::EditedKind('S'), 'S');
}

TEST(AccountForm, AMasterNeverLendsItsPasswords)
{
    acc::TIndirizzoEMail master;
    master.Indirizzo = "rossi@studio.it";
    master.SMTPPassword = "segreto";
    master.POPPassword = "segreto";
    // A port of 0 shows that the master's row goes through the same defaults as any other before
    // it is displayed.
    master.SMTPPort = 0;
    const acc::TEMailAccountForm form = acc::MasterForm(master);
    EXPECT_EQ(form.Indirizzo, "rossi@studio.it");
    EXPECT_EQ(form.SMTPPassword, "");
    EXPECT_EQ(form.POPPassword, "");
    EXPECT_EQ(form.SMTPPort, "25");
    EXPECT_EQ(acc::MasterForm(std::nullopt), acc::TEMailAccountForm{});
}

// --- Private database ---------------------------------------------------------------------------

class AccountSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        orv::test::fillFolderOffice(db);
        // A new account takes the number after this counter, so the first one saved gets ID 8, and
        // a refused save has to leave it at 7.
        db.exec("UPDATE Sistema SET LastID_IndEMail = 7");
        conn = orv::test::connectClient(db);
    }
    // The permissions of the current user, such as CurrUserHasPermRows, are global and would
    // outlive this fixture, so the administrator is put back for the tests that follow.
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    acc::TEMailAccountSave newAccount(const char* address)
    {
        acc::TEMailAccountSave save;
        acc::TEMailAccountForm form = externalForm("Nuovo", address);
        // Empty ports make RowFromForm fill in the defaults, which the first save test then finds
        // in the table as 25 and 110.
        form.SMTPPort.clear();
        form.POPPort.clear();
        save.Row = acc::RowFromForm(form, ' ').Row;
        // The form is not given a folder, so it is set on the finished row.
        save.Row.IDCartella = 20;
        for (const int kind : {TemplateNewMsg, TemplateReply, TemplateForward})
            save.Templates.push_back({kind, NewAccountTemplates(kind)});
        return save;
    }

    // Columns may be whole expressions, where a true condition reads as 1. CONCAT_WS leaves out
    // NULL values, so an unexpected NULL shortens the result and fails the comparison.
    std::string account(std::int32_t id, const std::string& columns)
    {
        return db.scalar("SELECT CONCAT_WS('|', " + columns + ") FROM IndirizziEMail WHERE ID = " +
                         std::to_string(id));
    }

    // Declared before the connection, so the client is destroyed first, while its database still
    // exists.
    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(AccountSave, ANewExternalAccountWithEmptyServerTabs)
{
    acc::TEMailAccountSave save = newAccount("nuovo@studio.it");
    const acc::TSaveOutcome out = acc::SalvaIndirizzoEMail(conn.get(), save);
    ASSERT_EQ(out.Result, acc::TSaveResult::Saved);
    // The save writes the new ID back into the row it was given.
    EXPECT_EQ(save.Row.ID, 8);
    // The last column is 1 only if both conditions hold: the account is external and has not been
    // made the default.
    EXPECT_EQ(account(8, "IDCartella, Indirizzo, SMTPPort, POPPort, DaysServerStoreMsg, AutoFetchInterval, "
                         "Interno = ' ' AND Predefinito = ' '"),
              "20|nuovo@studio.it|25|110|0|0|1");
    // Sorted by kind, the text reads I, N, R; for each kind there is one template, named Modello1
    // and marked S as the default.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(Tipo, Nome, Predefinito ORDER BY Tipo) FROM EMailTemplates "
                        "WHERE IDAccount = 8"),
              "IModello1S,NModello1S,RModello1S");
}

TEST_F(AccountSave, DuplicateAddressesAreRefusedCaseBlind)
{
    acc::TEMailAccountSave save = newAccount("ROSSI@studio.it");
    acc::TSaveOutcome out = acc::SalvaIndirizzoEMail(conn.get(), save);
    EXPECT_EQ(out.Result, acc::TSaveResult::Refused);
    EXPECT_EQ(out.Refusal.Message, "L'indirizzo 'ROSSI@studio.it' risulta già presente.");
    // The counter still stands at 7, so a refused save uses up no ID.
    EXPECT_EQ(db.scalar("SELECT LastID_IndEMail FROM Sistema"), "7");

    // Editing has a refusal text of its own, and the search must leave out the row being edited.
    // The same values are therefore refused for ID 2 and accepted for ID 1, which already owns the
    // address.
    acc::TEMailAccountSave change;
    change.Edit = true;
    change.Row = acc::RowFromForm(externalForm("Altro", "Rossi@Studio.IT"), ' ').Row;
    change.Row.ID = 2;
    out = acc::SalvaIndirizzoEMail(conn.get(), change);
    EXPECT_EQ(out.Result, acc::TSaveResult::Refused);
    EXPECT_EQ(out.Refusal.Field, acc::TAccountField::Indirizzo);
    EXPECT_EQ(out.Refusal.Message, "L'indirizzo 'Rossi@Studio.IT' risulta già utilizzato.");
    // Its own address is no duplicate.
    change.Row.ID = 1;
    EXPECT_EQ(acc::SalvaIndirizzoEMail(conn.get(), change).Result, acc::TSaveResult::Saved);
    // The account is still the default, because the UPDATE does not write that column.
    EXPECT_EQ(account(1, "NomeMittente, Indirizzo, Predefinito"), "Altro|Rossi@Studio.IT|S");
}

TEST_F(AccountSave, ChangingOneKindRewritesOnlyIt)
{
    for (const int kind : {TemplateNewMsg, TemplateReply, TemplateForward})
        SalvaEMailTemplates(conn.get(), 1, kind, NewAccountTemplates(kind));
    // Compares IDs and not contents: templates that were deleted and written again with the same
    // text would come back under new numbers.
    const std::string others = db.scalar("SELECT GROUP_CONCAT(ID_AUTO) FROM EMailTemplates WHERE Tipo <> 'R'");
    acc::TEMailAccountSave save;
    save.Edit = true;
    save.Row = *acc::LeggiIndirizzoEMail(conn.get(), 1);
    TArEMailTemplate replies = NewAccountTemplates(TemplateReply);
    replies[0].Nome = "Breve";
    // Kinds that are absent from this list are left untouched by the save.
    save.Templates.push_back({TemplateReply, replies});
    ASSERT_EQ(acc::SalvaIndirizzoEMail(conn.get(), save).Result, acc::TSaveResult::Saved);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(ID_AUTO) FROM EMailTemplates WHERE Tipo <> 'R'"), others);
    EXPECT_EQ(db.scalar("SELECT Nome FROM EMailTemplates WHERE Tipo = 'R'"), "Breve");
}

TEST_F(AccountSave, AFailingRuleSaveWritesNothing)
{
    SalvaEMailTemplates(conn.get(), 1, TemplateReply, NewAccountTemplates(TemplateReply));
    TInstradamento old;
    old.MsgFrom = "vecchia";
    old.IDCartella = 17;
    SalvaInstradamenti(conn.get(), 'P', 1, {old}, 0);
    // Account, templates and rules are joined into one string, so a single comparison at the end
    // covers all three tables.
    const std::string before = account(1, "NomeMittente, SMTPHost") + db.scalar("SELECT GROUP_CONCAT(Nome) FROM "
                                                                                "EMailTemplates") +
                               db.scalar("SELECT GROUP_CONCAT(MsgFrom) FROM Instradamenti");
    // Makes the database reject one particular rule with a user-defined error. The save then fails
    // part way, and whatever it had already written or removed must be rolled back.
    db.exec("CREATE TRIGGER RefuseRule BEFORE INSERT ON Instradamenti FOR EACH ROW "
            "BEGIN IF NEW.MsgFrom = 'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rifiutata'; END IF; END");

    acc::TEMailAccountSave save;
    save.Edit = true;
    save.Row = *acc::LeggiIndirizzoEMail(conn.get(), 1);
    save.Row.NomeMittente = "Cambiato";
    save.Row.SMTPHost = "smtp.cambiato.it";
    TArEMailTemplate replies = NewAccountTemplates(TemplateReply);
    replies[0].Nome = "Cambiato";
    save.Templates.push_back({TemplateReply, replies});
    TInstradamento boom = old;
    boom.MsgFrom = "boom";
    save.Rules = TArInstradamenti{boom};
    EXPECT_THROW((void)acc::SalvaIndirizzoEMail(conn.get(), save), EOrvanto);
    // The failed save must also end its transaction, or later statements on this connection would
    // run inside it.
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(account(1, "NomeMittente, SMTPHost") + db.scalar("SELECT GROUP_CONCAT(Nome) FROM EMailTemplates") +
                  db.scalar("SELECT GROUP_CONCAT(MsgFrom) FROM Instradamenti"),
              before);
}

TEST_F(AccountSave, AnAccountDeletedMeanwhileIsNotWritten)
{
    acc::TEMailAccountSave save;
    save.Edit = true;
    save.Row = *acc::LeggiIndirizzoEMail(conn.get(), 2);
    save.Templates.push_back({TemplateReply, NewAccountTemplates(TemplateReply)});
    // The row disappears after it was read and before it is saved, as when a colleague deletes the
    // account while the editor is open.
    db.exec("DELETE FROM IndirizziEMail WHERE ID = 2");
    const acc::TSaveOutcome out = acc::SalvaIndirizzoEMail(conn.get(), save);
    EXPECT_EQ(out.Result, acc::TSaveResult::Vanished);
    EXPECT_EQ(out.Refusal.Message, "Record eliminato da un altro utente.");
    // The account's templates must not be stored either, since they would belong to no account.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMailTemplates"), "0");
    EXPECT_FALSE(acc::LeggiIndirizzoEMail(conn.get(), 2).has_value());
}

TEST_F(AccountSave, StatementsKeepTheirColumnOrders)
{
    acc::TIndirizzoEMail row;
    row.ID = 9;
    row.IDCartella = 20;
    row.NomeMittente = "D'Angelo";
    row.Indirizzo = "d@studio.it";
    row.SMTPPort = 25;
    row.POPPort = 110;
    row.Interno = 'I';
    row.IDAccountMaster = 1;
    row.AutoFetchInterval = 90;
    row.ExcludeAutoFetch = true;
    // The exact text is compared. The apostrophe is escaped with a backslash, and flags are stored
    // as 'S' for true and a blank for false.
    EXPECT_EQ(acc::InsertIndirizzoEMailSql(row),
              "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, ReplyToNome, ReplyToIndirizzo, "
              "Organization, SMTPHost, SMTPUsername, SMTPPassword, SMTPPort, SMTPUseSSL, POPHost, POPUsername, "
              "POPPassword, POPPort, POPUseSSL, Interno, DaysServerStoreMsg, ConfermaLettura, IDAccountMaster, "
              "AutoFetchInterval, DisableSendFetch, ExcludeAutoFetch) VALUES(9, 20, 'D\\'Angelo', 'd@studio.it', "
              "'', '', '', '', '', '', 25, ' ', '', '', '', 110, ' ', 'I', 0, ' ', 1, 90, ' ', 'S')");
    // Folder, kind and master account are missing from this statement, so editing an account
    // cannot change them.
    EXPECT_EQ(acc::UpdateIndirizzoEMailSql(row),
              "UPDATE IndirizziEMail SET NomeMittente = 'D\\'Angelo', Indirizzo = 'd@studio.it', ReplyToNome = '', "
              "ReplyToIndirizzo = '', Organization = '', SMTPHost = '', SMTPUsername = '', SMTPPassword = '', "
              "SMTPPort = 25, SMTPUseSSL = ' ', POPHost = '', POPUsername = '', POPPassword = '', POPPort = 110, "
              "POPUseSSL = ' ', DaysServerStoreMsg = 0, ConfermaLettura = ' ', AutoFetchInterval = 90, "
              "DisableSendFetch = ' ', ExcludeAutoFetch = 'S' WHERE ID = 9");
}

TEST_F(AccountSave, DisablingTheDefaultAsksAndAForwardingAccountIsRefused)
{
    std::vector<AnsiString> asked;
    bool answer = false;
    // Captures the answer by reference, so changing the variable further down changes the reply to
    // the next question.
    auto confirm = [&](const AnsiString& q) {
        asked.push_back(q);
        return answer;
    };
    acc::TAccountRefusal r = acc::CheckDisableAccount(conn.get(), 1, confirm);
    EXPECT_TRUE(r);
    // Declining the question counts as a refusal without text: the user has already answered, and
    // there is nothing more to show.
    EXPECT_TRUE(r.Message.empty());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "ATTENZIONE: questo indirizzo e-mail risulta essere il predefinito. Disattivarlo comunque?");
    answer = true;
    EXPECT_FALSE(acc::CheckDisableAccount(conn.get(), 1, confirm));
    EXPECT_FALSE(acc::CheckDisableAccount(conn.get(), 2, confirm));
    // Two questions came from the two calls for account 1. Account 2 is not the default, so it was
    // let through without asking.
    EXPECT_EQ(asked.size(), 2u);

    // An automatic forward that sends through account 2. The same account passed the check just
    // above, so the refusal below comes from this row.
    TAutoResponse forward;
    forward.Enabled = true;
    forward.TipoRisposta = 'I';
    forward.InoltraTo = "x@studio.it";
    forward.IDAccountEMailSend = 2;
    SalvaAutoResponses(conn.get(), 'F', 1, {forward});
    r = acc::CheckDisableAccount(conn.get(), 2, confirm);
    EXPECT_TRUE(r);
    EXPECT_EQ(r.Message, "Questo indirizzo e-mail è utilizzato in uno o più inoltri automatici di fax o SMS: "
                         "impossibile disattivarlo.");
}

TEST_F(AccountSave, AutoRepliesNeedCreateOnTheOutbox)
{
    EXPECT_TRUE(acc::MayEditAutoResponses(conn.get(), false, 11, 0));   // the administrator
    SetCurrentUser(conn.get(), 1, "Rossi");
    // A user without permission rows is unrestricted, as the last line shows, so the refusals
    // below mean something only if user 1 has some.
    ASSERT_TRUE(CurrUserHasPermRows);
    EXPECT_FALSE(acc::MayEditAutoResponses(conn.get(), false, 11, 0));  // new account
    EXPECT_TRUE(acc::MayEditAutoResponses(conn.get(), true, 11, 1));    // inherits create on 13
    EXPECT_FALSE(acc::MayEditAutoResponses(conn.get(), true, 11, 2));   // reads only
    SetCurrentUser(conn.get(), 2, "Libero");
    EXPECT_TRUE(acc::MayEditAutoResponses(conn.get(), false, 11, 0));   // no rows: unrestricted
}

TEST_F(AccountSave, ARowReadsBackAsStored)
{
    // Values outside the editor's ranges must come back unchanged from the read; bringing them
    // into range is left to FormFromRow.
    db.exec("UPDATE IndirizziEMail SET SMTPPort = 999999, POPUseSSL = 'S', AutoFetchInterval = -5,"
            " Interno = 'X', ExcludeAutoFetch = 'S' WHERE ID = 2");
    const auto row = acc::LeggiIndirizzoEMail(conn.get(), 2);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->SMTPPort, 999999);
    EXPECT_TRUE(row->POPUseSSL);
    EXPECT_EQ(row->AutoFetchInterval, -5);
    EXPECT_EQ(row->Interno, 'X');
    EXPECT_TRUE(row->ExcludeAutoFetch);
    // An unknown ID gives an empty result and not an exception, which is how a caller can tell
    // that the account is gone.
    EXPECT_FALSE(acc::LeggiIndirizzoEMail(conn.get(), 99).has_value());
}

} // namespace
