/*
 * Runs QueryDBF over a seven-row table with a six-tag index, both written anew for every test that
 * needs them, and checks which record numbers come back, in which order and at what cost. The rows
 * are the one source for the table and for the index keys, so an expected number is simply a row's
 * position, counted from 1. The counter ktquery::recordsRead tells how a query was answered: it
 * stands still when the keys suffice and otherwise rises by one for each record tested. Later
 * tests cover the error messages, the shared condition list behind RunQueryDBF, and SeekTag.
 */
#include "BXLib.h"
#include "BXQuery.h"
#include "CdxKit.h"
#include "KTCdx.h"
#include "KTTable.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace xbtest;

namespace {

// The registry of a case-file product in miniature: CANC is the deletion mark (blank for live
// records), the first part of every tag.
struct Row {
    std::string canc, cognome, nome, citta, note, data, num, imp;
};
// Row 4 would satisfy several of the conditions below, so it would turn up in the results if the
// scans did not keep to keys with a blank CANC.
const std::vector<Row> rows = {
    {" ", "ROSSI", "MARIO", "ROMA", "cliente", "20240110", "42", "10.50"},        // 1
    {" ", "BIANCHI", "ANNA", "MILANO", "", "", "7", "0.00"},                       // 2
    {" ", "ROSSI", "LUCA", "TORINO", "fornitore", "20230505", "-5", "3.25"},       // 3
    {"*", "ROSSI", "MARIO", "ROMA", "cancellato", "20240110", "1", "1.00"},        // 4: deleted
    {" ", "VERDI", "MARIO", "ROMA", "cliente vip", "20240229", "100", "99.99"},    // 5
    {" ", "ROSSI", "MARIO", "MILANO", "", "", "12", "1.00"},                       // 6
    {" ", "BIANCHI", "LUCA", "ROMA", "", "20220101", "0", "0.00"},                 // 7
};

std::string pad(const std::string& s, std::size_t width)
{
    std::string out = s;
    // resize also cuts, so a text never overruns its part of the key; rjust below leaves a longer
    // text whole.
    out.resize(width, ' ');
    return out;
}

std::string rjust(const std::string& s, std::size_t width)
{
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The keys are handed over in row order, which isn't key order, so writeCdx has to sort them. The
// key function must build the same bytes that the expression stands for, keyLength of them, or the
// index would contradict the table.
CdxTagDef tag(const std::string& name, const std::string& expression, int keyLength,
               const std::function<std::string(const Row&)>& key)
{
    CdxTagDef t;
    t.name = name;
    t.expression = expression;
    t.keyLength = keyLength;
    t.leafKeys = 3; // several leaves, so that scans cross sibling links
    for (std::size_t i = 0; i < rows.size(); ++i)
        t.keys.push_back({key(rows[i]), static_cast<std::uint32_t>(i + 1)});
    return t;
}

class Query : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableDef def;
        def.version = 3;
        def.fields = {{"CANC", 'C', 1},  {"COGNOME", 'C', 10}, {"NOME", 'C', 8}, {"CITTA", 'C', 6},
                       {"NOTE", 'C', 12}, {"DATA", 'D', 8},     {"NUM", 'N', 6},  {"IMP", 'N', 8, 2}};
        for (const Row& r : rows)
            def.records.push_back({r.canc, r.cognome, r.nome, r.citta, r.note, r.data, r.num, r.imp});
        writeTable(dir.file("ANAG"), def);

        // Each key length is the sum of its part widths: NOMI has 1 + 10 + 8 + 6 = 25. BAD,
        // without the CANC part, and DUP, with COGNOME twice, are there for the failure tests.
        CdxDef index;
        index.tags = {
            tag("NOMI", "CANC+COGNOME+NOME+CITTA", 25,
                [](const Row& r) { return r.canc + pad(r.cognome, 10) + pad(r.nome, 8) + pad(r.citta, 6); }),
            tag("COGN", "CANC+COGNOME", 11, [](const Row& r) { return r.canc + pad(r.cognome, 10); }),
            tag("DATA", "CANC+DTOS(DATA)", 9, [](const Row& r) { return r.canc + pad(r.data, 8); }),
            tag("NUM", "CANC+STR(NUM,6)", 7, [](const Row& r) { return r.canc + rjust(r.num, 6); }),
            tag("BAD", "COGNOME", 10, [](const Row& r) { return pad(r.cognome, 10); }),
            tag("DUP", "CANC+COGNOME+NOME+COGNOME", 29,
                [](const Row& r) { return r.canc + pad(r.cognome, 10) + pad(r.nome, 8) + pad(r.cognome, 10); }),
        };
        writeCdx(dir.file("ANAG"), index);
        table = KTOpen(&db, dir.file("ANAG"), true);
        ASSERT_NE(table, nullptr);
    }

    TempDir dir;
    TKTDatabase db;
    TKTTable* table = nullptr;
};

// By default a text condition that stands alone: the blank mark puts it in no group. The second
// value is given only with opBetween, as the upper end.
TSelectCondEle cond(const char* field, std::uint8_t op, TSelectValue v1, std::uint8_t kind = teText,
                    bool andSameField = false, char mark = ' ', TSelectValue v2 = {})
{
    TSelectCondEle c;
    c.FieldName = field;
    c.Operator = op;
    c.Value1 = std::move(v1);
    c.Value2 = std::move(v2);
    c.Kind = kind;
    c.AndSameField = andSameField;
    c.GroupMark = mark;
    return c;
}

TSelectValue text(const char* s)
{
    return AnsiString(s);
}

struct QueryCase {
    QueryCase(const char* name_, const char* tag_, TSelectCond conds_, std::vector<std::int32_t> expected_,
              std::uint64_t reads_ = 0, std::string filter_ = {}, int maxCount_ = 0)
        : name(name_), tag(tag_), conds(std::move(conds_)), expected(std::move(expected_)), reads(reads_),
          filter(std::move(filter_)), maxCount(maxCount_)
    {
    }
    const char* name;
    const char* tag;
    TSelectCond conds;
    std::vector<std::int32_t> expected;   // in scan order
    // Stays 0 in rows that give no count, which thereby claim that the index alone answers.
    std::uint64_t reads = 0;              // records read to answer
    std::string filter;
    // 0 means no limit.
    int maxCount = 0;
};

class QueryCases : public Query, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryCases, ReturnsTheRecordsInKeyOrder)
{
    const QueryCase& c = GetParam();
    // The counter runs on from query to query, so only the difference counts. The 99 below shows
    // that QueryDBF replaces what the list held.
    const std::uint64_t before = ktquery::recordsRead();
    std::vector<std::int32_t> recnos{99};
    const int count = QueryDBF(table, c.tag, c.conds, recnos, c.filter, c.maxCount);
    EXPECT_EQ(recnos, c.expected);
    EXPECT_EQ(count, static_cast<int>(recnos.size()));
    EXPECT_EQ(ktquery::recordsRead() - before, c.reads);
}

// Conditions on one field are alternatives unless AndSameField makes one required; different
// fields must all hold unless a shared GroupMark joins them. So ROSSI or VERDI, with a required >
// ROSSI, leaves record 5. A condition outside the tag costs one read per live record in the range:
// COGNOME = ROSSI with a test on NOTE reads 1, 3 and 6. opNotContains gives no range, so as an
// alternative it forces all six live records to be read. A limit ends the scan early: in COGN,
// record 1 is the first ROSSI and has a note, hence one read.
INSTANTIATE_TEST_SUITE_P(Plans, QueryCases, ::testing::Values(
    // Key ranges.
    QueryCase{"two_or_equalities_two_ranges_in_order", "NOMI",
              {cond("COGNOME", opEqual, text("verdi")), cond("cognome", 2, text("BIANCHI"))}, {2, 7, 5}},
    QueryCase{"two_parts_equal_third_at_least", "NOMI",
              {cond("COGNOME", opEqual, text("ROSSI")), cond("NOME", opEqual, text("MARIO")),
               cond("CITTA", opGreaterEqual, text("RO"))}, {1}},
    QueryCase{"begins_with_is_a_prefix", "NOMI", {cond("COGNOME", opBeginsWith, text("ros"))}, {3, 6, 1}},
    QueryCase{"between_both_included", "NOMI",
              {cond("COGNOME", opBetween, text("BIANCHI"), teText, false, ' ', text("ROSSI"))}, {2, 7, 3, 6, 1}},
    QueryCase{"overlapping_alternatives_cover_all", "NOMI",
              {cond("COGNOME", opLessEqual, text("ROSSI")), cond("COGNOME", opGreaterEqual, text("BIANCHI"))},
              {2, 7, 3, 6, 1, 5}},
    QueryCase{"required_narrows_alternatives", "NOMI",
              {cond("COGNOME", opEqual, text("ROSSI")), cond("COGNOME", opEqual, text("VERDI")),
               cond("COGNOME", opGreater, text("ROSSI"), teText, true)}, {5}},
    QueryCase{"value_longer_than_part_is_cut", "COGN", {cond("COGNOME", opEqual, text("ROSSIXXXXXXXXX"))}, {}},
    QueryCase{"date_empty_equality", "DATA", {cond("DATA", opEqual, text(""), teData)}, {2, 6}},
    QueryCase{"date_as_datetime", "DATA", {cond("DATA", opLess, 45292.0, teData)}, {2, 6, 7, 3}},  // blank dates sort first
    QueryCase{"integer_at_least", "NUM", {cond("NUM", opGreaterEqual, std::int64_t{12}, teInteger)}, {6, 1, 5}},
    // Right-justified texts compare bytewise: -5 sorts above 7.
    QueryCase{"negative_misordered_as_kept", "NUM", {cond("NUM", opGreater, std::int64_t{0}, teInteger)},
              {2, 3, 6, 1, 5}},
    // Record tests.
    QueryCase{"non_key_field_tested_per_record", "NOMI",
              {cond("COGNOME", opEqual, text("ROSSI")), cond("NOTE", opContains, text("cliente"))}, {1}, 3},
    QueryCase{"residual_alternatives", "COGN",
              {cond("COGNOME", opEqual, text("ROSSI")), cond("CITTA", opEqual, text("ROMA")),
               cond("CITTA", opEqual, text("MILANO"))}, {1, 6}, 3},
    QueryCase{"group_mark_across_fields", "COGN",
              {cond("CITTA", opEqual, text("TORINO"), teText, false, 'A'),
               cond("NOME", opEqual, text("ANNA"), teText, false, 'A')}, {2, 3}, 6},
    QueryCase{"alternative_without_range_spoils_the_set", "NOMI",
              {cond("COGNOME", opEqual, text("VERDI")), cond("COGNOME", opNotContains, text("SS"))}, {2, 7, 5}, 6},
    QueryCase{"number_rounded_half_away", "COGN", {cond("IMP", opGreaterEqual, 3.245, teNumber)}, {1, 3, 5}, 6},
    QueryCase{"not_empty", "COGN", {cond("NOTE", opNotEmpty, text("ignored"))}, {1, 3, 5}, 6},
    QueryCase{"filter_expression", "COGN", {cond("COGNOME", opEqual, text("ROSSI"))}, {1}, 3,
              "TRIM(CITTA) = 'ROMA'"},
    // Limits.
    QueryCase{"max_count_without_record_tests", "NOMI", {cond("COGNOME", opEqual, text("ROSSI"))}, {3, 6}, 0, "", 2},
    QueryCase{"max_count_across_ranges", "NOMI",
              {cond("COGNOME", opEqual, text("BIANCHI")), cond("COGNOME", opEqual, text("VERDI"))}, {2, 7, 5}, 0, "",
              3},
    QueryCase{"max_count_with_record_tests", "COGN",
              {cond("COGNOME", opEqual, text("ROSSI")), cond("NOTE", opNotEmpty, text(""))}, {1}, 1, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Query, ContradictoryRequiredConditionsScanNothing)
{
    // Parks the handle on record 2, so that the last check can tell whether a scan moved it.
    KTGo(table, 2);
    const std::uint64_t before = ktquery::recordsRead();
    std::vector<std::int32_t> recnos{1};
    // No surname is both VERDI and BIANCHI. Without the true flags the two conditions would be
    // alternatives and find 2, 7 and 5.
    const TSelectCond conds{cond("COGNOME", opEqual, text("VERDI"), teText, true),
                            cond("COGNOME", opEqual, text("BIANCHI"), teText, true)};
    EXPECT_EQ(QueryDBF(table, "NOMI", conds, recnos), 0);
    EXPECT_TRUE(recnos.empty());
    EXPECT_EQ(ktquery::recordsRead(), before);
    EXPECT_EQ(table->RecNo, 2); // no scan blanked the handle
}

TEST_F(Query, ContainsOnAKeyPartReadsNoRecord)
{
    KTGo(table, 2);
    const std::uint64_t before = ktquery::recordsRead();
    std::vector<std::int32_t> recnos;
    // The text is looked for in the key's own bytes, whatever its case, so the three live ROSSI
    // are found without a record read. Unlike the contradictory query above, this one does scan,
    // which leaves the handle on no record.
    EXPECT_EQ(QueryDBF(table, "COGN", {cond("COGNOME", opContains, text("ss"))}, recnos), 3);
    EXPECT_EQ(recnos, (std::vector<std::int32_t>{1, 3, 6}));
    EXPECT_EQ(ktquery::recordsRead(), before);
    EXPECT_EQ(table->RecNo, 0);
}

// NOTE is outside the tag, so all six live records are tested. Record 5 holds "cliente vip", which
// isn't equal and isn't returned, yet the handle stays there.
TEST_F(Query, RecordTestsLeaveTheHandleOnTheLastRecordTested)
{
    std::vector<std::int32_t> recnos;
    (void)QueryDBF(table, "COGN", {cond("NOTE", opEqual, text("CLIENTE"))}, recnos);
    EXPECT_EQ(recnos, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(table->RecNo, 5); // VERDI is last in key order
}

struct FailCase {
    FailCase(const char* name_, const char* tag_, TSelectCond conds_, std::string message_, std::string filter_ = {})
        : name(name_), tag(tag_), conds(std::move(conds_)), message(std::move(message_)), filter(std::move(filter_))
    {
    }
    const char* name;
    const char* tag;
    TSelectCond conds;
    std::string message;
    std::string filter;
};
class QueryFailures : public Query, public ::testing::WithParamInterface<FailCase> {};

TEST_P(QueryFailures, SayWhatIsWrong)
{
    const FailCase& c = GetParam();
    std::vector<std::int32_t> recnos;
    EXPECT_EQ(failureOf([&] { (void)QueryDBF(table, c.tag, c.conds, recnos, c.filter); }), c.message);
}

// Kinds limit operators: a memo can't be compared for equality, and teEqualOnly refuses a prefix.
// Field types limit kinds: DATA wants teData, NUM a numeric one. The message names the field in
// upper case even if the condition did not. The three tag failures occur without any condition: a
// tag must exist, begin with the CANC part and hold each field once. The filter's syntax error
// comes through unchanged, its leading blank included.
INSTANTIATE_TEST_SUITE_P(Errors, QueryFailures, ::testing::Values(
    FailCase{"operator_not_allowed_for_memo", "COGN", {cond("NOTE", opEqual, text("x"), teMemo)},
             "Tipo di confronto non permesso!"},
    FailCase{"equal_only_kind", "COGN", {cond("COGNOME", opBeginsWith, text("x"), teEqualOnly)},
             "Tipo di confronto non permesso!"},
    FailCase{"unknown_operator", "COGN", {cond("COGNOME", 17, text("x"))}, "Tipo di confronto non permesso!"},
    FailCase{"unknown_field", "COGN", {cond("pippo", opEqual, text("x"))},
             "Il campo PIPPO non appartiene a nessuna tabella in questione!"},
    FailCase{"date_needs_tedata", "COGN", {cond("DATA", opEqual, text("20240101"))},
             "Condizione errata sul campo DATA : usare teData!"},
    FailCase{"number_needs_numeric_kind", "COGN", {cond("NUM", opEqual, text("1"))},
             "Condizione errata sul campo NUM : usare un tipo numerico!"},
    FailCase{"numeric_value_not_a_number", "COGN", {cond("NUM", opEqual, text("uno"), teInteger)},
             "Valore non numerico nella condizione sul campo NUM."},
    FailCase{"missing_tag", "NESSUNO", {}, "Tag \"NESSUNO\" non presente."},
    FailCase{"tag_without_mark_part", "BAD", {}, "Errore nell'espressione tag: \"COGNOME\""},
    FailCase{"tag_with_a_field_twice", "DUP", {}, "Espressione tag con doppione sul campo COGNOME."},
    FailCase{"filter_syntax_passes_through", "COGN", {}, " \"CONST_STRING\" expected", "COGNOME = "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Query, RunQueryDBFUsesAndEmptiesTheList)
{
    // Conditions gather in one shared list until a query runs. Field name and value are in lower
    // case here and still match.
    AddSelectCond("cognome", opEqual, text("rossi"));
    AddSelectCond("NOME", opEqual, text("MARIO"));
    std::vector<std::int32_t> recnos;
    EXPECT_EQ(RunQueryDBF(table, "NOMI", recnos), 2);
    EXPECT_EQ(recnos, (std::vector<std::int32_t>{6, 1}));
    EXPECT_TRUE(SelectConds().empty());

    // This variant sets the kind itself; a date field refuses a condition of kind teText.
    AddSelectCondData("DATA", opEqual, text("20240229"));
    EXPECT_EQ(SelectConds().back().Kind, teData);
    EXPECT_EQ(RunQueryDBF(table, "DATA", recnos), 1);
    EXPECT_EQ(recnos, (std::vector<std::int32_t>{5}));

    AddSelectCond("PIPPO", opEqual, text("x"));
    EXPECT_FALSE(failureOf([&] { (void)RunQueryDBF(table, "NOMI", recnos); }).empty());
    EXPECT_TRUE(SelectConds().empty()); // a failed query leaves nothing for the next one
}

TEST(SelectCondList, ClearResetsOneElement)
{
    TSelectCond list{cond("COGNOME", opBetween, text("A"), teData, true, 'X', text("B")),
                     cond("NOME", opEqual, text("N"))};
    // Element 0 goes back to its defaults but stays in the list, so NOME keeps its position.
    ClearSelectCondEle(list, 0);
    EXPECT_EQ(list[0].Kind, teText);
    EXPECT_TRUE(list[0].FieldName.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list[0].Value1));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list[0].Value2));
    EXPECT_EQ(list[0].Operator, opNone);
    EXPECT_EQ(list[0].GroupMark, ' ');
    EXPECT_EQ(list[1].FieldName, "NOME");
}

TEST_F(Query, SeekTagFindsKeysAfterTheLiveMark)
{
    // SeekTag puts the blank mark in front, so the key looked for is " ROS", the start of "
    // ROSSI". The bare text would not line up with the keys, which begin with CANC.
    EXPECT_TRUE(SeekTag(table, "COGN", "ROS"));
    EXPECT_EQ(KTFieldStr(table, "COGNOME"), "ROSSI     ");
    EXPECT_EQ(KTFieldStr(table, "CANC"), " ");
    // A false answer still moves the handle, so a caller must not take the record found there for
    // a hit.
    EXPECT_FALSE(SeekTag(table, "COGN", "ROSSO"));
    EXPECT_EQ(KTFieldStr(table, "COGNOME"), "VERDI     "); // the next greater key
    // Tag names compare case exactly, unlike field names in conditions.
    EXPECT_EQ(failureOf([&] { SelectTag(table, "nomi"); }), "Tag \"nomi\" non presente.");
}

} // namespace
