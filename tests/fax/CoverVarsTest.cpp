/*
 * Checks the variables of a fax cover page: their table of names, the values computed from a fax,
 * a user and a moment, and the replacement of "@@<NAME>@@" markers in a text. The value tests
 * build a table with CoverGlobVarValues and read it by name through valueOf. The substitution
 * tests start from the empty table and fill three of its entries first. Both parameterised suites
 * run one case per test and name the test after it.
 */
#include "CoverVars.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::fax;

namespace {

// A date that cannot be encoded is recorded as a failure without stopping the test, which goes on
// with the value 0 or whatever the encoder left.
TDateTime moment(int y, int mo, int d, int h, int mi)
{
    TDateTime value = 0;
    EXPECT_TRUE(orv::dt::TryEncodeDateTime(y, mo, d, h, mi, 0, 0, value));
    return value;
}

// A name that is not in the table gives a negative index. It is reported with the name and
// answered with an empty text, so the vector is never indexed out of range.
std::string valueOf(const TArGlobVar& vars, const char* name)
{
    const int i = FindGlobVar(vars, name);
    EXPECT_GE(i, 0) << name;
    return i < 0 ? std::string() : vars[static_cast<std::size_t>(i)].Value;
}

} // namespace

TEST(CoverGlobVars, EighteenNamesInTheirOrderWithEmptyValues)
{
    const TArGlobVar vars = InitCoverGlobVars();
    std::vector<std::string> names;
    for (const TGlobVar& v : vars) {
        names.push_back(v.Name);
        EXPECT_EQ(v.Value, "") << v.Name;
    }
    // Comparing the whole vector fixes the order too: a name added, dropped or moved fails here.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "ORGANIZZAZIONE", "FAXMITTENTE", "DESTINATARIO", "FAXDESTINATARIO", "ATTENZIONEDI",
                         "OGGETTO", "NOTE", "UTENTE", "FIRMATESTO", "NUMEROPAGINA", "PAGINETOTALI", "ORA",
                         "OGGICIFRE", "OGGILETTERE", "OGGILETTEREESTESO", "REPARTO", "REPARTOFAX", "REPARTOTEL"}));
}

struct VarCase {
    const char* name;
    const char* expected;
};
class CoverVarValues : public ::testing::TestWithParam<VarCase> {};

TEST_P(CoverVarValues, ComeFromTheFaxTheUserAndTheMoment)
{
    TCoverParam param;
    param.Organizzazione = "Studio Rossi";
    param.FaxMittente = "0521 123456";
    param.Destinatario = "Ufficio acquisti";
    param.FaxDestinatario = "02 987654";
    param.AttenzioneDi = "sig.ra Bianchi";
    param.Oggetto = "Offerta n. 12";
    param.Note = "Urgente";
    param.FirmaTesto = "Mario Rossi";
    // The signature image is filled in, yet none of the eighteen variables carries it; FIRMATESTO
    // takes the text signature.
    param.FirmaImmagine = "BM...";
    param.Reparto = "Vendite";
    param.RepartoFax = "0521 111";
    param.RepartoTel = "0521 222";
    // Thursday 5 March 2026, 09:07: two cover pages, the second being laid out, five pages after.
    const TArGlobVar vars = CoverGlobVarValues(param, "Anna Verdi", moment(2026, 3, 5, 9, 7), 2, 2, 5);
    ASSERT_EQ(vars.size(), 18u);
    EXPECT_EQ(valueOf(vars, GetParam().name), GetParam().expected);
}

// PAGINETOTALI adds the 2 cover pages and the 5 pages after them, giving 7. OGGILETTERE pads the
// day to "05", while OGGILETTEREESTESO writes it as a plain 5 after the weekday.
INSTANTIATE_TEST_SUITE_P(
    Variables, CoverVarValues,
    ::testing::Values(VarCase{"ORGANIZZAZIONE", "Studio Rossi"}, VarCase{"FAXMITTENTE", "0521 123456"},
                      VarCase{"DESTINATARIO", "Ufficio acquisti"}, VarCase{"FAXDESTINATARIO", "02 987654"},
                      VarCase{"ATTENZIONEDI", "sig.ra Bianchi"}, VarCase{"OGGETTO", "Offerta n. 12"},
                      VarCase{"NOTE", "Urgente"}, VarCase{"UTENTE", "Anna Verdi"},
                      VarCase{"FIRMATESTO", "Mario Rossi"}, VarCase{"NUMEROPAGINA", "2"},
                      VarCase{"PAGINETOTALI", "7"}, VarCase{"ORA", "09:07"},
                      VarCase{"OGGICIFRE", "05-03-2026"}, VarCase{"OGGILETTERE", "05 marzo 2026"},
                      VarCase{"OGGILETTEREESTESO", "giovedì 5 marzo 2026"}, VarCase{"REPARTO", "Vendite"},
                      VarCase{"REPARTOFAX", "0521 111"}, VarCase{"REPARTOTEL", "0521 222"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoverVarValuesDates, UseItalianNamesWhateverTheLocale)
{
    // A one-digit day shows the padding again, "01" against "1", and one cover page with nothing
    // after it totals 1.
    const TArGlobVar vars = CoverGlobVarValues({}, "", moment(2027, 8, 1, 23, 59), 1, 1, 0);
    EXPECT_EQ(valueOf(vars, "OGGILETTEREESTESO"), "domenica 1 agosto 2027");
    EXPECT_EQ(valueOf(vars, "OGGILETTERE"), "01 agosto 2027");
    EXPECT_EQ(valueOf(vars, "ORA"), "23:59");
    EXPECT_EQ(valueOf(vars, "PAGINETOTALI"), "1");
}

struct SubstCase {
    const char* name;
    const char* text;
    const char* expected;
};
class SubstituteVars : public ::testing::TestWithParam<SubstCase> {};

TEST_P(SubstituteVars, ReplacesMarkedNames)
{
    TArGlobVar vars = InitCoverGlobVars();
    SetGlobVar(vars, "DESTINATARIO", "Ufficio acquisti");
    // The value holds a marker of its own: a second scan of the result would give "Offerta nota",
    // where the marker must come out as it stands.
    SetGlobVar(vars, "OGGETTO", "Offerta @@<NOTE>@@");
    SetGlobVar(vars, "NOTE", "nota");
    EXPECT_EQ(SubstituteCoverVars(GetParam().text, vars), GetParam().expected);
}

// REPARTO is known but never set, so it leaves nothing between the brackets, while an unknown name
// loses only its markers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteVars,
    ::testing::Values(
        SubstCase{"example", "Alla c.a. @@<DESTINATARIO>@@ (@@<XYZ>@@)", "Alla c.a. Ufficio acquisti (XYZ)"},
        SubstCase{"lower_case_name", "@@<destinatario>@@", "Ufficio acquisti"},
        SubstCase{"unknown_name_prints_itself", "Codice @@<ABC>@@.", "Codice ABC."},
        SubstCase{"empty_name_disappears", "a@@<>@@b", "ab"},
        SubstCase{"empty_value", "[@@<REPARTO>@@]", "[]"},
        SubstCase{"unterminated_marker_stays", "Nota: @@<NOTE senza fine", "Nota: @@<NOTE senza fine"},
        SubstCase{"unterminated_after_a_variable", "@@<NOTE>@@ e @@<NOTE", "nota e @@<NOTE"},
        SubstCase{"adjacent_variables", "@@<NOTE>@@@@<DESTINATARIO>@@", "notaUfficio acquisti"},
        SubstCase{"values_are_not_scanned_again", "@@<OGGETTO>@@", "Offerta @@<NOTE>@@"},
        SubstCase{"closing_marker_alone_stays", "1 >@@ 2", "1 >@@ 2"},
        SubstCase{"no_markers", "Testo semplice\r\nsu due righe", "Testo semplice\r\nsu due righe"},
        SubstCase{"empty_text", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });
