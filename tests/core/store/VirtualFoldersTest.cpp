/*
 * Checks the rights on messages in virtual folders, the search for such folders by name and the
 * assigning of messages to them. Folders, messages and rights are inserted once and shared by the
 * tests of a suite, and only MsgVirtualFolders is emptied before each test, so a test must not
 * change the other tables. The rights depend on the current user, who is held in global variables:
 * loginAs() sets them and TearDown() clears them. Two tables feed the rights, one row per user and
 * folder in PermessiCartelle and, below it, rows per account in PermessiAccount.
 */
#include "CaseName.h"
#include "VirtualFolders.h"

#include "CurrentUser.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orv::test::TestDatabase;
namespace vf = orv::vfolders;

using orv::test::caseName;

// Virtual folders with names that look like LIKE patterns, messages of several accounts and the
// rights of user 1 (restricted) on folder 60, which lists e-mail account 3 only.
//   60 Clienti (rights: read+create, e-mail 3 with delete only)   61 Clienti 2020 (no row for user 1)
//   62 "50% sconto"   63 "50 anni"   64 "a_b"   65 "axb"   66 "C\d"   67 Zeta ('9', sorts before 'V')
//   messages 1 e-mail of account 3, 2 fax of account 5, 3 without account, 4 and 5 e-mail of 3,
//   6 e-mail draft of account 3
//   (by name they sort in the database's collation: "axb" before "a_b", "Clienti" before "C\d")
class VirtualFolders : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so VirtualRights and Search get a database
    // of their own.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TestDatabase>();
        // The backslash is escaped twice, for C++ and for SQL: four in the source are two in the
        // statement and one in the stored name. Folder 70 is an ordinary folder whose name also
        // begins with "Clienti", there to show that the search leaves it out. The account row
        // hangs on permission row 1, which is user 1 on folder 60.
        s_db->exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
                   " (60, 'Clienti', 0, 'V', 'V'), (61, 'Clienti 2020', 0, 'V', 'V'),"
                   " (62, '50% sconto', 0, 'V', 'V'), (63, '50 anni', 0, 'V', 'V'), (64, 'a_b', 0, 'V', 'V'),"
                   " (65, 'axb', 0, 'V', 'V'), (66, 'C\\\\d', 0, 'V', 'V'), (67, 'Zeta', 0, 'V', '9'),"
                   " (70, 'Clienti veri', 0, ' ', '9');"
                   "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount) VALUES"
                   " (1, 70, 'P', 3), (2, 70, 'F', 5), (3, 70, 'P', 0), (4, 70, 'P', 3), (5, 70, 'P', 3),"
                   " (6, 70, 'B', 3);"
                   "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
                   " VALUES (1, 1, 60, 'S', 'S', ' ', ' '), (2, 1, 62, 'S', 'S', 'S', 'S');"
                   "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
                   " Creazione, Modifica, Eliminazione) VALUES (1, 'P', 3, ' ', 'S', ' ', ' ', 'S');");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        conn = orv::test::connectClient(*s_db);
        s_db->exec("DELETE FROM MsgVirtualFolders");
    }
    void TearDown() override
    {
        // These globals outlive the test, and a user left behind would restrict the next one.
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    void loginAs(int user) { SetCurrentUser(conn.get(), user, "Utente"); }

    // A pointer, so that the database can be closed at the end of the suite and not only when the
    // program ends.
    static inline std::unique_ptr<TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;
};

struct RightsCase {
    const char* name;
    int folder;
    int msg;
    // When false, the message does not exist, and the three rights below are not compared.
    bool found;
    bool read, create, remove;
};
class VirtualRights : public VirtualFolders, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(VirtualRights, FollowTheFolderRecordAndTheMessageAccount)
{
    const RightsCase& c = GetParam();
    loginAs(1);
    // All rights start as granted, so a refusal passes only if the function really takes them
    // away.
    TArPermessiAccountEle rights{'P', 0, "", true, true, true, true, true};
    AnsiString error;
    EXPECT_EQ(VirtualFolderRights(conn.get(), c.folder, c.msg, rights, error), c.found);
    EXPECT_EQ(error, c.found ? "" : "Messaggio non valido");
    if (c.found) {
        EXPECT_EQ(rights.Lettura, c.read);
        EXPECT_EQ(rights.Creazione, c.create);
        EXPECT_EQ(rights.Eliminazione, c.remove);
    }
}

// An account row replaces the folder's rights and does not add to them: message 1 may be deleted
// but not created, though the folder row says the opposite. Message 2 belongs to an account
// without a row, so nothing is allowed, while message 3 has no account and takes read and create
// from the folder. Draft 6 is of another kind but uses the same row as the e-mails of account 3.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualRights, ::testing::Values(
    RightsCase{"listed_account_own_row", 60, 1, true, true, false, true},
    RightsCase{"draft_counts_as_its_account", 60, 6, true, true, false, true},
    RightsCase{"unlisted_account_refused", 60, 2, true, false, false, false},
    RightsCase{"no_account_takes_folder_rights", 60, 3, true, true, true, false},
    RightsCase{"no_row_for_the_folder", 61, 1, true, false, false, false},
    RightsCase{"message_gone", 60, 99, false, false, false, false}),
    caseName);

struct SearchCase {
    const char* name;
    const char* typed;
    // Compared with its order, so a case checks the sorting too.
    std::vector<int> ids;
};
class Search : public VirtualFolders, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, NarrowsByNamePrefixLiterally)
{
    const SearchCase& c = GetParam();
    EXPECT_EQ(vf::readVirtualFolders(conn.get(), c.typed), TVLArrayInteger(c.ids.begin(), c.ids.end()));
}

// Folder 67 comes first because its order '9' sorts before 'V'. The special characters show that
// the typed text is taken literally: as a pattern, "50%" would also find "50 anni" and "a_" would
// also find "axb". The case with the quote must give an empty list and no SQL error.
INSTANTIATE_TEST_SUITE_P(Texts, Search, ::testing::Values(
    SearchCase{"empty_lists_all_by_order_then_name", "", {67, 63, 62, 65, 64, 60, 61, 66}},
    SearchCase{"blanks_list_all", "   ", {67, 63, 62, 65, 64, 60, 61, 66}},
    SearchCase{"prefix", "Cli", {60, 61}},
    SearchCase{"prefix_any_case_trimmed", " clienti 2", {61}},
    SearchCase{"percent_only_itself", "50%", {62}},
    SearchCase{"underscore_only_itself", "a_", {64}},
    SearchCase{"backslash_only_itself", "C\\", {66}},
    SearchCase{"quote", "l'", {}},
    SearchCase{"ordinary_folders_never", "Clienti v", {}}),
    caseName);

// The folders are assigned as 60, 67, 63 and read as 67, 63, 60: first by their order value, then
// by name. Message 2 shows that removing a folder from one message leaves the others alone.
TEST_F(VirtualFolders, AssignedFoldersReadInFolderOrder)
{
    vf::assign(conn.get(), 1, 60);
    vf::assign(conn.get(), 1, 67);
    vf::assign(conn.get(), 1, 63);
    vf::assign(conn.get(), 2, 62);
    EXPECT_EQ(vf::readMessageFolders(conn.get(), 1), (TVLArrayInteger{67, 63, 60}));
    EXPECT_TRUE(vf::isAssigned(conn.get(), 1, 63));
    vf::unassign(conn.get(), 1, 63);
    EXPECT_FALSE(vf::isAssigned(conn.get(), 1, 63));
    EXPECT_EQ(vf::readMessageFolders(conn.get(), 1), (TVLArrayInteger{67, 60}));
    EXPECT_EQ(vf::readMessageFolders(conn.get(), 2), (TVLArrayInteger{62}));
}

// Messages that already have the folder are neither inserted again nor counted as skipped: five
// given, two present, three inserted, none skipped.
TEST_F(VirtualFolders, FiveMessagesOfWhichTwoHaveTheFolderGetThreeRows)
{
    loginAs(0);
    vf::assign(conn.get(), 2, 62);
    vf::assign(conn.get(), 4, 62);
    const vf::TAssignResult r = vf::assignToMessages(conn.get(), {1, 2, 3, 4, 5}, 62);
    EXPECT_EQ(r.Inserted, 3);
    EXPECT_EQ(r.Skipped, 0);
    EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(IDMsg ORDER BY IDMsg) FROM MsgVirtualFolders WHERE IDCartella = 62"),
              "1,2,3,4,5");
    // Counts without naming the folder, so a row written for some other folder would show as well.
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM MsgVirtualFolders"), "5");
}

TEST_F(VirtualFolders, RestrictedUserSkipsMessagesHeMayNotCreate)
{
    loginAs(1);
    // Folder 60 lets user 1 create only for messages without account; message 99 is gone.
    const vf::TAssignResult r = vf::assignToMessages(conn.get(), {1, 2, 3, 99}, 60);
    EXPECT_EQ(r.Inserted, 1);
    // Message 1 has no create right through its account, message 2 belongs to an unlisted account
    // and 99 does not exist. All three count as skipped, and none of them stops message 3 from
    // being assigned.
    EXPECT_EQ(r.Skipped, 3);
    EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(IDMsg) FROM MsgVirtualFolders"), "3");
}

} // namespace
