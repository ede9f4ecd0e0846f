/*
 * Builds one archive of cases, persons, links and court numbers, then checks which cases a search
 * finds and in what order, how a case is shown, and how a search stops on an archive it cannot
 * use. The fixture keeps the archive in memory; a parameterised test lets its row change it, then
 * writes it to disk, then searches. That order matters, since a change made after the write would
 * not reach the files that are read. Results arrive as one list of elements, compared by case id
 * or by one text column.
 */
#include "LumaqCaseSearch.h"

#include "LumaqArchive.h"
#include "LumaqLib.h"
#include "TempHome.h"
#include "TextChars.h"
#include "XbaseKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using orv::test::LumaqArchive;
using orv::test::LumaqCase;
using orv::test::TempHome;
using orv::test::writeFile;
using xbtest::failureOf;

namespace {

using orv::test::lumaqArchivePath;

// One archive reached through the path map as C:\Lumaq\Studio.
class CaseSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(home.etc() / "machine.ini",
                  "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        LumaqCase p1{"P1", "12", "", "2024", "Rossi contro Bianchi", "001"};
        p1.datIni = "20240105";
        LumaqCase p2{"P2", "12", "B", "", "Verdi eredità", "001"};
        p2.datFin = "20240301";
        LumaqCase p3{"P3", "112", "", "", "Rossi Mario successione", "001"};
        LumaqCase p4{"P4", "7", "", "", "Rossi vecchia", "001"};
        // Only a search with stato "S" finds this case, and such a search finds none of the
        // others.
        p4.storico = "S";
        // The last value marks the row as deleted. P5 shares number 12 with P1 and P2, so it would
        // show up in the number searches if deleted rows were not skipped.
        LumaqCase p5{"P5", "12", "", "", "Rossi cancellata", "001", true};
        studio.cases = {p1, p2, p3, p4, p5};
        studio.persons = {{"A1", "Bianchi Carlo"}, {"A2", "Bianchini Sara"}, {"A3", "Neri Ada"}};
        // A2 links to P1 again after A1, to show that a case found twice is listed once. A3 links
        // to "P", which is no stored id: it must give an empty element and not match P1 by its
        // beginning.
        studio.personCases = {{"A1", "P2", " ", "S"}, {"A1", "P1"}, {"A2", "P1"}, {"A2", "P3"},
                              {"A3", "P"},        {"A3", "P1"}};
        // The same court number stands under two entry codes, so the code decides the result: NRG
        // gives P2 and P1 in row order, ALT gives P3.
        studio.register_ = {{"NRG", "1234/2024", "P2"}, {"NRG", "1234/2024", "P1"},
                            {"ALT", "1234/2024", "P3"}, {"NRG", "999/2023", "P3"}};
        studio.oggetti = {{"01 ", "Recupero crediti", ""}};
        studio.uffici = {{"TRI", "Tribunale", ""}};
    }

    struct Criteria {
        // For stato, "A" takes active cases and "S" historicized ones. For apertura, "T" takes
        // both open and closed, "A" open only, "F" closed only. The member order matters, because
        // the tests fill this struct by position.
        std::string stato = "A", apertura = "T", nrg, anaNome, numY, numB, numA, praNome;
    };
    bool search(const Criteria& c, TArLumaqPra& found, AnsiString& error)
    {
        return CercaPratiche(lumaqArchivePath, c.stato, c.apertura, error, found, c.nrg, c.anaNome, c.numY, c.numB, c.numA,
                             c.praNome);
    }
    // The trimmed case ids found, "" for an element without a case.
    std::vector<std::string> ids(const Criteria& c)
    {
        TArLumaqPra found;
        AnsiString error;
        // A search that finds nothing still returns true; false is kept for an archive that cannot
        // be used.
        EXPECT_TRUE(search(c, found, error)) << error;
        std::vector<std::string> out;
        for (const TArLumaqPraEle& e : found)
            out.push_back(std::string(orv::chars::trimBlanks(e.PRAID)));
        return out;
    }

    TempHome home;
    LumaqArchive studio{home.root() / "lumaq" / "Studio"};
};

// ---- the three searches ----------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    // Left null by the rows that use the fixture's archive unchanged.
    std::function<void(CaseSearch&, LumaqArchive&)> archive;
    std::string stato, apertura, nrg, anaNome, numY, numB, numA, praNome;
    std::vector<std::string> ids;
};

class CaseSearches : public CaseSearch, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CaseSearches, FindCasesInTheOrderOfTheirTag)
{
    const SearchCase& c = GetParam();
    if (c.archive)
        c.archive(*this, studio);
    studio.write();
    EXPECT_EQ(ids({c.stato, c.apertura, c.nrg, c.anaNome, c.numY, c.numB, c.numA, c.praNome}), c.ids);
}

// A number part must match whole: "12" finds P1 and P2 but not P3, whose number is 112. A name
// matches by its beginning in either letter case, and the order by name ignores case too, so P1
// ("contro") precedes P3 ("Mario"). BIANCHI finds persons A1 and A2, whose links give P2, P1, P1,
// P3 and so the list P2, P1, P3. When several criteria are given, the party wins over the rest and
// the court number wins over the name, while name and number are combined.
INSTANTIATE_TEST_SUITE_P(
    Lumaq, CaseSearches,
    ::testing::Values(
        SearchCase{"number_part_right_justified", nullptr, "A", "T", "", "", "", "", "12", "", {"P1", "P2"}},
        SearchCase{"number_open_only", nullptr, "A", "A", "", "", "", "", "12", "", {"P1"}},
        SearchCase{"number_closed_only", nullptr, "A", "F", "", "", "", "", "12", "", {"P2"}},
        SearchCase{"number_two_parts", nullptr, "A", "T", "", "", "", "B", "12", "", {"P2"}},
        SearchCase{"number_year_only", nullptr, "A", "T", "", "", "2024", "", "", "", {"P1"}},
        SearchCase{"number_part_too_long", nullptr, "A", "T", "", "", "", "", "1234567812", "", {}},
        SearchCase{"name_active", nullptr, "A", "T", "", "", "", "", "", "ROSSI", {"P1", "P3"}},
        SearchCase{"name_lower_case_typed", nullptr, "A", "T", "", "", "", "", "", "rossi", {"P1", "P3"}},
        SearchCase{"name_historicized", nullptr, "S", "T", "", "", "", "", "", "ROSSI", {"P4"}},
        SearchCase{"name_and_number", nullptr, "A", "T", "", "", "", "", "112", "ROSSI", {"P3"}},
        SearchCase{"no_criteria_all_active", nullptr, "A", "T", "", "", "", "", "", "", {"P1", "P3", "P2"}},
        SearchCase{"party_cases_once_first_seen", nullptr, "A", "T", "", "BIANCHI", "", "", "", "", {"P2", "P1", "P3"}},
        SearchCase{"party_open_links", nullptr, "A", "A", "", "BIANCHI", "", "", "", "", {"P1", "P3"}},
        SearchCase{"party_closed_links", nullptr, "A", "F", "", "BIANCHI", "", "", "", "", {"P2"}},
        SearchCase{"party_vanished_case_empty_element", nullptr, "A", "T", "", "NERI", "", "", "", "", {"", "P1"}},
        SearchCase{"party_wins_over_other_criteria", nullptr, "A", "T", "1234/2024", "NERI", "", "", "12", "ROSSI", {"", "P1"}},
        SearchCase{"party_without_state_tag",
                   [](CaseSearch&, LumaqArchive& a) { a.omitTags = {"ANPSTAN"}; }, "A", "T", "", "BIANCHI", "", "", "", "",
                   {"P2", "P1", "P3"}},
        SearchCase{"court_number_through_entry_code", nullptr, "A", "T", "1234/2024", "", "", "", "", "", {"P2", "P1"}},
        SearchCase{"court_number_other_entry_code",
                   [](CaseSearch&, LumaqArchive& a) { a.nrgCode = "ALT"; }, "A", "T", "1234/2024", "", "", "", "", "",
                   {"P3"}},
        SearchCase{"court_number_wins_over_name", nullptr, "A", "T", "999/2023", "", "", "", "", "ROSSI", {"P3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the row of a case -----------------------------------------------------------------------------

struct EleCase {
    const char* name;
    std::function<void(LumaqCase&)> change;
    // A pointer to member lets one test body check whichever text column the row names.
    AnsiString TArLumaqPraEle::*field;
    std::string expected;
};

class CaseElement : public CaseSearch, public ::testing::WithParamInterface<EleCase> {};

TEST_P(CaseElement, ShowsTheCaseAsTheGridDoes)
{
    const EleCase& c = GetParam();
    // The name begins with a word no other case uses, so the search below returns this case alone.
    LumaqCase subject{"P9", "21", "", "2023", "Soggetto di prova", "001"};
    c.change(subject);
    studio.cases.push_back(subject);
    studio.write();
    TArLumaqPra found;
    AnsiString error;
    ASSERT_TRUE(CercaPratiche(lumaqArchivePath, "A", "T", error, found, "", "", "", "", "", "SOGGETTO")) << error;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].*c.field, c.expected);
}

// Parts of a number that are blank are left out, giving "21/2023", and a former number follows in
// brackets. PRAID keeps the padding of its ten-place field. In a memo, a CR LF between lines
// becomes one space, a lone LF is dropped, and blanks at the ends go. An object code without a row
// in its table is shown as the code itself with a fixed remark. A value of zero reads as
// undetermined; euro amounts show two decimals and lire none, so 1234.50 becomes "€ 1.234,50".
INSTANTIATE_TEST_SUITE_P(
    Lumaq, CaseElement,
    ::testing::Values(
        EleCase{"number", [](LumaqCase&) {}, &TArLumaqPraEle::NumText, "21/2023"},
        EleCase{"former_number", [](LumaqCase& c) { c.numAst = "3"; c.numBst = "A"; }, &TArLumaqPraEle::NumText,
                "21/2023 (ex 3/A)"},
        EleCase{"number_and_name", [](LumaqCase&) {}, &TArLumaqPraEle::NumNomeText, "21/2023 - Soggetto di prova"},
        EleCase{"id_as_stored", [](LumaqCase&) {}, &TArLumaqPraEle::PRAID, "P9        "},
        EleCase{"object_code_without_row", [](LumaqCase& c) { c.ogg = "07"; }, &TArLumaqPraEle::OggettoText,
                "07: non classificato"},
        EleCase{"object_code_and_memo", [](LumaqCase& c) { c.ogg = "01"; c.oggLib = " riga uno\r\nriga due\r\n"; },
                &TArLumaqPraEle::OggettoText, "Recupero crediti - riga uno riga due"},
        EleCase{"object_memo_only", [](LumaqCase& c) { c.oggLib = "a\nb"; }, &TArLumaqPraEle::OggettoText, "ab"},
        EleCase{"object_none", [](LumaqCase&) {}, &TArLumaqPraEle::OggettoText, ""},
        EleCase{"authority_without_place", [](LumaqCase& c) { c.autGiud = "TRI"; }, &TArLumaqPraEle::AutoritaText,
                "Tribunale di "},
        EleCase{"authority_and_place", [](LumaqCase& c) { c.autGiud = "TRI"; c.foro = "Milano"; },
                &TArLumaqPraEle::AutoritaText, "Tribunale di Milano"},
        EleCase{"place_only", [](LumaqCase& c) { c.foro = "Milano"; }, &TArLumaqPraEle::AutoritaText, " di Milano"},
        EleCase{"authority_none", [](LumaqCase&) {}, &TArLumaqPraEle::AutoritaText, ""},
        EleCase{"opening_date", [](LumaqCase& c) { c.datIni = "20230704"; }, &TArLumaqPraEle::DataIni, "04/07/2023"},
        EleCase{"empty_dates", [](LumaqCase&) {}, &TArLumaqPraEle::DataFin, ""},
        EleCase{"value_zero", [](LumaqCase&) {}, &TArLumaqPraEle::ValoreText, "Indeterm."},
        EleCase{"value_zero_important", [](LumaqCase& c) { c.valII = "S"; }, &TArLumaqPraEle::ValoreText,
                "Indeterm. imp."},
        EleCase{"value_euro", [](LumaqCase& c) { c.val = "1234.50"; }, &TArLumaqPraEle::ValoreText, "€ 1.234,50"},
        EleCase{"value_lire", [](LumaqCase& c) { c.val = "1500000"; c.valV = "L"; }, &TArLumaqPraEle::ValoreText,
                "£ 1.500.000"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- archives that do not serve --------------------------------------------------------------------

struct BadArchive {
    const char* name;
    std::function<void(LumaqArchive&)> change;
    std::string anaNome, nrg, numA;
    std::string error;          // the message: of a false result, or of the exception
    // True when the failure leaves the search as an exception, false when the search returns false
    // and fills the error text.
    bool raises;
};

class CaseSearchBadArchive : public CaseSearch, public ::testing::WithParamInterface<BadArchive> {};

TEST_P(CaseSearchBadArchive, StopsWithTheText)
{
    const BadArchive& c = GetParam();
    c.change(studio);
    studio.write();
    TArLumaqPraEle old;
    old.PRAID = "old";
    // The list starts with an element, so the last check proves that earlier results are cleared
    // even when the search fails.
    TArLumaqPra found{old};
    AnsiString error;
    bool result = true;
    // Gives the message of the exception raised inside, or an empty string when there was none.
    const std::string raised = failureOf([&] {
        result = CercaPratiche(lumaqArchivePath, "A", "T", error, found, c.nrg, c.anaNome, "", "", c.numA, "");
    });
    if (c.raises) {
        EXPECT_EQ(raised, c.error);
    } else {
        EXPECT_EQ(raised, "");
        EXPECT_FALSE(result);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(found.empty());
}

// A table that cannot be opened, or a folder that is no archive, makes the search return false
// with the path in its Windows form. A missing tag, a missing field, empty parameters or a bad
// stored value raises instead; 20241399 fails because there is no month 13. The object table is
// needed even by a search on the number alone, since the elements show its text.
INSTANTIATE_TEST_SUITE_P(
    Lumaq, CaseSearchBadArchive,
    ::testing::Values(
        BadArchive{"invalid_stored_date", [](LumaqArchive& a) { a.cases[0].datIni = "20241399"; }, "", "", "12",
                   "Data non valida.", true},
        BadArchive{"missing_object_table", [](LumaqArchive& a) { a.omit = {"OGGPRAT"}; }, "", "", "12",
                   "Errore di apertura del file \"C:\\Lumaq\\Studio\\Dati\\OGGPRAT.DBF\".", false},
        BadArchive{"missing_link_table", [](LumaqArchive& a) { a.omit = {"ANAGPRAT"}; }, "BIANCHI", "", "",
                   "Errore di apertura del file \"C:\\Lumaq\\Studio\\Dati\\ANAGPRAT.DBF\".", false},
        BadArchive{"missing_tag", [](LumaqArchive& a) { a.omitTags = {"PRANUMAB"}; }, "", "", "12",
                   "Tag \"PRANUMAB\" non presente.", true},
        BadArchive{"missing_field", [](LumaqArchive& a) { a.dropFields = {"PRAFORO"}; }, "", "", "12",
                   "Campo PRAFORO non trovato.", true},
        BadArchive{"empty_parameters", [](LumaqArchive& a) { a.emptyParameters = true; }, "", "1234/2024", "",
                   "I parametri generali dell'archivio di Lumaq (tabella PARMSGEN) sono vuoti: impossibile cercare "
                   "per NRG.",
                   true},
        BadArchive{"not_an_archive", [](LumaqArchive& a) { a.omit = {"SISTEMA"}; }, "", "", "12",
                   "Cartella archivi \"C:\\Lumaq\\Studio\\Dati\\\" di Lumaq non valida.", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
