/*
 * Checks how contact records travel between memory and their sources. Imported records are written
 * to the contacts table and their phone numbers and addresses to Recapiti, after which received
 * messages are tied to the new contact; stored contacts and rows of external books are loaded back
 * into the same record type. Storing runs in a transaction and a batch stands or falls as a whole,
 * so the failure tests look for empty tables and a closed transaction. Two helpers flatten address
 * rows to short texts, so that side, kind and order are compared together.
 */
#include "ExchangeRecords.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"

#include <string>
#include <vector>

namespace {

using namespace orv::test;

// The Recapiti rows of a contact as "side|kind|text|default", in insertion order.
std::vector<std::string> storedRecapiti(TestDatabase& db, int contact)
{
    std::vector<std::string> out;
    // The IF puts back the blank that a CHAR column loses on reading, so a row of the contact's
    // own side starts with a blank and a company-side row with X. CONCAT gives NULL if one part is
    // NULL, which then shows as "NULL".
    for (const auto& v : db.column("SELECT CONCAT(IF(TipoContatto = 'X', 'X', ' '), '|', Tipo, '|', Recapito, '|', Predefinito) FROM "
                                   "Recapiti WHERE IDContatto = " +
                                   std::to_string(contact) + " ORDER BY ID_AUTO"))
        out.push_back(v.value_or("NULL"));
    return out;
}

std::vector<std::string> exported(const TArExpRecapiti& list)
{
    // The same notation as for stored rows but without the default mark, and in the order of the
    // list itself.
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(std::string(1, r.TipoContatto) + "|" + std::to_string(r.Tipo) + "|" + r.Recapito);
    return out;
}

// --- Storing ------------------------------------------------------------------------------------------

class StoreImported : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Importati");
        addGroup(db, 7, 1, "Da Outlook");
    }

    std::string field(int id, const std::string& column)
    {
        // The column goes into the statement as it stands, so a whole SQL expression such as a
        // CONCAT over several columns works as well.
        return db.scalar("SELECT " + column + " FROM Contatti WHERE ID = " + std::to_string(id));
    }
};

TEST_F(StoreImported, StoresTheRecordWithItsAddressesInListOrder)
{
    TArContattiEle rec;
    rec.EMail = {"anna@x.it", "anna2@x.it"};
    rec.EMailSoc = {"info@ditta.it"};
    // The blank entry in the middle is dropped and takes no place: "06 2" is stored as the second
    // number.
    rec.Telefoni = {"06 1", " ", "06 2"};
    rec.TelefoniSoc = {"06 9"};
    rec.Fax = {"06 3"};
    rec.FaxSoc = {"06 4"};
    rec.Web = {"www.anna.it"};
    rec.WebSoc = {"www.ditta.it"};
    rec.Cellulari = {"333 1"};
    rec.CellulariSoc = {"333 2"};
    // The record has a single pager field without a side; it is stored as a company-side row of
    // kind 4.
    rec.CercaPersone = "0800";
    rec.Alias = {"Annina", "Nina"};
    rec.Note = "Prima riga";
    // The tax code ends up as an extra line of the note, without the blanks around it.
    rec.CodiceFiscale = " RSSNNA70A41H501X ";
    rec.Sesso = 'F';
    rec.Compleanno = "1970-05-04";
    rec.UsaEmailDitta = true;
    rec.NomeSocieta = "Ditta d'Oro";

    // Zero tells the call that no contact of this import has been stored yet. It then writes the
    // new ID here, and the caller passes the same variable on to later calls.
    std::int32_t first = 0;
    const std::int32_t id = StoreImportedContatto(conn.get(), rec, ' ', 1, first, 7);
    EXPECT_EQ(first, id);
    // The record has no name, so its first e-mail address takes that place.
    EXPECT_EQ(field(id, "Nome"), "anna@x.it");
    EXPECT_EQ(field(id, "Alias"), "Annina - Nina");
    EXPECT_EQ(field(id, "Note"), "Prima riga\r\nCodice fiscale/Partita IVA: RSSNNA70A41H501X");
    // The company name is kept as text and sets no link to a company contact, hence the 0 at the
    // end.
    EXPECT_EQ(field(id, "CONCAT(IDRubrica, '/', IDGruppo, '/', IDImportazione, '/', IDSocieta)"),
              "1/7/" + std::to_string(id) + "/0");
    // CHAR columns read back without their trailing blank: the kind ' ' shows as nothing.
    EXPECT_EQ(field(id, "CONCAT('[', TipoContatto, Sesso, UsaEmailDitta, ']')"), "[FS]");
    EXPECT_EQ(field(id, "Compleanno"), "1970-05-04");
    EXPECT_EQ(field(id, "NomeSocieta"), "Ditta d'Oro");
    // Rows are written kind by kind, own side before company side: phones, faxes, e-mails, web
    // pages, mobiles, then the pager. The first entry of a list is marked 1 and the second 3.
    // Phones use kind 3 on the own side and 0 on the company side, while the other paired lists
    // keep one kind for both.
    EXPECT_EQ(storedRecapiti(db, id), (std::vector<std::string>{
                                          " |3|06 1|1", " |3|06 2|3", "X|0|06 9|1", " |1|06 3|1", "X|1|06 4|1",
                                          " |5|anna@x.it|1", " |5|anna2@x.it|3", "X|5|info@ditta.it|1",
                                          " |6|www.anna.it|1", "X|6|www.ditta.it|1", " |2|333 1|1", "X|2|333 2|1",
                                          "X|4|0800|1"}));

    // A second contact of the same command shares the first one's ID.
    TArContattiEle other;
    other.Nome = "Bruno";
    // Here first still holds the ID of the earlier contact, so it is stored as the import ID and
    // not replaced. Group 0 means no group.
    const std::int32_t second = StoreImportedContatto(conn.get(), other, ' ', 1, first, 0);
    EXPECT_NE(second, id);
    EXPECT_EQ(field(second, "IDImportazione"), std::to_string(id));
    EXPECT_TRUE(storedRecapiti(db, second).empty());
}

TEST_F(StoreImported, OutsideBytesAreStoredAsTheyCameAndWideValuesCut)
{
    TArContattiEle rec;
    // The length of 12 is needed because the text holds a zero byte, at which a plain literal
    // would end.
    rec.Nome = std::string("a'b\\c\"d\0e;--", 12);
    rec.Via = std::string(300, 'v');
    rec.EMail = {std::string(300, 'm')};
    std::int32_t first = 0;
    const std::int32_t id = StoreImportedContatto(conn.get(), rec, ' ', 1, first, 0);
    // HEX makes all twelve bytes visible: 27 is the quote, 5C the backslash and 00 the zero byte,
    // each stored unchanged.
    EXPECT_EQ(db.scalar("SELECT HEX(Nome) FROM Contatti WHERE ID = " + std::to_string(id)), "6127625C63226400653B2D2D");
    // 300 characters are cut to the 200 of this column; the address below is cut to 255 in the
    // same way instead of failing.
    EXPECT_EQ(field(id, "LENGTH(Via)"), "200");
    EXPECT_EQ(db.scalar("SELECT LENGTH(Recapito) FROM Recapiti WHERE IDContatto = " + std::to_string(id)), "255");
}

TEST_F(StoreImported, AFailingAddressLeavesNoContact)
{
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Recapiti FOR EACH ROW "
            "IF NEW.Recapito = 'guasto@x.it' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    TArContattiEle rec;
    rec.Nome = "Carla";
    // Phones are written before e-mails, so the contact and one address row are already in when
    // the trigger refuses the next one. Both have to be rolled back.
    rec.Telefoni = {"06 1"};
    rec.EMail = {"guasto@x.it"};
    std::int32_t first = 0;
    EXPECT_THROW((void)StoreImportedContatto(conn.get(), rec, ' ', 1, first, 0), EMySqlError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Contatti"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Recapiti"), "0");
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(StoreImported, ReceivedMessagesFromItsAddressesPointToTheNewContact)
{
    // 1: received e-mail, 2: received fax stored without separators, 3: received SMS, 4: a sent
    // e-mail to the same address, 5: a received e-mail from someone else, 6: a received message
    // without sender.
    db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, ReadOnly, RecvdSent) VALUES "
            "(1, 'P', 'dario@x.it', 'S', 'R'), (2, 'F', '065551234', 'S', 'R'), (3, 'S', '3331234', 'S', ''), "
            "(4, 'P', 'dario@x.it', 'S', 'S'), (5, 'P', 'altro@x.it', 'S', 'R'), (6, 'P', '', 'S', 'R')");
    TArContattiEle rec;
    rec.Nome = "Dario";
    // The blank entry must not match message 6, whose sender is empty as well.
    rec.EMail = {"dario@x.it", " "};
    // Numbers are matched without their separators: this one finds the sender 065551234, and the
    // mobile below finds 3331234.
    rec.Fax = {"06-555-1234"};
    rec.Cellulari = {"333 1234"};
    // Message 5 comes from this address but stays unlinked, because it stands on the company side
    // of the contact.
    rec.EMailSoc = {"altro@x.it"};
    std::int32_t first = 0;
    const std::int32_t id = StoreImportedContatto(conn.get(), rec, ' ', 1, first, 0);
    const auto linked = db.column("SELECT CONCAT(ID, ':', IdContattoFrom, ':', MsgFromEx) FROM Messaggi ORDER BY ID");
    const std::string dario = std::to_string(id) + ":Dario";
    // A linked message carries the contact's ID and name; the others keep 0 and an empty name.
    // Message 4 has the right address but was sent, not received.
    EXPECT_EQ(linked, (std::vector<std::optional<std::string>>{"1:" + dario, "2:" + dario, "3:" + dario, "4:0:",
                                                               "5:0:", "6:0:"}));
}

TEST_F(StoreImported, ABatchStoresWhatOneCallPerRecordStores)
{
    // The same records stored one call each (book 1) and as one batch (book 2) give the same rows,
    // apart from the IDs; received messages go to the last contact that names their sender.
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (2, 'Secondo')");
    std::vector<TArContattiEle> records(3);
    records[0].Nome = "Ada";
    records[0].EMail = {"ada@x.it"};
    records[0].Telefoni = {"06 1", "06 2"};
    records[1].EMail = {"bruno@x.it", "comune@x.it"};   // no name: the first e-mail becomes it
    records[1].CercaPersone = "0800";
    records[1].CodiceFiscale = "BRN";
    records[2].Nome = "Carla";
    records[2].Fax = {"06-555"};
    records[2].EMail = {"comune@x.it"};
    records[2].Alias = {"Ca", "Carletta"};

    std::int32_t first = 0;
    for (const TArContattiEle& r : records)
        (void)StoreImportedContatto(conn.get(), r, ' ', 1, first, 7);
    // The ID minus the import ID gives the place within the import (0, 1, 2), which makes two
    // books with different IDs comparable. The LEFT JOIN keeps contacts without addresses, and
    // sorting by ID_AUTO includes the order of the addresses in the comparison.
    const auto rows = [&](int book) {
        return db.column("SELECT CONCAT_WS('|', c.ID - c.IDImportazione, c.IDGruppo, c.Nome, c.Alias, c.Note, "
                         "IFNULL(GROUP_CONCAT(CONCAT(r.TipoContatto, r.Tipo, r.Recapito, r.Predefinito) "
                         "ORDER BY r.ID_AUTO), '')) FROM Contatti c LEFT JOIN Recapiti r ON r.IDContatto = c.ID "
                         "WHERE c.IDRubrica = " + std::to_string(book) + " GROUP BY c.ID ORDER BY c.ID");
    };

    // The messages are added after the single calls, so the batch alone can link them.
    db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, ReadOnly, RecvdSent) VALUES "
            "(1, 'P', 'comune@x.it', 'S', 'R'), (2, 'F', '06555', 'S', 'R'), (3, 'P', 'ada@x.it', 'S', 'S')");
    std::int32_t batchFirst = 0;
    // The batch takes pointers to the records together with a group ID, so the vector must stay
    // alive and unchanged during the call.
    const std::vector<std::int32_t> ids =
        StoreImportedContatti(conn.get(), {{&records[0], 7}, {&records[1], 7}, {&records[2], 7}}, ' ', 2, batchFirst);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(batchFirst, ids[0]);
    // The IDs follow one another in list order, and the first one becomes the import ID of all
    // three.
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[0] + 2);
    EXPECT_EQ(rows(2), rows(1));
    EXPECT_EQ(rows(2).size(), 3u);
    const std::string carla = std::to_string(ids[2]) + ":Carla";
    EXPECT_EQ(db.column("SELECT CONCAT(ID, ':', IdContattoFrom, ':', MsgFromEx) FROM Messaggi ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"1:" + carla, "2:" + carla, "3:0:"}));
}

TEST_F(StoreImported, AFailingRecordLeavesNothingOfItsBatch)
{
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Recapiti FOR EACH ROW "
            "IF NEW.Recapito = 'guasto@x.it' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    std::vector<TArContattiEle> records(3);
    records[0].Nome = "Ada";
    records[0].Telefoni = {"06 1"};
    // The failing record stands in the middle, so the test covers a good record before it and one
    // after it.
    records[1].Nome = "Bruno";
    records[1].EMail = {"guasto@x.it"};
    records[2].Nome = "Carla";
    std::int32_t first = 0;
    EXPECT_THROW((void)StoreImportedContatti(conn.get(), {{&records[0], 0}, {&records[1], 0}, {&records[2], 0}}, ' ',
                                             1, first),
                 EMySqlError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Contatti"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Recapiti"), "0");
    EXPECT_FALSE(conn->inTransaction());
}

// --- Loading stored contacts -------------------------------------------------------------------------

//   10 Rossi Srl (company): office 06 10 (default), fax 06 11, pager 0800, e-mail info@rossi.it
//   11 Bianchi Mario, of Rossi Srl, uses its addresses: own home 06 20, company-side office 06 21,
//      own e-mail mario@x.it (second default) and m@x.it (default), company fax 06 22
//   12 Verdi Luca, of company 99 (gone), own mobile 333
class LoadStored : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        // The company name stored with the person is out of date on purpose: loading must take the
        // current name from contact 10.
        addContact(db, {.id = 11, .nome = "Bianchi Mario", .ragSoc = "Bianchi", .societa = 10,
                        .nomeSocieta = "vecchio nome", .usaEmailDitta = true, .alias = "Mariolino",
                        .via = "Via Roma 1", .localita = "Roma"});
        addContact(db, {.id = 12, .nome = "Verdi Luca", .societa = 99, .nomeSocieta = "Sparita Spa"});
        // The 30th of February does not exist, so this anniversary has to load as an empty text.
        db.exec("UPDATE Contatti SET Sesso = 'M', Compleanno = '1970-05-04', Anniversario = '2001-02-30', "
                "Note = 'nota' WHERE ID = 11");
        // The rows go in with their kinds out of order (5, 1, 0, 4), so a sorted result cannot
        // come from the order of insertion.
        addRecapito(db, 10, ' ', 5, "info@rossi.it", '1');
        addRecapito(db, 10, ' ', 1, "06 11", '1');
        addRecapito(db, 10, ' ', 0, "06 10", '1');
        addRecapito(db, 10, ' ', 4, "0800", '1');
        // The second default is inserted before the default, which must still be loaded first.
        addRecapito(db, 11, ' ', 5, "mario@x.it", '3');
        addRecapito(db, 11, ' ', 5, "m@x.it", '1');
        addRecapito(db, 11, ' ', 3, "06 20", '1');
        addRecapito(db, 11, 'X', 0, "06 21", '1');
        addRecapito(db, 11, 'X', 1, "06 22", '1');
        addRecapito(db, 12, ' ', 2, "333", '1');
        // Kind 9 belongs to no list of the record; loading leaves the row out without failing.
        addRecapito(db, 12, 'X', 9, "tipo sconosciuto", '1');
    }
};

TEST_F(LoadStored, PersonUsingItsCompanyGetsTheCompanyRowsFirst)
{
    TArContattiEle rec;
    TArExpRecapiti list;
    // The result is the kind of contact, blank for a person and X for a company, and is empty when
    // the ID does not exist.
    const std::optional<char> kind = LoadContattoExp(conn.get(), 11, rec, list);
    ASSERT_TRUE(kind.has_value());
    EXPECT_EQ(*kind, ' ');
    EXPECT_EQ(rec.ID, 11);
    EXPECT_EQ(rec.Nome, "Bianchi Mario");
    EXPECT_EQ(rec.NomeSocieta, "Rossi Srl");
    EXPECT_EQ(rec.Alias, (TVLArrayString{"Mariolino"}));
    EXPECT_EQ(rec.Sesso, 'M');
    // Dates are stored with the year first but loaded with the day first.
    EXPECT_EQ(rec.Compleanno, "04-05-1970");
    EXPECT_EQ(rec.Anniversario, "");
    EXPECT_TRUE(rec.UsaEmailDitta);
    EXPECT_EQ(exported(list), (std::vector<std::string>{"X|0|06 10", "X|1|06 11", "X|4|0800", "X|5|info@rossi.it",
                                                         "X|0|06 21", "X|1|06 22", " |3|06 20", " |5|m@x.it",
                                                         " |5|mario@x.it"}));
    // Two sources meet in this list: the office number of contact 10 and the company-side number
    // of the person.
    EXPECT_EQ(rec.TelefoniSoc, (TVLArrayString{"06 10", "06 21"}));
    EXPECT_EQ(rec.FaxSoc, (TVLArrayString{"06 11", "06 22"}));
    EXPECT_EQ(rec.EMailSoc, (TVLArrayString{"info@rossi.it"}));
    EXPECT_EQ(rec.Telefoni, (TVLArrayString{"06 20"}));
    EXPECT_EQ(rec.EMail, (TVLArrayString{"m@x.it", "mario@x.it"}));
    EXPECT_EQ(rec.CercaPersone, "");   // the company's pager is not the person's
}

TEST_F(LoadStored, ACompanyLoadsItsOwnRowsWithThePager)
{
    TArContattiEle rec;
    TArExpRecapiti list;
    ASSERT_EQ(LoadContattoExp(conn.get(), 10, rec, list), std::optional<char>('X'));
    EXPECT_EQ(exported(list), (std::vector<std::string>{" |0|06 10", " |1|06 11", " |4|0800", " |5|info@rossi.it"}));
    EXPECT_EQ(rec.CercaPersone, "0800");
    // Loaded for itself, the company keeps the blank side, so its office number lands in the own
    // phones. Kinds 0 and 3 both end up in phone lists.
    EXPECT_EQ(rec.Telefoni, (TVLArrayString{"06 10"}));
}

TEST_F(LoadStored, APersonWhoseCompanyIsGoneLoadsWithoutIt)
{
    TArContattiEle rec;
    TArExpRecapiti list;
    ASSERT_TRUE(LoadContattoExp(conn.get(), 12, rec, list).has_value());
    // With company 99 gone, the name kept in the person's own row is used and no company rows are
    // added.
    EXPECT_EQ(rec.NomeSocieta, "Sparita Spa");
    EXPECT_EQ(exported(list), (std::vector<std::string>{" |2|333"}));
}

TEST_F(LoadStored, AContactThatIsGoneLoadsNothing)
{
    TArContattiEle rec;
    rec.Nome = "prima";
    TArExpRecapiti list;
    EXPECT_FALSE(LoadContattoExp(conn.get(), 404, rec, list).has_value());
}

TEST_F(LoadStored, AStoredRecordComesBackTheSame)
{
    TArContattiEle rec;
    rec.Nome = "Elena";
    rec.Titolo = "Dott.";
    rec.EMail = {"elena@x.it"};
    rec.Fax = {"06 7"};
    rec.CercaPersone = "0801";
    rec.Anniversario = "2001-06-30";
    std::int32_t first = 0;
    const std::int32_t id = StoreImportedContatto(conn.get(), rec, ' ', 1, first, 0);
    TArContattiEle back;
    TArExpRecapiti list;
    ASSERT_TRUE(LoadContattoExp(conn.get(), id, back, list).has_value());
    EXPECT_EQ(back.Nome, "Elena");
    EXPECT_EQ(back.Titolo, "Dott.");
    EXPECT_EQ(back.EMail, rec.EMail);
    EXPECT_EQ(back.Fax, rec.Fax);
    // The pager was stored on the company side, yet it comes back in its field because the row
    // belongs to this contact. A pager row of the linked company does not.
    EXPECT_EQ(back.CercaPersone, "0801");
    EXPECT_EQ(back.Anniversario, "30-06-2001");
}

// --- Loading rows of external books ------------------------------------------------------------------

class LoadExternal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExtBookDouble::Entry row;
        row.nome = "Gialli Ugo";
        row.societa = "Gialli Snc";
        row.usaEmailDitta = true;
        row.liste[ListaExtRub::Telefoni] = recapiti({"06 1", "06 2"});
        row.liste[ListaExtRub::EMail] = recapiti({"ugo@x.it"});
        row.liste[ListaExtRub::Fax] = recapiti({"06 3"});
        row.liste[ListaExtRub::Cellulari] = recapiti({"333"});
        // The record has room for one street, so the second value is dropped on loading; the
        // aliases below also keep just their first.
        row.liste[ListaExtRub::Via] = recapiti({"Via Po 2", "Via Secondaria"});
        row.liste[ListaExtRub::Localita] = recapiti({"Torino"});
        row.liste[ListaExtRub::Alias] = recapiti({"Ughetto", "U."});
        row.liste[ListaExtRub::Titolo] = recapiti({"Ing."});
        row.liste[ListaExtRub::TelefoniSoc] = recapiti({"011 1"});
        row.liste[ListaExtRub::EMailSoc] = recapiti({"info@gialli.it"});
        row.liste[ListaExtRub::FaxSoc] = recapiti({"011 2"});
        row.liste[ListaExtRub::CellulariSoc] = recapiti({"334"});
        row.liste[ListaExtRub::NazioneSoc] = recapiti({"Svizzera"});
        // An empty row stands before the real one. Rows count from 1, so the tests ask for row 2,
        // and a count from 0 would not go unnoticed.
        book.rows = {{}, row};
    }

    ExtBookDouble book;
    // Declared after the book it points to, so it goes away before the book does.
    ExtBookScope scope{&book};
};

TEST_F(LoadExternal, GivesTheRowWithItsAddressesInOrder)
{
    TArContattiEle rec;
    TArExpRecapiti list;
    LoadExtContattoExp(0, nullptr, 2, list, rec);
    EXPECT_EQ(rec.Nome, "Gialli Ugo");
    EXPECT_EQ(rec.NomeSocieta, "Gialli Snc");
    EXPECT_TRUE(rec.UsaEmailDitta);
    EXPECT_EQ(rec.Alias, (TVLArrayString{"Ughetto"}));
    EXPECT_EQ(rec.Titolo, "Ing.");
    EXPECT_EQ(rec.Via, "Via Po 2");
    EXPECT_EQ(rec.Localita, "Torino");
    EXPECT_EQ(rec.NazioneSoc, "Svizzera");
    EXPECT_EQ(rec.Telefoni, (TVLArrayString{"06 1", "06 2"}));
    EXPECT_EQ(rec.CellulariSoc, (TVLArrayString{"334"}));
    // The own side comes complete before the company side, both in the order phone, e-mail, fax,
    // mobile. Company phones have kind 3 here, not the 0 used when a record is stored.
    EXPECT_EQ(exported(list), (std::vector<std::string>{" |3|06 1", " |3|06 2", " |5|ugo@x.it", " |1|06 3", " |2|333",
                                                         "X|3|011 1", "X|5|info@gialli.it", "X|1|011 2", "X|2|334"}));
}

TEST_F(LoadExternal, AnErrorNamesTheBook)
{
    book.failText = "Connessione rifiutata.";
    TArContattiEle rec;
    TArExpRecapiti list;
    try {
        LoadExtContattoExp(0, nullptr, 1, list, rec);
        FAIL() << "nessun errore";
    } catch (const EOrvanto& e) {
        // The text opens with the display name of the book, and what the source reported follows
        // on a new line.
        EXPECT_EQ(e.message(), "Rubrica esterna \"Rubrica di prova\":\r\nConnessione rifiutata.");
    }
    book.failText.clear();
    // The double holds two rows, so row 3 fails even though the source itself has no error now.
    EXPECT_THROW(LoadExtContattoExp(0, nullptr, 3, list, rec), EOrvanto);
}

// There is no fixture here and so no provider in place; the load must raise an error rather than
// return an empty record.
TEST(LoadExternalWithoutProvider, SaysExternalBooksAreMissing)
{
    TArContattiEle rec;
    TArExpRecapiti list;
    EXPECT_THROW(LoadExtContattoExp(0, nullptr, 1, list, rec), EOrvanto);
}

} // namespace
