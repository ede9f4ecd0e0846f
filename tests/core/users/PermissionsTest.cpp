/*
 * Covers the path from stored permission rows to what a user may do: reading a folder's record,
 * deciding the rights on one account from it, filtering account lists by it, and noting at login
 * whether the user is restricted at all. The decision is tested on records built by hand, the rest
 * on the sample office of the FolderOffice fixture. Rights from folders and accounts are brought
 * to one four-flag form to be compared. Login writes globals, which the CurrentUser fixture clears
 * after each test.
 */
#include "CaseName.h"
#include "Permissions.h"

#include "CurrentUser.h"
#include "FolderOffice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv::test::FolderOffice;

using orv::test::caseName;

// Common form for folder and account rights, in the order read, create, modify, delete. The
// expected values are positional, so changing the order would change their meaning without a
// compile error.
struct Rights {
    bool r, c, m, e;
    bool operator==(const Rights&) const = default;
};

Rights rightsOf(const TArPermessiAccountEle& a) { return {a.Lettura, a.Creazione, a.Modifica, a.Eliminazione}; }
Rights rightsOf(const TArPermessiCartelleEle& f) { return {f.Lettura, f.Creazione, f.Modifica, f.Eliminazione}; }

// gtest uses this to print a failed comparison, so read and create without the others show as LC--
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rights& r)
{
    return os << (r.r ? 'L' : '-') << (r.c ? 'C' : '-') << (r.m ? 'M' : '-') << (r.e ? 'E' : '-');
}

// --- Deciding the rights on an account -----------------------------------------------------------

enum class Record { None, WithoutAccounts, WithAccounts };

struct DecideCase {
    const char* name;
    Record record;
    // Text rather than a letter, because the routine must also cope with an empty string and with
    // more than one character.
    const char* kind;
    int account;
    Rights expected;
};
class DecideRights : public ::testing::TestWithParam<DecideCase> {};

TEST_P(DecideRights, FromTheFolderRecord)
{
    const DecideCase& c = GetParam();
    // The folder grants read and create; e-mail 3 inherits them although its own columns say
    // otherwise, e-mail 4 and SMS 7 have rights of their own.
    TArPermessiCartelleEle folder;
    folder.ID = 9;
    folder.Lettura = folder.Creazione = true;
    // WithoutAccounts leaves the list empty, which differs from a list that lacks the account: the
    // first hands the folder's rights to any account, the second closes it.
    if (c.record == Record::WithAccounts) {
        // The flag after the description is EreditaPermessi, followed by read, create, modify and
        // delete. E-mail 3 thus has only delete in its own columns but must come out with the
        // folder's read and create.
        folder.Accounts = {
            {'P', 3, "", true, false, false, false, true},
            {'P', 4, "", false, false, false, true, true},
            {'S', 7, "", false, true, false, false, false},
        };
    }
    // Every right starts out granted and the description filled, so anything the routine fails to
    // overwrite shows up in the checks.
    TArPermessiAccountEle out{'Z', 1, "vecchia descrizione", true, true, true, true, true};
    CalcolaPermessiAccount(c.record == Record::None ? nullptr : &folder, c.kind, c.account, out);
    EXPECT_EQ(rightsOf(out), c.expected);
    EXPECT_EQ(out.Descrizione, "");
    // Only the rights and the description are the routine's to write.
    EXPECT_EQ(out.TipoAccount, 'Z');
    EXPECT_TRUE(out.EreditaPermessi);
}

// Both kind and ID must match a row: fax 3 stays closed although e-mail 3 is listed. Only the
// first letter of the kind counts, so "PB" is e-mail, and the draft kinds B and U look up the rows
// of P and S. An empty kind matches no row, yet still gets the folder's rights when there are no
// rows to match.
INSTANTIATE_TEST_SUITE_P(Permissions, DecideRights, ::testing::Values(
    DecideCase{"no_record", Record::None, "P", 3, {false, false, false, false}},
    DecideCase{"no_account_rows_folder_rights", Record::WithoutAccounts, "F", 5, {true, true, false, false}},
    DecideCase{"no_account_rows_empty_kind", Record::WithoutAccounts, "", 5, {true, true, false, false}},
    DecideCase{"listed_inherits_folder_rights", Record::WithAccounts, "P", 3, {true, true, false, false}},
    DecideCase{"listed_own_rights", Record::WithAccounts, "P", 4, {false, false, true, true}},
    DecideCase{"unlisted_account_closed", Record::WithAccounts, "F", 5, {false, false, false, false}},
    DecideCase{"same_id_other_kind_closed", Record::WithAccounts, "F", 3, {false, false, false, false}},
    DecideCase{"empty_kind_closed", Record::WithAccounts, "", 3, {false, false, false, false}},
    DecideCase{"kind_text_first_letter", Record::WithAccounts, "PB", 4, {false, false, true, true}},
    DecideCase{"email_draft_as_its_account", Record::WithAccounts, "B", 4, {false, false, true, true}},
    DecideCase{"sms_draft_as_its_line", Record::WithAccounts, "U", 7, {true, false, false, false}}),
    caseName);

// --- Reading a folder record ----------------------------------------------------------------------

class ReadRecord : public FolderOffice {};

TEST_F(ReadRecord, ReadsTheRowAndItsAccountsInOrder)
{
    TArPermessiCartelleEle rec;
    ASSERT_TRUE(LeggiPermessiCartella(conn.get(), "1", 13, WithDescriptions::No, rec));
    EXPECT_EQ(rec.ID, 102);
    EXPECT_EQ(rightsOf(rec), (Rights{true, true, true, false}));
    ASSERT_EQ(rec.Accounts.size(), 2U);
    EXPECT_EQ(rec.Accounts[0].TipoAccount, 'P');
    EXPECT_EQ(rec.Accounts[0].IDAccount, 1);
    EXPECT_TRUE(rec.Accounts[0].EreditaPermessi);
    // Reading does not resolve inheritance: the row is marked as inheriting but keeps its own
    // stored delete right, not the folder's read, create and modify. CalcolaPermessiAccount
    // applies the folder's rights later.
    EXPECT_EQ(rightsOf(rec.Accounts[0]), (Rights{false, false, false, true}));
    EXPECT_EQ(rec.Accounts[0].Descrizione, "");
    EXPECT_EQ(rec.Accounts[1].IDAccount, 2);
    EXPECT_FALSE(rec.Accounts[1].EreditaPermessi);
    EXPECT_EQ(rightsOf(rec.Accounts[1]), (Rights{true, false, false, false}));
}

TEST_F(ReadRecord, DescribesTheAccountsWhenAsked)
{
    TArPermessiCartelleEle rec;
    // The blanks around the user ID are accepted; only text that is not a number is refused.
    ASSERT_TRUE(LeggiPermessiCartella(conn.get(), " 1 ", 13, WithDescriptions::Yes, rec));
    ASSERT_EQ(rec.Accounts.size(), 2U);
    EXPECT_EQ(rec.Accounts[0].Descrizione, "rossi@studio.it (Studio\\Rossi)");
    EXPECT_EQ(rec.Accounts[1].Descrizione, "altro@studio.it (Studio\\Rossi)");
}

TEST_F(ReadRecord, OnlyAnUpperCaseSGrants)
{
    TArPermessiCartelleEle rec;
    ASSERT_TRUE(LeggiPermessiCartella(conn.get(), "1", 17, WithDescriptions::No, rec));
    EXPECT_EQ(rightsOf(rec), (Rights{false, false, true, false}));
}

TEST_F(ReadRecord, WithoutARowTheRecordIsEmptied)
{
    TArPermessiCartelleEle rec;
    // The record goes in dirty, so that a caller reusing one variable cannot carry the rights of
    // one folder over to another.
    rec.ID = 5;
    rec.Lettura = true;
    rec.Accounts.push_back({});
    EXPECT_FALSE(LeggiPermessiCartella(conn.get(), "2", 13, WithDescriptions::No, rec));
    EXPECT_EQ(rec.ID, 0);
    EXPECT_EQ(rightsOf(rec), (Rights{false, false, false, false}));
    EXPECT_TRUE(rec.Accounts.empty());
}

TEST_F(ReadRecord, RefusesAUserIdThatIsNotANumber)
{
    TArPermessiCartelleEle rec;
    // Bad text throws, since a false result already means that the user has no row for the folder.
    EXPECT_THROW((void)LeggiPermessiCartella(conn.get(), "1 OR 1=1", 13, WithDescriptions::No, rec), EOrvanto);
    EXPECT_THROW((void)LeggiPermessiCartella(conn.get(), "", 13, WithDescriptions::No, rec), EOrvanto);
}

// --- Account lists -------------------------------------------------------------------------------

struct ListCase {
    const char* name;
    // 0 lists the accounts of all folders, and also those without a folder; any other value limits
    // the list to that folder.
    int folder;
    const char* user;
    char kind;
    TAccountListOptions options;
    std::vector<int> expected;
};
class AccountList : public FolderOffice, public ::testing::WithParamInterface<ListCase> {};

// Keeps the order of the list, so one comparison checks both which accounts are listed and how
// they are sorted.
std::vector<int> idsOf(const TArAccount& accounts)
{
    std::vector<int> ids;
    for (const auto& a : accounts)
        ids.push_back(a.ID);
    return ids;
}

TEST_P(AccountList, ListsTheAccountsOfOneKind)
{
    const ListCase& c = GetParam();
    const TArAccount accounts = LeggiAccountTipo(conn.get(), c.folder, c.user, c.kind, c.options);
    EXPECT_EQ(idsOf(accounts), c.expected);
    // IDs repeat across kinds (e-mail, fax and SMS each have an account 1), so the IDs alone would
    // not reveal an account of the wrong kind.
    for (const auto& a : accounts)
        EXPECT_EQ(a.TipoAccount, c.kind);
}

constexpr TAccountListOptions plain{};
// Compared with plain this adds e-mail 3, the disabled account, which comes last in the default
// order.
constexpr TAccountListOptions all{.IncludeDisabled = true};
constexpr TAccountListOptions byFolder{.IncludeDisabled = true, .OrderByFolder = true};
// Disabled accounts stay in, so whatever is missing compared with byFolder was removed by the
// outbox check alone.
constexpr TAccountListOptions withOutbox{.IncludeDisabled = true, .OrderByFolder = true, .OnlyWithOutboxCreate = true};

// The outbox check only bites for users with permission rows of their own: user 0 is the
// administrator and user 2 has none, so both keep all seven accounts. User 1 loses 7, 2 and 6 from
// the list 7, 1, 2, 5, 4, 3, 6, and the rest keep their order.
INSTANTIATE_TEST_SUITE_P(Permissions, AccountList, ::testing::Values(
    // The default account first, then by address (the redirected account's own column is empty).
    ListCase{"email_enabled_only", 0, "0", 'P', plain, {1, 5, 2, 4, 7, 6}},
    ListCase{"email_disabled_too", 0, "0", 'P', all, {1, 5, 2, 4, 7, 6, 3}},
    ListCase{"email_by_folder", 0, "0", 'P', byFolder, {7, 1, 2, 5, 4, 3, 6}},
    ListCase{"email_one_folder", 20, "0", 'P', plain, {5, 4}},
    ListCase{"exclude_send_only_drops_internal_keeps_redirected", 20, "0", 'P',
             {.IncludeDisabled = true, .ExcludeSendOnly = true}, {5, 3}},
    ListCase{"fax_default_first", 0, "0", 'F', plain, {2, 1}},
    ListCase{"sms", 0, "0", 'S', plain, {1}},
    ListCase{"other_kind_none", 0, "0", 'X', all, {}},
    ListCase{"outbox_create_administrator_keeps_all", 0, "0", 'P', withOutbox, {7, 1, 2, 5, 4, 3, 6}},
    ListCase{"outbox_create_unrestricted_user_keeps_all", 0, "2", 'P', withOutbox, {7, 1, 2, 5, 4, 3, 6}},
    // Outbox 13 lists e-mail 1 (inherits create) and 2 (no create); outbox 22 has no account rows
    // and grants create; account 7 has no folder, folder 40 no outbox.
    ListCase{"outbox_create_restricted_user", 0, "1", 'P', withOutbox, {1, 5, 4, 3}},
    // Outbox 13 refuses create; outbox 22 lists only fax 2.
    ListCase{"outbox_create_restricted_other_kind_unlisted", 0, "3", 'P', withOutbox, {}},
    ListCase{"outbox_create_restricted_listed_line", 0, "3", 'F', withOutbox, {2}}),
    caseName);

TEST_F(FolderOffice, AccountEntriesCarryNameAndAddresses)
{
    const TArAccount accounts = LeggiAccountTipo(conn.get(), 0, "0", 'P', {.OrderByFolder = true});
    // Returns a copy. A missing ID is recorded as a failure and yields an empty entry, so the
    // checks that follow can still run.
    const auto find = [&](int id) {
        for (const auto& a : accounts)
            if (a.ID == id)
                return a;
        ADD_FAILURE() << "account " << id << " missing";
        return TArAccountEle{};
    };
    const TArAccountEle external = find(1);
    EXPECT_EQ(external.IDCartella, 11);
    EXPECT_EQ(external.Nome, "");
    EXPECT_EQ(external.Indirizzo, "rossi@studio.it");
    EXPECT_EQ(external.IndirizzoCartella, "rossi@studio.it (Studio\\Rossi)");
    const TArAccountEle redirected = find(5);
    // Account 5 shows the same address as account 1; the name and the folder in brackets are what
    // tell them apart.
    EXPECT_EQ(redirected.Nome, "Per Rossi");
    EXPECT_EQ(redirected.Indirizzo, "rossi@studio.it");
    EXPECT_EQ(redirected.IndirizzoCartella, "rossi@studio.it (Bianchi)");
    // An account without a folder shows the bare address, with no empty brackets.
    EXPECT_EQ(find(7).IndirizzoCartella, "libero@studio.it");

    const TArAccount lines = LeggiAccountTipo(conn.get(), 0, "0", 'F', {});
    // Must stop the test here on a wrong size, because the next lines index into the list.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].Nome, "Bianchi");
    EXPECT_EQ(lines[0].IndirizzoCartella, "0698765 (Bianchi)");
}

TEST_F(FolderOffice, EveryKindListsEMailThenFaxThenSms)
{
    // An empty kind text asks for all kinds. Unlike LeggiAccountTipo, LeggiAccount lists the
    // disabled e-mail 3 with default options too: seven e-mail accounts, then fax 2 and 1, then
    // SMS 1.
    const TArAccount accounts = LeggiAccount(conn.get(), "0", "", {});
    std::string kinds;
    for (const auto& a : accounts)
        kinds += a.TipoAccount;
    EXPECT_EQ(kinds, "PPPPPPPFFS");
    EXPECT_EQ(idsOf(accounts), (std::vector<int>{1, 5, 2, 4, 7, 6, 3, 2, 1, 1}));
}

TEST_F(FolderOffice, OneKindByItsFirstLetter)
{
    // The whole word works as a kind because only its F is looked at.
    EXPECT_EQ(idsOf(LeggiAccount(conn.get(), "0", "Fax", {})), (std::vector<int>{2, 1}));
    EXPECT_EQ(idsOf(LeggiAccount(conn.get(), "1", "P", {.OnlyWithOutboxCreate = true})),
              (std::vector<int>{1, 5, 4, 3}));
}

// --- The current user ------------------------------------------------------------------------------

class CurrentUser : public FolderOffice {
protected:
    // SetCurrentUser leaves its result in globals, which would otherwise make later tests run as
    // the last user logged in.
    void TearDown() override
    {
        CurrUserID.clear();
        CurrUserName.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }
};

struct UserCase {
    const char* name;
    int id;
    bool admin;
    // The expected CurrUserHasPermRows: true for an ordinary user with at least one permission
    // row.
    bool restricted;
};
class CurrentUserCases : public CurrentUser, public ::testing::WithParamInterface<UserCase> {};

TEST_P(CurrentUserCases, LoginSetsTheRecord)
{
    const UserCase& c = GetParam();
    SetCurrentUser(conn.get(), c.id, "Nome");
    // The ID is kept as decimal text, and CurrUserIDValue turns it back into a number.
    EXPECT_EQ(CurrUserID, std::to_string(c.id));
    EXPECT_EQ(CurrUserName, "Nome");
    EXPECT_EQ(CurrUserIsAdmin, c.admin);
    EXPECT_EQ(CurrUserHasPermRows, c.restricted);
    EXPECT_EQ(CurrUserIDValue(), c.id);
}

INSTANTIATE_TEST_SUITE_P(Permissions, CurrentUserCases, ::testing::Values(
    UserCase{"administrator", 0, true, false},
    UserCase{"user_with_rows", 1, false, true},
    UserCase{"user_without_rows", 2, false, false}),
    caseName);

TEST_F(CurrentUser, TheAdministratorIsNeverRestricted)
{
    // For an ordinary user a row like this would set the restricted flag.
    s_db->exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella) VALUES (900, 0, 10)");
    SetCurrentUser(conn.get(), 0, "Amministratore");
    // The flag was already decided at login, so the row can go before the check and does not stay
    // behind in the shared database.
    s_db->exec("DELETE FROM PermessiCartelle WHERE ID = 900");
    EXPECT_FALSE(CurrUserHasPermRows);
}

TEST(UserIDText, OnlyDecimalIntegers)
{
    EXPECT_EQ(UserIDFromText(" 12 "), 12);
    EXPECT_EQ(UserIDFromText("0"), 0);
    // A number followed by other characters is refused as a whole, not read as 12.
    EXPECT_THROW((void)UserIDFromText("12a"), EOrvanto);
    // Eleven digits exceed the 2147483647 a 32-bit int can hold; the result must be an error, not
    // a wrapped ID of some other user.
    EXPECT_THROW((void)UserIDFromText("99999999999"), EOrvanto);
}

} // namespace
