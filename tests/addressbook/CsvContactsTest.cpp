/*
 * Follows contacts through CSV in both directions, from raw bytes to a filled TArContattiEle and
 * back to text. Reading goes in steps: the header becomes a TCsvColonne with parallel lists of
 * names and field numbers, the text is cut into records, each record into fields, and the field
 * number decides where a value lands. Separator and qualifier must be the same at every step; a
 * blank qualifier means none when reading and quoting by need when writing. Most tests work on
 * strings, and temporary files serve only for size limits, character sets and a missing file.
 */
#include "CsvContacts.h"

#include "Errors.h"
#include "ExchangeRecords.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<AnsiString> csvFields(std::string_view record, char sep, char qual)
{
    std::vector<AnsiString> out;
    // The bound is `<=` because a field may begin exactly at the end of the record: "a;;b;" has an
    // empty fourth field there, and an empty record still has one field. ReadCSVField advances
    // `at`, and must leave it past the end after the last field.
    for (std::size_t at = 0; at <= record.size();)
        out.push_back(ReadCSVField(record, sep, qual, at));
    return out;
}

std::vector<AnsiString> csvRecords(std::string_view text, char sep, char qual)
{
    std::vector<AnsiString> out;
    std::size_t pos = 0;
    // `pos` carries the reading position from one call to the next, and a false result ends the
    // loop.
    for (AnsiString record; ReadCSVRecord(text, sep, qual, pos, record);)
        out.push_back(record);
    return out;
}

// The contact made from `rows` (header line first, then one record) with the header's own assignments.
std::optional<TArContattiEle> csvContact(const std::string& text)
{
    // The same text is read twice: here for the column assignments, then below with the header
    // flag set so that the first line is not taken for a contact.
    const TCsvColonne columns = ReadCSVHeader(text, ';', '"');
    std::optional<TArContattiEle> out;
    const int unnamed = ReadCSVContatti(text, columns, ';', '"', true, [&](const TArContattiEle& rec) { out = rec; });
    // Holds for exactly one data record: either the callback received it and nothing was counted,
    // or it had no name and the count is 1.
    EXPECT_EQ(out ? 0 : 1, unnamed);
    return out;
}

void writeCsvFile(const std::filesystem::path& file, std::string_view bytes)
{
    // Binary mode keeps the line ends and marks exactly as given, and the explicit length lets the
    // zero bytes of UTF-16 through.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// --- Header ---------------------------------------------------------------------------------------

TEST(CsvHeader, NamesFindTheirFields)
{
    // Many spellings lead to one field number: office, work and company telephones give 29, the
    // other telephones 24, and -1 means no field. A final colon does not matter. The birth parts
    // have constants of their own because they must be combined into one date.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Nome", 3},
        {"Nome e cognome", 0},
        {"Nome visualizzato", 0},
        {"nome visualizzato", 0},
        {"Archivia come", 0},
        {"Telefono cellulare", 24},
        {"Altro telefono", 24},
        {"Telefono società", 29},
        {"Altro fax", 25},
        {"Hobby", 36},
        {"Notes", 36},
        {"Note:", 36},
        {"Cognome:", 5},
        {"Città (ab.)", 11},
        {"CITTÀ (AB.)", -1},   // only a-z are upper-cased: "à" and "À" stay apart
        {"Indirizzo posta elettronica 2", 26},
        {"E-mail secondaria", 26},
        {"Telex", 24},
        {"Telefono (uff.) 2", 29},
        {"Telefono ufficio", 29},
        {"Altro telefono ufficio", 29},
        {"Telefono lavoro 2", 29},
        {"Telefono abitazione", 24},
        {"Anno di nascita", CsvAnnoNascita},
        {"Giorno di nascita", CsvGiornoNascita},
        {"Cod. Fisc./P. IVA", 35},
        {"Reparto", 20},
        {"Dipartimento", 20},
        {"Colore preferito", -1},
        {"", -1},
    };
    for (const auto& [name, field] : cases)
        EXPECT_EQ(field, MatchCSVHeader(name)) << name;
}

TEST(CsvHeader, FirstLineGivesNamesAndAssignments)
{
    // Quotes and surrounding blanks are removed from the names. The empty second heading becomes
    // "Campo 2" with no field instead of being dropped, since the position in the list is what
    // ties a heading to its column.
    const TCsvColonne cols = ReadCSVHeader("  \"Nome\";;\"Cognome\";Hobby \r\nMario;x;Rossi;golf\r\n", ';', '"');
    EXPECT_EQ((std::vector<AnsiString>{"Nome", "Campo 2", "Cognome", "Hobby"}), cols.Nomi);
    EXPECT_EQ((std::vector<int>{3, -1, 5, 36}), cols.Campi);

    EXPECT_TRUE(ReadCSVHeader("", ';', '"').Nomi.empty());
    // A blank first line means no columns; the reader does not search further down for a header.
    EXPECT_TRUE(ReadCSVHeader("  \t\r\nNome;Cognome", ';', '"').Nomi.empty());
}

TEST(CsvHeader, FileRefusedAboveItsBoundAndItsCharsetFound)
{
    orv::test::TempHome home;
    const auto file = home.root() / "contatti.csv";
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the 'C' of "Città" is one. The mark itself must not end up in the first column
    // name.
    writeCsvFile(file, "\xEF\xBB\xBF" "Citt\xC3\xA0;Nome\r\n");
    EXPECT_EQ((std::vector<AnsiString>{"Citt\xE0", "Nome"}), ReadCSVHeaderFile(file, ';', '"').Nomi);
    // UTF-8 without the mark, and UTF-16 ("Unicode text") of either byte order with it.
    writeCsvFile(file, "Citt\xC3\xA0;Nome\r\n");
    EXPECT_EQ((std::vector<AnsiString>{"Citt\xE0", "Nome"}), ReadCSVHeaderFile(file, ';', '"').Nomi);
    // The length is given because the text contains zero bytes: 2 for the mark plus 9 characters
    // of 2 bytes make 20.
    writeCsvFile(file, std::string("\xFF\xFE" "C\0i\0t\0t\0\xE0\0\t\0N\0\r\0\n\0", 20));
    EXPECT_EQ((std::vector<AnsiString>{"Citt\xE0", "N"}), ReadCSVHeaderFile(file, '\t', '"').Nomi);
    writeCsvFile(file, std::string("\xFE\xFF" "\0C\0i\0t\0t\0\xE0\0\t\0N\0\r\0\n", 20));
    EXPECT_EQ((std::vector<AnsiString>{"Citt\xE0", "N"}), ReadCSVHeaderFile(file, '\t', '"').Nomi);
    // Windows-1252 stays as it is.
    writeCsvFile(file, "Citt\xE0;Nome\r\n");
    // A lone E0 byte followed by ';' is not valid UTF-8, which is how this text can be told from
    // the unmarked UTF-8 above.
    EXPECT_EQ((std::vector<AnsiString>{"Citt\xE0", "Nome"}), ReadCSVHeaderFile(file, ';', '"').Nomi);

    writeCsvFile(file, std::string(3000, 'x'));
    // The same 3000 bytes are refused with a limit of 2048 and read whole with the normal one. The
    // refusal is an exception, not a shortened text.
    EXPECT_THROW((void)ReadExchangeFile(file, 2048), EOrvanto);
    EXPECT_EQ(3000u, ReadExchangeFile(file, MaxCsvFileBytes).size());
    // A missing file raises an error too, so it cannot be mistaken for an empty preview.
    EXPECT_THROW((void)ReadCSVPreviewFile(home.root() / "sparito.csv", 5, 100, ';', '"', true), EOrvanto);
}

// --- Fields and records ----------------------------------------------------------------------------

// The quoting of spreadsheets and other address books (RFC 4180), field by field and over lines.
TEST(CsvFields, QuotingCases)
{
    struct Case {
        std::string record;
        // A blank switches quoting off: in the second case the quotes stay in the values and the
        // separator between them splits.
        char qual;
        std::vector<AnsiString> fields;
    };
    // Inside a quoted value two quotes stand for one. In the case starting with "fine", five
    // quotes in a row are two such pairs and then the closing one, which leaves two in the value.
    // A quote that is never closed takes in the separator as well.
    const std::vector<Case> cases = {
        {"\"Rossi; Mario\";x", '"', {"Rossi; Mario", "x"}},
        {"\"Rossi; Mario\";x", ' ', {"\"Rossi", "Mario\"", "x"}},
        {"\"a;b;c\";d", '"', {"a;b;c", "d"}},
        {"\"detto \"\"il Rosso\"\"\";2", '"', {"detto \"il Rosso\"", "2"}},
        {"\"a\"\";b\";c", '"', {"a\";b", "c"}},           // a doubled quote before the separator ends nothing
        {"\"\"\"\";\"\"", '"', {"\"", ""}},                   // a value of one quote, then an empty one
        {"\"fine \"\"\"\"\";x", '"', {"fine \"\"", "x"}},
        {"'l''ufficio';' x '", '\'', {"l'ufficio", "x"}},
        {"l'ufficio;dell'Aquila", '\'', {"l'ufficio", "dell'Aquila"}},   // a qualifier inside a bare value is text
        {"5\" floppy;x", '"', {"5\" floppy", "x"}},
        {"  \"a;b\"  ;c", '"', {"a;b", "c"}},                 // blanks around a quoted value
        {"\"a\"b;c", '"', {"ab", "c"}},                        // text after the closing quote is kept
        {"a;;b;", '"', {"a", "", "b", ""}},
        {"", '"', {""}},
        {std::string("a\0b;c", 5), '"', {std::string("a\0b", 3), "c"}},
        {"\"aperto;", '"', {"aperto;", }},
        {"\"riga uno\r\n\r\nriga tre\";x", '"', {"riga uno\r\n\r\nriga tre", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fields, csvFields(c.record, ';', c.qual)) << c.record;

    // Records: where a quoted value spreads over lines, empty lines and quotes inside it included.
    struct RecordCase {
        std::string text;
        std::vector<AnsiString> records;
    };
    // Records keep their quotes, which only the field reader removes, while a line break inside a
    // value becomes CR LF. In the fourth case the doubled quote leaves the value open, so the next
    // line still belongs to it; in the last one the quote sits inside a bare value and opens
    // nothing.
    const std::vector<RecordCase> records = {
        {"a;\"uno\n\ntre\";b\nc;d\n", {"a;\"uno\r\n\r\ntre\";b", "c;d"}},
        {"a;\"\nsotto\";b\nc\n", {"a;\"\r\nsotto\";b", "c"}},
        {"a;\"detto \"\"x\"\"\nancora\";b\nc\n", {"a;\"detto \"\"x\"\"\r\nancora\";b", "c"}},
        {"a;\"x\"\";y\nz\";b\nc\n", {"a;\"x\"\";y\r\nz\";b", "c"}},
        {"a;5\" floppy\nc\n", {"a;5\" floppy", "c"}},
    };
    for (const auto& r : records)
        EXPECT_EQ(r.records, csvRecords(r.text, ';', '"')) << r.text;
}

TEST(CsvRecords, ValueOverTwoLinesJoinedWithCrLf)
{
    // Mixes the three line ends and finishes without one. The blanks that start the continued line
    // are dropped when the lines are joined.
    const std::string text = "Rossi;\"prima riga\n   seconda riga\";x\r\nBianchi;y\rVerdi";
    EXPECT_EQ((std::vector<AnsiString>{"Rossi;\"prima riga\r\nseconda riga\";x", "Bianchi;y", "Verdi"}),
              csvRecords(text, ';', '"'));
    EXPECT_EQ((std::vector<AnsiString>{"Rossi", "prima riga\r\nseconda riga", "x"}),
              csvFields(csvRecords(text, ';', '"').front(), ';', '"'));
    // Without a qualifier every line is a record of its own.
    EXPECT_EQ(4u, csvRecords(text, ';', ' ').size());
}

TEST(CsvRecords, UnclosedQuoteEndsAtTheEndOfTheFile)
{
    // All remaining lines join the open value, each stripped of its outer blanks, and the final
    // line end adds nothing.
    EXPECT_EQ((std::vector<AnsiString>{"a;b", "c;\"aperto\r\nancora\r\nfine"}),
              csvRecords("a;b\nc;\"aperto\nancora\n fine \n", ';', '"'));
}

TEST(CsvRecords, StrayQuoteStopsGrowingAtTheBound)
{
    // One open quote before 3000 lines of 1000 characters: without a bound, the rest of the file
    // would disappear into a single record.
    std::string text = "Rossi;\"aperto\n";
    const std::string line(1000, 'z');
    for (int i = 0; i < 3000; ++i)
        text += line + "\n";
    text += "Bianchi;y\n";
    const auto records = csvRecords(text, ';', '"');
    ASSERT_GT(records.size(), 1u);
    EXPECT_LE(records.front().size(), MaxCsvJoinedBytes);
    // Each joined line adds 1002 bytes with its CR LF, so joining may stop up to about one line
    // short of the bound; 2000 leaves room for that. The lines left over are then read as records
    // again, which is why "Bianchi;y" survives.
    EXPECT_GT(records.front().size(), MaxCsvJoinedBytes - 2000);
    EXPECT_EQ("Bianchi;y", records.back());
    // A single line longer than the bound is still one whole record.
    const std::string big = "x;" + std::string(MaxCsvJoinedBytes + 10, 'y');
    EXPECT_EQ((std::vector<AnsiString>{big}), csvRecords(big + "\r\n", ';', '"'));
}

TEST(CsvPreview, FirstRecordsSplitTheOthersKeepTheirFirstField)
{
    std::string text = "A;B;C\r\n\r\n";
    for (int i = 0; i < 102; ++i)
        text += "r" + std::to_string(i) + ";b;c;extra\r\n";
    // At most 3 fields per row, so "extra" is dropped, and only the first 100 rows are split. The
    // row at index 100 keeps just "r100", enough to count and recognise it. The blank line after
    // the header gives no row.
    const auto rows = ReadCSVPreview(text, 3, 100, ';', '"', true);
    ASSERT_EQ(102u, rows.size());
    EXPECT_EQ((std::vector<AnsiString>{"r0", "b", "c"}), rows[0]);
    EXPECT_EQ(3u, rows[99].size());
    EXPECT_EQ((std::vector<AnsiString>{"r100"}), rows[100]);
    // With the header flag off the first line counts as data: 102 records plus 1.
    EXPECT_EQ(103u, ReadCSVPreview(text, 3, 100, ';', '"', false).size());
}

// --- Record to contact ------------------------------------------------------------------------------

TEST(CsvImport, NoteAndHobbyColumns)
{
    // The hobby shares field 36 with the note, so it is added on a line of its own with its
    // heading as a label, and the note text is not overwritten. The empty last column adds
    // nothing.
    const auto rec = csvContact("Nome;Note;Hobby;Luogo\r\nMario;un testo;golf;\r\n");
    ASSERT_TRUE(rec);
    EXPECT_EQ("Mario", rec->Nome);   // no display name: RagSoc and PrimoNome
    EXPECT_EQ("un testo\r\nHobby: golf", rec->Note);
}

TEST(CsvImport, FieldsByDestination)
{
    const auto rec = csvContact(
        "Titolo;Suffisso;Cognome;Nome;Soprannome;Alternativo;E-mail primaria;E-mail secondaria;Sesso;"
        "Compleanno;Anniversario;Telefono lavoro;Cod. Fiscale o Partita IVA;Cercapersone;Extra\r\n"
        "Dott.;Ing.;Rossi;Mario;Mariolino;Mario R.;a@b.it;c@d.it;femmina;5-3-1970;0-0-0000;0612345;RSSMRA;333;x;y\r\n");
    ASSERT_TRUE(rec);
    EXPECT_EQ("Dott.", rec->Titolo);
    // No display name is given, so it is composed with the surname first. The title stays out of
    // it.
    EXPECT_EQ("Rossi Mario", rec->Nome);
    EXPECT_EQ((TVLArrayString{"Mario R."}), rec->Alias);
    // Columns that share a field are appended in column order, so the primary address stays first.
    EXPECT_EQ((TVLArrayString{"a@b.it", "c@d.it"}), rec->EMail);
    EXPECT_EQ((TVLArrayString{"0612345"}), rec->TelefoniSoc);
    EXPECT_EQ('F', rec->Sesso);
    EXPECT_EQ("1970-03-05", rec->Compleanno);
    // A date of zeros means that none was given and is stored as empty.
    EXPECT_EQ("", rec->Anniversario);
    EXPECT_EQ("RSSMRA", rec->CodiceFiscale);
    EXPECT_EQ("333", rec->CercaPersone);
}

TEST(CsvImport, TitleJoinedFromTwoColumns)
{
    // Built by hand, names first and field numbers second, so that both columns point to field 2.
    // Their values are joined with one blank instead of the second replacing the first.
    TCsvColonne cols{{"Nome e cognome", "T1", "T2"}, {0, 2, 2}};
    TArContattiEle rec;
    ASSERT_TRUE(CsvRecordToContatto("Rossi;Dott.;Ing.", cols, ';', '"', rec));
    EXPECT_EQ("Dott. Ing.", rec.Titolo);
}

TEST(CsvImport, Dates)
{
    // Only day-month-year with hyphens is taken, with or without leading zeros. An impossible day
    // such as 31-02, a year written first, slashes or words leave the date empty, but the contact
    // is still imported.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"05-03-1970", "1970-03-05"}, {" 5-3-1970 ", "1970-03-05"}, {"0-0-00", ""}, {"0-0-0000", ""},
        {"31-02-1970", ""},           {"1970-03-05", ""},          {"5/3/1970", ""}, {"marzo", ""},
    };
    TCsvColonne cols{{"Nome", "Compleanno"}, {3, 40}};
    for (const auto& [value, stored] : cases) {
        // A new record for each case, so that a date left over from the previous one cannot hide a
        // refusal.
        TArContattiEle rec;
        ASSERT_TRUE(CsvRecordToContatto("Mario;" + value, cols, ';', '"', rec));
        EXPECT_EQ(stored, rec.Compleanno) << value;
    }
}

TEST(CsvImport, BirthParts)
{
    // Complete birth parts win over the birthday column: 1970, 03 and 05 replace 1-1-1960.
    const auto full = csvContact("Nome;Compleanno;Anno di nascita;Mese di nascita;Giorno di nascita\r\n"
                                 "Mario;1-1-1960;1970;03;05\r\n");
    ASSERT_TRUE(full);
    EXPECT_EQ("1970-03-05", full->Compleanno);
    // The month "3" has a single digit, so the parts are not used and the birthday column stands.
    const auto shortMonth = csvContact("Nome;Compleanno;Anno di nascita;Mese di nascita;Giorno di nascita\r\n"
                                       "Mario;1-1-1960;1970;3;05\r\n");
    ASSERT_TRUE(shortMonth);
    EXPECT_EQ("1960-01-01", shortMonth->Compleanno);
    // With no birthday column to fall back on, the same parts leave the date empty; the year alone
    // is not kept.
    const auto none = csvContact("Nome;Anno di nascita;Mese di nascita;Giorno di nascita\r\nMario;1970;3;05\r\n");
    ASSERT_TRUE(none);
    EXPECT_EQ("", none->Compleanno);
}

TEST(CsvImport, RowWithoutNameIsNotImported)
{
    // An e-mail address does not count as a name. The helper also checks that the skipped row was
    // counted as unnamed.
    EXPECT_FALSE(csvContact("Nome;Cognome;Posta elettronica\r\n;;a@b.it\r\n"));
}

// --- Export -----------------------------------------------------------------------------------------

TArContattiEle exportContact()
{
    TArContattiEle rec;
    rec.Nome = "Rossi Mario";
    rec.EMail = {"a@b.it", "c@d.it", "e@f.it"};
    // The line break and the quotes make this value need quoting, with its inner quotes doubled.
    rec.Note = "riga uno\r\nriga \"due\"";
    rec.Sesso = 'M';
    // Already day first, unlike the stored form; it goes out unchanged, and
    // StoredDatesGoOutItalian covers the conversion.
    rec.Compleanno = "05-03-1970";
    return rec;
}

TEST(CsvExport, TextsCompared)
{
    TArContattiEle noName = exportContact();
    noName.Nome.clear();
    noName.EMail = {"x@y.it"};
    noName.Note.clear();
    struct Case {
        // Filled in the order separator, qualifier, field numbers, header line.
        TCsvExport options;
        std::vector<std::optional<TArContattiEle>> records;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // "<automatico>": a first empty value starts the row with the separator; extra e-mail columns
        // only as far as some contact fills them; a note with a line break quoted; no CR LF at the end.
        {{';', ' ', {0, 26, 36}, true},
         {exportContact(), noName},
         "Nome e cognome;Posta elettronica;Posta elettronica2;Posta elettronica3;Note\r\n"
         "Rossi Mario;a@b.it;c@d.it;e@f.it;\"riga uno\r\nriga \"\"due\"\"\"\r\n"
         ";x@y.it;;;"},
        // A fixed qualifier encloses every value; an absent record gives empty values.
        {{',', '\'', {0, 39, 40}, false},
         {exportContact(), std::nullopt},
         "'Rossi Mario','M','05-03-1970'\r\n'','',''"},
        // One empty column: the empty rows are left out.
        {{';', ' ', {41}, false}, {exportContact(), exportContact()}, ""},
        {{';', ' ', {41}, true}, {exportContact()}, "Anniversario"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CsvExportText(c.records, c.options));
}

TEST(CsvExport, StoredDatesGoOutItalian)
{
    TArContattiEle rec = exportContact();
    rec.Compleanno = "1970-03-05";
    EXPECT_EQ("05-03-1970", CsvExportText({rec}, {';', ' ', {40}, false}));
}

TEST(CsvExport, AppendCSVFieldAutomatic)
{
    // Quotes appear only where needed: for the separator, a line break or a quote character, the
    // apostrophe included. The comma stays bare because the separator here is ';'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"semplice", "semplice"}, {"l'ufficio", "\"l'ufficio\""}, {"a;b", "\"a;b\""},
        {"a\rb", "\"a\rb\""},     {"", ""},                      {"x,y", "x,y"},
    };
    for (const auto& [value, written] : cases) {
        AnsiString row;
        AppendCSVField(row, value, ';', ' ', true);
        EXPECT_EQ(written, row) << value;
    }
}

TEST(CsvExport, RoundTripThroughImport)
{
    // The display name goes out beside the separate first name, which is empty here; on import it
    // is the display name that restores "Rossi Mario".
    const AnsiString text = CsvExportText({exportContact()}, {';', '"', {0, 3, 26, 36, 39, 40}, true});
    const TCsvColonne cols = ReadCSVHeader(text, ';', '"');
    // The extra columns' headers ("Posta elettronica2") name no field: only the first e-mail comes back.
    EXPECT_EQ((std::vector<int>{0, 3, 26, -1, -1, 36, 39, 40}), cols.Campi);
    std::vector<TArContattiEle> got;
    // A result of 0 says that no row was skipped for want of a name.
    EXPECT_EQ(0, ReadCSVContatti(text, cols, ';', '"', true, [&](const TArContattiEle& r) { got.push_back(r); }));
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("Rossi Mario", got[0].Nome);
    EXPECT_EQ((TVLArrayString{"a@b.it"}), got[0].EMail);
    EXPECT_EQ("riga uno\r\nriga \"due\"", got[0].Note);
    EXPECT_EQ('M', got[0].Sesso);
    // The date left as 05-03-1970 and returns in the stored order, so a round trip normalises it
    // instead of repeating the text.
    EXPECT_EQ("1970-03-05", got[0].Compleanno);
}

} // namespace
