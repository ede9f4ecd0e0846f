/*
 * Drives the login dialogs against a seeded test database and checks which user, account and
 * window caption a login leaves behind. One database serves a whole suite, while each test
 * connects the shared client slot anew and starts with no current user. Some tests build a dialog
 * directly and click its buttons; others call ShowLoginDialog, which blocks, so the clicks are
 * arranged beforehand through whenModal. A refused login shows in the recorded message boxes and
 * in a CurrUserID that stays empty.
 */
#include "CaseName.h"
#include "FormDlLogin.h"

#include "CurrentUser.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"

#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"
#include "Waits.h"
#include "Win1252.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using orv::test::caseName;

// The stored passwords are encoded with this word, so a login can succeed only when it works with
// the same one.
constexpr const char* seed = "Mercurio";   // the default seed word of the machine settings

// Users, permission rows and accounts of a small office:
//   users    0 Amministratore, 3 Bianchi (password "segreta " with its blank), 4 Rossi (no
//            password, default e-mail account 2), 5 Verdi (restricted), 6 Ugo (password "?").
//   e-mail   1 uno@studio.it (folder 11, default), 2 due@studio.it (folder 20), 3 disabled,
//            4 internal; fax lines 1 and 2; one SMS line.
class LoginOffice : public ::testing::Test {
protected:
    // Runs once for LoginOffice and once for each parameterised class derived from it, since each
    // of them is a suite of its own.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        s_db->exec(
            "INSERT INTO Utenti (ID, Nome, Password, IDAccountEMailDef) VALUES"
            " (3, 'Bianchi', '" + EscapeSqlText(EncodeUserPassword("segreta ", seed)) + "', 0),"
            " (4, 'Rossi', '', 2), (5, 'Verdi', '', 0),"
            " (6, 'Ugo', '" + EscapeSqlText(EncodeUserPassword("?", seed)) + "', 0);"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES (1, 5, 11, 'S');"
            "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
            " (11, 'Rossi', 0, 'C', '9'), (20, 'Bianchi', 0, 'C', '9');"
            "INSERT INTO IndirizziEMail (ID, IDCartella, Indirizzo, Interno, DisableSendFetch, Predefinito) VALUES"
            " (1, 11, 'uno@studio.it', ' ', ' ', 'S'), (2, 20, 'due@studio.it', ' ', ' ', ' '),"
            " (3, 20, 'tre@studio.it', ' ', 'S', ' '), (4, 20, 'Anna@Orvanto', 'S', ' ', ' ');"
            "INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax) VALUES"
            " (1, 11, 'Studio', '0611'), (2, 20, 'Studio', '0622');"
            "INSERT INTO IndirizziSMS (ID, IDCartella, Organization, SMS) VALUES (1, 11, '', '333');");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        SharedMySQLClientSlot() = orv::test::connectClient(*s_db);
        // Several tests take an empty CurrUserID as proof that nobody was logged in, and a new
        // dialog preselects the user from it, so nothing may carry over from the test before.
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = false;
        CurrUserHasPermRows = false;
    }
    void TearDown() override
    {
        // The database outlives the test, so the setting that one test switches on must be put
        // back here.
        s_db->exec("UPDATE Sistema SET NoPasswdLoginMailto = ' '");
        DisconnectDatabase(SharedMySQLClientSlot());
    }

    // Selecting another user empties the password and can change the chosen account, so callers
    // choose first and type afterwards. It is static so that the captureless dialog callbacks can
    // call it. A failed assertion here ends only this helper, not the calling test.
    static void choose(TFrmDlLogin& dialog, const char* name)
    {
        dialog.edUtente->setCurrentIndex(dialog.edUtente->findText(QString::fromLatin1(name)));
        ASSERT_GE(dialog.edUtente->currentIndex(), 0) << name;
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(LoginOffice, ListsTheAdministratorFirstAndSelectsTheCurrentUser)
{
    CurrUserID = "4";
    TFrmDlLogin dialog;
    QStringList names;
    for (int i = 0; i < dialog.edUtente->count(); ++i)
        names << dialog.edUtente->itemText(i);
    // Ordered by name rather than ID: Ugo (6) comes before Verdi (5).
    EXPECT_EQ(names, (QStringList{QStringLiteral("Amministratore"), QStringLiteral("Bianchi"), QStringLiteral("Rossi"),
                                  QStringLiteral("Ugo"), QStringLiteral("Verdi")}));
    EXPECT_EQ(dialog.edUtente->currentText(), QStringLiteral("Rossi"));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dialog.edPassword->echoMode(), QLineEdit::Password);
}

struct PasswordCase {
    const char* name;
    const char* user;
    QString typed;
    bool accepted;
};
class Password : public LoginOffice, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(Password, IsCheckedAsTyped)
{
    const PasswordCase& c = GetParam();
    TFrmDlLogin dialog;
    dialog.show();
    choose(dialog, c.user);
    dialog.edPassword->setText(c.typed);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    if (c.accepted) {
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(orv::text::fromWin1252(CurrUserName), QString::fromLatin1(c.user));
        EXPECT_EQ(boxes.count(), 0u);
    } else {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(boxes.lastText(), "Password non corretta.");
        EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
        EXPECT_EQ(dialog.focusWidget(), dialog.edPassword);
        EXPECT_TRUE(CurrUserID.empty());
    }
}

// The comparison is exact: case and blanks count. The last case types U+0100, which Windows-1252
// does not have. If the conversion replaced it with a question mark, it would equal Ugo's stored
// password and the login would pass.
INSTANTIATE_TEST_SUITE_P(Login, Password, ::testing::Values(
    PasswordCase{"empty_stored_empty_typed", "Rossi", QString(), true},
    PasswordCase{"empty_stored_blank_typed", "Rossi", QStringLiteral(" "), false},
    PasswordCase{"trailing_blank_as_stored", "Bianchi", QStringLiteral("segreta "), true},
    PasswordCase{"wrong", "Bianchi", QStringLiteral("Segreta "), false},
    PasswordCase{"question_mark_as_stored", "Ugo", QStringLiteral("?"), true},
    PasswordCase{"outside_code_page_no_look_alike", "Ugo", QStringLiteral("\u0100"), false}),
    caseName);

TEST_F(LoginOffice, OkWithoutAUserIsRefused)
{
    TFrmDlLogin dialog;
    // Switches the password check off, so the refusal can only come from the empty user box.
    dialog.NoPassword = true;
    dialog.show();
    dialog.edUtente->setCurrentIndex(-1);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.lastText(), "L'utente è un campo obbligatorio.");
    EXPECT_EQ(dialog.focusWidget(), dialog.edUtente);
    EXPECT_TRUE(CurrUserID.empty());
    QTest::mouseClick(dialog.btAnnulla, Qt::LeftButton);   // Cancel asks nothing
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(LoginOffice, ChangingTheUserEmptiesThePassword)
{
    TFrmDlLogin dialog;
    dialog.edPassword->setText(QStringLiteral("abc"));
    choose(dialog, "Verdi");
    EXPECT_TRUE(dialog.edPassword->text().isEmpty());
}

struct PermRowsCase {
    const char* name;
    const char* user;
    const char* id;
    bool admin;
    bool hasPermRows;
};
class CurrentUserSet : public LoginOffice, public ::testing::WithParamInterface<PermRowsCase> {};

// The three globals are set when OK is accepted. Verdi is the only user given a PermessiCartelle
// row, so only that login sets CurrUserHasPermRows; the administrator gets the admin flag without
// having rows.
TEST_P(CurrentUserSet, ByTheLogin)
{
    const PermRowsCase& c = GetParam();
    TFrmDlLogin dialog;
    dialog.NoPassword = true;
    dialog.show();
    choose(dialog, c.user);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(CurrUserID, c.id);
    EXPECT_EQ(CurrUserIsAdmin, c.admin);
    EXPECT_EQ(CurrUserHasPermRows, c.hasPermRows);
}

INSTANTIATE_TEST_SUITE_P(Login, CurrentUserSet, ::testing::Values(
    PermRowsCase{"administrator", "Amministratore", "0", true, false},
    PermRowsCase{"user_with_rows", "Verdi", "5", false, true},
    PermRowsCase{"user_without_rows", "Rossi", "4", false, false}),
    caseName);

struct AccountCase {
    const char* name;
    char kind;
    const char* sender;
    int listed;
    int selectedID;   // 0: none
};
class AccountChoice : public LoginOffice, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AccountChoice, PreselectsForTheChosenUser)
{
    const AccountCase& c = GetParam();
    CurrUserID = "4";   // Rossi
    TFrmDlLoginMailto dialog(c.kind, nullptr, c.sender);
    EXPECT_EQ(dialog.lbAccount->text().remove(u'&').toStdString(), orv::text::win1252ToUtf8(AccountLabelCaption(c.kind)));
    EXPECT_EQ(dialog.edAccount->count(), c.listed);
    const TArAccountEle* chosen = dialog.selectedAccount();
    EXPECT_EQ(chosen ? chosen->ID : 0, c.selectedID);
}

INSTANTIATE_TEST_SUITE_P(Login, AccountChoice, ::testing::Values(
    AccountCase{"single_sms_line", 'S', "", 1, 1},
    AccountCase{"email_sender_in_other_case", 'P', "UNO@Studio.IT", 2, 1},
    AccountCase{"email_user_default", 'P', "", 2, 2},
    AccountCase{"email_unknown_sender_user_default", 'P', "altro@studio.it", 2, 2},
    AccountCase{"several_fax_lines_none", 'F', "", 2, 0}),
    caseName);

TEST_F(LoginOffice, AccountBoxFollowsTheUserAndShowsAddressAndFolder)
{
    CurrUserID = "4";
    TFrmDlLoginMailto dialog('P', nullptr, "");
    EXPECT_EQ(dialog.edAccount->itemText(0), QStringLiteral("uno@studio.it (Rossi)"));
    choose(dialog, "Bianchi");   // no default account: nothing chosen
    EXPECT_EQ(dialog.edAccount->count(), 2);
    // Account 1 is marked Predefinito, yet that alone does not preselect it.
    EXPECT_EQ(dialog.edAccount->currentIndex(), -1);
}

TEST_F(LoginOffice, NoFaxLineChosenKeepsTheAccountLoginOpen)
{
    CurrUserID = "4";
    TFrmDlLoginMailto dialog('F', nullptr, "");
    dialog.show();
    // Rossi's stored password is empty, so the password check passes and the click is stopped by
    // the empty account box alone.
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.lastText(), "Account fax è un campo obbligatorio.");
    EXPECT_EQ(dialog.focusWidget(), dialog.edAccount);
    dialog.edAccount->setCurrentIndex(1);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The setting is on during both logins. The account login accepts a wrong password for Bianchi,
// while the plain login refuses the same one and stays open until the right one is typed.
TEST_F(LoginOffice, NoPasswdLoginMailtoSkipsTheCheckOnlyInTheAccountLogin)
{
    s_db->exec("UPDATE Sistema SET NoPasswdLoginMailto = 'S'");
    QMainWindow main;
    LoginDialogOptions options;
    options.accountChoice = true;
    options.accountKind = 'S';
    orv::test::whenModal<TFrmDlLogin>([](TFrmDlLogin& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvanto: login"));
        choose(dialog, "Bianchi");
        dialog.edPassword->setText(QStringLiteral("sbagliata"));
        QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    });
    // Starts at -1 so that the value written by the call is visible: 1 for the only SMS line,
    // later 0 for a login without account choice.
    int account = -1;
    EXPECT_TRUE(ShowLoginDialog(&main, options, account));
    EXPECT_EQ(account, 1);
    EXPECT_EQ(CurrUserID, "3");
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Orvanto 1.8.3 D - Utente: Bianchi"));

    options = LoginDialogOptions{};
    options.captionWithVersion = false;
    orv::test::whenModal<TFrmDlLogin>([](TFrmDlLogin& dialog) {
        choose(dialog, "Bianchi");
        dialog.edPassword->setText(QStringLiteral("sbagliata"));
        QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        dialog.edPassword->setText(QStringLiteral("segreta "));
        QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowLoginDialog(&main, options, account));
    EXPECT_EQ(account, 0);
    // The single message belongs to the plain login, so the account login raised none.
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Password non corretta."}));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Orvanto - Utente: Bianchi"));
}

// A user who is already logged in still gets the dialog when an account has to be chosen, but with
// name and password locked. Bianchi has a password and no default account: OK passes without the
// password, and account 2 comes from the sender address.
TEST_F(LoginOffice, AccountLoginOfATakenOverUserFixesItAndAsksNoPassword)
{
    CurrUserID = "3";
    CurrUserName = "Bianchi";
    QMainWindow main;
    LoginDialogOptions options;
    options.accountChoice = true;
    options.alreadyLoggedIn = true;
    options.accountKind = 'P';
    options.senderAddress = "due@studio.it";
    orv::test::whenModal<TFrmDlLogin>([](TFrmDlLogin& dialog) {
        EXPECT_EQ(dialog.edUtente->currentText(), QStringLiteral("Bianchi"));
        EXPECT_FALSE(dialog.edUtente->isEnabled());
        EXPECT_FALSE(dialog.edPassword->isEnabled());
        EXPECT_FALSE(dialog.lblUtente->isEnabled());
        EXPECT_FALSE(dialog.lblPassword->isEnabled());
        QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    });
    int account = -1;
    EXPECT_TRUE(ShowLoginDialog(&main, options, account));
    EXPECT_EQ(account, 2);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(LoginOffice, CancelFailsAndTakenOverPlainLoginShowsNoDialog)
{
    QMainWindow main;
    LoginDialogOptions options;
    orv::test::whenModal<TFrmDlLogin>([](TFrmDlLogin& dialog) { QTest::mouseClick(dialog.btAnnulla, Qt::LeftButton); });
    int account = -1;
    EXPECT_FALSE(ShowLoginDialog(&main, options, account));
    EXPECT_TRUE(main.windowTitle().isEmpty());

    // With the user known and no account to choose, the call returns without a dialog and takes
    // the caption from CurrUserName.
    CurrUserName = "Rossi";
    options.alreadyLoggedIn = true;
    EXPECT_TRUE(ShowLoginDialog(&main, options, account));   // a dialog would hang here
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Orvanto 1.8.3 D - Utente: Rossi"));
}

// TearDown disconnects the slot a second time after this test, so doing that twice has to be
// harmless. The account is set to 0 even though the login fails.
TEST_F(LoginOffice, WithoutDatabaseTheLoginFailsQuietly)
{
    DisconnectDatabase(SharedMySQLClientSlot());
    int account = -1;
    EXPECT_FALSE(ShowLoginDialog(nullptr, LoginDialogOptions{}, account));
    EXPECT_EQ(account, 0);
    EXPECT_EQ(boxes.count(), 0u);
}

// A server in this same process plays the running instance. Its last callback answers 4, and as
// SetUp cleared the current user, the name Rossi in the caption has to come from that answer.
TEST_F(LoginOffice, HandOffSetsTheCaption)
{
    // A fixed count of 2 makes the result independent of what else is running. The counter is
    // shared by the whole process, so the earlier one is put back at the end.
    const auto previous = orv::pipe::setProcessCounter([](const std::string&, int) { return 2; });
    TPipeServer server(nullptr, [](const AnsiString&) {}, [] { return 4; });
    ASSERT_TRUE(server.start());
    QMainWindow main;
    EXPECT_TRUE(LoginFromRunningInstance(&main, HandOffCaller::MainProgram, true, 2000));
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Orvanto 1.8.3 D - Utente: Rossi"));
    orv::pipe::setProcessCounter(previous);
}

} // namespace
