/*
 * Runs exports and imports of contacts and checks the files written, the rows stored and the texts
 * shown to the user. Exports take a list of contact IDs or external row numbers and return counts;
 * imports read vCard, CSV or LDIF files, or another mail program's book held in memory, and return
 * a TImportResult from which the closing messages are built. ExchangeRuns sets up book 1 as the
 * source and the empty book 2 as the target, so whatever book 2 holds afterwards came from the
 * import under test. Menu states, file names, message texts and the marker files of dynamic books
 * are checked without the database.
 */
#include "RubricaExchange.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"
#include "LocalSettings.h"
#include "RubricheComandi.h"
#include "StatementSize.h"
#include "TempHome.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace orv::test;
namespace fs = std::filesystem;

// --- The menu ------------------------------------------------------------------------------------

struct StrumentiCase {
    // An int, because -1 stands for no node selected.
    int kind;
    TStrumentiMenu expected;   // from a state with everything on
    TStrumentiMenu fromOff;    // from a state with everything off
};

// Starting from both all-on and all-off tells a flag that is set from one that is left alone. A
// group gives the same result from both, so all three flags are set; a list gives true or false
// for the second flag depending on the start, so that one is kept.
TEST(ExchangeMenu, EnablingFollowsTheNodeKind)
{
    const TStrumentiMenu on{true, true, true};
    const TStrumentiMenu off{false, false, false};
    const StrumentiCase cases[] = {
        {NodoRubrica::Rubrica, {true, true, true}, {true, true, true}},
        {NodoRubrica::Gruppo, {true, false, false}, {true, false, false}},
        {NodoRubrica::RubricaEsterna, {true, true, false}, {true, true, false}},
        // Lists and external groups keep "Intera rubrica" as it was.
        {NodoRubrica::Lista, {false, true, false}, {false, false, false}},
        {NodoRubrica::ListaEsterna, {false, true, false}, {false, false, false}},
        {NodoRubrica::GruppoEsterno, {false, true, false}, {false, false, false}},
        // No node, or a recipient, changes nothing.
        {-1, on, off},
        {NodoRubrica::Destinatario, on, off},
    };
    for (const StrumentiCase& c : cases) {
        // The kind is printed on failure because all cases run in one loop and have no names of
        // their own.
        EXPECT_EQ(AbilitaStrumenti(on, c.kind), c.expected) << c.kind;
        EXPECT_EQ(AbilitaStrumenti(off, c.kind), c.fromOff) << c.kind;
    }
}

TEST(ExchangeNames, ProposedNamesAndFolderFiles)
{
    // Blanks and tabs at the ends go, the angle brackets and both slashes become hyphens, and the
    // colon, quotes, question mark, asterisk and bar become underscores.
    EXPECT_EQ(NomeFileEsportazione(" Rossi: \"Mario\" <a/b\\c>?*|\t "), "Rossi_ _Mario_ -a-b-c-___");
    // Left as it stands, this name would mean the parent folder.
    EXPECT_EQ(NomeFileEsportazione(".."), "_");
    EXPECT_EQ(VCardFileName("/x", 3), fs::path("/x/000003.vcf"));
    // Six digits are a minimum width: a longer number makes the name longer and is not cut, so two
    // contacts cannot share a file.
    EXPECT_EQ(VCardFileName("/x", 1234567), fs::path("/x/1234567.vcf"));
}

TEST(ExchangeMessages, CountsNameOnlyWhatWasWritten)
{
    // The result holds the contacts written, those left out and whether the run was stopped. One
    // contact takes the singular wording; zero takes the plural, as the third check shows.
    EXPECT_EQ(EsportazioneMessaggio({1, 0, false}, "/t/a.vcf", false), "Esportato 1 contatto nel file \"/t/a.vcf\"");
    EXPECT_EQ(EsportazioneMessaggio({2, 1, false}, "/t", true),
              "Esportati 2 contatti nella cartella \"/t\".\r\n"
              "1 contatto non esportato perché non più presente o non leggibile.");
    EXPECT_EQ(EsportazioneMessaggio({0, 3, false}, "/t/a.csv", false),
              "Esportati 0 contatti nel file \"/t/a.csv\"\r\n"
              "3 contatti non esportati perché non più presenti o non leggibili.");
    EXPECT_EQ(EsportazioneMessaggio({1, 0, true}, "/t", true),
              "Esportato 1 contatto nella cartella \"/t\".\r\nEsportazione interrotta.");
    // A stopped export into a folder keeps the cards already written, but a stopped export into
    // one file leaves none, so the text has to say so.
    EXPECT_EQ(EsportazioneMessaggio({1, 0, true}, "/t/a.vcf", false),
              "Esportato 1 contatto nel file \"/t/a.vcf\"\r\nEsportazione interrotta: il file non è stato scritto.");
    // An empty text means there is nothing to warn about.
    EXPECT_EQ(ImportazioneAvviso({3, 0, false, 5, {}, {}, {}, {}}), "");
    EXPECT_EQ(ImportazioneAvviso({3, 1, false, 5, {}, {}, {}, {}}), "1 contatto non importato perché non leggibile o senza nome.");
    // Only a run that neither stored nor discarded anything counts as a file without contacts.
    EXPECT_EQ(ImportazioneAvviso({0, 0, false, 0, {}, {}, {}, {}}), "Nessun contatto da importare trovato nel file.");
}

// --- Runs against the database -------------------------------------------------------------------

class ExchangeRuns : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        folder = home.root() / "uscita";
        fs::create_directories(folder);
        // The counters start well above the IDs written by hand below, so rows made by an import
        // cannot collide with 11 to 13 or with group 50.
        db.exec("UPDATE Sistema SET LastID_Contatti = 500, LastID_Gruppi = 500, LastID_Liste = 500");
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Importati");
        addGroup(db, 50, 1, "Amici");
        // The IDs do not follow the alphabet: sorted by name they run 13, 11, 12, so a result in
        // ID order would be noticed.
        addContact(db, {.id = 11, .nome = "Bianchi Anna", .ragSoc = "Bianchi"});
        addContact(db, {.id = 12, .group = 50, .nome = "Conti Bruno", .ragSoc = "Conti"});
        addContact(db, {.id = 13, .nome = "Azzurri Carla", .ragSoc = "Azzurri"});
        addRecapito(db, 11, ' ', 5, "anna@bianchi.it", '1');
        addRecapito(db, 12, ' ', 1, "06 555", '1');
    }

    int count(const std::string& where) const
    {
        // The condition is pasted in as SQL. The cast is needed because scalar is not const while
        // this helper is.
        return std::stoi(const_cast<TestDatabase&>(db).scalar("SELECT COUNT(*) FROM Contatti WHERE " + where));
    }

    TempHome home;
    fs::path folder;
};

TEST_F(ExchangeRuns, WholeBookTakesEveryGroupInTheGridsOrder)
{
    // Contact 12 is in group 50 and still belongs to the whole book's export.
    EXPECT_EQ(ContattiRubricaExp(conn.get(), 1), (std::vector<std::int32_t>{13, 11, 12}));
    EXPECT_TRUE(ContattiRubricaExp(conn.get(), 2).empty());
}

TEST_F(ExchangeRuns, FolderExportLeavesTheNumberOfAContactGoneMeanwhile)
{
    // This is the name the second contact's card would get; its content shows whether the export
    // touched it.
    writeFile(folder / "000002.vcf", "vecchio");
    // With -1 in front the numbers are contact IDs from the database; the external book test
    // passes 0 and row numbers instead.
    const TContattiDaEsportare what{-1, nullptr, {11, 12, 13}};
    // Deleted after the list was made, so the export meets an ID that no longer has a row.
    db.exec("DELETE FROM Contatti WHERE ID = 12");
    const TExportResult r = ExportVCardFolder(conn.get(), what, folder);
    EXPECT_EQ(r, (TExportResult{2, 1, false}));
    EXPECT_NE(readFile(folder / "000001.vcf").find("anna@bianchi.it"), std::string::npos);
    // The number in the file name is the place in the list, not a count of the files written:
    // contact 13 is third and keeps 000003 although only two cards were written.
    EXPECT_NE(readFile(folder / "000003.vcf").find("Azzurri Carla"), std::string::npos);
    // The unused number touches nothing of that name.
    EXPECT_EQ(readFile(folder / "000002.vcf"), "vecchio");
}

TEST_F(ExchangeRuns, OneFileHoldsTheCardsInOrderAndReplacesTheFile)
{
    const fs::path file = folder / "tutti.vcf";
    // Much longer than the two cards, so a file overwritten without being emptied would keep a
    // tail of x.
    writeFile(file, std::string(10000, 'x'));
    const TExportResult r = ExportVCard(conn.get(), {-1, nullptr, {13, 11}}, file);
    EXPECT_EQ(r, (TExportResult{2, 0, false}));
    const std::string text = readFile(file);
    // Looks for ten x in a row, since a single one might occur in a proper card.
    EXPECT_EQ(text.find('x' + std::string(9, 'x')), std::string::npos);
    // The cards follow the order of the IDs given, 13 before 11, and not the order of the IDs
    // themselves.
    EXPECT_LT(text.find("Azzurri Carla"), text.find("Bianchi Anna"));
    // Read back, the file gives the same two contacts.
    const TImportResult back = ImportVCardFiles(conn.get(), {file}, 2);
    EXPECT_EQ(back.Importati, 2);
    EXPECT_EQ(count("IDRubrica = 2 AND Nome = 'Bianchi Anna'"), 1);
}

TEST_F(ExchangeRuns, CsvExportHasItsHeaderLine)
{
    const fs::path file = folder / "c.csv";
    TCsvExport options;
    options.Campi = {0};   // the display name
    // Contact 99 does not exist; it is counted as left out and makes no empty line in the file.
    const TExportResult r = ExportCSV(conn.get(), {-1, nullptr, {11, 99, 13}}, options, file);
    EXPECT_EQ(r, (TExportResult{2, 1, false}));
    // CRLF stands between the lines and not after the last one.
    EXPECT_EQ(readFile(file), std::string(CsvCampi[0].Intestazione) + "\r\nBianchi Anna\r\nAzzurri Carla");
}

TEST_F(ExchangeRuns, FolderThatCannotBeWrittenRaisesAndKeepsWhatWasWritten)
{
    // Opening a file under a folder's name fails, which stops the export at its second contact
    // whatever rights the test runs with.
    fs::create_directories(folder / "000002.vcf");   // a folder where the second file goes
    EXPECT_THROW((void)ExportVCardFolder(conn.get(), {-1, nullptr, {11, 12, 13}}, folder), EOrvanto);
    EXPECT_FALSE(readFile(folder / "000001.vcf").empty());
    // The third contact is not tried once the second has failed.
    EXPECT_FALSE(fs::exists(folder / "000003.vcf"));
}

TEST_F(ExchangeRuns, ExternalBookRowsAndItsReadError)
{
    ExtBookDouble book;
    book.rows.push_back({"Rossi Ugo", "", "", false, {}});
    book.rows.back().liste[ListaExtRub::EMail] = recapiti({"ugo@rossi.it"});
    book.rows.push_back({"Verdi Ada", "", "", false, {}});
    // The exports below are given no book as an argument; this scope is what hands them the
    // double. It must therefore last until the final export, and the double, declared before it,
    // outlives it.
    ExtBookScope scope(&book);
    const fs::path file = folder / "est.vcf";
    EXPECT_EQ(ExportVCard(conn.get(), {0, nullptr, RigheRubricaEsterna(2)}, file), (TExportResult{2, 0, false}));
    const std::string text = readFile(file);
    EXPECT_NE(text.find("ugo@rossi.it"), std::string::npos);
    EXPECT_NE(text.find("Verdi Ada"), std::string::npos);

    // A book failing while read: its name and text; files written before stay.
    fs::create_directories(folder / "dir");
    EXPECT_EQ(ExportVCardFolder(conn.get(), {0, nullptr, {1}}, folder / "dir"), (TExportResult{1, 0, false}));
    // Set only now, so that row 1 is exported properly and its file can be seen to survive the
    // failure at row 2.
    book.failText = "Connessione persa.";
    try {
        (void)ExportVCardFolder(conn.get(), {0, nullptr, {2}}, folder / "dir");
        ADD_FAILURE() << "no error";
    } catch (const EOrvanto& e) {
        // The book's name is put in front of its own error text, so the user can tell which book
        // failed.
        EXPECT_EQ(std::string(e.what()), "Rubrica esterna \"Rubrica di prova\":\r\nConnessione persa.");
    }
    EXPECT_TRUE(fs::exists(folder / "dir" / "000001.vcf"));
}

TEST_F(ExchangeRuns, AStopEndsAfterTheCurrentContact)
{
    int told = 0;
    const fs::path file = folder / "fermo.vcf";
    const TExportResult r = ExportVCard(conn.get(), {-1, nullptr, {11, 12, 13}}, file, [&](int done, int total) {
        EXPECT_EQ(total, 3);
        ++told;
        // Returning false asks for a stop. After the first contact done is 1, so the run ends
        // there and the callback is not called for the other two.
        return done < 1;
    });
    EXPECT_EQ(r, (TExportResult{1, 0, true}));
    EXPECT_EQ(told, 1);
    // The single file appears only when the export completes, so the one contact counted above is
    // not on disk.
    EXPECT_FALSE(fs::exists(file));
}

std::string card(const std::string& name, const std::string& email = {})
{
    // The FN line is written even for an empty name; the import test uses that for a card without
    // a name.
    std::string c = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:" + name + "\r\n";
    if (!email.empty())
        c += "EMAIL;PREF;INTERNET:" + email + "\r\n";
    return c + "END:VCARD\r\n";
}

TEST_F(ExchangeRuns, VCardImportOfTwoFilesSkipsTheBrokenCardAndSharesOneImport)
{
    // The second card of the first file never ends.
    writeFile(folder / "a.vcf", card("Uno Ugo") + "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Rotto\r\n");
    writeFile(folder / "b.vcf", card("Due Dora", "dora@due.it") + card("", "tre@tre.it"));
    // Four cards come in from two files. The unfinished one is discarded; the card without a name
    // is stored and does not count as discarded.
    const TImportResult r = ImportVCardFiles(conn.get(), {folder / "a.vcf", folder / "b.vcf"}, 2);
    EXPECT_EQ(r.Importati, 3);
    EXPECT_EQ(r.Scartati, 1);
    EXPECT_EQ(ImportazioneAvviso(r), "1 contatto non importato perché non leggibile o senza nome.");
    EXPECT_EQ(count("IDRubrica = 2 AND IDGruppo = 0"), 3);
    // A card without a name is stored under the codec's stand-in name.
    EXPECT_EQ(count("IDRubrica = 2 AND Nome = '<senza nome>'"), 1);
    // One value marks all contacts of the run across both files.
    EXPECT_EQ(count("IDRubrica = 2 AND IDImportazione = " + std::to_string(r.IDImportazione)), 3);
    // That value is the ID of the first contact stored, so it needs no counter of its own.
    EXPECT_EQ(db.scalar("SELECT MIN(ID) FROM Contatti WHERE IDRubrica = 2"), std::to_string(r.IDImportazione));

    // The next import starts a new value.
    const TImportResult again = ImportVCardFiles(conn.get(), {folder / "a.vcf"}, 2);
    // The first file alone has one whole card, which is stored again although a contact of that
    // name already exists.
    EXPECT_EQ(again.Importati, 1);
    EXPECT_GT(again.IDImportazione, r.IDImportazione);
    EXPECT_EQ(count("IDImportazione = " + std::to_string(again.IDImportazione)), 1);
}

TEST_F(ExchangeRuns, WhatTheCardsHeldBeyondTheBookIsNamedInTheWarning)
{
    writeFile(folder / "a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Uno Ugo\r\nPHOTO;ENCODING=b:AAAA\r\n"
                                "BDAY:1970-01-31\r\nEND:VCARD\r\n" +
                                    card("Due Dora") + "BEGIN:VCARD\r\nFN:Tre\r\nBDAY:19800101\r\nEND:VCARD\r\n");
    const TImportResult r = ImportVCardFiles(conn.get(), {folder / "a.vcf"}, 2);
    EXPECT_EQ(r.Importati, 3);
    // Properties are counted by name over all cards: BDAY occurs in the first and third cards, in
    // two date notations, and PHOTO once.
    EXPECT_EQ(r.NonLetti, (std::map<AnsiString, int>{{"BDAY", 2}, {"PHOTO", 1}}));
    EXPECT_EQ(ImportazioneAvviso(r),
              "Dati dei biglietti da visita non importati (la rubrica non li prevede): date di nascita: 2; foto: 1.");
    // A copy with one discarded card shows that both warnings appear, one on each line, the
    // discarded contacts first.
    TImportResult both = r;
    both.Scartati = 1;
    EXPECT_EQ(ImportazioneAvviso(both), "1 contatto non importato perché non leggibile o senza nome.\r\n"
                                        "Dati dei biglietti da visita non importati (la rubrica non li prevede): "
                                        "date di nascita: 2; foto: 1.");
}

TEST_F(ExchangeRuns, ImportsOfBadFilesStoreNothing)
{
    writeFile(folder / "testo.vcf", "Questo non è un biglietto da visita.\r\n");
    writeFile(folder / "ok.vcf", card("Uno Ugo"));
    const TImportResult none = ImportVCardFiles(conn.get(), {folder / "testo.vcf"}, 2);
    // A file without any card is no error: the result is empty and the import value stays 0, as no
    // contact was there to give it one.
    EXPECT_EQ(none, (TImportResult{0, 0, false, 0, {}, {}, {}, {}}));
    EXPECT_EQ(ImportazioneAvviso(none), "Nessun contatto da importare trovato nel file.");
    // A missing file among several stores nothing of the others.
    EXPECT_THROW((void)ImportVCardFiles(conn.get(), {folder / "ok.vcf", folder / "manca.vcf"}, 2), EOrvanto);
    // The path is a folder, which cannot be read as a file.
    EXPECT_THROW((void)ImportLdifFile(conn.get(), folder, 2), EOrvanto);
    // This also covers ok.vcf, which came first in its call: the files have to be read before
    // anything is stored, or its contact would be here.
    EXPECT_EQ(count("IDRubrica = 2"), 0);
}

TEST_F(ExchangeRuns, LdifImportStoresPersonsAndCountsTheRest)
{
    writeFile(folder / "r.ldif",
              "dn: cn=Rossi Ugo,mail=ugo@rossi.it\r\nobjectclass: top\r\nobjectclass: person\r\ncn: Rossi Ugo\r\n"
              "mail: ugo@rossi.it\r\n\r\n"
              "dn: cn=Amici\r\nobjectclass: top\r\nobjectclass: groupOfNames\r\ncn: Amici\r\n\r\n"
              "dn: cn=Neri Ada\r\nobjectclass: person\r\ncn: Neri Ada\r\n");
    const TImportResult r = ImportLdifFile(conn.get(), folder / "r.ldif", 2);
    // Two records are persons; the groupOfNames record is the one discarded. The third needs
    // neither a mail line nor "objectclass: top" to be accepted.
    EXPECT_EQ(r.Importati, 2);
    EXPECT_EQ(r.Scartati, 1);
    EXPECT_EQ(count("IDRubrica = 2 AND IDImportazione = " + std::to_string(r.IDImportazione)), 2);
    EXPECT_EQ(db.scalar("SELECT Recapito FROM Recapiti JOIN Contatti ON Contatti.ID = IDContatto "
                        "WHERE Contatti.Nome = 'Rossi Ugo'"),
              "ugo@rossi.it");
}

TEST_F(ExchangeRuns, CsvImportSkipsRecordsWithoutAName)
{
    // The record with nothing but a separator has no name and is skipped, while the last one has a
    // name without an address and is stored.
    writeFile(folder / "r.csv", "Nome e cognome;Posta elettronica\r\nRossi Ugo;ugo@rossi.it\r\n;\r\nNeri Ada;\r\n");
    TCsvImport how;
    // The column assignment is taken from the file's own header line, so the separator given here
    // has to be the one the file uses.
    how.Colonne = ReadCSVHeaderFile(folder / "r.csv", ';', CsvNessunQualificatore);
    const TImportResult r = ImportCSVFile(conn.get(), folder / "r.csv", how, 2);
    EXPECT_EQ(r.Importati, 2);
    EXPECT_EQ(count("IDRubrica = 2 AND Nome IN ('Rossi Ugo', 'Neri Ada')"), 2);
}

TEST_F(ExchangeRuns, AStopDuringALongImportKeepsWhatWasStored)
{
    std::string text;
    for (int i = 1; i <= 1000; ++i)
        text += card("Contatto " + std::to_string(i));
    writeFile(folder / "mille.vcf", text);
    int seen = 0;
    const TImportResult r = ImportVCardFiles(conn.get(), {folder / "mille.vcf"}, 2, [&](int done, int total) {
        // The total is already known at the first call, so the cards are counted before storing
        // begins.
        EXPECT_EQ(total, 1000);
        seen = done;
        return done < 40;
    });
    EXPECT_TRUE(r.Interrotto);
    // The stop comes well inside a batch of 500, and the 40 contacts taken so far are stored all
    // the same.
    EXPECT_EQ(r.Importati, 40);
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(count("IDRubrica = 2 AND IDImportazione = " + std::to_string(r.IDImportazione)), 40);
}

TEST_F(ExchangeRuns, ADatabaseErrorKeepsTheBatchesStoredBeforeIt)
{
    // Contacts are stored in batches, each whole or not at all: a failure at contact 700 of 1,000
    // keeps the first 500 with their addresses and nothing of the batch it broke.
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Recapiti FOR EACH ROW "
            "IF NEW.Recapito = 'c700@x.it' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    std::string text;
    for (int i = 1; i <= 1000; ++i)
        text += card("Contatto " + std::to_string(i), "c" + std::to_string(i) + "@x.it");
    writeFile(folder / "mille.vcf", text);
    int seen = 0;
    // This callback never asks for a stop, so the trigger is the only thing that can end the run.
    const TImportResult r = ImportVCardFiles(conn.get(), {folder / "mille.vcf"}, 2, [&](int done, int) {
        seen = done;
        return true;
    });
    EXPECT_EQ(r.Importati, 500);
    // The error is returned in the result and not thrown, so the caller can still tell how many
    // contacts were stored.
    EXPECT_NE(r.Errore.find("guasto"), std::string::npos) << r.Errore;
    EXPECT_TRUE(ImportazioneErrore(r).starts_with("Importazione interrotta da un errore: importati 500 contatti.\r\n"))
        << ImportazioneErrore(r);
    // Progress runs ahead of storing: the batch from 501 to 1000 is sent only after its last
    // contact was reported, so the count reaches 1000 although contact 700 breaks that batch.
    EXPECT_EQ(seen, 1000);
    EXPECT_EQ(count("IDRubrica = 2"), 500);
    // One address for each of the 500 contacts: a batch covers both tables, so neither contacts
    // nor addresses are left without the other.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Recapiti JOIN Contatti ON Contatti.ID = IDContatto WHERE IDRubrica = 2"),
              "500");
    EXPECT_EQ(count("IDRubrica = 2 AND Nome = 'Contatto 500'"), 1);
    // Contact 501 has nothing wrong with it, but it shares the batch with contact 700 and goes
    // with it.
    EXPECT_EQ(count("IDRubrica = 2 AND Nome = 'Contatto 501'"), 0);
}

// The link fields keep their defaults, so the result is a plain entry until a test sets them.
TArContattiEle person(const char* name, const char* entry)
{
    TArContattiEle c;
    c.Nome = name;
    c.EntryID = entry;
    return c;
}

// A field longer than one statement of the test server can carry (its max_allowed_packet, asked),
// and never shorter than 22 MB, what a spreadsheet's pasted attachment came to.
std::size_t fieldPastThePacket(TestDatabase& db)
{
    const std::size_t packet = std::stoull(db.scalar("SELECT @@max_allowed_packet"));
    // With a packet of 16 MB the 22 MB floor wins, as 17 is less; with 64 MB the field becomes 65
    // MB.
    return std::max(std::size_t{22} << 20, packet + (std::size_t{1} << 20));
}

struct LongFieldCase {
    // Used as the test's suffix, so it must be unique in its suite and hold only letters, digits
    // and underscores.
    const char* name;
    // Follows the header written by the test: 0 is the name, 1 the mail address, 2 the notes.
    int column;              // which of the three columns holds the long value
    const char* stored;      // what the long one's row holds afterwards
    const char* expected;
};
class LongCsvField : public ExchangeRuns, public ::testing::WithParamInterface<LongFieldCase> {};

TEST_P(LongCsvField, IsCutToItsColumnAndTheRowsBeforeItStay)
{
    const LongFieldCase& c = GetParam();
    const std::size_t length = fieldPastThePacket(db);
    // The 64 KB leave room for the 600 short rows, of about 30 bytes each, beside the long field.
    if (length + 64 * 1024 > MaxCsvFileBytes)
        GTEST_SKIP() << "the test server's max_allowed_packet leaves no room under the CSV file limit";
    // 600 ordinary rows, a whole batch and part of the next, before the long one.
    std::string text = "Nome e cognome;Posta elettronica;Note\r\n";
    // The long row is the 601st, so it shares a batch with rows 501 to 600. If it broke that
    // batch, those 100 rows would be missing as well.
    for (int i = 1; i <= 600; ++i)
        text += "Contatto " + std::to_string(i) + ";c" + std::to_string(i) + "@x.it;nota\r\n";
    std::string fields[3] = {"Lungo", "lungo@x.it", "nota"};
    fields[c.column] = std::string(length, 'x');
    text += fields[0] + ";" + fields[1] + ";" + fields[2] + "\r\n";
    writeFile(folder / "lungo.csv", text);
    // The text can be tens of megabytes and is on disk by now. clear alone keeps the memory, so
    // shrink_to_fit asks for its release before the import reads the file again.
    text.clear();
    text.shrink_to_fit();

    TCsvImport how;
    how.Colonne = ReadCSVHeaderFile(folder / "lungo.csv", ';', CsvNessunQualificatore);
    const TImportResult r = ImportCSVFile(conn.get(), folder / "lungo.csv", how, 2);
    EXPECT_EQ(r.Errore, "");
    EXPECT_EQ(r.Importati, 601);
    EXPECT_EQ(count("IDRubrica = 2"), 601);
    // The last short row, in the same batch as the long one.
    EXPECT_EQ(count("IDRubrica = 2 AND Nome = 'Contatto 600'"), 1);
    EXPECT_EQ(db.scalar(c.stored), c.expected);
    EXPECT_EQ(r.Accorciati.size(), 1u);
    // Only the start is compared, because in the name case the quoted name is itself the shortened
    // value.
    EXPECT_TRUE(ImportazioneAvviso(r).starts_with("1 contatto importato con dati accorciati perché troppo lunghi: \""))
        << ImportazioneAvviso(r);
}

// The expected lengths are what the columns hold: 65535 for the notes, 200 for the name, 255 for
// the address. The name case takes the longest name in the book, since the contact is no longer
// called "Lungo".
INSTANTIATE_TEST_SUITE_P(
    Columns, LongCsvField,
    ::testing::Values(LongFieldCase{"note_text_column", 2,
                                    "SELECT LENGTH(Note) FROM Contatti WHERE IDRubrica = 2 AND Nome = 'Lungo'", "65535"},
                      LongFieldCase{"name_varchar_column", 0,
                                    "SELECT MAX(LENGTH(Nome)) FROM Contatti WHERE IDRubrica = 2", "200"},
                      LongFieldCase{"address_of_recapiti", 1,
                                    "SELECT LENGTH(Recapito) FROM Recapiti JOIN Contatti ON Contatti.ID = IDContatto "
                                    "WHERE Contatti.Nome = 'Lungo'",
                                    "255"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongCardCase {
    const char* name;
    // A string and not a literal pointer, as the long values are built when the cases are made.
    std::string property;   // the card's long property line
    // Only the SELECT part; the test adds the FROM and WHERE.
    const char* stored;     // what its contact's row holds afterwards
    const char* expected;
    bool named;             // named in the closing warning as shortened
};
class LongCardValue : public ExchangeRuns, public ::testing::WithParamInterface<LongCardCase> {};

// A card's long value keeps what its column holds, the values after it stay, and a contact that
// lost anything is named in the closing warning, as by the other formats.
TEST_P(LongCardValue, KeepsWhatItsColumnHoldsAndIsNamedWhenCut)
{
    const LongCardCase& c = GetParam();
    // The mail line stands after the long property, so finding its address proves that reading
    // went on past the long value.
    writeFile(folder / "lungo.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Anna Lunghi\r\n" + c.property +
                                         "\r\nEMAIL;PREF;INTERNET:anna@lunghi.it\r\nEND:VCARD\r\n");
    const TImportResult r = ImportVCardFiles(conn.get(), {folder / "lungo.vcf"}, 2);
    EXPECT_EQ(r.Errore, "");
    EXPECT_EQ(r.Importati, 1);
    EXPECT_EQ(db.scalar(std::string(c.stored) + " FROM Contatti WHERE IDRubrica = 2 AND Nome = 'Anna Lunghi'"),
              c.expected);
    EXPECT_EQ(db.scalar("SELECT Recapito FROM Recapiti JOIN Contatti ON Contatti.ID = IDContatto "
                        "WHERE Contatti.Nome = 'Anna Lunghi'"),
              "anna@lunghi.it");
    EXPECT_EQ(ImportazioneAvviso(r),
              c.named ? "1 contatto importato con dati accorciati perché troppo lunghi: \"Anna Lunghi\"." : "");
}

// A note of 5000 is long but fits, so no warning may name its contact; one of 70000 is cut to
// 65535. In the address cases the street is cut to 200 while the town and the parts after it must
// stay in their own columns.
INSTANTIATE_TEST_SUITE_P(
    Cards, LongCardValue,
    ::testing::Values(
        LongCardCase{"note_within_its_column", "NOTE:" + std::string(5000, 'n'), "SELECT LENGTH(Note)", "5000", false},
        LongCardCase{"note_past_its_column", "NOTE:" + std::string(70000, 'n'), "SELECT LENGTH(Note)", "65535", true},
        LongCardCase{"street_before_the_town", "ADR;HOME:;;" + std::string(8200, 'v') + ";Cesena;FC;47521;Italia",
                     "SELECT CONCAT(LENGTH(Via), '|', Localita, '|', Provincia, '|', CAP, '|', Nazione)",
                     "200|Cesena|FC|47521|Italia", true},
        // Folded over many lines, as other programs write long values.
        LongCardCase{"street_folded", [] {
                         std::string line = "ADR;HOME:;;";
                         // Makes 120 pieces of 70 characters, 8400 in all. The blank after each
                         // line break marks the next line as a continuation, so the town still
                         // belongs to the same property once the lines are joined.
                         for (int i = 0; i < 120; ++i)
                             line += std::string(70, 'v') + "\r\n ";
                         return line + ";Cesena;FC;47521;Italia";
                     }(),
                     "SELECT CONCAT(LENGTH(Via), '|', Localita)", "200|Cesena", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeRuns, ARecordThatCannotFitOneStatementIsNamedAndTheOthersAreStored)
{
    // A server that takes 32 KB a statement: the contact whose notes alone pass it is left out.
    SetStatementLimitForTests(32 * 1024);
    // The 60000 characters would fit the notes column, which holds 65535, so they are not
    // shortened. It is the statement limit of 32 KB that keeps this contact out.
    writeFile(folder / "r.ldif", "dn: cn=Ada\r\nobjectclass: person\r\ncn: Ada\r\nmail: ada@x.it\r\n\r\n"
                                 "dn: cn=Lunga\r\nobjectclass: person\r\ncn: Lunga\r\ndescription: " +
                                     std::string(60000, 'n') +
                                     "\r\n\r\n"
                                     "dn: cn=Bruno\r\nobjectclass: person\r\ncn: Bruno\r\n");
    const TImportResult r = ImportLdifFile(conn.get(), folder / "r.ldif", 2);
    // The limit outlasts the import, so it is lifted before the checks; later tests would
    // otherwise run under it.
    SetStatementLimitForTests(std::nullopt);
    EXPECT_EQ(r.Errore, "");
    EXPECT_EQ(r.Importati, 2);
    // Contacts too large for a statement are named in a list of their own, apart from the count of
    // unreadable ones.
    EXPECT_EQ(r.TroppoGrandi, std::vector<AnsiString>{"Lunga"});
    EXPECT_EQ(ImportazioneAvviso(r), "1 contatto non importato perché troppo grande per il database: \"Lunga\".");
    // The stored ones share the first stored contact's ID and draw no number for the one left out.
    EXPECT_EQ(db.column("SELECT CONCAT(Nome, ':', ID - IDImportazione) FROM Contatti WHERE IDRubrica = 2 ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"Ada:0", "Bruno:1"}));
    EXPECT_EQ(db.scalar("SELECT Recapito FROM Recapiti JOIN Contatti ON Contatti.ID = IDContatto "
                        "WHERE Contatti.Nome = 'Ada'"),
              "ada@x.it");
}

TEST(ExchangeMessages, NamesWhatWasLeftOutOrCutAndTheErrorThatEndedARun)
{
    TImportResult r{3, 0, false, 5, {}, {}, {}, {}};
    // Twelve names go past the ten that the message lists; the rest is summed up as "e altri 2".
    for (int i = 1; i <= 12; ++i)
        r.TroppoGrandi.push_back("C" + std::to_string(i));
    r.Accorciati = {"Ada"};
    EXPECT_EQ(ImportazioneAvviso(r),
              "12 contatti non importati perché troppo grandi per il database: \"C1\", \"C2\", \"C3\", \"C4\", "
              "\"C5\", \"C6\", \"C7\", \"C8\", \"C9\", \"C10\" e altri 2.\r\n"
              "1 contatto importato con dati accorciati perché troppo lunghi: \"Ada\".");
    // The error text starts with two line breaks, and exactly two must stand between the opening
    // sentence and the error in the result.
    TImportResult failed{1, 0, false, 5, {}, {}, {}, "\r\n\r\nMySQL Fatal Error\r\n===\r\n2006 - gone"};
    EXPECT_EQ(ImportazioneErrore(failed), "Importazione interrotta da un errore: importato 1 contatto.\r\n\r\n"
                                          "MySQL Fatal Error\r\n===\r\n2006 - gone");
    // Zero contacts take the plural wording, as in the export messages.
    failed.Importati = 0;
    EXPECT_TRUE(ImportazioneErrore(failed).starts_with("Importazione interrotta da un errore: importati 0 contatti.\r\n"));
}

TEST_F(ExchangeRuns, AMailProgramBooksLongValuesAreCutToTheirColumns)
{
    TArRubrica book;
    TArContattiEle c = person("Rossi Ugo", "E1");
    c.Via = std::string(3 << 20, 'v');   // a memo of the other program
    // The aliases share one column: the first alone is 300 characters, so the stored value is cut
    // to 255.
    c.Alias = {std::string(300, 'a'), "Ugo"};
    book.Gruppi.push_back({std::string(300, 'g'), {c}});
    const TImportResult r = ImportRubricaEsterna(conn.get(), book, 2);
    EXPECT_EQ(r.Importati, 1);
    // The contact is named once although two of its fields were cut, and the group's shortened
    // name adds no entry.
    EXPECT_EQ(r.Accorciati, std::vector<AnsiString>{"Rossi Ugo"});
    EXPECT_EQ(db.scalar("SELECT CONCAT(LENGTH(C.Via), '/', LENGTH(C.Alias), '/', LENGTH(G.Nome)) FROM Contatti C "
                        "JOIN Gruppi G ON G.ID = C.IDGruppo WHERE C.IDRubrica = 2"),
              "200/255/100");
}


TEST_F(ExchangeRuns, MailProgramBookBecomesGroupsAndListsOfImportedMembers)
{
    TArRubrica book;
    book.Contatti.push_back(person("Rossi Ugo", "E1"));
    book.Gruppi.push_back({"Fornitori", {person("Verdi Ada", "E2")}});
    TArListeDistrEle list;
    list.Lista = person("Natale", "L1");
    list.Lista.IsLista = true;
    TArContattiEle link = person("", "E2");
    // The links count from 1: contact 1 of group 1 is book.Gruppi[0].Contatti[0]. The member's own
    // name can stay empty because the link decides.
    link.LinkContatto = 1;   // Verdi Ada in group 1
    link.LinkGruppo = 1;
    list.Membri.push_back(link);
    list.Membri.push_back(person("Esterno", "X9"));   // a one-off address
    book.Liste.push_back(list);

    const TImportResult r = ImportRubricaEsterna(conn.get(), book, 2);
    // The list and its one-off address are not contacts of the book, so only two are counted.
    EXPECT_EQ(r.Importati, 2);
    // The import writes the new IDs into the book passed to it, which is how list members can be
    // matched to stored contacts.
    const std::int32_t ada = book.Gruppi[0].Contatti[0].ID;
    EXPECT_GT(ada, 0);
    EXPECT_GT(book.Contatti[0].ID, 0);
    // The group is looked up through the contact's own IDGruppo, so this checks the link as well
    // as the group's name and book.
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDRubrica, '/', Nome) FROM Gruppi WHERE ID = "
                        "(SELECT IDGruppo FROM Contatti WHERE ID = " + std::to_string(ada) + ")"),
              "2/Fornitori");
    const std::string listID = db.scalar("SELECT ID FROM ListeDistr WHERE IDRubrica = 2 AND Nome = 'Natale'");
    // The list holds the linked contact alone; the one-off address has no stored contact to point
    // to and is left out.
    EXPECT_EQ(listMembers(db, std::stoi(listID)), "C" + std::to_string(ada));
    EXPECT_EQ(count("IDRubrica = 2 AND IDImportazione = " + std::to_string(r.IDImportazione)), 2);
}

// --- Dynamic books -------------------------------------------------------------------------------

TEST(DynamicBooks, MarkerFilesComeAndGoWhateverTheirCase)
{
    TempHome home;
    const fs::path folder = CartellaRubricheEsterne();
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(RubricaDinamicaAttiva(3));
    SetRubricaDinamica(3, true);
    EXPECT_TRUE(fs::exists(folder / "Outlook fax.rub"));
    // The file is empty because its presence alone is the setting.
    EXPECT_EQ(fs::file_size(folder / "Outlook fax.rub"), 0u);
    EXPECT_TRUE(RubricaDinamicaAttiva(3));
    // Each number has its own marker file, so turning on 3 leaves 7 off.
    EXPECT_FALSE(RubricaDinamicaAttiva(7));
    SetRubricaDinamica(3, false);
    EXPECT_FALSE(fs::exists(folder / "Outlook fax.rub"));

    // Written in capitals to show that an existing marker is found by a comparison that ignores
    // case, even where the file system does not.
    writeFile(folder / "OUTLOOK EXPRESS SMS.RUB", "");
    EXPECT_TRUE(RubricaDinamicaAttiva(8));
    SetRubricaDinamica(8, true);   // already there: no second file
    SetRubricaDinamica(8, false);
    EXPECT_FALSE(fs::exists(folder / "OUTLOOK EXPRESS SMS.RUB"));
    // Had turning it on added a second marker in another spelling, one could have survived the
    // removal and the book would still count as active.
    EXPECT_FALSE(RubricaDinamicaAttiva(8));
}

} // namespace
