/*
 * Checks searching, displaying and addressing contacts against a test database that each fixture
 * fills with its own small office. A search turns the caller's query parts and a text into an
 * ordered list of contact IDs. The row functions take such a list and one-based positions in it,
 * and give the texts of the grid cells. The recipient function starts from a single contact and
 * chooses between personal and company data. Expected values depend on the rows inserted in SetUp,
 * so a change there can affect several tests.
 */
#include "CaseName.h"
#include "ContattiStore.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace orv::test;

using orv::test::caseName;

// The parts the address-book window passes for a whole book.
TContattiQuery bookQuery(int book, const std::string& extraWhere = {})
{
    // The extra condition is appended directly after the book number, so it must begin with a
    // blank, as in " AND IDGruppo = 50". Sorting puts RagSoc before Nome, and the ID settles ties
    // so that the order is fixed.
    return {"SELECT Contatti.ID ", "FROM Contatti ", "WHERE IDRubrica = " + std::to_string(book) + extraWhere,
            " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"};
}

// --- Search ------------------------------------------------------------------------------------

//   book 1: Rossi Srl (10, company) with Bianchi Mario (11); Verdi Spa (20, company) with Verdi
//   Luca (12); Rossini Carla (13); Neri Anna (14, company written as "Rosso Snc"); D'Amico Paolo
//   (15); Tutto_Casa (16), TuttoXCasa (17); 100% Bio (18), 1000 Bio (19); Gialli Ugo (21, group 50)
//   book 2: Rossi Altro (22)
class ContactSearchOffice : public DataLayer {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the inserts need the database it prepares.
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Altri");
        addGroup(db, 50, 1, "Amici");
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .nome = "Bianchi Mario", .ragSoc = "Bianchi", .societa = 10});
        // Company 20 is named here before its own row is inserted, so the order of these inserts
        // is free.
        addContact(db, {.id = 12, .nome = "Verdi Luca", .ragSoc = "Verdi", .societa = 20});
        addContact(db, {.id = 20, .kind = 'X', .nome = "Verdi Spa"});
        addContact(db, {.id = 13, .nome = "Rossini Carla", .ragSoc = "Rossini"});
        addContact(db, {.id = 14, .nome = "Neri Anna", .ragSoc = "Neri", .nomeSocieta = "Rosso Snc"});
        addContact(db, {.id = 15, .nome = "D'Amico Paolo", .ragSoc = "D'Amico"});
        // 16 and 17 differ only where one has an underscore, 18 and 19 only where one has a
        // percent sign. If either sign worked as a LIKE wildcard, the search would return both of
        // the pair.
        addContact(db, {.id = 16, .nome = "Tutto_Casa"});
        addContact(db, {.id = 17, .nome = "TuttoXCasa"});
        addContact(db, {.id = 18, .nome = "100% Bio"});
        addContact(db, {.id = 19, .nome = "1000 Bio"});
        addContact(db, {.id = 21, .group = 50, .nome = "Gialli Ugo", .ragSoc = "Gialli", .alias = "Ughetto",
                        .via = "Via Roma 1", .cap = "00100", .localita = "Roma", .provincia = "RM"});
        // Book 2 has a Rossi as well, who must not show up in searches of book 1.
        addContact(db, {.id = 22, .book = 2, .nome = "Rossi Altro"});
        // Two addresses of one contact contain rossi.it, so a search that returned one row per
        // address would list 11 twice.
        addRecapito(db, 11, ' ', 5, "mario@rossi.it", '1');
        addRecapito(db, 11, ' ', 5, "m.bianchi@rossi.it");
        addRecapito(db, 10, ' ', 5, "info@rossi.it", '1');
        // The digits 555 occur in a fax, an e-mail and a mobile number, so a search has to respect
        // the kind of address: fax finds 13 and mobile finds 15.
        addRecapito(db, 13, ' ', 1, "06 555 1234", '1');
        addRecapito(db, 13, ' ', 5, "carla@555.it");
        addRecapito(db, 15, ' ', 2, "333 555 0000", '1');
    }

    TVLArrayInteger search(const TContattiQuery& query, const std::string& text, int kind, int selectId = -1,
                           TContattiRicerca* out = nullptr)
    {
        TVLArrayInteger ids;
        // The -1 with no provider means the database; the test of an external book passes 0
        // instead.
        const TContattiRicerca r = CercaContatti(conn.get(), -1, nullptr, query, text, kind, selectId, ids);
        // Checked on every search made through this helper, so the reported count cannot drift
        // from the list.
        EXPECT_EQ(r.RecordCount, static_cast<int>(ids.size()));
        if (out)
            *out = r;
        return ids;
    }
};

// The IDs are compared in sequence, so a case fixes the order as well as the matches.
struct SearchCase {
    const char* name;
    const char* text;
    int kind;
    TVLArrayInteger ids;
};

class ContactSearch : public ContactSearchOffice, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ContactSearch, ListsTheMatchingContactsInGridOrder)
{
    const SearchCase& c = GetParam();
    EXPECT_EQ(search(bookQuery(1), c.text, c.kind), c.ids);
}

// For "ros", 10 and 13 match by name, 14 by the company written in its row, and 11 comes along
// because it belongs to 10. They sort by RagSoc plus Nome: Bianchi, Neri, Rossi Srl, Rossini. The
// address case joins postcode, town and province without blanks, unlike the text shown in the
// grid. Kind 42 falls back to the name search.
INSTANTIATE_TEST_SUITE_P(Texts, ContactSearch, ::testing::Values(
    // The company found by name brings its persons; a person of another company stays out.
    SearchCase{"name_lists_company_and_its_persons", "ros", 0, {11, 14, 10, 13}},
    SearchCase{"name_ignores_case_and_blanks_around", "  ROSSINI ", 0, {13}},
    SearchCase{"apostrophe", "d'am", 0, {15}},
    SearchCase{"percent_is_literal", "100%", 0, {18}},
    SearchCase{"underscore_is_literal", "o_C", 0, {16}},
    SearchCase{"backslash_is_literal", "\\", 0, {}},
    SearchCase{"kind_outside_counts_as_name", "d'am", 42, {15}},
    SearchCase{"alias", "ughet", 1, {21}},
    SearchCase{"street", "roma 1", 2, {21}},
    SearchCase{"postcode_town_province", "00100-Roma(RM)", 3, {21}},
    SearchCase{"e_mail_lists_a_contact_once", "rossi.it", 4, {11, 10}},
    SearchCase{"fax", "555", 5, {13}},
    SearchCase{"mobile", "555", 6, {15}},
    SearchCase{"nothing_found", "zzz", 0, {}}),
    caseName);

TEST_F(ContactSearchOffice, EmptyTextUsesTheCallersPartsOnly)
{
    // Text made only of blanks counts as empty too, and the kind then has no effect: the second
    // call passes 3 and still gets the whole of book 2.
    EXPECT_EQ(search(bookQuery(1, " AND IDGruppo = 50"), "", 0), (TVLArrayInteger{21}));
    EXPECT_EQ(search(bookQuery(2), "   ", 3), (TVLArrayInteger{22}));
}

TEST_F(ContactSearchOffice, GroupSearchStaysInTheGroup)
{
    EXPECT_EQ(search(bookQuery(1, " AND IDGruppo = 50"), "gialli", 0), (TVLArrayInteger{21}));
    // Four contacts of the book match "ros", but none is in group 50. Persons brought in by their
    // company must obey the caller's condition as well.
    EXPECT_TRUE(search(bookQuery(1, " AND IDGruppo = 50"), "ros", 0).empty());
}

TEST_F(ContactSearchOffice, RowToSelectIsThePositionOfTheContact)
{
    TContattiRicerca r;
    (void)search(bookQuery(1), "ros", 0, 10, &r);
    // The result is 11, 14, 10, 13, so contact 10 is in row 3, counted from 1. An ID that is not
    // in the result, or -1, selects the first row.
    EXPECT_EQ(r.SelectRow, 3);
    (void)search(bookQuery(1), "ros", 0, 12, &r);   // dropped by the company rule
    EXPECT_EQ(r.SelectRow, 1);
    (void)search(bookQuery(1), "ros", 0, -1, &r);
    EXPECT_EQ(r.SelectRow, 1);
}

TEST_F(ContactSearchOffice, AnOverlongTextIsCutToTheColumnsWidth)
{
    // The search text has 258 characters and is cut to 255, which then equals the alias. Uncut it
    // would be longer than the alias and find nothing.
    addContact(db, {.id = 23, .nome = "Lungo", .alias = std::string(255, 'a')});
    EXPECT_EQ(search(bookQuery(1), std::string(255, 'a') + "zzz", 1), (TVLArrayInteger{23}));
}

TEST_F(ContactSearchOffice, ExternalBookWithoutProviderFindsNothing)
{
    // The list starts filled to show that it is emptied. The search must not fall back to the
    // database, where "ros" would find four contacts.
    TVLArrayInteger ids{1, 2};
    const TContattiRicerca r = CercaContatti(conn.get(), 0, nullptr, bookQuery(1), "ros", 0, 10, ids);
    EXPECT_EQ(r.RecordCount, 0);
    EXPECT_EQ(r.SelectRow, 1);
    EXPECT_TRUE(ids.empty());
}

// --- Rows --------------------------------------------------------------------------------------

//   Bianchi Mario (30) of Alfa Srl (31), group Clienti, own and company addresses; Neri Anna (32)
//   reached through "Beta Snc" written in her row; Orfano (33) linked to a company that is gone.
class ContactRows : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addGroup(db, 50, 1, "Clienti");
        addContact(db, {.id = 30, .group = 50, .nome = "Bianchi Mario", .societa = 31, .alias = "Mariolino",
                        .via = "Via Roma 1", .cap = "00100", .localita = "Roma", .provincia = "RM", .nazione = "Italia"});
        addContact(db, {.id = 31, .kind = 'X', .nome = "Alfa Srl"});
        // The flag makes the company's e-mail come first for her, the reverse of contact 30.
        addContact(db, {.id = 32, .nome = "Neri Anna", .nomeSocieta = "Beta Snc", .usaEmailDitta = true});
        addContact(db, {.id = 33, .nome = "Orfano", .societa = 999});
        // Kinds 0 and 3 share the phone column, while 1 is the fax, 2 the mobile and 5 the e-mail.
        // They are inserted out of kind order on purpose for the single-row test.
        addRecapito(db, 30, ' ', 0, "06 111", '1');
        addRecapito(db, 30, ' ', 3, "06 222");
        addRecapito(db, 30, ' ', 0, "06 111");          // the same number twice shows once
        addRecapito(db, 30, ' ', 1, "06 333");
        addRecapito(db, 30, ' ', 2, "333 1");
        addRecapito(db, 30, ' ', 5, "mario@x.it");
        // The X marks an address of the company side that is stored with the person, not with
        // company 31.
        addRecapito(db, 30, 'X', 5, "info@alfa.it");
        addRecapito(db, 30, ' ', 6, "www.x.it");        // web sites are not shown
        addRecapito(db, 30, ' ', 9, "strano");          // nor kinds of another program
        addRecapito(db, 32, ' ', 5, "anna@x.it");
        addRecapito(db, 32, 'X', 5, "info@beta.it");
    }

    // 777 belongs to no contact, and 31 comes after larger IDs. Rows must therefore follow this
    // list and not the order of the database.
    const TVLArrayInteger ids{30, 32, 33, 777, 31};
};

TEST_F(ContactRows, PageFillsEveryCellOfEachContact)
{
    // Both bounds count from 1 and are included, so 1 to 5 covers the whole list.
    const auto page = LoadContattiPage(conn.get(), ids, 1, 5);
    ASSERT_EQ(page.size(), 5u);

    const TContattoCells& mario = page[0];
    EXPECT_EQ(mario[ContattiCol::Gruppo], "Clienti");
    // The company in brackets comes from the linked row 31. For Neri it is the text in her own
    // row, and Orfano gets no brackets because company 999 does not exist.
    EXPECT_EQ(mario[ContattiCol::Nome], "Bianchi Mario (Alfa Srl)");
    EXPECT_EQ(mario[ContattiCol::Indirizzo], "Via Roma 1 - 00100 - Roma (RM)");
    EXPECT_EQ(mario[ContattiCol::Telefoni], "06 111 - 06 222");
    // The preferred address stands first and the other side follows in brackets with its label.
    // For Neri the company leads, so the label becomes Privato.
    EXPECT_EQ(mario[ContattiCol::EMail], "mario@x.it (Società: info@alfa.it)");
    EXPECT_EQ(mario[ContattiCol::Fax], "06 333");
    EXPECT_EQ(mario[ContattiCol::Cellulare], "333 1");
    EXPECT_EQ(mario[ContattiCol::Alias], "Mariolino");

    EXPECT_EQ(page[1][ContattiCol::Nome], "Neri Anna (Beta Snc)");
    EXPECT_EQ(page[1][ContattiCol::EMail], "info@beta.it (Privato: anna@x.it)");
    EXPECT_EQ(page[2][ContattiCol::Nome], "Orfano");

    // A missing contact keeps its place in the page, otherwise Alfa Srl would move up and no
    // longer match its grid row.
    EXPECT_TRUE(page[3].Deleted);
    EXPECT_EQ(page[3][ContattiCol::Nome], "<ELIMINATO>");
    EXPECT_EQ(page[3][ContattiCol::EMail], "");
    EXPECT_EQ(page[4][ContattiCol::Nome], "Alfa Srl");
}

TEST_F(ContactRows, PagePartsMatchTheWholePage)
{
    const auto whole = LoadContattiPage(conn.get(), ids, 1, 5);
    // The first entry belongs to the first row asked for: part[0] is row 2, which is whole[1].
    const auto part = LoadContattiPage(conn.get(), ids, 2, 3);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].Text, whole[1].Text);
    EXPECT_EQ(part[1].Text, whole[2].Text);
}

TEST_F(ContactRows, PageOutsideTheListIsNotFilled)
{
    // The list has five rows, so 4 to 6 runs past its end. The whole request is refused, and rows
    // 4 and 5 are not returned either.
    EXPECT_TRUE(LoadContattiPage(conn.get(), ids, 4, 6).empty());
    EXPECT_TRUE(LoadContattiPage(conn.get(), ids, 0, 2).empty());
    EXPECT_TRUE(LoadContattiPage(conn.get(), ids, 3, 2).empty());
}

TEST_F(ContactRows, SingleRowListsEveryPhoneLikeNumber)
{
    const auto page = LoadContattiPage(conn.get(), ids, 1, 5);
    for (int row = 1; row <= 5; ++row) {
        const TContattoCells cells = LoadContattoRow(conn.get(), -1, nullptr, row, ids);
        for (int col = ContattiCol::Gruppo; col < ContattiCol::Count; ++col) {
            // A single row joins the kinds 0, 1, 2 and 3 in that order: phone, fax, mobile, second
            // phone. The page shows only 0 and 3 in this column, so this is the one cell that may
            // differ.
            if (row == 1 && col == ContattiCol::Telefoni)
                EXPECT_EQ(cells[col], "06 111 - 06 333 - 333 1 - 06 222");
            else
                EXPECT_EQ(cells[col], page[static_cast<std::size_t>(row - 1)][col]) << "row " << row << " col " << col;
        }
    }
    // A row past the end gives empty cells, not the text for a deleted contact.
    EXPECT_EQ(LoadContattoRow(conn.get(), -1, nullptr, 6, ids)[ContattiCol::Nome], "");
}

// --- Recipient data ----------------------------------------------------------------------------

//   Gamma Spa (40, company): a fax that is not the default, a default e-mail.
//   Rossi Paolo (41) of Gamma, company first: a default and an automatic private fax.
//   Neri Anna (42), company first, her company written in her own row (Delta Snc).
//   Verdi Ugo (43): his own default e-mail, a company-side fax only.
class RecipientOffice : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addContact(db, {.id = 40, .kind = 'X', .nome = "Gamma Spa", .via = "Via Po 2", .cap = "10100",
                        .localita = "Torino", .provincia = "TO"});
        addContact(db, {.id = 41, .nome = "Rossi Paolo", .ragSoc = "Rossi", .societa = 40, .usaEmailDitta = true});
        addContact(db, {.id = 42, .nome = "Neri Anna", .ragSoc = "Neri", .nomeSocieta = "Delta Snc",
                        .usaEmailDitta = true});
        // The company columns of the person's row are filled by SQL after the insert. The country
        // is set as well, although the expected address leaves it out.
        db.exec("UPDATE Contatti SET PrefissoSoc = 'Spett.le', ViaSoc = 'Corso Italia 5', CAPSoc = '20100', "
                "LocalitaSoc = 'Milano', ProvinciaSoc = 'MI', NazioneSoc = 'Italia' WHERE ID = 42");
        addContact(db, {.id = 43, .nome = "Verdi Ugo", .ragSoc = "Verdi"});
        db.exec("UPDATE Contatti SET PrimoNome = 'Ugo', Titolo = 'Dott.' WHERE ID = 43");
        // The last value ranks an address: 1 is the default, 2 an automatic one and 3 neither.
        // With 3, Gamma's fax is not a candidate.
        addRecapito(db, 40, ' ', 1, "06 900", '3');
        addRecapito(db, 40, ' ', 5, "info@gamma.it", '1');
        // The automatic fax is inserted before the default one, so a result in order of insertion
        // would be noticed.
        addRecapito(db, 41, ' ', 1, "06 411", '2');
        addRecapito(db, 41, ' ', 1, "06 410", '1');
        addRecapito(db, 42, 'X', 5, "info@delta.it", '1');
        addRecapito(db, 43, ' ', 5, "ugo@verdi.it", '1');
        // A company-side number on a contact without a company, used when he has no fax of his
        // own.
        addRecapito(db, 43, 'X', 1, "02 700", '1');
    }

    TRecapitoContatto recipient(int contact, bool companyFirst, int kind, bool automatic)
    {
        return GetRecapitoContatto(conn.get(), -1, nullptr, contact, companyFirst, kind, automatic);
    }
};

TEST_F(RecipientOffice, CompanyWithoutDefaultFaxGivesThePrivateOne)
{
    const TRecapitoContatto r = recipient(41, true, 1, false);
    // Gamma is asked first but has no default fax, so the private default 06 410 is taken. Only
    // the number changes side: name and address remain the company's. The automatic 06 411 stays
    // out as long as the flag is false.
    EXPECT_EQ(r.Primo, "06 410");
    EXPECT_EQ(r.Tutti, (TVLArrayString{"06 410"}));
    EXPECT_EQ(r.Nominativo, "Gamma Spa\r\n");
    EXPECT_EQ(r.Indirizzo, "Via Po 2\r\n10100 - Torino (TO)");
    EXPECT_EQ(r.NomeContatto, "Rossi Paolo");
}

TEST_F(RecipientOffice, AutomaticFlagTakesTheAutomaticAddressesAfterTheDefault)
{
    const TRecapitoContatto r = recipient(41, true, 1, true);
    EXPECT_EQ(r.Primo, "06 410");
    // The default leads although it was stored second. Gamma's fax, ranked 3, is still left out.
    EXPECT_EQ(r.Tutti, (TVLArrayString{"06 410", "06 411"}));
}

TEST_F(RecipientOffice, CompanyFirstTakesTheCompanysDefault)
{
    const TRecapitoContatto r = recipient(41, true, 5, false);
    // This address is stored with contact 40 and is reached through the person's link to the
    // company.
    EXPECT_EQ(r.Primo, "info@gamma.it");
    EXPECT_EQ(r.Tutti, (TVLArrayString{"info@gamma.it"}));
}

TEST_F(RecipientOffice, CompanyWrittenInThePersonsRow)
{
    const TRecapitoContatto r = recipient(42, true, 5, false);
    EXPECT_EQ(r.Primo, "info@delta.it");
    // The prefix takes a line of its own. No line break follows the name here, unlike the linked
    // company's name, which ends with one.
    EXPECT_EQ(r.Nominativo, "Spett.le\r\nDelta Snc");
    EXPECT_EQ(r.Indirizzo, "Corso Italia 5\r\n20100 - Milano (MI)");
    EXPECT_EQ(r.NomeContatto, "Neri Anna");
}

TEST_F(RecipientOffice, OwnAddressFirstThenTheCompanySide)
{
    TRecapitoContatto r = recipient(43, false, 5, false);
    EXPECT_EQ(r.Primo, "ugo@verdi.it");
    EXPECT_EQ(r.Nominativo, "Dott.\r\nVerdi Ugo\r\n");
    // The person is the addressee himself, so there is no separate contact name to give.
    EXPECT_EQ(r.NomeContatto, "");

    // He has no fax of his own, so the search goes on to the company side although the person was
    // preferred.
    r = recipient(43, false, 1, false);
    EXPECT_EQ(r.Primo, "02 700");
    EXPECT_EQ(r.Tutti, (TVLArrayString{"02 700"}));
}

TEST_F(RecipientOffice, NoAddressLeavesOneEmptyText)
{
    const TRecapitoContatto r = recipient(43, false, 2, true);
    EXPECT_EQ(r.Primo, "");
    // The list holds one empty text instead of being empty, so its first element can be read even
    // when nothing was found.
    EXPECT_EQ(r.Tutti, (TVLArrayString{""}));
}

TEST_F(RecipientOffice, DeletedContactGivesNothing)
{
    // Both orders of preference are tried, since neither may leave part of a name or address
    // behind for a contact that does not exist.
    for (const bool companyFirst : {false, true}) {
        const TRecapitoContatto r = recipient(777, companyFirst, 5, false);
        EXPECT_EQ(r.Primo, "");
        EXPECT_EQ(r.Nominativo, "");
        EXPECT_EQ(r.Indirizzo, "");
        EXPECT_EQ(r.NomeContatto, "");
    }
}

} // namespace
