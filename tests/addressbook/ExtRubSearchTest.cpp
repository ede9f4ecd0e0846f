#include "ExtRubSearch.h"

#include "AccountOffice.h"
#include "ExtRubAutoComplete.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "TextChars.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using orv::test::MessageBoxRecorder;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// ---- the search statement ------------------------------------------------------------------------

const std::string sociBook = "[ParametriGenerali]\r\nNomeRubrica=Soci\r\nstrConn=DSN=soci\r\n"
                             "[CampoNome]\r\nNomeCampo=Nome\r\nNomeTabella=Soci\r\nCampoIDMaster=ID\r\n"
                             "strOrderBy=Soci.Nome\r\n"
                             "[CampoTel1]\r\nNomeTabella=Tel\r\nNomeCampo=Numero\r\nCondJoin=Tel.IDSocio=@@ID@@\r\n"
                             "[CampoEmail1]\r\nNomeTabella=Soci\r\nNomeCampo=Mail1\r\n"
                             "[CampoEmail2]\r\nNomeTabella=Soci\r\nNomeCampo=Mail2\r\n"
                             "[CampoFax1]\r\nNomeTabella=Tel\r\nNomeCampo=Fax\r\nCondJoin=Tel.IDSocio=@@ID@@\r\n"
                             "[CampoFax2]\r\nNomeTabella=Soci\r\nNomeCampo=FaxSede\r\n"
                             "[CampoAlias1]\r\nNomeTabella=Soci\r\nNomeCampo=Sopr\r\n";

// The kind numbers follow the cases below: 0 name, 1 alias, 2 address, 3 town, 4 e-mail, 5 fax, 6
// mobile. The fields where and from describe a list within the book: its condition, and its
// further tables with a leading comma.
struct StatementCase {
    const char* name;
    std::string extra;       // added to ParametriGenerali
    int kind;
    const char* text;
    const char* where;
    const char* from;
    std::string tail;        // after the main select (with "$ORDER" for the order text)
    std::vector<AnsiString> values;
};

class SearchStatement : public ::testing::TestWithParam<StatementCase> {};

TEST_P(SearchStatement, AssemblesTheSearchWithBoundText)
{
    const StatementCase& c = GetParam();
    std::string text = sociBook;
    // Putting the extra lines before the next section makes them part of ParametriGenerali.
    text.insert(text.find("[CampoNome]"), c.extra);
    TExtRubEle e;
    ReadExtRubDescriptor(IniDocument::parse(text), e);
    // An empty result means that the selects were built. This has to happen first, because the
    // search statement starts from the select and order texts it fills in.
    ASSERT_EQ(BuildExtRubSelects(e), "");
    const TExtRubStatement st = ExtRubSearchSql(e, c.kind, c.text, c.where, c.from);
    std::string tail = c.tail;
    // Each tail must contain the marker: without it find returns npos and replace throws. The 6 is
    // the length of "$ORDER".
    tail.replace(tail.find("$ORDER"), 6, e.MainTab.StrOrder);
    EXPECT_EQ(st.Sql, e.MainTab.StrSelect + tail);
    EXPECT_EQ(st.Values, c.values);
}

// Each question mark has its own value, so a text found in two mappings is bound twice. A joined
// mapping adds its table and pairs its condition with the join, where @@ID@@ has become Soci.ID; a
// plain mapping needs neither. A kind without a mapping gives (1=0), because leaving the condition
// out would return the whole book. A list's condition stands before a name search and after an
// e-mail search. The table ", soci" is dropped because the select already has it, whatever the
// case of the letters.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SearchStatement,
    ::testing::Values(
        StatementCase{"no_text_whole_book", "", 0, "", "", "", "$ORDER", {}},
        StatementCase{"name", "", 0, "ros", "", "", " WHERE ( (Nome LIKE ?))$ORDER", {"%ros%"}},
        StatementCase{"name_upper_and_own_wildcard", "strUpperFunc=UCASE\r\nstrJolly=*\r\n", 0, "ros", "", "",
                      " WHERE ( (UCASE(Nome) LIKE UCASE(?)))$ORDER", {"*ros*"}},
        StatementCase{"quote_is_a_value", "", 0, "' OR 1=1 --", "", "", " WHERE ( (Nome LIKE ?))$ORDER",
                      {"%' OR 1=1 --%"}},
        StatementCase{"alias_one_plain_mapping", "", 1, "bo", "", "", " WHERE  (Sopr LIKE ?)$ORDER", {"%bo%"}},
        StatementCase{"address_unmapped_finds_nothing", "", 2, "via", "", "", " WHERE (1=0)$ORDER", {}},
        StatementCase{"town_unmapped_finds_nothing", "", 3, "roma", "", "", " WHERE (1=0)$ORDER", {}},
        StatementCase{"email_two_plain_mappings", "", 4, "@", "", "",
                      " WHERE  (Mail1 LIKE ?) OR  (Mail2 LIKE ?)$ORDER", {"%@%", "%@%"}},
        StatementCase{"fax_joined_and_plain", "", 5, "06", "", "",
                      ", Tel WHERE ((Tel.IDSocio=Soci.ID) AND  (Fax LIKE ?)) OR  (FaxSede LIKE ?)$ORDER",
                      {"%06%", "%06%"}},
        StatementCase{"mobile_unmapped_finds_nothing", "", 6, "333", "", "", " WHERE (1=0)$ORDER", {}},
        StatementCase{"list_without_text", "", 0, "", "(Soci.Cat = Cat.ID) AND (Cat.Nome = 'A')", ", Cat",
                      ", Cat WHERE ((Soci.Cat = Cat.ID) AND (Cat.Nome = 'A'))$ORDER", {}},
        StatementCase{"list_by_name", "", 0, "ros", "(Soci.Cat = 'A')", "",
                      " WHERE ((Soci.Cat = 'A')) AND ( (Nome LIKE ?))$ORDER", {"%ros%"}},
        StatementCase{"list_by_email", "", 4, "@", "(Soci.Cat = 'A')", "",
                      " WHERE ( (Mail1 LIKE ?) OR  (Mail2 LIKE ?)) AND ((Soci.Cat = 'A'))$ORDER", {"%@%", "%@%"}},
        StatementCase{"list_table_already_in_the_select", "", 0, "", "(Soci.Cat = 'A')", ", soci",
                      " WHERE ((Soci.Cat = 'A'))$ORDER", {}},
        StatementCase{"list_joined_by_the_record_key", "", 0, "", "(Cat.IDSocio = \"@@ID@@\")", ", Cat",
                      ", Cat WHERE ((Cat.IDSocio = Soci.ID))$ORDER", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchStatementJoin, TheRecordKeyOfAJoinedTableIsBound)
{
    TExtRubEle e;
    std::string text = sociBook;
    // The 27 characters are the phone mapping's join, the first one found. It is replaced by a
    // marker in small letters and in quotes; the quotes must go with the marker, since a question
    // mark inside quotes would be plain text.
    text.replace(text.find("CondJoin=Tel.IDSocio=@@ID@@"), 27, "CondJoin=Tel.IDSocio='@@id@@'");
    ReadExtRubDescriptor(IniDocument::parse(text), e);
    ASSERT_EQ(BuildExtRubSelects(e), "");
    const TExtRubQuery& tel = e.Tabelle.front();
    // For reading the joined rows of one record the key is a value and not a column, so even a key
    // with quotes in it stays outside the statement.
    const TExtRubStatement st = ExtRubJoinSql(e, tel, "7' OR '1'='1");
    EXPECT_EQ(st.Sql, tel.StrSelect + " WHERE (Tel.IDSocio=?)" + tel.StrOrder);
    EXPECT_EQ(st.Values, std::vector<AnsiString>{"7' OR '1'='1"});
}

// ---- lists and addresses -------------------------------------------------------------------------

TEST(AddRecapitoUnique, BlankAndRepeatedValuesAreDroppedAndTheLastDefaultWins)
{
    TArRecapito list;
    // The blank text is dropped although it is marked as default, so it takes the mark from no
    // other entry.
    AddRecapitoUnique(list, 0, "  ", {}, true);
    AddRecapitoUnique(list, 0, "A", "n", false);
    AddRecapitoUnique(list, 0, "B", {}, true);
    AddRecapitoUnique(list, 0, "A", {}, false);
    // A is there already, so no entry is added, but the default moves from B to A. The note "n"
    // from the first call stays.
    AddRecapitoUnique(list, 0, "A", {}, true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Recapito, "A");
    EXPECT_EQ(list[0].Note, "n");
    EXPECT_TRUE(list[0].Predefinito);
    EXPECT_FALSE(list[1].Predefinito);
}

TArRecapito one(const char* text)
{
    // An empty text gives an empty list, not a list with a blank entry, as for a book that has no
    // value for this part.
    TArRecapito l;
    if (*text)
        l.push_back({0, text, {}, false, false});
    return l;
}

struct AddressCase {
    const char* name;
    const char *street, *town, *country;
    bool multiLine;
    const char* expected;
};
class IndirizzoFromLists : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IndirizzoFromLists, JoinsTheFirstEntries)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(FormatIndirizzoFromLists(one(c.street), one(c.town), one(c.country), c.multiLine), c.expected);
}

// Empty parts leave no separator behind. Italy is left out however it is written, while another
// country is kept even when it stands alone.
INSTANTIATE_TEST_SUITE_P(
    Parts, IndirizzoFromLists,
    ::testing::Values(AddressCase{"all_one_line", "Via Roma 1", "Milano", "Francia", false, "Via Roma 1 - Milano - Francia"},
                      AddressCase{"all_multi_line", "Via Roma 1", "Milano", "Francia", true,
                                  "Via Roma 1\r\nMilano\r\nFrancia"},
                      AddressCase{"italy_left_out", "Via Roma 1", "Milano", "iTaLiA", false, "Via Roma 1 - Milano"},
                      AddressCase{"street_only", "Via Roma 1", "", "", false, "Via Roma 1"},
                      AddressCase{"country_only", "", "", "Svizzera", false, "Svizzera"},
                      AddressCase{"nothing", "", "", "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The display names of the first `count` rows of book 0's last search.
std::vector<AnsiString> rowNames(TArExtRub& books, int count)
{
    std::vector<AnsiString> out;
    // Going to the row comes first, because the name is read from the row the book currently
    // stands on.
    for (int row = 1; row <= count; ++row) {
        ExtRubGotoRow(books, 0, row);
        out.push_back(ExtRubNome(books, 0));
    }
    return out;
}

// ---- a CSV book read through SQLite --------------------------------------------------------------

class CsvBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path data = home.root() / "dati";
        // The names contain an apostrophe and a piece of SQL, and the second row has the same
        // number in both phone columns.
        writeFile(data / "clienti.csv",
                  "ID;Cognome;Citta;Mail;Mail2;Tel1;Tel2;Titolo\r\n"
                  "1;L'Aquila Servizi;L'Aquila;info@laquila.it;;0862 1;;\r\n"
                  "2;Rossi Mario;Roma;mario@rossi.it;m2@rossi.it;06 111;06 111;Dott.\r\n"
                  "3;Trappola ' OR 1=1 --;Bari;;;;;\r\n"
                  "4;Verdi Anna;Parigi;anna@verdi.fr;;;;\r\n");
        // Number 06 111 appears here once more for record 2, and the row of type P is the one that
        // CondPredef makes the default.
        writeFile(data / "telefoni.csv", "IDC;Numero;Tipo\r\n2;06 333;S\r\n2;06 444;P\r\n2;06 111;S\r\n4;01 99;S\r\n");
        // The descriptor mixes columns of the main table with a joined phone file. Its first
        // e-mail mapping is Mail2, but IsPredef marks the second one, Mail, as the default.
        writeFile(GetAppDataFolder() / "clienti.rub",
                  "[ParametriGenerali]\r\nNomeRubrica=Clienti\r\nProviderADO=Microsoft.Jet.OLEDB.4.0\r\n"
                  "DBPath=" + data.string() + "\r\nExProps=text;HDR=Yes;FMT=Delimited(;)\r\nstrUpperFunc=UCASE\r\n"
                  "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=clienti#csv\r\nCampoIDMaster=ID\r\n"
                  "[CampoTel1]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Tel1\r\n"
                  "[CampoTel2]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Tel2\r\n"
                  "[CampoTel3]\r\nNomeTabella=telefoni#csv\r\nNomeCampo=Numero\r\nCondJoin=IDC=@@ID@@\r\n"
                  "CondPredef=Tipo='P'\r\n"
                  "[CampoEmail1]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Mail2\r\n"
                  "[CampoEmail2]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Mail\r\nIsPredef=S\r\n"
                  "[CampoLocalita1]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Citta\r\n"
                  "[CampoTitolo1]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Titolo\r\n");
        // Just the file name is given; opening the book reads the descriptor and fills in the
        // rest.
        books.emplace_back().FileName = GetAppDataFolder() / "clienti.rub";
        ASSERT_TRUE(OpenExtRub(0, books, nullptr)) << ::testing::PrintToString(boxes.textsUtf8());
    }

    std::vector<AnsiString> names(int count) { return rowNames(books, count); }

    // Declared first, so the temporary folders are there before the books and outlast them.
    TempHome home;
    MessageBoxRecorder boxes;
    TArExtRub books;
};

TEST_F(CsvBook, SearchTextsFindOnlyWhatIsLiterallyThere)
{
    // The texts must match as they stand: a quote does not end the text and a backslash is an
    // ordinary character that occurs in no name. An empty text finds the whole book, and the case
    // of the letters does not matter.
    const std::map<std::string, std::vector<AnsiString>> cases = {
        {"l'aquila", {"L'Aquila Servizi"}},
        {"' OR 1=1 --", {"Trappola ' OR 1=1 --"}},
        {"rOsSi", {"Rossi Mario"}},
        {"\\", {}},
        {"", {"L'Aquila Servizi", "Rossi Mario", "Trappola ' OR 1=1 --", "Verdi Anna"}},
    };
    for (const auto& [text, expected] : cases) {
        // The search returns the number of rows, which is then used to read the names back.
        const int count = ExtRubSearchDescrittore(books, 0, TipoRicerca::Nome, text, "", "", nullptr);
        EXPECT_EQ(names(count), expected) << text;
    }
    // The descriptor maps no mobile number, so nothing is found, even though several phone numbers
    // contain a 3.
    EXPECT_EQ(ExtRubSearchDescrittore(books, 0, TipoRicerca::Cellulare, "3", "", "", nullptr), 0);
    EXPECT_EQ(ExtRubSearchDescrittore(books, 0, TipoRicerca::EMail, "ROSSI", "", "", nullptr), 1);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(CsvBook, RowsListEachNumberOnceWithTheDefaultsFirst)
{
    ASSERT_EQ(ExtRubSearchDescrittore(books, 0, TipoRicerca::Nome, "rossi", "", "", nullptr), 1);
    const TContattoCells cells = ExtRubRowCells(books, 0, 1);
    EXPECT_EQ(cells[ContattiCol::Nome], "Rossi Mario");
    // 06 111 stands in both phone columns and in the joined file but is shown once. The default 06
    // 444 leads, and the other joined number comes before the record's own.
    EXPECT_EQ(cells[ContattiCol::Telefoni], "06 444 - 06 333 - 06 111");
    // The default address comes first, although Mail2 is mapped before it.
    EXPECT_EQ(cells[ContattiCol::EMail], "mario@rossi.it - m2@rossi.it");
    EXPECT_EQ(cells[ContattiCol::Indirizzo], "Roma");
    EXPECT_EQ(ExtRubIDMaster(books, 0), "2");

    // Each row reads its own joined rows.
    ASSERT_EQ(ExtRubSearchDescrittore(books, 0, TipoRicerca::Nome, "", "", "", nullptr), 4);
    // The rows are read out of order, 4, 1, 3. Row 3 has no number at all, so its empty cell shows
    // that nothing is left over from the row read before.
    EXPECT_EQ(ExtRubRowCells(books, 0, 4)[ContattiCol::Telefoni], "01 99");
    EXPECT_EQ(ExtRubRowCells(books, 0, 1)[ContattiCol::Telefoni], "0862 1");
    EXPECT_EQ(ExtRubRowCells(books, 0, 3)[ContattiCol::Telefoni], "");
}

TEST_F(CsvBook, RecipientCarriesTheTitleLine)
{
    ASSERT_EQ(ExtRubSearchDescrittore(books, 0, TipoRicerca::Nome, "rossi", "", "", nullptr), 1);
    const TRecapitoContatto r = ExtRubRecipient(books, 0, 1, TipoRecapito::EMail);
    EXPECT_EQ(r.Primo, "mario@rossi.it");
    EXPECT_EQ(r.Tutti, TVLArrayString{"mario@rossi.it"});
    // The title stands on a line of its own above the name.
    EXPECT_EQ(r.Nominativo, "Dott.\r\nRossi Mario");
    EXPECT_EQ(r.Indirizzo, "Roma");
    EXPECT_EQ(r.NomeContatto, "");
    // With -2 the result is a phone number, and again it is the default one.
    EXPECT_EQ(ExtRubRecipient(books, 0, 1, -2).Primo, "06 444");
}

TEST_F(CsvBook, ErrorsNameTheBook)
{
    // A list whose condition the source refuses: the search shows it and finds nothing.
    EXPECT_EQ(ExtRubSearchDescrittore(books, 0, TipoRicerca::Nome, "", "(Colonna_Assente = 1)", "", nullptr), 0);
    ASSERT_EQ(boxes.count(), 1u);
    // Searching for the text at position 0 tests how the message begins. What follows comes from
    // the data source, so it is not compared.
    EXPECT_EQ(boxes.lastText().rfind("Rubrica esterna \"Clienti\":\r\n", 0), 0u) << boxes.lastText();
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    // A row outside the search is raised with the same opening.
    try {
        (void)ExtRubRowCells(books, 0, 9);
        ADD_FAILURE() << "no error";
    } catch (const EOrvanto& e) {
        // Unlike the failed search, which shows a box and returns 0, reading a row that was not
        // found raises the error to the caller.
        EXPECT_EQ(e.message(), "Rubrica esterna \"Clienti\":\r\nRecord fuori intervallo.");
    }
}

// ---- books of other mail programs and the accounts book -------------------------------------------

TArContattiEle contatto(const char* nome, std::initializer_list<const char*> emails)
{
    TArContattiEle c;
    c.Nome = nome;
    // Without e-mails the list stays empty, as for the contact that has just a fax.
    for (const char* m : emails)
        c.EMail.push_back(m);
    return c;
}

class MailProgramBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        TExtRubEle& e = books.emplace_back();
        e.NomeRubrica = "Outlook";
        e.Tipo = 1;
        e.Caricata = true;   // contents given here, as the source would read them
        TArRubrica& b = e.Contenuto;
        b.Contatti.push_back(contatto("Rossi Mario", {"mario@rossi.it"}));
        TArContattiEle ditta = contatto("Bianchi Anna", {"anna@casa.it"});
        // The blanks around the company name must be gone wherever it is shown.
        ditta.NomeSocieta = " Bianchi Srl ";
        // This contact prefers its company and has a company fax but no company e-mail, so the two
        // kinds of recipient take different ways.
        ditta.UsaEmailDitta = true;
        ditta.Fax = {"06 1"};
        ditta.FaxSoc = {"06 2"};
        ditta.Titolo = "Avv.";
        ditta.ViaSoc = "Via Po 2";
        ditta.LocalitaSoc = "Torino";
        ditta.Via = "Via Casa 1";
        b.Contatti.push_back(ditta);
        TArContattiEle senza = contatto("Neri Luca", {});
        // This one prefers a company too but has no company name or address at all, so its own
        // data must be used.
        senza.UsaEmailDitta = true;
        senza.Fax = {"02 5"};
        b.Contatti.push_back(senza);
        b.Gruppi.push_back({"Fornitori", {contatto("Gialli Sara", {"sara@gialli.it"})}});
        TArListeDistrEle lista;
        lista.Lista.Nome = "Clienti";
        TArContattiEle link;
        // Links count from 1. The member has no name of its own, so the list has to follow the
        // link to show one.
        link.LinkContatto = 1;   // Rossi Mario of the book's contacts
        lista.Membri.push_back(link);
        b.Liste.push_back(lista);
    }

    std::vector<AnsiString> found(const TExtRubNodo& nodo, int kind, const AnsiString& text)
    {
        // The search runs first and leaves its result in the book; the names are then read row by
        // row from there.
        return rowNames(books, ExtRubSearchContenuto(books[0], nodo, kind, text, nullptr));
    }

    MessageBoxRecorder boxes;
    TArExtRub books;
};

TEST_F(MailProgramBook, SearchesTheNodeShown)
{
    using V = std::vector<AnsiString>;
    const TExtRubNodo book{};
    // Without a text the book node shows its own contacts. With a text, as in the next check, the
    // contacts of its groups are searched too.
    EXPECT_EQ(found(book, TipoRicerca::Nome, ""), (V{"Rossi Mario", "Bianchi Anna", "Neri Luca"}));
    EXPECT_EQ(found(book, TipoRicerca::Nome, "i"), (V{"Rossi Mario", "Bianchi Anna", "Neri Luca", "Gialli Sara"}));
    // "srl" occurs in no contact name here, so the match comes from the company name.
    EXPECT_EQ(found(book, TipoRicerca::Nome, "srl"), (V{"Bianchi Anna"}));
    EXPECT_EQ(found(book, TipoRicerca::EMail, "GIALLI"), (V{"Gialli Sara"}));
    EXPECT_EQ(found(book, TipoRicerca::Fax, "06 2"), (V{"Bianchi Anna"}));
    EXPECT_EQ(found({TExtRubNodo::Kind::Gruppo, 0}, TipoRicerca::Nome, ""), (V{"Gialli Sara"}));
    EXPECT_EQ(found({TExtRubNodo::Kind::Lista, 0}, TipoRicerca::Nome, ""), (V{"Rossi Mario"}));
    // There is one list, so index 7 points past the end; this gives no rows and no message.
    EXPECT_EQ(found({TExtRubNodo::Kind::Lista, 7}, TipoRicerca::Nome, ""), V{});
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(MailProgramBook, AddressAndTownSearchesShowTheMessageOnce)
{
    for (const int kind : {TipoRicerca::Indirizzo, TipoRicerca::Localita}) {
        // The recorder keeps the boxes of both rounds, so each round compares with the count
        // before it.
        const std::size_t before = boxes.count();
        EXPECT_EQ(ExtRubSearchContenuto(books[0], {}, kind, "a", nullptr), 0);
        ASSERT_EQ(boxes.count(), before + 1);
        EXPECT_EQ(boxes.lastText(), RicercaNonGestita);
    }
}

TEST_F(MailProgramBook, RecipientTakesTheCompanyFirstWhenTheContactSaysSo)
{
    // The rows below refer to this result: 1 is the plain contact, 2 the one with a company fax, 3
    // the one without company data.
    ASSERT_EQ(ExtRubSearchContenuto(books[0], {}, TipoRicerca::Nome, "", nullptr), 3);
    // Company first with a company fax: the company's fax, name block and address.
    TRecapitoContatto r = ExtRubRecipient(books, 0, 2, TipoRecapito::Fax);
    EXPECT_EQ(r.Primo, "06 2");
    // The company takes the name line under the title, and the person's name moves to
    // NomeContatto.
    EXPECT_EQ(r.Nominativo, "Avv.\r\nBianchi Srl");
    // A recipient gets the address over several lines, and here it is the company's, not Via Casa
    // 1.
    EXPECT_EQ(r.Indirizzo, "Via Po 2\r\nTorino");
    EXPECT_EQ(r.NomeContatto, "Bianchi Anna");
    // Company first without a company address: the own one.
    r = ExtRubRecipient(books, 0, 3, TipoRecapito::Fax);
    EXPECT_EQ(r.Primo, "02 5");
    // There is no company name to put here, so the block stays empty and the person is named in
    // NomeContatto alone.
    EXPECT_EQ(r.Nominativo, "");
    EXPECT_EQ(r.NomeContatto, "Neri Luca");
    // An e-mail of a company-first contact without a company e-mail: the own one.
    EXPECT_EQ(ExtRubRecipient(books, 0, 2, TipoRecapito::EMail).Primo, "anna@casa.it");
    // Not company first.
    r = ExtRubRecipient(books, 0, 1, TipoRecapito::EMail);
    EXPECT_EQ(r.Primo, "mario@rossi.it");
    EXPECT_EQ(r.Nominativo, "Rossi Mario");
    EXPECT_EQ(r.NomeContatto, "");
    // The grid row.
    const TContattoCells cells = ExtRubRowCells(books, 0, 2);
    EXPECT_EQ(cells[ContattiCol::Nome], "Bianchi Anna (Bianchi Srl)");
    // The cell puts the company's fax first and adds the private one with its label.
    EXPECT_EQ(cells[ContattiCol::Fax], "06 2 (Privato: 06 1)");
    // The grid shows the contact's own street, although a fax to the same contact takes the
    // company's address.
    EXPECT_EQ(cells[ContattiCol::Indirizzo], "Via Casa 1");
}

class AccountsBook : public AccountOffice {};

TEST_F(AccountsBook, OneContactPerAccountButTheRedirected)
{
    TArExtRub books;
    TExtRubEle& e = books.emplace_back();
    e.NomeRubrica = "Orvanto";
    e.Tipo = ExtRubTipo::Account;
    // True means that the contents were loaded by this call; the second call finds them in place
    // and returns false.
    EXPECT_TRUE(ExtRubCaricaContenuto(e, conn.get(), nullptr));
    EXPECT_FALSE(ExtRubCaricaContenuto(e, conn.get(), nullptr));
    ASSERT_EQ(ExtRubSearchContenuto(e, {}, TipoRicerca::Nome, "", nullptr), 4);
    std::vector<AnsiString> rows;
    for (int row = 1; row <= 4; ++row) {
        ExtRubGotoRow(books, 0, row);
        // The addresses are read from the row set just before. The index 0 needs each account to
        // have an e-mail address.
        rows.push_back(ExtRubNome(books, 0) + " " + ReadExtRubRecapiti(books, 0, false)[ListaExtRub::EMail][0].Recapito);
    }
    EXPECT_EQ(rows, (std::vector<AnsiString>{"Anna Anna@Orvanto", "Bruno bruno@orvanto", "Esterno esterno@studio.it",
                                             "Mario Rossi rossi@studio.it"}));
    // The text is compared with the address, so the two accounts at studio.it are found.
    EXPECT_EQ(ExtRubSearchContenuto(e, {}, TipoRicerca::EMail, "studio", nullptr), 2);
}

// ---- address completion --------------------------------------------------------------------------

TEST(AutoCompleteItem, EmptyAndRepeatedTextsAddNothing)
{
    TVLArrayString list;
    EXPECT_TRUE(AddAutoCompleteItem("", list, 2));
    EXPECT_TRUE(AddAutoCompleteItem("Rossi <r@x.it>", list, 2));
    // The case of the letters is ignored when looking for a repeated text, and the first spelling
    // stays.
    EXPECT_TRUE(AddAutoCompleteItem("ROSSI <R@X.IT>", list, 2));
    EXPECT_EQ(list.size(), 1u);
    // The result tells whether there is room for more. This text is still added, but it fills the
    // list to its limit of 2, so the answer is false.
    EXPECT_FALSE(AddAutoCompleteItem("Verdi <v@x.it>", list, 2));
    EXPECT_EQ(list, (TVLArrayString{"Rossi <r@x.it>", "Verdi <v@x.it>"}));
}

// An xBase connector over rows held here: a person per row with its e-mails.
class RowsXBase final : public ExtRubXBaseConn {
public:
    struct Row {
        AnsiString nome;
        std::vector<AnsiString> mail;
    };
    explicit RowsXBase(std::vector<Row> rows, bool fails) : m_rows(std::move(rows)), m_fails(fails) {}

    void RunQuery(const AnsiString&, const AnsiString& text, const std::vector<AnsiString>&) override
    {
        // The failure comes with the query and not with the creation, so a damaged book can be
        // opened and fails on its first search.
        if (m_fails)
            throw EOrvanto("Tabella danneggiata.");
        // The result of the last query goes first, since the connector is used for several
        // searches.
        m_found.clear();
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (orv::chars::upper1252(m_rows[i].nome).find(text) != AnsiString::npos)
                m_found.push_back(i);
    }
    int RecordCount() const override { return static_cast<int>(m_found.size()); }
    // Record numbers count from 1 within the found rows, and at() throws for a number outside
    // them.
    void GotoRecord(int n) override { m_at = m_found.at(static_cast<std::size_t>(n - 1)); }
    bool HasRelations() const override { return true; }
    void SyncRelations() override {}
    void FirstSlaveRow() override { m_slave = 0; }
    void NextSlaveRow() override { ++m_slave; }
    // A person without e-mails still has one joined row, with an empty value, so the loop over
    // joined rows runs at least once for each person.
    bool SlaveEof() const override { return m_slave >= std::max<std::size_t>(1, m_rows[m_at].mail.size()); }
    AnsiString FieldValue(int table, const AnsiString&) override
    {
        // Table 0 is the master table and gives the name; another number gives the e-mail at the
        // current joined row.
        if (table == 0)
            return m_rows[m_at].nome;
        return m_slave < m_rows[m_at].mail.size() ? m_rows[m_at].mail[m_slave] : AnsiString();
    }
    bool EvalCond(int, const AnsiString&) override { return false; }

private:
    std::vector<Row> m_rows;
    bool m_fails;
    std::vector<std::size_t> m_found;
    std::size_t m_at = 0;
    std::size_t m_slave = 0;
};

std::unique_ptr<ExtRubXBaseConn> rowsXBase(const ExtRubXBaseBook& book)
{
    // The folder in the descriptor chooses the behaviour: this one gets a connector whose queries
    // fail.
    if (book.Folder == "C:\\Rotto")
        return std::make_unique<RowsXBase>(std::vector<RowsXBase::Row>{}, true);
    // The first person has one address twice in different case, which must lead to one suggestion.
    std::vector<RowsXBase::Row> rows = {{"Rossi Mario", {"mario@rossi.it", "MARIO@ROSSI.IT"}},
                                        {"Bianchi Anna", {"anna@bianchi.it"}}};
    // Thirty more matching names take the search well past the limit of 20.
    for (int i = 1; i <= 30; ++i)
        rows.push_back({"Rossi " + std::to_string(i), {"r" + std::to_string(i) + "@rossi.it"}});
    return std::make_unique<RowsXBase>(std::move(rows), false);
}

class AutoCompleteBooks : public ::testing::Test {
protected:
    void SetUp() override { SetExtRubXBaseFactory(rowsXBase); }
    // The factory is global and would otherwise stay in place for the tests that run later.
    void TearDown() override { SetExtRubXBaseFactory(nullptr); }

    void book(const std::string& file, const std::string& provider, const std::string& folder)
    {
        // The file name also becomes the book's name, so a test can tell from the names which
        // books were opened.
        writeFile(GetAppDataFolder() / file,
                  "[ParametriGenerali]\r\nNomeRubrica=" + file + "\r\nProviderADO=" + provider + "\r\nDBPath=" +
                      folder + "\r\n[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\nNomeTag=ANANOME\r\n"
                      "[CampoEmail1]\r\nNomeTabella=EMAIL\r\nNomeCampo=EMAIL\r\nCondJoin=ANAID\r\nTagJoin=EMAILID\r\n");
    }

    TempHome home;
    MessageBoxRecorder boxes;
};

TEST_F(AutoCompleteBooks, OnlyTheXBaseBooksAreSearchedAndAFailingOneIsSkipped)
{
    book("a_rotta.rub", "Brennix Software Tilvaro", "C:\\Rotto");
    // The provider is written in small letters here, and that is enough for the book not to be
    // taken.
    book("b_altro.rub", "brennix software tilvaro", "C:\\Altro");
    book("c_lumaq.rub", "Brennix Software Tilvaro", "C:\\Lumaq");
    TArExtRub books;
    OpenExtRubAutoComplete(nullptr, books);
    ASSERT_EQ(books.size(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(books[0].NomeRubrica, "a_rotta.rub");
    EXPECT_EQ(books[1].NomeRubrica, "c_lumaq.rub");
    // The count is taken after opening, so the check below covers the search alone.
    const std::size_t shown = boxes.count();

    TVLArrayString candidates;
    SearchExtRubAutoComplete(books, "mario", candidates, 20);
    // The text was typed in small letters and still matches, and the repeated address gives a
    // single entry.
    EXPECT_EQ(candidates, TVLArrayString{"\"Rossi Mario\" <mario@rossi.it>"});
    // The damaged book comes first in the list, fails without a box and does not keep the second
    // one from being searched.
    EXPECT_EQ(boxes.count(), shown);

    candidates.clear();
    SearchExtRubAutoComplete(books, "rossi", candidates, 20);
    EXPECT_EQ(candidates.size(), 20u);
    // The first person gives one suggestion, because the repeated address does not count towards
    // the limit. The numbered names 1 to 19 then make up the 20.
    EXPECT_EQ(candidates.back(), "\"Rossi 19\" <r19@rossi.it>");
}

} // namespace
