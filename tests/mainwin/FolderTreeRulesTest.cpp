/*
 * Checks the rules behind the folder tree: which commands a node offers, where messages may be
 * dropped and how folders are deleted. The first two are decided from plain input values, while
 * folder kinds and deletions are read from a test database filled with a sample office. A deletion
 * runs in steps: the direct sub-folders are listed, the questions are asked for the folder and
 * that list, and the same list goes to DeleteFolderAndSubFolders, which compares it with what is
 * stored by then and refuses if the two differ.
 */
#include "FolderTreeRules.h"

#include "FolderOffice.h"
#include "Folders.h"
#include "MySqlLayer.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv::mainwin;

namespace {

// --- Command states of a node ------------------------------------------------------------------

// Each position: '1' enabled (or shown), '0' disabled (or hidden), '-' left as it was.
constexpr const char* stateItems[] = {"mnvcFileImportEMail", "mnvcFileImportFax",  "popmnTreeNuovaSottocartella",
                                      "popmnTreeVaria",      "popmnTreeElimina",   "popmnTreeProperties",
                                      "popmnTreeScanVirus",  "popmnTreeSvuotaCestino"};

// Turns the returned states into one character per entry of stateItems, so that a whole menu can
// be compared as a short string. Items outside stateItems are ignored.
std::string statesOf(const std::vector<TItemState>& states)
{
    std::string out;
    for (const char* item : stateItems) {
        char c = '-';
        for (const TItemState& s : states)
            if (std::string_view(s.Item) == item) {
                // Visible wins when both values are set: an item that is enabled but hidden reads
                // '0'. A state with neither value leaves the character as it was.
                const std::optional<bool> v = s.Visible ? s.Visible : s.Enabled;
                c = v ? (*v ? '1' : '0') : c;
            }
        out += c;
    }
    return out;
}

// Unrestricted means that folder permissions are not in force at all; NoRow means that they are,
// but the user has no record for the folder.
enum class Rights { Unrestricted, Full, FullWithAccountRows, ReadOnly, NoRow };

struct NodeCase {
    const char* name;
    char kind;
    bool topLevel;
    bool admin;
    Rights rights;
    // 0 stands for no default account.
    std::int32_t defaultAccount;
    const char* expected;   // in stateItems order
};

class FolderNodeStates : public ::testing::TestWithParam<NodeCase> {};

TEST_P(FolderNodeStates, FollowKindRightsAndLevel)
{
    const NodeCase& c = GetParam();
    TArPermessiCartelleEle record;
    record.ID = 1;
    record.Lettura = true;
    // ReadOnly leaves creation, change and deletion off; reading is on in every record.
    const bool full = c.rights == Rights::Full || c.rights == Rights::FullWithAccountRows;
    record.Creazione = record.Modifica = record.Eliminazione = full;
    if (c.rights == Rights::FullWithAccountRows) {
        // Account 1 may create (so import e-mail), account 2 only read.
        record.Accounts.push_back({'P', 1, {}, false, true, true, false, false});
        record.Accounts.push_back({'P', 2, {}, false, true, false, false, false});
    }
    TFolderNodeInput in;
    in.HasNode = true;
    in.Kind = c.kind;
    in.TopLevel = c.topLevel;
    in.IsAdmin = c.admin;
    in.PermsInForce = c.rights != Rights::Unrestricted;
    // The pointer is null both for Unrestricted and for NoRow, so PermsInForce has to tell them
    // apart: a plain sub-folder then allows nearly everything in the first case and only
    // properties and virus scan in the second. The record is a local of this test and outlives the
    // call that reads it.
    in.NodePerms = in.PermsInForce && c.rights != Rights::NoRow ? &record : nullptr;
    in.DefaultAccount = c.defaultAccount;
    in.FolderRecord = in.PermsInForce && c.rights != Rights::NoRow ? &record : nullptr;
    EXPECT_EQ(statesOf(FolderNodeCommandStates(in)), c.expected);
}

// To read a row, take "11000110" for the administrator's inbox: both imports on, new sub-folder,
// popmnTreeVaria and delete off, properties and virus scan on, emptying the trash off. Compare
// neighbours to see a rule: for a restricted user with full rights, "10110110" against "10111110"
// differs only in the fifth place, because a top-level folder cannot be deleted. Where the record
// has account rows, the default account's row decides on importing e-mail; without such rows the
// folder's own rights do.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FolderNodeStates,
    ::testing::Values(
        // Administrator, no folder permissions.
        NodeCase{"admin_user_folder_top", ' ', true, true, Rights::Unrestricted, 0, "11111110"},
        NodeCase{"admin_account", 'C', true, true, Rights::Unrestricted, 0, "00111110"},
        NodeCase{"admin_inbox", 'I', false, true, Rights::Unrestricted, 0, "11000110"},
        NodeCase{"admin_outbox", 'O', false, true, Rights::Unrestricted, 0, "11000110"},
        NodeCase{"admin_sent", 'S', false, true, Rights::Unrestricted, 0, "11000110"},
        NodeCase{"admin_trash_may_be_emptied", 'T', false, true, Rights::Unrestricted, 0, "11000111"},
        NodeCase{"admin_virtual", 'V', true, true, Rights::Unrestricted, 0, "00011000"},
        NodeCase{"admin_case_node", 'P', true, true, Rights::Unrestricted, 0, "--000000"},
        NodeCase{"unknown_kind_as_user_folder", 'X', false, true, Rights::Unrestricted, 0, "11111110"},
        // A restricted user: rights from the record, imports of e-mail by the default account.
        NodeCase{"user_top_folder_not_deletable", ' ', true, false, Rights::Full, 0, "10110110"},
        NodeCase{"user_sub_folder_full", ' ', false, false, Rights::Full, 0, "10111110"},
        NodeCase{"user_sub_folder_read_only", ' ', false, false, Rights::ReadOnly, 0, "00000110"},
        NodeCase{"user_without_row", ' ', false, false, Rights::NoRow, 0, "00000110"},
        NodeCase{"user_account_full_not_top", 'C', false, false, Rights::Full, 0, "00111110"},
        NodeCase{"user_account_top", 'C', true, false, Rights::Full, 0, "00110110"},
        NodeCase{"user_inbox_default_account_may_create", 'I', false, false, Rights::FullWithAccountRows, 1,
                 "10000110"},
        NodeCase{"user_inbox_default_account_reads_only", 'I', false, false, Rights::FullWithAccountRows, 2,
                 "00000110"},
        NodeCase{"user_inbox_no_default_account", 'I', false, false, Rights::FullWithAccountRows, 0, "00000110"},
        NodeCase{"user_trash_without_account_rows", 'T', false, false, Rights::Full, 0, "10000111"},
        NodeCase{"user_trash_with_account_rows", 'T', false, false, Rights::FullWithAccountRows, 1, "10000110"},
        NodeCase{"user_trash_read_only", 'T', false, false, Rights::ReadOnly, 0, "00000110"},
        NodeCase{"user_virtual_read_only", 'V', false, false, Rights::ReadOnly, 0, "00000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderNodeStates, WithoutANodeEveryFolderCommandIsOff)
{
    // The dash is the virus scan: with no node selected its state is not touched, while the other
    // seven items are switched off.
    EXPECT_EQ(statesOf(FolderNodeCommandStates(TFolderNodeInput{})), "000000-0");
}

// Each window the tree menu opens is needed by its item alone: the account list by the properties of
// an account folder, the routing rules by those of any other folder.
struct ProviderCase {
    const char* name;
    char kind;
    // Whether each window the menu can open is available, in the order account list, routing
    // rules, search, scan.
    bool accounts, rules, search, scan;
    const char* expected;   // "&Proprietà", "&Cerca messaggi", "&Scansione e-mail con anti-virus"
};

class FolderMenuProviders : public ::testing::TestWithParam<ProviderCase> {};

TEST_P(FolderMenuProviders, AMissingWindowLeavesOnlyItsItemOff)
{
    const ProviderCase& c = GetParam();
    TFolderNodeInput in;
    in.HasNode = true;
    in.Kind = c.kind;
    in.AccountsWindow = c.accounts;
    in.FolderRulesWindow = c.rules;
    in.SearchWindow = c.search;
    in.ScanWindow = c.scan;
    std::string got;
    // The order of these names fixes the order of the digits in expected. An item that gets no
    // Enabled value would show as '-' and fail the comparison.
    for (const char* name : {"popmnTreeProperties", "popmnTreeCercaMsg", "popmnTreeScanVirus"}) {
        char state = '-';
        for (const TItemState& s : FolderNodeCommandStates(in))
            if (std::string_view(s.Item) == name && s.Enabled)
                state = *s.Enabled ? '1' : '0';
        got += state;
    }
    EXPECT_EQ(got, c.expected);
}

// An account folder needs the account list and not the rules window, so losing the latter still
// gives "111"; for a plain folder it is the other way round. A virtual folder gives "010" with
// every window present, because its kind alone rules out properties and scan.
INSTANTIATE_TEST_SUITE_P(
    Windows, FolderMenuProviders,
    ::testing::Values(ProviderCase{"all_there", ' ', true, true, true, true, "111"},
                      ProviderCase{"account_folder_without_account_list", 'C', false, true, true, true, "011"},
                      ProviderCase{"account_folder_without_rules_window", 'C', true, false, true, true, "111"},
                      ProviderCase{"folder_without_rules_window", ' ', true, false, true, true, "011"},
                      ProviderCase{"inbox_without_account_list", 'I', false, true, true, true, "111"},
                      ProviderCase{"without_search", 'T', true, true, false, true, "101"},
                      ProviderCase{"without_scan", 'O', true, true, true, false, "110"},
                      ProviderCase{"virtual_folder_with_everything", 'V', true, true, true, true, "010"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Drops -----------------------------------------------------------------------------------------

struct DropCase {
    const char* name;
    std::int32_t source;
    std::int32_t drop;
    char kind;
    bool accepted;
};

class Drops : public ::testing::TestWithParam<DropCase> {};

TEST_P(Drops, LandOnlyOnAnotherFolderThatHoldsMessages)
{
    const DropCase& c = GetParam();
    EXPECT_EQ(DropAccepted(c.source, c.drop, c.kind), c.accepted);
}

// The inbox is accepted as folder 7 but refused as folder 2, which is the source itself. The last
// case has a kind that would be accepted, so it is the ID 0 that refuses it.
INSTANTIATE_TEST_SUITE_P(
    Targets, Drops,
    ::testing::Values(DropCase{"plain_folder", 2, 22, ' ', true}, DropCase{"inbox", 2, 7, 'I', true},
                      DropCase{"trash", 2, 5, 'T', true}, DropCase{"the_source_itself", 2, 2, 'I', false},
                      DropCase{"account_folder", 2, 1, 'C', false}, DropCase{"virtual_folder", 2, 24, 'V', false},
                      DropCase{"case_node", 2, 0, 'P', false}, DropCase{"no_folder", 2, 0, ' ', false}),
    [](const auto& info) { return std::string(info.param.name); });

class DropFolderKinds : public orv::test::FolderOffice {};

TEST_F(DropFolderKinds, AreReadAsStoredAndAFolderGoneHasNone)
{
    EXPECT_EQ(StoredFolderKind(conn.get(), 11), std::optional<char>('C'));
    EXPECT_EQ(StoredFolderKind(conn.get(), 13), std::optional<char>('O'));
    EXPECT_EQ(StoredFolderKind(conn.get(), 30), std::optional<char>('V'));
    // The kind of a plain folder is a blank. It must come back as a value, since nullopt is kept
    // for a folder that does not exist.
    EXPECT_EQ(StoredFolderKind(conn.get(), 17), std::optional<char>(' '));
    EXPECT_EQ(StoredFolderKind(conn.get(), 999), std::nullopt);
    EXPECT_EQ(StoredFolderKind(conn.get(), 0), std::nullopt);
}

// --- Deleting folders on the office --------------------------------------------------------------

// Each test changes rows: it gets an office of its own.
class FolderDeletion : public ::testing::Test {
protected:
    // The office is filled before the client connects, so each test starts with complete data.
    void SetUp() override
    {
        db = std::make_unique<orv::test::TestDatabase>();
        orv::test::fillFolderOffice(*db);
        conn = orv::test::connectClient(*db);
    }
    // Gives the number of rows the query returns, so callers select IDs; a COUNT(*) would itself
    // be one row.
    std::int64_t count(const std::string& sql) { return CountRows(conn.get(), sql); }

    // Declared before conn and therefore destroyed after it: the connection is closed while the
    // database still exists.
    std::unique_ptr<orv::test::TestDatabase> db;
    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(FolderDeletion, AFolderNobodyPointsAtAsksNothing)
{
    EXPECT_TRUE(FolderDeleteQuestions(conn.get(), 18, DirectSubFolders(conn.get(), 18)).empty());
}

TEST_F(FolderDeletion, UsersRulesAndRepliesAskInTurnFromTheirFirstRows)
{
    // The user, the second rule and the automatic reply all point at 18, a sub-folder of 17. They
    // raise questions about 17 only because the list of sub-folders is passed along.
    db->exec("INSERT INTO Utenti (ID, Nome, IDCartellaRecvd) VALUES (90, 'Carla', 18);"
             "INSERT INTO Instradamenti (TipoAccount, IDAccount, IDCartellaOrig, IDCartella)"
             " VALUES (' ', 0, 16, 17), ('P', 999, 0, 18);"
             "INSERT INTO AutoResponses (TipoAccount, IDAccount, IDCartellaSent) VALUES ('P', 2, 18);");
    const AnsiString user = "Carla";
    const std::vector<AnsiString> questions = FolderDeleteQuestions(conn.get(), 17, DirectSubFolders(conn.get(), 17));
    // The checks below index the list, so a wrong count has to stop the test here.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0], "Questa cartella o una delle sue sottocartelle è impostata come la cartella di "
                            "instradamento manuale per l'utente \"" + user + "\".\r\nEliminare comunque questa cartella?");
    // The folder's own rule first: its first row names a folder.
    EXPECT_NE(questions[1].find("nella cartella \"Studio\\Rossi\\In entrata\\Pratiche\"."), AnsiString::npos)
        << questions[1];
    EXPECT_NE(questions[1].find("\r\nSe si prosegue nella eliminazione tale regola di instradamento sarà anch'essa "
                                "eliminata.\r\nEliminare comunque questa cartella?"),
              AnsiString::npos);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text and leaves the account's name open.
    EXPECT_EQ(questions[2].rfind("E' presente una regola di risposta/inoltro automatico che punta a questa cartella o "
                                 "ad una delle sue sottocartelle nell'account \"",
                                 0),
              0u)
        << questions[2];
}

TEST_F(FolderDeletion, ARuleOfAVanishedAccountNamesNoPlaceAndAsksNothing)
{
    // Both rules lead into folder 18, but account 999 and folder 999 do not exist. There is no
    // place to name in the question, so none is asked.
    db->exec("INSERT INTO Instradamenti (TipoAccount, IDAccount, IDCartellaOrig, IDCartella)"
             " VALUES ('P', 999, 0, 18), (' ', 0, 999, 18)");
    EXPECT_TRUE(FolderDeleteQuestions(conn.get(), 18, {}).empty());
}

TEST_F(FolderDeletion, AnAccountFolderGoesWithItsEmptyStandardSubFolders)
{
    // Leaves folder 11 with its four standard sub-folders and without addresses of its own.
    db->exec("DELETE FROM Cartelle WHERE ID IN (16, 17, 18);"
             "DELETE FROM IndirizziEMail WHERE IDCartella = 11; DELETE FROM IndirizziFax WHERE IDCartella = 11");
    AnsiString reason;
    // The reason is filled in by the call and printed if the deletion is refused, which shows what
    // still holds the folder.
    ASSERT_TRUE(CanDeleteFolder(conn.get(), 11, reason)) << reason;
    const auto subs = DirectSubFolders(conn.get(), 11);
    EXPECT_EQ(subs.size(), 4u);
    EXPECT_EQ(DeleteFolderAndSubFolders(conn.get(), 11, subs), TFolderDeletion::Deleted);
    EXPECT_EQ(count("SELECT ID FROM Cartelle WHERE ID BETWEEN 11 AND 15"), 0);
}

// What another workstation does between the questions and the deletion of Archivio (17) with its
// sub-folder Vecchi (18), through a connection of its own.
struct ChangeMeanwhile {
    const char* name;
    // SQL run after the list of sub-folders was read; an empty string means that nothing happens
    // in between.
    const char* otherWorkstation;
    TFolderDeletion expected;
    std::int64_t foldersLeft;   // of Archivio and Vecchi
};

// FolderDeletion is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FolderChangedMeanwhile : public FolderDeletion, public ::testing::WithParamInterface<ChangeMeanwhile> {};

TEST_P(FolderChangedMeanwhile, DeletesOnlyWhatTheUserAgreedTo)
{
    const ChangeMeanwhile& c = GetParam();
    // This is the state the user agreed to. It is read before the other workstation acts and
    // passed on unchanged, so that the deletion can notice the difference.
    const auto subs = DirectSubFolders(conn.get(), 17);
    ASSERT_EQ(subs, std::vector<std::int32_t>{18});
    if (*c.otherWorkstation)
        db->exec(c.otherWorkstation);
    EXPECT_EQ(DeleteFolderAndSubFolders(conn.get(), 17, subs), c.expected);
    EXPECT_EQ(count("SELECT ID FROM Cartelle WHERE ID IN (17, 18)"), c.foldersLeft);
}

// Changed must leave alone whatever is still there. With a sub-folder added, the stored list is 18
// and 19 against the agreed 18, and both original folders stay. A new folder below 18 is noticed
// too, although it is no direct child of 17. Where 18 was deleted by the other side, the one
// folder left is 17. Gone also ends with 0 folders, but there the other workstation removed them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderChangedMeanwhile,
    ::testing::Values(
        ChangeMeanwhile{"nothing", "", TFolderDeletion::Deleted, 0},
        ChangeMeanwhile{"empty_sub_folder_added", "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine)"
                                                  " VALUES (19, 'Nuova', 17, ' ', '9')",
                        TFolderDeletion::Changed, 2},
        ChangeMeanwhile{"sub_folder_below_a_sub_folder", "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine)"
                                                         " VALUES (19, 'Nuova', 18, ' ', '9')",
                        TFolderDeletion::Changed, 2},
        ChangeMeanwhile{"sub_folder_deleted", "DELETE FROM Cartelle WHERE ID = 18", TFolderDeletion::Changed, 1},
        ChangeMeanwhile{"message_filed", "INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (7002, 18, 'P')",
                        TFolderDeletion::Changed, 2},
        ChangeMeanwhile{"folder_deleted", "DELETE FROM Cartelle WHERE ID IN (17, 18)", TFolderDeletion::Gone, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderDeletion, AFailureLeavesTheFolderAndEverySubFolder)
{
    // Takes away the folders that are not standard ones, so that four sub-folders remain and the
    // failure can come only from the trigger below.
    db->exec("DELETE FROM Cartelle WHERE ID IN (16, 17, 18)");
    // The folder itself cannot go, after its sub-folders went.
    db->exec("CREATE TRIGGER KeepRossi BEFORE DELETE ON Cartelle FOR EACH ROW"
             " BEGIN IF OLD.ID = 11 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'in uso'; END IF; END");
    const auto subs = DirectSubFolders(conn.get(), 11);
    ASSERT_EQ(subs.size(), 4u);
    EXPECT_THROW((void)DeleteFolderAndSubFolders(conn.get(), 11, subs), EMySqlError);
    // Folder 11 and its four sub-folders make five. Finding all of them shows that the sub-folders
    // already deleted came back when the last step failed.
    EXPECT_EQ(count("SELECT ID FROM Cartelle WHERE ID BETWEEN 11 AND 15"), 5);
    // The account's two addresses must survive as well, or the folder would be left half deleted.
    EXPECT_EQ(count("SELECT ID FROM IndirizziEMail WHERE IDCartella = 11"), 2);
}

TEST_F(FolderDeletion, SubTreeDeletionIsRefusedWhileAnOutboxBelowHoldsMessages)
{
    // An outbox that is empty does not block: the same call gives nothing here and 13 once a
    // message is stored in it.
    EXPECT_EQ(BusyOutboxBelow(conn.get(), 10), std::nullopt);
    db->exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (7001, 13, 'P')");
    EXPECT_EQ(BusyOutboxBelow(conn.get(), 10), std::optional<std::int32_t>(13));
    // The message waiting in 13 has no effect on a tree that does not contain that folder.
    EXPECT_EQ(BusyOutboxBelow(conn.get(), 20), std::nullopt);
    // A loop of parents ends.
    EXPECT_EQ(BusyOutboxBelow(conn.get(), 50), std::nullopt);
    // BusyOutboxBelow returns an ID, whereas this text takes the full path, so a caller has to
    // look up the path in between.
    EXPECT_EQ(BusyOutboxText("Studio\\Rossi\\In uscita"),
              "Impossibile eliminare il sottoalbero: la cartella \"Studio\\Rossi\\In uscita\" contiene messaggi in "
              "uscita che il server potrebbe stare inviando.");
}

} // namespace
