/*
 * Covers what a folder tree needs in order to be shown: shortened paths, the names of contact
 * kinds, the walks down to sub-folders and up to ancestors, and the loading of one level for a
 * given user. The first two are plain functions checked from tables. The rest run on the folders
 * set up by FolderOffice, which include a pair that are each other's parent. The last test uses
 * several connections at once to check how reads behave while another connection holds the table.
 */
#include "CaseName.h"
#include "FolderTree.h"

#include "ContactKinds.h"
#include "FolderOffice.h"
#include "Folders.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using orv::test::FolderOffice;

using orv::test::caseName;

struct ShortenCase {
    const char* name;
    const char* path;
    // The length the path is meant to have, checked before the call, so a typing slip cannot move
    // a case off the limit of 40 it is there to test.
    std::size_t length;
    const char* expected;
};
class ShortenPathCases : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenPathCases, KeepsFirstAndLastPart)
{
    const ShortenCase& c = GetParam();
    ASSERT_EQ(std::strlen(c.path), c.length);
    EXPECT_EQ(ShortenPath(c.path), c.expected);
}

// Up to 40 characters a path stays as it is. Beyond that the first and last parts remain, with
// "..." for what lies between; with two parts the first goes as well. The last part is not cut, so
// a single part of 43 characters comes out at 47.
INSTANTIATE_TEST_SUITE_P(FolderTree, ShortenPathCases, ::testing::Values(
    ShortenCase{"empty", "", 0, ""},
    ShortenCase{"exactly_40_unchanged", "Studio Legale\\Posta\\Clienti\\Rossi Mario1", 40,
                "Studio Legale\\Posta\\Clienti\\Rossi Mario1"},
    ShortenCase{"41_two_parts", "Studio Legale Associato\\Posta in arrivo12", 41, "...\\Posta in arrivo12"},
    ShortenCase{"45_four_parts", "Studio Legale\\Posta\\Clienti\\Rossi Mario e Co.", 45,
                "Studio Legale\\...\\Rossi Mario e Co."},
    ShortenCase{"one_long_part", "Archivio generale della corrispondenza 2023", 43,
                "...\\Archivio generale della corrispondenza 2023"},
    ShortenCase{"slash_is_no_separator", "Clienti/Fornitori 2022-2023/Contratti e ordini", 46,
                "...\\Clienti/Fornitori 2022-2023/Contratti e ordini"}),
    caseName);

struct KindCase {
    const char* name;
    int kind;
    const char* expected;
};
class ContactKindNames : public ::testing::TestWithParam<KindCase> {};

TEST_P(ContactKindNames, InItalian)
{
    EXPECT_EQ(TipoRecapitoToStr(GetParam().kind), GetParam().expected);
}

// A kind outside 0 to 6 gives an empty text instead of an error.
INSTANTIATE_TEST_SUITE_P(FolderTree, ContactKindNames, ::testing::Values(
    KindCase{"office", 0, "ufficio"}, KindCase{"fax", 1, "fax"}, KindCase{"mobile", 2, "cellulare"},
    KindCase{"home", 3, "abitazione"}, KindCase{"pager", 4, "cerca-persone"}, KindCase{"email", 5, "e-mail"},
    KindCase{"web", 6, "sito web"}, KindCase{"below_range", -1, ""}, KindCase{"above_range", 7, ""}),
    caseName);

class SubFolders : public FolderOffice {};

TEST_F(SubFolders, ByLevelAndInTreeOrder)
{
    // The 99 shows that the IDs are appended to what the array already holds. The direct children
    // of 11 come first, then the deeper folders 16 and 18.
    TVLArrayInteger byLevel{99};
    GetSubFolderIDs(conn.get(), 11, byLevel);
    EXPECT_EQ(byLevel, (TVLArrayInteger{99, 12, 13, 14, 15, 17, 16, 18}));

    TVLArrayInteger inOrder;
    GetSubFolderIDsInOrder(conn.get(), 11, inOrder);
    // Here a folder is followed at once by its own sub-folders, so 16 comes right after its parent
    // 12.
    EXPECT_EQ(inOrder, (TVLArrayInteger{12, 16, 13, 14, 15, 17, 18}));
}

TEST_F(SubFolders, LoopOfParentsEnds)
{
    TVLArrayInteger byLevel;
    GetSubFolderIDs(conn.get(), 50, byLevel);
    // 50 and 51 are each other's parent, so the walk has to stop on meeting a folder again, and
    // the starting folder is not listed.
    EXPECT_EQ(byLevel, (TVLArrayInteger{51}));
    TVLArrayInteger inOrder;
    GetSubFolderIDsInOrder(conn.get(), 51, inOrder);
    EXPECT_EQ(inOrder, (TVLArrayInteger{50}));
}

TEST_F(SubFolders, AncestorsFromTheTop)
{
    // The folder itself is left out, so 16 gives its three ancestors; a top folder and an unknown
    // ID both give an empty list.
    EXPECT_EQ(FolderAncestors(conn.get(), 16), (TVLArrayInteger{10, 11, 12}));
    EXPECT_EQ(FolderAncestors(conn.get(), 10), TVLArrayInteger{});
    EXPECT_EQ(FolderAncestors(conn.get(), 999), TVLArrayInteger{});
    EXPECT_EQ(FolderAncestors(conn.get(), 50), (TVLArrayInteger{51}));
}

TEST_F(SubFolders, LevelAsARestrictedUserSeesIt)
{
    const auto level = LoadFolderLevel(conn.get(), 11, {"1", true}, false, false);
    // Folder 11 has five children, but this user has rights to three. The entries carry those
    // rights in Permessi, which stays empty for the unrestricted viewer further down.
    ASSERT_EQ(level.size(), 3U);
    EXPECT_EQ(level[0].Data.ID, 12);
    EXPECT_EQ(level[0].Text, " In entrata ");
    EXPECT_EQ(level[0].Images.image, 2);
    EXPECT_EQ(level[0].Images.selected, 3);
    EXPECT_EQ(level[0].Data.Tipo, 'I');
    EXPECT_EQ(level[0].Data.IDParent, 11);
    ASSERT_TRUE(level[0].Data.Permessi.has_value());
    EXPECT_EQ(level[0].Data.Permessi->ID, 104);
    EXPECT_EQ(level[1].Data.ID, 13);
    EXPECT_EQ(level[2].Data.ID, 17);
    // The button counts only the sub-folders the user may see: none under "In entrata" and
    // "Archivio", whose "Pratiche" and "Vecchi" are not the user's; those of "Rossi" are.
    for (const auto& e : level)
        EXPECT_FALSE(e.HasExpandButton) << e.Data.ID;
    const auto top = LoadFolderLevel(conn.get(), 10, {"1", true}, false, false);
    ASSERT_EQ(top.size(), 1U);
    EXPECT_TRUE(top[0].HasExpandButton);

    const auto unrestricted = LoadFolderLevel(conn.get(), 11, {"1", false}, false, false);
    EXPECT_EQ(unrestricted.size(), 5U);
    EXPECT_FALSE(unrestricted[0].Data.Permessi.has_value());
    EXPECT_TRUE(unrestricted[0].HasExpandButton);
    EXPECT_TRUE(unrestricted[4].HasExpandButton) << unrestricted[4].Data.ID;
}

// Whether a connection to `database` has waited `atLeast` for a table another one holds, as the
// server sees it (other tests share the server).
bool someoneWaitedForATable(TMySQLClient* watcher, const std::string& database, std::chrono::milliseconds atLeast)
{
    // The server shows this state while a statement waits for a table lock. Filtering by database
    // keeps out waits caused by tests running elsewhere.
    return CountRows(watcher, "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = "
                              "'Waiting for table metadata lock' AND DB = " + sqlText(database) +
                                  " AND TIME_MS >= " + std::to_string(atLeast.count())) > 0;
}

// A tree or a picker reads the folders as a read: another workstation's step that holds them
// (a sub-tree deletion) for longer than a change waits keeps the level waiting, and the level comes
// once the step ends; held past the read's own wait, the refusal says the folders were not read.
TEST_F(SubFolders, ALevelBehindAnotherWorkstationsStepWaitsAsARead)
{
    // Three connections take part: other holds the table, watcher polls the server's process list,
    // and mine does the read under test. While the thread runs, it alone uses the first two, and
    // the main thread keeps to mine.
    auto other = orv::test::connectClient(*s_db);
    auto watcher = orv::test::connectClient(*s_db);
    {
        const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1));
        auto mine = orv::test::connectClient(*s_db);
        BXMySQLQuery(other.get(), "LOCK TABLES Cartelle WRITE");
        // Releases the table only once a reader has been seen waiting two seconds, past the one
        // second set above. The deadline keeps the loop from running forever if no reader ever
        // waits.
        std::thread step([&] {
            const auto deadline = std::chrono::steady_clock::now() + orv::test::patience();
            while (!someoneWaitedForATable(watcher.get(), s_db->name(), std::chrono::seconds(2)) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            BXMySQLQuery(other.get(), "UNLOCK TABLES");
        });
        std::size_t shown = 0;
        // The exception must not leave this block: destroying a thread that has not been joined
        // ends the whole program.
        try {
            shown = LoadFolderLevel(mine.get(), 11, {"2", false}, false, false).size();
        } catch (const EMySqlError& e) {
            ADD_FAILURE() << e.what();
        }
        step.join();
        EXPECT_EQ(shown, 5U);
    }
    // The second value limits the read itself to two seconds. Nothing releases the table this
    // time, so the read must run into that limit and be refused.
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    auto mine = orv::test::connectClient(*s_db);
    BXMySQLQuery(other.get(), "LOCK TABLES Cartelle WRITE");
    try {
        (void)FolderAncestors(mine.get(), 16);
        ADD_FAILURE() << "read through a held table";
    } catch (const EMySqlReadRefused& e) {
        EXPECT_STREQ(e.what(), FolderReadRefused);
    }
    BXMySQLQuery(other.get(), "UNLOCK TABLES");
    // After the refusal the same connection must still work, once the table is free.
    EXPECT_EQ(FolderAncestors(mine.get(), 16), (TVLArrayInteger{10, 11, 12}));
}

} // namespace
