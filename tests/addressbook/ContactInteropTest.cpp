// Contact files of other programs: vCards 3.0 that python3-vobject writes, CSV files of Python's csv
// module (its "excel" dialect, UTF-16 "Unicode text", UTF-8 without a mark) and of LibreOffice Calc,
// and our own vCards read back by vobject's reader.
#include "CsvContacts.h"
#include "ExchangeRecords.h"
#include "Msvcard.h"

#include "MissingTool.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "TestDatabase.h"
#include "Waits.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Debian's own interpreter, which has python3-vobject; another one on PATH may not.
const char* const debianPython = "/usr/bin/python3";

// The fixture object is new for each test, so a test works on its own freshly made sample files.
// Tests go one of two ways: they read a sample with cards or csvContacts and compare the records,
// or they write a card themselves and have readByVobject list what it holds.
class ContactInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Importing the module in a separate run tells two cases apart from a real failure:
        // started is false when the interpreter cannot be run, and the exit code is not 0 when the
        // module is missing. Both skip the test.
        const auto probe = orv::proc::runProgram({debianPython, "-c", "import vobject"},
                                                 std::chrono::milliseconds(orv::test::patienceMs()));
        if (!probe.started || probe.exitCode != 0)
            ORV_SKIP_WITHOUT_TOOL("python3-vobject");
        // The script's "make" writes the samples into the temporary directory. A fatal failure
        // here keeps googletest from running the test body, so no test goes on to read files that
        // were not made.
        const auto made = run({"make", home.root().string()});
        ASSERT_EQ(made.exitCode, 0) << made.errors;
    }

    orv::proc::ProgramResult run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{debianPython, orv::test::sourcePath("tests/addressbook/contact_interop.py").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return orv::proc::runProgram(argv, std::chrono::milliseconds(orv::test::patienceMs()), 1u << 20, true);
    }

    // What vobject reads of a file, one line per property (the script's "read"), in Windows-1252.
    std::vector<std::string> readByVobject(const fs::path& file) const
    {
        // EXPECT and not ASSERT, because googletest's fatal assertions can only stand in functions
        // returning void. After a refusal the lines printed so far are still returned, and the
        // caller's comparison fails as well.
        const auto read = run({"read", file.string()});
        EXPECT_EQ(read.exitCode, 0) << "vobject refused the file: " << read.errors;
        std::vector<std::string> lines;
        std::size_t start = 0;
        // The literals in this file are compared as Windows-1252, so the script's UTF-8 output is
        // converted before it is cut into lines.
        const std::string text = orv::text::utf8ToWin1252(read.output);
        // Only text closed by a newline counts as a line: "a\nb\n" gives "a" and "b" with no empty
        // line after them, while an unclosed rest would be left out. The assignment in the
        // condition sets end before its first use.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // Collects the records in the order the reader hands them over. The result goes out by
    // reference, so a test can also check the count of cards and the properties left unread.
    std::vector<TArContattiEle> cards(const fs::path& file, TVCardReadResult& result) const
    {
        std::vector<TArContattiEle> out;
        result = ReadVCardFile(file, [&](const TArContattiEle& rec) { out.push_back(rec); });
        return out;
    }

    // The header has to be read first, since its columns tell ReadCSVContatti which field each
    // value belongs to. Both calls need the same separator and quote, or header and rows would be
    // split differently.
    std::vector<TArContattiEle> csvContacts(const fs::path& file, char separator) const
    {
        const AnsiString text = ReadExchangeFile(file, MaxCsvFileBytes);
        const TCsvColonne columns = ReadCSVHeader(text, separator, '"');
        std::vector<TArContattiEle> out;
        EXPECT_EQ(ReadCSVContatti(text, columns, separator, '"', true, [&](const TArContattiEle& r) { out.push_back(r); }),
                  0);
        return out;
    }

    orv::test::TempHome home;
};

TEST_F(ContactInterop, CardsOfVersion30ComeInWhole)
{
    TVCardReadResult result;
    const auto got = cards(home.root() / "vobject30.vcf", result);
    // Fatal checks, because got[0] and got[1] are indexed below without a further test.
    ASSERT_EQ(result.Cards, 2);
    ASSERT_EQ(got.size(), 2u);
    const TArContattiEle& anna = got[0];
    EXPECT_EQ(anna.Nome, "Rossi, Anna") << "an escaped comma is a comma";
    // Joining the fields with "|" makes one comparison cover them all, and a value that slipped
    // into its neighbour shows up in the message. RagSoc holds the family name here.
    EXPECT_EQ(anna.Titolo + "|" + anna.RagSoc + "|" + anna.PrimoNome + "|" + anna.SecondoNome, "Dott.ssa|Rossi|Anna|Maria");
    EXPECT_EQ(anna.Via + "|" + anna.Localita + "|" + anna.Provincia + "|" + anna.CAP + "|" + anna.Nazione,
              "Corso della Repubblica 12|Forlì|FC|47121|Italia");
    EXPECT_EQ(anna.ViaSoc + "|" + anna.LocalitaSoc + "|" + anna.ProvinciaSoc + "|" + anna.CAPSoc + "|" +
                  anna.NazioneSoc + "|" + anna.Ufficio,
              "Via Po 2|Milano|MI|20100|Italia|Stanza 4");
    // Each list is compared as a whole, so a number filed under the wrong kind fails both where it
    // is missing and where it is extra.
    EXPECT_EQ(anna.TelefoniSoc, TVLArrayString{"02 1234"});
    EXPECT_EQ(anna.Cellulari, TVLArrayString{"333 1234"});
    EXPECT_EQ(anna.Telefoni, TVLArrayString{"06 5678"});
    EXPECT_EQ(anna.FaxSoc, TVLArrayString{"02 9999"});
    // The parentheses are needed: the preprocessor does not treat braces as grouping, so the comma
    // between the addresses would otherwise split the macro's arguments.
    EXPECT_EQ(anna.EMail, (TVLArrayString{"anna@esempio.it", "anna.rossi@lavoro.it"}));
    EXPECT_EQ(anna.NomeSocieta + "|" + anna.Dipartimento + "|" + anna.Posizione, "Acme S.p.A.|Vendite, Nord-Est|Direttrice");
    // Twelve times " è lunga" is 96 characters, but 108 bytes in UTF-8, more than the 75 a vCard
    // line should hold, so this tail cannot do without a fold.
    std::string lunga;
    for (int i = 0; i < 12; ++i)
        lunga += " è lunga";
    EXPECT_EQ(anna.Note, "Prima riga, con virgola; e punto e virgola\r\n\r\nDopo una riga vuota \\ fine" + lunga)
        << "escapes undone, folds removed with their one blank, even inside a word";
    EXPECT_EQ(anna.Web, TVLArrayString{"http://www.esempio.it/anna"});

    EXPECT_EQ(got[1].Nome, "Jürgen Groß") << "UTF-8 without a byte-order mark";
    EXPECT_EQ(got[1].TelefoniSoc, TVLArrayString{"+49 30 1234"});

    // Properties that were not taken into the record are counted by name over the whole file, not
    // for each card.
    EXPECT_EQ(result.NonLetti, (TVCardNonLetti{{"BDAY", 1}, {"PHOTO", 1}}));
}

// Long values folded over many lines come in whole: the whole note, the long street and the town
// after it (the columns they are stored in cut them later, and say so).
TEST_F(ContactInterop, LongFoldedValuesComeInWhole)
{
    TVCardReadResult result;
    const auto got = cards(home.root() / "lunghi.vcf", result);
    ASSERT_EQ(got.size(), 1u);
    // 5833 times 12 characters plus "fine" makes 70,000, more than a 16-bit length can count.
    std::string note;
    for (int i = 0; i < 5833; ++i)
        note += "nota; lunga ";
    EXPECT_EQ(got[0].Note, note + "fine");
    // 4 + 1366 * 6 + 4 makes a street of 8,204 characters.
    std::string street = "Via ";
    for (int i = 0; i < 1366; ++i)
        street += "lunga ";
    EXPECT_EQ(got[0].Via, street + "fine");
    EXPECT_EQ(got[0].Localita + "|" + got[0].Provincia + "|" + got[0].CAP + "|" + got[0].Nazione, "Forlì|FC|47121|Italia");
}

TEST_F(ContactInterop, OurCardsOpenInAnIndependentReaderWithEveryValue)
{
    TArContattiEle rec;
    rec.Nome = "Bianchi; Anna \"l'avvocata\"";
    rec.Titolo = "Dott.ssa";
    rec.RagSoc = "Bianchi";
    rec.PrimoNome = "Anna";
    rec.Alias = {"Annì"};
    rec.Via = "Via dei Mille, 3";   // no town: still an address
    rec.CAP = "47121";
    rec.ViaSoc = "Corso Garibaldi 1";
    rec.LocalitaSoc = "Forlì";
    rec.NazioneSoc = "Italia";
    // In a card a bare ";" ends an address component, so unless it is escaped "piano 2" would land
    // in the street's place.
    rec.Ufficio = "Stanza 4; piano 2";
    rec.NomeSocieta = "Rossi, Bianchi & Figli S.r.l.";
    // The value is Vendite\Nord. vCard reads \N as a line break just like \n, so the backslash
    // itself must be escaped; the same goes for C:\nuovi in the note.
    rec.Dipartimento = "Vendite\\Nord";
    rec.Posizione = "Direttrice, vendite";
    rec.Note = "Prima riga: C:\\nuovi\\dati, \\\\server\\share\r\nSeconda riga; con € e punto e virgola\r\n\r\nQuarta";
    // The expected lines below show what each entry becomes: {' ', 3} a home voice number, {'X',
    // 0} a work one, {' ', 1} a home fax, 2 a mobile, 5 an e-mail and 6 a web address. The first
    // e-mail alone is marked PREF.
    const TArExpRecapiti list = {{' ', 3, "06 200"},          {'X', 0, "02 100"},    {' ', 1, "06 202"},
                                 {' ', 2, "333 1"},           {' ', 5, "anna@x.it"}, {' ', 5, "anna2@x.it"},
                                 {'X', 6, "http://www.x.it"}};
    const fs::path file = home.root() / "nostra.vcf";
    // Two cards in one file, the second with an empty list: it must carry no TEL, EMAIL or URL.
    orv::test::writeFile(file, ContattoToVCard(rec, list) + ContattoToVCard(rec, {}));

    // Each line is name|types|value, with the types in alphabetical order and the components
    // joined by "/". Backslashes are doubled and line breaks spelled out as \r\n, so a note of
    // several lines still fills just one line for readByVobject to split off.
    const std::vector<std::string> expected = {
        "FN||Bianchi; Anna \"l'avvocata\"",
        "NICKNAME||Annì",
        "N||Bianchi/Anna//Dott.ssa/",
        "ADR|HOME|//Via dei Mille, 3///47121/",
        "ADR|WORK|/Stanza 4; piano 2/Corso Garibaldi 1/Forlì///Italia",
        "TEL|HOME,VOICE|06 200",
        "TEL|VOICE,WORK|02 100",
        "TEL|FAX,HOME|06 202",
        "TEL|CELL|333 1",
        "EMAIL|INTERNET,PREF|anna@x.it",
        "EMAIL|INTERNET|anna2@x.it",
        "ORG||Rossi, Bianchi & Figli S.r.l./Vendite\\\\Nord",
        "TITLE||Direttrice, vendite",
        "NOTE||Prima riga: C:\\\\nuovi\\\\dati, \\\\\\\\server\\\\share\\r\\nSeconda riga; con € e punto e virgola\\r\\n\\r\\nQuarta",
        "URL|WORK|http://www.x.it",
    };
    // "--" stands between the cards. The second repeats the first without its seven TEL, EMAIL and
    // URL lines: 15 + 1 + 8 = 24 lines.
    std::vector<std::string> both = expected;
    both.push_back("--");
    for (const std::string& line : expected)
        if (!line.starts_with("TEL") && !line.starts_with("EMAIL") && !line.starts_with("URL"))
            both.push_back(line);
    EXPECT_EQ(readByVobject(file), both);

    // And ours reads the card back as it was.
    TVCardReadResult result;
    const auto back = cards(file, result);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Nome, rec.Nome);
    EXPECT_EQ(back[0].Note, rec.Note);
    EXPECT_EQ(back[0].Via + "|" + back[0].CAP, rec.Via + "|" + rec.CAP);
    EXPECT_EQ(back[0].LocalitaSoc + "|" + back[0].Ufficio, rec.LocalitaSoc + "|" + rec.Ufficio);
    EXPECT_EQ(back[0].Alias, rec.Alias);
    EXPECT_EQ(back[0].NomeSocieta + "|" + back[0].Dipartimento + "|" + back[0].Posizione,
              rec.NomeSocieta + "|" + rec.Dipartimento + "|" + rec.Posizione);
    // Every property we write must have a place in our own reader too.
    EXPECT_TRUE(result.NonLetti.empty());
}

TEST_F(ContactInterop, CsvOfTheExcelDialectKeepsEveryQuotedValue)
{
    const auto got = csvContacts(home.root() / "excel.csv", ',');
    ASSERT_EQ(got.size(), 4u) << "a note's empty line makes no contact of its own";
    EXPECT_EQ(got[0].Nome, "Rossi Anna");
    EXPECT_EQ(got[0].TelefoniSoc, TVLArrayString{"02 1234"}) << "\"Telefono ufficio\" is the office phone";
    // The office number must not turn up among the home numbers as well.
    EXPECT_EQ(got[0].Telefoni, TVLArrayString{});
    EXPECT_EQ(got[0].Note, "Disse \"sì\"; poi, andò via");
    EXPECT_EQ(got[1].Note, "Riga uno\r\n\r\nRiga tre dopo una vuota");
    EXPECT_EQ(got[2].RagSoc, "Verdi \"la rossa\"");
    // The value ends in two quotes. The dialect doubles each and then closes the field, so the
    // file has five in a row, of which the reader must give back two.
    EXPECT_EQ(got[2].Note, "fine con virgolette \"\"");
    EXPECT_EQ(got[3].Nome, "Neri Dario");
}

TEST_F(ContactInterop, UnicodeTextAndUtf8WithoutMarkAreConverted)
{
    // The separator goes with the file: a tab for the UTF-16 text, ";" for the UTF-8 one.
    for (const auto& [name, separator] : {std::pair{"unicode.txt", '\t'}, std::pair{"utf8.csv", ';'}}) {
        const fs::path file = home.root() / name;
        // This reads the header straight from the file, whereas csvContacts loads the text first
        // and takes the header from that, so the conversion is checked on both ways in.
        EXPECT_EQ(ReadCSVHeaderFile(file, separator, '"').Nomi,
                  (std::vector<AnsiString>{"Nome", "Cognome", "Città (ab.)"}))
            << name;
        const auto got = csvContacts(file, separator);
        ASSERT_EQ(got.size(), 1u) << name;
        EXPECT_EQ(got[0].Nome, "Groß Jürgen") << name;
        EXPECT_EQ(got[0].Localita, "Forlì") << name;
    }
}

// A sheet saved as CSV by LibreOffice Calc (";" between values, every text quoted, UTF-8 without a
// mark): quotes, separators and an empty line inside a cell come back as the cell held them.
TEST(ContactInteropCalc, CsvSavedByCalcKeepsEveryCell)
{
    if (!fs::exists("/usr/bin/soffice"))
        ORV_SKIP_WITHOUT_TOOL("libreoffice-calc-nogui");
    // The test has a directory of its own instead of the fixture's, so it also runs where
    // python3-vobject is missing.
    orv::test::TempHome home;
    // Each text:p is one line of the cell and an empty one is an empty line. The text goes into
    // the XML as it is, so it must not contain a bare "&" or "<".
    const auto cell = [](const std::string& paragraphs) {
        return "<table:table-cell office:value-type=\"string\">" + paragraphs + "</table:table-cell>";
    };
    const auto row = [&](std::initializer_list<std::string> cells) {
        std::string out = "<table:table-row>";
        for (const std::string& c : cells)
            out += cell(c);
        return out + "</table:table-row>";
    };
    // The sheet in LibreOffice's flat XML format, its texts in UTF-8.
    const std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Contatti\">" +
        row({"<text:p>Nome</text:p>", "<text:p>Cognome</text:p>", "<text:p>Telefono ufficio</text:p>",
             "<text:p>Note</text:p>"}) +
        row({"<text:p>Anna</text:p>", "<text:p>Rossi \"la rossa\"; Forl\xC3\xAC</text:p>", "<text:p>02 1</text:p>",
             "<text:p>Riga uno</text:p><text:p/><text:p>Riga tre \"fine\"</text:p>"}) +
        row({"<text:p>Bruno</text:p>", "<text:p>Bianchi</text:p>", "<text:p/>", "<text:p>x</text:p>"}) +
        "</table:table></office:spreadsheet></office:body></office:document>";
    orv::test::writeFile(home.root() / "contatti.fods", sheet);
    // A profile inside the temporary directory keeps the run apart from the user's own LibreOffice
    // settings and from an instance already open. It has to be created at this first start, hence
    // the longer wait. In the filter options 59 and 34 are the character codes of ";" and the
    // double quote, the same pair the readers get below.
    const auto made = orv::proc::runProgram(
        {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + (home.root() / "profilo").string(),
         "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir", (home.root() / "csv").string(),
         (home.root() / "contatti.fods").string()},
        std::chrono::milliseconds(4 * orv::test::patienceMs()));
    ASSERT_TRUE(made.started);
    ASSERT_EQ(made.exitCode, 0);
    const fs::path file = home.root() / "csv" / "contatti.csv";
    // An exit code of 0 alone does not prove that soffice wrote anything. The output takes its
    // name from the input, contatti.fods giving contatti.csv.
    ASSERT_TRUE(fs::exists(file));

    const AnsiString text = ReadExchangeFile(file, MaxCsvFileBytes);
    const TCsvColonne columns = ReadCSVHeader(text, ';', '"');
    // One field number per column in the header's order: Nome 3, Cognome 5, Telefono ufficio 29,
    // Note 36.
    EXPECT_EQ(columns.Campi, (std::vector<int>{3, 5, 29, 36}));
    std::vector<TArContattiEle> got;
    EXPECT_EQ(ReadCSVContatti(text, columns, ';', '"', true, [&](const TArContattiEle& r) { got.push_back(r); }), 0);
    ASSERT_EQ(got.size(), 2u);
    // The sheet spells ì as the two UTF-8 bytes C3 AC; here it must have become the single
    // Windows-1252 character.
    EXPECT_EQ(got[0].RagSoc, "Rossi \"la rossa\"; Forlì");
    EXPECT_EQ(got[0].TelefoniSoc, TVLArrayString{"02 1"});
    EXPECT_EQ(got[0].Note, "Riga uno\r\n\r\nRiga tre \"fine\"");
    // The sheet has Bruno under Nome and Bianchi under Cognome; the record's Nome is put together
    // from both, family name first.
    EXPECT_EQ(got[1].Nome, "Bianchi Bruno");
}

} // namespace
