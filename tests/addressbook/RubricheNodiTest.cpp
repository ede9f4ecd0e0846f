/*
 * Runs the queries behind the address book tree against a small database of two books. TreeNodes
 * fills that database before each test, and its found() turns a contact query into the IDs it
 * lists, so contact tests compare ID lists whose order counts as well. Child nodes are compared
 * directly as ID, name and kind. The tests of external lists need no rows: they check how a table,
 * a join and a filter become the From and Where text of a query.
 */
#include "RubricheNodi.h"

#include "CaseName.h"
#include "ContattiStore.h"
#include "RubricheComandi.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace orv::test;

//   book 1 "Clienti": groups Zeta (50) and Amici (51); lists Natale (60: contact 11, group 51) and
//     Auguri (61: contact 51); Rossi Srl (10, company), Verdi Luca (12) without group, Bianchi
//     Mario (11) in Amici, Alfa Spa (13, company) and Zorro (51) in Zeta
//   book 2 "Altri": group Altro (52), Neri (20)
class TreeNodes : public DataLayer {
protected:
    // The base fixture is set up first because the rows go into its db. ID 51 is both the group
    // Amici and the contact Zorro, so a query that takes one kind for the other returns a visibly
    // wrong row.
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Altri");
        addGroup(db, 50, 1, "Zeta");
        addGroup(db, 51, 1, "Amici");
        addGroup(db, 52, 2, "Altro");
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .group = 51, .nome = "Bianchi Mario", .ragSoc = "Bianchi"});
        addContact(db, {.id = 12, .nome = "Verdi Luca", .ragSoc = "Verdi"});
        addContact(db, {.id = 13, .group = 50, .kind = 'X', .nome = "Alfa Spa"});
        addContact(db, {.id = 51, .group = 50, .nome = "Zorro"});
        addContact(db, {.id = 20, .book = 2, .nome = "Neri"});
        // List 61 holds contact 51 and list 60 holds group 51; only TipoEle tells the two apart,
        // 'C' for a contact and 'G' for a group.
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (60, 1, 'Natale'), (61, 1, 'Auguri');"
                "INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (60, 'C', 11), (60, 'G', 51),"
                " (61, 'C', 51)");
    }

    // The IDs a search of the database with `query` lists, in grid order.
    TVLArrayInteger found(const TContattiQuery& query)
    {
        // Filled by the search through its last argument. The return value of the search is
        // dropped, so the tests judge by this list alone.
        TVLArrayInteger ids;
        (void)CercaContatti(conn.get(), -1, nullptr, query, "", 0, -1, ids);
        return ids;
    }
};

TEST_F(TreeNodes, BookHoldsItsGroupsThenItsListsByName)
{
    // Amici (51) stands before Zeta (50), and Auguri (61) before Natale (60): in both halves the
    // order by name is the reverse of the order by ID.
    EXPECT_EQ(LeggiFigliNodo(conn.get(), NodoRubrica::Rubrica, 1),
              (std::vector<TNodoFiglio>{{51, "Amici", NodoRubrica::Gruppo},
                                        {50, "Zeta", NodoRubrica::Gruppo},
                                        {61, "Auguri", NodoRubrica::Lista},
                                        {60, "Natale", NodoRubrica::Lista}}));
    EXPECT_EQ(LeggiFigliNodo(conn.get(), NodoRubrica::Rubrica, 2),
              (std::vector<TNodoFiglio>{{52, "Altro", NodoRubrica::Gruppo}}));
}

TEST_F(TreeNodes, ListHoldsOnlyItsGroups)
{
    // Contact 11 is a member of list 60 too, but contacts are rows of the grid and not nodes of
    // the tree.
    EXPECT_EQ(LeggiFigliNodo(conn.get(), NodoRubrica::Lista, 60),
              (std::vector<TNodoFiglio>{{51, "Amici", NodoRubrica::Gruppo}}));
    // The only member of list 61 is contact 51. Were TipoEle ignored, the group Amici, which has
    // the same ID, would appear here.
    EXPECT_TRUE(LeggiFigliNodo(conn.get(), NodoRubrica::Lista, 61).empty());
    EXPECT_TRUE(LeggiFigliNodo(conn.get(), NodoRubrica::Gruppo, 50).empty());
}

// One tree node and the contacts expected for it. For a book node, book and node hold the same ID;
// searching widens a book from its contacts without group to all its contacts.
struct NodeCase {
    const char* name;
    int tipo;
    int book;
    int node;
    bool searching;
    TVLArrayInteger ids;
};
// WithParamInterface adds only the parameter, since TreeNodes already brings the test base class;
// TestWithParam would bring it in a second time.
class NodeContacts : public TreeNodes, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(NodeContacts, ListsTheNodesContactsByName)
{
    const NodeCase& c = GetParam();
    EXPECT_EQ(found(ContattiNodoQuery(c.tipo, c.book, c.node, c.searching)), c.ids);
}

// The searched book runs Alfa 13, Bianchi 11, Rossi 10, Verdi 12, Zorro 51. Group 50 belongs to
// book 1, so asking for it with book 2 finds nothing: book and group must both match. List 60
// gives contact 11 alone, although its group Amici is a member as well.
INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeContacts,
    ::testing::Values(NodeCase{"book_shows_those_without_group", NodoRubrica::Rubrica, 1, 1, false, {10, 12}},
                      NodeCase{"book_searched_takes_every_group", NodoRubrica::Rubrica, 1, 1, true, {13, 11, 10, 12, 51}},
                      NodeCase{"group", NodoRubrica::Gruppo, 1, 50, false, {13, 51}},
                      NodeCase{"group_of_another_book_is_empty", NodoRubrica::Gruppo, 2, 50, false, {}},
                      NodeCase{"list_takes_its_contacts_not_its_groups", NodoRubrica::Lista, 1, 60, false, {11}},
                      NodeCase{"other_list", NodoRubrica::Lista, 1, 61, false, {51}}),
    caseName);

// Groups follow one another by name: after 10 and 12 comes Amici with 11, then Zeta with 13 and
// 51. By group ID, Zeta (50) would come before Amici (51).
TEST_F(TreeNodes, PickersListTheBookByGroupAndItsCompanies)
{
    // Contacts without a group first, then group by group.
    EXPECT_EQ(found(ContattiPerListaQuery(1)), (TVLArrayInteger{10, 12, 11, 13, 51}));
    EXPECT_EQ(found(ContattiPerListaQuery(2)), (TVLArrayInteger{20}));
    // Companies are the contacts of kind 'X', whether in a group or not: Alfa Spa is in Zeta,
    // Rossi Srl has no group.
    EXPECT_EQ(found(SocietaRubricaQuery(1)), (TVLArrayInteger{13, 10}));
    EXPECT_TRUE(found(SocietaRubricaQuery(2)).empty());
}

TEST_F(TreeNodes, NameOfABook)
{
    EXPECT_EQ(NomeRubrica(conn.get(), 2), "Altri");
    // A book that does not exist gives an empty name.
    EXPECT_EQ(NomeRubrica(conn.get(), 9), "");
}

// The first three texts after the name go into the descriptor, the last two are the From and Where
// expected from it.
struct ExternalListCase {
    const char* name;
    const char* tabella;
    const char* join;
    const char* filtro;
    const char* from;
    const char* where;
};
class ExternalListParts : public ::testing::TestWithParam<ExternalListCase> {};

TEST_P(ExternalListParts, JoinAndFilterMakeTheCondition)
{
    const ExternalListCase& c = GetParam();
    const TContattiQuery q = ContattiListaEsternaQuery({"Lista", c.tabella, c.join, c.filtro});
    // From starts with a comma because it continues a table list. Without a table it must be
    // empty, comma included.
    EXPECT_EQ(q.From, c.from);
    EXPECT_EQ(q.Where, c.where);
    EXPECT_TRUE(q.Select.empty());
}

// The AND appears only when join and filter are both present; with one of them the condition is
// that text unchanged, and with neither it is empty.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ExternalListParts,
    ::testing::Values(ExternalListCase{"join_and_filter", "Membri", "A.ID = Membri.ID", "Membri.L = 3", ", Membri",
                                       "A.ID = Membri.ID AND Membri.L = 3"},
                      ExternalListCase{"join_only", "Membri", "A.ID = Membri.ID", "", ", Membri", "A.ID = Membri.ID"},
                      ExternalListCase{"filter_only", "", "", "Tipo = 2", "", "Tipo = 2"},
                      ExternalListCase{"nothing", "", "", "", "", ""}),
    caseName);

} // namespace
