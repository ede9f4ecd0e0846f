/*
 * Checks the editing of books, groups, lists and contact addresses. The database tests put rows in
 * place through db, call the function under test over a client connection, then read the tables
 * back with plain SQL, so a mistake in the code tested cannot hide itself in the check.
 * Parameterized suites carry table names, or a whole change as a function, in their case struct,
 * and one body serves them all. Refusals are checked twice: by the exact text of the EOrvanto
 * thrown and by tables that stayed as they were. The tests of external books, note texts and
 * preselection need no database.
 */
#include "CaseName.h"
#include "RubricaEditing.h"
#include "ContattoEdit.h"
#include "RubricaModifiche.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"
#include "TestClient.h"

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orv::test;

using orv::test::caseName;

// --- Names of books, groups and lists -------------------------------------------------------------

struct RowCase {
    const char* name;
    TRigaRubrica kind;
    // Both this and the counter are pasted into SQL text as identifiers, so they must be literal
    // names: a table with an ID column, and a column of Sistema.
    const char* table;
    const char* counter;
};
class NameRows : public DataLayer, public ::testing::WithParamInterface<RowCase> {};

TEST_P(NameRows, InsertTakesTheCounterRenameKeepsTheId)
{
    const RowCase& c = GetParam();
    addBook(db, 3, "Clienti");
    // With the counter at 40 the new row must get 41. An ID taken from the highest row would show:
    // for the book kind the table already holds 3, which would give 4.
    db.exec(std::string("UPDATE Sistema SET ") + c.counter + " = 40");

    // The apostrophe would end an SQL literal if the name were not escaped on its way into the
    // statement.
    const std::int32_t id = InserisciRiga(conn.get(), c.kind, 3, "Fornitori d'Italia");
    EXPECT_EQ(id, 41);
    EXPECT_EQ(db.scalar(std::string("SELECT ") + c.counter + " FROM Sistema"), "41");
    EXPECT_EQ(LeggiNomeRiga(conn.get(), c.kind, id), AnsiString("Fornitori d'Italia"));
    // A book has no parent, so the stored IDRubrica is looked at for groups and lists alone.
    if (c.kind != TRigaRubrica::Rubrica) {
        EXPECT_EQ(db.scalar(std::string("SELECT IDRubrica FROM ") + c.table + " WHERE ID = 41"), "3");
    }

    // The accented letter has to survive the connection's character set in both directions,
    // writing and reading.
    RinominaRiga(conn.get(), c.kind, id, "Perché no");
    EXPECT_EQ(LeggiNomeRiga(conn.get(), c.kind, id), AnsiString("Perché no"));
    // An ID without a row gives nullopt, which a caller can tell from a row whose name is empty.
    EXPECT_EQ(LeggiNomeRiga(conn.get(), c.kind, 999), std::nullopt);
}

// A suite of its own because a book needs no parent book: it is instantiated for groups and lists,
// while NameRows also runs for books.
class RowsOfABook : public NameRows {};

TEST_P(RowsOfABook, AGroupOrListWithoutBookWritesNothing)
{
    const RowCase& c = GetParam();
    try {
        (void)InserisciRiga(conn.get(), c.kind, 0, "Senza rubrica");
        FAIL() << "inserted without a book";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), RigaRubricaInfo(c.kind).SenzaRubrica);
    }
    EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM ") + c.table), "0");
    // The counter still at 0 shows that a refused insert uses up no number.
    EXPECT_EQ(db.scalar(std::string("SELECT ") + c.counter + " FROM Sistema"), "0");
}

const RowCase bookRow{"book", TRigaRubrica::Rubrica, "Rubriche", "LastID_Rubriche"};
const RowCase groupRow{"group", TRigaRubrica::Gruppo, "Gruppi", "LastID_Gruppi"};
const RowCase listRow{"list", TRigaRubrica::Lista, "ListeDistr", "LastID_Liste"};
INSTANTIATE_TEST_SUITE_P(Kinds, NameRows, ::testing::Values(bookRow, groupRow, listRow), caseName);
INSTANTIATE_TEST_SUITE_P(Kinds, RowsOfABook, ::testing::Values(groupRow, listRow), caseName);

// --- Members of lists -----------------------------------------------------------------------------

using ListFilling = DataLayer;

TEST_F(ListFilling, OnlyTheMissingMembersAreAdded)
{
    addBook(db, 1, "Clienti");
    for (const int id : {1, 2, 3})
        addContact(db, {.id = id, .nome = "Rossi", .ragSoc = "Rossi"});
    addGroup(db, 3, 1, "Fornitori");
    addGroup(db, 4, 1, "Banche");
    // The rows are chosen to mislead a careless check for existing members. List 7 holds group 3
    // but not contact 3, and contact 3 sits in list 8 but not in 7. Only a comparison of list,
    // type and number together finds contact 3 missing from list 7.
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (7, 1, 'Sette'), (8, 1, 'Otto')");
    db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (7, 'C', 2), (7, 'G', 3), (8, 'C', 3)");
    // Of 1, 2 and 3 only contact 2 is already a member, so C1 and C3 are added and C2 is not
    // doubled.
    AddElementiToLista(conn.get(), 7, EleContatto, {1, 2, 3});
    EXPECT_EQ(listMembers(db, 7), "C1,C2,C3,G3");
    AddElementiToLista(conn.get(), 7, EleGruppo, {3, 4});
    EXPECT_EQ(listMembers(db, 7), "C1,C2,C3,G3,G4");
    EXPECT_EQ(listMembers(db, 8), "C3");
}

TEST_F(ListFilling, AListIdBelowOneWritesNothing)
{
    // Zero and a negative number are both tried because the rule is "below one", not "other than
    // zero".
    for (const std::int32_t list : {0, -1}) {
        try {
            AddElementiToLista(conn.get(), list, EleContatto, {1});
            FAIL() << "list " << list << " accepted";
        } catch (const EOrvanto& e) {
            // No contact 1 was added either, so this text also shows that the list's number is
            // judged before the members.
            EXPECT_STREQ(e.what(), IDListaNonValido);
        }
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistrEle"), "0");
}

// Two workstations add the same contacts to the same list at the same moment, round after round:
// each contact ends up in the list once and neither sees an error.
TEST(ListFillingAtOnce, TwoConnectionsAddEachMemberOnce)
{
    TestDatabase db;
    // A clash depends on timing, and a single round could pass by luck.
    constexpr int rounds = 2000;
    const std::vector<std::int32_t> contacts{11, 12, 13};
    addBook(db, 1, "Clienti");
    for (const int id : contacts)
        addContact(db, {.id = id, .nome = "Rossi", .ragSoc = "Rossi"});
    // The sequence table yields 1 to 2000, so a list exists for each round with the round's number
    // as its ID. Each round therefore starts on an empty list.
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) SELECT seq, 1, 'Lista' FROM seq_1_to_" +
            std::to_string(rounds));
    // Each thread needs a connection of its own; over a shared one the two adds could not overlap
    // on the server.
    auto first = connectClient(db);
    auto second = connectClient(db);
    // The guarantee rests on the server's default isolation, which the data layer leaves alone.
    EXPECT_EQ(LookupString(first.get(), "SELECT @@tx_isolation AS Livello", "Livello"), "REPEATABLE-READ");

    // Neither thread goes on until both have arrived, so the two adds of a round start together.
    std::barrier sync(2);
    // One slot for each thread, read only after both joins, so no lock is needed.
    std::vector<std::string> failures(2);
    const auto worker = [&](TMySQLClient* conn, std::size_t w) {
        for (int round = 1; round <= rounds; ++round) {
            sync.arrive_and_wait();
            // The exception is caught inside the loop so that the thread still arrives at the
            // barrier in later rounds. Leaving the loop early would keep the other thread waiting
            // for good.
            try {
                AddElementiToLista(conn, round, EleContatto, contacts);
            } catch (const std::exception& e) {
                // Only the first failure is kept, as later ones may just follow from it.
                if (failures[w].empty())
                    failures[w] = "round " + std::to_string(round) + ": " + e.what();
            }
        }
    };
    std::thread a(worker, first.get(), 0);
    std::thread b(worker, second.get(), 1);
    a.join();
    b.join();

    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // 2000 rounds of 3 contacts make 6000 rows. Together with the check for doubles below, this
    // proves every list complete, since a missing member could otherwise be offset by a doubled
    // one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistrEle"), std::to_string(rounds * contacts.size()));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM (SELECT IDLista FROM ListeDistrEle GROUP BY IDLista, TipoEle, IDEle "
                        "HAVING COUNT(*) > 1) AS Doppi"),
              "0");
}

// --- Rows another user deleted --------------------------------------------------------------------

// A window still shows a list, contact, group or book that another user has just deleted: the
// change writes nothing and says what went.
struct GoneCase {
    const char* name;
    const char* deleted;   // what the other user deleted
    // A plain function pointer, so the lambdas in the cases can capture nothing and must carry
    // their IDs as literals matching the rows of SetUp.
    void (*change)(TMySQLClient* conn);
    const char* told;
};

class ChangeUnderDeletedRow : public DataLayer, public ::testing::WithParamInterface<GoneCase> {
protected:
    // Book 1 with group 5 (contact 10 in it), contact 11, lists 7 and 8 (11 a member of 8); book 2.
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Fornitori");
        addGroup(db, 5, 1, "Banche");
        addContact(db, {.id = 10, .group = 5, .nome = "Rossi", .ragSoc = "Rossi"});
        addContact(db, {.id = 11, .nome = "Bianchi", .ragSoc = "Bianchi"});
        // Gives Recapiti a row, so that a save which dropped the old addresses before failing
        // would show in rows().
        addRecapito(db, 11, ' ', 5, "b@x.it", '1');
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (7, 1, 'Sette'), (8, 1, 'Otto');"
                "INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (8, 'C', 11)");
    }

    // Every row of the tables the address book writes.
    std::string rows()
    {
        // The text works as a snapshot: ORDER BY makes equal tables give equal text, IFNULL turns
        // the NULL of an empty table into an empty string, and the bar keeps one table's rows from
        // running into the next.
        std::string out;
        for (const char* select : {"SELECT GROUP_CONCAT(ID, Nome ORDER BY ID) FROM Rubriche",
                                   "SELECT GROUP_CONCAT(ID, IDRubrica, Nome ORDER BY ID) FROM Gruppi",
                                   "SELECT GROUP_CONCAT(ID, IDRubrica, Nome ORDER BY ID) FROM ListeDistr",
                                   "SELECT GROUP_CONCAT(IDLista, TipoEle, IDEle ORDER BY IDLista, TipoEle, IDEle) "
                                   "FROM ListeDistrEle",
                                   "SELECT GROUP_CONCAT(ID, IDRubrica, IDGruppo, Nome ORDER BY ID) FROM Contatti",
                                   "SELECT GROUP_CONCAT(IDContatto, Recapito ORDER BY IDContatto, Recapito) FROM Recapiti"})
            out += db.scalar(std::string("SELECT IFNULL((") + select + "), '')") + "|";
        return out;
    }
};

TEST_P(ChangeUnderDeletedRow, WritesNothingAndSaysWhatWent)
{
    const GoneCase& c = GetParam();
    db.exec(c.deleted);
    // Taken after the other user's delete, so any difference at the end comes from the change
    // alone.
    const std::string before = rows();
    try {
        c.change(conn.get());
        // ADD_FAILURE does not leave the test, so the tables are still compared when no exception
        // came.
        ADD_FAILURE() << "the change went ahead";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), c.told);
    }
    EXPECT_EQ(rows(), before);
}

// Builds a save that also writes an address, so a contact refused too late would leave traces in
// two tables. A group of 0 means no group.
TContattoSalvataggio newContact(std::int32_t book, std::int32_t group)
{
    TContattoSalvataggio save;
    save.IDRubrica = book;
    save.IDGruppo = group;
    save.Dati.Nome = "Verdi";
    save.RecapitiCambiati = true;
    save.Liste[ListaRecapiti::EMails] = {{TipoRecapito::EMail, "v@x.it", "", true, false}};
    return save;
}

constexpr const char* listGone = "Lista di distribuzione eliminata da un altro utente.";
constexpr const char* groupGone = "Gruppo eliminato da un altro utente.";
constexpr const char* bookGone = "Rubrica eliminata da un altro utente.";
constexpr const char* contactGone = "Contatto eliminato da un altro utente.";

// Some cases mix good and gone rows to catch half-done work. Adding contacts 10 and 11 after 11
// was deleted must not leave 10 in list 7, and moving contact 11 from list 8 to the deleted list 7
// must leave it in list 8.
INSTANTIATE_TEST_SUITE_P(Changes, ChangeUnderDeletedRow, ::testing::Values(
    GoneCase{"members_into_a_deleted_list", "DELETE FROM ListeDistr WHERE ID = 7",
             [](TMySQLClient* c) { AddElementiToLista(c, 7, EleContatto, {10}); }, listGone},
    GoneCase{"a_deleted_contact_into_a_list", "DELETE FROM Contatti WHERE ID = 11",
             [](TMySQLClient* c) { AddElementiToLista(c, 7, EleContatto, {10, 11}); }, contactGone},
    GoneCase{"a_deleted_group_into_a_list", "DELETE FROM Gruppi WHERE ID = 5",
             [](TMySQLClient* c) { AddElementiToLista(c, 7, EleGruppo, {5}); }, groupGone},
    GoneCase{"members_moved_into_a_deleted_list", "DELETE FROM ListeDistr WHERE ID = 7",
             [](TMySQLClient* c) { SpostaContattiFraListe(c, {11}, 8, 7); }, listGone},
    GoneCase{"a_deleted_contact_saved", "DELETE FROM Contatti WHERE ID = 11",
             [](TMySQLClient* c) {
                 TContattoSalvataggio save = newContact(0, 0);
                 // With Modifica and an ID set, the same record changes contact 11 instead of
                 // adding a contact.
                 save.Modifica = true;
                 save.ID = 11;
                 (void)SalvaContatto(c, save);
             },
             contactGone},
    GoneCase{"a_new_contact_in_a_deleted_group", "DELETE FROM Gruppi WHERE ID = 5",
             [](TMySQLClient* c) { (void)SalvaContatto(c, newContact(1, 5)); }, groupGone},
    GoneCase{"a_new_contact_in_a_deleted_book", "DELETE FROM Rubriche WHERE ID = 2",
             [](TMySQLClient* c) { (void)SalvaContatto(c, newContact(2, 0)); }, bookGone},
    GoneCase{"a_new_list_in_a_deleted_book", "DELETE FROM Rubriche WHERE ID = 2",
             [](TMySQLClient* c) { (void)InserisciRiga(c, TRigaRubrica::Lista, 2, "Nuova"); }, bookGone},
    GoneCase{"a_deleted_group_renamed", "DELETE FROM Gruppi WHERE ID = 5",
             [](TMySQLClient* c) { RinominaRiga(c, TRigaRubrica::Gruppo, 5, "Altro nome"); }, groupGone}),
    caseName);

// --- The addresses of one contact -----------------------------------------------------------------

class ContactAddresses : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .nome = "Bianchi Mario", .societa = 10});
        // Person 11 gets the non-default fax first and the defaults after it, so the expected
        // order cannot come from entry order alone. The last argument decides the default cell:
        // '1' shows as "Sì", '2' as "Automatico" and '3' as empty.
        addRecapito(db, 11, ' ', 1, "06 111", '3');
        addRecapito(db, 11, 'X', 1, "06 999", '1');
        addRecapito(db, 11, ' ', 1, "06 222", '1');
        addRecapito(db, 11, ' ', 5, "mario@bianchi.it", '2');
        // The company's own fax belongs to contact 10 and must not turn up among the rows of
        // person 11.
        addRecapito(db, 10, ' ', 1, "06 500", '1');
        // The line break inside the note has to come back as a single space, since the note is
        // shown in one row.
        db.exec("UPDATE Recapiti SET Note = 'centralino\r\nsecondo piano' WHERE Recapito = '06 999'");
    }
};

TEST_F(ContactAddresses, APersonWithCompanyFaxesListsBothSides)
{
    const TSceltaRecapito s = LeggiRecapitiContatto(conn.get(), 11, TipoRecapito::Fax, LatoProprio, "Rossi Srl");
    EXPECT_TRUE(s.Appartenenza);
    // An ASSERT, because the indexed checks below would read past the end of a shorter vector.
    ASSERT_EQ(s.Righe.size(), 3u);
    EXPECT_EQ(s.Righe[0].Recapito, "06 999");   // defaults first, then in entry order
    // Rows of the company side carry the company name passed in the call; the person's own rows
    // carry "Personale".
    EXPECT_EQ(s.Righe[0].Appartenenza, "Rossi Srl");
    EXPECT_EQ(s.Righe[0].Note, "centralino secondo piano");
    EXPECT_TRUE(s.Righe[0].Predefinito);
    EXPECT_EQ(s.Righe[1].Recapito, "06 222");
    EXPECT_EQ(s.Righe[1].Appartenenza, "Personale");
    EXPECT_EQ(s.Righe[2].Recapito, "06 111");
    EXPECT_FALSE(s.Righe[2].Predefinito);
    EXPECT_EQ(PredefinitoCell(s.Righe[0]), "      Sì");
    EXPECT_EQ(PredefinitoCell(s.Righe[2]), "");
}

TEST_F(ContactAddresses, AppartenenzaOnlyForAPersonWithCompanyRows)
{
    EXPECT_FALSE(LeggiRecapitiContatto(conn.get(), 10, TipoRecapito::Fax, LatoSocieta, "").Appartenenza);
    // The same person has no company row for mail, so the flag depends on the type asked for and
    // not on the contact alone.
    const TSceltaRecapito mail = LeggiRecapitiContatto(conn.get(), 11, TipoRecapito::EMail, LatoProprio, "Rossi Srl");
    EXPECT_FALSE(mail.Appartenenza);
    ASSERT_EQ(mail.Righe.size(), 1u);
    EXPECT_EQ(PredefinitoCell(mail.Righe[0]), "Automatico");
    // An unknown contact gives an empty choice and not an exception.
    EXPECT_TRUE(LeggiRecapitiContatto(conn.get(), 99, TipoRecapito::Fax, LatoProprio, "").Righe.empty());
}

TEST(ExternalAddresses, FirstEntriesAreDefaultsCompanyRowsNamedByTheBook)
{
    ExtBookDouble book;
    ExtBookDouble::Entry e;
    e.nome = "Neri Anna";
    e.societa = "Neri Spa";
    e.liste[ListaExtRub::Fax] = recapiti({"02 1", "02 2"});
    e.liste[ListaExtRub::FaxSoc] = recapiti({"02 9"});
    e.liste[ListaExtRub::EMail] = recapiti({"anna@neri.it"});
    // The empty entry takes row 1, so reading row 2 proves that rows count from 1 and that the
    // book was moved to the row asked for.
    book.rows = {ExtBookDouble::Entry{}, e};

    const TSceltaRecapito fax = LeggiRecapitiEsterni(book, nullptr, 0, 2, TipoRecapito::Fax);
    EXPECT_EQ(book.current, 2);
    EXPECT_TRUE(fax.Appartenenza);
    ASSERT_EQ(fax.Righe.size(), 3u);
    EXPECT_EQ(fax.Righe[0].Recapito, "02 1");
    EXPECT_TRUE(fax.Righe[0].Predefinito);
    EXPECT_FALSE(fax.Righe[1].Predefinito);
    EXPECT_EQ(fax.Righe[2].Appartenenza, "Neri Spa");
    // Each side has its own default: "02 1" is first of the person's faxes and "02 9" first of the
    // company's, so two of the three rows are defaults.
    EXPECT_TRUE(fax.Righe[2].Predefinito);
    for (const auto& r : fax.Righe)
        EXPECT_FALSE(r.Automatico);

    const TSceltaRecapito mail = LeggiRecapitiEsterni(book, nullptr, 0, 2, TipoRecapito::EMail);
    EXPECT_FALSE(mail.Appartenenza);
    ASSERT_EQ(mail.Righe.size(), 1u);

    // With failText set the double fails when read, and the failure has to reach the caller as
    // EOrvanto.
    book.failText = "Rubrica esterna \"Prova\" non disponibile.";
    EXPECT_THROW((void)LeggiRecapitiEsterni(book, nullptr, 0, 2, TipoRecapito::Fax), EOrvanto);
}

struct NoteCase {
    const char* name;
    const char* note;
    const char* expected;
};
class NoteForName : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteForName, FirstThirtyCharactersTrimmed)
{
    // The cut comes before the trimming. In the forty_cut_then_trimmed case the first 30
    // characters start and end with a blank, leaving 28 after trimming; trimming first would have
    // kept the R of "Roma" as well.
    EXPECT_EQ(NotaPerNome(GetParam().note), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteForName, ::testing::Values(
    NoteCase{"empty", "", ""},
    NoteCase{"short", " ufficio ", "ufficio"},
    NoteCase{"forty_cut_then_trimmed", " Ufficio acquisti e fornitori Roma nord.", "Ufficio acquisti e fornitori"},
    NoteCase{"exactly_thirty", "123456789012345678901234567890", "123456789012345678901234567890"}),
    caseName);

TEST(AddressChoice, PreselectionIgnoresCase)
{
    TSceltaRecapito s;
    s.Righe = {{"", "info@rossi.it", "", false, false}, {"", "Mario.Rossi@Ditta.IT", "", false, false}};
    // The result is an index from 0, with -1 when no row matches.
    EXPECT_EQ(RigaDelRecapito(s, "mario.rossi@ditta.it"), 1);
    EXPECT_EQ(RigaDelRecapito(s, "altro@ditta.it"), -1);
    EXPECT_EQ(RigaDelRecapito(s, ""), -1);
}

} // namespace
