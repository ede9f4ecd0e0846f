#include "VirtualFolderSearch.h"

#include "CurrentUser.h"
#include "FolderOffice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace orv::mainwin;
using orv::test::FolderOffice;

namespace {

// Virtual folders Ricerche (30, the office's; user 1 reads it), Clienti (32), Fornitori (33) and one
// whose name holds the LIKE pattern's own letters (34). Messages: 501 in the inbox in Ricerche and
// Clienti, 502 in the inbox in Ricerche only, 503 in the trash in Ricerche and Clienti, 504 in
// Bianchi's inbox (not readable by user 1) in Ricerche, 505 in the inbox with its Clienti
// assignment stored twice.
class VirtualFolderSearchTest : public FolderOffice {
protected:
    static void SetUpTestSuite()
    {
        FolderOffice::SetUpTestSuite();
        s_db->exec(
            "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (32, 'Clienti', 0, 'V', '9'),"
            " (33, 'Fornitori', 0, 'V', '8'), (34, 'L''ufficio 50%_\\\\ tutto', 0, 'V', '9');"
            "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgSubject, DTRxTx, DTCreato) VALUES"
            " (501, 12, 'P', 1, 'uno', '2026-03-05', '2026-03-05'), (502, 12, 'P', 1, 'due', '2026-03-04', '2026-03-04'),"
            " (503, 15, 'P', 1, 'tre', '2026-03-03', '2026-03-03'), (504, 21, 'P', 3, 'quattro', '2026-03-02', '2026-03-02'),"
            " (505, 12, 'P', 1, 'cinque', '2026-03-01', '2026-03-01');"
            "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (501, 30), (501, 32), (502, 30), (503, 30),"
            " (503, 32), (504, 30), (505, 32), (505, 32);");
    }
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    std::vector<std::pair<int, int>> found(const TVLArrayInteger& folders, TVirtualSearchMode mode, bool noTrash)
    {
        const TSearchResult r = SearchVirtualFolders(conn.get(), folders, mode, noTrash, DefaultMsgListOrder, -1);
        std::vector<std::pair<int, int>> rows;
        for (const TArIDMsgEle& e : r.Rows)
            rows.emplace_back(e.ID, e.IDCartellaMsg);
        return rows;
    }
};

using FoundRows = std::vector<std::pair<int, int>>;

struct ModeCase {
    const char* name;
    TVirtualSearchMode mode;
    bool noTrash;
    FoundRows expected;
};

class VirtualFolderModes : public VirtualFolderSearchTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(VirtualFolderModes, FindTheMessagesOfTwoFolders)
{
    const ModeCase& c = GetParam();
    // FoundRows of one message in two folders share the order's keys: compared as a set.
    FoundRows rows = found({30, 32}, c.mode, c.noTrash);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.expected);
}

// In all: each message in both once; 502 (one folder) and 505 (one folder stored twice) not at all.
// In any: one row per folder the message is in.
INSTANTIATE_TEST_SUITE_P(
    Modes, VirtualFolderModes,
    ::testing::Values(ModeCase{"in_all_without_trash", TVirtualSearchMode::InAll, true, FoundRows{{501, 30}}},
                      ModeCase{"in_all_with_trash", TVirtualSearchMode::InAll, false, FoundRows{{501, 30}, {503, 30}}},
                      ModeCase{"in_any_without_trash", TVirtualSearchMode::InAny, true,
                               FoundRows{{501, 30}, {501, 32}, {502, 30}, {504, 30}, {505, 32}, {505, 32}}},
                      ModeCase{"in_any_with_trash", TVirtualSearchMode::InAny, false,
                               FoundRows{{501, 30}, {501, 32}, {502, 30}, {503, 30}, {503, 32}, {504, 30}, {505, 32},
                                    {505, 32}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VirtualFolderSearchTest, NoFolderFindsNothing)
{
    EXPECT_TRUE(found({}, TVirtualSearchMode::InAny, false).empty());
}

TEST_F(VirtualFolderSearchTest, TheMessageToKeepBecomesCurrent)
{
    const TSearchResult r =
        SearchVirtualFolders(conn.get(), {30}, TVirtualSearchMode::InAny, true, "Messaggi.MsgSubject", 501);
    ASSERT_EQ(r.Rows.size(), 3u);   // due, quattro, uno
    EXPECT_EQ(r.CurrentRow, 3);
    EXPECT_EQ(r.Rows[2].ID, 501);
    const TSearchResult missing =
        SearchVirtualFolders(conn.get(), {30}, TVirtualSearchMode::InAny, true, DefaultMsgListOrder, 999);
    EXPECT_EQ(missing.CurrentRow, 1);
}

TEST_F(VirtualFolderSearchTest, ARestrictedUserGetsNoDeniedRows)
{
    SetCurrentUser(conn.get(), 1, "Rossi");
    // 504 lies in a folder user 1 may not read.
    EXPECT_EQ(found({30}, TVirtualSearchMode::InAny, true), (FoundRows{{501, 30}, {502, 30}}));
}

struct FilterCase {
    const char* name;
    const char* typed;
    TVLArrayInteger expected;
};

class VirtualFolderFilter : public VirtualFolderSearchTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(VirtualFolderFilter, ListsTheFoldersWhoseNameBeginsWithTheText)
{
    EXPECT_EQ(VirtualFolderIDs(conn.get(), GetParam().typed), GetParam().expected);
}

// By Ordine, then Nome. The pattern's own letters match only themselves.
INSTANTIATE_TEST_SUITE_P(
    Names, VirtualFolderFilter,
    ::testing::Values(FilterCase{"empty_lists_all", "", {33, 32, 34, 30}},
                      FilterCase{"blanks_are_trimmed", "  ", {33, 32, 34, 30}},
                      FilterCase{"prefix", "cl", {32}},
                      FilterCase{"not_inside_the_name", "lienti", {}},
                      FilterCase{"quote", "L'uff", {34}},
                      FilterCase{"whole_name_with_wildcards", "L'ufficio 50%_\\ tutto", {34}},
                      FilterCase{"percent_is_a_letter", "%", {}},
                      FilterCase{"underscore_is_a_letter", "_", {}},
                      FilterCase{"backslash_is_a_letter", "\\", {}},
                      FilterCase{"wildcards_inside", "L'ufficio 5_%", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
