/*
 * Checks the rules of the message list that need no window: which IDs a tree node lists, the
 * status text, which service opens a message, what a mouse press starts and how dragged IDs travel
 * as text. The query tests run the generated SQL on a demo database that the tests of a suite
 * share, and ids() turns the result into a sorted vector, or into nullopt when the rules give no
 * query at all. A test that moves a message must therefore put it back. The remaining tests are
 * tables and direct calls without a database.
 */
#include "MsgListRules.h"

#include "AppServices.h"
#include "FolderTree.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::mainwin;
using orv::services::TService;

// --- Which IDs a node lists, run against the demo office -------------------------------------------

std::unique_ptr<orv::test::TestDatabase> s_db;
// Declared after the database so that it is also destroyed before it, should the teardown not have
// run.
std::unique_ptr<TMySQLClient> s_conn;

class MsgListQueryOnDemo : public ::testing::Test {
protected:
    // Runs once per suite and not once per test. The rights suite inherits it and so builds a
    // database of its own.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
        s_conn = orv::test::connectClient(*s_db);
        // Two messages linked to one case, in two folders; a third to another case.
        s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'ARC''1', LumaqIDPra = 'P7' WHERE ID IN (2, 8)");
        // The doubled quote is SQL's way of writing one quote, so the stored text is ARC'1.
        // Message 10 shares that text but belongs to P8, which shows that a case is matched by
        // both texts together.
        s_db->exec("UPDATE Messaggi SET LumaqIDDB = 'ARC''1', LumaqIDPra = 'P8' WHERE ID = 10");
    }
    static void TearDownTestSuite()
    {
        // The connection uses the database, so it has to go first.
        s_conn.reset();
        s_db.reset();
    }

    // The IDs the query lists, in the default order; nothing when there is no query.
    static std::optional<std::vector<int>> ids(const std::optional<AnsiString>& query)
    {
        // No query and a query without rows are different answers: the first becomes nullopt, the
        // second an empty vector. The rights cases depend on telling them apart.
        if (!query)
            return std::nullopt;
        std::vector<int> out;
        const auto res =
            BXMySQLQuery(s_conn.get(), *query + " ORDER BY Messaggi.DTRxTx DESC, Messaggi.ID DESC", KeepResult::Yes);
        for (; !res->eof(); res->next()) {
            int id = 0;
            const std::string_view v = res->value(0);
            // The value is a view that need not end in a zero byte, so the end is passed along.
            // Text that is no number leaves id at 0, which then shows up in the comparison.
            std::from_chars(v.data(), v.data() + v.size(), id);
            out.push_back(id);
        }
        // Sorted by ID so that the expected lists do not depend on the message dates in the demo
        // data.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(MsgListQueryOnDemo, NodeKindsListTheirMessages)
{
    const TListRights none;
    EXPECT_EQ(ids(MsgListIDQuery(FolderKindInbox, 2, "", "", none)), (std::vector<int>{1, 2}));
    // The empty vector says that a query exists and finds nothing, which is not the same as
    // nullopt.
    EXPECT_EQ(ids(MsgListIDQuery(FolderKindAccount, 1, "", "", none)), std::vector<int>{});
    EXPECT_EQ(ids(MsgListIDQuery(FolderKindUser, 23, "", "", none)), std::vector<int>{12});
    EXPECT_EQ(ids(MsgListIDQuery(FolderKindVirtual, 24, "", "", none)), (std::vector<int>{1, 7}));
    // The case node's texts are outside input: a quote stays inside the literal.
    EXPECT_EQ(ids(MsgListIDQuery(NodeKindCase, 0, "ARC'1", "P7", none)), (std::vector<int>{2, 8}));
    // Spliced in raw, this text would add an OR that holds for each row. The empty result shows
    // that it is compared as one case ID.
    EXPECT_EQ(ids(MsgListIDQuery(NodeKindCase, 0, "ARC'1", "P7' OR '1'='1", none)), std::vector<int>{});
    // Rights do not narrow a case node: its rows are decided one by one.
    TListRights noRecord;
    // Rights in force without a folder record leave an ordinary folder without a query, yet the
    // case node still lists message 10.
    noRecord.InForce = true;
    EXPECT_EQ(ids(MsgListIDQuery(NodeKindCase, 0, "ARC'1", "P8", noRecord)), std::vector<int>{10});
}

TEST_F(MsgListQueryOnDemo, AVirtualFolderLeavesOutWhatLiesInATrash)
{
    // Message 7 is one of the two that virtual folder 24 lists. Lying in folder 15 it drops out,
    // and only message 1 remains.
    s_db->exec("UPDATE Messaggi SET IDCartella = 15 WHERE ID = 7");
    EXPECT_EQ(ids(MsgListIDQuery(FolderKindVirtual, 24, "", "", {})), std::vector<int>{1});
    // Puts the message back for the other tests of the suite. A failed EXPECT does not end the
    // test, so this line is still reached.
    s_db->exec("UPDATE Messaggi SET IDCartella = 12 WHERE ID = 7");
}

struct RightsCase {
    const char* name;
    bool folderRead;
    std::vector<TArPermessiAccountEle> accounts;
    std::optional<std::vector<int>> expected;
};

// The fixture already derives from testing::Test through its base, so it adds only the parameter
// interface; TestWithParam would bring in a second Test base.
class MsgListQueryRights : public MsgListQueryOnDemo, public ::testing::WithParamInterface<RightsCase> {};

// With inherit set, the folder's read right decides and read is not used:
// account_inherits_folder_read passes read as false and still lists both messages.
TArPermessiAccountEle account(char kind, int id, bool inherit, bool read)
{
    TArPermessiAccountEle a;
    a.TipoAccount = kind;
    a.IDAccount = id;
    a.EreditaPermessi = inherit;
    a.Lettura = read;
    return a;
}

// Folder 7 holds message 5 of internal account 3; folder 2 messages 1 and 2 of account 1.
TEST_P(MsgListQueryRights, NarrowTheFolderToTheAccountsTheUserMayRead)
{
    const RightsCase& c = GetParam();
    TArPermessiCartelleEle folder;
    folder.ID = 1;
    folder.Lettura = c.folderRead;
    folder.Accounts = c.accounts;
    TListRights rights;
    rights.InForce = true;
    // Only the address is stored, so folder has to live until the query has been built.
    rights.Record = &folder;
    EXPECT_EQ(ids(MsgListIDQuery(FolderKindInbox, 2, "", "", rights)), c.expected);
}

// Where account rows exist they decide, even against the folder's own right: account_without_read
// has folder read and still gets nullopt. If at least one account may be read, a query is made for
// those accounts only. In another_account_only account 1 is closed and account 3 open, so the
// query runs but finds nothing among the messages of account 1.
INSTANTIATE_TEST_SUITE_P(
    Rights, MsgListQueryRights,
    ::testing::Values(
        RightsCase{"folder_read_no_account_rows", true, {}, std::vector<int>{1, 2}},
        RightsCase{"no_folder_read_no_account_rows", false, {}, std::nullopt},
        RightsCase{"account_read", false, {account('P', 1, false, true)}, std::vector<int>{1, 2}},
        RightsCase{"account_inherits_folder_read", true, {account('P', 1, true, false)}, std::vector<int>{1, 2}},
        RightsCase{"account_inherits_no_read", false, {account('P', 1, true, false)}, std::nullopt},
        RightsCase{"account_without_read", true, {account('P', 1, false, false)}, std::nullopt},
        // A fax line with the e-mail account's ID does not open the e-mails.
        RightsCase{"other_kind_same_id", true, {account('F', 1, false, true)}, std::vector<int>{}},
        RightsCase{"another_account_only", true,
                   {account('P', 1, false, false), account('P', 3, false, true)}, std::vector<int>{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MsgListQueryOnDemo, AFolderNoNodeShowsListsNothingWhileRightsAreInForce)
{
    TListRights rights;
    rights.InForce = true;
    EXPECT_EQ(MsgListIDQuery(FolderKindInbox, 2, "", "", rights), std::nullopt);
    EXPECT_EQ(MsgListIDQuery(FolderKindVirtual, 24, "", "", rights), std::nullopt);
}

// --- The status text -------------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    char kind;
    int count;
    int pending;
    const char* text;
};
class MsgListStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(MsgListStatus, CountsTheMessagesAndThoseWaiting)
{
    const StatusCase& c = GetParam();
    EXPECT_EQ(MsgListStatusText(c.kind, c.count, c.pending), c.text);
}

// Kind C gives no text whatever the counts are. Elsewhere only a count of 1 takes the singular, so
// 0 reads as plural, and the bracket appears only when something is pending. The kind O changes
// its wording from unread to in processing.
INSTANTIATE_TEST_SUITE_P(
    Texts, MsgListStatus,
    ::testing::Values(StatusCase{"account_folder", 'C', 5, 2, ""},
                      StatusCase{"empty", 'I', 0, 0, "0 messaggi presenti"},
                      StatusCase{"one", 'I', 1, 0, "1 messaggio presente"},
                      StatusCase{"one_unread", 'I', 1, 1, "1 messaggio presente (di cui 1 da leggere)"},
                      StatusCase{"inbox_unread", 'I', 12, 3, "12 messaggi presenti (di cui 3 da leggere)"},
                      StatusCase{"outbox_waiting", 'O', 4, 2, "4 messaggi presenti (di cui 2 in elaborazione)"},
                      StatusCase{"user_folder", ' ', 2, 1, "2 messaggi presenti (di cui 1 da leggere)"},
                      StatusCase{"virtual_folder", 'V', 2, 0, "2 messaggi presenti"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MsgListQueryOnDemo, ThePendingCountReadsTheFolderAlone)
{
    // Demo: folder 2 holds one unread e-mail, the virtual folder holds no message of its own.
    EXPECT_EQ(LookupInteger(s_conn.get(), MsgListPendingQuery(2), "N"), 1);
    // Folder 24 lists messages 1 and 7, yet it counts 0, because the count looks at the folder a
    // message lies in and not at what the node shows.
    EXPECT_EQ(LookupInteger(s_conn.get(), MsgListPendingQuery(24), "N"), 0);
}

// --- Openers and mouse presses -----------------------------------------------------------------------

TEST(MsgListOpen, EachKindHasItsOpener)
{
    // An SMS opens in the same editor as e-mails and their drafts; only the SMS draft, kind U, has
    // an editor of its own.
    EXPECT_EQ(MsgOpenService('P'), TService::Editor);
    EXPECT_EQ(MsgOpenService('B'), TService::Editor);
    EXPECT_EQ(MsgOpenService('S'), TService::Editor);
    EXPECT_EQ(MsgOpenService('F'), TService::FaxViewer);
    EXPECT_EQ(MsgOpenService('U'), TService::SmsDraftEditor);
    // An unknown letter and a row without a kind both give None, so a caller must expect that
    // there is nothing to open.
    EXPECT_EQ(MsgOpenService('X'), TService::None);
    EXPECT_EQ(MsgOpenService('\0'), TService::None);
}

struct PressCase {
    const char* name;
    TListPress press;
    bool drag;
    bool toggle;
};
class MsgListPresses : public ::testing::TestWithParam<PressCase> {};

TEST_P(MsgListPresses, StartADragOrToggleTheFlag)
{
    const PressCase& c = GetParam();
    const TListPressAction a = MsgListPress(c.press);
    EXPECT_EQ(a.StartDrag, c.drag);
    EXPECT_EQ(a.ToggleProcessed, c.toggle);
}

// A plain press on a row of a ten-row inbox. The fields not set here, such as LeftButton and
// Visible, keep the defaults of TListPress, and the text_column case relies on those allowing a
// drag.
TListPress press(int row, int col)
{
    TListPress p;
    p.Row = row;
    p.Col = col;
    p.ColID = col;
    p.RecordCount = 10;
    p.NodeKind = 'I';
    return p;
}

// Changes one condition of an otherwise accepted press, so that a refusal can be traced to that
// condition.
template <typename Change>
TListPress pressWith(int row, int col, Change change)
{
    TListPress p = press(row, col);
    change(p);
    return p;
}

// Column 0 toggles the flag and the text columns start a drag, never both in one press. Rows count
// from 1, so with ten records row 10 is accepted and row 11 is not. A case node, kind P, refuses
// the drag but still lets the first column toggle.
INSTANTIATE_TEST_SUITE_P(
    Cases, MsgListPresses,
    ::testing::Values(
        PressCase{"text_column", press(3, 4), true, false},
        PressCase{"first_column", press(3, 0), false, true},
        PressCase{"last_row", press(10, 6), true, false},
        PressCase{"beyond_the_rows", press(11, 4), false, false},
        PressCase{"title_or_outside", press(-1, 4), false, false},
        PressCase{"empty_list", pressWith(1, 4, [](TListPress& p) { p.Empty = true; p.RecordCount = 0; }), false, false},
        PressCase{"ctrl", pressWith(3, 0, [](TListPress& p) { p.Ctrl = true; }), false, false},
        PressCase{"read_denied", pressWith(3, 0, [](TListPress& p) { p.ReadDenied = true; }), false, false},
        PressCase{"right_button", pressWith(3, 4, [](TListPress& p) { p.LeftButton = false; }), false, false},
        PressCase{"just_opened", pressWith(3, 4, [](TListPress& p) { p.RowJustSelected = true; }), false, false},
        PressCase{"row_not_shown", pressWith(3, 4, [](TListPress& p) { p.Visible = false; }), false, false},
        PressCase{"virtual_folder", pressWith(3, 4, [](TListPress& p) { p.NodeKind = 'V'; }), false, false},
        PressCase{"case_node", pressWith(3, 4, [](TListPress& p) { p.NodeKind = 'P'; }), false, false},
        PressCase{"case_node_first_column", pressWith(3, 0, [](TListPress& p) { p.NodeKind = 'P'; }), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Dragged IDs -------------------------------------------------------------------------------------

TEST(MsgListDrag, IDsComeBackAsTheyWent)
{
    // The IDs keep the order in which they were given and are not sorted.
    EXPECT_EQ(EncodeDragIDs({7, 12, 3}), "7,12,3");
    EXPECT_EQ(DecodeDragIDs("7,12,3"), (std::vector<std::int32_t>{7, 12, 3}));
    EXPECT_EQ(DecodeDragIDs(""), std::vector<std::int32_t>{});
}

// One bad item discards the whole text: 7,,8 gives nothing, not 7 and 8. Zero, negative numbers,
// blanks and values too wide for 32 bits count as bad too, so a drop is taken completely or not at
// all.
TEST(MsgListDrag, ADropOfSomethingElseGivesNoIDs)
{
    for (const char* text : {"7,", ",7", "7,,8", "7;8", "-1", "0", "abc", "99999999999", "7, 8"})
        EXPECT_EQ(DecodeDragIDs(text), std::vector<std::int32_t>{}) << text;
}

} // namespace
