/*
 * Checks the moving and deleting of address book contacts, lists, groups and books. The first half
 * passes small hand-made trees and nodes to functions that work without a database: the list of
 * move destinations, the drop rule and the text of the delete question. The second half runs the
 * commands on a MySQL database that SetUp fills with the same rows for each test, giving conn to
 * the command and reading the result back through db. Refused and failing commands are checked for
 * what they leave behind, either by row counts or by a text snapshot taken before and after.
 */
#include "RubricaModifiche.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orv::test;

// --- Destinations of a move -------------------------------------------------------------------------

// Books 1 "Clienti" (groups 50 Amici, 51 Zeta; lists 60 Auguri, 61 Natale) and 2 "Fornitori"
// (group 52 Bar), 3 "Vuota" without groups.
TOrigineSposta office(int kind, std::int32_t book, std::int32_t id, bool searching = false, bool inList = false)
{
    TOrigineSposta o;
    o.Kind = kind;
    o.IDRubrica = book;
    o.ID = id;
    o.Searching = searching;
    o.GroupInList = inList;
    // The books stand in the order 1, 3, 2, and the expected captions keep it: Vuota comes before
    // Fornitori. Sorting by ID would break the cases below.
    o.Rubriche = {{1, "Clienti"}, {3, "Vuota"}, {2, "Fornitori"}};
    // Groups and lists are filed under the ID of their book. Book 3 gets no entry at all, so the
    // destination list also has to cope with a book that has no groups.
    o.Gruppi[1] = {{"Amici", NodoRubrica::Gruppo, 1, 50}, {"Zeta", NodoRubrica::Gruppo, 1, 51}};
    o.Gruppi[2] = {{"Bar", NodoRubrica::Gruppo, 2, 52}};
    // Three lists, so that moving from the middle one, 61, leaves a destination on each side of
    // it.
    o.Liste[1] = {{"Auguri", NodoRubrica::Lista, 1, 60}, {"Natale", NodoRubrica::Lista, 1, 61},
                  {"Pasqua", NodoRubrica::Lista, 1, 62}};
    return o;
}

// The captions are the expected destinations from top to bottom, and an empty vector means that
// the node offers none. Groups carry five leading spaces, which are part of the caption and must
// match exactly.
struct DestCase {
    const char* name;
    TOrigineSposta origin;
    std::vector<std::string> captions;
};

class MoveDestinations : public ::testing::TestWithParam<DestCase> {};

TEST_P(MoveDestinations, AreListedInOrder)
{
    std::vector<std::string> captions;
    for (const TDestinazione& d : DestinazioniSposta(GetParam().origin))
        captions.push_back(d.Caption);
    // Comparing whole vectors makes a missing, extra or misplaced destination fail alike.
    EXPECT_EQ(captions, GetParam().captions);
}

// A group leaves itself out but offers its own book: from Amici the list opens with Clienti and
// Zeta. A whole book leaves itself out unless a search is active, and then Clienti comes first.
// The other books follow, each with its groups below it. The lambda turns name into the test
// suffix, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Nodes, MoveDestinations, ::testing::Values(
    DestCase{"list_other_lists_of_its_book", office(NodoRubrica::Lista, 1, 61), {"Auguri", "Pasqua"}},
    DestCase{"group_its_book_then_other_groups_then_other_books",
             office(NodoRubrica::Gruppo, 1, 50),
             {"Clienti", "     Zeta", "Vuota", "Fornitori", "     Bar"}},
    DestCase{"book_without_search_its_groups_first",
             office(NodoRubrica::Rubrica, 1, 1),
             {"     Amici", "     Zeta", "Vuota", "Fornitori", "     Bar"}},
    DestCase{"book_with_search_itself_first",
             office(NodoRubrica::Rubrica, 1, 1, true),
             {"Clienti", "     Amici", "     Zeta", "Vuota", "Fornitori", "     Bar"}},
    DestCase{"group_inside_a_list_nothing", office(NodoRubrica::Gruppo, 1, 51, false, true), {}},
    DestCase{"external_book_nothing", office(NodoRubrica::RubricaEsterna, 0, 0), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveDestinationsOfADrop, BookTakesItsFirstEntryListOrGroupItsOwn)
{
    // The indexes here are Clienti 0, Zeta 1, Vuota 2, Fornitori 3 and Bar 4. Book 2 owns both 3
    // and 4, and a drop on the book must pick its own line, 3. Group 50 is the source and is not
    // in the list, hence -1.
    const std::vector<TDestinazione> dest = DestinazioniSposta(office(NodoRubrica::Gruppo, 1, 50));
    EXPECT_EQ(DestinazioneDelDrop(dest, NodoRubrica::Rubrica, 2), 3);
    EXPECT_EQ(DestinazioneDelDrop(dest, NodoRubrica::Rubrica, 1), 0);
    EXPECT_EQ(DestinazioneDelDrop(dest, NodoRubrica::Gruppo, 52), 4);
    EXPECT_EQ(DestinazioneDelDrop(dest, NodoRubrica::Gruppo, 50), -1);   // the source group
    // Without the source list 60, Natale is 0 and Pasqua is 1.
    const std::vector<TDestinazione> lists = DestinazioniSposta(office(NodoRubrica::Lista, 1, 60));
    EXPECT_EQ(DestinazioneDelDrop(lists, NodoRubrica::Lista, 62), 1);
}

// --- Drop acceptance ----------------------------------------------------------------------------------

struct DropCase {
    const char* name;
    // The node the contacts are dragged from; target is the node they are dropped on.
    TNodoDrop selected;
    TNodoDrop target;
    bool accepted;
};

class DropAcceptance : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropAcceptance, FollowsTheSelectedNode)
{
    EXPECT_EQ(AccettaDrop(GetParam().selected, GetParam().target), GetParam().accepted);
}

// The fields run kind, own ID, book ID, while office() takes the book before the ID. For a book
// the two numbers are equal.
constexpr TNodoDrop book1{NodoRubrica::Rubrica, 1, 1};
constexpr TNodoDrop book2{NodoRubrica::Rubrica, 2, 2};
constexpr TNodoDrop group50{NodoRubrica::Gruppo, 50, 1};
constexpr TNodoDrop group52{NodoRubrica::Gruppo, 52, 2};
constexpr TNodoDrop list60{NodoRubrica::Lista, 60, 1};
constexpr TNodoDrop list61{NodoRubrica::Lista, 61, 1};
// The one list in book 2, which separates "another list" from "another list of the same book".
constexpr TNodoDrop list70{NodoRubrica::Lista, 70, 2};
constexpr TNodoDrop external{NodoRubrica::RubricaEsterna, 0, 0};
constexpr TNodoDrop externalList{NodoRubrica::ListaEsterna, 0, 0};
// The default value stands for a drop on empty space, where there is no node.
constexpr TNodoDrop nowhere{};

// In these cases a book or group accepts other books and groups, inside its own book or not, and
// refuses itself, lists, external books and empty space. A list accepts just a different list of
// its own book: 60 to 61 passes, 60 to 70 does not because 70 is in book 2. External sources are
// refused.
INSTANTIATE_TEST_SUITE_P(Nodes, DropAcceptance, ::testing::Values(
    DropCase{"book_on_other_book", book1, book2, true},
    DropCase{"book_on_group_of_other_book", book1, group52, true},
    DropCase{"book_on_its_own_group", book1, group50, true},
    DropCase{"group_on_its_book", group50, book1, true},
    DropCase{"group_on_other_group", group50, group52, true},
    DropCase{"book_on_itself", book1, book1, false},
    DropCase{"group_on_itself", group50, group50, false},
    DropCase{"book_on_list", book1, list60, false},
    DropCase{"book_on_external_book", book1, external, false},
    DropCase{"book_outside_any_node", book1, nowhere, false},
    DropCase{"list_on_list_of_its_book", list60, list61, true},
    DropCase{"list_on_itself", list60, list60, false},
    DropCase{"list_on_list_of_other_book", list60, list70, false},
    DropCase{"list_on_book", list60, book1, false},
    DropCase{"external_list_on_anything", externalList, book1, false},
    DropCase{"external_book_on_book", external, book2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Questions ----------------------------------------------------------------------------------------

struct QuestionCase {
    const char* name;
    // One contact is asked about by name, several by their number.
    std::size_t count;
    // An empty name means deletion from the book itself; otherwise the contacts only leave this
    // list, and the text adds that they stay in the book.
    const char* lista;
    // True adds the warning that lists of other books will lose their references too.
    bool altreListe;
    const char* text;
};

class DeleteQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(DeleteQuestion, ReadsAsTheUserSeesIt)
{
    const QuestionCase& c = GetParam();
    // The name holds quotes of its own to show that they go into the text unchanged. It is passed
    // for several contacts as well, where the expected text does not use it.
    EXPECT_EQ(DomandaEliminaContatti(c.count, "Rossi \"Mario\"", c.lista, c.altreListe), c.text);
}

// Line breaks are \r\n and the whole text must match, accented letters included, so this source
// and the one that builds the question have to yield the same bytes for them.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteQuestion, ::testing::Values(
    QuestionCase{"one", 1, "", false, "Confermare eliminazione del contatto \"Rossi \"Mario\"\"?"},
    QuestionCase{"one_in_list", 1, "Auguri", false,
                 "Confermare eliminazione del contatto \"Rossi \"Mario\"\" dalla lista \"Auguri\"?\r\n"
                 "(Il contatto rimarrà comunque presente nella rubrica.)"},
    QuestionCase{"several", 3, "", false,
                 "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 3 contatti selezionati?"},
    QuestionCase{"several_in_list", 2, "Auguri", false,
                 "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dalla lista \"Auguri\" dei 2 "
                 "contatti selezionati?\r\n(I contatti selezionati rimarranno comunque presenti nella rubrica.)"},
    QuestionCase{"one_in_other_books_lists", 1, "", true,
                 "Confermare eliminazione del contatto \"Rossi \"Mario\"\"?\r\n(Uno o più dei contatti da "
                 "eliminare è presente in una o più liste di distribuzione di altre rubriche e saranno quindi "
                 "rimossi anche da queste liste i riferimenti ai contatti da eliminare.)"},
    QuestionCase{"several_in_other_books_lists", 4, "", true,
                 "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 4 contatti selezionati?\r\n(Uno o "
                 "più dei contatti da eliminare è presente in una o più liste di distribuzione di altre rubriche "
                 "e saranno quindi rimossi anche da queste liste i riferimenti ai contatti da eliminare.)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Statements on the database ---------------------------------------------------------------------

class BookChanges : public DataLayer {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the inserts below need its database.
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Fornitori");
        addGroup(db, 50, 1, "Amici");
        addGroup(db, 52, 2, "Bar");
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (60, 1, 'Auguri'), (61, 1, 'Natale'), "
                "(70, 2, 'Ordini')");
        // Contact 10 is the company that 11 and 12 point to. 11 has no company name of its own and
        // 12 has one, which matters when 10 is deleted. 13 is the only contact in group 50. Fields
        // not given here take the helper's defaults, which put the contacts in book 1.
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .nome = "Rossi Mario", .societa = 10});
        addContact(db, {.id = 12, .nome = "Verdi Luca", .societa = 10, .nomeSocieta = "Verdi e figli"});
        addContact(db, {.id = 13, .group = 50, .nome = "Neri Ada"});
        addRecapito(db, 10, ' ', 5, "info@rossi.it", '1');
        addRecapito(db, 11, ' ', 1, "06 1234", '1');
        // TipoEle is 'C' for a contact and 'G' for a group. Contact 11 is in all three lists, 12
        // only in 60, and 13 only in 70, a list of the other book. Many expected results below
        // depend on this spread.
        db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (60, 'C', 11), (60, 'C', 12), "
                "(61, 'C', 11), (70, 'C', 11), (70, 'C', 13), (60, 'G', 50)");
    }

    std::string contact(int id)
    {
        // Gives book/group/company/company name, such as "1/0/10/" for contact 11. A missing row
        // makes the subquery NULL and so reads 'gone'. CONCAT is also NULL when one column is, so
        // an empty last part means an empty string and not NULL.
        return db.scalar("SELECT IFNULL((SELECT CONCAT(IDRubrica, '/', IDGruppo, '/', IDSocieta, '/', NomeSocieta) "
                         "FROM Contatti WHERE ID = " + std::to_string(id) + "), 'gone')");
    }

    std::string count(const std::string& table) { return db.scalar("SELECT COUNT(*) FROM " + table); }

    // Every row of the tables a command writes, to compare before and after.
    std::string snapshot()
    {
        // The rows are sorted so that equal data gives equal text. Each of the three tables must
        // hold at least one row, since GROUP_CONCAT over none is NULL and would turn the whole
        // text into NULL.
        return db.scalar("SELECT CONCAT((SELECT GROUP_CONCAT(CONCAT(ID, IDRubrica, IDGruppo, IDSocieta, NomeSocieta) "
                         "ORDER BY ID) FROM Contatti), '|', (SELECT GROUP_CONCAT(ID_AUTO ORDER BY ID_AUTO) FROM "
                         "Recapiti), '|', (SELECT GROUP_CONCAT(CONCAT(IDLista, TipoEle, IDEle) ORDER BY ID_AUTO) "
                         "FROM ListeDistrEle))");
    }
};

TEST_F(BookChanges, MoveBetweenListsKeepsOneMembership)
{
    // Contact 11 is already in list 61, so the move must not add it a second time: 61 ends with
    // C11 once. Group 50 was not named and stays in 60.
    SpostaContattiFraListe(conn.get(), {11, 12}, 60, 61);
    EXPECT_EQ(listMembers(db, 60), "G50");
    EXPECT_EQ(listMembers(db, 61), "C11,C12");
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(BookChanges, MoveToAnotherBookRemovesOtherBooksMembershipsOnlyWhenAsked)
{
    // The last argument is the destination book, whose own lists do not count. 11 is in lists of
    // book 1, so moving it to 2 gives true. 13 is only in list 70 of book 2, so the answer is
    // false for 2 and true for 1.
    EXPECT_TRUE(ContattiInListeDiAltreRubriche(conn.get(), {11}, 2));
    EXPECT_FALSE(ContattiInListeDiAltreRubriche(conn.get(), {13}, 2));
    EXPECT_TRUE(ContattiInListeDiAltreRubriche(conn.get(), {13}, 1));

    // With false the contact changes book and group but keeps its place in list 60.
    ASSERT_TRUE(SpostaContattiInRubrica(conn.get(), {11}, 2, 52, false));
    EXPECT_EQ(contact(11), "2/52/10/");
    EXPECT_EQ(listMembers(db, 60), "C11,C12,G50");

    // Group 0 puts the contacts directly in the book, so 13 loses group 50. 11 is not part of this
    // call and therefore stays in list 60.
    ASSERT_TRUE(SpostaContattiInRubrica(conn.get(), {12, 13}, 2, 0, true));
    EXPECT_EQ(contact(12), "2/0/10/Verdi e figli");
    EXPECT_EQ(contact(13), "2/0/0/");
    EXPECT_EQ(listMembers(db, 60), "C11,G50");   // 12 left the other book's list
    EXPECT_EQ(listMembers(db, 70), "C11,C13");   // the destination's own list keeps its members
}

TEST_F(BookChanges, MoveToAGoneDestinationTouchesNothing)
{
    const std::string before = snapshot();
    // Book 9 does not exist. The refusal is a false result and not an exception, and memberships
    // stay too, although the last argument asks for their removal.
    EXPECT_FALSE(SpostaContattiInRubrica(conn.get(), {11, 12}, 9, 0, true));
    EXPECT_FALSE(SpostaContattiInRubrica(conn.get(), {11, 12}, 2, 50, true));   // a group of another book
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BookChanges, DeletingACompanyKeepsItsNameOnItsPersons)
{
    // Here each contact is measured against its own book. 11 belongs to book 1 and is in list 70
    // of book 2, so the answer is true; 10 is in no list and 12 only in one of its own book.
    EXPECT_TRUE(ContattiInListeFuoriRubrica(conn.get(), {10, 11}));
    EXPECT_FALSE(ContattiInListeFuoriRubrica(conn.get(), {10, 12}));
    EliminaContatti(conn.get(), {10, 13, 99});   // 99: deleted by another workstation already
    EXPECT_EQ(contact(10), "gone");
    EXPECT_EQ(contact(13), "gone");
    // The link to the deleted company becomes 0, and the empty company name is filled with that of
    // contact 10.
    EXPECT_EQ(contact(11), "1/0/0/Rossi Srl");
    EXPECT_EQ(contact(12), "1/0/0/Verdi e figli");   // a name of its own stays
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Recapiti WHERE IDContatto IN (10, 13)"), "0");
    EXPECT_EQ(listMembers(db, 70), "C11");
}

TEST_F(BookChanges, RemovingFromAListKeepsTheContacts)
{
    // 12 was in no other list, while 11 keeps its place in 61.
    TogliContattiDaLista(conn.get(), {11, 12}, 60);
    EXPECT_EQ(listMembers(db, 60), "G50");
    EXPECT_EQ(listMembers(db, 61), "C11");
    EXPECT_EQ(contact(11), "1/0/10/");
}

TEST_F(BookChanges, NodesHoldingElementsAreNotDeleted)
{
    // A third, empty book for the second half of the test; it also makes the expected count of
    // Rubriche 3.
    addBook(db, 3, "Vuota");
    EXPECT_FALSE(EliminaRubrica(conn.get(), 1));
    EXPECT_FALSE(EliminaLista(conn.get(), 60));
    EXPECT_FALSE(EliminaGruppo(conn.get(), 50));
    EXPECT_EQ(count("Rubriche"), "3");
    EXPECT_EQ(count("ListeDistr"), "3");
    EXPECT_EQ(count("Gruppi"), "2");
    // A refusal must close its transaction as well, or the next command would run inside it.
    EXPECT_FALSE(conn->inTransaction());

    // Each kind of element alone keeps a book.
    for (const std::string& element : {std::string("INSERT INTO Gruppi (ID, IDRubrica, Nome) VALUES (90, 3, 'G')"),
                                       std::string("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (90, 3, 'L')"),
                                       std::string("INSERT INTO Contatti (ID, IDRubrica, Nome) VALUES (90, 3, 'C')")}) {
        db.exec(element);
        EXPECT_FALSE(EliminaRubrica(conn.get(), 3)) << element;
        // Clears all three tables, whichever got the row, so the next round starts with an empty
        // book again.
        db.exec("DELETE FROM Gruppi WHERE ID = 90");
        db.exec("DELETE FROM ListeDistr WHERE ID = 90");
        db.exec("DELETE FROM Contatti WHERE ID = 90");
    }
    // A permission row does not keep the book, and it has to disappear together with it.
    addBookRight(db, 3, 5);
    EXPECT_TRUE(EliminaRubrica(conn.get(), 3));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiRubriche WHERE IDRubrica = 3"), "0");

    // A group inside a list only leaves the list; an empty group goes with its memberships.
    TogliGruppoDaLista(conn.get(), 50, 60);
    EXPECT_EQ(listMembers(db, 60), "C11,C12");
    EXPECT_EQ(count("Gruppi"), "2");
    // Group 52 has no contacts. Being in a list does not count as content, so the deletion goes
    // through and takes the membership along.
    db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (61, 'G', 52)");
    EXPECT_TRUE(EliminaGruppo(conn.get(), 52));
    EXPECT_EQ(listMembers(db, 61), "C11");
}

// A failure half-way through a command leaves every row as it was.
TEST_F(BookChanges, AnInjectedFailureLeavesEveryRowAsItWas)
{
    db.exec("CREATE TRIGGER RifiutaContatto BEFORE DELETE ON Contatti FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cancellazione rifiutata'");
    // Only moves into book 2 are refused. Updates that stay in book 1, such as clearing the link
    // to a deleted company, still pass, so the deletion below is stopped by the other trigger.
    db.exec("CREATE TRIGGER RifiutaSposta BEFORE UPDATE ON Contatti FOR EACH ROW "
            "BEGIN IF NEW.IDRubrica = 2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'spostamento rifiutato'; "
            "END IF; END");
    const std::string before = snapshot();
    EXPECT_THROW(EliminaContatti(conn.get(), {10, 11}), EMySqlError);
    EXPECT_EQ(snapshot(), before);
    // The cast drops the result on purpose, as only the exception matters here.
    EXPECT_THROW((void)SpostaContattiInRubrica(conn.get(), {11, 12}, 2, 0, true), EMySqlError);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(conn->inTransaction());
}

// Another workstation adds a contact to the book between the question and the deletion.
TEST_F(BookChanges, ARowAddedMeanwhileRefusesTheDeletion)
{
    addBook(db, 3, "Vuota");
    // The answer is true at this moment, but the insert through the second connection makes it
    // outdated. EliminaRubrica therefore has to look again itself and cannot rely on an earlier
    // check.
    EXPECT_TRUE(RubricaVuota(conn.get(), 3));
    auto other = connectClient(db);
    BXMySQLQuery(other.get(), "INSERT INTO Contatti (ID, IDRubrica, Nome) VALUES (91, 3, 'Nuovo')");
    EXPECT_FALSE(EliminaRubrica(conn.get(), 3));
    EXPECT_EQ(count("Rubriche"), "3");
}

} // namespace
