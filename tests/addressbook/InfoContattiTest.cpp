/*
 * Checks how contacts turn into recipients: first the text helpers, then the loads from a test
 * database, then an external book played by a double. The database tests share one fixture that
 * seeds the same seven contacts before each test and can rebuild a picker entry through the
 * single-contact routine. The group load is compared with those rebuilt entries, then with values
 * written out by hand. Expected names, orders and faxes follow from the seeded ids and default
 * marks, so a change to the seed has to be carried through the tests after it.
 */
#include "CaseName.h"
#include "InfoContatti.h"

#include "AddressBookOffice.h"
#include "ContattiStore.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"

#include <string>
#include <vector>

namespace {

using namespace orv::test;

// --- Texts of a recipient --------------------------------------------------------------------------

TNodoEle recipientEle(const char* recapito)
{
    TNodoEle e;
    e.Tipo = 3;
    e.Recapito = recapito;
    return e;
}

// Both lists become nodes even when they are empty, so the case named "empty" also checks that
// books and groups without recipients add neither text nor separator.
struct TestoCase {
    const char* name;
    std::vector<const char*> first;    // recipients under the first book
    std::vector<const char*> second;   // recipients under a group of the second book
    const char* testo;
};
class TestoOfList : public ::testing::TestWithParam<TestoCase> {};

// The recipients sit at different depths, directly under the first root and one level lower under
// the second. The expected text therefore also fixes the order of the walk: the first book's
// recipients come before those in the second book's group.
TEST_P(TestoOfList, DistinctTextsDepthFirst)
{
    TNodoEle a;
    a.Tipo = 0;
    for (const char* r : GetParam().first)
        a.Figli.push_back(recipientEle(r));
    TNodoEle b;
    b.Tipo = 4;
    TNodoEle group;
    group.Tipo = 6;
    for (const char* r : GetParam().second)
        group.Figli.push_back(recipientEle(r));
    b.Figli.push_back(group);
    EXPECT_EQ(TestoResultList({a, b}), GetParam().testo);
}

INSTANTIATE_TEST_SUITE_P(Lists, TestoOfList, ::testing::Values(
    TestoCase{"empty", {}, {}, ""},
    TestoCase{"one", {"\"Rossi\" <r@x.it>"}, {}, "\"Rossi\" <r@x.it>"},
    TestoCase{"same_address_in_two_books_once", {"\"Rossi\" <r@x.it>"}, {"\"ROSSI\" <R@X.IT>", "b@y.it"},
              "\"Rossi\" <r@x.it>; b@y.it"},
    TestoCase{"empty_texts_left_out", {"", "a@x.it"}, {"", "à@x.it", "À@X.IT"}, "a@x.it; à@x.it"}),
    caseName);

struct FormattatoCase {
    const char* name;
    const char* text;
    const char* address;
};
class AddressOfRecipient : public ::testing::TestWithParam<FormattatoCase> {};

TEST_P(AddressOfRecipient, TakesTheAngleBrackets)
{
    EXPECT_EQ(RecapitoDaFormattato(GetParam().text), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(Texts, AddressOfRecipient, ::testing::Values(
    FormattatoCase{"formatted", "\"Rossi\" <r@x.it>", "r@x.it"},
    FormattatoCase{"bare", "  06 123 ", "06 123"},
    FormattatoCase{"unclosed_keeps_its_last_character", "Rossi <r@x.it", "r@x.it"},
    FormattatoCase{"closed_with_blanks", "Rossi < r@x.it > ", "r@x.it"},
    FormattatoCase{"empty_brackets", "Rossi <>", ""}),
    caseName);

TEST(RecipientTexts, CaptionDeliveryTextAndNameBlock)
{
    EXPECT_EQ(RecipientDescrizione("Rossi Mario", "06 1"), "\"Rossi Mario\" <06 1>");
    // A name made of blanks counts as no name, so the address stands alone, without quotes or
    // brackets.
    EXPECT_EQ(RecipientDescrizione(" ", "06 1"), "06 1");
    // The first argument decides the form: 1 gives the name with the address in brackets, 2 gives
    // the bare address and drops the name.
    EXPECT_EQ(RecipientRecapito(1, "Rossi", "r@x.it"), "\"Rossi\" <r@x.it>");
    EXPECT_EQ(RecipientRecapito(2, "Rossi", "06 1"), "06 1");
    // The name already ends in a line break and the result still has a single one before "Via Po
    // 2"; in the next check the break is missing and gets added. When either part is empty, no
    // break is written.
    EXPECT_EQ(IntestazioneContatto("Rossi Mario\r\n", "Via Po 2\r\nTorino"), "Rossi Mario\r\nVia Po 2\r\nTorino");
    EXPECT_EQ(IntestazioneContatto("Rossi Mario", "Via Po 2"), "Rossi Mario\r\nVia Po 2");
    EXPECT_EQ(IntestazioneContatto("", "Via Po 2"), "Via Po 2");
    EXPECT_EQ(IntestazioneContatto("Rossi", ""), "Rossi");
    // The dash belongs to the pair: with the name or the note empty, the other stands without it.
    EXPECT_EQ(NomeConNota("Rossi", "ufficio"), "Rossi - ufficio");
    EXPECT_EQ(NomeConNota("", "ufficio"), "ufficio");
    EXPECT_EQ(NomeConNota("Rossi", ""), "Rossi");
}

TEST(ResultLists, ClearElementiEmptiesEveryLevelAndKeepsTheArray)
{
    TNodoEle deep;
    deep.Tipo = 3;
    deep.Descrizione = "x";
    TNodoEle group;
    group.Tipo = 2;
    group.Chiave = "k";
    group.Figli = {deep, deep};
    TElementi list{group, group};
    ClearElementi(list);
    // The two roots stay in place and keep their Tipo while key and children go. The checks look
    // at both elements, so a routine that stopped after the first would fail on the second one's
    // key.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].Figli.empty());
    EXPECT_TRUE(list[1].Chiave.empty());
    EXPECT_EQ(list[1].Tipo, 2);
}

// --- Contacts read for recipients --------------------------------------------------------------------

//   book 1, group 50 "Amici": Rossi Mario (11, two faxes default and automatic, one neither);
//   Bianchi Ada (12, company first, company record 20 with a fax); Verdi Luca (13, company
//   first, company record 20, but a company-side fax of his own); Neri Ugo (14, company first,
//   company written in his row, own fax only); Gialli Eva (15, no fax); Azienda Spa (20, company).
//   Book 1 outside groups: Blu Ivo (16, fax). List 60 holds contact 16.
class InfoContattiOffice : public DataLayer {
protected:
    // The base set-up comes first because the rows below go into the database it prepares.
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addGroup(db, 50, 1, "Amici");
        addContact(db, {.id = 11, .group = 50, .nome = "Rossi Mario", .ragSoc = "Rossi", .via = "Via Po 2",
                        .cap = "10100", .localita = "Torino", .provincia = "TO"});
        addContact(db, {.id = 12, .group = 50, .nome = "Bianchi Ada", .ragSoc = "Bianchi", .societa = 20,
                        .usaEmailDitta = true});
        addContact(db, {.id = 13, .group = 50, .nome = "Verdi Luca", .ragSoc = "Verdi", .societa = 20,
                        .usaEmailDitta = true});
        addContact(db, {.id = 14, .group = 50, .nome = "Neri Ugo", .ragSoc = "Neri", .nomeSocieta = "Neri Snc",
                        .usaEmailDitta = true});
        // Contact 14 has no company record to point to, so his company address has to sit in his
        // own row. These columns become the "Via Roma 1" and "00100 - Roma" lines of his heading.
        db.exec("UPDATE Contatti SET ViaSoc = 'Via Roma 1', CAPSoc = '00100', LocalitaSoc = 'Roma' WHERE ID = 14");
        addContact(db, {.id = 15, .group = 50, .nome = "Gialli Eva", .ragSoc = "Gialli"});
        addContact(db, {.id = 16, .nome = "Blu Ivo", .ragSoc = "Blu"});
        addContact(db, {.id = 20, .kind = 'X', .nome = "Azienda Spa", .via = "Corso Italia 5", .cap = "20100",
                        .localita = "Milano"});
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (60, 1, 'Auguri')");
        db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (60, 'C', 16)");
        // The fax marked '2' goes in before the one marked '1', so the expected order 011 1, 011 2
        // has to come from the marks and not from insertion. The row of type 5 must stay out of a
        // query for type 1.
        addRecapito(db, 11, ' ', 1, "011 2", '2');
        addRecapito(db, 11, ' ', 1, "011 1", '1');
        addRecapito(db, 11, ' ', 1, "011 3", '3');
        addRecapito(db, 11, ' ', 5, "mario@rossi.it", '1');
        // The company's fax is stored with side ' ' because for record 20 it is its own number;
        // side 'X' on the next row marks a company number kept by the person, Verdi.
        addRecapito(db, 20, ' ', 1, "02 20", '1');
        addRecapito(db, 13, 'X', 1, "02 13", '1');
        addRecapito(db, 14, ' ', 1, "06 14", '1');
        addRecapito(db, 16, ' ', 1, "06 16", '1');
    }

    // What the contact-by-contact routine gives, as the picker's entry.
    TArInfoContattiEle oneByOne(int id, bool automatic)
    {
        const std::string where = " FROM Contatti WHERE ID = " + std::to_string(id);
        // Read from the contact's row and not passed in, because the group load has to find this
        // choice for each contact as well.
        const bool companyFirst = db.scalar("SELECT UsaEmailDitta = 'S'" + where) == "1";
        const TRecapitoContatto r = GetRecapitoContatto(conn.get(), -1, nullptr, id, companyFirst, 1, automatic);
        TArInfoContattiEle e;
        e.ID = id;
        e.IDGruppo = std::stoi(db.scalar("SELECT IDGruppo" + where));
        e.Nome = db.scalar("SELECT Nome" + where);
        e.UsaEmailDitta = companyFirst;
        e.AllaAttenzione = r.NomeContatto;
        e.Intestazione = IntestazioneContatto(r.Nominativo, r.Indirizzo);
        // The routine may give empty addresses, while a picker entry lists none; without this
        // filter a contact with no fax could differ from the group load, which gives an empty
        // list.
        for (const auto& a : r.Tutti)
            if (!a.empty())
                e.Recapiti.push_back(a);
        return e;
    }
};

TEST_F(InfoContattiOffice, GroupReadInAFewStatementsGivesWhatEachContactGives)
{
    for (const bool automatic : {true, false}) {
        // Cleared in each round so that the bound below counts the statements of this load and not
        // those left from the round before.
        sent.clear();
        const TArInfoContatti group =
            LoadInfoContatti(conn.get(), {TFiltroContatti::Kind::Gruppo, 50}, 1, automatic);
        // Five contacts read one by one would need at least five statements, so a limit of four
        // fails as soon as the load goes contact by contact. It is checked before the comparison
        // calls use the same connection.
        EXPECT_LE(sent.size(), 4u);
        // In the books' order: Bianchi, Gialli, Neri, Rossi, Verdi.
        std::vector<TArInfoContattiEle> expected;
        for (const int id : {12, 15, 14, 11, 13})
            expected.push_back(oneByOne(id, automatic));
        // Stops the test on a different length, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(group.size(), expected.size());
        for (std::size_t i = 0; i < group.size(); ++i)
            EXPECT_EQ(group[i], expected[i]) << group[i].Nome;
    }
}

TEST_F(InfoContattiOffice, RecipientsOfEachKindOfContact)
{
    const TArInfoContatti group = LoadInfoContatti(conn.get(), {TFiltroContatti::Kind::Gruppo, 50}, 1, true);
    ASSERT_EQ(group.size(), 5u);
    EXPECT_EQ(group[0].Nome, "Bianchi Ada");
    EXPECT_EQ(group[0].Recapiti, (TVLArrayString{"02 20"}));   // the company record's fax
    // The person stays the one addressed even when the company supplies both the fax and the
    // heading.
    EXPECT_EQ(group[0].AllaAttenzione, "Bianchi Ada");
    EXPECT_EQ(group[0].Intestazione, "Azienda Spa\r\nCorso Italia 5\r\n20100 - Milano");
    EXPECT_EQ(group[1].Nome, "Gialli Eva");
    EXPECT_TRUE(group[1].Recapiti.empty());
    EXPECT_EQ(group[2].Recapiti, (TVLArrayString{"06 14"}));    // no company fax: his own
    EXPECT_EQ(group[2].Intestazione, "Neri Snc\r\nVia Roma 1\r\n00100 - Roma");
    EXPECT_EQ(group[3].Recapiti, (TVLArrayString{"011 1", "011 2"}));
    // The heading takes the seeded ragSoc, "Rossi", and not the full name. The province stands in
    // parentheses after the town, and the headings of contacts seeded without one show no empty
    // pair.
    EXPECT_EQ(group[3].Intestazione, "Rossi\r\nVia Po 2\r\n10100 - Torino (TO)");
    // Verdi points to company record 20, whose fax is 02 20, but his own company-side number wins
    // over it.
    EXPECT_EQ(group[4].Recapiti, (TVLArrayString{"02 13"}));

    const TArInfoContatti one = LoadInfoContatti(conn.get(), {TFiltroContatti::Kind::Contatto, 11}, 1, false);
    ASSERT_EQ(one.size(), 1u);
    // With the automatic flag off, only the default fax remains; the same contact gave 011 1 and
    // 011 2 with it on.
    EXPECT_EQ(one[0].Recapiti, (TVLArrayString{"011 1"}));
    EXPECT_EQ(one[0].IDGruppo, 50);

    const auto names = [&](TFiltroContatti f) {
        std::vector<AnsiString> out;
        for (const auto& e : LoadInfoContatti(conn.get(), f, 1, true))
            out.push_back(e.Nome);
        return out;
    };
    // Company record 20 was seeded without a group, so it appears here beside Blu Ivo, in order of
    // name.
    EXPECT_EQ(names({TFiltroContatti::Kind::RubricaSenzaGruppo, 1}),
              (std::vector<AnsiString>{"Azienda Spa", "Blu Ivo"}));
    EXPECT_EQ(names({TFiltroContatti::Kind::ListaContatti, 60}), (std::vector<AnsiString>{"Blu Ivo"}));
    EXPECT_TRUE(names({TFiltroContatti::Kind::Contatto, 99}).empty());
}

TEST_F(InfoContattiOffice, ChoiceOfOneAddress)
{
    // Contact 11 has three faxes but one address of type 5, so there is a choice for the first
    // kind and none for the second. An id without a row answers false and raises no error.
    EXPECT_TRUE(HasMoreRecapitiDB(conn.get(), 11, 1));
    EXPECT_FALSE(HasMoreRecapitiDB(conn.get(), 11, 5));
    EXPECT_FALSE(HasMoreRecapitiDB(conn.get(), 99, 1));
    const auto bianchi = LeggiContattoScelta(conn.get(), 12);
    ASSERT_TRUE(bianchi.has_value());
    EXPECT_EQ(bianchi->Nome, "Bianchi Ada");
    // Bianchi's row was seeded with an id and no company name, so this text has to come from
    // record 20.
    EXPECT_EQ(bianchi->Societa, "Azienda Spa");
    EXPECT_EQ(bianchi->IDSocieta, 20);
    EXPECT_FALSE(LeggiContattoScelta(conn.get(), 99).has_value());
}

// An external book whose records carry keys.
class KeyedBook : public ExtBookDouble {
public:
    // The key is made from the book's current position and not from the arguments, so K1 below
    // comes out only if the book stands on row 1 when the key is asked for.
    AnsiString ExtRubIDMaster(TArExtRub*, int) override { return "K" + std::to_string(current); }
    TRecapitoContatto Recipient(TArExtRub*, int, int row, int) override
    {
        TRecapitoContatto r;
        const auto& fax = rowAt(row).liste[ListaExtRub::Fax];
        // A row without faxes leaves Primo empty, and Tutti then holds one empty string. The load
        // has to drop it for the second row to end with no addresses.
        r.Primo = fax.empty() ? AnsiString() : fax.front().Recapito;
        r.Tutti = {r.Primo};
        r.Nominativo = rowAt(row).nome;
        r.Indirizzo = "Via Esterna 1";
        return r;
    }
};

TEST(InfoContattoEsterno, RecordWithKeyNameAndAddress)
{
    KeyedBook book;
    // The vector counts from 0 and the calls below count rows from 1, so rows[0] is row 1.
    book.rows.resize(2);
    book.rows[0].nome = "Esterno Uno";
    book.rows[0].liste[ListaExtRub::Fax] = recapiti({"06 1", "06 2"});
    book.rows[1].nome = "Esterno Due";
    const TArInfoContattiEle one = LoadInfoContattoEsterno(book, nullptr, 0, 1, 1);
    EXPECT_EQ(one.ID, 1);
    EXPECT_EQ(one.Chiave, "K1");
    EXPECT_EQ(one.Nome, "Esterno Uno");
    EXPECT_EQ(one.Recapiti, (TVLArrayString{"06 1"}));
    EXPECT_EQ(one.Intestazione, "Esterno Uno\r\nVia Esterna 1");
    EXPECT_TRUE(LoadInfoContattoEsterno(book, nullptr, 0, 2, 1).Recapiti.empty());
    // Recipient above gives a single address even for row 1, so a true answer has to come from the
    // book's own list, which holds two faxes there and none in row 2.
    EXPECT_TRUE(HasMoreRecapitiEsterno(book, nullptr, 0, 1, 1));
    EXPECT_FALSE(HasMoreRecapitiEsterno(book, nullptr, 0, 2, 1));
}

} // namespace
