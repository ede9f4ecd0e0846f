#include "ExtRubriche.h"

#include "IniFile.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "MissingTool.h"
#include "SharedHelpers.h"
#include "TempHome.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using orv::test::MessageBoxRecorder;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// The folder of a test's descriptors and CSV files.
class ExtBookFolder : public ::testing::Test {
protected:
    [[nodiscard]] fs::path books() const { return GetAppDataFolder(); }
    [[nodiscard]] fs::path data() const { return home.root() / "dati"; }

    // A descriptor in the data folder; "$DATA" in `text` stands for the CSV folder.
    void descriptor(const std::string& file, std::string text) const
    {
        // The search restarts from the beginning after each replacement, so the loop ends only
        // because the folder path put in does not itself contain "$DATA". The 5 is the length of
        // that marker.
        for (std::size_t at; (at = text.find("$DATA")) != std::string::npos;)
            text.replace(at, 5, data().string());
        writeFile(books() / file, text);
    }

    // The one descriptor `file` opened as entry 0 of `list`.
    bool open(TArExtRub& list, const std::string& file) const
    {
        // Clearing first makes the new element index 0, the entry that OpenExtRub is asked to
        // open. Entries left from an earlier call on the same list are destroyed, connections
        // included.
        list.clear();
        list.emplace_back().FileName = books() / file;
        return OpenExtRub(0, list, nullptr);
    }

    // Declared before the recorder, so the temporary home is set up first and torn down last.
    TempHome home;
    MessageBoxRecorder boxes;
};

// A connector that connects to anything and finds nothing: the checks after an xBase book connects.
class NullXBase final : public ExtRubXBaseConn {
public:
    // The query does nothing and the counts below stay at zero, so a book that opens with this
    // connector has passed on its descriptor and connection alone, with no data involved.
    void RunQuery(const AnsiString&, const AnsiString&, const std::vector<AnsiString>&) override {}
    int RecordCount() const override { return 0; }
    void GotoRecord(int) override {}
    bool HasRelations() const override { return false; }
    void SyncRelations() override {}
    void FirstSlaveRow() override {}
    void NextSlaveRow() override {}
    // Reporting the end at once stops a loop over the slave rows before its first step; false here
    // would let such a loop run forever, since NextSlaveRow moves nothing.
    bool SlaveEof() const override { return true; }
    AnsiString FieldValue(int, const AnsiString&) override { return {}; }
    bool EvalCond(int, const AnsiString&) override { return false; }
};

// Stands in for the real connector factory. One folder is refused by exception so that the
// "xbase_folder_refused" case can check how the text reaches the user: the opening code puts the
// book's name and a line break in front of it.
std::unique_ptr<ExtRubXBaseConn> nullXBase(const ExtRubXBaseBook& book)
{
    // The folder is compared as the descriptor writes it, without a closing backslash, while the
    // message shows it with one.
    if (book.Folder == "C:\\NonLumaq")
        throw EOrvanto("Cartella archivi \"C:\\NonLumaq\\\" di Lumaq non valida.");
    return std::make_unique<NullXBase>();
}

// The text ends inside [ParametriGenerali], so a key appended directly after it, such as
// strUpperFunc in a later test, still belongs to the general section. "$DATA" is filled in by
// descriptor(), so the constant must pass through that helper.
const std::string csvGeneral = "[ParametriGenerali]\r\nNomeRubrica=Clienti\r\nProviderADO=Microsoft.Jet.OLEDB.4.0\r\n"
                               "DBPath=$DATA\r\nExProps=text;HDR=Yes;FMT=Delimited(;)\r\n";
// Ends inside [CampoNome]: appending "CampoIDMaster=ID" adds a key to the name field's section.
// The table "clienti#csv" stands for the file clienti.csv, with '#' in place of the dot, and it is
// found whatever the case of the name on disk.
const std::string csvMain = "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=clienti#csv\r\n";

// ---- descriptor messages -------------------------------------------------------------------------

struct MessageCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;                    // the descriptor ("$DATA": the CSV folder)
    // Expected both as the result of opening and as the presence of a connection in the list entry
    // afterwards.
    bool opens;
    std::vector<std::string> messages;   // a text ending in "*" is compared as a prefix
};

// Runs one descriptor per case against two small CSV files, with the xBase connector replaced for
// the length of the test.
class DescriptorMessages : public ExtBookFolder, public ::testing::WithParamInterface<MessageCase> {
protected:
    void SetUp() override
    {
        writeFile(data() / "Clienti.csv", "Cognome;ID\r\nRossi;1\r\n");
        writeFile(data() / "Telefoni.csv", "IDC;Numero\r\n1;06 1234\r\n");
        // The factory is set through a free function and is not part of the fixture, so it would
        // outlast this test; TearDown puts back nullptr to keep later tests from getting the null
        // connector.
        SetExtRubXBaseFactory(nullXBase);
    }
    void TearDown() override { SetExtRubXBaseFactory(nullptr); }
};

// Opens the case's descriptor and compares the recorded boxes one by one, in the order shown. A
// silent refusal is a case with opens false and an empty message list: the book is left out and no
// box appears.
TEST_P(DescriptorMessages, EachFaultHasItsMessageAndLeavesTheBookOut)
{
    const MessageCase& c = GetParam();
    descriptor("libro.rub", c.text);
    TArExtRub list;
    EXPECT_EQ(open(list, "libro.rub"), c.opens);
    // Must be an ASSERT: the loop below indexes the recorded boxes by the expected count, and a
    // shorter record would be read past its end.
    ASSERT_EQ(boxes.count(), c.messages.size()) << ::testing::PrintToString(boxes.textsUtf8());
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
        const std::string& shown = boxes.shown()[i].text;
        const std::string& want = c.messages[i];
        // The prefix form serves texts whose tail comes from the ODBC layer and differs between
        // systems. For a wanted text of n characters, the first n - 1 are compared and the "*"
        // itself is dropped.
        if (want.ends_with("*"))
            EXPECT_EQ(shown.substr(0, want.size() - 1), want.substr(0, want.size() - 1));
        else
            EXPECT_EQ(shown, want);
        EXPECT_EQ(boxes.shown()[i].flags, MsgBoxFlags::Error);
    }
    // The entry stays in the list even when opening fails; a null connection is what marks it as
    // unusable.
    EXPECT_EQ(list.front().Conn != nullptr, c.opens);
}

// The provider text selects the xBase connector and is matched with its exact case. The same words
// in lower case are treated as an SQL provider and refused, as one of the cases below shows.
const std::string xbaseGeneral =
    "[ParametriGenerali]\r\nNomeRubrica=Lumaq\r\nProviderADO=Brennix Software Tilvaro\r\nDBPath=C:\\Lumaq\r\n";

// The cases follow the checks in the order they stop a book. Without a name nothing is said,
// whatever else is wrong. With a name, a missing provider and a missing path are both reported, so
// one descriptor can give two boxes. Connection errors come next, then the checks on tables:
// CondJoin before CampoIDMaster for SQL books, and tags, relations and TagJoin for xBase ones. In
// the relation case the first relation is complete, so the message must name "Relazione2".
INSTANTIATE_TEST_SUITE_P(
    Steps, DescriptorMessages,
    ::testing::Values(
        MessageCase{"csv_book_opens", csvGeneral + csvMain, true, {}},
        MessageCase{"no_name_is_silent", "[ParametriGenerali]\r\nProviderADO=X\r\n" + csvMain, false, {}},
        MessageCase{"empty_name_is_silent", "[ParametriGenerali]\r\nNomeRubrica=\r\n", false, {}},
        MessageCase{"quoted_name_loses_its_quotes",
                    "[ParametriGenerali]\r\nNomeRubrica=\"Fornitori\"\r\nDBPath=C:\\x\r\n" + csvMain,
                    false,
                    {"Rubrica esterna \"Fornitori\": è necessario specificare il parametro ProviderADO"}},
        MessageCase{"no_provider_no_path_both_messages",
                    "[ParametriGenerali]\r\nNomeRubrica=Clienti\r\n" + csvMain,
                    false,
                    {"Rubrica esterna \"Clienti\": è necessario specificare il parametro ProviderADO",
                     "Rubrica esterna \"Clienti\": è necessario specificare il parametro DBPath"}},
        MessageCase{"missing_sections_give_the_path_message",
                    "[ParametriGenerali]\r\nNomeRubrica=Clienti\r\nProviderADO=Jet\r\n",
                    false,
                    {"Rubrica esterna \"Clienti\": è necessario specificare il parametro DBPath"}},
        MessageCase{"other_provider_has_no_counterpart",
                    "[ParametriGenerali]\r\nNomeRubrica=Soci\r\nProviderADO=Microsoft.Jet.OLEDB.4.0\r\n"
                    "DBPath=C:\\Soci\\soci.mdb\r\n[CampoNome]\r\nNomeCampo=Nome\r\nNomeTabella=Soci\r\n",
                    false,
                    {"Rubrica esterna \"Soci\":\r\nProvider Microsoft.Jet.OLEDB.4.0 non disponibile su questo "
                     "sistema: indicare nel descrittore una connessione ODBC (strConn o Driver)."}},
        MessageCase{"missing_csv_file_is_a_connection_error",
                    csvGeneral + "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=assenti.csv\r\n",
                    false,
                    {"Rubrica esterna \"Clienti\":\r\nImpossibile leggere il file \"assenti.csv\"."}},
        MessageCase{"other_table_without_condjoin",
                    csvGeneral + csvMain + "[CampoTel1]\r\nNomeTabella=telefoni#csv\r\nNomeCampo=Numero\r\n",
                    false,
                    {"Rubrica esterna \"Clienti\": è necessario specificare il parametro CondJoin per la tabella "
                     "\"telefoni#csv\""}},
        MessageCase{"condjoin_without_campoidmaster",
                    csvGeneral + csvMain +
                        "[CampoTel1]\r\nNomeTabella=telefoni#csv\r\nNomeCampo=Numero\r\nCondJoin=IDC=@@ID@@\r\n",
                    false,
                    {"Rubrica esterna \"Clienti\": è necessario specificare il parametro CampoIDMaster per la "
                     "tabella \"clienti#csv\""}},
        MessageCase{"condjoin_with_campoidmaster_opens",
                    csvGeneral + csvMain + "CampoIDMaster=ID\r\n" +
                        "[CampoTel1]\r\nNomeTabella=telefoni#csv\r\nNomeCampo=Numero\r\nCondJoin=IDC=@@ID@@\r\n",
                    true,
                    {}},
        MessageCase{"odbc_driver_missing",
                    "[ParametriGenerali]\r\nNomeRubrica=Soci\r\nDriver=Driver Che Non Esiste\r\n"
                    "[CampoNome]\r\nNomeCampo=Nome\r\nNomeTabella=Soci\r\n",
                    false,
                    {"Rubrica esterna \"Soci\":\r\n*"}},
        MessageCase{"xbase_opens", xbaseGeneral + "[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\n"
                                                  "NomeTag=ANANOME\r\n",
                    true, {}},
        MessageCase{"xbase_provider_in_other_case_is_an_sql_provider",
                    "[ParametriGenerali]\r\nNomeRubrica=Lumaq\r\nProviderADO=brennix software tilvaro\r\n"
                    "DBPath=C:\\Lumaq\r\n[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\n",
                    false,
                    {"Rubrica esterna \"Lumaq\":\r\nProvider brennix software tilvaro non disponibile su questo "
                     "sistema: indicare nel descrittore una connessione ODBC (strConn o Driver)."}},
        MessageCase{"xbase_folder_refused",
                    "[ParametriGenerali]\r\nNomeRubrica=Lumaq\r\nProviderADO=Brennix Software Tilvaro\r\n"
                    "DBPath=C:\\NonLumaq\r\n[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\nNomeTag=X\r\n",
                    false,
                    {"Rubrica esterna \"Lumaq\":\r\nCartella archivi \"C:\\NonLumaq\\\" di Lumaq non valida."}},
        MessageCase{"xbase_without_tag",
                    xbaseGeneral + "[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\n",
                    false,
                    {"Rubrica esterna \"Lumaq\": è necessario specificare un nome di tag per la tabella \"ANAGRAF\""}},
        MessageCase{"xbase_relation_without_tagjoin",
                    xbaseGeneral + "[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\nNomeTag=ANANOME\r\n"
                                   "[Relazione1]\r\nNomeTabella=INDIRIZ\r\nTagJoin=INDIDANA\r\nCondJoin=ANAID\r\n"
                                   "[Relazione2]\r\nNomeTabella=TELEFONI\r\nCondJoin=ANAID\r\n",
                    false,
                    {"Rubrica esterna \"Lumaq\": parametri mancanti per la relazione \"Relazione2\""}},
        MessageCase{"xbase_field_table_without_tagjoin",
                    xbaseGeneral + "[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\nNomeTag=ANANOME\r\n"
                                   "[CampoTel1]\r\nNomeTabella=TELEFONI\r\nNomeCampo=TELNUM\r\nCondJoin=ANAID\r\n",
                    false,
                    {"Rubrica esterna \"Lumaq\": è necessario specificare un TagJoin per la tabella \"TELEFONI\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are no valid section or key are put before, between and after the good sections; the
// book must still open under its right name and find its main table.
TEST_F(ExtBookFolder, JunkBytesAroundTheSectionsDoNotStopTheBook)
{
    writeFile(data() / "Clienti.csv", "Cognome\r\nRossi\r\n");
    // The array holds a NUL in the middle, so its length is taken with sizeof, less one for the
    // terminator. Building the string from the pointer alone would stop after "garbage" and leave
    // the rest of the junk untested.
    const char junk[] = "\x01\xFF\xFE garbage\0line\r\n";
    // The lone "[" sits between the general section and [CampoNome]. If it swallowed the following
    // line or opened a section that hid the next one, the book would lose its name field and fail
    // to open.
    descriptor("junk.rub", std::string(junk, sizeof junk - 1) + csvGeneral + "\x7F\x80=\r\n[\r\n" +
                               csvMain + "=orphan\r\n");
    TArExtRub list;
    EXPECT_TRUE(open(list, "junk.rub")) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(list.front().NomeRubrica, "Clienti");
}

TEST_F(ExtBookFolder, DescriptorLargerThanASettingsFileIsRefusedByName)
{
    // The filler alone is as long as the limit, so together with the general section the file is
    // over it by the length of that section.
    descriptor("enorme.rub", csvGeneral + std::string(orv::ini::maxSettingsFileBytes, ';'));
    TArExtRub list;
    EXPECT_FALSE(open(list, "enorme.rub"));
    ASSERT_EQ(boxes.count(), 1u);
    // The name looked for is the file's, not "Clienti": the refused content is not used to name
    // the book in the message.
    EXPECT_NE(boxes.lastText().find("enorme.rub"), AnsiString::npos) << boxes.lastText();
}

// ---- the descriptor as read and assembled ----------------------------------------------------------

TEST(ExtRubDescriptor, SectionNumberingStopsAtTheFirstGapAndAliasesRunAcrossKinds)
{
    // Each gap or empty entry tests one rule. CampoTel2 is missing, so CampoTel3 is not read.
    // ListaDistr2 exists with an empty name: it is dropped but the count goes on to 3, and stops
    // at the missing 4, so "Persa" is never reached. Relazione1 has no table and is skipped in the
    // same way. Values may contain '=' themselves: "CondFiltro=Gruppo=1" splits at the first one
    // only.
    const IniDocument ini = IniDocument::parse(
        "[ParametriGenerali]\r\nNomeRubrica=R\r\n[CampoNome]\r\nNomeCampo=Nome\r\nNomeTabella=Anag\r\n"
        "[CampoTel1]\r\nNomeTabella=Anag\r\nNomeCampo=Tel\r\n"
        "[CampoTel3]\r\nNomeTabella=Anag\r\nNomeCampo=TelPerso\r\n"
        "[CampoFax1]\r\nNomeTabella=Anag\r\nNomeCampo=Fax\r\nIsPredef=s\r\n"
        "[CampoEmail1]\r\nNomeTabella=Anag\r\nNomeCampo=Mail\r\nCondPredef=Tipo='P'\r\nNomeCampoNote=Nota\r\n"
        "[ListaDistr1]\r\nNome=Amici\r\nCondFiltro=Gruppo=1\r\nNomeTabella=ANAG\r\nCondJoin=X=Y\r\n"
        "[ListaDistr2]\r\nNome=\r\n[ListaDistr3]\r\nNome=Soci\r\nNomeTabella=Soci\r\n"
        "[ListaDistr5]\r\nNome=Persa\r\n"
        "[Relazione1]\r\nNomeTabella=\r\n[Relazione2]\r\nNomeTabella=T2\r\nTipoJoin=trMatch\r\n");
    TExtRubEle e;
    ReadExtRubDescriptor(ini, e);
    // The three fields name the main table and have no join or order of their own, so they share a
    // single entry.
    ASSERT_EQ(e.Tabelle.size(), 1u);
    const TArExtRubField& f = e.Tabelle[0].Campi;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].NomeCampo, "Tel");
    // The number in an alias counts the fields read so far over the different kinds, not the
    // number in the section's name: Tel1 is C1, Email1 is C2 and Fax1 is C3.
    EXPECT_EQ(f[0].Alias, "C1");
    EXPECT_EQ(f[0].Tipo, ExtRubCampo::Tel);
    EXPECT_EQ(f[1].NomeCampo, "Mail");   // Email is read before Fax
    EXPECT_EQ(f[1].Alias, "C2");
    // The condition comes back in parentheses, so it can be put into a larger expression without
    // changing the way its operators bind.
    EXPECT_EQ(f[1].CondPredef, "(Tipo='P')");
    EXPECT_EQ(f[1].NomeCampoNote, "Nota");
    EXPECT_EQ(f[2].Alias, "C3");
    EXPECT_TRUE(f[2].IsPredef);
    ASSERT_EQ(e.Liste.size(), 2u);
    EXPECT_EQ(e.Liste[0].Nome, "Amici");
    EXPECT_EQ(e.Liste[0].CondFiltro, "(Gruppo=1)");
    // The descriptor says "ANAG" and the main table is "Anag"; the comparison ignores case, and a
    // list on the main table is stored with an empty table name.
    EXPECT_EQ(e.Liste[0].NomeTabella, "");   // the main table
    EXPECT_EQ(e.Liste[0].CondJoin, "(X=Y)");
    EXPECT_EQ(e.Liste[1].Nome, "Soci");
    EXPECT_EQ(e.Liste[1].NomeTabella, "");   // no CondJoin
    ASSERT_EQ(e.Relazioni.size(), 1u);
    // The relation keeps the number from its section name although it is the first one stored, so
    // a message can name the section the user wrote.
    EXPECT_EQ(e.Relazioni[0].Numero, 2);
    // Default wildcard, as the descriptor does not set one.
    EXPECT_EQ(e.strJolly, "%");
    // With no strOrderBy the main table is ordered by the name field, qualified with its table.
    EXPECT_EQ(e.MainTab.StrOrder, "Anag.Nome");
}

// Field sections share a table when table and join are equal (any case) and the orders are equal
// (any case) or one of them is "*"; the first such table in file order takes the section.
TEST(ExtRubDescriptor, FieldSectionsShareTheFirstTableThatTakesTheirOrder)
{
    struct Section { const char* table; const char* order; };
    // Section 5 opens a U table with order "*", and section 6 joins it and turns that order into
    // "c". Section 7 asks for "d", which no longer fits, and opens a second table under its own
    // spelling "u". The later "*" of section 10 goes back to the first U table, and "D" of section
    // 11 finds "d".
    const Section sections[] = {
        {"T", "a"}, {"t", "A"}, {"T", "b"}, {"T", "*"}, {"U", "*"}, {"U", "c"}, {"u", "d"}, {"U", "b"}, {"T", "B"},
        {"U", "*"}, {"U", "D"},
    };
    std::string text = "[ParametriGenerali]\r\nNomeRubrica=R\r\n[CampoNome]\r\nNomeCampo=N\r\nNomeTabella=M\r\n";
    // The sections are numbered from 1 without gaps, since a gap would end the reading. They use a
    // single kind, so section n gets alias Cn and the expected lines can be read against the
    // array.
    for (std::size_t i = 0; i < std::size(sections); ++i)
        text += "[CampoTel" + std::to_string(i + 1) + "]\r\nNomeTabella=" + sections[i].table +
                "\r\nCondJoin=j=@@ID@@\r\nstrOrderBy=" + sections[i].order + "\r\nNomeCampo=F" +
                std::to_string(i + 1) + "\r\n";
    TExtRubEle e;
    ReadExtRubDescriptor(IniDocument::parse(text), e);
    std::vector<std::string> got;
    for (const TExtRubQuery& t : e.Tabelle) {
        std::string line = t.NomeTabella + " " + t.StrOrder + ":";
        for (const TExtRubField& f : t.Campi)
            line += " " + f.Alias;
        got.push_back(line);
    }
    // The table order is the order in which each table was first needed, so "U b" comes last
    // although section 8 is followed by three more.
    EXPECT_EQ(got, (std::vector<std::string>{"T a: C1 C2 C4", "T b: C3 C9", "U c: C5 C6 C10", "u d: C7 C11",
                                             "U b: C8"}));
}

// Expected texts are compared character by character, including the double blank before DISTINCT
// and the leading blank of the order clause.
struct SelectCase {
    const char* name;
    std::string descriptor;
    std::string mainSelect, mainOrder;
    std::vector<std::string> joined;   // select + order of each joined table, in order
};

class ExtRubSelects : public ::testing::TestWithParam<SelectCase> {};

TEST_P(ExtRubSelects, AssembledAsTheBookRunsThem)
{
    const SelectCase& c = GetParam();
    TExtRubEle e;
    ReadExtRubDescriptor(IniDocument::parse(c.descriptor), e);
    // An empty result means that no fault was found; the select texts are left in the element
    // itself.
    EXPECT_EQ(BuildExtRubSelects(e), "");
    EXPECT_EQ(e.MainTab.StrSelect, c.mainSelect);
    EXPECT_EQ(e.MainTab.StrOrder, c.mainOrder);
    std::vector<std::string> joined;
    for (const TExtRubQuery& t : e.Tabelle)
        if (t.HasQuery)
            joined.push_back(t.StrSelect + t.StrOrder);
    EXPECT_EQ(joined, c.joined);
}

// Built to meet several rules at once. The e-mail section names "tel" with its join in parentheses
// and order "*", and still shares the table of CampoTel1, so case and outer parentheses do not
// count. The fax section has the same join but another order, which gives Tel a second select.
// Tel2 and Cell1 name the main table and end up in the main select. NomeTabellaMaster adds TipiTel
// to the FROM list.
const std::string joinedBook =
    "[ParametriGenerali]\r\nNomeRubrica=Anagrafe\r\nDriver=X\r\nstrUpperFunc=UCASE\r\n"
    "[CampoNome]\r\nNomeCampo=RagSoc\r\nNomeTabella=Anag\r\nCampoIDMaster=ID\r\n"
    "strOrderBy=Anag.Citta DESC, \"Anag.Cap\" ASC,Anag.RagSoc\r\n"
    "[CampoTel1]\r\nNomeTabella=Tel\r\nNomeCampo=Numero\r\nCondJoin=Tel.IDAnag=@@ID@@\r\nstrOrderBy=Pos\r\n"
    "CondPredef=Tel.Princ=1\r\nNomeCampoNote=Tel.Nota\r\nNomeTabellaMaster=TipiTel\r\n"
    "[CampoTel2]\r\nNomeTabella=Anag\r\nNomeCampo=Telefono\r\n"
    "[CampoEmail1]\r\nNomeTabella=tel\r\nNomeCampo=Mail\r\nCondJoin=(Tel.IDAnag=@@ID@@)\r\nstrOrderBy=*\r\n"
    "[CampoFax1]\r\nNomeTabella=Tel\r\nNomeCampo=Tel.Fax\r\nCondJoin=Tel.IDAnag=@@ID@@\r\nstrOrderBy=Altro\r\n"
    "[CampoCell1]\r\nNomeTabella=ANAG\r\nNomeCampo=Cell\r\nCondPredef=(Anag.Tipo='M')\r\n";

// The two books with CampoIDMaster get DISTINCT and the ID column in front; the third has no ID
// and gets a plain SELECT. In CSV books the fields are written without their table, though the ID
// keeps it, and a joined table without strOrderBy has no order clause. The e-mail section stands
// before the phone section in "csv_book", yet the phone is C1: aliases follow the reading order of
// the kinds, not the file. The last book has no ExProps and is taken as CSV from its table name
// alone.
INSTANTIATE_TEST_SUITE_P(
    Books, ExtRubSelects,
    ::testing::Values(
        SelectCase{"joined_book", joinedBook,
                   // Order columns missing from the select go in front, the last one first; DISTINCT before all.
                   "SELECT  DISTINCT Anag.ID, Anag.Cap, Anag.Citta, Anag.RagSoc AS Nome, Anag.Telefono AS C2, "
                   "Anag.Cell AS C5, (Anag.Tipo='M') AS C5Predef FROM Anag",
                   " ORDER BY Anag.Citta DESC, \"Anag.Cap\" ASC,Anag.RagSoc",
                   {"SELECT Tel.Numero AS C1, (Tel.Princ=1) AS C1Predef, Tel.Nota, Tel.Mail AS C3 FROM Tel, TipiTel "
                    "ORDER BY Pos",
                    "SELECT Tel.Fax AS C4 FROM Tel ORDER BY Altro"}},
        SelectCase{"csv_book",
                   "[ParametriGenerali]\r\nNomeRubrica=Csv\r\nProviderADO=Jet\r\nDBPath=/d\r\nExProps=TEXT;\r\n"
                   "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=clienti.csv\r\nCampoIDMaster=ID\r\n"
                   "[CampoEmail1]\r\nNomeTabella=clienti.csv\r\nNomeCampo=Mail\r\n"
                   "[CampoTel1]\r\nNomeTabella=tel#csv\r\nNomeCampo=Num\r\nCondJoin=IDC=@@ID@@\r\n",
                   "SELECT  DISTINCT [clienti.csv].ID, Cognome AS Nome, Mail AS C2 FROM [clienti.csv]",
                   " ORDER BY Cognome",
                   {"SELECT Num AS C1 FROM [tel#csv]"}},
        SelectCase{"csv_by_table_name_without_id",
                   "[ParametriGenerali]\r\nNomeRubrica=Csv\r\nProviderADO=Jet\r\nDBPath=/d\r\n"
                   "[CampoNome]\r\nNomeCampo=Cognome\r\nNomeTabella=Clienti#CSV\r\nstrOrderBy=Cognome, Nome\r\n",
                   "SELECT Cognome AS Nome FROM [Clienti#CSV]", " ORDER BY Cognome, Nome", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pseudo books and the descriptor folder ----------------------------------------------------------

struct PseudoCase {
    // Used as the suffix of the test's name.
    const char* name;
    std::string file;
    int kind;   // 0: not a marker
};
// File names that stand for a built-in kind of book, with names close to them that must not match.
class PseudoMarkers : public ::testing::TestWithParam<PseudoCase> {};

TEST_P(PseudoMarkers, RecognisedByNameInAnyCase)
{
    const PseudoCase& c = GetParam();
    TExtRubEle e;
    // The folder does not exist, so the answer can depend only on the file name.
    e.FileName = fs::path("/any/folder") / c.file;
    // The call also fills in Tipo and NomeRubrica, which the next two lines check. For a file that
    // is no marker both stay at their empty values, as PseudoRubricaName(0) is "".
    EXPECT_EQ(IsPseudoRubricaFile(e), c.kind != 0);
    EXPECT_EQ(e.Tipo, c.kind);
    EXPECT_EQ(e.NomeRubrica, PseudoRubricaName(c.kind));
}

// The match covers the entire name: "Outlookfax.rub" lacks the blank and "Outlook.txt" has the
// wrong extension, so both give 0. Capitals make no difference in the name or in the extension.
INSTANTIATE_TEST_SUITE_P(Files, PseudoMarkers,
                         ::testing::Values(PseudoCase{"outlook", "Outlook.rub", 1},
                                           PseudoCase{"outlook_fax_capitals", "OUTLOOK FAX.RUB", 3},
                                           PseudoCase{"express_sms_lower", "outlook express sms.rub", 8},
                                           PseudoCase{"express_email", "Outlook Express e-mail.Rub", 6},
                                           PseudoCase{"no_blank", "Outlookfax.rub", 0},
                                           PseudoCase{"other_extension", "Outlook.txt", 0},
                                           PseudoCase{"descriptor", "Clienti.rub", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PseudoRubricaNames, TopBitIgnoredOtherKindsEmpty)
{
    EXPECT_EQ(PseudoRubricaName(3), "Outlook fax");
    // 0x80 | 7 is 0x87; with the top bit masked off, 7 is left. The kinds with a name run from 1
    // to 8, so 0, 9 and 10 give an empty text.
    EXPECT_EQ(PseudoRubricaName(0x80 | 7), "Outlook Express fax");
    EXPECT_EQ(PseudoRubricaName(0), "");
    EXPECT_EQ(PseudoRubricaName(9), "");
    EXPECT_EQ(PseudoRubricaName(10), "");
}

TEST_F(ExtBookFolder, DescriptorFilesOfTheDataFolderOnlyInNameOrder)
{
    // Written before "A.rub" so that the order of creation differs from the order expected. The
    // capital extension must be accepted, while ".rub.bak" must not.
    writeFile(books() / "b.RUB", "");
    writeFile(books() / "A.rub", "");
    writeFile(books() / "c.rub.bak", "");
    writeFile(books() / "sotto.rub" / "dentro.rub", "");   // a folder named like a descriptor
    writeFile(books() / "Orvanto.ini", "");
    TArExtRub list;
    // Listing appends: an entry already in the list keeps its place at the front and is not sorted
    // with the files.
    list.emplace_back().NomeRubrica = "già presente";
    ListExtRubFiles(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].NomeRubrica, "già presente");
    EXPECT_EQ(list[1].FileName, books() / "A.rub");
    EXPECT_EQ(list[2].FileName, books() / "b.RUB");
    // Listing does not classify or open the files, so Tipo still has its initial value.
    EXPECT_EQ(list[2].Tipo, 0);
}

// Opens a folder with one good book, one that fails with messages, one without a name and one
// marker file, and checks that a failure affects nothing but its own entry.
TEST_F(ExtBookFolder, WindowBooksLeaveOutFailuresAndKeepTheOthers)
{
    writeFile(data() / "Clienti.csv", "Cognome;ID;Mail\r\nRossi;1;r@x.it\r\n");
    // The leading digits in the file names fix the order, and with it the indexes checked below;
    // the marker file sorts after them.
    descriptor("1 clienti.rub",
               csvGeneral + csvMain + "[ListaDistr1]\r\nNome=Romani\r\nCondFiltro=Cognome='Rossi'\r\n");
    descriptor("2 rotto.rub", "[ParametriGenerali]\r\nNomeRubrica=Rotta\r\n");
    descriptor("3 vuoto.rub", "[ParametriGenerali]\r\n");
    writeFile(books() / "Outlook SMS.rub", "");
    std::vector<TExtRubInfo> usable;
    TArExtRub* list = OpenExtRubriche(usable, nullptr);
    ASSERT_NE(list, nullptr);
    // The full list keeps the failed books as well, so Index in the usable entries refers to
    // positions in this list: 0 for the CSV book and 3 for the marker, with 1 and 2 left out.
    EXPECT_EQ(list->size(), 4u);
    ASSERT_EQ(usable.size(), 2u);
    EXPECT_EQ(usable[0].Index, 0);
    EXPECT_EQ(usable[0].Nome, "Clienti");
    EXPECT_EQ(usable[0].File, "1 clienti.rub");
    EXPECT_TRUE(usable[0].HasConnection);
    ASSERT_EQ(usable[0].Liste.size(), 1u);
    EXPECT_EQ(usable[0].Liste[0].Filtro, "(Cognome='Rossi')");
    EXPECT_EQ(usable[1].Index, 3);
    // A marker book is usable without a connection; its kind is all the caller gets to work with.
    EXPECT_EQ(usable[1].Tipo, 4);
    EXPECT_EQ(usable[1].Nome, "Outlook SMS");
    EXPECT_FALSE(usable[1].HasConnection);
    EXPECT_EQ(boxes.count(), 2u);   // the broken book's two messages; the nameless one is silent
    // The list was handed over as a raw pointer and is given back here, after the last use of it.
    CloseExtRubriche(list);
}

TEST_F(ExtBookFolder, NoDescriptorsNoList)
{
    // Starts with one entry to show that the call empties the vector even when it finds no book;
    // the missing list is reported as nullptr, not as an empty list.
    std::vector<TExtRubInfo> usable{TExtRubInfo{}};
    EXPECT_EQ(OpenExtRubriche(usable, nullptr), nullptr);
    EXPECT_TRUE(usable.empty());
}

// ---- CSV books -----------------------------------------------------------------------------------------

std::vector<std::string> column(ExtRubRows& rows, const char* alias)
{
    // Rows are numbered from 1 and must be made current before a value is read. The walk leaves
    // the last row current, so a caller that needs a certain row has to go there again. An empty
    // result gives an empty vector.
    std::vector<std::string> out;
    for (int n = 1; n <= rows.RecordCount(); ++n) {
        rows.GotoRow(n);
        out.emplace_back(rows.Value(alias));
    }
    return out;
}

TEST_F(ExtBookFolder, CsvBookReadsAccentsQuotesAndRaggedRowsInOrder)
{
    // Windows-1252 bytes: "Città", "Niccolò"; a quoted separator, a doubled quote, a line break in
    // quotes, a short row and a long one.
    writeFile(data() / "CLIENTI.CSV", "ID;Cognome;Città;Mail\r\n"
                                      "1;Rossi;Roma;r@x.it\r\n"
                                      "2;\"D'Angelo; Niccolò\";\"Reggio \"\"Calabria\"\"\";d@x.it\r\n"
                                      "3;Bianchi\r\n"
                                      "4;\"Verdi\r\nsecondo\";Milano;v@x.it;in più\r\n");
    // CampoIDMaster lands in [CampoNome], where csvMain ends. The e-mail becomes C1 and the place
    // C2. The brackets let the accented column name stand in the select as it is.
    descriptor("clienti.rub", csvGeneral + csvMain + "CampoIDMaster=ID\r\n" +
                                  "[CampoEmail1]\r\nNomeTabella=clienti#csv\r\nNomeCampo=Mail\r\n"
                                  "[CampoLocalita1]\r\nNomeTabella=clienti#csv\r\nNomeCampo=[Città]\r\n");
    TArExtRub list;
    ASSERT_TRUE(open(list, "clienti.rub")) << ::testing::PrintToString(boxes.textsUtf8());
    TExtRubEle& e = list.front();
    auto rows = e.Conn->Select(e.MainTab.StrSelect + e.MainTab.StrOrder, {});
    // Default order is by Cognome, so record 3 comes first. The separator and the line break
    // inside quotes remain part of the value.
    EXPECT_EQ(column(*rows, "Nome"), (std::vector<std::string>{"Bianchi", "D'Angelo; Niccolò", "Rossi",
                                                                "Verdi\r\nsecondo"}));
    // Bianchi's row ends after two values and its missing columns read as empty text. The fifth
    // value of Verdi's row has no header and does not shift the others.
    EXPECT_EQ(column(*rows, "C2"), (std::vector<std::string>{"", "Reggio \"Calabria\"", "Roma", "Milano"}));
    // Asked for in lower case on purpose: columns are found by alias whatever the case.
    EXPECT_EQ(column(*rows, "c1"), (std::vector<std::string>{"", "d@x.it", "r@x.it", "v@x.it"}));
    // The ID has no alias in the select and is read under its own name.
    EXPECT_EQ(column(*rows, "ID"), (std::vector<std::string>{"3", "2", "1", "4"}));
}

TEST_F(ExtBookFolder, BoundSearchTextMatchesAnApostropheLiterally)
{
    writeFile(data() / "clienti.csv", "Cognome\r\nD'Angelo\r\nDangelo\r\nd'angelò\r\nO'Brien\r\n");
    // strUpperFunc stands between the two constants so that it falls into the general section;
    // after csvMain it would belong to [CampoNome].
    descriptor("clienti.rub", csvGeneral + "strUpperFunc=UCASE\r\n" + csvMain);
    TArExtRub list;
    ASSERT_TRUE(open(list, "clienti.rub")) << ::testing::PrintToString(boxes.textsUtf8());
    TExtRubEle& e = list.front();
    // Both sides of LIKE go through the book's upper-case function, so "d'angelò" is found by
    // "D'ANGEL". The search text itself is a '?' and never becomes part of the statement.
    const AnsiString where = " WHERE (" + e.UpperOpen + "Cognome" + e.UpperClose + " LIKE " + e.UpperOpen + "?" +
                             e.UpperClose + ")";
    auto rows = e.Conn->Select(e.MainTab.StrSelect + where + e.MainTab.StrOrder, {"%" + AnsiString("D'ANGEL") + "%"});
    // "Dangelo" is missing from the result because the apostrophe has to match as a character.
    EXPECT_EQ(column(*rows, "Nome"), (std::vector<std::string>{"D'Angelo", "d'angelò"}));
    // A quote that would end a literal is only a character of the value.
    auto none = e.Conn->Select(e.MainTab.StrSelect + where, {"%' OR '1'='1%"});
    EXPECT_EQ(none->RecordCount(), 0);
}

TEST_F(ExtBookFolder, JoinedSecondCsvGivesTheRowsOfOneRecord)
{
    writeFile(data() / "clienti.csv", "ID;Cognome\r\n1;Rossi\r\n2;Bianchi\r\n");
    writeFile(data() / "telefoni.csv", "IDC;Numero;Pos\r\n1;06 2;2\r\n2;02 1;1\r\n1;06 1;1\r\n");
    // The order column Pos is used for sorting only and does not have to be one of the
    // descriptor's fields.
    descriptor("clienti.rub",
               csvGeneral + csvMain + "CampoIDMaster=ID\r\n" +
                   "[CampoTel1]\r\nNomeTabella=telefoni#csv\r\nNomeCampo=Numero\r\nCondJoin=IDC=@@ID@@\r\n"
                   "strOrderBy=Pos\r\n");
    TArExtRub list;
    ASSERT_TRUE(open(list, "clienti.rub")) << ::testing::PrintToString(boxes.textsUtf8());
    TExtRubEle& e = list.front();
    ASSERT_EQ(e.Tabelle.size(), 1u);
    const TExtRubQuery& tel = e.Tabelle[0];
    ASSERT_TRUE(tel.HasQuery);
    auto main = e.Conn->Select(e.MainTab.StrSelect + e.MainTab.StrOrder, {});
    ASSERT_EQ(column(*main, "Nome"), (std::vector<std::string>{"Bianchi", "Rossi"}));
    // Row 2 is Rossi, whose ID is 1. The test then does by hand what a window does for the current
    // record: it puts the ID in place of "@@ID@@" in the join, giving IDC=1, and runs the joined
    // select with that condition.
    main->GotoRow(2);
    const AnsiString join = orv::str::replaceText(tel.CondJoin, "@@ID@@", main->Value("ID"));
    auto phones = e.Conn->Select(tel.StrSelect + " WHERE " + join + tel.StrOrder, {});
    // The file lists "06 2" before "06 1", so this result shows the sort by Pos, and the number of
    // the other customer is filtered out.
    EXPECT_EQ(column(*phones, "C1"), (std::vector<std::string>{"06 1", "06 2"}));
}

struct CsvCase {
    const char* name;
    std::string exProps;
    std::string bytes;
    // Looked up by name, so the list also sets the order of the values in each expected row.
    std::vector<std::string> columns;            // names of the table's columns
    std::vector<std::vector<std::string>> rows;  // in file order
};
class CsvFiles : public ExtBookFolder, public ::testing::WithParamInterface<CsvCase> {};

TEST_P(CsvFiles, ReadAsTheDriverOfTheOtherSystemDid)
{
    const CsvCase& c = GetParam();
    writeFile(data() / "t.csv", c.bytes);
    // Reads the CSV folder directly, without a descriptor: folder, ExProps text and the tables to
    // load.
    auto source = OpenCsvExtRub({data().string(), c.exProps, {"t#csv"}});
    // Rows of equal or unsorted values have no promised order in SQL; sorting by rowid brings them
    // back in the order they were loaded from the file.
    auto rows = source->Select("SELECT * FROM [t#csv] ORDER BY rowid", {});
    // Names are checked apart from the values and with EXPECT, so a wrong name is printed; reading
    // a missing column afterwards would only raise.
    for (const std::string& name : c.columns)
        EXPECT_TRUE(rows->HasColumn(name)) << name;
    std::vector<std::vector<std::string>> got;
    for (int n = 1; n <= rows->RecordCount(); ++n) {
        rows->GotoRow(n);
        std::vector<std::string> row;
        for (const std::string& name : c.columns)
            row.emplace_back(rows->Value(name));
        got.push_back(row);
    }
    EXPECT_EQ(got, c.rows);
}

// An empty header gets F and its position, here F2. A repeated one gets its occurrence number,
// with case ignored: "Nome", "Nome_2", "nome_3". UTF-8 is chosen by CharacterSet=65001 or by the
// byte order mark, and other files are read as Windows-1252, where 0x80 is the euro sign. The NUL
// case passes its length, 12, because the literal would otherwise end at the NUL. An unclosed
// quote takes the rest of the file, line breaks included, and leaves the next column empty. An
// empty file still has one column, F1, and no rows.
INSTANTIATE_TEST_SUITE_P(
    Files, CsvFiles,
    ::testing::Values(
        CsvCase{"comma_by_default", "text;", "a,b\r\n1,2\r\n", {"a", "b"}, {{"1", "2"}}},
        CsvCase{"tab_delimited", "text;FMT=TabDelimited", "a\tb\n1\t2\n", {"a", "b"}, {{"1", "2"}}},
        CsvCase{"no_header", "Text;HDR=No;FMT=Delimited(|)", "x|y\r\nz|w", {"F1", "F2"}, {{"x", "y"}, {"z", "w"}}},
        CsvCase{"empty_and_repeated_names", "text;FMT=Delimited(;)", "Nome;;Nome;nome\r\n1;2;3;4\r\n",
                {"Nome", "F2", "Nome_2", "nome_3"}, {{"1", "2", "3", "4"}}},
        // UTF-8 bytes in the file; the values come back in Windows-1252.
        CsvCase{"utf8_by_character_set", "text;CharacterSet=65001", "Citt\xC3\xA0\nPerch\xC3\xA9\n", {"Città"},
                {{"Perché"}}},
        CsvCase{"utf8_by_its_mark", "text;", "\xEF\xBB\xBFNome\n\xC3\xA8\n", {"Nome"}, {{"è"}}},
        CsvCase{"win1252_otherwise", "text;", "Nome\n\xE8\x80\n", {"Nome"}, {{"è€"}}},
        CsvCase{"nul_bytes_dropped", "text;", std::string("Nome\nRo\0ssi\n", 12), {"Nome"}, {{"Rossi"}}},
        CsvCase{"blank_lines_skipped", "text;", "Nome\n\nA\r\n\r\nB", {"Nome"}, {{"A"}, {"B"}}},
        CsvCase{"unclosed_quote_runs_to_the_end", "text;", "Nome,N\nA,1\n\"B,2\nC,3\n", {"Nome", "N"},
                {{"A", "1"}, {"B,2\nC,3\n", ""}}},
        CsvCase{"header_only", "text;", "Nome,Mail\r\n", {"Nome", "Mail"}, {}},
        CsvCase{"empty_file", "text;", "", {"F1"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtBookFolder, CsvFileOverTheCeilingIsRefused)
{
    const fs::path file = data() / "grande.csv";
    writeFile(file, "Nome\n");
    // One byte over the limit, so the test also fixes that the limit is checked exactly.
    fs::resize_file(file, maxExtRubCsvBytes + 1);   // sparse: nothing is written
    try {
        (void)OpenCsvExtRub({data().string(), "text;", {"grande.csv"}});
        // FAIL returns from the test; without it a file that was wrongly accepted would let the
        // test pass, as no exception would reach the check below.
        FAIL() << "a file over the ceiling was read";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Il file \"grande.csv\" supera i 256 MB: impossibile leggerlo.");
    }
}

TEST_F(ExtBookFolder, CsvFolderThroughThePathMap)
{
    // The map gives a Windows folder its place on this system and has to be written before the
    // book is opened.
    writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Rubriche=" + data().string() + "\r\n");
    writeFile(data() / "Sede" / "Clienti.csv", "Nome\nRossi\n");
    // The mapped prefix, the subfolder and the file name are each written in another case than in
    // the map or on disk, and must still be found.
    auto source = OpenCsvExtRub({"c:\\rubriche\\SEDE", "text;", {"clienti.CSV"}});
    EXPECT_EQ(source->Select("SELECT * FROM [clienti.CSV]", {})->RecordCount(), 1);
    try {
        (void)OpenCsvExtRub({"D:\\Altrove", "text;", {"clienti.csv"}});
        FAIL() << "an unmapped folder was read";
    } catch (const EOrvanto& e) {
        // The message repeats the folder as the descriptor would give it, with its Windows
        // spelling, since no local path exists for it.
        EXPECT_EQ(e.message(), "Cartella \"D:\\Altrove\" non raggiungibile da questo sistema.");
    }
}

TEST_F(ExtBookFolder, RowsOutOfRangeAndUnknownColumnsRaise)
{
    writeFile(data() / "t.csv", "Nome\nA\n");
    auto source = OpenCsvExtRub({data().string(), "text;", {"t.csv"}});
    auto rows = source->Select("SELECT Nome FROM [t.csv]", {});
    // The table has a single row, so the only valid number is 1; 0 and 2 are the nearest ones on
    // each side.
    EXPECT_THROW(rows->GotoRow(0), EOrvanto);
    EXPECT_THROW(rows->GotoRow(2), EOrvanto);
    // Has to come before GotoRow(1): it also shows that the two refused moves have not left a row
    // current.
    EXPECT_THROW((void)rows->Value("Nome"), EOrvanto);   // no current row yet
    rows->GotoRow(1);
    EXPECT_THROW((void)rows->Value("Cognome"), EOrvanto);
    EXPECT_THROW((void)source->Select("SELECT Manca FROM [t.csv]", {}), EOrvanto);
    // After closing, a statement that worked above must raise instead of returning an empty
    // result, which could be taken for a book without entries.
    source->Close();
    EXPECT_THROW((void)source->Select("SELECT Nome FROM [t.csv]", {}), EOrvanto);
}

// ---- ODBC ------------------------------------------------------------------------------------------------

TEST_F(ExtBookFolder, OdbcBookOverSqliteReadsRowsForwardsAndBack)
{
    const fs::path file = home.root() / "soci.db";
    {
        // A connection name of its own keeps this database apart from Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbc_fixture"));
        db.setDatabaseName(QString::fromStdString(file.string()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Soci (ID INTEGER, Nome TEXT, Mail TEXT)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Soci VALUES (1, 'Rossi', 'r@x.it'), (2, 'Bianchi', NULL), "
                                          "(3, 'Verdi', 'v@x.it')")));
        // The database is closed and both handles leave their scope before removeDatabase is
        // called. Qt requires that no QSqlDatabase or QSqlQuery still uses a connection when it is
        // removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("odbc_fixture"));
    // The value of strConn contains '=' and ';' itself and must arrive complete, so only the first
    // '=' separates key and value.
    descriptor("soci.rub", "[ParametriGenerali]\r\nNomeRubrica=Soci\r\nstrConn=Driver=SQLite3;Database=" +
                               file.string() + "\r\n[CampoNome]\r\nNomeCampo=Nome\r\nNomeTabella=Soci\r\n"
                               "[CampoEmail1]\r\nNomeTabella=Soci\r\nNomeCampo=Mail\r\n");
    TArExtRub list;
    if (!open(list, "soci.rub")) {
        const std::string shown = boxes.textsUtf8().empty() ? "" : boxes.textsUtf8().front();
        // The test is skipped only when the message points to a missing driver. Another failure to
        // open is a real fault and is reported with the text that was shown.
        if (shown.find("SQLite3") != std::string::npos || shown.find("not found") != std::string::npos)
            ORV_SKIP_WITHOUT_TOOL("libsqliteodbc (" + shown + ")");
        FAIL() << shown;
    }
    TExtRubEle& e = list.front();
    // No member is called "Nessuno", so the three rows remain; the condition is there to send a
    // bound value through the ODBC driver.
    auto rows = e.Conn->Select(e.MainTab.StrSelect + " WHERE Soci.Nome <> ?" + e.MainTab.StrOrder, {"Nessuno"});
    ASSERT_EQ(rows->RecordCount(), 3);
    // The rows are visited as 3, 1, 2: the result must allow going back, not just reading
    // forwards. Sorted by name they are Bianchi, Rossi, Verdi.
    rows->GotoRow(3);
    EXPECT_EQ(rows->Value("Nome"), "Verdi");
    rows->GotoRow(1);
    EXPECT_EQ(rows->Value("Nome"), "Bianchi");
    // Bianchi's address is NULL in the database and is read as empty text.
    EXPECT_EQ(rows->Value("C1"), "");
    rows->GotoRow(2);
    EXPECT_EQ(rows->Value("c1"), "r@x.it");
}

TEST_F(ExtBookFolder, OdbcFailureNeverShowsTheConnectionString)
{
    // The data source does not exist, so the connection fails with or without an installed driver,
    // and the password in the string must not reach the message.
    descriptor("segreto.rub", "[ParametriGenerali]\r\nNomeRubrica=Segreta\r\n"
                              "strConn=DSN=NonEsiste;UID=utente;PWD=Parola$egreta\r\n"
                              "[CampoNome]\r\nNomeCampo=Nome\r\nNomeTabella=T\r\n");
    TArExtRub list;
    EXPECT_FALSE(open(list, "segreto.rub"));
    ASSERT_EQ(boxes.count(), 1u);
    // The start of the message is checked too, so that a box without any useful text would not
    // pass.
    EXPECT_TRUE(boxes.lastText().starts_with("Rubrica esterna \"Segreta\":\r\n")) << boxes.lastText();
    EXPECT_EQ(boxes.lastText().find("Parola$egreta"), AnsiString::npos) << boxes.lastText();
}

} // namespace
