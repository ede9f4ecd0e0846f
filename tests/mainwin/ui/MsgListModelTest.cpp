#include "MsgListModel.h"

#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FileIcons.h"
#include "FaxAttach.h"
#include "FolderOffice.h"
#include "FolderTree.h"
#include "MessageBoxRecorder.h"
#include "MsgListDecoration.h"
#include "MsgListGrid.h"
#include "MsgListRules.h"
#include "MySqlLayer.h"
#include "TextQt.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using orv::test::FolderOffice;
using orv::test::MessageBoxRecorder;
using TState = TMsgListCells::TState;

// A fax's document blocks: the first byte counts the 10 characters of the IDFax field, a line feed.
AnsiString faxBlocks()
{
    TFaxAttach doc;
    doc.FileName = "contratto.pdf";
    doc.IDFax = 77;
    doc.NumPages = 3;
    return FaxAttachToText({doc});
}

// The office of FolderOffice with messages:
//   folder 12 (Rossi's inbox): 1 unread e-mail with an attachment, 2 fax being sent with a document,
//     3 flash SMS, 4 high-priority e-mail awaiting its receipt, 5 e-mail draft
//   folder 13 (Rossi's outbox): 6 fax of line 1 (user 1 may not read it), 7 e-mail of account 1
//   folder 21 (Bianchi's inbox, no rights for user 1): 8, also reachable through virtual folder 30
//   folder 15 (Rossi's trash): 9;  folder 99 (gone): 10
class MsgList : public FolderOffice {
protected:
    static void SetUpTestSuite()
    {
        FolderOffice::SetUpTestSuite();
        s_db->exec(
            "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgFromEx, MsgTo, MsgBCc, MsgSubject,"
            " DTRxTx, DTCreato, InElaborazione, Priority, ConfermaLettura, RecvdSent, JobStatus, Attachments) VALUES"
            " (1, 12, 'P', 1, 'anna@cliente.it', 'Anna Neri', 'rossi@studio.it', '', 'Preventivo',"
            "  '2026-01-05 10:00:00', '2026-01-05 09:59:00', 'S', ' ', ' ', 'R', ' ', '       120preventivo.pdf\\r\\n'),"
            " (2, 12, 'F', 1, '0612345', '', '0698765', 'Bianchi', 'Contratto',"
            "  '2026-01-04 10:00:00', '2026-01-04 09:00:00', ' ', ' ', ' ', 'S', 'R', '" +
            EscapeSqlText(faxBlocks()) +
            "'),"
            " (3, 12, 'S', 1, '3331234567', '', '3339876543', 'Carla', 'Promemoria',"
            "  '2026-01-03 10:00:00', '2026-01-03 10:00:00', ' ', 'S', ' ', 'R', ' ', 'Testo SMS'),"
            " (4, 12, 'P', 1, 'rossi@studio.it', '', 'dino@cliente.it', '', 'Urgente',"
            "  '2026-01-02 10:00:00', '2026-01-02 10:00:00', 'S', 'A', 'C', 'S', ' ', ''),"
            " (5, 12, 'B', 1, 'rossi@studio.it', '', '', '', 'Bozza',"
            "  '2026-01-01 10:00:00', '2026-01-01 10:00:00', ' ', ' ', ' ', ' ', ' ', NULL),"
            " (6, 13, 'F', 1, '0612345', '', '0699999', '', 'Riservato',"
            "  '2026-01-06 10:00:00', '2026-01-06 10:00:00', 'S', ' ', ' ', 'F', ' ', ''),"
            " (7, 13, 'P', 1, 'rossi@studio.it', '', 'x@y.it', '', 'In uscita',"
            "  '2026-01-06 11:00:00', '2026-01-06 11:00:00', 'S', ' ', ' ', ' ', ' ', ''),"
            " (8, 21, 'P', 3, 'z@y.it', '', 'spento@studio.it', '', 'Altrui',"
            "  '2026-01-07 10:00:00', '2026-01-07 10:00:00', ' ', ' ', ' ', 'R', ' ', ''),"
            " (9, 15, 'P', 1, 'w@y.it', '', 'rossi@studio.it', '', 'Cestinato',"
            "  '2026-01-08 10:00:00', '2026-01-08 10:00:00', ' ', ' ', ' ', 'R', ' ', ''),"
            " (10, 99, 'X', 1, 'v@y.it', '', 'rossi@studio.it', '', 'Orfano',"
            "  '2026-01-09 10:00:00', '2026-01-09 10:00:00', ' ', ' ', ' ', 'R', ' ', '');"
            "INSERT INTO MsgVirtualFolders (IDCartella, IDMsg) VALUES (30, 8);");
    }

    void SetUp() override
    {
        FolderOffice::SetUp();
        loginAs(0);
    }
    void TearDown() override
    {
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
        EXPECT_EQ(boxes.count(), 0u) << "no message box while lists load";
    }

    void loginAs(int user) { SetCurrentUser(conn.get(), user, "Utente"); }

    static TArIDMsg listOf(std::initializer_list<std::int32_t> ids)
    {
        TArIDMsg list(ids.size());
        std::size_t i = 0;
        for (const std::int32_t id : ids)
            InitIDMsgEle(list[i++], id);
        return list;
    }

    // A grid of the eight message-list columns whose pages load from `list`.
    std::unique_ptr<TBXVLStringGrid> gridOver(TArIDMsg& list)
    {
        auto grid = std::make_unique<TBXVLStringGrid>();
        grid->resize(800, 400);
        grid->SetColCount(MsgListCol::Count);
        grid->OnLoadPage = [this, &list](TBXVLStringGrid* g, int first, int last) {
            LoadMsgListPage(conn.get(), first, last, {}, false, true, g, list);
        };
        grid->SetRecordCount(static_cast<int>(list.size()), 1, true);
        return grid;
    }

    static std::string cell(const TBXVLStringGrid& grid, int id, int row)
    {
        return grid.GetCellID(id, row).toStdString();
    }

    MessageBoxRecorder boxes;
};

TEST_F(MsgList, PageShowsADeletedMessageOnlyInItsOwnRow)
{
    TArIDMsg list = listOf({1, 2, 9999, 4, 5});
    auto grid = gridOver(list);

    EXPECT_EQ(cell(*grid, MsgListCol::DTRxTx, 1), "05-01-2026 10:00:00");
    EXPECT_EQ(cell(*grid, MsgListCol::From, 1), "Anna Neri <anna@cliente.it>");
    EXPECT_EQ(cell(*grid, MsgListCol::Subject, 1), "Preventivo");
    EXPECT_EQ(cell(*grid, MsgListCol::DTCreato, 1), "05-01-2026 09:59:00");
    EXPECT_EQ(cell(*grid, MsgListCol::To, 2), "Bianchi <0698765>");   // a fax names its recipient in MsgBCc
    for (const int id : {MsgListCol::DTRxTx, MsgListCol::From, MsgListCol::To, MsgListCol::Subject})
        EXPECT_EQ(cell(*grid, id, 3), "<ELIMINATO>");
    EXPECT_EQ(cell(*grid, MsgListCol::DTCreato, 3), "");
    EXPECT_FALSE(list[2].Loaded);
    EXPECT_EQ(cell(*grid, MsgListCol::Subject, 4), "Urgente");
    EXPECT_EQ(cell(*grid, MsgListCol::Subject, 5), "Bozza");
    EXPECT_TRUE(list[3].Loaded && list[4].Loaded);
}

// The answer comes in the list's sort order, not the rows' order: every row still gets its own
// message, a deleted one between them included, and a message listed twice shows twice.
TEST_F(MsgList, PageMatchesRowsWhateverTheAnswersOrder)
{
    TArIDMsg list = listOf({5, 9999, 1, 4, 1, 5});
    auto grid = gridOver(list);

    const std::vector<std::string> subjects = {"Bozza", "<ELIMINATO>", "Preventivo", "Urgente", "Preventivo", "Bozza"};
    for (int row = 1; row <= static_cast<int>(subjects.size()); ++row)
        EXPECT_EQ(cell(*grid, MsgListCol::Subject, row), subjects[static_cast<std::size_t>(row - 1)]) << row;
    EXPECT_EQ(cell(*grid, MsgListCol::From, 3), "Anna Neri <anna@cliente.it>");
    EXPECT_EQ(cell(*grid, MsgListCol::From, 5), "Anna Neri <anna@cliente.it>");
}

// The grid's cells are written straight from the result's bytes (one byte, one character), over
// texts of rows a scroll emptied: every Windows-1252 byte reaches the cell as its character, blank
// and NULL fields give empty cells, and a reused row shows nothing of its former texts.
TEST_F(MsgList, PageTextsKeepEveryByteThroughScrolls)
{
    const std::string euroName = "Societ\xE0 \x80 Perch\xE9";
    const std::string quoted = "  \x93" "Citazione\x94 \x85 \x96 fine \x9F\x80  ";
    const std::string longSubject = "Oggetto lungo con \x80 e \xE8 e \x8A e \x9C oltre i quaranta caratteri";
    const auto dropRows = [] {
        s_db->exec("DELETE FROM Messaggi WHERE ID BETWEEN 20 AND 23;"
                   "ALTER TABLE Messaggi MODIFY MsgFrom VARCHAR(255) NOT NULL DEFAULT '',"
                   " MODIFY MsgTo TEXT NOT NULL DEFAULT '', MODIFY MsgBCc TEXT NOT NULL DEFAULT '',"
                   " MODIFY MsgSubject TEXT NOT NULL DEFAULT '',"
                   " MODIFY DTCreato DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00'");
    };
    struct Guard {
        std::function<void()> done;
        ~Guard()
        {
            try {
                done();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "clean-up: " << e.what();
            }
        }
    } guard{dropRows};
    // Other installations' tables may hold NULL where ours keep '': this suite's own database
    // takes them for a while.
    s_db->exec(
        "ALTER TABLE Messaggi MODIFY MsgFrom VARCHAR(255) NULL, MODIFY MsgTo TEXT NULL, MODIFY MsgBCc TEXT NULL,"
        " MODIFY MsgSubject TEXT NULL, MODIFY DTCreato DATETIME NULL;"
        "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgFromEx, MsgTo, MsgBCc, MsgSubject,"
        " DTRxTx, DTCreato, InElaborazione, Priority, ConfermaLettura, RecvdSent, JobStatus, Attachments) VALUES"
        " (20, 12, 'P', 1, 'anna@x.it', '" + EscapeSqlText(euroName) + "', NULL, NULL, '" + EscapeSqlText(quoted) +
        "',  '2026-02-01 10:00:00', '2026-02-01 09:00:00', ' ', ' ', ' ', 'R', ' ', ''),"
        " (21, 12, 'F', 1, '0612', '', '0698', '   ', '',"
        "  '2026-02-02 10:00:00', NULL, ' ', ' ', ' ', 'R', ' ', ''),"
        " (22, 12, 'S', 1, '333', '\xD6tzi', '3339', 'Zo\xEB \x80', '" + EscapeSqlText(longSubject) +
        "',  '2026-02-03 10:00:00', '2026-02-03 10:00:00', ' ', ' ', ' ', 'R', ' ', NULL),"
        " (23, 12, 'X', 1, NULL, 'Nome \x99', 'a@b.it', 'Nascosto', NULL,"
        "  '2026-02-04 10:00:00', '2026-02-04 10:00:00', ' ', ' ', ' ', 'R', ' ', '')");

    // Texts by message, written out here rather than read back through the code under test.
    using Texts = std::array<std::string, MsgListCol::Count>;
    std::map<std::int32_t, Texts> expected;
    expected[20] = {"", "", "", "01-02-2026 10:00:00", euroName + " <anna@x.it>", "",
                    "\x93" "Citazione\x94 \x85 \x96 fine \x9F\x80", "01-02-2026 09:00:00"};
    expected[21] = {"", "", "", "02-02-2026 10:00:00", "0612", "0698", "", ""};
    expected[22] = {"", "", "", "03-02-2026 10:00:00", "\xD6tzi <333>", "Zo\xEB \x80 <3339>", longSubject,
                    "03-02-2026 10:00:00"};
    expected[23] = {"", "", "", "04-02-2026 10:00:00", "", "a@b.it", "", "04-02-2026 10:00:00"};
    expected[9999] = {"", "", "", "<ELIMINATO>", "<ELIMINATO>", "<ELIMINATO>", "<ELIMINATO>", ""};

    // Enough rows for the grid to page, each message in turn, so that scrolled rows take texts of
    // other lengths than they held.
    const std::vector<std::int32_t> ids = {20, 21, 22, 23, 9999, 22, 20};
    TArIDMsg list(300);
    for (std::size_t i = 0; i < list.size(); ++i)
        InitIDMsgEle(list[i], ids[i % ids.size()]);

    // The copying path gives the same texts.
    const auto page = LoadMsgListPageCells(conn.get(), 1, static_cast<int>(ids.size()), {}, false, true, list);
    ASSERT_EQ(page.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t col = MsgListCol::DTRxTx; col < MsgListCol::Count; ++col)
            EXPECT_EQ(page[i].Text[col], expected[ids[i]][col]) << ids[i] << ' ' << col;

    auto grid = gridOver(list);
    const auto checkVisible = [&] {
        const int top = grid->TopRow();
        for (int row = top; row < top + grid->VisibleRowCount() && row <= static_cast<int>(list.size()); ++row) {
            const Texts& want = expected[list[static_cast<std::size_t>(row - 1)].ID];
            for (int col = 0; col < MsgListCol::Count; ++col)
                ASSERT_EQ(grid->GetCellID(col, row), orv::text::fromWin1252(want[static_cast<std::size_t>(col)]))
                    << "row " << row << " column " << col;
        }
    };
    checkVisible();
    for (const int top : {150, 3, 260, 151, 40, 1, 270}) {
        grid->SetTopRow(top);
        ASSERT_EQ(grid->TopRow(), top);
        checkVisible();
    }
}

TEST_F(MsgList, PageOutsideTheListReadsNothing)
{
    TArIDMsg list = listOf({1, 2});
    EXPECT_TRUE(LoadMsgListPageCells(conn.get(), 1, 3, {}, false, false, list).empty());
    EXPECT_TRUE(LoadMsgListPageCells(conn.get(), 0, 2, {}, false, false, list).empty());
    EXPECT_TRUE(LoadMsgListPageCells(conn.get(), 2, 1, {}, false, false, list).empty());
    EXPECT_FALSE(list[0].Loaded || list[1].Loaded);
}

TEST_F(MsgList, SingleRowOfADeletedMessage)
{
    TArIDMsg list = listOf({9999, 3});
    auto grid = std::make_unique<TBXVLStringGrid>();
    grid->SetColCount(MsgListCol::Count);
    grid->SetRecordCount(2, 1, false);
    LoadMsgListRow(conn.get(), 1, list, grid.get(), false, false);
    LoadMsgListRow(conn.get(), 2, list, grid.get(), false, false);
    LoadMsgListRow(conn.get(), 3, list, grid.get(), false, false);   // outside: nothing
    EXPECT_EQ(cell(*grid, MsgListCol::From, 1), "<ELIMINATO>");
    EXPECT_EQ(cell(*grid, MsgListCol::Subject, 1), "<ELIMINATO>");
    EXPECT_EQ(cell(*grid, MsgListCol::To, 2), "Carla <3339876543>");
    EXPECT_FALSE(list[0].Loaded);
    EXPECT_TRUE(list[1].Loaded);
}

TEST_F(MsgList, RowAttributesComeFromTheMessage)
{
    TArIDMsg list = listOf({1, 2, 3, 4, 5, 6, 9, 10});
    (void)LoadMsgListPageCells(conn.get(), 1, 8, {}, true, false, list);
    const TArIDMsgEle& mail = list[0];
    EXPECT_TRUE(mail.Loaded && mail.HasAttachments && mail.Unread);
    EXPECT_EQ(mail.MsgTipo, 'P');
    EXPECT_EQ(mail.IDAccount, 1);
    const TArIDMsgEle& fax = list[1];
    EXPECT_TRUE(fax.HasAttachments);   // the block list begins with a line feed
    EXPECT_EQ(fax.JobStatus, 'R');
    EXPECT_EQ(MsgKindImageOf(fax), MsgKindImage::FaxSending);
    EXPECT_FALSE(list[2].HasAttachments);   // an SMS keeps its text there
    EXPECT_EQ(MsgKindImageOf(list[2]), MsgKindImage::FlashSMS);
    EXPECT_TRUE(list[3].ReceiptAwaited);
    EXPECT_EQ(list[3].Priority, 'A');
    EXPECT_FALSE(list[4].HasAttachments);   // NULL attachments
    EXPECT_TRUE(list[5].Failed);
    EXPECT_TRUE(list[6].InTrash);
    EXPECT_FALSE(list[7].InTrash);          // its folder is gone: no trash, and no box
    EXPECT_EQ(MsgKindImageOf(list[7]), -1); // unknown kind letter: no icon
    EXPECT_FALSE(list[0].RightsKnown);      // the administrator is never restricted
}

TEST_F(MsgList, RestrictedUserSeesDeniedRowsWithTheirIcons)
{
    loginAs(1);
    TArIDMsg list = listOf({7, 6});
    auto grid = gridOver(list);
    EXPECT_EQ(cell(*grid, MsgListCol::Subject, 1), "In uscita");
    EXPECT_EQ(cell(*grid, MsgListCol::From, 2), "<ACCESSO NEGATO>");
    for (const int id : {MsgListCol::DTRxTx, MsgListCol::To, MsgListCol::Subject, MsgListCol::DTCreato})
        EXPECT_EQ(cell(*grid, id, 2), "");
    const TArIDMsgEle& denied = list[1];
    EXPECT_TRUE(denied.Loaded && denied.RightsKnown && denied.ReadDenied && denied.DeleteDenied);
    EXPECT_EQ(MsgKindImageOf(denied), MsgKindImage::Fax);
    EXPECT_TRUE(denied.Failed && denied.Unread);   // the cross and the state icon are still drawn
    EXPECT_TRUE(list[0].RightsKnown);
    EXPECT_FALSE(list[0].ReadDenied);
    // Account 1 takes the outbox's rights: read and modify, no delete.
    EXPECT_FALSE(list[0].ModifyDenied);
    EXPECT_TRUE(list[0].DeleteDenied);
}

TEST_F(MsgList, RightsOfASearchRowComeFromItsVirtualFolder)
{
    loginAs(1);
    TArIDMsg list = listOf({8, 8});
    list[1].IDCartellaMsg = 30;
    const auto page = LoadMsgListPageCells(conn.get(), 1, 2, {}, false, true, list);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].State, TState::Denied);
    EXPECT_TRUE(list[0].ReadDenied);
    EXPECT_EQ(page[1].State, TState::Filled);
    EXPECT_EQ(page[1].Text[MsgListCol::Subject], "Altrui");
    EXPECT_FALSE(list[1].ReadDenied);
}

TEST_F(MsgList, PermissionsOfARowNeverLoaded)
{
    TArIDMsg list = listOf({7, 6, 9999});
    LoadIDMsgPermissions(conn.get(), list[0]);
    EXPECT_FALSE(list[0].RightsKnown);   // the administrator: nothing to compute

    loginAs(1);
    for (TArIDMsgEle& e : list)
        LoadIDMsgPermissions(conn.get(), e);
    // The rows were never shown, so their kinds come with the query: e-mail account 1 inherits the
    // outbox's rights, fax line 1 has no row there.
    EXPECT_TRUE(list[0].RightsKnown);
    EXPECT_FALSE(list[0].ReadDenied);
    EXPECT_TRUE(list[0].DeleteDenied);
    EXPECT_TRUE(list[1].RightsKnown && list[1].ReadDenied);
    EXPECT_FALSE(list[2].RightsKnown);   // gone
    EXPECT_FALSE(list[0].Loaded);

    LoadIDMsgEle(conn.get(), 3, list, true, true);
    EXPECT_FALSE(list[2].Loaded);
}

TEST_F(MsgList, LeggiBFSMsgKeepsEveryByteOfAFaxBlockList)
{
    TBFSMsg msg;
    std::int32_t folder = -5;
    LeggiBFSMsg(conn.get(), 2, msg, folder);
    EXPECT_EQ(msg.ID, 2);
    EXPECT_EQ(folder, 12);
    EXPECT_EQ(msg.Attachments, faxBlocks());
    ASSERT_FALSE(msg.Attachments.empty());
    EXPECT_EQ(msg.Attachments.front(), '\n');
    EXPECT_EQ(msg.MsgTo, "0698765");
    EXPECT_EQ(msg.MsgBCc, "Bianchi");
    EXPECT_EQ(msg.JobStatus, "R");
    EXPECT_EQ(msg.RecvdSent, "S");
    EXPECT_EQ(msg.Priority, " ");
    EXPECT_EQ(msg.DTRxTx, "04-01-2026 10:00:00");
    EXPECT_EQ(msg.MsgFromEx, "0612345");

    LeggiBFSMsg(conn.get(), 1, msg, folder);
    EXPECT_EQ(msg.MsgFromEx, "Anna Neri <anna@cliente.it>");
    EXPECT_TRUE(msg.InElaborazione);
}

TEST_F(MsgList, LeggiBFSMsgOfAMissingMessage)
{
    TBFSMsg msg;
    msg.ID = 3;
    msg.MsgSubject = "vecchio";
    std::int32_t folder = 42;
    LeggiBFSMsg(conn.get(), 9999, msg, folder);
    EXPECT_EQ(msg.ID, 0);
    EXPECT_TRUE(msg.MsgSubject.empty());
    EXPECT_EQ(folder, 42);
}

// --- The IDs of a list ------------------------------------------------------------------------------

// The IDs of `list` from its first row up to row `count`.
std::vector<std::int32_t> idsOf(const TArIDMsg& list, std::size_t count)
{
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < count && i < list.size(); ++i)
        out.push_back(list[i].ID);
    return out;
}

TEST_F(MsgList, ListIDsComeInTheGivenOrderNotLoaded)
{
    const auto query = orv::mainwin::MsgListIDQuery(FolderKindInbox, 12, "", "", {});
    ASSERT_TRUE(query);
    const TArIDMsg list = orv::mainwin::readMsgListIDs(conn.get(), *query, "Messaggi.ID DESC");
    EXPECT_EQ(idsOf(list, list.size()), (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const TArIDMsgEle& e) { return e.Loaded; }));
    EXPECT_EQ(idsOf(orv::mainwin::readMsgListIDs(conn.get(), *query, DefaultMsgListOrder), 5),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5}));   // newest first
}

TEST_F(MsgList, ChunksReadTheFolderInTheDefaultOrderToItsEnd)
{
    const auto query = orv::mainwin::MsgListSelection(FolderKindInbox, 12, "", "", {});
    ASSERT_TRUE(query);
    // Counted at three rows; the chunks bring five.
    TArIDMsg list(3);
    std::size_t count = 0;
    std::optional<orv::mainwin::TListKey> last;
    EXPECT_EQ(orv::mainwin::readMsgListChunk(conn.get(), *query, last, 2, list, count), 2);
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ID, 2);
    EXPECT_EQ(last->DTRxTx, "2026-01-04 10:00:00");
    EXPECT_EQ(orv::mainwin::readMsgListChunk(conn.get(), *query, last, 2, list, count), 2);
    EXPECT_EQ(orv::mainwin::readMsgListChunk(conn.get(), *query, last, 2, list, count), 1);
    EXPECT_EQ(orv::mainwin::readMsgListChunk(conn.get(), *query, last, 2, list, count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(idsOf(list, list.size()), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));

    EXPECT_EQ(orv::mainwin::countMsgList(conn.get(), *query), 5);
}

TEST_F(MsgList, ChunksOfAUserLimitedByAccountHoldOnlyThoseAccountsInOrder)
{
    using orv::mainwin::TListAccount;
    struct Case {
        std::vector<TListAccount> accounts;
        std::vector<std::int32_t> expected;
    };
    for (const Case& c : {Case{{{'P', 1}, {'S', 1}}, {1, 3, 4}}, Case{{{'F', 1}}, {2}},
                          Case{{{'S', 1}, {'B', 1}, {'P', 1}}, {1, 3, 4, 5}}, Case{{{'P', 2}, {'F', 2}}, {}}}) {
        orv::mainwin::TListSelection selection;
        selection.Kind = FolderKindInbox;
        selection.Folder = 12;
        selection.Accounts = c.accounts;
        // One row a chunk, so that every chunk starts after a key.
        TArIDMsg list;
        std::size_t count = 0;
        std::optional<orv::mainwin::TListKey> last;
        while (orv::mainwin::readMsgListChunk(conn.get(), selection, last, 1, list, count) == 1) {
        }
        EXPECT_EQ(idsOf(list, count), c.expected);
        EXPECT_EQ(orv::mainwin::countMsgList(conn.get(), selection), static_cast<int>(c.expected.size()));
        // The list read at once agrees.
        EXPECT_EQ(idsOf(orv::mainwin::readMsgListIDs(conn.get(), orv::mainwin::MsgListIDQuery(selection),
                                                     DefaultMsgListOrder),
                        c.expected.size()),
                  c.expected);
    }
}

TEST_F(MsgList, PendingCountsTheFolderAlone)
{
    EXPECT_EQ(orv::mainwin::countMsgListPending(conn.get(), 12), 2);   // messages 1 and 4
    EXPECT_EQ(orv::mainwin::countMsgListPending(conn.get(), 13), 2);
    EXPECT_EQ(orv::mainwin::countMsgListPending(conn.get(), 30), 0);   // the virtual folder holds none of its own
}

TEST_F(MsgList, SMSTextBecomesTheBody)
{
    TBFSMsg msg;
    std::int32_t folder = 0;
    LeggiBFSMsg(conn.get(), 3, msg, folder);
    SMSTextToBody(msg);
    EXPECT_EQ(msg.TextBody, "Testo SMS");
    EXPECT_TRUE(msg.Attachments.empty());
}

TEST_F(MsgList, PaintedPageShowsIconsAndABoldRow)
{
    TImageList kinds;
    TImageList states;
    InitImageListMsgTipo(kinds);
    InitImageListgrListMsg(states);
    ASSERT_EQ(kinds.count(), MsgKindImage::Count);
    ASSERT_EQ(states.count(), MsgStateImage::Count);

    QWidget host;
    host.resize(900, 300);
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(0, 0, 880, 280);
    grid->SetColCount(MsgListCol::Count);
    for (int c = 0; c < MsgListCol::Count; ++c)
        grid->SetColWidths(c, c <= MsgListCol::Attachment ? 24 : 110);
    TArIDMsg list = listOf({1, 2, 4, 3});
    const char folderKind = 'I';
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
        LoadMsgListPage(conn.get(), first, last, {}, false, false, g, list);
    };
    grid->OnDrawCell = [&](TBXVLStringGrid* g, int col, int row, QPainter& canvas, const QRect& rect, bool selected) {
        (void)DrawMsgListCell(g, col, row, kinds, states, folderKind, list, canvas, rect, selected);
    };
    SetMsgListTitleImages(grid, states, folderKind);
    host.show();
    grid->SetRecordCount(static_cast<int>(list.size()), 4, true);

    const auto shot = [&] { return grid->viewport()->grab().toImage(); };
    // A cell in the image's own pixels: at twice the scale the image has twice as many.
    const auto pixels = [&](const QImage& image, int col, int row) {
        const QRectF r = grid->visualRect(grid->model()->index(row - 1, col));
        const qreal ratio = image.devicePixelRatio();
        return QRectF(r.topLeft() * ratio, r.size() * ratio).toRect();
    };
    const auto cellHas = [&](const QImage& image, int col, int row, const QColor& colour) {
        const QRect r = pixels(image, col, row);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    const auto ink = [&](const QImage& image, int col, int row) {
        const QRect r = pixels(image, col, row);
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        return dark;
    };

    const QImage plain = shot();
    EXPECT_TRUE(cellHas(plain, 0, 1, QColor(255, 230, 120)));   // unread envelope in the fixed column
    EXPECT_FALSE(cellHas(plain, 0, 2, QColor(255, 230, 120)));
    EXPECT_TRUE(cellHas(plain, 1, 2, QColor(0, 160, 0)));       // fax being sent
    EXPECT_TRUE(cellHas(plain, 5, 3, QColor(255, 0, 0)));       // high priority: the red frame
    EXPECT_FALSE(cellHas(plain, 5, 4, QColor(255, 0, 0)));
    EXPECT_TRUE(grid->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isValid());

    grid->OnCellBold = [&](TBXVLStringGrid* g, int col, int row) {
        return MsgListCellBold(g, col, row, folderKind, list);
    };
    const QImage withBold = shot();
    EXPECT_GT(ink(withBold, MsgListCol::Subject, 1), ink(plain, MsgListCol::Subject, 1));   // unread: bold
    EXPECT_EQ(ink(withBold, MsgListCol::Subject, 2), ink(plain, MsgListCol::Subject, 2));

    // Asked first which cells it draws on, the owner draws only those: the same pixels, on the
    // current row and on a selected one too.
    grid->ToggleRowSelection(2);
    const QImage everyCell = shot();
    int drawn = 0;
    grid->OnDrawCell = [&](TBXVLStringGrid* g, int col, int row, QPainter& canvas, const QRect& rect, bool selected) {
        ++drawn;
        (void)DrawMsgListCell(g, col, row, kinds, states, folderKind, list, canvas, rect, selected);
    };
    grid->OnCellDrawn = [&](TBXVLStringGrid* g, int col, int row, bool selected) {
        return MsgListCellDrawn(g, col, row, folderKind, list, selected);
    };
    EXPECT_EQ(shot(), everyCell);
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 4 * MsgListCol::Count);
}

} // namespace

namespace {

// The decorations of a data cell stroked as lines of a one-pixel pen, each stopping one pixel
// short of its end point: what DrawMsgListCell must show, pixel for pixel.
void strokeDecorations(QPainter& p, const QRect& r, const TMsgCellLook& look)
{
    struct Stroke {
        QColor colour;
        QLine at;
    };
    std::vector<Stroke> strokes;
    const auto add = [&](const QColor& colour, QPoint from, QPoint to) {
        to -= QPoint(to.x() > from.x() ? 1 : 0, to.y() > from.y() ? 1 : 0);
        strokes.push_back({colour, QLine(from, to)});
    };
    const int lastY = r.top() + r.height() - 2;   // the frame's bottom line
    if (look.TrashLines) {
        const int mid = r.top() + r.height() / 2;
        for (const int y : {mid - 1, mid + 2})
            add(QColor(192, 192, 192), {r.left(), y}, {r.left() + r.width(), y});
    }
    if (look.Frame != TMsgFrameColour::None) {
        const QColor colour = look.Frame == TMsgFrameColour::Aqua ? QColor(0, 255, 255) : QColor(255, 0, 0);
        const int x1 = r.left() + (look.FrameLeftEdge ? 1 : 0);
        const int x2 = r.left() + r.width() - (look.FrameRightEdge ? 1 : 0);
        for (const int y : {r.top() + 1, lastY})
            add(colour, {x1, y}, {x2, y});
        if (look.FrameLeftEdge)
            add(colour, {r.left() + 1, r.top() + 1}, {r.left() + 1, lastY});
        if (look.FrameRightEdge)
            add(colour, {r.left() + r.width() - 2, r.top() + 1}, {r.left() + r.width() - 2, lastY});
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Stroke& s : strokes) {
        p.setPen(QPen(s.colour, 1));
        p.drawLine(s.at);
    }
}

struct DecorationCase {
    const char* name;
    qreal scale;
    QPointF shift;   // where the painter puts the list, as a window does
};

class MsgListDecorationPixels : public ::testing::TestWithParam<DecorationCase> {
protected:
    // What `draw` paints on a white image of the case's scale, the painter moved as the case says
    // and clipped to `clip` when given.
    template <typename Draw>
    QImage paint(const std::optional<QRect>& clip, Draw draw) const
    {
        const DecorationCase& c = GetParam();
        QImage image((QSizeF(140, 60) * c.scale).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(c.scale);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(c.shift);
        if (clip)
            p.setClipRect(*clip);
        draw(p);
        p.end();
        return image;
    }
};

TEST_P(MsgListDecorationPixels, LinesLookAsStroked)
{
    TArIDMsg list(3);
    for (TArIDMsgEle& e : list) {
        e.Loaded = true;
        e.MsgTipo = 'P';
    }
    list[0].Priority = 'A';   // red frame
    list[1].Priority = 'B';   // aqua frame
    list[2].Priority = 'A';
    list[2].InTrash = true;   // trash lines and the frame
    const char folderKind = 'V';
    TImageList none;
    const QSize sizes[] = {QSize(1, 1), QSize(1, 4), QSize(2, 3), QSize(3, 2), QSize(4, 5), QSize(5, 4), QSize(110, 17)};
    int decorated = 0;
    // Text columns only, so that the first, a middle and the last position carry no icon; a grid
    // of one data column frames both ends of the same cell.
    for (const TVLArrayInteger& ids : {TVLArrayInteger{MsgListCol::State, MsgListCol::Subject, MsgListCol::From,
                                                       MsgListCol::To},
                                       TVLArrayInteger{MsgListCol::State, MsgListCol::Subject}}) {
        TBXVLStringGrid grid;
        grid.SetColCount(static_cast<int>(ids.size()));
        grid.ColIDs = ids;
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; col < grid.ColCount(); ++col)
                for (const QSize size : sizes) {
                    const QRect rect(QPoint(7, 5), size);
                    const QImage drawn = paint(rect, [&](QPainter& p) {
                        (void)DrawMsgListCell(&grid, col, row, none, none, folderKind, list, p, rect, false);
                    });
                    TMsgCellQuery cell;
                    cell.ColID = grid.GetColID(col);
                    cell.GridCol = col;
                    cell.LastGridCol = grid.ColCount() - 1;
                    cell.Ele = &list[static_cast<std::size_t>(row - 1)];
                    cell.FolderKind = folderKind;
                    cell.Current = row == grid.Row();
                    const TMsgCellLook look = DecideMsgListCell(cell);
                    ASSERT_TRUE(look.Frame != TMsgFrameColour::None);
                    ASSERT_EQ(look.TrashLines, row == 3);
                    const QImage stroked = paint(rect, [&](QPainter& p) { strokeDecorations(p, rect, look); });
                    EXPECT_EQ(drawn, stroked) << "row " << row << " col " << col << " cell " << size.width() << "x"
                                              << size.height();
                    QImage blank = drawn;
                    blank.fill(Qt::white);
                    decorated += drawn != blank ? 1 : 0;
                }
    }
    EXPECT_GT(decorated, 0);
}

// What DrawMsgListCell draws on a painter not clipped to the cell is what it draws clipped to it, for
// icons on their backgrounds, the cross of a failed message, frames and trash lines, on the
// current and on selected rows, in cells large and too small for an icon.
TEST_P(MsgListDecorationPixels, CellsLookTheSameUnclipped)
{
    TImageList kinds;
    TImageList states;
    InitImageListMsgTipo(kinds);
    InitImageListgrListMsg(states);
    TArIDMsg list(4);
    list[0] = {.MsgTipo = 'P', .Priority = 'A', .Loaded = true, .HasAttachments = true, .Unread = true};
    list[1] = {.MsgTipo = 'F', .JobStatus = 'R', .Loaded = true, .Failed = true, .InTrash = true};
    list[2] = {.MsgTipo = 'S', .Priority = 'S', .Loaded = true, .ReceiptAwaited = true};
    list[3] = {.MsgTipo = 'B', .Priority = 'B', .Loaded = true, .HasAttachments = true, .InTrash = true};
    const char folderKind = 'V';
    TBXVLStringGrid grid;
    const TVLArrayInteger ids{MsgListCol::State, MsgListCol::Kind, MsgListCol::Attachment, MsgListCol::Subject,
                              MsgListCol::From};
    grid.SetColCount(static_cast<int>(ids.size()));
    grid.ColIDs = ids;
    const QSize sizes[] = {QSize(16, 16), QSize(24, 17), QSize(110, 17), QSize(15, 17), QSize(24, 15), QSize(3, 3)};
    int drawn = 0;
    for (int row = 1; row <= 4; ++row)
        for (int col = 0; col < grid.ColCount(); ++col)
            for (const QSize size : sizes)
                for (const bool selected : {false, true}) {
                    const QRect rect(QPoint(7, 5), size);
                    const auto cell = [&](QPainter& p) {
                        (void)DrawMsgListCell(&grid, col, row, kinds, states, folderKind, list, p, rect,
                                              selected);
                    };
                    const QImage unclipped = paint(std::nullopt, cell);
                    EXPECT_EQ(unclipped, paint(rect, cell)) << "row " << row << " col " << col << " cell " << size.width()
                                                      << "x" << size.height() << " selected " << selected;
                    QImage blank = unclipped;
                    blank.fill(Qt::white);
                    drawn += unclipped != blank ? 1 : 0;
                }
    EXPECT_GT(drawn, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, MsgListDecorationPixels,
    ::testing::Values(DecorationCase{"one", 1.0, {0, 0}}, DecorationCase{"oneMoved", 1.0, {13, 29}},
                      DecorationCase{"oneHalfPixel", 1.0, {0.5, 0}}, DecorationCase{"two", 2.0, {13, 29}},
                      DecorationCase{"oneAndAHalf", 1.5, {3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
