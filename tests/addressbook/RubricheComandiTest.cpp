/*
 * Checks the rules that decide which address book commands are enabled or visible, and which book
 * is selected again later, using plain values without a window. The command functions take a set
 * of commands and return a changed copy, so the tests choose the starting state with care: it
 * shows whether a command was really set or just left alone. The last part covers remembering a
 * book, with RicordaRubrica writing the record and NodoRubricaRicordata turning it back into a
 * node, first separately and then as a round trip.
 */
#include "CaseName.h"
#include "RubricheComandi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orv::test::caseName;

// The five editing commands plus "Sposta Contatto", as one compact text: N(uovo contatto),
// G(ruppo), L(ista), P(roprietà), S(posta), E(limina); "-" where disabled.
std::string editing(const TComandiRubrica& c)
{
    // Each command has a fixed position, so "NGL--E" means that Proprietà and Sposta are off.
    std::string out;
    out += c.NuovoContatto ? 'N' : '-';
    out += c.NuovoGruppo ? 'G' : '-';
    out += c.NuovaLista ? 'L' : '-';
    out += c.Proprieta ? 'P' : '-';
    out += c.SpostaContatto ? 'S' : '-';
    out += c.Elimina ? 'E' : '-';
    return out;
}

TComandiRubrica allOff()
{
    // A default TComandiRubrica has these six on, so the opposite start is built by hand.
    TComandiRubrica c;
    c.NuovoContatto = c.NuovoGruppo = c.NuovaLista = c.Proprieta = c.SpostaContatto = c.Elimina = false;
    return c;
}

struct MenuCase {
    const char* name;
    // Starting from the opposite of the expected value proves a change. In grid_book_rows all
    // start off and "---PSE" follows: the last three were switched on and the first three were not
    // touched.
    bool startOn;   // the commands before: all enabled, else all disabled
    TSituazioneRubrica s;
    const char* expected;
};

class AbilitaMenuTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(AbilitaMenuTable, EnablesTheEditingCommands)
{
    const MenuCase& c = GetParam();
    const TComandiRubrica before = c.startOn ? TComandiRubrica{} : allOff();
    EXPECT_EQ(editing(AbilitaMenu(before, c.s)), c.expected);
}

// Node kinds as the plain numbers the functions take; -1 in the tables means that no node is
// selected.
constexpr int book = 0, list = 1, group = 2, ext = 4, extList = 5, extGroup = 6;

// Fields left out keep their defaults, so a case without TreeMode runs in tree mode, and those
// given must follow the order of the struct. A group inside a list is the exception among stored
// nodes: in tree mode Proprietà and Sposta are off although the grid has 2 rows. In grid mode a
// list loses only Proprietà, and SearchOnBook gives it back.
INSTANTIATE_TEST_SUITE_P(Situations, AbilitaMenuTable, ::testing::Values(
    // Tree mode, stored nodes: all on with a tree; "Sposta" follows the rows.
    MenuCase{"tree_book_rows", false, {.NodeKind = book, .GridRows = 3}, "NGLPSE"},
    MenuCase{"tree_book_empty_grid", false, {.NodeKind = book, .GridRows = 0}, "NGLP-E"},
    MenuCase{"tree_list", false, {.NodeKind = list, .GridRows = 1}, "NGLPSE"},
    MenuCase{"tree_group_in_list", false, {.NodeKind = group, .GroupInList = true, .GridRows = 2}, "NGL--E"},
    MenuCase{"tree_group_in_book", false, {.NodeKind = group, .GridRows = 2}, "NGLPSE"},
    // An empty tree leaves the five as they were; only "Sposta" follows the rows.
    MenuCase{"tree_empty_keeps", false, {.NodeKind = book, .TreeEmpty = true, .GridRows = 0}, "------"},
    MenuCase{"tree_no_node_keeps", true, {.NodeKind = -1}, "NGLPSE"},
    // External nodes disable all six, in either mode.
    MenuCase{"tree_external_book", true, {.NodeKind = ext, .GridRows = 5}, "------"},
    MenuCase{"tree_external_list", true, {.NodeKind = extList}, "------"},
    MenuCase{"grid_external_group", true, {.TreeMode = false, .NodeKind = extGroup, .GridRows = 5}, "------"},
    // Grid mode: only Proprietà, Sposta and Elimina change.
    MenuCase{"grid_empty", true, {.TreeMode = false, .NodeKind = book, .GridRows = 0}, "NGL---"},
    MenuCase{"grid_book_rows", false, {.TreeMode = false, .NodeKind = book, .GridRows = 4}, "---PSE"},
    MenuCase{"grid_list_rows", false, {.TreeMode = false, .NodeKind = list, .GridRows = 4}, "----SE"},
    MenuCase{"grid_group_in_list", true,
             {.TreeMode = false, .NodeKind = group, .GroupInList = true, .GridRows = 4}, "NGL---"},
    // A search over a whole book lifts the list and group-in-list rules.
    MenuCase{"grid_search_on_book", false,
             {.TreeMode = false, .NodeKind = list, .GridRows = 4, .SearchOnBook = true}, "---PSE"}),
    caseName);

TEST(AbilitaMenuPicker, AddButtonFollowsNodeAndRows)
{
    TComandiRubrica c;
    // An old hint shows that the call overwrites it. The result goes into the next call each time,
    // so the empty hint expected for a list proves that the one for a book does not linger.
    c.AggiungiHint = "vecchio";
    c = AbilitaMenu(c, {.Modo = 2, .NodeKind = book});
    EXPECT_EQ(c.AggiungiCaption, "Aggi&ungi rubrica");
    EXPECT_EQ(c.AggiungiHint, "Aggiungi intera rubrica");
    EXPECT_TRUE(c.Aggiungi);
    c = AbilitaMenu(c, {.Modo = 2, .NodeKind = extList});
    EXPECT_EQ(c.AggiungiCaption, "Aggi&ungi lista");
    EXPECT_EQ(c.AggiungiHint, "");
    c = AbilitaMenu(c, {.Modo = 3, .NodeKind = extGroup});
    EXPECT_EQ(c.AggiungiCaption, "Aggi&ungi gruppo");
    c = AbilitaMenu(c, {.Modo = 1, .NodeKind = -1});
    EXPECT_FALSE(c.Aggiungi);
    // In grid mode the button is about contacts whatever the node, and it needs at least one row:
    // 0 rows disable it, 1 row enables it.
    c = AbilitaMenu(c, {.Modo = 1, .TreeMode = false, .NodeKind = group, .GridRows = 0});
    EXPECT_EQ(c.AggiungiCaption, "Aggi&ungi contatto");
    EXPECT_FALSE(c.Aggiungi);
    c = AbilitaMenu(c, {.Modo = 1, .TreeMode = false, .NodeKind = group, .GridRows = 1});
    EXPECT_TRUE(c.Aggiungi);
    // Browse mode never touches the add button.
    EXPECT_EQ(AbilitaMenu(TComandiRubrica{}, {.NodeKind = book}).AggiungiCaption, "");
}

struct SwitchCase {
    const char* name;
    int kind;
    bool groupInList;
    // In each row of the table exactly one of the two menu items is visible. listEnabled counts
    // only when listVisible is true, and button is the expected NuovoContatto.
    bool normalVisible, listVisible, listEnabled, button;
};
class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, TheTwoNewContactItems)
{
    const SwitchCase& c = GetParam();
    TComandiRubrica before = allOff();
    // Starts with the list item visible and the commands off, so that hiding the one and enabling
    // the other must come from the call.
    before.NuovoContattoDaListaVisibile = true;
    const TComandiRubrica after = SwitchNuovoContatto(before, 0, c.kind, c.groupInList);
    EXPECT_EQ(after.NuovoContattoVisibile, c.normalVisible);
    EXPECT_EQ(after.NuovoContattoDaListaVisibile, c.listVisible);
    if (c.listVisible) {
        EXPECT_EQ(after.NuovoContattoDaLista, c.listEnabled);
    }
    EXPECT_EQ(after.NuovoContatto, c.button);
    EXPECT_EQ(after.AggiungiCaption, "");
}

// Only a group inside a list blocks new contacts: its list item is shown but disabled, and the
// button is off too. An external list is treated like a book here.
INSTANTIATE_TEST_SUITE_P(Nodes, SwitchTable, ::testing::Values(
    SwitchCase{"book", book, false, true, false, false, true},
    SwitchCase{"list", list, false, false, true, true, true},
    SwitchCase{"group_in_list", group, true, false, true, false, false},
    SwitchCase{"group_in_book", group, false, true, false, false, true},
    SwitchCase{"external_list", extList, false, true, false, false, true},
    SwitchCase{"none", -1, false, true, false, false, true}),
    caseName);

TEST(SwitchNuovoContattoPicker, CaptionByNodeKind)
{
    EXPECT_EQ(SwitchNuovoContatto({}, 1, list, false).AggiungiCaption, "Aggi&ungi lista");
    EXPECT_EQ(SwitchNuovoContatto({}, 2, ext, false).AggiungiCaption, "Aggi&ungi rubrica");
}

TEST(AlberoVuoto, DisablesAndEnablesTheFive)
{
    TComandiRubrica c;
    c.NuovoContattoDaListaVisibile = true;
    c = AbilitaAlberoVuoto(c, true);
    // Sposta is not one of the five and stays on. The item for a new contact from a list is hidden
    // as well.
    EXPECT_EQ(editing(c), "----S-");
    EXPECT_FALSE(c.NuovoContattoDaListaVisibile);
    EXPECT_EQ(editing(AbilitaAlberoVuoto(c, false)), "NGLPSE");
}

// --- Remembering the book ------------------------------------------------------------------------

struct RememberCase {
    const char* name;
    // The fields are the ID or, for an external book, its index, then the name, the node kind and
    // the descriptor file.
    TRubricaRicordata r;
    int modo;
    // The descriptor files in tree order. In mode 1 the first entry is empty and belongs to the
    // accounts book, which moves the others down by one.
    std::vector<AnsiString> files;
    TNodoRubrica expected;
};
class RememberTable : public ::testing::TestWithParam<RememberCase> {};

TEST_P(RememberTable, NodeToSelect)
{
    const RememberCase& c = GetParam();
    EXPECT_EQ(NodoRubricaRicordata(c.r, c.modo, c.files), c.expected);
}

// A file name wins over the index, and if it is not found the result is -1 and not the book now at
// that index. Without a file name the index is used, plus one in mode 1: 1 becomes 2. The accounts
// book is known by its name, with spaces around it ignored, and exists only in mode 1; elsewhere
// index 0 would be a different book, so the result is -1.
INSTANTIATE_TEST_SUITE_P(Cases, RememberTable, ::testing::Values(
    RememberCase{"stored_by_id", {7, "Clienti", 0, ""}, 0, {"a.rub"}, {book, 7}},
    RememberCase{"external_by_index_old_settings", {1, "Fornitori", 4, ""}, 0, {"a.rub", "b.rub"}, {ext, 1}},
    // A descriptor added before the remembered one moves it; the file name still finds it.
    RememberCase{"external_by_file_after_insert", {1, "Fornitori", 4, "forn.rub"}, 0,
                 {"aaa.rub", "clienti.rub", "forn.rub"}, {ext, 2}},
    RememberCase{"external_file_any_case", {0, "Fornitori", 4, "Forn.RUB"}, 0, {"forn.rub"}, {ext, 0}},
    RememberCase{"external_file_gone", {0, "Fornitori", 4, "forn.rub"}, 0, {"altro.rub"}, {ext, -1}},
    RememberCase{"picker_email_index_shifted", {1, "Fornitori", 4, ""}, 1, {"", "a.rub", "b.rub"}, {ext, 2}},
    RememberCase{"accounts_book_in_email_picker", {0, "Orvanto", 4, ""}, 1, {""}, {ext, 0}},
    RememberCase{"accounts_book_in_browse_mode", {0, "Orvanto", 4, ""}, 0, {"a.rub"}, {ext, -1}},
    RememberCase{"accounts_book_in_fax_picker", {0, " Orvanto ", 4, ""}, 2, {"a.rub"}, {ext, -1}}),
    caseName);

struct WriteCase {
    const char* name;
    int kind;
    int id;
    const char* caption;
    const char* file;
    int modo;
    TRubricaRicordata expected;
};
class WriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTable, WhatTheWindowRemembers)
{
    const WriteCase& c = GetParam();
    EXPECT_EQ(RicordaRubrica(c.kind, c.id, c.caption, c.file, c.modo), c.expected);
}

// The caption is stored without its outer spaces. The index is stored without the extra first
// entry of mode 1, so 3 becomes 2 there and stays 3 in mode 0. The accounts book is that first
// entry and keeps 0.
INSTANTIATE_TEST_SUITE_P(Cases, WriteTable, ::testing::Values(
    WriteCase{"stored", book, 12, " Clienti ", "", 0, {12, "Clienti", 0, ""}},
    WriteCase{"external", ext, 3, " Fornitori ", "forn.rub", 0, {3, "Fornitori", 4, "forn.rub"}},
    WriteCase{"external_email_picker", ext, 3, " Fornitori ", "forn.rub", 1, {2, "Fornitori", 4, "forn.rub"}},
    WriteCase{"accounts_book", ext, 0, " Orvanto ", "", 1, {0, "Orvanto", 4, ""}}),
    caseName);

// Written then read back, in every mode, an external book comes back to its own node.
TEST(RememberRoundTrip, SameBookInEveryMode)
{
    for (const int modo : {0, 1, 2, 3}) {
        const std::vector<AnsiString> files =
            modo == 1 ? std::vector<AnsiString>{"", "a.rub", "b.rub"} : std::vector<AnsiString>{"a.rub", "b.rub"};
        // Points to b.rub in either list, so the stored index is 1 in every mode.
        const int index = modo == 1 ? 2 : 1;
        TRubricaRicordata r = RicordaRubrica(ext, index, " B ", "b.rub", modo);
        EXPECT_EQ(NodoRubricaRicordata(r, modo, files), (TNodoRubrica{ext, index})) << modo;
        // Without the file name the way back depends on the index alone, which must again give 2
        // in mode 1 and 1 in the others.
        r.File.clear();   // settings of an older version
        EXPECT_EQ(NodoRubricaRicordata(r, modo, files), (TNodoRubrica{ext, index})) << modo;
    }
}

} // namespace
