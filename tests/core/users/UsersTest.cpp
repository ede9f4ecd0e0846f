/*
 * Checks reading, validating, saving and deleting the users of the office against a real database.
 * An edit travels as a TUtenteInput: CheckUtente looks at its fields without a connection, then
 * SalvaUtente writes it or refuses a name that another user has. Each test gets its own seeded
 * database, and plain SQL on the side shows what was really written or left alone. Refusals come
 * back as a field and a message, while a failing statement or a forbidden delete throws.
 */
#include "CaseName.h"
#include "Users.h"

#include "Login.h"
#include "MySqlLayer.h"
#include "TextChars.h"

#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orv::test::caseName;

// A fresh database per test: the users of the office and the rows that name them.
class UserRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Anna has two folder rows and Bruno one, so a delete that hits the wrong user changes the
        // counts. LastID_Utenti is 6, so the next new user gets 7. User 0, the administrator, is
        // already in a new test database and is not inserted here.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (11, 'Rossi', 0, 'C', '9'),"
                " (12, 'In entrata', 11, 'I', '1');"
                "INSERT INTO Utenti (ID, Nome, Password, FirmaTesto, IDCartellaRecvd) VALUES"
                " (5, 'Anna', 'ab  cd  ', 'Firma', 12), (6, 'Bruno', '', '', 0);"
                "UPDATE Sistema SET LastID_Utenti = 6, LastID_PermessiCartelle = 300;"
                "INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) VALUES (5, 'a@b.it'), (6, 'c@d.it');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES"
                " (100, 5, 11, 'S'), (101, 5, 12, 'S'), (200, 6, 11, 'S');"
                "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount) VALUES"
                " (100, 'P', 1), (101, 'F', 2), (200, 'P', 1);"
                "INSERT INTO PermessiRubriche (IDUtente, IDRubrica) VALUES (5, 1), (6, 1);");
        conn = orv::test::connectClient(db);
    }

    [[nodiscard]] std::string count(const std::string& sql) { return db.scalar("SELECT COUNT(*) FROM " + sql); }
    // How many rows of each table name `user`, "sent/folders/accounts/books/users".
    [[nodiscard]] std::string rowsOf(int user)
    {
        const std::string u = std::to_string(user);
        // Account rows carry no user, so they are counted through the user's folder rows. Once
        // those are gone this part reads 0 even if account rows were left behind.
        return count("EMailSentAddresses WHERE IDUtente = " + u) + "/" +
               count("PermessiCartelle WHERE IDUtente = " + u) + "/" +
               count("PermessiAccount WHERE IDPermessiCartelle IN (SELECT ID FROM PermessiCartelle WHERE IDUtente = " +
                     u + ")") + "/" +
               count("PermessiRubriche WHERE IDUtente = " + u) + "/" + count("Utenti WHERE ID = " + u);
    }

    [[nodiscard]] static TUtenteInput input(const char* name)
    {
        TUtenteInput in;
        in.Dati.Nome = name;
        return in;
    }

    // Declared before conn, so it is destroyed after it: the client goes away while its database
    // object still exists.
    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(UserRows, NewUserGetsTheNextIdAndEveryColumn)
{
    TUtenteInput in = input("  Carla ");
    in.Dati.FirmaTesto = "Carla R.";
    // The length has to be given: built from the literal alone, the string would stop at the zero
    // byte after "BM".
    in.Dati.FirmaBitmap = std::string("BM\0\x01\x02", 5);
    in.Dati.IDCartellaRecvd = 12;
    in.Dati.IDAccountEMailDef = 3;
    in.Dati.Reparto = "Contabilità";
    in.Dati.RepartoFax = "06 1234";
    in.Dati.RepartoTel = "06 5678";
    in.Dati.CannotTypeSMSNumber = true;
    ASSERT_EQ(CheckUtente(in).field, UtenteField::None);
    const int id = SalvaUtente(conn.get(), orv::users::TEditMode::Insert, in).ID;
    EXPECT_EQ(id, 7);

    TUtente stored;
    ASSERT_TRUE(LeggiUtente(conn.get(), id, stored));
    EXPECT_EQ(stored.Nome, "Carla");
    // No new password was typed for this user, so the stored one stays blank.
    EXPECT_EQ(stored.Password, "");
    EXPECT_EQ(stored.FirmaBitmap, in.Dati.FirmaBitmap);
    EXPECT_EQ(stored.Reparto, "Contabilità");
    EXPECT_EQ(stored.IDCartellaRecvd, 12);
    EXPECT_EQ(stored.IDAccountEMailDef, 3);
    EXPECT_TRUE(stored.CannotTypeSMSNumber);
    EXPECT_FALSE(stored.LumaqActive);
}

// NuovaPassword is not set, so the save must write the stored bytes back as they are, blanks
// inside and at the end included. Saving twice from the same record shows that repeated edits do
// not alter them either, and HEX makes the comparison one of bytes.
TEST_F(UserRows, UntouchedPasswordKeepsItsStoredBytes)
{
    const std::string before = db.scalar("SELECT HEX(Password) FROM Utenti WHERE ID = 5");
    TUtente anna;
    ASSERT_TRUE(LeggiUtente(conn.get(), 5, anna));
    EXPECT_EQ(anna.Password, "ab  cd  ");
    for (int round = 0; round < 2; ++round) {
        TUtenteInput in;
        in.Dati = anna;
        in.Dati.Reparto = "Legale";
        ASSERT_EQ(CheckUtente(in).field, UtenteField::None);
        ASSERT_TRUE(SalvaUtente(conn.get(), orv::users::TEditMode::Edit, in).saved());
    }
    EXPECT_EQ(db.scalar("SELECT HEX(Password) FROM Utenti WHERE ID = 5"), before);
    EXPECT_EQ(db.scalar("SELECT Reparto FROM Utenti WHERE ID = 5"), "Legale");
}

TEST_F(UserRows, TrailingBlankIsKeptAndTheLoginAcceptsIt)
{
    TUtenteInput in = input("Anna");
    in.Dati.ID = 5;
    in.NuovaPassword = "segreto ";
    in.ConfermaPassword = "segreto ";
    ASSERT_EQ(CheckUtente(in).field, UtenteField::None);
    ASSERT_TRUE(SalvaUtente(conn.get(), orv::users::TEditMode::Edit, in).saved());

    TArUtenti users;
    // The return value is the position of user 5 in the list, not the ID; CheckLogin and the
    // subscript below both take that position.
    const int at = LeggiUtenti(conn.get(), users, SelectCurrent::No, 5);
    EXPECT_TRUE(CheckLogin(users, at, "Anna", AnsiString("segreto "), false).ok);
    EXPECT_EQ(users[static_cast<std::size_t>(at)].Password, EncodeUserPassword("segreto "));
    EXPECT_FALSE(CheckLogin(users, at, "Anna", AnsiString("segreta "), false).ok);
}

TEST_F(UserRows, MissingUserReadsAsGone)
{
    TUtente out;
    out.Nome = "prima";
    EXPECT_FALSE(LeggiUtente(conn.get(), 42, out));
    EXPECT_EQ(out.Nome, "prima");
}

TEST_F(UserRows, DeleteEmptiesAllFiveTablesForThatUserOnly)
{
    ASSERT_EQ(rowsOf(5), "1/2/2/1/1");
    EliminaUtente(conn.get(), 5);
    EXPECT_EQ(rowsOf(5), "0/0/0/0/0");
    // Counts the whole table, because rowsOf cannot see an account row whose folder row is gone.
    // The one left is Bruno's.
    EXPECT_EQ(count("PermessiAccount"), "1");
    EXPECT_EQ(rowsOf(6), "1/1/1/1/1");
}

TEST_F(UserRows, AdministratorIsNeverDeleted)
{
    // A plain try block instead of EXPECT_THROW, because the message is checked too; FAIL covers
    // the case where nothing is thrown.
    try {
        EliminaUtente(conn.get(), AdministratorID);
        FAIL() << "deleted the administrator";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Impossibile eliminare l'utente Amministratore.");
    }
    EXPECT_EQ(count("Utenti WHERE ID = 0"), "1");
}

TEST_F(UserRows, FailedFinalDeleteLeavesEveryRow)
{
    // Blocks the delete on Utenti alone. Whatever the call removed from the other four tables must
    // be back afterwards, so the deletes have to stand or fall together.
    db.exec("CREATE TRIGGER guasto BEFORE DELETE ON Utenti FOR EACH ROW"
            " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'utente bloccato'");
    EXPECT_THROW(EliminaUtente(conn.get(), 5), EMySqlError);
    EXPECT_EQ(rowsOf(5), "1/2/2/1/1");
}

// A user created, or renamed, to another user's name: users log in by name, so two alike could not
// be told apart at the login.
struct SameNameCase {
    const char* name;
    int id;           // the edited user; 0 for a new one
    const char* nome; // as typed
    const char* refusal; // the box's text; "" when the user is saved
};

// UserRows is already a Test, so the parameter comes in through WithParamInterface; TestWithParam
// would bring in a second Test base.
class UserNames : public UserRows, public ::testing::WithParamInterface<SameNameCase> {
protected:
    // Every user row and the counter, to tell whether anything was written.
    [[nodiscard]] std::string allUsers()
    {
        // Gives a text that ends like "5=Anna,6=Bruno;6": users in ID order, then the counter, so
        // an ID used up by a refused insert shows as well.
        return db.scalar("SELECT GROUP_CONCAT(CONCAT(ID, '=', Nome) ORDER BY ID SEPARATOR ',') FROM Utenti") + ";" +
               db.scalar("SELECT LastID_Utenti FROM Sistema");
    }
};

TEST_P(UserNames, AnotherUsersNameIsRefusedAndNothingWritten)
{
    const SameNameCase& c = GetParam();
    // ID 3 lies below the counter, so this extra user cannot clash with the 7 a new user gets.
    db.exec("INSERT INTO Utenti (ID, Nome) VALUES (3, 'Niccolò Bàrberi')");
    const std::string before = allUsers();
    TUtenteInput in = input(c.nome);
    const auto mode = c.id > 0 ? orv::users::TEditMode::Edit : orv::users::TEditMode::Insert;
    if (c.id > 0) {
        // An edit starts from the full stored record, as the save writes the other columns too.
        // Reading it also sets Nome, so the typed name has to be put in afterwards.
        ASSERT_TRUE(LeggiUtente(conn.get(), c.id, in.Dati));
    }
    in.Dati.Nome = c.nome;
    in.Dati.Reparto = "Legale";
    // A name taken by someone else passes here, since CheckUtente has no connection to look it up
    // with. The refusal has to come from SalvaUtente.
    ASSERT_EQ(CheckUtente(in).field, UtenteField::None);

    const TUtenteSalvato saved = SalvaUtente(conn.get(), mode, in);
    if (*c.refusal) {
        EXPECT_FALSE(saved.saved());
        EXPECT_EQ(saved.refusal.field, UtenteField::Nome);
        EXPECT_EQ(saved.refusal.message, c.refusal);
        EXPECT_EQ(allUsers(), before);
        EXPECT_EQ(count("Utenti WHERE Reparto = 'Legale'"), "0");
    } else {
        ASSERT_TRUE(saved.saved()) << saved.refusal.message;
        EXPECT_EQ(db.scalar("SELECT Nome FROM Utenti WHERE ID = " + std::to_string(saved.ID)), orv::chars::trim(c.nome));
    }
}

// Names are compared whole, after trimming and without regard to letter case, accented letters
// included. The message quotes the name trimmed but in the case typed, so "  aNNA " gives 'aNNA'.
// A user's own row does not count as a clash: user 5 may become "ANNA", user 6 may not.
INSTANTIATE_TEST_SUITE_P(
    Names, UserNames,
    ::testing::Values(
        SameNameCase{"new_with_a_users_name", 0, "Anna", "L'utente 'Anna' risulta già presente."},
        SameNameCase{"new_in_other_letter_case", 0, "  aNNA ", "L'utente 'aNNA' risulta già presente."},
        SameNameCase{"new_with_accented_capitals", 0, "NICCOLÒ BÀRBERI", "L'utente 'NICCOLÒ BÀRBERI' risulta già presente."},
        SameNameCase{"new_with_the_administrators_name", 0, "amministratore",
                     "L'utente 'amministratore' risulta già presente."},
        SameNameCase{"renamed_to_a_users_name", 6, "Anna", "L'utente 'Anna' risulta già presente."},
        SameNameCase{"renamed_in_other_letter_case", 6, "ANNA", "L'utente 'ANNA' risulta già presente."},
        SameNameCase{"new_with_a_free_name", 0, "Carla", ""},
        SameNameCase{"own_name_in_other_letter_case", 5, "ANNA", ""},
        SameNameCase{"own_name_kept", 6, "Bruno", ""},
        SameNameCase{"name_that_only_starts_alike", 0, "Anna Maria", ""}),
    caseName);

struct CheckCase {
    const char* name;
    const char* nome;
    char folderKind;
    const char* node;
    const char* password;       // nullptr: the field was not edited
    const char* confirmation;   // nullptr: the field was not edited
    UtenteField field;
    const char* message;
};

class UserCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UserCheck, RefusesTheFirstFailingField)
{
    const CheckCase& c = GetParam();
    TUtenteInput in;
    in.Dati.Nome = c.nome;
    in.TipoCartellaRecvd = c.folderKind;
    in.NodoSelezionato = c.node;
    // With nullptr the field stays unset, which is how an untouched password field reaches
    // CheckUtente; assigning a text marks it as edited.
    if (c.password)
        in.NuovaPassword = c.password;
    if (c.confirmation)
        in.ConfermaPassword = c.confirmation;
    const UtenteCheck check = CheckUtente(in);
    EXPECT_EQ(check.field, c.field);
    EXPECT_EQ(check.message, c.message);
}

// The limits are inclusive: 50 characters pass for the name and 51 do not, and a password of 17 is
// over its limit of 16. Folder kind 'C' is refused whether or not a node name is there for the
// message, while 'I' passes. Passwords are compared untrimmed, so "abc " and "abc" differ.
INSTANTIATE_TEST_SUITE_P(
    Fields, UserCheck,
    ::testing::Values(
        CheckCase{"ordinary", "Anna", ' ', "", nullptr, nullptr, UtenteField::None, ""},
        CheckCase{"blank_name", "   ", ' ', "", nullptr, nullptr, UtenteField::Nome, "Il nome è un campo obbligatorio."},
        CheckCase{"name_at_limit", "12345678901234567890123456789012345678901234567890", ' ', "", nullptr, nullptr,
                  UtenteField::None, ""},
        CheckCase{"name_one_past", "123456789012345678901234567890123456789012345678901", ' ', "", nullptr, nullptr,
                  UtenteField::Nome, "Il nome non può superare i 50 caratteri."},
        CheckCase{"account_folder_with_node", "Anna", 'C', "Rossi", nullptr, nullptr, UtenteField::Cartella,
                  "Selezionare una sottocartella di \"Rossi\"."},
        CheckCase{"account_folder_without_node", "Anna", 'C', "", nullptr, nullptr, UtenteField::Cartella,
                  "Selezionare una sottocartella"},
        CheckCase{"same_password", "Anna", 'I', "", "abc", "abc", UtenteField::None, ""},
        CheckCase{"mismatched_confirmation", "Anna", ' ', "", "abc", "abd", UtenteField::Password,
                  "Password di conferma non corretta."},
        CheckCase{"trailing_blank_only_once", "Anna", ' ', "", "abc ", "abc", UtenteField::Password,
                  "Password di conferma non corretta."},
        CheckCase{"only_confirmation_typed", "Anna", ' ', "", nullptr, "abc", UtenteField::Password,
                  "Password di conferma non corretta."},
        CheckCase{"password_cleared_in_both", "Anna", ' ', "", "", "", UtenteField::None, ""},
        CheckCase{"password_one_past", "Anna", ' ', "", "12345678901234567", "12345678901234567",
                  UtenteField::Password, "La password non può superare i 16 caratteri."}),
    caseName);

} // namespace
