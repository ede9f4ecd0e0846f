/*
 * Runs the Lumaq connector against a small archive that the fixture writes into a temporary home,
 * and checks which persons, related rows, values and error texts come back. A test describes its
 * tables and relations, connects to the data folder and runs a query, which leaves a numbered list
 * of kept persons. GotoRecord then makes one person current, SyncRelations gathers that person's
 * related rows, and the slave row calls step through their combinations, so these calls have to
 * come in that order. Parameterised suites share the same fixture data, which makes expected names
 * and counts depend on the tables below. The last fixture reads the same folder through a
 * descriptor and the address book functions.
 */
#include "LumaqBookConnector.h"

#include "ExtRubSearch.h"
#include "KTTable.h"
#include "LocalSettings.h"
#include "LumaqBookSource.h"
#include "MessageBoxRecorder.h"
#include "LumaqArchive.h"
#include "TempHome.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using orv::test::LumaqArchive;
using orv::test::LumaqTable;
using orv::test::lumaqPad;
using orv::test::TempHome;
using orv::test::MessageBoxRecorder;
using orv::test::writeFile;
using xbtest::failureOf;

namespace {

// The strings are written to ANAGRAF in the order ANAID, ANANOME, ANACITTA, ANATIPO. An empty id
// gives a wholly blank join key, which some match modes treat differently from an id that has no
// related rows.
struct Person {
    std::string id, nome, citta, tipo;
    bool deleted = false;
};
struct Related {
    std::string idana, a, b;   // owner, then the two text fields
};

// Persons of a Lumaq data folder with their addresses and phones, in the order of the name tag:
// Bianchi (3 addresses, no phone), Neri (no id, nothing related), Rossi (3 addresses, 2 phones),
// Verdi (a phone, no address); Zeta is deleted.
const std::vector<Person> persons = {
    {"A001", "Rossi Mario", "ROMA", "N"},
    {"A002", "Bianchi Anna", "MILANO", "N"},
    {"A003", "Verdi Luca", "TORINO", "S"},
    {"", "Neri Paolo", "GENOVA", "S"},
    {"A005", "Zeta Ugo", "BARI", "S", true},
};
// The owners alternate on purpose: A001 owns records 1, 3 and 5, so its rows come together only
// through the tag on the owner id. Expected lists rely on record order within one owner: Via Appia
// 1, Via Torino 3, Via Toledo 5.
const std::vector<Related> addresses = {
    {"A001", "Via Appia 1", "ROMA"},     {"A002", "Corso Como 2", "MILANO"}, {"A001", "Via Torino 3", "MILANO"},
    {"A002", "Via Po 4", "TORINO"},      {"A001", "Via Toledo 5", "NAPOLI"}, {"A002", "Via Roma 6", "COMO"},
};
// For A001 the "ufficio" number comes before the "casa" one. The descriptor test needs this order,
// because its default condition picks "casa" and must move the second record to the front.
const std::vector<Related> phones = {
    {"A003", "011 555", "casa"},
    {"A001", "06 111", "ufficio"},
    {"A001", "06 222", "casa"},
};

// Builds an address or phone table from one layout: deletion mark, owner id, then two text fields.
// The prefix names the first two fields and the tag, so "IND" gives INDDELE, INDIDANA and a tag
// INDIDANA.
LumaqTable relatedTable(const std::string& name, const std::string& prefix, const std::string& a, int aLen,
                        const std::string& b, const std::vector<Related>& rows)
{
    LumaqTable t{name, {}, {}};
    t.def.version = 3;
    t.def.fields = {{prefix + "DELE", 'C', 1}, {prefix + "IDANA", 'C', 10}, {a, 'C', aLen}, {b, 'C', 20}};
    for (const Related& r : rows)
        t.addRow({" ", r.idana, r.a, r.b});
    // The key is one character of deletion mark plus the id padded to 10, hence 11. Owner A001
    // gives a blank, "A001" and six blanks, the same layout that ANADELE+ANAID produces on the
    // person side. The lambda must compute exactly what the expression text says, or lookups would
    // miss the rows.
    t.addTag(prefix + "IDANA", prefix + "DELE+" + prefix + "IDANA", 11,
             [](const auto& v) { return v[0] + lumaqPad(v[1], 10); });
    return t;
}

// Changes only a to z, so the result does not depend on the locale. It mirrors UPPER() when the
// name tag's keys are built.
std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The tabs hold plain pointers to the query objects beside them, and connectors hold a pointer to
// main, so a connector must not outlive the fixture. Tests may change these members before they
// connect, since each test gets a fresh fixture.
class BookConnector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Maps the Windows prefix to the temporary folder, so C:\Lumaq\Studio\Dati leads to
        // lumaq/Studio/Dati under the home root.
        writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        LumaqTable anagraf{"ANAGRAF", {}, {}};
        anagraf.def.version = 3;
        anagraf.def.fields = {{"ANADELE", 'C', 1},   {"ANAID", 'C', 10},  {"ANANOME", 'C', 30},
                              {"ANACITTA", 'C', 20}, {"ANATIPO", 'C', 1}};
        // A deleted person is marked twice, with "*" in ANADELE and with the record's own deleted
        // flag. The "*" also becomes the first character of the person's tag keys, which separates
        // them from live keys that start with a blank.
        for (const Person& p : persons)
            anagraf.addRow({p.deleted ? "*" : " ", p.id, p.nome, p.citta, p.tipo}, p.deleted);
        // 31 is the deletion mark plus the 30 characters of ANANOME. The name is padded before it
        // is upper-cased, so keys have full length whatever the name.
        anagraf.addTag("ANANOME", "ANADELE+UPPER(ANANOME)", 31,
                       [](const auto& v) { return v[0] + upperAscii(lumaqPad(v[2], 30)); });
        anagraf.addTag("ANAID", "ANADELE+ANAID", 11, [](const auto& v) { return v[0] + lumaqPad(v[1], 10); });
        archive.extraTables = {anagraf, relatedTable("INDIRIZ", "IND", "INDVIA", 30, "INDCITTA", addresses),
                               relatedTable("TELEFONI", "TEL", "TELNUM", 15, "TELNOTA", phones)};
        // The tables must be in extraTables before this call, as it puts the archive on disk.
        archive.write();

        mainQuery.Fields = {"ANANOME"};
        mainQuery.NomeTabella = "ANAGRAF";
        main.pExtRubQuery = &mainQuery;
        // This tag decides the order of query results: Bianchi, Neri, Rossi, Verdi, while the
        // records are stored as Rossi, Bianchi, Verdi, Neri.
        main.NomeTag = "ANANOME";
        addressQuery.Fields = {"INDVIA"};
        addressQuery.NomeTabella = "INDIRIZ";
        address.pExtRubQuery = &addressQuery;
        phoneQuery.Fields = {"TELNUM"};
        phoneQuery.NomeTabella = "TELEFONI";
        phone.pExtRubQuery = &phoneQuery;
    }

    [[nodiscard]] AnsiString dataFolder() const { return archive.dataFolder().string(); }

    // A connector on the folder with the given relations (addresses first, then phones).
    std::unique_ptr<TRubTilvaroConn> connect(const std::string& addressJoin, const std::string& phoneJoin)
    {
        auto conn = std::make_unique<TRubTilvaroConn>();
        conn->MainTab = &main;
        // An empty argument leaves the relation out altogether, while "-" adds it with an empty
        // match mode. The two differ later: no relations give no combination, but an optional
        // relation without rows still gives one.
        if (!addressJoin.empty())
            AddTabRel(conn->Relations, "INDIRIZ", "INDIDANA", addressJoin == "-" ? "" : addressJoin, "ANADELE+ANAID");
        if (!phoneJoin.empty())
            AddTabRel(conn->Relations, "TELEFONI", "TELIDANA", phoneJoin == "-" ? "" : phoneJoin, "ANADELE+ANAID");
        conn->Connect(dataFolder());
        return conn;
    }

    // The names of the kept persons in their order.
    std::vector<std::string> names(TRubTilvaroConn& conn)
    {
        std::vector<std::string> out;
        // Record numbers count from 1 within the kept list and are not the table's own record
        // numbers. The loop leaves the connector on the last kept person, so callers that need
        // another one must go there again.
        for (int n = 1; n <= conn.RecordCount(); ++n) {
            conn.GotoRecord(main, n);
            AnsiString text;
            conn.FieldValue(main, "ANANOME", text);
            out.push_back(text);
        }
        return out;
    }

    // Goes to the person `nome` of an unfiltered query.
    void gotoPerson(TRubTilvaroConn& conn, const std::string& nome)
    {
        // Replaces whatever query ran before, so that the person can be found whatever an earlier
        // filter kept.
        conn.RunQuery(main, "", "", {});
        const auto all = names(conn);
        const auto at = std::find(all.begin(), all.end(), nome);
        ASSERT_NE(at, all.end()) << nome;
        // Turns the zero-based position into a record number: Rossi Mario is at index 2 of the
        // unfiltered list and so becomes record 3.
        conn.GotoRecord(main, static_cast<int>(at - all.begin()) + 1);
    }

    // Must stay above archive, whose initialiser calls home.root(); members are constructed in the
    // order they are declared.
    TempHome home;
    LumaqArchive archive{home.root() / "lumaq" / "Studio"};
    TRubTilvaroQuery mainQuery, addressQuery, phoneQuery;
    TRubTilvaroTab main, address, phone;
};

// ---- relations -------------------------------------------------------------------------------------

struct JoinCase {
    const char* name;
    // Passed straight to connect(), so "-" stands for an empty match mode here.
    std::string tipoJoin;
    std::string person;
    std::string error;           // of SyncRelations; "" when it succeeds
    std::size_t rows = 0;        // combinations between FirstSlaveRow and SlaveEof
};

class RelationModes : public BookConnector, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(RelationModes, MatchModeDecidesWhatAMissingRowMeans)
{
    const JoinCase& c = GetParam();
    auto conn = connect(c.tipoJoin, "");
    gotoPerson(*conn, c.person);
    // failureOf gives the error text, or an empty string when nothing was raised, so one
    // comparison covers both the failing and the succeeding cases.
    EXPECT_EQ(failureOf([&] { conn->SyncRelations(main); }), c.error);
    if (!c.error.empty())
        return;
    EXPECT_EQ(conn->FindTable("indiriz")->RecNo, 0);   // related rows are collected, none is current
    std::size_t rows = 0;
    // An optional relation without a match still yields one pass, with that relation on no record.
    // That is why Verdi, who has no address, expects 1 and not 0.
    for (conn->FirstSlaveRow(); !conn->SlaveEof(); conn->NextSlaveRow())
        ++rows;
    EXPECT_EQ(rows, c.rows);
}

// The key quoted in the errors is the full 11 characters: a blank, "A003" and six blanks, or 11
// blanks for Neri. trMatch refuses both, whereas trMatchExceptBlank accepts the blank key and
// gives one empty combination. A mode with another name behaves like the empty one and makes the
// related row optional.
INSTANTIATE_TEST_SUITE_P(
    Lumaq, RelationModes,
    ::testing::Values(
        JoinCase{"match_missing_row", "trMatch", "Verdi Luca",
                 "Record non trovato nella relazione esatta: \"ANADELE+ANAID\" ( A003      ).", 0},
        JoinCase{"match_blank_key_is_missing_too", "trMatch", "Neri Paolo",
                 "Record non trovato nella relazione esatta: \"ANADELE+ANAID\" (           ).", 0},
        JoinCase{"match_found", "trMatch", "Rossi Mario", "", 3},
        JoinCase{"except_blank_any_case_blank_key", "TRMATCHEXCEPTBLANK", "Neri Paolo", "", 1},
        JoinCase{"except_blank_missing_row", "trmatchexceptblank", "Verdi Luca",
                 "Record non trovato nella relazione esatta: \"ANADELE+ANAID\" ( A003      ).", 0},
        JoinCase{"other_value_optional", "trQualsiasi", "Verdi Luca", "", 1},
        JoinCase{"empty_value_optional", "-", "Verdi Luca", "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is the product of the rows per relation, where a relation without rows counts as one.
// Rossi gives 3 x 2 = 6, Bianchi 3 x 1 = 3 with an empty phone, and Neri 1 x 1 = 1 with both parts
// empty.
TEST_F(BookConnector, TwoRelationsGiveEveryCombinationLastRelationFastest)
{
    auto conn = connect("-", "-");
    const auto combinations = [&](const std::string& person) {
        gotoPerson(*conn, person);
        conn->SyncRelations(main);
        std::vector<std::string> rows;
        for (conn->FirstSlaveRow(); !conn->SlaveEof(); conn->NextSlaveRow()) {
            AnsiString via, tel;
            conn->FieldValue(address, "INDVIA", via);
            conn->FieldValue(phone, "TELNUM", tel);
            rows.push_back(via + "|" + tel);
        }
        return rows;
    };
    EXPECT_EQ(combinations("Rossi Mario"),
              (std::vector<std::string>{"Via Appia 1|06 111", "Via Appia 1|06 222", "Via Torino 3|06 111",
                                        "Via Torino 3|06 222", "Via Toledo 5|06 111", "Via Toledo 5|06 222"}));
    EXPECT_EQ(combinations("Bianchi Anna"),
              (std::vector<std::string>{"Corso Como 2|", "Via Po 4|", "Via Roma 6|"}));
    EXPECT_EQ(combinations("Neri Paolo"), (std::vector<std::string>{"|"}));
}

TEST_F(BookConnector, WithoutRelationsThereIsNoRelatedRow)
{
    auto conn = connect("", "");
    gotoPerson(*conn, "Rossi Mario");
    conn->SyncRelations(main);
    // With no relation at all the walk is at its end straight away, unlike a relation that merely
    // found nothing.
    conn->FirstSlaveRow();
    EXPECT_TRUE(conn->SlaveEof());
}

TEST_F(BookConnector, RelationTablesAndJoinsAreOpenedOnce)
{
    auto conn = connect("-", "-");
    conn->RunQuery(main, "TRIM(INDCITTA) = 'MILANO'", "", {});
    // Taken after the first query, because that is when the tables are opened. The second query
    // must find the same pointer and add nothing to the three open tables: ANAGRAF, INDIRIZ and
    // TELEFONI.
    TKTTable* const addresses = conn->Relations[0].Table;
    const std::size_t open = conn->Database()->Tables.size();
    conn->RunQuery(main, "", "ROSSI", {"ANANOME"});
    EXPECT_EQ(conn->Relations[0].Table, addresses);
    EXPECT_EQ(conn->Database()->Tables.size(), open);
    EXPECT_EQ(open, 3u);
}

// ---- the query -------------------------------------------------------------------------------------

struct QueryCase {
    const char* name;
    bool relations;
    std::string filter, search;
    // An entry is a field name or, when it is in parentheses, an expression.
    std::vector<std::string> fields;
    std::vector<std::string> kept;
};

class BookQuery : public BookConnector, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(BookQuery, KeepsMatchingPersonsInTagOrder)
{
    const QueryCase& c = GetParam();
    // Both relations are optional here, so persons without addresses or phones stay in the running
    // instead of raising an error.
    auto conn = c.relations ? connect("-", "-") : connect("", "");
    TStringList fields(c.fields.begin(), c.fields.end());
    conn->RunQuery(main, c.filter, c.search, fields);
    // Compares order as well as content. A person with several matching combinations must also
    // appear only once: Rossi has six in the unfiltered case.
    EXPECT_EQ(names(*conn), c.kept);
}

// Search texts are upper case while the data is mixed, and they may match inside a value: "LUCA"
// finds "Verdi Luca". One matching related row is enough, so "MILANO" keeps Rossi through his
// second address. A search without usable fields keeps everybody instead of nobody. Filter and
// search must both hold: the city MILANO leaves Bianchi and Rossi, then "ANNA" leaves Bianchi.
INSTANTIATE_TEST_SUITE_P(
    Lumaq, BookQuery,
    ::testing::Values(
        QueryCase{"everything_by_name", true, "", "", {}, {"Bianchi Anna", "Neri Paolo", "Rossi Mario", "Verdi Luca"}},
        QueryCase{"search_text_without_fields_is_no_search", true, "", "ROSSI", {}, {"Bianchi Anna", "Neri Paolo", "Rossi Mario", "Verdi Luca"}},
        QueryCase{"search_main_table", true, "", "ROSSI", {"ANANOME"}, {"Rossi Mario"}},
        QueryCase{"search_later_fields_too", true, "", "GENOVA", {"ANANOME", "ANACITTA"}, {"Neri Paolo"}},
        QueryCase{"search_relation_any_row", true, "", "MILANO", {"INDCITTA"}, {"Bianchi Anna", "Rossi Mario"}},
        QueryCase{"search_expression_main", true, "", "LUCA/TORINO", {"(TRIM(ANANOME)+'/'+ANACITTA)"}, {"Verdi Luca"}},
        QueryCase{"search_expression_relation", true, "", "CASA", {"(UPPER(TELNOTA))"}, {"Rossi Mario", "Verdi Luca"}},
        QueryCase{"search_field_nowhere_is_no_search", true, "", "ROSSI", {"CODFISC"}, {"Bianchi Anna", "Neri Paolo", "Rossi Mario", "Verdi Luca"}},
        QueryCase{"filter_relation_field", true, "TRIM(INDCITTA) = 'NAPOLI'", "", {}, {"Rossi Mario"}},
        QueryCase{"filter_relation_field_and_search", true, "TRIM(INDCITTA) = 'MILANO'", "ANNA", {"ANANOME"}, {"Bianchi Anna"}},
        QueryCase{"filter_second_relation", true, "TRIM(TELNUM) = '011 555'", "", {}, {"Verdi Luca"}},
        QueryCase{"filter_names_the_relation_table", true, "TRIM(INDIRIZ->INDCITTA) = 'NAPOLI'", "", {}, {"Rossi Mario"}},
        QueryCase{"filter_names_tables_in_any_case", true, "TRIM(telefoni->TELNUM) = '011 555' .AND. Anagraf->ANATIPO = 'S'",
                  "", {}, {"Verdi Luca"}},
        QueryCase{"filter_main_field_person_without_related_rows", true, "ANATIPO = 'S'", "", {}, {"Neri Paolo", "Verdi Luca"}},
        QueryCase{"filter_without_relations", false, "ANATIPO = 'S'", "", {}, {"Neri Paolo", "Verdi Luca"}},
        QueryCase{"filter_and_search_without_relations", false, "ANATIPO = 'S'", "LUCA", {"ANANOME"}, {"Verdi Luca"}},
        QueryCase{"nothing_kept", true, "", "XYZ", {"ANANOME"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A filter naming a table the book does not have says which.
TEST_F(BookConnector, AFilterNamingAnUnknownTableIsRefused)
{
    auto conn = connect("-", "-");
    // INDCITTA does exist in INDIRIZ, so the error can come only from the table name in front of
    // the arrow.
    EXPECT_EQ(failureOf([&] { conn->RunQuery(main, "TRIM(ALTRA->INDCITTA) = 'NAPOLI'", "", {}); }),
              "Tabella \"ALTRA\" non trovata.");
}

// Valid numbers run from 1 to RecordCount(). An empty result therefore refuses even 1, and a
// result of one person refuses both 0 and 2.
TEST_F(BookConnector, GotoRecordOutsideTheKeptRecordsIsRefused)
{
    auto conn = connect("-", "-");
    conn->RunQuery(main, "", "XYZ", {"ANANOME"});
    ASSERT_EQ(conn->RecordCount(), 0);
    EXPECT_EQ(failureOf([&] { conn->GotoRecord(main, 1); }), "Record fuori intervallo.");
    conn->RunQuery(main, "", "ROSSI", {"ANANOME"});
    EXPECT_EQ(failureOf([&] { conn->GotoRecord(main, 0); }), "Record fuori intervallo.");
    EXPECT_EQ(failureOf([&] { conn->GotoRecord(main, 2); }), "Record fuori intervallo.");
    EXPECT_EQ(failureOf([&] { conn->GotoRecord(main, 1); }), "");
}

// ---- field values and conditions -------------------------------------------------------------------

TEST_F(BookConnector, JoinedFieldTableReadsItsFirstFieldThroughTheJoinTag)
{
    auto conn = connect("", "");
    TRubTilvaroQuery joined;
    joined.Fields = {"TELNUM"};
    joined.NomeTabella = "TELEFONI";
    joined.NomeTabellaMaster = "ANAGRAF";
    // Yields the bare id, while the TELIDANA keys start with the deletion mark. The expected
    // numbers show that the lookup must still reach the rows of A001 and A003.
    joined.CondJoin = "(ANAID)";
    TRubTilvaroTab tab;
    tab.pExtRubQuery = &joined;
    tab.TagJoin = "TELIDANA";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Bianchi Anna", ""}, {"Neri Paolo", ""}, {"Rossi Mario", "06 111"}, {"Verdi Luca", "011 555"}};
    // Rossi has two phones and expects the first in record order. Verdi has to stay last in the
    // list, since the condition checked after the loop needs a current person with ANATIPO 'S'.
    for (const auto& [person, number] : expected) {
        gotoPerson(*conn, person);
        // The starting value shows that a person without a phone gets the text cleared, not left
        // as it was. The field name passed next exists in no table, because a joined tab reads the
        // first entry of its own Fields.
        AnsiString text = "x";
        conn->FieldValue(tab, "QUALSIASI", text);
        EXPECT_EQ(text, number) << person;
    }
    // A condition of a joined table speaks about its master's row.
    EXPECT_TRUE(conn->EvalCond(tab, "ANATIPO = 'S'"));
}

TEST_F(BookConnector, FieldValueReadsFieldsAndExpressionsOfTheCurrentRow)
{
    auto conn = connect("-", "-");
    gotoPerson(*conn, "Verdi Luca");
    AnsiString text;
    // ANACITTA is 20 characters wide, yet the expected text ends at "TORINO": trailing blanks do
    // not reach the caller.
    conn->FieldValue(main, "(TRIM(ANANOME)+' - '+ANACITTA)", text);
    EXPECT_EQ(text, "Verdi Luca - TORINO");
    conn->SyncRelations(main);
    // SyncRelations only collects the rows; this step puts each relation on its first one, and
    // only then can related fields be read.
    conn->FirstSlaveRow();
    conn->FieldValue(address, "INDVIA", text);
    EXPECT_EQ(text, "");   // no address: the relation is on no record
    conn->FieldValue(phone, "TELNOTA", text);
    EXPECT_EQ(text, "casa");
}

struct CondCase {
    const char* name;
    std::string person, cond;
    bool holds;
};

class BookCondition : public BookConnector, public ::testing::WithParamInterface<CondCase> {};

TEST_P(BookCondition, HoldsOnTheCurrentRow)
{
    const CondCase& c = GetParam();
    auto conn = connect("", "");
    gotoPerson(*conn, c.person);
    EXPECT_EQ(conn->EvalCond(main, c.cond), c.holds);
}

// An empty condition does not hold, in contrast to an empty filter, which keeps every person.
INSTANTIATE_TEST_SUITE_P(Lumaq, BookCondition,
                         ::testing::Values(CondCase{"true", "Verdi Luca", "ANATIPO = 'S'", true},
                                           CondCase{"false", "Rossi Mario", "ANATIPO = 'S'", false},
                                           CondCase{"empty", "Verdi Luca", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- bad input -------------------------------------------------------------------------------------

TEST_F(BookConnector, ConnectReachesWindowsFoldersThroughThePathMap)
{
    TRubTilvaroConn conn;
    conn.MainTab = &main;
    conn.Connect("C:\\Lumaq\\Studio\\Dati");
    conn.RunQuery(main, "", "ROSSI", {"ANANOME"});
    // One hit for "ROSSI" proves that the mapped folder was really opened and read, not just
    // accepted.
    EXPECT_EQ(conn.RecordCount(), 1);
}

TEST_F(BookConnector, ConnectRefusesAFolderWithoutTheSystemTable)
{
    // The folder is created so that the refusal is about its content and not about a missing path.
    const fs::path empty = home.root() / "vuota";
    fs::create_directories(empty);
    TRubTilvaroConn conn;
    EXPECT_EQ(failureOf([&] { conn.Connect(empty.string()); }),
              "Cartella archivi \"" + empty.string() + "\\\" di Lumaq non valida.");
    // This is the parent of the data folder, so it exists but lacks the table. The message quotes
    // the path as the caller wrote it, with a backslash added, and not the mapped one.
    EXPECT_EQ(failureOf([&] { conn.Connect("C:\\Lumaq\\Studio"); }),
              "Cartella archivi \"C:\\Lumaq\\Studio\\\" di Lumaq non valida.");
}

struct BadCase {
    const char* name;
    // Spoils one part of an otherwise valid setup before connecting. It may be empty when the
    // filter alone causes the error.
    std::function<void(TRubTilvaroQuery& mainQuery, TRubTilvaroTab& main, TArRubTilvaroTabRel& relations)> setUp;
    std::string filter;
    std::string error;     // %DATA% is the data folder
};

class BookBadInput : public BookConnector, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BookBadInput, RaisesTheTextTheBookShows)
{
    const BadCase& c = GetParam();
    TRubTilvaroConn conn;
    conn.MainTab = &main;
    AddTabRel(conn.Relations, "INDIRIZ", "INDIDANA", "", "ANADELE+ANAID");
    if (c.setUp)
        c.setUp(mainQuery, main, conn.Relations);
    // Stands outside failureOf because connecting has to succeed even with a spoiled description;
    // the errors belong to RunQuery, which opens the tables and compiles the expressions.
    conn.Connect(dataFolder());
    std::string error = c.error;
    // The temporary folder is known only once the fixture exists, after the parameter list was
    // written, so the path is filled in here. Texts without the marker stay as they are.
    if (const auto at = error.find("%DATA%"); at != std::string::npos)
        error.replace(at, 6, dataFolder());
    EXPECT_EQ(failureOf([&] { conn.RunQuery(main, c.filter, "", {}); }), error);
    // A failed query must leave no kept records behind.
    EXPECT_EQ(conn.RecordCount(), 0);
}

// File errors quote the data folder, a backslash, the table name as given and ".DBF", also when
// the name contains "..". INDVIA fails in the join expression because that expression is compiled
// against the main table, and INDVIA belongs to INDIRIZ.
INSTANTIATE_TEST_SUITE_P(
    Lumaq, BookBadInput,
    ::testing::Values(
        BadCase{"main_table_climbs_out", [](auto& q, auto&, auto&) { q.NomeTabella = "../Altro/ANAGRAF"; }, "",
                "Errore di apertura del file \"%DATA%\\../Altro/ANAGRAF.DBF\"."},
        BadCase{"relation_table_climbs_out", [](auto&, auto&, auto& r) { r[0].NomeTabella = "..\\INDIRIZ"; }, "",
                "Errore di apertura del file \"%DATA%\\..\\INDIRIZ.DBF\"."},
        BadCase{"missing_table", [](auto& q, auto&, auto&) { q.NomeTabella = "PERSONE"; }, "",
                "Errore di apertura del file \"%DATA%\\PERSONE.DBF\"."},
        BadCase{"no_description", [](auto&, auto& t, auto&) { t.pExtRubQuery = nullptr; }, "",
                "OpenTab: pExtRubQuery non assegnato"},
        BadCase{"unknown_tag", [](auto&, auto& t, auto&) { t.NomeTag = "ANACF"; }, "", "Tag \"ANACF\" non presente."},
        BadCase{"unknown_join_tag", [](auto&, auto&, auto& r) { r[0].TagJoin = "INDCAP"; }, "",
                "Tag \"INDCAP\" non presente."},
        BadCase{"join_does_not_compile", [](auto&, auto&, auto& r) { r[0].CondJoin = "ANADELE+INDVIA"; }, "",
                "Campo \"INDVIA\" non trovato."},
        BadCase{"filter_unknown_field", nullptr, "CODFISC = 'X'", "Campo \"CODFISC\" non trovato."}),
    [](const auto& info) { return std::string(info.param.name); });

// The same folder as an address book described by a descriptor, searched and read as the windows do.
class LumaqDescriptorBook : public BookConnector {
protected:
    void SetUp() override
    {
        // The base part must run first, as it writes the path map and the archive that the
        // descriptor points to.
        BookConnector::SetUp();
        RegisterLumaqExtRub();
        // The town is mapped to ANACITTA of the person, not to INDCITTA of the addresses. The two
        // relations name no match mode, so persons without related rows remain readable.
        writeFile(GetAppDataFolder() / "lumaq.rub",
                  "[ParametriGenerali]\r\nNomeRubrica=Persone\r\nProviderADO=Brennix Software Tilvaro\r\nDBPath=" +
                      dataFolder() +
                      "\r\n[CampoNome]\r\nNomeCampo=ANANOME\r\nNomeTabella=ANAGRAF\r\nNomeTag=ANANOME\r\n"
                      "CampoIDMaster=ANAID\r\n"
                      "[CampoTel1]\r\nNomeTabella=TELEFONI\r\nNomeCampo=TELNUM\r\nCondPredef=TRIM(TELNOTA) = 'casa'\r\n"
                      "NomeCampoNote=TELNOTA\r\n"
                      "[CampoIndirizzo1]\r\nNomeTabella=INDIRIZ\r\nNomeCampo=INDVIA\r\n"
                      "[CampoLocalita1]\r\nNomeTabella=ANAGRAF\r\nNomeCampo=ANACITTA\r\n"
                      "[Relazione1]\r\nNomeTabella=INDIRIZ\r\nTagJoin=INDIDANA\r\nCondJoin=ANADELE+ANAID\r\n"
                      "[Relazione2]\r\nNomeTabella=TELEFONI\r\nTagJoin=TELIDANA\r\nCondJoin=ANADELE+ANAID\r\n");
        books.emplace_back().FileName = GetAppDataFolder() / "lumaq.rub";
        ASSERT_TRUE(OpenExtRub(0, books, nullptr)) << ::testing::PrintToString(boxes.textsUtf8());
    }
    // The factory is set through a free function and would outlast this fixture, so it is reset
    // for the tests that follow.
    void TearDown() override { SetExtRubXBaseFactory(nullptr); }

    std::vector<std::string> found(int kind, const AnsiString& text)
    {
        // Returns the number of rows found, and rows count from 1. After the loop the book stands
        // on the last row, so a search with a single hit leaves that person current for the calls
        // that follow.
        const int count = ExtRubSearchDescrittore(books, 0, kind, text, "", "", nullptr);
        std::vector<std::string> out;
        for (int row = 1; row <= count; ++row) {
            ExtRubGotoRow(books, 0, row);
            out.push_back(ExtRubNome(books, 0));
        }
        return out;
    }

    MessageBoxRecorder boxes;
    TArExtRub books;
};

TEST_F(LumaqDescriptorBook, SearchesByNameAndByARelatedField)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(found(TipoRicerca::Nome, "bianchi"), V{"Bianchi Anna"});
    EXPECT_EQ(found(TipoRicerca::Nome, ""), (V{"Bianchi Anna", "Neri Paolo", "Rossi Mario", "Verdi Luca"}));
    // The street lives only in the related addresses.
    EXPECT_EQ(found(TipoRicerca::Indirizzo, "toledo"), V{"Rossi Mario"});
    // Bianchi has an address in TORINO and Rossi one in Via Torino, yet only Verdi is found,
    // because this kind looks at the person's own town.
    EXPECT_EQ(found(TipoRicerca::Localita, "tor"), V{"Verdi Luca"});
    // A kind the book does not map finds nothing.
    EXPECT_EQ(found(TipoRicerca::EMail, "a"), V{});
    EXPECT_EQ(boxes.count(), 0u) << ::testing::PrintToString(boxes.textsUtf8());
}

TEST_F(LumaqDescriptorBook, RowsWalkTheRelationsWithTheConditionalDefaultFirst)
{
    ASSERT_EQ(found(TipoRicerca::Nome, "rossi").size(), 1u);
    EXPECT_EQ(ExtRubIDMaster(books, 0), "A001");
    // Rossi has six combinations of address and phone, but each list holds a value once: two
    // phones and three streets.
    const TExtRubRecapiti lists = ReadExtRubRecapiti(books, 0, false);
    // Must be fatal, since the next lines index the first two entries.
    ASSERT_EQ(lists[ListaExtRub::Telefoni].size(), 2u);
    EXPECT_EQ(lists[ListaExtRub::Telefoni][0].Recapito, "06 222");
    EXPECT_EQ(lists[ListaExtRub::Telefoni][0].Note, "casa");
    EXPECT_TRUE(lists[ListaExtRub::Telefoni][0].Predefinito);
    EXPECT_EQ(lists[ListaExtRub::Telefoni][1].Recapito, "06 111");
    EXPECT_EQ(lists[ListaExtRub::Via].size(), 3u);
    const TContattoCells cells = ExtRubRowCells(books, 0, 1);
    // The default number leads here too, although it is the later record; the others follow after
    // " - ".
    EXPECT_EQ(cells[ContattiCol::Telefoni], "06 222 - 06 111");
    EXPECT_EQ(cells[ContattiCol::Indirizzo], "Via Appia 1 - ROMA");
    // A person without related rows gives empty lists.
    ASSERT_EQ(found(TipoRicerca::Nome, "neri").size(), 1u);
    EXPECT_EQ(ExtRubRowCells(books, 0, 1)[ContattiCol::Telefoni], "");
}

} // namespace
