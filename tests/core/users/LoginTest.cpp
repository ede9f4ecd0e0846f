/*
 * Pins down the rules behind the login: the order of the user list and the row it preselects, when
 * a password is asked for, which account is offered, and which defaults and options are read from
 * the database. The list and option tests read a test database through a client connection, while
 * the password and account choices work on lists built in memory. Tests of one suite share a
 * database, and the current user and local settings are globals, so the parameterized tests put
 * back what the next case relies on.
 */
#include "CaseName.h"
#include "Login.h"

#include "CurrentUser.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"

#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orv::test::caseName;

// Users whose names sort the administrator into the middle of the list.
class UserList : public ::testing::Test {
protected:
    // gtest runs this once for each suite on the fixture, derived ones included, so each suite
    // starts from a fresh database that its own tests then share.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        // User 0 is only updated, so the new database must already hold him. The blanks around
        // Anna are there to be trimmed by the read.
        s_db->exec("UPDATE Utenti SET Nome = 'Mario' WHERE ID = 0;"
                   "INSERT INTO Utenti (ID, Nome, Password, IDCartellaRecvd) VALUES"
                   " (4, ' Anna ', 'abcdefgh', 12), (7, 'Bruno', '', 0), (9, 'Zeno', '', 0);");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        conn = orv::test::connectClient(*s_db);
        // CurrUserID is global; without this copy a value set by one case would still be there for
        // the next test.
        saved = CurrUserID;
    }
    void TearDown() override { CurrUserID = saved; }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;
    AnsiString saved;
};

TEST_F(UserList, AdministratorComesFirstAndTakesTheFirstRowsPlace)
{
    TArUtenti users;
    // No user has ID -1 and the returned index is not looked at: only the list matters here.
    LeggiUtenti(conn.get(), users, SelectCurrent::No, -1);
    std::vector<int> ids;
    for (const auto& u : users)
        ids.push_back(u.ID);
    // By name: Anna, Bruno, Mario (0), Zeno; the administrator swaps places with Anna.
    EXPECT_EQ(ids, (std::vector<int>{0, 7, 4, 9}));
    // Sorted by name the administrator stood at index 2, so that is where Anna ends up, with her
    // name trimmed.
    EXPECT_EQ(users[2].Nome, "Anna");
    EXPECT_EQ(users[2].Password, "abcdefgh");
    EXPECT_EQ(users[2].IDCartellaRecvd, 12);
}

// The expected value is a position in the list after the swap, whose IDs run 0, 7, 4, 9: user 7 is
// at 1, user 4 at 2, user 9 at 3.
struct IndexCase {
    const char* name;
    const char* currentUser;
    SelectCurrent select;
    int userID;
    int expected;
    const char* lastUser = "";  // IDCurrUser of the local settings
};
class UserIndex : public UserList, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(UserIndex, PointsAtTheUserAfterTheSwap)
{
    const IndexCase& c = GetParam();
    CurrUserID = c.currentUser;
    ParametriLocali.IDCurrUser = c.lastUser;
    TArUtenti users;
    EXPECT_EQ(LeggiUtenti(conn.get(), users, c.select, c.userID), c.expected);
    // TearDown restores CurrUserID alone, so the remembered user has to be cleared here.
    ParametriLocali.IDCurrUser.clear();
}

// With SelectCurrent::Yes the given ID plays no part: the first case passes 4 but expects 3, the
// row of current user 9. The remembered user counts only while nobody is logged in, so "9" beats a
// last user "4". An ID that is not in the list falls back to row 0, the administrator.
INSTANTIATE_TEST_SUITE_P(Login, UserIndex, ::testing::Values(
    IndexCase{"current_user", "9", SelectCurrent::Yes, 4, 3},
    IndexCase{"current_administrator", "0", SelectCurrent::Yes, 9, 0},
    IndexCase{"current_swapped_row", "4", SelectCurrent::Yes, 0, 2},
    IndexCase{"current_unknown", "55", SelectCurrent::Yes, 9, 0},
    IndexCase{"current_not_a_number", "", SelectCurrent::Yes, 9, 0},
    IndexCase{"before_login_the_last_user", "", SelectCurrent::Yes, 9, 2, "4"},
    IndexCase{"before_login_the_last_user_with_blanks", "", SelectCurrent::Yes, 9, 3, " 9 "},
    IndexCase{"the_logged_in_user_over_the_last_one", "9", SelectCurrent::Yes, 0, 3, "4"},
    IndexCase{"an_unknown_last_user", "", SelectCurrent::Yes, 9, 0, "55"},
    IndexCase{"given_user_whatever_the_last_one", "9", SelectCurrent::No, 7, 1, "4"},
    IndexCase{"given_user", "9", SelectCurrent::No, 7, 1},
    IndexCase{"given_unknown", "9", SelectCurrent::No, 55, 0}),
    caseName);

TEST(LoginCheck, NoUserChosenIsRefusedLikeABlankName)
{
    const TArUtenti users{{0, "Amministratore", "", 0}};
    // One index lies before the one-row list and one just past it. Neither picks a user, although
    // the typed name matches and no password is asked for.
    for (const int selected : {-1, 1}) {
        const LoginCheck c = CheckLogin(users, selected, "Amministratore", AnsiString(), true);
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.message, "L'utente è un campo obbligatorio.");
        EXPECT_EQ(c.focus, LoginField::Utente);
    }
    // Row 0 is a valid choice, so the refusal comes from the blank name alone.
    EXPECT_FALSE(CheckLogin(users, 0, "  ", AnsiString(), true).ok);
}

struct AdminPasswordCase {
    const char* name;
    int selected;              // 0 the administrator, 1 an ordinary user
    const char* typed;
    bool noPassword;
    // Narrows noPassword: with both set, an ordinary user enters without a password but the
    // administrator still has to type his.
    bool adminNeedsPassword;
    bool ok;
};

class AdminPasswordLogin : public ::testing::TestWithParam<AdminPasswordCase> {};

TEST_P(AdminPasswordLogin, SparesOnlyWhomTheModeSpares)
{
    const AdminPasswordCase& c = GetParam();
    // The list holds encoded passwords while the cases type plain ones. The position in the list
    // must match the case's selected value.
    const TArUtenti users{{0, "Amministratore", EncodeUserPassword("capo", "Mercurio"), 0},
                          {4, "Rossi", EncodeUserPassword("rossi", "Mercurio"), 0}};
    // The name is taken from the selected row, so only the password can cause a refusal.
    const LoginCheck check = CheckLogin(users, c.selected, users[static_cast<std::size_t>(c.selected)].Nome,
                                        AnsiString(c.typed), c.noPassword, c.adminNeedsPassword);
    EXPECT_EQ(check.ok, c.ok);
    if (!c.ok) {
        EXPECT_EQ(check.message, "Password non corretta.");
        EXPECT_EQ(check.focus, LoginField::Password);
    }
}

// The last case types the administrator's password for the ordinary user: a password is matched
// against the selected user only.
INSTANTIATE_TEST_SUITE_P(Login, AdminPasswordLogin, ::testing::Values(
    AdminPasswordCase{"user_without_password_in_send_fax_mode", 1, "", true, true, true},
    AdminPasswordCase{"administrator_without_password_in_send_fax_mode", 0, "", true, true, false},
    AdminPasswordCase{"administrator_with_password_in_send_fax_mode", 0, "capo", true, true, true},
    AdminPasswordCase{"administrator_in_the_plain_no_password_mode", 0, "", true, false, true},
    AdminPasswordCase{"user_with_a_wrong_password_when_asked", 1, "capo", false, true, false}),
    caseName);

TEST(AccountLabel, CaptionByKindAndRequiredText)
{
    EXPECT_EQ(AccountLabelCaption('P'), "Account e-mail");
    EXPECT_EQ(AccountLabelCaption('F'), "Account fax");
    EXPECT_EQ(AccountLabelCaption('S'), "Account SMS");
    // The label arrives with blanks around it, and the message must start without them.
    EXPECT_EQ(AccountRequiredText(" Account fax "), "Account fax è un campo obbligatorio.");
}

struct PreselectCase {
    const char* name;
    char kind;
    std::vector<int> ids;
    const char* sender;
    int defaultAccount;
    // A position in the account list, not an ID; -1 offers none.
    int expected;
};
class Preselect : public ::testing::TestWithParam<PreselectCase> {};

TEST_P(Preselect, ChoosesTheAccountToOffer)
{
    const PreselectCase& c = GetParam();
    TArAccount accounts;
    for (const int id : c.ids) {
        TArAccountEle a;
        a.TipoAccount = c.kind;
        a.ID = id;
        // The capital in the domain makes the sender case match only if both sides are compared
        // without regard to case.
        a.Indirizzo = "conto" + std::to_string(id) + "@Studio.it";
        accounts.push_back(a);
    }
    EXPECT_EQ(PreselectAccount(accounts, c.kind, c.sender, c.defaultAccount), c.expected);
}

// A single account is offered whatever the sender and default say. Among several e-mail accounts
// the sender wins over the default: sender 2 with default 3 gives index 1, and an unknown sender
// with default 3 gives index 2. Several fax or SMS accounts give -1 even when the default ID is in
// the list.
INSTANTIATE_TEST_SUITE_P(Login, Preselect, ::testing::Values(
    PreselectCase{"none", 'P', {}, "", 0, -1},
    PreselectCase{"only_one_email", 'P', {5}, "altro@studio.it", 0, 0},
    PreselectCase{"only_one_fax", 'F', {5}, "", 0, 0},
    PreselectCase{"email_sender_other_case", 'P', {1, 2, 3}, "CONTO2@studio.IT", 3, 1},
    PreselectCase{"email_sender_unknown_default", 'P', {1, 2, 3}, "altro@studio.it", 3, 2},
    PreselectCase{"email_default_only", 'P', {1, 2, 3}, "", 1, 0},
    PreselectCase{"email_default_not_listed", 'P', {1, 2, 3}, "", 8, -1},
    PreselectCase{"email_nothing", 'P', {1, 2}, "", 0, -1},
    PreselectCase{"several_fax_none", 'F', {1, 2}, "conto1@studio.it", 1, -1},
    PreselectCase{"several_sms_none", 'S', {1, 2}, "", 1, -1}),
    caseName);

// --- What the account login reads --------------------------------------------------------------

TEST_F(UserList, DefaultEMailAccountOfAUser)
{
    s_db->exec("UPDATE Utenti SET IDAccountEMailDef = 5 WHERE ID = 7");
    EXPECT_EQ(LeggiAccountEMailDef(conn.get(), 7), 5);
    // User 9 was inserted without a default account and reads as 0, just like a user who does not
    // exist.
    EXPECT_EQ(LeggiAccountEMailDef(conn.get(), 9), 0);
    EXPECT_EQ(LeggiAccountEMailDef(conn.get(), 99), 0);   // no such user
}

struct NoPasswordCase {
    const char* name;
    const char* stored;
    bool noPassword;
};
class AccountLoginPassword : public UserList, public ::testing::WithParamInterface<NoPasswordCase> {};

TEST_P(AccountLoginPassword, OnlyTheLetterSWaivesThePassword)
{
    // Each option is set while the other is blank, so a routine reading the wrong column fails one
    // of the two checks.
    s_db->exec(std::string("UPDATE Sistema SET NoPasswdLoginMailto = '") + GetParam().stored + "'");
    EXPECT_EQ(NoPasswdLoginMailto(conn.get()), GetParam().noPassword);
    EXPECT_FALSE(NoPasswdLoginSendFax(conn.get()));
    s_db->exec("UPDATE Sistema SET NoPasswdLoginMailto = ' '");
    // The send-fax program's option reads the same way, on its own.
    s_db->exec(std::string("UPDATE Sistema SET NoPasswdLoginSendFax = '") + GetParam().stored + "'");
    EXPECT_EQ(NoPasswdLoginSendFax(conn.get()), GetParam().noPassword);
    EXPECT_FALSE(NoPasswdLoginMailto(conn.get()));
    // The next case shares this row and first expects the send-fax option to be off.
    s_db->exec("UPDATE Sistema SET NoPasswdLoginSendFax = ' '");
}

INSTANTIATE_TEST_SUITE_P(Sistema, AccountLoginPassword,
                         ::testing::Values(NoPasswordCase{"letter_s", "S", true},
                                           NoPasswordCase{"blank", " ", false},
                                           NoPasswordCase{"lower_case_s", "s", false},
                                           NoPasswordCase{"other_letter", "N", false}),
                         caseName);

} // namespace
