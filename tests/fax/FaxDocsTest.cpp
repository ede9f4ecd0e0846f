#include "CaseName.h"
#include "FaxDocs.h"

#include "BXRichEdit.h"
#include "FileHelpers.h"
#include "MessageBoxRecorder.h"
#include "OfficePrint.h"
#include "PdfTools.h"
#include "Paths.h"
#include "RunProgram.h"
#include "StatementSize.h"
#include "SharedHelpers.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TiffFixtures.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace orv::fax;
namespace fs = std::filesystem;

namespace {

using orv::test::caseName;

// --- Classification and send-time window ------------------------------------------------------------

struct KindCase { const char* name; const char* file; int kind; };
class Classification : public ::testing::TestWithParam<KindCase> {};

TEST_P(Classification, GivesTheKindOfTheExtension)
{
    EXPECT_EQ(FaxAttachKindByExtension(GetParam().file), GetParam().kind);
}

// Kinds follow the extension in either case: word processor files and plain text share 4,
// worksheets share 5. Whatever is not recognised, including a name without extension, gives 8,
// which ElaboraFaxAttach refuses.
INSTANTIATE_TEST_SUITE_P(Extensions, Classification, ::testing::Values(
    KindCase{"docx_as_doc", "/tmp/lettera.docx", 4},
    KindCase{"xlsx_as_xls", "conti.xlsx", 5},
    KindCase{"tiff_as_tif", "pagine.tiff", 1},
    KindCase{"upper_txt", "NOTE.TXT", 4},
    KindCase{"rtf", "a.b/testo.rtf", 4},
    KindCase{"ods", "foglio.ods", 5},
    KindCase{"pdf", "x.pdf", 3},
    KindCase{"ps", "x.ps", 2},
    KindCase{"png", "foto.png", 8},
    KindCase{"no_extension", "LEGGIMI", 8}),
    caseName);

TEST(SendWindow, DayNumbersAndMillisecondsBothWays)
{
    // Date value 0.0 is 30-12-1899 and has day number 693594, so a day number is the whole part of
    // the date plus 693594, and Time counts milliseconds from midnight.
    const TDayAndTime zero = DateTimeToDayAndTime(0.0);
    EXPECT_EQ(zero.Day, 693594);
    EXPECT_EQ(zero.Time, 0);
    EXPECT_DOUBLE_EQ(DayAndTimeToDateTime(zero), 0.0);

    TDateTime afternoon = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2024, 3, 5, 13, 45, 30, 0, afternoon));
    const TDayAndTime t = DateTimeToDayAndTime(afternoon);
    EXPECT_EQ(t.Day, 693594 + 45356);
    EXPECT_EQ(t.Time, (13 * 3600 + 45 * 60 + 30) * 1000);
    // The tolerance of 1e-9 days is about 0.09 ms, finer than the millisecond that Time can hold.
    EXPECT_NEAR(DayAndTimeToDateTime(t), afternoon, 1e-9);

    // In a negative date value the fraction still counts forward from midnight: -1.25 is day -1
    // plus a quarter of a day, hence 693593 and 21600000 ms. The way back must give -1.25 again,
    // not -0.75.
    const TDayAndTime before = DateTimeToDayAndTime(-1.25);  // 29-12-1899 06:00
    EXPECT_EQ(before.Day, 693593);
    EXPECT_EQ(before.Time, 6 * 3600 * 1000);
    EXPECT_DOUBLE_EQ(DayAndTimeToDateTime(before), -1.25);
}

// --- Destinations -------------------------------------------------------------------------------------

class FaxDest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The contact has two addresses of different Tipo; the tests look it up by the first,
        // written with blanks as a user would store it.
        db.exec("INSERT INTO Contatti (ID, Nome, RagSoc, PrimoNome, Via, CAP, Localita, Provincia) VALUES "
                "(5, 'Rossi Mario', 'Rossi', 'Mario', 'Via Po 2', '10100', 'Torino', 'TO')");
        db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito) VALUES "
                "(5, ' ', 1, '011 555 1234'), (5, ' ', 2, '333 1234567')");
        SharedMySQLClientSlot() = orv::test::connectClient(db);
    }
    void TearDown() override { DisconnectDatabase(SharedMySQLClientSlot()); }

    // The texts start out with old content, so a test can tell whether AddFaxDest replaced or
    // emptied them or merely left them as they were.
    bool add(AnsiString number, bool verified = false, AnsiString label = "vecchia etichetta")
    {
        AnsiString recipient = "vecchio destinatario";
        AnsiString attention = "vecchia attenzione";
        const bool added = AddFaxDest(verified, 1, 0, number, label, recipient, attention, list);
        return added;
    }

    orv::test::TestDatabase db;
    orv::test::MessageBoxRecorder boxes;
    TArFaxDest list;
};

TEST_F(FaxDest, FoundByTheExactAddressTakesTheContact)
{
    ASSERT_TRUE(add("011 555 1234"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Number, "0115551234");
    EXPECT_EQ(list[0].Label, "Rossi Mario");
    // The recipient block is built from the contact's row: name, street, then "CAP - Localita
    // (Provincia)", parted by CR LF.
    EXPECT_EQ(list[0].Recipient, "Rossi Mario\r\nVia Po 2\r\n10100 - Torino (TO)");
    EXPECT_EQ(list[0].Attention, "");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(FaxDest, UnknownNumberEmptiesTheTextsAndListedOneIsRefusedSilently)
{
    // Only the first of the two numbers is taken, and its "+" becomes "00": "+39 06 1234" is
    // stored as 0039061234. The later "0039 06 1234" normalises to the same digits and is
    // therefore a repeat.
    ASSERT_TRUE(add("+39 06 1234; 02 999"));
    EXPECT_EQ(list.at(0).Number, "0039061234");
    EXPECT_EQ(list[0].Label, "");
    EXPECT_EQ(list[0].Recipient, "");
    EXPECT_FALSE(add("0039 06 1234"));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(FaxDest, LabelLineBreaksBecomeBlanks)
{
    AnsiString number = "06 777";
    AnsiString label = "Studio#13#10Legale\r\nBianchi";
    AnsiString recipient, attention;
    // The literal characters "#13#10" and a real CR LF each turn into a single blank. The third
    // argument is 9 here, and the label passed in is kept, while add() passes 0 and has the label
    // of an unknown number emptied.
    ASSERT_TRUE(AddFaxDest(false, 1, 9, number, label, recipient, attention, list));
    EXPECT_EQ(list.at(0).Label, "Studio Legale Bianchi");
}

TEST_F(FaxDest, VerifiedUnsplittableNumberIsKeptAndInvalidTextRefused)
{
    // With the verified flag a text without digits is stored as it stands; without the flag such a
    // text brings up the message and adds nothing.
    ASSERT_TRUE(add("interno", true));
    EXPECT_EQ(list.at(0).Number, "interno");
    EXPECT_FALSE(add("nessun numero"));
    EXPECT_EQ(boxes.lastText(), "Numero di fax non corretto: \"nessun numero\".");
    EXPECT_FALSE(add(""));
    EXPECT_EQ(list.size(), 1u);
}

// A picker's list: one book of `bookKind` holding recipients (contact ID, caption, number).
struct PickedRecipient {
    int id;
    const char* descrizione;
    const char* recapito;
};

// Builds a tree of three levels: book, group, recipients. Book kind 4 stands for an external
// source and needs group kind 6; other books get group kind 2. Every recipient carries the same
// heading and attention texts, so a test can recognise them in the result.
TElementi pickedList(int bookKind, std::initializer_list<PickedRecipient> recipients)
{
    TNodoEle book;
    book.Tipo = bookKind;
    book.ID = 1;
    book.Descrizione = "Rubrica";
    TNodoEle group;
    group.Tipo = bookKind == 4 ? 6 : 2;
    group.Descrizione = "Gruppo";
    for (const PickedRecipient& r : recipients) {
        TNodoEle e;
        e.Tipo = 3;
        e.ID = r.id;
        e.Descrizione = r.descrizione;
        e.Recapito = r.recapito;
        e.Intestazione = "Intestazione";
        e.AllaAttenzione = "Attenzione";
        group.Figli.push_back(e);
    }
    book.Figli.push_back(group);
    return {book};
}

struct PickedCase {
    const char* name;
    int bookKind;
    PickedRecipient recipient;
    const char* number;   // nullptr: no destination
    const char* label;
    const char* message;  // the box shown, or ""
};
class PickedToFaxDest : public FaxDest, public ::testing::WithParamInterface<PickedCase> {};

TEST_P(PickedToFaxDest, GivesTheDestination)
{
    const PickedCase& c = GetParam();
    // The list is empty before the call, so whatever it holds afterwards comes from this one
    // recipient.
    ResultListToFaxDest(1, pickedList(c.bookKind, {c.recipient}), list);
    if (!c.number) {
        EXPECT_TRUE(list.empty());
    } else {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Number, c.number);
        EXPECT_EQ(list[0].Label, c.label);
        EXPECT_EQ(list[0].Attention, "Attenzione");
    }
    // The message is compared in the successful cases too, where it must be empty: an unexpected
    // box fails the test. The count is looked at first because there may be no last text to read.
    EXPECT_EQ(boxes.count() ? boxes.lastText() : std::string(), c.message);
}

// The label is the caption up to the place where the number first appears, without quotes. So
// "Ufficio 06 777" gives "Ufficio", and a caption that begins with the number, or has a single
// character before it once the leading blank is dropped, gives an empty label. A caption that does
// not contain the number is used whole.
INSTANTIATE_TEST_SUITE_P(Recipients, PickedToFaxDest, ::testing::Values(
    // A stored contact is looked up: its stored number and name win over the caption.
    PickedCase{"stored_contact_looked_up", 0, {5, "\"Rossi M.\" <011 555 1234>", " 011 555 1234 "},
               "0115551234", "Rossi Mario", ""},
    // An external record is taken as it is, even when its record number is a stored contact's ID.
    PickedCase{"external_taken_as_is", 4, {5, "\"Esterno Srl\" <011 555 1234>", "011 555 1234"},
               "0115551234", "Esterno Srl", ""},
    PickedCase{"name_without_quotes", 4, {7, "Bianchi <06 777>", "06 777"}, "06777", "Bianchi", ""},
    PickedCase{"inner_quote_made_apostrophe", 4, {7, "\"Bar 'Sport'\" <06 777>", "06 777"}, "06777",
               "Bar 'Sport'", ""},
    PickedCase{"number_at_position_one", 4, {7, "06 777", "06 777"}, "06777", "", ""},
    PickedCase{"number_at_position_two", 4, {7, " x06 777", "06 777"}, "06777", "", ""},
    PickedCase{"number_not_in_caption", 4, {7, "Studio Neri", "06 777"}, "06777", "Studio Neri", ""},
    PickedCase{"number_inside_the_name", 4, {7, "\"Ufficio 06 777\" <06 777>", "06 777"}, "06777", "Ufficio", ""},
    PickedCase{"label_line_breaks_cleaned", 4, {7, "\"Studio#13#10Legale\r\nBianchi\" <06 777>", "06 777"},
               "06777", "Studio Legale Bianchi", ""},
    PickedCase{"invalid_stored_number_reported", 0, {9, "\"Verdi\" <nessun numero>", "nessun numero"}, nullptr, "",
               "Numero di fax non corretto: \"nessun numero\"."}),
    caseName);

TEST_F(FaxDest, PickedListsKeepOrderSkipListedNumbersAndSwitchTheCheckByBook)
{
    TElementi all = pickedList(0, {{9, "\"Uno\" <nessun numero>", "nessun numero"}, {8, "\"Due\" <06 1>", "06 1"}});
    const TElementi external = pickedList(4, {{3, "\"Tre\" <interno 12>", "interno 12"}, {4, "\"Dup\" <06 1>", "06 1"}});
    const TElementi stored = pickedList(0, {{2, "\"Quattro\" <06 2>", "06 2"}});
    all.insert(all.end(), external.begin(), external.end());
    all.insert(all.end(), stored.begin(), stored.end());
    // An entry listed beforehand must stay first and unchanged, since the picked recipients are
    // appended to the list given.
    TArFaxDest kept{{"099", "Prima", "", ""}};
    list = kept;
    ResultListToFaxDest(1, all, list);
    std::vector<std::string> numbers;
    for (const TArFaxDestEle& d : list)
        numbers.push_back(d.Number + "|" + d.Label);
    // The bad number is reported and left out; the external text is taken unchecked (and
    // normalised); a number listed already is skipped; the next stored book checks its numbers again.
    EXPECT_EQ(numbers, (std::vector<std::string>{"099|Prima", "061|Due", "12|Tre", "062|Quattro"}));
    // The single box belongs to "nessun numero"; the second "06 1" is skipped without one.
    EXPECT_EQ(boxes.count(), 1u);
}

// --- Documents: files, the store, the stand-in server ---------------------------------------------

class FaxDocs : public ServerFixture {
protected:
    void SetUp() override { SharedMySQLClientSlot() = orv::test::connectClient(db); }
    void TearDown() override
    {
        // The limit is set outside the fixture's own members, so it is cleared here to keep a
        // test's small limit from reaching the next one.
        SetStatementLimitForTests(std::nullopt);
        DisconnectDatabase(SharedMySQLClientSlot());
    }

    AnsiString file(const std::string& name, const std::string& bytes)
    {
        const fs::path p = home.root() / name;
        SaveStringToFile(bytes, p);
        return p.string();
    }
    std::int64_t faxRows() { return CountRows(SharedMySQLClient(), "SELECT ID FROM Fax"); }
    // The column name goes into the statement unquoted, so callers pass plain column names of the
    // Fax table.
    AnsiString column(int id, const char* name)
    {
        return LookupBytes(SharedMySQLClient(), std::string("SELECT ") + name + " FROM Fax WHERE ID = " + std::to_string(id), name);
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    AnsiString error;
};

TEST_F(FaxDocs, KindsOneToThreeAreStoredInTheirColumnOrKeptInMemory)
{
    const std::string tiff = orv::test::makeTiff({orv::test::normalPage(1), orv::test::normalPage(2)});
    TFaxAttach t;
    t.FileName = file("pagine.tiff", tiff);
    // The first argument chooses where the document goes: true writes a Fax row and sets IDFax,
    // false keeps the bytes in the structure. The result is false for a TIFF, whose pages are
    // ready, and true for PDF and PostScript. False alone is thus no failure; the error text
    // decides.
    EXPECT_FALSE(ElaboraFaxAttach(true, t, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(t.Kind, 1);
    EXPECT_EQ(t.NumPages, 2);
    // Once the bytes are in the row they are not kept in memory as well.
    EXPECT_TRUE(t.TIFFData.empty());
    ASSERT_GT(t.IDFax, 0);
    EXPECT_EQ(column(t.IDFax, "FaxTIFF"), tiff);
    // The number of the new row is also recorded in Sistema.
    EXPECT_EQ(LookupString(SharedMySQLClient(), "SELECT LastID_Fax FROM Sistema", "LastID_Fax"), std::to_string(t.IDFax));

    TFaxAttach p;
    p.FileName = file("offerta.pdf", "%PDF-1.4 finto");
    EXPECT_TRUE(ElaboraFaxAttach(true, p, error));
    EXPECT_EQ(column(p.IDFax, "FaxPDF"), "%PDF-1.4 finto");

    TFaxAttach s;
    s.FileName = file("pagina.ps", "%!PS finto");
    EXPECT_TRUE(ElaboraFaxAttach(false, s, error));
    EXPECT_EQ(s.PSData, "%!PS finto");
    EXPECT_EQ(s.IDFax, 0);
    // Two rows, for the TIFF and the PDF; the PostScript document kept in memory added none.
    EXPECT_EQ(faxRows(), 2);
}

// The error field is either a whole message or one of three keywords. Messages that quote the path
// can only be built during the test, because the temporary folder is not known before.
struct BadFileCase { const char* name; const char* file; const char* content; bool create; const char* error; };
class BadFiles : public FaxDocs, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, GiveTheirTextAndStoreNothing)
{
    const BadFileCase& c = GetParam();
    TFaxAttach d;
    // When create is false only the path is made up, and no file exists behind it.
    d.FileName = c.create ? file(c.file, c.content) : (home.root() / c.file).string();
    EXPECT_FALSE(ElaboraFaxAttach(true, d, error));
    const AnsiString expected = std::string(c.error) == "png" ? "ElaboraFaxAttach: tipo di attach non valido (" + d.FileName + ")"
                                : std::string(c.error) == "missing" ? "GetFaxFileLow: nome file \"" + d.FileName + "\" non valido"
                                : std::string(c.error) == "empty" ? "GetFaxFileLow: file \"" + d.FileName + "\" vuoto"
                                                                  : AnsiString(c.error);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(faxRows(), 0);
}

// The last case has an accepted extension but no TIFF inside, so the refusal comes from reading
// the content and not from the name.
INSTANTIATE_TEST_SUITE_P(Files, BadFiles, ::testing::Values(
    BadFileCase{"png", "foto.png", "x", true, "png"},
    BadFileCase{"missing", "manca.pdf", "", false, "missing"},
    BadFileCase{"empty", "-vuoto con spazi.pdf", "", true, "empty"},
    BadFileCase{"tiff_that_is_not", "finto.tif", "non sono un tiff", true, "ElaboraFaxAttach: stream tiff non valido"}),
    caseName);

TEST_F(FaxDocs, BlankNameIsNoDocument)
{
    // A name of blanks counts as no document at all: the result is false, but with no error and
    // with Kind still 0.
    TFaxAttach d;
    d.FileName = "  ";
    EXPECT_FALSE(ElaboraFaxAttach(true, d, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(d.Kind, 0);
}

TEST_F(FaxDocs, DocumentOverTheStatementLimitIsRefusedBeforeAnySql)
{
    // The document's 2000 bytes are twice the limit. The trace is set only after the file is
    // written, and it must stay empty: the size is checked before any statement goes out.
    SetStatementLimitForTests(1000);
    TFaxAttach d;
    d.FileName = file("grande.ps", std::string(2000, 'x'));
    std::vector<std::string> sent;
    SharedMySQLClient()->setStatementTrace([&sent](std::string_view sql) { sent.emplace_back(sql); });
    EXPECT_FALSE(ElaboraFaxAttach(true, d, error));
    // Only the start of the message is compared, because the sizes that follow in the brackets are
    // not fixed here.
    EXPECT_EQ(error.rfind("Il documento " + d.FileName + " è troppo grande per essere memorizzato nel database (", 0), 0u) << error;
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(d.IDFax, 0);
}

TEST_F(FaxDocs, Blob2TiffTurnsPostScriptIntoPages)
{
    const std::string tiff = orv::test::makeTiff({orv::test::finePage(1), orv::test::finePage(2), orv::test::finePage(3)});
    orv::sim::SimScript s;
    s.data = tiff;
    sim.scriptOnce("CONVBLOB2TIFF", s);
    TFaxAttach d;
    d.Kind = 2;
    // 70000 bytes are more than twice the 32768 sent as second parameter. The received blob is
    // compared whole, so a piece lost, repeated or out of order would show.
    d.PSData = std::string(70000, 'p');
    auto socket = SrvConnect("prova");
    ASSERT_TRUE(ConvertBlob2TIFF(*socket, d, error)) << error;
    // Success turns the document into kind 1: the pages replace the PostScript, which is dropped
    // from memory.
    EXPECT_EQ(d.Kind, 1);
    EXPECT_EQ(d.NumPages, 3);
    EXPECT_TRUE(d.PSData.empty());
    EXPECT_EQ(d.TIFFData, tiff);
    ASSERT_EQ(sim.receivedBlobs().size(), 1u);
    EXPECT_EQ(sim.receivedBlobs()[0], std::string(70000, 'p'));
    const auto r = sim.requests("CONVBLOB2TIFF").at(0);
    EXPECT_EQ(r.param(1), 70000);
    EXPECT_EQ(r.param(2), 32768);
    EXPECT_EQ(r.param(3), 0);
}

struct Blob2TiffFailure { const char* name; int stage; const char* error; };
class Blob2TiffFailures : public FaxDocs, public ::testing::WithParamInterface<Blob2TiffFailure> {};

TEST_P(Blob2TiffFailures, GiveThePartsText)
{
    // The waits for the answer and the conversion are cut to 300, so that the cases where the
    // server falls silent or sends too little end quickly. The other waits stay patient.
    orv::srv::Timeouts t = patientWaits();
    t.answer = 300;
    t.convert = 300;
    orv::srv::ScopedTimeouts quick(t);
    orv::sim::SimScript s;
    // The stages follow the exchange: refusal before the data (1), silence or an error after it (2
    // and 6), a TIFF cut off at 100 bytes (3), an announced length of 1 GiB (4), and a complete
    // transfer that is no TIFF (5).
    switch (GetParam().stage) {
    case 1: s.answer.kind = orv::sim::SimAnswer::Kind::Error; s.answer.text = "occupato"; break;
    case 2: s.final.kind = orv::sim::SimAnswer::Kind::Silence; break;
    case 3: s.data = orv::sim::GeneratedFaxTiff(); s.dataLimit = 100; break;
    case 4: s.final.p1 = 1024 * 1024 * 1024; break;
    case 5: s.data = AnsiString("non tiff"); break;
    case 6: s.final.kind = orv::sim::SimAnswer::Kind::Error; s.final.text = "conversione fallita"; break;
    }
    sim.scriptOnce("CONVBLOB2TIFF", s);
    TFaxAttach d;
    d.Kind = 3;
    d.PDFData = "%PDF";
    auto socket = SrvConnect("prova");
    EXPECT_FALSE(ConvertBlob2TIFF(*socket, d, error));
    // Only the end of the text is compared, because what comes before it is not spelled out for
    // every case.
    EXPECT_EQ(error.substr(error.size() - std::string(GetParam().error).size()), GetParam().error) << error;
    // A failed conversion must leave the document as it was, with its kind and its data.
    EXPECT_EQ(d.Kind, 3);
    EXPECT_EQ(d.PDFData, "%PDF");
}

// The suffix tells where the exchange stopped: none after the name for the first answer, "- 2" for
// the answer after the upload, "- 3" while the TIFF was being received. 1073741824 is the 1 GiB
// announced in stage 4.
INSTANTIATE_TEST_SUITE_P(Server, Blob2TiffFailures, ::testing::Values(
    Blob2TiffFailure{"refused", 1, "occupato - (ConvertBlob2TIFF)"},
    Blob2TiffFailure{"silent_after_data", 2, " - (ConvertBlob2TIFF - 2)"},
    Blob2TiffFailure{"short_tiff", 3, "Errore: il server non risponde - (ConvertBlob2TIFF - 3)"},
    Blob2TiffFailure{"length_out_of_bounds", 4, "(1073741824) - (ConvertBlob2TIFF - 2)"},
    Blob2TiffFailure{"no_tiff", 5, "ConvertBlob2TIFF: stream tiff non valido"},
    Blob2TiffFailure{"error_after_data", 6, "conversione fallita - (ConvertBlob2TIFF - 2)"}),
    caseName);

TEST_F(FaxDocs, IDFax2TiffReadsTheRowTheServerWrote)
{
    // Only the row's ID travels to the server, which finds the document in the database itself and
    // puts the pages back there.
    db.exec("INSERT INTO Fax (ID, FaxPS) VALUES (7, '%!PS')");
    TFaxAttach d;
    d.IDFax = 7;
    d.Kind = 2;
    auto socket = SrvConnect("prova");
    ASSERT_TRUE(ConvertIDFax2TIFF(*socket, d, error)) << error;
    EXPECT_EQ(d.NumPages, 1);
    EXPECT_EQ(sim.requests("CONV2TIFF").at(0).param(1), 7);

    TFaxAttach missing;
    missing.IDFax = 8;
    // Row 8 is missing, so the text is the server's with the ID added. An ID of 0 is refused with
    // a message of its own. Both calls reuse the socket of the successful one.
    EXPECT_FALSE(ConvertIDFax2TIFF(*socket, missing, error));
    EXPECT_EQ(error, "Record Fax con ID = 8 inesistente. - (ConvertIDFax2TIFF di IDFax = 8)");
    missing.IDFax = 0;
    EXPECT_FALSE(ConvertIDFax2TIFF(*socket, missing, error));
    EXPECT_EQ(error, "ConvertIDFax2TIFF: IDFax non valido");
}

TEST_F(FaxDocs, ConvertFaxAttachStoresConvertsAndStopsAtTheFirstFailure)
{
    TFaxAttach main;
    main.FileName = file("lettera.ps", "%!PS lettera");
    TArFaxAttach attachments(2);
    attachments[0].FileName = file("allegato.pdf", "%PDF allegato");
    attachments[1].FileName = file("foto.png", "png");
    EXPECT_FALSE(ConvertFaxAttach(true, main, attachments, error));
    EXPECT_EQ(error, "ElaboraFaxAttach: tipo di attach non valido (" + attachments[1].FileName + ")");
    // The second attachment is refused while the documents are being examined. No conversion has
    // been requested by then, not even for the two good ones before it.
    EXPECT_TRUE(sim.requests("CONV2TIFF").empty());

    attachments.pop_back();
    // The second run works on the structures left by the first, now without the bad attachment,
    // and asks for one conversion per document: two in all.
    ASSERT_TRUE(ConvertFaxAttach(true, main, attachments, error)) << error;
    EXPECT_EQ(main.NumPages, 1);
    EXPECT_EQ(attachments[0].NumPages, 1);
    EXPECT_EQ(sim.requests("CONV2TIFF").size(), 2u);
    EXPECT_FALSE(column(main.IDFax, "FaxTIFF").empty());
}

TEST_F(FaxDocs, TextFilesBecomePostScriptWithoutAQueueAndTempFilesGo)
{
    TFaxAttach main;
    main.FileName = file("nota.txt", "Gentile cliente,\r\nin allegato la fattura.\r\n");
    // The kinds are set beforehand, 6 for the plain text and 7 for the RTF; both files must first
    // be turned into PostScript.
    main.Kind = 6;
    TArFaxAttach attachments(1);
    attachments[0].FileName = file("testo.rtf", "{\\rtf1\\ansi Riga in RTF\\par}");
    attachments[0].Kind = 7;
    orv::sim::SimScript s;
    s.answer.kind = orv::sim::SimAnswer::Kind::Error;
    s.answer.text = "rifiutato";
    // The scripts are used in order: the first conversion succeeds with the default one, the
    // second is refused.
    sim.scriptOnce("CONVBLOB2TIFF", orv::sim::SimScript{});
    sim.scriptOnce("CONVBLOB2TIFF", s);
    EXPECT_FALSE(ConvertFaxAttach(false, main, attachments, error));
    EXPECT_EQ(error, "rifiutato - (ConvertBlob2TIFF)");
    // The refusal comes before the data, so only the main document was uploaded. The attachment
    // keeps its PostScript, while the temporary files of both are gone even though the call
    // failed.
    ASSERT_EQ(sim.receivedBlobs().size(), 1u);
    EXPECT_EQ(sim.receivedBlobs()[0].substr(0, 4), "%!PS");
    EXPECT_EQ(main.Kind, 1);
    EXPECT_TRUE(main.TempFile.empty());
    EXPECT_TRUE(attachments[0].TempFile.empty());
    EXPECT_EQ(attachments[0].PSData.substr(0, 4), "%!PS");
    EXPECT_EQ(faxRows(), 0);
    // Nothing left behind in the private temporary folder but the folder itself.
    for (const auto& entry : fs::recursive_directory_iterator(orv::paths::privateTempFolder()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

// --- LibreOffice --------------------------------------------------------------------------------------

class OfficeStub : public ::testing::Test {
protected:
    // Looks at the top level of the folder only. Entries whose names start with one of the two
    // prefixes are passed over; anything else counts as left behind.
    bool leftovers()
    {
        for (const auto& entry : fs::directory_iterator(orv::paths::privateTempFolder()))
            if (entry.path().filename().string().rfind("office-XXXXXX", 0) != 0 &&
                entry.path().filename().string().rfind("office-profile", 0) != 0)
                return true;
        return false;
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

struct DocStubCase { const char* name; const char* script; const char* text; const char* tail; };

// The process is gone or only waits to be reaped.
bool processEnded(const std::string& pid)
{
    std::error_code ec;
    const fs::path stat = fs::path("/proc") / pid / "stat";
    // Without a folder under /proc the process no longer exists.
    if (!fs::exists(stat, ec))
        return true;
    try {
        const AnsiString line = LoadStringFromFile(stat);
        // The command name stands in brackets and may itself hold blanks or brackets, so the last
        // ")" is searched. The state letter comes two places later: in "123 (sleep) Z 1" it is Z,
        // a process that has ended but is not yet reaped.
        const std::size_t paren = line.rfind(')');
        return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
    } catch (const EOrvanto&) {
        // The process can vanish between the check and the reading; that also means it has ended.
        return true;
    }
}
class OfficeStubs : public OfficeStub, public ::testing::WithParamInterface<DocStubCase> {};

TEST_P(OfficeStubs, ReportTheFailureAndLeaveNoFolder)
{
    const fs::path pidFile = home.root() / "figlio.pid";
    orv::test::stubTool(home, "soffice", orv::str::replaceText(GetParam().script, "PIDFILE", pidFile.string()));
    const auto saved = officeTimeout();
    // The timeout is shared by all callers, so the old value is kept and put back. 1.5 seconds are
    // far less than the 600 the hanging script would take.
    officeTimeout() = std::chrono::milliseconds(1500);
    // The name starts with a dash and holds a blank, so it would go wrong if taken as an option or
    // split in two.
    const fs::path doc = home.root() / "-x lettera.odt";
    SaveStringToFile("non importa", doc);
    const fs::path ps = home.root() / "out.ps";
    EXPECT_FALSE(StampaFileDoc(doc.string(), ps.string()));
    // Put back before the first ASSERT, which leaves the function at once when it fails and would
    // pass the short timeout on to later tests.
    officeTimeout() = saved;
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), AnsiString(GetParam().text) + " " + doc.string() + GetParam().tail +
                                    ":\r\nverificare che LibreOffice sia correttamente installato su questo computer.");
    EXPECT_FALSE(leftovers());
    EXPECT_FALSE(fs::exists(ps));
    // Only the script that hangs writes this file.
    if (fs::exists(pidFile)) {
        // The helper the office suite started is ended with it.
        const std::string pid = orv::chars::trim(LoadStringFromFile(pidFile));
        // The end of a process takes a moment to show in /proc, hence the repeated check.
        EXPECT_TRUE(orv::test::waitUntil([&] { return processEnded(pid); })) << "process " << pid << " still running";
    }
}

// The first script starts a child and waits for it, so ending the script alone would leave the
// sleep running. The last one exits with 0 but writes nothing: the exit code alone does not count
// as success.
INSTANTIATE_TEST_SUITE_P(Stubs, OfficeStubs, ::testing::Values(
    DocStubCase{"hangs_with_a_child", "sleep 600 &\necho $! > 'PIDFILE'\nwait", "LibreOffice non ha convertito il documento",
             " entro il tempo massimo"},
    DocStubCase{"fails", "exit 1", "LibreOffice non è riuscito a convertire il documento", ""},
    DocStubCase{"writes_nothing", "exit 0", "LibreOffice non è riuscito a convertire il documento", ""}),
    caseName);

TEST_F(OfficeStub, MissingOfficeOrDocument)
{
    // PATH now names a folder where no soffice can be found, whatever is installed on the
    // computer.
    home.setEnv("PATH", (home.root() / "vuota").string());
    const fs::path doc = home.root() / "foglio.ods";
    EXPECT_FALSE(StampaWorkSheetDoc(doc.string(), (home.root() / "o.ps").string()));
    EXPECT_EQ(boxes.count(), 0u);  // no document: no message
    SaveStringToFile("x", doc);
    EXPECT_FALSE(StampaWorkSheetDoc(doc.string(), (home.root() / "o.ps").string()));
    EXPECT_EQ(boxes.lastText(), "Applicazione associata al documento " + doc.string() + " non gestita o assente");
}

// Real LibreOffice: documents made by LibreOffice itself from plain text, then printed.
class RealOffice : public OfficeStub {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running.
        if (!onPath())
            GTEST_SKIP() << "LibreOffice (soffice) non installato: conversione reale non provata";
    }
    // Two fixed places are checked, not PATH: an installation elsewhere makes the test skip.
    static bool onPath() { return fs::exists("/usr/bin/soffice") || fs::exists("/usr/local/bin/soffice"); }

    // `source` turned into `format` by LibreOffice in the test's folder.
    fs::path generate(const std::string& name, const std::string& text, const std::string& format,
                      const std::string& ext)
    {
        // The source goes into a subfolder, so the converted file, written to the folder above
        // under the same base name, stays apart from it.
        const fs::path src = home.root() / "src" / name;
        fs::create_directories(src.parent_path());
        SaveStringToFile(text, src);
        // A profile of its own keeps the run away from the user's settings and from a LibreOffice
        // already open.
        const fs::path profile = home.root() / "profilo";
        const auto run = orv::proc::runProgram({"soffice", "--headless", "--norestore",
                                                "-env:UserInstallation=file://" + profile.string(), "--convert-to",
                                                format, "--outdir", home.root().string(), src.string()},
                                               std::chrono::seconds(180));
        EXPECT_EQ(run.exitCode, 0);
        return (home.root() / name).replace_extension("." + ext);
    }
    static int psPages(const std::string& ps)
    {
        // The page count follows "%%Pages: ", which is 9 characters long. A file without that
        // comment gives -1, which matches no expected count.
        const std::size_t at = ps.find("%%Pages: ");
        return at == std::string::npos ? -1 : std::atoi(ps.c_str() + at + 9);
    }
};

TEST_F(RealOffice, TextDocumentAndWorksheetBecomePostScript)
{
    // Three pages whatever the paper and fonts: each starts with a forced page break.
    std::string html = "<html><body><p>Pagina 1</p>";
    for (int i = 2; i <= 3; ++i)
        html += "<p style=\"page-break-before: always\">Pagina " + std::to_string(i) + "</p>";
    html += "</body></html>";
    const fs::path odt = generate("lettera.html", html, "odt:writer8", "odt");
    // The copy's name begins with a dash, to try such a name on the real program too.
    const fs::path dashed = home.root() / "-x.odt";
    fs::copy_file(odt, dashed);
    const fs::path ods = generate("conti.csv", "voce;importo\naffitto;1200\nluce;80\n", "ods", "ods");
    const auto saved = officeTimeout();
    officeTimeout() = std::chrono::seconds(180);

    const fs::path ps1 = home.root() / "lettera.ps";
    EXPECT_TRUE(StampaFileDoc(dashed.string(), ps1.string()));
    const fs::path ps2 = home.root() / "conti.ps";
    EXPECT_TRUE(StampaWorkSheetDoc(ods.string(), ps2.string()));
    // Put back before the ASSERT below can leave the test.
    officeTimeout() = saved;
    EXPECT_EQ(boxes.count(), 0u) << (boxes.count() ? boxes.textsUtf8().front() : std::string());
    ASSERT_TRUE(fs::exists(ps1) && fs::exists(ps2));
    EXPECT_EQ(psPages(LoadStringFromFile(ps1)), 3);
    EXPECT_EQ(psPages(LoadStringFromFile(ps2)), 1);
    EXPECT_FALSE(leftovers());
}

}  // namespace
