/*
 * Checks the message search end to end: criteria are turned into SQL statements, run on a test
 * database, and compared with the rows found. Most cases start from one base set of criteria,
 * change a few fields and list the expected rows in order. The rest cover sorting by folder tree,
 * user rights, the selected row, statement size, and what a found row allows or leads to. The
 * current user and the statement limit outlive a test, so whoever changes them has to put them
 * back.
 */
#include "SearchMsg.h"

#include "CurrentUser.h"
#include "FolderOffice.h"
#include "FolderTree.h"
#include "MySqlLayer.h"
#include "StatementSize.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace orv::mainwin;
using orv::test::FolderOffice;

namespace {

// Messages of the folder office the search cases look for. Dates differ, so the default order
// (newest first) is fixed.
void fillSearchMessages(orv::test::TestDatabase& db)
{
    // Each message has a feature some case looks for. Subject 1 holds a percent sign, an
    // underscore and, after both levels of escaping, a single backslash. Fax 2 has separators in
    // its number and was received at midnight at the end of 10 March. SMS 3 has no body and keeps
    // its text in Attachments. Message 4 lies in the trash, 5 has no account, and 6 is the only
    // one with a LumaqIDLQ. Adding a row here can change the expected lists of many cases.
    db.exec(
        "INSERT INTO MsgBlob (ID, Msg) VALUES (1, 'alfa beta gamma'), (4, 'alfa'), (5, 'beta'), (6, 'delta');"
        "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, MsgTo, MsgCc, MsgBCc, MsgSubject,"
        " DTCreato, DTRxTx, IDMsgBlob, Attachments, InElaborazione, IDAccount, RecvdSent, LumaqIDLQ) VALUES"
        " (1, 12, 'P', 'anna@verdi.it', 'Anna Verdi', 'rossi@studio.it', 'cc@verdi.it', 'Bianchi',"
        "  'Preventivo 50%_\\\\ sconto', '2026-03-10 09:00:00', '2026-03-10 09:00:00', 1, '', 'S', 1, 'R', ''),"
        " (2, 12, 'F', '06.123-45', '', '0698765', '', 'Bianchi Srl', 'Fattura', '2026-03-10 08:00:00',"
        "  '2026-03-11 00:00:00', 0, 'fattura.pdf', ' ', 1, 'R', ''),"
        " (3, 21, 'S', '3331234567', '', '3339999999', '', 'Luigi', 'Messaggio', '2026-03-01 10:00:00',"
        "  '2026-03-01 10:00:00', 0, 'testo alfa', ' ', 1, 'S', ''),"
        " (4, 15, 'P', 'vecchio@verdi.it', '', 'rossi@studio.it', '', '', 'Preventivo vecchio',"
        "  '2026-02-01 10:00:00', '2026-02-01 10:00:00', 4, '', ' ', 1, 'R', ''),"
        " (5, 13, 'B', '', '', 'x@y.it', '', '', 'Bozza 50 per cento', '2026-02-02 10:00:00',"
        "  '2026-02-02 10:00:00', 5, '', ' ', 0, ' ', ''),"
        " (6, 16, 'P', 'pratica@verdi.it', '', 'rossi@studio.it', '', '', 'Preventivo pratica',"
        "  '2026-03-09 10:00:00', '2026-03-09 10:00:00', 6, '', ' ', 2, 'R', 'AAAAAAAAAAAAAAAAAA');"
        "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 30), (1, 31), (4, 30);");
}

class SearchMsgTest : public FolderOffice {
protected:
    static void SetUpTestSuite()
    {
        // The base setup has to come first: fillSearchMessages dereferences s_db and puts its
        // messages in the office's folders.
        FolderOffice::SetUpTestSuite();
        fillSearchMessages(*s_db);
    }
    // Undoes the restricted user that one test selects; otherwise later tests would silently find
    // fewer rows.
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    // A search over every folder, the trash excluded, virtual folders not searched.
    static TSearchCriteria everywhere()
    {
        // On its own this asks for nothing and finds nothing, so a case must add at least one real
        // criterion. Trash exclusion comes from the default value of the criteria.
        TSearchCriteria c;
        c.AllFolders = true;
        c.Kind = TSearchKind::All;
        c.Virtual = TSearchVirtual::Exclude;
        return c;
    }

    // The rows found, as (ID, virtual folder) pairs; empty when the criteria name nothing.
    std::vector<std::pair<int, int>> found(const TSearchCriteria& c, bool emptyStart = false, bool orderReady = false)
    {
        // Stays empty when no folder is named; the sub-folder list is worked out here because
        // BuildSearchWhere takes it ready-made.
        TVLArrayInteger sub;
        if (c.FolderID > 0)
            GetSubFolderIDs(conn.get(), c.FolderID, sub);
        const auto statements = BuildSearchWhere(c, sub, DefaultMsgListOrder, emptyStart, orderReady);
        std::vector<std::pair<int, int>> rows;
        // No statements means no search should run at all, which is different from a search
        // without hits, though both give an empty list here.
        if (!statements)
            return rows;
        // Passes -1 because these cases do not care which row gets selected. The second number is
        // 0 for an ordinary row and the virtual folder's ID for a virtual one.
        for (const TArIDMsgEle& e : ReadSearchResult(conn.get(), *statements, c.Virtual, -1).Rows)
            rows.emplace_back(e.ID, e.IDCartellaMsg);
        return rows;
    }
};

using Rows = std::vector<std::pair<int, int>>;

struct SearchCase {
    const char* name;
    // Applied on top of everywhere(), so a case states only what differs from it.
    std::function<void(TSearchCriteria&)> set;
    // Compared as a sequence: the order is part of the expectation, newest first unless the case
    // says otherwise.
    Rows expected;
};

class SearchWhereCases : public SearchMsgTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchWhereCases, FindsTheMessagesAskedFor)
{
    TSearchCriteria c = everywhere();
    GetParam().set(c);
    EXPECT_EQ(found(c), GetParam().expected);
}

// Expected rows follow from the messages inserted above. Where a case expects message 4, it has
// switched off the trash exclusion; otherwise that message is missing even though its subject
// matches.
INSTANTIATE_TEST_SUITE_P(
    Criteria, SearchWhereCases,
    ::testing::Values(
        SearchCase{"nothing_asked_finds_nothing", [](TSearchCriteria&) {}, {}},
        SearchCase{"fax_digits_match_a_number_written_with_separators",
                   [](TSearchCriteria& c) {
                       // For a fax the stored "06.123-45" is reduced to its digits before
                       // comparing, so 0612345 finds it.
                       c.Kind = TSearchKind::Fax;
                       c.From = "0612345";
                   },
                   {{2, 0}}},
        SearchCase{"digits_of_an_email_sender_are_compared_as_written",
                   [](TSearchCriteria& c) {
                       c.Kind = TSearchKind::EMail;
                       c.From = "0612345";
                   },
                   {}},
        SearchCase{"sender_name_in_from_ex", [](TSearchCriteria& c) { c.From = " Verdi "; }, {{1, 0}, {6, 0}}},
        SearchCase{"recipient_name_of_a_fax", [](TSearchCriteria& c) { c.To = "Bianchi"; }, {{2, 0}}},
        SearchCase{"recipient_of_an_email_not_in_bcc",
                   [](TSearchCriteria& c) {
                       // "Bianchi" stands in the Bcc of e-mail 1. With this kind the recipient
                       // search leaves Bcc out, whereas in the case before it the same name finds
                       // the fax by that field.
                       c.Kind = TSearchKind::EMail;
                       c.To = "Bianchi";
                   },
                   {}},
        SearchCase{"percent_matches_itself", [](TSearchCriteria& c) { c.Subject = "50%"; }, {{1, 0}}},
        SearchCase{"wildcards_and_backslash_match_themselves", [](TSearchCriteria& c) { c.Subject = "%_\\"; },
                   {{1, 0}}},
        SearchCase{"quote_in_a_text", [](TSearchCriteria& c) { c.Subject = "l'x"; }, {}},
        SearchCase{"cc", [](TSearchCriteria& c) { c.Cc = "cc@"; }, {{1, 0}}},
        SearchCase{"all_words_in_the_body",
                   [](TSearchCriteria& c) {
                       c.Kind = TSearchKind::EMail;
                       // Word order does not matter: the body is "alfa beta gamma", and both words
                       // occur in it. Bodies 4 and 5 hold at most one of them.
                       c.Text = "gamma\talfa";
                   },
                   {{1, 0}}},
        SearchCase{"any_word_in_the_body",
                   [](TSearchCriteria& c) {
                       c.Kind = TSearchKind::EMail;
                       // Either word is enough, so draft 5 with "beta" joins message 1; the line
                       // end separates words just as a tab does.
                       c.Text = "gamma\r\nbeta";
                       c.TextMode = TSearchTextMode::AnyWord;
                   },
                   {{1, 0}, {5, 0}}},
        SearchCase{"exact_phrase",
                   [](TSearchCriteria& c) {
                       c.Kind = TSearchKind::EMail;
                       // Both words are in body 1 but with "beta" between them, so the phrase as a
                       // whole is not found.
                       c.Text = "alfa gamma";
                       c.TextMode = TSearchTextMode::Exact;
                   },
                   {}},
        SearchCase{"sms_text_in_attachments",
                   [](TSearchCriteria& c) {
                       c.Kind = TSearchKind::SMS;
                       // Message 1 also contains "alfa", but in an e-mail body; for SMS the text
                       // column searched is Attachments.
                       c.Text = "alfa";
                   },
                   {{3, 0}}},
        SearchCase{"fax_attachment_list",
                   [](TSearchCriteria& c) {
                       c.Kind = TSearchKind::Fax;
                       c.TextInAttachList = true;
                       c.Text = "fattura";
                   },
                   {{2, 0}}},
        SearchCase{"text_ignored_for_every_kind", [](TSearchCriteria& c) { c.Text = "alfa"; }, {}},
        SearchCase{"one_day_includes_midnight_after",
                   [](TSearchCriteria& c) {
                       c.ByRxTx = true;
                       // Both ends name the same day, which still covers that whole day. Fax 2,
                       // stamped 2026-03-11 00:00:00, counts as inside and comes first because it
                       // is the newer one.
                       c.RxTxFrom = c.RxTxTo = 46091.0; // 10 March 2026
                   },
                   {{2, 0}, {1, 0}}},
        SearchCase{"until_before_from_is_no_date_criterion",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       c.ByCreated = true;
                       // The range runs backwards, from 11 to 10 March, so it is dropped instead
                       // of emptying the result; the subject alone then decides.
                       c.CreatedFrom = 46092.0;
                       c.CreatedTo = 46091.0;
                   },
                   {{1, 0}, {6, 0}}},
        SearchCase{"undefined_account", [](TSearchCriteria& c) { c.Account = TSearchAccount::Undefined; }, {{5, 0}}},
        SearchCase{"one_account",
                   [](TSearchCriteria& c) {
                       c.Account = TSearchAccount::One;
                       c.AccountKind = 'P';
                       // Kind and number go together: fax 2 and SMS 3 also have account 1 but
                       // belong to other kinds.
                       c.AccountID = 1;
                   },
                   {{1, 0}}},
        SearchCase{"kind", [](TSearchCriteria& c) { c.Kind = TSearchKind::Fax; }, {{2, 0}}},
        SearchCase{"state", [](TSearchCriteria& c) { c.State = TSearchState::Sent; }, {{3, 0}}},
        SearchCase{"unread", [](TSearchCriteria& c) { c.Unread = true; }, {{1, 0}}},
        SearchCase{"with_attachments", [](TSearchCriteria& c) { c.WithAttachments = true; }, {{2, 0}, {3, 0}}},
        SearchCase{"linked_to_a_case", [](TSearchCriteria& c) { c.LumaqLinked = true; }, {{6, 0}}},
        SearchCase{"trash_included",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       c.ExcludeTrash = false;
                   },
                   {{1, 0}, {6, 0}, {4, 0}}},
        SearchCase{"one_folder",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       c.AllFolders = false;
                       c.FolderID = 12;
                       // Without sub-folders only folder 12 itself is searched, so message 6 in
                       // folder 16 drops out.
                       c.IncludeSubFolders = false;
                   },
                   {{1, 0}}},
        SearchCase{"folder_and_sub_folders",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       c.AllFolders = false;
                       // Neither message lies in 11 itself; 12 and 16 are reached as folders below
                       // it.
                       c.FolderID = 11;
                   },
                   {{1, 0}, {6, 0}}},
        SearchCase{"virtual_rows_after_the_messages",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       // Message 1 appears three times: once for its real folder and once for each
                       // virtual folder. Message 4's virtual row is missing because the message
                       // itself lies in the trash.
                       c.Virtual = TSearchVirtual::Include;
                   },
                   {{1, 0}, {6, 0}, {1, 30}, {1, 31}}},
        SearchCase{"only_virtual_folders",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       // With the trash allowed, message 4 appears through virtual folder 30; its
                       // ordinary row is still left out by the Only mode.
                       c.ExcludeTrash = false;
                       c.Virtual = TSearchVirtual::Only;
                   },
                   {{1, 30}, {1, 31}, {4, 30}}},
        SearchCase{"one_virtual_folder_and_below",
                   [](TSearchCriteria& c) {
                       c.Subject = "Preventivo";
                       c.AllFolders = false;
                       // Folder 30 is virtual and has 31 below it, so only virtual rows come back,
                       // even though ordinary ones are included in the search.
                       c.FolderID = 30;
                       c.Virtual = TSearchVirtual::Include;
                   },
                   {{1, 30}, {1, 31}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty start ignores kind and state, and as nothing else is set, no statement is built. The
// same criteria without the empty start do search and find the fax.
TEST_F(SearchMsgTest, EmptyStartAppliesNeitherKindNorState)
{
    TSearchCriteria c = everywhere();
    c.Kind = TSearchKind::Fax;
    c.State = TSearchState::Received;
    EXPECT_FALSE(BuildSearchWhere(c, {}, DefaultMsgListOrder, true, false));
    EXPECT_EQ(found(c), (Rows{{2, 0}}));
}

// Tree order needs the table written by FillFolderOrder. Until the caller reports it as ready,
// sorting falls back to folder IDs, which is why the same criteria are run before and after.
TEST_F(SearchMsgTest, SortsByFolderTreeOrderOnceTheOrderIsReady)
{
    TSearchCriteria c = everywhere();
    c.Subject = "Preventivo";
    c.ExcludeTrash = false;
    c.SortByFolders = true;
    // By folder ID: In entrata (12), Cestino (15), Pratiche (16).
    EXPECT_EQ(found(c, false, false), (Rows{{1, 0}, {4, 0}, {6, 0}}));
    ASSERT_TRUE(FillFolderOrder(conn.get()));
    // In tree order Pratiche sits below In entrata, before Cestino.
    EXPECT_EQ(found(c, false, true), (Rows{{1, 0}, {6, 0}, {4, 0}}));
}

TEST_F(SearchMsgTest, RestrictedUserSeesOnlyWhatHeMayRead)
{
    SetCurrentUser(conn.get(), 1, "Rossi");
    // Guards the premise: without permission rows the user would not be restricted, and the test
    // would say nothing about rights.
    ASSERT_TRUE(CurrUserHasPermRows);
    TSearchCriteria c = everywhere();
    c.Subject = "Preventivo";
    c.ExcludeTrash = false;
    c.Virtual = TSearchVirtual::Include;
    // Cestino, Pratiche and Sotto ricerca have no row for him; a virtual row needs both folders.
    EXPECT_EQ(found(c), (Rows{{1, 0}, {1, 30}}));
}

TEST_F(SearchMsgTest, SelectsTheMessageAskedForOrTheFirstRow)
{
    TSearchCriteria c = everywhere();
    c.Subject = "Preventivo";
    const auto statements = BuildSearchWhere(c, {}, DefaultMsgListOrder, false, false);
    ASSERT_TRUE(statements);
    // Rows are counted from 1, so message 6, second after message 1, gives 2. An ID that is not
    // among the results falls back to the first row.
    EXPECT_EQ(ReadSearchResult(conn.get(), *statements, c.Virtual, 6).CurrentRow, 2);
    EXPECT_EQ(ReadSearchResult(conn.get(), *statements, c.Virtual, 99).CurrentRow, 1);
    EXPECT_FALSE(ReadSearchResult(conn.get(), *statements, c.Virtual, 6).HasVirtualRows);
    // The statements are the same as before and yield no virtual row; the flag follows the mode
    // passed in, so callers should pass the mode the statements were built with.
    EXPECT_TRUE(ReadSearchResult(conn.get(), *statements, TSearchVirtual::Include, 6).HasVirtualRows);
}

TEST_F(SearchMsgTest, TooManyWordsDoNotFitOneStatement)
{
    TSearchCriteria c = everywhere();
    c.Kind = TSearchKind::EMail;
    // The words are all different, so they cannot be merged into fewer conditions.
    for (int i = 0; i < 200; ++i)
        c.Text += "parola" + std::to_string(i) + " ";
    const auto statements = BuildSearchWhere(c, {}, DefaultMsgListOrder, false, false);
    ASSERT_TRUE(statements);
    EXPECT_TRUE(SearchStatementsFit(conn.get(), *statements));
    // The lowered limit applies beyond this test. The check after it is an EXPECT and not an
    // ASSERT, so the reset below is reached even if it fails.
    SetStatementLimitForTests(4000);
    EXPECT_FALSE(SearchStatementsFit(conn.get(), *statements));
    SetStatementLimitForTests(std::nullopt);
}

// Row numbers start at 1. A virtual row leads to its virtual folder unless the message lies in the
// trash: message 4 then gives its real folder 15 despite the 30 in its row. An ordinary row gives
// the folder the message lies in. A message that no longer exists, or false as the second
// argument, gives an empty target.
TEST_F(SearchMsgTest, ClosingGoesToTheFolderTheRowStandsFor)
{
    TArIDMsg rows(4);
    InitIDMsgEle(rows[0], 1);
    rows[0].IDCartellaMsg = 30;
    InitIDMsgEle(rows[1], 4);   // lies in the trash
    rows[1].IDCartellaMsg = 30;
    InitIDMsgEle(rows[2], 6);
    InitIDMsgEle(rows[3], 999); // gone
    EXPECT_EQ(SearchCloseTarget(conn.get(), true, rows, 1), (TSearchCloseTarget{1, 30}));
    EXPECT_EQ(SearchCloseTarget(conn.get(), true, rows, 2), (TSearchCloseTarget{4, 15}));
    EXPECT_EQ(SearchCloseTarget(conn.get(), true, rows, 3), (TSearchCloseTarget{6, 16}));
    EXPECT_EQ(SearchCloseTarget(conn.get(), true, rows, 4), (TSearchCloseTarget{}));
    EXPECT_EQ(SearchCloseTarget(conn.get(), false, rows, 1), (TSearchCloseTarget{}));
}

// The row's state depends on IDCartellaMsg: 0 means an ordinary row, another value the virtual
// folder it was found through. The same row object is reused, so the folder is set back to 0
// before the denied case is tried.
TEST_F(SearchMsgTest, VirtualRowsAreNeitherMovedNorDeleted)
{
    TArIDMsgEle row;
    InitIDMsgEle(row, 1);
    EXPECT_EQ(SearchRowStates(row, false), (TSearchRowStates{}));
    row.IDCartellaMsg = 30;
    EXPECT_EQ(SearchRowStates(row, false), (TSearchRowStates{true, false, false, false, true}));
    // The suffix tells the user that this folder is not where the message is stored.
    EXPECT_EQ(SearchRowFolderText(conn.get(), row), "Ricerche (virtuale)");
    row.IDCartellaMsg = 0;
    row.ReadDenied = true;
    EXPECT_EQ(SearchRowStates(row, true), (TSearchRowStates{false, true, false, true, false}));
}

TEST(SearchWords, SplitAtBlanksTabsAndLineEnds)
{
    // Runs of separators count as one and those at the ends are ignored, so no empty word comes
    // out; an empty word would match any text.
    EXPECT_EQ(SearchWords("  uno\tdue\r\n\ntre  "), (TVLArrayString{"uno", "due", "tre"}));
    EXPECT_TRUE(SearchWords(" \t\r\n").empty());
}

// Large trees: the order of every folder goes in, in tree order.
class FolderOrderOfLargeTree : public ::testing::Test {};

TEST_F(FolderOrderOfLargeTree, FiveThousandFoldersInTreeOrder)
{
    orv::test::TestDatabase db;
    std::string sql = "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES ";
    // 50 top folders with 99 children each, IDs given against the order of names.
    for (int top = 0; top < 50; ++top) {
        // Leaves 100 IDs per top folder: the first takes 10000 and its children 9999 to 9901, the
        // next starts at 9900, and the last child is 5001. IDs fall while names rise, so sorting
        // by ID by mistake cannot give the expected order. Names count from 100 so that three
        // digits each make text order equal number order.
        const int topID = 10000 - top * 100;
        sql += (top ? ", (" : "(") + std::to_string(topID) + ", 'C" + std::to_string(100 + top) + "', 0, ' ', '9')";
        for (int child = 1; child < 100; ++child)
            sql += ", (" + std::to_string(topID - child) + ", 'F" + std::to_string(100 + child) + "', " +
                   std::to_string(topID) + ", ' ', '9')";
    }
    db.exec(sql);
    const auto conn = orv::test::connectClient(db);
    // Set after the large insert above, so it affects only the filling. 5000 IDs of at least four
    // digits come to 20000 characters even without separators, so they cannot go in as one
    // statement.
    SetStatementLimitForTests(20000);
    const bool filled = FillFolderOrder(conn.get());
    // Reset before the assertion, because a failing ASSERT leaves the function and would keep the
    // small limit for later tests.
    SetStatementLimitForTests(std::nullopt);
    ASSERT_TRUE(filled);
    TVLArrayInteger expected;
    // The order computed from the tree, starting at the root 0, is the reference for what was
    // written to the table.
    GetSubFolderIDsInOrder(conn.get(), 0, expected);
    ASSERT_EQ(expected.size(), 5000u);
    // Read through the same connection that filled the table.
    const auto res = BXMySQLQuery(conn.get(), "SELECT IDCartella FROM OrdineCartelle ORDER BY Ordine", KeepResult::Yes);
    TVLArrayInteger got;
    for (; !res->eof(); res->next())
        got.push_back(FieldIntegerAt(res.get(), 0));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.front(), 10000); // "C100", the top folder with the smallest name
}

} // namespace
